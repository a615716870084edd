#include "ide/app/ShellCommands.h"

#include <stdexcept>

#include "ide/ants/Ant.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/RunEnv.h"
#include "ide/ants/Url.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/app/MainLayout.h"
#include "ui/Application.h"
#include "ui/StdCtrls.h"

namespace ide::app {

TCompileMessageSink& CompileMessageSink() {
    static TCompileMessageSink sink;
    return sink;
}

TShellCommands::TShellCommands(TMainFrame& frame, platform::Dispatcher& mainThread, TShellCommandSeams seams)
    : frame_(frame), main_(mainThread), seams_(std::move(seams)), alive_(std::make_shared<TShellCommands*>(this)) {}

TShellCommands::~TShellCommands() {
    alive_.reset();
    JoinCompile();
    compiler_.reset();
    service_.reset();
}

void TShellCommands::BindHooks(TFrameHooks& hooks, const std::function<TShellCommands*()>& commands) {
    hooks.openFileDialog = [commands] {
        if (auto* c = commands()) c->OpenFileDialog();
    };
    hooks.saveAll = [commands] {
        if (auto* c = commands()) c->SaveAll();
    };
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
}

void TShellCommands::JoinCompile() {
    if (!compiler_) return;
    // The compile thread's end arrives as a posted call: serve the queue
    // until it came, so nothing it posted is lost.
    while (compiler_->IsCompiling()) ui::RunUntil([&] { return !compiler_->IsCompiling(); }, 100);
    compiler_->Join();
}

// ---- File Open, Save All -------------------------------------------------------------------

void TShellCommands::OpenFileDialog(bool withoutSender) {
    IBrowserWindow* b = frame_.CurrentBrowser();
    TOpenRequest request;
    request.initialDir = frame_.DefaultProjectDir();
    request.addEnabled = b && b->HasProject();
    request.addChecked = withoutSender;
    ShowOpenFileDialog(request, [this](const std::vector<std::string>& files, bool add) { OpenFiles(files, add); });
}

void TShellCommands::OpenFiles(const std::vector<std::string>& files, bool addToProject) {
    std::vector<std::string> projects;
    ants::TAntHill* hill = ants::TAntHill::Instance();
    ants::TAnt_Project* project = hill ? hill->ProjectList().ActiveProject() : nullptr;
    if (addToProject && !files.empty() && !project) {
        ui::ShowErrorMessage("Error, no current project.");
        return;
    }
    for (const std::string& typed : files) {
        std::string f = CompleteOpenName(typed, addToProject);
        if (IsProjectFile(f) && seams_.openProjects) {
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
        try {
            editors_.Open(f);
        } catch (const std::exception& e) {
            ui::ShowErrorMessage(e.what());
        }
    }
    if (!projects.empty()) seams_.openProjects(projects);
}

void TShellCommands::SaveAll() {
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

bool TShellCommands::EnsureCompiler() {
    if (compiler_) return true;
    std::string error;
    if (seams_.makeBuildService) {
        try {
            service_ = seams_.makeBuildService(error);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!service_) {
        frame_.ShowStatusText("Compiler:", error.empty() ? "no build service" : error);
        return false;
    }
    TCompileHooks hooks;
    hooks.statusText = [this](const std::string& l, const std::string& t) { frame_.ShowStatusText(l, t); };
    hooks.statusPage = [this](int page) { frame_.SetStatusPage(page); };
    hooks.compilerStatus = [this](const TCompilerStatusLine::Shown& s) {
        std::string text = TCompilerStatusLine::PanelText(s);
        text += "   Errors: " + std::to_string(s.errors) + "   Warnings: " + std::to_string(s.warnings);
        frame_.CompilerStatusLine().SetCaption(text);
        frame_.CompilerCancelButton().SetEnabled(s.cancelEnabled);
    };
    hooks.compiling = [this](bool c) {
        frame_.SetCompiling(c);
        if (c && CompileMessageSink().cleared) CompileMessageSink().cleared();
    };
    hooks.message = [](const TBuildMessage& m) {
        if (CompileMessageSink().message) CompileMessageSink().message(m);
    };
    hooks.saveAll = [this] { SaveAll(); };
    hooks.done = [this](bool success, const TBuildRequest& r) {
        // The first message is selected in the browser's message pane.
        frame_.Commands().Execute("ViewNextError");
        ants::TAnt* target = runTarget_;
        runTarget_ = nullptr;
        if (success && r.kind == TCompileKind::Run && target) RunNode(target);
        if (success && r.kind == TCompileKind::Debug && target) DebugNode(target);
        if (target) target->DecUsage();
    };
    compiler_ = std::make_unique<TCompileDriver>(service_.get(), main_, std::move(hooks));
    frame_.CompilerCancelButton().OnClick = [this](ui::Button&) {
        if (compiler_) compiler_->Cancel();
    };
    return true;
}

void TShellCommands::CompileTarget(bool project, bool rebuild, TCompileKind kind) {
    if (frame_.IsCompiling()) return;
    frame_.ShowStatusText("", "");
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!frame_.CurrentBrowser() || !hill) {
        ui::ShowErrorMessage("What do you want to compile?");
        return;
    }
    TBuildRequest request;
    std::string error;
    if (!CollectBuildRequest(*hill, frame_.CurrentBrowser(), project, rebuild, kind, seams_.stubArchive, request,
                             error)) {
        if (!error.empty()) ui::ShowErrorMessage(error);
        return;
    }
    if (!EnsureCompiler()) return;
    ants::TAnt_Project* p = hill->ProjectList().ActiveProject();
    bool saveFirst = p ? p->GetSetting("SaveBeforeCompile") == "true" : false;
    try {
        if (!compiler_->Start(std::move(request), saveFirst)) return;
    } catch (const std::exception& e) {
        ui::ShowErrorMessage(e.what());
    }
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
    if (!b || !hill || frame_.IsCompiling()) return;
    auto settings = ants::TJavaSettings::Create(*hill);
    bool buildFirst = settings->GetCompileOnRun();
    ants::TAnt* node = RunnableNode();
    if (!node) {
        ui::ShowErrorMessage("Cannot determine runnable node");
        return;
    }
    if (!buildFirst) {
        RunNode(node);
        return;
    }
    if (runTarget_) runTarget_->DecUsage();
    runTarget_ = node;
    node->IncUsage();  // held until the build ends
    CompileTarget(true, false, TCompileKind::Run);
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
    auto settings = ants::TJavaSettings::Create(hill);
    std::string package = ants::PackageNameOfNode(node);
    std::string base = ants::ExtractFileName(node->DisplayName());
    if (size_t dot = base.rfind(".java"); dot != std::string::npos) base.erase(dot);
    for (char& c : package)
        if (c == '.') c = '\\';
    FindFileOnPathString((package.empty() ? "" : package + "\\") + base + ".class", settings->GetOutPath(), true);
}
}  // namespace

void TShellCommands::RunNode(ants::TAnt* node) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill || !node) return;
    RefreshClassFolder(*hill, node);
    ListenToRuns();
    hill->RunEnvs().RunJavaFile(node);
}

