// Expression code compiled from source to class files by the compiler tool,
// verified and run on the JDK next to the same sources compiled by javac:
// names and fields, arithmetic with overflow, shifts, comparisons with NaN,
// string conversion of every type, compound assignment with narrowing,
// increments, calls of every kind, overloads, creation, casts, type tests,
// class literals and conditionals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "JvmProgram.h"

namespace compiler::test {
namespace {

// Builds small Java programs with this compiler, runs them and compares the output, mostly with
// that of a javac build of the same source. Each test writes its sources into prog, then builds
// and runs them, and only then may ask method() for the disassembly of a single method. Output
// shows that the code behaves correctly; the disassembly is searched where the choice of
// instruction matters and output alone could not tell.
class ExprJvmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    }
    JvmProgram prog;

    // Disassembly by class name, filled on first use so that several method() calls on one class
    // run javap once. Text stored here is not refreshed, so the program has to be built before the
    // first query.
    std::map<std::string, std::string> javapOf;

    // javap's text of a method of our build, from its header to the next blank line.
    std::string method(const std::string& cls, const std::string& header) {
        auto it = javapOf.find(cls);
        if (it == javapOf.end()) it = javapOf.emplace(cls, prog.javap(cls, "-p -c")).first;
        const std::string& text = it->second;
        size_t at = text.find(header);
        // An empty answer means the header was not found. A check that some instruction is absent
        // would pass on it, so such checks need a companion that proves the method was there.
        if (at == std::string::npos) return "";
        size_t end = text.find("\n\n", at);
        // The last method of a class may have no blank line after it; then the rest of the text is
        // taken.
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
};

TEST_F(ExprJvmTest, NamesFieldsAndLocals) {
    prog.write("R.java", R"(public class R {
  static int s; int f; static final int K = 40; final int fk = 2;
  int[] a;
  static void p(Object o) { System.out.println(o); }
  static void p(int o) { System.out.println(o); }
  R self() { return this; }
  public static void main(String[] args) {
    R r = new R();
    r.f = 3; s = 4; R.s = R.s + 1;
    int x = r.f + s + K + r.fk + R.K;
    p(x);
    r.a = new int[3];
    p(r.a.length);
    p(r.self().fk);
    p(args.length);
    r.inst();
  }
  void inst() { f = 10; p(f + this.f + fk); a[1] = f; p(a[1]); }
}
)");
    // The output is also held against literal text. The first line is 3 + 5 + 40 + 2 + 40 = 90,
    // with s at 5 after its increment; in inst() f is 10, so 10 + 10 + 2 gives 22.
    EXPECT_EQ(prog.expectSameAsJavac("R"), "90\n3\n2\n0\n22\n10\n");
}

