// Rules of programs of several compilation units: the same sources named in
// another order, or compiled over two runs (the second against the first's
// class files, with the sources on the class path), must get the same
// verdict and byte-identical class files, and run (with -Xverify:all) alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

namespace fs = std::filesystem;
using rules::Files;

class CompilationUnitRulesTest : public rules::RuleTableTest {};

// Every class file below `root`, by its path relative to it.
std::map<std::string, std::string> classFiles(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.path().extension() != ".class") continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

struct SplitRuns {
    const char* name;
    Files files;                     // class A with a main method among them
    std::vector<std::string> first;  // the first run; the rest, in the order written, the second
    const char* output;
};

// Compiled jointly in the order written and in the reverse order, and over
// two runs; every build must be the same, byte for byte, and print `output`.
void checkRow(const SplitRuns& c) {
    JvmProgram prog;
    rules::writeAll(prog, c.files);
    std::vector<std::string> order, rest;
    for (const auto& [path, text] : c.files) {
        order.push_back(path);
        bool inFirst = false;
        for (const std::string& f : c.first) inFirst = inFirst || f == path;
        if (!inFirst) rest.push_back(path);
    }
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out, {}, order), 0) << c.name << "\n" << out;
    std::string printed;
    EXPECT_EQ(prog.run("ours", "A", printed), 0) << c.name << "\n" << printed;
    EXPECT_EQ(printed, c.output) << c.name;
    const auto joint = classFiles(prog.dir() / "ours");

    std::string reversed = (prog.dir() / "reversed").string();
    ASSERT_EQ(prog.compileWithOurs(out, {"-d", reversed}, {order.rbegin(), order.rend()}), 0) << c.name << "\n" << out;
    EXPECT_TRUE(classFiles(reversed) == joint) << c.name << ": the reverse order wrote other class files";

    std::string split = (prog.dir() / "split").string();
    ASSERT_EQ(prog.compileWithOurs(out, {"-d", split}, c.first), 0) << c.name << "\n" << out;
    std::string path = split + ":" + prog.src().string();
    ASSERT_EQ(prog.compileWithOurs(out, {"-d", split, "-classpath", path}, rest), 0) << c.name << "\n" << out;
    EXPECT_TRUE(classFiles(split) == joint) << c.name << ": two runs wrote other class files";
}

// A class read from a class file of the first run may extend a source class
// of the second that is not entered yet when a member class is named through
// the class file's class: the source superclass's own supertypes are entered
// first (this compile failed an internal check).
TEST_F(CompilationUnitRulesTest, TheSecondOfTwoRunsGivesTheSameClassFiles) {
    const char* de = "package q; public class De { public int a() { return 1; }\n"
                     " public String toString() { return \"De\" + a(); } }";
    const char* cd = "package p; public class Cd extends q.De { public static class I {\n"
                     " public int v() { return 7; } } }";
    const char* ef = "package q; public class Ef { static class E extends p.Cd.I { }\n"
                     " public static int go() { return new E().v() + new p.Cd().a(); } }";
    const char* main = "public class A { public static void main(String[] a) {\n"
                       " System.out.println(q.Ef.go() + \" \" + new p.Cd()); } }";
    const SplitRuns rows[] = {
        {"a source superclass of a class file", {{"q/Ef.java", ef}, {"q/De.java", de}, {"p/Cd.java", cd}, {"A.java", main}},
         {"p/Cd.java"}, "8 De1\n"},
        {"a chain of two source superclasses",
         {{"q/Ef.java", ef},
          {"q/De.java", "package q; public class De extends Dz { public int a() { return 1 + b(); }\n"
                        " public String toString() { return \"De\" + a(); } }"},
          {"q/Dz.java", "package q; public class Dz { protected int b() { return 2; } }"},
          {"p/Cd.java", cd},
          {"A.java", main}},
         {"p/Cd.java"}, "10 De3\n"},
        {"the member named by an import",
         {{"q/Ef.java", "package q; import p.Cd.I; public class Ef { static class E extends I { }\n"
                        " public static int go() { return new E().v() + new p.Cd().a(); } }"},
          {"q/De.java", de},
          {"p/Cd.java", cd},
          {"A.java", main}},
         {"p/Cd.java"}, "8 De1\n"},
    };
    for (const auto& row : rows) checkRow(row);
}

