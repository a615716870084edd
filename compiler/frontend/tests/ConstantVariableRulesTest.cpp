// Which names and expressions are constant, and what depends on it: only a
// simple name or TypeName.name of a constant variable is a constant
// expression; a constant field reached through an object (`this.x`, `o.x`,
// `A.this.x`) is not, even though its value is known.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class ConstantVariableRulesTest : public rules::RuleTableTest {};

// A boolean constant field named through an object is an ordinary
// condition: definite assignment takes both of its outcomes, as
// reachability already did.
TEST_F(ConstantVariableRulesTest, ConstantFieldThroughAnObjectIsNoConstantCondition) {
    const Reject rejects[] = {
        {"this.G, A.this.G, o.K and super.G as conditions",
         "class B { final boolean G = true; }\n"
         "class A extends B { final boolean G = true; static final boolean K = true; static A o = new A();\n"
         " int h1() { int x; if (this.G) x = 2; return x; }\n"
         " int h2() { int x; while (this.G) { x = 1; break; } return x; }\n"
         " int h3() { int x; if (o.K) x = 2; return x; }\n"
         " int h4() { int x; for (; A.this.G;) { x = 1; break; } return x; }\n"
         " int h5() { int x; if (!o.K) { } else x = 2; return x; }\n"
         " int h6() { while (this.G) { return 1; } }\n"
         " int h7() { int x; if (super.G) x = 2; return x; }\n"
         "}",
         "553 variable x might not have been initialized @3\n"
         "553 variable x might not have been initialized @4\n"
         "553 variable x might not have been initialized @5\n"
         "553 variable x might not have been initialized @6\n"
         "553 variable x might not have been initialized @7\n"
         "466 method does not return a value @8\n"
         "553 variable x might not have been initialized @9\n"},
        {"the same names in a conditional and under && and ||",
         "class A { final boolean G = true; static final boolean N = false; static A o = new A();\n"
         " int h1() { int x; int y = this.G ? (x = 1) : 2; return x; }\n"
         " int h2() { int x; if (o.N && (x = 1) > 0) { } else return x; return 0; }\n"
         " int h3() { int x; while (o.N || this.G) { x = 1; break; } return x; }\n"
         "}",
         "553 variable x might not have been initialized @2\n"
         "553 variable x might not have been initialized @3\n"
         "553 variable x might not have been initialized @4\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Runs runs[] = {
        {"the same conditions where every path assigns, and the simple names",
         "class A { final boolean G = true; static final boolean K = true; static final boolean N = false;\n"
         " static A o = new A(); static A nul() { return null; }\n"
         " int h1() { int x; if (this.G) x = 2; else x = 3; return x; }\n"
         " int h2() { final int x; if (A.this.G) x = 4; else x = 5; return x; }\n"
         " int h3() { int x; if (o.N || (x = 6) > 0) return 7; return 8; }\n"
         " int h4() { int x; if (!this.G) return 9; x = 10; return x; }\n"
         " int h5() { try { return nul().G ? 1 : 2; } catch (NullPointerException e) { return 11; } }\n"
         " int h6() { int x; if (G) x = 12; return x; }\n"
         " int h7() { int x; while (K) { x = 13; break; } return x; }\n"
         " public static void main(String[] a) { A b = new A();\n"
         "  System.out.println(b.h1() + \" \" + b.h2() + \" \" + b.h3() + \" \" + b.h4() + \" \" + b.h5() + \" \" + b.h6()\n"
         "   + \" \" + b.h7()); } }",
         "2 4 7 10 11 12 13\n"},
    };
    for (const Runs& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