TEST_F(ExprJvmTest, ArithmeticShiftsComparisonsAndConcatenation) {
    // The operands are non-final locals, so they are not constant expressions and the instructions
    // have to do the work at run time. Shift counts are masked: 1 << 33 is 1 << 1 = 2, and big >>
    // -1 shifts by 31 and gives 0. Division truncates toward zero, so 7 / -2 is -3 and -7 % 3 is
    // -1. The array operands check that a char[] is converted as an object: a null one prints null
    // and a real one starts with [C@.
    prog.write("R.java", R"(public class R {
  static void p(String s) { System.out.println(s); }
  public static void main(String[] args) {
    int big = 2147483647; long lbig = 9223372036854775807L; int m = -2147483648;
    p("" + (big + 1) + ' ' + (big * 2) + ' ' + (-big - 2) + ' ' + (lbig + 1) + ' ' + (lbig * 3));
    p("" + (m / -1) + ' ' + (m % -1) + ' ' + (7 / -2) + ' ' + (-7 % 3) + ' ' + (-7L / 2L) + ' ' + -m);
    int sh = 33; long lsh = 65; int neg = -16;
    p("" + (1 << sh) + ' ' + (neg >> 2) + ' ' + (neg >>> 28) + ' ' + (1L << lsh) + ' ' + (lbig >>> 60)
      + ' ' + (5 << lsh) + ' ' + (big >> -1) + ' ' + (~big) + ' ' + (~lsh) + ' ' + (big & 0xF0) + ' ' + (big ^ m));
    double zero = 0.0; double nan = zero / zero; float fnan = (float) nan; double one = 1.0; float fone = 1;
    p("" + (nan < one) + (nan > one) + (nan <= one) + (nan >= one) + (nan == nan) + (nan != nan)
      + (fnan < fone) + (fnan > fone) + (fnan <= fone) + (fnan >= fone) + (fnan != fnan) + (one < 2) + (fone >= 1));
    p("" + (one / 0) + ' ' + (-one / 0) + ' ' + (one % 0) + ' ' + (float) (one / 3) + ' ' + (one / 3) + ' '
      + (fone * 1e20f) + ' ' + (one * 100) + ' ' + (one * 1e-5) + ' ' + (fone / 1000) + ' ' + (-zero) + ' ' + (7.5 % 2));
    char c = 'x'; long l = -5L; float f = 1.5f; double d = 2.25; boolean z = true; byte b = -3; short s = 300;
    Object o = null; String sn = null; char[] chars = null; char[] hello = new char[2];
    p("" + c + l + f + d + z + b + s + o + sn + chars + null + 'y' + 1 + 2L + 3.0f + 4.0 + true);
    p(sn + c + (c + 1) + (char) (c + 1) + l + ("" + hello).startsWith("[C@"));
    p(1 + 2 + "s" + 1 + 2 + (z ? "t" : "f") + (b < s) + (l == -5) + (o == null) + (sn != null));
  }
}
)");
    // No literal is given here; javac's build of the same source supplies the expected output,
    // including the number formatting.
    prog.expectSameAsJavac("R");
}

