// Run-time rules of the code the compiler writes, checked through the
// compiler tool: each program runs with -Xverify:all and must print what
// the language's order of evaluation and of initialisation says.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceRuns;

class RunTimeRulesTest : public rules::RuleTableTest {};

// A compound assignment to a field reached through an access method (a
// private field of an enclosing class, a protected one of another package's
// superclass) evaluates its qualifier once, reads the field, then runs the
// right operand: a call or array qualifier is not evaluated again, a null
// one throws before the right operand, and a static field named through an
// expression still evaluates that expression.
TEST_F(RunTimeRulesTest, CompoundAssignmentsThroughAccessMethodsEvaluateTheQualifierFirst) {
    const SourceRuns runs[] = {
        {"private fields of the outer class through a call, an array element and null",
         "class A { private int p = 10; private String s = \"a\"; private long l = 3; private static int sp = 5;\n"
         " static StringBuffer log = new StringBuffer(); static A inst = new A();\n"
         " static A get() { log.append(\"get \"); return inst; } static A nul() { log.append(\"nul \"); return null; }\n"
         " static class N { int f() { log.append(\"f \"); inst.p = 100; inst.s = \"z\"; inst.l = 50; sp = 70; return 1; }\n"
         "  void run() { get().p += f(); log.append(inst.p + \" \"); inst.s = \"a\"; get().s += f(); log.append(inst.s + \" \");\n"
         "   inst.l = 3; get().l <<= f(); log.append(inst.l + \" \"); sp = 5; get().sp += f(); log.append(sp + \" \");\n"
         "   inst.p = 10; int r = get().p -= f(); log.append(r + \" \");\n"
         "   try { nul().p += f(); } catch (NullPointerException e) { log.append(\"NPE \"); }\n"
         "   A[] arr = { inst }; int i = 0; inst.p = 10; arr[i++].p *= f(); log.append(inst.p + \" \" + i);\n"
         "   System.out.println(log); } }\n"
         " public static void main(String[] a) { new N().run(); } }",
         "get f 11 get f a1 get f 6 get f 6 get f 9 nul NPE f 10 1\n"},
        // The object expression reads or assigns the same field through its
        // own access methods: they stay in the class file.
        {"an object expression that uses the same private field",
         "class A { static StringBuffer log = new StringBuffer();\n"
         " static class O { private static int sf = 3; private int f = 10; private O next; private String s = \"x\";\n"
         "  O(int k) { log.append(\"O\" + k + \" \"); } }\n"
         " static int i(String t) { log.append(t + \" \"); return 5; }\n"
         " public static void main(String[] a) { O o = new O(0);\n"
         "  int r = new O(O.sf).sf += i(\"a\"); log.append(r + \" \");\n"
         "  r = new O(O.sf += 1).sf += i(\"b\"); log.append(r + \" \");\n"
         "  r = new O(O.sf += 1.5).sf += i(\"c\") * 1.5; log.append(r + \" \");\n"
         "  r = (new O(o.f += 2).next = o).f += i(\"d\"); log.append(r + \" \");\n"
         "  String t = (new O((o.s += \"y\").length()).next = o).s += i(\"e\"); log.append(t);\n"
         "  System.out.println(log); } }",
         "O0 O3 a 8 O9 b 14 O15 c 22 O12 d 17 O2 e xy5\n"},
    };
    for (const SourceRuns& c : runs) rules::expectRunsFiles(c.name, {{"A.java", c.source}}, c.output);

    rules::expectRunsFiles(
        "protected fields of another package's superclass through a call",
        {{"p/B.java", "package p; public class B { protected int f = 10; protected static int sf = 20; }"},
         {"A.java", "class A extends p.B { static StringBuffer log = new StringBuffer(); static A inst = new A();\n"
                    " static A get() { log.append(\"get \"); return inst; } static A nul() { log.append(\"nul \"); return null; }\n"
                    " class I { int g() { log.append(\"g \"); inst.f = 100; sf = 200; return 1; }\n"
                    "  void m() { get().f += g(); log.append(inst.f + \" \"); sf = 20; get().sf += g(); log.append(sf + \" \");\n"
                    "   int x = get().sf; get().sf = 5; get().sf++; log.append(x + \" \" + sf + \" \");\n"
                    "   try { nul().f -= g(); } catch (NullPointerException e) { log.append(\"NPE \"); }\n"
                    "   A[] as = { inst }; int k = 0; inst.f = 10; as[k++].f <<= g(); log.append(inst.f + \" \" + k);\n"
                    "   System.out.println(log); } }\n"
                    " public static void main(String[] a) { inst.new I().m(); } }"}},
        "get g 11 get g 21 get get get 21 6 nul NPE g 20 1\n");
}

