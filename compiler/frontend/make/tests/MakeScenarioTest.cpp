// The make engine over real source trees: what each change recompiles, and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "compiler/frontend/make/tests/MakeTestSupport.h"

namespace compiler::maketest {
namespace {

using Names = std::vector<std::string>;

std::string joined(const Names& v) {
    std::string r;
    for (const auto& s : v) r += (r.empty() ? "" : ", ") + s;
    return r;
}


// One change to the tree and what the next make must do about it.
struct Step {
    const char* name;
    std::function<void(SourceTree&)> change;
    MakeOptions options;
    // Sources compiled: exactly these when `exact`, else at least these.
    std::vector<std::string> compiled;
    bool exact;
    // Sources that must not be compiled.
    std::vector<std::string> notCompiled;
    // Each text must appear in one compile question ("<file>: <reason>").
    std::vector<std::string> reasons;
    bool errors;
    std::vector<int32_t> messages;
    // Checks on the tree afterwards.
    std::function<void(SourceTree&, const MakeResult&)> check;
};

bool asked(const MakeResult& r, const std::string& text) {
    return std::any_of(r.asked.begin(), r.asked.end(), [&](const std::string& q) { return q.find(text) != std::string::npos; });
}

MakeOptions packagesOnly(std::vector<std::string> packages, bool sync) {
    MakeOptions o;
    o.packages = std::move(packages);
    o.sync = sync;
    return o;
}

MakeOptions onlyRoots(std::vector<std::string> sources) {
    MakeOptions o;
    o.sources = std::move(sources);
    return o;
}

MakeOptions refusing() {
    MakeOptions o;
    o.refuseFrom = 0;
    return o;
}

TEST(MakeScenarios, EachChangeRecompilesWhatDependsOnIt) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    const std::string B_f = "package p; public class B { public int f() { return 2; } public int g() { return 3; } }\n";
    std::vector<Step> steps = {
        {"first build",
         [](SourceTree& t) {
             t.write("p/K.java", "package p; public class K { public static final int X = 1; }\n");
             t.write("p/C.java", "package p; public class C { public int get() { return K.X; } }\n");
             t.write("p/B.java", "package p; public class B { public int f() { return 2; } public int g() { return 3; } }\n");
             t.write("p/A.java", "package p; public class A { public int run() { return new B().f(); } }\n");
             t.write("p/Sub.java", "package p; public class Sub extends B { }\n");
             // A try with only a finally clause: the dependency scan must accept it.
             t.write("p/Leaf.java", "package p; public class Leaf { int f() { try { return 1; } finally { } } }\n");
             t.write("p/M1.java", "package p; public class M1 { } class M { int v() { return 1; } }\n");
             t.write("q/Z.java", "package q; public class Z { }\n");
             t.write("lib/L.java", "package lib; public class L { public static int v() { return 1; } }\n");
             t.write("p/U.java", "package p; public class U { int u() { return lib.L.v(); } }\n");
         },
         {}, {"A.java", "B.java", "C.java", "K.java", "L.java", "Leaf.java", "M1.java", "Sub.java", "U.java", "Z.java"}, true, {},
         {"A.java: class p.A not found on classpath", "Z.java: class q.Z not found on classpath"}, false, {}, nullptr},
        // Named sources take their package's record of the same stamp: none is parsed.
        {"nothing changed", nullptr, {}, {}, true, {}, {}, false, {},
         [](SourceTree&, const MakeResult& r) { EXPECT_EQ(r.parses, 0); }},
        {"leaf source touched", [](SourceTree& t) { t.touch("p/Leaf.java"); }, {}, {"Leaf.java"}, true, {},
         {"Leaf.java: date of source " + (tree.src() / "p/Leaf.java").string() + " has changed"}, false, {},
         [](SourceTree&, const MakeResult& r) { EXPECT_EQ(r.parses, 1); }},
        // lib is no root here: its dependency file says stable, so the first
        // changed class marks it unstable and the make restarts once.
        {"source of a stable package touched", [](SourceTree& t) { t.touch("lib/L.java"); }, onlyRoots({"p/U.java"}),
         {"L.java"}, true, {}, {"L.java: date of source"}, false, {906}, nullptr},
        {"used source touched, same text", [](SourceTree& t) { t.touch("p/B.java"); }, {}, {"B.java"}, true, {},
         {"B.java: date of source"}, false, {}, nullptr},
        {"method body changed",
         [](SourceTree& t) {
             t.write("p/B.java", "package p; public class B { public int f() { return 5; } public int g() { return 3; } }\n");
         },
         {}, {"B.java"}, true, {}, {}, false, {}, nullptr},
        {"constant changed",
         [](SourceTree& t) { t.write("p/K.java", "package p; public class K { public static final int X = 2; }\n"); },
         {}, {"C.java", "K.java"}, true, {}, {"C.java: p.K.X referenced by class p.C has changed"}, false, {}, nullptr},
        {"superclass gains a field",
         [](SourceTree& t) {
             t.write("p/B.java",
                     "package p; public class B { public int h; public int f() { return 5; } public int g() { return 3; } }\n");
         },
         {}, {"B.java", "Sub.java"}, true, {"A.java"}, {"Sub.java: superclass p.B of class p.Sub has changed"}, false, {},
         nullptr},
        {"used method removed",
         [](SourceTree& t) { t.write("p/B.java", "package p; public class B { public int h; public int g() { return 3; } }\n"); },
         {}, {"A.java", "B.java"}, false, {}, {"A.java: p.B.f referenced by class p.A has changed"}, true, {}, nullptr},
        {"method restored", [&](SourceTree& t) { t.write("p/B.java", B_f); }, {}, {"A.java", "B.java"}, false, {},
         {"A.java: superclass java.lang.Object of class p.A has changed"}, false, {}, nullptr},
        {"class moved between files",
         [](SourceTree& t) {
             t.write("p/M1.java", "package p; public class M1 { }\n");
             t.write("p/M2.java", "package p; public class M2 { } class M { int v() { return 1; } }\n");
         },
         {}, {"M1.java", "M2.java"}, true, {}, {"M2.java: name of source " + (tree.src() / "p/M2.java").string()}, false,
         {}, nullptr},
        {"package source deleted, no sync", [](SourceTree& t) { t.remove("q/Z.java"); }, packagesOnly({"q"}, false), {},
         true, {}, {}, false, {913},
         [](SourceTree& t, const MakeResult&) { EXPECT_TRUE(std::filesystem::exists(t.out() / "q" / "Z.class")); }},
        {"package source deleted, sync", nullptr, packagesOnly({"q"}, true), {}, true, {}, {}, false, {907},
         [](SourceTree& t, const MakeResult&) { EXPECT_FALSE(std::filesystem::exists(t.out() / "q" / "Z.class")); }},
        {"package of its own added",
         [](SourceTree& t) { t.write("r/R.java", "package r; public class R { static class N { } }\n"); }, {},
         {"R.java"}, true, {}, {}, false, {}, nullptr},
        // A make of the other sources reaches no class of r: -sync still
        // removes r's class files, as a build into a fresh directory has
        // none; a class file in a directory of no package made here stays.
        {"last source of a package deleted, sync",
         [](SourceTree& t) {
             t.remove("r/R.java");
             std::filesystem::create_directories(t.out() / "x");
             std::filesystem::copy_file(t.out() / "p" / "Leaf.class", t.out() / "x" / "Leaf.class");
         },
         [] {
             MakeOptions o;
             o.sync = true;
             return o;
         }(),
         {}, true, {}, {}, false, {},
         [](SourceTree& t, const MakeResult&) {
             EXPECT_FALSE(std::filesystem::exists(t.out() / "r" / "R.class"));
             EXPECT_FALSE(std::filesystem::exists(t.out() / "r" / "R$N.class"));
             EXPECT_TRUE(std::filesystem::exists(t.out() / "x" / "Leaf.class"));
         }},
        {"mutual dependencies",
         [](SourceTree& t) {
             t.write("p/X.java", "package p; public class X { Y y; int a() { return y.b(); } int c() { return 1; } }\n");
             t.write("p/Y.java", "package p; public class Y { X x; int b() { return x.c(); } }\n");
         },
         {}, {"X.java", "Y.java"}, true, {}, {}, false, {},
         [](SourceTree&, const MakeResult& r) {
             EXPECT_EQ(r.batches.size(), 1u);
             EXPECT_EQ(r.also.size(), 1u);
         }},
        {"cancelled by the host",
         [](SourceTree& t) {
             t.touch("p/Leaf.java");
             t.touch("p/K.java");
         },
         refusing(), {}, true, {}, {}, false, {},
         [](SourceTree&, const MakeResult& r) { EXPECT_EQ(r.asked.size(), 1u); }},
        {"after the cancel", nullptr, {}, {"K.java", "Leaf.java"}, true, {"C.java"}, {}, false, {}, nullptr},
        {"anonymous classes",
         [](SourceTree& t) {
             t.write("p/An.java", "package p; public class An { Object a = new Object() { }; Object b = new Object() { }; }\n");
         },
         {}, {"An.java"}, true, {}, {}, false, {}, nullptr},
        // The record of the source lists An$2; a compile of the file that
        // gives no An$2 drops it instead of compiling the file again for it.
        {"an anonymous class removed within the stamp, rebuild",
         [](SourceTree& t) {
             auto at = std::filesystem::last_write_time(t.src() / "p/An.java");
             t.write("p/An.java", "package p; public class An { Object a = new Object() { }; }\n");
             std::filesystem::last_write_time(t.src() / "p/An.java", at);
         },
         [] {
             MakeOptions o;
             o.rebuild = true;
             return o;
         }(),
         {"An.java"}, false, {}, {}, false, {},
         [](SourceTree&, const MakeResult& r) {
             const std::vector<std::string> compiled = r.compiled();
             EXPECT_EQ(std::count(compiled.begin(), compiled.end(), std::string("An.java")), 1);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.change) step.change(tree);
        MakeResult r = tree.make(step.options);
        std::string detail = "compiled: " + joined(r.compiled()) + "\nasked: " + joined(r.asked);
        for (const Reported& m : r.messages) detail += "\n#" + std::to_string(m.number) + " " + m.text;
        const std::vector<std::string> compiled = r.compiled();
        auto wasCompiled = [&](const std::string& s) { return std::count(compiled.begin(), compiled.end(), s) != 0; };
        if (step.exact) {
            EXPECT_EQ(compiled, step.compiled) << detail;
        } else {
            for (const std::string& s : step.compiled) {
                EXPECT_TRUE(wasCompiled(s)) << s << "\n" << detail;
            }
        }
        for (const std::string& s : step.notCompiled) {
            EXPECT_FALSE(wasCompiled(s)) << s << "\n" << detail;
        }
        for (const std::string& reason : step.reasons) EXPECT_TRUE(asked(r, reason)) << reason << "\n" << detail;
        EXPECT_EQ(r.errors > 0, step.errors) << detail;
        for (int32_t n : step.messages) EXPECT_TRUE(r.has(n)) << n << "\n" << detail;
        if (step.check) step.check(tree, r);
    }
}

// A source named through a linked directory, and a source file that is a
// link, are the sources they lead to: each class is defined once and
// compiled once, and the next make has nothing to do.
TEST(MakePaths, SourcesReachedThroughLinksAreTheFilesTheyLeadTo) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.write("p/A.java", "package p; public class A { B b; }\n");
    tree.write("p/B.java", "package p; public class B { }\n");
    fs::create_directory_symlink(tree.src(), tree.root() / "alias");
    fs::create_symlink("A.java", tree.src() / "p" / "Same.java");
    MakeOptions options;
    options.sources = {"p/B.java", "p/Same.java"};
    options.extraRoots = {(tree.root() / "alias" / "p" / "A.java").string()};
    MakeResult r = tree.make(options);
    std::string detail;
    for (const Reported& m : r.messages) detail += "\n#" + std::to_string(m.number) + " " + m.text;
    EXPECT_EQ(r.errors, 0) << detail;
    EXPECT_FALSE(r.has(482)) << detail;
    // The linked directory resolves to the source path: no warning that a
    // source lies outside it.
    EXPECT_FALSE(r.has(908)) << detail;
    EXPECT_EQ(r.compiled(), (Names{"A.java", "B.java"})) << detail;
    EXPECT_TRUE(tree.make(options).compiled().empty());
}

// The classes a make records as used go into the pool after the class file
// is written: the make writes the class file a plain compile writes, which
// names a local's type nowhere but in its debugging table. (That the user
// is still compiled when the type goes is a row of the edit table.)
TEST(MakeOutput, ALocalsTypeIsNotNamedInTheClassFile) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.write("p/A.java", "package p; public class A { }\n");
    tree.write("q/U.java", "package q; public class U { int g() { p.A a = null; p.A[] b = null; return 1; } }\n");
    ASSERT_EQ(tree.make().errors, 0);
    std::ifstream in(tree.out() / "q" / "U.class", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("p/A"), std::string::npos);
}

