/*
 * Runs a compile request from the main thread: picks the node to build, gathers its sources and
 * packages, prepares the build service, and hands the work to a compile thread. CompileTarget
 * chooses a node and CompileNode sets up status, lists and parameters; both the started thread and
 * a failed start come back to CompileDone, which closes the service and tells the host the
 * outcome. The thread reaches the project model only through ModelNodes, which sends its work to
 * the main thread. The same service also compiles debugger expressions, so compiling_ and thread_
 * must both be clear before one is accepted.
 */
#include "ide/app/MakeDriver.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <utility>

#include "editkernel/EkKernel.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/RunEnv.h"
#include "ide/ants/Url.h"
#include "ide/ants/WorkerActions.h"
#include "ide/ants/filenodes/HtmlNodes.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/filenodes/JavaGenerators.h"
#include "ide/app/BrowserSeam.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace ide::app {

namespace {

namespace fs = std::filesystem;

// Empty entries are dropped after the split, so a list such as "a;;b" cannot put a blank directory
// on a path.
std::vector<std::string> NativeList(const std::string& internalList) {
    std::vector<std::string> entries, out;
    SplitPathToStrings(internalList, false, entries, false);
    for (const std::string& e : entries)
        if (!e.empty()) out.push_back(ToNativePath(e));
    return out;
}

// The file behind a node: a file node's name, a Java node's source.
std::string FileOf(ants::TAnt* node) {
    if (!node || !node->ParsedURL()) return {};
    // The filename token wins; the Java token is tried only when it is empty. A node without
    // either, like a null node or one without a parsed URL, yields an empty string, which the
    // callers' ".java" test then rejects.
    std::string f = node->ParsedURL()->GetToken(ants::tkFilename);
    if (f.empty()) f = node->ParsedURL()->GetToken(ants::tkJava);
    return f.empty() ? std::string() : ToNativePath(f);
}

// The size must exceed 5, so a file named just ".java" does not count. The comparison is
// case-sensitive.
bool EndsWithJava(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".java") == 0;
}

// Whether the file lies in the directory entry or below it (exactly: two
// folders that differ in case are two folders here).
bool Under(const std::string& file, const std::string& dir) {
    if (dir.empty() || file.size() <= dir.size() || file.compare(0, dir.size(), dir) != 0) return false;
    // The character after the prefix has to be a separator: "/p/src" covers "/p/src/A.java" but
    // not "/p/src2/A.java". The size test above guarantees that file[dir.size()] exists.
    return dir.back() == '/' || file[dir.size()] == '/';
}

// A matching entry moves to the front, so the next file of its folder tries it first.
bool UnderAny(const std::string& file, std::vector<std::string>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Under(file, entries[i])) {
            // Rotating only the range up to the match keeps the other entries in their order: with
            // a match at index 2, A B C becomes C A B. The caller's list is changed, so pass a
            // copy when its order matters.
            std::rotate(entries.begin(), entries.begin() + long(i), entries.begin() + long(i) + 1);
            return true;
        }
    }
    return false;
}

// The lambda takes unsigned char because tolower is undefined for negative char values, which
// bytes above 127 may be.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Works on the text alone, without asking the disk, so symbolic links are not resolved.
// "/opt/Tool/bin/../java/src/" becomes "/opt/tool/java/src"; a lone "/" keeps its slash.
// Lower-casing makes the result fit for comparison only, not for opening a file.
std::string Normalised(const std::string& path) {
    std::string n = fs::path(path).lexically_normal().string();
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    return Lower(n);
}

// The service takes its parameters as text, so switches travel as "1" and "0".
const char* Bit(bool b) { return b ? "1" : "0"; }

}  // namespace