TEST_F(ExprJvmTest, CompoundAssignmentAndIncrements) {
    // Compound assignment computes in the promoted type and casts back: bb goes 120 + 10 = 130,
    // which is -126 as a byte, and ii += 3.7 turns 5 into 8. Increments are nested to fix the
    // order of reads and writes: i is 2 before j = i++ + ++i, so j is 2 + 4 = 6, and after two
    // decrements k = i-- - --i is 2 - 0 = 2. Fields, statics and array elements repeat this, since
    // each kind of target needs its own load, duplicate and store sequence.
    prog.write("R.java", R"(public class R {
  static void p(String s) { System.out.println(s); }
  static int si; static short ss; long lf; byte bf; char cf; float ff; double df;
  int[] ia; byte[] ba; char[] ca; long[] la; String str;
  public static void main(String[] args) {
    byte bb = 120; bb += 10; short s2 = 32767; s2 += 1; char ch = 'a'; ch += 1; int ii = 5; ii += 3.7;
    p("" + bb + ' ' + s2 + ' ' + ch + ' ' + ii);
    ii -= 128; p("" + ii); ii += 100; p("" + ii); ii += 200; ii -= -128; ii += 'a';
    p("" + ii);
    long ll = 1; ll <<= 65; int iv = 1; iv <<= 33L; ii *= 2; ii /= 3; ii %= 50; ii |= 8; ii &= 12; ii ^= 3;
    int h = -64; h >>= 1; int u = -64; u >>>= 28; double dd = 10; dd /= 4; dd %= 1; float fl = 3; fl *= 0.5;
    boolean zz = true; zz &= false; boolean yy = false; yy |= true; yy ^= true;
    p("" + ll + ' ' + iv + ' ' + ii + ' ' + h + ' ' + u + ' ' + dd + ' ' + fl + ' ' + zz + ' ' + yy);
    String s = "a"; s += 1; s += 'c'; s += null; s += 2.5; s += s; p(s);
    R r = new R(); r.str = "x"; r.str += r.str + 1; p(r.str);
    r.bf = 100; r.bf += 200; ss -= 1; si = 7; si *= si; r.cf = 'A'; r.cf += 2; r.lf = 3; r.lf -= 10;
    r.df = 1; r.df += 0.5; r.ff = 2; r.ff /= 4;
    p("" + r.bf + ' ' + ss + ' ' + si + ' ' + r.cf + ' ' + r.lf + ' ' + r.df + ' ' + r.ff);
    r.ia = new int[3]; r.ba = new byte[2]; r.ca = new char[1]; r.la = new long[2];
    r.ia[0] += 5; r.ba[1] += 130; r.ca[0] += 66; r.la[1] -= 4; r.ia[2] = r.ia[0] += 2;
    p("" + r.ia[0] + ' ' + r.ba[1] + ' ' + r.ca[0] + ' ' + r.la[1] + ' ' + r.ia[2]);
    int i = 0; i++; ++i; int j = i++ + ++i; i--; --i; int k = i-- - --i;
    p("" + i + ' ' + j + ' ' + k);
    long lo = 5; lo++; --lo; long lo2 = lo++ * 2; double d = 0.5; d++; float fo = 1; fo--; byte by = 127; by++;
    short sho = -32768; sho--; char cc = 65535; cc++; byte pre = ++by;
    p("" + lo + ' ' + lo2 + ' ' + d + ' ' + fo + ' ' + by + ' ' + sho + ' ' + (int) cc + ' ' + pre);
    r.lf = 7; r.lf++; long q = r.lf--; r.bf = 127; r.bf++; int bq = ++r.bf; si = 1; si++; int sq = si++ + --si;
    r.cf = 0; r.cf--; r.df = 1; ++r.df; r.ff = 1; double fq = r.ff++;
    p("" + r.lf + ' ' + q + ' ' + r.bf + ' ' + bq + ' ' + si + ' ' + sq + ' ' + (int) r.cf + ' ' + r.df + ' ' + r.ff + ' ' + fq);
    r.ia[1]++; int aq = r.ia[1]++ + ++r.ia[1]; r.ca[0]--; r.ba[0]--; byte bq2 = r.ba[0]--; r.la[0]++; long lq = ++r.la[0];
    p("" + r.ia[1] + ' ' + aq + ' ' + (int) r.ca[0] + ' ' + r.ba[0] + ' ' + bq2 + ' ' + r.la[0] + ' ' + lq);
    r.inst();
  }
  void inst() { lf = 1; lf++; ++lf; long a = lf++; cf = 'b'; cf++; int n = 9; n += lf; p("" + lf + a + cf + n); }
}
)");
    prog.expectSameAsJavac("R");
    // An int local takes iinc for a constant in -128..127, also for -= 128.
    std::string main = method("R", "public static void main");
    // Slot 4 is ii: args, bb, s2 and ch take slots 0 to 3. Adding or reordering locals ahead of it
    // in main changes the number searched for here.
    EXPECT_NE(main.find("iinc          4, -128"), std::string::npos) << main;
    EXPECT_NE(main.find("iinc          4, 100"), std::string::npos) << main;
    // 200 does not fit the signed byte that a plain iinc carries, so the addition has to be done
    // another way.
    EXPECT_EQ(main.find("iinc          4, 200"), std::string::npos) << main;
}

