// Rules of statements checked through the compiler tool: where a return may
// stand, when a method's body can complete normally, and what a finally block
// and code that never runs leave possibly assigned. Tables of programs it must
// refuse (message numbers and lines), accept, or run as the rule says.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;

class StatementRulesTest : public rules::RuleTableTest {};

// An initialiser of a local or anonymous class is no part of the method
// around it: a return there has no method to return from.
TEST_F(StatementRulesTest, ReturnStandsInAMethodOrConstructor) {
    const char* noReturn = "406 static initializer cannot return @2\n";
    const Reject rejects[] = {
        {"initialiser of a local class", "class A { void f() { class L { {\n return; } } } }", noReturn},
        {"initialiser of an anonymous class", "class A { void f() { Object o = new Object() { {\n if (true) return; } }; } }",
         noReturn},
        {"local class in an initialiser", "class A { { class L { {\n return; } } } }", noReturn},
        {"anonymous class in a constructor", "class A { A() { new Object() { {\n return; } }; } }", noReturn},
        {"value in the initialiser of a local class in an int method",
         "class A { int f() { class L { {\n return 1; } } return 0; } }", noReturn},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"method of a local class", "class A { int f() { class L { void g() { return; } } return 1; } }"},
        {"method of an anonymous class in an initialiser", "class A { { new Object() { int g() { return 1; } }; } }"},
        {"constructor of a local class", "class A { void f() { class L { L() { return; } } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// A method with a result must not be able to complete normally by the
// language's rules, where an if statement completes whatever its condition;
// its generated code, which follows the constant, ends there all the same.
TEST_F(StatementRulesTest, MethodWithAResultCannotCompleteNormally) {
    const char* missing = "466 method does not return a value @2\n";
    const Reject rejects[] = {
        {"if (true) return", "class A { int f() { if (true) return 1;\n } }", missing},
        {"if (false) ; else return", "class A { int f() { if (false) ; else return 2;\n } }", missing},
        {"constant final local", "class A { int f() { final boolean t = true; if (t) return 1;\n } }", missing},
        {"if (true) with an empty else", "class A { int f() { if (true) { return 1; } else { }\n } }", missing},
        {"labelled", "class A { int f() { l: if (true) return 1;\n } }", missing},
        {"in synchronized", "class A { int f() { synchronized (this) { if (true) return 1; }\n } }", missing},
        {"in a try block", "class A { int f() { try { if (true) return 1; } finally { }\n } }", missing},
        {"in a switch", "class A { int f(int i) { switch (i) { default: if (true) return 1; }\n } }", missing},
        {"in a catch block", "class A { int f() { try { return 1; } catch (RuntimeException e) { if (true) throw e; }\n } }",
         missing},
        {"method of a local class", "class A { void f() { class L { int g() { if (true) return 1;\n } } } }", missing},
        {"loop on a condition that is no constant", "class A { int f(boolean b) { while (b || true) { }\n } }", missing},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"both arms return", "class A { int f() { if (true) return 1; else return 2; } }"},
        {"void method", "class A { void f() { if (true) return; } }"},
        {"constructor", "class A { A() { if (true) return; } }"},
        {"while (true)", "class A { int f() { while (true) { } } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("code after a constant if",
                      "class A { public static void main(String[] a) { System.out.println(g() + \" \" + h(true)); }\n"
                      " static int g() { if (true) return 1; return 2; }\n"
                      " static int h(boolean b) { if (b || true) return 3; return 4; } }",
                      "1 3\n");
}

// A finally block is entered from every exit of its try statement: a final
// it may find assigned (by a jump or return through it) is not unassigned
// after the statement, even where the statement cannot complete normally and
// only the join of an if, a loop's next round, a labelled statement or a
// switch group that follows sees it.
TEST_F(StatementRulesTest, FinallyLeavesWhatItMayFindAssigned) {
    const char* again = "554 final variable x might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"if arm returning through finally",
         "class A { void f(boolean b) { final int x; if (b) { try { x = 1; return; } finally { } }\n x = 2; } }", again},
        {"if arm with an else", "class A { void f(boolean b) { final int x; if (b) { try { x = 1; return; } finally { } } else { }\n x = 2; } }",
         again},
        {"if arm throwing through finally",
         "class A { void f(boolean b) { final int x; if (b) { try { x = 1; throw new RuntimeException(); } finally { } }\n x = 2; } }",
         again},
        {"assigned in the finally block",
         "class A { void f(boolean b) { final int x; if (b) { try { return; } finally { x = 1; } }\n x = 2; } }", again},
        {"catch blocks that return too",
         "class A { void f(boolean b) { final int x; if (b) { try { x = 1; return; } catch (RuntimeException e) { return; } finally { } }\n x = 2; } }",
         again},
        {"while loop's next round",
         "class A { void f() { final int x; while (true) { try {\n x = 1; break; } finally { } } } }", again},
        {"do loop's condition", "class A { void f(boolean b) { final int x; do { try {\n x = 1; break; } finally { } } while (b); } }",
         again},
        {"for loop", "class A { void f() { final int x; for (;;) { try {\n x = 1; break; } finally { } } } }", again},
        {"nested finally blocks",
         "class A { void f() { final int x; while (true) { try { try {\n x = 1; break; } finally { } } finally { } } } }", again},
        {"break out of a labelled block",
         "class A { void f(boolean b) { final int x; l: { try { if (b) { x = 1; break l; } } finally { }\n x = 2; } } }",
         again},
        {"switch group falling through",
         "class A { void f() { final int x; switch (1) { case 1: try { x = 1; return; } finally { } default:\n x = 2; } } }",
         again},
        {"blank final field",
         "class A { final int x; A(boolean b) { if (b) { try { x = 1; return; } finally { } }\n x = 2; } }", again},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"synchronized has no finally block",
         "class A { void f(boolean b) { final int x; if (b) { synchronized (this) { x = 1; return; } } x = 2; } }"},
        {"continue of a loop that ends", "class A { void f() { final int x; do { try { x = 1; continue; } finally { } } while (false); } }"},
        {"return in a loop that ends", "class A { void f() { final int x; do { try { x = 1; return; } finally { } } while (false); } }"},
        {"nothing assigned later", "class A { void f() { final int x; switch (1) { case 1: try { x = 1; break; } finally { } default: } } }"},
        {"finally assigns on a return", "class A { void f(boolean b) { final int x; try { if (b) return; } finally { x = 1; } } }"},
        {"finally that cannot complete",
         "class A { void f(boolean b) { final int x; while (true) { if (b) break; try { x = 1; break; } finally { return; } } x = 2; } }"},
        {"break stopped by a finally block after if (true) break",
         "class A { void f() { final int x; l: { if (true) break l; try { x = 1; break l; } finally { return; } } x = 2; } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("break through a finally block",
                      "class A { public static void main(String[] a) { int x; while (true) { try { x = 1; break; }\n"
                      " finally { System.out.print(\"f\"); } } System.out.println(x); } }",
                      "f1\n");
}

