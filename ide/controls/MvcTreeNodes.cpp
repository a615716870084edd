/*
 * Keeps a flat, display-ordered list of visible rows in step with a tree of node states, which
 * load their children on demand. A node reports a change to its state, the state passes it to the
 * provider, and the provider updates the rows and calls its listeners. Expanding and collapsing
 * splice runs of rows in and out of the list, relying on preorder and on each state's level to
 * find where a subtree ends. When a child list changes, the provider saves expansion and selection
 * by node key, builds new states, restores both, and sends one combined notification.
 */
#include "ide/controls/MvcTreeNodes.h"

#include <algorithm>

namespace ide {

// ---- TTreeNodeState ----------------------------------------------------------

ComPtr<TTreeNodeState> TTreeNodeState::Create(TMVCTreeProvider* provider, TTreeNodeState* parent, int level,
                                              bool expanded, ITreeNode* node) {
    ComPtr<TTreeNodeState> s(new TTreeNodeState());
    s->provider_ = provider;
    s->parent_ = parent;
    s->level_ = level;
    s->expanded_ = expanded;
    s->node_ = node;
    // Registered after the first reference exists, so the node's temporary
    // references during AddListener cannot free the state.
    if (node) node->AddListener(static_cast<ITreeNodeEvents*>(s.Get()));
    return s;
}

uint32_t TTreeNodeState::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t TTreeNodeState::Release() {
    uint32_t n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        // With the count at 1, a temporary AddRef and Release made by the node inside
        // RemoveListener goes 1, 2, 1. From 0 it would fall back to 0 and delete the state a
        // second time.
        refs_.store(1);  // the guard while the node lets go of us
        if (node_) node_->RemoveListener(static_cast<ITreeNodeEvents*>(this));
        refs_.store(0);
        delete this;
    }
    return n;
}

TTreeNodeState::~TTreeNodeState() { OrphanChildren(); }

// Child states can outlive this one because the row list or a caller may still hold them, so their
// plain parent pointers are cleared before the list is dropped.
void TTreeNodeState::OrphanChildren() {
    if (!children_) return;
    for (int i = 0; i < children_->GetCount(); ++i)
        if (auto* c = static_cast<TTreeNodeState*>(children_->At(i))) c->parent_ = nullptr;
    children_ = nullptr;
}

ComPtr<ITreeNodeState> TTreeNodeState::GetParent() { return ComPtr<ITreeNodeState>(parent_); }

void TTreeNodeState::SetParent(ITreeNodeState* parent) {
    // GetObject returns the address of the TTreeNodeState itself, so the cast is valid only for
    // parents of that class, not for another implementation of the interface.
    parent_ = parent ? static_cast<TTreeNodeState*>(const_cast<void*>(parent->GetObject())) : nullptr;
}

void TTreeNodeState::SetNode(ITreeNode* node) {
    if (node_.Get() == node) return;
    // Release unregisters from the current node_ only, so the old node must be told before the
    // pointer is replaced.
    if (node_) node_->RemoveListener(this);
    node_ = node;
    if (node_) node_->AddListener(this);
}

bool TTreeNodeState::CanShowChildren(ITreeProvider* provider) { return node_ && node_->CanShowChildren(provider); }

ComPtr<ITreeStateList> TTreeNodeState::GetChildren() {
    if (childrenLoaded_ == 2 && !children_) {
        // Marked as loaded before the node is asked, so a node without children is queried once
        // and not again until ResetChildren sets the value back to 2.
        childrenLoaded_ = 1;
        ComPtr<ITreeNodeList> nodes = node_ ? node_->GetChildren() : nullptr;
        if (nodes && nodes->GetCount() > 0) {
            children_ = platform::MakeComObject<TMVCTreeStateList>();
            childrenLoaded_ = 0;
            for (int i = 0; i < nodes->GetCount(); ++i) {
                ComPtr<ITreeNode> child = nodes->Get(i);
                if (!child) continue;
                // Only one level is built here: each child starts with its node's own expanded
                // flag and loads its children when first asked.
                children_->Add(Create(provider_, this, level_ + 1, child->GetExpanded(), child.Get()).Get());
            }
        }
    }
    return children_;
}

