/*
 * Carries out the frame's file, build, run and debug commands by joining the node model, the make
 * driver and the run environments. Run and Debug choose a node, hold it in runTarget_ with a usage
 * count when a build must come first, and start it from MakeHost::CompileEnded once the build has
 * succeeded. The make driver and its host are created on first need and then shared by builds,
 * node requests and expression compiles. Runs started without the debugger report back through a
 * listener that keeps running_ and the status line current. Free functions at the end work out
 * directories, command lines and document opening.
 */
#include "ide/app/ShellCommands.h"

#include <algorithm>
#include <stdexcept>

#include <filesystem>

#include "ide/ants/Ant.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/RunEnv.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/app/ConsoleWindow.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/util/ProcessUtil.h"
#include "platform/HostEnvironment.h"
#include "platform/Process.h"
#include "ide/ants/Url.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/app/MainLayout.h"
#include "ui/Application.h"
#include "ui/StdCtrls.h"

namespace ide::app {

// The function-local static gives the program one sink, built at the first call. Either of its
// functions may be empty, which is why MakeHost tests each one before calling it.
TCompileMessageSink& CompileMessageSink() {
    static TCompileMessageSink sink;
    return sink;
}

// The command-line window receives *this while the members declared after commandLine_ are still
// unbuilt, so its constructor must not call back into the compile or run state. alive_ owns only a
// small cell holding the this pointer; run listeners watch it weakly to learn whether the object
// still exists.
TShellCommands::TShellCommands(TMainFrame& frame, platform::Dispatcher& mainThread, TShellCommandSeams seams)
    : frame_(frame), main_(mainThread), seams_(std::move(seams)), symbols_(frame),
      commandLine_(std::make_unique<TCommandLineWindow>(frame.CommandLineWindow(), frame, *this)),
      alive_(std::make_shared<TShellCommands*>(this)) {}

// The order matters. Dropping alive_ first turns late run notices into no-ops while JoinCompile
// still serves the message queue. The driver goes before makeHost_ because it was built with a
// reference to that host.
TShellCommands::~TShellCommands() {
    alive_.reset();
    JoinCompile();
    compiler_.reset();
    makeHost_.reset();
}

// Each hook asks commands() again when it fires instead of keeping a pointer, so the hooks can be
// bound before a TShellCommands exists. While the provider answers null, a hook does nothing.
void TShellCommands::BindHooks(TFrameHooks& hooks, const std::function<TShellCommands*()>& commands) {
    hooks.openFileDialog = [commands](bool addToProject) {
        if (auto* c = commands()) c->OpenFileDialog(addToProject);
    };
    hooks.saveAll = [commands] {
        if (auto* c = commands()) c->SaveAll();
    };
    // The hook passes no kind, so it takes the default Build and nothing is run afterwards.
    hooks.compile = [commands](bool project, bool rebuild) {
        if (auto* c = commands()) c->CompileTarget(project, rebuild);
    };
    hooks.run = [commands](bool debug) {
        auto* c = commands();
        if (!c) return;
        if (debug)
            c->Debug();
        else
            c->Run();
    };
    // With no commands object the answer is false, the same as when no run is going on.
    hooks.programRunning = [commands] {
        auto* c = commands();
        return c && c->ProgramRunning();
    };
    hooks.resetProgram = [commands] {
        if (auto* c = commands()) c->ResetProgram();
    };
    hooks.browseSymbol = [commands] {
        if (auto* c = commands()) c->Symbols().BrowseSymbolDialog();
    };
    hooks.classHierarchy = [commands] {
        if (auto* c = commands()) c->ShowClassHierarchy();
    };
    hooks.commandLineOpened = [commands] {
        if (auto* c = commands()) c->CommandLine().Open();
    };
}

void TShellCommands::JoinCompile() {
    if (!compiler_) return;
    // The compile thread's end arrives as a posted call: serve the queue
    // until it came, so nothing it posted is lost.
    while (compiler_->IsCompiling()) ui::RunUntil([&] { return !compiler_->IsCompiling(); }, 100);
    // Join comes only after the loop has seen the compile end. Joining earlier would block this
    // thread while the end notice still waits in the queue it serves.
    compiler_->Join();
}

// ---- File Open, Save All -------------------------------------------------------------------

void TShellCommands::OpenFileDialog(bool withoutSender) {
    // There may be no current browser; adding to a project is then disabled in the dialog rather
    // than the dialog being refused.
    IBrowserWindow* b = frame_.CurrentBrowser();
    TOpenRequest request;
    request.initialDir = frame_.DefaultProjectDir();
    request.addEnabled = b && b->HasProject();
    request.addChecked = withoutSender;
    request.help = [this](int context) { frame_.ShowHelpContext(context); };
    // Names are walked backwards here because OpenByName takes one at a time. OpenFiles reverses
    // its own list, so it gets the files in the order chosen.
    ShowOpenFileDialog(request, [this](const std::vector<std::string>& files, bool add, bool byName) {
        if (byName)
            for (auto it = files.rbegin(); it != files.rend(); ++it) OpenByName(*it, add);
        else
            OpenFiles(files, add);
    });
}

// Only blanks at the two ends are trimmed, and only from the working copy; the text as typed still
// goes to the symbol browser and the history.
void TShellCommands::OpenByName(const std::string& typed, bool addToProject) {
    std::string name = typed;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    // "java.util.*" counts as a package and becomes "java.util". The size test keeps a bare ".*"
    // from being taken as a package with an empty name.
    bool package = name.size() > 2 && name.compare(name.size() - 2, 2, ".*") == 0;
    if (package) name.erase(name.size() - 2);
    TBrowseSymbolFlags flags;
    flags.addToProject = addToProject;
    // A name enters the history only when browsing to it succeeded, and packages and classes have
    // separate lists.
    if (symbols_.BrowseSymbol(name, flags, typed)) AddHistoryItem(package ? hiOpenPackages : hiOpenClasses, typed);
}

void TShellCommands::OpenFiles(const std::vector<std::string>& files, bool addToProject) {
    std::vector<std::string> projects;
    ants::TAntHill* hill = ants::TAntHill::Instance();
    ants::TAnt_Project* project = hill ? hill->ProjectList().ActiveProject() : nullptr;
    // The check runs before the loop, so a missing project gives one message and opens nothing. It
    // also guarantees that hill and project are both non-null wherever the loop adds a node.
    if (addToProject && !files.empty() && !project) {
        ui::ShowErrorMessage("Error, no current project.");
        return;
    }
    // From the last to the first: the first file's window ends up on top.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const std::string& typed = *it;
        std::string f = CompleteOpenName(typed, addToProject);
        // Project files are set aside only when a project opener was supplied. Without one they
        // fall through and are handled like any other file.
        if (IsProjectFile(f) && seams_.openProjects) {
            // Answering no skips this file alone; the remaining files are still processed.
            if (addToProject && !ui::AskYesNo("Confirm", "You cannot add a project to another project. Would "
                                                          "you like to open project " + f + " in a new browser?"))
                continue;
            projects.push_back(f);
            continue;
        }
        if (addToProject) {
            // Adding goes to the active project; the file opens as well.
            if (ants::TAnt* node = hill->Factory().GetAnt("file:///" + ToInternalPath(f)))
                project->AddChildNode(node, true);
        }
        // The try block surrounds a single file, so one that cannot be opened is reported and the
        // loop goes on to the next.
        try {
            editors_.Open(f);
        } catch (const std::exception& e) {
            ui::ShowErrorMessage(e.what());
        }
    }
    // The backward walk collected the projects in reverse: from a, b, c with a and c as projects
    // the list holds c, a. Reversing it hands the opener a, c.
    std::reverse(projects.begin(), projects.end());
    if (!projects.empty()) seams_.openProjects(projects);
}