// `A.super.f` where A hides the protected field f of another package's
// superclass with a field of its own: the inner class reaches the
// superclass's field through an access method of A that names it through
// the superclass, for reads, stores, compound assignments and increments.
TEST_F(RunTimeRulesTest, QualifiedSuperReachesAFieldTheOuterClassHides) {
    rules::expectRunsFiles(
        "hidden protected fields through qualified super",
        {{"p/B.java", "package p; public class B { protected int f = 1; protected static int sf = 2; protected String s = \"b\"; }"},
         {"A.java", "class A extends p.B { int f = 50; static int sf = 60; String s = \"c\";\n"
                    " static StringBuffer log = new StringBuffer(); static int g() { log.append(\"g \"); return 3; }\n"
                    " class I { void m() { log.append(A.super.f + \" \" + f + \" \"); A.super.f = 7; log.append(A.super.f + \" \");\n"
                    "  A.super.f += g(); A.super.f++; int k = --A.super.f; log.append(k + \" \");\n"
                    "  A.super.s += \"x\"; log.append(A.super.s + \" \" + s + \" \");\n"
                    "  A.super.sf += 1; log.append(A.super.sf + \" \" + sf + \" \" + f); System.out.println(log); } }\n"
                    " public static void main(String[] a) { new A().new I().m(); } }"}},
        "1 50 7 g 10 bx c 3 60 50\n");

    // An inner class that extends the superclass itself may touch that
    // member only on objects of its own class: the enclosing instance's is
    // reached through the outer class too.
    rules::expectRunsFiles(
        "an inner subclass of the same superclass",
        {{"p/B.java", "package p; public class B { protected int f = 1; protected static int sf = 2;\n"
                      " protected void m() { System.out.print(\"B.m \"); } }"},
         {"A.java", "class A extends p.B { static int sf = 9;\n"
                    " class J extends p.B { void t() { f = 5; A.this.f += 2; A.super.f *= 3; A.this.m(); A.super.m(); m();\n"
                    "  System.out.println(A.this.f + \" \" + A.super.f + \" \" + f + \" \" + A.super.sf); } }\n"
                    " public static void main(String[] a) { new A().new J().t(); } }"}},
        "B.m B.m B.m 9 9 5 2\n");
}

