// twmake as a user runs it: the program in bin/ with its stub library in
// lib/, over real source trees whose file times are set explicitly, with the
// class files it writes run on the JVM.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/FileTime.h"

#ifndef TW_TWMAKE
#define TW_TWMAKE ""
#endif

namespace {

namespace fs = std::filesystem;

// The status is the exit code, or -1 when the shell could not be started or did not exit normally;
// out holds standard output and standard error mixed in one stream.
struct Result {
    int status;
    std::string out;
};

// The command goes through the shell, so callers quote their own paths. In a list such as "cd X &&
// prog", the appended redirection belongs to the last command only, and a failing cd ends the list
// with its own status.
Result shell(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    Result r{-1, {}};
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe has been read to its end by now, so the child can't be stuck on a full pipe while
    // pclose waits for it.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Without JAVA_HOME, or when the tool isn't in its bin directory, the bare name is returned and
// the shell looks it up on the PATH.
std::string javaTool(const std::string& tool) {
    if (const char* home = std::getenv("JAVA_HOME")) {
        fs::path p = fs::path(home) / "bin" / tool;
        if (fs::exists(p)) return p.string();
    }
    return tool;
}

// Two parent_path calls climb from root/bin/twmake to root, where lib lies beside bin.
bool stubsBesideProgram() { return fs::exists(fs::path(TW_TWMAKE).parent_path().parent_path() / "lib" / "jdkstubs.jar"); }

// Owns one temporary directory: sources under src, class files under out. The destructor deletes
// it, so steps take the tree by reference and build on what earlier steps left.
class Tree {
public:
    Tree() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "tw_twmake_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        dir = pattern;
        fs::create_directories(dir / "src");
    }
    ~Tree() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Rewriting a file also moves its time forward through touch, so a changed source never keeps
    // its old stamp.
    void write(const std::string& rel, const std::string& text) {
        fs::path p = dir / "src" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        touch(rel);
    }
    void touch(const std::string& rel) {
        // DOS times count in steps of two seconds, so ten seconds keep successive stamps distinct.
        // The first file gets 1577880010, the second 1577880020.
        clock += 10;
        platform::SetFileDosDate((dir / "src" / rel).string(), platform::UnixToDosDateTime(clock));
    }
    // Lists the tree afresh for each make, so added and deleted sources are noticed. Each name is
    // quoted and led by a space, ready to be appended to a command.
    std::string sources() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir / "src")) {
            if (e.path().extension() == ".java") names.push_back("'" + e.path().string() + "'");
        }
        std::sort(names.begin(), names.end());
        std::string r;
        for (const auto& n : names) r += " " + n;
        return r;
    }
    // One make as a process; afterwards the sources and the files of the
    // tree's own packages in the output tree are moved one hour back
    // together, as a change of the clock's offset moves them (a dependency
    // file's own time corrects the stamps it holds), so that the class files
    // of the next make differ in time from these without waiting for the
    // clock. The packages of the class library stay: their classes lie in
    // the stub archive.
    Result make(const std::string& options = "") {
        fs::create_directories(dir / "out");
        std::string out = "'" + (dir / "out").string() + "'";
        // The output directory is also the class path, which lets a make find the classes of the
        // one before. CLASSPATH is unset so that the caller's environment has no say.
        Result r = shell("cd '" + dir.string() + "' && env -u CLASSPATH '" + TW_TWMAKE + "' -d " + out + " -classpath " +
                         out + " -sourcepath '" + (dir / "src").string() + "' " + options + sources());
        for (const fs::path& own : {dir / "out" / "p", dir / "out" / "q", dir / "src"}) {
            // Iterating over a missing directory would throw, and a package may have no output.
            if (!fs::exists(own)) continue;
            for (const auto& e : fs::recursive_directory_iterator(own)) {
                // Setting the time of a link would change the file it points to, so links are left
                // out.
                if (e.is_regular_file() && !e.is_symlink())
                    fs::last_write_time(e.path(), e.last_write_time() - std::chrono::hours(1));
            }
        }
        return r;
    }
    Result java(const std::string& mainClass) {
        return shell(javaTool("java") + " -Xverify:all -cp '" + (dir / "out").string() + "' " + mainClass);
    }
    // The sources the make compiled, by file name, sorted.
    static std::vector<std::string> compiled(const std::string& out) {
        std::vector<std::string> r;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            // The prefix is 12 characters long, so "  compiling /t/src/p/A.java" yields "A.java".
            // The package is lost, hence sources in these tests need distinct file names.
            if (line.rfind("  compiling ", 0) == 0) r.push_back(fs::path(line.substr(12)).filename().string());
        }
        // Sorting frees the expected lists from the order of compilation, but they must be sorted
        // themselves: "M1.java" comes before "Main.java".
        std::sort(r.begin(), r.end());
        return r;
    }
    fs::path dir;
    // Unix seconds from a fixed start, so the stamps given to sources don't depend on when the
    // test runs.
    int64_t clock = 1577880000;
};

