/*
 * Drives the two trees and the toolbar of one browser tab. Each root browsed into becomes a tree
 * provider in history_, and position_ tells which of them the navigation tree shows. A row chosen
 * there goes through ShowSelection to the tab, which shows its content, and then decides what the
 * structure tree lists; a row chosen in the structure tree moves the editor to that element's
 * line. A URL asked for before the first Activate is kept in one pending slot and replayed by it,
 * unless the caller asked for the tab to be activated. Pane visibility and the split ratio live in
 * the window's interface, so its tabs share them.
 */
#include "ide/browser/BrowserContext.h"

#include <filesystem>

#include "ide/ants/AntContainer.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Url.h"
#include "ide/ants/WorkerActions.h"
#include "ide/browser/AntTreeNode.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/util/PathForm.h"
#include "ide/views/StockEditor.h"
#include "ide/views/ViewerServices.h"
#include "ide/util/TextConv.h"
#include "ui/FileDrops.h"

namespace ide::browser {

using ants::AntKind;

namespace {

// Null while there is no ant hill, so callers test the result before asking for a node.
ants::TAntFactory* Factory() {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    return hill ? &hill->Factory() : nullptr;
}

bool IsKind(TAnt* n, AntKind k) { return n && n->Kind() == k; }

// Gives null for a null state, which lets callers pass on an empty selection without a test of
// their own.
TAnt* NodeOfState(ITreeNodeState* s) {
    if (!s) return nullptr;
    ComPtr<ITreeNode> n = s->GetNode();
    return TAntTreeNode::NodeOf(n.Get());
}

// Depth-first over the states that exist; the path from the root to the match.
bool FindState(ITreeNodeState* state, const std::string& url, bool prefix, std::vector<ITreeNodeState*>& path) {
    // The state goes on the path before it is tested, so on a hit the path already ends with the
    // match; a branch without a hit takes itself off again at the end.
    path.push_back(state);
    if (TAnt* n = NodeOfState(state)) {
        const std::string& u = n->URL();
        // With prefix, a node's URL is cut to the length of the one sought: for a url of 12
        // characters, a node URL of 20 is compared by its first 12, and one of 11 cannot match. An
        // empty prefix would match the very first node, so callers must refuse an empty URL
        // beforehand.
        bool hit = prefix ? u.size() >= url.size() && AnsiCompareText(u.substr(0, url.size()), url) == 0
                          : AnsiCompareText(u, url) == 0;
        if (hit) return true;
    }
    auto* t = static_cast<TTreeNodeState*>(state);
    // Children that were never listed are not fetched for the search, so a node below such a
    // branch counts as absent.
    if (t->ChildrenLoaded() != 2) {  // 2: never listed
        ComPtr<ITreeStateList> kids = state->GetChildren();
        for (int i = 0; kids && i < kids->GetCount(); ++i) {
            ComPtr<ITreeNodeState> k = kids->Get(i);
            if (FindState(k.Get(), url, prefix, path)) return true;
        }
    }
    path.pop_back();
    return false;
}

// Finds the URL among the provider's states and makes it a selectable row; -1 when absent.
int FindRow(ITreeProvider* p, const std::string& url, bool prefix) {
    if (!p || !p->GetRootState()) return -1;
    std::vector<ITreeNodeState*> path;
    if (!FindState(p->GetRootState().Get(), url, prefix, path)) return -1;
    // Works from the root down and leaves out the match itself, because a parent has to be open
    // before the next state on the path can have a row. An ancestor without a row of its own is
    // passed over.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        int row = p->GetStates()->IndexOf(path[i]);
        if (row >= 0 && !path[i]->GetExpanded()) p->Expand(row);
    }
    // Asked for after the expansions, since these can shift the rows; an index taken earlier could
    // point at another node.
    return p->GetStates()->IndexOf(path.back());
}

ComPtr<TMVCTreeProvider> NewProvider(bool showRoot) {
    ComPtr<TMVCTreeProvider> p = TMVCTreeProvider::Create();
    p->SetShowRoot(showRoot);
    return p;
}

}  // namespace

// ---- drops of files --------------------------------------------------------------------

bool TProjDropTarget::Accepts() const {
    // Only a project or a work set at the root takes dropped files; Drop asks again, so it can
    // also be called without the drag check.
    TAnt* anchor = context_->GetRoot();
    return IsKind(anchor, AntKind::Project) || IsKind(anchor, AntKind::WorkSet);
}

// Turns the dropped paths into file URLs and hands them to the root container in one call. Folders
// are left out, and when nothing remains the drop counts as not taken.
bool TProjDropTarget::Drop(const std::vector<std::string>& paths) {
    if (!Accepts()) return false;
    std::vector<std::string> urls;
    for (const auto& p : paths) {
        std::string name = std::filesystem::path(p).filename().string();
        if (name == "." || name == "..") continue;
        // The error_code form of is_directory does not throw; a path that can't be examined
        // answers false here and so stays in the list.
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) continue;
        urls.push_back("file:///" + ToInternalPath(p));
    }
    if (urls.empty()) return false;
    auto* container = dynamic_cast<TAnt_Container*>(context_->GetRoot());
    if (!container) return false;
    // The URL of the container's first child marks the place for the new ones; it is empty when
    // there are no children yet.
    std::string before = container->ChildList().empty() ? std::string() : container->ChildList().front().first;
    // A refusal by the container is shown to the user and reported as false, so the navigation
    // tree's drop handler does not redraw the entry.
    try {
        container->AddChildren(before, urls);
    } catch (const std::exception& e) {
        if (BrowserHost().showError) BrowserHost().showError(e.what());
        return false;
    }
    return true;
}

// ---- construction --------------------------------------------------------------------------

