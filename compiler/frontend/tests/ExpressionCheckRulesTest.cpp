// Checks of expressions through the compiler tool: where a message about an
// operator, the arms of ?:, a case label or an unassigned field points; what
// a part of an expression that a constant never lets run leaves possibly
// assigned; and how a string constant compares. Tables of programs it must
// refuse (message numbers and lines), accept, or run as the rule says.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;
using Runs = rules::SourceRuns;

class ExpressionCheckRulesTest : public rules::RuleTableTest {};

// Each binary operator keeps the position of its own token, also when its
// node is built after the operators to its right: a message about it names
// its line, not the line of a later operator.
TEST_F(ExpressionCheckRulesTest, OperatorMessagesPointAtTheirOperator) {
    const Reject rejects[] = {
        {"the operator of lower precedence than the one after it",
         "class A { int m(double d, boolean z) { int k = 0;\n if ((d ^ d\n == d) ? z : z) k = 1; return k; } }",
         "300 method ^(double, boolean) not found in class A @2\n"},
        {"a comparison whose right operand goes on over the next line",
         "class A { String m(Object o) {\n return (o == null ? \"a\" : \"b\") == \"x\" + \"y\"\n + o; } }",
         "354 incompatible types; found: boolean, required: java.lang.String @2\n"},
        {"an operator below two of higher precedence on later lines",
         "class A { boolean m(int i) {\n return i &&\n i + i\n * i; } }",
         "300 method &&(int, int) not found in class A @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Arms of ?: that do not join are reported where the arms begin, whichever
// line the condition or the other arm stands on.
TEST_F(ExpressionCheckRulesTest, ConditionalArmsThatDoNotJoinPointAtTheArms) {
    const Reject rejects[] = {
        {"a leading ? and :", "class A { void m(boolean z) {\n int x = z\n ? 1\n : \"s\"; } }",
         "354 incompatible types; found: java.lang.String, required: int @3\n"},
        {"the else arm on the next line", "class A { void m(boolean z) {\n int x = (z ? 1 :\n \"s\"); } }",
         "354 incompatible types; found: java.lang.String, required: int @2\n"},
        {"an assignment arm going on over the next line",
         "class A { void m(boolean a) { final boolean x;\n if (a ? x =\n true : 128); } }",
         "354 incompatible types; found: int, required: boolean @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A message about a whole case label points where the label begins, also
// when it goes on over several lines.
TEST_F(ExpressionCheckRulesTest, CaseLabelMessagesPointAtTheLabel) {
    check(Reject{"a duplicate and a non-constant label over two lines each",
                 "class A { void m(int i) { switch (i) {\n case 0:\n case ((1.0 * 2.0\n == 3.0) ? 2 : 0):\n"
                 " case ((i\n > 1) ? 1 : 0):\n case -i\n + 1: } } }",
                 "407 duplicate case label @3\n409 constant expression required @5\n"
                 "409 constant expression required @7\n"});
}

// A blank final that no explicit constructor or static initialiser code
// assigns is reported at its own declaration; an explicit constructor that
// leaves it unassigned is reported where that constructor ends.
TEST_F(ExpressionCheckRulesTest, UnassignedBlankFinalsPointAtTheirField) {
    const Reject rejects[] = {
        {"instance fields, default constructor, in their order", "class A {\n int a;\n final int i;\n final Object o;\n}",
         "553 variable i might not have been initialized @3\n553 variable o might not have been initialized @4\n"},
        {"instance field, initialiser block but no constructor", "class A {\n final int i;\n { }\n}",
         "553 variable i might not have been initialized @2\n"},
        {"static field beside a static initialiser", "class A {\n static final int j;\n static int k;\n static {\n k = 1;\n }\n}",
         "553 variable j might not have been initialized @2\n"},
        {"field of an anonymous class", "class A {\n Object o = new Object() {\n\n final int q;\n };\n}",
         "553 variable q might not have been initialized @4\n"},
        {"explicit constructor", "class A {\n final int i;\n A() {\n }\n}",
         "553 variable i might not have been initialized @4\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// The right operand of && and || after a constant that decides the result,
// and the arm of ?: that a constant condition never takes, are never run;
// what they assign still counts as possibly assigned where the parts join,
// and does not count before the part that runs.
TEST_F(ExpressionCheckRulesTest, PartsAConstantNeverRunsKeepTheirAssignments) {
    const char* assigned = "554 final variable x might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"|| after true, then assigned", "class A { void m() { final boolean x;\n if (true || (x = true)) x = false; } }", assigned},
        {"&& after false, else assigned",
         "class A { void m() { final boolean x;\n if (false && (x = true)) ; else x = false; } }", assigned},
        {"|| after a non-constant that is always true",
         "class A { void m(boolean z) { final boolean x;\n if ((z || true) || (x = true)) x = false; } }", assigned},
        {"|| as a value, assigned after it",
         "class A { void m() { final boolean x;\n boolean y = true || (x = true); x = true; } }", assigned},
        {"a final parameter assigned after || true", "class A { void m(final boolean x) {\n if (true || (x = true)) ; } }",
         "350 variable x is declared final; cannot be assigned @2\n"},
        {"a loop condition, then assigned in the body",
         "class A { void m() { final boolean x;\n while (true || (x = true)) { x = false; break; } } }", assigned},
        {"the arm not taken of a nested constant conditional",
         "class A { void m() { final boolean x;\n int q = true ? (x = true) ? 1 : 2 : 3; x = false; } }", assigned},
        {"a constant condition chooses a constant arm",
         "class A { void m() { final boolean x; final boolean KF = false;\n if (false ? (x = true) : KF) x = false; } }", assigned},
        {"a constant condition chooses a variable",
         "class A { void m(boolean z) { final boolean x;\n if (true ? z : (x = true)) ; else x = false; } }", assigned},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"both arms of a constant conditional assign a blank final",
         "class A { void m() { final boolean a, x, y, w;\n if (true ? x = true : (x = true)) a = x;\n"
         " boolean b = false ? (y = true) : (y = false);\n String s = \"\" + (true ? (w = true) : (w = false)); } }"},
        {"the right operand of || alone assigns",
         "class A { void m() { final boolean x; boolean y = true || (x = true); } }"},
    };
    for (const Accept& c : accepts) check(c);
    check(Runs{"the chosen arm's assignment is stored and its value used",
               "class A { public static void main(String[] a) { final boolean x; final int k; boolean t = true;\n"
               "  boolean y = true ? (x = t) : (x = false); int j = false ? (k = 1) : (k = 2);\n"
               "  System.out.println(x + \" \" + y + \" \" + k + \" \" + j + \" \" + (true || (t = false)) + t); } }",
               "true true 2 2 truetrue\n"});
}

// A string constant compares as a String: an interface that String does
// not implement cannot be compared with it, whichever side it stands on.
TEST_F(ExpressionCheckRulesTest, StringConstantsCompareAsStrings) {
    check(Reject{"an interface against a string constant, either side",
                 "interface I { }\nclass A { void m(I i, Runnable r) {\n boolean a = i == \"s\";\n"
                 " boolean b = \"a\" + \"b\" != r; } }",
                 "365 cannot compare I with java.lang.String @3\n"
                 "365 cannot compare java.lang.String with java.lang.Runnable @4\n"});
    check(Accept{"interfaces String implements, Object, and a cast away from the constant",
                 "interface I { }\nclass A { boolean m(I i, java.io.Serializable s, Comparable c, Object o) {\n"
                 " return s == \"s\" && c == \"s\" && o != \"s\" && i == (Object) \"s\"; } }"});
}

}  // namespace
}  // namespace compiler::test
