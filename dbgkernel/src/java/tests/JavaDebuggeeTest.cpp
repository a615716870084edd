// Java debuggees started through the session: createProcess on a class file
// starts a real JVM 17 with the agent, and the first events reach the IDE.
#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <fstream>
#include <string>

#include "JavaProc.h"
#include "KernelFixture.h"
#include "platform/Process.h"

using namespace jvmdbk;
using dbktest::fmt;

namespace {

const std::string kClasses = TW_JAVA_TEST_CLASSES;

// The environment block of the debuggee: ours, the test classes on the class
// path and, under the sanitizers, their run-times first (the VM has none).
std::string environmentBlock() {
    platform::Environment env = platform::Environment::Current();
    env.Set("CLASSPATH", kClasses);
#ifdef TW_SANITIZER_PRELOAD
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
        env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
#endif
    std::string block;
    for (const std::string& line : env.ToStrings()) block += line + '\0';
    return block + '\0';
}

class JavaDebuggee : public dbktest::KernelFixture {
protected:
    void SetUp() override {
#ifndef TW_AGENT_PATH
        GTEST_SKIP() << "the debug agent is not built";
#else
        KernelFixture::SetUp();
        dbkInstallJavaDebuggee(TW_AGENT_PATH);
#endif
    }
    void TearDown() override {
#ifdef TW_AGENT_PATH
        dbk::dbkSetJavaStarter(nullptr);
        KernelFixture::TearDown();
#endif
    }
    dbk::DbkRc create(const std::string& path, const char* args, dbk::DbkProcId_t* id) {
        const std::string env = environmentBlock();
        dbk::DbkRc rc;
        s->createProcess(id, &ide.proc, 0, path.c_str(), args, env.c_str(), nullptr, &rc);
        return rc;
    }
    // Lets the IDE thread handle kernel messages until `entry` is logged
    // (bounded, so that a VM that never ends fails the test).
    bool runUntil(const std::string& entry) {
        for (int i = 0; i < 600 && !ide.log.has(entry); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(200, &made);
        }
        return ide.log.has(entry);
    }
};

size_t indexOf(const std::vector<std::string>& log, const std::string& entry) {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == entry) return i;
    return log.size();
}

}  // namespace

TEST_F(JavaDebuggee, CreateProcessStartsTheVmUnderTheAgentAndReportsToTheIde) {
    dbk::DbkProcId_t id = 0;
    dbk::DbkRc rc = create(kClasses + "/Debuggee.class", "5", &id);
    ASSERT_TRUE(rc.isOk()) << "code " << rc.code();
    ASSERT_NE(id, 0u);
    dbk::IDbkProc* face = nullptr;
    s->getProc(id, &face, &rc);
    ASSERT_TRUE(face);
    auto* proc = dynamic_cast<JavaProc*>(face);
    ASSERT_TRUE(proc);
    EXPECT_NE(proc->osPid(), 0u);
    uint32_t type = 0, how = 0;
    proc->procType(&type, &how);
    EXPECT_EQ(how, dbk::DbkPHow_CREATED);

    // ONLOAD has arrived: the evaluator and its link unit are known to the IDE.
    JavaEvaluator12* ev = proc->javaEvaluator();
    ASSERT_TRUE(ev && ev->linkUnit());
    EXPECT_TRUE(ide.log.has("ntfyEvaluatorDelta(6,1)"));
    EXPECT_TRUE(ide.log.has(fmt("ntfyLinkUnitDelta(0x%x,1,1)", ev->linkUnit()->id)));
    EXPECT_EQ(ev->mainClassName(), "Debuggee");

    // INTERP_INIT brings the VM's Java threads; the VM stops at main, then
    // runs to its end.
    ASSERT_TRUE(runUntil("ntfyThread(2)"));
    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());
    ASSERT_TRUE(runUntil("ntfyProcGone"));
    auto log = ide.log.entries();
    const size_t gone = indexOf(log, "ntfyProcGone");
    size_t firstThread = log.size();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("ntfyNewThread(", 0) == 0) {
            firstThread = i;
            break;
        }
    ASSERT_LT(firstThread, gone) << "no Java thread reached the IDE";
    EXPECT_EQ(log[firstThread + 1], "ntfyThread(0)");
    EXPECT_GE(ide.log.count("ntfyThreadGone("), 1u);
    EXPECT_TRUE(ide.log.has("ntfyProcObjectDeleted"));
    EXPECT_EQ(proc->exitCode(), 5);
    // Console lines became log events of the process, in order, the IDE told.
    std::vector<std::pair<uint32_t, std::string>> lines;
    for (;;) {
        dbk::DbkLogEvent e;
        uint32_t got = 0;
        proc->getNextEvent(&e, &got);
        if (!got) break;
        if (e.kind == 0x8000 || e.kind == 0x10000)
            lines.push_back({e.kind, std::string(reinterpret_cast<const char*>(e.body))});
    }
    EXPECT_EQ(lines, (std::vector<std::pair<uint32_t, std::string>>{
                         {0x8000, std::string(254, 'x') + "\n"}, {0x8000, "value 42\n"}, {0x10000, "to stderr\n"}}));
    EXPECT_TRUE(ide.log.has("ntfyNewEventLogData"));
    uint32_t n = 9;
    s->getProcIds(nullptr, 0, &n, &rc);
    EXPECT_EQ(n, 0u) << "the ended process has left the session";
    face->Release();
}