// Code that never runs (an arm a constant condition never takes) still
// counts what it assigns where its paths would join, through its own ifs,
// breaks and conditional expressions.
TEST_F(StatementRulesTest, NeverRunCodeCarriesItsAssignmentsToItsJoins) {
    const char* again = "554 final variable x might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"if inside if (false)", "class A { void f(boolean b) { final int x; if (false) { if (b) { x = 1; } }\n x = 2; } }", again},
        {"if-else inside if (false)", "class A { void f(boolean b) { final int x; if (false) { if (b) x = 1; else ; }\n x = 2; } }",
         again},
        {"break in if (false) inside a loop",
         "class A { void f(boolean b) { final int x; while (b) { if (false) { x = 1; break; } }\n x = 2; } }", again},
        {"loop inside if (false)", "class A { void f(boolean b) { final int x; if (false) { while (b) { x = 1; break; } }\n x = 2; } }",
         again},
        {"conditional expression inside if (false)",
         "class A { void f(boolean b) { final int x; if (false) { boolean c = b ? (x = 1) > 0 : false; }\n x = 2; } }", again},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"nothing assigned in the arm", "class A { void f(boolean b) { final int x; if (false) { if (b) { } } x = 2; } }"},
        {"arm assigns a local of its own", "class A { void f(boolean b) { final int x; if (false) { int y; if (b) y = 1; } x = 2; } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("never-run code with loops, breaks and conditionals",
                      "class A { public static void main(String[] a) { boolean t = a.length == 0; int n = 0, v = 0;\n"
                      " l: for (int i = 0; i < 3; i++) { if (false) { while (i > 0) { if (i == 1) break l; n += 5; }\n"
                      " v = t ? (t ? 1 : 2) : 3; boolean c = t && (v = 3) > 0 || t; }\n"
                      " try { if (i == 1) continue; n++; } finally { n += 10; } }\n"
                      " System.out.println(n + \" \" + v); } }",
                      "32 0\n");
}

