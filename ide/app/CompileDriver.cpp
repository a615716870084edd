/*
 * Turns the active project or the current node into a build request and runs that request on a
 * worker thread. CollectBuildRequest gathers paths, sources and settings, and Start takes the
 * result, prepares the status display and launches Run. Run drives the build service, sends its
 * messages through ThreadLog into a TCompileStatus and finally posts Finish to the main thread.
 * Finish clears the running state and reports the outcome through the hooks. One build runs at a
 * time: compiling_ stays set from Start until Finish.
 */
#include "ide/app/CompileDriver.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "editkernel/EkKernel.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/Url.h"
#include "ide/app/BrowserSeam.h"
#include "ide/editor/EditBuffer.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "platform/Dispatcher.h"

namespace ide::app {

namespace {

std::vector<std::string> NativeList(const std::string& internalList) {
    std::vector<std::string> entries, out;
    SplitPathToStrings(internalList, false, entries, false);
    for (const std::string& e : entries)
        if (!e.empty()) out.push_back(ToNativePath(e));
    return out;
}

// The file behind a node: a file node's name, a Java node's source.
std::string FileOf(ants::TAnt* node) {
    if (!node->ParsedURL()) return {};
    std::string f = node->ParsedURL()->GetToken(ants::tkFilename);
    if (f.empty()) f = node->ParsedURL()->GetToken(ants::tkJava);
    return f.empty() ? std::string() : ToNativePath(f);
}

// The test is case-sensitive, and a path that is nothing but ".java" does not count.
bool EndsWithJava(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".java") == 0;
}

// Whether the file lies in the directory entry or below it.
bool Under(const std::string& file, const std::string& dir) {
    // The compare is plain text, so both paths must have the same form. The next line then
    // requires a folder boundary: with dir "/src/app", the file "/src/application/A.java" shares
    // the prefix, but its character at index 8 is "l", not "/", so it is not under dir.
    if (dir.empty() || file.size() <= dir.size() || file.compare(0, dir.size(), dir) != 0) return false;
    return dir.back() == '/' || file[dir.size()] == '/';
}

// Found entries move to the front, so the next file of that folder tries it first.
bool UnderAny(const std::string& file, std::vector<std::string>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Under(file, entries[i])) {
            // With entries a, b, c, d and a hit on c (i = 2), the order becomes c, a, b, d; the
            // others keep their relative order.
            std::rotate(entries.begin(), entries.begin() + long(i), entries.begin() + long(i) + 1);
            return true;
        }
    }
    return false;
}

const char* Bit(bool b) { return b ? "1" : "0"; }

}  // namespace

