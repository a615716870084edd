// The compiler tool's driver end to end on real files: options, banner and
// usage, counts and exit statuses, sources compiled along from the class path,
// and the runtime settings that the launcher hands over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tests/JvmProgram.h"
#include "compiler/frontend/tool/Main.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/frontend/tool/ToolRuntime.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"

#ifndef TW_JDK_STUBS
// A build may define this path beforehand. The fallback keeps the file compiling without it, and
// haveStubs() then decides whether the tests that compile real sources run or are skipped.
#define TW_JDK_STUBS ""
#endif

namespace compiler {
namespace {

namespace fs = std::filesystem;

// The option tests compare the whole output with this text, so a change to the tool's usage line
// has to be made here too, down to the line break.
const char* const usageLine =
    "Usage: twcomp [-g][-verbose][-quiet][-nowarn][-obfuscate][-encoding name][-d dir][-classpath path]"
    "[-bootclasspath path] {file.java}\n";
// The banner as printed when no build date is set. With tarnwick.build.date set, a build line goes
// between these two lines, so that case spells out its own text.
const char* const banner = "Corvane Compiler 1.2.006 for Java\nCopyright (c) Corvane. All rights reserved.\n";

// Gives each test its own directory, which is also the working directory, and its own zone. The
// compiler's state, the system properties and the working directory belong to the whole process,
// so whatever SetUp changes here TearDown has to put back or clear.
class ToolMainTest : public ::testing::Test {
protected:
    // Root of the test's files. Tests name files relative to it, and use dir / name where the tool
    // is expected to print a full path.
    fs::path dir;
    fs::path previousCwd;
    Zone zone;
    Zone* previousZone = nullptr;

    void SetUp() override {
        // The test's name is part of the path, so different tests of this fixture don't share
        // files.
        dir = fs::temp_directory_path() /
              ("tw_toolmain_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Files left by a run that ended before TearDown would otherwise count as output of this
        // one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The old directory has to be read before the switch. After it, relative arguments such as
        // src/A.java and -d out resolve inside dir.
        previousCwd = fs::current_path();
        fs::current_path(dir);
        previousZone = Zone::setCurrent(&zone);
        resetCompilerState();
        // run() calls Main::main directly and so bypasses ToolRuntime::create, which fills in
        // these two properties for the launched tool. The "." of the class path means dir, since
        // the working directory was switched above.
        SystemProperties::set("sun.boot.class.path", TW_JDK_STUBS);
        SystemProperties::set("java.class.path", ".");
    }

    void TearDown() override {
        // Runs while the test's zone is still the current one. The zone itself is a member and
        // lives until the fixture is destroyed, after TearDown.
        Main::resetAfterRun();
        Zone::setCurrent(previousZone);
        // The build date is set by just one test, but clearing it here keeps it out of the banners
        // that later tests compare.
        for (const char* key : {"sun.boot.class.path", "java.class.path", "tarnwick.build.date"})
            SystemProperties::clear(key);
        // The process has to leave dir before dir is deleted. Otherwise it would stand in a
        // removed directory, and the next SetUp could not read its current path.
        fs::current_path(previousCwd);
        fs::remove_all(dir);
    }

    // Puts a source or other file under dir, creating the directories on the way, so a test can
    // write src/A.java without preparing src.
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories((dir / path).parent_path());
        // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end
        // of the statement, so the text is on disk before a compile starts.
        std::ofstream(dir / path, std::ios::binary) << text;
    }

    // Runs the tool inside the test process and returns its exit status. The captured standard
    // output replaces what was in out, so one string can serve several runs. Nothing is reset
    // here: a test that runs the tool again calls resetCompilerState() in between.
    int run(const std::vector<std::string>& args, std::string& out) {
        ::testing::internal::CaptureStdout();
        int status = Main::main(args);
        out = ::testing::internal::GetCapturedStdout();
        return status;
    }

