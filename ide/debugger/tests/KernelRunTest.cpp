// The controller over the real back end: the kernel client, the kernel module
// and the debug agent in JDK 17, on the sample program built by twcomp. A
// breakpoint set on the sample's Main.java (open in an editor buffer) stops
// the program; the execution mark follows Step Over and Trace Into (into
// another class's file), a breakpoint added while stopped or running binds, one moved by
// an edit above it still stops at its statement, and Run ends the program
// with its output and exit in the log. Freeing the controller (the IDE
// closing) ends the debuggee and no other program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/api/DebugBackEnds.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EkCommands.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "platform/Process.h"
#include "platform/Time.h"

using namespace ide::debugger;
namespace fs = std::filesystem;

namespace {

const std::string kClasses = TW_SAMPLE_CLASSES;
const std::string kSources = std::string(TW_SAMPLES_DIR) + "/src";

class KernelHost : public IDebugHost {
public:
    ide::ants::TAntHill* hill = nullptr;
    std::string workDir;
    std::vector<std::string> log, errors;
    IDebugBrowser* browser = nullptr;
    ide::ants::TAntHill* Hill() override { return hill; }
    IDebugBrowser* ActiveBrowser() override { return browser; }
    void WriteLog(const std::string&, const std::string& line) override { log.push_back(line); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::string WorkingDirectory() override { return ide::ToInternalPath(workDir); }
    platform::Environment ChildEnvironment() override {
        platform::Environment env = platform::Environment::Current();
        env.Unset("CLASSPATH");
        // The agent built with the sanitizers needs their run-times in the VM.
        if (std::string(TW_SANITIZER_PRELOAD).size()) {
            env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
            env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
        } else {
            env.Unset("LD_PRELOAD");
        }
        return env;
    }
    // The IDE's class-name resolver, over the sample's sources.
    std::string ResolveClassName(const std::string& name) override {
        std::string rel = name;
        for (char& c : rel)
            if (c == '.') c = '/';
        fs::path p = fs::path(kSources) / (rel + ".java");
        return fs::exists(p) ? ide::ToInternalPath(p.string()) + "$$" + name : std::string();
    }
    bool Contains(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// The browser window's part in a stop: the file of the stop position is
// opened in an editor (its node held as long as the browser lives).
class KernelBrowser : public IDebugBrowser {
public:
    ide::ants::TAntHill* hill = nullptr;
    std::vector<ide::ants::TAnt*>* held = nullptr;
    ide::ants::TAnt_Project* Project() override { return nullptr; }
    ide::ants::TAnt* CurrentNode() override { return nullptr; }
    bool DebugOrWatchTabActive() override { return false; }
    bool Closing() override { return false; }
    ide::ants::TAnt* ShowSourceLine(const std::string& fileName, int) override {
        auto* n = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(ide::ToNativePath(fileName)));
        if (!n) return nullptr;
        n->IncUsage();
        held->push_back(n);
        n->GetEditBuffer();
        return n;
    }
    bool CursorLocation(std::string&, int&) override { return false; }
    std::string CursorWord() override { return {}; }
    TDebugProcess* Process() override { return nullptr; }
    void SelectProcess(TDebugProcess*) override {}
    void ShowStatus(const std::string&) override {}
};

class KernelRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tw-dbgrun-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("TW_REGISTRY_FILE", (dir / "registry").c_str(), 1);
        platform::SetMainDispatcher(&loop);
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        ide::ants::RegisterFileNodes();
        hill = std::make_unique<ide::ants::TAntHill>();
        host.hill = hill.get();
        host.workDir = dir.string();
        browser.hill = hill.get();
        browser.held = &held;
        host.browser = &browser;
        auto jdk = std::make_unique<ide::ants::TJdk>();
        jdk->Name = "JDK \"17\"";
        jdk->ParseVersion();
        ide::ants::Jdks().push_back(std::move(jdk));
        hill->Defaults().DefaultJdk = "JDK \"17\"";
        hill->DefaultPaths().SetOutPath(ide::ToInternalPath(kClasses));
        global = std::make_unique<TDebugGlobal>(host);
        global->SetLogOptions(770 | (1 << 2) | (1 << 3));
        ide::ants::SetDebugController(global.get());
    }
    void TearDown() override {
        if (TDebugProcess* p = global ? global->GetActiveProcess() : nullptr) p->Reset();
        ide::ants::SetDebugController(nullptr);
        global.reset();
        for (auto* n : held) n->DecUsage();
        held.clear();
        hill.reset();
        ide::ants::Jdks().clear();
        ide::editor::EditorsRelease();
        platform::SetMainDispatcher(nullptr);
        unsetenv("TW_REGISTRY_FILE");
        fs::remove_all(dir);
    }
    ide::ants::TAnt_JavaFile* Source(const std::string& rel) {
        auto* n = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(kSources + "/" + rel));
        n->IncUsage();
        held.push_back(n);
        n->GetEditBuffer();
        return n;
    }
    bool RunUntil(const std::function<bool()>& done, int ms = 60000) {
        uint64_t end = platform::MonotonicMs() + uint64_t(ms);
        while (!done()) {
            if (platform::MonotonicMs() > end) return false;
            loop.RunFor(10);
        }
        return true;
    }
    static int Mark(ide::ants::TAnt_JavaFile* f) { return f->Buffer() ? f->Buffer()->ExecPoint() : -1; }
    TDebugProcess* Start() {
        if (!global->GetCurrentDebugProcess()) global->NewProcess(&browser, nullptr);
        return global->StartDebugProcess(ide::ToInternalPath(kClasses + "/sample/calc/Main.class"), nullptr,
                                         [this] { ended = true; }, nullptr);
    }

    platform::LoopDispatcher loop;
    KernelHost host;
    KernelBrowser browser;
    std::unique_ptr<ide::ants::TAntHill> hill;
    std::unique_ptr<TDebugGlobal> global;
    std::vector<ide::ants::TAnt*> held;
    fs::path dir;
    bool ended = false;
};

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
