// Start-up of the IDE, whole process: the parent starts this program again as
// a child five times and takes the time from the start of each child until the
// child reports its main window shown with the desktop restored (the main Java
// VM created on the way) and an editor window open and painted on a source of
// the sample. Prints each run and the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ide/app/DirectoryLayer.h"
#include "ide/app/EditorLayer.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/FrameDesktop.h"
#include "ide/app/MainWindow.h"
#include "ide/app/vm/BridgeVmHost.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/Dispatcher.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"

namespace fs = std::filesystem;
using namespace ide::app;

namespace {

int Child(const std::string& configDir) {
    int argc = 1;
    char name[] = "tarnwick";
    char* argv[] = {name, nullptr};
    ui::InitApplication(argc, argv);
    ui::QtDispatcher dispatcher;
    platform::SetMainDispatcher(&dispatcher);
    ui::SetApplicationTitle("Tarnwick");
    TEnvOpts options({ide::AddTrailingBackslash(ide::ToInternalPath(TW_BIN_DIR)),
                      ide::AddTrailingBackslash(ide::ToInternalPath(configDir))});
    SetEnvOpts(&options);
    BridgeVmHost vmHost;
    TFrameDesktop desktop;
    TEditorLayer editorLayer;
    TDirectoryLayer directories;
    ide::editor::EdSetLibraryDirectory(TW_BIN_DIR);
    TStartupContext context;
    context.args = {std::string(TW_BIN_DIR) + "/tarnwick", "/multi", "/noaddins"};
    context.options = &options;
    context.seams = DefaultShellSeams();
    context.seams.vmHost = &vmHost;
    context.seams.desktop = &desktop;
    context.seams.editor = &editorLayer;
    context.seams.directories = &directories;
    TTarnwick window(context);
    if (window.StartupFailed()) return 1;
    if (!ui::RunUntil([&] { return window.DesktopOpened() && window.Visible(); }, 60000)) return 2;
    // One editor on a source of the sample, as File Open opens it, painted.
    window.Shell()->OpenFiles({TW_SAMPLE_SOURCE}, false);
    if (window.Shell()->Editors().Windows().empty()) return 3;
    ide::editor::TEditWindow* editor = window.Shell()->Editors().Windows().front().get();
    if (!ui::RunUntil([&] { return editor->Visible(); }, 60000)) return 4;
    (void)editor->Grab();  // paints the window as the screen would
    ui::ProcessEvents();
    std::printf("shown\n");
    std::fflush(stdout);
    // The measurement ends here; the shutdown is not part of it.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);
    char templ[] = "/tmp/tw-startup-bench-XXXXXX";
    std::string config = ::mkdtemp(templ);
    fs::create_directories(config + "/tarnwick");
    fs::copy_file(std::string(TW_BIN_DIR) + "/Tarnwick.INI", config + "/tarnwick/Tarnwick.INI");
    // A desktop to restore: the main window's place (browser windows have no project to reopen here).
    {
        FILE* dsk = std::fopen((config + "/tarnwick/Tarnwick.DSK").c_str(), "w");
        std::fputs("[MainWindow]\nCreate=1\nVisible=1\nState=0\nLeft=0\nTop=0\nWidth=1024\nHeight=96\n"
                   "[Browsers]\nCount=0\n", dsk);
        std::fclose(dsk);
    }
    std::vector<double> ms;
    for (int run = 0; run < 6; ++run) {  // the first run warms the caches and is not counted
        std::string cmd = std::string("'") + argv[0] + "' --child '" + config + "/tarnwick'";
        auto start = std::chrono::steady_clock::now();
        FILE* child = ::popen(cmd.c_str(), "r");
        char line[64] = {};
        bool shown = child && std::fgets(line, sizeof line, child) && std::string(line) == "shown\n";
        auto end = std::chrono::steady_clock::now();
        int status = child ? ::pclose(child) : -1;
        if (!shown) {
            std::fprintf(stderr, "the IDE did not show its main window (status %d)\n", status);
            return 1;
        }
        double t = std::chrono::duration<double, std::milli>(end - start).count();
        if (run > 0) {
            ms.push_back(t);
            std::printf("run %d: %.0f ms\n", run, t);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("start to main window shown (desktop restored, VM created, one editor open), median of 5: %.0f ms\n", ms[2]);
    fs::remove_all(config);
    return 0;
}
