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

// A local declaration where a statement must stand is one fault: a
// synchronized statement without its block takes the statement that stands
// there as its body, and a declaration of several variables is refused as one
// of a single variable is; the rest of the file is still checked.
TEST_F(LeftOpenRulesTest, DeclarationsWhereAStatementMustStand) {
    check(Reject{"synchronized without a block, several variables under if, a label and for",
                 "class A {\n"
                 " boolean b;\n"
                 " void m() {\n"
                 "  synchronized (this) int y = 1;\n"
                 "  while (b) synchronized (this)\n"
                 "   b = false;\n"
                 "  if (b) int y, w = 2;\n"
                 "  lab: int v, u;\n"
                 "  for (;;) String[] s, t;\n"
                 " }\n"
                 " void n() { String s = 1; }\n"
                 "}",
                 "200 '{' expected @4\n"
                 "200 '{' expected @5\n"
                 "222 no declaration allowed here, use '{' @7\n"
                 "412 a declaration cannot be labeled: lab @8\n"
                 "222 no declaration allowed here, use '{' @9\n"
                 "354 incompatible types; found: int, required: java.lang.String @11\n"});
    check(Accept{"several variables in a switch group and in a labelled block",
                 "class A { int m(int i) { switch (i) { case 1: int y = 1, w = y; return w; }\n"
                 "  lab: { int v = 1, u = v; if (u > i) break lab; } return 0; } }"});
}

// The names in a class's extends and implements clauses are not in the
// class's body: a member type of the class, or one it inherits, of the same
// name does not hide the type they name.
TEST_F(LeftOpenRulesTest, HeaderNamesAreNotInTheClassBody) {
    check(Runs{"member, inherited member, nested two deep and local classes",
               "class Y { String w() { return \"outer\"; } }\n"
               "interface I { }\n"
               "interface J extends I { interface I { void q(); } }\n"
               "class S { interface I { void q(); } static class Y { String w() { return \"S.Y\"; } } }\n"
               "class X1 extends Y { class Y { } }\n"
               "class X6 extends S implements I { }\n"
               "class X9 extends S { class Z extends Y { } }\n"
               "class X2 { class Z { class W extends Y implements J { class Y { } } } }\n"
               "class A { public static void main(String[] a) {\n"
               "  System.out.println(X1.class.getSuperclass().getName() + \" \" + X6.class.getInterfaces()[0].getName());\n"
               "  System.out.println(new X9().new Z().w() + \" \" + J.class.getInterfaces()[0].getName());\n"
               "  System.out.println(new X2().new Z().new W().w());\n"
               "  class L extends Y { class Y { } }\n"
               "  System.out.println(new L().w()); } }",
               "Y I\nS.Y I\nouter\nouter\n"});
}

}  // namespace
}  // namespace compiler::test
