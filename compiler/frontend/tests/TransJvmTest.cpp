// Nested classes compiled to class files and run on the JDK's JVM with full
// verification, printing what javac's build prints; javap shows the
// synthetic members and the InnerClasses attribute.
#include <gtest/gtest.h>

#include <string>

#include "JvmProgram.h"

namespace compiler::test {

namespace {

struct Program {
    const char* name;
    const char* source;  // the class Main, in Main.java
};

const Program kPrograms[] = {
    {"member class reads and writes outer fields",
     "public class Main {\n"
     "  private int secret = 40;\n"
     "  int plain = 1;\n"
     "  private static long total = 5;\n"
     "  class Inner {\n"
     "    int get() { return secret + plain; }\n"
     "    void bump() { secret++; ++secret; secret += 3; secret = secret * 2; total += secret; plain--; }\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    Main m = new Main();\n"
     "    Inner i = m.new Inner();\n"
     "    System.out.println(i.get());\n"
     "    i.bump();\n"
     "    System.out.println(i.get() + \" \" + total + \" \" + m.secret);\n"
     "  }\n"
     "}\n"},
    {"static nested class and private methods",
     "public class Main {\n"
     "  private static int twice(int x) { return 2 * x; }\n"
     "  private int add(int a, int b, int c) { return a + b + c; }\n"
     "  static class Nested {\n"
     "    private int hidden = 7;\n"
     "    int call(Main m) { return twice(m.add(1, 2, 3)); }\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    Nested n = new Nested();\n"
     "    System.out.println(n.call(new Main()) + n.hidden);\n"
     "  }\n"
     "}\n"},
    {"qualified this and super",
     "class Base { String who() { return \"base\"; } int f = 3; }\n"
     "public class Main extends Base {\n"
     "  int x = 10;\n"
     "  String who() { return \"main\"; }\n"
     "  class A {\n"
     "    int x = 20;\n"
     "    class B {\n"
     "      int x = 30;\n"
     "      String show() { return x + \" \" + A.this.x + \" \" + Main.this.x + \" \" + Main.super.who() + \" \" + Main.this.who() + \" \" + Main.super.f; }\n"
     "    }\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    Main m = new Main();\n"
     "    Main.A a = m.new A();\n"
     "    Main.A.B b = a.new B();\n"
     "    System.out.println(b.show());\n"
     "  }\n"
     "}\n"},
    {"local and anonymous classes capture locals",
     "interface Counter { int next(); }\n"
     "public class Main {\n"
     "  int base = 100;\n"
     "  Counter make(final int start, final String tag) {\n"
     "    final int step = start % 3 + 1;\n"
     "    class Local implements Counter {\n"
     "      int n = start;\n"
     "      public int next() { n += step; return n + base; }\n"
     "      public String toString() { return tag + n; }\n"
     "    }\n"
     "    return new Local();\n"
     "  }\n"
     "  Counter anon(final int k) {\n"
     "    return new Counter() {\n"
     "      int calls;\n"
     "      public int next() { calls++; return k * calls + base; }\n"
     "    };\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    Main m = new Main();\n"
     "    Counter c = m.make(4, \"t\");\n"
     "    System.out.println(c.next() + \" \" + c.next() + \" \" + c);\n"
     "    Counter d = m.anon(5);\n"
     "    System.out.println(d.next() + \" \" + d.next());\n"
     "  }\n"
     "}\n"},
    {"captures through several levels and local classes creating each other",
     "public class Main {\n"
     "  static String run(final int x, final String s) {\n"
     "    class A {\n"
     "      String a() { return s + x; }\n"
     "    }\n"
     "    class B {\n"
     "      A made;\n"
     "      B() { made = new A(); }\n"
     "      String b() {\n"
     "        class C { String c() { return new A().a() + \"/\" + x; } }\n"
     "        return made.a() + \"|\" + new C().c();\n"
     "      }\n"
     "    }\n"
     "    class D extends A {\n"
     "      String a() { return \"D\" + super.a(); }\n"
     "    }\n"
     "    return new B().b() + \" \" + new D().a();\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    System.out.println(run(7, \"v\"));\n"
     "  }\n"
     "}\n"},
    {"private constructor and outer.new",
     "public class Main {\n"
     "  private int v;\n"
     "  private Main(int v) { this.v = v; }\n"
     "  class Inner {\n"
     "    int w;\n"
     "    Inner(int w) { this.w = w; }\n"
     "    Main copy() { return new Main(v + w); }\n"
     "  }\n"
     "  static class Maker { Main make() { return new Main(9); } }\n"
     "  public static void main(String[] args) {\n"
     "    Main m = new Maker().make();\n"
     "    Main.Inner i = m.new Inner(3);\n"
     "    System.out.println(i.copy().v + \" \" + i.w);\n"
     "  }\n"
     "}\n"},
    {"anonymous subclasses of inner classes and inner superclasses",
     "public class Main {\n"
     "  String name = \"m\";\n"
     "  class Inner {\n"
     "    int k;\n"
     "    Inner(int k) { this.k = k; }\n"
     "    String show() { return name + k; }\n"
     "  }\n"
     "  class Sub extends Inner {\n"
     "    Sub() { super(2); }\n"
     "    String show() { return \"sub\" + super.show(); }\n"
     "  }\n"
     "  String go(final String s) {\n"
     "    Inner a = new Inner(1) { String show() { return s + super.show(); } };\n"
     "    return a.show() + \" \" + new Sub().show();\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    System.out.println(new Main().go(\"x\"));\n"
     "  }\n"
     "}\n"},
    {"constants and static members of enclosing classes",
     "public class Main {\n"
     "  private static final int K = 6;\n"
     "  static int count;\n"
     "  private static String label() { return \"n\"; }\n"
     "  static class Deep {\n"
     "    static class Deeper {\n"
     "      String f() { count += K; return label() + count + K; }\n"
     "    }\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    Deep.Deeper d = new Deep.Deeper();\n"
     "    d.f();\n"
     "    System.out.println(d.f());\n"
     "  }\n"
     "}\n"},
    {"compound assignments to private fields with wider right operands",
     "public class Main {\n"
     "  private int i = 1;\n"
     "  private String s = \"s\";\n"
     "  private byte b = 10;\n"
     "  private static char c = 'a';\n"
     "  class Inner {\n"
     "    void go() { i += -0.5; i += 1.7; i += 1.7; s += 1; s += 'c'; s += null; b *= 3.5; b -= 300; c += 1; i <<= 2L; }\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    Main m = new Main();\n"
     "    m.new Inner().go();\n"
     "    System.out.println(m.i + \" \" + m.s + \" \" + m.b + \" \" + c);\n"
     "  }\n"
     "}\n"},
    {"anonymous classes in initializers and a local class in a constructor",
     "interface Greeter { String greet(); }\n"
     "public class Main {\n"
     "  String who = \"w\";\n"
     "  Greeter field = new Greeter() { public String greet() { return \"f\" + who; } };\n"
     "  static Greeter stat = new Greeter() { public String greet() { return \"s\"; } };\n"
     "  Greeter fromCtor;\n"
     "  Main(final int n) {\n"
     "    class InCtor implements Greeter { public String greet() { return who + n; } }\n"
     "    fromCtor = new InCtor();\n"
     "  }\n"
     "  public static void main(String[] a) {\n"
     "    Main m = new Main(3);\n"
     "    System.out.println(m.field.greet() + stat.greet() + m.fromCtor.greet());\n"
     "  }\n"
     "}\n"},
    {"local classes of an instance method share the enclosing instance",
     "public class Main {\n"
     "  private int count = 1;\n"
     "  String run(final String tag) {\n"
     "    class A { String a() { count++; return tag + count; } }\n"
     "    class B {\n"
     "      A made = new A();\n"
     "      String b() { return made.a() + new A().a() + Main.this.count; }\n"
     "    }\n"
     "    return new B().b() + new Object() { public String toString() { return new B().b(); } };\n"
     "  }\n"
     "  public static void main(String[] args) {\n"
     "    System.out.println(new Main().run(\"t\"));\n"
     "  }\n"
     "}\n"},
};

class TransJvmTest : public ::testing::TestWithParam<Program> {};

}  // namespace

TEST_P(TransJvmTest, RunsAsJavacsBuild) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    JvmProgram p;
    p.write("Main.java", GetParam().source);
    p.expectSameAsJavac("Main");
}