void TShellCommands::SaveAll() {
    // Failures are collected and shown only after both the model and the editor buffers have had
    // their turn, so an exception from the factory does not keep the buffers from being saved.
    std::vector<std::string> errors;
    if (ants::TAntHill* hill = ants::TAntHill::Instance()) {
        try {
            hill->Factory().SaveAll();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    SaveAllBuffers(errors);
    for (const std::string& e : errors) ui::ShowErrorMessage(e);
}

// ---- make ----------------------------------------------------------------------------------

// What the main window's make shows through the frame.
class TShellCommands::MakeHost final : public IMakeHost {
public:
    explicit MakeHost(TShellCommands& shell) : shell_(shell), frame_(shell.frame_) {}
    IBrowserWindow* CurrentBrowser() override { return frame_.CurrentBrowser(); }
    void ShowStatusText(const std::string& label, const std::string& text) override {
        frame_.ShowStatusText(label, text);
    }
    void SetStatusPage(int page) override { frame_.SetStatusPage(page); }
    // The Cancel button is set from the same status record as the text, so the two change
    // together.
    void ShowCompilerStatus(const TCompilerStatusLine::Shown& s) override {
        frame_.CompilerStatusLine().Show(s);
        frame_.CompilerCancelButton().SetEnabled(s.cancelEnabled);
    }
    void SetCompiling(bool c) override { frame_.SetCompiling(c); }
    void ClearMessages() override {
        if (CompileMessageSink().cleared) CompileMessageSink().cleared();
    }
    void AddMessage(const TBuildMessage& m, bool) override {
        if (CompileMessageSink().message) CompileMessageSink().message(m);
    }
    // The first message is selected in the browser's message pane.
    void ViewNextError() override { frame_.Commands().Execute("ViewNextError"); }
    // The only call available is a toggle, so panes already hidden are skipped; toggling them
    // would open them.
    void HideMessagePanes() override {
        for (IBrowserWindow* b : frame_.CreationList())
            if (b->MessagePaneShown()) b->ToggleMessagePane();
    }
    void SaveAll() override { shell_.SaveAll(); }
    // The target is taken out of runTarget_ before anything starts, so no finished build leaves a
    // pending one behind. RunNode refuses while the frame is compiling, so the driver must have
    // cleared that state before calling this. The usage count taken by Run or Debug is released
    // last, and on failure too, which keeps the node held through its start.
    void CompileEnded(bool success, TCompileKind kind) override {
        ants::TAnt* target = shell_.runTarget_;
        shell_.runTarget_ = nullptr;
        shell_.compiler_->SetRunTarget(nullptr);
        if (success && kind == TCompileKind::Run && target) shell_.RunNode(target);
        if (success && kind == TCompileKind::Debug && target) shell_.DebugNode(target, shell_.compiler_->RunMap());
        if (target) target->DecUsage();
    }

private:
    TShellCommands& shell_;
    TMainFrame& frame_;
};

// Creates the driver once and answers true on either path. The host must exist first because the
// driver takes a reference to it. The button handler tests compiler_ again, since the driver can
// be gone while the button remains.
bool TShellCommands::EnsureCompiler() {
    if (compiler_) return true;
    makeHost_ = std::make_unique<MakeHost>(*this);
    compiler_ = std::make_unique<TMakeDriver>(*makeHost_, main_, seams_.makeBuildService, seams_.stubArchive);
    frame_.CompilerCancelButton().OnClick = [this](ui::Button&) {
        if (compiler_) compiler_->Cancel();
    };
    return true;
}

std::string TShellCommands::CompileExpression(const std::string& packageName, const std::string& className,
                                             bridge::ComStorage* target, int32_t line, const std::string& sourceFile,
                                             const std::string& expression,
                                             const std::vector<std::string>& extraClassPath) {
    // The refusal goes back to the caller as text instead of a message box, and it comes before
    // the shared driver is touched.
    if (frame_.IsCompiling()) return "A make is running: the expression cannot be compiled now.";
    EnsureCompiler();
    return compiler_->CompileExpression(packageName, className, target, line, sourceFile, expression, extraClassPath);
}

// A request during a running make is dropped without a message; callers that need to know look at
// frame_.IsCompiling() afterwards, as Run and Debug do.
void TShellCommands::CompileTarget(bool project, bool rebuild, TCompileKind kind) {
    if (frame_.IsCompiling()) return;
    EnsureCompiler();
    // A plain build clears the driver's run target, so a leftover one cannot influence it. For the
    // other kinds Run or Debug must have set runTarget_ beforehand.
    compiler_->SetRunTarget(kind == TCompileKind::Build ? nullptr : runTarget_);
    compiler_->CompileTarget(project, rebuild, kind);
}

// Zero, a running make or an unknown address answers false before the driver is created.
bool TShellCommands::CompileRequest(uintptr_t address, intptr_t mode) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill || !address || frame_.IsCompiling()) return false;
    ants::TAnt* node = nullptr;
    // The incoming number is only compared with the addresses of listed nodes; the pointer used
    // later comes from the model's own list, never from a cast of the number.
    for (ants::TAnt* a : hill->Factory().ListAnts(false, false))
        if (reinterpret_cast<uintptr_t>(a) == address) node = a;
    if (!node) return false;
    EnsureCompiler();
    compiler_->SetRunTarget(nullptr);
    return compiler_->CompileNode(node, TCompileKind::Build, mode == 1);
}

