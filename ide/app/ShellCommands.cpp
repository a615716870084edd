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
#include "ui/Application.h"

namespace ide::app {

TCompileMessageSink& CompileMessageSink() {
    static TCompileMessageSink sink;
    return sink;
}

TShellCommands::TShellCommands(TMainFrame& frame, platform::Dispatcher& mainThread, TShellCommandSeams seams)
    : frame_(frame), main_(mainThread), seams_(std::move(seams)) {}

TShellCommands::~TShellCommands() {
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
        // Debugging starts through the debugger front end, which is not joined.
        if (auto* c = commands(); c && !debug) c->Run();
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
    for (const std::string& f : files) {
        if (IsProjectFile(f) && seams_.openProjects) {
            projects.push_back(f);
            continue;
        }
        if (addToProject) {
            // Adding goes to the active project; the file opens as well.
            ants::TAntHill* hill = ants::TAntHill::Instance();
            ants::TAnt_Project* p = hill ? hill->ProjectList().ActiveProject() : nullptr;
            if (p) {
                if (ants::TAnt* node = hill->Factory().GetAnt("file:///" + ToInternalPath(f)))
                    p->AddChildNode(node, true);
            }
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
    hooks.compilerStatus = [this](const std::string& caption, const std::string& detail) {
        std::string text = caption.empty() ? detail : detail.empty() ? caption : caption + "  " + detail;
        frame_.CompilerStatusLine().SetCaption(text);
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
        if (target) target->DecUsage();
    };
    compiler_ = std::make_unique<TCompileDriver>(service_.get(), main_, std::move(hooks));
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

void TShellCommands::Run() {
    IBrowserWindow* b = frame_.CurrentBrowser();
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!b || !hill || frame_.IsCompiling()) return;
    auto settings = ants::TJavaSettings::Create(*hill);
    bool buildFirst = settings->GetCompileOnRun();
    // The current node when it is a runnable Java file, else the project's default.
    ants::TAnt* node = nullptr;
    TNodeInfo info;
    if (b->CurrentNode(info) && info.runnable && info.isJava && !info.url.empty())
        node = hill->Factory().GetAnt(info.url);
    if (!node && b->HasProject()) node = hill->ProjectList().GetRunnableAnt();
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

void TShellCommands::RunNode(ants::TAnt* node) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill || !node) return;
    // The class files of a build that just ended are newer than the
    // directory cache's listing: read the class's folder again.
    auto settings = ants::TJavaSettings::Create(*hill);
    std::string package = ants::PackageNameOfNode(node);
    std::string base = ants::ExtractFileName(node->DisplayName());
    if (size_t dot = base.rfind(".java"); dot != std::string::npos) base.erase(dot);
    for (char& c : package)
        if (c == '.') c = '\\';
    FindFileOnPathString((package.empty() ? "" : package + "\\") + base + ".class", settings->GetOutPath(), true);
    frame_.ShowStatusText("Running:", base + ".java");
    hill->RunEnvs().RunJavaFile(node);
}

}  // namespace ide::app
