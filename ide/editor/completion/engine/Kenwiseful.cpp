#include "ide/editor/completion/engine/Kenwiseful.h"

#include <algorithm>
#include <optional>
#include <set>
#include <thread>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Url.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/Highlighters.h"
#include "ide/editor/completion/ClassListing.h"
#include "ide/util/Directory.h"
#include "ide/util/Stream.h"
#include "ide/util/Worker.h"
#include "platform/Dispatcher.h"

namespace ide::editor::completion {

namespace {

TKenwiseful* gEngine = nullptr;

bool EndsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::char_traits<char>::length(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

}  // namespace

TClassRef TClassRef::FromAddress(const std::string& address) {
    static const std::string kScheme = "moxet:java:class//";
    TClassRef r;
    if (address.rfind(kScheme, 0) != 0) return r;
    std::string rest = address.substr(kScheme.size());
    size_t hash = rest.find('#');
    if (hash != std::string::npos) rest.resize(hash);
    size_t slash = rest.rfind('/');
    if (slash == std::string::npos) return r;
    r.Path = rest.substr(0, slash);
    r.ClassName = rest.substr(slash + 1);
    return r;
}

TKenwiseful& GetKenwiseful() {
    if (!gEngine) {
        gEngine = new TKenwiseful();
        ants::SetCompletionEngine(gEngine);
        // The Java highlighter colours the names the research could not
        // resolve; it asks from inside the kernel's section, and the engine's
        // lock is the innermost of all, so the lookup may take it there.
        TKenwiseful* engine = gEngine;
        SetSymbolKindLookup([engine](const std::string& name) {
            TKenwiseSymbol s;
            return engine->FindSymbol(name, &s) ? static_cast<int>(s.Kind) : 0;
        });
    }
    return *gEngine;
}

void ReleaseKenwiseful() {
    if (!gEngine) return;
    SetSymbolKindLookup(nullptr);
    ants::SetCompletionEngine(nullptr);
    // An action that took the engine before may still be running: it ends
    // first (the calls it sends to the main thread are served meanwhile).
    WorkerWaitIdle(false, false, false);
    delete gEngine;
    gEngine = nullptr;
}

TKenwiseful::TKenwiseful() = default;

TKenwiseful::~TKenwiseful() {
    SetCurrentFile(nullptr);
    LockGuard g(lock_);
    imports_.clear();
    typeNames_.clear();
    classes_.clear();
    ownTypes_.clear();
    classUnits_.clear();
}

// ---- the file followed ----

std::string TKenwiseful::CurrentPath() const { return current_ ? current_->FilePath() : std::string(); }

void TKenwiseful::HidePopups() {
    if (OnHidePopups) OnHidePopups();
}

void TKenwiseful::SetCurrentFile(ants::TAnt* node) {
    auto* java = dynamic_cast<ants::TAnt_JavaFile*>(node);
    if (java == current_) return;
    HidePopups();
    MemberListPending = false;
    ParamListPending = false;
    if (java) {
        try {
            java->IncUsage();
        } catch (const std::exception&) {
            java = nullptr;  // the node is being freed
        }
    }
    ants::TAnt_JavaFile* old = current_;
    current_ = java;
    if (old) {
        try {
            old->DecUsage();
        } catch (...) {
        }
    }
    ClearCaches(false);
    Recheck(true, true);
}

void TKenwiseful::Reset() {
    HidePopups();
    MemberListPending = false;
    ParamListPending = false;
    ClearCaches(true);
    // The file's editors lose the old findings' colours while it is still
    // known whose editors they are.
    RefreshEditorViews(true);
    SetCurrentFile(nullptr);
}

void TKenwiseful::RefreshEngine() {
    HidePopups();
    MemberListPending = false;
    ParamListPending = false;
    ClearCaches(true);
    Recheck(true, true);
}

void TKenwiseful::FileChanged(ants::TAnt* node, bool research) {
    if (node && node == current_ && !suspended_) Recheck(research, true);
}

void TKenwiseful::PreLoad(ants::TAnt_Project* project) {
    // Without a running worker nobody would run the action, and its usage
    // of the project would outlive the project; the directories are read
    // when they are first asked for anyway.
    if (!project || !PreResearch || WorkerThreadId() == std::thread::id()) return;
    try {
        // One post under the worker's lock: no action runs in between.
        WorkerPost(new ants::TWorkerPreLoad(project), kQueue0Append, true);
    } catch (const std::exception&) {
        // A project being freed: nothing to read.
    }
}

void TKenwiseful::SuspendResearch() {
    suspended_ = true;
    WorkerFlush(true, true, false);
}

void TKenwiseful::ResumeResearch(bool recheck) {
    if (!suspended_.exchange(false)) return;
    if (recheck && current_) FileChanged(current_, true);
}

void TKenwiseful::ViewerOpened(ants::TAnt* node) {
    if (node && node == current_) SuspendResearch();
}

void TKenwiseful::ViewerActivated(ants::TAnt* node) {
    if (node && node == current_) SuspendResearch();
}

void TKenwiseful::EditorActivated(ants::TAnt* node) { ResumeResearch(node && node == current_); }

void TKenwiseful::ParseScheduled(ants::TAnt* node, bool flush) {
    if (node != current_) return;
    // An edit after "." or "(" cancels the list that waited for the parse.
    MemberListPending = false;
    if (flush) WorkerFlush(true, true, false);
}

void TKenwiseful::Recheck(bool research, bool forced) {
    (void)forced;
    if (current_) {
        WorkerCancelNode(current_);
        // A parse an edit asked for still comes: the structure and a waiting
        // list follow it.
        if (current_->ParseDueTime() != 0) WorkerQueueParse(current_);
    }
    // A new research pass replaces what is left of the one before. Without
    // research (before a command) the queued research goes on: the commands
    // resolve their names themselves, and the colouring of unresolved names
    // needs the pass to end.
    bool researching = current_ && research && !current_->IsClassFile();
    if (researching && PreResearch) WorkerFlush(true, true, false);
    {
        LockGuard g(lock_);
        busy_ = false;
    }
    if (researching) StartResearch(research);
}

void TKenwiseful::FlagStale() {
    LockGuard g(lock_);
    busy_ = true;
    for (Cache* c : {&imports_, &typeNames_, &classes_, &ownTypes_})
        for (auto& [name, s] : *c) s.Stale = true;
}

void TKenwiseful::PurgeUnresolved() {
    {
        LockGuard g(lock_);
        for (Cache* c : {&typeNames_, &classes_})
            for (auto it = c->begin(); it != c->end();)
                it = it->second.Stale && it->second.Kind == kUnresolved ? c->erase(it) : std::next(it);
        busy_ = false;
    }
    // Outside the lock: the views' repaint asks the caches again.
    RefreshEditorViews(true);
}

void TKenwiseful::RefreshEditorViews(bool full) {
    auto refresh = [this, full] {
        ants::TAnt_JavaFile* file = current_;
        editor::TEditBuffer* buffer = file ? file->Buffer() : nullptr;
        if (!buffer) return;
        if (full) buffer->UpdateViews(true);
        else buffer->RefreshViews();
    };
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && d->IsMainThread()) {
        refresh();
        return;
    }
    // Another thread: the views belong to the main thread. Without a main
    // loop (tools, tests without windows) there are no views to paint.
    if (!d) return;
    bool onWorker = std::this_thread::get_id() == WorkerThreadId();
    // The main thread may be waiting for the worker itself; it must not wait
    // on a worker that waits for it.
    if (onWorker) WorkerSetMainThreadNoWait(true);
    try {
        d->Send(refresh);
    } catch (...) {
        // A dispatcher going away: nothing left to paint.
    }
    if (onWorker) WorkerSetMainThreadNoWait(false);
}

void TKenwiseful::EditorLineChanged() {
    try {
        if (ParamWindowShown && ParamWindowShown())
            WorkerPost(new ants::TWorkerEditorLineChange(), kQueue2Front, true);
    } catch (...) {
    }
}

void TKenwiseful::UpdateListViewForLine() {
    // On the worker: the list form follows the caret once the action is done.
    WorkerSetMainThreadCall([] {
        if (auto* engine = dynamic_cast<TKenwiseful*>(ants::CompletionEngine())) engine->RefreshKenwiseList();
    });
}

void TKenwiseful::StartResearch(bool) {
    FlagStale();
    TUnitRef unit;
    try {
        unit = current_->GetCompilationUnit(levelLocals);
    } catch (const std::exception&) {
    }
    if (!unit) {
        MemberListPending = false;
        ParamListPending = false;
        PurgeUnresolved();
        RefreshKenwiseList();
        return;
    }
    if (!PreResearch) {
        PurgeUnresolved();
        RefreshKenwiseList();
        return;
    }
    // The worker resolves every type name the file uses.
    ants::TKwUnit kw;
    kw.Package = unit->PackageName;
    for (const auto& i : unit->Imports) kw.Imports.push_back(i.Name);
    kw.TypeNames = unit->SkippedTypeNames;
    std::string prefix = unit->PackageName.empty() ? std::string() : unit->PackageName + ".";
    std::function<ants::TKwClass(const TType&)> walk = [&](const TType& t) {
        ants::TKwClass c;
        c.Name = t.ElementName;
        c.NestedName = prefix + t.QualifiedName;
        c.Position = t.StartOffset;
        c.IsInterface = t.IsInterface != 0;
        if (auto* cl = dynamic_cast<const TClass*>(&t)) {
            c.SuperClass = cl->SuperclassName;
            c.Interfaces = cl->Interfaces;
        } else if (auto* in = dynamic_cast<const TInterface*>(&t)) {
            c.Interfaces = in->ExtendedInterfaces;
        }
        for (int i = 0; i < t.Members.Count(); ++i) {
            const TMember* m = t.Members[i];
            if (m->Kind == kindType) c.Inner.push_back(walk(*static_cast<const TType*>(m)));
            else c.Members.push_back({m->ElementName, m->TypeName});
        }
        return c;
    };
    for (int i = 0; i < unit->MemberCount(); ++i)
        if (TType* t = unit->GetMember(i)) kw.Classes.push_back(walk(*t));
    for (int i = 0; i < unit->AllVariables.Count(); ++i) kw.FieldTypes.push_back(unit->AllVariables[i]->TypeName);
    WorkerPost(new ants::TWorkerKenwise(std::move(kw), current_, false), kQueue1Front, false);
}

void TKenwiseful::RefreshKenwiseList() {
    if (OnRefreshList) OnRefreshList();
}

void TKenwiseful::RePopPending() {
    if (listPending_.exchange(false)) RefreshKenwiseList();
    if (ParamListPending.exchange(false) && OnRePop) OnRePop(2);
    if (MemberListPending.exchange(false) && OnRePop) OnRePop(1);
}

// ---- caches ----

bool TKenwiseful::FindSymbol(const std::string& name, TKenwiseSymbol* out) { return FindSymbolIn(name, false, out); }

bool TKenwiseful::FindSymbolIn(const std::string& name, bool withClasses, TKenwiseSymbol* out) {
    LockGuard g(lock_);
    for (Cache* c : {&ownTypes_, &typeNames_, withClasses ? &classes_ : nullptr, &imports_}) {
        if (!c) continue;
        auto it = c->find(name);
        if (it != c->end()) {
            if (out) *out = it->second;
            return true;
        }
    }
    return false;
}

bool TKenwiseful::FindClass(const std::string& dotted, TKenwiseSymbol* out) {
    LockGuard g(lock_);
    auto it = classes_.find(dotted);
    if (it == classes_.end()) return false;
    it->second.Stale = false;
    if (out) *out = it->second;
    return true;
}

void TKenwiseful::PutClass(const std::string& dotted, const std::string& address, uint8_t kind) {
    LockGuard g(lock_);
    TKenwiseSymbol& s = classes_[dotted];
    s.Name = dotted;
    s.Address = address;
    s.Kind = kind;
    s.Stale = false;
}

void TKenwiseful::ClearCaches(bool withClasses) {
    LockGuard g(lock_);
    imports_.clear();
    importList_.clear();
    typeNames_.clear();
    ownTypes_.clear();
    if (withClasses) {
        classes_.clear();
        classUnits_.clear();
    }
}

std::vector<int> TKenwiseful::CacheSizes() {
    LockGuard g(lock_);
    return {static_cast<int>(imports_.size()), static_cast<int>(typeNames_.size()), static_cast<int>(classes_.size()),
            static_cast<int>(ownTypes_.size())};
}

TMethodCallParams TKenwiseful::ParamSlots() const { return slots_; }

// ---- ICompletionEngine ----

bool TKenwiseful::KnowsSymbol(const std::string& name) { return FindSymbolIn(name, false); }

void TKenwiseful::TouchSymbol(const std::string& name) {
    LockGuard g(lock_);
    for (Cache* c : {&ownTypes_, &typeNames_, &imports_}) {
        auto it = c->find(name);
        if (it != c->end()) {
            it->second.Stale = false;
            return;
        }
    }
}

std::vector<std::string> TKenwiseful::Imports() {
    LockGuard g(lock_);
    return importList_;
}

void TKenwiseful::SetImports(const std::vector<std::string>& imports) {
    LockGuard g(lock_);
    importList_ = imports;
}

void TKenwiseful::AddOwnClass(const std::string& name, const std::string& url, int position) {
    LockGuard g(lock_);
    TKenwiseSymbol& s = ownTypes_[name];
    s.Name = name;
    s.Address = url;
    s.Kind = kResolved;
    s.First = position;
    s.Stale = false;
}

void TKenwiseful::AddReferencedClass(const std::string& name, bool resolved, const std::string& url) {
    LockGuard g(lock_);
    TKenwiseSymbol& s = typeNames_[name];
    s.Name = name;
    s.Address = url;
    s.Kind = resolved ? kResolved : kUnresolved;
    s.Stale = false;
}

void TKenwiseful::ClearReferencedClasses() {
    LockGuard g(lock_);
    typeNames_.clear();
}

void TKenwiseful::AddLoadedFileClass(const std::string& name, ants::TAnt*) {
    // The node itself is not kept: a class is found again through its file path.
    LockGuard g(lock_);
    auto it = typeNames_.find(name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1));
    TKenwiseSymbol& s = classes_[name];
    s.Name = name;
    s.Kind = kResolved;
    s.Stale = false;
    if (it != typeNames_.end()) s.Address = it->second.Address;
}