void TTreeNodeState::ResetChildren() {
    OrphanChildren();
    childrenLoaded_ = 2;
}

// Goes through children_ directly rather than GetChildren, so detaching does not load branches
// that were never opened.
void TTreeNodeState::DetachProvider() {
    provider_ = nullptr;
    if (children_)
        for (int i = 0; i < children_->GetCount(); ++i) static_cast<TTreeNodeState*>(children_->At(i))->DetachProvider();
}

void TTreeNodeState::NodeChanged() {
    // The notification can lead to this state being dropped from the rows, so the local reference
    // keeps it alive until the call returns.
    ComPtr<TTreeNodeState> keep(this);
    if (provider_) provider_->NotifyNodeChanged(this);
}

void TTreeNodeState::ChildrenChanged() {
    ComPtr<TTreeNodeState> keep(this);
    if (provider_) provider_->RefreshSubtree(this);
}

// ---- TMVCTreeProvider ----------------------------------------------------------

ComPtr<TMVCTreeProvider> TMVCTreeProvider::Create(ITreeNode* root) {
    ComPtr<TMVCTreeProvider> p(new TMVCTreeProvider());
    p->rows_ = platform::MakeComObject<TMVCTreeStateList>();
    p->root_ = root;
    p->Rebuild();
    return p;
}

TMVCTreeProvider::~TMVCTreeProvider() {
    if (rootState_) rootState_->DetachProvider();
    // Rows are all inside the root's subtree, except after a root change.
    for (int i = 0; i < rows_->GetCount(); ++i) static_cast<TTreeNodeState*>(rows_->At(i))->DetachProvider();
}

template <class F>
void TMVCTreeProvider::Notify(F&& f) {
    LockGuard guard(listenerLock_);
    std::size_t n = listeners_.size();
    // The count is taken up front, so a listener added by a callback does not get the current
    // event; the second test stops the loop if callbacks shrink the list.
    for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) f(listeners_[i]);
}

void TMVCTreeProvider::AddListener(ITreeEvents* events) {
    if (!events) return;
    LockGuard guard(listenerLock_);
    // Compares object identity because one object can be reached through different interface
    // pointers. The list holds plain pointers, so a listener must remove itself before it is
    // destroyed.
    const void* id = events->GetObject();
    for (auto* l : listeners_)
        if (l->GetObject() == id) return;
    listeners_.push_back(events);
}

void TMVCTreeProvider::RemoveListener(ITreeEvents* events) {
    if (!events) return;
    LockGuard guard(listenerLock_);
    const void* id = events->GetObject();
    std::erase_if(listeners_, [&](ITreeEvents* l) { return l->GetObject() == id; });
}

void TMVCTreeProvider::Rebuild() {
    rows_->Clear();
    if (!root_) return;
    rootState_ = nullptr;
    // A hidden root gets level 0 and is forced open, so the topmost visible rows are at level 1
    // whether or not the root is shown.
    rootState_ = TTreeNodeState::Create(this, nullptr, showRoot_ ? 1 : 0, root_->GetExpanded() || !showRoot_,
                                        root_.Get());
    if (showRoot_)
        AddSubtreeRows(rows_->Add(rootState_.Get()));
    else
        AddSubtreeRows(-1);
}

void TMVCTreeProvider::AddSubtreeRows(int row) {
    if (row >= 0) {
        InsertChildRows(row);
        return;
    }
    if (!rootState_ || !rootState_->CanShowChildren(this)) return;
    ComPtr<ITreeStateList> children = rootState_->GetChildren();
    if (!children) return;
    // Each child is appended and its open subtree inserted right after it, before the next child
    // is added. If A is open with two leaves and B follows, A is row 0, its leaves are rows 1 and
    // 2, and B is row 3.
    for (int i = 0; i < children->GetCount(); ++i) AddSubtreeRows(rows_->Add(children->Get(i).Get()));
}

