// Finals that hold a value from their declaration, local declarations where a
// statement must stand, and the scope of the names in a class's header.
// Rejects give message numbers and lines; runs use -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;
using Runs = rules::SourceRuns;

class LeftOpenRulesTest : public rules::RuleTableTest {};

// A final variable with an initialiser, and a final parameter, is never
// blank: each assignment of it is refused by attribution, so it is reported
// also beside another fault of its method, where no flow check runs.
TEST_F(LeftOpenRulesTest, FinalsHoldingAValueAreRefusedBesideOtherFaults) {
    check(Reject{"fields, locals, parameters and catch parameters next to a name not found",
                 "class A {\n"
                 " final Object f = new Object();\n"
                 " A() {\n"
                 "  int x = missing;\n"
                 "  f = null;\n"
                 "  this.f = null;\n"
                 " }\n"
                 " void m(final int p, String[] a) {\n"
                 "  final String s = a[0];\n"
                 "  int y = missing;\n"
                 "  s = \"b\";\n"
                 "  p = 1;\n"
                 "  try { m(0, a); } catch (final RuntimeException e) { e = null; }\n"
                 "  for (int i = 0; i < 2; i++) { s = null; }\n"
                 "  if (false) { s = null; }\n"
                 "  new Object() { void q() { s = null; } };\n"
                 " }\n"
                 "}",
                 "300 variable missing not found in class A @4\n"
                 "350 variable f is declared final; cannot be assigned @5\n"
                 "350 variable f is declared final; cannot be assigned @6\n"
                 "300 variable missing not found in class A @10\n"
                 "350 variable s is declared final; cannot be assigned @11\n"
                 "350 variable p is declared final; cannot be assigned @12\n"
                 "350 variable e is declared final; cannot be assigned @13\n"
                 "350 variable s is declared final; cannot be assigned @14\n"
                 "350 variable s is declared final; cannot be assigned @15\n"
                 "350 variable s is declared final; cannot be assigned @16\n"});
    // Blank finals keep the definite-unassignment check and its message.
    check(Reject{"a blank final assigned twice, and in a loop",
                 "class A { void m(boolean b) { final int k; k = 1;\n"
                 "  k = 2; final int j; while (b) {\n"
                 "  j = 1; } } }",
                 "554 final variable k might already have been assigned to @2\n"
                 "554 final variable j might already have been assigned to @3\n"});
    check(Runs{"a final with a value in a loop body is a new variable each round; a blank final once per arm",
               "class A { public static void main(String[] a) { int r = 0;\n"
               "  for (int i = 0; i < 3; i++) { final int c = i * 2; r += c; }\n"
               "  final String s; if (r > 5) s = \"big\"; else s = \"small\";\n"
               "  System.out.println(r + \" \" + s); } }",
               "6 big\n"});
}

}  // namespace
}  // namespace compiler::test
