// Rules of expressions and conversions checked through the compiler tool, one
// table per kind of rule: programs it must refuse (message numbers and
// lines), programs it must accept, and programs whose run (with
// -Xverify:all) must print what the rule says.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;
using Runs = rules::SourceRuns;

class ExpressionRulesTest : public rules::RuleTableTest {};

// A constant variable is a final variable of a primitive type or String with
// a constant initialiser; one of any other class type holding a string
// constant is an ordinary variable of its declared type, in the class file
// too. A cast to String
// keeps a string constant a constant, so a concatenation of it folds and is
// interned.
TEST_F(ExpressionRulesTest, ConstantVariablesAndStringCasts) {
    const char* notConstant = "409 constant expression required @2\n";
    const Reject rejects[] = {
        {"an Object field holding a string is no constant",
         "class A { static final Object O = \"x\"; void m(int i) { switch (i) {\n case (O == \"x\") ? 1 : 0: } } }",
         notConstant},
        {"an Object local holding a string is no constant",
         "class A { void m(int i) { final Object o = \"x\"; switch (i) {\n case (o == \"x\") ? 1 : 0: } } }", notConstant},
        {"a boolean built from an Object field is no constant",
         "class A { static final Object O = \"x\"; static final boolean B = O == \"x\";\n"
         " void m(int i) { switch (i) { case 0:\n case B ? 1 : 0: } } }",
         "409 constant expression required @3\n"},
        {"the Object local keeps its type in an assignment",
         "class A { void m() { final Object o = \"x\";\n String s = o; } }",
         "354 incompatible types; found: java.lang.Object, required: java.lang.String @2\n"},
        {"the Object local keeps its type for its members",
         "class A { void m() { final Object o = \"x\";\n o.length(); } }",
         "300 method length() not found in class java.lang.Object @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"a cast to String in a case label",
                 "class A { void m(int i) { switch (i) { case 0: case ((String) \"a\" + 1 == \"a1\") ? 1 : 0:\n"
                 " case ((String) (\"a\" + \"b\") == \"ab\") ? 2 : 0: case (\"c\" + (String) \"d\" == \"cd\") ? 3 : 0: } } }"});
    check(Runs{"string constants through casts and Object variables",
               "class A { static void f(Object o) { System.out.print(\"O \"); }\n"
               " static void f(String s) { System.out.print(\"S \"); }\n"
               " static final Object F = \"x\"; static final String T = (String) \"a\" + 1;\n"
               " interface I { Object X = \"x\"; String Y = \"y\" + X; }\n"
               " public static void main(String[] a) { final Object o = \"x\"; final String s = \"y\";\n"
               "  f(o); f(F); f(s); f((String) \"z\");\n"
               "  String q = \"p\" + o; String r = \"p\" + F;\n"
               "  System.out.println((T == \"a1\") + \" \" + ((String) \"b\" + \"c\" == \"bc\") + \" \" + (q == \"px\") + \" \"\n"
               "   + (r == \"px\") + \" \" + (I.Y == \"yx\") + \" \" + q + r + I.Y);\n"
               "  Object p = new Object() { public String toString() { return \"\" + o + s; } };\n"
               "  System.out.println(p); } }",
               "O O S S true true false false false pxpxyx\nxy\n"});
    check(Runs{"the field keeps its declared type in the class file",
               "class A { static final Object O = \"x\"; final Comparable P = \"y\";\n"
               " public static void main(String[] a) throws Exception {\n"
               "  System.out.println(A.class.getDeclaredField(\"O\").getType().getName() + \" \"\n"
               "   + A.class.getDeclaredField(\"P\").getType().getName() + \" \" + O + new A().P); } }",
               "java.lang.Object java.lang.Comparable xy\n"});
}