TEST_F(ExprJvmTest, CallsCreationCastsAndConditionals) {
    // The overload line settles each call by type: byte, char and short widen to int, float goes
    // to double because there is no float version, and null takes String as more specific than
    // Object. g(1, 2) picks (long, int) over (long, long). new Sub(2) runs this() first, so v is 5
    // + 2 = 7 and area() is 49. Among the casts, (short) 70000 is 70000 - 65536 = 4464, 1e10
    // saturates to 2147483647 as an int, and NaN becomes 0 as a long.
    prog.write("R.java", R"(interface Shape { int area(); }
class Base {
  int v;
  Base() { v = 1; }
  Base(int v) { this.v = v; }
  String who() { return "Base"; }
  static String st() { return "st"; }
  private String priv() { return "privBase" + v; }
  String callPriv() { return priv() + this.priv(); }
}
class Sub extends Base implements Shape {
  Sub() { super(5); }
  Sub(int x) { this(); v += x; }
  String who() { return "Sub" + super.who(); }
  public int area() { return v * v; }
}
public class R {
  static void p(String s) { System.out.println(s); }
  static String f(int x) { return "int "; }
  static String f(long x) { return "long "; }
  static String f(double x) { return "double "; }
  static String f(Object x) { return "Object "; }
  static String f(String x) { return "String "; }
  static String g(long a, int b) { return "g1 "; }
  static String g(long a, long b) { return "g2 "; }
  public static void main(String[] args) {
    Sub s = new Sub(2); Base b = s; Shape sh = s;
    p(b.who()); p("" + sh.area()); p(Base.st() + s.st()); p(b.callPriv()); p(new Base().who());
    p("" + new Base(9).v + new Sub().v);
    byte by = 1; char c = 'c'; short sho = 2; float fl = 1.5f;
    p(f(by) + f(c) + f(sho) + f(1L) + f(fl) + f("s") + f(s) + f(null) + f((Object) "x") + g(1, 2) + g(1, 2L));
    p(String.valueOf(3) + Math.max(1, 2L) + Math.abs(-2.5) + Integer.toString(255, 16));
    StringBuffer sb = new StringBuffer(); sb.append(1).append('c').append("s").append(2.5f); p(sb.toString());
    Object os = "str"; String cs = (String) os; Object arr = new int[1];
    p(cs + (os instanceof String) + (os instanceof Integer) + (arr instanceof int[]) + (arr instanceof Object[])
      + (b instanceof Shape) + (sh instanceof Sub) + ((Base) sh).v);
    double dv = 3.99; int v300 = 300; int v65 = 65; int v70000 = 70000; double huge = 1e10;
    double nan = dv - dv; nan = nan / nan; long lv = 1L << 40;
    p("" + (int) dv + ' ' + (long) -dv + ' ' + (byte) v300 + ' ' + (char) v65 + ' ' + (short) v70000 + ' '
      + (int) huge + ' ' + (long) nan + ' ' + (float) dv + ' ' + (int) 'c' + ' ' + (int) lv + ' ' + (byte) 300
      + ' ' + (char) (v65 + 1) + ' ' + (double) fl + ' ' + (float) lv);
    p("" + int.class + ' ' + void.class + ' ' + String.class + ' ' + int[].class + ' ' + String[][].class
      + ' ' + R.class + ' ' + (String.class == "".getClass()) + ' ' + double.class + ' ' + boolean[].class);
    int k = args.length;
    p(k == 0 ? "zero" : "nonzero"); p("" + (k > 0 ? 1 : 2) + (k == 0 ? 1.5 : 2) + (k < 0 ? 'a' : 'b'));
    if (k == 0) p("if-then"); else p("if-else");
    if (k != 0) p("no");
    if (k == 0) p("yes");
    if (true) p("const-true"); else p("never");
    if (false) p("never");
    boolean both = k == 0 && args != null || k > 5; boolean neither = !(k == 0) && k > 1;
    p("" + both + !both + neither + (k == 0 ^ true) + (k == 0 | k > 1) + (k == 0 & k > 1));
    String ns = null; Object ob = k == 0 ? (Object) "str" : (Object) s;
    p("" + (ns == null ? "null!" : ns) + ob + (k == 0 ? null : ns) + (s == b) + (ob != s));
  }
}
)");
    prog.expectSameAsJavac("R");
    std::string main = method("R", "public static void main");
    // sh has the interface type Shape, so sh.area() needs the interface form of the call.
    EXPECT_NE(main.find("invokeinterface"), std::string::npos) << main;
    EXPECT_NE(main.find("Method java/lang/Object.getClass"), std::string::npos) << main;
    // Class literals in main must not appear there as a direct Class.forName call.
    EXPECT_EQ(main.find("Method java/lang/Class.forName"), std::string::npos) << main;
    // A primitive type has no class to look up by name, so int.class is read from the wrapper's
    // TYPE field.
    EXPECT_NE(main.find("Field java/lang/Integer.TYPE"), std::string::npos) << main;
    EXPECT_NE(method("Base", "callPriv").find("invokespecial"), std::string::npos);
    // super.who() has to bypass dynamic dispatch: a virtual call would land in Sub.who() again and
    // recurse without end.
    EXPECT_NE(method("Sub", "java.lang.String who()").find("invokespecial"), std::string::npos);
}

