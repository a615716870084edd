/*
 * Adds a Debug and a Watch tab to a browser window, each with a run toolbar and two context trees
 * divided by a draggable bar. Tree i belongs to page i / 2, even indexes above the bar and odd
 * ones below. The browser talks to a context object per tab, which forwards activation, closing
 * and source queries to the shared panes. Both tabs show one source node, whose usage count the
 * panes hold. Tree settings come from the process at construction and go back to it on changes and
 * before the trees are destroyed. A null form_ means the browser has gone, and the calls that need
 * the window then return early.
 */
#include "ide/debugger/windows/program/DebugViewTabs.h"

#include <algorithm>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/BrowserTab.h"
#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/windows/DebugViewLayout.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/util/PathForm.h"
#include "ide/views/StockEditor.h"
#include "ide/debugger/DebugHost.h"
#include "ui/Application.h"

namespace ide::debugger {

// Maps an action's name to the action. BuildPage reads it while the tabs are built, so a function
// set later adds no buttons to existing pages; while it is unset the toolbars stay empty.
std::function<ui::Action*(const std::string&)>& DebugViewActions() {
    static std::function<ui::Action*(const std::string&)> actions;
    return actions;
}

namespace {

using browser::IBrowserContext;
using ants::TAnt;

constexpr int kSplitHeight = 4;
constexpr int kToolbarHeight = 22;

// Compares byte by byte after lowering the case. The casts are needed because tolower is undefined
// for negative char values other than EOF.
bool SameNameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Accepts both separators, so "src/a\Foo.java" gives "Foo.java"; a path without any is returned
// whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

views::TStockEditor* EditorOf(browser::TBrowserTab* tab) { return tab ? tab->Editor() : nullptr; }

}  // namespace

// The browser context of a Debug or Watch tab: its caption, activation and
// the shown source; what the tab has no use for answers nothing.
class TContextTab : public platform::ComObject<IBrowserContext> {
public:
    // The context is reference counted and may outlive the panes, so it keeps a plain pointer that
    // Forget clears. From then on its queries answer null, false or a fixed caption.
    TContextTab(TDebugViewPanes* panes, int kind) : panes_(panes), kind_(kind) {}
    void Forget() { panes_ = nullptr; }