// The program stops at main, steps, then stops at its uncaught exception; each stop
// reaches the IDE as ntfyThread(2) of the Java thread and run goes on.
// Java threads that end while the VM runs on are told to the IDE as they
// end, once each: three burst threads end while main waits for them, before
// the VM's end (whose exit line is the last log event) reports the rest.
TEST_F(JavaDebuggee, AThreadThatEndsWhileTheVmRunsIsToldAtItsEnd) {
    dbk::DbkProcId_t id = 0;
    dbk::DbkRc rc = create(kClasses + "/Burst.class", "", &id);
    ASSERT_TRUE(rc.isOk()) << "code " << rc.code();
    dbk::IDbkProc* face = nullptr;
    s->getProc(id, &face, &rc);
    auto* proc = dynamic_cast<JavaProc*>(face);
    ASSERT_TRUE(proc);
    ASSERT_TRUE(runUntil("ntfyThread(2)"));
    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());
    // Some 600 lines of output come first: bounded by time, not by callbacks.
    for (int i = 0; i < 300 && !ide.log.has("ntfyProcGone"); ++i) runUntil("ntfyProcGone");
    ASSERT_TRUE(ide.log.has("ntfyProcGone"));
    const auto log = ide.log.entries();
    size_t lastEvent = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == "ntfyNewEventLogData") lastEvent = i;
    std::vector<std::string> during;
    std::set<std::string> all;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("ntfyThreadGone(", 0) == 0) {
            EXPECT_TRUE(all.insert(log[i]).second) << "told twice: " << log[i];
            if (i < lastEvent) during.push_back(log[i]);
        }
    EXPECT_GE(during.size(), 3u) << testing::PrintToString(during);
    EXPECT_EQ(proc->exitCode(), 3);
    face->Release();
}

TEST_F(JavaDebuggee, StopsAtMainStepsAndStopsAtAnUncaughtException) {
    s->javaIgnoredPackages = "java.*;jdk.*;sun.*";
    dbk::DbkProcId_t id = 0;
    ASSERT_TRUE(create(kClasses + "/Stepper.class", "", &id).isOk());
    dbk::IDbkProc* face = nullptr;
    dbk::DbkRc rc;
    s->getProc(id, &face, &rc);
    auto* proc = dynamic_cast<JavaProc*>(face);
    ASSERT_TRUE(proc);
    ASSERT_TRUE(runUntil("ntfyThread(2)")) << ::testing::PrintToString(ide.log.entries());
    EXPECT_EQ(ide.log.count("stopOnFirstAddr("), 1u);
    ASSERT_TRUE(proc->stoppedThread());
    EXPECT_EQ(proc->stoppedThread()->name, "main");
    EXPECT_TRUE(proc->stoppedThread()->whyStopped & dbk::DbkTStop_AT_BP);
    EXPECT_FALSE(ide.log.has("ntfyProcGone"));
    // Stopped at main: none of the program's output has come.
    for (const auto& e : ide.log.entries()) EXPECT_NE(e, "ntfyNewEventLogData");
    // Two steps over, one into: each ends in a stop the IDE hears of.
    JavaThread12* main = proc->stoppedThread();
    for (int i = 0; i < 3; ++i) {
        const size_t stops = ide.log.count("ntfyThread(2)");
        if (i < 2) main->stmtStepOver(0, &rc);
        else main->stmtStep(0, &rc);
        ASSERT_TRUE(rc.isOk()) << "step " << i << " code " << rc.code();
        main->stmtStep(0, &rc);
        EXPECT_FALSE(rc.isOk()) << "a running thread does not step";
        for (int k = 0; k < 300 && ide.log.count("ntfyThread(2)") == stops; ++k) {
            uint32_t made = 0;
            s->waitForNextCallback(200, &made);
        }
        ASSERT_EQ(ide.log.count("ntfyThread(2)"), stops + 1) << "step " << i;
        ASSERT_EQ(proc->stoppedThread(), main);
        EXPECT_TRUE(main->whyStopped & dbk::DbkTStop_STEP_DONE);
    }
    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_TRUE(ide.log.has("ntfyThread(3)"));
    // The caught exception runs on; the uncaught one stops.
    for (int i = 0; i < 600 && ide.log.count("ntfyThread(2)") < 5 && !ide.log.has("ntfyProcGone"); ++i) {
        uint32_t made = 0;
        s->waitForNextCallback(200, &made);
    }
    ASSERT_EQ(ide.log.count("ntfyThread(2)"), 5u) << ::testing::PrintToString(ide.log.entries());
    ASSERT_TRUE(proc->stoppedThread());
    EXPECT_TRUE(proc->stoppedThread()->whyStopped & dbk::DbkTStop_XEV);
    EXPECT_EQ(ide.log.count("stopOnFirstAddr("), 1u) << "asked on the first break only";
    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());
    ASSERT_TRUE(runUntil("ntfyProcGone"));
    EXPECT_EQ(proc->exitCode(), 1);
    proc->run(&rc);
    EXPECT_FALSE(rc.isOk()) << "nothing to run once the program ended";
    face->Release();
}

