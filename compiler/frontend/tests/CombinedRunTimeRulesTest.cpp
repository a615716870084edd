// Features combined in one program, checked through the compiler tool:
// statements, initialisers, constructors and inner classes nested in one
// another, and what their code prints when it runs with -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class CombinedRunTimeRulesTest : public rules::RuleTableTest {};

// A final local declared with a value that is not a constant, and a final
// catch parameter: the value is its first assignment, also in code that never
// runs (behind `if (true) return;`, `if (false) {...}`, a constant-true
// `throw` in a constructor). Assigning it again there is still refused.
TEST_F(CombinedRunTimeRulesTest, FinalLocalsDeclaredWithAValueInCodeThatNeverRuns) {
    check(Runs{"finals declared with a value behind constant conditions",
               "class A {\n"
               " static int s = 4;\n"
               " static int f(boolean b) {\n"
               "  if (false) { final int x = s + 1; s = x; }\n"
               "  if (false) { try { s++; } catch (final RuntimeException e) { s = e.hashCode(); } }\n"
               "  if (b) return 1;\n"
               "  if (true) { final String t = \"t\" + s; s += t.length(); }\n"
               "  for (int i = 0; i < 2; i++) {\n"
               "   final int c = i * s;\n"
               "   if (true) continue;\n"
               "   final int d = c + 1;\n"
               "   s = d; }\n"
               "  if (true) return s;\n"
               "  final long y = s * 2L;\n"
               "  return (int) y; }\n"
               " A() {\n"
               "  if (-1 != 3) throw new IllegalStateException();\n"
               "  final Object o = this; }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(f(false) + \" \" + f(true));\n"
               "  try { new A(); } catch (IllegalStateException e) { System.out.println(\"ise\"); } } }",
               "6 1\nise\n"});
    const char* again = "554 final variable x might already have been assigned to @3\n";
    const Reject rejects[] = {
        {"a blank final assigned twice inside if (false)",
         "class A { static int s;\n static void m() {\n  if (false) { final int x; x = s; x = 4; } } }", again},
        {"a blank final assigned twice behind if (true) return",
         "class A { static int s;\n static void m() {\n  if (true) return; final int x; x = s; x = s; } }", again},
        {"a final catch parameter assigned inside if (false)",
         "class A { static int s;\n static void m() {\n  if (false) { try { s++; } catch (final RuntimeException x) { x = null; } } } }",
         "350 variable x is declared final; cannot be assigned @3\n"},
        {"a final with a value assigned again inside if (false)",
         "class A { static int s;\n static void m() {\n  final int x = s; if (false) { x = 3; } } }", "350 variable x is declared final; cannot be assigned @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A local class whose constructor declares an anonymous class: code of the
// anonymous class (its initialisers, its field initialisers) that creates
// another local class capturing a variable reads that value through the
// enclosing local class's field, never through the constructor's parameter
// (which only the constructor's own code can use).
TEST_F(CombinedRunTimeRulesTest, AnonymousClassesInLocalConstructorsPassCapturedValuesOn) {
    check(Runs{"an anonymous class's initialisers in a local class's constructor create a capturing local class",
               "class A {\n"
               " static abstract class R { abstract int run(); }\n"
               " int f = 5;\n"
               " class In { int g() { return f; } }\n"
               " void m(final int p, final String s) {\n"
               "  class L19 { int go() { return p; } }\n"
               "  class L106 {\n"
               "   int k;\n"
               "   L106(final int a) {\n"
               "    new L19() { { System.out.println(\"a\" + new L19().go() + a + s); } };\n"
               "    k = new R() { int x = new L19().go() + p; int run() { return x + new In().g(); } }.run();\n"
               "    System.out.println(k + new L19().go()); } }\n"
               "  new L106(7); }\n"
               " static void n(final long p) {\n"
               "  class L { long go() { return p; } }\n"
               "  class M { M() { new Object() { { System.out.println(new L().go() * 2); } }; } }\n"
               "  new M(); }\n"
               " public static void main(String[] x) { new A().m(1, \"s\"); n(21L); } }",
               "a17s\n8\n42\n"});
}

// A compound assignment to a private static field of another class (through
// access methods) reads the field before its right operand runs: that read
// may initialise the field's class, whose static initialiser may change what
// the right operand reads, and it comes before a right operand that throws.
TEST_F(CombinedRunTimeRulesTest, CompoundAssignmentToAnotherClassStaticInitialisesItFirst) {
    check(Runs{"the field's class is initialised before the right operand is read",
               "class A {\n"
               " private static int s = 9;\n"
               " private static String t = \"r\";\n"
               " static class S {\n"
               "  private static String f = \"f\" + (s = 6);\n"
               "  private static int g = (t = \"q\").length() + 1;\n"
               "  private static long h = s++; }\n"
               " static class U {\n"
               "  private static int k = 1;\n"
               "  static { s = 20; } }\n"
               " public static void main(String[] a) {\n"
               "  S.f += s;\n"
               "  System.out.println(S.f + \" \" + s);\n"
               "  S.g *= t.length() + 1;\n"
               "  System.out.println(S.g + \" \" + t);\n"
               "  int[] arr = { 3 };\n"
               "  U.k += s + arr[0];\n"
               "  System.out.println(U.k);\n"
               "  System.out.println(S.h += s); } }",
               "f67 7\n4 q\n24\n26\n"});
    // A right operand that throws finds the field's class initialised.
    check(Runs{"the field's class is initialised before the right operand throws",
               "class A {\n"
               " static class O { private static int sf = 1; static { System.out.print(\"O \"); } }\n"
               " static class Q { private static String sh = \"q\"; static { System.out.print(\"Q \"); } }\n"
               " static class R { private static long sl = 1; static { System.out.print(\"R \"); } }\n"
               " public static void main(String[] a) {\n"
               "  int z = 0; long lz = 0; Object o = new Object();\n"
               "  try { O.sf += 1 / z; } catch (ArithmeticException e) { System.out.print(\"AE \"); }\n"
               "  try { Q.sh += (String) o; } catch (ClassCastException e) { System.out.print(\"CCE \"); }\n"
               "  try { R.sl %= 5 % lz; } catch (ArithmeticException e) { System.out.print(\"AE \"); }\n"
               "  System.out.println(O.sf + Q.sh + R.sl); } }",
               "O AE Q CCE R AE 1q1\n"});
}

// A private constructor of an inner class is reached through an access
// constructor; the outer instance the creation gives is handed on to it, so
// a private constructor that uses an enclosing instance sees it (directly,
// after this(...), and as a subclass's superclass constructor).
TEST_F(CombinedRunTimeRulesTest, PrivateInnerConstructorsGetTheirOuterInstance) {
    check(Runs{"private constructors of inner classes that use enclosing instances",
               "class A {\n"
               " private int f0 = 4;\n"
               " class M5 { private M5() { System.out.println(A.this.f0); } }\n"
               " class M3 {\n"
               "  int g = 7;\n"
               "  class M6 { private M6() { this(1); } M6(int k) { System.out.println(M3.this.g + f0 + k); } }\n"
               "  class M7 { M7() { this(1); } private M7(int k) { System.out.println(A.this.f0 * 10 + k); } }\n"
               "  class M8 extends M7 { private M8() { super(5); } }\n"
               "  void go() { new M6(); new M6(2); new M7(); new M7(3); new M8(); } }\n"
               " void go() { new M5(); new M3().go(); }\n"
               " public static void main(String[] args) { new A().go(); } }",
               "4\n12\n13\n41\n43\n45\n"});
}

}  // namespace
}  // namespace compiler::test