// Every case of CommandLines expects this text whole in the output, even the one that ends with
// status 0.
const char* const usage =
    "Usage: twmake [-g][-verbose][-quiet][-nowarn][-obfuscate][-encoding name][-d dir][-classpath path]"
    "[-bootclasspath path][-sourcepath path][-rebuild][-nocompile][-nocheckstable][-nomakestable][-sync] "
    "{[-s] {source.java} | -p {package} | -c {class}}\n";

TEST(TwmakeProgram, CommandLines) {
    Tree t;
    // A directory below a plain file can be neither made nor written.
    std::string file = (t.dir / "plain").string();
    std::ofstream(file) << "x";
    struct Case {
        std::string args;
        int status;
        std::string first;  // the output's first line
    } cases[] = {
        {"", 0, "Corvane Make 1.2.006 for Java"},
        {"-X", 1, "unrecognized option: -X"},
        {"-classpath", 1, "Corvane Make 1.2.006 for Java"},
        {"-c Foo -printdependency bar", 1, "Corvane Make 1.2.006 for Java"},
        {"Missing.java", 1, "Source Missing.java does not exist."},
        {"-d '" + file + "/sub' A.java", 1, "Output Directory " + file + "/sub is not writeable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = shell("cd '" + t.dir.string() + "' && '" + TW_TWMAKE + "' " + c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first) << r.out;
        EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
    }
}

// The engine's scenarios again, end to end: each make is a process, and the
// program built by the makes runs on the JVM with what the sources now say.
TEST(TwmakeProgram, EachChangeRecompilesWhatDependsOnItAndTheProgramRuns) {
    if (!stubsBesideProgram()) GTEST_SKIP() << "no stub class library beside twmake";
    Tree t;
    // A null change leaves the tree as it is, and a null check adds nothing to the common
    // expectations.
    struct Step {
        const char* name;
        std::function<void(Tree&)> change;
        std::string options;
        std::vector<std::string> compiled;
        int status;
        std::string runs;  // what `java p.Main` prints; empty: not run
        std::function<void(Tree&, const Result&)> check;
    };
    // The order matters: each step starts from the sources, classes and times left by those before
    // it.
    std::vector<Step> steps = {
        {"first build",
         [](Tree& t) {
             t.write("p/K.java", "package p; public class K { public static final int X = 1; }\n");
             // A Java compiler copies the constant X into C's class file. When K changes from 1 to
             // 5, C must be recompiled too, or the program would still print 1.
             t.write("p/C.java", "package p; public class C { public int get() { return K.X; } }\n");
             t.write("p/B.java", "package p; public class B { public int f() { return 2; } }\n");
             // A calls B.f, so removing f later must recompile A and fail there, while Main, which
             // only calls A.run, isn't expected in the list.
             t.write("p/A.java", "package p; public class A { public int run() { return new B().f(); } }\n");
             t.write("p/Main.java",
                     "package p; public class Main { public static void main(String[] a) {"
                     " System.out.println(new C().get() + \" \" + new A().run() + \" \" + new M().v()); } }\n");
             // M shares M1.java at first and has no file of its own name, so Main's use of it
             // can't be traced by file name alone.
             t.write("p/M1.java", "package p; public class M1 { } class M { int v() { return 7; } }\n");
             t.write("q/Z.java", "package q; public class Z { }\n");
         },
         "", {"A.java", "B.java", "C.java", "K.java", "M1.java", "Main.java", "Z.java"}, 0, "1 2 7\n", nullptr},
        {"nothing changed", nullptr, "", {}, 0, "1 2 7\n", nullptr},
        {"one source touched", [](Tree& t) { t.touch("p/A.java"); }, "", {"A.java"}, 0, "1 2 7\n", nullptr},
        {"constant changed",
         [](Tree& t) { t.write("p/K.java", "package p; public class K { public static final int X = 5; }\n"); }, "",
         {"C.java", "K.java"}, 0, "5 2 7\n", nullptr},
        {"used method removed", [](Tree& t) { t.write("p/B.java", "package p; public class B { }\n"); }, "",
         {"A.java", "B.java"}, 1, "", [](Tree&, const Result& r) { EXPECT_NE(r.out.find("1 error"), std::string::npos); }},
        {"method back with a new body",
         [](Tree& t) { t.write("p/B.java", "package p; public class B { public int f() { return 3; } }\n"); }, "",
         {"A.java", "B.java"}, 0, "5 3 7\n", nullptr},
        {"class moved between files",
         [](Tree& t) {
             t.write("p/M1.java", "package p; public class M1 { }\n");
             // M now returns 8 from another file. Main isn't recompiled, yet its third number must
             // change from 7 to 8.
             t.write("p/M2.java", "package p; public class M2 { } class M { int v() { return 8; } }\n");
         },
         "", {"M1.java", "M2.java"}, 0, "5 3 8\n", nullptr},
        {"package source deleted, with -sync",
         [](Tree& t) { fs::remove(t.dir / "src" / "q" / "Z.java"); }, "-sync -p q", {}, 0, "",
         [](Tree& t, const Result& r) {
             EXPECT_FALSE(fs::exists(t.dir / "out" / "q" / "Z.class")) << r.out;
         }},
        {"mutual dependencies in one run",
         [](Tree& t) {
             // X and Y name each other, so neither compiles without the other. Main uses neither,
             // and its output stays the same.
             t.write("p/X.java", "package p; public class X { Y y; int a() { return y == null ? 4 : 0; } }\n");
             t.write("p/Y.java", "package p; public class Y { X x = new X(); }\n");
         },
         "", {"X.java", "Y.java"}, 0, "5 3 8\n", nullptr},
        {"-nocompile names the first source and stops",
         [](Tree& t) {
             t.touch("p/A.java");
             t.touch("p/C.java");
         },
         "-nocompile", {}, 0, "",
         [](Tree&, const Result& r) {
             // Two sources are out of date, but only one may be reported. The next step expects
             // both to be compiled, so this run must not mark them as done.
             size_t n = 0;
             for (size_t at = r.out.find("needs to be compiled"); at != std::string::npos;
                  at = r.out.find("needs to be compiled", at + 1))
                 n++;
             EXPECT_EQ(n, 1u) << r.out;
         }},
        {"the next make compiles them", nullptr, "", {"A.java", "C.java"}, 0, "5 3 8\n", nullptr},
    };
    // The expectations don't stop the loop, so after one failed step the later ones still run on
    // the tree it left.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.change) s.change(t);
        Result r = t.make(s.options);
        EXPECT_EQ(r.status, s.status) << r.out;
        EXPECT_EQ(Tree::compiled(r.out), s.compiled) << r.out;
        if (s.check) s.check(t, r);
        if (!s.runs.empty()) {
            Result run = t.java("p.Main");
            EXPECT_EQ(run.status, 0) << run.out;
            EXPECT_EQ(run.out, s.runs);
        }
    }
    // No source path is given here, only the output directory that the makes filled.
    Result dump = shell("'" + std::string(TW_TWMAKE) + "' -classpath '" + (t.dir / "out").string() +
                        "' -printdependency p");
    EXPECT_EQ(dump.status, 0) << dump.out;
    EXPECT_NE(dump.out.find("package: p stable"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("  name: p.K"), std::string::npos) << dump.out;
}

}  // namespace
