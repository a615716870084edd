/*
 * Ties one content panel to the ant hill's shared view list and works the viewers that list shows
 * in it. Setup registers the panel and has to come first: until it ends, IsCurrent answers false
 * and ShowNode returns at once. ShowNode then gets a viewer from the list, and the editor methods
 * reach its text through Editor. The tab strip and status panels belong to the form, so a tab
 * writes to them only while it is current.
 */
#include "ide/browser/BrowserTab.h"

#include "ide/ants/AntHill.h"
#include "ide/browser/AntTreeNode.h"
#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditBuffer.h"
#include "ide/views/PaneControls.h"
#include "ide/views/StockTwin.h"
#include "ide/views/ViewerServices.h"
#include "ui/Menus.h"

namespace ide::browser {

using namespace ide::editor;

namespace {
// Does nothing when the host has set no hook. A null handlers pointer withdraws the Edit and
// Search commands.
void EditHandlers(const void* owner, const TEditCommandHandlers* handlers) {
    if (BrowserHost().editHandlers) BrowserHost().editHandlers(owner, handlers);
}

// Null when there is no hill. It is looked up on each call and not stored, so a tab holds no
// pointer to a list that may be gone.
ants::TAntViewList* List() {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    return hill ? &hill->ViewList() : nullptr;
}

// The view list's handlers become the main window's Edit and Search actions.
void HandlersChanged(const ants::TViewCommandHandlers& v) {
    // A set without any command withdraws the host's handlers instead of installing empty ones.
    // One command, such as find alone, is enough to pass the set on; abilities is not tested,
    // since it only reports state.
    if (!v.undo && !v.redo && !v.cut && !v.copy && !v.paste && !v.clear && !v.selectAll && !v.find && !v.replace &&
        !v.searchAgain && !v.incremental && !v.goToLine) {
        EditHandlers(nullptr, nullptr);
        return;
    }
    TEditCommandHandlers h;
    h.undo = v.undo;
    h.redo = v.redo;
    h.cut = v.cut;
    h.copy = v.copy;
    h.paste = v.paste;
    h.clear = v.clear;
    h.selectAll = v.selectAll;
    h.find = v.find;
    h.replace = v.replace;
    h.searchAgain = v.searchAgain;
    h.incremental = v.incremental;
    h.goToLine = v.goToLine;
    // Copied into the lambda because the host may ask for the abilities after v is gone.
    if (auto abilities = v.abilities)
        h.abilities = [abilities] {
            TEditControl::EditAbilities a;
            abilities(a.undo, a.redo, a.block, a.paste);
            return a;
        };
    // h is a local, so the hook has to copy what it keeps before it returns.
    EditHandlers(nullptr, &h);
}
}  // namespace

// A null viewer gives null, as dynamic_cast passes null through. A twin whose source page is
// hidden gives null too, so Editor's callers never move or change text in a hidden page.
views::TStockEditor* EditorPageOf(TViewer* v) {
    if (auto* e = dynamic_cast<views::TStockEditor*>(v)) return e;
    if (auto* t = dynamic_cast<views::TStockTwinEditorAndHTML*>(v); t && t->SourceShown()) return t->EditorPage();
    return nullptr;
}

namespace {
// Unlike EditorPageOf, this finds a twin's source page even while it is hidden, so changes there
// still count as modified and still get saved.
views::TStockEditor* AnyEditorOf(TViewer* v) {
    if (auto* e = dynamic_cast<views::TStockEditor*>(v)) return e;
    if (auto* t = dynamic_cast<views::TStockTwinEditorAndHTML*>(v)) return t->EditorPage();
    return nullptr;
}
}  // namespace

bool ViewerHasEditor(TViewer* v) { return AnyEditorOf(v) != nullptr; }

bool ViewerModified(TViewer* v) {
    auto* e = AnyEditorOf(v);
    return e && e->Modified();
}

bool ViewerReadOnly(TViewer* v) {
    auto* e = AnyEditorOf(v);
    return e && e->ReadOnly();
}

// A viewer without an editor has nothing to save and counts as success. A failure thrown as
// std::exception becomes false plus its text; error is left untouched on success.
bool SaveViewer(TViewer* v, std::string& error) {
    auto* e = AnyEditorOf(v);
    if (!e) return true;
    try {
        e->Save();
        return true;
    } catch (const std::exception& ex) {
        error = ex.what();
        return false;
    }
}

// ---- the pane's clients ------------------------------------------------------------------

struct TBrowserTab::PaneTabs : ants::IPaneTabs {
    explicit PaneTabs(TBrowserTab* tab) : tab(tab) {}
    TBrowserTab* tab;
    // Asked before the selection moves; it refuses by setting the flag to false.
    std::function<void(int, bool&)> changing;
    // The form's strip shows the current tab's pane only.
    TTabStrip* Strip() { return tab->IsCurrent() ? &tab->form_->TabViewModes() : nullptr; }
    // Each tab keeps its own texts because the form has a single strip. Add, Delete, SetText and
    // Clear change only this copy; the strip follows at the next Select or Adjust.
    std::vector<std::string> texts;
    int selected = -1;
    void Sync() {
        if (TTabStrip* s = Strip()) {
            s->texts = texts;
            s->SetTabIndex(selected);
            // Set again on each sync so that a click on the shared strip reaches the tab now
            // shown. Without a changing handler the move is allowed.
            s->onChanging = [this](int i) {
                bool allow = true;
                if (changing) changing(i, allow);
                if (allow) selected = i;
                return allow;
            };
        }
    }
    void SetVisible(bool) override {}
    int Count() override { return static_cast<int>(texts.size()); }
    void Add(const std::string& t) override { texts.push_back(t); }
    void Delete(int i) override { texts.erase(texts.begin() + i); }
    void SetText(int i, const std::string& t) override { texts[i] = t; }
    void Clear() override {
        texts.clear();
        selected = -1;
    }
    // Sync runs even after a refusal, to put the strip back. With selected at 0, a refused
    // Select(1) leaves selected at 0 and sets the strip to 0.
    void Select(int i) override {
        bool allow = true;
        if (changing) changing(i, allow);
        if (allow) selected = i;
        Sync();
    }
    int Selected() override { return selected; }
    void Adjust() override {
        Sync();
        if (tab->IsCurrent()) tab->form_->Layout();
    }
    void SetChangingHandler(std::function<void(int, bool&)> h) override { changing = std::move(h); }
};

// Text sent while the tab is in the background is dropped, not stored for later.
struct TBrowserTab::PaneStatus : ants::IPaneStatus {
    explicit PaneStatus(TBrowserTab* tab) : tab(tab) {}
    TBrowserTab* tab;
    void SetVisible(bool) override {}
    void SetPanelText(int panel, const std::string& text) override {
        if (tab->IsCurrent()) tab->form_->SetStatusText(panel, text);
    }
};

// ---- the tab -----------------------------------------------------------------------------

TBrowserTab::TBrowserTab(TBrowseForm* form, uint8_t kind, int imageIndex, std::string name)
    : form_(form), name_(std::move(name)), imageIndex_(imageIndex), kind_(kind) {}

// The list was given raw pointers to the panel, its tabs and its status, so the pane is
// unregistered here, before the members are destroyed.
TBrowserTab::~TBrowserTab() {
    if (registered_)
        if (auto* l = List()) l->UnregisterPane(panel_.get());
    registered_ = false;
    context_.Reset();
}

void TBrowserTab::Setup(ui::Control* browseToolbar, ui::Control* navigation, ui::Control* content,
                        ui::Control* viewToolbar) {
    browseToolbar_ = browseToolbar;
    navigation_ = navigation;
    contentPage_ = content;
    viewToolbar_ = viewToolbar;
    panel_ = std::make_unique<ui::Control>(contentPage_);
    paneTabs_ = std::make_unique<PaneTabs>(this);
    paneStatus_ = std::make_unique<PaneStatus>(this);
    views::RegisterStockViewers();
    if (auto* l = List()) {
        // The tabs keep the viewers of what they showed.
        l->RegisterPane(panel_.get(), true, paneStatus_.get(), paneTabs_.get(), nullptr, nullptr);
        // The list has one such slot for all panes; each Setup stores the same free function in
        // it.
        l->OnHandlersChanged = HandlersChanged;
        registered_ = true;
    }
    ui::SetResizeHandler(*contentPage_, [this] { LayoutPanel(); });
    LayoutPanel();
    // Set last, so that calls the list makes back into the pane during registration find IsCurrent
    // false and leave the form alone.
    paneReady_ = true;
}

// Before Setup there is no panel yet, and the call does nothing.
void TBrowserTab::LayoutPanel() {
    if (!panel_) return;
    panel_->SetBounds(0, 0, contentPage_->ClientWidth(), contentPage_->ClientHeight());
    views::FitPane(panel_.get());
}

// The callback gets the index from SetIndex, or -1 if none was set.
void TBrowserTab::SetName(const std::string& name) {
    name_ = name;
    if (onNameChanged) onNameChanged(index_, name_);
}

bool TBrowserTab::IsCurrent() const {
    return context_ && form_->Intf().IsCurrentContext(context_.Get()) && paneReady_;
}

TViewer* TBrowserTab::CurrentViewer() const {
    auto* l = List();
    return registered_ && l ? l->GetCurrentViewer(panel_.get()) : nullptr;
}

// The strip is refreshed first, as it may still show another tab's texts. The viewer is activated
// without taking the focus.
void TBrowserTab::ActivateViewer() {
    if (!paneReady_) return;
    if (paneTabs_) paneTabs_->Adjust();
    if (TViewer* v = CurrentViewer())
        v->activate(false, true);
    else
        EditHandlers(nullptr, nullptr);  // nothing here takes Edit or Search commands
}

void TBrowserTab::ActivateViewerIfCurrent(bool focus) {
    if (!IsCurrent()) return;
    if (TViewer* v = CurrentViewer()) {
        v->activate(focus, true);
        if (focus) v->focus();
    }
}

void TBrowserTab::PrintView() {
    if (TViewer* v = CurrentViewer()) v->print();
}

TViewer* TBrowserTab::ViewerOf(TAnt* node) const {
    auto* l = List();
    return registered_ && l ? l->FindViewer(panel_.get(), node) : nullptr;
}

views::TStockEditor* TBrowserTab::Editor() const { return EditorPageOf(CurrentViewer()); }

void TBrowserTab::ShowNode(TAnt* node, bool readOnly, bool focus, bool findOnly) {
    if (!IsCurrent() || !registered_) return;
    auto* l = List();
    if (!node) {
        // Only the current viewer is put away, so showing its node again can find it with its
        // state.
        l->dropCurrentViewer(panel_.get());  // hidden and kept
        EditHandlers(nullptr, nullptr);
        paneTabs_->Clear();
        paneTabs_->Adjust();
        return;
    }
    // Looked up before ShowAnt, which may create the viewer; afterwards a new one could not be
    // told from an old one.
    bool existed = ViewerOf(node) != nullptr;
    if (!existed && findOnly) return;
    TViewer* v = nullptr;
    try {
        v = l->ShowAnt(node, panel_.get(), focus, false, false);
    } catch (const std::exception& e) {
        if (BrowserHost().showError) BrowserHost().showError(e.what());
        return;
    }
    if (!v) return;
    if (!existed && v->getEditView()) form_->Intf().AddViewerNodeToOpened(node);
    // The caller's wish is stored apart from the compile state. A node shown with false during a
    // compile is read-only for now, and RefreshReadOnly can make it writable afterwards.
    fixedReadOnly_[node] = readOnly;
    bool compiling = BrowserHost().isCompiling && BrowserHost().isCompiling();
    v->setReadOnly(readOnly || compiling);
    LayoutPanel();
    // The browser gives the shown viewer the focus when it was asked to.
    if (focus) {
        v->activate(true, true);
        v->focus();
    }
}

void TBrowserTab::RefreshReadOnly() {
    auto* l = List();
    if (!registered_ || !l) return;
    bool compiling = BrowserHost().isCompiling && BrowserHost().isCompiling();
    for (auto& [node, fixed] : fixedReadOnly_)
        if (TViewer* v = l->FindViewer(panel_.get(), node)) v->setReadOnly(fixed || compiling);
}

// Kind 1 also marks the line as the current message, kind 2 only moves the cursor, and another
// kind just repaints. False means that no editor is showing.
bool TBrowserTab::HighlightEditorLine(int kind, int line, int column) {
    views::TStockEditor* e = Editor();
    TEditControl* c = e ? e->Editor() : nullptr;
    if (!c || !c->View()) return false;
    if (kind == 1) {
        c->ReleaseSource();
        ide::editor::SetCurrentSourceMessage(e->Buffer(), line);
        c->GotoPos(line, column, 128);
    } else if (kind == 2) {
        c->GotoPos(line, column, 0);
    }
    c->UpdateScreen(false);
    return true;
}

bool TBrowserTab::InsertEditorText(const std::string& text) {
    views::TStockEditor* e = Editor();
    TEditControl* c = e ? e->Editor() : nullptr;
    if (!c || !c->View() || e->ReadOnly() || c->CaretlessMode() != 0) return false;
    c->InsertText(text);
    c->UpdateScreen(true);
    return true;
}

bool TBrowserTab::PositionEditor(int kind, int first, int second) {
    // The numbering differs between the two methods: kind 1 here is kind 2 there, a plain move
    // without a mark.
    if (kind == 1) return HighlightEditorLine(2, first, second);
    views::TStockEditor* e = Editor();
    TEditControl* c = e ? e->Editor() : nullptr;
    if (kind != 2 || !c || !c->View() || first < 0) return false;
    c->GotoOffset(first);
    c->UpdateScreen(false);
    return true;
}

bool TBrowserTab::SetEditorText(const std::string& text) {
    views::TStockEditor* e = Editor();
    TEditControl* c = e ? e->Editor() : nullptr;
    if (!c || !c->View() || c->CaretlessMode() != 0) return false;
    c->SelectAll();
    c->DeleteMarkedBlock();
    c->InsertText(text);
    // Cleared after the edits, so that replacing the whole text does not leave the buffer marked
    // as modified. The cast is needed because ~ yields an int.
    e->Buffer()->KernelState().stateWord &= static_cast<uint16_t>(~EK_STATE_MODIFIED);
    c->UpdateScreen(true);
    return true;
}

void TBrowserTab::DropNode(TAnt* node) {
    auto* l = List();
    if (!registered_ || !l) return;
    // Asked before the drop, after which the viewer may no longer exist.
    bool wasCurrent = CurrentViewer() && CurrentViewer()->GetShownAnt() == node;
    l->DropAntFromPane(panel_.get(), node);
    fixedReadOnly_.erase(node);
    if (wasCurrent) {
        paneTabs_->Clear();
        paneTabs_->Adjust();
    }
}

// Without a context the drop is ignored; DragOver likewise leaves accept as the caller set it.
void TBrowserTab::DropOnTab(const TDragSource& source) {
    if (context_) context_->DropOnTab(this, source);
}

void TBrowserTab::DragOver(const TDragSource& source, int state, bool& accept) {
    if (context_) context_->DragOver(this, source, state, accept);
}

}  // namespace ide::browser