TEST_F(ExprJvmTest, InnerAndAnonymousCreation) {
    // Covers the ways an outer instance reaches an inner class: qualified new, implicit this,
    // super(5) in a member class, and o.super(7) in a class outside. With base at 10, Inner(2)
    // holds 12 and Sub answers (5 + 10) * 2 = 30. Once base is 100, the anonymous subclass of
    // Inner(3) answers 104, run() gives -104 followed by 210, and Outside holds 107, printed
    // together with H as 1075. new Base2(null) {} can only mean the String constructor, because
    // null is no byte.
    prog.write("Outer.java", R"(public class Outer {
    int base = 10;
    // Attributed for its constant value first: the anonymous class is entered once.
    static final int H = new Object() { public int hashCode() { return 5; } }.hashCode();
    static void p(String s) { System.out.println(s); }
    class Inner {
        int v;
        Inner(int v) { this.v = v + base; }
        int get() { return v; }
    }
    class Sub extends Inner {
        Sub() { super(5); }
        int get() { return super.get() * 2; }
    }
    static class Nested { String hi() { return "nested"; } }
    Inner make() { return new Inner(1); }
    interface Greeter { String greet(String n); }
    public static void main(String[] args) throws Exception {
        Outer o = new Outer();
        Outer.Inner i = o.new Inner(2);
        p("" + i.get() + ' ' + o.make().get() + ' ' + o.new Sub().get() + ' ' + new Nested().hi());
        final String suffix = "!";
        Greeter g = new Greeter() { public String greet(String n) { return "hello " + n + suffix; } };
        p(g.greet("x"));
        Object a = new Object() { public String toString() { return "anon"; } };
        p(a.toString());
        o.base = 100;
        Inner j = o.new Inner(3) { int get() { return v + 1; } };
        p("" + j.get());
        p(o.run());
        // The anonymous constructor takes the chosen superclass constructor's
        // parameter types and throws what it throws.
        p(new Base2((byte) 1) {}.s + new Base2(null) {}.s + new Thrower() {}.t());
        p("" + new Outside(o).get() + H);
    }
    String run() {
        Inner k = new Inner(4) { int get() { return -v; } };
        return "" + k.get() + new Sub().get();
    }
}
class Base2 { String s; Base2(byte b) { s = "byte" + b; } Base2(String t) { s = "str" + t; } }
class Thrower { Thrower() throws Exception {} String t() { return "thrower"; } }
class Outside extends Outer.Inner { Outside(Outer o) { o.super(7); } }
)");
    prog.expectSameAsJavac("Outer");
}

TEST_F(ExprJvmTest, ExcludedCallsGenerateNothing) {
    // The arguments have side effects on purpose: if only the call itself were dropped, n++ would
    // still run and n would print as 2.
    prog.write("Main.java", R"(class Log {
    static int calls;
    static void log(String s) { calls++; System.out.println("log " + s); }
    static int count() { return calls; }
}
public class Main {
    public static void main(String[] args) {
        int n = 0;
        Log.log("a" + n++);
        Log.log("b" + n++);
        System.out.println(n + " " + Log.count());
    }
}
)");
    std::string out;
    // With Log excluded, the log() statements vanish together with their arguments, while count(),
    // whose value is printed, is still called and finds calls at 0.
    ASSERT_EQ(prog.compileWithOurs(out, {"-exclude", "Log"}), 0) << out;
    ASSERT_EQ(prog.run("ours", "Main", out), 0) << out;
    // The expected text is literal because a plain javac build would keep the calls and print
    // something else.
    EXPECT_EQ(out, "0 0\n");
    std::string main = method("Main", "public static void main");
    EXPECT_EQ(main.find("Log.log"), std::string::npos) << main;
    // Besides checking that count() stays, this proves that the text of main was found, which the
    // absence check above cannot do alone.
    EXPECT_NE(main.find("Log.count"), std::string::npos) << main;
}