// An array initializer may end in a comma, which may also stand alone: `{,}`
// is an empty initializer; a comma with nothing before it is an error
// otherwise.
TEST_F(ExpressionRulesTest, ArrayInitializerCommas) {
    const Reject rejects[] = {
        {"two commas alone", "class A { void m() {\n int[] y = {,,}; } }", "200 '}' expected @2\n"},
        {"a comma before an element", "class A { void m() {\n int[] y = {, 1}; } }", "200 '}' expected @2\n"},
        {"two commas after an element", "class A { void m() {\n int[] y = {1,,}; } }", "204 illegal start of expression @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"empty initializers with a lone comma",
               "class A { static int[] f = {,}; public static void main(String[] a) { int[] y = {,};\n"
               "  int[][] z = {{,}, {1,}, {}}; Object[] o = new Object[]{,};\n"
               "  System.out.println(y.length + \" \" + z.length + z[0].length + z[1].length + \" \" + o.length + f.length); } }",
               "0 301 00\n"});
}

// A name in parentheses is an expression: a field or method selected from
// it is selected from a variable of that name, never from a type or a
// package of that name.
TEST_F(ExpressionRulesTest, ParenthesisedNamesAreValues) {
    const Reject rejects[] = {
        {"a static field through a parenthesised class",
         "class A { static int s; void m() {\n int y = (A).s; } }", "300 variable A not found in class A @2\n"},
        {"a static method through a parenthesised class",
         "class A { static int s() { return 1; } void m() {\n int y = ((A)).s(); } }",
         "300 variable A not found in class A @2\n"},
        {"an increment through a parenthesised class", "class A { static int s; void m() {\n (A).s++; } }",
         "300 variable A not found in class A @2\n"},
        {"a library class in parentheses", "class A { void m() {\n String s = (String).valueOf(1); } }",
         "300 variable String not found in class A @2\n"},
        {"a parenthesised package", "class A { void m() {\n double d = (java).lang.Math.PI; } }",
         "300 variable java not found in class A @2\n"},
        {"a parenthesised qualified class", "class A { void m() {\n double d = (java.lang.Math).PI; } }",
         "361 identifier required, but package found @2\n"},
        {"a parenthesised member class",
         "class A { static class B { static int t; } void m() {\n int y = (A.B).t; } }",
         "300 variable B not found in class A @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"parenthesised variables, fields and calls qualify",
               "class A { static int s = 1; A f = this; int i = 2; static int[] arr = {3};\n"
               " public static void main(String[] a) { A x = new A();\n"
               "  int v = (x).i + (x.f).i + ((x).f).i + (arr).length + (A.arr)[0] + (x).s;\n"
               "  System.out.println(v + \" \" + ((String) \"abc\").length() + (a).length); } }",
               "11 30\n"});
}

// A compound assignment reads its variable before the right operand runs,
// also when the variable is a private field reached from a nested class or
// a protected one of a superclass in another package reached from an inner
// class (through access methods): a right operand that changes the variable
// does not change the value the operation starts from.
TEST_F(ExpressionRulesTest, CompoundAssignmentsReadTheVariableFirst) {
    const Runs runs[] = {
        {"outer instance fields from an inner class",
         "class A { private int p = 9; private long q = 9; private String s = \"a\"; private byte b = 100;\n"
         " static int set(A o) { o.p = 100; return 1; }\n"
         " class I { void t() { p += p++; System.out.print(p + \" \"); p = 9; int v = (p -= (p = 1)); System.out.print(p + \" \" + v + \" \");\n"
         "  p = 9; p += set(A.this); System.out.print(p + \" \"); q *= (q = 2); System.out.print(q + \" \");\n"
         "  s += (s = \"b\"); b += (b = 100); p = 3; p <<= (p = 1); System.out.println(s + \" \" + b + \" \" + p); } }\n"
         " public static void main(String[] a) { new A().new I().t(); } }",
         "18 8 8 10 18 ab -56 6\n"},
        {"static fields from a nested class, and fields through a captured local",
         "class A { private static int p = 9; private int f = 9;\n"
         " static class N { void t() { p += p++; System.out.print(p + \" \"); p = 9; p %= (p = 5); System.out.print(p + \" \"); } }\n"
         " public static void main(String[] a) { new N().t(); final A o = new A();\n"
         "  new Object() { { o.f += (o.f = 1); System.out.print(o.f + \" \"); o.f += 2; o.f -= o.f; System.out.println(o.f); } }; } }",
         "18 4 10 0\n"},
    };
    for (const Runs& c : runs) check(c);

    rules::expectRunsFiles("protected fields of a superclass in another package",
                   {{"p/B.java", "package p; public class B { protected int f = 9; protected static int g = 9; }"},
                    {"A.java", "class A extends p.B { class I { void t() { f += (f = 1); g += (g = 1); f -= f++;\n"
                               "  System.out.println(f + \" \" + g); } }\n"
                               " public static void main(String[] a) { new A().new I().t(); } }"}},
                   "0 10\n");
}

