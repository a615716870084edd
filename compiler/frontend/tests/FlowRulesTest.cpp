// Rules of definite assignment, unassignment and reachability over nested
// statements, checked through the compiler tool: tables of programs it must
// refuse (message numbers and lines), accept, or run as the rule says.
#include <gtest/gtest.h>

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
         again},
        {"final with a value, in synchronized",
         "class A { void f(int n) { final int z = n; if (false) { switch (n) { case 1: synchronized (this) {\n z = 1; } } } } }", again},
        {"final with a value, plain", "class A { void f(int n) { final int z = n; if (false) { switch (n) { case 0: case 1:\n z = 1; } } } }",
         again},
        {"loop whose condition is false when true",
         "class A { void f(boolean c, int n) { final int z = n; while (c && false) { switch (n) { case 1: try {\n z = 1; } catch (RuntimeException e) { } } } } }",
         again},
        {"blank final assigned twice in a group",
         "class A { void f(int n) { final int z; if (false) { switch (n) { case 1: try { z = 1;\n z = 2; } finally { } } } } }", again},
        {"group falling through", "class A { void f(int n) { final int z; if (false) { switch (n) { case 1: z = 1; case 2:\n z = 2; } } } }",
         again},
        {"carried to the join after it",
         "class A { void f(boolean c, int n) { final int z; if (false) { switch (n) { case 1: if (c) z = 1; } }\n z = 2; } }", again},
        {"carried by a break", "class A { void f(int n) { final int z; if (false) { switch (n) { case 1: z = 1; break; case 2: } }\n z = 2; } }",
         again},
        {"parameter", "class A { void f(final int z) { if (false) { switch (z) { case 1:\n z = 1; } } } }", again},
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

}  // namespace
}  // namespace compiler::test
