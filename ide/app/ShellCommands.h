// The main window's commands that reach beyond the strip: File Open, Save
// All, make and rebuild through the main window's make, Run and Debug. The program's
// main window and the tests bind the frame's hooks to one of these.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/app/CmdLineWindow.h"
#include "ide/app/MakeDriver.h"
#include "ide/app/FileCommands.h"
#include "ide/app/MainFrame.h"
#include "ide/app/ShellSeams.h"
#include "ide/app/Symbols.h"

namespace ide::ants {
class TAnt;
class TAntHill;
}

namespace ide::app {

struct TShellCommandSeams {
    // Opens project files (in a browser); empty: they open in editors.
    std::function<void(const std::vector<std::string>&)> openProjects;
    // Makes the build service on the first make; null with error when none.
    std::function<std::unique_ptr<IBuildService>(std::string& error)> makeBuildService;
    // The compiler's class library (native path), put on the class path.
    std::string stubArchive;
    // The IDE's main Java VM; null (or answering null) without one.
    std::function<IJavaVm*()> mainVm;
};

// Where a make's messages go besides the status line (the browsers' message
// panes): cleared as a make starts, then each message as it arrives.
struct TCompileMessageSink {
    std::function<void()> cleared;
    std::function<void(const TBuildMessage&)> message;
};
TCompileMessageSink& CompileMessageSink();

class TShellCommands {
public:
    TShellCommands(TMainFrame& frame, platform::Dispatcher& mainThread, TShellCommandSeams seams);
    ~TShellCommands();

    // Fills the frame hooks these commands carry out.
    static void BindHooks(TFrameHooks& hooks, const std::function<TShellCommands*()>& commands);

    void OpenFileDialog(bool withoutSender = false);
    void OpenFiles(const std::vector<std::string>& files, bool addToProject);
    // A package ("java.util.*") or class ("java.util.Vector") named on the
    // open dialog's "Packages" tab: browsed to, or added to the active project.
    void OpenByName(const std::string& name, bool addToProject);
    void SaveAll();
    // Make or rebuild of the current file (project false) or the project.
    void CompileTarget(bool project, bool rebuild, TCompileKind kind = TCompileKind::Build);
    // The add-in host's compile request (WM_USER+0x104): a make of the node,
    // or a rebuild with mode 1, with nothing run after it. The node's address
    // is used only when the model holds a node there. False when nothing started.
    bool CompileRequest(uintptr_t node, intptr_t mode);
    void Run();
    void RunNode(ants::TAnt* node);
    // Told just before a target starts: kind 0 debugged, 1 an HTML page
    // opened as the run target, 2 any other target run.
    static inline std::function<void(int kind, const std::string& url)> OnRunStarting;
    // Debug asks the debugger controller; without one it says so and starts nothing.
    void Debug();
    // The session's class map: the run map of the build before it (when one
    // ran), then the classes of every source of the active project.
    void DebugNode(ants::TAnt* node, std::vector<std::string> runMap = {});
    // The programs run without the debugger: whether one goes on; Program
    // Reset ends them (each by the id of the process the IDE started).
    bool ProgramRunning() const { return !running_.empty(); }
    void ResetProgram();

    TEditorWindows& Editors() { return editors_; }
    TSymbolBrowser& Symbols() { return symbols_; }
    // The command-line window on the status line's second page.
    TCommandLineWindow& CommandLine() { return *commandLine_; }
    // The compiler's class library (native path), empty when none was given.
    const std::string& StubArchive() const { return seams_.stubArchive; }
    IJavaVm* MainVm() const { return seams_.mainVm ? seams_.mainVm() : nullptr; }
    // Class Hierarchy of the current browser's node.
    void ShowClassHierarchy();
    TMakeDriver* Compiler() { return compiler_.get(); }
    // The debugger's compile of an expression through the one make driver.
    std::string CompileExpression(const std::string& packageName, const std::string& className,
                                  bridge::ComStorage* target, int32_t line, const std::string& sourceFile,
                                  const std::string& expression, const std::vector<std::string>& extraClassPath);
    // Waits for a running compile's thread (at close and in tests).
    void JoinCompile();

private:
    class MakeHost;
    bool EnsureCompiler();
    // The node to run or debug: the current runnable Java file, else the project's default.
    ants::TAnt* RunnableNode();
    void RunAppletViewer(ants::TAntHill& hill, ants::TAnt* page);
    // "class=source path" for every class of the active project's sources.
    static std::vector<std::string> CollectClassMap(ants::TAntHill& hill);
    // The status line follows the plain runs.
    void ListenToRuns();
    void RunStarted(const std::string& file);
    void RunEnded(const std::string& file, int exitCode);

    TMainFrame& frame_;
    platform::Dispatcher& main_;
    TShellCommandSeams seams_;
    TEditorWindows editors_;
    TSymbolBrowser symbols_;
    std::unique_ptr<TCommandLineWindow> commandLine_;
    std::unique_ptr<MakeHost> makeHost_;
    std::unique_ptr<TMakeDriver> compiler_;
    ants::TAnt* runTarget_ = nullptr;
    std::map<std::string, int> running_;  // runs still going, by file name
    std::shared_ptr<TShellCommands*> alive_;
};

inline constexpr const char* kNoDebugger = "No debugger is present: the program cannot be debugged.";

// The working directory of the programs the IDE starts: the directory of the
// active project's file; when no project is active, or the current browser
// shows another project, the directory of the browser's current node's file
// (or of that browser's project file); empty when there is none of these.
std::string RunWorkingDirectory(IBrowserWindow* currentBrowser);

// The applet viewer's argument vector for an HTML page (ends with
// "file:///" + page and the run parameters).
std::vector<std::string> AppletViewerCommand(const std::string& viewer, const std::string& classPath,
                                             const std::string& vmParameters, const std::string& page,
                                             const std::string& runParameters);

// Opens a document with the desktop's opener (xdg-open) in the document's
// directory, CLASSPATH set for that program alone to the output path and the
// class path. False (after "No associated application found for "%s".") when
// nothing could open it.
bool ShellOpenWithClassPath(const std::string& document);
bool ShellOpenDocument(const std::string& document, const std::string& classPath = "");

}  // namespace ide::app
