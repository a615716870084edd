// What the kernel client keeps itself: breakpoints shared by location, their
// hits and verdicts, the run-to-cursor flag, the exception-stop count kept
// for a later start, and the debuggee's environment block.
#include <cstring>

#include "ClientFixture.h"

using namespace kctest;

namespace {

class Bookkeeping : public ClientFixture {
protected:
    TMyDbkProcess& process() {
        if (!process_)
            process_ = CreateDebugProcApi(kBackEndKernel, &ide_, "/p/Hello.class", "", nullptr, "/p/", "", "");
        return *static_cast<TMyDbkProcess*>(process_.get());
    }
};

TEST_F(Bookkeeping, TwoBreakpointsAtOneLocationShareOneObject) {
    TMyDbkProcess& p = process();
    int a = 0, b = 0, c = 0;
    TBreakpointHandle h1 = p.breakpointAdd({"/src/A.java", 10}, &a);
    TBreakpointHandle h2 = p.breakpointAdd({"/src/A.java", 10}, &b);
    TBreakpointHandle h3 = p.breakpointAdd({"/src/A.java", 11}, &c);
    TBreakpointHandle h4 = p.breakpointAdd({"/src/a.java", 10}, &c);
    EXPECT_EQ(h1, h2);
    EXPECT_NE(h1, h3);
    EXPECT_NE(h1, h4) << "file names are compared case-sensitively";
    auto* shared = static_cast<TMyDbkSrcBreakpoint*>(h1);
    EXPECT_EQ(shared->useCount, 2);
    EXPECT_EQ(shared->tags, (std::vector<TBreakpointTag>{&a, &b}));
    EXPECT_TRUE(ide_.verdicts.empty()) << "nothing is told before the breakpoint is placed";
    p.breakpointDelete(h1, &a);
    ASSERT_EQ(p.breakpoints.size(), 3u);
    EXPECT_EQ(shared->tags, (std::vector<TBreakpointTag>{&b}));
    p.breakpointDelete(h2, &b);
    EXPECT_EQ(p.breakpoints.size(), 2u);
    // A handle that is no longer there is ignored.
    p.breakpointDelete(h1, &a);
    p.breakpointEnable(h1, false);
    EXPECT_EQ(p.breakpoints.size(), 2u);
}

TEST_F(Bookkeeping, HitsBeforeTheFirstStopAlwaysStopLaterOnesAskTheDebugProcess) {
    TMyDbkProcess& p = process();
    int tag = 0;
    auto* bp = static_cast<TMyDbkSrcBreakpoint*>(p.breakpointAdd({"/src/A.java", 10}, &tag));
    struct Case {
        bool stoppedOnce;
        bool answer;
        uint32_t stop;
    } cases[] = {{false, false, 1}, {false, true, 1}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        p.stoppedOnce = c.stoppedOnce;
        p.runOnAtFirstStop = true;
        ide_.hitAnswer = c.answer;
        ide_.hits.clear();
        uint32_t stop = 7;
        bp->whenOccurs(0, nullptr, &stop);
        EXPECT_EQ(stop, c.stop) << c.stoppedOnce << c.answer;
        ASSERT_EQ(ide_.hits.size(), 1u);
        EXPECT_EQ(ide_.hits[0].first, &tag);
        // A breakpoint that stops keeps the debuggee where it is at its first stop.
        EXPECT_EQ(p.runOnAtFirstStop, !c.answer);
    }
}

TEST_F(Bookkeeping, VerdictsReachEveryTag) {
    TMyDbkProcess& p = process();
    int a = 0, b = 0;
    auto* bp = static_cast<TMyDbkSrcBreakpoint*>(p.breakpointAdd({"/src/A.java", 10}, &a));
    p.breakpointAdd({"/src/A.java", 10}, &b);
    bp->onVerified(1, 0);
    bp->onVerified(1, 1);
    EXPECT_EQ(ide_.verdicts, (std::vector<std::pair<TBreakpointTag, bool>>{
                                 {&a, false}, {&b, false}, {&a, true}, {&b, true}}));
    EXPECT_TRUE(bp->invalid);
    const char* name = nullptr;
    uint32_t line = 0;
    bp->getFn(&name);
    bp->getLn(&line);
    EXPECT_STREQ(name, "/src/A.java");
    EXPECT_EQ(line, 10u);
}

// A run to the cursor at a user breakpoint's place: while it is under way a
// hit stops without asking; once it has ended, the breakpoint's conditions
// count again.
TEST_F(Bookkeeping, TheRunToCursorFlagOfASharedBreakpointEndsWithTheRequest) {
    TMyDbkProcess& p = process();
    int tag = 0;
    auto* bp = static_cast<TMyDbkSrcBreakpoint*>(p.breakpointAdd({"/src/A.java", 10}, &tag));
    p.stoppedOnce = true;
    // What runToCursor does with a breakpoint already at the place.
    bp->AddUse();
    bp->runToCursor = true;
    p.runToCursorBreakpoint = bp;
    ide_.hitAnswer = false;
    uint32_t stop = 0;
    bp->whenOccurs(0, nullptr, &stop);
    EXPECT_EQ(stop, 1u);
    EXPECT_TRUE(ide_.hits.empty());
    // The stop that ends the run drops the request.
    p.DropRunToCursor();
    EXPECT_EQ(p.runToCursorBreakpoint, nullptr);
    ASSERT_EQ(p.breakpoints.size(), 1u) << "the user's breakpoint stays";
    EXPECT_EQ(bp->useCount, 1);
    EXPECT_FALSE(bp->runToCursor);
    bp->whenOccurs(0, nullptr, &stop);
    EXPECT_EQ(stop, 0u) << "the condition says no";
    EXPECT_EQ(ide_.hits.size(), 1u);
}

TEST_F(Bookkeeping, WithoutAKernelProcessRequestsAreKeptOrRefused) {
    TMyDbkProcess& p = process();
    EXPECT_FALSE(p.runToCursor({"/src/A.java", 3}));
    EXPECT_TRUE(p.breakpoints.empty());
    p.exceptionBreakpointAdd(true);
    p.exceptionBreakpointAdd(true);
    p.exceptionBreakpointAdd(false);
    p.exceptionBreakpointDelete(true);
    EXPECT_EQ(p.exceptionStopCount, 1);
    p.exceptionBreakpointDelete(true);
    p.exceptionBreakpointDelete(true);
    EXPECT_EQ(p.exceptionStopCount, 0);
    TDebugEvent e;
    e.kind = 77;
    EXPECT_FALSE(p.getNextEvent(e));
    EXPECT_EQ(e.kind, 77) << "no event leaves the record untouched";
    EXPECT_EQ(p.getSourceName({1, 2, 3}), "");
    EXPECT_EQ(p.getSourceLines("A"), nullptr);
    EXPECT_EQ(p.getThreadById(1), nullptr);
    EXPECT_EQ(p.attachProcess("host", ""), kRunModifiedVm);
    EXPECT_TRUE(p.canRunToEndOfMethod());
    EXPECT_FALSE(p.creationFailed());
    EXPECT_EQ(p.getProgramName(), "");
    // Options before the start are kept for it: output and error output by default.
    EXPECT_EQ(p.logOptions, LogOption(kLogOutput) | LogOption(kLogErrorOutput));
    p.setVMOptions(LogOption(kLogProcessExit));
    EXPECT_EQ(p.logOptions, LogOption(kLogProcessExit));
    p.setVMParam("-Xmx64m");
    EXPECT_EQ(p.vmParams, "-Xmx64m -Djava.compiler=NONE ");
    p.setIgnoredPackages("java.*;sun.*");
    EXPECT_EQ(p.ignoredPackages, "java.*;sun.*");
}

TEST(KernelEventLog, FlagWordsToEventKinds) {
    struct Case {
        uint32_t flags;
        uint16_t kind;
    } cases[] = {
        {0x4, kEventProcessStart}, {0x8, kEventProcessExit},   {0x8000, kEventOutput},
        {0x10000, kEventErrorOutput}, {0x4 | 0x8000, kEventProcessStart}, {0x8 | 0x10000, kEventProcessExit},
        {0x8000 | 0x10000, kEventOutput}, {0x40, kEventNone}, {0, kEventNone},
    };
    for (const Case& c : cases) EXPECT_EQ(EventKindOf(c.flags), c.kind) << std::hex << c.flags;
}

TEST_F(Bookkeeping, AJdk11DebuggeeFindsItsJdkFirstOnItsOwnPath) {
    const std::string before = getenv("PATH") ? getenv("PATH") : "";
    TDebugEnvironment given = {"HOME=/h", "PATH=/usr/bin:/bin"};
    struct Case {
        const TDebugEnvironment* lines;
        uint32_t kind;
        std::string exe;
        std::vector<std::string> expected;  // empty: no block
    } cases[] = {
        {&given, dbk::DbkEval_JAVA, "/jdk11/bin/java", {"HOME=/h", "PATH=/jdk11/bin:/usr/bin:/bin"}},
        {&given, dbk::DbkEval_JAVA12, "/jdk/bin/java", {"HOME=/h", "PATH=/usr/bin:/bin"}},
        {&given, dbk::DbkEval_JAVA, "", {"HOME=/h", "PATH=/usr/bin:/bin"}},
        {nullptr, dbk::DbkEval_JAVA12, "/jdk/bin/java", {}},
    };
    for (const Case& c : cases) {
        const std::string block = DebuggeeEnvironmentBlock(c.lines, c.kind, c.exe);
        std::vector<std::string> lines;
        for (const char* s = block.c_str(); *s; s += std::strlen(s) + 1) lines.push_back(s);
        EXPECT_EQ(lines, c.expected);
        if (!block.empty()) EXPECT_EQ(block.back(), '\0');
    }
    // Without lines of its own the child gets ours, changed for it alone.
    const std::string block = DebuggeeEnvironmentBlock(nullptr, dbk::DbkEval_JAVA, "/jdk11/bin/java");
    EXPECT_NE(block.find("PATH=/jdk11/bin:"), std::string::npos);
    EXPECT_EQ(getenv("PATH") ? getenv("PATH") : "", before);
}

}  // namespace

