/*
 * These tests build run commands and start them in three ways: a Java class on a real JVM, a class
 * handed to a fake debugger, and a C program under an emulator. The run environments turn a node
 * and the active project's settings into an argument list, then start it or report why they
 * cannot. Output arrives in the log sink from a runner, so a test joins the runner before it
 * checks lines and exit code. Before a test gives back its project's usage it must clear the
 * active project.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/RunEnv.h"
#include "ide/common/DebuggerServices.h"
#include "platform/HostEnvironment.h"

using namespace ide::ants;
using treefixture::Tree;

namespace {

// Collects the execution log. Lines may come from the runner's threads while the test is running,
// hence the mutex around the vector.
struct LogSink : ide::IDebuggerServices {
    std::mutex m;
    std::vector<std::string> lines;
    void PostToLog(ide::IndexedString* tag, ide::IndexedString* line) override {
        std::lock_guard<std::mutex> g(m);
        // The text is copied before the references are released, because the string may be deleted
        // just below.
        lines.push_back(line->Text());
        // The sink owns one reference to both strings and deletes a string when Release reports
        // that it was the last.
        if (tag->Release()) delete tag;
        if (line->Release()) delete line;
    }
    std::string DebugWorkingDirectory() override { return {}; }
};

// SetUp compiles a small class with the project's own compiler, and the Java tests run or look up
// that class. The services and the stub archive are set for the whole process, so TearDown resets
// them before the sink is destroyed.
class RunEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.Mkdir("prog");
        // The comment before the package clause makes the package scan skip it. The program prints
        // a property and its arguments and exits with 3, so VM parameters, run parameters and exit
        // code can be told apart in the log.
        t.Write("src/com/acme/Hello.java",
                "/* a comment */ package com.acme;\n"
                "public class Hello {\n"
                "  public static void main(String[] a) {\n"
                "    System.out.println(\"Hello from \" + System.getProperty(\"who\"));\n"
                "    for (int i = 0; i < a.length; i++) System.out.println(\"arg \" + a[i]);\n"
                "    System.exit(3);\n"
                "  }\n"
                "}\n");
        t.Mkdir("out");
        std::string out;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the class file. The compiler's output is printed with it.
        ASSERT_EQ(treefixture::Run({TW_TWCOMP, "-bootclasspath", TW_JDKSTUBS_JAR, "-d", (t / "out").string(),
                                    (t / "src/com/acme/Hello.java").string()},
                                   {}, &out),
                  0)
            << out;
        auto jdk = std::make_unique<TJdk>();
        jdk->Name = "JDK 17";
        jdk->JavaExe = ide::ToInternalPath(treefixture::JdkTool("java"));
        jdk->ClassEntries = {ide::ToInternalPath(TW_JDKSTUBS_JAR)};
        Jdks().push_back(std::move(jdk));
        // Names the archive that is for compiling only. It is also among the JDK's class entries,
        // from which the command's class path must leave it out.
        SetJdkStubArchive(ide::ToInternalPath(TW_JDKSTUBS_JAR));
        hill.SetProgramDirectory(t.Internal("prog"));
        hill.Hooks().ShowError = [this](const std::string& e) { errors.push_back(e); };
        ide::SetDebuggerServices(&sink);
    }
    void TearDown() override {
        ide::SetDebuggerServices(nullptr);
        SetJdkStubArchive("");
        FreeLibraryDefinitions();
    }
    // Writes and opens the project and makes it the active one, since the run environments take
    // their settings from there. The caller has to undo both steps: clear the active project, then
    // drop the usage.
    TAnt_Project* OpenProject(const std::string& extra) {
        t.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                         "#0=P.jpr\r\n"
                         "sys[0].JDK=JDK 17\r\n"
                         "sys[0].OutPath=" + t.Internal("out") + "\r\n" + extra);
        auto* p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("moxet:project//" + t.Internal("P.jpr")));
        p->IncUsage();
        hill.ProjectList().SetActiveProjectQuietly(p);
        return p;
    }
    Tree t;
    TDirectoryManager dirs;
    TAntHill hill;
    LogSink sink;
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(RunEnvTest, HelloMadeByTheCompilerRunsOnTheJvmWithOutputAndExitCode) {
    TAnt_Project* p = OpenProject("sys[0].UseExecutionLog=1\r\n"
                                  "sys[0].JavaVmParameters=-Dwho=tw\r\n"
                                  "sys[0].RunParameters=one \"two words\" $HOME;rm\r\n");
    TAnt* node = hill.Factory().GetAnt("moxet:java//" + t.Internal("src\\com\\acme\\Hello.java"));
    node->IncUsage();
    TRunCommand cmd;
    // Builds the command without starting anything, so the argument list can be checked by itself.
    ASSERT_TRUE(hill.RunEnvs().BuildJavaCommand(node, cmd));
    // The stub archive of the compiler never reaches the VM.
    EXPECT_EQ(cmd.argv, (std::vector<std::string>{treefixture::JdkTool("java"), "-classpath", (t / "out").string(),
                                                   "-Dwho=tw", "com.acme.Hello", "one", "two words", "$HOME;rm"}));
    // UseExecutionLog in the project file decides this; it sends the output to the log.
    EXPECT_TRUE(cmd.useExecutionLog);

    hill.RunEnvs().RunJavaFile(node);
    ide::LoggingRunner* r = hill.RunEnvs().LastRunner();
    ASSERT_NE(r, nullptr);
    // Waits for the end of the process, so that its output and the closing line are in the sink
    // before they are read.
    r->Join();
    EXPECT_EQ(r->ExitCode(), 3);
    std::lock_guard<std::mutex> g(sink.m);
    ASSERT_GE(sink.lines.size(), 5u);
    // Other lines may come first, so just the last five are compared. Quotes held "two words"
    // together, and "$HOME;rm" arrives unchanged because no shell takes part.
    std::vector<std::string> tail(sink.lines.end() - 5, sink.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Hello from tw", "arg one", "arg two words", "arg $HOME;rm",
                                              "Process ended with exit code 3."}));
    EXPECT_TRUE(errors.empty());
    node->DecUsage();
    // Done before DecUsage, so the list does not keep pointing at a project that may be gone.
    hill.ProjectList().SetActiveProjectQuietly(nullptr);
    p->DecUsage();
}