    // Tests that compile real sources ask this first and skip themselves when the library isn't on
    // disk. The option tests don't need it, since none of their cases gets as far as a compile.
    static bool haveStubs() { return std::string(TW_JDK_STUBS).size() > 0 && fs::exists(TW_JDK_STUBS); }
};

// Each case ends in the usage text, and the status tells the reasons apart: 0 when the options
// were accepted but no source was named, 1 when an option, its value or a source was wrong.
TEST_F(ToolMainTest, UsageAndOptionErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string before;  // printed ahead of the banner
        int status;
    } cases[] = {
        {{}, "", 0},
        {{"-verbose", "-g", "-O"}, "", 0},
        // The native back end's options are unknown while its flag is off.
        {{"-native", "A.java"}, "unrecognized option: -native\n", 1},
        {{"-X"}, "unrecognized option: -X\n", 1},
        {{"Missing.java"}, "Source Missing.java does not exist.\n", 1},
        // A missing value ends the reading without a message.
        {{"-classpath"}, "", 1},
        {{"-d"}, "", 1},
    };
    // The file named in the -native case does exist, so that case can't fail for want of its
    // source.
    write("A.java", "class A {}\n");
    for (const Case& c : cases) {
        resetCompilerState();
        std::string out;
        EXPECT_EQ(run(c.args, out), c.status) << c.args.size();
        // Compares the complete output, which also fixes the order: the message first, then the
        // banner, then the usage line.
        EXPECT_EQ(out, c.before + banner + usageLine);
    }

    resetCompilerState();
    // Set after the loop, because the cases above expect the banner without a build line.
    SystemProperties::set("tarnwick.build.date", "2026-12-15");
    std::string out;
    EXPECT_EQ(run({}, out), 0);
    EXPECT_EQ(out, std::string("Corvane Compiler 1.2.006 for Java\nBuild 2026-12-15\n"
                               "Copyright (c) Corvane. All rights reserved.\n") +
                       usageLine);
}

// A count of zero prints nothing at all, one takes the singular word and three the plural.
TEST_F(ToolMainTest, PrintCount) {
    struct Case {
        int32_t count;
        const char* line;
    } cases[] = {{0, ""}, {1, "1 error\n"}, {3, "3 errors\n"}};
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        Main::printCount("error", "errors", c.count);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
}

// Follows one syntax error through the output: the numbered message with file and line, the source
// line with a caret, and the closing count.
TEST_F(ToolMainTest, ErrorsGiveTheirLinesCountsAndStatusOne) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("Bad.java", "class Bad { int x = ; }\n");
    std::string out;
    EXPECT_EQ(run({"-quiet", "Bad.java"}, out), 1);
    EXPECT_NE(out.find("Bad.java:1: error #204: "), std::string::npos) << out;
    // The caret stands under the semicolon, where an expression was expected. "class Bad { int x =
    // " is 20 characters long, so 20 spaces come before it.
    EXPECT_NE(out.find("class Bad { int x = ; }\n                    ^\n"), std::string::npos) << out;
    // "1 error\n" has 8 characters. The size is tested first because out.size() - 8 is unsigned
    // and would wrap round on shorter output. The comparison shows that the count is the last
    // thing printed.
    EXPECT_TRUE(out.size() >= 8 && out.compare(out.size() - 8, 8, "1 error\n") == 0) << out;
}

// Checks the order of the verbose lines, with the encoding before the first source and the total
// after it. The source has an error on purpose: the total must be printed for a failed compile
// too. The status is left to the test above.
TEST_F(ToolMainTest, VerboseFramesTheCompile) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("Bad.java", "class Bad { int x = ; }\n");
    std::string out;
    run({"-verbose", "Bad.java"}, out);
    size_t encoding = out.find("[encoding ");
    size_t compiling = out.find("  compiling ");
    size_t total = out.find("[total ");
    ASSERT_NE(encoding, std::string::npos) << out;
    ASSERT_NE(compiling, std::string::npos) << out;
    ASSERT_NE(total, std::string::npos) << out;
    EXPECT_LT(encoding, compiling);
    EXPECT_LT(compiling, total);
}