// A class read in an earlier compile of the make (for Main) inherits from a
// class the make compiles again later: a field reached through it is still
// named through it, as a plain compile names it.
TEST(MakeOutput, AFieldReachedThroughASubclassReadEarlierIsNamedThroughIt) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.write("p1/C4.java", "package p1; public class C4 { public static int f4 = 1; "
                             "public static int g() { return p2.C5.f4 + p3.K.X; } }\n");
    tree.write("p2/C5.java", "package p2; public class C5 extends p1.C4 { }\n");
    tree.write("p3/K.java", "package p3; public class K { public static final int X = 1; }\n");
    tree.write("Main.java", "public class Main { int v = p2.C5.g(); }\n");
    ASSERT_EQ(tree.make().errors, 0);
    tree.write("p3/K.java", "package p3; public class K { public static final int X = 2; }\n");
    tree.write("Main.java", "public class Main { int v = p2.C5.g() + 1; }\n");
    MakeResult r = tree.make();
    ASSERT_EQ(r.errors, 0);
    std::ifstream in(tree.out() / "p1" / "C4.class", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("p2/C5"), std::string::npos);
}

}  // namespace
}  // namespace compiler::maketest

namespace compiler::maketest {
namespace {

// One edit of a built project and what the make after it must do so that the
// result is that of a full build: the sources it must compile, whether the
// compile reports errors (with one message), and what a further make without
// edits does (an error stays until mended, a good state has nothing to do).
struct EditCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;
    // Writes (text) or removes (empty text) sources.
    std::vector<std::pair<std::string, std::string>> edit;
    // Both makes after the first build write their class files with one and
    // the same time as the first build: rewrites that keep their stamp.
    bool sameStamp;
    std::vector<std::string> compiled;
    bool errors;
    int32_t message;
    std::vector<std::string> againCompiled;
    // Class files (below the output directory) the edit leaves without a class.
    std::vector<std::string> absent = {};
    // Edits made before the edit, with a make that fails.
    std::vector<std::pair<std::string, std::string>> failedFirst = {};
    // The sources the edit writes were written within the 2 seconds of the
    // first make (a stamp the clock has not passed yet), and the edit keeps
    // that stamp.
    bool sourcesAtTheClock = false;
};

TEST(MakeEdits, TheMakeAfterAnEditMatchesAFullBuild) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    const std::string A_m = "package p; public class A { public int m() { return 1; } }\n";
    const std::string U_m = "package q; public class U { int g(p.A a) { return a.m(); } }\n";
    const std::string S_In =
        "package p2; public class S { public static class In { public static int v() { return 1; } } int u() { return p0.A.In.v(); } }\n";
    const std::vector<EditCase> cases = {
        {"used class deleted with its source", {{"p/A.java", A_m}, {"q/U.java", U_m}}, {{"p/A.java", ""}}, false,
         {"U.java"}, true, 302, {"U.java"}},
        {"used class deleted with a user in its own package",
         {{"p/A.java", A_m}, {"p/V.java", "package p; class V { A a; }\n"}}, {{"p/A.java", ""}}, false, {"V.java"},
         true, 300, {"V.java"}},
        {"used class deleted, a second user mended", {{"p/A.java", A_m}, {"q/U.java", U_m}},
         {{"p/A.java", ""}, {"q/U.java", "package q; public class U { }\n"}}, false, {"U.java"}, false, 0, {}},
        {"used method removed: the error stays until mended", {{"p/A.java", A_m}, {"q/U.java", U_m}},
         {{"p/A.java", "package p; public class A { }\n"}}, false, {"A.java", "U.java"}, true, 0, {"U.java"}},
        // The user's copy handed over after attributing it precedes its class
        // file here (a nested class, or a batch with the constant's class):
        // the inlined constant must still be recorded as used.
        {"constant used by a class with a nested class",
         {{"p/A.java", "package p; public class A { public static final int X = 1; }\n"},
          {"q/U.java", "package q; public class U { public static class In { } int g() { return p.A.X; } }\n"}},
         {{"p/A.java", "package p; public class A { public static final int X = 2; }\n"}}, false, {"A.java", "U.java"},
         false, 0, {}},
        {"interface constant used by a class with a nested class",
         {{"p/I.java", "package p; public interface I { int X = 1; }\n"},
          {"p/U.java", "package p; class U { static class In { } String g() { return \"\" + I.X + \",\"; } }\n"}},
         {{"p/I.java", "package p; public interface I { int X = 2; }\n"}}, false, {"I.java", "U.java"}, false, 0, {}},
        {"nested class removed", {{"p/A.java", "package p; public class A { public static class In { } }\n"}},
         {{"p/A.java", "package p; public class A { }\n"}}, false, {"A.java"}, false, 0, {}, {"p/A$In.class"}},
        {"nested class removed with a user",
         {{"p/A.java", "package p; public class A { public static class In { public static int v() { return 1; } } }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.A.In.v(); } }\n"}},
         {{"p/A.java", "package p; public class A { }\n"}}, false, {"A.java", "U.java"}, true, 0, {"U.java"},
         {"p/A$In.class"}},
        {"anonymous class removed, the other renumbered",
         {{"p/A.java", "package p; public class A { Object a = new Object() { }; Object b = new Object() { }; }\n"}},
         {{"p/A.java", "package p; public class A { Object b = new Object() { }; }\n"}}, false, {"A.java"}, false, 0,
         {}, {"p/A$2.class"}},
        // Users that convert to a supertype use no member of it.
        {"interface dropped from a class its user converts",
         {{"p/I.java", "package p; public interface I { }\n"}, {"p/C.java", "package p; public class C implements I { }\n"},
          {"q/U.java", "package q; public class U { p.I g(p.C c) { return c; } }\n"}},
         {{"p/C.java", "package p; public class C { }\n"}}, false, {"C.java", "U.java"}, true, 0, {"U.java"}},
        {"interface dropped from the superclass of a class its user converts",
         {{"p/I.java", "package p; public interface I { }\n"}, {"p/A.java", "package p; public class A implements I { }\n"},
          {"p/B.java", "package p; public class B extends A { }\n"},
          {"q/U.java", "package q; public class U { p.I g(p.B b) { return b; } }\n"}},
         {{"p/A.java", "package p; public class A { }\n"}}, false, {"A.java", "B.java", "U.java"}, true, 0, {"U.java"}},
        {"superclass dropped from a class its user converts",
         {{"p/A.java", "package p; public class A { }\n"}, {"p/B.java", "package p; public class B extends A { }\n"},
          {"q/U.java", "package q; public class U { p.A g(p.B b) { return b; } }\n"}},
         {{"p/B.java", "package p; public class B { }\n"}}, false, {"B.java", "U.java"}, true, 0, {"U.java"}},
        // A new class hides a class of its name from code that did not change.
        {"new class of the package hides an import on demand",
         {{"q/Foo.java", "package q; public class Foo { public static int v() { return 1; } }\n"},
          {"p/U.java", "package p; import q.*; public class U { int g() { return Foo.v(); } }\n"}},
         {{"p/Foo.java", "package p; public class Foo { public static int v() { return 2; } }\n"}}, false,
         {"Foo.java", "U.java"}, false, 0, {}},
        {"new member class hides an inherited one",
         {{"p/A.java", "package p; public class A { public static class In { public static int v() { return 1; } } }\n"},
          {"p/B.java", "package p; public class B extends A { }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.B.In.v(); } }\n"}},
         {{"p/B.java", "package p; public class B extends A { public static class In { public static int v() { return 2; } } }\n"}},
         false, {"A.java", "B.java", "U.java"}, false, 0, {}},
        {"new member class of a superclass hides a class of the package",
         {{"p/A.java", "package p; public class A { }\n"},
          {"q/T.java", "package q; public class T { public static int v() { return 1; } }\n"},
          {"q/B.java", "package q; public class B extends p.A { int g() { return T.v(); } }\n"}},
         {{"p/A.java", "package p; public class A { public static class T { public static int v() { return 2; } } }\n"}},
         false, {"A.java", "B.java"}, false, 0, {}},
        // A constant is inlined: the user's class file names neither the
        // class it is reached through nor the one declaring it.
        {"interface constant reached through a class that then hides it",
         {{"p/I.java", "package p; public interface I { int X = 1; }\n"},
          {"p/C.java", "package p; public class C implements I { }\n"},
          {"q/D.java", "package q; public class D { int g() { return p.C.X; } }\n"}},
         {{"p/C.java", "package p; public class C implements I { public static final int X = 2; }\n"}}, false,
         {"C.java", "D.java"}, false, 0, {}},
        {"constant reached through an expression of a subclass, hidden by the class between",
         {{"p/A.java", "package p; public class A { public static final String X = \"a\"; }\n"},
          {"p/B.java", "package p; public class B extends A { }\n"},
          {"p/C.java", "package p; public class C extends B { }\n"},
          {"q/U.java", "package q; public class U { String g(p.C c) { return c.X; } }\n"}},
         {{"p/B.java", "package p; public class B extends A { public static final String X = \"b\"; }\n"}}, false,
         {"B.java", "C.java", "U.java"}, false, 0, {}},
        {"inherited constant hidden by an instance field",
         {{"p/I.java", "package p; public interface I { int X = 1; }\n"},
          {"p/C.java", "package p; public class C implements I { }\n"},
          {"p/D.java", "package p; public class D { static int y = C.X; }\n"}},
         {{"p/C.java", "package p; public class C implements I { int X = 2; }\n"}}, false, {"C.java", "D.java"}, true,
         308, {"D.java"}},
        // A name that was a package is a class once a class of that name is
        // in scope, and a package may not share its name with a class.
        {"new class of the package named like a package its code uses",
         {{"q/A.java", "package q; public class A { public static int v() { return 1; } }\n"},
          {"p/U.java", "package p; public class U { int g() { return q.A.v(); } }\n"}},
         {{"p/q.java", "package p; public class q { }\n"}}, false, {"U.java", "q.java"}, true, 300, {"U.java"}},
        {"new class of a package imported on demand named like a package",
         {{"q/A.java", "package q; public class A { public static int v() { return 1; } }\n"},
          {"r/B.java", "package r; public class B { }\n"},
          {"p/U.java", "package p; import r.*; public class U { int g() { return q.A.v(); } }\n"}},
         {{"r/q.java", "package r; public class q { }\n"}}, false, {"U.java", "q.java"}, true, 300, {"U.java"}},
        {"new class named like a package of the project",
         {{"q/r/A.java", "package q.r; public class A { }\n"}}, {{"q/r.java", "package q; public class r { }\n"}},
         false, {"A.java", "r.java"}, true, 481, {"A.java"}},
        // A class written again was in the user's scope when the user was
        // compiled: no news to it, in this make or the next.
        {"class of an imported package written again, the user's own class of its name used",
         {{"p0/C0.java", "package p0; public class C0 { }\n"},
          {"p1/C0.java", "package p1; public class C0 { public static int v() { return 1; } }\n"},
          {"p1/U.java", "package p1; import p0.*; public class U { int g() { return C0.v(); } }\n"},
          {"p2/W.java", "package p2; public class W { int h(p1.U u) { return 1; } }\n"}},
         {{"p0/C0.java", "package p0; public class C0 { }\n"}}, false, {"C0.java"}, false, 0, {}},
        {"class of a package imported on demand made public, a name the user takes from another import",
         {{"p0/X.java", "package p0; class X { }\n"},
          {"q/X.java", "package q; public class X { public static int v() { return 1; } }\n"},
          {"p1/U.java", "package p1; import p0.*; import q.*; public class U { int g() { return X.v(); } }\n"}},
         {{"p0/X.java", "package p0; public class X { }\n"}}, false, {"U.java", "X.java"}, true, 304, {"U.java"}},
        {"new class of another package leaves the users of its name alone",
         {{"q/Foo.java", "package q; public class Foo { public static int v() { return 1; } }\n"},
          {"p/U.java", "package p; import q.*; public class U { int g() { return Foo.v(); } }\n"},
          {"p/V.java", "package p; public class V { int g() { return q.Foo.v(); } }\n"}},
         {{"r/Foo.java", "package r; public class Foo { public static int v() { return 2; } }\n"}}, false,
         {"Foo.java"}, false, 0, {}},
        {"class of a local's type deleted",
         {{"p/A.java", A_m}, {"q/U.java", "package q; public class U { int g() { p.A a = null; return 1; } }\n"}},
         {{"p/A.java", ""}}, false, {"U.java"}, true, 0, {"U.java"}},
        // A class's print is the same whether the make compiled it or read
        // its class file: a source written again unchanged, compiled against
        // class files of what it inherits, changes no user's record.
        {"class implementing an interface written again unchanged",
         {{"p/I.java", "package p; public interface I { int K = 1; }\n"},
          {"p/C.java", "package p; public class C implements I { }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.C.K; } }\n"}},
         {{"p/C.java", "package p; public class C implements I { }\n"}}, false, {"C.java"}, false, 0, {}},
        {"subclass of a strictfp class written again unchanged",
         {{"p/S.java", "package p; public strictfp class S { public static double d() { return 1; } }\n"},
          {"p/T.java", "package p; public class T extends S { }\n"},
          {"q/U.java", "package q; public class U { double g() { return p.T.d(); } }\n"}},
         {{"p/T.java", "package p; public class T extends S { }\n"}}, false, {"T.java"}, false, 0, {}},
        {"field type changed within one stamp",
         {{"p/A.java", "package p; public class A { public static int f = 1; }\n"},
          {"q/U.java", "package q; public class U { long g() { return p.A.f; } }\n"}},
         {{"p/A.java", "package p; public class A { public static long f = 1; }\n"}}, true, {"A.java", "U.java"},
         false, 0, {}},
        {"constant changed within one stamp",
         {{"p/A.java", "package p; public class A { public static final int X = 1; }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.A.X; } }\n"}},
         {{"p/A.java", "package p; public class A { public static final int X = 2; }\n"}}, true, {"A.java", "U.java"},
         false, 0, {}},
        {"superclass gains a method within one stamp",
         {{"p/A.java", "package p; public class A { }\n"}, {"q/B.java", "package q; public class B extends p.A { }\n"}},
         {{"p/A.java", "package p; public class A { public void m() { } }\n"}}, true, {"A.java", "B.java"}, false, 0,
         {}},
        // A user that names a class without using a member of it (a field's
        // type, a cast, the way to an inherited member class) still relies
        // on its access and kind.
        {"class made non-public, named only as a field's type",
         {{"p/C.java", "package p; public class C { }\n"}, {"q/U.java", "package q; class U { p.C f; }\n"}},
         {{"p/C.java", "package p; class C { }\n"}}, false, {"C.java", "U.java"}, true, 307, {"U.java"}},
        {"class made non-public, named only in a cast",
         {{"p/C.java", "package p; public class C { public static int m() { return 1; } }\n"},
          {"q/U.java", "package q; class U { Object g(Object o) { return (p.C) o; } }\n"}},
         {{"p/C.java", "package p; class C { public static int m() { return 1; } }\n"}}, false, {"C.java", "U.java"},
         true, 307, {"U.java"}},
        {"class named on the way to an inherited member class made non-public",
         {{"p/A.java", "package p; public class A { public static class T { public static int v() { return 2; } } }\n"},
          {"p/C.java", "package p; public class C extends A { }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.C.T.v(); } }\n"}},
         {{"p/C.java", "package p; class C extends A { }\n"}}, false, {"C.java", "U.java"}, true, 307, {"U.java"}},
        {"member class made private, named only as a field's type",
         {{"p/C.java", "package p; public class C { public static class T { } }\n"},
          {"q/U.java", "package q; class U { p.C.T f; }\n"}},
         {{"p/C.java", "package p; public class C { private static class T { } }\n"}}, false, {"C.java", "U.java"},
         true, 0, {"U.java"}},
        // The user's old class file lists the member class as public; read
        // by another compile of the make, it must not make the class public.
        {"member class made non-public, its user's old class file read by another compile",
         {{"p0/B.java", "package p0; public class B { public static class T { public static int v() { return 2; } } }\n"},
          {"p0/C2.java", "package p0; public class C2 { }\n"},
          {"p1/C3.java", "package p1; public class C3 { int u0() { return p0.B.T.v(); } }\n"}},
         {{"p0/B.java", "package p0; public class B { static class T { public static int v() { return 2; } } }\n"},
          {"p0/C2.java", "package p0; public class C2 { Object o() { return new p1.C3(); } }\n"}},
         false, {"B.java", "C2.java", "C3.java"}, true, 307, {"C3.java"}},
        {"member class removed, its user's old class file read by the compile of the class",
         {{"p0/C3.java", "package p0; public class C3 { public static class In { public static int v() { return 2; } } "
                         "int u1() { return B.m(); } }\n"},
          {"p0/C2.java", "package p0; public class C2 { }\n"},
          {"p0/B.java", "package p0; public class B extends C2 { public static int m() { return 1; } "
                        "int u0() { return C3.In.v(); } }\n"}},
         {{"p0/C3.java", "package p0; public class C3 { int u1() { return B.m(); } }\n"},
          {"p0/C2.java", "package p0; public class C2 { public static int m2() { return 1; } }\n"}},
         false, {"B.java", "C2.java", "C3.java"}, true, 300, {"B.java"}, {"p0/C3$In.class"}},
        {"class made final, named in a cast from an interface",
         {{"p/I.java", "package p; public interface I { }\n"}, {"p/C.java", "package p; public class C { }\n"},
          {"q/U.java", "package q; class U { Object g(p.I i) { return (p.C) i; } }\n"}},
         {{"p/C.java", "package p; public final class C { }\n"}}, false, {"C.java", "U.java"}, true, 0, {"U.java"}},
        // A failed make leaves the class's record without a print: the print
        // the user took cannot be told from a change of the supertypes.
        {"superclass dropped after a failed make, an inherited member class named through the class",
         {{"p/S.java", "package p; public class S { public static class In { public static int v() { return 1; } } }\n"},
          {"p/A.java", "package p; public class A extends S { }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.A.In.v(); } }\n"}},
         {{"p/A.java", "package p; public class A { }\n"}}, false, {"A.java", "U.java"}, true, 300, {"U.java"}, {},
         {{"p/A.java", "package p; public class A extends S { int x = Missing.y; }\n"}}},
        // The make that reads A's imports after its compile compiles C
        // again (its class file is gone): the class A no longer gives is
        // still dropped, and -sync removes its file.
        {"nested class removed, a class its user reads compiled after the compile",
         {{"p/A.java", "package p; public class A { public static class In { } int u(q.B o) { return o.m(); } }\n"},
          {"q/B.java", "package q; public class B extends S { public int m() { return 1; } }\n"},
          {"q/S.java", "package q; public class S { int u() { return r.C.In.v(); } }\n"},
          {"r/C.java", "package r; public class C { public static class In { public static int v() { return 1; } } }\n"}},
         {{"r/C.java", "package r; public class C { public static class In { public static int v() { return 1; } } }\n"},
          {"p/A.java", "package p; public class A { int u(q.B o) { return o.m(); } }\n"}},
         false, {"A.java", "C.java", "S.java"}, false, 0, {}, {"p/A$In.class"}, {{"r/C.java", ""}}},
        // Reading A's class file completes S, which is out of date: its
        // compile reads the classes it uses while A is still being read.
        {"superclass deleted and restored, it names a member class of its subclass",
         {{"p2/S.java", S_In}, {"p0/A.java", "package p0; public class A extends p2.S { public static class In { public static int v() { return 2; } } }\n"}},
         {{"p2/S.java", S_In}}, false, {"A.java", "S.java"}, false, 0, {}, {}, {{"p2/S.java", ""}}},
        // The compile of A reads U before the walk reaches it: U's class
        // file names the interface that left its package.
        {"interface moved to another package, a class read by a compile implements it",
         {{"a/A.java", "package a; import b.*; import c.*; public class A implements I { int u() { return U.K; } }\n"},
          {"a/U.java", "package a; import b.*; import c.*; public class U implements I { public static final int K = 1; }\n"},
          {"b/I.java", "package b; public interface I { int X = 2; }\n"}, {"c/Z.java", "package c; public class Z { }\n"}},
         {{"b/I.java", ""}, {"c/I.java", "package c; public interface I { int X = 2; }\n"}}, false,
         {"A.java", "I.java", "U.java"}, false, 0, {}, {"b/I.class"}},
        // The failed make leaves U's record without its supertypes.
        {"interface moved after a failed make, a class read by a compile implements it",
         {{"a/A.java", "package a; import b.*; import c.*; public class A implements I { int u() { return U.K; } }\n"},
          {"a/U.java", "package a; import b.*; import c.*; public class U implements I { public static final int K = 1; int v() { return M.y(); } }\n"},
          {"a/M.java", "package a; class M { static int y() { return 1; } }\n"},
          {"b/I.java", "package b; public interface I { int X = 2; }\n"}, {"c/Z.java", "package c; public class Z { }\n"}},
         {{"b/I.java", ""}, {"c/I.java", "package c; public interface I { int X = 2; }\n"},
          {"a/M.java", "package a; class M { static int y() { return 1; } }\n"}},
         false, {"A.java", "I.java", "M.java", "U.java"}, false, 0, {}, {"b/I.class"}, {{"a/M.java", ""}}},
        {"interface gains a method within one stamp",
         {{"p/I.java", "package p; public interface I { }\n"},
          {"q/C.java", "package q; public abstract class C implements p.I { }\n"}},
         {{"p/I.java", "package p; public interface I { void m(); }\n"}}, true, {"C.java", "I.java"}, false, 0, {}},
        // Code that names a class only where no instruction needs it.
        {"interface a user casts null to loses public",
         {{"p/I.java", "package p; public interface I { }\n"},
          {"q/U.java", "package q; public class U { int g() { return ((p.I) null).hashCode(); } }\n"}},
         {{"p/I.java", "package p; interface I { }\n"}}, false, {"I.java", "U.java"}, true, 307, {"U.java"}},
        {"class of a local without a value loses public",
         {{"p/C.java", "package p; public class C { }\n"}, {"q/U.java", "package q; public class U { void g() { p.C c; } }\n"}},
         {{"p/C.java", "package p; class C { }\n"}}, false, {"C.java", "U.java"}, true, 307, {"U.java"}},
        // The compile of the source must not find the old class file.
        {"class its source no longer declares, used by a class of that source",
         {{"p/A.java", "package p; public class A { public static final int X = 1; } class B { int g() { return A.X; } }\n"}},
         {{"p/A.java", "package p; class B { int g() { return A.X; } }\n"}}, false, {"A.java"}, true, 300, {"A.java"},
         {"p/A.class"}},
        // A source whose stamp the clock has not passed is compiled again by
        // each make until it has: a rewrite within its stamp is not lost.
        {"constant rewritten within the 2 seconds of the make",
         {{"p/K.java", "package p; public class K { public static final int X = 1; }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.K.X; } }\n"}},
         {{"p/K.java", "package p; public class K { public static final int X = 2; }\n"}}, false,
         {"K.java", "U.java"}, false, 0, {"K.java"}, {}, {}, true},
        {"class loses public within the 2 seconds of the make",
         {{"p/C.java", "package p; public class C { }\n"}, {"q/U.java", "package q; public class U { p.C c; }\n"}},
         {{"p/C.java", "package p; class C { }\n"}}, false, {"C.java", "U.java"}, true, 307, {"C.java", "U.java"}, {},
         {}, true},
        {"class moved to another file within the 2 seconds of the make",
         {{"p/A.java", "package p; public class A { } class M { int v() { return 1; } }\n"},
          {"p/U.java", "package p; class U { int g() { return new M().v(); } }\n"}},
         {{"p/A.java", "package p; public class A { }\n"}, {"p/B.java", "package p; class B { } class M { int v() { return 2; } }\n"}},
         false, {"A.java", "B.java"}, false, 0, {"A.java", "B.java"}, {}, {}, true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        SourceTree tree;
        for (const auto& [rel, text] : c.before) {
            auto edited = [&rel = rel](const auto& e) { return e.first == rel; };
            tree.sourcesAtTheClock(c.sourcesAtTheClock && std::any_of(c.edit.begin(), c.edit.end(), edited));
            tree.write(rel, text);
        }
        tree.sourcesAtTheClock(c.sourcesAtTheClock);
        MakeOptions options;
        options.sync = true;
        if (c.sameStamp) options.classTime = 1577800000;
        MakeResult first = tree.make(options);
        ASSERT_EQ(first.errors, 0);
        if (!c.failedFirst.empty()) {
            for (const auto& [rel, text] : c.failedFirst) {
                if (text.empty())
                    tree.remove(rel);
                else
                    tree.write(rel, text);
            }
            ASSERT_GT(tree.make(options).errors, 0);
        }
        for (const auto& [rel, text] : c.edit) {
            if (text.empty())
                tree.remove(rel);
            else
                tree.write(rel, text);
        }
        MakeResult r = tree.make(options);
        std::string detail = "compiled: " + joined(r.compiled()) + "\nasked: " + joined(r.asked);
        for (const Reported& m : r.messages) detail += "\n#" + std::to_string(m.number) + " " + m.text;
        EXPECT_EQ(r.compiled(), c.compiled) << detail;
        EXPECT_EQ(r.errors > 0, c.errors) << detail;
        if (c.message != 0) EXPECT_TRUE(r.has(c.message)) << detail;
        for (const std::string& f : c.absent) EXPECT_FALSE(std::filesystem::exists(tree.out() / f)) << f;
        MakeResult again = tree.make(options);
        EXPECT_EQ(again.compiled(), c.againCompiled) << "again: " << joined(again.compiled());
        EXPECT_EQ(again.errors > 0, c.errors);
    }
}

// A change made by a make of some sources only, which did not check the
// users of what it wrote: the next make of the whole project still finds
// them from the records and compiles them.
struct LaterCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;
    std::vector<std::pair<std::string, std::string>> edit;
    // The roots of the make after the edit, and what it compiles.
    std::vector<std::string> roots;
    std::vector<std::string> compiled;
    bool sameStamp;
    // What the make of every source compiles next, and whether with errors.
    std::vector<std::string> laterCompiled;
    bool errors;
    // Whether the make of some sources reports errors.
    bool someErrors = false;
    // The makes run without -sync: class files no source gives stay.
    bool keepOrphans = false;
};

