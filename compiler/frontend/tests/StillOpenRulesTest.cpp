// Constant locals a switch group skipped, read in the bodies of local and
// anonymous classes and as boolean values; the inner-class hiding rule and
// member types; blank finals assigned in a for loop's update.
// Rejects give message numbers and lines; runs use -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class StillOpenRulesTest : public rules::RuleTableTest {};

// A local that a class body uses must be definitely assigned where the class
// is declared, though a constant is inlined rather than captured: reads in
// nested classes, member classes, dead code of the body and case labels all
// count, and are reported at the outermost class declared in the local's
// method.
TEST_F(StillOpenRulesTest, AConstantLocalAClassBodyReadsMustBeAssignedWhereTheClassIsDeclared) {
    check(Reject{"anonymous, nested local, member, dead code in the body, boolean value, anonymous in local",
                 "class A { static String f(final int i, final int j) { String r = \"\";\n"
                 "  switch (i) {\n"
                 "   case 1: final int k = 3; final String s = \"s\"; final boolean b = true; break;\n"
                 "   case 2: r = new Object() { public String toString() { return \"\" + k; } }.toString(); break;\n"
                 "   case 3: class L { String g() { class M { String h() { switch (j) { case k: return s; } return \"\"; } }"
                 " return new M().h(); } } r = new L().g(); break;\n"
                 "   case 4: class N { class P { String h() { return \"a\" + s + \"b\"; } } } break;\n"
                 "   case 5: class Q { String g() { if (false) return \"\" + k; return \"\"; } } break;\n"
                 "   case 6: class R { boolean g() { return b; } } break;\n"
                 "   case 7: class U { Object g() { return new Object() { int v = k; }; } } break;\n"
                 "  } return r; } }",
                 "553 variable k might not have been initialized @4\n"
                 "553 variable k might not have been initialized @5\n"
                 "553 variable s might not have been initialized @5\n"
                 "553 variable s might not have been initialized @6\n"
                 "553 variable k might not have been initialized @7\n"
                 "553 variable b might not have been initialized @8\n"
                 "553 variable k might not have been initialized @9\n"});
    check(Reject{"a class in a method of a local class, the constant that method's own",
                 "class A { static String f(final int i) {\n"
                 "  class L { String g(final int j) { switch (j) { case 1: final int k = 1; break;\n"
                 "    case 2: return new Object() { public String toString() { return \"\" + k; } }.toString(); }\n"
                 "    return \"\"; } }\n"
                 "  return new L().g(i); } }",
                 "553 variable k might not have been initialized @3\n"});
    check(Runs{"its own group, boolean conditions in the body, a class in dead code",
               "class A { static String f(final int i, final int j) { String r = \"\";\n"
               "  switch (i) {\n"
               "   case 1: final int k = 3; final boolean b = true;\n"
               "    r = new Object() { public String toString() { return \"k\" + k; } }.toString(); break;\n"
               "   case 2: class L { String g() { String t = b ? \"x\" : \"y\"; if (b) t += \"t\"; if (!b) t += \"n\";\n"
               "     while (b && j > 0) { t += \"w\"; break; } return t + (j > 0 ? b : false); } }\n"
               "    r = new L().g(); if (false) { r += new Object() { int v = k; }.v; } break;\n"
               "  } return r; }\n"
               " public static void main(String[] a) { System.out.println(f(1, 1) + \" \" + f(2, 1)); } }",
               "k3 xtwtrue\n"});
}

// A boolean constant local is read where it is a value (stored, passed,
// returned, an operand of ==, &, ^ or a cast); as a condition, an operand of
// &&, || or !, or a boolean conditional's arm it reads nothing.
TEST_F(StillOpenRulesTest, ABooleanConstantLocalIsReadWhereItIsAValue) {
    check(Reject{"argument, initialiser, operands, cast, return",
                 "class A { static String f(int i, boolean c) {\n"
                 "  switch (i) {\n"
                 "   case 1: final boolean b = true; break;\n"
                 "   case 2: return String.valueOf(b);\n"
                 "   case 3: boolean d = b; return \"\" + d;\n"
                 "   case 4: return \"\" + (c == b) + (c & b) + (boolean) b;\n"
                 "   case 5: return new Boolean(b).toString();\n"
                 "  } return \"\"; }\n"
                 " static boolean g(int i) { switch (i) { case 1: final boolean b = false; break; default: return b; }"
                 " return true; } }",
                 "553 variable b might not have been initialized @4\n"
                 "553 variable b might not have been initialized @5\n"
                 "553 variable b might not have been initialized @6\n"
                 "553 variable b might not have been initialized @7\n"
                 "553 variable b might not have been initialized @9\n"});
    check(Runs{"conditions and their operands",
               "class A { static String f(int i, int j) { String r = \"\";\n"
               "  switch (i) {\n"
               "   case 1: final boolean b = true; break;\n"
               "   case 2: boolean c = !b; boolean d = b && j > 0; boolean e = j > 0 ? b : false;\n"
               "    if (b) r = \"t\"; while (b) { r += \"w\"; break; } r += (b ? 1 : 2) + \" \" + c + d + e + !b;\n"
               "  } return r; }\n"
               " public static void main(String[] a) { System.out.println(f(2, 1)); } }",
               "tw1 falsetruetruefalse\n"});
}

}  // namespace
}  // namespace compiler::test
