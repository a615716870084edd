// The installed shape of twcomp: the program in bin/ with its stub library in
// lib/, run as a user runs it, with response files and VM options.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef TW_TWCOMP
#define TW_TWCOMP ""
#endif

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
};

class TwcompProgramTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tw_twcomp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // Runs twcomp in the test directory; stdout and stderr together.
    Result run(const std::string& args) { return runIn("'" + std::string(TW_TWCOMP) + "' " + args); }

    // Runs a command in the test directory without CLASSPATH.
    Result runIn(const std::string& command) {
        std::string cmd = "cd '" + dir.string() + "' && env -u CLASSPATH " + command + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        Result r{-1, {}};
        if (p == nullptr) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }
};

const char* const usageTail =
    "Usage: twcomp [-g][-verbose][-quiet][-nowarn][-obfuscate][-encoding name][-d dir][-classpath path]"
    "[-bootclasspath path] {file.java}\n";

TEST_F(TwcompProgramTest, CommandLines) {
    struct Case {
        std::string args;
        int status;
        std::string head;  // the output begins with this
    } cases[] = {
        {"", 0, "Corvane Compiler 1.2.006 for Java\nCopyright"},
        {"=Dtarnwick.build.date=today -mx64m", 0, "Corvane Compiler 1.2.006 for Java\nBuild today\n"},
        {"@opts.rsp", 1, "unrecognized option: -x\nCorvane Compiler"},
        {"Missing.java", 1, "Source Missing.java does not exist.\n"},
        {"-d '' A.java", 1, "Output Directory  is not writeable.\nCorvane Compiler"},
        {"@missing.rsp Hello.java", 1, "cannot read response file missing.rsp\n"},
        {"@loop.rsp", 1, "response file loop.rsp is named again by a response file it leads to\n"},
        {"=bogus A.java", 1, "unrecognized VM option: bogus\nError (-1) occurred while creating Java VM instance\n"},
    };
    write("opts.rsp", "-verbose\n-x\n");
    write("loop.rsp", "-quiet\n@loop.rsp\n");
    write("A.java", "class A { }\n");
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.substr(0, c.head.size()), c.head) << c.args;
        if (c.status == 0 || c.args == "@opts.rsp" || c.args.rfind("-d", 0) == 0) {
            EXPECT_TRUE(r.out.size() >= std::strlen(usageTail) &&
                        r.out.compare(r.out.size() - std::strlen(usageTail), std::string::npos, usageTail) == 0)
                << r.out;
        }
    }
    // An empty output directory is refused, not taken as the current one.
    EXPECT_FALSE(fs::exists(dir / "A.class"));
}

TEST_F(TwcompProgramTest, ErrorsAndTheDefaultBootClassPath) {
    write("Bad.java", "class Bad { int x = ; }\n");
    Result bad = run("-quiet Bad.java");
    EXPECT_EQ(bad.status, 1);
    std::string line = (fs::canonical(dir) / "Bad.java").string() + ":1: error #204: illegal start of expression\n";
    EXPECT_EQ(bad.out.rfind(line, 0), 0u) << bad.out;
    EXPECT_NE(bad.out.find("\n1 error\n"), std::string::npos) << bad.out;

    // An error found once code generation has begun: the count is the last
    // thing printed, and the process ends cleanly with 1.
    write("Late.java", "class Late {\n  void f() { g(); }\n  int g() { }\n}\n");
    Result late = run("-quiet Late.java");
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.out.find("Late.java:3: error #466: method does not return a value\n"), std::string::npos)
        << late.out;
    EXPECT_TRUE(late.out.size() >= 8 && late.out.compare(late.out.size() - 8, 8, "1 error\n") == 0) << late.out;

    // No options: the stub library beside the program is the boot class
    // path, and the class file lands beside its source and runs.
    write("Hello.java",
          "public class Hello {\n  public static void main(String[] a) { System.out.println(\"Hello\"); }\n}\n");
    Result hello = run("Hello.java");
    EXPECT_EQ(hello.status, 0) << hello.out;
    EXPECT_EQ(hello.out, "  compiling " + (fs::canonical(dir) / "Hello.java").string() + "\n");
    ASSERT_TRUE(fs::exists(dir / "Hello.class")) << hello.out;
    const char* home = std::getenv("JAVA_HOME");
    std::string java = home != nullptr && *home != '\0' ? std::string(home) + "/bin/java" : "java";
    Result ran = runIn("'" + java + "' -Xverify:all -cp . Hello");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "Hello\n");
}

