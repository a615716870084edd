/*
 * Builds the object that ties the model together and implements its breakpoint and project lists.
 * The constructor creates the factory and registers its two queens; parsed URLs come from a cache
 * guarded by a mutex. Node changes arrive in Notify, which lets viewers go before it passes the
 * change on. Breakpoints are matched by file URL and line, and several editor commands are handed
 * to the debugger controller if there is one. The project list remembers the active project and
 * searches its source nodes for something to run.
 */
#include "ide/ants/AntHill.h"

#include "ide/ants/AntFileSystem.h"
#include "ide/ants/AntQueens.h"
#include "ide/ants/AntViewer.h"
#include "ide/ants/FolderNodes.h"
#include "ide/ants/RunEnv.h"
#include "ide/ants/WorkerActions.h"
#include "ide/ants/JavaLibrary.h"

#include "ide/common/ShellServices.h"
#include "ide/util/PathForm.h"
#include "platform/FileTime.h"

namespace ide::ants {

namespace {
TAntHill* gHill = nullptr;
}

TAntHill::TAntHill() {
    RegisterFolderNodes();
    runEnvs_ = std::make_unique<TAntRunEnvList>(this);
    fileSystem_ = std::make_unique<TAntFileSystem>(*this);
    factory_ = std::make_unique<TAntFactory>(this);
    factory_->RegisterQueen(std::make_unique<TAntQueen_Moxet>(this));
    factory_->RegisterQueen(std::make_unique<TAntQueen_File>(this));
    defaultPaths_ = std::make_unique<TJavaPaths>();
    viewList_ = std::make_unique<TAntViewList>();

    // Roots form a stack: the newest becomes the instance, and its destructor puts the one before
    // it back.
    previous_ = gHill;
    gHill = this;
}

// Viewers go first, then the running environments, then idle nodes and the factory itself. The
// global pointer moves back only if this root is still the current one, so destroying an older
// root leaves the newer one in place.
TAntHill::~TAntHill() {
    if (gHill == this) gHill = previous_;
    viewList_.reset();  // viewers hold their nodes
    runEnvs_->TerminateAll();
    runEnvs_.reset();
    factory_->FreeIdleNodes();
    factory_.reset();
    std::lock_guard g(urlLock_);
    urlCache_.clear();
}

TAntHill* TAntHill::Instance() { return gHill; }

URLPtr TAntHill::GetURL(const std::string& text) {
    {
        std::lock_guard g(urlLock_);
        auto it = urlCache_.find(text);
        if (it != urlCache_.end()) return it->second;
    }
    URLPtr u = TURL::Parse(text);  // outside the lock: parsing may touch the disk
    std::lock_guard g(urlLock_);
    // Two threads may parse the same text at once. emplace keeps the entry that got in first, so
    // both callers receive the same URL object.
    auto [it, inserted] = urlCache_.emplace(text, u);
    return it->second;
}

void TAntHill::Notify(TAnt* node, bool after, int kind) {
    // Viewers must let go of the node before it is gone, hence the test for the notice sent ahead
    // of the change. The pointer test covers the time after the destructor has reset viewList_.
    if (kind == ckGone && !after && viewList_) viewList_->DropNodeViewers(node);
    if (OnNotify) OnNotify(node, after, kind);
}

void TAntHill::ShowStatus(const std::string& label, const std::string& text) {
    if (hooks_.ShowStatus) hooks_.ShowStatus(label, text);
}

void TAntHill::ShowError(const std::string& text) {
    if (hooks_.ShowError) hooks_.ShowError(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

// The cache key is the node's present URL, so this has to run before the node gets a new one, as
// TAnt_Project::Rename does.
void TAntHill::UncacheAnt(TAnt* node) {
    if (factory_->Uncache(node)) {
        std::lock_guard g(urlLock_);
        urlCache_.erase(node->URL());
    }
}

void TAntHill::RecacheAnt(TAnt* node) { factory_->Cache(node); }

uint32_t TAntHill::GetDosDateTime() { return platform::CurrentDosDateTime(); }

std::string TAntHill::ProgramDirectory() const {
    if (!programDir_.empty()) return programDir_;
    if (IShellServices* s = ShellServices()) return s->ProgramDirectory();
    return CurrentDirectory();
}

// ---- breakpoints ----

int TAntBreakPointList::IndexOf(TAnt* node, int line) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->FileURL == node->URL() && items_[i]->Line == line) return int(i);
    return -1;
}

void TAntBreakPointList::AddBreakpoint(TAnt* node, int line, TBPNotifyClass* owner, const std::string& name,
                                       bool enabled, bool valid) {
    auto bp = std::make_unique<TAntBreakPoint>();
    bp->Owner = owner;
    bp->FileURL = node->URL();
    bp->Line = line;
    bp->Name = name;
    bp->Enabled = enabled;
    bp->Valid = valid;
    // The list owns the breakpoint and the node gets a plain pointer. Growing the vector moves the
    // unique_ptrs but not the objects, so the pointer holds until RemoveBreakpoint, which unmarks
    // first and erases after.
    TAntBreakPoint* raw = bp.get();
    items_.push_back(std::move(bp));
    node->markBreakpoint(raw, true);
}

void TAntBreakPointList::SetBreakpointState(TAnt* node, int line, bool valid) {
    int i = IndexOf(node, line);
    if (i < 0) return;
    items_[size_t(i)]->Valid = valid;
    node->markBreakpoint(items_[size_t(i)].get(), false);
}

void TAntBreakPointList::RemoveBreakpoint(TAnt* node, int line) {
    int i = IndexOf(node, line);
    if (i < 0) return;
    node->unmarkBreakpoint(items_[size_t(i)].get());
    items_.erase(items_.begin() + i);
}

std::vector<TAntBreakPoint*> TAntBreakPointList::GetNodeBreakpoints(TAnt* node) const {
    std::vector<TAntBreakPoint*> out;
    for (auto& b : items_)
        if (b->FileURL == node->URL()) out.push_back(b.get());
    return out;
}

void TAntBreakPointList::RefreshAll() {
    for (auto& b : items_)
        if (b->Owner) b->Owner->LineRefreshed(b->Line);
}

// ---- projects ----

void TAntProjectList::SetActiveProject(TAnt_Project* project) {
    bool changed = project != active_;
    active_ = project;
    // Code completion forgets the old project's file and classes.
    if (changed)
        if (ICompletionEngine* engine = CompletionEngine()) engine->Reset();
    if (changed && OnActiveProjectChanged) OnActiveProjectChanged(project);
    // The add-ins hear of it also when the project already was the active one.
    if (OnAddinActiveProject) OnAddinActiveProject(project);
}

}  // namespace ide::ants