// The settings are those of the active project at the time of the call; nothing is cached, so
// changed options show up in the next build. The stub archive goes to the front of the class path,
// unless an equal entry is already there, in which case that entry keeps its place.
TBuildPaths GetBuildPaths(ants::TAntHill& hill, const std::string& stubArchive) {
    auto settings = ants::TJavaSettings::CreateForProject(hill, hill.ProjectList().ActiveProject());
    TBuildPaths p;
    p.sourcePath = NativeList(settings->GetSourcePath());
    p.classPath = NativeList(settings->GetClassPath());
    // The compiler reads the class library from the stub archive.
    if (!stubArchive.empty() && std::find(p.classPath.begin(), p.classPath.end(), stubArchive) == p.classPath.end())
        p.classPath.insert(p.classPath.begin(), stubArchive);
    p.outDir = ToNativePath(settings->GetOutPath());
    return p;
}

// Both lists are taken by value because the filter edits them; the caller's paths stay whole. With
// a program directory of "/opt/tool/bin", the entries "/opt/tool/java/src" and
// "/opt/tool/java/src.zip" are removed from both lists, whatever their case.
void SetBuildSystemPaths(IBuildService& service, std::vector<std::string> sourcePath,
                         std::vector<std::string> classPath, const std::string& programDir) {
    fs::path root = fs::path(ToNativePath(programDir)) / ".." / "java";
    std::string src = Normalised((root / "src").string()), zip = Normalised((root / "src.zip").string());
    auto filter = [&](std::vector<std::string>& list) {
        std::erase_if(list, [&](const std::string& e) {
            std::string n = Normalised(e);
            return n == src || n == zip;
        });
        // A list left without entries gets a placeholder, so the service is not handed an empty
        // path list.
        if (list.empty()) list.push_back(kEmptyPathEntry);
    };
    filter(sourcePath);
    filter(classPath);
    service.SetClassPath(classPath);
    service.SetSourcePath(sourcePath);
}

// The hook is a function-local static handed out by reference: assigning to the result installs
// it, and it exists from the first call on. While it is empty, ModelNodes::CollectBuild falls back
// to its own rule for Java files.
TNodeCollectBuild& NodeCollectBuildHook() {
    static TNodeCollectBuild hook;
    return hook;
}

TBuildRequestLists CollectBuildLists(ants::TAnt* target, ants::TAnt* runTarget, TCompileKind kind,
                                     const std::vector<std::string>& sourcePath) {
    TBuildRequestLists l;
    auto packageOf = [](ants::TAnt* n) {
        return n->Kind() == ants::AntKind::Package && n->ParsedURL() ? n->ParsedURL()->GetToken(ants::tkPackage)
                                                                     : std::string();
    };
    // Package nodes: the target's children first, then the target itself.
    if (const auto* children = target->getChildren())
        for (ants::TAnt* c : *children)
            if (std::string p = packageOf(c); !p.empty()) l.rootPackages.push_back(p);
    if (std::string p = packageOf(target); !p.empty()) l.rootPackages.push_back(p);
    l.projectPackages = l.rootPackages;

    std::vector<ants::TAnt*> sources;
    // Appends the buildable sources of one subtree to the shared list. The search by pointer keeps
    // a node from being listed twice when the target and the run target overlap, and the first
    // position found is the one that stays.
    auto addTree = [&](ants::TAnt* n) {
        if (!n) return;
        // IDL files first: what their translator writes joins the same make.
        std::vector<ants::TAnt*> idl;
        if (n->Kind() == ants::AntKind::IDLFile) idl.push_back(n);
        else ants::CollectSourceNodes(n, ants::AntKind::IDLFile, 999, idl);
        for (ants::TAnt* f : idl)
            if (f->isBuildable() && std::find(sources.begin(), sources.end(), f) == sources.end()) sources.push_back(f);
        // A Java file node is its own single source, so no subtree needs collecting.
        if (n->Kind() == ants::AntKind::JavaFile) {
            if (n->isBuildable() && std::find(sources.begin(), sources.end(), n) == sources.end()) sources.push_back(n);
            return;
        }
        std::vector<ants::TAnt*> found;
        ants::CollectSourceNodes(n, ants::AntKind::JavaFile, 999, found);
        for (ants::TAnt* f : found)
            if (f->isBuildable() && std::find(sources.begin(), sources.end(), f) == sources.end()) sources.push_back(f);
    };
    addTree(target);
    // For kinds other than Build the run target's sources join too, so a program that lies outside
    // the chosen target is compiled before it starts.
    if (kind != TCompileKind::Build) addTree(runTarget);

    // A copy, because UnderAny reorders the list while the caller's source path must keep its
    // order.
    std::vector<std::string> entries = sourcePath;
    for (ants::TAnt* s : sources) {
        l.rootSources.push_back(s->URL());
        std::string file = FileOf(s);
        // Every source is listed by URL, but a file path is added only for Java files the source
        // path does not cover. With "/p/src" as the source path, "/p/src/A.java" gives just its
        // URL, while "/q/B.java" gives its URL and its path.
        if (EndsWithJava(file) && !UnderAny(file, entries)) l.projectSources.push_back(file);
    }
    // The open Java sources with changes the disk does not have yet.
    for (editor::TEditBuffer* b : editor::EditBuffers()) {
        std::string file = ToNativePath(b->FileName());
        // Modified buffers are added even when they lie below the source path, and whether or not
        // they belong to the target.
        if (EndsWithJava(file) && (b->GetState().stateWord & EK_STATE_MODIFIED)) l.projectSources.push_back(file);
    }
    // A file can come in both from the tree and from an open buffer. unique removes only
    // neighbours, hence the sort first.
    std::sort(l.projectSources.begin(), l.projectSources.end());
    l.projectSources.erase(std::unique(l.projectSources.begin(), l.projectSources.end()), l.projectSources.end());
    if (kind == TCompileKind::Debug)
        if (ants::TAntHill* hill = ants::TAntHill::Instance())
            for (const std::string& file : l.projectSources)
                if (ants::TAnt* n = hill->Factory().FindFileAnt(ToInternalPath(file))) AddClassesToMap(n, l.runMap);
    return l;
}