namespace {

// A kernel result that never completes does not hold the IDE: the wait ends
// after its bound, as an error, and leaves nothing behind.
TEST_F(Bookkeeping, AWaitForAResultThatNeverComesIsBounded) {
    TMyDbk* root = GetKernelClient();
    ASSERT_NE(root, nullptr);
    const TKernelWaitLimits saved = KernelWaitLimits();
    KernelWaitLimits().resultMs = 200;
    int turns = 0;
    struct Counting : RecordingDebugProcess {
        using RecordingDebugProcess::RecordingDebugProcess;
        void processMessages() override { ++*turns; }
        int* turns = nullptr;
    } ide(loop_);
    ide.turns = &turns;
    DbkRc rc = DbkRc::pending(0xABCDE);
    const uint64_t t0 = platform::MonotonicMs();
    EXPECT_FALSE(WaitForDbkResult(rc, &ide));
    EXPECT_GE(platform::MonotonicMs() - t0, 200u);
    EXPECT_TRUE(rc.isError());
    EXPECT_TRUE(root->waits.empty());
    // Each turn waited for the kernel's next message instead of spinning.
    EXPECT_GT(turns, 0);
    EXPECT_LT(turns, 200 / int(KernelWaitLimits().sliceMs) + 5);
    KernelWaitLimits() = saved;
}

TEST_F(Bookkeeping, ACompletionEndsTheWaitWithItsRequestNumber) {
    TMyDbk* root = GetKernelClient();
    ASSERT_NE(root, nullptr);
    TWait a, b;
    a.requestNumber = 5;
    b.requestNumber = 6;
    root->waits = {&a, &b};
    auto* ops = new TMyDbkClntOps;
    dbk::DbkErrInfo record;
    record.kind = DbkRc::ERROR;
    record.errCode = dbk::DBKERR_JAVA_PATH;
    record.reqNum = 6;
    ops->apiComplete(&record);
    EXPECT_FALSE(a.done);
    ASSERT_TRUE(b.done);
    EXPECT_TRUE(b.result.isError());
    EXPECT_EQ(b.result.code(), dbk::DBKERR_JAVA_PATH);
    record.kind = DbkRc::OK;
    record.errCode = 0;
    record.reqNum = 5;
    ops->apiComplete(&record);
    EXPECT_TRUE(a.done && a.result.isOk());
    root->waits.clear();
    ops->Release();
}

}  // namespace

namespace {

std::vector<std::string> g_shown;
void Shown(const std::string& text) { g_shown.push_back(text); }

// Without a kernel to reach the start fails as "no root", with the reason shown.
TEST_F(Bookkeeping, AKernelThatCannotBeReachedFailsTheStartWithItsReason) {
    setenv("TW_REGISTRY_FILE", "/proc/no-such-dir/registry", 1);
    SetKernelMessageHandler(Shown);
    g_shown.clear();
    EXPECT_EQ(process().prepareToRun(false), kRunNoRoot);
    SetKernelMessageHandler(nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_NE(g_shown[0].find("crvdbk42"), std::string::npos) << g_shown[0];
    EXPECT_EQ(KernelClientIfAny(), nullptr);
}

}  // namespace