// Sources as a user names them: an empty file is a unit without classes, while
// two files declaring one class, a directory or a misnamed public class are
// errors.
TEST_F(TwcompProgramTest, SourcesNamedOnTheCommandLine) {
    write("A.java", "class A {}\n");
    write("D1.java", "class D {}\n");
    write("D2.java", "class D {}\n");
    write("P.java", "public class Other {}\n");
    write("Empty.java", "");
    write("X.class", "class X {}\n");
    fs::create_directories(dir / "sub" / "Dir.java");
    struct Case {
        std::string args;
        int status;
        std::string part;   // the output holds this
        std::string klass;  // a class file written, or empty
    } cases[] = {
        {"A.java", 0, "", "A.class"},
        {"Empty.java", 0, "", ""},
        {"D1.java D2.java", 1, "D2.java:1: error #451: duplicate definition of class D\n", ""},
        {"sub/Dir.java", 1, "error #700: can't read: ", ""},
        {"P.java", 1, "error #475: class Other is public; must be declared in a file named Other.java\n", ""},
        // A source named like its class file is never replaced by it.
        {"X.class", 1, "X.class:1: error #701: error writing class X: the class file would replace its source\n", ""},
        {"-d . X.class", 1, "error #701: error writing class X: the class file would replace its source\n", ""},
    };
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".class" && e.path().filename() != "X.class") fs::remove(e.path());
        Result r = run("-quiet " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.part), std::string::npos) << c.args << "\n" << r.out;
        if (c.status == 0) {
            EXPECT_EQ(r.out, "") << c.args;
        }
        if (!c.klass.empty()) {
            EXPECT_TRUE(fs::exists(dir / c.klass)) << c.args;
        }
        std::ifstream kept(dir / "X.class");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "class X {}\n") << c.args;
    }
}

// Class-path elements that are no archive a compile can read: each must end
// with the class reported missing, never wait or fail silently.
TEST_F(TwcompProgramTest, ClassPathElementsThatAreNoArchive) {
    write("U.java", "class U { q.C c; }\n");
    fs::create_directories(dir / "dir.jar");
    write("empty.jar", "");
    write("text.zip", "not an archive\n");
    ASSERT_EQ(runIn("mkfifo pipe.jar").status, 0);
    for (const char* element : {"dir.jar", "empty.jar", "text.zip", "pipe.jar", "missing.jar"}) {
        Result r = runIn("timeout 30 '" + std::string(TW_TWCOMP) + "' -quiet -classpath " + element + " U.java");
        EXPECT_EQ(r.status, 1) << element << "\n" << r.out;
        EXPECT_NE(r.out.find("error #302: cannot access class C; file q/C.class not found\n"), std::string::npos)
            << element << "\n" << r.out;
    }

    // A pipe where a class file or a source is looked for is no file to read:
    // an error, neither a wait nor an empty source compiled to nothing.
    fs::create_directories(dir / "cp" / "q");
    ASSERT_EQ(runIn("mkfifo cp/q/C.class P.java").status, 0);
    Result klass = runIn("timeout 30 '" + std::string(TW_TWCOMP) + "' -quiet -classpath cp U.java");
    EXPECT_EQ(klass.status, 1) << klass.out;
    EXPECT_NE(klass.out.find("error #302: cannot access class C; "), std::string::npos) << klass.out;
    Result source = runIn("timeout 30 '" + std::string(TW_TWCOMP) + "' -quiet P.java");
    EXPECT_EQ(source.status, 1) << source.out;
    EXPECT_NE(source.out.find("error #700: can't read: "), std::string::npos) << source.out;
}

}  // namespace
