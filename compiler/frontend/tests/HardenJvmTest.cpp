// Small valid programs on which this compiler's build once behaved
// differently from javac's: each is compiled by both, run on the JDK's JVM
// with full verification, and must print the same.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "JvmProgram.h"

namespace compiler::test {

namespace {

// Drives two tests from tables of Java sources. Each entry of the first table becomes a test of
// its own, which writes its files into a fresh JvmProgram and lets that compare the two compilers'
// programs. The entries hold no expected output, since javac's result is the measure, so a new
// case needs only its sources and a main class. The second table holds programs that must fail to
// compile, and there the expected message is written out.
struct Case {
    // Also the source of the test's name, so two cases must still differ after caseName has
    // replaced their punctuation.
    const char* name;
    // The path must follow the package, as in b/Main.java for package b, and several files make up
    // one program.
    std::vector<std::pair<const char*, const char*>> files;  // path below src/, text
    // Qualified with dots as the java launcher expects it, so b/Main.java is run as b.Main.
    const char* mainClass;
};

// Outputs worth knowing when a case fails: `false ? 'a' : 98` prints b, since 98 fits a char and
// takes that type. In the initialiser case b ends as 9 because its declaration runs after the
// block, while f keeps 2 as it has no initialiser. In the finally case a(0) goes round twice: n
// becomes 1 and the continue restarts the loop, then n becomes 2 and the break leaves it, giving
// -2 and the log i1jojo. b(5) returns 1.5, as the later subtraction in finally does not change a
// value already chosen for return.
const Case kCases[] = {
    {"conditional expressions take the type of their arms",
     {{"Main.java", R"(
public class Main {
    public static void main(String[] args) {
        boolean f = args.length == 0, g = !f;
        short sh = 3;
        // constant conditions with constant arms of different types
        System.out.println((true ? 1 : 2.0) + " " + (false ? 'a' : 98) + (true ? 1L : 2) + " " + (true ? 7 : 1.5f));
        // an int constant that fits the other arm's char, byte or short
        System.out.println((f ? 'a' : 0) + " " + (g ? 'a' : 98) + " " + (g ? (byte) 1 : 'c') + " " + (f ? sh : 5) + " " + (f ? sh : 100000));
        // a constant arm joined with null or with another constant is not a constant
        System.out.println((f ? "a" : "b") + (g ? "a" : "b") + (f ? null : "z") + (g ? null : "z") + (f ? "z" : null));
        System.out.println((g ? true : false) + " " + (f ? 1 : 2) + (g ? 1 : 2));
    }
}
)"}},
     "Main"},
    {"a break inside an if lets a while(true) loop complete",
     {{"Main.java", R"(
public class Main {
    static int scan(int[] a, int key) {
        int i = 0;
        while (true) {
            if (i == a.length) return -1;
            if (a[i] == key) break;
            i++;
        }
        return i;
    }
    static int count() {
        int n = 0;
        for (;;) { if (++n > 4) break; }
        lbl: do { if (n > 2) break lbl; } while (true);
        return n;
    }
    public static void main(String[] args) {
        int[] a = {4, 8, 15};
        System.out.println(scan(a, 15) + " " + scan(a, 16) + " " + count());
    }
}
)"}},
     "Main"},
    {"inner classes use protected members inherited from another package",
     {{"a/A.java", R"(
package a;
public class A {
    protected int p = 1;
    protected long big = 5;
    protected static int sp = 10;
    protected String tag = "t";
    protected void pm() { p += 100; }
    protected static String spm() { return "spm"; }
    protected String name() { return "A"; }
}
)"},
      {"b/Main.java", R"(
package b;
import a.A;
public class Main extends A {
    class Inner {
        String go() {
            p++; ++p; p += 2; big <<= 2; sp -= 1; tag += p;
            pm();
            int[] q = {p--};
            return p + " " + q[0] + " " + big + " " + sp + " " + tag + " " + spm() + " " + name() + " " + Main.this.p;
        }
    }
    static class Nested extends A {
        Runnable r() { return new Runnable() { public void run() { sp++; pm(); System.out.println("nested " + p + " " + sp); } }; }
    }
    String anon(final Main other) {
        Object o = new Object() { public String toString() { other.p = 7; return "anon " + other.p + " " + other.name(); } };
        return o.toString();
    }
    public static void main(String[] args) {
        Main m = new Main();
        System.out.println(m.new Inner().go());
        new Nested().r().run();
        System.out.println(m.anon(new Main()));
    }
}
)"}},
     "b.Main"},
    {"member classes of interfaces: implementing the enclosing one, inherited by implementors",
     {{"Main.java", R"(
interface Shape {
    int SIDES = 4;
    String name();
    class Square implements Shape { public String name() { return "square" + SIDES; } }
    Shape DEFAULT = new Square();
}
interface Solid extends Shape {
    class Cube extends Square implements Solid { public String name() { return "cube/" + super.name(); } }
}
class Box implements Solid {
    Square inherited = new Square();
    public String name() { return "box"; }
}
public class Main {
    public static void main(String[] args) {
        Shape s = new Solid.Cube();
        System.out.println(Shape.DEFAULT.name() + " " + s.name() + " " + (s instanceof Solid) + " " + new Box().inherited.name());
    }
}
)"}},
     "Main"},
    {"fields assigned before their declaration by initializers",
     {{"Main.java", R"(
public class Main {
    static { a = 3; b = 4; }
    static int a;
    static int b = 9;
    { c = "early"; d = "early"; }
    String c;
    String d = "late";
    static int e = (f = 2) + 1;
    static int f;
    public static void main(String[] args) {
        Main m = new Main();
        System.out.println(a + " " + b + " " + m.c + " " + m.d + " " + e + " " + f);
    }
}
)"}},
     "Main"},
    {"jumps through nested finally blocks pass the verifier",
     {{"Main.java", R"(
public class Main {
    static String log = "";
    // A break inside a try inside a finally block, all inside another try.
    static int a(int n) {
        while (true) {
            try {
                try {
                    if (n > 2) return n;
                    n++;
                } finally {
                    try {
                        if (n == 2) break;
                        log += "i" + n;
                    } finally {
                        log += "j";
                        if (n == 1) continue;
                    }
                }
            } finally {
                log += "o";
            }
            log += "end";
        }
        return -n;
    }
    static double b(int k) {
        double r = 0.5;
        for (int i = 0; i < k; i++) {
            try {
                synchronized (log) {
                    switch (i) {
                        case 0: continue;
                        case 1: try { r *= 3; } finally { r += 1; } break;
                        case 2: return r;
                    }
                }
            } finally {
                r -= 0.25;
            }
        }
        return r;
    }
    public static void main(String[] args) {
        System.out.println(a(0) + " " + a(5) + " " + log);
        System.out.println(b(1) + " " + b(2) + " " + b(5));
    }
}
)"}},
     "Main"},
};

// The parameter is a Case by value, which is cheap to copy because its strings are pointers to
// literals that live as long as the program.
class HardenJvm : public ::testing::TestWithParam<Case> {};

TEST_P(HardenJvm, RunsLikeJavac) {
    // Skipping returns from the test at once, so a machine without the stub library reports a skip
    // and not a failure.
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    const Case& c = GetParam();
    JvmProgram p;
    // All files must be written before the comparison, since they are compiled as one program and
    // may refer to each other.
    for (const auto& f : c.files) p.write(f.first, f.second);
    p.expectSameAsJavac(c.mainClass);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and the names must
// be unique. Each other character becomes one underscore, so "while(true) loop" turns into
// "while_true__loop", with two underscores for the bracket and the space.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n;
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold.
    for (const char* s = info.param.name; *s != 0; s++) n += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
    return n;
}

// The full test name reads Harden/HardenJvm.RunsLikeJavac/ followed by the case name, which is
// what a filter has to match.
INSTANTIATE_TEST_SUITE_P(Harden, HardenJvm, ::testing::ValuesIn(kCases), caseName);

// Programs javac refuses, next to the valid ones above that are close to
// them: two member classes of one name in one class (of whatever kinds), and
// a forward reference by a compound assignment (a plain one is allowed).
TEST(HardenReject, RefusedLikeJavac) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    // The forward reference sources turn on reading, not writing: `x += 1` reads x before its
    // declaration and is refused, and in `int y = x = 2; int z = x;` the assignment is allowed but
    // the read for z is not. The plain assignments in the table above are the accepted
    // counterpart.
    struct Reject {
        const char* source;
        // Matched as a substring, so other output around it is allowed. Only the messages that
        // begin with X.java:1: also pin the file and line.
        const char* message;
    } cases[] = {
        {"class X { class I {} class I {} }\n", "error #450: duplicate definition of class X.I in class X"},
        {"class X { class I {} interface I {} }\n", "error #450: duplicate definition of interface X.I in class X"},
        {"class X { static class I { int a; } class I { void m() { a = 1; } } I i = new I(); }\n",
         "error #450: duplicate definition of class X.I in class X"},
        {"class X { static { x += 1; } static int x; }\n", "X.java:1: error #552: illegal forward reference"},
        {"class X { int y = x = 2; int z = x; int x; }\n", "X.java:1: error #552: illegal forward reference"},
    };
    for (const Reject& r : cases) {
        // A new program for each source, because all of them are written under the same name,
        // X.java.
        JvmProgram p;
        p.write("X.java", r.source);
        std::string out;
        // Both checks are needed: the status shows that compilation failed, and the text shows
        // that it failed for the intended reason. As expectations and not assertions, they let the
        // remaining sources run after a failure.
        EXPECT_NE(p.compileWithOurs(out, {"-quiet"}), 0) << r.source;
        EXPECT_NE(out.find(r.message), std::string::npos) << out;
    }
}

}  // namespace

}  // namespace compiler::test
