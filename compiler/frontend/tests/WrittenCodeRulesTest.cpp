// Code the compiler writes for expressions and classes, checked through the
// compiler tool: each program compiles and runs with -Xverify:all and must
// print what the language's rules for its expressions say.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceRuns;

class WrittenCodeRulesTest : public rules::RuleTableTest {};

// A compound assignment to an outer private field whose right operand may
// change variables is written as a read, the operation and a store; the
// access methods its first form made are dropped again. Those made by
// earlier uses of the field with other operand types (s -= 70000 on a short,
// s += 1.5f, t += 1 on a String) stay as they were.
TEST_F(WrittenCodeRulesTest, OrderedCompoundAssignmentsKeepEarlierAccessMethods) {
    const SourceRuns runs[] = {
        {"earlier typed access methods of a short, an int and a String field",
         "class A { private static short s = 7; private int i = 5; private String t = \"t\";\n"
         " static double d() { s = 100; return 2.5; } int k() { i = 50; t = \"z\"; return 1; }\n"
         " class P { void run() { s -= 70000; s += 1.5f; i <<= 2L; t += 1; } }\n"
         " class Q { void run() { s %= d(); i += (long) k(); System.out.print(s + \" \" + i + \" \"); i = 3;\n"
         "  i *= 2.5 + k(); System.out.print(i + \" \"); t += k(); System.out.println(t); } }\n"
         " public static void main(String[] a) { A o = new A(); o.new P().run();\n"
         "  System.out.print(s + \" \" + o.i + \" \" + o.t + \" \"); o.new Q().run(); } }",
         "-4455 20 t1 0 21 10 z1\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// The left operand of a compound assignment is evaluated first, and a field
// of a null object fails that evaluation: through an access method too, the
// NullPointerException comes before a right operand that throws (a bad
// index, a division by zero, a field of a null object, a failing cast). A
// static field has no null check; a plain assignment stores after its right
// operand, as putfield does.
TEST_F(WrittenCodeRulesTest, CompoundAssignmentsThroughAccessMethodsCheckTheObjectBeforeTheRightOperand) {
    const SourceRuns runs[] = {
        {"null objects of outer private fields against throwing right operands",
         "class A { private int p = 1; private static int sp = 2; private String s = \"a\"; private long l = 3;\n"
         " private double d = 1; static A nul() { return null; }\n"
         " static void out(RuntimeException e) { String n = e.getClass().getName(); System.out.print(n.substring(n.lastIndexOf('.') + 1) + \" \"); }\n"
         " static class N { void run() { int[] a = new int[1]; int bad = 5; A n = null; Object o = \"o\";\n"
         "  try { nul().p += a[bad]; } catch (RuntimeException e) { out(e); }\n"
         "  try { n.p += a[bad]; } catch (RuntimeException e) { out(e); }\n"
         "  try { nul().s += a[bad]; } catch (RuntimeException e) { out(e); }\n"
         "  try { nul().l <<= a[bad]; } catch (RuntimeException e) { out(e); }\n"
         "  try { n.p /= 1 / (bad - 5); } catch (RuntimeException e) { out(e); }\n"
         "  try { n.d *= n.d; } catch (RuntimeException e) { out(e); }\n"
         "  try { n.s += (String) o + (Integer) o; } catch (RuntimeException e) { out(e); }\n"
         "  try { nul().sp += a[bad]; } catch (RuntimeException e) { out(e); }\n"
         "  try { nul().p = a[bad]; } catch (RuntimeException e) { out(e); }\n"
         "  A m = new A(); m.p += a[0] + 4 / (bad - 3); m.l >>= a[0] + m.p; System.out.println(m.p + \" \" + m.l); } }\n"
         " public static void main(String[] x) { new N().run(); } }",
         "NullPointerException NullPointerException NullPointerException NullPointerException NullPointerException "
         "NullPointerException NullPointerException ArrayIndexOutOfBoundsException ArrayIndexOutOfBoundsException 3 0\n"},
    };
    for (const SourceRuns& c : runs) check(c);
}

// An anonymous class in the arguments of this(...) or super(...) is declared
// in a static context: it is no inner class of the class under construction
// nor of a class further out, so it has no enclosing instance to name with
// a qualified this, and no enclosing instance fields by simple name.
TEST_F(WrittenCodeRulesTest, AnonymousClassesInExplicitConstructorCallsHaveNoEnclosingInstance) {
    const rules::SourceReject rejects[] = {
        {"the class under construction",
         "class B { B(Object o) { } }\n"
         "class A extends B { String name = \"a\";\n"
         " A() { super(new Object() { public String toString() { return A.this.name; } }); } }",
         "303 'A.this' cannot be referenced from a static context @3\n"},
        {"a class further out",
         "class B { B(Object o) { } }\n"
         "class A { String name = \"a\";\n"
         " class I extends B { I() { super(new Object() { public String toString() { return A.this.name + name; } }); } } }",
         "303 'A.this' cannot be referenced from a static context @3\n"
         "308 non-static variable name cannot be referenced from a static context @3\n"},
    };
    for (const rules::SourceReject& c : rejects) check(c);
    // Captured parameters and static members stay usable there.
    check(SourceRuns{"a parameter and a static field",
                     "class B { Object o; B(Object o) { this.o = o; } }\n"
                     "class A { static String s = \"s\";\n"
                     " class I extends B { I(final int k) { super(new Object() { public String toString() { return s + k; } }); } }\n"
                     " public static void main(String[] a) { System.out.println(new A().new I(4).o); } }",
                     "s4\n"});
}

// A private method or member type is no member of a subclass, also when both
// are nested in one outermost class: named by simple name, through this or
// through the subclass it is refused, and an enclosing class's method of
// that name is the one meant. Through super or the declaring class it is
// reached.
TEST_F(WrittenCodeRulesTest, PrivateMethodsAreNotInheritedInsideOneOutermostClass) {
    const rules::SourceReject rejects[] = {
        {"simple name, this, a variable of the subclass and a static through the subclass",
         "class A { static class In { private int pm() { return 2; } private static int sq() { return 1; } }\n"
         " static class X extends In { int f() { return pm(); } int g() { return this.pm(); }\n"
         "  int h(X x) { return x.pm(); } int k() { return X.sq() + sq(); } }\n"
         " static abstract class Y extends In { int f() { return pm(); } } }",
         "306 method pm() has private access in class A.In @2\n"
         "306 method pm() has private access in class A.In @2\n"
         "306 method pm() has private access in class A.In @3\n"
         "306 method sq() has private access in class A.In @3\n"
         "306 method sq() has private access in class A.In @3\n"
         "306 method pm() has private access in class A.In @4\n"},
    };
    for (const rules::SourceReject& c : rejects) check(c);
    // Private member types likewise.
    check(rules::SourceReject{"a private member type through the subclass",
                              "class A { static class In { private class P { } }\n"
                              " static class X extends In { X.P p; In.P q; } }",
                              "306 class A.In.P has private access in class A.In @2\n"});
    check(SourceRuns{"the enclosing class's method, super and the declaring class",
                     "class A { int pm() { return 9; }\n"
                     " static class In { private int pm() { return 2; } private static int sq() { return 1; } }\n"
                     " class X extends In { int h() { return pm() * 100 + super.pm() * 10 + In.sq() + ((In) this).pm(); } }\n"
                     " abstract class Y extends In { int h() { return pm(); } }\n"
                     " public static void main(String[] a) { A o = new A(); System.out.println(o.new X().h() + \" \" + o.new Y() { }.h()); } }",
                     "923 9\n"});
}

}  // namespace
}  // namespace compiler::test
