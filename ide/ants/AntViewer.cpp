/*
 * Keeps the viewers of nodes in panes and switches between them. TAntViewList::ShowAnt finds the
 * pane's viewer for a node or has CreateViewer make one through the registered makers, ties it to
 * a master viewer shared by name, and then hides the previous viewer and activates the new one.
 * Viewers hold usage counts on their nodes, and masters count their children, so freeing a viewer
 * can release a node and leave a master unused. Where locks are nested, the list's lock comes
 * first, then the pane's ViewersLock, then its MastersLock. The list also holds the edit and
 * search command handlers and reports each change of them.
 */
#include "ide/ants/AntViewer.h"

#include <unordered_map>

namespace ide::ants {

// ---- viewer -----------------------------------------------------------------------------

TAntViewer::TAntViewer(TAnt* node, TPaneControl* pane) : node_(node), shown_(node), pane_(pane) {
    // The viewer keeps its node alive and its content loaded while it lives.
    node_->IncUsage();
    // Counted apart from node_, so a node is counted twice while both are the same. Retarget later
    // swaps shown_ alone, and the destructor gives back both counts.
    shown_->IncUsage();
    shown_->AddViewer();
}

// RemoveViewer comes before DecUsage, because giving up the last usage may free the node.
TAntViewer::~TAntViewer() {
    if (master_) master_->UnregisterChild();
    shown_->RemoveViewer();
    shown_->DecUsage();
    node_->DecUsage();
}

// ShowAnt calls this when getMasterName gives a name that no master in the pane has yet, so a
// viewer type that names a master must override it.
TAntMasterViewer* TAntViewer::createMasterViewer() {
    throw EAntError("TAntViewer.createMasterViewer called when no master viewer available for this view type");
}

// The registration made here is undone by the destructor's UnregisterChild, which lets
// dropAntViewer see when a master has no children left.
void TAntViewer::setMaster(TAntMasterViewer* master) {
    master_ = master;
    if (master_) master_->RegisterChild();
}

// Sets the count to 1 only from 0, so repeated calls do not add up. With a master the viewer's own
// count is left alone.
void TAntViewer::show() {
    if (!master_ && ShowCount == 0) ShowCount = 1;
}

void TAntViewer::hide() { ShowCount = 0; }

// The hold is counted on the master when there is one, otherwise on the viewer itself;
// releaseMaster makes the same choice.
void TAntViewer::holdMaster() {
    if (master_)
        master_->IncShow();
    else
        ++ShowCount;
}

void TAntViewer::releaseMaster() {
    if (master_) {
        master_->DecShow();
        return;
    }
    // Tests the value before the decrement: going from 2 to 1 keeps the viewer shown, going from 1
    // to 0 hides it.
    if (ShowCount-- == 1) hide();
}

void TAntViewer::setup(IPaneClient* toolbar, IPaneClient* space, IPaneStatus* status, IPaneTabs* tabs) {
    toolbar_ = toolbar;
    space_ = space;
    status_ = status;
    tabs_ = tabs;
}

// Takes the new node before giving up the old one. ShowAnt reads GetShownAnt after construction,
// so a viewer retargeted by its maker is filed in the pane under the node it really shows.
void TAntViewer::Retarget(TAnt* node) {
    if (node == shown_) return;
    node->IncUsage();
    node->AddViewer();
    shown_->RemoveViewer();
    shown_->DecUsage();
    shown_ = node;
}

// OnFirstShow runs at most on the first call. The flag is set even when no handler is attached, so
// one attached after the first show is not called.
void TAntViewer::FireShowEvents() {
    if (OnShow) OnShow(this);
    if (OnFirstShow && !FirstShowDone) OnFirstShow(this);
    FirstShowDone = true;
}

// Makes the tab row match the texts and selects index; a null list empties the row and leaves it
// without a handler.
void TAntViewer::SetTabs(const std::vector<std::string>* texts, int index) {
    if (!tabs_) return;
    // The handler is detached while tabs are added, deleted and selected, so these changes do not
    // reach tabChanging as if the user had made them.
    tabs_->SetChangingHandler(nullptr);
    if (!texts) {
        tabs_->Clear();
        tabs_->Adjust();
        return;
    }
    // Existing tabs are reused. With 5 tabs and 3 texts, two are deleted from the front; which
    // ones go does not matter, as the remaining texts are all rewritten next.
    int n = static_cast<int>(texts->size());
    while (tabs_->Count() < n) tabs_->Add("1");
    while (tabs_->Count() > n) tabs_->Delete(0);
    for (int i = 0; i < n; ++i) tabs_->SetText(i, (*texts)[i]);
    if (n > 0) tabs_->Select(index);
    tabs_->Adjust();
    tabs_->SetVisible(true);
    tabs_->SetChangingHandler([this](int i, bool& allow) { tabChanging(i, allow); });
}

// ---- master -----------------------------------------------------------------------------

TAntMasterViewer::TAntMasterViewer(std::string name, TPaneControl* pane) : name_(std::move(name)), pane_(pane) {}

void TAntMasterViewer::show() {
    if (ShowCount == 0) ShowCount = 1;
}

void TAntMasterViewer::hide() { ShowCount = 0; }

// The count is put back to 0 before raising, so a surplus call does not leave it negative.
void TAntMasterViewer::UnregisterChild() {
    if (--childCount_ < 0) {
        childCount_ = 0;
        throw EAntError("UnregisterChild from master viewer exceeded registered child count");
    }
}

void TAntMasterViewer::Setup(IPaneClient* toolbar, IPaneClient* space, IPaneStatus* status, IPaneTabs* tabs) {
    toolbar_ = toolbar;
    space_ = space;
    status_ = status;
    tabs_ = tabs;
}

// Counterpart of IncShow: the master hides when the count goes from 1 to 0, not while other holds
// remain.
void TAntMasterViewer::DecShow() {
    if (ShowCount-- == 1) hide();
}

// ---- pane -------------------------------------------------------------------------------

TAntViewPane::~TAntViewPane() {
    // Viewers first: they unregister from the masters, which go last.
    CurrentViewer = nullptr;
    // Each viewer is taken out of the map before it is destroyed, so code run by its destructor
    // does not find a half-destroyed entry.
    while (!Viewers.empty()) {
        auto v = std::move(Viewers.begin()->second);
        Viewers.erase(Viewers.begin());
        v.reset();
    }
    Masters.clear();
}

// ---- registry ---------------------------------------------------------------------------

namespace {
// Viewer makers by node kind, with the fallback for kinds that have none; lock guards both.
struct Makers {
    std::mutex lock;
    std::unordered_map<int, TViewerMaker> byKind;
    TViewerMaker fallback;
};
Makers& TheMakers() {
    static Makers m;
    return m;
}
}  // namespace

// A later maker for the same kind replaces the earlier one.
void RegisterViewerMaker(AntKind kind, TViewerMaker maker) {
    std::lock_guard g(TheMakers().lock);
    TheMakers().byKind[static_cast<int>(kind)] = std::move(maker);
}

void RegisterDefaultViewerMaker(TViewerMaker maker) {
    std::lock_guard g(TheMakers().lock);
    TheMakers().fallback = std::move(maker);
}

// The maker is copied under the lock and called outside it, so it may register makers or create
// viewers itself. Without a maker for the kind and without a fallback the result is null, which
// ShowAnt treats as no viewer.
TAntViewer* CreateViewer(TAnt* node, TPaneControl* pane, bool flag) {
    TViewerMaker maker;
    {
        std::lock_guard g(TheMakers().lock);
        auto it = TheMakers().byKind.find(static_cast<int>(node->Kind()));
        maker = it != TheMakers().byKind.end() ? it->second : TheMakers().fallback;
    }
    return maker ? maker(node, pane, flag) : nullptr;
}

// ---- view list --------------------------------------------------------------------------

namespace {
const char* const kNotRegistered = "Attempted to use a viewer on a non-registered pane";

// Releases a lock for a scope and takes it again (also when the scope raises).
class Unlocked {
public:
    // The calling thread must hold the lock; one hold is given up here and taken back in the
    // destructor.
    explicit Unlocked(Lock& lock) : lock_(lock) { lock_.Leave(); }
    ~Unlocked() { lock_.Enter(); }

private:
    Lock& lock_;
};
}  // namespace

TAntViewList::~TAntViewList() {
    // The panes are swapped out under the lock and destroyed after it, because destroying viewers
    // runs node and master code.
    std::map<TPaneControl*, std::unique_ptr<TAntViewPane>> panes;
    {
        LockGuard g(lock_);
        panes.swap(panes_);
    }
    panes.clear();
}

// Takes no lock itself: the caller must hold lock_ and keep it while using the result, since
// UnregisterPane can free the pane.
TAntViewPane* TAntViewList::Pane(TPaneControl* pane) {
    auto it = panes_.find(pane);
    return it == panes_.end() ? nullptr : it->second.get();
}

TAntViewPane& TAntViewList::RegisteredPane(TPaneControl* pane, const char* error) {
    TAntViewPane* p = Pane(pane);
    if (!p) throw EAntError(error);
    return *p;
}

// A pane can be registered only once; a second call raises. keepViewers decides whether
// dropAntViewer merely hides a viewer or destroys it.
void TAntViewList::RegisterPane(TPaneControl* pane, bool keepViewers, IPaneStatus* status, IPaneTabs* tabs,
                                IPaneClient* space, IPaneClient* toolbar) {
    LockGuard g(lock_);
    if (Pane(pane)) throw EAntError("AntPane_DupData not supported being called");
    auto p = std::make_unique<TAntViewPane>();
    p->PaneControl = pane;
    p->KeepViewers = keepViewers;
    p->Status = status;
    p->Tabs = tabs;
    p->Space = space;
    p->Toolbar = toolbar;
    panes_[pane] = std::move(p);
}

// An unknown pane is ignored, so a repeated call does no harm.
void TAntViewList::UnregisterPane(TPaneControl* pane) {
    std::unique_ptr<TAntViewPane> gone;
    {
        LockGuard g(lock_);
        auto it = panes_.find(pane);
        if (it == panes_.end()) return;
        gone = std::move(it->second);
        panes_.erase(it);
    }
    gone.reset();  // outside the lock: freeing a viewer may free its node
}

bool TAntViewList::IsRegistered(TPaneControl* pane) {
    LockGuard g(lock_);
    return Pane(pane) != nullptr;
}

// Returns the viewer of the node, or null when none can be made. With prepareOnly the viewer is
// made and stored but neither shown nor activated. The pane must be registered, else it raises.
TAntViewer* TAntViewList::ShowAnt(TAnt* node, TPaneControl* pane, bool takeFocus, bool prepareOnly, bool flag) {
    ResetActionHandlers();
    LockGuard g(lock_);
    TAntViewPane& p = RegisteredPane(pane, kNotRegistered);
    TAntViewer* viewer = nullptr;
    TAnt* redirect = nullptr;
    {
        LockGuard vg(p.ViewersLock);
        auto it = p.Viewers.find(node);
        if (it != p.Viewers.end()) {
            viewer = it->second.get();
        } else if (std::unique_ptr<TAntViewer> made{CreateViewer(node, pane, flag)}) {
            // A viewer made for a node it shows in place of another that is here already: that one stays.
            if (p.Viewers.count(made->GetShownAnt())) {
                // Example: asked for A, the maker returns a viewer that shows B, and B already has
                // one here. The new viewer is dropped and B is remembered, to be shown once
                // ViewersLock is released.
                redirect = made->GetShownAnt();
                made.reset();
            } else {
                viewer = made.get();
                viewer->setup(p.Toolbar, p.Space, p.Status, p.Tabs);
                // Filed under the node shown, not the one asked for. If A is shown as B, a later
                // request for A misses the map, makes a viewer again and ends in the redirect
                // above.
                p.Viewers[viewer->GetShownAnt()] = std::move(made);
                std::string name = viewer->getMasterName();
                if (!name.empty()) {
                    LockGuard mg(p.MastersLock);
                    TAntMasterViewer* found = nullptr;
                    // Viewers whose master name is equal share one master within the pane.
                    for (auto& m : p.Masters)
                        if (m->GetName() == name) {
                            found = m.get();
                            break;
                        }
                    if (found) {
                        viewer->setMaster(found);
                    } else {
                        TAntMasterViewer* m = viewer->createMasterViewer();
                        if (!m) throw EAntError("Viewer failed to provide Master Viewer when requested");
                        // The pane takes ownership of the new master.
                        p.Masters.insert(p.Masters.begin(), std::unique_ptr<TAntMasterViewer>(m));
                        m->Setup(p.Toolbar, p.Space, p.Status, p.Tabs);
                    }
                }
            }
        }
    }
    // The repeated call enters lock_ while this one still holds it, so the lock has to allow
    // re-entry by the same thread.
    if (redirect) return ShowAnt(redirect, pane, takeFocus, prepareOnly, flag);
    // Kept before the switch, for hiding and releasing below. A pane with no current viewer takes
    // the new one even with prepareOnly; otherwise only a viewer that can become current replaces
    // it.
    TAntViewer* previous = p.CurrentViewer;
    if (!previous)
        p.CurrentViewer = viewer;
    else if (viewer && !prepareOnly && viewer->canBecomeCurrent())
        p.CurrentViewer = viewer;

    if (!viewer) {
        // The previous viewer stays current and visible; only the listener is told that there is
        // no current file.
        Unlocked u(lock_);
        if (OnCurrentFile) OnCurrentFile(nullptr);
    } else if (!prepareOnly && viewer->canBecomeCurrent()) {
        {
            // This call's hold on the list is given up while viewer and listener code runs, as
            // that code may call back into the list.
            Unlocked u(lock_);
            bool focusWasThere = false;
            if (previous && previous != viewer) {
                // Asked before hide(), while the previous viewer is still up. Focus moves to the
                // new viewer only if it was in the previous one's pane, so showing the current
                // viewer again does not take it.
                focusWasThere = FocusInPane && FocusInPane(previous->GetPaneControl());
                previous->hide();
            }
            if (OnCurrentFile) OnCurrentFile(node);
            viewer->show();
            viewer->activate(takeFocus && focusWasThere, true);
            node->viewed();
        }
        // The new hold comes before the old release. When both viewers share a master its count
        // goes 1, 2, 1; in the other order it would reach 0 and hide the master.
        viewer->holdMaster();
        if (previous) previous->releaseMaster();
    } else if (!prepareOnly) {
        // A viewer that cannot become current is shown without focus, and the previous one is
        // neither hidden nor released.
        Unlocked u(lock_);
        viewer->show();
        viewer->activate(false, true);
    }
    return viewer;
}

// Null means the pane has no viewer filed under the node; an unregistered pane raises, unlike in
// GetCurrentViewer, which returns null.
TAntViewer* TAntViewList::FindViewer(TPaneControl* pane, TAnt* node) {
    LockGuard g(lock_);
    TAntViewPane& p = RegisteredPane(pane, kNotRegistered);
    LockGuard vg(p.ViewersLock);
    auto it = p.Viewers.find(node);
    return it == p.Viewers.end() ? nullptr : it->second.get();
}

TAntViewer* TAntViewList::GetCurrentViewer(TPaneControl* pane) {
    LockGuard g(lock_);
    TAntViewPane* p = Pane(pane);
    return p ? p->CurrentViewer : nullptr;
}

TAntMasterViewer* TAntViewList::FindMasterViewer(TPaneControl* pane, const std::string& name) {
    LockGuard g(lock_);
    TAntViewPane* p = Pane(pane);
    if (!p) return nullptr;
    LockGuard mg(p->MastersLock);
    for (auto& m : p->Masters)
        if (m->GetName() == name) return m.get();
    return nullptr;
}

// The pane owns the master from here on. With an unregistered pane nothing is taken over and the
// master stays with the caller.
void TAntViewList::AddMasterViewer(TPaneControl* pane, const std::string& /*name*/, TAntMasterViewer* master) {
    LockGuard g(lock_);
    TAntViewPane* p = Pane(pane);
    if (!p) return;
    LockGuard mg(p->MastersLock);
    p->Masters.insert(p->Masters.begin(), std::unique_ptr<TAntMasterViewer>(master));
    master->Setup(p->Toolbar, p->Space, p->Status, p->Tabs);
}

// Appends to the list without clearing it, and skips viewers that have no edit view.
void TAntViewList::ListPaneAnts(TPaneControl* pane, std::vector<TAnt*>& list) {
    LockGuard g(lock_);
    TAntViewPane& p = RegisteredPane(pane, kNotRegistered);
    LockGuard vg(p.ViewersLock);
    for (auto& [node, v] : p.Viewers)
        if (v->getEditView()) list.push_back(v->GetShownAnt());
}

namespace {
// Takes the pane's viewer of the node out (hiding it when current); the caller frees it.
std::unique_ptr<TAntViewer> TakeViewer(TAntViewPane& p, TAnt* node) {
    LockGuard vg(p.ViewersLock);
    auto it = p.Viewers.find(node);
    if (it == p.Viewers.end()) return nullptr;
    auto v = std::move(it->second);
    p.Viewers.erase(it);
    // The pane's pointer is cleared along with the hide, since the caller is about to free the
    // viewer.
    if (p.CurrentViewer == v.get()) {
        v->hide();
        p.CurrentViewer = nullptr;
    }
    return v;
}
}  // namespace

void TAntViewList::DropAntFromPane(TPaneControl* pane, TAnt* node) {
    // Declared outside the locked block, so the viewer is destroyed after the lock is released.
    std::unique_ptr<TAntViewer> gone;
    {
        LockGuard g(lock_);
        gone = TakeViewer(RegisteredPane(pane, kNotRegistered), node);
    }
}

// Takes the node's viewer out of each pane that has one, and frees them together once the lock is
// released.
void TAntViewList::DropNodeViewers(TAnt* node) {
    std::vector<std::unique_ptr<TAntViewer>> gone;
    {
        LockGuard g(lock_);
        for (auto& [key, p] : panes_)
            if (auto v = TakeViewer(*p, node)) gone.push_back(std::move(v));
    }
}

void TAntViewList::dropCurrentViewer(TPaneControl* pane) {
    TAntViewer* current = nullptr;
    {
        LockGuard g(lock_);
        TAntViewPane* p = Pane(pane);
        if (!p) throw EAntError("dropCurrentViewer on panel that was not registered");
        current = p->CurrentViewer;
    }
    if (current) dropAntViewer(current);
}

// Hides the viewer and, unless the pane keeps its viewers, destroys it together with a master that
// has no other children. A kept viewer stays in the map, where the next ShowAnt finds it.
void TAntViewList::dropAntViewer(TAntViewer* viewer) {
    ResetActionHandlers();
    std::unique_ptr<TAntViewer> gone;
    // Declared before the lock guard and so destroyed after it: the master is freed with the lock
    // released.
    std::unique_ptr<TAntMasterViewer> goneMaster;
    LockGuard g(lock_);
    TAntViewPane* p = Pane(viewer->GetPaneControl());
    if (!p) throw EAntError("dropAntViewer on panel that was not registered");
    {
        LockGuard vg(p->ViewersLock);
        auto it = p->Viewers.find(viewer->GetShownAnt());
        // The pointer is compared as well, so a different viewer filed under the same node is left
        // alone.
        if (it != p->Viewers.end() && it->second.get() == viewer) {
            viewer->hide();
            if (!p->KeepViewers) {
                // Read now, because the viewer is gone by the time the master is looked up.
                std::string name = viewer->getMasterName();
                gone = std::move(it->second);
                p->Viewers.erase(it);
                gone.reset();  // unregisters from its master
                LockGuard mg(p->MastersLock);
                for (auto m = p->Masters.begin(); m != p->Masters.end(); ++m)
                    if ((*m)->GetName() == name) {
                        // The viewer just freed no longer counts: with two children the count is
                        // now 1 and the master stays, with one it is 0 and the master goes.
                        if ((*m)->GetChildCount() == 0) {
                            goneMaster = std::move(*m);
                            p->Masters.erase(m);
                        }
                        break;
                    }
            }
        }
    }
    p->CurrentViewer = nullptr;
}

bool TAntViewList::PrintNode(TAnt* node) {
    TAntViewer* found = nullptr;
    {
        LockGuard g(lock_);
        for (auto& [key, p] : panes_) {
            LockGuard vg(p->ViewersLock);
            auto it = p->Viewers.find(node);
            if (it == p->Viewers.end()) continue;
            // The first viewer found serves unless a pane has the node's viewer as its current
            // one, which is then preferred.
            if (!found || p->CurrentViewer == it->second.get()) found = it->second.get();
        }
    }
    if (!found) return false;
    // Printing runs after the locks are released; false means that no pane has a viewer for the
    // node.
    found->print();
    return true;
}

void TAntViewList::FocusPane(TPaneControl* pane) {
    if (TAntViewer* v = GetCurrentViewer(pane)) v->focus();
}

void TAntViewList::ActivatePaneViewer(TPaneControl* pane, bool takeFocus) {
    if (TAntViewer* v = GetCurrentViewer(pane)) v->activate(takeFocus, true);
}

void TAntViewList::HandlersChanged() {
    if (OnHandlersChanged) OnHandlersChanged(handlers_);
}

// Replaces only the edit group, with abilities, and leaves the search handlers in place; handlers
// missing from h become empty.
void TAntViewList::SetEditHandlers(const TViewCommandHandlers& h) {
    handlers_.undo = h.undo;
    handlers_.redo = h.redo;
    handlers_.cut = h.cut;
    handlers_.copy = h.copy;
    handlers_.paste = h.paste;
    handlers_.clear = h.clear;
    handlers_.selectAll = h.selectAll;
    handlers_.abilities = h.abilities;
    HandlersChanged();
}

// The search counterpart: the edit handlers and abilities stay as they are.
void TAntViewList::SetSearchHandlers(const TViewCommandHandlers& h) {
    handlers_.find = h.find;
    handlers_.replace = h.replace;
    handlers_.searchAgain = h.searchAgain;
    handlers_.incremental = h.incremental;
    handlers_.goToLine = h.goToLine;
    HandlersChanged();
}

// An empty set passed to the setter clears that group and still notifies.
void TAntViewList::ClearEditHandlers() { SetEditHandlers({}); }
void TAntViewList::ClearSearchHandlers() { SetSearchHandlers({}); }

// Clears both groups with a single notification. ShowAnt and dropAntViewer call it first, so
// commands do not stay bound to the view being left.
void TAntViewList::ResetActionHandlers() {
    handlers_ = {};
    HandlersChanged();
}

}  // namespace ide::ants