void TKenwiseful::AddPackage(const std::string& name, bool resolved, const std::string& url) {
    LockGuard g(lock_);
    TKenwiseSymbol& s = imports_[name];
    s.Name = name;
    s.Address = url;
    s.Kind = resolved ? kResolved : kUnresolved;
    s.Stale = false;
}

void TKenwiseful::DropStale() {
    LockGuard g(lock_);
    for (const auto& [name, s] : ownTypes_) typeNames_.erase(name);
    for (auto it = ownTypes_.begin(); it != ownTypes_.end();) it = it->second.Stale ? ownTypes_.erase(it) : std::next(it);
}

void TKenwiseful::RefreshEnded() { PurgeUnresolved(); }

// ---- units ----

TUnitRef TKenwiseful::CurrentUnit(int level) {
    ants::TAnt_JavaFile* node = current_;
    if (!node) return {};
    try {
        // A parse is due after an edit: the unit does not show the text yet.
        // Each edit sets a new due time, so one parse serves one state.
        uint64_t due = node->ParseDueTime();
        bool stale = due != 0 && due != parsedForDue_ && !node->IsClassFile();
        TUnitRef unit = node->GetCompilationUnit(stale ? levelCalls : level, stale);
        if (stale) parsedForDue_ = due;
        return unit;
    } catch (const std::exception&) {
        return {};
    }
}