// Returns false with error set, and request untouched, when there is no browser or no target. On
// success it also clears the project's PathsChanged flag, so from then on only the request carries
// that fact.
bool CollectBuildRequest(ants::TAntHill& hill, IBrowserWindow* browser, bool wholeProject, bool rebuild,
                         TCompileKind kind, const std::string& stubArchive, TBuildRequest& request,
                         std::string& error) {
    if (!browser) {
        error = "What do you want to compile?";
        return false;
    }
    ants::TAnt_Project* project = hill.ProjectList().ActiveProject();
    ants::TAnt* current = nullptr;
    TNodeInfo info;
    if (browser->CurrentNode(info) && !info.url.empty()) current = hill.Factory().GetAnt(info.url);
    // The target: the project, or the current buildable file (else the project).
    ants::TAnt* target = project;
    // A current node that cannot be built falls back to the project. The target is null only when
    // there is no active project either; project itself may still be null further down, when a
    // single file is built.
    if (!wholeProject && current && current != project && current->isBuildable()) target = current;
    if (!target) {
        error = "What do you want to compile?";
        return false;
    }
    auto settings = ants::TJavaSettings::CreateForProject(hill, project);
    request = {};
    request.project = project ? project->URL() : std::string();
    request.rebuild = rebuild;
    request.kind = kind;
    request.sourcePath = NativeList(settings->GetSourcePath());
    request.classPath = NativeList(settings->GetClassPath());
    // The compiler reads the class library from the stub archive.
    if (!stubArchive.empty() &&
        std::find(request.classPath.begin(), request.classPath.end(), stubArchive) == request.classPath.end())
        request.classPath.insert(request.classPath.begin(), stubArchive);
    request.outDir = ToNativePath(settings->GetOutPath());
    request.targetName = target == project ? target->DisplayName() : ants::ExtractFileName(FileOf(target));
    if (request.targetName.empty()) request.targetName = FileOf(target);

    // Root sources and packages: the target itself, or what lies under it.
    std::vector<ants::TAnt*> sources;
    // A single target is its own only root source and gives no root packages. For a project, the
    // packages come from its direct children only.
    if (target->Kind() == ants::AntKind::JavaFile || target != project) {
        sources.push_back(target);
    } else {
        ants::CollectSourceNodes(target, ants::AntKind::JavaFile, 999, sources);
        if (const auto* children = target->getChildren())
            for (ants::TAnt* c : *children)
                if (c->Kind() == ants::AntKind::Package && c->ParsedURL())
                    request.rootPackages.push_back(c->ParsedURL()->GetToken(ants::tkPackage));
    }
    // A copy, because UnderAny reorders the list it searches and the order of request.sourcePath
    // must stay as the settings gave it.
    std::vector<std::string> entries = request.sourcePath;
    for (ants::TAnt* s : sources) {
        std::string file = FileOf(s);
        if (file.empty()) continue;
        request.rootSources.push_back(file);
        // Java files below a source path entry are left out here; the loop over the open buffers
        // can still add them when they have unsaved changes.
        if (EndsWithJava(file) && !UnderAny(file, entries)) request.projectSources.push_back(file);
    }
    // The open Java sources with changes the disk does not have yet.
    for (editor::TEditBuffer* b : editor::EditBuffers()) {
        std::string file = ToNativePath(b->FileName());
        if (EndsWithJava(file) && (b->GetState().stateWord & EK_STATE_MODIFIED)) request.projectSources.push_back(file);
    }
    // A file can be added twice, once as lying outside the source path and once as modified in the
    // editor. Sorting comes first because std::unique drops only neighbouring duplicates.
    std::sort(request.projectSources.begin(), request.projectSources.end());
    request.projectSources.erase(std::unique(request.projectSources.begin(), request.projectSources.end()),
                                 request.projectSources.end());
    request.projectPackages = request.rootPackages;

    // The two "No..." parameters are the settings inverted: GetCheckStable() true gives
    // NoCheckStable "0".
    request.parameters = {{"NotifyUpToDate", "0"},
                          {"DebugInfo", Bit(settings->GetDebugInfo())},
                          {"NoCheckStable", Bit(!settings->GetCheckStable())},
                          {"NoMakeStable", Bit(!settings->GetMakeStable())},
                          {"Deprecations", Bit(settings->GetDeprecations())},
                          {"SyncOutdir", Bit(settings->GetSyncOutdir())},
                          {"Obfuscate", Bit(settings->GetObfuscate())},
                          {"Warnings", Bit(settings->GetShowWarnings())},
                          {"ExcludeClass", settings->GetExcludeClass()},
                          {"Encoding", settings->GetEncoding()}};
    request.pathsChanged = settings->GetPathsChanged();
    // Cleared only after the value was copied into the request, where Start uses it to decide on a
    // reset.
    if (project) project->PathsChanged = false;
    return true;
}

// ---- the driver ----------------------------------------------------------------------------

class TCompileDriver::ThreadLog final : public IBuildLog {
public:
    explicit ThreadLog(TCompileStatus& status) : status_(status) {}
    // The service's plain log lines are not shown.
    void Line(const std::string&) override {}
    void Message(const TBuildMessage& m) override {
        if (m.warning)
            status_.AddWarning(m.text, m.line, m.file, m.column);
        else
            status_.AddError(m.text, m.line, m.file, m.column);
    }

private:
    TCompileStatus& status_;
};

TCompileDriver::TCompileDriver(IBuildService* service, platform::Dispatcher& mainThread, TCompileHooks hooks)
    : service_(service), main_(mainThread), hooks_(std::move(hooks)), statusLine_(std::make_shared<TCompilerStatusLine>(mainThread)) {
    statusLine_->OnChanged = [this](const TCompilerStatusLine::Shown& s) {
        if (hooks_.compilerStatus) hooks_.compilerStatus(s);
    };
}

TCompileDriver::~TCompileDriver() {
    alive_.reset();
    // Waits for a running Run to return, since it works through this object; nothing here cancels
    // the build, so destruction can take as long as the Make call.
    Join();
    // A build whose end never ran leaves no controller behind.
    if (std::shared_ptr<TCompileStatus> status = CurrentCompileStatus(); status && &status->Line() == statusLine_.get())
        SetCurrentCompileStatus(nullptr);
    // The status line was also handed to the TCompileStatus and may outlive the driver, while this
    // callback captures the driver.
    statusLine_->OnChanged = nullptr;
}

void TCompileDriver::Join() {
    if (thread_.joinable()) thread_.join();
}

