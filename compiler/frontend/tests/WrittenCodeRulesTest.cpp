// Code the compiler writes for expressions and classes, checked through the
// compiler tool: each program compiles and runs with -Xverify:all and must
// print what the language's rules for its expressions say.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceRuns;

class WrittenCodeRulesTest : public rules::RuleTableTest {};

// A compound assignment to an outer private field whose right operand may
// change variables is written as a read, the operation and a store; the
// access methods its first form made are dropped again. Those made by
// earlier uses of the field with other operand types (s -= 70000 on a short,
// s += 1.5f, t += 1 on a String) stay as they were.
TEST_F(WrittenCodeRulesTest, OrderedCompoundAssignmentsKeepEarlierAccessMethods) {
    const SourceRuns runs[] = {
        {"earlier typed access methods of a short, an int and a String field",
         "class A { private static short s = 7; private int i = 5; private String t = \"t\";\n"
         " static double d() { s = 100; return 2.5; } int k() { i = 50; t = \"z\"; return 1; }\n"
         " class P { void run() { s -= 70000; s += 1.5f; i <<= 2L; t += 1; } }\n"
         " class Q { void run() { s %= d(); i += (long) k(); System.out.print(s + \" \" + i + \" \"); i = 3;\n"
         "  i *= 2.5 + k(); System.out.print(i + \" \"); t += k(); System.out.println(t); } }\n"
         " public static void main(String[] a) { A o = new A(); o.new P().run();\n"
         "  System.out.print(s + \" \" + o.i + \" \" + o.t + \" \"); o.new Q().run(); } }",
         "-4455 20 t1 0 21 10 z1\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