// An abstract class entered while its superclass's members are being entered
// (a member class of the superclass extends one of its member classes) waits
// for the superclass's interface stubs: it makes none of its own for them,
// as when the superclass comes first.
TEST_F(CompilationUnitRulesTest, InterfaceStubsDoNotDependOnTheOrderOfTheUnits) {
    const SplitRuns rows[] = {
        {"a member class of the superclass extends one of the subclass",
         {{"p/Fg.java", "package p; public abstract class Fg implements Bc { public static class M extends Gh.N { } }"},
          {"A.java", "public class A { public static void main(String[] a) { p.Gh g = new p.De();\n"
                     " System.out.println(g.rt() + \" \" + new p.Fg.M().getClass().getName()); } }"},
          {"p/Gh.java", "package p; public abstract class Gh extends Fg implements Bc { public static class N { } }"},
          {"p/Bc.java", "package p; public interface Bc { int rt(); }"},
          {"p/De.java", "package p; public class De extends Gh { public int rt() { return 4; } }"}},
         {"p/Bc.java"}, "4 p.Fg$M\n"},
    };
    for (const auto& row : rows) checkRow(row);
}

// A unit whose package is not its directory's, named on the command line, is
// read a second time through the class path while its class is entered: the
// class is entered once per reading, one inside the other (this crashed).
TEST_F(CompilationUnitRulesTest, AClassEnteredInsideItsOwnEnteringIsReportedOnce) {
    const rules::FilesReject rows[] = {
        {"a unit of package p in directory q",
         {{"q/Bc.java", "package p;\npublic class Bc {\n    public static class M extends De.N { }\n}"},
          {"p/De.java", "package p;\nimport q.Bc;\npublic abstract class De extends Bc { public static class N { } }"}},
         "302 cannot access class Bc; file q/Bc.class not found @2\n"},
    };
    for (const auto& row : rows) check(row);
}

// A cycle through the qualifier of a supertype across two units is one
// error, reported by the class whose supertypes are entered first, in either
// order (this compile failed an internal check).
TEST_F(CompilationUnitRulesTest, ACycleThroughAQualifierIsOneError) {
    const char* cd = "package q; public class Cd extends De {\n public static class W { } }";
    const char* de = "package q; public class De extends Cd.W { }";
    const rules::FilesReject rows[] = {
        {"the outer class first", {{"q/Cd.java", cd}, {"q/De.java", de}},
         "362 cyclic inheritance involving class q.Cd @1\n"},
        {"the subclass of the member first", {{"q/De.java", de}, {"q/Cd.java", cd}},
         "362 cyclic inheritance involving class q.De @1\n"},
        {"one unit", {{"q/Cd.java", "package q; public class Cd extends De {\n public static class W { } }\n"
                                    "class De extends Cd.W { }"}},
         "362 cyclic inheritance involving class q.Cd @1\n"},
    };
    for (const auto& row : rows) check(row);
}

