// ide_step_bench: from Step Over pressed to the execution mark repainted on
// the next line, offscreen: the sample (built by twcomp) stopped at a
// breakpoint inside its main loop under the real kernel and agent, its
// Main.java shown in a real editor control; 50 steps, the median. Not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/api/DebugBackEnds.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "platform/Time.h"
#include "ui/Application.h"
#include "ui/Form.h"

using namespace ide::debugger;
namespace fs = std::filesystem;

namespace {

// Sets up a small IDE around one debug run and times Step Over in it. main builds the project
// tree, the host, the debug controller and an editor over the sample's source, then waits at a
// breakpoint and steps in a loop. All waiting goes through RunUntil, which keeps calling Pump so
// that kernel messages and window events are handled on this one thread; the host's
// ProcessMessages ends in the same Pump. The exit code is 0 only if at least one step was timed.
const std::string kClasses = TW_BENCH_CLASSES;
const std::string kSources = std::string(TW_SAMPLES_DIR) + "/src";

void Pump();

class BenchHost : public IDebugHost {
public:
    // Borrowed: main owns the tree and declares it before the host, so it outlives this pointer.
    ide::ants::TAntHill* hill = nullptr;
    std::string workDir;
    ide::ants::TAntHill* Hill() override { return hill; }
    std::string WorkingDirectory() override { return ide::ToInternalPath(workDir); }
    void ProcessMessages() override { Pump(); }
    platform::Environment ChildEnvironment() override {
        platform::Environment env = platform::Environment::Current();
        if (std::string(TW_SANITIZER_PRELOAD).size()) {
            // The child inherits the preload; handle_segv=0 leaves SIGSEGV to the Java VM, which
            // uses that signal itself.
            env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
            env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
        }
        return env;
    }
    // For sample.calc.Main this looks for sample/calc/Main.java below kSources and answers its
    // internal path followed by $$sample.calc.Main. A class without such a file gives an empty
    // string.
    std::string ResolveClassName(const std::string& name) override {
        std::string rel = name;
        for (char& c : rel)
            if (c == '.') c = '/';
        fs::path p = fs::path(kSources) / (rel + ".java");
        return fs::exists(p) ? ide::ToInternalPath(p.string()) + "$$" + name : std::string();
    }
};

// The kernel's messages reach the IDE's thread through the main dispatcher.
platform::LoopDispatcher* gLoop = nullptr;

void Pump() {
    // Dispatcher work runs first, so window events it raises can be handled in the same pass.
    if (gLoop) gLoop->ProcessPending();
    ui::ProcessEvents();
}

// The condition is tested before the clock, so one that already holds succeeds even with no time
// left.
bool RunUntil(const std::function<bool()>& done, int ms) {
    uint64_t end = platform::MonotonicMs() + uint64_t(ms);
    while (!done()) {
        if (platform::MonotonicMs() > end) return false;
        Pump();
        // The pause keeps the wait from spinning, at the cost of roughly 0.1 ms of resolution in
        // each measured step.
        usleep(100);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The 0 keeps a platform already chosen in the environment; it must be set before
    // InitApplication reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fs::path dir = fs::temp_directory_path() / ("tw-stepbench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("TW_REGISTRY_FILE", (dir / "registry").c_str(), 1);
    ui::InitApplication(argc, argv);
    platform::LoopDispatcher loop;
    gLoop = &loop;
    platform::SetMainDispatcher(&loop);
    ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
    ide::editor::EditorsAddRef();
    ide::ants::RegisterFileNodes();
    int code = 0;
    {
        // The block ends before the editors and back ends are released below, so everything built
        // on them is gone by then.
        auto hill = std::make_unique<ide::ants::TAntHill>();
        hill->DefaultPaths().SetOutPath(ide::ToInternalPath(kClasses));
        BenchHost host;
        host.hill = hill.get();
        host.workDir = dir.string();
        TDebugGlobal global(host);
        ide::ants::SetDebugController(&global);
        auto* main = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(kSources + "/sample/calc/Main.java"));
        main->IncUsage();
        ide::editor::TEditBuffer* buffer = main->GetEditBuffer();
        ui::Form form;
        form.SetBounds(0, 0, 900, 700);
        auto controlPtr = std::make_unique<ide::editor::TEditControl>(&form);
        ide::editor::TEditControl& control = *controlPtr;
        control.SetBounds(0, 0, 900, 700);
        auto view = std::make_unique<ide::editor::TEditView>(buffer);
        control.SetView(view.get());
        form.Show();
        // Inside the main loop: each Step Over ends on the next statement.
        global.SyncBreakpoint(main, 50, true);
        TDebugProcess* p = global.StartDebugProcess(ide::ToInternalPath(kClasses + "/sample/calc/Main.class"), nullptr,
                                                    nullptr, nullptr);
        std::vector<double> times;
        int marked = 0;
        // Being stopped is not enough: the mark must also have reached the buffer, or the first
        // step would start from a stale position.
        if (!p || !RunUntil([&] { return p->IsStopped() && buffer->ExecPoint() == 50; }, 120000)) {
            std::printf("the sample did not stop at its breakpoint\n");
            code = 1;
        } else {
            global.SyncBreakpoint(main, 50, false);
            for (int i = 0; i < 50 && p->IsActive(); ++i) {
                // Taken before the step, because the process still counts as stopped when StepOver
                // is called; only a higher count proves a new stop.
                int stops = p->StopCount();
                int before = buffer->ExecPoint();
                auto t0 = std::chrono::steady_clock::now();
                global.StepOver();
                if (!RunUntil([&] { return p->StopCount() > stops || !p->IsActive(); }, 30000)) break;
                // The stop is shown: the mark moved and the control painted it.
                Pump();
                (void)control.Grab();
                auto t1 = std::chrono::steady_clock::now();
                if (buffer->ExecPoint() > 0 && buffer->ExecPoint() != before) ++marked;
                times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        }
        if (p && p->IsActive()) p->Reset();
        // The controller is a local of this block, so the global pointer to it is cleared first.
        ide::ants::SetDebugController(nullptr);
        // The control lets go of the view before the view is destroyed, and the file's usage is
        // given back only after both are gone.
        control.SetView(nullptr);
        view.reset();
        controlPtr.reset();
        main->DecUsage();
        if (!times.empty()) {
            std::vector<double> sorted = times;
            std::sort(sorted.begin(), sorted.end());
            // With 50 samples this is index 25, the upper of the two middle values; they are not
            // averaged.
            double median = sorted[sorted.size() / 2];
            std::printf("steps=%zu marked=%d min=%.2f max=%.2f\n", times.size(), marked, sorted.front(), sorted.back());
            if (marked < int(times.size()))
                std::printf("note: the kernel reported no position for %d steps (no mark to repaint there)\n",
                            int(times.size()) - marked);
            std::printf("ms=%.2f\n", median);
        } else if (code == 0) {
            std::printf("no step completed\n");
            code = 1;
        }
    }
    ide::editor::EditorsRelease();
    FreeDebuggerBackEnds();
    platform::SetMainDispatcher(nullptr);
    gLoop = nullptr;
    fs::remove_all(dir);
    return code;
}