// Returns false when a build is already going and throws when the request has no root sources or
// packages. True means only that the worker was launched; the result comes later through
// hooks_.done.
bool TCompileDriver::Start(TBuildRequest request, bool saveFirst) {
    if (hooks_.statusText) hooks_.statusText("", "");
    if (compiling_) return false;
    // The earlier thread has already posted its end by now, as only Finish clears compiling_. It
    // must still be joined, because assigning to a joinable std::thread terminates the program.
    Join();
    // Checked before anything is saved or cleared, so a refused request keeps the messages and
    // counts of the last build.
    if (request.rootSources.empty() && request.rootPackages.empty()) {
        if (hooks_.statusText) hooks_.statusText("Compiler:", "Not started, no classes found");
        throw std::runtime_error("No Public or Package local classes found to build!");
    }
    if (saveFirst && hooks_.saveAll) hooks_.saveAll();
    errors_ = warnings_ = 0;
    messages_.clear();
    if (hooks_.statusPage) hooks_.statusPage(2);
    statusLine_->Reset();
    statusLine_->EnableCancel(false);
    auto status = std::make_shared<TCompileStatus>(statusLine_, main_, static_cast<int>(request.kind));
    // Kind 1 counts as a warning, every other kind as an error.
    status->OnLine = [this](const TCompileMessage& m, bool) {
        TBuildMessage b{m.file, m.line, m.column, 0, m.message, m.kind == 1};
        messages_.push_back(b);
        (b.warning ? warnings_ : errors_)++;
        if (hooks_.message) hooks_.message(b);
    };
    SetCurrentCompileStatus(status);
    if (hooks_.compiling) hooks_.compiling(true);
    editor::RestartLineTrackingAll();
    statusLine_->SetCaption("Preparing:");
    statusLine_->SetDetail("Setting source/class paths");
    // A new project, or changed paths, start the service's graph afresh.
    bool reset = firstBuild_ || request.project != lastProject_ || request.pathsChanged;
    // Building A, A, B, A in turn with unchanged paths resets on the first, third and fourth
    // build. firstBuild_ covers a first request without a project, whose empty URL could equal a
    // lastProject_ that is still empty.
    firstBuild_ = false;
    lastProject_ = request.project;
    request.reset = reset;
    compiling_ = true;
    statusLine_->EnableCancel(true);
    thread_ = std::thread([this, r = std::move(request), status]() mutable { Run(std::move(r), status); });
    return true;
}

// Runs on the worker thread and leaves the hooks to the main thread. A std::exception becomes an
// error in the status, so Finish is posted for a failed make as well.
void TCompileDriver::Run(TBuildRequest request, std::shared_ptr<TCompileStatus> status) {
    try {
        if (!service_) throw std::runtime_error("no build service is running");
        ThreadLog log(*status);
        // Stands outside the inner try: when DoStart throws, DoEnd is not called. Once it has
        // succeeded, DoEnd is called once, whether the steps below complete or throw.
        service_->DoStart();
        try {
            // A reset makes a new engine: it comes before the paths it is given.
            if (request.reset) service_->SetParameter("RESET", "1");
            // The service is never given an empty path list; kEmptyPathEntry stands in as the
            // single entry.
            auto orPlaceholder = [](std::vector<std::string> list) {
                if (list.empty()) list.push_back(kEmptyPathEntry);
                return list;
            };
            service_->SetClassPath(orPlaceholder(request.classPath));
            service_->SetSourcePath(orPlaceholder(request.sourcePath));
            for (const auto& [key, value] : request.parameters) service_->SetParameter(key, value);
            status->Line().SetDetail("Scanning dependencies...");
            bool outputOk = true;
            // An empty outDir skips the check and goes to Make as it is. Otherwise is_directory
            // decides, so an existing folder passes and a plain file at that path gives the
            // "Invalid output path" error.
            if (!request.outDir.empty()) {
                std::error_code ec;
                std::filesystem::create_directories(request.outDir, ec);  // a failure shows below
                outputOk = std::filesystem::is_directory(request.outDir, ec);
            }
            if (!outputOk)
                status->AddError("Invalid output path: \"" + request.outDir + "\"", 0, "", 0);
            else
                service_->Make(request.rootSources, request.rootPackages, request.projectSources,
                               request.projectPackages, request.outDir, log, request.rebuild);
        } catch (...) {
            service_->DoEnd();
            throw;
        }
        service_->DoEnd();
    } catch (const std::exception& e) {
        // A make that could not run is a failed build with its reason.
        status->AddError(std::string("The make could not run: ") + e.what(), 0, "", 0);
    }
    std::weak_ptr<bool> alive = alive_;
    main_.Post([this, alive, status, r = std::move(request)]() mutable {
        // The closure may still be queued when the driver is destroyed, so this test has to come
        // before any use of the driver.
        if (alive.expired()) return;
        Finish(std::move(r), std::move(status));
    });
}

// Runs on the main thread. The running state and the current status are cleared before
// hooks_.done, which comes last, so that hook can start another build without being refused or
// having its new status removed here.
void TCompileDriver::Finish(TBuildRequest request, std::shared_ptr<TCompileStatus> status) {
    compiling_ = false;
    if (hooks_.compiling) hooks_.compiling(false);
    bool success = status->Succeeded();
    TCompileOutcome outcome = status->Finish();
    SetCurrentCompileStatus(nullptr);
    statusLine_->EnableCancel(false);
    statusLine_->Reset();
    if (hooks_.statusPage) hooks_.statusPage(0);
    if (hooks_.statusText) hooks_.statusText(outcome.label, outcome.text);
    if (hooks_.done) hooks_.done(success, request);
}

}  // namespace ide::app