TEST_F(ExprJvmTest, InstructionChoices) {
    // Each small method isolates one choice of instruction, so its disassembly can be searched
    // without interference from other expressions. main calls nearly all of them, which also
    // checks their results; c.bf starts at 127 so that binc() must wrap to -128.
    prog.write("C.java", R"(public class C {
    byte bf;
    static final int K = 7;
    static int shl(int i, long n) { return i << n; }
    static boolean xor(boolean a, boolean b) { return a ^ b; }
    static int not(boolean a) { return !a ? 1 : 2; }
    static char cinc(char c) { c += 1; return c; }
    void binc() { bf++; }
    static int big(int i) { i += 200; return i; }
    static boolean flt(float a, float b) { return a < b; }
    static boolean fgt(float a, float b) { return a > b; }
    C self() { return this; }
    static int sel(C c) { return c.self().K; }
    static String cat(String s) { return s + 1 + 2; }
    static int ifret(int a) { if (a > 0) return 1; else a = 2; return a; }
    static void iffalse() { if (false) System.out.println("x"); }
    static int iftrue() { if (true) return 1; else return 2; }
    static int condc(boolean b) { return b ? 1 : 2; }
    public static void main(String[] args) {
        iffalse();
        C c = new C();
        c.bf = 127;
        c.binc();
        System.out.println("" + shl(1, 33) + xor(true, false) + not(true) + cinc('a') + c.bf + big(1)
            + flt(1, 2) + fgt(1, 2) + sel(c) + cat("s") + ifret(1) + ifret(0) + iftrue() + condc(false));
    }
}
)");
    // This builds the class as well as comparing the runs, so it has to come before the
    // disassembly is read.
    prog.expectSameAsJavac("C");
    struct Case {
        const char* header;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // A long shift count is cut with l2i because ishl takes an int count. The comparison differs
    // by direction so that NaN makes both false: fcmpg pushes 1 for a < b, and fcmpl pushes -1 for
    // a > b. A char increment needs i2c to wrap, so iinc alone will not do. In sel the call to
    // self() still runs and its result is popped, while K is loaded as the constant 7. A branch
    // that returns needs no goto after it, and constant conditions leave only the branch taken.
    const Case cases[] = {
        {"static int shl(int, long)", {"l2i", "ishl"}, {"lshl"}},
        {"static boolean xor(boolean, boolean)", {"ixor"}, {}},
        {"static int not(boolean)", {"ifne"}, {"ixor"}},
        {"static char cinc(char)", {"iadd", "i2c"}, {"iinc"}},
        {"void binc()", {"i2b", "putfield"}, {}},
        {"static int big(int)", {"sipush        200", "iadd"}, {"iinc"}},
        {"static boolean flt(float, float)", {"fcmpg"}, {"fcmpl"}},
        {"static boolean fgt(float, float)", {"fcmpl"}, {"fcmpg"}},
        {"static int sel(C)", {"invokevirtual", "pop", "bipush        7"}, {"getstatic"}},
        {"static int ifret(int)", {"if_icmple"}, {"goto"}},
        {"static void iffalse()", {"return"}, {"getstatic", "goto"}},
        {"static int iftrue()", {"iconst_1"}, {"iconst_2", "goto"}},
        {"static int condc(boolean)", {"iconst_1", "goto", "iconst_2"}, {}},
        {"static java.lang.String cat(java.lang.String)", {"String.valueOf:(Ljava/lang/Object;)", "String.concat"}, {"StringBuffer"}},
    };
    for (const Case& c : cases) {
        std::string code = method("C", c.header);
        // An empty text would satisfy all the absent entries, so a missing method must fail first.
        ASSERT_NE(code, "") << c.header;
        for (const char* p : c.present) EXPECT_NE(code.find(p), std::string::npos) << c.header << ": " << p << "\n" << code;
        for (const char* a : c.absent) EXPECT_EQ(code.find(a), std::string::npos) << c.header << ": " << a << "\n" << code;
    }
}