// An inner, local or anonymous class stores its outer instance and the
// locals it captures before its superclass's constructor runs: a method that
// constructor calls and the class overrides sees them (its own fields still
// hold their default values). The arguments of super(...) and this(...) may
// use the members of enclosing instances, which are not the object under
// construction.
TEST_F(RunTimeRulesTest, OuterInstancesAndCapturesAreStoredBeforeTheSuperclassConstructor) {
    rules::expectRuns(
        "virtual calls from a superclass constructor",
        "class A { static StringBuffer log = new StringBuffer(); static int p(String s) { log.append(s).append(' '); return 1; }\n"
        " String name; A(String n) { name = n; }\n"
        " static class Base { Base() { hook(); } Base(int x) { p(\"Base\" + x); hook(); } void hook() {} }\n"
        " class Inner extends Base { int f = p(\"f \" + name); final int g;\n"
        "  Inner() { super(p(\"arg \" + name)); g = 1; } Inner(int z) { this(); p(\"Inner(int) \" + name + g); }\n"
        "  void hook() { p(\"hook \" + name + g); }\n"
        "  class Deep extends Inner { Deep() { A.this.super(); } void hook() { p(\"Deep \" + name + f); } } }\n"
        " class Sub extends Inner { Sub(A o) { o.super(); } void hook() { p(\"Sub \" + name); } }\n"
        " void local(final String k, final int j) {\n"
        "  class L extends Base { final int q; L() { super(j); q = 2; } L(String s) { this(); p(\"L \" + s + k); }\n"
        "   void hook() { p(\"L.hook \" + k + j + q); } }\n"
        "  new L(\"s\"); new Inner() { void hook() { p(\"anon \" + name + k); } };\n"
        "  new Inner().new Deep(); new A(\"other\").new Sub(this); new Inner(5); }\n"
        " public static void main(String[] a) { new A(\"o\").local(\"K\", 7); System.out.println(log); } }",
        "Base7 L.hook K70 L sK arg o Base1 anon oK f o arg o Base1 hook o0 f o arg o Base1 Deep o0 f o "
        "arg o Base1 Sub other f o arg o Base1 hook o0 f o Inner(int) o1 \n");

    const rules::FilesReject rejects[] = {
        {"a field of the class under construction in this(...)",
         {{"A.java", "class A { int x; A(int y) {}\n A() { this(x); } }"}},
         "310 cannot reference variable x before superclass constructor has been called @2\n"},
        {"an inherited field and method of an outer class that is also the superclass",
         {{"A.java", "class A { int n; int m() { return 1; } A(int k) {} A() {}\n class I extends A { I() { super(n); } }\n"
                     " class J extends A { J() { super(m()); } } }"}},
         "310 cannot reference variable n before superclass constructor has been called @2\n"
         "310 cannot reference method m() before superclass constructor has been called @3\n"},
    };
    for (const rules::FilesReject& c : rejects) rules::expectRejected(c.name, c.files, c.expected);
}

// A field an interface declares and a class or subinterface inherits is
// named through that class or interface (its qualifying type), as fields of
// superclasses are: a field the class declares later, hiding it, is the one
// read without compiling the user again.
TEST_F(RunTimeRulesTest, InterfaceFieldsAreNamedThroughTheirQualifyingType) {
    JvmProgram prog;
    prog.write("A.java", "interface I0 { int X = A0.v(); }\ninterface J0 extends I0 { }\n"
                         "class A0 { static int v() { return 1; } }\nclass C0 implements J0 { }\n");
    prog.write("U.java", "public class U { public static void main(String[] a) {\n"
                         "  System.out.println(C0.X + \" \" + new C0().X + \" \" + J0.X); } }\n");
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << out;
    ASSERT_EQ(prog.run("ours", "U", out), 0) << out;
    EXPECT_EQ(out, "1 1 1\n");
    EXPECT_NE(prog.javap("U", "-c").find("Field C0.X:I"), std::string::npos);
    EXPECT_NE(prog.javap("U", "-c").find("Field J0.X:I"), std::string::npos);
    // C0 and J0 come to declare fields of their own; U is not compiled again.
    prog.write("A.java", "interface I0 { int X = A0.v(); }\ninterface J0 extends I0 { int X = A0.v() + 1; }\n"
                         "class A0 { static int v() { return 1; } }\nclass C0 implements J0 { static int X = 7; }\n");
    ASSERT_EQ(prog.compileWithOurs(out, {}, {"A.java"}), 0) << out;
    ASSERT_EQ(prog.run("ours", "U", out), 0) << out;
    EXPECT_EQ(out, "7 7 2\n");
}

}  // namespace
}  // namespace compiler::test