TBrowserBaseContext::TBrowserBaseContext(TBrowseForm* form, TBrowserTab* tab) : tab_(tab), form_(form) {
    toolbar_ = std::make_unique<ui::ToolBar>(tab->BrowseToolbarPage());
    // The handler takes its own copy of run, because the parameter is gone once this helper
    // returns while the action lives on.
    auto action = [this](std::unique_ptr<ui::Action>& a, const std::string& caption, std::function<void()> run) {
        a = std::make_unique<ui::Action>();
        a->SetCaption(caption);
        a->SetHint(caption);
        a->OnExecute = [run](ui::Action&) { run(); };
    };
    action(home_, "Home", [this] { GoHome(); });
    action(back_, "Back", [this] { GoBack(); });
    action(forward_, "Forward", [this] { GoForward(); });
    std::vector<std::pair<ui::Action*, std::string>> buttons = {
        {home_.get(), "Home"}, {back_.get(), "Back"}, {forward_.get(), "Forward"}};
    // add_, remove_ and refresh_ stay null on the kinds of tab that don't get them; UpdateButtons
    // relies on that and tests them before use.
    if (tab->Kind() == kTabBrowser || tab->Kind() == kTabOpened) {
        action(add_, "Add to Project", [this] { AddToProject(); });
        action(remove_, "Remove from Project", [this] { RemoveFromProject(); });
        buttons.push_back({add_.get(), "Add"});
        buttons.push_back({remove_.get(), "Remove"});
    } else if (tab->Kind() == kTabDirectory) {
        action(refresh_, "Refresh", [this] { RefreshDirectory(); });
        buttons.push_back({refresh_.get(), "Refresh"});
    }
    toolbar_->SetButtonCount(static_cast<int>(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i)
        toolbar_->SetButtonAction(static_cast<int>(i), buttons[i].first, buttons[i].second);
    toolbar_->Arrange(0);
    ui::SetResizeHandler(*tab->BrowseToolbarPage(), [this] {
        if (!tab_) return;
        toolbar_->SetBounds(0, 0, tab_->BrowseToolbarPage()->ClientWidth(), tab_->BrowseToolbarPage()->ClientHeight());
        toolbar_->Arrange(0);
    });

    navigation_ = std::make_unique<TMVCTree>(tab->NavigationPage());
    structure_ = std::make_unique<TMVCTree>(tab->NavigationPage());
    auto* split = new TSplitter(tab->NavigationPage(), false);
    splitter_.reset(split);
    // Dragging the bar between the trees sets the navigation tree's share of the page.
    split->onMoved = [this](int dy) {
        // Stores the new height together with the page height it was measured against, so that
        // ApplyLayout can scale it. With a page of 400 and a navigation tree of 200, a drag by 50
        // stores 250 of 400; on a page of 800 that later becomes 500. The tree is kept at least
        // one row high.
        TBrowseFormIntf& b = form_->Intf();
        int h = std::max(1, tab_ ? tab_->NavigationPage()->ClientHeight() : 1);
        b.navigationSplitHeight = std::max(navigation_->DefaultRowHeight(), GetNavigationHeight() + dy);
        b.navigationSplitBase = h;
        ApplyLayout();
    };
    navigation_->name = "NavigationTree";
    structure_->name = "StructureTree";
    navigation_->SetChangeDelay(500);
    navigation_->autoDrag = true;
    navigation_->OnChange = [this](TMVCTree&, int, ITreeNodeState*) { NavigationChanged(); };
    // The row being selected comes with the event: the tree's own row moves after it.
    structure_->OnChange = [this](TMVCTree&, int, ITreeNodeState* state) {
        structureState_ = state;
        StructureChanged();
        structureState_ = nullptr;
    };
    // Choosing the selected row again runs the same handler, so the editor returns to the
    // element's line after the user has moved away from it.
    structure_->OnReselect = structure_->OnChange;
    for (TMVCTree* t : {navigation_.get(), structure_.get()}) {
        t->OnDblClick = [this, t](ui::Control&) { TreeDoubleClick(*t); };
        t->OnKeyDown = [this, t](ui::Control&, uint16_t& key, ui::ShiftState s) { TreeKeyDown(*t, key, s); };
        t->OnMouseUp = [this, t](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
            if (b == ui::MouseButton::Right) PopupTreeMenu(x, y, *t);
        };
        // Alt with Left or Right never reaches the trees (the browser's Back and Forward keys).
        t->OnMenuKey = [](TMVCTree&, uint16_t& key, ui::ShiftState s, bool& accept) {
            if (s == ui::ssAlt && (key == ui::keys::Left || key == ui::keys::Right)) {
                key = 0;
                accept = false;
            }
        };
    }
    navigation_->SetProvider(NewProvider(true).Get());
    structure_->SetProvider(NewProvider(false).Get());
    // Set after both trees and the splitter exist, because ApplyLayout places all three without
    // testing them.
    ui::SetResizeHandler(*tab->NavigationPage(), [this] { ApplyLayout(); });

    dropTarget_ = std::make_unique<TProjDropTarget>(this);
    ui::SetFileDropTarget(*navigation_, {[this] { return dropTarget_->Accepts(); },
                                         [this](const std::vector<std::string>& p) {
                                             bool taken = dropTarget_->Drop(p);
                                             // Shows the current entry again after files were
                                             // taken, which also brings the view and the buttons
                                             // up to date.
                                             if (taken) ShowHistoryEntry();
                                             return taken;
                                         }});
    // Comes last because the button states are worked out from the trees' selection as well as the
    // history.
    UpdateButtons();
}

// Close does the work, so a context closed earlier by its owner is not taken apart twice.
TBrowserBaseContext::~TBrowserBaseContext() { Close(); }

void TBrowserBaseContext::Close() {
    if (closed_) return;
    closed_ = true;
    // The drop handlers capture this context, so they are removed first; then the trees let go of
    // their providers before the history releases them. A position of -1 stands for no entry.
    if (navigation_) {
        ui::SetFileDropTarget(*navigation_, {});
        navigation_->SetProvider(nullptr);
        structure_->SetProvider(nullptr);
    }
    history_.clear();
    position_ = -1;
}

// Answers false when the host supplies no compile check.
bool TBrowserBaseContext::Compiling() const { return BrowserHost().isCompiling && BrowserHost().isCompiling(); }

// ---- history ------------------------------------------------------------------------------

void TBrowserBaseContext::PushRoot(TAnt* node) {
    // Only the first entry of a hierarchy tab hides its root row, and only when that root is a
    // container; later entries show theirs.
    bool hideRoot = tab_ && tab_->Kind() == kTabHierarchy && history_.empty() && IsContainerKind(node);
    ComPtr<TMVCTreeProvider> p = NewProvider(!hideRoot);
    // The first root defines the tab: it becomes anchorRoot_ and, when it is a project,
    // projectRoot_ and the active project too. Later roots leave these fields alone, so the
    // project commands keep working on it after the user has browsed deeper.
    if (history_.empty()) {
        if (IsKind(node, AntKind::Project)) {
            if (tab_ && tab_->Kind() == kTabBrowser) tab_->SetName("Project");
            projectRoot_ = node;
            if (auto* hill = node->Hill())
                hill->ProjectList().SetActiveProject(static_cast<TAnt_Project*>(node));
            // A project opened in a window: code completion reads its directories afresh.
            if (ants::ICompletionEngine* engine = ants::CompletionEngine())
                engine->PreLoad(static_cast<TAnt_Project*>(node));
        } else if (tab_ && tab_->Kind() == kTabBrowser) {
            tab_->SetName("Browser");
        }
        anchorRoot_ = node;
    }
    // A new root replaces whatever lay ahead. With four entries and position 1, entries 2 and 3 go
    // and the new one becomes entry 2.
    if (position_ + 1 < HistoryCount()) history_.erase(history_.begin() + (position_ + 1), history_.end());
    // The history holds a reference to the provider, so its selection and scroll position survive
    // while another entry is shown.
    history_.push_back(p);
    position_ = HistoryCount() - 1;
    p->SetRoot(TAntTreeNode::Create(node).Get());
    navigation_->SetProvider(p.Get());
    UpdateButtons();
}

// Puts the provider at position_ into the navigation tree and shows its selected node. GoToEntry
// uses it after a move, and the commands that change a container's children use it to refresh.
// Without a valid position nothing happens.
void TBrowserBaseContext::ShowHistoryEntry() {
    if (position_ < 0 || position_ >= HistoryCount()) return;
    ITreeProvider* p = history_[position_].Get();
    if (navigation_->GetProvider() != p) navigation_->SetProvider(p);
    int sel = p->GetSelected(), top = p->GetTopRow(), rows = navigation_->VisibleRowCount();
    // Brings a selection outside the window back into sight as its last row. With 20 visible rows,
    // top row 10 and selection 50, the new top row is 31; for selection 3 the sum is negative and
    // the top becomes 0.
    if (sel >= 0 && (sel < top || sel > top + rows)) p->SetTopRow(std::max(0, sel - rows + 1));
    ShowSelection(false, false, true);
    UpdateButtons();
}

// Moves position_ without touching the entries, so Forward still works after Back or Home. An
// index outside the history is ignored.
void TBrowserBaseContext::GoToEntry(int index) {
    if (index < 0 || index >= HistoryCount()) return;
    position_ = index;
    ShowHistoryEntry();
}

void TBrowserBaseContext::GoHome() {
    if (!history_.empty()) GoToEntry(0);
}
void TBrowserBaseContext::GoBack() {
    if (position_ > 0) GoToEntry(position_ - 1);
}
void TBrowserBaseContext::GoForward() {
    if (position_ < HistoryCount() - 1) GoToEntry(position_ + 1);
}

// The index is not checked here; callers pass one that lies within the history.
std::string TBrowserBaseContext::EntryName(int index) {
    ComPtr<ITreeNode> root = history_[index]->GetRoot();
    TAnt* n = TAntTreeNode::NodeOf(root.Get());
    // A root that is not an ant node has no URL to take a name from, so its row text serves
    // instead.
    if (!n) return root ? root->GetText() : std::string();
    const auto& url = n->ParsedURL();
    std::string v = url ? url->GetLastTokenValue() : std::string();
    // Prefers the file name in the URL's last token, then the token itself when it holds no file
    // name, and the whole URL when there is no token value.
    return v.empty() ? n->URL() : ants::ExtractFileName(v).empty() ? v : ants::ExtractFileName(v);
}

// Nearest entry first: at position 3 the names are those of entries 2, 1 and 0. Item i therefore
// stands for entry position_ - 1 - i.
std::vector<std::string> TBrowserBaseContext::BackMenu() {
    std::vector<std::string> out;
    for (int i = position_ - 1; i >= 0; --i) out.push_back(EntryName(i));
    return out;
}

// Also nearest first, so item i stands for entry position_ + 1 + i.
std::vector<std::string> TBrowserBaseContext::ForwardMenu() {
    std::vector<std::string> out;
    for (int i = position_ + 1; i < HistoryCount(); ++i) out.push_back(EntryName(i));
    return out;
}

// The test comes before EntryName, which would otherwise be given an index before the first entry.
void TBrowserBaseContext::GetBackHint(std::string& text) {
    text = CanGoBack() ? "Back to " + EntryName(position_ - 1) : "Back";
}
void TBrowserBaseContext::GetForwardHint(std::string& text) {
    text = CanGoForward() ? "Forward to " + EntryName(position_ + 1) : "Forward";
}

// Nothing here follows the history or the selection by itself, so a method that changes either has
// to call this afterwards, or the buttons and their hints go stale.
void TBrowserBaseContext::UpdateButtons() {
    home_->SetEnabled(CanGoHome());
    back_->SetEnabled(CanGoBack());
    forward_->SetEnabled(CanGoForward());
    std::string hint;
    GetBackHint(hint);
    back_->SetHint(hint);
    GetForwardHint(hint);
    forward_->SetHint(hint);
    if (add_) add_->SetEnabled(CanAddToProject());
    if (remove_) remove_->SetEnabled(CanRemoveFromProject());
    if (refresh_) refresh_->SetEnabled(CanRefreshDirectory());
}

// ---- roots and selection ---------------------------------------------------------------------

void TBrowserBaseContext::SetRootNode(TAnt* node) {
    // The trees drop their providers before the history is emptied. With the history empty,
    // PushRoot treats the node as the first root and sets anchorRoot_ and projectRoot_ anew; a
    // null node leaves the context empty.
    navigation_->SetProvider(nullptr);
    structure_->SetProvider(nullptr);
    projectRoot_ = anchorRoot_ = nullptr;
    history_.clear();
    position_ = -1;
    if (node) PushRoot(node);
    UpdateButtons();
}

// Adds the URL's node as a new entry and selects it. An empty or unknown URL changes nothing.
void TBrowserBaseContext::SetRootUrl(const std::string& url) {
    if (url.empty() || !Factory()) return;
    TAnt* node = Factory()->GetAnt(url);
    if (!node) return;
    // The usage count holds the node through the push and the selection, and is given back at the
    // end.
    node->IncUsage();
    PushRoot(node);
    // SelectUrl would merely note the URL while the tab has not been activated, so the flag is
    // raised for this one call and then put back. The first real Activate thus still does its own
    // work.
    bool was = activated_;
    activated_ = true;
    SelectUrl(url, false, false, false, false, false, true);
    activated_ = was;
    node->DecUsage();
}

// Browses into a URL, or notes it when the tab was never activated. There is one pending slot,
// shared with SelectUrl, so the latest request wins; pendingSelect_ false marks it as one to open
// and not to select.
void TBrowserBaseContext::OpenUrl(const std::string& url, uint8_t, bool switchViewer) {
    if (!activated_) {
        pendingSelect_ = false;
        pendingUrl_ = url;
        pendingSwitch_ = switchViewer;
        return;
    }
    if (url.empty() || !Factory()) return;
    TAnt* node = Factory()->GetAnt(url);
    if (!node) return;
    node->IncUsage();
    // A project gets a browser window of its own through the host and never becomes a later entry
    // of this history by this path.
    if (IsKind(node, AntKind::Project)) {
        if (BrowserHost().openBrowser) BrowserHost().openBrowser(node->URL());
    } else {
        BrowseInto(node);
    }
    node->DecUsage();
}

// Pushing a root fills the tree but shows no content, so the selection is shown as a second step.
// Entries ahead of the current one are lost, as PushRoot describes.
void TBrowserBaseContext::BrowseInto(TAnt* node) {
    if (!node) return;
    PushRoot(node);
    ShowSelection(false, false, true);
}

bool TBrowserBaseContext::SelectUrl(const std::string& url, bool structureOnly, bool prefix, bool, bool activateTab,
                                    bool, bool focus) {
    // The false returned here means that nothing is selected yet, not that the URL is unknown;
    // PendingSelect repeats the request later. With activateTab the search runs at once.
    if (!activateTab && !activated_) {
        pendingSelect_ = true;
        pendingUrl_ = url;
        pendingStructureOnly_ = structureOnly;
        pendingPrefix_ = prefix;
        return false;
    }
    if (url.empty()) return false;
    // The first entry is searched whichever one is on show, and a hit returns the tab to it. Later
    // entries are not searched, but they stay in the history, so Forward can reach them again.
    if (!structureOnly && !history_.empty()) {
        ITreeProvider* home = history_[0].Get();
        int row = FindRow(home, url, prefix);
        if (row >= 0) {
            if (activateTab && tab_) tab_->FireActivate();
            // The provider gets its selection before it goes into the tree, so the tree comes up
            // with the wanted row already chosen.
            home->SetSelected(row);
            position_ = 0;
            if (navigation_->GetProvider() != home) navigation_->SetProvider(home);
            navigation_->SetRowQuiet(row);
            ShowSelection(false, false, focus);
            UpdateButtons();
            return true;
        }
    }
    // The structure tree comes second, and first only for structureOnly. It holds members of the
    // selected source, so an element of another file is not found here.
    if (ITreeProvider* p = structure_->GetProvider()) {
        int row = FindRow(p, url, prefix);
        if (row >= 0) {
            p->SetSelected(row);
            ShowSelection(true, false, focus);
            return true;
        }
    }
    return false;
}

// A tree without a provider has no selection and gives null.
TAnt* TBrowserBaseContext::SelectedNode(TMVCTree& tree) {
    ComPtr<ITreeNodeState> s = tree.GetProvider() ? tree.GetSelectedNode() : nullptr;
    return NodeOfState(s.Get());
}

TAnt* TBrowserBaseContext::GetCurrent() { return SelectedNode(*navigation_); }
// While the structure tree reports a change, structureState_ holds the row being chosen; at other
// times it is null and the tree's own selection counts.
TAnt* TBrowserBaseContext::GetAnchorCurrent() {
    return structureState_ ? NodeOfState(structureState_) : SelectedNode(*structure_);
}

// The root of the entry on show, which differs from anchorRoot_ once the user has browsed into
// something else.
TAnt* TBrowserBaseContext::GetCurrentRoot() {
    ITreeProvider* p = navigation_->GetProvider();
    if (!p) return nullptr;
    ComPtr<ITreeNode> r = p->GetRoot();
    return TAntTreeNode::NodeOf(r.Get());
}

TAnt* TBrowserBaseContext::GetAnchorRoot() {
    ITreeProvider* p = structure_->GetProvider();
    if (!p) return nullptr;
    ComPtr<ITreeNode> r = p->GetRoot();
    return TAntTreeNode::NodeOf(r.Get());
}

// Reads the first entry's provider directly, so it gives that entry's selection even while the
// navigation tree shows a later one.
TAnt* TBrowserBaseContext::GetHomeCurrent() {
    if (history_.empty()) return nullptr;
    ITreeProvider* p = history_[0].Get();
    int sel = p->GetSelected();
    if (sel < 0 || sel >= p->GetStates()->GetCount()) return nullptr;
    ComPtr<ITreeNodeState> s = p->GetStates()->Get(sel);
    return NodeOfState(s.Get());
}

// Climbs from the selected row, that row included, to the nearest project or folder. When the
// selection is itself a folder, the result is that folder and not its parent, which the removal
// code has to allow for.
TAnt_Container* TBrowserBaseContext::GetContainer() {
    ComPtr<ITreeNodeState> s = navigation_->GetProvider() ? navigation_->GetSelectedNode() : nullptr;
    while (s) {
        TAnt* n = NodeOfState(s.Get());
        if (!n) return nullptr;
        if (IsKind(n, AntKind::Project) || IsKind(n, AntKind::Folder)) return static_cast<TAnt_Container*>(n);
        s = s->GetParent();
    }
    return nullptr;
}

bool TBrowserBaseContext::ContentReadOnly() {
    const TBrowserHost& h = BrowserHost();
    // Without a tab the rules of the browser tab apply. With nonRootReadOnly set, that tab can be
    // edited at position 0 and is read-only at position 1 and beyond; a hierarchy tab is read-only
    // at any position.
    switch (tab_ ? tab_->Kind() : static_cast<uint8_t>(kTabBrowser)) {
        case kTabBrowser: case kTabOpened: return h.nonRootReadOnly && position_ > 0;
        case kTabDirectory: return h.dirViewReadOnly;
        case kTabHierarchy: return true;
        case kTabSearch: return h.searchResultReadOnly || (h.nonRootReadOnly && position_ > 0);
        default: return false;
    }
}

// Shows the node selected in one of the trees. From the structure tree an empty selection leaves
// the view as it is, whereas from the navigation tree a null node is still passed to the tab.
void TBrowserBaseContext::ShowSelection(bool fromStructure, bool existingOnly, bool focus) {
    if (!tab_) return;
    TAnt* node = fromStructure ? GetAnchorCurrent() : GetCurrent();
    if (fromStructure && !node) return;
    if (fromStructure) {
        // An element of a source shows the source's editor at the element's line.
        auto* element = dynamic_cast<ants::TAnt_JavaChild*>(node);
        // The tab is given the element's file, not the element, so that one editor serves all
        // members of a source. An element without a file falls through and is shown as a node of
        // its own.
        if (element && element->File()) {
            if (element->File()->Notifying()) return;
            tab_->ShowNode(element->File(), ContentReadOnly(), focus, existingOnly);
            // A line of 0 or less leaves the cursor where it is.
            if (element->Line() > 0) {
                // An add-in's go-to-member puts the cursor inside the member's body.
                views::TStockEditor* editor = tab_->Editor();
                auto& body = views::ViewerServices().methodBodySelect;
                if (editor && body && body())
                    editor->ShowBody(element->Line());
                else
                    tab_->HighlightEditorLine(2, element->Line(), 1);
            }
            return;
        }
    }
    tab_->ShowNode(node, ContentReadOnly(), focus, existingOnly);
    // Only a navigation row decides what the structure tree lists; a row chosen in that tree must
    // not replace the list it came from.
    if (!fromStructure) ShowStructureOfSelection();
}

// The structure pane shows the members of the source selected in the navigation tree.
void TBrowserBaseContext::ShowStructureOfSelection() {
    ComPtr<ITreeNodeState> s = navigation_->GetProvider() ? navigation_->GetSelectedNode() : nullptr;
    ComPtr<ITreeNode> n = s ? s->GetNode() : nullptr;
    TAntTreeNode* row = TAntTreeNode::RowOf(n.Get());
    TMVCTreeProvider* p = row ? row->StructureProvider() : nullptr;
    // When the provider is the same, nothing is swapped and the structure tree is left as the user
    // had it.
    if (structure_->GetProvider() == p) return;
    // StructureChanged returns at once while this flag is up. Without it, a change event raised by
    // the swap would be taken for a choice by the user and could move the editor to some element.
    structureSwap_ = true;
    structure_->SetProvider(p);
    structureSwap_ = false;
}

// The add-ins are told last, when view, title and buttons already match the new row.
void TBrowserBaseContext::NavigationChanged() {
    ShowSelection(false, false, true);
    UpdateTitle();
    UpdateButtons();
    if (TBrowseForm::AddinHooks.treeSelection)
        TBrowseForm::AddinHooks.treeSelection(*form_, false, SelectedNode(*navigation_));
}

void TBrowserBaseContext::StructureChanged() {
    // Ignores events raised while ShowStructureOfSelection exchanges the provider.
    if (structureSwap_) return;
    ShowSelection(true, false, true);
    if (TBrowseForm::AddinHooks.treeSelection) {
        TAnt* node = structureState_ ? NodeOfState(structureState_) : SelectedNode(*structure_);
        TBrowseForm::AddinHooks.treeSelection(*form_, true, node);
    }
}

void TBrowserBaseContext::UpdateTitle() {
    ITreeProvider* p = navigation_->GetProvider();
    // Only the window's current context may set the title; a tab in the background would otherwise
    // put its own over it.
    if (!p || !form_->Intf().IsCurrentContext(this)) return;
    int sel = p->GetSelected();
    if (sel < 0 || sel >= p->GetStates()->GetCount()) return;
    ComPtr<ITreeNodeState> s = p->GetStates()->Get(sel);
    ComPtr<ITreeNode> n = s->GetNode();
    TAnt* ant = TAntTreeNode::NodeOf(n.Get());
    // A file's long title is its path as the user knows it; other nodes keep their URL.
    std::string path = NodeFilePath(ant);
    // Takes the file path, else the node's URL, else the row's text when the row is no ant node.
    std::string title = !path.empty() ? path : ant ? ant->URL() : n->GetText();
    static const char* kPrefix[] = {nullptr, "Opened", "Directory", "Hierarchy", "Search"};
    uint8_t kind = tab_ ? tab_->Kind() : 0;
    // Kinds 1 to 4 get a prefix: kind 2 with the title C:\src gives "Directory: C:\src", and an
    // empty title leaves the bare word. Kind 0 and higher kinds keep the plain title, and the test
    // also keeps the index inside the table.
    if (kind >= 1 && kind <= 4) title = std::string(kPrefix[kind]) + (title.empty() ? "" : ": " + title);
    title_ = title;
    form_->Intf().SetTitle(title);
}

// UpdateTitle does nothing for a context that is not current, so the text is then the last title
// that was worked out.
void TBrowserBaseContext::GetCaption(std::string& text) {
    UpdateTitle();
    text = title_;
}

void TBrowserBaseContext::PendingSelect() {
    if (pendingUrl_.empty()) return;
    // The URL is taken out of the slot before it is used, so the same request cannot run twice,
    // and one noted meanwhile is not wiped out. activated_ must be true by now, or the calls below
    // would just store the URL again.
    std::string url;
    url.swap(pendingUrl_);
    if (pendingSelect_)
        SelectUrl(url, pendingStructureOnly_, pendingPrefix_, pendingSwitch_, false, false, true);
    else
        OpenUrl(url, 0, pendingSwitch_);
}

void TBrowserBaseContext::Activate() {
    // The flag goes up before the replay, because SelectUrl and OpenUrl check it. This part runs
    // on the first activation; what follows runs on each one.
    if (!activated_) {
        activated_ = true;
        PendingSelect();
    }
    ShowSelection(false, false, true);
    if (tab_) tab_->ActivateViewer();
    UpdateButtons();
}

void TBrowserBaseContext::Deactivate() {}

// Moves the navigation row to the next or previous row that has a file, going round at the ends.
// Without a selection or any rows it does nothing.
void TBrowserBaseContext::StepFile(bool forward) {
    ITreeProvider* p = navigation_->GetProvider();
    if (!p) return;
    int count = p->GetStates()->GetCount();
    int start = p->GetSelected();
    if (count == 0 || start < 0) return;
    int r = start;
    for (;;) {
        // Adding count keeps the backward step from going negative. With 5 rows, forward from row
        // 4 gives 0 and backward from row 0 gives 4.
        r = forward ? (r + 1) % count : (r - 1 + count) % count;
        // Back at the start after a full circle: no other row has a file, so the selection stays.
        if (r == start) return;
        ComPtr<ITreeNodeState> s = p->GetStates()->Get(r);
        if (!NodeFilePath(NodeOfState(s.Get())).empty()) break;
    }
    navigation_->SetRow(r);
}

void TBrowserBaseContext::PrintView() {
    if (tab_) tab_->PrintView();
}
// Without a tab the answer is false, the same as when the tab itself could not set the text.
bool TBrowserBaseContext::SetEditorText(const std::string& text) { return tab_ && tab_->SetEditorText(text); }
bool TBrowserBaseContext::HighlightEditorLine(int mode, int line, int column) {
    return tab_ && tab_->HighlightEditorLine(mode, line, column);
}

void TBrowserBaseContext::ReactivateView() {
    if (tab_) tab_->ActivateViewer();
    Refresh();
}

// ---- panes ------------------------------------------------------------------------------------

void TBrowserBaseContext::FocusNextPane() {
    // The round goes from the content to the messages, the structure tree, the navigation tree and
    // back to the content. Panes that are hidden are passed over, and the branch taken depends on
    // which tree has the focus now; when none has it, the content is taken to have it.
    TViewer* v = tab_ ? tab_->CurrentViewer() : nullptr;
    TMVCTree* msg = form_->Intf().GetMessageTree();
    bool msgShown = form_->Intf().IsMessagePaneVisible();
    if (navigation_->Focused()) {
        // A viewer is activated before it gets the focus. With no viewer the focus stays in the
        // tree.
        if (v) { v->activate(true, true); v->focus(); }
    } else if (msg && msg->Focused()) {
        if (structureShown_) structure_->SetFocus();
        else if (navigationShown_) navigation_->SetFocus();
        else if (v) { v->activate(true, true); v->focus(); }
    } else if (structure_->Focused()) {
        if (navigationShown_) navigation_->SetFocus();
        else if (v) { v->activate(true, true); v->focus(); }
    } else if (msgShown && msg) {
        msg->SetFocus();
    } else if (structureShown_) {
        structure_->SetFocus();
    } else {
        navigation_->SetFocus();
    }
}

void TBrowserBaseContext::FocusPrevPane() {
    // The same round as FocusNextPane in the opposite direction: from the content to the
    // navigation tree, the structure tree, the messages and back. When no pane is shown and no
    // tree has the focus, nothing moves.
    TViewer* v = tab_ ? tab_->CurrentViewer() : nullptr;
    TMVCTree* msg = form_->Intf().GetMessageTree();
    bool msgShown = form_->Intf().IsMessagePaneVisible();
    if (navigation_->Focused() && structureShown_) {
        structure_->SetFocus();
    } else if (structure_->Focused() || navigation_->Focused()) {
        if (msgShown && msg) msg->SetFocus();
        else if (v) { v->activate(true, true); v->focus(); }
    } else if (msg && msg->Focused()) {
        if (v) { v->activate(true, true); v->focus(); }
    } else if (navigationShown_) {
        navigation_->SetFocus();
    } else if (structureShown_) {
        structure_->SetFocus();
    } else if (msgShown && msg) {
        msg->SetFocus();
    }
}

int TBrowserBaseContext::GetNavigationHeight() { return navigation_->BoundsRect().Height(); }
void TBrowserBaseContext::SetNavigationHeight(int height) {
    if (height != GetNavigationHeight()) {
        form_->Intf().navigationSplitHeight = height;
        ApplyLayout();
    }
}

// The choice is written to the window's interface, where the ApplyLayout of any tab in this window
// reads it, so it holds for the other tabs too. The form is laid out afterwards.
void TBrowserBaseContext::SetPanes(bool navigation, bool structure) {
    form_->Intf().navigationPane = navigation;
    form_->Intf().structurePane = structure;
    navigationShown_ = navigation;
    structureShown_ = structure;
    ApplyLayout();
    form_->Layout();
}

void TBrowserBaseContext::RealignNavigation() { ApplyLayout(); }

void TBrowserBaseContext::ApplyLayout() {
    if (!tab_) return;
    ui::Control* bar = tab_->BrowseToolbarPage();
    toolbar_->SetBounds(0, 0, bar->ClientWidth(), bar->ClientHeight());
    toolbar_->Arrange(0);
    ui::Control* page = tab_->NavigationPage();
    int w = page->ClientWidth(), h = page->ClientHeight();
    TBrowseFormIntf& b = form_->Intf();
    // Read afresh each time, because another tab of the window may have changed the panes since
    // this one was last laid out.
    navigationShown_ = b.navigationPane;
    structureShown_ = b.structurePane;
    if (navigationShown_ && structureShown_) {
        // Scales the stored height to the present page: 250 of 400 on a page of 600 gives 375.
        // Without a usable base the navigation tree gets two thirds, so 400 gives 266 in whole
        // numbers.
        int nh = b.navigationSplitBase > 0 ? h * b.navigationSplitHeight / b.navigationSplitBase : h / 3 * 2;
        // The upper bound is raised to one row on a tiny page, since clamp needs its lower bound
        // not to exceed the upper one. With rows 18 high and a page of 10, both bounds are 18 and
        // the structure tree's height is cut off at 0.
        nh = std::clamp(nh, navigation_->DefaultRowHeight(), std::max(navigation_->DefaultRowHeight(), h - 5));
        navigation_->SetBounds(0, 0, w, nh);
        splitter_->SetBounds(0, nh, w, 5);
        splitter_->Show();
        structure_->SetBounds(0, nh + 5, w, std::max(0, h - nh - 5));
    } else {
        splitter_->Hide();
        // Both trees get the full page, and the lines below decide which of them can be seen.
        navigation_->SetBounds(0, 0, w, h);
        structure_->SetBounds(0, 0, w, h);
    }
    navigationShown_ ? navigation_->Show() : navigation_->Hide();
    structureShown_ ? structure_->Show() : structure_->Hide();
}

// Hands the nodes of the current entry to the callback, a parent before its children, with the
// argument passed through as it came. The callback returns true to end the walk.
void TBrowserBaseContext::ForEachNode(void* argument, bool (*callback)(void*, TAnt*)) {
    ITreeProvider* p = navigation_->GetProvider();
    if (!p || !p->GetRootState()) return;
    std::function<bool(ITreeNodeState*)> walk = [&](ITreeNodeState* s) {
        if (TAnt* n = NodeOfState(s); n && callback(argument, n)) return true;
        auto* t = static_cast<TTreeNodeState*>(s);
        // As in FindState, branches that were never listed are left alone, so a walk does not
        // cause folders to be read.
        if (t->ChildrenLoaded() == 2) return false;
        ComPtr<ITreeStateList> kids = s->GetChildren();
        for (int i = 0; kids && i < kids->GetCount(); ++i) {
            ComPtr<ITreeNodeState> k = kids->Get(i);
            if (walk(k.Get())) return true;
        }
        return false;
    };
    walk(p->GetRootState().Get());
}

void TBrowserBaseContext::GetNavigationProvider(ComPtr<ITreeProvider>& p) { p = navigation_->GetProvider(); }
void TBrowserBaseContext::GetStructureProvider(ComPtr<ITreeProvider>& p) { p = structure_->GetProvider(); }

// ---- project membership -------------------------------------------------------------------------

void TBrowserBaseContext::CollectModified(std::vector<std::string>& urls) {
    // Adds the URLs of changed nodes below the history's roots to the list, which may already hold
    // some from elsewhere. The depth limit ends the walk even if containers should contain one
    // another.
    std::function<void(TAnt*, int)> visit = [&](TAnt* n, int depth) {
        if (!n || depth > 64) return;
        bool modified = n->isModified();
        // Text changed in a viewer counts as well, even when the node itself does not report a
        // change.
        if (!modified && tab_)
            if (TViewer* v = tab_->ViewerOf(n)) modified = ViewerModified(v);
        // These kinds are never reported themselves. Packages and work sets are still searched for
        // changed children, while the walk stops at directories and system nodes.
        bool derived = IsKind(n, AntKind::Package) || IsKind(n, AntKind::WorkSet) ||
                       IsKind(n, AntKind::Directory) || IsKind(n, AntKind::System);
        // The same file can be reached from several roots or containers, so its URL goes in once.
        if (modified && !derived && std::find(urls.begin(), urls.end(), n->URL()) == urls.end())
            urls.push_back(n->URL());
        if (IsKind(n, AntKind::Directory) || IsKind(n, AntKind::System)) return;
        if (auto* c = dynamic_cast<TAnt_Container*>(n)) {
            for (auto& [url, child] : c->ChildList()) visit(child, depth + 1);
        }
    };
    for (auto& p : history_) {
        ComPtr<ITreeNode> r = p->GetRoot();
        visit(TAntTreeNode::NodeOf(r.Get()), 0);
    }
}

// Allowed at the first entry of any tab, and at later entries only on a browser tab that started
// with a project.
bool TBrowserBaseContext::CanAddToProject() {
    return position_ == 0 || (tab_ && tab_->Kind() == kTabBrowser && projectRoot_);
}

void TBrowserBaseContext::AddToProject() {
    bool adding = tab_ && tab_->Kind() == kTabBrowser && projectRoot_;
    if (BrowserHost().openFileDialog) BrowserHost().openFileDialog(adding);
}

bool TBrowserBaseContext::CanRefreshDirectory() {
    return tab_ && tab_->Kind() == kTabDirectory && !Compiling() && IsKind(GetContainer(), AntKind::Directory);
}

void TBrowserBaseContext::RefreshDirectory() {
    if (!CanRefreshDirectory()) return;
    ShowHistoryEntry();
}

bool TBrowserBaseContext::CanRemoveFromProject() {
    // Removal works from the first entry only, because later ones show the inside of some other
    // node.
    if (position_ != 0 || !tab_) return false;
    TAnt* node = GetCurrent();
    if (!node) return false;
    TAnt_Container* container = nullptr;
    if (tab_->Kind() == kTabBrowser) {
        if (node == projectRoot_ || node == anchorRoot_) return false;
        container = GetContainer();
        // GetContainer gives a selected folder itself, so its parent is taken to be the project.
        // Anything else that is its own container cannot be removed.
        if (container == node) container = IsKind(node, AntKind::Folder)
                                               ? static_cast<TAnt_Container*>(projectRoot_)
                                               : nullptr;
    } else if (tab_->Kind() == kTabOpened && node != anchorRoot_) {
        container = dynamic_cast<TAnt_Container*>(anchorRoot_);
    }
    // The node must be a direct child of the container. A member listed deeper, such as a file
    // inside a package, has the project as its nearest container but is not its child, and is
    // refused.
    return container && container->HasChild(node->URL());
}

void TBrowserBaseContext::RemoveFromProject() {
    TAnt* node = GetCurrent();
    if (tab_ && node && CanRemoveFromProject()) {
        TAnt_Container* container = nullptr;
        if (tab_->Kind() == kTabBrowser) {
            container = GetContainer();
            // Has to pick the same container as CanRemoveFromProject, which has already made sure
            // that a node equal to its container is a folder.
            if (container == node) container = static_cast<TAnt_Container*>(projectRoot_);
        } else {
            container = dynamic_cast<TAnt_Container*>(anchorRoot_);
        }
        // The node's viewer goes with it: unsaved text is saved first, or
        // dropped only when the user says so; Cancel keeps the node.
        if (TViewer* v = tab_->ViewerOf(node); v && ViewerModified(v)) {
            std::vector<std::string> names{NodeName(node)};
            std::vector<bool> ticked{true};
            // A false answer, or a host without this question, ends the removal with node and text
            // untouched.
            if (!BrowserHost().chooseFilesToSave || !BrowserHost().chooseFilesToSave(names, ticked)) return;
            std::string error;
            // Unticked means the user gives up the changes. When saving fails, the node stays, so
            // the text is not lost.
            if (ticked[0] && !SaveViewer(v, error)) {
                if (BrowserHost().showError) BrowserHost().showError(error);
                return;
            }
        }
        // The URL is copied first, because the node is not to be used any more once its viewer has
        // been dropped.
        std::string url = node->URL();
        tab_->DropNode(node);
        try {
            container->RemoveChild(url);
        } catch (const std::exception& e) {
            if (BrowserHost().showError) BrowserHost().showError(e.what());
        }
    }
    // Reached as well when there was nothing to remove, in which case it merely shows the entry
    // again.
    ShowHistoryEntry();
}

// ---- menus, keys and drags ---------------------------------------------------------------------

void TBrowserBaseContext::AddTabMenuItems(bool viewDirectory, TMenuModel& menu) {
    if (viewDirectory) {
        // The item captures the form and not this context, so running it later does not depend on
        // the context.
        menu.Add("View Directory tab", [f = form_] { f->Intf().ShowStandardTabs("", false, false, true); });
        return;
    }
    uint8_t k = tab_ ? tab_->Kind() : 0;
    // Browser and opened tabs get no such item; they belong to the window's standing tabs.
    if (k == kTabDirectory || k == kTabHierarchy || k == kTabSearch) {
        // Captured as a plain pointer next to the form, so the item does not reach through this
        // context while its tab is being removed.
        TBrowserTab* t = tab_;
        menu.Add("Drop " + t->GetName() + " tab", [f = form_, t] { f->Intf().RemoveTab(t); });
    }
}

void TBrowserBaseContext::PopupTreeMenu(int x, int y, TMVCTree& tree) {
    if (!tree.GetProvider()) return;
    menu_.Clear();
    // Any tree other than the navigation tree follows the structure tree's rules here.
    bool structure = &tree != navigation_.get();
    int row = tree.RowAtPos(x, y);
    ComPtr<ITreeNodeState> state;
    if (row >= 0) {
        // The clicked row is selected first, since menu commands and add-ins work on the
        // selection. A click below the last row leaves state null, and the menu then offers
        // nothing but Hide.
        tree.GetProvider()->SetSelected(row);
        ComPtr<ITreeStateList> states = tree.GetProvider()->GetStates();
        state = states->Get(row);
    }
    TAnt* clicked = NodeOfState(state.Get());
    if (clicked) {
        // The add-ins' items come first.
        if (TBrowseForm::AddinHooks.contextMenu) {
            TBrowseForm::AddinHooks.contextMenu(*form_, structure, menu_);
            if (!menu_.Empty()) menu_.AddSeparator();
        }
        bool metProject = false;
        ComPtr<ITreeNodeState> s = state;
        // Climbs from the clicked row to the root and lets each node add its items, always told
        // which node was clicked. In the structure tree the clicked row alone is asked.
        while (s) {
            TAnt* n = NodeOfState(s.Get());
            if (n) {
                ants::TAntMenu m;
                if (n->buildContextMenu(m, true, clicked) && !m.Items.empty()) {
                    for (auto& item : m.Items) menu_.Add(item.Caption, item.OnClick);
                    menu_.AddSeparator();
                }
                if (n == projectRoot_) metProject = true;
            }
            if (structure) break;
            s = s->GetParent();
        }
        // The climb misses the project when a later history entry is on show; its items are then
        // added here, with no clicked node.
        if (!structure && projectRoot_ && !metProject) {
            ants::TAntMenu m;
            if (projectRoot_->buildContextMenu(m, true, nullptr) && !m.Items.empty()) {
                for (auto& item : m.Items) menu_.Add(item.Caption, item.OnClick);
                menu_.AddSeparator();
            }
        }
        ITreeProvider* p = tree.GetProvider();
        menu_.Add("&Expand All", [p] {
            // The count is read on each pass because expanding adds rows below the current one, so
            // the loop also opens those that have just appeared.
            for (int r = 0; r < p->GetStates()->GetCount(); ++r) {
                ComPtr<ITreeNodeState> st = p->GetStates()->Get(r);
                if (!st->GetExpanded()) p->Expand(r);
            }
        }, 25628);
        menu_.Add("&Collapse All", [p] {
            // The count shrinks as rows fold away, so it is read each time here too. The last row
            // has nothing beneath it to fold and is left out.
            for (int r = 0; r < p->GetStates()->GetCount() - 1; ++r) p->Collapse(r);
        }, 25629);
        menu_.AddSeparator();
    }
    std::string hide = &tree == navigation_.get() ? "ViewProjectView" : structure ? "ViewStructureView"
                                                                                  : "ViewMessageView";
    menu_.Add("&Hide", [hide] {
        if (BrowserHost().executeAction) BrowserHost().executeAction(hide);
    }, 25630);
    // The old popup goes before the actions, because its items refer to them.
    popup_.reset();
    popupActions_.clear();
    popup_ = std::make_unique<ui::PopupMenu>();
    for (auto& item : menu_.items) {
        if (item.caption == "-") continue;
        if (item.enabled) {
            popup_->Items().AddItem(item.caption, item.onClick, item.checked);
            continue;
        }
        // A disabled item is an action of its own.
        auto a = std::make_unique<ui::Action>();
        a->SetCaption(item.caption);
        a->SetChecked(item.checked);
        a->SetEnabled(false);
        popup_->Items().AddAction(*a);
        // The popup was given a reference to the action, so the action is kept here for as long as
        // the popup exists.
        popupActions_.push_back(std::move(a));
    }
    popup_->Popup(tree.ClientToScreen({x, y}));
}

void TBrowserBaseContext::TreeKeyDown(TMVCTree& tree, uint16_t& key, ui::ShiftState shift) {
    // The menu key without Alt, or Shift+F10 (F1 + 9 is F10), opens the menu without a mouse.
    if ((key == ui::keys::Apps && !(shift & ui::ssAlt)) || (key == (ui::keys::F1 + 9) && shift == ui::ssShift)) {
        // The menu is placed a little inside the selected row's text, so that PopupTreeMenu finds
        // the same row at that point. Without a selection, row 0 is used.
        ui::Rect r = tree.GetTextRect(std::max(0, tree.Row()));
        PopupTreeMenu(r.left + 25, r.top + 10, tree);
        key = 0;
        return;
    }
    if (key == ui::keys::Return && shift == ui::ssAlt) {
        if (TAnt* n = SelectedNode(tree)) n->showProperties(0);
        return;
    }
    // Delete and Insert without modifiers go to the host's actions. Where the host has none,
    // Delete removes the node directly and Insert does nothing, but the key is used up either way.
    if (&tree == navigation_.get() && shift == 0 && (key == ui::keys::Delete || key == ui::keys::Insert)) {
        std::string action = key == ui::keys::Delete ? "ProjectRemove" : "ProjectAdd";
        if (BrowserHost().executeAction)
            BrowserHost().executeAction(action);
        else if (key == ui::keys::Delete)
            RemoveFromProject();
        key = 0;
    }
}

void TBrowserBaseContext::TreeDoubleClick(TMVCTree& tree) {
    TAnt* node = SelectedNode(tree);
    if (!node) return;
    // The root on show is excluded, as browsing into it would just push the same root again; it is
    // treated as a file instead if it has a path.
    if (IsContainerKind(node) && node != GetCurrentRoot()) {
        // A container row is a link: browse into it (a project opens its own window).
        OpenUrl(node->URL(), 1, false);
    } else if (!NodeFilePath(node).empty()) {
        // A file opens in the browser window that is current, which need not be the one holding
        // this tree; with no current window, this one is used.
        TBrowseForm* current = BrowserHost().currentBrowser ? BrowserHost().currentBrowser() : form_;
        if (!current) current = form_;
        current->Intf().OpenInOpened(node->URL(), 0);
    }
}

// A drag carries its tree and not a node, so the node is whatever that tree has selected when this
// is asked.
TAnt* TBrowserBaseContext::DraggedNode(const TDragSource& source) {
    return source.tree ? SelectedNode(*source.tree) : nullptr;
}

void TBrowserBaseContext::DragOver(TBrowserTab* target, const TDragSource& source, int, bool& accept) {
    accept = false;
    if (!source.tree) return;
    // Over a tab, rows from this context's navigation tree are taken only when browsed away from
    // the first root, rows from its structure tree never, and rows from other trees always pass
    // this step. With no target tab, both of its own trees are refused.
    if (target) {
        bool ok = (source.tree == navigation_.get() && position_ > 0) ||
                  (source.tree != structure_.get() && source.tree != navigation_.get());
        if (!ok) return;
    } else if (source.tree == navigation_.get() || source.tree == structure_.get()) {
        return;
    }
    if (!IsKind(anchorRoot_, AntKind::Project) && !IsKind(anchorRoot_, AntKind::WorkSet)) return;
    TAnt* n = DraggedNode(source);
    if (!n) return;
    // Projects, system nodes, work sets, directories and search results can't become children of
    // the root this way; other kinds can.
    switch (n->Kind()) {
        case AntKind::Project: case AntKind::System: case AntKind::WorkSet: case AntKind::Directory:
        case AntKind::SubDir: case AntKind::Grep:
            return;
        default:
            accept = true;
    }
}

void TBrowserBaseContext::DropOnTab(TBrowserTab*, const TDragSource& source) {
    TAnt* n = DraggedNode(source);
    auto* anchor = dynamic_cast<TAnt_Container*>(anchorRoot_);
    // The root cannot be put into itself, and a root that is no container takes nothing. The kinds
    // of node are sorted out earlier, in DragOver.
    if (!n || n == anchorRoot_ || !anchor) return;
    // The new node goes in with the first child's URL as its place, as for dropped files; the URL
    // is empty for a container without children.
    std::string before = anchor->ChildList().empty() ? std::string() : anchor->ChildList().front().first;
    try {
        anchor->InsertChild(before, n->URL());
    } catch (const std::exception& e) {
        if (BrowserHost().showError) BrowserHost().showError(e.what());
    }
}

}  // namespace ide::browser