// A.java needs B, which exists only as a source in a class-path directory:
// B.java is compiled in the same run. An error in B shows that it was.
TEST_F(ToolMainTest, SourcesOnTheClassPathAreCompiledAlong) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("src/A.java", "class A { B b; }\n");
    write("lib/B.java", "class B { int x = ; }\n");
    std::string out;
    // Only A.java is named, and lib is the whole class path, so B can come from nowhere but
    // lib/B.java.
    EXPECT_EQ(run({"-classpath", (dir / "lib").string(), "src/A.java"}, out), 1);
    // The progress line appears without -verbose; the tests that compare the whole output of a
    // compile pass -quiet to be rid of it.
    EXPECT_NE(out.find("  compiling " + (dir / "lib/B.java").string()), std::string::npos) << out;
    EXPECT_NE(out.find("B.java:1: error #204: "), std::string::npos) << out;

    // Without -classpath the runtime's java.class.path is the class path.
    resetCompilerState();
    // Moves lib from the option to the property. The same error in B shows that the property is
    // used when -classpath is absent.
    SystemProperties::set("java.class.path", (dir / "lib").string());
    EXPECT_EQ(run({"src/A.java"}, out), 1);
    EXPECT_NE(out.find("B.java:1: error #204: "), std::string::npos) << out;

    // A -classpath without the directory: B is not found.
    resetCompilerState();
    // The status is still 1, now because class B can't be resolved.
    EXPECT_EQ(run({"-classpath", (dir / "src").string(), "src/A.java"}, out), 1);
    // No mention of the source file at all means that it was neither compiled nor reported on.
    EXPECT_EQ(out.find("B.java"), std::string::npos) << out;
}

// A clean compile writes the class files of the named source and of the
// source compiled along from the class path, into -d, and they run.
TEST_F(ToolMainTest, ACleanCompileWritesClassFilesThatRun) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("src/A.java",
          "public class A {\n  public static void main(String[] a) { System.out.println(new B().text()); }\n}\n");
    write("lib/B.java", "class B { String text() { return \"B says \" + (6 * 7); } }\n");
    std::string out;
    // Both -d out and the source are relative to dir, while the class path is absolute, so the run
    // covers the two kinds of path together.
    EXPECT_EQ(run({"-d", "out", "-classpath", (dir / "lib").string(), "src/A.java"}, out), 0) << out;
    EXPECT_NE(out.find("  compiling " + (dir / "lib/B.java").string()), std::string::npos) << out;
    // Assertions rather than expectations: without both class files, starting Java below would
    // only add a second, less clear failure.
    ASSERT_TRUE(fs::exists(dir / "out/A.class")) << out;
    ASSERT_TRUE(fs::exists(dir / "out/B.class")) << out;
    // With -d the class file of a source found on the class path goes to the output directory too,
    // not beside its source.
    EXPECT_FALSE(fs::exists(dir / "lib/B.class"));
    std::string ran;
    // -Xverify:all makes the virtual machine verify the bytecode of all classes it loads, so
    // malformed code fails here even if it would happen to print the right text.
    EXPECT_EQ(test::runCommand("'" + test::javaTool("java") + "' -Xverify:all -cp '" + (dir / "out").string() + "' A",
                               ran),
              0);
    EXPECT_EQ(ran, "B says 42\n");
}

