// The controller over the real back end: the kernel client, the kernel module
// and the debug agent in JDK 17, on the sample program built by twcomp. A
// breakpoint set on the sample's Main.java (open in an editor buffer) stops
// the program; the execution mark follows Step Over and Trace Into (into
// another class's file), a breakpoint added while stopped or running binds, one moved by
// an edit above it still stops at its statement, and Run ends the program
// with its output and exit in the log. Freeing the controller (the IDE
// closing) ends the debuggee and no other program.
#include "ide/debugger/tests/ControllerRun.h"

using namespace ctlrun;

namespace {

TEST_F(KernelRun, BreakpointStopsABreakpointAddedWhileStoppedBindsRunEnds) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }))
        << testing::PrintToString(host.log);
    ASSERT_FALSE(ended);
    EXPECT_EQ(main->Buffer()->LineFlags(47) & ide::editor::kMarkExecPoint, ide::editor::kMarkExecPoint);
    global->SyncBreakpoint(main, 50, true);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 50) || ended; }))
        << testing::PrintToString(host.log);
    EXPECT_EQ(main->Buffer()->LineFlags(47) & ide::editor::kMarkExecPoint, 0);
    global->SyncBreakpoint(main, 50, false);
    global->SyncBreakpoint(main, 47, false);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    EXPECT_TRUE(host.Contains("System Output:\t[ 1] 1 + 2 * 3")) << testing::PrintToString(host.log);
    EXPECT_TRUE(host.Contains("Process Exit:\tsample.calc.Main, exit code 0")) << testing::PrintToString(host.log);
    EXPECT_FALSE(p->IsActive());
    EXPECT_EQ(Mark(main), 0);
    EXPECT_TRUE(host.errors.empty()) << testing::PrintToString(host.errors);
}

TEST_F(KernelRun, StepOverMovesTheMarkTraceIntoOpensTheOtherClass) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }));
    int stops = p->StopCount();
    global->StepOver();
    ASSERT_TRUE(RunUntil([&] { return p->StopCount() > stops || ended; }));
    ASSERT_NE(p->GetThread(p->LastStoppedThread()), nullptr);
    EXPECT_EQ(Mark(main), 48);
    stops = p->StopCount();
    global->TraceInto();
    ASSERT_TRUE(RunUntil([&] { return p->StopCount() > stops || ended; }));
    auto* interp = dynamic_cast<ide::ants::TAnt_JavaFile*>(
        hill->Factory().FindFileAnt(ide::ToInternalPath(kSources + "/sample/calc/Interpreter.java")));
    ASSERT_NE(interp, nullptr) << "the step did not enter Interpreter.java";
    EXPECT_GT(Mark(interp), 0);
    EXPECT_EQ(Mark(main), 0);
}

TEST_F(KernelRun, ABreakpointMovedByAnEditStillStopsAtItsStatement) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 48, true);
    // Two lines typed above it: the gutter entry moves to 50, the compiled code is unchanged.
    ide::editor::TEditBuffer* b = main->Buffer();
    ASSERT_NE(b, nullptr);
    TDebugProcess* owner = global->GetCurrentDebugProcess();
    ASSERT_NE(owner, nullptr);
    MyBreakpoint* bp = nullptr;
    for (MyBreakpoint* x : owner->GetBreakpoints())
        if (x->IsSource()) bp = x;
    ASSERT_NE(bp, nullptr);
    EkView* v = b->MasterView();
    ide::editor::EkMoveCursorTo(v, 2, 1);
    ide::editor::EkInsertText(v, "// one\n// two\n");
    loop.RunFor(50);
    ASSERT_EQ(hill->BreakPoints().GetNodeBreakpoints(main).size(), 1u);
    EXPECT_EQ(hill->BreakPoints().GetNodeBreakpoints(main)[0]->Line, 50);
    EXPECT_EQ(bp->Line(), 50);
    EXPECT_EQ(bp->location.loadLine, 48);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil([&] { return p->IsStopped() && p->LastStoppedThread() != 0 && Mark(main) > 0; }));
    // It stopped at the statement, load-time line 48, shown where it is now.
    EXPECT_TRUE(host.Contains("Stopped at line 48")) << testing::PrintToString(host.log);
    EXPECT_EQ(Mark(main), 50);
    p->Reset();
    EXPECT_FALSE(p->IsActive());
}

// A breakpoint set while the program runs (right after Run, in the loop that
// evaluates every session line) binds and stops it there.
TEST_F(KernelRun, ABreakpointAddedWhileRunningBindsAndStops) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }));
    global->SyncBreakpoint(main, 47, false);
    p->Run();
    ASSERT_FALSE(p->IsStopped());
    global->SyncBreakpoint(main, 51, true);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 51) || ended; }))
        << testing::PrintToString(host.log);
    EXPECT_FALSE(ended);
    global->SyncBreakpoint(main, 51, false);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    EXPECT_TRUE(host.Contains("Process Exit:\tsample.calc.Main, exit code 0")) << testing::PrintToString(host.log);
}

// The VMs this test process started: children whose command line names java.
std::vector<int> JavaChildren() {
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        char state = line[close + 2];
        int parent = std::atoi(line.c_str() + close + 4);
        if (parent != ::getpid() || state == 'Z') continue;
        std::ifstream cmd(e.path() / "cmdline", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(cmd)), {});
        if (text.find("java") != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

bool Running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST_F(KernelRun, FreeingTheControllerEndsItsDebuggeeAndNothingElse) {
    std::string error;
    platform::ProcessOptions other;
    other.program = "/bin/sleep";
    other.arguments = {"30"};
    auto bystander = platform::Process::Start(other, error);
    ASSERT_TRUE(bystander) << error;
    const std::vector<int> before = JavaChildren();
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }));
    std::vector<int> debuggees;
    for (int pid : JavaChildren())
        if (std::find(before.begin(), before.end(), pid) == before.end()) debuggees.push_back(pid);
    ASSERT_EQ(debuggees.size(), 1u);
    ide::ants::SetDebugController(nullptr);
    global.reset();
    EXPECT_TRUE(RunUntil([&] { return !Running(debuggees[0]); }, 10000));
    EXPECT_TRUE(Running(bystander->Pid()));
    EXPECT_EQ(Mark(main), 0);
    bystander->Terminate(9);
}

}  // namespace
