// synchronized statements and methods, checked through the compiler tool:
// the lock's type and the modifier's places, definite assignment after the
// statement, and the monitors every exit leaves (run with -Xverify:all,
// printing Thread.holdsLock of each lock after each step).
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceAccept;
using rules::SourceReject;
using rules::SourceRuns;

class SynchronizedRulesTest : public rules::RuleTableTest {};

// A variable is possibly assigned after a synchronized statement as it is
// where the body completes normally: an assignment on a path that returns,
// throws or breaks out of the body does not reach the code after it. A
// handler around the statement is still entered from anywhere in the body.
TEST_F(SynchronizedRulesTest, AssignmentsOnPathsThatLeaveTheBodyStayOnThosePaths) {
    const SourceAccept accepts[] = {
        {"return, throw and break out of synchronized bodies, then the blank final's one assignment",
         "class A {\n"
         " void r(Object o, Object p, boolean b) { final int x; synchronized (o) { synchronized (p) { if (b) { x = 1; return; } } } x = 2; }\n"
         " void t(Object o, boolean b) { final int x; synchronized (o) { if (b) { x = 1; throw new RuntimeException(); } } x = 2; }\n"
         " void l(Object o, Object p, boolean b) { final int x; L: { synchronized (o) { if (b) { x = 1; break L; } } synchronized (p) { x = 2; } } }\n"
         " void f(Object o, boolean b) { final int x; for (;;) { synchronized (o) { if (b) { x = 1; break; } } } }\n"
         " int d(Object o, boolean b) { int x; L: synchronized (o) { x = 1; if (b) break L; } return x; }\n"
         "}"},
    };
    for (const SourceAccept& c : accepts) check(c);
    const SourceReject rejects[] = {
        {"a handler, a second statement, a loop and a break before the assignment",
         "class A {\n"
         " void m(Object o, Object p, boolean b) {\n"
         "  final int x;\n"
         "  try { synchronized (o) { if (b) { x = 1; throw new RuntimeException(); } } } catch (RuntimeException e) { x = 2; }\n"
         " }\n"
         " void n(Object o) {\n"
         "  final int y;\n"
         "  synchronized (o) { y = 1; }\n"
         "  synchronized (o) { y = 2; }\n"
         " }\n"
         " void k(Object o, boolean b) {\n"
         "  final int z;\n"
         "  L: while (b) { synchronized (o) { z = 1; continue L; } }\n"
         " }\n"
         " int j(Object o, boolean b) {\n"
         "  int w;\n"
         "  L: synchronized (o) { if (b) break L; w = 1; }\n"
         "  return w;\n"
         " }\n"
         "}",
         "554 final variable x might already have been assigned to @4\n"
         "554 final variable y might already have been assigned to @9\n"
         "554 final variable z might already have been assigned to @13\n"
         "553 variable w might not have been initialized @18\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

// The lock is an expression of a reference type; the null literal names no
// object. The modifier belongs to methods that have a body to run.
TEST_F(SynchronizedRulesTest, LockTypesAndModifierPlaces) {
    const SourceReject rejects[] = {
        {"primitive, null and void locks, this in a static method",
         "class A {\n"
         " void v() { }\n"
         " static void m(int i, boolean b, long l) {\n"
         "  synchronized (i) { }\n"
         "  synchronized (b) { }\n"
         "  synchronized (l + 1) { }\n"
         "  synchronized (null) { }\n"
         "  synchronized (new A().v()) { }\n"
         "  synchronized (this) { }\n"
         " }\n"
         "}",
         "359 object type required, but int found @4\n"
         "359 object type required, but boolean found @5\n"
         "359 object type required, but long found @6\n"
         "359 object type required, but null found @7\n"
         "359 object type required, but void found @8\n"
         "303 'this' cannot be referenced from a static context @9\n"},
        {"constructor, field, abstract and interface methods, class",
         "abstract class A {\n"
         " synchronized A() { }\n"
         " synchronized int f;\n"
         " synchronized abstract void m();\n"
         " interface I { synchronized void n(); }\n"
         "}\n"
         "synchronized class B { }",
         "217 modifier synchronized not allowed here @7\n"
         "217 modifier synchronized not allowed here @2\n"
         "217 modifier synchronized not allowed here @3\n"
         "216 illegal combination of modifiers: abstract and synchronized @4\n"
         "217 modifier synchronized not allowed here @5\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

// Every way out of a synchronized statement releases its monitor, and only
// its own: a return whose long or double value is computed inside, break
// and continue to labels further out through finally blocks, checked and
// unchecked exceptions from calls, catch blocks and finally blocks, a return
// in a finally block that overrides the one in the body, and a synchronized
// statement inside a finally block.
TEST_F(SynchronizedRulesTest, EveryExitReleasesTheMonitorsItLeaves) {
    const SourceRuns runs[] = {
        {"exits of nested synchronized statements",
         "class A {\n"
         " static Object a = new Object(), b = new Object();\n"
         " static void p(String s) { System.out.print(s + (Thread.holdsLock(a) ? 1 : 0) + (Thread.holdsLock(b) ? 1 : 0) + \" \"); }\n"
         " static void chk(int n) throws Exception { if (n == 3) throw new Exception(\"c\" + n); }\n"
         " static long ret(long v) { synchronized (a) { synchronized (b) { long w = v * 3; if (v > 0) return w + 1; } p(\"r\"); } return -1; }\n"
         " static double dret(double v) { synchronized (a) { try { synchronized (a) { if (v > 0) return v / 2; } } finally { p(\"f\"); } } return 0; }\n"
         " static int jumps() {\n"
         "  int n = 0;\n"
         "  out: for (int i = 0; i < 3; i++) {\n"
         "   synchronized (a) {\n"
         "    mid: for (int j = 0; j < 3; j++) {\n"
         "     synchronized (b) {\n"
         "      try { if (j == 1) continue out; if (i == 2) break out; n += 10; if (j == 0) continue mid; }\n"
         "      finally { synchronized (a) { n++; } }\n"
         "     }\n"
         "    }\n"
         "   }\n"
         "  }\n"
         "  p(\"j\"); return n;\n"
         " }\n"
         " static void thrower(int n) throws Exception {\n"
         "  synchronized (a) {\n"
         "   try { synchronized (b) { chk(n); if (n == 1) throw new IllegalStateException(\"u\"); } }\n"
         "   catch (IllegalStateException e) { p(\"k\"); synchronized (b) { throw new RuntimeException(\"in catch\"); } }\n"
         "   finally { p(\"f\"); if (n == 2) synchronized (b) { throw new ArithmeticException(\"in finally\"); } }\n"
         "  }\n"
         " }\n"
         " static int override() { while (true) { synchronized (a) { try { synchronized (b) { return 1; } } finally { synchronized (b) { if (a != null) return 2; } } } } }\n"
         " static void inFinally() {\n"
         "  try { p(\"t\"); } finally { synchronized (a) { try { p(\"i\"); } finally { synchronized (b) { p(\"ff\"); } } } }\n"
         " }\n"
         " public static void main(String[] x) {\n"
         "  System.out.print(ret(2) + \" \" + ret(0) + \" \" + dret(5) + \" \"); p(\"m\");\n"
         "  System.out.print(jumps() + \" \"); p(\"m\");\n"
         "  for (int n = 0; n < 4; n++) { try { thrower(n); } catch (Exception e) { System.out.print(e.getMessage() + \" \"); } p(\"m\"); }\n"
         "  System.out.print(override() + \" \"); inFinally(); p(\"m\"); System.out.println();\n"
         " }\n"
         "}",
         "r10 f10 7 -1 2.5 m00 j00 25 m00 f10 m00 k10 f10 in catch m00 f10 in finally m00 f10 c3 m00 2 t00 i10 ff11 m00 \n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// The lock expression is evaluated once, before the body; the monitor left
// is the object entered, whatever the body assigns to the field or element
// it came from. A null lock throws NullPointerException and the body does
// not run; a lock expression that throws enters no monitor.
TEST_F(SynchronizedRulesTest, TheLockIsEvaluatedOnceAndReleasedAsEntered) {
    const SourceRuns runs[] = {
        {"calls, fields, array elements, null, a String constant, a class literal, a local array, casts",
         "class A {\n"
         " static int evals;\n"
         " static Object f = new Object(), g = new Object(), nul;\n"
         " static Object[] arr = { new Object(), new Object() };\n"
         " Object inst = new Object();\n"
         " static final String S = \"lock\";\n"
         " static Object lock(Object o) { evals++; return o; }\n"
         " static int ix() { evals++; return 1; }\n"
         " static String h(Object o) { return Thread.holdsLock(o) ? \"1\" : \"0\"; }\n"
         " public static void main(String[] x) {\n"
         "  synchronized (lock(f)) { System.out.print(evals + h(f) + \" \"); }\n"
         "  Object old = f;\n"
         "  synchronized (f) { f = g; System.out.print(h(old) + h(g) + \" \"); }\n"
         "  System.out.print(h(old) + h(g) + \" \");\n"
         "  synchronized (arr[ix()]) { Object e = arr[1]; arr[1] = null; System.out.print(evals + h(e) + \" \"); }\n"
         "  try { synchronized (lock(nul)) { System.out.print(\"body \"); } } catch (NullPointerException e) { System.out.print(\"npe\" + evals + \" \"); }\n"
         "  try { synchronized ((String) null) { System.out.print(\"body \"); } } catch (NullPointerException e) { System.out.print(\"npe \"); }\n"
         "  try { synchronized (arr[ix() + 5]) { System.out.print(\"body \"); } } catch (ArrayIndexOutOfBoundsException e) { System.out.print(\"aioobe\" + evals + \" \"); }\n"
         "  int[] local = new int[2];\n"
         "  A a = new A();\n"
         "  synchronized (S) { synchronized (A.class) { synchronized (local) { synchronized ((Object) a.inst) { synchronized (a) {\n"
         "   System.out.print(h(\"lock\") + h(A.class) + h(local) + h(a.inst) + h(a) + \" \"); } } } } }\n"
         "  System.out.println(h(S) + h(A.class) + h(local) + h(a.inst) + h(a));\n"
         " }\n"
         "}",
         "11 10 00 21 npe3 npe aioobe4 11111 00000\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// A synchronized method holds its object (or its class, if static) while it
// runs and releases it when it returns or throws; the access methods behind
// private synchronized methods called from an inner class take no lock of
// their own. Reflection sees the modifier.
TEST_F(SynchronizedRulesTest, SynchronizedMethodsHoldTheirObjectOrClass) {
    const SourceRuns runs[] = {
        {"instance, static, private through access methods, an inner class's method",
         "import java.lang.reflect.Modifier;\n"
         "class A {\n"
         " static String h(Object o) { return Thread.holdsLock(o) ? \"1\" : \"0\"; }\n"
         " synchronized int im(int n) { System.out.print(\"im\" + h(this) + h(A.class) + \" \"); if (n > 0) throw new IllegalStateException(); return sm() + 1; }\n"
         " static synchronized int sm() { System.out.print(\"sm\" + h(A.class) + \" \"); return 1; }\n"
         " private synchronized void pm() { System.out.print(\"pm\" + h(this) + h(A.class) + \" \"); }\n"
         " private static synchronized void psm() { System.out.print(\"psm\" + h(A.class) + \" \"); }\n"
         " class In {\n"
         "  synchronized void run() { pm(); psm(); System.out.print(\"in\" + h(this) + h(A.this) + \" \"); }\n"
         " }\n"
         " public static void main(String[] x) throws Exception {\n"
         "  A a = new A();\n"
         "  System.out.print(a.im(0) + \" \");\n"
         "  try { a.im(1); } catch (IllegalStateException e) { System.out.print(\"ise\" + h(a) + \" \"); }\n"
         "  a.new In().run();\n"
         "  System.out.print(h(a) + h(A.class) + \" \");\n"
         "  System.out.println(Modifier.isSynchronized(A.class.getDeclaredMethod(\"im\", new Class[] { int.class }).getModifiers())\n"
         "   + \" \" + Modifier.isSynchronized(A.class.getDeclaredMethod(\"sm\", new Class[0]).getModifiers()));\n"
         " }\n"
         "}",
         "im10 sm1 2 im10 ise0 pm10 psm1 in10 00 true true\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