void AddClassesToMap(ants::TAnt* javaSource, std::vector<std::string>& map) {
    namespace cc = editor::completion;
    // Other node types, Java nodes that stand for class files and sources without a compilation
    // unit add nothing to the map.
    auto* java = dynamic_cast<ants::TAnt_JavaFile*>(javaSource);
    if (!java || java->IsClassFile()) return;
    std::string file = ToNativePath(java->ParsedURL()->GetLastTokenValue());
    cc::TUnitRef unit = java->GetCompilationUnit(cc::levelMembers);
    if (!unit) return;
    // A std::function rather than a plain lambda, because it calls itself for nested types. Main
    // in package demo with a nested Item gives "demo.Main=/p/Main.java" and
    // "demo.Main$Item=/p/Main.java".
    std::function<void(const cc::TType&, const std::string&)> add = [&](const cc::TType& t, const std::string& name) {
        map.push_back(name + "=" + file);
        // The Kind test is what makes the static_cast valid: only members marked as types are read
        // as TType.
        for (int i = 0; i < t.Members.Count(); ++i)
            if (t.Members[i]->Kind == cc::kindType)
                add(static_cast<const cc::TType&>(*t.Members[i]), name + "$" + t.Members[i]->ElementName);
    };
    const std::string& package = unit->PackageName;
    // GetMember may answer null, and such positions are skipped. Types of the unnamed package are
    // listed without a leading dot.
    for (int i = 0; i < unit->MemberCount(); ++i)
        if (const cc::TType* t = unit->GetMember(i)) add(*t, package.empty() ? t->ElementName : package + "." + t->ElementName);
}

// ---- the nodes' build hooks over the project model ----------------------------------------