// The tool drops each method's block environments once the method is
// attributed, except where a local or anonymous class reaches into them.
// Blocks, loops, switches, labels, try and throw in methods with and without
// such classes, constants of final locals, and a catch clause's code all come
// out right (under the address sanitizer, a dropped room read again would be
// reported), and the tool leaves the setting as it found it.
TEST_F(ToolMainTest, MethodsAttributedInDroppedRoomsRunAlike) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("R.java",
          "public class R {\n"
          "  interface Job { int run(); }\n"
          "  static int plain(int n) {\n"
          "    int sum = 0;\n"
          "    outer: for (int i = 0; i < n; i++) {\n"
          "      final int K = 3;\n"
          "      { int j = i; while (j > 0) { j--; sum += K; } }\n"
          "      switch (i) { case K: continue outer; case K + 1: break outer; default: sum++; }\n"
          "      do { sum += 2; } while (false);\n"
          "    }\n"
          "    try { if (sum > 10) throw new IllegalStateException(\"big\"); }\n"
          "    catch (IllegalStateException e) { sum = -sum; }\n"
          "    finally { sum += 1000; }\n"
          "    return sum;\n"
          "  }\n"
          "  static int captured(final int n) {\n"
          "    final int base = 7;\n"
          "    int total = 0;\n"
          "    for (int i = 0; i < n; i++) {\n"
          "      final int each = i;\n"
          "      { class Local { int twice() { return 2 * (each + base); } }\n"
          "        total += new Local().twice(); }\n"
          "      Job j = new Job() { public int run() { { int t = each; return t + n; } } };\n"
          "      total += j.run();\n"
          "    }\n"
          "    return total;\n"
          "  }\n"
          "  public static void main(String[] a) {\n"
          "    System.out.println(plain(3) + \" \" + plain(9) + \" \" + captured(3) + \" \" + plain(1));\n"
          "  }\n"
          "}\n");
    // The setting is static. If an earlier test had left it on, the check after the run would
    // prove nothing, so the test stops here in that case.
    ASSERT_FALSE(MethodScratch::enabled);
    std::string out;
    EXPECT_EQ(run({"-quiet", "-g", "-d", "out", "R.java"}, out), 0) << out;
    EXPECT_FALSE(MethodScratch::enabled);
    std::string ran;
    EXPECT_EQ(test::runCommand("'" + test::javaTool("java") + "' -Xverify:all -cp '" + (dir / "out").string() + "' R",
                               ran),
              0)
        << ran;
    // plain(3) sums 3, 6 and 9 to 18; that exceeds 10, so the catch negates it and finally gives
    // 982. plain(9) reaches 27 at i = 3, where continue outer skips the rest, and 39 at i = 4,
    // where break outer ends the loop: -39 + 1000 = 961. captured(3) adds 14 + 3, 16 + 4 and 18 +
    // 5 to 60. plain(1) stays at 3, throws nothing and gives 1003.
    EXPECT_EQ(ran, "982 961 60 1003\n");
}

// Field initialisers are attributed in rooms too: dropped after each plain
// initialiser, kept where an anonymous class is declared in one, and the
// room of the method around an anonymous class serves its initialisers.
TEST_F(ToolMainTest, FieldInitialisersAttributedInRoomsRunAlike) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("F.java",
          "public class F {\n"
          "  interface Job { int run(); }\n"
          "  static final int K = 4;\n"
          "  static final String S = \"k\" + K;\n"
          "  static int counter = K * 10;\n"
          "  static int next() { return ++counter; }\n"
          "  int a = next();\n"
          "  int b = a * 2 + K;\n"
          "  final int c = b - 1;\n"
          "  Job job = new Job() { int base = b; public int run() { return base + K; } };\n"
          "  String name = S + \":\" + (a + b);\n"
          "  static int viaMethod(final int n) {\n"
          "    Job j = new Job() { int twice = n * 2; public int run() { return twice + counter; } };\n"
          "    return j.run();\n"
          "  }\n"
          "  public static void main(String[] x) {\n"
          "    F f = new F();\n"
          "    F g = new F();\n"
          "    System.out.println(f.a + \" \" + f.b + \" \" + f.c + \" \" + f.job.run() + \" \" + f.name + \" \" + g.a + \" \" + viaMethod(5));\n"
          "  }\n"
          "}\n");
    std::string out;
    EXPECT_EQ(run({"-quiet", "-g", "-d", "out", "F.java"}, out), 0) << out;
    EXPECT_FALSE(MethodScratch::enabled);
    std::string ran;
    EXPECT_EQ(test::runCommand("'" + test::javaTool("java") + "' -Xverify:all -cp '" + (dir / "out").string() + "' F",
                               ran),
              0)
        << ran;
    // What javac's build prints.
    EXPECT_EQ(ran, "41 86 85 90 k4:127 42 52\n");
}