// ---- Run -----------------------------------------------------------------------------------

ants::TAnt* TShellCommands::RunnableNode() {
    IBrowserWindow* b = frame_.CurrentBrowser();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    ants::TAnt* node = nullptr;
    TNodeInfo info;
    if (b->CurrentNode(info) && info.runnable && info.isJava && !info.url.empty())
        node = hill->Factory().GetAnt(info.url);
    if (!node && b->HasProject()) node = hill->ProjectList().GetRunnableAnt();
    return node;
}

void TShellCommands::Run() {
    IBrowserWindow* b = frame_.CurrentBrowser();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!b || !hill) return;
    if (frame_.IsCompiling()) {
        // The classes the program would load are being written now.
        ui::ShowErrorMessage(kRunWhileMaking);
        return;
    }
    auto settings = ants::TJavaSettings::Create(*hill);
    bool buildFirst = settings->GetCompileOnRun();
    TNodeInfo info;
    bool has = b->CurrentNode(info);
    ants::TAnt* node = nullptr;
    // A runnable HTML page that is current goes first. Otherwise the order is current Java file,
    // project's runnable node, then project's runnable HTML page.
    if (has && info.runnable && info.isHtml && !info.url.empty()) {
        node = hill->Factory().GetAnt(info.url);
    } else {
        node = RunnableNode();
        if (!node && b->HasProject()) node = hill->ProjectList().GetRunnableHtml();
    }
    if (!node) {
        ui::ShowErrorMessage("Cannot determine runnable node");
        return;
    }
    if (!buildFirst) {
        RunNode(node);
        return;
    }
    // A target still waiting from an earlier request gives back its usage count before being
    // replaced, so each IncUsage keeps its matching DecUsage.
    if (runTarget_) runTarget_->DecUsage();
    runTarget_ = node;
    node->IncUsage();  // held until the build ends
    CompileTarget(true, false, TCompileKind::Run);
    // runTarget_ is tested as well because CompileEnded may already have run inside the call,
    // clearing it and releasing the count. Without that test the count would be dropped through a
    // null pointer.
    if (!frame_.IsCompiling() && runTarget_) {
        // The build did not start: nothing runs.
        runTarget_->DecUsage();
        runTarget_ = nullptr;
    }
}

