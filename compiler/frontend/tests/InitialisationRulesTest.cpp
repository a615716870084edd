// Class and instance initialisation as the compiled code does it at run time:
// each program compiles through the compiler tool and runs with -Xverify:all,
// printing a log of what ran, in order.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceRuns;

class InitialisationRulesTest : public rules::RuleTableTest {};

// A final instance field with a constant initialiser is a constant, also where
// its initialiser has not run yet (a superclass constructor calling an
// overridden method). Reached through an expression, the expression still
// runs and must name an object: a null one throws NullPointerException
// before the constant is used. A static constant through null does not
// throw, and `this.k` needs no check. The field itself is assigned by the
// constructors all the same.
TEST_F(InitialisationRulesTest, InstanceConstantsThroughAnExpressionNeedAnObject) {
    const SourceRuns runs[] = {
        {"instance constants through null, a method's result and this",
         "class B { B() { System.out.print(\"B:\" + show() + \" \"); } String show() { return \"B\"; } }\n"
         "class C { final int k = 3; final String s = \"s\" + 1; static final int SK = 4; }\n"
         "public class A extends B { final int k = 7; final char c = 'x'; final String n = \"a\" + null;\n"
         " String show() { return k + \"\" + c + n + this.k; }\n"
         " static C nul() { System.out.print(\"nul \"); return null; }\n"
         " static void out(Throwable e) { System.out.print(e.getClass().getName() + \" \"); }\n"
         " public static void main(String[] a) { new A(); C c = null;\n"
         "  try { System.out.print(c.k); } catch (Throwable e) { out(e); }\n"
         "  try { System.out.print(nul().s); } catch (Throwable e) { out(e); }\n"
         "  try { System.out.print(nul().k + 1); } catch (Throwable e) { out(e); }\n"
         "  System.out.print(nul().SK + \" \"); System.out.println(new C().k + new C().s); } }",
         "B:7xnull7 java.lang.NullPointerException nul java.lang.NullPointerException "
         "nul java.lang.NullPointerException nul 4 3s1\n"},
        // The field itself holds the value too (the JVM ignores a constant
        // value attribute on an instance field): the constructor stores it.
        {"instance constants as fields read by reflection",
         "class C { final int k = 3; final String s = \"s\"; final long l = 5L; }\n"
         "public class A { public static void main(String[] a) throws Exception { C c = new C();\n"
         "  System.out.println(C.class.getDeclaredField(\"k\").getInt(c) + \" \" + C.class.getDeclaredField(\"s\").get(c)\n"
         "   + \" \" + C.class.getDeclaredField(\"l\").getLong(c)); } }",
         "3 s 5\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// A local or anonymous class is an inner class also in a static context
// (a static method or initialiser, a static field's initialiser): it may
// declare no static members but constant fields.
TEST_F(InitialisationRulesTest, LocalClassesInStaticContextsTakeOnlyStaticConstants) {
    const rules::SourceReject rejects[] = {
        {"a static field, a non-constant static final and a static method",
         "class A {\n"
         " static { class Z { static int q; } }\n"
         " static Object o = new Object() { static int q; };\n"
         " static void m() { class Z { static final Object O = null; static final int F = \"a\".length(); } }\n"
         " static void n() { class Z { static void s() { } } } }",
         "485 variable q cannot be static in local class Z of method A; only members of interfaces and top-level classes can be static @2\n"
         "485 variable q cannot be static in anonymous class of class A; only members of interfaces and top-level classes can be static @3\n"
         "485 variable O cannot be static in local class Z of method m(); only members of interfaces and top-level classes can be static @4\n"
         "485 variable F cannot be static in local class Z of method m(); only members of interfaces and top-level classes can be static @4\n"
         "485 method s() cannot be static in local class Z of method n(); only members of interfaces and top-level classes can be static @5\n"},
        {"a static initialiser in an anonymous class of a static initialiser",
         "class A { static { new Object() { static { } }; } }",
         "476 inner classes cannot have static members @1\n"},
    };
    for (const rules::SourceReject& c : rejects) check(c);
    const SourceRuns runs[] = {
        {"constants of a local and an anonymous class in a static method",
         "public class A { public static void main(String[] a) {\n"
         " class Z { static final int K = 1; static final String S = \"s\" + K; int f = 2; }\n"
         " Object o = new Object() { static final int J = 3; public String toString() { return \"J\" + J; } };\n"
         " System.out.println(Z.K + Z.S + new Z().f + o); } }",
         "1s12J3\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// A use initialises only the class or interface that declares what it uses:
// a static field or method named through a subclass or an implementing class
// initialises the declaring class alone, a constant (also one of an
// interface, or named through a subclass) initialises nothing, nor does
// creating an array; a class's initialisation leaves its interfaces alone,
// while a non-constant field of an interface initialises that interface and
// not its superinterfaces. A static final field that is null or of a type
// other than a primitive or String is no constant and initialises its class.
TEST_F(InitialisationRulesTest, AUseInitialisesOnlyTheTypeThatDeclaresIt) {
    const SourceRuns runs[] = {
        {"classes, interfaces, constants and arrays",
         "class T { static int t(String s, int v) { System.out.print(\"[\" + s + \"]\"); return v; }\n"
         " static Object o(String s) { System.out.print(\"[\" + s + \"]\"); return s; } }\n"
         "class S { static { System.out.print(\"<S>\"); } static int sf = T.t(\"S.sf\", 1); static int sm() { return 2; }\n"
         " static final int K = 3; static final String KS = \"k\" + K; static final String N = null; }\n"
         "class B extends S { static { System.out.print(\"<B>\"); } static int bf = T.t(\"B.bf\", 4); }\n"
         "interface I { int IK = 5; String IS = \"i\" + IK; int INK = T.t(\"I.INK\", 6); }\n"
         "interface J extends I { int JNK = T.t(\"J.JNK\", 7); Object JO = T.o(\"J.JO\"); }\n"
         "class D { static { System.out.print(\"<D>\"); } static final Object KO = \"ko\"; }\n"
         "class C implements J { static { System.out.print(\"<C>\"); } static int cf = 8; }\n"
         "public class A { static void p(Object o) { System.out.print(\" \" + o); } static void p(int i) { System.out.print(\" \" + i); }\n"
         " public static void main(String[] a) {\n"
         "  p(B.K); p(B.KS); p(new B[2].length); p(C.IK); p(C.IS); p(J.IK);\n"
         "  p(C.cf); p(B.N); p(B.sm()); p(B.sf); p(B.bf);\n"
         "  p(C.JNK); p(J.INK); p(C.INK); p(J.JO); p(D.KO);\n"
         "  System.out.println(); } }",
         " 3 k3 2 5 i5 5<C> 8<S>[S.sf] null 2 1<B>[B.bf] 4[J.JNK][J.JO] 7[I.INK] 6 6 J.JO<D> ko\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
