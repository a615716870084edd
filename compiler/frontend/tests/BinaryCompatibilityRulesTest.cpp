// How the class files name the members they use, checked by what a client
// compiled against one version of a library prints when it runs (with
// -Xverify:all) against the next version, compiled on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;

struct Evolution {
    const char* name;
    Files v1;           // the library the client is compiled with
    const char* user;   // A.java, with a main method
    Files v2;           // the library's next version, compiled alone
    const char* before; // the run against v1
    const char* after;  // the run against v2
};

class BinaryCompatibilityRulesTest : public rules::RuleTableTest {
protected:
    using RuleTableTest::check;

    static void check(const Evolution& c) {
        JvmProgram prog;
        rules::writeAll(prog, c.v1);
        prog.write("A.java", c.user);
        std::string out;
        ASSERT_EQ(prog.compileWithOurs(out), 0) << c.name << "\n" << out;
        std::string printed;
        EXPECT_EQ(prog.run("ours", "A", printed), 0) << c.name << "\n" << printed;
        EXPECT_EQ(printed, c.before) << c.name << " (first version)";
        std::vector<std::string> next;
        for (const auto& [path, text] : c.v2) {
            prog.write(path, text);
            next.push_back(path);
        }
        ASSERT_EQ(prog.compileWithOurs(out, {}, next), 0) << c.name << " (next version)\n" << out;
        EXPECT_EQ(prog.run("ours", "A", printed), 0) << c.name << "\n" << printed;
        EXPECT_EQ(printed, c.after) << c.name << " (next version)";
    }
};

// A static member of an enclosing class named by its simple name from an
// inner, nested, local or anonymous class is named through the innermost
// enclosing class that has it as a member, not the class that declares it:
// a class inserted between, a member moved down the chain, or a field that
// hides an interface's, is found as a fresh compile would find it.
TEST_F(BinaryCompatibilityRulesTest, StaticMembersOfEnclosingClassesByTheirSimpleNames) {
    const char* user =
        "public class A extends p.B {\n"
        " class In { int f() { return sf * 10 + sm(); } }\n"
        " static class Ne { int f() { return sf * 10 + sm(); } }\n"
        " int l() { class L { int f() { return sf * 10 + sm(); } } return new L().f(); }\n"
        " int an() { return new Object() { int f() { return sf * 10 + sm(); } }.f(); }\n"
        " public static void main(String[] a) { A o = new A();\n"
        "  System.out.println(o.new In().f() + \" \" + new Ne().f() + \" \" + o.l() + \" \" + o.an()); } }";
    check(Evolution{"a class inserted between hides both",
                    {{"p/S.java", "package p; public class S { public static int sf = 1;\n"
                                  " public static int sm() { return 2; } }"},
                     {"p/B.java", "package p; public class B extends S { }"}},
                    user,
                    {{"p/X.java", "package p; public class X extends S { public static int sf = 3;\n"
                                  " public static int sm() { return 4; } }"},
                     {"p/B.java", "package p; public class B extends X { }"}},
                    "12 12 12 12\n", "34 34 34 34\n"});
    check(Evolution{"both moved down the chain",
                    {{"p/S.java", "package p; public class S { public static int sf = 1;\n"
                                  " public static int sm() { return 2; } }"},
                     {"p/B.java", "package p; public class B extends S { }"}},
                    user,
                    {{"p/S.java", "package p; public class S { }"},
                     {"p/B.java", "package p; public class B extends S { public static int sf = 5;\n"
                                  " public static int sm() { return 6; } }"}},
                    "12 12 12 12\n", "56 56 56 56\n"});
    check(Evolution{"declared in a class the client may not name",
                    {{"p/S.java", "package p; class S { public static int sf = 1;\n"
                                  " public static int sm() { return 2; } }"},
                     {"p/B.java", "package p; public class B extends S { }"}},
                    user,
                    {{"p/S.java", "package p; class S { public static int sf = 3;\n"
                                  " public static int sm() { return 4; } }"}},
                    "12 12 12 12\n", "34 34 34 34\n"});
    check(Evolution{"a field of an interface, hidden by a later class field",
                    {{"p/I.java", "package p; public interface I { int Q = Integer.parseInt(\"7\"); }"},
                     {"p/B.java", "package p; public class B implements I { }"}},
                    "public class A extends p.B {\n"
                    " class In { int f() { return Q; } }\n"
                    " static class Ne { int f() { return Q; } }\n"
                    " public static void main(String[] a) {\n"
                    "  System.out.println(new A().new In().f() + \" \" + new Ne().f()); } }",
                    {{"p/B.java", "package p; public class B implements I { public static int Q = 8; }"}},
                    "7 7\n", "8 8\n"});
}