    void GetCaption(std::string& text) override { text = panes_ ? panes_->GetCaption() : "Debugging"; }
    void Activate() override {
        if (panes_) panes_->TabActivated(kind_);
    }
    void Deactivate() override {}
    // The browser closes the tab or goes: the panes let go of its controls.
    void Close() override {
        // BrowserGone calls Forget on this same context, so panes_ is null when it returns and a
        // second Close does nothing.
        if (TDebugViewPanes* p = panes_) p->BrowserGone();
    }
    void SetRootNode(TAnt*) override {}
    void OpenUrl(const std::string&, uint8_t, bool) override {}
    void SetRootUrl(const std::string&) override {}
    bool SelectUrl(const std::string&, bool, bool, bool, bool, bool, bool) override { return false; }
    TAnt* GetProjectRoot() override { return nullptr; }
    TAnt* GetRoot() override { return nullptr; }
    ants::TAnt_Container* GetContainer() override { return nullptr; }
    TAnt* GetCurrentRoot() override { return nullptr; }
    // The shown source is the tab's current node (Run and Debug run its program).
    TAnt* GetCurrent() override { return Source(); }
    TAnt* GetAnchorRoot() override { return nullptr; }
    TAnt* GetAnchorCurrent() override { return Source(); }
    TAnt* GetHomeCurrent() override { return nullptr; }
    TAnt* GetAnchorSelection() override { return Source(); }
    void NextFile() override {}
    void PrevFile() override {}
    void PrintView() override {
        if (browser::TBrowserTab* t = Tab()) t->PrintView();
    }
    bool SetEditorText(const std::string& text) override {
        browser::TBrowserTab* t = Tab();
        return t && t->SetEditorText(text);
    }
    bool HighlightEditorLine(int mode, int line, int column) override {
        browser::TBrowserTab* t = Tab();
        return t && t->HighlightEditorLine(mode, line, column);
    }
    void FocusNextPane() override {}
    void FocusPrevPane() override {}
    void AddTabMenuItems(bool, browser::TMenuModel&) override {}
    void DropOnTab(browser::TBrowserTab*, const browser::TDragSource&) override {}
    void DragOver(browser::TBrowserTab*, const browser::TDragSource&, int, bool& accept) override { accept = false; }
    void Refresh() override {}
    void ReactivateView() override {
        if (browser::TBrowserTab* t = Tab()) t->ActivateViewer();
    }
    void* GetObject() override { return this; }
    void CollectModified(std::vector<std::string>&) override {}
    void RealignNavigation() override {}
    void GoHome() override {}
    void GoBack() override {}
    void GoForward() override {}
    void RefreshDirectory() override {}
    void AddToProject() override {}
    void RemoveFromProject() override {}
    void GetBackHint(std::string& text) override { text.clear(); }
    void GetForwardHint(std::string& text) override { text.clear(); }
    bool CanGoBack() override { return false; }
    bool CanGoForward() override { return false; }
    bool CanGoHome() override { return false; }
    bool CanRefreshDirectory() override { return false; }
    bool CanAddToProject() override { return false; }
    bool CanRemoveFromProject() override { return false; }
    int GetNavigationHeight() override { return 0; }
    void SetNavigationHeight(int) override {}
    bool IsNavigationVisible() override { return true; }
    bool IsStructureVisible() override { return true; }
    void SetNavigationVisible(bool) override {}
    void SetStructureVisible(bool) override {}
    void SetPanes(bool, bool) override {}
    void ApplyLayout() override {}
    void* GetImplementation() override { return nullptr; }
    void ForEachNode(void*, bool (*)(void*, TAnt*)) override {}
    void UpdateTitle() override {
        browser::TBrowseForm* f = panes_ ? panes_->Form() : nullptr;
        // A context in the background must not overwrite the title that belongs to the current
        // one.
        if (f && f->Intf().IsCurrentContext(this)) f->Intf().SetTitle(panes_->GetCaption());
    }
    void ShowSelectionQuiet() override {}
    void ReshowSelection() override {}
    // Detaching counts as closing: the controls of both tabs are dropped, not just those of this
    // one.
    void DetachTab() override { Close(); }
    void GetNavigationProvider(platform::ComPtr<ITreeProvider>& provider) override { provider.Reset(); }
    void GetStructureProvider(platform::ComPtr<ITreeProvider>& provider) override { provider.Reset(); }
    void SetStructureSwap(bool) override {}
    bool IsStructureSwap() override { return false; }

private:
    TAnt* Source() { return panes_ ? panes_->SourceNode() : nullptr; }
    browser::TBrowserTab* Tab() { return panes_ ? panes_->Tab(kind_) : nullptr; }
    TDebugViewPanes* panes_;
    int kind_;
};

// ---- the panes -------------------------------------------------------------------------------

TDebugViewPanes::TDebugViewPanes(TDebugView& view, TContextManager& manager, browser::TBrowseForm& form,
                                 IDebugViewWindows& windows)
    : view_(view), manager_(manager), form_(&form), windows_(windows) {
    browser::TBrowseFormIntf& w = form.Intf();
    // A window whose trees are hidden shows them again: the trees go there.
    if (!w.IsNavigationPaneVisible() && !w.IsStructurePaneVisible()) w.SetCurtain(false);
    tabs_[kDebug] = w.AddTab("Debug", 38, browser::kTabDebug);
    tabs_[kWatch] = w.AddTab("Watch", 39, browser::kTabWatch);
    const auto& settings = view.Process()->ContextTreeSettings();
    // Used for a tree that has no stored settings; the last two entries make both trees of the
    // Watch page watch trees.
    static constexpr uint16_t kDefaults[4] = {0x05C3, 0x0204, kCtWatches, kCtWatches};
    for (int kind : {kDebug, kWatch}) {
        contexts_[size_t(kind)] = platform::ComPtr<TContextTab>(new TContextTab(this, kind));
        tabs_[size_t(kind)]->SetView(contexts_[size_t(kind)].Get());
        // The page's split height is kept with its upper tree, so the Watch page reads entry 2.
        // Without an entry, -2 goes to TopPanelHeight as the asked height.
        const TContextTreeSettings* s = settings[size_t(kind * 2)].get();
        BuildPage(kind, s ? s->height : -2);
    }
    for (size_t i = 0; i < 4; ++i) {
        TContextTreeSettings* s = settings[i].get();
        Page& page = pages_[i / 2];
        ui::Control* parent = i % 2 == 0 ? page.top.get() : page.bottom.get();
        if (s) {
            // SaveTree sets this again whenever it writes the tree's state back.
            s->shown = false;
            const uint16_t filters[3] = {s->varTyA, s->varTyB, s->varTyC};
            trees_[i] = std::make_unique<TmvcContextTree>(parent, &manager, s->flags, view.ThreadId(), filters);
            for (const std::string& w : s->watches) trees_[i]->AddWatch(w);
        } else {
            trees_[i] = std::make_unique<TmvcContextTree>(parent, &manager, kDefaults[i], view.ThreadId());
        }
        // The host is set after the stored watches are in: a report through TreeSettingsChanged
        // would reassign s->watches while the loop above still walks it.
        trees_[i]->SetHost(this);
        trees_[i]->SetStopped(view.Process()->IsStopped());
        trees_[i]->Tree().Show();
    }
    // The layout waits until the trees exist, since LayoutPage passes over missing ones and would
    // leave them without bounds.
    for (int kind : {kDebug, kWatch}) LayoutPage(kind);
    w.AdjustTabLabels();
}

TDebugViewPanes::~TDebugViewPanes() {
    // Must come before DropControls, because SaveTree reads the live trees and skips those already
    // gone.
    SaveTreeSettings();
    // Copies are used below because a Close from the browser during RemoveTab would run
    // BrowserGone, which empties tabs_ and form_.
    const auto tabs = tabs_;
    browser::TBrowseForm* form = form_;
    DropControls();
    // A closing form is left to remove its own tabs. After BrowserGone form_ is null and this step
    // is skipped as well.
    if (form && !form->IsClosing()) {
        for (browser::TBrowserTab* t : tabs)
            if (t) form->Intf().RemoveTab(t);
        form->Intf().SelectTab(0);
    }
    for (auto& c : contexts_)
        if (c) c->Forget();
    // BrowserGone leaves the source held, so this is where the last usage is given back in either
    // case.
    if (source_) source_->DecUsage();
    source_ = nullptr;
}

// Destroys children before the controls they sit on: the trees before their panels, the drag bar
// and split bar before the panels that carry them, and the main panel last. Calling it again is
// harmless, as the pointers are then null.
void TDebugViewPanes::DropControls() {
    for (auto& t : trees_) t.reset();
    for (Page& p : pages_) {
        p.dragBar.reset();
        p.split.reset();
        p.toolbar.reset();
        p.top.reset();
        p.bottom.reset();
        p.main.reset();
    }
}

void TDebugViewPanes::BrowserGone() {
    // Each of the two contexts can report the close; the first call does the work and later ones
    // stop here.
    if (!form_) return;
    SaveTreeSettings();
    DropControls();
    for (auto& c : contexts_)
        if (c) c->Forget();
    form_ = nullptr;
    tabs_ = {};
}

// Creates the controls of one page and joins their handlers, but gives them no bounds; LayoutPage
// does that. The trees are added afterwards by the constructor, on the top and bottom panels made
// here.
void TDebugViewPanes::BuildPage(int kind, int askedTop) {
    browser::TBrowserTab* tab = tabs_[size_t(kind)];
    Page& p = pages_[size_t(kind)];
    // Kept until LayoutPage first sees a page with a height, as the split cannot be worked out
    // before that.
    p.asked = askedTop;
    // The run commands, as the main window's actions say; short labels (the
    // actions' hints name them in full) so that more fit the browse pane.
    p.toolbar = std::make_unique<ui::ToolBar>(tab->BrowseToolbarPage());
    p.toolbar->name = kind == kDebug ? "DebugToolbar" : "WatchToolbar";
    static const std::pair<const char*, const char*> kButtons[] = {{"RunRun", "Run"},
                                                                  {"RunStepOver", "Step"},
                                                                  {"RunTraceInto", "Trace"},
                                                                  {"RunPause", "Pause"},
                                                                  {"RunPostResetMessage", "Reset"}};
    std::vector<std::pair<ui::Action*, std::string>> buttons;
    // An action that the lookup does not find is left out, so the button count is taken from the
    // collected list and not from kButtons.
    if (DebugViewActions())
        for (auto [name, label] : kButtons)
            if (ui::Action* a = DebugViewActions()(name)) buttons.emplace_back(a, label);
    p.toolbar->SetButtonCount(static_cast<int>(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i)
        p.toolbar->SetButtonAction(static_cast<int>(i), buttons[i].first, buttons[i].second);
    p.toolbar->Show();
    p.main = std::make_unique<ui::Control>(tab->NavigationPage());
    p.main->name = kind == kDebug ? "DebugPanel" : "WatchPanel";
    p.top = std::make_unique<ui::Control>(p.main.get());
    p.bottom = std::make_unique<ui::Control>(p.main.get());
    p.split = std::make_unique<ui::Control>(p.bottom.get());
    p.split->name = "SplitBar";
    p.split->color = 0xC0C0C0;
    p.split->SetCursorShape(ui::CursorShape::VSplit);  // the vertical-split cursor over the bar
    for (ui::Control* c : {p.main.get(), p.top.get(), p.bottom.get(), p.split.get()}) c->Show();
    // Dragging the bar: a grey bar follows the mouse; the release sets the split.
    p.split->OnMouseDown = [this, kind](ui::Control&, ui::MouseButton b, ui::ShiftState, int, int) {
        Page& pg = pages_[size_t(kind)];
        if (b != ui::MouseButton::Left || !pg.main) return;
        pg.dragBar = std::make_unique<ui::Control>(pg.main.get());
        pg.dragBar->color = 0x808080;
        const ui::Rect r = pg.bottom->BoundsRect();
        pg.dragBar->SetBounds(r.left, r.top, r.Width(), kSplitHeight);
        pg.dragBar->Show();
    };
    // The y given here is relative to the split bar, which lies at the top of the bottom panel.
    // The panels stay put during the drag, so the bottom panel's top is a fixed base for turning y
    // into a position in the main panel.
    p.split->OnMouseMove = [this, kind](ui::Control&, ui::ShiftState, int, int y) {
        Page& pg = pages_[size_t(kind)];
        if (!pg.dragBar) return;
        const ui::Rect r = pg.dragBar->BoundsRect();
        pg.dragBar->SetBounds(r.left, DragBarTop(y, pg.bottom->BoundsRect().top, pg.main->ClientHeight()), r.Width(),
                              kSplitHeight);
    };
    p.split->OnMouseUp = [this, kind](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
        Page& pg = pages_[size_t(kind)];
        if (!pg.dragBar) return;
        // Both tops are in the main panel's coordinates: a bar released at 120 over a top panel at
        // 0 makes the top panel 120 high.
        pg.topHeight = pg.dragBar->BoundsRect().top - pg.top->BoundsRect().top;
        pg.dragBar.reset();
        LayoutPage(kind);
    };
    // Either browser page can change size by itself, so both lead to the layout. Once DropControls
    // has run, the test of main in LayoutPage makes a resize do nothing.
    ui::SetResizeHandler(*tab->NavigationPage(), [this, kind] { LayoutPage(kind); });
    ui::SetResizeHandler(*tab->BrowseToolbarPage(), [this, kind] { LayoutPage(kind); });
}

// Places everything on one page from the current client sizes. It runs after construction, on each
// resize and at the end of a drag, and returns early when the tab or its main panel is gone.
void TDebugViewPanes::LayoutPage(int kind) {
    browser::TBrowserTab* tab = tabs_[size_t(kind)];
    Page& p = pages_[size_t(kind)];
    if (!tab || !p.main) return;
    ui::Control* bar = tab->BrowseToolbarPage();
    p.toolbar->SetBounds(0, 0, bar->ClientWidth(), std::min(kToolbarHeight + 1, bar->ClientHeight()));
    p.toolbar->Arrange(0);
    ui::Control* page = tab->NavigationPage();
    const int w = page->ClientWidth(), h = page->ClientHeight();
    p.main->SetBounds(0, 0, w, h);
    // A page without height decides nothing: topHeight stays negative, and the asked height is
    // still applied at the first real size.
    if (h <= 0) return;
    if (p.topHeight < 0) p.topHeight = TopPanelHeight(p.asked, h);
    // The fitted value is stored, so the next resize starts from it and not from the height first
    // asked for.
    p.topHeight = std::max(0, ShrunkTopHeight(p.topHeight, h));
    p.top->SetBounds(0, 0, w, p.topHeight);
    // With a page 300 high and topHeight 120, the bottom panel starts at 120 and is 180 high; its
    // tree starts at 4, below the bar, and gets 176.
    p.bottom->SetBounds(0, p.topHeight, w, std::max(0, h - p.topHeight));
    p.split->SetBounds(0, 0, w, kSplitHeight);
    if (TmvcContextTree* t = trees_[size_t(kind * 2)].get()) t->Tree().SetBounds(0, 0, w, p.topHeight);
    if (TmvcContextTree* t = trees_[size_t(kind * 2 + 1)].get())
        t->Tree().SetBounds(0, kSplitHeight, w, std::max(0, h - p.topHeight - kSplitHeight));
}

std::string TDebugViewPanes::GetCaption() const {
    return sourceFile_.empty() ? "Debugging" : "Debugging: " + FileNameOf(sourceFile_);
}

// Reached through the context's Activate, whether the user picked the tab or ActivateTab fired it.
// It makes the tab current, shows the shared source there and updates the title.
void TDebugViewPanes::TabActivated(int kind) {
    current_ = kind;
    TDebugProcess* p = view_.Process();
    // While busy_ is set the activation comes from ActivateTab, and then the process and thread
    // view are left as they are.
    if (!busy_) {
        p->Global().SetCurrentProcess(p, p->StartupInfo().browser);
        p->ShowThreadView(view_.ThreadId());
    }
    // Both tabs show the same source; not while the end of the run is handled.
    if (source_ && !p->IsTerminating())
        if (browser::TBrowserTab* t = tabs_[size_t(kind)]) {
            const std::string path = ToNativePath(sourceFile_);
            t->ShowNode(source_, source_->isReadOnly() || ants::TDirectoryManager::IsBracketPath(path), false, false);
            // At the line shown last (the other tab's pane may have shown it).
            if (views::TStockEditor* e = EditorOf(t); e && e->Editor() && sourceLine_ > 0) {
                e->ShowLine(sourceLine_);
                e->Editor()->UpdateScreen(false);
            }
        }
    if (contexts_[size_t(kind)]) contexts_[size_t(kind)]->UpdateTitle();
}

// Brings the tab used last to the front if another one is current. FireActivate leads back into
// TabActivated, and busy_ tells that method the switch came from the program.
void TDebugViewPanes::ActivateTab() {
    if (!form_) return;
    busy_ = true;
    browser::TBrowserTab* want = tabs_[size_t(current_)];
    if (want && form_->Intf().GetCurrentTab() != want) want->FireActivate();
    // The browser's status line names the program it runs or debugs.
    TDebugProcess* p = view_.Process();
    // During a compile the status line is left alone.
    if (IDebugBrowser* b = view_.Browser(); b && !p->Global().Host().IsCompiling())
        b->ShowStatus(p->Global().GetProcessName(p));
    busy_ = false;
}

void TDebugViewPanes::BringToFront() {
    if (!form_) return;
    form_->Show();
    // The cast selects the Activate of ui::Form by its static type.
    static_cast<ui::Form*>(form_)->Activate();
}

// Shows a file in the current debug tab and returns its node, or null when the window is gone, the
// name is empty, the tab did not become current, the file has no node or there is no editor. The
// node is kept in source_, so the other tab can show it too.
ants::TAnt* TDebugViewPanes::ShowSource(const std::string& file, int line, bool moveCaret) {
    if (!form_ || file.empty()) return nullptr;
    ui::BusyCursor busy;
    ActivateTab();
    browser::TBrowserTab* tab = tabs_[size_t(current_)];
    // The switch may not have taken effect; the source must not be put into a tab that is not the
    // current one.
    if (!tab || form_->Intf().GetCurrentTab() != tab) return nullptr;
    ants::TAntHill* hill = ants::TAntHill::Instance();
    // A name that differs only in case from the file already shown reuses its node, which saves
    // the lookup on each step within one file.
    if (!SameNameNoCase(file, sourceFile_) || !source_) {
        TAnt* node = hill ? hill->Factory().GetFileAnt(file) : nullptr;
        if (!node) {
            if (browser::BrowserHost().showError) browser::BrowserHost().showError("Source " + file + " not found.");
            return nullptr;
        }
        // The new node is counted before the old one is released, so the count cannot touch zero
        // in between if both are the same node.
        node->IncUsage();
        if (source_) source_->DecUsage();
        source_ = node;
        sourceFile_ = file;
    }
    // Archive entries and read-only files must not be edited; an ordinary file stays writable.
    const bool readOnly = source_->isReadOnly() || ants::TDirectoryManager::IsBracketPath(ToNativePath(file));
    tab->ShowNode(source_, readOnly, false, false);
    views::TStockEditor* e = EditorOf(tab);
    if (!e || !e->Editor()) return nullptr;
    // A line of 0 or less opens the file without moving to a position, and sourceLine_ is not
    // changed.
    if (line > 0) {
        sourceLine_ = line;
        if (moveCaret)
            e->Editor()->GotoPos(line, 1, 0);
        else
            e->ShowLine(line);
        e->Editor()->UpdateScreen(false);
    }
    if (contexts_[size_t(current_)]) contexts_[size_t(current_)]->UpdateTitle();
    return source_;
}

std::string TDebugViewPanes::GetWordAtCaret() {
    views::TStockEditor* e = form_ ? EditorOf(tabs_[size_t(current_)]) : nullptr;
    if (!e) return {};
    const int line = e->GetCaretLine();
    // A caret line of 0 or less means there is no line to read, and the answer is empty.
    return line > 0 ? WordAt(e->GetLineText(line), e->GetCaretColumn()) : std::string();
}

// Brings each tree up to date after a stop or a change of state. The stopped flag, thread and
// frame are set before Rebuild, so that the rebuild works from the new values.
void TDebugViewPanes::Refresh() {
    ui::BusyCursor busy;  // the trees read the stop from the back end
    TDebugProcess* p = view_.Process();
    const bool stopped = p->IsStopped();
    for (auto& t : trees_) {
        if (!t) continue;
        t->SetStopped(stopped);
        if (t->GetThreadId() != view_.ThreadId()) t->SetThreadId(view_.ThreadId());
        t->ResetFrame();
        t->Rebuild();
    }
    ActivateTab();
}

// The lighter counterpart of Refresh: it passes on the stopped flag but neither rebuilds the trees
// nor switches tabs.
void TDebugViewPanes::RefreshState() {
    const bool stopped = view_.Process()->IsStopped();
    for (auto& t : trees_)
        if (t) t->SetStopped(stopped);
}

// Copies one tree's options, filters and watches into the process's settings entry with the same
// index. Without an entry or a live tree nothing is written, so a call after DropControls leaves
// the stored values intact.
void TDebugViewPanes::SaveTree(size_t index) {
    const auto& settings = view_.Process()->ContextTreeSettings();
    TContextTreeSettings* s = settings[index].get();
    TmvcContextTree* t = trees_[index].get();
    if (!s || !t) return;
    const uint16_t* f = t->GetFilters();
    s->flags = t->GetOptions();
    s->varTyA = f[0], s->varTyB = f[1], s->varTyC = f[2];
    s->watches = t->GetWatchList();
    s->shown = true;
}

void TDebugViewPanes::SaveTreeSettings() {
    for (size_t i = 0; i < trees_.size(); ++i) SaveTree(i);
}

void TDebugViewPanes::RemoveThreadWatches(int32_t threadId) {
    for (size_t i = 0; i < trees_.size(); ++i) {
        if (!trees_[i]) continue;
        // Saved before the removal, so the stored watches are those the tree had while the
        // thread's were still in it. The next SaveTree replaces them with the shorter list.
        SaveTree(i);
        trees_[i]->RemoveThreadWatches(threadId);
    }
}

// The tree is matched by address to find its settings entry. The project is then marked modified,
// since these settings have changed.
void TDebugViewPanes::TreeSettingsChanged(TmvcContextTree& tree) {
    for (size_t i = 0; i < trees_.size(); ++i)
        if (trees_[i].get() == &tree) SaveTree(i);
    view_.Process()->SetProjectModified(true);
}

void TDebugViewPanes::ShowFrame(int32_t threadId, int32_t frameNumber) {
    TDebugProcess* p = view_.Process();
    // Call positions are asked for only while the process is active and stopped.
    if (!p->IsActive() || !p->IsStopped()) return;
    ITDebugThread* t = p->GetThread(threadId);
    // The frame number may equal the call count: with 3 calls, 3 passes and 4 returns.
    if (!t || t->getCallCount() < frameNumber) return;
    int32_t handle = 0;
    const TDebugCodePos pos = t->getCallPos(frameNumber, nullptr, nullptr, handle);
    const std::string file = ToInternalPath(p->GetSourceName(pos));
    // A frame without a known source file or line leaves the editor as it is. The caret moves to
    // the line, unlike a call that only scrolls it into view.
    if (!file.empty() && pos.line > 0) ShowSource(file, pos.line, true);
}

void TDebugViewPanes::SelectThread(int32_t threadId) {
    // The view changes first, because ShowStopLocation and any later Refresh take the thread from
    // it.
    view_.SetThread(threadId);
    for (auto& t : trees_)
        if (t) t->SetThreadId(threadId);
    RefreshState();
    view_.ShowStopLocation();
}

// Picks the trees that show data but neither threads nor frames. The pointers are borrowed and
// hold until DropControls destroys the trees.
std::vector<TmvcContextTree*> TDebugViewPanes::FrameTrees() {
    std::vector<TmvcContextTree*> out;
    for (auto& t : trees_)
        if (t && (t->GetOptions() & kCtShowData) && !(t->GetOptions() & (kCtShowThreads | kCtShowFrames)))
            out.push_back(t.get());
    return out;
}

// The expression goes to the first watch tree in index order and to no other; without one it is
// dropped. The tree is rebuilt to show it, then its settings are saved and the project marked
// modified.
void TDebugViewPanes::AddWatch(const std::string& expression) {
    for (auto& t : trees_)
        if (t && t->IsWatchTree()) {
            t->AddWatch(expression);
            t->Rebuild();
            TreeSettingsChanged(*t);
            return;
        }
}

void TDebugViewPanes::Inspect(const std::string& expression, int32_t threadId, TcmgrVar* variable) {
    windows_.OpenInspector(view_.Process(), threadId, expression, variable);
}

void TDebugViewPanes::RefreshAll() { windows_.RefreshProcess(view_.Process()); }

}  // namespace ide::debugger