namespace {
// The class files of a build that just ended are newer than the directory
// cache's listing: read the class's folder again.
void RefreshClassFolder(ants::TAntHill& hill, ants::TAnt* node) {
    // Builds the class file's relative name in the internal backslash form: package "com.acme" and
    // "Main.java" give "com\acme\Main.class", and an empty package gives "Main.class". The
    // lookup's result is ignored, since only its re-reading of the folder is wanted.
    auto settings = ants::TJavaSettings::Create(hill);
    std::string package = ants::PackageNameOfNode(node);
    std::string base = ants::ExtractFileName(node->DisplayName());
    if (size_t dot = base.rfind(".java"); dot != std::string::npos) base.erase(dot);
    for (char& c : package)
        if (c == '.') c = '\\';
    FindFileOnPathString((package.empty() ? "" : package + "\\") + base + ".class", settings->GetOutPath(), true);
}
}  // namespace

// Reached directly when no build is wanted, and from CompileEnded after a successful one. HTML
// pages, native sources and Java nodes each take their own path, and OnRunStarting is told before
// any of them starts.
void TShellCommands::RunNode(ants::TAnt* node) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill || !node) return;
    if (frame_.IsCompiling()) {
        ui::ShowErrorMessage(kRunWhileMaking);
        return;
    }
    if (node->Kind() == ants::AntKind::HTMLFile) {
        if (OnRunStarting) OnRunStarting(1, node->URL());
        RunAppletViewer(*hill, node);
        return;
    }
    if (OnRunStarting) OnRunStarting(2, node->URL());
    // The listener is installed before the start, so the started notice of this very run is
    // counted.
    ListenToRuns();
    // A C source runs the program built beside it.
    if (ants::IsNativeSourceNode(node)) {
        hill->RunEnvs().RunNativeFile(node);
        return;
    }
    RefreshClassFolder(*hill, node);
    hill->RunEnvs().RunJavaFile(node);
}