// A cycle is cut at the class that closes it: the classes below it inherit
// its members, declared and member classes alike, once it is entered, so
// they are looked up without follow-on messages (their member scopes were
// based out of order, and the compiler ended on an internal check).
TEST_F(CompilationUnitRulesTest, ClassesBelowACutCycleInheritTheirMembers) {
    const rules::FilesReject rows[] = {
        {"one unit, methods of the cut class used below it",
         {{"A.java", "class A extends B { static int m() { return 1; } int x = C.m(); }\n"
                     "class C extends A { int u() { return m(); } }\n"
                     "class B extends C { int w() { return m() + new C().u(); } }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"several units, a member class named across the cycle",
         {{"A.java", "class A extends B { int u() { return C.T.v(); } }"},
          {"C.java", "class C extends A { static class T { static int v() { return 1; } } }"},
          {"B.java", "class B extends C { T t; C.T s; int w() { return T.v(); } }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"several packages, a static member class reached as p.C.T.v()",
         {{"p1/A.java", "package p1;\nclass A extends p2.B { int u() { return p1.C.T.v() + p1.C.m(); } }"},
          {"p1/C.java", "package p1;\npublic class C extends p1.A {\n public static int m() { return 1; }\n"
                        " public static class T { public static int v() { return 2; } } }"},
          {"p2/B.java", "package p2;\npublic class B extends p1.C { T t; int w() { return p1.C.T.v() + m(); } }"}},
         "362 cyclic inheritance involving class p1.A @2\n"},
        {"the cycle entered from another class, its members inherited across the cut",
         {{"B.java", "class B extends C { static int m() { return 1; }\n"
                     " static class T { static int v() { return 1; } } int x = A.m(); }"},
          {"C.java", "class C extends A { T t; int u() { return m() + T.v(); } }"},
          {"A.java", "class A extends B { int u() { return C.T.v() + new C().u(); } }"}},
         "362 cyclic inheritance involving class B @1\n"},
        // What the cut class would inherit through the cycle is unknown: a
        // name missing from it, or from a class below it, is no new fault.
        {"one unit, a member class, field and method of the class above the cut named in it",
         {{"A.java", "class A extends B { M m; M.N n; int u() { return f + g() + h; } }\n"
                     "class B extends A { class M { class N {} } int f; int g() { return 1; } static int h; }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"one unit, names reached only through the cut class from below it",
         {{"A.java", "class A extends B { }\n"
                     "class C extends A { M m; M.N n; int u() { return f + g() + new M().k; } }\n"
                     "class B extends C { int f; int g() { return 1; } class M { int k; class N {} } }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"several units, names of the class above the cut used in it and below it",
         {{"A.java", "class A extends B { M m; int u() { return f + g(); } }"},
          {"C.java", "class C extends A { M m; int w() { return g() + f; } }"},
          {"B.java", "class B extends C { class M {} int f; int g() { return 1; } }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"a real fault beside the cycle is still reported, in the cut class and below it",
         {{"A.java", "class A extends B { String s = 1; int u() { return f; } }\n"
                     "class B extends A { int f; }\n"
                     "class C extends A { String t = 2; int v() { return f; } }"}},
         "362 cyclic inheritance involving class A @1\n"
         "354 incompatible types; found: int, required: java.lang.String @1\n"
         "354 incompatible types; found: int, required: java.lang.String @3\n"},
        {"a class that names itself loses nothing by the cut: a name missing from it is reported",
         {{"A.java", "class A extends A { int u() { return nosuch; } }"}},
         "362 cyclic inheritance involving class A @1\n"
         "300 variable nosuch not found in class A @1\n"},
        {"interfaces, a constant of the one above the cut",
         {{"A.java", "interface I extends J { int X = Y; } interface J extends I { int Y = 1; }\n"
                     "class A implements I { int v = X + Y; }"}},
         "362 cyclic inheritance involving interface I @1\n"},
    };
    for (const auto& row : rows) check(row);
}

// A unit read from the class path while a constant of another class is
// evaluated, ahead of that class's attribution, is parsed and entered then,
// once: its messages count (they were dropped, and the compile succeeded).
TEST_F(CompilationUnitRulesTest, AUnitReadForAConstantReportsItsFaults) {
    const struct {
        const char* name;
        const char* ab;  // p/Ab.java, read only for Cd's constant
        const char* expected;
    } rows[] = {
        {"a syntax error", "package p;\npublic class Ab { public static final int KAb = 620 }", "200 ';' expected @2\n"},
        {"an import of a missing package", "package p;\nimport zz.*;\npublic class Ab { public static final int KAb = 620; }",
         "704 cannot access directory zz @2\n"},
        {"a class that extends itself", "package p;\npublic class Ab extends Ab { public static final int KAb = 620; }",
         "362 cyclic inheritance involving class p.Ab @2\n"},
        {"a public class in a file of another name",
         "package p;\npublic class Ab { public static final int KAb = 620; }\npublic class Zz { }",
         "475 class Zz is public; must be declared in a file named Zz.java @3\n"},
    };
    for (const auto& row : rows) {
        JvmProgram prog;
        prog.write("p/De.java", "package p; public class De { public static final int KDe = Cd.KCd + 3; }");
        prog.write("p/Cd.java", "package p; public class Cd { public static final int KCd = Ab.KAb + 1; }");
        prog.write("p/Ab.java", row.ab);
        std::string out;
        int status = prog.compileWithOurs(out, {}, {"p/De.java"});
        EXPECT_EQ(toolErrors(out), row.expected) << row.name << "\n" << out;
        EXPECT_EQ(status, 1) << row.name;
    }
}

}  // namespace
}  // namespace compiler::test
