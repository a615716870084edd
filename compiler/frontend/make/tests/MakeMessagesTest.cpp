// The engine's own diagnostics: each situation on a small tree and the
// message it must give; and failures that the engine does not expect end the
// make with a counted error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/frontend/make/tests/MakeTestSupport.h"
#include "compiler/symtab/Proj.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/util/Errors.h"
#include "platform/FileTime.h"

namespace compiler::maketest {
namespace {

struct Situation {
    const char* name;
    std::function<void(SourceTree&, MakeOptions&)> setUp;
    int32_t number;
    bool error;
    const char* text;  // part of the message's text
};

TEST(MakeMessages, EachSituationGivesItsMessage) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    std::vector<Situation> situations = {
        {"package statement does not match the directory",
         [](SourceTree& t, MakeOptions& o) {
             t.write("p/W.java", "package r; public class W { }\n");
             o.packages = {"p"};
         },
         901, true, "package r stated in source"},
        // A package's source that cannot be parsed up to its package clause
        // tells no package: its own error is reported, not a mismatch.
        {"scanned source with bytes invalid in the encoding",
         [](SourceTree& t, MakeOptions& o) {
             t.write("p/L.java", "package p; public class L { String s = \"\xe9\"; }\n");
             o.packages = {"p"};
             o.before = [](JavaMaker& m) { m.proj->encoding = "UTF-8"; };
         },
         112, true, "malformed input character in"},
        {"scanned source with a broken package clause",
         [](SourceTree& t, MakeOptions& o) {
             t.write("p/B.java", "packge p; public class B { }\n");
             o.packages = {"p"};
         },
         202, true, "'class' or 'interface' expected"},
        {"differs from the directory in case only",
         [](SourceTree& t, MakeOptions& o) {
             t.write("p/W.java", "package P; public class W { }\n");
             o.packages = {"p"};
         },
         902, true, "(different in case only)"},
        {"one class in two sources",
         [](SourceTree& t, MakeOptions&) {
             t.write("p/D1.java", "package p; class D { }\n");
             t.write("p/D2.java", "package p; class D { }\n");
         },
         482, true, "duplicate definition of class p.D"},
        {"source without classes",
         [](SourceTree& t, MakeOptions&) { t.write("p/E.java", "package p;\n"); }, 909, false,
         "does not define any classes"},
        {"root source off the source path",
         [](SourceTree& t, MakeOptions& o) {
             std::filesystem::create_directories(t.root() / "elsewhere");
             std::ofstream(t.root() / "elsewhere" / "O.java") << "public class O { }\n";
             o.sources = {};
             o.extraRoots = {(t.root() / "elsewhere" / "O.java").string()};
         },
         908, false, "check sourcepath"},
        {"root source that cannot be read",
         [](SourceTree& t, MakeOptions& o) { o.extraRoots = {(t.root() / "missing" / "N.java").string()}; }, 700, true,
         "can't read"},
        {"root package without classes",
         [](SourceTree&, MakeOptions& o) { o.packages = {"nothere"}; }, 907, false, "package nothere does not exist"},
        {"read-only output directory",
         [](SourceTree& t, MakeOptions& o) {
             std::filesystem::create_directories(t.root() / "ro");
             std::filesystem::permissions(t.root() / "ro", std::filesystem::perms::owner_write,
                                          std::filesystem::perm_options::remove);
             std::string ro = (t.root() / "ro").string();
             o.before = [ro](JavaMaker& m) { m.outDir(ro); };
         },
         911, true, "invalid output directory"},
        {"sync without an output directory",
         [](SourceTree&, MakeOptions& o) {
             o.sync = true;
             o.before = [](JavaMaker& m) { m.outDir(static_cast<Storage*>(nullptr)); };
         },
         912, true, "missing output directory"},
        {"a failure the engine does not expect",
         [](SourceTree&, MakeOptions& o) {
             o.before = [](JavaMaker& m) { static_cast<CountingCompiler*>(m.jc)->failInCompile = true; };
         },
         2301, true, "internal compiler error: compiler failed"},
    };
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.name);
        SourceTree tree;
        tree.write("p/Ok.java", "package p; public class Ok { }\n");
        MakeOptions options;
        s.setUp(tree, options);
        MakeResult r = tree.make(options);
        bool found = false;
        std::string all;
        for (const Reported& m : r.messages) {
            all += "#" + std::to_string(m.number) + " " + m.text + "\n";
            if (m.number == s.number && m.error == s.error && m.text.find(s.text) != std::string::npos) found = true;
        }
        EXPECT_TRUE(found) << all;
        if (s.error) {
            EXPECT_GT(r.errors, 0);
        }
    }
}