INSTANTIATE_TEST_SUITE_P(Programs, TransJvmTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             std::string n;
                             for (const char* c = info.param.name; *c; c++) n += std::isalnum(*c) ? *c : '_';
                             return n;
                         });

}  // namespace compiler::test

namespace compiler::test {

// The synthetic members and their numbering, the access constructor with its
// signature class, and the InnerClasses entries, as javap shows them.
TEST(TransJavapTest, SyntheticMembersAndInnerClasses) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    JvmProgram p;
    p.write("Main.java",
            "public class Main {\n"
            "  private int v;\n"
            "  private Main(int v) { this.v = v; }\n"
            "  Main() { this(1); }\n"
            "  class Inner { int get() { return v; } void set() { v = 3; } }\n"
            "  static class Nested { Main make() { return new Main(2); } }\n"
            "  Object local(final int x) {\n"
            "    class L { int val$x = 5; int f() { return x + val$x; } }\n"
            "    Object o = new Object() { public String toString() { return \"a\" + x; } };\n"
            "    return new L().f() + \" \" + o;\n"
            "  }\n"
            "  public static void main(String[] args) {\n"
            "    Main m = new Nested().make();\n"
            "    Main.Inner i = m.new Inner();\n"
            "    i.set();\n"
            "    System.out.println(i.get() + \" \" + m.local(4));\n"
            "  }\n"
            "}\n");
    // javac refuses a field named val$x, so this build is checked by its output alone.
    std::string compileOutput, output;
    ASSERT_EQ(0, p.compileWithOurs(compileOutput)) << compileOutput;
    EXPECT_EQ(0, p.run("ours", "Main", output));
    EXPECT_EQ("3 9 a4\n", output);