// The visible rows below an expanded state, in display order.
void TMVCTreeProvider::CollectChildRows(ITreeNodeState* state, std::vector<ComPtr<ITreeNodeState>>& out) {
    if (!state->GetExpanded()) return;
    ComPtr<ITreeStateList> children = state->GetChildren();
    if (!children) return;
    for (int i = 0; i < children->GetCount(); ++i) {
        ComPtr<ITreeNodeState> c = children->Get(i);
        out.push_back(c);
        CollectChildRows(c.Get(), out);
    }
}

int TMVCTreeProvider::InsertChildRows(int row) {
    ComPtr<ITreeNodeState> state = rows_->Get(row);
    if (!state) return 0;
    // The whole visible subtree goes in at once, then each new row is announced
    // in order, as if inserted one by one.
    std::vector<ComPtr<ITreeNodeState>> add;
    CollectChildRows(state.Get(), add);
    if (add.empty()) return 0;
    rows_->InsertMany(row + 1, add);
    if (suppressCount_ == 0)
        for (int p = row + 1; p <= row + static_cast<int>(add.size()); ++p)
            Notify([&](ITreeEvents* l) { l->RowInserted(this, p); });
    return static_cast<int>(add.size());
}

int TMVCTreeProvider::VisibleSubtreeSize(int row) {
    // The subtree ends at the first later row that is not deeper. For levels 1, 2, 3, 2, 1 and row
    // 0, the scan stops at row 4 and the result is 3.
    int level = rows_->At(row)->GetLevel();
    int n = rows_->GetCount(), end = row + 1;
    while (end < n && rows_->At(end)->GetLevel() > level) ++end;
    return end - row - 1;
}

void TMVCTreeProvider::Expand(int row) {
    ComPtr<ITreeNodeState> state = rows_->Get(row);
    if (!state) return;
    state->SetExpanded(true);
    // Rows already listed below (an expanded row) are not inserted twice.
    if (VisibleSubtreeSize(row) == 0) InsertChildRows(row);
    if (suppressCount_ == 0) Notify([&](ITreeEvents* l) { l->RowExpanded(this, row); });
}

int TMVCTreeProvider::ExpandRowCounted(int row) {
    ComPtr<ITreeNodeState> state = rows_->Get(row);
    if (!state) return 0;
    int count;
    if (!state->GetExpanded()) {
        state->SetExpanded(true);
        count = InsertChildRows(row);
    } else {
        // Every visible row below, so that the walk reaches grandchildren too.
        count = VisibleSubtreeSize(row);
    }
    if (suppressCount_ == 0) Notify([&](ITreeEvents* l) { l->RowExpanded(this, row); });
    return count;
}

// The result counts the rows below this one after its own expansion; rows added by the recursive
// calls are not included.
int TMVCTreeProvider::ExpandAll(int row) {
    int count = ExpandRowCounted(row);
    // Bottom-up, so rows inserted below do not move the rows still to visit.
    for (int r = row + count; r >= row + 1; --r) ExpandAll(r);
    return count;
}

void TMVCTreeProvider::Collapse(int row) {
    ComPtr<ITreeNodeState> state = rows_->Get(row);
    if (!state) return;
    // Only this state's flag changes. Deeper states stay in its child list with their own flags,
    // so expanding again brings back the same nested view.
    state->SetExpanded(false);
    int n = VisibleSubtreeSize(row);
    if (n > 0) rows_->DeleteRange(row + 1, n);
    if (suppressCount_ == 0)
        Notify([&](ITreeEvents* l) {
            l->RowsDeleted(this);
            l->RowCollapsed(this, row);
        });
}