void TKenwiseful::Reparse() {
    if (!current_ || current_->IsClassFile()) return;
    try {
        current_->GetCompilationUnit(levelCalls, true);
    } catch (const std::exception&) {
    }
}

TUnitRef TKenwiseful::ClassFileUnit(const std::string& path) {
    {
        LockGuard g(lock_);
        auto it = classUnits_.find(path);
        if (it != classUnits_.end()) return it->second;
    }
    IDirectoryCache* cache = DirectoryCache();
    if (!cache) return {};
    std::string folder = ants::ExtractFilePath(path);
    auto dir = cache->GetDirectory(folder);
    if (!dir) return {};
    auto read = [dir](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        IStream* s = dir->OpenFile(name, true);
        if (!s) return std::nullopt;
        VirtualStream in(s);
        std::string bytes = in.ReadAll();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    auto bytes = read(ants::ExtractFileName(path));
    if (!bytes) return {};  // the file has gone: not found
    TUnitRef unit;
    try {
        int level = levelMembers;
        unit = TUnitRef(ParseClassFile(*bytes, level, [&](const std::string& internal) {
            size_t slash = internal.rfind('/');
            return read((slash == std::string::npos ? internal : internal.substr(slash + 1)) + ".class");
        }));
    } catch (const std::exception&) {
        return {};
    }
    LockGuard g(lock_);
    classUnits_[path] = unit;
    return unit;
}

TUnitRef TKenwiseful::UnitOfFile(const std::string& path, int level) {
    if (path.empty()) return {};
    if (current_ && path == current_->FilePath()) return CurrentUnit(level);
    if (EndsWithNoCase(path, ".class")) return ClassFileUnit(path);
    // A source that has gone answers "not found".
    if (!ants::FileExists(path)) return {};
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return {};
    try {
        auto* node = dynamic_cast<ants::TAnt_JavaFile*>(hill->Factory().GetAnt("moxet:java//" + path));
        if (!node) return {};
        node->IncUsage();
        struct Drop {
            ants::TAnt* n;
            ~Drop() {
                try {
                    n->DecUsage();
                } catch (...) {
                }
            }
        } drop{node};
        return node->GetCompilationUnit(level);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace ide::editor::completion