TEST(MakeEdits, AChangeMadeByAMakeOfOtherSourcesReachesItsUsersLater) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    const std::string Foo = "package q; public class Foo { public static int v() { return 1; } }\n";
    const std::string A_T = "package p; public class A { public static class T { public static int v() { return 2; } } }\n";
    const std::vector<LaterCase> cases = {
        {"new class of the user's package hides an import on demand",
         {{"q/Foo.java", Foo}, {"p/U.java", "package p; import q.*; public class U { int g() { return Foo.v(); } }\n"}},
         {{"p/Foo.java", "package p; public class Foo { public static int v() { return 2; } }\n"}}, {"p/Foo.java"},
         {"Foo.java"}, false, {"U.java"}, false},
        {"new class of a package imported on demand makes a name ambiguous",
         {{"q/Foo.java", Foo},
          {"r/B.java", "package r; public class B { }\n"},
          {"p/U.java", "package p; import q.*; import r.*; public class U { int g() { return Foo.v(); } }\n"}},
         {{"r/Foo.java", "package r; public class Foo { public static int v() { return 2; } }\n"}}, {"r/Foo.java"},
         {"Foo.java"}, false, {"U.java"}, true},
        {"field type changed within one stamp",
         {{"q/A.java", "package q; public class A { public static int f = 1; }\n"},
          {"p/U.java", "package p; public class U { long g() { return q.A.f; } }\n"}},
         {{"q/A.java", "package q; public class A { public static long f = 1; }\n"}}, {"q/A.java"}, {"A.java"}, true,
         {"U.java"}, false},
        // A member class a superclass gains is inherited: it comes before
        // the classes of the user's package, its imports and its enclosing
        // classes' members, also when the user named it through a subclass.
        {"superclass gains a member class named like a class of the user's package",
         {{"p/A.java", "package p; public class A { }\n"},
          {"q/T.java", "package q; public class T { public static int v() { return 1; } }\n"},
          {"q/B.java", "package q; public class B extends p.A { int g() { return T.v(); } }\n"}},
         {{"p/A.java", A_T}}, {"p/A.java"}, {"A.java"}, false, {"B.java"}, false},
        {"superclass gains a member class named like a single-type import",
         {{"p/A.java", "package p; public class A { }\n"},
          {"r/T.java", "package r; public class T { public static int v() { return 1; } }\n"},
          {"q/B.java", "package q; import r.T; public class B extends p.A { int g() { return T.v(); } }\n"}},
         {{"p/A.java", A_T}}, {"p/A.java"}, {"A.java"}, false, {"B.java"}, false},
        {"superclass of a nested class gains a member class named like one of the enclosing class",
         {{"p/A.java", "package p; public class A { }\n"},
          {"q/O.java", "package q; public class O { static class T { static int v() { return 1; } } "
                       "static class B extends p.A { int g() { return T.v(); } } }\n"}},
         {{"p/A.java", A_T}}, {"p/A.java"}, {"A.java"}, false, {"O.java"}, true},
        {"class between gains a member class the user names through a subclass",
         {{"p/A.java", "package p; public class A { public static class In { public static int v() { return 1; } } }\n"},
          {"p/B.java", "package p; public class B extends A { }\n"},
          {"p/C.java", "package p; public class C extends B { }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.C.In.v(); } }\n"}},
         {{"p/B.java", "package p; public class B extends A { public static class In { public static int v() { return 2; } } }\n"}},
         {"p/B.java"}, {"A.java", "B.java"}, false, {"U.java"}, false},
        {"class named on the way to an inherited member class made non-public by a make of it alone",
         {{"p/A.java", A_T}, {"p/C.java", "package p; public class C extends A { }\n"},
          {"q/U.java", "package q; public class U { int g() { return p.C.T.v(); } }\n"}},
         {{"p/C.java", "package p; class C extends A { }\n"}}, {"p/C.java"}, {"C.java"}, false, {"U.java"}, true},
        // The make of the package the class left fails; the class files of
        // its users stay and name the class that is gone.
        {"class moved to another package, its old package made",
         {{"p0/C6.java", "package p0; public class C6 { public static int v() { return 1; } }\n"},
          {"p0/C0.java", "package p0; public class C0 { public static int g() { return p0.C6.v(); } }\n"},
          {"Main.java", "public class Main { int h() { return p0.C0.g(); } }\n"}},
         {{"p0/C6.java", ""},
          {"p2/C6.java", "package p2; public class C6 { public static int v() { return p0.C0.g(); } }\n"},
          {"Main.java", "public class Main { int h() { return p2.C6.v(); } }\n"}},
         {"p0/C0.java"}, {"C0.java"}, false, {"C0.java", "C6.java", "Main.java"}, true, true},
        // Users rely on the supertypes of what they use without a member.
        {"interface dropped from a class its user converts",
         {{"p/I.java", "package p; public interface I { }\n"}, {"p/C.java", "package p; public class C implements I { }\n"},
          {"q/U.java", "package q; public class U { p.I g(p.C c) { return c; } }\n"}},
         {{"p/C.java", "package p; public class C { }\n"}}, {"p/C.java"}, {"C.java"}, false, {"U.java"}, true},
        {"thrown class no longer below the class its user catches",
         {{"p/E.java", "package p; public class E extends Exception { }\n"},
          {"p/F.java", "package p; public class F extends E { }\n"},
          {"p/C.java", "package p; public class C { public static void m() throws F { } }\n"},
          {"q/U.java", "package q; public class U { void g() { try { p.C.m(); } catch (p.E e) { } } }\n"}},
         {{"p/F.java", "package p; public class F extends Exception { }\n"}}, {"p/F.java"}, {"F.java"}, false,
         {"C.java", "U.java"}, true},
        // The class file of the removed member class stays (warning 913) but
        // is no class of the build: a user of it fails as in a full build.
        {"member class removed by a make of its class alone, without -sync",
         {{"p/A.java", A_T}, {"q/U.java", "package q; public class U { int g() { return p.A.T.v(); } }\n"}},
         {{"p/A.java", "package p; public class A { }\n"}}, {"p/A.java"}, {"A.java"}, false, {"U.java"}, true, false,
         true},
        {"source of a used class deleted, without -sync",
         {{"p/A.java", A_T}, {"q/U.java", "package q; public class U { p.A a; }\n"}},
         {{"p/A.java", ""}}, {"q/U.java"}, {"U.java"}, false, {"U.java"}, true, true, true},
        // C0's check asks whether C1$In (written after C0) may be named
        // through a subclass of C0; C1's class file names the gone class,
        // which is C1's own check to report, not a reason to trust p1.
        {"source of a used class deleted, the user's make failed, a class with a member class of the same name first",
         {{"p0/A.java", "package p0; public class A { public static class In { public static int v() { return 1; } } }\n"},
          {"p1/C0.java", "package p1; public class C0 { public static class In { } }\n"},
          {"p1/C1.java", "package p1; public class C1 { public static class In { } int g() { return p0.A.In.v(); } }\n"}},
         {{"p0/A.java", ""}}, {"p1/C1.java"}, {"C1.java"}, false, {"C0.java", "C1.java"}, true, true},
    };
    for (const LaterCase& c : cases) {
        SCOPED_TRACE(c.name);
        SourceTree tree;
        for (const auto& [rel, text] : c.before) tree.write(rel, text);
        MakeOptions all;
        all.sync = !c.keepOrphans;
        if (c.sameStamp) all.classTime = 1577800000;
        ASSERT_EQ(tree.make(all).errors, 0);
        for (const auto& [rel, text] : c.edit) {
            if (text.empty())
                tree.remove(rel);
            else
                tree.write(rel, text);
        }
        MakeOptions some = all;
        some.sources = c.roots;
        MakeResult r = tree.make(some);
        EXPECT_EQ(r.compiled(), c.compiled) << joined(r.asked);
        EXPECT_EQ(r.errors > 0, c.someErrors);
        MakeResult later = tree.make(all);
        EXPECT_EQ(later.compiled(), c.laterCompiled) << joined(later.asked);
        EXPECT_EQ(later.errors > 0, c.errors);
        if (!c.errors) {
            EXPECT_TRUE(tree.make(all).compiled().empty());
        }
    }
}

}  // namespace
}  // namespace compiler::maketest

