// The main window's commands that reach beyond the strip: File Open, Save
// All, make and rebuild through the main window's make, Run and Debug. The program's
// main window and the tests bind the frame's hooks to one of these.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/app/MakeDriver.h"
#include "ide/app/FileCommands.h"
#include "ide/app/MainFrame.h"

namespace ide::ants {
class TAnt;
}

namespace ide::app {

struct TShellCommandSeams {
    // Opens project files (in a browser); empty: they open in editors.
    std::function<void(const std::vector<std::string>&)> openProjects;
    // Makes the build service on the first make; null with error when none.
    std::function<std::unique_ptr<IBuildService>(std::string& error)> makeBuildService;
    // The compiler's class library (native path), put on the class path.
    std::string stubArchive;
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
    void SaveAll();
    // Make or rebuild of the current file (project false) or the project.
    void CompileTarget(bool project, bool rebuild, TCompileKind kind = TCompileKind::Build);
    void Run();
    void RunNode(ants::TAnt* node);
    // Debug's road while no debugger front end is joined: the node's run
    // environment starts it (a plain run without a debugger controller).
    void Debug();
    void DebugNode(ants::TAnt* node);

    TEditorWindows& Editors() { return editors_; }
    TMakeDriver* Compiler() { return compiler_.get(); }
    // Waits for a running compile's thread (at close and in tests).
    void JoinCompile();

private:
    class MakeHost;
    bool EnsureCompiler();
    // The node to run or debug: the current runnable Java file, else the project's default.
    ants::TAnt* RunnableNode();
    // The status line follows the plain runs.
    void ListenToRuns();
    void RunStarted(const std::string& file);
    void RunEnded(const std::string& file, int exitCode);

    TMainFrame& frame_;
    platform::Dispatcher& main_;
    TShellCommandSeams seams_;
    TEditorWindows editors_;
    std::unique_ptr<MakeHost> makeHost_;
    std::unique_ptr<TMakeDriver> compiler_;
    ants::TAnt* runTarget_ = nullptr;
    std::map<std::string, int> running_;  // runs still going, by file name
    std::shared_ptr<TShellCommands*> alive_;
};

}  // namespace ide::app
