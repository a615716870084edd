// Rules of compiling against class files: a library compiled on its own (by
// this compiler or by javac), its sources removed, and a program compiled
// against its class files must get the verdict and messages of compiling
// everything from sources, and run (with -Xverify:all) the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

namespace fs = std::filesystem;
using rules::Files;
using rules::compileAgainst;
using rules::compileLibraryWithJavac;
using rules::expectRunsAgainstJavac;

class ClassFileRulesTest : public rules::RuleTableTest {};

// Rejected from sources, from our class files and from javac's: the same
// messages in the first two; javac's files have no stubs for an abstract
// class's interface methods, so there a message may name the interface.
struct ClassFileReject {
    const char* name;
    Files lib;
    const char* user;                // A.java
    const char* expected;            // from sources and from our class files
    const char* expectedFromJavac;   // from javac's class files
};

void checkRow(const ClassFileReject& c) {
    Files all = c.lib;
    all.push_back({"A.java", c.user});
    rules::expectRejected(c.name, all, c.expected);
    {
        JvmProgram prog;
        if (!rules::compileLibraryAlone(prog, c.name, c.lib)) return;
        std::string out;
        prog.write("A.java", c.user);
        std::string ours = (prog.dir() / "ours").string();
        EXPECT_EQ(prog.compileWithOurs(out, {"-classpath", ours}, {"A.java"}), 1) << c.name;
        EXPECT_EQ(toolErrors(out), c.expected) << c.name << " (our class files)\n" << out;
    }
    JvmProgram prog;
    if (!compileLibraryWithJavac(prog, c.name, c.lib)) return;
    std::string out;
    EXPECT_EQ(compileAgainst(prog, "javac", c.user, out), 1) << c.name << " (javac's class files)";
    EXPECT_EQ(toolErrors(out), c.expectedFromJavac) << c.name << " (javac's class files)\n" << out;
}

// A class implements the interface methods of its superclasses' interfaces
// also where an abstract superclass (read from javac's class file) does not
// declare them: its method answers to their access, static and throws.
TEST_F(ClassFileRulesTest, AnAbstractSuperclassesInterfaceMethodsAreImplemented) {
    const Files lib = {
        {"p/I.java", "package p; public interface I { int m(); void t(); }"},
        {"q/B.java", "package q; public abstract class B implements p.I { }"},
    };
    const ClassFileReject rows[] = {
        {"package access", lib, "class A extends q.B { int m() { return 0; } public void t() { } }",
         "458 method m() in class A cannot override method m() in class q.B with weaker access privileges, was public @1\n",
         "459 method m() in class A cannot implement method m() in interface p.I with weaker access privileges, was "
         "public @1\n"},
        {"static", lib, "class A extends q.B { public static int m() { return 0; } public void t() { } }",
         "456 static method m() in class A cannot override method m() in class q.B @1\n",
         "457 static method m() in class A cannot implement method m() in interface p.I @1\n"},
        {"more throws", lib, "class A extends q.B { public int m() { return 0; } public void t() throws Exception { } }",
         "462 method t() in class A cannot override method t() in class q.B, overridden method does not throw "
         "java.lang.Exception @1\n",
         "463 method t() in class A cannot implement method t() in interface p.I, implemented method does not throw "
         "java.lang.Exception @1\n"},
    };
    for (const ClassFileReject& c : rows) checkRow(c);

    // A valid subclass compiles against javac's class files and runs.
    expectRunsAgainstJavac(lib,
                           "public class A extends q.B { public int m() { return 7; } public void t() { }\n"
                           "  public static void main(String[] a) { p.I i = new A(); System.out.println(i.m()); } }",
                           "7\n");
}