// ---- what the model root adds over nodes of later kinds ----

#include "ide/ants/AntProject.h"
#include "ide/ants/RunEnv.h"

namespace ide::ants {

// With depth 1, matching children of the container and of the containers directly in it are taken:
// a folder in a project is entered with 0, and a folder inside that one is not entered. A child of
// the wanted kind is not searched further.
void CollectSourceNodes(TAnt* container, AntKind kind, int depth, std::vector<TAnt*>& out) {
    if (!container || depth < 0) return;
    const std::vector<TAnt*>* children = container->getChildren();
    if (!children) return;
    for (TAnt* c : *children) {
        if (c->Kind() == kind) {
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        } else if (depth > 0 && c->Kind() != AntKind::Package && dynamic_cast<TAnt_Container*>(c)) {
            CollectSourceNodes(c, kind, depth - 1, out);
        }
    }
}

void TAntBreakPointList::ToggleBreakpointInFile(TAntHill& hill, const std::string& path, int line) {
    std::string url = hill.Factory().CanonicalURL("file:///" + path);
    TAnt* node = url.empty() ? nullptr : hill.Factory().FindAnt(url);
    // The new state is the opposite of the present one: no entry on the line gives -1, so true is
    // passed, and an existing entry passes false.
    if (node && DebugController()) DebugController()->SyncBreakpoint(node, line, IndexOf(node, line) < 0);
}

void TAntBreakPointList::FileOpened(TAnt* node) {
    if (auto* d = DebugController()) d->FileOpened(node);
}
void TAntBreakPointList::FileClosed(TAnt* node) {
    if (auto* d = DebugController()) d->FileClosed(node);
}
void TAntBreakPointList::SourceChanged(TAnt* node) {
    if (auto* d = DebugController()) d->SourceChanged(node);
}
void TAntBreakPointList::EditBreakpoint(TAnt* node, int line) {
    if (auto* d = DebugController()) d->MoveBreakpoint(node, line);
}
void TAntBreakPointList::ShowExecutionPoint(TAnt* node, int line, int column, bool refresh, int process) {
    node->showExecutionPoint(line, column, refresh, process);
}

std::vector<TAnt_Project*> TAntProjectList::GetOpenProjects() {
    auto& f = hill_->Hooks().CollectBrowserProjects;
    return f ? f() : std::vector<TAnt_Project*>();
}

TAnt* TAntProjectList::GetRunnableAnt() {
    TAnt_Project* p = active_;
    if (!p) return nullptr;
    if (TAnt* n = p->GetDefaultRunnable()) return n;
    std::vector<TAnt*> nodes;
    CollectSourceNodes(p, AntKind::JavaFile, 1, nodes);
    for (TAnt* n : nodes) {
        // The loop ends at the first runnable file, which spares the remaining ones the parse.
        n->viewed();  // parses it
        if (n->isRunnable()) {
            p->SetDefaultRunnablePath(n->ParsedURL()->GetLastTokenValue());
            return n;
        }
    }
    return nullptr;
}

// Shares the default runnable with GetRunnableAnt, so whatever is stored there is returned first.
// Otherwise the first HTML file is taken, and its path goes to both the project and the debugger.
TAnt* TAntProjectList::GetRunnableHtml() {
    TAnt_Project* p = active_;
    if (!p) return nullptr;
    if (TAnt* n = p->GetDefaultRunnable()) return n;
    std::vector<TAnt*> nodes;
    CollectSourceNodes(p, AntKind::HTMLFile, 1, nodes);
    if (nodes.empty()) return nullptr;
    std::string path = nodes.front()->ParsedURL()->GetLastTokenValue();
    p->SetDefaultRunnablePath(path);
    if (auto* d = DebugController()) d->SetRunTarget(path);
    return nodes.front();
}

}  // namespace ide::ants