namespace compiler::maketest {
namespace {

// A compile reads a class file (p5.C3, its source gone) that names a member
// class (p2.B$T) whose source changed: the reader only names it, so it is
// found changed but not compiled. The make that reaches it later compiles
// its source instead of reading the class as if it were up to date (which
// ended the make with an internal error).
TEST(MakeEdits, AClassFoundChangedButNotCompiledByTheCompileThatNamedItIsCompiledLater) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.write("p1/C1.java", "package p1; public class C1 { Object u0() { return new p3.B(); } }\n");
    tree.write("p2/B.java", "package p2; public class B { public static class T { public static int v() { return 2; } } "
                            "Object u0(Object o) { return (p5.C3) o; } }\n");
    tree.write("p3/B.java", "package p3; public class B { p5.C3 f0; }\n");
    tree.write("p4/B.java", "package p4; public class B { }\n");
    tree.write("p5/C3.java", "package p5; public class C3 extends p3.B { p3.B f0; p4.B f1; int u2() { return p2.B.T.v(); } }\n");
    ASSERT_EQ(tree.make().errors, 0);
    // Every package stable.
    ASSERT_EQ(tree.make().errors, 0);
    tree.remove("p5/C3.java");
    tree.remove("p4/B.java");
    for (const char* f : {"p2/B.class", "p2/B$T.class", "p3/B.class", "p4/B.class"}) std::filesystem::remove(tree.out() / f);
    // p5.C3 is a library class now: its class file lies on the class path
    // after the output directory.
    std::filesystem::create_directories(tree.lib() / "p5");
    std::filesystem::rename(tree.out() / "p5" / "C3.class", tree.lib() / "p5" / "C3.class");
    tree.write("p3/B.java", "package p3; public class B extends p1.C1 { p5.C3 f0; }\n");
    MakeOptions options = packagesOnly({"p3"}, false);
    options.libraryDir = true;
    MakeResult r = tree.make(options);
    std::string detail = "compiled: " + joined(r.compiled());
    for (const Reported& m : r.messages) detail += "\n#" + std::to_string(m.number) + " " + m.text;
    EXPECT_FALSE(r.has(2301)) << detail;
    const Names compiled = r.compiled();
    EXPECT_NE(std::find(compiled.begin(), compiled.end(), "B.java"), compiled.end()) << detail;
    EXPECT_TRUE(std::filesystem::exists(tree.out() / "p2" / "B$T.class")) << detail;
}

// The class file of a class whose source is gone stays in the output
// directory without -sync, but it is no class of the build: the class of
// that name further on the class path is the one its users get.
TEST(MakeEdits, AClassFileNoSourceGivesYieldsToTheClassOfItsNameOnTheClassPath) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    MakeOptions options;
    options.libraryDir = true;
    tree.write("q/Z.java", "package q; public class Z { public static int v() { return 1; } public static int w() { return 2; } }\n");
    ASSERT_EQ(tree.make(options).errors, 0);
    std::filesystem::create_directories(tree.lib() / "q");
    std::filesystem::rename(tree.out() / "q" / "Z.class", tree.lib() / "q" / "Z.class");
    tree.write("q/Z.java", "package q; public class Z { public static int v() { return 1; } }\n");
    tree.write("p/U.java", "package p; public class U { int g() { return q.Z.v(); } }\n");
    ASSERT_EQ(tree.make(options).errors, 0);
    tree.remove("q/Z.java");
    tree.write("p/U.java", "package p; public class U { int g() { return q.Z.w(); } }\n");
    MakeResult r = tree.make(options);
    std::string detail = "compiled: " + joined(r.compiled());
    for (const Reported& m : r.messages) detail += "\n#" + std::to_string(m.number) + " " + m.text;
    EXPECT_EQ(r.errors, 0) << detail;
    EXPECT_TRUE(r.has(913)) << detail;
    EXPECT_TRUE(std::filesystem::exists(tree.out() / "q" / "Z.class"));
}