// A method that overrides an inherited class method also answers to the
// throws clauses of the interfaces of the superclasses that lie between: an
// inherited abstract method stands in for none of them, an inherited
// implementation already allows no more than they do. Where the class method
// refuses the clause it alone is reported.
TEST_F(ClassFileRulesTest, InheritedClassMethodsBesideSuperclassesInterfaces) {
    const Files abstractBase = {
        {"p/E1.java", "package p; public class E1 extends Exception { }"},
        {"p/E2.java", "package p; public class E2 extends E1 { }"},
        {"p/I.java", "package p; public interface I { void m(); }"},
        {"p/B.java", "package p; public abstract class B { public abstract void m() throws E1; }"},
        {"p/S.java", "package p; public abstract class S extends B implements I { }"},
    };
    const Files concreteBase = {
        {"p/E1.java", "package p; public class E1 extends Exception { }"},
        {"p/E2.java", "package p; public class E2 extends E1 { }"},
        {"p/I.java", "package p; public interface I { void m() throws E1; }"},
        {"p/B.java", "package p; public class B { public void m() { } }"},
        {"p/S.java", "package p; public class S extends B implements I { }"},
    };
    const char* i463 =
        "463 method m() in class A cannot implement method m() in interface p.I, implemented method does not throw "
        "p.E2 @1\n";
    const char* b462 =
        "462 method m() in class A cannot override method m() in class p.B, overridden method does not throw p.E2 @1\n";
    const ClassFileReject rows[] = {
        {"inherited abstract method allows, interface does not", abstractBase,
         "class A extends p.S { public void m() throws p.E2 { } }", i463, i463},
        {"abstract subclass too", abstractBase, "abstract class A extends p.S { public void m() throws p.E2 { } }", i463,
         i463},
        {"inherited implementation refuses first", concreteBase, "class A extends p.S { public void m() throws p.E2 { } }",
         b462, b462},
    };
    for (const ClassFileReject& c : rows) checkRow(c);

    // Throwing less than both compiles against javac's class files and runs.
    expectRunsAgainstJavac(abstractBase,
                           "public class A extends p.S { public void m() { System.out.println(\"m\"); }\n"
                           "  public static void main(String[] a) throws Exception { p.I i = new A(); i.m();"
                           " p.B b = new A(); b.m(); } }",
                           "m\nm\n");
}

// "text @line" of each deprecation warning (368) the tool printed.
std::string deprecationWarnings(const std::string& out) {
    std::string r;
    const std::string mark = ": warning #368: ";
    for (size_t at = 0; (at = out.find(mark, at)) != std::string::npos; at += mark.size()) {
        size_t lineStart = out.rfind(':', at - 1);
        size_t eol = out.find('\n', at);
        r += out.substr(at + mark.size(), eol - at - mark.size()) + " @" + out.substr(lineStart + 1, at - lineStart - 1) +
             "\n";
    }
    return r;
}

// The user's A.java compiled with -deprecation beside the library's sources
// (`by` "sources"), or against our class files of it ("ours") or javac's
// ("javac"): the deprecation warnings must be `expected`.
void expectDeprecationWarnings(const Files& lib, const char* user, const char* by, const char* expected) {
    JvmProgram prog;
    std::vector<std::string> options = {"-deprecation"};
    std::vector<std::string> files;
    if (std::string(by) == "sources") {
        rules::writeAll(prog, lib);
    } else {
        bool built = std::string(by) == "ours" ? rules::compileLibraryAlone(prog, by, lib)
                                               : compileLibraryWithJavac(prog, by, lib);
        if (!built) return;
        options.push_back("-classpath");
        options.push_back((prog.dir() / by).string());
        files.push_back("A.java");
    }
    prog.write("A.java", user);
    std::string out;
    EXPECT_EQ(prog.compileWithOurs(out, options, files), 0) << by << "\n" << out;
    EXPECT_EQ(deprecationWarnings(out), expected) << "from " << by << "\n" << out;
}

// A documentation comment's @deprecated on an interface's field, method and
// member class is kept: uses from another class are warned whether the
// interface comes from its source, from our class file or from javac's, and
// our class file records it for other compilers.
TEST_F(ClassFileRulesTest, InterfaceMembersKeepTheirDeprecation) {
    const Files lib = {
        {"p/J.java", "package p;\npublic interface J {\n  /** @deprecated */\n  int A = 1;\n"
                     "  /**\n   * Old.\n   * @deprecated use B\n   */\n  void m();\n  /** @deprecated */\n  class N { }\n"
                     "  int B = A + 1;\n}\n"},
    };
    const char* user = "class A implements p.J {\n  public void m() { }\n  int x = p.J.A + B;\n"
                       "  void f(p.J j) { j.m(); Object o = new p.J.N(); }\n}\n";
    const char* expected =
        "variable A in interface p.J has been deprecated @3\n"
        "method m() in interface p.J has been deprecated @4\n"
        "class p.J.N in interface p.J has been deprecated @4\n";
    for (const char* by : {"sources", "ours", "javac"}) expectDeprecationWarnings(lib, user, by, expected);
    JvmProgram prog;
    if (!rules::compileLibraryAlone(prog, "attribute", lib)) return;
    std::string v = prog.javap("p.J", "-v");
    size_t n = 0;
    for (size_t at = 0; (at = v.find("Deprecated: true", at)) != std::string::npos; at++) n++;
    EXPECT_EQ(n, 2u) << "the field and the method carry the attribute\n" << v;
}

