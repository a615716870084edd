// Evaluation order at run time, checked through the compiler tool: each
// program runs with -Xverify:all and prints the trace of its operands.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceRuns;

class EvaluationOrderRulesTest : public rules::RuleTableTest {};

// A return statement evaluates its expression (with its side effects on
// locals and array elements) before the finally blocks around it run; what
// they change afterwards does not alter the value returned, while a return
// or throw of their own replaces it, and a continue in one abandons it.
TEST_F(EvaluationOrderRulesTest, ReturnValuesAreComputedBeforeFinallyBlocksRun) {
    const SourceRuns runs[] = {
        {"return values computed before finally blocks run, and finally blocks that replace them",
         "class A { static StringBuffer log = new StringBuffer();\n"
         " static int p(String t, int v) { log.append(t).append(' '); return v; }\n"
         " static int post() { int i = 1; try { return i++; } finally { i = 10; p(\"f\" + i, 0); } }\n"
         " static int asg() { int i = 1; try { return i = p(\"v\", 5); } finally { i += 3; } }\n"
         " static int nested() { int i = 1; try { try { return p(\"in\", i); } finally { i = 5; } } finally { p(\"out\" + i, 0); } }\n"
         " static int replaced() { int i = 1; try { return p(\"x\", 1) / (i - 1); } finally { return i + 100; } }\n"
         " static int elem() { int[] a = {7}; try { return a[0]++; } finally { a[0] = 20; p(\"a\" + a[0], 0); } }\n"
         " static int loop() { int i = 0; while (true) { try { return i++; } finally { if (i < 3) continue; } } }\n"
         " static long wide() { long l = 5; try { return l += p(\"l\", 2); } finally { l = 0; } }\n"
         " static int thrown() { try { return p(\"t\", 1); } finally { throw new IllegalStateException(); } }\n"
         " public static void main(String[] a) {\n"
         "  log.append(post() + \" \" + asg() + \" \" + nested() + \" \" + replaced() + \" \" + elem() + \" \" + loop() + \" \" + wide() + \" \");\n"
         "  try { thrown(); } catch (IllegalStateException e) { log.append(\"ISE\"); }\n"
         "  System.out.println(log); } }",
         "f10 v in out5 x a20 l 1 5 1 101 7 2 7 t ISE\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// Operands are evaluated left to right and each before the operation: an
// array store takes its array and index before the right operand assigns
// the index variable, a compound assignment saves its left value before the
// right operand changes it, and conditions evaluate only the operands their
// short-circuit and conditional operators reach.
TEST_F(EvaluationOrderRulesTest, OperandsAreEvaluatedLeftToRightBeforeTheOperation) {
    const SourceRuns runs[] = {
        {"locals and array elements updated inside the expressions that use them, and conditions",
         "class A { static StringBuffer log = new StringBuffer();\n"
         " static boolean b(String t, boolean v) { log.append(t).append(' '); return v; }\n"
         " public static void main(String[] x) {\n"
         "  int i = 1; int[] a = {0, 0, 0}; a[i] = i = 2; log.append(a[1] + \"\" + a[2] + i + \" \");\n"
         "  i = 1; i = i++ + i++; log.append(i + \" \"); i = 3; i += i++; log.append(i + \" \"); i = 3; i = i++ * ++i; log.append(i + \" \");\n"
         "  long[] la = {1, 2}; i = 0; la[i++] += la[i] + i; log.append(la[0] + \",\" + la[1] + \",\" + i + \" \");\n"
         "  i = 0; a = new int[3]; a[i++] = a[i++] = i++; log.append(a[0] + \"\" + a[1] + i + \" \");\n"
         "  char[] c = {'a'}; i = 0; char r = c[i++]++; log.append(r + \"\" + c[0] + i + \" \");\n"
         "  if (b(\"a\", true) && (b(\"b\", false) || !b(\"c\", false)) && (b(\"d\", false) ? b(\"e\", true) : b(\"f\", true))) log.append(\"T \");\n"
         "  boolean q = b(\"g\", false); if (q |= b(\"h\", true) || b(\"i\", true)) log.append(\"T\" + q);\n"
         "  System.out.println(log); } }",
         "202 3 6 15 4,2,1 223 ab1 a b c d f T g h Ttrue\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// A class is initialised at its first active use: a store to a static
// field after the right operand is evaluated, a compound assignment when it
// reads the field first, a creation before its arguments, a static call
// after them. A constant initialises nothing, a static field through a null
// expression initialises its declaring class only, creating an array of a
// class initialises nothing, and a class does not initialise the interfaces
// it implements.
TEST_F(EvaluationOrderRulesTest, ClassesAreInitialisedAtTheirFirstActiveUse) {
    const SourceRuns runs[] = {
        {"class initialisation around stores, compound assignments, creations and calls",
         "class A { static StringBuffer log = new StringBuffer();\n"
         " static int p(String t) { log.append(t).append(' '); return 1; }\n"
         " static class B1 { static int sf = p(\"B1\"); } static class C1 { static int g() { return p(\"C1.g\"); } static { p(\"C1\"); } }\n"
         " static class B2 { static int sf = p(\"B2\"); } static class C2 { static int g() { return p(\"C2.g\"); } static { p(\"C2\"); } }\n"
         " static class B3 { static { p(\"B3\"); } B3(int i) { p(\"new B3\"); } } static class C3 { static int g() { return p(\"C3.g\"); } static { p(\"C3\"); } }\n"
         " static class B4 { static { p(\"B4\"); } static int m(int i) { return p(\"B4.m\"); } } static class C4 { static int g() { return p(\"C4.g\"); } static { p(\"C4\"); } }\n"
         " static class S5 { static int ss = p(\"S5\"); static final int K = 4; } static class B5 extends S5 { static { p(\"B5\"); } static B5 nul() { return null; } }\n"
         " static class B6 { static int sf = p(\"B6\"); static int[] arr = {0}; } static class C6 { static int g() { return p(\"C6.g\") - 1; } static { p(\"C6\"); } }\n"
         " interface I7 { int IF = p(\"I7\"); int IK = 3; } static class B7 implements I7 { static { p(\"B7\"); } }\n"
         " public static void main(String[] a) {\n"
         "  B1.sf = C1.g(); log.append(\"| \");\n"
         "  B2.sf += C2.g(); log.append(\"| \");\n"
         "  new B3(C3.g()); log.append(\"| \");\n"
         "  B4.m(C4.g()); log.append(\"| \");\n"
         "  int k = B5.K + ((B5) null).ss; log.append(k + \" | \");\n"
         "  B5.nul().ss = 2; log.append(\"| \");\n"
         "  B6.arr[C6.g()] = 5; log.append(\"| \");\n"
         "  k = B7.IK; new B7(); log.append(k + \" \"); k = B7.IF; log.append(k + \" \");\n"
         "  Object o = new B1[2]; System.out.println(log); } }",
         "C1 C1.g B1 | B2 C2 C2.g | B3 C3 C3.g new B3 | C4 C4.g B4 B4.m | S5 5 | B5 | B6 C6 C6.g | B7 3 I7 1 \n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