// A top-level class its source no longer declares yields to the class of its
// name further on the class path, as in a build into a fresh directory.
TEST(MakeEdits, AClassItsSourceDropsYieldsToTheClassOfItsNameOnTheClassPath) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    MakeOptions options;
    options.libraryDir = true;
    tree.write("p/B.java", "package p; public class B { public static int w() { return 7; } }\n");
    ASSERT_EQ(tree.make(options).errors, 0);
    std::filesystem::create_directories(tree.lib() / "p");
    std::filesystem::rename(tree.out() / "p" / "B.class", tree.lib() / "p" / "B.class");
    tree.remove("p/B.java");
    tree.write("p/X.java", "package p; public class X { } class B { static int v() { return 1; } }\n");
    tree.write("p/U.java", "package p; public class U { int g() { return B.v(); } }\n");
    ASSERT_EQ(tree.make(options).errors, 0);
    tree.write("p/X.java", "package p; public class X { }\n");
    tree.write("p/U.java", "package p; public class U { int g() { return B.w(); } }\n");
    MakeResult r = tree.make(options);
    std::string detail = "compiled: " + joined(r.compiled());
    for (const Reported& m : r.messages) detail += "\n#" + std::to_string(m.number) + " " + m.text;
    EXPECT_EQ(r.errors, 0) << detail;
    EXPECT_FALSE(r.has(913)) << detail;
}