TEST_F(ExprJvmTest, LocalClassesAndClassLiteralsOfNestedClasses) {
    // Local classes reach f through the enclosing instance and k and s through captured values.
    // run(4) is (3 + 4) + (3 + 4) * 10 = 77, where the subclass Sub must pass both on to Loc. st()
    // has no enclosing instance, so S captures only s and gives abab. The last line asks for the
    // run-time names of nested classes and of an array of one.
    prog.write("L.java", R"(public class L {
    int f = 3;
    static class N {}
    class I {}
    int run(final int k) {
        class Loc { int g() { return f + k; } }
        class Sub extends Loc { int g() { return super.g() * 10; } }
        return new Loc().g() + new Sub().g();
    }
    static String st(final String s) {
        class S { String t() { return s + s; } }
        return new S().t();
    }
    public static void main(String[] args) {
        System.out.println(new L().run(4));
        System.out.println(st("ab"));
        System.out.println(N.class.getName() + " " + L.I.class.getName() + " " + N[].class.getName());
    }
}
)");
    prog.expectSameAsJavac("L");
}

// Inner classes read from class files take their outer instance as the first
// constructor parameter: creations and super(...) calls pass it, explicit or
// implicit. The library is compiled by this compiler first (its class files
// are the ones the reader accepts).
TEST_F(ExprJvmTest, InnerClassesFromClassFiles) {
    const char* libSource = R"(package p;
public class Lib {
    public int base = 7;
    public class In {
        public int v;
        public In(int x) { v = x + base; }
    }
}
)";
    // The library gets a program directory of its own, so its class files can be offered on the
    // class path apart from any source.
    JvmProgram lib;
    lib.write("p/Lib.java", libSource);
    std::string out;
    ASSERT_EQ(lib.compileWithOurs(out), 0) << out;
    // The same source also goes into prog, since the javac build compiles it together with
    // Main.java.
    prog.write("p/Lib.java", libSource);
    prog.write("Main.java", R"(import p.Lib;
class Ext extends Lib.In { Ext(Lib l) { l.super(2); } }
class Lib2 extends Lib {
    class E2 extends In { E2() { super(3); } }
    int make() { return new E2().v + new In(4).v; }
}
public class Main {
    public static void main(String[] args) {
        Lib lib = new Lib();
        lib.base = 100;
        System.out.println(lib.new In(1).v + " " + new Ext(lib).v + " " + new Lib2().make());
    }
}
)");
    prog.compileWithJavac();
    namespace fs = std::filesystem;
    // Naming Main.java alone keeps the library source out of this build; p.Lib has to come from
    // the class files on the class path.
    ASSERT_EQ(prog.compileWithOurs(out, {"-classpath", (lib.dir() / "ours").string()}, {"Main.java"}), 0) << out;
    // The run looks in prog's own output, so the library's classes are copied beside Main; classes
    // already there are kept.
    fs::copy(lib.dir() / "ours", prog.dir() / "ours", fs::copy_options::recursive | fs::copy_options::skip_existing);
    std::string expected;
    ASSERT_EQ(prog.run("javac", "Main", expected), 0) << expected;
    ASSERT_EQ(prog.run("ours", "Main", out), 0) << out;
    // The values are 1 + 100 = 101 for the qualified creation, 2 + 100 = 102 for l.super(2), and
    // (3 + 7) + (4 + 7) = 21 for Lib2, whose base keeps its initial 7.
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace compiler::test