void TMVCTreeProvider::SetRoot(ITreeNode* root) {
    if (root_.Get() == root) return;
    root_ = root;
    // Rebuild returns early for a null root, so the old root state has to be released here.
    rootState_ = nullptr;
    Rebuild();
    // Within BeginUpdate and EndUpdate this event is dropped, not queued: EndUpdate only lowers
    // the counter. RowInserted calls from Rebuild depend on suppressCount_ instead.
    if (updateCount_ == 0) Notify([&](ITreeEvents* l) { l->TreeChanged(this); });
}

void TMVCTreeProvider::SetShowRoot(bool show) {
    if (showRoot_ == show) return;
    showRoot_ = show;
    Rebuild();
    Notify([&](ITreeEvents* l) { l->TreeChanged(this); });
}

void TMVCTreeProvider::SetSelected(int row) {
    // selected_ starts at 0, so without selectionSet_ a first call selecting row 0 would be taken
    // for no change and not announced.
    if (selectionSet_ && row == selected_) return;
    selected_ = row;
    selectionSet_ = true;
    if (updateCount_ <= 0) Notify([&](ITreeEvents* l) { l->SelectionChanged(this, row); });
}

void TMVCTreeProvider::SetTopRow(int row) {
    if (row == topRow_) return;
    topRow_ = row;
    Notify([&](ITreeEvents* l) { l->TopRowChanged(this, row); });
}

void TMVCTreeProvider::NotifyNodeChanged(TTreeNodeState* state) {
    int row;
    if (state == rootState_.Get() && !showRoot_)
        row = -1;
    else if ((row = rows_->IndexOf(state)) == -1)
        return;
    Notify([&](ITreeEvents* l) { l->RowChanged(this, row); });
}

// ---- saved expansion and selection ---------------------------------------------

bool TMVCTreeProvider::Descends(ITreeNodeState* state) {
    ComPtr<ITreeNode> node = state->GetNode();
    uint8_t cs = node ? node->GetChildState() : kNoChildren;
    // With deep state on, collapsed nodes known to have children are walked too, which loads them.
    // Nodes whose children are unknown are entered only when expanded.
    return state->GetExpanded() || (deepState_ && cs == kHasChildren);
}

void TMVCTreeProvider::SaveWalk(ITreeNodeState* state, const std::string& parentKey, ExpansionMap& out) {
    ComPtr<ITreeNode> node = state->GetNode();
    if (!node) return;
    std::string key = parentKey + node->GetKey() + "~~>";
    uint8_t cs = node->GetChildState();
    // The key is the whole path from the starting state, so equal keys under different parents
    // stay apart. For siblings with equal keys, emplace keeps the first one's flag.
    if (cs == kHasChildren || cs == kChildrenUnknown) out.emplace(key, state->GetExpanded());
    if (!Descends(state)) return;
    if (ComPtr<ITreeStateList> children = state->GetChildren())
        for (int i = 0; i < children->GetCount(); ++i) SaveWalk(children->Get(i).Get(), key, out);
}

TMVCTreeProvider::ExpansionMap TMVCTreeProvider::SaveExpansion(ITreeNodeState* state) {
    ExpansionMap out;
    if (state) SaveWalk(state, "", out);
    return out;
}

void TMVCTreeProvider::RestoreWalk(ITreeNodeState* state, const std::string& parentKey, const ExpansionMap& saved) {
    ComPtr<ITreeNode> node = state->GetNode();
    if (!node) return;
    std::string key = parentKey + node->GetKey() + "~~>";
    auto it = saved.find(key);
    // A node without a saved entry, such as a newly added one, keeps its initial expansion, and
    // the walk does not go below it.
    if (it == saved.end()) return;
    // Must come before Descends, which reads the flag just restored.
    state->SetExpanded(it->second);
    if (!Descends(state)) return;
    if (ComPtr<ITreeStateList> children = state->GetChildren())
        for (int i = 0; i < children->GetCount(); ++i) RestoreWalk(children->Get(i).Get(), key, saved);
}