// A library class file on the class path that cannot be read (a version it
// does not take, cut short, or gone below a class file that names it) is
// only warned about while the make checks its package; the compile that
// needs it reads it again and reports it, so the make never generates code
// against an empty class.
TEST(MakeMessages, AClassFileThatCannotBeReadIsReportedByTheCompile) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree lib;
    lib.write("p/Base.java", "package p; public class Base { public int v() { return 1; } }\n");
    lib.write("p/Sub.java", "package p; public class Sub extends Base { public int w() { return 2; } }\n");
    ASSERT_EQ(lib.make().errors, 0);
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        const char* text;
    } rows[] = {
        {"version 52",
         [](const std::filesystem::path& f) {
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             io.seekp(4);
             const char version[] = {0, 0, 0, 52};
             io.write(version, sizeof version);
         },
         "class file has wrong version 52.0"},
        {"cut short", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 20); }, "bad class file"},
        {"removed", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, "p.Base"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SourceTree user;
        std::filesystem::path libDir = user.root() / "lib";
        std::filesystem::create_directories(libDir / "p");
        for (const char* c : {"Base.class", "Sub.class"})
            std::filesystem::copy_file(lib.out() / "p" / c, libDir / "p" / c);
        row.spoil(libDir / "p" / "Base.class");
        user.write("U.java", "import p.*;\npublic class U { int f(Sub s) { return s.w() + s.v(); } }\n");
        MakeOptions options;
        options.before = [&libDir](JavaMaker& m) {
            std::vector<Storage*> path = m.classPath();
            path.insert(path.begin() + 1, ::compiler::make<PlainFile>(libDir.string()));
            m.classPath(path);
        };
        MakeResult r = user.make(options);
        bool reported = false;
        std::string all;
        for (const Reported& m : r.messages) {
            all += "#" + std::to_string(m.number) + " " + m.text + "\n";
            if (m.number == 314 && m.error && m.text.find(row.text) != std::string::npos) reported = true;
        }
        EXPECT_TRUE(reported) << all;
        EXPECT_FALSE(r.has(2301)) << all;
    }
}

// Other compilers name the array class as the owner of clone ("[I".clone);
// a make that checks a library class file calling it (javac's, marked as the
// version this reader takes) records no member of any class for it.
TEST(MakeMessages, ALibraryCallingCloneOfAnArrayClassIsChecked) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree user;
    std::filesystem::path lib = user.root() / "lib";
    std::filesystem::create_directories(user.root() / "libsrc" / "q");
    std::ofstream(user.root() / "libsrc" / "q" / "Arr.java")
        << "package q; public class Arr { public static int[] copy(int[] a) { return (int[]) a.clone(); }\n"
           " public static String[][] deep(String[][] a) { return (String[][]) a.clone(); } }\n";
    std::string output;
    ASSERT_EQ(runCommand(javaTool("javac") + " -nowarn -source 8 -target 8 -Xlint:-options -d " + lib.string() + " " +
                             (user.root() / "libsrc" / "q" / "Arr.java").string(),
                         output),
              0)
        << output;
    {
        std::fstream io(lib / "q" / "Arr.class", std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(4);
        const char version[] = {0, 3, 0, 45};
        io.write(version, sizeof version);
    }
    user.write("U.java", "import q.*;\npublic class U { int f() { return Arr.copy(new int[1]).length + Arr.deep(null).length; } }\n");
    MakeOptions options;
    options.before = [&lib](JavaMaker& m) {
        std::vector<Storage*> path = m.classPath();
        path.insert(path.begin() + 1, ::compiler::make<PlainFile>(lib.string()));
        m.classPath(path);
    };
    MakeResult r = user.make(options);
    std::string all;
    for (const Reported& m : r.messages) all += "#" + std::to_string(m.number) + " " + m.text + "\n";
    EXPECT_EQ(r.errors, 0) << all;
    EXPECT_EQ(r.compiled(), std::vector<std::string>{"U.java"}) << all;
}

