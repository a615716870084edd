// Multi-file projects through the compiler tool and its facade: packages,
// single-type and on-demand imports from a source directory and from a jar
// of class files, constants across classes and interfaces, abstract
// superclasses with constructors and initialisers; run verified on the JDK
// next to the same sources compiled by javac.
#include <gtest/gtest.h>

#include "JvmProgram.h"

namespace compiler::test {
namespace {

class DeclProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    }
};

TEST_F(DeclProjectTest, PackagesImportsJarAndConstants) {
    // The library: compiled by this compiler (the reader takes 45.3 class
    // files only) and packed into a jar.
    JvmProgram lib;
    lib.write("q/Util.java", R"(package q;
public class Util {
    public static final int LIMIT = 40 + 2;
    public static final String TAG = "q" + LIMIT;
    public static int calls;
    static { calls = 100; }
    public static int twice(int x) { calls = calls + 1; return x * 2; }
}
)");
    lib.write("q/Shape.java", R"(package q;
public interface Shape {
    int SIDES = 4;
    int area();
}
)");
    std::string out;
    ASSERT_EQ(lib.compileWithOurs(out), 0) << out;
    std::string jar = (lib.dir() / "lib.jar").string();
    ASSERT_EQ(runCommand(javaTool("jar") + " cf '" + jar + "' -C '" + (lib.dir() / "ours").string() + "' .", out), 0)
        << out;

    JvmProgram prog;
    prog.write("p/Main.java", R"(package p;
import q.Util;
import q.*;
import r.Consts;
public class Main {
    static final int LOCAL = Consts.BASE + Util.LIMIT;
    public static void main(String[] args) {
        Shape s = new Square(3);
        System.out.println(s.area());
        System.out.println(Shape.SIDES);
        System.out.println(Util.TAG);
        System.out.println(Util.twice(Consts.BASE));
        System.out.println(Util.calls);
        System.out.println(Consts.DERIVED);
        System.out.println(LOCAL);
        Counter c = new Counter();
        c.add(5);
        c.add(6);
        System.out.println(c.total());
        System.out.println(new Square(2).describe());
        switch (args.length + 7) {
            case Consts.BASE: System.out.println("base"); break;
            default: System.out.println("other");
        }
    }
}
)");
    prog.write("p/Square.java", R"(package p;
import q.Shape;
public class Square extends Figure implements Shape {
    private final int side;
    public Square(int side) { super("square"); this.side = side; }
    public int area() { return side * side; }
}
)");
    prog.write("p/Figure.java", R"(package p;
abstract class Figure implements q.Shape {
    protected String name;
    static int made;
    int serial = made + 1;
    Figure(String n) { name = n; made = made + 1; }
    String describe() { return name + made + serial + SIDES; }
}
)");
    prog.write("p/Counter.java", R"(package p;
class Counter {
    private int sum;
    void add(int v) { sum = sum + v; }
    int total() { return sum; }
}
)");
    prog.write("r/Consts.java", R"(package r;
public class Consts {
    public static final int BASE = 7;
    public static final long DERIVED = BASE * 1000L + q.Util.LIMIT;
}
)");
    prog.compileWithJavac({"-cp", "'" + lib.src().string() + "'"});
    // Only Main is named; the other units of the source directory join the compile.
    int status = prog.compileWithOurs(out, {"-classpath", prog.src().string() + ":" + jar}, {"p/Main.java"});
    ASSERT_EQ(status, 0) << out;
    std::string expected, actual;
    ASSERT_EQ(prog.run("javac", "p.Main", expected), 0) << expected;
    std::string java = javaTool("java") + " -Xverify:all -cp '" + (prog.dir() / "ours").string() + ":" + jar + "' p.Main";
    ASSERT_EQ(runCommand(java, actual), 0) << actual;
    EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace compiler::test