// A deprecated method's result type and throws clause, and a deprecated
// field's type, lie in deprecated code: a deprecated class of another
// source named there is not warned; named by a declaration that is not
// deprecated, it is.
TEST_F(ClassFileRulesTest, ADeprecatedDeclarationsTypesAreItsOwnCode) {
    JvmProgram prog;
    prog.write("p/D.java", "package p;\n/** @deprecated */\npublic class D extends Exception { public static int s; }\n");
    prog.write("A.java",
               "class A {\n"
               "  /** @deprecated */ void a() throws p.D { }\n"
               "  /** @deprecated */ p.D b(p.D x) { return x; }\n"
               "  /** @deprecated */ p.D f;\n"
               "  /** @deprecated */ int g = p.D.s;\n"
               "  void c() throws p.D { }\n"
               "  p.D d;\n"
               "  p.D e(p.D x) { return x; }\n"
               "}\n");
    std::string out;
    EXPECT_EQ(prog.compileWithOurs(out, {"-deprecation"}), 0) << out;
    EXPECT_EQ(deprecationWarnings(out),
              "class p.D in package p has been deprecated @6\n"
              "class p.D in package p has been deprecated @7\n"
              "class p.D in package p has been deprecated @8\n"
              "class p.D in package p has been deprecated @8\n")
        << out;
}

// An anonymous class created through an outer instance is warned once for
// its deprecated superclass, where the creation names it; the types of the
// superclass constructor, which it passes on unnamed, are not warned.
TEST_F(ClassFileRulesTest, AnAnonymousClassIsWarnedOnceForWhatItNames) {
    const Files lib = {{"p/L.java", "package p;\npublic class L {\n /** @deprecated */\n public class N { }\n"
                                    " /** @deprecated */\n public static class D { }\n"
                                    " public static class S { public S(D d) { } } }\n"}};
    const char* user = "class A {\n void f(p.L l) {\n  Object o = l.new N() { };\n  o = new p.L.S(null) { }; } }\n";
    const char* expected = "class p.L.N in class p.L has been deprecated @3\n";
    for (const char* by : {"sources", "ours"}) expectDeprecationWarnings(lib, user, by, expected);
}

// A deprecated class named in a single-type import is warned, from its
// source as from a class file: an import lies outside every class.
TEST_F(ClassFileRulesTest, ADeprecatedClassImportedByNameIsWarned) {
    const Files lib = {{"p/D.java", "package p;\n/** @deprecated */\npublic class D { }\n"},
                       {"p/E.java", "package p;\npublic class E { }\n"}};
    const char* user = "import p.D;\nimport p.E;\nimport p.*;\nclass A { }\n";
    const char* expected = "class p.D in package p has been deprecated @1\n";
    for (const char* by : {"sources", "ours"}) expectDeprecationWarnings(lib, user, by, expected);
}