// A member reached through `super` or `A.super` is named through the
// superclass of the class the keyword stands for, static members included,
// and so is one reached from an inner class through the accessor its outer
// class gets for a protected member of another package: a class inserted
// above that superclass, hiding or overriding them all, is what every use
// finds at run time.
TEST_F(BinaryCompatibilityRulesTest, MembersThroughSuperAreNamedThroughTheSuperclass) {
    const char* user =
        "public class A extends p.B {\n"
        " String go() { return super.sf + \" \" + super.f + \" \" + super.psf + \" \" + super.sm() + \" \" + super.m()\n"
        "  + \" \" + super.pm() + \" \" + super.psm(); }\n"
        " class In { String go() { return A.super.sf + \" \" + A.super.f + \" \" + (A.super.psf += 100) + \" \" + A.super.sm()\n"
        "  + \" \" + A.super.m() + \" \" + A.super.pm() + \" \" + A.super.psm() + \" \" + psf++ + \" \" + psm() + \" \" + p.B.psm(); } }\n"
        " static String st() { class L { String go() { A a = new A(); return a.pm() + \" \" + (p.B.psf -= 1) + \" \" + A.psm(); } }\n"
        "  return new L().go(); }\n"
        " public static void main(String[] a) { A o = new A();\n"
        "  System.out.println(o.go() + \" | \" + o.new In().go() + \" | \" + st()); } }";
    check(Evolution{"a class inserted between",
                    {{"p/S.java", "package p; public class S {\n"
                                  " public static int sf = 1; public int f = 2; protected static int psf = 3;\n"
                                  " public static String sm() { return \"smS\"; } public String m() { return \"mS\"; }\n"
                                  " protected String pm() { return \"pmS\"; } protected static String psm() { return \"psmS\"; } }"},
                     {"p/B.java", "package p; public class B extends S { }"}},
                    user,
                    {{"p/X.java", "package p; public class X extends S {\n"
                                  " public static int sf = 11; public int f = 12; protected static int psf = 13;\n"
                                  " public static String sm() { return \"smX\"; } public String m() { return \"mX\"; }\n"
                                  " protected String pm() { return \"pmX\"; } protected static String psm() { return \"psmX\"; } }"},
                     {"p/B.java", "package p; public class B extends X { }"}},
                    "1 2 3 smS mS pmS psmS | 1 2 103 smS mS pmS psmS 103 psmS psmS | pmS 103 psmS\n",
                    "11 12 13 smX mX pmX psmX | 11 12 113 smX mX pmX psmX 113 psmX psmX | pmX 113 psmX\n"});
}

// A use of a constant (a static or instance final field of a primitive type
// or String with a constant initialiser, also one folded from another
// class's constant) is compiled to its value: the client keeps the value it
// was compiled with when the library changes. A final field that is null,
// of another type, with an initialiser that is no constant expression, or
// assigned in an initialiser block is read from the class, and its new value
// is seen; only those reads initialise the class.
TEST_F(BinaryCompatibilityRulesTest, ConstantsAreCompiledToTheirValuesAndOtherFinalsAreRead) {
    check(Evolution{"every value changed",
                    {{"p/O.java", "package p; public class O { public static final int OA = 10; }"},
                     {"p/K.java",
                     "package p; public class K { static { System.out.print(\"<K>\"); }\n"
                     " public static final int I = 1 + 2; public static final long L = 'a';\n"
                     " public static final String S = \"s\" + I + 1.5f + 'c' + true;\n"
                     " public static final String C = (String) \"c\";\n"
                     " public static final int Q = true ? O.OA * 2 : 0; public static final short SH = (short) 70000;\n"
                     " public final int f = 7;\n"
                     " public static final String N = null; public static final Object OB = \"ob\";\n"
                     " public static final String NS = \"a\" + null;\n"
                     " public static final int M = Integer.parseInt(\"5\");\n"
                     " public static final int BL; static { BL = 6; } }"}},
                    "public class A { public static void main(String[] a) {\n"
                    "  System.out.print(p.K.I + \" \" + p.K.L + \" \" + p.K.S + \" \" + p.K.C + \" \" + p.K.Q + \" \" + p.K.SH\n"
                    "   + \" |\");\n"
                    "  System.out.println(new p.K().f + \" \" + p.K.N + \" \" + p.K.OB\n"
                    "   + \" \" + p.K.NS + \" \" + p.K.M + \" \" + p.K.BL); } }",
                    {{"p/O.java", "package p; public class O { public static final int OA = 20; }"},
                     {"p/K.java",
                     "package p; public class K { static { System.out.print(\"<K>\"); }\n"
                     " public static final int I = 1 + 3; public static final long L = 'b';\n"
                     " public static final String S = \"t\" + I + 1.5f + 'c' + true;\n"
                     " public static final String C = (String) \"d\";\n"
                     " public static final int Q = true ? O.OA * 3 : 0; public static final short SH = (short) 70001;\n"
                     " public final int f = 8;\n"
                     " public static final String N = \"nn\"; public static final Object OB = \"ob2\";\n"
                     " public static final String NS = \"b\" + null;\n"
                     " public static final int M = Integer.parseInt(\"50\");\n"
                     " public static final int BL; static { BL = 60; } }"}},
                    "3 97 s31.5ctrue c 20 4464 |<K>7 null ob anull 5 6\n",
                    "3 97 s31.5ctrue c 20 4464 |<K>7 nn ob2 bnull 50 60\n"});
}

