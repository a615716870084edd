// Arrays through the compiler tool: the types of dimension and index
// expressions, initializers and their element conversions, the members of an
// array type, its supertypes, and the order in which an array creation or an
// assignment to a component evaluates and checks its parts at run time.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;
using Runs = rules::SourceRuns;
using FilesReject = rules::FilesReject;

// Compiles small Java sources that use arrays and compares the outcome with text written beside
// them. One test covers what the compiler refuses or accepts, the other runs a program and
// compares what it prints. A case is a record holding a title, the source and, unless it is merely
// to be accepted, the expected text, and it is handed to check. Expected diagnostics stand one to
// a line as number, message and the source line after the @, so adding or removing a newline in a
// source shifts the numbers below it.
class ArrayRulesTest : public rules::RuleTableTest {};

// A dimension or an index is promoted like an operand of unary minus and
// must then be int; `length` is final however it is reached; an initializer
// converts each element as an assignment would (a constant narrows when it
// fits) and must have the depth of its type; clone() of an array answers
// Object, and Object's own clone() stays protected.
TEST_F(ArrayRulesTest, TypesOfDimensionsInitializersAndMembers) {
    const Reject rejects[] = {
        {"long, float and boolean dimensions and indexes",
         "class A { long l; float f; boolean z; int[] a = { 1 };\n"
         " void m() {\n"
         "  int[] x = new int[l];\n"
         "  x = new int[f];\n"
         "  x = new int[z];\n"
         "  int y = a[l];\n"
         "  y = a[2.0];\n"
         "  y = a[z];\n"
         " } }",
         "355 possible loss of precision: long, required: int @3\n"
         "355 possible loss of precision: float, required: int @4\n"
         "354 incompatible types; found: boolean, required: int @5\n"
         "355 possible loss of precision: long, required: int @6\n"
         "355 possible loss of precision: double, required: int @7\n"
         "354 incompatible types; found: boolean, required: int @8\n"},
        {"assignments to length",
         "class A { int[] a = { 1 }; int[][] b = { { 2 } };\n"
         " void m() {\n"
         "  a.length = 2;\n"
         "  a.length++;\n"
         "  --b[0].length;\n"
         "  a.length += 1;\n"
         " } }",
         "350 variable length is declared final; cannot be assigned @3\n"
         "350 variable length is declared final; cannot be assigned @4\n"
         "350 variable length is declared final; cannot be assigned @5\n"
         "350 variable length is declared final; cannot be assigned @6\n"},
        {"initializer elements that do not convert, and initializers of the wrong depth",
         "class A { int i = 1;\n"
         " void m() {\n"
         "  byte[] b = { 127, 128 };\n"
         "  char[] c = { 'a', -1 };\n"
         "  short[] s = { i };\n"
         "  int[] x = { { 1 } };\n"
         "  int[][] y = { 1 };\n"
         "  Object o = { \"a\" };\n"
         "  final long k = 1; int[] z = { k };\n"
         " } }",
         "355 possible loss of precision: int, required: byte @3\n"
         "355 possible loss of precision: int, required: char @4\n"
         "355 possible loss of precision: int, required: short @5\n"
         "372 illegal initializer for int @6\n"
         "354 incompatible types; found: int, required: int[] @7\n"
         "372 illegal initializer for java.lang.Object @8\n"
         "355 possible loss of precision: long, required: int @9\n"},
        {"clone() answers Object; Object's clone() is protected",
         "class A {\n"
         " void m(int[] a, String[] s) {\n"
         "  int[] b = a.clone();\n"
         "  String[] t = s.clone();\n"
         "  Object o = ((Object) a).clone();\n"
         " } }",
         "354 incompatible types; found: java.lang.Object, required: int[] @3\n"
         "354 incompatible types; found: java.lang.Object, required: java.lang.String[] @4\n"
         "306 method clone() has protected access in class java.lang.Object @5\n"},
    };
    // Every record declares its own class A, so each is checked by itself and not joined with the
    // others into one program.
    for (const Reject& c : rejects) check(c);
    check(FilesReject{"element types another package does not show",
                      {{"A.java",
                        "class A {\n"
                        " void m() {\n"
                        "  Object o = new p.H[1];\n"
                        "  o = new p.Q.N[2][];\n"
                        "  o = new p.Q.P[0];\n"
                        "  o = p.H[].class;\n"
                        " } }"},
                       {"p/Q.java",
                        "package p;\n"
                        "public class Q { static class N { } protected static class P { } public static Object h() { return new H[1]; } }\n"
                        "class H { }"}},
                      "307 class p.H is not public in package p; cannot be accessed from outside package @3\n"
                      "307 class p.Q.N is not public in class p.Q; cannot be accessed from outside package @4\n"
                      "306 class p.Q.P has protected access in class p.Q @5\n"
                      "307 class p.H is not public in package p; cannot be accessed from outside package @6\n"});
    // The values sit at the edges of their types: 127 and -128 for byte, 65535 for char, -32768
    // for short, and K counts as a constant 10. A lone comma makes an empty initializer and a
    // trailing one adds nothing, so f has three elements. Creating an Inner[] makes no Inner
    // object, hence needs no enclosing instance in a static method. Since int[] is a Cloneable, an
    // int[][] may be assigned to Cloneable[]. The sum for n covers indexes of type byte, short and
    // char; it only has to compile, as m is not called here.
    check(Accept{"narrowed constants, lone commas, inner classes in a static context, supertypes and clone()",
                 "class A {\n"
                 " class Inner { }\n"
                 " static final int K = 10;\n"
                 " static void m(int[] a) throws Exception {\n"
                 "  Inner[] in = new Inner[3];\n"
                 "  Inner[][] in2 = { null, new Inner[1] };\n"
                 "  byte[] b = { 127, -128, 'a', K, (short) 1 };\n"
                 "  char[] c = { 65535, 0, K };\n"
                 "  short[] s = { -32768, 'b' };\n"
                 "  int[] e = { , };\n"
                 "  int[][] f = { { }, { , }, null, };\n"
                 "  long[] l = { 'c', 1, K };\n"
                 "  float[] g = { 1, 1L, 'c' };\n"
                 "  Object[] o = { a, in, null, \"s\" };\n"
                 "  Object x = a; Cloneable y = a; java.io.Serializable z = in2;\n"
                 "  int[] back = (int[]) x; back = (int[]) y; Object[][] w = (Object[][]) z;\n"
                 "  Cloneable[] cl = new int[1][]; java.io.Serializable[] se = new String[1][];\n"
                 "  Object copy = a.clone();\n"
                 "  int n = new int[(byte) 1][(short) 2][c[0]].length + a[(char) 0] + a[b[0]];\n"
                 " }\n"
                 "}"});
}