// With -sync, only regular files below the output directory are deleted: a
// class file that is a link stays, and so does what it points to.
TEST(MakeSync, DeletesOnlyRegularOrphansInsideTheOutputDirectory) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    namespace fs = std::filesystem;
    SourceTree tree;
    tree.write("q/Y.java", "package q; public class Y { }\n");
    tree.write("q/Z.java", "package q; public class Z { }\n");
    MakeOptions first;
    first.packages = {"q"};
    ASSERT_EQ(tree.make(first).errors, 0);
    ASSERT_TRUE(fs::exists(tree.out() / "q" / "Y.class"));
    // Z.class becomes a link to a file outside the output tree.
    fs::path outside = tree.root() / "precious.class";
    fs::rename(tree.out() / "q" / "Z.class", outside);
    fs::create_symlink(outside, tree.out() / "q" / "Z.class");
    // Package r's directory in the output tree is a link to a directory
    // outside it, holding a class file without source.
    fs::create_directories(tree.root() / "elsewhere");
    fs::copy_file(outside, tree.root() / "elsewhere" / "R.class");
    fs::create_symlink(tree.root() / "elsewhere", tree.out() / "r");
    tree.remove("q/Y.java");
    tree.remove("q/Z.java");
    MakeOptions sync;
    sync.packages = {"q", "r"};
    sync.sync = true;
    MakeResult r = tree.make(sync);
    EXPECT_FALSE(fs::exists(tree.out() / "q" / "Y.class"));
    EXPECT_TRUE(fs::is_symlink(tree.out() / "q" / "Z.class"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(tree.root() / "elsewhere" / "R.class"));
    EXPECT_TRUE(r.has(913));
}

// One engine over several makes, as the build service keeps it: the second
// make compiles nothing, or only the class whose class file changed between
// the two (its date is read again in every make).
TEST(MakeEngine, SecondMakeInOneEngineCompilesOnlyWhatChangedAndNotifiesEveryClass) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    for (bool touchB : {false, true}) {
        SCOPED_TRACE(touchB ? "B.class touched between the makes" : "nothing changed");
        SourceTree tree;
        tree.write("p/A.java", "package p; public class A { B b; }\n");
        tree.write("p/B.java", "package p; public class B { }\n");
        size_t batchesAfterFirst = 0;
        MakeOptions o;
        o.before = [&](JavaMaker& m) {
            m.makePackages(std::vector<std::string>{"p"}, std::nullopt, std::nullopt, false);
            batchesAfterFirst = static_cast<CountingCompiler*>(m.jc)->batches.size();
            if (touchB) tree.stamp(tree.out() / "p" / "B.class");
        };
        o.packages = {"p"};
        MakeResult r = tree.make(o);
        EXPECT_GT(batchesAfterFirst, 0u);
        EXPECT_NE(std::find(r.upToDate.begin(), r.upToDate.end(), "p.A"), r.upToDate.end());
        EXPECT_NE(std::find(r.upToDate.begin(), r.upToDate.end(), "p.B"), r.upToDate.end());
        if (!touchB) {
            EXPECT_EQ(r.batches.size(), batchesAfterFirst);
            continue;
        }
        ASSERT_EQ(r.batches.size(), batchesAfterFirst + 1);
        EXPECT_EQ(r.batches.back(), std::vector<std::string>{"B.java"});
        ASSERT_FALSE(r.asked.empty());
        EXPECT_NE(r.asked.back().find("B.java: date of class p.B has changed"), std::string::npos) << r.asked.back();
    }
}

