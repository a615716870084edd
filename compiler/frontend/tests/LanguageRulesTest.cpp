// Rules of the language checked through the compiler tool, one table per kind
// of rule: programs it must refuse (message numbers and lines), programs it
// must accept, and programs whose run must print what the rule says.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;
using Runs = rules::SourceRuns;

class LanguageRulesTest : public rules::RuleTableTest {};

// A statement after one that cannot complete normally is an error, the empty
// statement and the empty block included; a break or continue whose finally
// block cannot complete never reaches its target; what a try block throws is
// discarded by a finally block that cannot complete.
TEST_F(LanguageRulesTest, Reachability) {
    const char* outOfMethod = "411 break or continue must transfer control within the same method @2\n";
    const Reject rejects[] = {
        // An initialiser of a local or anonymous class is a body of its own.
        {"continue from a local class's initialiser", "class A { void m() { l: for (;;) { class L {\n { continue l; } } } } }",
         outOfMethod},
        {"break from an anonymous class's initialiser", "class A { void m() { l: for (;;) { new Object() {\n { break l; } }; } } }",
         outOfMethod},
        {"unlabelled break from an initialiser inside a loop", "class A { void m() { for (;;) { new Object() {\n { break; } }; } } }",
         outOfMethod},
        {"empty statement after return", "class A { void m() {\n return;\n ; } }", "550 statement not reachable @3\n"},
        {"empty statement after a block that returns", "class A { void m() {\n { return; }\n ; } }",
         "550 statement not reachable @3\n"},
        {"empty statement after a labelled return", "class A { void m() {\n a: return;\n ; } }",
         "550 statement not reachable @3\n"},
        {"empty statement after throw", "class A { void m() {\n throw new Error();\n ; } }",
         "550 statement not reachable @3\n"},
        {"break stopped by a finally that returns", "class A { void m() {\n a: try { break a; } finally { return; }\n int i; } }",
         "550 statement not reachable @3\n"},
        {"break of a loop stopped by a finally that throws",
         "class A { void m() {\n while (true) { try { break; } finally { throw new Error(); } }\n int i; } }",
         "550 statement not reachable @3\n"},
        {"continue stopped by a finally that returns",
         "class A { void m() {\n do { try { continue; } finally { return; } } while (false);\n int i; } }",
         "550 statement not reachable @3\n"},
        {"empty body of while (false)", "class A { void m() {\n while (false) {} } }", "550 statement not reachable @2\n"},
        {"empty statement as body of for with a false condition", "class A { void m() {\n for (; false; ) ; } }",
         "550 statement not reachable @2\n"},
        {"catch of what a finally discards",
         "class A { void m() {\n try { try { throw new ClassNotFoundException(); } finally { return; } }\n"
         " catch (ClassNotFoundException e) { } } }",
         "556 exception java.lang.ClassNotFoundException is never thrown in the corresponding try block @3\n"},
        {"catch of what a catch clause throws and a finally discards",
         "class A { void m() {\n try { try { m(); } catch (RuntimeException e) { throw new ClassNotFoundException(); }\n"
         " finally { return; } } catch (ClassNotFoundException e) { } } }",
         "556 exception java.lang.ClassNotFoundException is never thrown in the corresponding try block @3\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"break through a finally that completes", "class A { int m() { a: try { break a; } finally { } return 1; } }"},
        {"empty statements where reachable", "class A { void m(boolean b) { ; if (b) return; ; class L {} ; } }"},
        {"discarded exception needs no handler",
         "class A { int m() { try { throw new Exception(); } finally { return 1; } } }"},
        {"labelled loop left by a nested break", "class A { void m() { a: while (true) { while (true) break a; } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// An initialiser block runs inside every constructor or in the class
// initialisation, so it must be able to complete normally (a throw that
// may be caught, or a loop with a break, is fine).
TEST_F(LanguageRulesTest, InitialisersCompleteNormally) {
    const Reject rejects[] = {
        {"static throw", "class A {\n static { throw new RuntimeException(); } }",
         "557 initializer must be able to complete normally @2\n"},
        {"instance endless loop", "class A {\n { while (true); } }",
         "557 initializer must be able to complete normally @2\n"},
        {"a finally after a throw", "class A {\n static { try { throw new Error(); } finally { } } }",
         "557 initializer must be able to complete normally @2\n"},
        {"anonymous class", "class A { Object o = new Object() {\n { if (true) throw new Error(); else throw new Error(); } }; }",
         "557 initializer must be able to complete normally @2\n"},
        {"local class", "class A { void m() { class L {\n { do { } while (true); } } } }",
         "557 initializer must be able to complete normally @2\n"},
        // An unreachable statement is reported and the check goes on: its
        // block counts as completing, the code around it does not.
        {"an unreachable statement in a nested block, then a throw",
         "class A {\n { { throw new Error();\n int x; } throw new Error(); }\n"
         " static {\n while (false) { }\n for (;;) { } }\n"
         " { throw new Error();\n int z; } }",
         "550 statement not reachable @3\n"
         "557 initializer must be able to complete normally @2\n"
         "550 statement not reachable @5\n"
         "557 initializer must be able to complete normally @4\n"
         "550 statement not reachable @8\n"},
        {"a refused jump keeps it quiet", "class A {\n { break; } }", "401 break outside of loop or switch @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"a conditional throw", "class A { static { if (true) throw new RuntimeException(); } }"},
        {"a caught throw", "class A { { try { throw new RuntimeException(); } catch (RuntimeException e) { } } }"},
        {"a loop left by break", "class A { static { l: while (true) { break l; } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// Definite assignment follows the jumps that really happen: a jump whose
// finally block cannot complete never arrives, and a boolean conditional
// keeps what each arm assigns when it is true and when it is false.
TEST_F(LanguageRulesTest, DefiniteAssignmentThroughFinallyAndConditionals) {
    const Accept accepts[] = {
        {"break stopped by a finally that assigns and breaks",
         "class A { int m() { int i; while (true) try { break; } finally { i = 1; break; } return i; } }"},
        {"assigned when true by the only arm that can be true",
         "class A { void m() { boolean a = true, x; if (a ? false : (x = true)) a = x; } }"},
        {"assigned when false by the arm that can be false",
         "class A { void m(boolean a) { boolean x; if (a ? (x = false) : true) ; else a = x; } }"},
    };
    for (const Accept& c : accepts) check(c);

    const Reject rejects[] = {
        {"unassigned when the other arm may be true",
         "class A { void m(boolean a) { boolean x;\n if (a ? true : (x = true)) a = x; } }",
         "553 variable x might not have been initialized @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Runs runs[] = {
        {"boolean conditionals as values and conditions",
         "class A { static boolean t(String s) { System.out.print(s); return true; }\n"
         " static boolean f(String s) { System.out.print(s); return false; }\n"
         " public static void main(String[] x) {\n"
         "  for (int i = 0; i < 4; i++) { boolean a = (i & 1) != 0, b = (i & 2) != 0;\n"
         "   boolean v = a ? t(\"T\") : b ? f(\"F\") : t(\"t\");\n"
         "   if (a ? !b : b && f(\"f\")) System.out.print(\"+\"); else System.out.print(\"-\");\n"
         "   System.out.println(v + \" \" + (a ? b : !b)); } } }",
         "t-true true\nT+true false\nFf-false false\nT-true true\n"},
    };
    for (const Runs& c : runs) check(c);
}

// What stands in parentheses is an expression: never a type, super, the
// qualifier of this or super, a statement of its own or a label.
TEST_F(LanguageRulesTest, ParenthesesHoldExpressions) {
    const Reject rejects[] = {
        {"parenthesised cast type", "class A { void m() {\n int i = ((int)) 1L; } }", "204 illegal start of expression @2\n"},
        {"parenthesised super", "class B { int b() { return 1; } }\nclass A extends B {\n int i = (super).b(); }",
         "200 '.' expected @3\n"},
        {"parenthesised qualifier of this", "class A { int i; class I { I() {\n (A).this.i = 1; } } }",
         "204 illegal start of expression @2\n"},
        {"parenthesised qualifier of super", "class A { class I { int f() {\n return (A).super.hashCode(); } } }",
         "204 illegal start of expression @2\n"},
        {"parenthesised statement expression", "class A { void f() {} void m() {\n (f()); } }",
         "207 not an expression statement @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"parenthesised operands and selections",
         "class A { int i; A a; int m(Object o) { (a).i = ((int) 1L); ((A) o).i++; return ((i)) + (a).m(null); } }"},
        {"fields other than blank finals assigned through a parenthesised this",
         "class A { final int f; int i; A() { this.f = 1; (this).i = 2; ((this)).i++; } }"},
    };
    for (const Accept& c : accepts) check(c);

    // A superclass constructor call takes any primary as its outer instance.
    check(Runs{"a parenthesised outer instance of super(...)",
               "class O { int v = 7; class I { int g() { return v; } } }\n"
               "class A extends O.I {\n"
               " A(O o) { (o).super(); }\n"
               " A(O[] a, int k) { ((a[k])).super(); }\n"
               " public static void main(String[] x) {\n"
               "  System.out.println(new A(new O()).g() + new A(new O[] { new O() }, 0).g());\n"
               "  try { new A((O) null); } catch (NullPointerException e) { System.out.println(\"npe\"); } } }",
               "14\nnpe\n"});
}

// Private fields are not inherited: a subclass's name does not find them,
// they hide the fields of the same name further up, and a simple name then
// reaches the enclosing instance's field.
TEST_F(LanguageRulesTest, PrivateFieldsAreNotInherited) {
    const Reject rejects[] = {
        {"through this in a subclass", "class A { private int i;\n class I extends A {\n int j = this.i; } }",
         "306 variable i has private access in class A @3\n"},
        {"a static subclass reaches no enclosing instance", "class A { private int i;\n static class I extends A {\n int j = i; } }",
         "308 non-static variable i cannot be referenced from a static context @3\n"},
        {"a private field hides the one further up",
         "class A { int i;\n class One extends A { private int i; }\n class Two extends One {\n Two() { A.this.super(); }\n"
         " int j = this.i; } }",
         "306 variable i has private access in class A.One @5\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Runs runs[] = {
        {"the simple name reaches the enclosing instance's field",
         "class A { static int init; public int i = ++init;\n"
         " class One extends A { private Object i; }\n"
         " class Two extends One { Two() { A.this.super(); }\n"
         "  int j = i; int k = ((A) this).i; Object l = super.i; }\n"
         " public static void main(String[] args) { Two t = new A().new Two();\n"
         "  System.out.println(t.j + \" \" + t.k + \" \" + t.l); } }",
         "1 2 null\n"},
    };
    for (const Runs& c : runs) check(c);
}

// String conversion: an object whose toString() answers null concatenates
// as "null", in + and in +=.
TEST_F(LanguageRulesTest, NullFromToStringConcatenatesAsNull) {
    const Runs runs[] = {
        {"toString answering null",
         "class A { public String toString() { return null; }\n"
         " public static void main(String[] args) { A a = new A(); Object o = a; String s = \"s\";\n"
         "  s += a; s += o;\n"
         "  System.out.println(\"x\" + a + o + s + (a + \"y\") + null + (String) null); } }",
         "xnullnullsnullnullnullynullnull\n"},
    };
    for (const Runs& c : runs) check(c);
}

// A float or double folded into a string constant reads as the running JVM
// converts the same value: the constants (folded) and the variables
// (converted at run time) print alike, in both builds.
TEST_F(LanguageRulesTest, FoldedFloatingTextIsTheJvmsText) {
    JvmProgram prog;
    prog.write("F.java",
               "public class F { public static void main(String[] a) {\n"
               "  float f = Integer.MAX_VALUE; double d = 1L << 60; float g = 0.1f; double e = 1e-5;\n"
               "  float h = 1e10f; double z = -0.0;\n"
               "  System.out.println(\"\" + (float) Integer.MAX_VALUE + ' ' + f);\n"
               "  System.out.println(\"\" + (double) (1L << 60) + ' ' + d);\n"
               "  System.out.println(\"\" + 0.1f + ' ' + g + ' ' + 1e-5 + ' ' + e + ' ' + 1e10f + ' ' + h);\n"
               "  System.out.println(\"\" + -0.0 + ' ' + z + ' ' + (float) -8589934592L + ' ' + (0.0f / 0));\n"
               "  double t = 1e23; float u = 4.685348479199729e25f;\n"
               "  System.out.println(\"\" + 1e23 + ' ' + t + ' ' + 4.685348479199729e25f + ' ' + u);\n"
               "} }\n");
    EXPECT_EQ(prog.expectSameAsJavac("F"),
              "2.14748365E9 2.14748365E9\n1.15292150460684698E18 1.15292150460684698E18\n"
              "0.1 0.1 1.0E-5 1.0E-5 1.0E10 1.0E10\n-0.0 -0.0 -8.5899346E9 NaN\n"
              "9.999999999999999E22 9.999999999999999E22 4.6853484E25 4.6853484E25\n");
}

// A null outer instance given by an expression makes the creation or the
// superclass constructor call throw NullPointerException, whether the inner
// class uses its outer instance or not; `this` and its outers are not checked.
TEST_F(LanguageRulesTest, NullOuterInstancesThrow) {
    const Runs runs[] = {
        {"qualified creation and superclass constructor call",
         "class A { int k = 7; class I { } class J { int v() { return k; } }\n"
         " static class S extends J { S(A o) { o.super(); } }\n"
         " static A none() { return null; }\n"
         " public static void main(String[] args) { A n = null;\n"
         "  try { n.new I(); System.out.println(\"no\"); } catch (NullPointerException e) { System.out.println(\"I\"); }\n"
         "  try { none().new J(); System.out.println(\"no\"); } catch (NullPointerException e) { System.out.println(\"J\"); }\n"
         "  try { new S(null); System.out.println(\"no\"); } catch (NullPointerException e) { System.out.println(\"S\"); }\n"
         "  try { n.new J() { }; System.out.println(\"no\"); } catch (NullPointerException e) { System.out.println(\"anon\"); }\n"
         "  A a = new A(); a.new I(); System.out.println(a.new J().v() + new S(a).v() + a.make()); }\n"
         " int make() { new I(); A n = null;\n"
         "  try { n.new J() { }; } catch (NullPointerException e) { System.out.print(\"anon in an instance \"); }\n"
         "  return new J() { }.v(); } }",
         "I\nJ\nS\nanon\nanon in an instance 21\n"},
    };
    for (const Runs& c : runs) check(c);
}

// The qualifier of a class instance creation or of a superclass constructor
// call is an outer instance: it must be an object of the enclosing class of
// an inner class. A member interface is never inner; the null literal and
// arrays are no such object.
TEST_F(LanguageRulesTest, OuterInstanceQualifiers) {
    const Reject rejects[] = {
        {"anonymous class of a member interface",
         "class A { interface J {}\n void m() { new A().new J() {}; } }",
         "479 illegal qualifier; interface A.J is not an inner class @2\n"},
        {"the null literal before super()",
         "class A { class I {} }\nclass B extends A.I { B() { null.super(); } }",
         "354 incompatible types; found: null, required: A @2\n"},
        {"an array before super()",
         "class A { class I {} }\nclass B extends A.I { B(int[] a) { a.super(); } }",
         "354 incompatible types; found: int[], required: A @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"an instance of a subclass before super()",
         "class A { class I {} }\nclass C extends A {}\nclass B extends A.I { B(C c) { c.super(); } }"},
        {"anonymous class of an inner class", "class A { class I {}\n void m() { new A().new I() {}; } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// A field is named through the class it is reached by (its qualifying type),
// so that a separate compile that moves it down the hierarchy still finds it.
TEST_F(LanguageRulesTest, FieldsAreNamedThroughTheirQualifyingType) {
    JvmProgram prog;
    prog.write("A.java", "class A0 { static int f = 1; int g = 2; }\nclass B0 extends A0 { }\n");
    prog.write("U.java",
               "class C0 extends B0 { int m() { return f + g; } }\n"
               "public class U { public static void main(String[] a) { B0 b = new B0();\n"
               "  System.out.println((B0.f + b.g) + \" \" + new C0().m()); } }\n");
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << out;
    ASSERT_EQ(prog.run("ours", "U", out), 0) << out;
    EXPECT_EQ(out, "3 3\n");
    EXPECT_NE(prog.javap("U", "-c").find("Field B0.f:I"), std::string::npos);
    EXPECT_EQ(prog.javap("C0", "-c").find("Field A0."), std::string::npos);  // its own fields: C0's
    // The fields move to B0; U and C0 are not compiled again.
    prog.write("A.java", "class A0 { }\nclass B0 extends A0 { static int f = 4; int g = 5; }\n");
    ASSERT_EQ(prog.compileWithOurs(out, {}, {"A.java"}), 0) << out;
    ASSERT_EQ(prog.run("ours", "U", out), 0) << out;
    EXPECT_EQ(out, "9 9\n");
}

// Naming a class in a class literal does not initialise it; using a static
// field or method, or creating an instance, does.
TEST_F(LanguageRulesTest, ClassLiteralsDoNotInitialise) {
    check(Runs{"class literals",
               "class A { static class In { static { System.out.println(\"init\"); } static int x = 1; }\n"
               " interface I { Object o = new Object() { { System.out.println(\"I init\"); } }; }\n"
               " public static void main(String[] args) { System.out.println(\"start\");\n"
               "  Class c = In.class; Class d = In[].class; Class e = I.class;\n"
               "  System.out.println(c.getName() + ' ' + d.getName() + ' ' + e.getName() + ' ' + int.class + ' ' + (c == d.getComponentType()));\n"
               "  System.out.println(In.x); Object o = I.o; } }",
               "start\nA$In [LA$In; A$I int true\ninit\n1\nI init\n"});
}

// So is a method: through the class the call reaches it by (the type of its
// qualifier, the superclass for super, the class itself for a simple name),
// so a class between that overrides it later, or a method moved down the
// hierarchy, is the one called without compiling the callers again.
TEST_F(LanguageRulesTest, MethodsAreNamedThroughTheirQualifyingType) {
    JvmProgram prog;
    prog.write("A.java",
               "class A0 { void m() { System.out.print(\"A \"); } static void s() { System.out.print(\"As \"); }\n"
               "  void n() { System.out.print(\"An \"); } }\n"
               "class B0 extends A0 { }\n");
    prog.write("U.java",
               "class C0 extends B0 { void run() { super.m(); m(); s(); n(); } }\n"
               "public class U { public static void main(String[] a) { B0 b = new B0();\n"
               "  b.m(); B0.s(); b.n(); new C0().run(); System.out.println(b.toString().startsWith(\"B0\")); } }\n");
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << out;
    ASSERT_EQ(prog.run("ours", "U", out), 0) << out;
    EXPECT_EQ(out, "A As An A A As An true\n");
    std::string u = prog.javap("U", "-c");
    EXPECT_NE(u.find("Method B0.m:()V"), std::string::npos) << u;
    EXPECT_NE(u.find("Method B0.s:()V"), std::string::npos) << u;
    EXPECT_NE(u.find("Method java/lang/Object.toString"), std::string::npos) << u;  // Object's stay Object's
    // B0 overrides m and hides s, and n moves down from A0 to B0; U and C0
    // are not compiled again.
    prog.write("A.java",
               "class A0 { void m() { System.out.print(\"A \"); } static void s() { System.out.print(\"As \"); } }\n"
               "class B0 extends A0 { void m() { System.out.print(\"B \"); } static void s() { System.out.print(\"Bs \"); }\n"
               "  void n() { System.out.print(\"Bn \"); } }\n");
    ASSERT_EQ(prog.compileWithOurs(out, {}, {"A.java"}), 0) << out;
    ASSERT_EQ(prog.run("ours", "U", out), 0) << out;
    EXPECT_EQ(out, "B Bs Bn B B Bs Bn true\n");
}

// A static member reached through an expression: the expression is
// evaluated first, with its exceptions, then discarded.
TEST_F(LanguageRulesTest, StaticMembersThroughExpressionsEvaluateThem) {
    const Runs runs[] = {
        {"field access and array element before a static member",
         "class A { static int i; static A t; A t1; static void m() { i += 10; }\n"
         " public static void main(String[] args) { A[] ta = {};\n"
         "  try { t.t1.i++; } catch (NullPointerException e) { System.out.print(\"1 \"); }\n"
         "  try { ta[0].i++; } catch (ArrayIndexOutOfBoundsException e) { System.out.print(\"2 \"); }\n"
         "  try { t.t1.m(); } catch (NullPointerException e) { System.out.print(\"3 \"); }\n"
         "  try { ta[1].m(); } catch (ArrayIndexOutOfBoundsException e) { System.out.print(\"4 \"); }\n"
         "  t = new A(); t.t1 = t; ta = new A[] {t}; t.t1.i++; ta[0].m(); t.i++;\n"
         "  System.out.println(i); } }",
         "1 2 3 4 12\n"},
    };
    for (const Runs& c : runs) check(c);
}

// A final variable is never incremented, in code that runs or not, and one
// that holds a value is never compound-assigned. A compound assignment of a
// blank final local needs it definitely assigned and unassigned at once,
// which only unreached code gives (JLS 16.1.7).
TEST_F(LanguageRulesTest, FinalsAreNeverIncremented) {
    const Reject rejects[] = {
        {"increment of a final in unreached code", "class A { void m() { final int i;\n if (false) i--; } }",
         "350 variable i is declared final; cannot be assigned @2\n"},
        {"compound assignment of a final parameter", "class A { void m(final int p) {\n if (false) p += 1; } }",
         "350 variable p is declared final; cannot be assigned @2\n"},
        {"compound assignment of a final declared with a value", "class A { void m() { final int x = 1;\n if (false) x += 1; } }",
         "350 variable x is declared final; cannot be assigned @2\n"},
        {"compound assignment of an unassigned blank final", "class A { void m() { final int x;\n x += 1; } }",
         "553 variable x might not have been initialized @2\n"},
        {"compound assignment of an assigned blank final", "class A { void m() { final int x; x = 1;\n x *= 2; } }",
         "554 final variable x might already have been assigned to @2\n"},
        {"assignment after a compound assignment in unreached code",
         "class A { void m() { final int x;\n if (false) { x += 1;\n x = 1; } } }",
         "554 final variable x might already have been assigned to @3\n"},
        {"compound assignment of a blank final field", "class A { final int f; A() { f = 1;\n f += 1; } }",
         "350 variable f is declared final; cannot be assigned @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"compound assignment of a blank final in unreached code",
         "class A { void m() { final int x; final String s;\n if (false) { x += 1; s += x; } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// Definite unassignment: what unreached code assigns still counts where its
// paths join (it starts with every variable unassigned); a loop assigns a
// final again when the round that assigned it can repeat (its body's end or
// a continue), and only then; parameters and finals declared with a value
// are never assigned, reached or not.
TEST_F(LanguageRulesTest, DefiniteUnassignment) {
    const char* again = "554 final variable i might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"assigned after an unreached assignment", "class A { void m() { final int i; if (false) i = 1;\n i = 2; } }", again},
        {"assigned twice in unreached code", "class A { void m() { if (false) { final int i; i = 1;\n i = 2; } } }",
         again},
        {"assigned in the unreached arm of a conditional, then again",
         "class A { void m(int[] a) { final int i; a[false ? i = 0 : 0] = 1;\n i = 2; } }", again},
        {"assigned in a loop that repeats", "class A { void m() { final int i; for (int k = 0; k < 3; k++)\n i = k; } }",
         again},
        {"assigned in a round that a do loop repeats",
         "class A { void m(boolean b) { final int i; do { if (b) continue;\n i = 1; } while (b); } }", again},
        {"assigned before the loop exits from its head",
         "class A { void m(boolean b) { final int i; while (true) { if (b) break; else if (true) continue; else i = 1; }\n"
         " i = 2; } }",
         again},
        {"blank field assigned in an unreached initializer arm and a constructor",
         "class A { final int i; { if (false) i = 1; }\n A() { i = 2; } }", again},
        {"parameter in an unreached arm", "class A { void m(final int i) { if (false)\n i = 1; } }", "350 variable i is declared final; cannot be assigned @2\n"},
        {"catch parameter in an unreached arm",
         "class A { void m() { try { m(); } catch (final RuntimeException i) {\n if (true ? true : (i = null) == null) ; } } }",
         "350 variable i is declared final; cannot be assigned @2\n"},
        {"final declared with a value in an unreached arm",
         "class A { void m(boolean b) { final boolean i = b;\n if (true ? true : (i = true)) ; } }", "350 variable i is declared final; cannot be assigned @2\n"},
        // An empty protected block writes no handler; its catch blocks are checked all the same.
        {"catch parameter of an empty try assigned",
         "class A { void m() { try { } catch (final RuntimeException i) {\n i = null; } } }", "350 variable i is declared final; cannot be assigned @2\n"},
        {"blank final assigned in a catch of an empty try, then again",
         "class A { void m() { final int i; try { } catch (RuntimeException e) { i = 1; }\n i = 2; } }", again},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"assigned in a loop round that cannot repeat",
         "class A { void m() { final int i; while (true) { i = 1; break; } final int j; for (;;) { j = i; break; } } }"},
        {"assigned in the condition of a loop that never repeats",
         "class A { void m() { final boolean b; while (b = true) break; final boolean c; while ((c = true) && false) ; } }"},
        {"a break whose finally returns does not leave the loop",
         "class A { void m(boolean b) { final int i; while (true) { if (b) break; try { i = 1; break; } finally { return; } }\n"
         " i = 2; } }"},
        {"a final declared in the loop body is a new variable each round",
         "class A { void m(boolean b) { while (b) { final int x; x = 1; b = x > 0; } } }"},
        {"an inner loop that cannot repeat inside one that does not",
         "class A { void m(boolean b) { final int i; while (b) { for (;;) { i = 1; break; } break; } } }"},
        {"assigned only in unreached code", "class A { final int f; A() { if (false) f = 1; else f = 2; } }"},
        {"a catch of an empty try that declares and returns",
         "class A { int m() { try { } catch (RuntimeException e) { final int z = 3; return z; } finally { } return 0; } }"},
    };
    for (const Accept& c : accepts) check(c);

    const Runs runs[] = {
        {"a blank final assigned in the last round of a loop",
         "class A { public static void main(String[] a) { final int i; int k = 0;\n"
         " while (true) { k++; if (k < 3) continue; i = k; break; }\n"
         " final String s; if (false) s = \"no\"; else s = \"yes\"; System.out.println(i + s); } }",
         "3yes\n"},
        {"the catch of an empty try is no code",
         "class A { public static void main(String[] a) { int k = 1;\n"
         " try { } catch (RuntimeException e) { long q = 2; k += (int) q; } System.out.println(k); } }",
         "1\n"},
    };
    for (const Runs& c : runs) check(c);
}

// A handler may be entered from any point of its protected block: a final
// assigned anywhere there (before a throw, a return or a break, in a nested
// try) is possibly assigned in the catch blocks and the finally block, and
// what a catch block assigns before it throws is possibly assigned in the
// finally block.
TEST_F(LanguageRulesTest, HandlersSeeAssignmentsAnywhereInTheBlock) {
    const char* again = "554 final variable x might already have been assigned to @2\n";
    const Reject rejects[] = {
        {"assigned before a throw, again in the catch",
         "class A { void m() { final int x; try { x = 1; throw new Exception(); } catch (Exception e) {\n x = 2; } } }", again},
        {"assigned before a throw, again in the finally",
         "class A { void m() { final int x; try { x = 1; throw new Error(); } finally {\n x = 2; } } }", again},
        {"assigned before a return, again in the catch",
         "class A { void m(boolean b) { final int x; try { if (b) { x = 1; return; } } catch (RuntimeException e) {\n x = 2; } } }",
         again},
        {"assigned before a break, again in the catch",
         "class A { void m() { final int x; L: try { x = 1; break L; } catch (RuntimeException e) {\n x = 2; } } }", again},
        {"assigned in a nested try, again in the outer catch",
         "class A { void m() { final int x; try { try { x = 1; throw new Exception(); } catch (Exception e) { } }\n"
         " catch (RuntimeException e) {\n x = 2; } } }",
         "554 final variable x might already have been assigned to @3\n"},
        {"assigned in a catch before it throws, again in the finally",
         "class A { void m() throws Exception { final int x; try { m(); } catch (Exception e) { x = 1; throw e; } finally {\n"
         " x = 2; } } }",
         again},
        {"blank final field of a constructor",
         "class A { final int f; A() { try { f = 1; throw new Exception(); } catch (Exception e) {\n f = 2; } } }",
         "554 final variable f might already have been assigned to @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"each catch is entered from the block, not from the catch before it",
         "class A { void m() { final int x; try { m(); } catch (RuntimeException e) { x = 1; } catch (Error e) { x = 2; } } }"},
        {"a catch that returns leaves the final unassigned after the try",
         "class A { void m() { final int x; try { m(); } catch (RuntimeException e) { x = 1; return; } x = 2; } }"},
        {"a final of the block itself", "class A { void m(boolean b) { while (b) { final int x; try { x = 1; throw new Exception(); }"
                                        " catch (Exception e) { final int y; y = 2; } } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// A local or anonymous class captures the locals it uses as they are where
// it is declared: each must be definitely assigned before the class body,
// whether the class is ever created or not, and whether the use sits in a
// method, a field initialiser, an initialiser block or a class nested in it.
TEST_F(LanguageRulesTest, CapturedLocalsAreAssignedBeforeTheClassBody) {
    const char* x = "553 variable x might not have been initialized @2\n";
    const Reject rejects[] = {
        {"used in a method", "class A { void m() { final int x;\n class L { int g() { return x; } } x = 1; } }", x},
        {"used in a field initialiser", "class A { void m() { final int x;\n class L { int g = x; } x = 1; } }", x},
        {"used in an initialiser block", "class A { void m() { final int x;\n class L { { int y = x; } } x = 1; } }", x},
        {"assigned on one path only", "class A { void m(boolean b) { final int x; if (b) x = 1;\n class L { int g() { return x; } } } }", x},
        {"used by a class nested in it",
         "class A { void m() { final int x;\n class L { int g() { return new Object() { int h() { return x; } }.h(); } } x = 1; } }", x},
        {"anonymous class", "class A { void m() { final int x; Object o =\n new Object() { int g() { return x; } }; x = 1; } }", x},
        {"declared in a catch of an empty try",
         "class A { void m() { final int x; try { } catch (RuntimeException e) {\n class L { int g() { return x; } } } x = 1; } }", x},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"assigned on every path before the class",
         "class A { void m(boolean b) { final int x; if (b) x = 1; else x = 2; class L { int g() { return x; } } } }"},
        {"a later class uses what an earlier one does not",
         "class A { void m() { final int x; class L { } x = 1; class M { int h() { return x; } } } }"},
    };
    for (const Accept& c : accepts) check(c);

    check(Runs{"classes capturing parameters and locals in methods, constructors, initialisers and switches",
               "class A { int f = 5;\n"
               " { final int q = 3; class I { int v() { return q + f; } } System.out.print(new I().v() + \" \"); }\n"
               " A(final int p) { class C { int v() { return p * 2; } } System.out.print(new C().v() + \" \"); }\n"
               " static int m(final int a, int k) { final int x; x = a + 1;\n"
               "  class L { int g() { final int y = 7; class M { int h() { return x + y + a; } } return new M().h(); } }\n"
               "  switch (k) { case 1: final int z = 2; class N { int n() { return z + x; } } return new N().n() + new L().g(); default: }\n"
               "  final int w; if (k > 5) w = 1; else w = 2; class W { int g() { return w; } }\n"
               "  return new L().g() + new W().g(); }\n"
               " public static void main(String[] s) { new A(21); System.out.println(m(1, 1) + \" \" + m(2, 0) + \" \" + m(3, 9)); } }",
               "8 42 14 14 15\n"});
}

// A local class is in scope in the rest of its block, nested blocks and
// switch groups included: none of them declares another class of its name,
// while a class body, another method or a block already left may.
TEST_F(LanguageRulesTest, LocalClassScopes) {
    const char* dup = "450 duplicate definition of local class L of method m() in method m() @2\n";
    const Reject rejects[] = {
        {"twice in one block", "class A { void m() { class L { }\n class L { } } }", dup},
        {"again in a nested block", "class A { void m() { class L { } {\n class L { } } } }", dup},
        {"again in a loop body", "class A { void m() { class L { } for (;;) {\n class L { } } } }", dup},
        {"again in a switch group", "class A { void m() { class L { } switch (1) { case 1:\n class L { } } } }", dup},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"blocks left, other methods and class bodies",
                 "class A { class L { } void m() { { class L { } } class L { }\n"
                 " Object o = new Object() { void n() { class L { } } }; } void n() { class L { } } }"});
}

// The catch blocks of an empty try write no code (nothing there can throw)
// but are checked as any catch block: entered with what is assigned before
// the try, whatever they read must be assigned there, and what they assign
// counts neither after the try nor in its finally block. Nested empty tries,
// the jumps out of such a block and the returns of a constructor follow the
// same rules.
TEST_F(LanguageRulesTest, CatchBlocksOfAnEmptyTry) {
    const char* x = "553 variable x might not have been initialized @2\n";
    const Reject rejects[] = {
        {"increment", "class A { void m() { int x; try { } catch (RuntimeException e) {\n x++; } } }", x},
        {"read as an argument", "class A { void m() { int x; try { } catch (RuntimeException e) {\n System.out.println(x); } } }", x},
        {"compound assignment", "class A { void m() { int x; try { } catch (RuntimeException e) {\n x += 1; } } }", x},
        {"blank final read", "class A { void m() { final int x; try { } catch (Error e) {\n int y = x; } } }", x},
        {"blank final field read in a constructor",
         "class A { final int f; A() { try { } catch (RuntimeException e) {\n int y = f; } f = 1; } }",
         "553 variable f might not have been initialized @2\n"},
        {"constructor returning from the catch before its final is assigned",
         "class A { final int f; A() { try { } catch (RuntimeException e) {\n return; } f = 1; } }",
         "553 variable f might not have been initialized @2\n"},
        {"finally of an empty try", "class A { void m() { int x; try { } catch (RuntimeException e) { x = 1; } finally {\n x++; } } }",
         x},
        {"assigned only by the catch, read after the try",
         "class A { int m() { int x; try { } catch (RuntimeException e) { x = 2; }\n return x; } }", x},
        {"empty try nested in a catch of an empty try",
         "class A { void m() { int x; try { } catch (RuntimeException e) { try { } catch (Error f) {\n x++; } } } }", x},
        {"empty try nested in a catch of a try that throws",
         "class A { void m() { int x; try { m(); } catch (RuntimeException e) { try { } catch (Error f) {\n x++; } } } }", x},
        {"empty try nested in the body of a try",
         "class A { void m() { int x; try { try { } catch (RuntimeException e) {\n x++; } } catch (Error e) { } } }", x},
        {"loop body assigning only after the try",
         "class A { void m(boolean b) { int x; while (b) { try { } catch (RuntimeException e) {\n x++; } x = 1; } } }", x},
        {"switch in the catch that assigns on one path",
         "class A { void m(int k) { int x; try { } catch (RuntimeException e) { switch (k) { case 1: x = 1; break; default: }\n"
         " x++; } } }",
         x},
        {"assigned in the catch and again in the finally",
         "class A { void m() { final int x; try { } catch (RuntimeException e) { x = 1; } finally {\n x = 2; } } }",
         "554 final variable x might already have been assigned to @2\n"},
        {"assigned in the catch before a break, then again",
         "class A { void m() { final int x; L: { try { } catch (RuntimeException e) { x = 1; break L; } }\n x = 2; } }",
         "554 final variable x might already have been assigned to @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"assigned in the catch before it is read",
         "class A { void m() { int x; try { } catch (RuntimeException e) { x = 1; x++; } } }"},
        {"assigned before the try", "class A { void m() { int x = 1; try { } catch (RuntimeException e) { x++; } } }"},
        {"a break through a finally that assigns",
         "class A { int m() { int x; L: { try { } catch (RuntimeException e) { break L; } finally { x = 1; } } return x; } }"},
        {"a constructor's return through a finally that assigns",
         "class A { final int f; A() { try { } catch (RuntimeException e) { return; } finally { f = 1; } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// However much a catch block of an empty try holds (locals, loops, a switch,
// nested handlers and finally blocks, a lock, jumps out of it), the method's
// code, frame and local-variable table are those of an empty catch block, and
// the class runs and verifies.
TEST_F(LanguageRulesTest, CatchBlocksOfAnEmptyTryWriteNoCode) {
    auto program = [](const char* catchBody) {
        return std::string("class A { static int k = 1;\n"
                           " static int m(int[] a, Object o) { int s = 0; long w = 3;\n"
                           "  L: for (int i = 0; i < a.length; i++) {\n"
                           "   try { } catch (RuntimeException e) {") +
               catchBody +
               "}\n"
               "   s += a[i]; if (s > 100) break L; }\n"
               "  try { s++; } finally { s += (int) w; }\n"
               "  return s; }\n"
               " public static void main(String[] x) { System.out.println(m(new int[] {1, 2, 3}, \"o\")); } }\n";
    };
    const char* full =
        " long q = w * 2; double d = q; int t = k;"
        " for (int j = 0; j < 3; j++) t += j;"
        " switch (t) { case 1: s = 1; break; case 7: s = 2; continue L; default: t = 0; }"
        " try { t = a[t]; } catch (ArrayIndexOutOfBoundsException f) { t = -1; } finally { t++; }"
        " synchronized (o) { t += (int) d; }"
        " class Local { int v() { return 4; } } s += new Local().v();"
        " if (t > 0) break L; else if (t < 0) return t; else throw e;";
    std::string listings[2];
    for (int withBody = 0; withBody < 2; withBody++) {
        JvmProgram prog;
        prog.write("A.java", program(withBody != 0 ? full : ""));
        std::string out;
        ASSERT_EQ(prog.compileWithOurs(out, {"-g"}), 0) << out;
        std::string printed;
        EXPECT_EQ(prog.run("ours", "A", printed), 0) << printed;
        EXPECT_EQ(printed, "10\n");
        std::string listing = prog.javap("A", "-p -c -l");
        // The method m alone: its code, line and local-variable tables.
        size_t from = listing.find("static int m(");
        size_t to = listing.find("public static void main");
        ASSERT_NE(from, std::string::npos) << listing;
        listings[withBody] = listing.substr(from, to - from);
    }
    // Constant-pool indexes may differ; the instructions, limits and ranges may not.
    auto withoutIndexes = [](std::string s) {
        std::string r;
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] == '#') {
                while (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) i++;
                r += '#';
            } else if (s.compare(i, 2, "//") == 0) {
                while (i < s.size() && s[i] != '\n') i++;
                r += '\n';
            } else {
                r += s[i];
            }
        }
        return r;
    };
    EXPECT_EQ(withoutIndexes(listings[1]), withoutIndexes(listings[0]));
}

// A jump through a finally block arrives with what that block assigns: a
// blank final assigned there is assigned wherever the jump goes, a return
// through it finds the constructor's finals assigned, and a return that the
// block stops is no return at all.
TEST_F(LanguageRulesTest, FinallyAssignsForTheJumpsThroughIt) {
    const Accept accepts[] = {
        {"return through a finally that assigns", "class A { final int i; A(boolean b) { try { if (b) return; } finally { i = 1; } } }"},
        {"break and return through a finally that assigns",
         "class A { final int i; A(boolean b) { l: try { if (b) return; break l; } finally { i = 1; } } }"},
        {"continue through a finally that assigns", "class A { final int i; A() { do try { continue; } finally { i = 1; } while (false); } }"},
        {"a return stopped by its finally", "class A { final int i; A() { l: try { return; } finally { break l; } i = 1; } }"},
        {"return through nested finally blocks, the outer one assigning",
         "class A { final int i; A(boolean b) { try { try { if (b) return; } finally { b = !b; } } finally { i = 1; } } }"},
        {"a local assigned by the finally a break passes",
         "class A { int m() { int i; while (true) try { break; } finally { i = 1; } return i; } }"},
    };
    for (const Accept& c : accepts) check(c);

    const Reject rejects[] = {
        {"return through a finally that does not assign",
         "class A { final int i; A(boolean b) { try { if (b) return; } finally { b = !b; }\n } }",
         "553 variable i might not have been initialized @2\n"},
        {"assigned again after a finally that assigns",
         "class A { void m() { final int i; try { m(); } finally { i = 1; }\n i = 2; } }",
         "554 final variable i might already have been assigned to @2\n"},
        {"assigned again after a loop whose unreached body assigns",
         "class A { void m(boolean b) { final int i; while (b && false) i = 1;\n i = 2; } }",
         "554 final variable i might already have been assigned to @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// strictfp belongs to code: never on a method without a body of its own
// (abstract, native, any interface method), always allowed on classes.
TEST_F(LanguageRulesTest, StrictfpNeedsABody) {
    const Reject rejects[] = {
        {"strictfp abstract", "abstract class A {\n strictfp abstract void f(); }",
         "216 illegal combination of modifiers: abstract and strictfp @2\n"},
        {"native strictfp", "class A {\n native strictfp void f(); }",
         "216 illegal combination of modifiers: native and strictfp @2\n"},
        {"strictfp interface method", "interface A {\n strictfp void m(); }", "217 modifier strictfp not allowed here @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"strictfp classes and methods",
                 "strictfp abstract class A { abstract void f(); strictfp void g() {} abstract strictfp class B {} "
                 "strictfp interface I { void m(); } }"});
}

// The type of a conditional with numeric arms: a byte and a short give
// short; an int constant that fits the other arm's byte, short or char gives
// that type; anything else (a char constant, a short constant) is promoted.
TEST_F(LanguageRulesTest, ConditionalArmTypes) {
    check(Runs{"overloads chosen by the conditional's type",
               "class A { static void f(byte b) { System.out.print(\"byte \"); }\n"
               " static void f(short s) { System.out.print(\"short \"); }\n"
               " static void f(char c) { System.out.print(\"char \"); }\n"
               " static void f(int i) { System.out.print(\"int \"); }\n"
               " public static void main(String[] a) { boolean t = a.length == 0; byte b = 1; char c = 'c'; short s = 2;\n"
               "  f(t ? b : '0'); f(t ? '0' : b); f(t ? b : (short) 0); f(t ? c : (short) 0); f(t ? b : s);\n"
               "  f(t ? b : 1); f(t ? c : 1); f(t ? s : 1); f(t ? c : 70000); f(true ? b : '0');\n"
               "  System.out.println(); } }",
               "int int short int short byte char short int int \n"});
}

// Members and their owners: a final field is assigned by its simple name or
// through plain `this` only; an anonymous class creation has the anonymous
// class's type, so its own members are reached; an instance variable
// initialiser may throw what every constructor declares, and those of an
// anonymous class (variable initialisers and blocks) what their creation
// may; a lock is an object.
TEST_F(LanguageRulesTest, MembersAndOwners) {
    const Reject rejects[] = {
        {"blank final assigned through another object", "class A { final int i; A o; A() {\n o.i = 1; i = 2; } }",
         "350 variable i is declared final; cannot be assigned @2\n"},
        {"blank final assigned through a qualified this", "class A { final int i; {\n A.this.i = 1; } }",
         "350 variable i is declared final; cannot be assigned @2\n"},
        {"blank final assigned through a parenthesised this", "class A { final int i; {\n ((this)).i = 1; } }",
         "350 variable i is declared final; cannot be assigned @2\n"},
        {"initialiser throwing what one constructor does not declare",
         "class A { int m() throws Exception { return 1; }\n int i = m(); A() throws Exception {} A(int x) {} }",
         "360 unreported exception: java.lang.Exception; must be caught or declared to be thrown @2\n"},
        {"static initialiser throwing", "class A { static int m() throws Exception { return 1; }\n static int i = m(); A() throws Exception {} }",
         "360 unreported exception: java.lang.Exception; must be caught or declared to be thrown @2\n"},
        {"synchronized on null", "class A { void m() {\n synchronized (null) { } } }",
         "359 object type required, but null found @2\n"},
        {"member class named through an expression", "class A { static class M { static int i; } A t;\n int i = t.M.i; }",
         "223 invalid type expression @2\n"},
        {"anonymous class initialiser block throwing what its creation may not",
         "class A { void m() { new Object() {\n { if (true) throw new java.io.IOException(); } }; } }",
         "360 unreported exception: java.io.IOException; must be caught or declared to be thrown @2\n"},
        {"a local of the method around assigned in an inner class",
         "class A { void m(final int p) { final int q;\n new Object() { int j = p = 0; };\n class L { { q = 1; } } } }",
         "350 variable p is declared final; cannot be assigned @2\n350 variable q is declared final; cannot be assigned @3\n"},
        {"a qualified this across a static subclass of its class",
         "class A { static class D extends A { class E {\n Object f() { return A.this; } } } }",
         "303 'A.this' cannot be referenced from a static context @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"initialiser throwing what every constructor declares",
         "class A { int m() throws java.io.IOException { return 1; } int i = m();\n"
         " A() throws Exception {} A(int x) throws java.io.IOException {} }"},
        {"anonymous class initialiser throwing what its creation may",
         "class A { void f() throws Exception { new Object() { int m() throws Exception { return 1; } int i = m(); }; } }"},
        {"anonymous class initialiser block throwing into a handler around its creation",
         "class A { void f() { try { new Object() { { if (true) throw new java.io.IOException(); } }; }\n"
         " catch (java.io.IOException e) { } } }"},
        {"anonymous class initialiser block handling what it throws",
         "class A { void f() { new Object() { { try { if (true) throw new java.io.IOException(); }\n"
         " catch (java.io.IOException e) { } } }; } }"},
        {"anonymous class initialiser block throwing what the method declares",
         "class A { void f() throws Exception { new Object() { { if (true) throw new Exception(); } }; } }"},
    };
    for (const Accept& c : accepts) check(c);

    check(Runs{"a qualified this across an inner subclass of its class, and an inherited field through a static one",
               "class A { int x = 1; class D extends A { D() { x = 2; } class E { Object f() { return A.this; } } }\n"
               " static class S extends A { S() { x = 3; } class F { int g() { return x; } } }\n"
               " public static void main(String[] a) { A o = new A(); A.D d = o.new D(); S s = new S();\n"
               "  System.out.println((d.new E().f() == o) + \" \" + s.new F().g()); } }",
               "true 3\n"});
    check(Runs{"members of anonymous classes through the creation",
               "class A { int j = new Object() { int k() { return l; } }.k(); int l = 2;\n"
               " public static void main(String[] a) { String s = new Object() { String t = \"t\"; }.t;\n"
               "  Object o = new Object() { int n; }; System.out.println(new A().j + s + (new A() { int n = 5; }).n); } }",
               "0t5\n"});
    check(Runs{"an anonymous initialiser block's exception caught around the creation",
               "class A { public static void main(final String[] a) {\n"
               " try { new Object() { { if (a.length == 0) throw new java.io.IOException(\"io\"); } }; System.out.println(\"no\"); }\n"
               " catch (java.io.IOException e) { System.out.println(\"caught \" + e.getMessage()); } } }",
               "caught io\n"});
    check(Runs{"an anonymous class's supertype named outside its body, which declares a class of that name",
               "class Y { int v() { return 1; } } interface I { int w(); }\n"
               "class A { static class M { int v() { return 3; } }\n"
               " public static void main(String[] a) {\n"
               "  Y y = new Y() { class Y { } int v() { return 2; } };\n"
               "  I i = new I() { class I { } public int w() { return 4; } };\n"
               "  M m = new M() { class M { } };\n"
               "  System.out.println(y.v() + \" \" + m.v() + \" \" + i.w()); } }",
               "2 3 4\n"});
}

// One abstract method inherited along several paths (a superclass and an
// interface, or two interfaces) with no body anywhere: a call throws only
// what every declaration allows, and no declaration "implements" another.
TEST_F(LanguageRulesTest, InheritedAbstractMethodsMergeTheirThrows) {
    const std::string subclasses =
        "class A {} class E1 extends Exception {} class E2 extends E1 {} class E3 extends Exception {}\n"
        "class E4 extends E3 {} abstract class B { public abstract void m() throws E1, E4; }\n"
        "interface I { void m() throws E2, E3; }\n"
        "abstract class C extends B implements I { { try { m(); } catch (E2 e) { } catch (E4 e) { } } }";
    const Accept accepts[] = {
        {"call handling only the common exception",
         "class A {} class E1 extends Exception {} class E2 extends Exception {} class E3 extends Exception {}\n"
         "abstract class B { public abstract void m() throws E1, E2; } interface I { void m() throws E2, E3; }\n"
         "abstract class C extends B implements I { { try { m(); } catch (E2 e) { } } }"},
        {"subclasses of what both declare", subclasses.c_str()},
        {"two interfaces", "class A {} interface I { void m() throws Exception; } interface J { void m(); }\n"
                           "abstract class C implements I, J { { m(); } }"},
    };
    for (const Accept& c : accepts) check(c);

    const Reject rejects[] = {
        {"an exception one of them does not declare",
         "class A {} interface I { void m() throws Exception; } interface J { void m() throws java.io.IOException; }\n"
         "abstract class C implements I, J { void f() {\n m(); } }",
         "360 unreported exception: java.io.IOException; must be caught or declared to be thrown @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Local and anonymous classes are never static, also in a static method
// where no instance encloses them; a static member class is.
TEST_F(LanguageRulesTest, LocalClassesAreNeverStatic) {
    check(Runs{"modifiers as reflection reads them",
               "import java.lang.reflect.Modifier;\n"
               "class A { static class M {} public static void main(String[] a) { class L {} Object o = new Object() {};\n"
               "  System.out.println(Modifier.isStatic(L.class.getModifiers()) + \" \" +\n"
               "   Modifier.isStatic(o.getClass().getModifiers()) + \" \" + Modifier.isStatic(M.class.getModifiers())); } }",
               "false false true\n"});
}

// A class created in the arguments of this(...) has no enclosing instance
// (JLS 8.8.5.1: they are a static context): an inner superclass gets its
// outer instance from the constructor's own, and captured locals travel in
// the anonymous class itself, never through the object under construction.
// A class whose outer instance would be that very object cannot be created
// there, by name or as an anonymous superclass.
TEST_F(LanguageRulesTest, AnonymousClassesInConstructorCallArguments) {
    const char* before = "310 cannot reference this before superclass constructor has been called @2\n";
    const Reject rejects[] = {
        {"member class of the class under construction",
         "class A { class I { } A(Object o) { } A() {\n this(new I()); } }", before},
        {"anonymous subclass of such a member class",
         "class A { class I { } A(Object o) { } A() {\n this(new I() { }); } }", before},
        {"member class inherited from the superclass, in super(...)",
         "class A { class I { } A(Object o) { } A() { }\n static class S extends A { S() {\n super(new I()); } } }",
         "310 cannot reference this before superclass constructor has been called @3\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"member classes of enclosing classes",
                 "class A { class I { I(Object o) { } I() { this(new I(null)); } }\n"
                 " class J extends I { J(Object o) { } J() { this(new I()); } } }"});

    const Runs runs[] = {
        {"local superclass capturing a parameter",
         "class A { public static void main(String[] a) { new A(1); System.out.println(); }\n"
         " A(final int i) {\n"
         "  class L { L() { System.out.print(\"a \"); }\n"
         "   L(int j) { this(new L() { { System.out.print(\"b\" + i + ' '); } }); System.out.print(\"d\" + i + ' '); }\n"
         "   L(Object o) { System.out.print(\"c \"); } }\n"
         "  new L(i) { { System.out.print(\"e\" + i); } }; } }",
         "a b1 c d1 e1\n"},
        {"only the superclass captures",
         "class A { int v = 5; public static void main(String[] a) { new A().f(3); System.out.println(); }\n"
         " void f(final int i) {\n"
         "  class L { L(Object o) { System.out.print(\"o \"); }\n"
         "   L(int x) { this(new L(null) { { System.out.print(\"anon \"); } }); System.out.print(v + i); } }\n"
         "  new L(1); } }",
         "o anon o 8\n"},
        {"private constructors reached through an access constructor",
         "class A { public static void main(String[] a) { new A(1); System.out.println(); }\n"
         " A(final int i) {\n"
         "  class L { private L() { System.out.print(\"a \"); }\n"
         "   private L(int j) { this(new L() { { System.out.print(\"b \"); } }); System.out.print(\"d\" + i + ' '); }\n"
         "   private L(Object o) { System.out.print(\"c \"); } }\n"
         "  new L(i) { { System.out.print(\"e\" + i); } }; } }",
         "a b c d1 e1\n"},
        {"a private constructor that creates its own class",
         "class A { public static void main(String[] a) { new A(1); System.out.println(); }\n"
         " A(final int i) {\n"
         "  class L { private L() { System.out.print(\"a\" + i); }\n"
         "   private L(int j) { new L(); System.out.print(\"d\" + i); } }\n"
         "  new L(i); } }",
         "a1d1\n"},
        {"member class",
         "class A { int v = 5; public static void main(String[] a) { new A().new In(1); System.out.println(); }\n"
         " class In { In(Object o) { System.out.print(\"o \"); }\n"
         "  In(int x) { this(new In(null) { { System.out.print(\"anon \"); } }); System.out.print(v); } } }",
         "o anon o 5\n"},
    };
    for (const Runs& c : runs) check(c);
}

// A final local assigned in the arguments of an anonymous class creation is
// definitely assigned in the class body: the arguments are evaluated before
// the captured values are passed.
TEST_F(LanguageRulesTest, CapturedLocalsAssignedInCreationArguments) {
    const Runs runs[] = {
        {"assigned in the argument",
         "class A { A(int j) { System.out.print(j + \" \"); }\n"
         " public static void main(String[] a) { final int i; new A(i = 1) { { System.out.println(i); } }; } }",
         "1 1\n"},
        {"assigned in a later argument, with an outer instance and two captures",
         "class A { int v = 7; A() {} A(int j, String s) { System.out.print(j + s); }\n"
         " public static void main(String[] a) { new A().f(); }\n"
         " void f() { final int i; final String t;\n"
         "  new A(i = 2, t = \"x\") { { System.out.println(\" \" + i + t + v); } }; } }",
         "2x 2x7\n"},
        {"qualified creation of an inner class",
         "class A { class I { I(int j) { System.out.print(j); } }\n"
         " public static void main(String[] a) { final int i; A o = new A();\n"
         "  o.new I(i = 3) { { System.out.println(\" \" + i); } }; } }",
         "3 3\n"},
    };
    for (const Runs& c : runs) check(c);
}

// A source past the class file's counts still compiles: statements after
// line 65535 get no line number entry, and an abstract class that inherits
// more interface methods than a class file can count goes without their stubs.
TEST_F(LanguageRulesTest, HugeSourcesFitTheClassFile) {
    std::string lines = std::string(66000, '\n') +
                        "class A { public static void main(String[] a) {\n System.out.println(new Object() {}.getClass().getName()); } }\n";
    check(Runs{"statements after line 65535", lines.c_str(), "A$1\n"});

    // Compiled only: the JVM takes long to load interfaces this large.
    std::string methods;
    for (int j = 0; j < 2; j++) {
        methods += "interface I" + std::to_string(j) + " {\n";
        for (int i = 0; i < 33000; i++) methods += " void m" + std::to_string(j) + "_" + std::to_string(i) + "();\n";
        methods += "}\n";
    }
    methods += "abstract class A implements I0, I1 { }\n";
    check(Accept{"more inherited interface methods than a class file counts", methods.c_str()});
}

// Float and double remainders fold into constants (case labels among them)
// with the values the JVM's frem and drem compute at run time.
TEST_F(LanguageRulesTest, RemainderFoldsAsTheJvmComputes) {
    JvmProgram prog;
    prog.write("A.java",
               "class A {\n"
               " static float f(float a, float b) { return a % b; }\n"
               " static double d(double a, double b) { return a % b; }\n"
               " static void p(String what, boolean same) { System.out.println(what + (same ? \" ok\" : \" differs\")); }\n"
               " public static void main(String[] args) {\n"
               "  switch (0) { case (2.0F % 2.0F == 0.0F) ? 0 : 1: System.out.println(\"label\"); }\n"
               "  float nf = 0.0F / 0.0F, inf = 1.0F / 0.0F;\n"
               "  p(\"\" + 5.5F % 2F, 5.5F % 2F == f(5.5F, 2F));\n"
               "  p(\"\" + -5.5F % 2F, -5.5F % 2F == f(-5.5F, 2F));\n"
               "  p(\"\" + 0.0F / 0.0F % 1F, Float.isNaN(0.0F / 0.0F % 1F) && Float.isNaN(f(nf, 1F)));\n"
               "  p(\"\" + 1.0F / 0.0F % 2F, Float.isNaN(1.0F / 0.0F % 2F) && Float.isNaN(f(inf, 2F)));\n"
               "  p(\"\" + 3F % (1.0F / 0.0F), 3F % (1.0F / 0.0F) == f(3F, inf));\n"
               "  p(\"\" + 1F % 0F, Float.isNaN(1F % 0F));\n"
               "  p(\"\" + 1 / (-0.0F % 1F), 1 / (-0.0F % 1F) == 1 / f(-0.0F, 1F));\n"
               "  p(\"\" + 1e30F % 1e-30F, 1e30F % 1e-30F == f(1e30F, 1e-30F));\n"
               "  p(\"\" + 5.5 % -2.0, 5.5 % -2.0 == d(5.5, -2.0));\n"
               "  p(\"\" + 1e308 % 1e-308, 1e308 % 1e-308 == d(1e308, 1e-308));\n"
               "  p(\"\" + 4.9e-324 % 3.0, 4.9e-324 % 3.0 == d(4.9e-324, 3.0));\n"
               "  p(\"\" + Double.doubleToLongBits(0.0 / 0.0 % 2.0), Double.doubleToRawLongBits(0.0 / 0.0 % 2.0) == 0x7ff8000000000000L);\n"
               " }\n"
               "}\n");
    std::string out = prog.expectSameAsJavac("A");
    EXPECT_EQ(out.find("differs"), std::string::npos) << out;
    EXPECT_EQ(out.rfind("label\n", 0), 0u) << out;
}

// A fault is reported at its line, and the class file's lines are those
// lines: lines end at CR, LF and CR LF (one line end), written as they are or
// as Unicode escapes, in code and after comments of every form; a form feed
// is white space.
TEST_F(LanguageRulesTest, FaultLinesForEveryLineEnd) {
    const char* missing = "300 variable y not found in class A @";
    const struct {
        const char* name;
        const char* source;
        int line;
    } cases[] = {
        {"CR", "class A {\r\r int x = y;\r}", 3},
        {"CR LF and a lone LF after CR", "class A {\r\n\r\n\n\r int x = y;\r\n}", 5},
        {"a block comment over lines", "class A { /* a\r\n b\r c\n */\n int x = y; }", 5},
        {"a documentation comment with CR", "class A { /** a\r * b\r */\r int x = y; }", 4},
        {"a line comment at the end without a line end", "class A {\n int x = y; }\n// end", 2},
        {"escaped CR LF in code", "class A {\\u000d\\u000aint x = y; }", 2},
        {"CR and an escaped LF", "class A {\r\\u000aint x = y; }", 2},
        {"an escaped LF ending a line comment", "class A { // c\\u000a int x = y; }", 2},
        {"escaped CR LF in a block comment", "class A { /* \\u000d\\u000a */ int x = y; }", 2},
        {"a form feed", "class A {\f int x = y;\f}", 1},
    };
    for (const auto& c : cases)
        check(Reject{c.name, c.source, (missing + std::to_string(c.line) + "\n").c_str()});

    check(Runs{"lines of the class file",
               "class A {\\u000d\\u000a static int line() { return new Throwable().getStackTrace()[0].getLineNumber(); }\f\r\n"
               " /* \\u000d\\u000a */ public static void main(String[] a) { // \\u000d\\u000a\r"
               " System.out.println(line() + \" \" + new Throwable().getStackTrace()[0].getLineNumber()); } }",
               "2 6\n"});
}

// Deprecation: a documentation comment with "@deprecated" as a tag, right
// before a declaration, marks it (the Deprecated attribute of the class
// file); with -deprecation every use from another class warns (368).
TEST_F(LanguageRulesTest, DeprecatedUsesWarn) {
    struct Case {
        const char* name;
        const char* library;  // D.java, compiled first, then removed
        const char* user;     // E.java, compiled against D's class file
        const char* expected; // "@line" of each warning 368
    };
    const Case cases[] = {
        {"class in extends", "/** @deprecated */ class D {}", "class E extends D {}", "@1 "},
        {"class in new and as a type", "/**@deprecated*/ class D {}", "class E {\n D d;\n Object o = new D(); }", "@2 @3 "},
        {"class in an import", "package p;\n/** @deprecated */ public class D {}", "import p.D;\nclass E {}", "@1 "},
        {"field, method and constructor",
         "class D {\n /** @deprecated */ static int f;\n /** @deprecated */ static int m() { return 1; }\n"
         " /** @deprecated */ D() {} }",
         "class E {\n int i = D.f;\n int j = D.m();\n Object o = new D(); }", "@2 @3 @4 "},
        {"tag after a star and blanks", "class D {\n /**\n  * text\n  *\t@deprecated\n  */ static int f; }",
         "class E { int i = D.f; }", "@1 "},
        {"tag ended by a tab or the comment's end", "class D {\n /** @deprecated\tnow */ static int f;\n"
         " /** @deprecated*/ static int g; }",
         "class E { int i = D.f + D.g; }", "@1 @1 "},
        {"no tag: other text, escapes, wrong place",
         "class D {\n /** @deprecatedly */ static int a;\n /** @deprecated\\u0008 */ static int b;\n"
         " /** text @deprecated */ static int c;\n /* @deprecated */ static int d;\n"
         " /** @deprecated\\u00a0 */ static int e; }",
         "class E { int i = D.a + D.b + D.c + D.d + D.e; }", ""},
        {"not right before the declaration", "class D {\n /** @deprecated */ ;\n static int f;\n"
         " public /** @deprecated */ static int g; }",
         "class E { int i = D.f + D.g; }", ""},
        {"only the last comment counts", "class D {\n /** @deprecated */ /** other */ static int f;\n"
         " /** @deprecated */ /**/ static int g;\n /** other */ /** @deprecated */ static int h; }",
         "class E { int i = D.f + D.g + D.h; }", "@1 "},
    };
    for (const Case& c : cases) {
        JvmProgram prog;
        std::string lib = std::string(c.library).find("package p;") == 0 ? "p/D.java" : "D.java";
        prog.write(lib, c.library);
        std::string out;
        ASSERT_EQ(prog.compileWithOurs(out, {}, {lib}), 0) << c.name << "\n" << out;
        std::filesystem::remove(prog.src() / lib);
        prog.write("E.java", c.user);
        std::string ours = (prog.dir() / "ours").string();
        EXPECT_EQ(prog.compileWithOurs(out, {"-deprecation", "-classpath", ours}, {"E.java"}), 0) << c.name << "\n" << out;
        std::string found;
        for (size_t at = 0; (at = out.find(": warning #368:", at)) != std::string::npos; at++) {
            size_t colon = out.rfind(':', at - 1);
            found += "@" + out.substr(colon + 1, at - colon - 1) + " ";
        }
        EXPECT_EQ(found, c.expected) << c.name << "\n" << out;
    }
}

// A class, member or constructor marked in a source of the same compile
// warns where another top-level class uses it, outside deprecated code; its
// own top-level class (nested, local and anonymous classes included) uses it
// freely.
TEST_F(LanguageRulesTest, DeprecatedSourceUsesWarn) {
    JvmProgram prog;
    prog.write("D.java",
               "/** @deprecated */ class D {\n /** @deprecated */ static int f;\n /** @deprecated */ D() {}\n"
               " D(int x) {}\n /** @deprecated */ static void m() {}\n /** @deprecated */ static class N {}\n"
               " void self() { f++; m(); new D(); }\n}\n"
               "class K {\n /** @deprecated */ static int g;\n /** @deprecated */ K() {}\n K(int x) {}\n"
               " static class Nested { int a = g; }\n void m() { Object o = new Object() { int b = g; }; }\n}\n");
    prog.write("E.java",
               "class E {\n void u() {\n D d = null;\n int i = D.f;\n D.m();\n new D(1);\n Object k = new K();\n"
               " int j = K.g; }\n /** @deprecated */ int h = K.g;\n /** @deprecated */ void v() { int i = K.g; }\n"
               " /** @deprecated */ class I { int j = K.g; Object k = new K(); } }\n"
               "/** @deprecated */ class F { int i = K.g; }\n");
    std::string out;
    EXPECT_EQ(prog.compileWithOurs(out, {"-deprecation"}, {"D.java", "E.java"}), 0) << out;
    std::string found;
    for (size_t at = 0; (at = out.find(": warning #368: ", at)) != std::string::npos; at++) {
        size_t colon = out.rfind(':', at - 1);
        size_t end = out.find('\n', at);
        found += "@" + out.substr(colon + 1, at - colon - 1) + " " + out.substr(at + 16, end - at - 16) + "\n";
    }
    EXPECT_EQ(found,
              "@3 class D has been deprecated\n@4 class D has been deprecated\n"
              "@4 variable f in class D has been deprecated\n@5 class D has been deprecated\n"
              "@5 method m() in class D has been deprecated\n@6 class D has been deprecated\n"
              "@7 constructor K() in class K has been deprecated\n@8 variable g in class K has been deprecated\n")
        << out;
    // Without -deprecation the closing note says that deprecated things were used.
    EXPECT_EQ(prog.compileWithOurs(out, {}, {"D.java", "E.java"}), 0) << out;
    EXPECT_NE(out.find("warning #370"), std::string::npos) << out;
}

// -nowarn drops warnings, the deprecation note among them.
TEST_F(LanguageRulesTest, NowarnDropsWarnings) {
    JvmProgram prog;
    prog.write("D.java", "class D {\n /** @deprecated */ static int f; }");
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out, {}, {"D.java"}), 0) << out;
    std::filesystem::remove(prog.src() / "D.java");
    prog.write("E.java", "class E { int i = D.f; }");
    std::string ours = (prog.dir() / "ours").string();
    EXPECT_EQ(prog.compileWithOurs(out, {"-classpath", ours}, {"E.java"}), 0) << out;
    EXPECT_NE(out.find("warning #370"), std::string::npos) << out;
    EXPECT_EQ(prog.compileWithOurs(out, {"-nowarn", "-classpath", ours}, {"E.java"}), 0) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

// Inputs that once ended the compiler by a signal or never finished: each
// gets its message.
TEST_F(LanguageRulesTest, InputsThatOnceCrashedOrHung) {
    const Reject rejects[] = {
        {"labelled local class", "class A { void m() {\n l: class C {} } }", "412 a declaration cannot be labeled: l @2\n"},
        {"member of an anonymous class named as the enclosing local class",
         "class A { void m() {\n class Local {\n Local(Object o) {}\n Local() { this(new Object() {\n class Local {} }); } } } }",
         "474 class Local is already defined as a class enclosing this scope @5\n"},
        {"a member of an anonymous class in this(...) extending the class under construction",
         "class A { class L extends A { L() { this(new Object() {\n class M extends L {} }); } L(Object o) {} } }",
         "303 'A.L.this' cannot be referenced from a static context @2\n"},
        {"the same with a local class",
         "class A { void m() { class L extends A { L() { this(new Object() {\n class M extends L { M() { super(); } } }); }\n"
         " L(Object o) {} } } }",
         "303 'A.m.L.this' cannot be referenced from a static context @2\n"},
        // Arms that do not join are reported; the constant condition then
        // chose an arm that cannot convert (a string taken as an int label).
        {"a constant conditional of a number and a string as a case label",
         "class A { void f(int i) { switch (i) {\n case (false ? 1 : \"s\"): case (false ? 2 : true): } } }",
         "354 incompatible types; found: java.lang.String, required: int @2\n"
         "354 incompatible types; found: boolean, required: int @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    // A chain of binary operators is a tree as deep as the chain is long, and
    // attribution, lowering and generation walk it recursively: a chain of
    // 9,999 operators compiles and runs, a longer one gets its message.
    auto chain = [](int operators) {
        std::string s;
        for (int i = 0; i < operators; i++) s += "a + ";
        return s + "1";
    };
    const std::string atLimit = "class A { public static void main(String[] args) { int a = 1;\n"
                                " System.out.println(" + chain(9999) + "); } }";
    check(Runs{"a chain of 9,999 operators", atLimit.c_str(), "10000\n"});
    const std::string tooLong = "class A { int a;\n int f() { return " + chain(100000) + "; } }";
    check(Reject{"a chain of 100,000 operators", tooLong.c_str(), "224 construct nested too deeply @2\n"});

    // Past the error limit errors are no longer counted: a source that names a
    // class it does not declare, found again under that name on the class
    // path (A.java without class A), was compiled again without end.
    std::string hundred;
    for (int i = 0; i < 100; i++) hundred += "100 illegal character @1\n";
    const std::string asksForItself = "class C { { new A(" + std::string(120, '#') + "); } }";
    check(Reject{"a source asking for itself past the error limit", asksForItself.c_str(), hundred.c_str()});

    // An array creation counts its dimensions in one byte of the class file.
    auto dims = [](int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += "[1]";
        return s;
    };
    const std::string manyDims = "class A {\n Object a = new int" + dims(256) + "; }";
    check(Reject{"an array creation of 256 dimensions", manyDims.c_str(),
                 "701 error writing class A: number of array dimensions exceeded @2\n"});
    const std::string mostDims = "class A { public static void main(String[] args) {\n Object a = new int" + dims(255) +
                                 ";\n System.out.println(a.getClass().getName().length()); } }";
    check(Runs{"an array creation of 255 dimensions", mostDims.c_str(), "256\n"});
    // Nor does a class file hold a type of more dimensions, or a method whose
    // parameters and receiver take more than 255 slots.
    auto brackets = [](int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += "[]";
        return s;
    };
    auto params = [](const char* type, int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += std::string(i ? ", " : "") + type + " p" + std::to_string(i);
        return s;
    };
    const std::string fieldDims = "class A {\n int" + brackets(256) + " f; }";
    check(Reject{"a field of 256 dimensions", fieldDims.c_str(),
                 "701 error writing class A: number of array dimensions exceeded @1\n"});
    const std::string castDims = "class A {\n Object m(Object o) { return (int" + brackets(256) + ") o; } }";
    check(Reject{"a cast to 256 dimensions", castDims.c_str(),
                 "701 error writing class A: number of array dimensions exceeded @1\n"});
    const std::string manyParams = "class A {\n void m(" + params("int", 255) + ") {} }";
    check(Reject{"an instance method of 255 parameters", manyParams.c_str(),
                 "701 error writing class A: number of method parameters exceeded @1\n"});
    const std::string mostParams = "class A { static int m(" + params("long", 127) + ", int z) { return z; }\n"
                                   " void n(" + params("int", 254) + ") {}\n"
                                   " public static void main(String[] a) { System.out.println(new int" + brackets(255) +
                                   "{}.length); } }";
    check(Runs{"255 slots of parameters and a type of 255 dimensions", mostParams.c_str(), "0\n"});

    // The root class declared with supertypes: one message, no endless walk
    // through the hierarchy.
    JvmProgram prog;
    prog.write("java/lang/Object.java", "package java.lang;\ninterface I {}\npublic class Object implements I {\n}\n");
    std::string out;
    EXPECT_EQ(prog.compileWithOurs(out), 1);
    EXPECT_EQ(toolErrors(out), "362 cyclic inheritance involving class java.lang.Object @3\n") << out;

    const Runs runs[] = {
        {"local class and a member of an anonymous class of one name",
         "class A { public static void main(String[] a) {\n"
         " class L { public String toString() { return \"local\"; } }\n"
         " Object o = new Object() { class L { public String toString() { return \"member\"; } }\n"
         " public String toString() { return new L().toString(); } };\n"
         " System.out.println(new L() + \" \" + o); } }",
         "local member\n"},
    };
    for (const Runs& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