// Class files that javac writes for Java 5 and later (version 52 with
// -target 8, 61 by default) are refused by their version: each class of
// such a library is reported once, at its first use, whatever the use
// (a type, the qualifier of a call), and its later uses say nothing more. A modern file cut short is refused
// the same way.
TEST_F(ClassFileRulesTest, ModernClassFilesAreEachRefusedOnceByTheirVersion) {
    const Files lib = {
        {"p/Gen.java", "package p; public class Gen<T extends Comparable<T>> implements Comparable<Gen<T>> {\n"
                       " public T val; public int size() { return 1; }\n"
                       " public int compareTo(Gen<T> o) { return val.compareTo(o.val); }\n"
                       " public static int sum(int... xs) { return xs.length; }\n"
                       " public Runnable lam() { return () -> System.out.println(val); }\n"
                       " public static final long BIG = 1L << 40; public static final String S = \"\\uD83D\\uDE00\"; }"},
        {"p/Color.java", "package p; public enum Color { RED, GREEN; public int code() { return ordinal(); } }"},
        {"p/Iface.java", "package p; public interface Iface { int f(); default int g() { return f(); }\n"
                         " static int h() { return 7; } }"},
        {"p/Ann.java", "package p; @java.lang.annotation.Retention(java.lang.annotation.RetentionPolicy.RUNTIME)\n"
                       "public @interface Ann { String value() default \"x\"; }"},
    };
    const char* user =
        "import p.*;\n"
        "class A {\n"
        " int f() { Gen g = null; return g.size() + Gen.sum(new int[] { 1 }); }\n"
        " int c() { return Color.RED.code() + Color.values().length; }\n"
        " int i() { return p.Iface.h(); }\n"
        " Object a() { p.Ann x = null; return x; }\n"
        " long again() { Gen g = null; Color c = null; Iface i = null; Ann a = null;\n"
        "  return g.size() + c.code() + i.f() + Gen.BIG + Iface.h() + Color.RED.code(); }\n"
        " int bad = \"x\";\n"
        "}\n";
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* version;
        bool cut;
    } rows[] = {
        {"-target 8", {"-source", "8", "-target", "8", "-Xlint:-options"}, "52.0", false},
        {"javac's default", {}, "61.0", false},
        {"cut short", {}, "61.0", true},
    };
    for (const auto& row : rows) {
        JvmProgram prog;
        rules::writeAll(prog, lib);
        prog.compileWithJavac(row.options);
        if (HasFatalFailure()) return;
        for (const auto& [path, text] : lib) fs::remove(prog.src() / path);
        if (row.cut) {
            for (const char* name : {"Gen", "Color", "Iface", "Ann"}) {
                fs::path f = prog.dir() / "javac" / "p" / (std::string(name) + ".class");
                fs::resize_file(f, fs::file_size(f) / 2);
            }
        }
        std::string out;
        EXPECT_EQ(compileAgainst(prog, "javac", user, out), 1) << row.name;
        std::string v = std::string("; class file has wrong version ") + row.version;
        EXPECT_EQ(toolErrors(out), "302 cannot access class Gen" + v + " @3\n"
                                   "302 cannot access class Color" + v + " @4\n"
                                   "302 cannot access class p.Iface" + v + " @5\n"
                                   "302 cannot access class Ann" + v + " @6\n"
                                   "354 incompatible types; found: java.lang.String, required: int @9\n")
            << row.name << "\n" << out;
    }
}

// The Exceptions attribute lists a throws clause in its written order, as
// reflection reports it: for methods, constructors and interface methods,
// a repeated type once.
TEST_F(ClassFileRulesTest, ThrowsClausesKeepTheirOrder) {
    check(rules::SourceRuns{
        "methods, a constructor and an interface method",
        "import java.io.*;\n"
        "interface I { void f() throws CloneNotSupportedException, IOException, Error; }\n"
        "public class A { A() throws Exception, Error { }\n"
        " void m() throws IOException, RuntimeException, InterruptedException, IOException, Error { }\n"
        " static String names(Class[] cs) { String s = \"\"; for (int i = 0; i < cs.length; i++) s += cs[i].getName() + \" \"; return s; }\n"
        " public static void main(String[] a) throws Exception { Class[] none = new Class[0];\n"
        "  System.out.println(names(A.class.getDeclaredMethod(\"m\", none).getExceptionTypes()));\n"
        "  System.out.println(names(A.class.getDeclaredConstructor(none).getExceptionTypes()));\n"
        "  System.out.println(names(I.class.getDeclaredMethod(\"f\", none).getExceptionTypes())); } }",
        "java.io.IOException java.lang.RuntimeException java.lang.InterruptedException java.lang.Error \n"
        "java.lang.Exception java.lang.Error \n"
        "java.lang.CloneNotSupportedException java.io.IOException java.lang.Error \n"});
}

// A strictfp class marks its methods and constructors strict, and those of
// its nested classes, but not an abstract method (no code; a class file may
// not mark one so), nor an interface's.
TEST_F(ClassFileRulesTest, StrictfpMarksOnlyMethodsWithCode) {
    check(rules::SourceRuns{
        "abstract, native and concrete methods, a member interface",
        "import java.lang.reflect.*;\n"
        "public strictfp abstract class A { A() { } abstract void a(); native void n(); void m() { }\n"
        " interface I { void i(); } static abstract class N { abstract void b(); void c() { } }\n"
        " static String mods(Class c, String name) throws Exception {\n"
        "  return Modifier.toString(c.getDeclaredMethod(name, new Class[0]).getModifiers()) + \"; \"; }\n"
        " public static void main(String[] x) throws Exception {\n"
        "  System.out.println(mods(A.class, \"a\") + mods(A.class, \"n\") + mods(A.class, \"m\") + mods(I.class, \"i\")\n"
        "   + mods(N.class, \"b\") + mods(N.class, \"c\")\n"
        "   + Modifier.toString(A.class.getDeclaredConstructor(new Class[0]).getModifiers())); } }",
        "abstract; native strictfp; strictfp; public abstract; abstract; strictfp; strictfp\n"});
}

}  // namespace
}  // namespace compiler::test