// Many classes of one source: all are written (by the background writer),
// and the two that cannot be are reported in their order, as a compile that
// writes each file at once reports them; nothing else is left in the package.
TEST_F(ToolMainTest, ManyClassesAreWrittenAndWriteErrorsKeepTheirOrder) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    std::string source = "package p;\n";
    for (int i = 0; i < 150; i++) {
        // Classes 40 and 100 get the names whose output files are blocked below; the others are
        // named after their index, up to K149.
        std::string name = i == 40 ? "Bad1" : i == 100 ? "Bad2" : "K" + std::to_string(i);
        source += "class " + name + " { int f() { return " + std::to_string(i) + "; } }\n";
    }
    write("All.java", source);
    // A directory in the place of the class file means that no file of that name can be created.
    fs::create_directories(dir / "out/p/Bad1.class");
    write("out/p/Bad2.class", "old");
    // The second obstacle is of another kind: an existing file without write permission, whose
    // content is checked after each run.
    fs::permissions(dir / "out/p/Bad2.class", fs::perms(0444));
    std::vector<std::string> errors;
    for (auto [line, name, i] : {std::tuple{42, "Bad1", 40}, std::tuple{102, "Bad2", 100}}) {
        errors.push_back((dir / "All.java").string() + ":" + std::to_string(line) +
                         ": error #701: error writing class p." + name + ": cannot create output file\nclass " +
                         name + " { int f() { return " + std::to_string(i) + "; } }\n^\n");
    }
    // -verbose writes each file at once.
    for (const char* mode : {"-quiet", "-verbose"}) {
        std::string out;
        EXPECT_EQ(run({mode, "-d", "out", "All.java"}, out), 1);
        if (std::string(mode) == "-quiet") {
            // Equality with the whole output shows that both errors are printed once, in source
            // order, with nothing between them.
            EXPECT_EQ(out, errors[0] + errors[1] + "2 errors\n");
        } else {
            // Verbose output has other lines as well, so only the order is checked: the second
            // error is searched for from the place of the first.
            size_t first = out.find(errors[0]);
            ASSERT_NE(first, std::string::npos) << out;
            EXPECT_NE(out.find(errors[1], first), std::string::npos) << out;
        }
        // 148 class files are written; the directory Bad1.class and the old file Bad2.class bring
        // the entries to 150. A temporary file left behind would raise the count or show a
        // different extension.
        size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir / "out/p")) {
            entries++;
            EXPECT_EQ(e.path().extension(), ".class") << e.path();
        }
        EXPECT_EQ(entries, 150u);
        // The two classes differ only in digits, with names and constants of the same width, so
        // their files have to be equally long. A last file cut short would show here.
        EXPECT_EQ(fs::file_size(dir / "out/p/K149.class"), fs::file_size(dir / "out/p/K148.class"));
        std::ifstream old(dir / "out/p/Bad2.class");
        // The failed write must not have emptied or replaced the file that was there.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
        // Prepares the compiler for the second mode. The output directory is kept, so that run
        // writes over the class files of the first.
        resetCompilerState();
    }
}

// A class that cannot be written stops the output of the sources after its
// own, however far the background writer has got meanwhile.
TEST_F(ToolMainTest, AWriteErrorStopsTheOutputOfLaterSources) {
    // Four sources with two classes each, of which the first class of the second source can't be
    // written. The sources thus fall into one before the error, the one with it and two after it.
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    std::vector<std::string> args = {"-quiet", "-d", "out"};
    for (int i = 1; i <= 4; i++) {
        std::string name = "U" + std::to_string(i);
        write(name + ".java", "package m;\nclass " + name + " { int f() { return " + std::to_string(i) +
                                  "; } }\nclass " + name + "b { }\n");
        args.push_back(name + ".java");
    }
    fs::create_directories(dir / "out/m/U2.class");
    std::string out;
    EXPECT_EQ(run(args, out), 1);
    EXPECT_EQ(out, (dir / "U2.java").string() +
                       ":2: error #701: error writing class m.U2: cannot create output file\n"
                       "class U2 { int f() { return 2; } }\n^\n1 error\n");
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(dir / "out/m")) written.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(written.begin(), written.end());
    // U2.class is the directory made above, not output. U2b.class is there because the rest of the
    // failing source is still written; only the sources after it are dropped.
    EXPECT_EQ(written, (std::vector<std::string>{"U1.class", "U1b.class", "U2.class", "U2b.class"}));
}

TEST_F(ToolMainTest, IncludeSwitchWritesJniHeaders) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("src/p/N.java", "package p;\npublic class N {\n  static native int f(int[] a);\n}\n");
    // The directory given with -n is made beforehand, so the test doesn't depend on the tool
    // creating it.
    fs::create_directories(dir / "native");
    std::string out;
    int status = run({"-include", "-jni", "-n", "native", "-d", "out", "src/p/N.java"}, out);
    // This switch is static and is turned off by hand right after the run, so that later tests in
    // the process don't write headers as well.
    Switches::genInclude = false;
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(dir / "out/p/N.class")) << out;
    // Read in binary mode, because the expected line ends in \r\n and a translated line end would
    // not match.
    std::ifstream in(dir / "native/p_N.h", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The function's name joins package, class and method with underscores. The method is static,
    // so the second parameter is a jclass rather than a jobject, and int[] becomes jintArray.
    EXPECT_NE(text.str().find("    JNIEXPORT jint JNICALL Java_p_N_f(JNIEnv *, jclass, jintArray);\r\n"),
              std::string::npos)
        << text.str();
}