// The ignored-packages option reaches the agent as package names: pieces
// trimmed, ".*" taken off, empty pieces left out.
TEST(JavaStartCommands, IgnoredPackagePiecesAndMainSourceFile) {
    struct Case {
        std::string option;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {" \tjava.*;;sun.*", {"java", "sun"}},
        {"java.*; sun.*", {"java", "sun"}},
        {"com.sun ;\tjavax.swing.* ; ;", {"com.sun", "javax.swing"}},
        {".*;*", {"*"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ignoredPackagePieces(c.option), c.pieces) << c.option;
    EXPECT_EQ(mainSourceFileName("pkg.sub.App"), "App.java");
    EXPECT_EQ(mainSourceFileName("Debuggee"), "Debuggee.java");
}

TEST_F(JavaDebuggee, RefusedJavaProgramsAreClearErrors) {
    const std::string page = (dir_ / "page.htm").string(), broken = (dir_ / "Broken.class").string();
    std::ofstream(page) << "<applet code=Debuggee.class></applet>";
    std::ofstream(broken) << "not a class file";
    struct Case {
        std::string path;
        const char* launcher;
        uint32_t code;
    } cases[] = {
        // An applet page: JDK 17 has no applet viewer.
        {page, nullptr, dbk::DBKERR_JAVA_PATH},
        // A class file that names no class is never run without the agent.
        {broken, nullptr, dbk::DBKERR_JAVA_PATH},
        // No launcher at that path: the VM cannot start.
        {kClasses + "/Debuggee.class", "/nonexistent/java", dbk::DBKERR_OS_PROCESS},
        // A launcher that ends before any agent reports.
        {kClasses + "/Debuggee.class", "/bin/true", dbk::DBKERR_OS_PROCESS},
    };
    for (const Case& c : cases) {
        s->javaLauncherPath = c.launcher ? c.launcher : "";
        dbk::DbkProcId_t id = 7;
        dbk::DbkRc rc = create(c.path, "", &id);
        EXPECT_TRUE(rc.isError()) << c.path;
        EXPECT_EQ(rc.code(), c.code) << c.path << " " << (c.launcher ? c.launcher : "");
        EXPECT_EQ(id, 0u);
    }
    uint32_t n = 9;
    dbk::DbkRc rc;
    s->getProcIds(nullptr, 0, &n, &rc);
    EXPECT_EQ(n, 0u);
}

TEST_F(JavaDebuggee, AVmStillRunningEndsWithTheSession) {
    dbk::DbkProcId_t id = 0;
    ASSERT_TRUE(create(kClasses + "/Debuggee.class", "", &id).isOk());
    auto* proc = dynamic_cast<JavaProc*>(s->findProc(id));
    ASSERT_TRUE(proc);
    const std::string procDir = "/proc/" + std::to_string(proc->osPid());
    ASSERT_TRUE(std::filesystem::exists(procDir));
    // The agent waits on its report of INTERP_INIT: nobody handles it.
    dbk::DbkRc rc;
    s->destruct(&rc);
    EXPECT_FALSE(std::filesystem::exists(procDir)) << "the VM is ended and reaped with its process";
}