// The model lives on the main thread: each hook runs there while the compile
// thread waits. A Java source gives its file to the make.
class TMakeDriver::ModelNodes final : public IBuildNodes {
public:
    explicit ModelNodes(platform::Dispatcher& main) : main_(main) {}
    void CollectBuild(const std::string& url, const std::string& projectUrl, bool rebuild, TBuildLists& lists,
                      uint8_t& state) override {
        // The call on the main thread fills these locals, and lists and state are written only
        // after Send has returned. A URL that no longer leads to a node leaves them untouched:
        // nothing is added and the state is bsGoOn.
        std::string file;
        std::vector<std::string> files;
        bool hooked = false;
        uint8_t hookState = bsGoOn;
        main_.Send([&] {
            ants::TAntHill* hill = ants::TAntHill::Instance();
            ants::TAnt* node = hill ? hill->Factory().GetAnt(url) : nullptr;
            if (!node) return;
            node->IncUsage();
            // An empty project URL stands for the active project. A URL that names something other
            // than a project gives null through the cast.
            auto* project = projectUrl.empty() ? hill->ProjectList().ActiveProject()
                                               : dynamic_cast<ants::TAnt_Project*>(hill->Factory().GetAnt(projectUrl));
            // The node is held while the hook runs, and the catch gives the hold back before
            // passing the exception on.
            try {
                if (NodeCollectBuildHook())
                    hooked = NodeCollectBuildHook()(node, project, rebuild, files, hookState);
                // The node's own file is used only if the hook declined. A hook that answers true
                // takes over completely, even when it supplies no files.
                if (!hooked && node->Kind() == ants::AntKind::JavaFile && node->isBuildable()) file = FileOf(node);
            } catch (...) {
                node->DecUsage();
                throw;
            }
            node->DecUsage();
        });
        if (!file.empty()) lists.sources.push_back(file);
        lists.sources.insert(lists.sources.end(), files.begin(), files.end());
        // What a hook wrote to its state counts only if it also answered true.
        state = hooked ? hookState : uint8_t(bsGoOn);
    }
    // After the compile: a Java source runs the code generators its properties
    // ask for (their sources join the next round), a deployable file is copied.
    void PrepareBuild(const std::string& url, const std::string& projectUrl, bool, TBuildLists& lists,
                      uint8_t& state) override {
        int result = bsGoOn;
        std::vector<std::string> generated;
        main_.Send([&] {
            ants::TAntHill* hill = ants::TAntHill::Instance();
            ants::TAnt* node = hill ? hill->Factory().GetAnt(url) : nullptr;
            if (!node) return;
            node->IncUsage();
            auto* project = projectUrl.empty() ? hill->ProjectList().ActiveProject()
                                               : dynamic_cast<ants::TAnt_Project*>(hill->Factory().GetAnt(projectUrl));
            // A buildable Java source takes the first branch and is not tried as a deployable
            // file. Deployment additionally needs a project; with neither branch taken the result
            // stays bsGoOn.
            if (auto* java = dynamic_cast<ants::TAnt_JavaFile*>(node); java && java->isBuildable())
                result = ants::RunGenerators(java, project, generated);
            else if (auto* deploy = dynamic_cast<ants::TAnt_DeployableFile*>(node); deploy && project)
                result = deploy->prepareBuild(project);
            node->DecUsage();
        });
        lists.sources.insert(lists.sources.end(), generated.begin(), generated.end());
        state = static_cast<uint8_t>(result);
    }

private:
    platform::Dispatcher& main_;
};

// ---- the driver ----------------------------------------------------------------------------

TMakeDriver::TMakeDriver(IMakeHost& host, platform::Dispatcher& mainThread,
                         std::function<std::unique_ptr<IBuildService>(std::string&)> makeService,
                         std::string stubArchive)
    : host_(host), main_(mainThread), makeService_(std::move(makeService)), stubArchive_(std::move(stubArchive)),
      nodes_(std::make_unique<ModelNodes>(mainThread)),
      statusLine_(std::make_shared<TCompilerStatusLine>(mainThread)) {
    // The callback holds a plain pointer to the driver, while the status line is shared with the
    // status objects and can outlive it. The destructor therefore clears the callback.
    statusLine_->OnChanged = [this](const TCompilerStatusLine::Shown& s) { host_.ShowCompilerStatus(s); };
}