// Options arrive without their leading dash. An unknown option gives JNI_ERR, while a known one
// with a malformed value, or a property without a name, gives JNI_EINVAL. Both leave one line in
// err that names the option.
TEST(ToolRuntimeTest, AcceptsPropertiesAndMemorySettings) {
    struct Case {
        std::vector<std::string> options;
        int32_t result;
        const char* err;
    } cases[] = {
        {{"mn2.5", "mm1.5", "mx64m", "ms8M", "mx4096"}, ToolRuntime::JNI_OK, ""},
        {{"Dtw.test.key=a=b"}, ToolRuntime::JNI_OK, ""},
        {{"verbose"}, ToolRuntime::JNI_ERR, "unrecognized VM option: verbose\n"},
        {{"mxlots"}, ToolRuntime::JNI_EINVAL, "invalid VM option: mxlots\n"},
        {{"mn2.x"}, ToolRuntime::JNI_EINVAL, "invalid VM option: mn2.x\n"},
        {{"D=x"}, ToolRuntime::JNI_EINVAL, "invalid VM option: D=x\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(ToolRuntime::create(c.options, "", err), c.result) << c.options[0];
        EXPECT_EQ(err.str(), c.err);
    }
    // The option is split at its first equals sign, so the second one stays in the value.
    EXPECT_EQ(SystemProperties::get("tw.test.key").value_or("?"), "a=b");
    SystemProperties::clear("tw.test.key");
    // create() also sets the class path property, so it has to be cleared along with the test's
    // own key.
    SystemProperties::clear("java.class.path");
}

TEST(ToolRuntimeTest, DefaultsOfClassPathAndBootClassPath) {
    // The library is found from the launcher's own path: /opt/tw/bin/twcomp loses its last two
    // parts, and lib/jdkstubs.jar is added to /opt/tw.
    EXPECT_EQ(ToolRuntime::defaultBootClassPath("/opt/tw/bin/twcomp"), "/opt/tw/lib/jdkstubs.jar");
    std::ostringstream err;
    const char* saved = std::getenv("CLASSPATH");
    // The value is copied at once, because the pointer from getenv may no longer be good after the
    // setenv and unsetenv calls below.
    std::string savedValue = saved ? saved : "";

    // Values left in the properties could hide the defaults, so both are cleared before each call
    // of create().
    for (const char* key : {"java.class.path", "sun.boot.class.path"}) SystemProperties::clear(key);
    setenv("CLASSPATH", "/x/classes:/y.jar", 1);
    EXPECT_EQ(ToolRuntime::create({}, "/opt/tw/bin/twcomp", err), 0);
    EXPECT_EQ(SystemProperties::get("java.class.path").value_or("?"), "/x/classes:/y.jar");
    EXPECT_EQ(SystemProperties::get("sun.boot.class.path").value_or("?"), "/opt/tw/lib/jdkstubs.jar");

    // Without CLASSPATH the class path is the current directory; options win.
    for (const char* key : {"java.class.path", "sun.boot.class.path"}) SystemProperties::clear(key);
    unsetenv("CLASSPATH");
    // The boot class path given as an option must win over the one derived from the launcher's
    // path.
    EXPECT_EQ(ToolRuntime::create({"Dsun.boot.class.path=/b.jar"}, "/opt/tw/bin/twcomp", err), 0);
    EXPECT_EQ(SystemProperties::get("java.class.path").value_or("?"), ".");
    EXPECT_EQ(SystemProperties::get("sun.boot.class.path").value_or("?"), "/b.jar");

    for (const char* key : {"java.class.path", "sun.boot.class.path"}) SystemProperties::clear(key);
    // If CLASSPATH wasn't set at the start, the unsetenv above has already restored that state.
    if (saved) setenv("CLASSPATH", savedValue.c_str(), 1);
}

}  // namespace
}  // namespace compiler