void TShellCommands::RunAppletViewer(ants::TAntHill& hill, ants::TAnt* page) {
    auto settings = ants::TJavaSettings::Create(hill);
    ants::TAnt_Project* project = settings->GetProject();
    std::string jdk = project ? project->Paths().Jdk : hill.Defaults().DefaultJdk;
    std::string viewer = ants::GetJdkToolPath(jdk, "appletviewer");
    // A result without a backslash is a bare program name, not a path into a JDK. The viewer is
    // then looked for beside java: /opt/jdk/bin/java leads to /opt/jdk/bin/appletviewer.
    if (viewer.find('\\') == std::string::npos) {
        // No JDK definition: the java on the path names the JDK.
        std::string java = platform::RealPath(platform::FindProgramOnPath("java"));
        if (!java.empty())
            viewer = ToInternalPath((std::filesystem::path(java).parent_path() / "appletviewer").string());
    }
    // JDK 17 has no applet viewer: the user is told which program is missing.
    if (!ants::FileExists(viewer)) {
        ui::ShowErrorMessage("Cannot find " + ToNativePath(viewer));
        return;
    }
    std::string pagePath = page->ParsedURL()->GetLastTokenValue();
    // VM and run parameters are project settings, so without a project both are passed as empty
    // and add no arguments.
    std::vector<std::string> argv =
        AppletViewerCommand(ToNativePath(viewer), ants::NativeClassPath(settings->GetClassPath()),
                            project ? settings->GetJavaVmParameters() : "", ToNativePath(pagePath),
                            project ? settings->GetRunParameters() : "");
    std::string error;
    // The console closes by itself only if the project's CloseConsole setting is exactly "1";
    // without a project the flag is false.
    if (!StartConsoleProcess(nullptr, argv, pagePath, project && project->GetSetting("CloseConsole") == "1", {},
                             error))
        ui::ShowErrorMessage(error.empty() ? "Cannot start " + argv[0] : error);
}

// Everything that can rule out a session is checked before the build: the controller, the node and
// the JDK. A user is therefore not made to wait for a make whose result could not be debugged.
void TShellCommands::Debug() {
    IBrowserWindow* b = frame_.CurrentBrowser();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!b || !hill) return;
    if (frame_.IsCompiling()) {
        ui::ShowErrorMessage(kRunWhileMaking);
        return;
    }
    // Debugging is the debugger controller's: without one nothing is built or started.
    if (!ants::DebugController()) {
        ui::ShowErrorMessage(kNoDebugger);
        return;
    }
    TNodeInfo info;
    ants::TAnt* node = nullptr;
    if (b->CurrentNode(info) && info.runnable && info.isHtml && !info.url.empty())
        node = hill->Factory().GetAnt(info.url);
    else
        node = RunnableNode();
    if (!node && b->HasProject()) node = hill->ProjectList().GetRunnableHtml();
    if (!node) {
        ui::ShowErrorMessage("Cannot determine runnable node");
        return;
    }
    auto settings = ants::TJavaSettings::Create(*hill);
    ants::TAnt_Project* project = settings->GetProject();
    std::string jdk = project ? project->Paths().Jdk : hill->Defaults().DefaultJdk;
    // An empty JDK name passes this check; only a name that is set but not found stops the
    // command.
    if (!jdk.empty() && !ants::FindJdk(jdk)) {
        ui::ShowErrorMessage("Unsupported debugging JDK.  Select Project|Properties and change to the default JDK");
        return;
    }
    // Without compile-on-debug the session starts at once with an empty run map, so only the class
    // map describes the sources.
    if (!settings->GetCompileOnDebug()) {
        DebugNode(node);
        return;
    }
    if (runTarget_) runTarget_->DecUsage();
    runTarget_ = node;
    node->IncUsage();  // held until the build ends
    CompileTarget(true, false, TCompileKind::Debug);
    // Same rule as in Run: if no build is going on and the target is still held, nothing will call
    // CompileEnded for it, so the count is returned here.
    if (!frame_.IsCompiling() && runTarget_) {
        runTarget_->DecUsage();
        runTarget_ = nullptr;
    }
}

