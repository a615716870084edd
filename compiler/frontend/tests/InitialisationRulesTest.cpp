// Class and instance initialisation as the compiled code does it at run time:
// each program compiles through the compiler tool and runs with -Xverify:all,
// printing a log of what ran, in order.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceRuns;

class InitialisationRulesTest : public rules::RuleTableTest {};

// A final instance field with a constant initialiser is a constant, also where
// its initialiser has not run yet (a superclass constructor calling an
// overridden method). Reached through an expression, the expression still
// runs and must name an object: a null one throws NullPointerException
// before the constant is used. A static constant through null does not
// throw, and `this.k` needs no check.
TEST_F(InitialisationRulesTest, InstanceConstantsThroughAnExpressionNeedAnObject) {
    const SourceRuns runs[] = {
        {"instance constants through null, a method's result and this",
         "class B { B() { System.out.print(\"B:\" + show() + \" \"); } String show() { return \"B\"; } }\n"
         "class C { final int k = 3; final String s = \"s\" + 1; static final int SK = 4; }\n"
         "public class A extends B { final int k = 7; final char c = 'x'; final String n = \"a\" + null;\n"
         " String show() { return k + \"\" + c + n + this.k; }\n"
         " static C nul() { System.out.print(\"nul \"); return null; }\n"
         " static void out(Throwable e) { System.out.print(e.getClass().getName() + \" \"); }\n"
         " public static void main(String[] a) { new A(); C c = null;\n"
         "  try { System.out.print(c.k); } catch (Throwable e) { out(e); }\n"
         "  try { System.out.print(nul().s); } catch (Throwable e) { out(e); }\n"
         "  try { System.out.print(nul().k + 1); } catch (Throwable e) { out(e); }\n"
         "  System.out.print(nul().SK + \" \"); System.out.println(new C().k + new C().s); } }",
         "B:7xnull7 java.lang.NullPointerException nul java.lang.NullPointerException "
         "nul java.lang.NullPointerException nul 4 3s1\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