// An assignment to a component evaluates the array, the index and the right
// operand, then checks null, bounds and the stored type, in that order; a
// compound assignment fetches the component before its right operand; an
// array creation evaluates every dimension before it refuses a negative one;
// the array of `a[(a = b)[0]]` is the one before the assignment; a char[]
// in a string concatenation is an object, not its characters.
TEST_F(ArrayRulesTest, RunTimeOrderAndValues) {
    // The letters logged show which operands ran before the exception. With strs of length 1,
    // index 5 and an Integer to store, bounds are reported before the stored type; index 0 lets
    // the type check speak. Division by zero comes ahead of the bad index 3, since the right
    // operand runs first. For += on null there is no v, as the fetch fails earlier. Dimensions 0,
    // -1, 1 log abc and still throw, despite the leading 0. In a[(a = b)[0]] the index is 2, so
    // a0[2] becomes 9 and b[2] stays 0. The clone is shallow: its rows are shared.
    check(Runs{"evaluation order, checks, class names and supertypes",
               "public class A {\n"
               " static String log = \"\";\n"
               " static int t(int v, String s) { log += s; return v; }\n"
               " static Object o(Object v, String s) { log += s; return v; }\n"
               " static int[] ia(int[] v, String s) { log += s; return v; }\n"
               " static Object[] oa(Object[] v, String s) { log += s; return v; }\n"
               " static void run(Runnable r) {\n"
               "  log = \"\";\n"
               "  try { r.run(); log += \" ok\"; } catch (RuntimeException e) { log += \" \" + e.getClass().getName(); }\n"
               "  System.out.println(log);\n"
               " }\n"
               " public static void main(String[] x) {\n"
               "  final Object[] strs = new String[1];\n"
               "  run(new Runnable() { public void run() { oa(null, \"a\")[t(5, \"i\")] = o(new Integer(1), \"v\"); } });\n"
               "  run(new Runnable() { public void run() { oa(strs, \"a\")[t(5, \"i\")] = o(new Integer(1), \"v\"); } });\n"
               "  run(new Runnable() { public void run() { oa(strs, \"a\")[t(0, \"i\")] = o(new Integer(1), \"v\"); } });\n"
               "  run(new Runnable() { public void run() { ia(new int[1], \"a\")[t(3, \"i\")] = t(1, \"v\") / 0; } });\n"
               "  run(new Runnable() { public void run() { ia(null, \"a\")[t(0, \"i\")] += t(1, \"v\"); } });\n"
               "  run(new Runnable() { public void run() { ia(new int[1], \"a\")[t(2, \"i\")]++; } });\n"
               "  run(new Runnable() { public void run() { int[][] m = new int[t(2, \"a\")][t(-1, \"b\")]; } });\n"
               "  run(new Runnable() { public void run() { int[][][] m = new int[t(0, \"a\")][t(-1, \"b\")][t(1, \"c\")]; } });\n"
               "  run(new Runnable() { public void run() { Object[] a = new Number[1]; a[0] = new Integer(2); a[0] = o(\"s\", \"v\"); } });\n"
               "  int[] a = { 0, 1, 2 }, b = { 2, 1, 0 }, a0 = a;\n"
               "  a[(a = b)[0]] = 9;\n"
               "  System.out.println(a0[2] + \" \" + b[2]);\n"
               "  char[] c = { 'h', 'i' };\n"
               "  String s = \"\" + c;\n"
               "  System.out.println(s.startsWith(\"[C@\") + \" \" + String.valueOf(c) + \" \" + new String(c));\n"
               "  System.out.println(new int[0].getClass().getName() + \" \" + String[][].class.getName() + \" \" + (int[].class == a.getClass()));\n"
               "  Object o = a; Cloneable cl = a; java.io.Serializable se = new String[0][];\n"
               "  System.out.println((o instanceof int[]) + \" \" + (cl instanceof Object[]) + \" \" + (se instanceof Object[]) + \" \" + ((Object[]) se).length);\n"
               "  int[][] m = { { 1 }, { 2 } }; int[][] mc = (int[][]) m.clone();\n"
               "  System.out.println((mc != m) + \" \" + (mc[0] == m[0]) + \" \" + mc.length);\n"
               " }\n"
               "}",
               "aiv java.lang.NullPointerException\n"
               "aiv java.lang.ArrayIndexOutOfBoundsException\n"
               "aiv java.lang.ArrayStoreException\n"
               "aiv java.lang.ArithmeticException\n"
               "ai java.lang.NullPointerException\n"
               "ai java.lang.ArrayIndexOutOfBoundsException\n"
               "ab java.lang.NegativeArraySizeException\n"
               "abc java.lang.NegativeArraySizeException\n"
               "v java.lang.ArrayStoreException\n"
               "9 0\n"
               "true hi hi\n"
               "[I [[Ljava.lang.String; true\n"
               "true false true 0\n"
               "true true 2\n"});
}

}  // namespace
}  // namespace compiler::test