TEST_F(RunEnvTest, ClassNamesAndMissingClassFiles) {
    TAnt_Project* p = OpenProject("");
    // A source in the default package, its name cut at the first ".java".
    t.Write("src/Plain.java.bak", "class Plain {}");
    TAnt* bak = hill.Factory().GetAnt("file:///" + t.Internal("src\\Plain.java.bak"));
    TRunCommand cmd;
    EXPECT_FALSE(hill.RunEnvs().BuildJavaCommand(bak, cmd));
    // The missing class is called "Plain" and not "Plain.java", which shows where the name was
    // cut.
    EXPECT_EQ(errors, std::vector<std::string>{"Plain not found in OutPath, ClassPath or SourcePath."});
    // Without parameters nothing is added, not even an empty word.
    TAnt* hello = hill.Factory().GetAnt("moxet:java//" + t.Internal("src\\com\\acme\\Hello.java"));
    ASSERT_TRUE(hill.RunEnvs().BuildJavaCommand(hello, cmd));
    EXPECT_EQ(cmd.argv, (std::vector<std::string>{treefixture::JdkTool("java"), "-classpath", (t / "out").string(),
                                                   "com.acme.Hello"}));
    hill.ProjectList().SetActiveProjectQuietly(nullptr);
    p->DecUsage();

    // Comments and the blanks around the dots are dropped, so the name comes out as a.b.c.
    EXPECT_EQ(ScanPackageName("// x\n/* y */ package a.b . c ;"), "a.b.c");
    // The package clause must come first; after an import it no longer counts.
    EXPECT_EQ(ScanPackageName("import x; package a;"), "");
    // The keyword must end before the name starts, so "packagex" is no package clause.
    EXPECT_EQ(ScanPackageName("packagex;"), "");
    EXPECT_EQ(ScanPackageName(""), "");
}