void TMVCTreeProvider::RestoreExpansion(ITreeNodeState* state, const ExpansionMap& saved) {
    if (state) RestoreWalk(state, "", saved);
}

std::vector<std::string> TMVCTreeProvider::GetSelectedPath() {
    std::vector<std::string> path;
    if (selected_ < 0 || selected_ >= rows_->GetCount()) return path;
    // Follows parent links up to the root state, so the path runs root first and includes the root
    // even when it is hidden. SelectPath starts matching at that same root.
    for (ComPtr<ITreeNodeState> s = rows_->Get(selected_); s; s = s->GetParent()) {
        ComPtr<ITreeNode> node = s->GetNode();
        path.insert(path.begin(), node ? node->GetKey() : std::string());
    }
    return path;
}

bool TMVCTreeProvider::SelectPathFrom(ITreeNodeState* state, const std::vector<std::string>& path, std::size_t d) {
    ComPtr<ITreeNode> node = state->GetNode();
    if (!node || node->GetKey() != path[d]) return false;
    if (d + 1 == path.size()) {
        int row = rows_->IndexOf(state);
        // Set directly, without SelectionChanged. A match that has no row, such as the hidden
        // root, still counts as found but leaves the index as it was.
        if (row >= 0) selected_ = row;
        return true;
    }
    if (!state->GetExpanded() || node->GetChildState() == kNoChildren) return false;
    if (ComPtr<ITreeStateList> children = state->GetChildren())
        for (int i = 0; i < children->GetCount(); ++i)
            if (SelectPathFrom(children->Get(i).Get(), path, d + 1)) return true;
    return false;
}

bool TMVCTreeProvider::SelectPath(const std::vector<std::string>& path) {
    if (path.empty() || !rootState_) return false;
    return SelectPathFrom(rootState_.Get(), path, 0);
}

void TMVCTreeProvider::RefreshSubtree(TTreeNodeState* state) {
    int row;
    if (state == rootState_.Get() && !showRoot_)
        row = -1;
    else if ((row = rows_->IndexOf(state)) == -1)
        return;
    // Holds back the row events of Collapse and Expand below, so listeners get only the final
    // SubtreeChanged, once rows and selection agree.
    ++suppressCount_;
    ComPtr<TTreeNodeState> subject = row == -1 ? rootState_ : ComPtr<TTreeNodeState>(state);
    bool wasExpanded = subject->GetExpanded();
    // Path and expansion must be read before the collapse and reset, which remove rows and cut the
    // parent links they are read from.
    std::vector<std::string> path = GetSelectedPath();
    ExpansionMap saved = SaveExpansion(subject.Get());
    if (row >= 0 && wasExpanded) Collapse(row);
    subject->ResetChildren();
    RestoreExpansion(subject.Get(), saved);
    if (row == -1) {
        // A list obtained earlier from GetStates is emptied and no longer follows the rows, so
        // holders must fetch it again.
        ComPtr<TMVCTreeStateList> old = rows_;
        rows_ = platform::MakeComObject<TMVCTreeStateList>();
        old->Clear();
        AddSubtreeRows(-1);
    } else if (wasExpanded) {
        Expand(row);
    }
    // False means the same node path was found, though its row index may have changed.
    bool selectionMoved = !SelectPath(path);
    if (selected_ >= rows_->GetCount()) {
        // If the old index is now past the end, the last row is taken: index 7 with 5 rows left
        // becomes 4, and with no rows it becomes -1.
        selected_ = rows_->GetCount() - 1;
        selectionMoved = true;
    }
    --suppressCount_;
    Notify([&](ITreeEvents* l) { l->SubtreeChanged(this, row, selectionMoved); });
}

}  // namespace ide