// A call by a simple name searches the innermost enclosing class that has a
// method of that name as a member. A superclass's method of package access
// in another package is none (it is not inherited), so it leaves the search
// to the enclosing class; where no enclosing class has one, the errors stay.
TEST_F(BinaryCompatibilityRulesTest, MethodsNotInheritedLeaveTheSearchToEnclosingClasses) {
    const std::pair<const char*, const char*> lib[] = {
        {"p/S.java", "package p; public class S { int t() { return 10; } static int st() { return 3; } }"},
        {"p/B.java", "package p; public class B extends S { }"},
        {"p/C.java", "package p; public class C { public int t(long x) { return 13; }\n"
                     " public static int st() { return 16; } }"},
    };
    check(rules::FilesRuns{"the enclosing class's methods are called",
                           {lib[0], lib[1], lib[2],
                            {"A.java", "public class A extends p.C {\n"
                                       " class In extends p.B { int go() { return t(3) + st(); } }\n"
                                       " public static void main(String[] a) {\n"
                                       "  System.out.println(new A().new In().go()); } }"}},
                           "29\n"});
    check(rules::FilesReject{"no enclosing class has them",
                             {lib[0], lib[1],
                              {"A.java", "public class A {\n"
                                         " class In extends p.B { int go() { return t(3); }\n"
                                         "  int go2() { return st(); } } }"}},
                             "300 method t(int) not found in class A.In @2\n"
                             "307 method st() is not public in class p.S; cannot be accessed from outside package @3\n"});
    // In the declaring package the method is inherited, unless the chain
    // passes through a class of another package.
    check(rules::FilesRuns{"reached through a class of another package",
                           {lib[0], lib[2], {"q/B2.java", "package q; public class B2 extends p.S { }"},
                            {"p/D.java", "package p; public class D extends C {\n"
                                         " class In extends q.B2 { int go() { return t(3); } }\n"
                                         " public static int go() { return new D().new In().go(); } }"},
                            {"A.java", "public class A { public static void main(String[] a) {\n"
                                       "  System.out.println(p.D.go()); } }"}},
                           "13\n"});
    check(rules::FilesReject{"inherited in the declaring package",
                             {lib[0], lib[1], lib[2],
                              {"p/D.java", "package p; public class D extends C {\n"
                                           " class In extends B { int go() { return t(3); } } }"}},
                             "300 method t(int) not found in class p.D.In @2\n"});
}

// A class literal loads its class as any other use does: a class missing at
// run time is a NoClassDefFoundError (not the checked ClassNotFoundException
// no method declares), and the class is not initialised.
TEST_F(BinaryCompatibilityRulesTest, AClassLiteralOfAMissingClassIsALinkageError) {
    JvmProgram prog;
    prog.write("p/S.java", "package p; public class S { static { System.out.print(\"init \"); } }");
    prog.write("A.java",
               "public class A { public static void main(String[] a) {\n"
               "  try { System.out.print(p.S.class.getName() + \" \"); } catch (NoClassDefFoundError e) { System.out.print(\"NCDFE \"); }\n"
               "  try { System.out.print(p.S[].class.getName() + \" \"); } catch (NoClassDefFoundError e) { System.out.print(\"NCDFE \"); }\n"
               "  System.out.println(p.S[][].class.getName()); } }");
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << out;
    EXPECT_EQ(prog.run("ours", "A", out), 0) << out;
    EXPECT_EQ(out, "p.S [Lp.S; [[Lp.S;\n");
    std::filesystem::remove(prog.dir() / "ours" / "p" / "S.class");
    std::filesystem::remove(prog.src() / "p" / "S.java");
    prog.run("ours", "A", out);
    const std::string expected = "NCDFE NCDFE Exception in thread \"main\" java.lang.NoClassDefFoundError: ";
    EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
}

}  // namespace
}  // namespace compiler::test
