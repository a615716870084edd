// Rules of definite assignment, unassignment and reachability over nested
// statements, checked through the compiler tool: tables of programs it must
// refuse (message numbers and lines), accept, or run as the rule says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;

class FlowRulesTest : public rules::RuleTableTest {};

// A switch that never runs (in the arm of a constant condition) writes no
// table, but its groups are checked as any code that never runs: a final
// with a value, or one assigned twice, is refused there, and what the groups
// and their breaks assign reaches the joins after it.
TEST_F(FlowRulesTest, SwitchThatNeverRunsChecksItsGroups) {
    const char* again = "554 final variable z might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"final with a value, in a try", "class A { void f(int n) { final int z = n; if (false) { switch (n) { case 1: try {\n z = 1; } finally { } } } } }",
         "350 variable z is declared final; cannot be assigned @2\n"},
        {"final with a value, in synchronized",
         "class A { void f(int n) { final int z = n; if (false) { switch (n) { case 1: synchronized (this) {\n z = 1; } } } } }", "350 variable z is declared final; cannot be assigned @2\n"},
        {"final with a value, plain", "class A { void f(int n) { final int z = n; if (false) { switch (n) { case 0: case 1:\n z = 1; } } } }",
         "350 variable z is declared final; cannot be assigned @2\n"},
        {"loop whose condition is false when true",
         "class A { void f(boolean c, int n) { final int z = n; while (c && false) { switch (n) { case 1: try {\n z = 1; } catch (RuntimeException e) { } } } } }",
         "350 variable z is declared final; cannot be assigned @2\n"},
        {"blank final assigned twice in a group",
         "class A { void f(int n) { final int z; if (false) { switch (n) { case 1: try { z = 1;\n z = 2; } finally { } } } } }", again},
        {"group falling through", "class A { void f(int n) { final int z; if (false) { switch (n) { case 1: z = 1; case 2:\n z = 2; } } } }",
         again},
        {"carried to the join after it",
         "class A { void f(boolean c, int n) { final int z; if (false) { switch (n) { case 1: if (c) z = 1; } }\n z = 2; } }", again},
        {"carried by a break", "class A { void f(int n) { final int z; if (false) { switch (n) { case 1: z = 1; break; case 2: } }\n z = 2; } }",
         again},
        {"parameter", "class A { void f(final int z) { if (false) { switch (z) { case 1:\n z = 1; } } } }", "350 variable z is declared final; cannot be assigned @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"one assignment per group", "class A { void f(int n) { final int z; if (false) { switch (n) { case 1: z = 1; break; case 2: z = 2; } } } }"},
        {"a break ends the group",
         "class A { void f(int n) { if (false) { switch (n) { case 1: final int q; q = 1; break; case 2: q = 2; } } } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("switch in an arm that never runs",
                      "class A { public static void main(String[] a) { int n = a.length; final int z;\n"
                      " if (false) { switch (n) { case 0: int q = 4; System.out.print(q); break; default: } }\n"
                      " switch (n) { case 0: z = 1; break; default: z = 2; } System.out.println(z); } }",
                      "1\n");
}