// The controller is checked again because this is also entered from the end of a build and by
// outside callers, not just from Debug. runMap is taken by value since the class map is appended
// to it.
void TShellCommands::DebugNode(ants::TAnt* node, std::vector<std::string> runMap) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill || !node) return;
    if (!ants::DebugController()) {
        ui::ShowErrorMessage(kNoDebugger);
        return;
    }
    if (OnRunStarting) OnRunStarting(0, node->URL());
    RefreshClassFolder(*hill, node);
    // The debugger takes a class's first line: the run map's come first.
    std::vector<std::string> classMap = CollectClassMap(*hill);
    // If the build's map and the project's sources both name a class, the build's entry stays
    // ahead. Inserting at the front instead would let the project listing override it.
    runMap.insert(runMap.end(), classMap.begin(), classMap.end());
    hill->RunEnvs().StartRunEnv(node, std::move(runMap));
}

std::vector<std::string> TShellCommands::CollectClassMap(ants::TAntHill& hill) {
    // Where the source of each class lies: "name=path" for every class of the
    // project's sources, nested classes with "$".
    std::vector<std::string> map;
    ants::TAnt_Project* project = hill.ProjectList().ActiveProject();
    // Having no active project is not an error: the map is empty and the session relies on the run
    // map alone.
    if (!project) return map;
    std::vector<ants::TAnt*> sources;
    editor::completion::CollectSourceNodes(project, sources, false, 0, 999);
    for (ants::TAnt* n : sources) AddClassesToMap(n, map);
    return map;
}

void TShellCommands::ShowClassHierarchy() {
    IBrowserWindow* b = frame_.CurrentBrowser();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    TNodeInfo n;
    if (!b || !hill || !b->CurrentNode(n) || n.url.empty()) return;
    ants::TAnt* node = hill->Factory().GetAnt(n.url);
    // The usage count holds the node for the length of the hierarchy call and is given back right
    // after it.
    node->IncUsage();
    symbols_.ShowClassHierarchy(node);
    node->DecUsage();
}

void TShellCommands::ResetProgram() {
    // Console programs end through their windows' program objects, logged
    // runs through their runners: each by the id of the process started.
    for (TConsoleWindow* w : ConsoleWindows())
        if (w->Program().Running()) w->Program().Terminate();
    if (ants::TAntHill* hill = ants::TAntHill::Instance()) hill->RunEnvs().TerminateRuns();
}

void TShellCommands::ListenToRuns() {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return;
    // The callbacks hold a weak pointer instead of this, because the run environments may keep the
    // listener longer than this object lives. Once the destructor has reset alive_, lock() gives
    // null and the notice is ignored.
    std::weak_ptr<TShellCommands*> alive = alive_;
    ants::TRunListener listener;
    listener.started = [alive](const std::string& file) {
        if (auto self = alive.lock()) (*self)->RunStarted(file);
    };
    listener.ended = [alive](const std::string& file, int code) {
        if (auto self = alive.lock()) (*self)->RunEnded(file, code);
    };
    hill->RunEnvs().SetRunListener(std::move(listener));
}

void TShellCommands::RunStarted(const std::string& file) {
    // A first run creates the entry at zero and raises it to one; a second run of the same file
    // makes it two.
    ++running_[file];
    frame_.ShowStatusText("Running:", file);
}

void TShellCommands::RunEnded(const std::string& file, int exitCode) {
    // With two runs of one file, the first end lowers the count to one and returns, leaving
    // "Running:" in place. The second reaches zero and erases the entry, which ProgramRunning
    // depends on because it tests only for an empty map.
    auto it = running_.find(file);
    if (it != running_.end() && --it->second > 0) return;  // another run of the file goes on
    if (it != running_.end()) running_.erase(it);
    // Only the text this run put there is replaced.
    if (frame_.StatusTextShown() != StatusText("Running:", file)) return;
    // A negative code is treated as having no exit code to show, so the line is cleared; zero and
    // above are displayed as the result.
    if (exitCode < 0)
        frame_.ShowStatusText("", "");
    else
        frame_.ShowStatusText("Finished:", file + " (exit code " + std::to_string(exitCode) + ")");
}

