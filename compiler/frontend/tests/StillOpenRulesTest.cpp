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
    check(Reject{"read in its own method, in a constructor and in a method of a nested class",
                 "class A { String r;\n"
                 " A(int i) { switch (i) { case 1: final int k = 3; break; case 2: r = \"\" + (k + 1); } }\n"
                 " static class N { String r;\n"
                 "  void m(int i) { switch (i) { case 1: final char k = 'c'; break; default: r = \"\" + (int) k; } } } }",
                 "553 variable k might not have been initialized @2\n"
                 "553 variable k might not have been initialized @4\n"});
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

// The inner-class rule for types is checked where a simple name in an
// expression stands for a type (`X.m()`, `X.F`). A type name of a
// declaration, creation, cast, class literal, catch clause or extends clause
// names the inherited member type without a message, as a member type
// declared there would.
TEST_F(StillOpenRulesTest, AnInheritedMemberTypeNamedAsATypeHidesAnEnclosingOneWithoutAMessage) {
    check(Runs{"the enclosing class's member type and a local class of the enclosing method",
               "class S { static class X extends RuntimeException { public String toString() { return \"sx\"; } } }\n"
               "class A { static class X { }\n"
               " class N extends S {\n"
               "  String u() { X x = new X(); Object o = x; X[] xs = { (X) o };\n"
               "   try { throw new X(); } catch (X e) {\n"
               "    return x + \" \" + xs.length + \" \" + (o instanceof X) + \" \" + X.class.getName() + \" \" + new Y(); } }\n"
               "  class Y extends X { public String toString() { return \"y\"; } } }\n"
               " String h() { class X { } class L extends S { String g() { return new X() + \" \" + X.class.getName(); } }\n"
               "  return new L().g(); }\n"
               " public static void main(String[] a) { System.out.println(new A().new N().u() + \" \" + new A().h()); } }",
               "sx 1 true S$X y sx S$X\n"});
    check(Reject{"a qualifier of a method call and of a field, hiding a local class",
                 "class S { static class X { static String m() { return \"S\"; } static final String F = \"S\"; } }\n"
                 "class A { String h() { class X { } class L extends S { String g() { return X.m() + X.F; } } return new L().g(); } }",
                 "318 type X is inherited from class S and hides a type of the same name in method h().  "
                 "An explicit qualifier prefix must be used to name this type @2\n"
                 "318 type X is inherited from class S and hides a type of the same name in method h().  "
                 "An explicit qualifier prefix must be used to name this type @2\n"});
}

// A blank final assigned in a for loop's update is not definitely unassigned
// before the condition, whether or not the body can reach the update: after
// the loop it may not be assigned again. An update nothing reaches is itself
// no second assignment.
TEST_F(StillOpenRulesTest, AnUpdateThatAssignsABlankFinalCountsThoughTheBodyNeverReachesIt) {
    check(Reject{"bodies that return, throw, never end or reach the update, in a method and a constructor",
                 "class A { static int n; final int f;\n"
                 " static int g(boolean c) { final int z; for (int x = 0; c; z = 3) { return 0; } z = 1; return z; }\n"
                 " static int h(boolean c) { final int z; for (int x = 0; c; n++, z = 3) { throw new RuntimeException(); }"
                 " z = 1; return z; }\n"
                 " static int i(boolean c) { final int z; for (; c; z = 3) { while (true) { } } z = 1; return z; }\n"
                 " static int j(boolean c, boolean d) { final int z; for (; c; z = 3) { if (d) continue; return 0; }"
                 " z = 1; return z; }\n"
                 " A(boolean c) { for (; c; f = 3) { throw new Error(); } f = 1; } }",
                 "554 final variable z might already have been assigned to @2\n"
                 "554 final variable z might already have been assigned to @3\n"
                 "554 final variable z might already have been assigned to @4\n"
                 "554 final variable z might already have been assigned to @5\n"
                 "554 final variable z might already have been assigned to @5\n"
                 "554 final variable f might already have been assigned to @6\n"});
    check(Runs{"the update alone, also after a finally",
               "class A { static int n;\n"
               " static int g(boolean c) { final int z; for (int x = 0; c; z = 3) { return 0; } return 1; }\n"
               " static int h(boolean c) { final int z; for (; c; z = 3) { try { return 0; } finally { n++; } } return 2; }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(g(false) + \" \" + h(false) + \" \" + g(true) + \" \" + h(true) + \" \" + n); } }",
               "1 2 0 0 1\n"});
}

}  // namespace
}  // namespace compiler::test
