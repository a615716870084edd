// Rules that meet in one method, checked together through the compiler tool:
// blank finals of local and anonymous classes assigned in their initialisers
// inside synchronized statements and nested try statements, constant locals
// of switch groups read by local classes, qualified superclass constructor
// calls in local classes, and the member classes and strictfp methods of a
// local class as reflection sees them (run with -Xverify:all).
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceReject;
using rules::SourceRuns;

class MergedRoundRulesTest : public rules::RuleTableTest {};

// The class whose inner class D the local classes extend; D's value shows
// which outer instance its constructor got.
#define OUTER_WITH_INNER_D \
    "class O {\n" \
    " int k; O(int k) { this.k = k; }\n" \
    " class D { int v; D(int a) { v = a * 100 + k; } }\n" \
    "}\n"

// Each rule keeps its own answer when the others stand around it: the
// initialisers assign their blank finals through a finally block that breaks
// and through nested finally blocks, under a lock and inside a try statement
// whose finally block returns; a constant of the group is read by the local
// class and by a qualified superclass call's argument, a boolean constant of
// a skipped group is only a condition; the strictfp local class's member
// class is its member.
TEST_F(MergedRoundRulesTest, TheRulesHoldTogetherInOneMethod) {
    const SourceRuns runs[] = {
        {"blank finals, switch constants, a qualified super call and a strictfp local class",
         "import java.lang.reflect.Modifier;\n"
         "public class A {\n"
         " static Object lk = new Object();\n"
         " static boolean t = true;\n"
         " static O so = new O(2);\n"
         " static void p(String s) { System.out.println(s); }\n"
         " static int m(int sel) {\n"
         "  int r = sel;\n"
         "  try {\n"
         "   synchronized (lk) {\n"
         "    switch (sel) {\n"
         "    case 1: final int k = 3;\n"
         "     class L { final int a; final String b;\n"
         "      { L1: { try { synchronized (lk) { p(\"t\"); } } finally { a = k; break L1; } } }\n"
         "      { try { try { this.b = \"b\" + k; } finally { p(\"f1\"); } } finally { p(\"f2\"); } } }\n"
         "     L l = new L(); p(l.a + l.b);\n"
         "     class C extends O.D { C(O q) { q.super(k + new Object() { final int z; { synchronized (lk) { z = 10; } }"
         " public int hashCode() { return z; } }.hashCode()); } }\n"
         "     p(\"\" + new C(so).v);\n"
         "     break;\n"
         "    case 2: final boolean c = true;\n"
         "     break;\n"
         "    default:\n"
         "     class Q { String g() { return c ? \"y\" : \"n\"; } }\n"
         "     p(new Q().g());\n"
         "    }\n"
         "   }\n"
         "  } finally { if (t) return r + 100; }\n"
         "  return r;\n"
         " }\n"
         " public static void main(String[] args) throws Exception {\n"
         "  p(\"\" + m(1)); p(\"\" + m(3));\n"
         "  strictfp class S { double d() { return 1.0 / 3; } final class M { double e() { return 2.0 / 3; } } }\n"
         "  p(S.M.class.getDeclaringClass() == S.class ? \"declared in S\" : \"no declaring class\");\n"
         "  p(S.M.class.isMemberClass() + \" \" + S.M.class.getSimpleName() + \" \""
         " + Modifier.toString(S.M.class.getModifiers()) + \" \" + S.class.getDeclaredClasses().length);\n"
         "  p(Modifier.isStrict(S.class.getDeclaredMethod(\"d\", new Class[0]).getModifiers()) + \" \""
         " + Modifier.isStrict(S.M.class.getDeclaredMethod(\"e\", new Class[0]).getModifiers()));\n"
         " }\n"
         "}\n"
         OUTER_WITH_INNER_D,
         "t\nf1\nf2\n3b3\n1302\n101\ny\n103\ndeclared in S\ntrue M final 1\ntrue true\n"},
    };
    for (const SourceRuns& c : runs) check(c);

    const SourceReject rejects[] = {
        {"a break in a finally block, a skipped constant and a handler, in local classes of one method",
         "class A {\n"
         " static Object lk = new Object();\n"
         " int m(int sel) {\n"
         "  try {\n"
         "   switch (sel) {\n"
         "   case 1: final int k = 3;\n"
         "    break;\n"
         "   case 2:\n"
         "    class L { final int a;\n"
         "     { L1: { try { synchronized (lk) { a = 1; } } finally { break L1; } } }\n"
         "     String g() { return \"\" + k; } }\n"
         "    new L();\n"
         "   }\n"
         "   class N { final int b;\n"
         "    { try { synchronized (lk) { b = 1; } } catch (RuntimeException e) { b = 2; } } }\n"
         "  } finally { return 1; }\n"
         " }\n"
         "}\n",
         "553 variable k might not have been initialized @9\n"
         "553 variable a might not have been initialized @9\n"
         "554 final variable b might already have been assigned to @15\n"},
        {"a qualifier that is a field of the object under construction, in a local class",
         "class A {\n"
         " static O so = new O(2);\n"
         " int m() {\n"
         "  synchronized (this) {\n"
         "   try {\n"
         "    class C extends O.D { O cf = so; C() { cf.super(1); } }\n"
         "    return new C().v;\n"
         "   } finally { if (so != null) return 0; }\n"
         "  }\n"
         " }\n"
         "}\n"
         OUTER_WITH_INNER_D,
         "310 cannot reference variable cf before superclass constructor has been called @6\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

#undef OUTER_WITH_INNER_D

}  // namespace
}  // namespace compiler::test