TMakeDriver::~TMakeDriver() {
    // The thread's end, still queued, no longer runs.
    alive_.reset();
    // The thread works with the status and nodes objects, so it goes before status_ is released.
    thread_.reset();
    // The global status is cleared only if it is this driver's own, so another one in force is
    // left alone.
    if (std::shared_ptr<TCompileStatus> status = CurrentCompileStatus(); status && status == status_)
        SetCurrentCompileStatus(nullptr);
    status_.reset();
    statusLine_->OnChanged = nullptr;
    if (runTarget_) runTarget_->DecUsage();
}

// Waits for the thread alone. compiling_ stays set until CompileDone has run.
void TMakeDriver::Join() {
    if (thread_) thread_->Join();
}

void TMakeDriver::SetRunTarget(ants::TAnt* node) {
    // The new node is held before the old one is released, so setting the same node again never
    // drops its count in between. Null clears the target.
    if (node) node->IncUsage();
    if (runTarget_) runTarget_->DecUsage();
    runTarget_ = node;
}

std::string CompileDebuggerExpression(IBuildService& service, const TBuildPaths& paths,
                                      const std::vector<std::string>& extraClassPath, const std::string& excludeClass,
                                      const std::string& encoding, const std::string& programDir,
                                      const std::string& packageName, const std::string& className,
                                      bridge::ComStorage* target, int32_t line, const std::string& sourceFile,
                                      const std::string& expression) {
    // The program's own classes (the make's output) are part of the scope of the line.
    std::vector<std::string> classPath = paths.classPath;
    // The output directory and the extra entries go behind the project's class path, each one only
    // once. A path of rt.jar and lib.jar, output "/p/out" and the extra entry lib.jar give rt.jar,
    // lib.jar, "/p/out".
    std::vector<std::string> more;
    if (!paths.outDir.empty()) more.push_back(paths.outDir);
    more.insert(more.end(), extraClassPath.begin(), extraClassPath.end());
    for (const std::string& e : more)
        if (!e.empty() && std::find(classPath.begin(), classPath.end(), e) == classPath.end()) classPath.push_back(e);
    std::string answer;
    bool started = false;
    try {
        service.DoStart();
        // Set only after DoStart has returned, so a start that threw is not followed by DoEnd.
        started = true;
        SetBuildSystemPaths(service, paths.sourcePath, classPath, programDir);
        std::pair<const char*, std::string> parameters[] = {
            {"DebugInfo", "0"}, {"NoCheckStable", "1"}, {"NoMakeStable", "1"}, {"Obfuscate", "0"},
            {"NotifyUpToDate", "0"}, {"Warnings", "0"}, {"ExcludeClass", excludeClass}, {"Encoding", encoding}};
        for (const auto& [key, value] : parameters) service.SetParameter(key, value);
        answer = service.CompileExpression(packageName, className, expression, sourceFile, line, target);
    } catch (const std::exception& e) {
        answer = e.what();
        // An exception without text still gives a non-empty answer, so the failure remains visible
        // to the caller.
        if (answer.empty()) answer = "The expression could not be compiled.";
    }
    if (started) {
        try {
            service.DoEnd();
        } catch (const std::exception&) {
            // The answer stands.
        }
    }
    return answer;
}

std::string TMakeDriver::CompileExpression(const std::string& packageName, const std::string& className,
                                           bridge::ComStorage* target, int32_t line, const std::string& sourceFile,
                                           const std::string& expression,
                                           const std::vector<std::string>& extraClassPath) {
    // One request at a time: the service is busy with the make.
    if (compiling_ || thread_) return "A make is running: the expression cannot be compiled now.";
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return "No project is open.";
    std::string error;
    IBuildService* service = EnsureService(error);
    if (!service) return error;
    TBuildPaths paths = GetBuildPaths(*hill, stubArchive_);
    auto settings = ants::TJavaSettings::CreateForProject(*hill, hill->ProjectList().ActiveProject());
    return CompileDebuggerExpression(*service, paths, extraClassPath, settings->GetExcludeClass(),
                                     settings->GetEncoding(), hill->ProgramDirectory(), packageName, className,
                                     target, line, sourceFile, expression);
}