// `A.super.f` from an inner class of A, for a protected field of a class in
// another package: the JVM lets only A touch it, so the inner class reaches
// it through A (reads, assignments, compound assignments and increments).
TEST_F(ExpressionRulesTest, QualifiedSuperReachesProtectedFieldsThroughTheOuterClass) {
    rules::expectRunsFiles("qualified super through an inner class",
                   {{"p/B.java", "package p; public class B { protected int f = 9; protected static int g = 9;\n"
                                 " protected long h = 5; protected String s = \"s\"; }"},
                    {"A.java", "class A extends p.B { class I { int t() { A.super.f += (A.super.f = 1); A.super.f++;\n"
                               "  A.super.h <<= 2; A.super.s += \"x\"; A.super.g += 1; return A.super.f; } }\n"
                               " public static void main(String[] a) { A o = new A();\n"
                               "  System.out.println(o.new I().t() + \" \" + o.f + \" \" + o.h + \" \" + o.s + \" \" + g); } }"}},
                   "11 11 20 sx 10\n");
}

// '+' concatenates only where an operand is of type String: null is no
// String, so null with null or with another reference finds no operator,
// and a concatenation is assigned back by '+=' only to a String variable.
TEST_F(ExpressionRulesTest, ConcatenationNeedsAStringOperand) {
    const Reject rejects[] = {
        {"null and null", "class A { void m() {\n Object o = null + null; } }",
         "300 method +(null, null) not found in class A @2\n"},
        {"null and an array", "class A { void m(int[] a) {\n String s = \"\" + (null + a); } }",
         "300 method +(null, int[]) not found in class A @2\n"},
        {"an object and null", "class A { void m(Object o) {\n Object p = o + null; } }",
         "300 method +(java.lang.Object, null) not found in class A @2\n"},
        {"a string added to an Object variable", "class A { void m(Object o, String s) {\n o += s; } }",
         "300 method +(java.lang.Object, java.lang.String) not found in class A @2\n"},
        {"a string constant added to an Object field", "class A { Object o; void m() {\n o += \"s\"; } }",
         "300 method +(java.lang.Object, java.lang.String) not found in class A @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"null beside a String operand",
               "class A { public static void main(String[] a) { String t = \"x\"; int[] n = null; Object o = null;\n"
               "  t += null; t += n; t = null + t; t = t + null; t += o; t = n + t; t = (String) null + null;\n"
               "  System.out.println(t + (null + \"!\")); } }",
               "nullnullnull!\n"});
}

// A cast may apply to a class literal of a primitive type or void.
TEST_F(ExpressionRulesTest, CastsOfPrimitiveClassLiterals) {
    check(Runs{"casts of primitive and void class literals",
               "class A { public static void main(String[] a) {\n"
               "  System.out.println(\"\" + (Object) int[].class + \" \" + (Object) void.class + \" \" + (Object) int.class\n"
               "   + \" \" + (Class) boolean[][].class + \" \" + ((Object) double.class == Double.TYPE)); } }",
               "class [I void int class [[Z true\n"});
}

}  // namespace
}  // namespace compiler::test