// In code that never runs, a condition still has both outcomes: its jump
// carries what was assigned before it to where its paths join, as in reached
// code (an arm that ends in a return, a throw or a break does not drop it),
// and its else arm is entered from the condition, not from the then arm.
TEST_F(FlowRulesTest, ConditionThatNeverRunsCarriesItsAssignments) {
    const char* again = "554 final variable z might already have been assigned to @2\n";
    // The loop repeats its condition too, which assigns z again.
    const char* againInLoop =
        "554 final variable z might already have been assigned to @2\n"
        "554 final variable z might already have been assigned to @1\n";
    const Reject rejects[] = {
        {"if arm returning", "class A { void f(boolean b) { final int z; if (false) { z = 1; if (b) return;\n z = 2; } } }", again},
        {"if arm throwing",
         "class A { void f(boolean b) { final int z; if (false) { z = 1; if (b) throw new Error();\n z = 2; } } }", again},
        {"loop body after a throwing if",
         "class A { void f(boolean b, int x) { final int z; if (false) { while ((z = x) > 0) { if (b) throw new Error();\n z = 1; } } } }",
         againInLoop},
        {"else arm of a constant true",
         "class A { void f(boolean b, int x) { final int z; if (true) { } else { for (; (z = x) > 0; ) { if (b) break;\n z = 1; } } } }",
         againInLoop},
        {"condition of &&", "class A { void f(boolean b) { final int z; if (false) { z = 1; if (b && b) return;\n z = 2; } } }", again},
        {"loop exit", "class A { void f(boolean b) { final int z; if (false) { z = 1; while (b) { return; }\n z = 2; } } }", again},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"assigned only on the arm that returns",
         "class A { void f(boolean b) { final int z; if (false) { if (b) { z = 1; return; } z = 2; } } }"},
        {"assigned on both arms", "class A { void f(boolean b) { final int z; if (false) { if (b) z = 1; else z = 2; } } }"},
        {"both arms of a conditional expression",
         "class A { void f(boolean b, int x) { final int z; if (false) { x = b ? (z = 1) : (z = 2); } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// A blank final field assigned through plain `this` is assigned as by its
// simple name: it must be unassigned there, in a loop that repeats too.
TEST_F(FlowRulesTest, BlankFinalAssignedThroughThisIsAssignedOnce) {
    const char* again = "554 final variable f might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"simple name, then this", "class A { final int f; A() { f = 1;\n this.f = 2; } }", again},
        {"this twice", "class A { final int f; A() { this.f = 1;\n this.f = 2; } }", again},
        {"compound assignment", "class A { final int f; A() { f = 1;\n this.f += 1; } }", again},
        {"increment", "class A { final int f; A() { this.f = 1;\n this.f++; } }", again},
        {"initialiser, then constructor", "class A { final int f; { this.f = 1; } A() {\n this.f = 2; } }", again},
        {"catch block after the try block", "class A { final int f; A() { try { this.f = 1; } catch (RuntimeException e) {\n this.f = 2; } } }",
         again},
        {"loop", "class A { final int f; A(boolean b) { this.f = 0; while (b) {\n this.f = 1; } } }", again},
        {"local class", "class A { void m() { class L { final int f; L() { this.f = 1;\n this.f = 2; } } } }", again},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"once on each path", "class A { final int f; A(boolean b) { if (b) this.f = 1; else this.f = 2; } }"},
        {"once in an initialiser", "class A { final int f; { this.f = 1; } A() { } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("assigned through this", "class A { final int f; A(int v) { if (v > 0) this.f = v; else f = -v; }\n"
                      " public static void main(String[] a) { System.out.println(new A(2).f + new A(-3).f); } }",
                      "5\n");
}

// The right operand of && after a constant false, or of || after a constant
// true, never runs, but the whole is no constant: what the operand assigns
// counts on both outcomes (and the variable is neither assigned nor
// unassigned by the constant alone).
TEST_F(FlowRulesTest, OperandAfterADecidingConstantCountsItsAssignments) {
    const char* again = "554 final variable z might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"|| then a return", "class A { void f(int n) { final int z; if (true || (z = n) > 0) return;\n z = 1; } }", again},
        {"|| into the else arm", "class A { void f(int n) { final int z; if (true || (z = n) > 0) { } else {\n z = 1; } } }", again},
        {"&& into the then arm", "class A { void f(int n) { final int z; if (false && (z = n) > 0) {\n z = 1; } } }", again},
        {"&& into the else arm", "class A { void f(int n) { final int z; if (false && (z = n) > 0) { } else {\n z = 1; } } }", again},
        {"after the if", "class A { void f(int n) { final int z; if (true || (z = n) > 0) { }\n z = 1; } }", again},
        {"nested operand", "class A { void f(boolean b, int n) { final int z; if (true || (b && (z = n) > 0)) return;\n z = 1; } }", again},
        {"constant after a variable", "class A { void f(boolean b, int n) { final int z; if ((b || true) || (z = n) > 0) return;\n z = 1; } }",
         again},
        {"as a value", "class A { void f(boolean b, int n) { final int z; b = false && (z = n) > 0;\n z = 1; } }", again},
        {"loop condition", "class A { void f(int n) { final int z; while (!(true || (z = n) > 0)) { }\n z = 1; } }", again},
    };
    for (const Reject& c : rejects) check(c);
    const Reject unassigned[] = {
        {"the constant assigns nothing", "class A { void f() { int x; if (true || (x = 1) > 0) {\n x++; } } }",
         "553 variable x might not have been initialized @2\n"},
    };
    for (const Reject& c : unassigned) check(c);
    const Accept accepts[] = {
        {"assigned once", "class A { void f(int n) { final int z; if (false && (z = n) > 0) { } } }"},
        {"assigned where no run goes", "class A { void f(int n) { int x; if (false && (x = n) > 0) { x++; } } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("operands that never run",
                      "class A { static boolean f(int v) { System.out.print(\"f\"); return v > 0; }\n"
                      " public static void main(String[] a) { int x = 0; while (false && (x = 5) > 0) { }\n"
                      " for (; false && f(x = 6); ) { } do { System.out.print(\"d\"); } while (false && (x = 7) > 0);\n"
                      " if (true || (x = 8) > 0) System.out.print(\"t\"); boolean r = (a.length > 0 || true) || (x = 9) > 0;\n"
                      " int w = (false && (x = 1) > 0) ? 1 : 2; System.out.println(\" \" + x + r + w); } }",
                      "dt 0true2\n");
}

// An operand or arm that a constant never lets run still has two outcomes:
// each carries only what that part assigns on the way to it, so an outcome
// the part can never give (the false one of `... || true`) assigns nothing.
TEST_F(FlowRulesTest, PartThatNeverRunsAssignsOnlyOnItsOwnOutcomes) {
    auto unit = [](const char* body) {
        return std::string("class A { void f(boolean b, int n) { final int z;\n") + body + " } }";
    };
    const std::string accepts[] = {
        unit("if (false ? ((z = n) > 0 || true) : false) { return; } z = n;"),
        unit("if (true || ((z = n) > 0 && false)) { z = 1; }"),
        unit("if (false && ((z = n) > 0 || true)) { } else { z = 1; }"),
        unit("if (true ? b : ((z = n) > 0 && false)) z = 1;"),
        unit("while (true || ((z = n) > 0 && false)) { z = 1; break; }"),
    };
    for (const std::string& src : accepts) check(Accept{src.c_str(), src.c_str()});
    const char* again = "554 final variable z might already have been assigned to @2\n";
    const std::string rejects[] = {
        unit("if (true || ((z = n) > 0 && b)) { z = 1; }"),
        unit("boolean r = true ? b : ((z = n) > 0 && false); if (r) z = 1;"),
        unit("if (true ? ((z = n) > 0 || true) : ((z = n) > 0)) { } else { z = 1; }"),
    };
    for (const std::string& src : rejects) check(Reject{src.c_str(), src.c_str(), again});
}

// A local declared in code that never runs is unassigned there until it is
// assigned, as anywhere; a variable declared before such code counts as
// assigned in it.
TEST_F(FlowRulesTest, LocalOfCodeThatNeverRunsIsAssignedBeforeUse) {
    const char* unassigned = "553 variable q might not have been initialized @2\n";
    const Reject rejects[] = {
        {"if (false)", "class A { void f(int x) { if (false) { int q; if (x > 1) q = 1;\n x = q; } } }", unassigned},
        {"else of a constant true", "class A { void f(int x) { if (true) { } else { int q;\n x = q; } } }", unassigned},
        {"loop whose condition is false when true", "class A { void f(boolean b, int x) { while (false && b) { int q;\n x = q; } } }",
         unassigned},
        {"labelled block left early",
         "class A { void f(boolean b, int x) { if (false) { int q; L: { if (b) break L; q = 1; }\n x = q; } } }", unassigned},
        {"assigned in a try block that may stop early",
         "class A { void f(boolean b, int x) { if (false) { int q; try { if (b) q = 1; } finally { }\n x = q; } } }", unassigned},
        {"catch block entered before the assignment",
         "class A { void f(int x) { if (false) { int q; try { q = 1; } catch (RuntimeException e) { }\n x = q; } } }", unassigned},
        {"switch group after a break",
         "class A { void f(int x) { if (false) { switch (x) { case 1: int q; break; case 2:\n x = q; } } } }", unassigned},
        {"right operand of ||", "class A { void f(boolean b, int x) { if (false) { int q; if (b || (q = 1) > 0)\n x = q; } } }",
         unassigned},
        {"for loop variable", "class A { void f(int x) { if (false) { for (int q; ; ) {\n x = q; } } } }", unassigned},
        {"constant arm inside it", "class A { void f(int x) { if (false) { int q; if (false) q = 1;\n x = q; } } }", unassigned},
        {"constant conditional inside it", "class A { void f(int x) { if (false) { int q; x = true ? 1 : (q = 2);\n x = q; } } }",
         unassigned},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"assigned on both arms", "class A { void f(int x) { if (false) { int q; if (x > 1) q = 1; else q = 2; x = q; } } }"},
        {"declared before", "class A { void f(int x) { int q; if (false) { x = q; } } }"},
        {"constant arm taken inside it", "class A { void f(int x) { if (false) { int q; if (true) q = 1; x = q; } } }"},
        {"right operand of &&", "class A { void f(boolean b, int x) { if (false) { int q; if (b && (q = 1) > 0) x = q; } } }"},
        {"other arm returns", "class A { int f(boolean b) { if (false) { int q; if (b) return 1; else q = 2; return q; } return 0; } }"},
        {"switch group with its own value",
         "class A { void f(int x) { if (false) { switch (x) { case 1: int q = 1; x = q; break; case 2: q = 2; x = q; } } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// A catch block, and so the code after its try statement, may find
// assigned whatever was possibly assigned before the try, also where the try
// block itself cannot complete normally.
TEST_F(FlowRulesTest, HandlerSeesWhatWasAssignedBeforeTheTry) {
    const char* again = "554 final variable z might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"catch block", "class A { void f() { final int z; z = 1; try { throw new RuntimeException(); } catch (RuntimeException e) {\n z = 2; } } }",
         again},
        {"after the try statement",
         "class A { void f() { final int z; z = 1; try { throw new RuntimeException(); } catch (RuntimeException e) { }\n z = 2; } }", again},
        {"final with a value", "class A { void f(int n) { final int z = n; try { throw new RuntimeException(); } catch (RuntimeException e) { }\n z = 2; } }",
         "350 variable z is declared final; cannot be assigned @2\n"},
        {"with a finally block",
         "class A { void f(int n) { final int z = n; try { throw new RuntimeException(); } catch (RuntimeException e) { } finally { }\n z = 2; } }",
         "350 variable z is declared final; cannot be assigned @2\n"},
        {"block that returns or throws",
         "class A { void f(boolean b) { final int z; z = 1; try { if (b) return; throw new RuntimeException(); } catch (RuntimeException e) { }\n z = 2; } }",
         again},
        {"parameter", "class A { void f(final int z) { try { throw new RuntimeException(); } catch (RuntimeException e) { }\n z = 2; } }", "350 variable z is declared final; cannot be assigned @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    rules::expectRejected("blank final field",
                          {{"A.java", "class A { final int f; A() { f = 1; try { throw new RuntimeException(); }\n"
                                      " catch (RuntimeException e) {\n f = 2; } } }"}},
                          "554 final variable f might already have been assigned to @3\n");
    const Accept accepts[] = {
        {"assigned in the catch block only",
         "class A { void f() { final int z; try { throw new RuntimeException(); } catch (RuntimeException e) { z = 2; } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// What a group assigns reaches the next group only by falling through: when
// the group ends in a return, a throw or a break, a blank final is still
// unassigned where the switch itself enters the next group or completes
// without a matching label.
TEST_F(FlowRulesTest, GroupThatCannotFallThroughAssignsNothingBeyondIt) {
    const char* again = "554 final variable y might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"falls through to the next group", "class A { void f(int n) { final int y; switch (n) { case 1: y = 4; case 2:\n y = 5; } } }", again},
        {"no label matches after a group that completes",
         "class A { void f(int n) { final int y; switch (n) { case 1: y = 4; }\n y = 1; } }", again},
        {"carried by a break in the next group",
         "class A { void f(int n) { final int y; switch (n) { case 1: y = 4; case 2: break; }\n y = 1; } }", again},
        {"default assigns too", "class A { void f(int n) { final int y; switch (n) { case 1: y = 4; break; default: y = 5; }\n y = 6; } }",
         again},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"next group returns", "class A { void f(int n) { final int y; switch (n) { case 1: y = 4; case 2: return; } y = 1; } }"},
        {"next group throws",
         "class A { void f(int n) { final int y; switch (n) { case 1: y = 4; case 2: throw new Error(); } y = 1; } }"},
        {"default after a group that throws",
         "class A { void f(int n) { final int x; switch (n) { case 1: x = 3; case 2: throw new Error(); default: x = 9; } } }"},
        {"inner switch whose groups end in a return",
         "class A { void f(int n) { final int y; switch (n) { case 1: switch (n) { case 1: y = 4; case 2: return; } } y = 1; } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("assigned once on each path",
                      "class A { static int g(int n) { final int y; switch (n) { case 1: y = 4; case 2: return -1; case 3: y = 7; break;\n"
                      " default: y = 9; } return y; }\n"
                      " public static void main(String[] a) { System.out.println(g(1) + \" \" + g(2) + \" \" + g(3) + \" \" + g(5)); } }",
                      "-1 -1 7 9\n");
}

// A loop begun in code that never runs still repeats its body: a final
// declared before it and assigned in it may be assigned on an earlier round.
// Code that never runs inside a loop begun in reached code starts over with
// every variable unassigned on each round, so it may assign such a final.
TEST_F(FlowRulesTest, LoopInCodeThatNeverRunsRepeatsItsAssignments) {
    const char* again = "554 final variable z might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"while in if (false)", "class A { void f(int n) { final int z; if (false) { while (n > 0) {\n z = 1; } } } }", again},
        {"do in the else of a condition that is always true",
         "class A { void f(int n) { final int z; if (n < 5 || true) { } else { do {\n z = 1; } while (n > 0); } } }", again},
        {"for (;;) after if (true) return",
         "class A { void f(int n) { final int z; if (true) return; for (;;) { if (n > 0) {\n z = 1; } } } }", again},
        {"labelled continue", "class A { void f(int n) { final int z; if (false) { l: for (;;) { if (n > 0) {\n z = 1; continue l; } break; } } } }",
         again},
        {"inner loop breaks, outer repeats",
         "class A { void f(int n) { final int z; if (false) { while (n > 0) { for (;;) {\n z = 1; break; } } } } }", again},
        {"switch group in a for loop",
         "class A { void f(int n) { final int z; if (false) { for (int i = 0; i < n; i++) { switch (i) { case 1:\n z = 1; } } } } }", again},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"if (false) inside a loop", "class A { void f(int n) { final int z; while (n > 0) { if (false) { z = 1; } } } }"},
        {"loop that breaks, in if (false) inside a loop",
         "class A { void f(int n) { final int z; while (n > 0) { if (false) { while (n > 1) { z = 1; break; } } } } }"},
        {"final declared in the loop", "class A { void f(int n) { if (false) { while (n > 0) { final int y; y = n; } } } }"},
        {"assigned before a break", "class A { void f(int n) { final int z; if (false) { while (n > 0) { z = 1; break; } } } }"},
        {"assigned before a return", "class A { void f(int n) { final int z; if (false) { while (n > 0) { if (n > 2) { z = 1; return; } } } } }"},
        {"if (false) inside a loop begun in code that never runs",
         "class A { void f(int n) { final int z; if (false) { while (n > 0) { if (false) { z = 1; continue; } } } } }"},
        {"body of a loop that never runs, inside one begun in code that never runs",
         "class A { void f(int n) { final int z; if (false) { l: while (n > 0) { while (false && n > 1) { z = 1; continue l; } } } } }"},
        {"do whose condition is true only by a part that never runs",
         "class A { void f(int n) { final int z; if (false) { int q = 1; do { z = 1; } while (false && n > 0); } } }"},
        {"while whose condition is true only by a part that never runs",
         "class A { int f(int n) { final int z; if (true) return n; int q = 1; while (false && n > 1) { z = 1; continue; } return q; } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// In code that never runs, a loop's jump back to its start joins nothing
// after the loop (no code is written there, so the start is where the code
// stands), and an arm a constant condition never takes starts with every
// variable assigned and unassigned, not with what the other arm assigned.
TEST_F(FlowRulesTest, CodeThatNeverRunsJoinsOnlyItsForwardPaths) {
    const Accept accepts[] = {
        {"while exit after ||", "class A { void f(boolean c) { if (false) { int x; while (c || (x = 1) > 0) { } int y = x; } } }"},
        {"for exit after ||", "class A { void f(boolean c) { if (false) { int x; for (; c || (x = 1) > 0; ) { c = !c; } int y = x; } } }"},
        {"do exit after ||", "class A { void f(boolean c) { if (false) { int x; do { } while (c || (x = 1) > 0); int y = x; } } }"},
        {"else of if (true)", "class A { void f(boolean c) { if (false) { final int x; if (true) x = 1; else x = 2; } } }"},
        {"then of if (false)", "class A { void f(boolean c) { final int x; if (false) { if (false) x = 1; else x = 2; } } }"},
        {"arm of a constant conditional",
         "class A { void f(boolean c, int n) { final int x; if (false) { n = true ? (x = 1) : (x = 2); } } }"},
        {"local read in the arm", "class A { void f(boolean c) { if (false) { int x; if (true) { } else { int y = x; } } } }"},
        {"assigned before the statement, then in the arm",
         "class A { void f(boolean c) { final int x; if (false) { x = 1; if (true) { } else { x = 2; } } } }"},
    };
    for (const Accept& c : accepts) check(c);
    const Reject rejects[] = {
        {"unassigned after a plain loop", "class A { void f(boolean c) { if (false) { int x; while (c) { }\n int y = x; } } }",
         "553 variable x might not have been initialized @2\n"},
        {"assigned in the arm, then after the statement",
         "class A { void f(boolean c) { final int x; if (false) { if (true) { } else x = 1;\n x = 2; } } }",
         "554 final variable x might already have been assigned to @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// In code that never runs, a finally block is still entered from anywhere in
// its try block and catch blocks: a local unassigned before the try is
// unassigned there. After the statement it is assigned where the try block
// and every catch block assign it, or where the finally block does; so is
// it after a jump that leaves through the finally block.
TEST_F(FlowRulesTest, FinallyThatNeverRunsIsEnteredFromTheWholeTry) {
    const char* unset = "553 variable y might not have been initialized @2\n";
    const Reject rejects[] = {
        {"assigned on both paths of the block",
         "class A { void f(int n) { if (false) { int y; try { if (n > 0) { y = 1; return; } y = 2; } finally {\n n = y; } } } }", unset},
        {"assigned at the block's end", "class A { void f(int n) { if (false) { int y; try { n++; y = 1; } finally {\n n = y; } } } }", unset},
        {"catch block that does not assign",
         "class A { void f(int n) { if (false) { int y; try { y = 1; } catch (RuntimeException e) { } finally { }\n n = y; } } }", unset},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"assigned in the block", "class A { void f(int n) { if (false) { int y; try { y = 1; } finally { } n = y; } } }"},
        {"assigned in the finally block", "class A { void f(int n) { if (false) { int y; try { n++; } finally { y = 1; } n = y; } } }"},
        {"assigned in the block and the catch block",
         "class A { void f(int n) { if (false) { int y; try { y = 1; } catch (RuntimeException e) { y = 2; } finally { n++; } n = y; } } }"},
        {"declared with a value", "class A { void f(int n) { if (false) { int y = 0; try { n++; } finally { n = y; } } } }"},
        // A jump out of the block takes what the finally block assigns.
        {"break to a label", "class A { void f(int n) { if (false) { int y; l: try { if (n > 0) break l; } finally { y = 1; } n = y; } } }"},
        {"break out of a loop",
         "class A { void f(int n) { if (false) { int y; do { try { if (n > 0) break; } finally { y = 1; } } while (n > 1); n = y; } } }"},
        {"continue", "class A { void f(int n) { if (false) { int y; do { try { if (n > 0) continue; } finally { y = 1; } } while (y > 0); } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// A final assigned anywhere in the try block or a catch block, also just
// before a return, break or throw that leaves it, may be assigned where the
// finally block is entered: code that never runs is no exception, as the
// vacuous states hold only before the try statement.
TEST_F(FlowRulesTest, FinallyThatNeverRunsFindsFinalsAssignedOnTheWayOut) {
    const char* again = "554 final variable z might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"before a return", "class A { int f() { final int z; if (false) try { z = 1; return 1; } finally {\n z = 2; } return 0; } }",
         again},
        {"before a return in an arm",
         "class A { int f(boolean b) { final int z; if (false) try { if (b) { z = 1; return 1; } } finally {\n z = 2; } return 0; } }",
         again},
        {"before a break", "class A { void f() { final int z; l: if (false) try { z = 1; break l; } finally {\n z = 2; } } }", again},
        {"before a throw",
         "class A { void f() { final int z; if (false) try { z = 1; throw new Error(); } finally {\n z = 2; } } }", again},
        {"in a catch block before a return",
         "class A { int f() { final int z; if (false) try { } catch (RuntimeException e) { z = 1; return 1; } finally {\n z = 2; }"
         " return 0; } }",
         again},
        {"after the statement",
         "class A { void f() { final int z; if (false) { l: try { z = 1; break l; } finally { }\n z = 2; } } }", again},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"assigned in the finally block only",
         "class A { int f(int n) { final int z; if (false) try { if (n > 0) return n; } catch (RuntimeException e) { n++; }"
         " finally { z = 1; } return 0; } }"},
        {"a return before the assignment", "class A { int f() { final int z; if (false) try { return 1; } finally { z = 1; } return 0; } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// After `if (true) break;` (or throw, return, continue) the rest of a body is
// reached, and a final is both assigned and unassigned there, so assigning it
// is no error. The assignment still assigns: the next round of the loop, a
// catch block, and the code after the statement may find the final assigned.
TEST_F(FlowRulesTest, AssignmentAfterAConstantJumpInALoopStillAssigns) {
    auto unit = [](const char* body) { return std::string("class A { void f(int n) { final int x;") + body + " } }"; };
    const char* again = "554 final variable x might already have been assigned to @2\n";
    const std::string rejects[] = {
        unit(" for (;;) { if (n > 0) break; if (true) throw new Error(); x = 1; }\n x = 2;"),
        unit(" for (; n > 0; ) { if (true) throw new Error(); x = 1; }\n x = 2;"),
        unit(" while (n > 0) { if (true) break; x = 1; }\n x = 2;"),
        unit(" while (n > 0) { if (true) return; x = 1; }\n x = 2;"),
        unit(" do { if (true) continue; x = 1; } while (n > 0);\n x = 2;"),
        unit(" do { if (true) break; x = 1; } while (n > 0);\n x = 2;"),
        unit(" l: { if (true) break l; x = 1; }\n x = 2;"),
        unit(" try { if (true) throw new RuntimeException(); x = 1; } catch (RuntimeException e) {\n x = 2; }"),
    };
    for (const std::string& src : rejects) check(Reject{src.c_str(), src.c_str(), again});
    const std::string accepts[] = {
        unit(" for (;;) { if (true) throw new Error(); x = 1; }"),
        unit(" while (n > 0) { if (true) break; x = 1; }"),
        unit(" while (n > 0) { if (true) return; x = 1; }"),
        unit(" do { if (true) continue; x = 1; } while (n > 0);"),
    };
    for (const std::string& src : accepts) check(Accept{src.c_str(), src.c_str()});
    rules::expectRuns("assignment after a constant break",
                      "class A { public static void main(String[] a) { int n = a.length + 3; final int x;\n"
                      " while (n > 0) { n--; if (true) break; x = 1; System.out.println(x); } System.out.println(n); } }",
                      "2\n");
}

// Definite assignment, unassignment and the missing return are checked
// while code is generated, and code is generated only while the compile has
// counted no error: an error found before, anywhere in the compile (an
// unreachable statement, a type fault), keeps them quiet, so they appear once
// it is mended. Faults found while generating do not stop one another: each
// class is still generated, one with a fault gets no class file, and the
// classes without one are written.
TEST_F(FlowRulesTest, ChecksWhileGeneratingWaitForAnErrorFreeCompile) {
    const std::string generated =
        "class A { int f(boolean b) { int x; if (b) x = 1; return x; } }\n"
        "class B { final int k; B() { } }\n"
        "class C { int g(int n) { while (n > 0) n--; } }\n"
        "class D { void h(int n) { final int y; while (n-- > 0) y = n; } }\n"
        "class E { class In { } }\n";
    struct Row {
        const char* name;
        std::string source;
        const char* expected;
        std::vector<std::string> written;
    };
    const Row rows[] = {
        {"faults found while generating", generated,
         "553 variable x might not have been initialized @1\n"
         "553 variable k might not have been initialized @2\n"
         "466 method does not return a value @3\n"
         "554 final variable y might already have been assigned to @4\n",
         {"E$In.class", "E.class"}},
        {"after an unreachable statement", generated + "class F { void u() { return; ; } }",
         "550 statement not reachable @6\n", {}},
        {"after a type fault", generated + "class G { String s = 1; }",
         "354 incompatible types; found: int, required: java.lang.String @6\n", {}},
    };
    for (const Row& r : rows) {
        JvmProgram prog;
        prog.write("A.java", r.source);
        std::string out;
        EXPECT_EQ(prog.compileWithOurs(out), 1) << r.name;
        EXPECT_EQ(toolErrors(out), r.expected) << r.name << "\n" << out;
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(prog.dir() / "ours"))
            written.push_back(e.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, r.written) << r.name;
    }
}

}  // namespace
}  // namespace compiler::test