// The service is made on first use and kept for later makes and expressions. A failed attempt is
// not remembered, so the next call tries again. On null, error always holds a text, whether from
// the factory, its exception or the fallback below.
IBuildService* TMakeDriver::EnsureService(std::string& error) {
    if (service_) return service_.get();
    if (!makeService_) {
        error = "no build service is running";
        return nullptr;
    }
    try {
        service_ = makeService_(error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!service_ && error.empty()) error = "no build service is running";
    return service_.get();
}

TMakeDriver::Targets TMakeDriver::GetMakeTargets() {
    Targets t;
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return t;
    t.project = hill->ProjectList().ActiveProject();
    IBrowserWindow* b = host_.CurrentBrowser();
    TNodeInfo info;
    if (b && b->CurrentNode(info) && !info.url.empty()) {
        t.current = hill->Factory().GetAnt(info.url);
        // The package is filled in only for a Java node; CompileTarget needs it when no project is
        // open.
        if (info.isJava) t.package = info.packageName;
    }
    return t;
}

bool TMakeDriver::CompileTarget(bool project, bool rebuild, TCompileKind kind) {
    if (compiling_) return false;
    Targets t = GetMakeTargets();
    ants::TAnt* node = nullptr;
    std::vector<std::string> packages;
    // A request for the current node falls back to the project when that node is missing, not
    // buildable or the project itself.
    if (!project && t.current && t.current != t.project && t.current->isBuildable()) {
        node = t.current;
    } else if (t.project) {
        node = t.project;
    } else if (t.current && t.current->isBuildable()) {
        // Without a project: the package of the current Java file.
        node = t.current;
        if (project && !t.package.empty()) packages.push_back(t.package);
    }
    if (!host_.CurrentBrowser()) {
        host_.ShowStatusText("", "");
        ui::ShowErrorMessage("What do you want to compile?");
        return false;
    }
    if (!node) {
        ui::ShowErrorMessage("What do you want to compile?");
        return false;
    }
    // The node is held across CompileNode, whose saving and callbacks run before the request is
    // complete.
    node->IncUsage();  // held until the request is made
    bool started = CompileNode(node, kind, rebuild, packages);
    node->DecUsage();
    return started;
}

bool TMakeDriver::CompileNode(ants::TAnt* node, TCompileKind kind, bool rebuild,
                              const std::vector<std::string>& extraPackages) {
    host_.ShowStatusText("", "");
    if (compiling_ || thread_) {
        if (compiling_) return false;
        // With compiling_ clear, a thread object still here belongs to a finished build and makes
        // room for the new one.
        thread_.reset();
    }
    if (!host_.CurrentBrowser()) {
        ui::ShowErrorMessage("What do you want to compile?");
        return false;
    }
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!node || !hill) return false;
    ants::TAnt_Project* project = hill->ProjectList().ActiveProject();

    TBuildPaths paths = GetBuildPaths(*hill, stubArchive_);
    // Saving comes before CollectBuildLists, which picks open files by their modified flag.
    // Without a project nothing is saved here.
    if (project && project->GetSetting("SaveBeforeCompile") == "true") host_.SaveAll();

    // The progress: page 2, a new controller, no messages, line numbers now
    // the reference of message positions.
    kind_ = kind;
    errors_ = warnings_ = 0;
    messages_.clear();
    host_.SetStatusPage(2);
    statusLine_->Reset();
    // Cancel stays off until a thread exists; it is enabled just before the start.
    statusLine_->EnableCancel(false);
    status_ = std::make_shared<TCompileStatus>(statusLine_, main_, static_cast<int>(kind));
    status_->OnLine = [this](const TCompileMessage& m, bool first) {
        // Kind 1 is a warning and every other kind counts as an error, which also decides the
        // counter raised below.
        TBuildMessage b{m.file, m.line, m.column, 0, m.message, m.kind == 1};
        messages_.push_back(b);
        (b.warning ? warnings_ : errors_)++;
        host_.AddMessage(b, first);
    };
    SetCurrentCompileStatus(status_);
    // What the nodes report during their build steps (a code generator that
    // cannot run, a file that cannot be deployed) counts as the build's error.
    if (!hill->Hooks().CompileStatusError)
        hill->Hooks().CompileStatusError = [](const std::string& text, const std::string& file) {
            if (std::shared_ptr<TCompileStatus> s = CurrentCompileStatus())
                s->AddError(text, 0, file, 0);
            else if (ants::TAntHill* h = ants::TAntHill::Instance(); h && h->Hooks().CompileStatusLine)
                h->Hooks().CompileStatusLine(text);  // outside a build, as before
        };
    host_.ClearMessages();
    editor::RestartLineTrackingAll();
    hill->BreakPoints().RefreshAll();
    statusLine_->SetCaption("Preparing:");

    TBuildRequestLists lists = CollectBuildLists(node, runTarget_, kind, paths.sourcePath);
    runMap_ = std::move(lists.runMap);  // kept until the build's end says whether it stays
    // Extra packages reach only the root list here. If no package node was found, the project list
    // is still empty and takes over the root list further down: "demo" alone then ends up in both.
    for (const std::string& p : extraPackages)
        if (std::find(lists.rootPackages.begin(), lists.rootPackages.end(), p) == lists.rootPackages.end())
            lists.rootPackages.push_back(p);
    if (lists.rootSources.empty() && lists.rootPackages.empty()) {
        ui::ShowErrorMessage("No Public or Package local classes found to build!");
        // Nothing has been announced as started yet, so this exit undoes the status set-up itself
        // and does not go through CompileDone.
        runMap_.clear();
        SetCurrentCompileStatus(nullptr);
        status_.reset();
        statusLine_->Reset();
        host_.SetStatusPage(0);
        host_.ShowStatusText("Compiler:", "Not started, no classes found");
        return false;
    }
    if (lists.projectPackages.empty()) lists.projectPackages = lists.rootPackages;
    compiledUrl_ = node->URL();
    if (OnCompileStarting) OnCompileStarting(compiledUrl_);

    statusLine_->SetDetail("Setting source/class paths");
    // CompileDone clears this flag, so from here on both the started thread and the failed start
    // have to lead there.
    compiling_ = true;
    host_.SetCompiling(true);
    std::string error;
    IBuildService* service = EnsureService(error);
    if (service) {
        try {
            service->DoStart();
            // A new project, or changed paths, start the service's graph afresh.
            std::string projectUrl = project ? project->URL() : std::string();
            auto settings = ants::TJavaSettings::CreateForProject(*hill, project);
            // Worked out before the remembered values and the project's changed mark are
            // overwritten below. Building project A, then A again, then B resets at the first and
            // third build, provided no paths changed.
            bool reset = firstBuild_ || projectUrl != lastProject_ || settings->GetPathsChanged();
            if (project) project->PathsChanged = false;
            firstBuild_ = false;
            lastProject_ = projectUrl;
            if (reset) service->SetParameter("RESET", "1");
            SetBuildSystemPaths(*service, paths.sourcePath, paths.classPath, hill->ProgramDirectory());
            // Two switches are turned round: the settings say whether to check or make stable, the
            // service is told when not to. GetCheckStable true is sent as NoCheckStable "0".
            std::pair<const char*, std::string> parameters[] = {
                {"NotifyUpToDate", "0"},
                {"DebugInfo", Bit(settings->GetDebugInfo())},
                {"NoCheckStable", Bit(!settings->GetCheckStable())},
                {"NoMakeStable", Bit(!settings->GetMakeStable())},
                {"Deprecations", Bit(settings->GetDeprecations())},
                {"SyncOutdir", Bit(settings->GetSyncOutdir())},
                {"Obfuscate", Bit(settings->GetObfuscate())},
                {"Warnings", Bit(settings->GetShowWarnings())},
                {"ExcludeClass", settings->GetExcludeClass()},
                {"Encoding", settings->GetEncoding()}};
            for (const auto& [key, value] : parameters) service->SetParameter(key, value);
        } catch (const std::exception& e) {
            error = e.what();
            // Clearing the local pointer leads into the failure branch below; service_ keeps the
            // service for the next attempt.
            service = nullptr;
        }
    }
    if (!service) {
        // A make that cannot start is a failed build with its reason; no run follows.
        status_->AddError(TJavaCompile::CouldNotRun(error), 0, "", 0);
        EndWithoutThread();
        // False means that no thread was started. The host still gets CompileEnded, from the
        // queued call.
        return false;
    }

    statusLine_->SetDetail("Scanning dependencies...");
    // The lists are moved into the arguments and must not be read afterwards.
    TJavaCompile::Args args;
    args.project = project ? project->URL() : std::string();
    args.rootUrl = node->URL();
    args.outDir = paths.outDir;
    args.nodeList = std::move(lists.rootSources);
    args.projectSources = std::move(lists.projectSources);
    args.packages = std::move(lists.rootPackages);
    args.projectPackages = std::move(lists.projectPackages);
    args.rebuild = rebuild;
    thread_ = std::make_unique<TJavaCompile>(std::move(args), *service, *nodes_, *status_, main_,
                                             [this](TJavaCompile::End end) { CompileDone(end); });
    statusLine_->EnableCancel(true);
    thread_->Start();
    return true;
}

