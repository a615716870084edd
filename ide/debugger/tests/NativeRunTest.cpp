// The controller debugging a native program over the real kernel: the i386
// sample built with gcc -m32 -g runs under qemu-i386. A breakpoint set on its
// C source (open in an editor buffer) stops it with the execution mark there;
// Trace Into enters the called function, Step Over moves on in it; the
// stopped thread's locals are read; Run ends the program, its exit in the log.
#include <map>

#include "ide/debugger/tests/ControllerRun.h"

using namespace ctlrun;

namespace {

const std::string kNativeSource = std::string(TW_SAMPLES_DIR) + "/native/sumsq.c";

class NativeRun : public KernelRun {
protected:
    void SetUp() override {
        if (!TW_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
        KernelRun::SetUp();
    }
    ide::ants::TAnt_TextFile* CSource() {
        auto* n = dynamic_cast<ide::ants::TAnt_TextFile*>(hill->Factory().GetAnt(kNativeSource));
        if (!n) return nullptr;
        n->IncUsage();
        held.push_back(n);
        n->GetEditBuffer();
        return n;
    }
    TDebugProcess* StartNative() {
        if (!global->GetCurrentDebugProcess()) global->NewProcess(&browser, nullptr);
        return global->StartDebugProcess(ide::ToInternalPath(TW_NATIVE_SAMPLE), nullptr, [this] { ended = true; },
                                         nullptr);
    }
    // The names and values of the stopped thread's locals.
    static std::map<std::string, std::string> Locals(ITDebugThread* t) {
        std::map<std::string, std::string> all;
        int32_t frame = 0;
        TDebugCodePos from{}, to{};
        const TDebugCodePos top = t->getCallPos(1, &from, &to, frame);
        TDebugScopeList* scopes = t->getScopeList(top);
        for (const TDebugScope* scope : *scopes)
            for (int32_t i = 1; i <= scope->variableCount; ++i) {
                TDebugVarInfo info;
                if (t->getVariableInfo(*scope, frame, i, info)) all[info.name] = info.value;
            }
        t->freeScopeList(scopes);
        return all;
    }
};

TEST_F(NativeRun, ACSourceBreakpointStopsStepsShowLocalsRunEnds) {
    auto* source = CSource();
    ASSERT_NE(source, nullptr);
    global->SyncBreakpoint(source, 17, true);
    ASSERT_EQ(hill->BreakPoints().GetNodeBreakpoints(source).size(), 1u);
    EXPECT_EQ(source->Buffer()->LineFlags(17) & ide::editor::kMarkEnabledBreak, ide::editor::kMarkEnabledBreak);
    TDebugProcess* p = StartNative();
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(source) == 17) || ended; }))
        << testing::PrintToString(host.log) << Mark(source);
    ASSERT_FALSE(ended);
    EXPECT_TRUE(host.Contains("Stopped at line 17")) << testing::PrintToString(host.log);
    ITDebugThread* t = p->GetThread(p->LastStoppedThread());
    ASSERT_NE(t, nullptr);
    auto vars = Locals(t);
    EXPECT_EQ(vars["i"], "1") << testing::PrintToString(vars);
    EXPECT_EQ(vars["count"], "4");

    int stops = p->StopCount();
    global->TraceInto();
    ASSERT_TRUE(RunUntil([&] { return p->StopCount() > stops || ended; }));
    EXPECT_EQ(Mark(source), 7);
    for (int line : {8, 9}) {
        stops = p->StopCount();
        global->StepOver();
        ASSERT_TRUE(RunUntil([&] { return p->StopCount() > stops || ended; }));
        EXPECT_EQ(Mark(source), line);
    }
    t = p->GetThread(p->LastStoppedThread());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Locals(t)["result"], "1");

    global->SyncBreakpoint(source, 17, false);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    // The emulator's stub reports no output: the program writes to the IDE's own.
    EXPECT_TRUE(host.Contains("Process Exit:\t" + std::string(TW_NATIVE_SAMPLE))) << testing::PrintToString(host.log);
    EXPECT_EQ(Mark(source), 0);
    EXPECT_TRUE(host.errors.empty()) << testing::PrintToString(host.errors);
}

}  // namespace