namespace {
// Counts the calls instead of running anything. The reference count is not tied to the object's
// life, so the test can read it after the last release.
struct FakeProcess : IDebugProcess {
    int refs = 0, runs = 0, resets = 0;
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    void Run() override { ++runs; }
    void Reset() override { ++resets; }
};
// Starts nothing, but notes the program and behaves like a debugger that has a process at once.
struct FakeController : IDebugController {
    FakeProcess process;
    IDebugProcess* current = nullptr;
    std::vector<std::string> started;
    IDebugProcess* GetCurrentProcess() override { return current; }
    IDebugProcess* StartProcess(const std::string& program, const std::vector<std::string>&, TAntRunEnv* env) override {
        started.push_back(program);
        // Tells the environment about its process during the start, before StartProcess returns.
        // The environment takes its reference to it.
        env->ProcessChanged(&process);
        current = &process;
        return &process;
    }
};
}  // namespace

TEST_F(RunEnvTest, DebuggerStartsKeepOneEnvironmentWhileItsProcessLives) {
    TAnt_Project* p = OpenProject("");
    FakeController dbg;
    SetDebugController(&dbg);
    TAnt* hello = hill.Factory().GetAnt("moxet:java//" + t.Internal("src\\com\\acme\\Hello.java"));
    hill.RunEnvs().StartRunEnv(hello, {"x"});
    // The debugger is given the path of the class file in the output folder, not the class name or
    // the source.
    EXPECT_EQ(dbg.started, std::vector<std::string>{t.Internal("out\\com\\acme\\Hello.class")});
    EXPECT_EQ(hill.RunEnvs().Count(), 1);
    // Idle means that no start is in progress; the process itself is still alive and its
    // environment still counted.
    EXPECT_TRUE(hill.RunEnvs().IsIdle());
    EXPECT_FALSE(hello->RunStarting);
    // A second run of the same node resumes its process.
    hill.RunEnvs().StartRunEnv(hello, {});
    // The second start calls Run on the existing process. No second program is started and no
    // further reference is taken.
    EXPECT_EQ(dbg.process.runs, 1);
    EXPECT_EQ(dbg.started.size(), 1u);
    EXPECT_EQ(dbg.process.refs, 1);
    hill.RunEnvs().TerminateAll();
    // Terminating resets the process but does not drop the environment. That happens in Remove,
    // which also releases the reference.
    EXPECT_EQ(dbg.process.resets, 1);
    // The process ends: its environment goes and releases it.
    hill.RunEnvs().Remove(hello);
    EXPECT_EQ(hill.RunEnvs().Count(), 0);
    EXPECT_EQ(dbg.process.refs, 0);
    // The controller is a local of this test, so it must be unregistered before the test returns.
    SetDebugController(nullptr);
    hill.ProjectList().SetActiveProjectQuietly(nullptr);
    p->DecUsage();
}