// ---- the programs' surroundings -----------------------------------------------------------

std::string RunWorkingDirectory(IBrowserWindow* b) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    ants::TAnt_Project* p = hill ? hill->ProjectList().ActiveProject() : nullptr;
    std::string active = p ? ToNativePath(p->ParsedURL()->GetLastTokenValue()) : std::string();
    auto dirOf = [](const std::string& file) {
        return file.empty() ? std::string() : std::filesystem::path(file).parent_path().string();
    };
    // The browser's project is compared with the active one as text, both in native form, so a
    // different spelling of the same path counts as another project. An active file
    // /work/app/main.prj gives /work/app.
    if (!active.empty() && (!b || !b->HasProject() || b->ProjectFile() == active)) return dirOf(active);
    if (!b) return {};
    TNodeInfo n;
    if (b->CurrentNode(n) && !n.fileName.empty()) return dirOf(n.fileName);
    return dirOf(b->ProjectFile());
}

// The order is fixed: viewer, class path, VM parameters, page, run parameters. Empty pieces add no
// element, so the shortest vector is the viewer and the page.
std::vector<std::string> AppletViewerCommand(const std::string& viewer, const std::string& classPath,
                                             const std::string& vmParameters, const std::string& page,
                                             const std::string& runParameters) {
    std::vector<std::string> argv{viewer};
    // The -J prefix makes the viewer hand the rest to its own Java VM, which there reads it as a
    // system property.
    if (!classPath.empty()) argv.push_back("-J-Djava.class.path=" + classPath);
    for (auto& w : SplitCommandLine(vmParameters)) argv.push_back(w);
    argv.push_back("file:///" + (page.starts_with('/') ? page.substr(1) : page));
    for (auto& w : SplitCommandLine(runParameters)) argv.push_back(w);
    return argv;
}

bool ShellOpenWithClassPath(const std::string& document) {
    std::string classPath;
    if (ants::TAntHill* hill = ants::TAntHill::Instance()) {
        auto settings = ants::TJavaSettings::Create(*hill);
        std::string out = settings->GetOutPath();
        // The output path goes first so that freshly built classes are found ahead of copies
        // elsewhere on the class path. The ";" is the internal separator; ShellOpenDocument
        // converts the list to native form.
        classPath = out.empty() ? settings->GetClassPath() : out + ";" + settings->GetClassPath();
    }
    return ShellOpenDocument(document, classPath);
}

bool ShellOpenDocument(const std::string& document, const std::string& classPath) {
    platform::ProcessOptions o;
    o.program = "xdg-open";
    o.arguments = {document};
    o.stdinMode = o.stdoutMode = o.stderrMode = platform::StreamMode::Null;
    // A file opens in its own directory; CLASSPATH is the opened program's alone.
    std::error_code ec;
    // The error_code overload keeps a bad path from throwing. Anything that is not a regular file,
    // such as a web address or a folder, leaves the working directory unset.
    if (std::filesystem::is_regular_file(document, ec))
        o.workingDirectory = std::filesystem::path(document).parent_path().string();
    if (!classPath.empty()) {
        // The variable is set on a copy of the current environment, so the IDE's own stays
        // unchanged.
        platform::Environment env = platform::Environment::Current();
        env.Set("CLASSPATH", ants::NativeClassPath(classPath));
        o.environment = std::move(env);
    }
    std::string error;
    auto process = platform::Process::Start(o, error);
    std::optional<platform::ExitStatus> status;
    // Waits for the opener to finish, so the caller is held until then; its exit status is the
    // only sign of whether an application was found.
    if (process) status = process->Wait();
    // Failing to start, ending other than by a normal exit, and a non-zero code all lead to the
    // same message and false.
    if (!process || !status || !status->exited || status->code != 0) {
        ui::ShowErrorMessage("No associated application found for \"" + document + "\".");
        return false;
    }
    return true;
}

}  // namespace ide::app