// A library class (class file only) whose superclass's class file went: the
// user is compiled and reports it, as a build into a fresh directory does,
// instead of the make trusting the library behind warning 910.
TEST(MakeEdits, AUserOfALibraryClassWhoseSuperclassWentIsCompiled) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    MakeOptions options;
    options.libraryDir = true;
    tree.write("l/G.java", "package l; public class G { public int g() { return 1; } }\n");
    tree.write("l/L.java", "package l; public class L extends G { public int h() { return 2; } }\n");
    ASSERT_EQ(tree.make(options).errors, 0);
    std::filesystem::create_directories(tree.lib() / "l");
    for (const char* c : {"G.class", "L.class"}) std::filesystem::rename(tree.out() / "l" / c, tree.lib() / "l" / c);
    std::filesystem::remove_all(tree.out() / "l");
    tree.remove("l/G.java");
    tree.remove("l/L.java");
    tree.write("q/U.java", "package q; public class U { int u() { return new l.L().h(); } }\n");
    ASSERT_EQ(tree.make(options).errors, 0);
    std::filesystem::remove(tree.lib() / "l" / "G.class");
    for (int i = 0; i < 2; i++) {
        MakeResult r = tree.make(options);
        std::string detail = "compiled: " + joined(r.compiled());
        for (const Reported& m : r.messages) detail += "\n#" + std::to_string(m.number) + " " + m.text;
        EXPECT_EQ(r.compiled(), Names{"U.java"}) << detail;
        EXPECT_TRUE(r.has(314)) << detail;
        EXPECT_GT(r.errors, 0) << detail;
    }
}

