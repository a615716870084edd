// Statement rules where the statements under test stand in other places:
// nested try statements, loop and switch bodies, local and anonymous class
// bodies, initialisers. Rejects give message numbers and lines; runs use
// -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Accept = rules::SourceAccept;
using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class StatementVariantRulesTest : public rules::RuleTableTest {};

// A break or continue in the finally block of a nested try statement leaves
// the outer try statement too: when the outer finally block cannot complete
// normally, the jump never reaches its target, so the loop or label does not
// complete through it.
TEST_F(StatementVariantRulesTest, AJumpInANestedFinallyBlockPassesTheOuterFinallyBlock) {
    const Reject rejects[] = {
        {"break from the inner finally block of a do loop",
         "class A { void m() {\n"
         " do try { throw new Exception(); }\n"
         "  catch (Exception e) { try { \"\".length(); } finally { break; } }\n"
         "  finally { return; } while (true);\n"
         " int x = 3; } }",
         "550 statement not reachable @5\n"},
        {"break from a finally block nested in the try block, a while loop and a label",
         "class A { void m() {\n"
         " while (true) { try { try { } finally { break; } } finally { return; } }\n"
         " int y = 3; }\n"
         " void n() {\n"
         " L: { try { synchronized (this) { try { } finally { break L; } } } finally { return; } }\n"
         " int z = 3; } }",
         "550 statement not reachable @3\n"
         "550 statement not reachable @6\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"the outer finally block's return is the method's only exit",
               "public class A {\n"
               " static int f(int k) { while (true) {\n"
               "  try { try { k++; } finally { if (k > 0) break; } } finally { return k; } } }\n"
               " static int h(int k) { L: {\n"
               "  try { synchronized (\"\") { try { k++; } finally { break L; } } } finally { return k * 100; } } }\n"
               " static int i(int k) { while (true) {\n"
               "  try { try { k++; } catch (RuntimeException e) { } finally { if (k > 0) break; } }\n"
               "  finally { k += 1000; } }\n"
               "  return k; }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(f(1) + \" \" + h(1) + \" \" + i(1)); } }",
               "2 200 1002\n"});
}

}  // namespace
}  // namespace compiler::test