void TMakeDriver::EndWithoutThread() {
    // The end comes as a queued call, like a thread's, so the caller's
    // request has returned before the outcome is shown.
    std::weak_ptr<bool> alive = alive_;
    main_.Post([this, alive, status = status_] {
        // alive is tested first, since this may point to a destroyed driver. The second test drops
        // the call when another build has replaced the status; the captured pointer keeps the old
        // object alive, so its address cannot be reused and match by chance.
        if (alive.expired() || status != status_) return;
        CompileDone(TJavaCompile::End::Failed);
    });
}

// The end value is ignored, because success is read from the status. A second call for the same
// build finds status_ empty and returns, and the local copy keeps the status usable after status_
// is reset.
void TMakeDriver::CompileDone(TJavaCompile::End) {
    std::shared_ptr<TCompileStatus> status = status_;
    if (!status) return;
    if (thread_) {
        // The join comes before Makes is read, so the thread no longer changes it.
        thread_->Join();
        lastMakes_ = thread_->Makes();
    }
    compiling_ = false;
    host_.SetCompiling(false);
    if (service_) {
        try {
            service_->DoEnd();
        } catch (const std::exception&) {
            // The build is over either way.
        }
    }
    host_.ViewNextError();
    bool success = status->Succeeded();
    thread_.reset();
    TCompileOutcome outcome = status->Finish();
    SetCurrentCompileStatus(nullptr);
    status_.reset();
    statusLine_->EnableCancel(false);
    statusLine_->Reset();
    host_.SetStatusPage(0);
    host_.ShowStatusText(outcome.label, outcome.text);
    if (outcome.hideMessages) host_.HideMessagePanes();
    // The build wrote class files: code completion reads the active project's directories again.
    if (ants::TAntHill* hill = ants::TAntHill::Instance())
        if (ants::TAnt_Project* project = hill->ProjectList().ActiveProject())
            if (ants::ICompletionEngine* engine = ants::CompletionEngine()) engine->PreLoad(project);
    // The kind is copied and all build state is put back before the two final callbacks, so one of
    // them can start the next build. The URL is likewise emptied before OnCompileFinished runs,
    // which leaves a URL set by a new build intact.
    TCompileKind kind = kind_;
    kind_ = TCompileKind::Build;
    if (!success) runMap_.clear();  // no debug session follows a failed build
    if (OnCompileFinished) OnCompileFinished(std::exchange(compiledUrl_, std::string()), success);
    host_.CompileEnded(success, kind);
}

}  // namespace ide::app