TEST_F(RunEnvTest, WithoutADebuggerAStartRunsTheNodeAndTheListenerHearsItsEnd) {
    TAnt_Project* p = OpenProject("sys[0].UseExecutionLog=1\r\n");
    // A debugger left registered by another test would take over the start and make this test
    // meaningless.
    ASSERT_EQ(DebugController(), nullptr);
    std::mutex m;
    std::vector<std::string> heard;
    // The callbacks may come from the runner's side, so both lock the mutex. They refer to locals
    // of the test, which is why the listener is cleared at the end.
    hill.RunEnvs().SetRunListener({[&](const std::string& f) {
                                       std::lock_guard g(m);
                                       heard.push_back("started " + f);
                                   },
                                   [&](const std::string& f, int code) {
                                       std::lock_guard g(m);
                                       heard.push_back("ended " + f + " " + std::to_string(code));
                                   }});
    TAnt* hello = hill.Factory().GetAnt("moxet:java//" + t.Internal("src\\com\\acme\\Hello.java"));
    hill.RunEnvs().StartRunEnv(hello, {});
    ide::LoggingRunner* r = hill.RunEnvs().LastRunner();
    ASSERT_NE(r, nullptr);
    r->Join();
    EXPECT_EQ(r->ExitCode(), 3);
    {
        std::lock_guard g(m);
        // The end is reported after the start and carries the exit code, and the file is given by
        // its plain name without a path.
        EXPECT_EQ(heard, (std::vector<std::string>{"started Hello.java", "ended Hello.java 3"}));
    }
    {
        std::lock_guard g(sink.m);
        ASSERT_FALSE(sink.lines.empty());
        EXPECT_EQ(sink.lines.back(), "Process ended with exit code 3.");
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(hill.RunEnvs().IsIdle());

    // A class file that is not there: the error box, and nothing starts.
    t.Write("src/Other.java", "public class Other {}");
    TAnt* other = hill.Factory().GetAnt("moxet:java//" + t.Internal("src\\Other.java"));
    hill.RunEnvs().StartRunEnv(other, {});
    EXPECT_EQ(errors, std::vector<std::string>{"Other not found in OutPath, ClassPath or SourcePath."});
    // Still the two entries from the first run: a start that is refused is not announced to the
    // listener.
    EXPECT_EQ(heard.size(), 2u);
    hill.RunEnvs().SetRunListener({});
    hill.ProjectList().SetActiveProjectQuietly(nullptr);
    p->DecUsage();
}

// A C source runs the program built beside it (an i386 one under qemu-i386
// on this host), with the project's run parameters; its output and exit
// code reach the execution log. A source that was never built is refused.
TEST_F(RunEnvTest, ACSourceRunsTheProgramBuiltBesideIt) {
    // The emulator and a 32-bit compiler are tools of the host. Where one is missing the test is
    // skipped, not failed.
    const std::string emulator = platform::FindProgramOnPath("qemu-i386");
    if (emulator.empty()) GTEST_SKIP() << "no qemu-i386";
    t.Write("native/squares.c",
            "#include <stdio.h>\n#include <stdlib.h>\n"
            "int main(int argc, char **argv) {\n"
            "    int n = argc > 1 ? atoi(argv[1]) : 2, total = 0;\n"
            "    for (int i = 1; i <= n; i++) printf(\"%d: %d\\n\", i, total += i * i);\n"
            "    return total;\n"
            "}\n");
    std::string out;
    if (treefixture::Run({"gcc", "-m32", "-o", (t / "native/squares").string(), (t / "native/squares.c").string()},
                         {}, &out) != 0)
        GTEST_SKIP() << "no 32-bit gcc: " << out;
    TAnt_Project* p = OpenProject("sys[0].UseExecutionLog=1\r\nsys[0].RunParameters=3\r\n");
    TAnt* c = hill.Factory().GetAnt("file:///" + t.Internal("native\\squares.c"));
    ASSERT_TRUE(IsNativeSourceNode(c));
    c->IncUsage();
    TRunCommand cmd;
    ASSERT_TRUE(hill.RunEnvs().BuildNativeCommand(c, cmd));
    // The program has the source's path without ".c", and the emulator goes in front of it. The
    // run parameter "3" becomes its sole argument.
    EXPECT_EQ(cmd.argv, (std::vector<std::string>{emulator, (t / "native/squares").string(), "3"}));
    EXPECT_TRUE(cmd.useExecutionLog);
    EXPECT_TRUE(hill.RunEnvs().RunNativeFile(c));
    ide::LoggingRunner* r = hill.RunEnvs().LastRunner();
    ASSERT_NE(r, nullptr);
    r->Join();
    // With the argument 3 the program adds 1 + 4 + 9 and returns the sum, 14. The log shows the
    // running totals 1, 5 and 14.
    EXPECT_EQ(r->ExitCode(), 14);
    {
        std::lock_guard<std::mutex> g(sink.m);
        ASSERT_GE(sink.lines.size(), 4u);
        std::vector<std::string> tail(sink.lines.end() - 4, sink.lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"1: 1", "2: 5", "3: 14", "Process ended with exit code 14."}));
    }
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);

    t.Write("native/never.c", "int main(void) { return 0; }\n");
    TAnt* never = hill.Factory().GetAnt("file:///" + t.Internal("native\\never.c"));
    // The source exists but nothing was built from it, so the start is refused. The error names
    // the expected program by its host path.
    EXPECT_FALSE(hill.RunEnvs().RunNativeFile(never));
    EXPECT_EQ(errors, std::vector<std::string>{(t / "native/never").string() + " not found."});
    c->DecUsage();
    hill.ProjectList().SetActiveProjectQuietly(nullptr);
    p->DecUsage();
}
