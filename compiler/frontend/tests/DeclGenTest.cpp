// Class, method and variable declarations compiled from source to class files
// by the compiler tool, verified and run on the JDK next to the same sources
// compiled by javac: field initialisers and initialiser blocks in their
// order, constructors with implicit and explicit calls, results of every
// type, locals in nested blocks and final locals.
#include <gtest/gtest.h>

#include <filesystem>

#include "JvmProgram.h"

namespace compiler::test {
namespace {

class DeclGenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    }
};

TEST_F(DeclGenTest, InitialisationOrderAndConstructors) {
    JvmProgram prog;
    prog.write("Init.java", R"(public class Init {
    static int count = 3;
    static final int K = 2 + 3;
    static final String S = "s" + K;
    static long big;
    static { big = count * 1000000000L; count = count + 1; }
    static int after = count * 10;
    int x = count + 1;
    final int y;
    double d = 1.5;
    String name = "n";
    { y = x * 2; name = name + y; }
    Init() { this(7); name = name + "!"; }
    Init(int z) { super(); x = x + z; }
    Init(String n) { name = n; }
    static void show(Init a) {
        System.out.println(a.x);
        System.out.println(a.y);
        System.out.println(a.d);
        System.out.println(a.name);
    }
    public static void main(String[] args) {
        System.out.println(count);
        System.out.println(K);
        System.out.println(S);
        System.out.println(big);
        System.out.println(after);
        show(new Init());
        show(new Init(1));
        show(new Init("given"));
        System.out.println(new Derived().w);
        System.out.println(new Derived().v);
        System.out.println(Table.ROWS[1]);
        System.out.println(Table.NAME);
        System.out.println(Table.NONE);
    }
}
interface Table {
    int[] ROWS = new int[] {3, 1, 2};
    Object NONE = null;
    String NAME = "t" + ROWS.length;
}
class Base {
    int v = 5;
    Base() { v = v * 3; }
}
class Derived extends Base {
    int w = v + 1;
}
)");
    prog.expectSameAsJavac("Init");
}

TEST_F(DeclGenTest, ResultsOfEveryTypeAndLocals) {
    JvmProgram prog;
    prog.write("Types.java", R"(public class Types {
    int x = 9;
    boolean b() { return x > 3; }
    byte by() { return (byte) 200; }
    char c() { return 'q'; }
    short sh() { return (short) 70000; }
    int i() { return x; }
    long l() { return 1L << 40; }
    float f() { return 2.5f; }
    double d() { return x / 2.0; }
    String s() { return "str"; }
    Object o() { return null; }
    int[] arr() { return new int[3]; }
    void v() { x = x + 1; }
    static int blocks(int n) {
        int r = 0;
        { int a = n; r = r + a; }
        { int a = n * 2; r = r + a; { long w = a; double q = w; r = r + (int) w + (int) q; } }
        final int k = 10;
        final int m;
        m = n + k;
        long big = 5;
        int after = 1;
        return r + m + k + (int) big + after;
    }
    static int constant() {
        final int k = 2 + 3;
        return k;
    }
    static long wide(long a, double b, int c) {
        long s = a;
        double t = b;
        int u = c;
        return s + (long) t + u;
    }
    public static void main(String[] args) {
        Types t = new Types();
        System.out.println(t.b());
        System.out.println(t.by());
        System.out.println(t.c());
        System.out.println(t.sh());
        System.out.println(t.i());
        System.out.println(t.l());
        System.out.println(t.f());
        System.out.println(t.d());
        System.out.println(t.s());
        System.out.println(t.o());
        System.out.println(t.arr().length);
        t.v();
        System.out.println(t.x);
        System.out.println(blocks(3));
        System.out.println(wide(1L << 33, 2.75, -4));
        System.out.println(constant());
    }
}
)");
    prog.expectSameAsJavac("Types");
    // A final local with a constant initialiser is folded: no store, no load.
    std::string code = prog.javap("Types", "-c");
    size_t at = code.find("static int constant();");
    ASSERT_NE(at, std::string::npos) << code;
    std::string method = code.substr(at, code.find("\n\n", at) - at);
    EXPECT_EQ(method.find("istore"), std::string::npos) << method;
    EXPECT_NE(method.find("iconst_5"), std::string::npos) << method;
}

TEST_F(DeclGenTest, InitialisersOfInnerClassesFollowTheOuterInstance) {
    JvmProgram prog;
    prog.write("Outer.java", R"(public class Outer {
    int base = 10;
    class In {
        int v = base + 1;
        int w;
        { w = v * 2; }
        In() { super(); w = w + 1; }
        In(int k) { this(); w = w + k; }
    }
    int local(final int n) {
        class L {
            int got = n + base;
            int get() { return got; }
        }
        return new L().get();
    }
    public static void main(String[] args) {
        Outer o = new Outer();
        System.out.println(o.new In().v);
        System.out.println(o.new In().w);
        System.out.println(o.new In(5).w);
        System.out.println(o.local(4));
    }
}
)");
    prog.expectSameAsJavac("Outer");
}

}  // namespace
}  // namespace compiler::test