// A class of a stable package that the source being compiled used has
// changed too: the restart it asks for comes before that compile, which
// would otherwise be cut off and run again.
TEST(MakeEdits, AChangedClassOfAStablePackageRestartsTheMakeBeforeItsUserIsCompiled) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.write("q/C.java", "package q; public class C { public static int v() { return 1; } }\n");
    tree.write("p/U.java", "package p; public class U { int g() { return q.C.v(); } }\n");
    ASSERT_EQ(tree.make().errors, 0);
    // Every package stable.
    ASSERT_EQ(tree.make().errors, 0);
    tree.write("q/C.java", "package q; public class C { public static int v() { return 2; } }\n");
    tree.write("p/U.java", "package p; public class U { int g() { return q.C.v() + 1; } }\n");
    MakeResult r = tree.make(packagesOnly({"p"}, false));
    EXPECT_EQ(r.errors, 0);
    EXPECT_TRUE(r.has(906));
    EXPECT_EQ(r.compiled(), (Names{"C.java", "U.java"}));
}

}  // namespace
}  // namespace compiler::maketest

namespace compiler::maketest {
namespace {

// Reading a class (p0.A, its package's records gone) for the prints of a
// compiled class's imports finds it out of date and compiles its source;
// that compile records the new class file's imports with their prints. The
// read that asked must keep them: the old file's list, without prints, made
// a later step find A's superclass changed and compile A once more.
TEST(MakeEdits, AClassCompiledWhileItsImportsAreReadKeepsTheRecordsOfThatCompile) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.write("p0/A.java", "package p0; public class A { public static int m() { return 1; } Object u0() { return new p3.C2(); } }\n");
    tree.write("p2/B.java", "package p2; public class B extends p0.A { public static int m() { return 1; } public static final int X = 4; "
                            "public static class T { public static int v() { return 2; } } Object u0(Object o) { return (p0.A) o; } "
                            "Object u1(Object o) { return (p3.C1) o; } }\n");
    tree.write("p3/A.java", "package p3; public class A extends p0.A { public static int m() { return 1; } "
                            "public static class T { public static int v() { return 2; } } p3.C1 f0; int u1() { return C2.In.v(); } "
                            "Object u2(Object o) { return (p3.C1) o; } }\n");
    tree.write("p3/C1.java", "package p3; public class C1 { public static final int X = 2; "
                             "public static class In { public static int v() { return 2; } } Object u0() { return new p3.A(); } }\n");
    tree.write("p3/C2.java", "package p3; import p2.*; public class C2 extends p0.A { "
                             "public static class In { public static int v() { return 2; } } B f0; B f1; Object u2() { return new C1(); } "
                             "Object u3(Object o) { return (p0.A) o; } }\n");
    ASSERT_EQ(tree.make().errors, 0);
    ASSERT_EQ(tree.make().errors, 0);
    for (const char* f : {"p0/p0.dependency", "p2/B.class", "p3/C1$In.class"}) std::filesystem::remove(tree.out() / f);
    MakeResult r = tree.make(packagesOnly({"p3"}, false));
    EXPECT_EQ(r.errors, 0);
    for (const std::string& q : r.asked) EXPECT_EQ(q.find("superclass"), std::string::npos) << joined(r.asked);
    // The records are those of the last compile: nothing is left to do, and
    // a changed superclass still reaches its users.
    EXPECT_TRUE(tree.make().compiled().empty());
    tree.write("p0/A.java", "package p0; public class A { public static int m() { return 1; } public static int n() { return 1; } Object u0() { return new p3.C2(); } }\n");
    MakeResult later = tree.make();
    EXPECT_EQ(later.errors, 0);
    EXPECT_EQ(later.compiled(), (Names{"A.java", "A.java", "B.java", "C2.java"})) << joined(later.asked);
}

}  // namespace
}  // namespace compiler::maketest