// One engine over two makes, as the build service keeps it, with a source
// rewritten between them within the stamp the first make read: the second
// make compiles it again, and the class that uses its constant.
TEST(MakeEngine, ARewriteWithinTheStampTheLastMakeReadIsCompiledByTheNext) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.sourcesAtTheClock(true);
    tree.write("p/K.java", "package p; public class K { public static final int X = 1; }\n");
    tree.sourcesAtTheClock(false);
    tree.write("q/U.java", "package q; public class U { int g() { return p.K.X; } }\n");
    size_t batchesAfterFirst = 0;
    MakeOptions o;
    o.packages = {"p", "q"};
    o.before = [&](JavaMaker& m) {
        m.makePackages(o.packages, std::nullopt, std::nullopt, false);
        batchesAfterFirst = static_cast<CountingCompiler*>(m.jc)->batches.size();
        tree.sourcesAtTheClock(true);
        tree.write("p/K.java", "package p; public class K { public static final int X = 2; }\n");
    };
    MakeResult r = tree.make(o);
    ASSERT_GT(batchesAfterFirst, 0u);
    std::vector<std::string> second;
    for (size_t i = batchesAfterFirst; i < r.batches.size(); i++)
        second.insert(second.end(), r.batches[i].begin(), r.batches[i].end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<std::string>{"K.java", "U.java"}));
}

// A named source's time that twmake took while reading its command line
// stands for the first look of the make that follows, and for no later make:
// a time left over from one make would hide a change from the next.
TEST(MakeEngine, AKnownSourceTimeServesOnlyTheNextMake) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    for (bool makeBetween : {false, true}) {
        SCOPED_TRACE(makeBetween ? "another make comes first" : "the next make");
        SourceTree tree;
        tree.write("p/A.java", "package p; public class A { }\n");
        ASSERT_EQ(tree.make().errors, 0);
        std::string a = (tree.src() / "p" / "A.java").string();
        int64_t seconds = 0, nanoseconds = 0;
        ASSERT_TRUE(platform::FileModTime(a, seconds, nanoseconds));
        MakeOptions o;
        o.before = [&](JavaMaker& m) {
            m.knownSourceEntry(a, seconds + 100, nanoseconds);
            if (makeBetween) m.makePackages(std::vector<std::string>{"q"}, std::nullopt, std::nullopt, false);
        };
        MakeResult r = tree.make(o);
        if (makeBetween) {
            EXPECT_TRUE(r.batches.empty());
            continue;
        }
        ASSERT_EQ(r.batches.size(), 1u);
        ASSERT_FALSE(r.asked.empty());
        EXPECT_NE(r.asked.back().find("date of source"), std::string::npos) << r.asked.back();
    }
}

TEST(MakeEngine, CompileSourcesCompilesEvenWhenNothingChanged) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    tree.write("p/A.java", "package p; public class A { }\n");
    ASSERT_EQ(tree.make().errors, 0);
    MakeOptions o;
    o.packages = {"nothere"};
    std::string a = (tree.src() / "p" / "A.java").string();
    o.before = [a](JavaMaker& m) {
        m.compileSources(std::vector<Storage*>{make<PlainFile>(a)}, std::nullopt, std::nullopt);
    };
    MakeResult r = tree.make(o);
    ASSERT_FALSE(r.batches.empty());
    EXPECT_EQ(r.batches.front(), std::vector<std::string>{"A.java"});
}

TEST(MakeEngine, ExpressionCompileNeedsAClassPath) {
    JavaCompiler compiler;
    RecordingEnv env;
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    JavaMaker m(&env, &compiler);
    EXPECT_THROW(m.compileExpression("p", "E", "1", nullptr, 1, nullptr), CompilerError);
    Proj::cur = nullptr;
    Zone::setCurrent(previous);
}

}  // namespace
}  // namespace compiler::maketest

namespace compiler::maketest {
namespace {

// The compiler adds a class to those a source declares (the parameter class
// of an access constructor): it belongs to the source, and -sync keeps it.
TEST(MakeSync, KeepsClassesTheCompilerAddsToASource) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    namespace fs = std::filesystem;
    SourceTree tree;
    tree.write("q/Y.java", "package q; public class Y { private static class In { private In() { } } Object o = new In(); }\n");
    MakeOptions sync;
    sync.sync = true;
    ASSERT_EQ(tree.make(sync).errors, 0);
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(tree.out() / "q")) before.push_back(e.path().filename().string());
    ASSERT_GT(before.size(), 3u) << "no class added by the compiler";
    tree.touch("q/Y.java");
    MakeResult second = tree.make(sync);
    MakeResult third = tree.make(sync);
    EXPECT_FALSE(second.has(913) || third.has(913) || third.has(910));
    for (const std::string& f : before) EXPECT_TRUE(fs::exists(tree.out() / "q" / f)) << f;
}

}  // namespace
}  // namespace compiler::maketest