// A switch without a default completes where no label matches, with what
// falls out of its last group and what its breaks carry; its selector is
// evaluated even when a default label is all it has.
TEST_F(StatementRulesTest, SwitchJoinsItsGroupsAndEvaluatesItsSelector) {
    const Reject rejects[] = {
        {"assigned in the last group", "class A { void f(int n) { final int x; switch (n) { case 0: x = 1; }\n x = 2; } }",
         "554 final variable x might already have been assigned to @2\n"},
        {"assigned before a break", "class A { void f(int n) { final int x; switch (n) { case 0: x = 1; break; case 1: }\n x = 2; } }",
         "554 final variable x might already have been assigned to @2\n"},
        {"constant selector", "class A { void f() { final int x; switch (1) { case 0: if (true) break; x = 1; }\n x = 2; } }",
         "554 final variable x might already have been assigned to @2\n"},
        {"selector read before assignment", "class A { void f() { int i;\n switch (i) { default: } } }",
         "553 variable i might not have been initialized @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"every group returns", "class A { void f(int n) { final int x; switch (n) { case 0: case 1: x = 1; return; } x = 2; } }"},
        {"default assigns", "class A { void f(int n) { int x; switch (n) { case 0: x = 1; break; default: x = 2; } int y = x; } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("selector of a default-only switch",
                      "class A { int x; public static void main(String[] a) { A o = null; int[] v = null;\n"
                      " try { switch (o.x) { default: System.out.print(\"no \"); } } catch (NullPointerException e) { System.out.print(\"npe \"); }\n"
                      " try { switch (v[0]) { default: System.out.print(\"no\"); } } catch (NullPointerException e) { System.out.print(\"npe\"); }\n"
                      " System.out.println(); } }",
                      "npe npe\n");
}

// A local class declared in a switch group is in scope in that group only,
// while the group's local variables stay in scope in the later groups.
TEST_F(StatementRulesTest, LocalClassOfASwitchGroupEndsWithTheGroup) {
    const Reject rejects[] = {
        {"used in a later group", "class A { void f(int i) { switch (i) { case 1: class L {} break;\n case 2: new L(); } } }",
         "302 cannot access class L; file L.class not found @2\n"},
        {"used by falling through", "class A { void f(int i) { switch (i) { case 1: class L {}\n case 2: L x; } } }",
         "302 cannot access class L; file L.class not found @2\n"},
        {"variable of a class's group declared again", "class A { void f(int i) { switch (i) { case 1: class L {} int x; break;\n case 2: int x; } } }",
         "450 duplicate definition of variable x in method f(int) @2\n"},
        {"class of the method's block", "class A { void f(int i) { class L {} switch (i) {\n case 1: class L {} } } }",
         "450 duplicate definition of local class L of method f(int) in method f(int) @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"one name in two groups", "class A { void f(int i) { switch (i) { case 1: class L {} break; case 2: class L {} } } }"},
        {"used in its own group", "class A { void f(int i) { switch (i) { case 1: class L {} new L(); break; default: } } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("classes and variables of switch groups",
                      "class A { public static void main(String[] a) { for (int i = 0; i < 3; i++) { switch (i) {\n"
                      " case 0: class L { public String toString() { return \"zero\"; } } System.out.print(new L()); int k = 5; break;\n"
                      " case 1: class M { int v = 1; } k = new M().v; System.out.print(k); break;\n"
                      " default: class L2 { } k = 2; System.out.print(k); } } System.out.println(); } }",
                      "zero12\n");
}

// A statement nested past the parser's bound is skipped with its message,
// given once; the statements around it go on from the next token (they
// parsed the same token again without end before).
TEST_F(StatementRulesTest, StatementsNestedTooDeepEndWithAMessage) {
    std::string deep = "class A { void f() { do ";
    for (int i = 0; i < 199; i++) deep += "{ try { ";
    deep += "break;";
    for (int i = 0; i < 199; i++) deep += " } finally { continue; } }";
    deep += " while (false); } }";
    rules::expectRejected("tries nested too deep", {{"A.java", deep.c_str()}},
                          "224 construct nested too deeply @1\n");
}

// A labelled statement may hold no statement of its label anywhere within
// it, in the body of a local or anonymous class declared there too.
TEST_F(StatementRulesTest, ALabelIsRedeclaredByAnyStatementWithinIt) {
    const char* dup = "410 duplicate label: l @2\n";
    const Reject rejects[] = {
        {"directly nested", "class A { void f() { l:\n l: ; } }", dup},
        {"inside a block of the labelled loop", "class A { void f() { l: while (true) {\n l: ; } } }", dup},
        {"method of a local class",
         "class A { void f() { l: while (true) { class L { void g() {\n l: ; } } break; } } }", dup},
        {"method of an anonymous class",
         "class A { void f() { l: { new Object() { void g() {\n l: for (;;) break l; } }; } } }", dup},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"one after the other", "class A { void f() { l: ; l: { } } }"},
        {"in two local classes side by side",
         "class A { void f() { class L { void g() { l: ; } } class M { void g() { l: ; } } } }"},
    };
    for (const Accept& c : accepts) check(c);
}


// A method too long for 16-bit jump offsets takes the long jump forms
// everywhere: a continue and a break that leave a monitor and a finally
// block across the long group, the switch instructions' offsets and the
// subroutine calls behave as they do in a short method.
TEST_F(StatementRulesTest, JumpsOutOfALongMethodKeepTheirTargets) {
    std::string pad;
    for (int i = 0; i < 6000; i++) pad += "pad++; ";
    std::string src =
        "class A { static int pad; static StringBuffer sb = new StringBuffer();\n"
        " static int f(int x) {\n"
        "  l: for (int i = 0; i < 4; i++) {\n"
        "   try {\n"
        "    synchronized (A.class) {\n"
        "     switch (i * 1000 + x) {\n"
        "      case 0: sb.append(\"a\"); continue l;\n"
        "      case 1001: sb.append(\"b\"); break l;\n"
        "      case 2000: case 2002: " + pad + " sb.append(\"c\"); break;\n"
        "      case 3000: sb.append(\"d\"); return i;\n"
        "     }\n"
        "     switch (x) { case 0: sb.append(\"e\"); case 1: break; case 2: sb.append(\"g\"); continue l; case 3: sb.append(\"h\"); }\n"
        "    }\n"
        "    sb.append(Thread.holdsLock(A.class) ? \"H\" : \"-\");\n"
        "   } finally { sb.append(i); }\n"
        "  }\n"
        "  return -1;\n"
        " }\n"
        " public static void main(String[] a) {\n"
        "  for (int x = 0; x < 3; x++) { sb.setLength(0); int r = f(x);\n"
        "   System.out.println(sb + \" \" + r + \" \" + Thread.holdsLock(A.class) + \" \" + pad); }\n"
        " }\n"
        "}\n";
    rules::expectRuns("long method", src.c_str(),
                      "a0e-1ce-2d3 3 false 6000\n"
                      "-0b1 -1 false 6000\n"
                      "g0g1cg2g3 -1 false 12000\n");
}

}  // namespace
}  // namespace compiler::test