void TShellCommands::Debug() {
    IBrowserWindow* b = frame_.CurrentBrowser();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!b || !hill || frame_.IsCompiling()) return;
    ants::TAnt* node = RunnableNode();
    if (!node) {
        ui::ShowErrorMessage("Cannot determine runnable node");
        return;
    }
    auto settings = ants::TJavaSettings::Create(*hill);
    if (!settings->GetCompileOnDebug()) {
        DebugNode(node);
        return;
    }
    if (runTarget_) runTarget_->DecUsage();
    runTarget_ = node;
    node->IncUsage();  // held until the build ends
    CompileTarget(true, false, TCompileKind::Debug);
    if (!frame_.IsCompiling() && runTarget_) {
        runTarget_->DecUsage();
        runTarget_ = nullptr;
    }
}

void TShellCommands::DebugNode(ants::TAnt* node) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill || !node) return;
    RefreshClassFolder(*hill, node);
    ListenToRuns();
    hill->RunEnvs().StartRunEnv(node, {});
}

void TShellCommands::ListenToRuns() {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return;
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
    ++running_[file];
    frame_.ShowStatusText("Running:", file);
}

void TShellCommands::RunEnded(const std::string& file, int exitCode) {
    auto it = running_.find(file);
    if (it != running_.end() && --it->second > 0) return;  // another run of the file goes on
    if (it != running_.end()) running_.erase(it);
    // Only the text this run put there is replaced.
    if (frame_.StatusTextShown() != StatusText("Running:", file)) return;
    if (exitCode < 0)
        frame_.ShowStatusText("", "");
    else
        frame_.ShowStatusText("Finished:", file + " (exit code " + std::to_string(exitCode) + ")");
}

}  // namespace ide::app