    std::string main = p.javap("Main", "-p -v");
    EXPECT_NE(std::string::npos, main.find("static int access$0(Main);")) << main;
    EXPECT_NE(std::string::npos, main.find("static int access$1(Main, int);")) << main;
    // The access constructor takes the signature class last.
    EXPECT_NE(std::string::npos, main.find("Main(int, Main$2);")) << main;
    EXPECT_NE(std::string::npos, main.find("Inner=class Main$Inner of class Main")) << main;
    EXPECT_NE(std::string::npos, main.find("static #")) << main;  // Nested keeps its static flag
    EXPECT_NE(std::string::npos, main.find("Nested=class Main$Nested of class Main")) << main;
    // A local class names no outer class.
    EXPECT_NE(std::string::npos, main.find("L=class Main$1$L\n")) << main;
    EXPECT_NE(std::string::npos, main.find("// class Main$1\n")) << main;

    std::string inner = p.javap("'Main$Inner'", "-p -v");
    EXPECT_NE(std::string::npos, inner.find("final Main this$0;")) << inner;
    EXPECT_NE(std::string::npos, inner.find("Main$Inner(Main);")) << inner;

    // A captured x in a class that has a field val$x is held in val$x$1.
    std::string local = p.javap("'Main$1$L'", "-p -v");
    EXPECT_NE(std::string::npos, local.find("private final int val$x$1;")) << local;
    EXPECT_NE(std::string::npos, local.find("Main$1$L(int);")) << local;

    // The anonymous class: the copy of x, no inner name and no outer class.
    std::string anon = p.javap("'Main$1'", "-p -v");
    EXPECT_NE(std::string::npos, anon.find("private final int val$x;")) << anon;
    EXPECT_NE(std::string::npos, anon.find("// class Main$1\n")) << anon;

    std::string sig = p.javap("'Main$2'", "-p -v");
    EXPECT_NE(std::string::npos, sig.find("interface Main$2")) << sig;
    EXPECT_NE(std::string::npos, sig.find("// class Main$2\n")) << sig;
}

}  // namespace compiler::test

namespace compiler::test {

TEST(TransJvmPackageTest, NestedClassesOfANamedPackage) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    JvmProgram p;
    p.write("p/q/Main.java",
            "package p.q;\n"
            "import p.q.Main.Inner;\n"
            "public class Main {\n"
            "  private static int hits;\n"
            "  protected class Inner { int f() { return ++hits; } }\n"
            "  static class Nested { Inner make(Main m) { return m.new Inner(); } }\n"
            "  public static void main(String[] args) {\n"
            "    Inner i = new Nested().make(new Main());\n"
            "    i.f();\n"
            "    System.out.println(i.f() + \" \" + new Object() { public String toString() { return \"\" + hits; } });\n"
            "  }\n"
            "}\n");
    EXPECT_EQ("2 2\n", p.expectSameAsJavac("p.q.Main"));
    std::string inner = p.javap("'p.q.Main$Inner'", "-p -v");
    // A protected member class is public in its own class file.
    EXPECT_NE(std::string::npos, inner.find("public class p.q.Main$Inner")) << inner;
    EXPECT_NE(std::string::npos, inner.find("Inner=class p/q/Main$Inner of class p/q/Main")) << inner;
}

}  // namespace compiler::test
