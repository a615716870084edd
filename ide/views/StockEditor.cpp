/*
 * Puts source text on screen in a pane and routes caret, print and menu commands to it.
 * TStockEditor keeps a raw pointer to the buffer and owns a view on it; show lends that view to
 * the pane's TStockMasterEditor, whose control displays it, and hide, SetBuffer or destruction
 * ends the loan. SetBuffer must come before the first show, which throws without a view. Position
 * queries pass to the master and give 0, 1 or an empty string when there is none.
 * TStockMasterEmpty and TStockEmpty show a bare panel instead. Both masters enter their control in
 * one pane map, through which FitPane resizes them.
 */
#include "ide/views/StockEditor.h"

#include <algorithm>
#include <map>

#include "ide/ants/AntHill.h"
#include "ide/ants/WorkerActions.h"
#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/common/printing/PrintSes.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditorOptions.h"
#include "ide/views/PaneControls.h"
#include "ide/views/ViewerServices.h"
#include "ui/Application.h"

namespace ide::views {

using namespace ide::editor;

namespace {
ants::TAntViewList& List() { return ants::TAntHill::Instance()->ViewList(); }
// A multimap, because several masters can place a control in the same pane. It is built on the
// first call, so it does not depend on the order in which static objects are set up. The pointers
// are not owned: a master must remove its pair before its control is destroyed.
std::multimap<ui::Control*, ui::Control*>& PaneMap() {
    static std::multimap<ui::Control*, ui::Control*> m;
    return m;
}
}  // namespace

void AddPaneControl(ui::Control* pane, ui::Control* control) {
    PaneMap().emplace(pane, control);
    // Sized at once, so a control added after the pane's last resize already fills it when first
    // shown.
    control->SetBounds(0, 0, pane->ClientWidth(), pane->ClientHeight());
}

void RemovePaneControl(ui::Control* pane, ui::Control* control) {
    auto [a, b] = PaneMap().equal_range(pane);
    for (auto it = a; it != b; ++it)
        if (it->second == control) {
            // Erasing invalidates the iterator, so the loop has to end here. One call removes one
            // pair at most, and an unknown pair leaves the map unchanged.
            PaneMap().erase(it);
            return;
        }
}

// Hidden controls are resized as well, so switching masters needs no extra layout. A pane with no
// entries gives an empty range and nothing happens.
void FitPane(ui::Control* pane) {
    auto [a, b] = PaneMap().equal_range(pane);
    for (auto it = a; it != b; ++it) it->second->SetBounds(0, 0, pane->ClientWidth(), pane->ClientHeight());
}

int TPaneEditStatus::TextWidth(const std::string& text) { return ui::TextWidth(ui::Font{}, text); }

// ---- the editor master ------------------------------------------------------------------

TStockMasterEditor::TStockMasterEditor(TPaneControl* pane) : TAntMasterViewer("IDE_Editor", pane) {
    control_ = std::make_unique<TEditControl>(pane);
    control_->Hide();
    // Status text passes from the control to editStatus_, then to bar_, which finds the panels
    // through the address of statusRef_. Changing statusRef_ alone therefore redirects the text,
    // with nothing to reconnect.
    editStatus_.SetBar(&bar_);
    control_->SetStatus(&editStatus_);
    // The editor that takes the focus takes the Edit and Search commands.
    control_->OnEnter = [this](ui::Control&) { InstallHandlers(); };
    AddPaneControl(pane, control_.get());
}

TStockMasterEditor::~TStockMasterEditor() {
    // The pair leaves the map while control_ still exists, since FitPane would otherwise reach a
    // dead control. The view belongs to a TStockEditor, so it is only unhooked here.
    RemovePaneControl(GetPaneControl(), control_.get());
    control_->SetView(nullptr);
    editStatus_.SetBar(nullptr);
}

void TStockMasterEditor::Fit() { FitPane(GetPaneControl()); }

void TStockMasterEditor::show() {
    TAntMasterViewer::show();
    // bar_ sees statusRef_ and not status_, so the copy must be renewed before UpdateScreen writes
    // any status text. If status_ is null, bar_ drops the text.
    statusRef_ = status_;
    if (ViewerServices().showCompilerMessagePage) ViewerServices().showCompilerMessagePage();
    if (toolbar_) toolbar_->SetVisible(false);
    Fit();
    control_->Show();
    control_->UpdateScreen(true);
    if (status_) status_->SetVisible(true);
}

void TStockMasterEditor::hide() {
    TAntMasterViewer::hide();
    // Only the control lets go of the view. The viewer still owns it, and its next show attaches
    // the same view again.
    control_->SetView(nullptr);
    control_->Hide();
}

// Fills one handler table, mostly from the control's own commands, and installs it for both
// editing and searching. The list is shared by the whole program, so this runs again whenever the
// control takes the focus or the master is activated.
void TStockMasterEditor::InstallHandlers() {
    TEditCommandHandlers h = EditCommandHandlers(*control_);
    ants::TViewCommandHandlers v;
    v.undo = h.undo;
    v.redo = h.redo;
    v.cut = h.cut;
    v.copy = h.copy;
    v.paste = h.paste;
    v.clear = h.clear;
    v.selectAll = [this] {
        control_->SetFocus();
        ShowLine(1);
        control_->SelectAll();
        control_->UpdateScreen(false);
        control_->SetFocus();
    };
    v.find = h.find;
    v.replace = h.replace;
    v.searchAgain = h.searchAgain;
    v.incremental = h.incremental;
    v.goToLine = h.goToLine;
    // Abilities are read when the handler is called and not when it is installed, so the answer
    // follows the control's current state.
    v.abilities = [c = control_.get()](bool& undo, bool& redo, bool& block, bool& paste) {
        const auto& a = c->Abilities();
        undo = a.undo;
        redo = a.redo;
        block = a.block;
        paste = a.paste;
    };
    List().SetEditHandlers(v);
    List().SetSearchHandlers(v);
}

void TStockMasterEditor::activate(bool focus) {
    InstallHandlers();
    if (focus) control_->SetFocus();
}

void TStockMasterEditor::print() {
    TEditView* view = control_->View();
    // Caption and text both come from the attached view, so without one there is nothing to print
    // and no dialog appears.
    if (!view) return;
    printing::TPrintSelDlg dlg;
    printing::TPrintOptions options;  // syntax print and wrap on, the rest off, each time
    options.Header = false;
    options.LineNumbers = false;
    options.SyntaxPrint = true;
    options.Color = false;
    options.WrapLines = true;
    options.LeftMargin = 0;
    bool hasBlock = control_->BlockBegin() != 0;
    std::string caption = view->Buffer()->FileName();
    dlg.LoadOptions(options, caption, hasBlock);
    if (!dlg.Execute()) return;
    bool selection = dlg.SaveOptions(options);
    if (ViewerServices().saveOptions) ViewerServices().saveOptions();
    printing::TPrintSession session;
    // The editor options may be unset; printing then uses Monospace at size 10.
    TEditorOptions* o = Binding().editorOptions;
    std::string font = o ? o->GetFont().Name() : std::string("Monospace");
    int size = o ? o->GetFont().Size() : 10;
    ui::SetBusyCursor(true);
    try {
        session.Print(view, caption, options, selection, font, size);
    } catch (...) {
        // The busy cursor is reset on this path too, or a failed print would leave it on. The
        // exception still goes to the caller.
        ui::SetBusyCursor(false);
        throw;
    }
    ui::SetBusyCursor(false);
}

std::unique_ptr<TEditView> TStockMasterEditor::CreateView(TEditBuffer* buffer) {
    if (!buffer) return nullptr;
    return std::make_unique<TEditView>(buffer);
}

void TStockMasterEditor::AttachView(TEditView* view) {
    statusRef_ = status_;
    if (control_->View() != view) control_->SetView(view);
}

// Acts only if this view is the one in the control. Viewers of a pane share that control, so
// destroying a hidden viewer must not blank the text of the one on screen.
void TStockMasterEditor::DetachView(TEditView* view) {
    if (view && control_->View() == view) AttachView(nullptr);
}

void TStockMasterEditor::SetReadOnly(bool readOnly) {
    TEditBuffer* b = control_->Buffer();
    if (!b) return;
    bool compiling = ViewerServices().isCompiling && ViewerServices().isCompiling();
    // Any one of the three reasons is enough: a call with false during a compile still stores 1.
    // The flag lives in the buffer, not in the view or the control.
    b->KernelState().readOnly = (readOnly || compiling || b->ReadOnlyOnDisk()) ? 1 : 0;
    control_->UpdateStatus();
}

int TStockMasterEditor::GetCaretLine() const { return control_->CaretY(); }
int TStockMasterEditor::GetCaretColumn() const { return control_->CaretX(); }

// Adding half a cell rounds to the nearest cell boundary. With 8 pixel cells, text origin 0 and
// left column 1, x = 20 gives (20 + 4) / 8 = 3, plus 1 is column 4, while x = 19 gives column 3.
// The result is kept within 1 to 1025, and a cell width of 0 counts as 1.
int TStockMasterEditor::PixelToColumn(int x) const {
    int w = std::max(1, control_->CellWidth());
    int c = (x + w / 2 - control_->TextOrigin()) / w + control_->LeftColumn() + 1 - 1;
    return std::clamp(c, 1, 1025);
}

int TStockMasterEditor::PixelToLine(int y) const {
    return y / std::max(1, control_->CellHeight()) + control_->TopLine();
}

std::string TStockMasterEditor::GetLineText(int line) {
    if (!control_->View()) return "";
    return control_->GetLine(line);
}

void TStockMasterEditor::ShowLine(int line) {
    control_->Show();
    control_->SetFocus();
    control_->GotoPos(std::max(1, line), 1, 0);
    control_->UpdateScreen(false);
}

// Looks from start downwards for the first line with an opening brace and puts the caret on the
// line after it, one block indent deeper. The search is plain text, so a brace in a comment or
// string counts too.
void TStockMasterEditor::ShowBody(int start) {
    start = std::max(1, start);
    control_->SetFocus();
    int32_t count = control_->LineCount();
    TEditorOptions* o = Binding().editorOptions;
    int indent = o ? o->blockIndent : 2;
    bool moved = false;
    for (int32_t line = start; line <= count; ++line) {
        std::string text = control_->GetLine(line);
        if (text.find('{') == std::string::npos) continue;
        size_t j = text.find_first_not_of(' ');
        // For a line indented by 2 spaces and a block indent of 2, the column is 2 + 2 + 1 = 5.
        // Only spaces are counted as indentation.
        int column = indent + static_cast<int>(j == std::string::npos ? 0 : j) + 1;
        control_->GotoPos(line + 1, column, 0);
        moved = true;
        break;
    }
    // With no brace from start to the last line, the caret goes to the start line itself.
    if (!moved) control_->GotoPos(start, 1, 0);
    control_->UpdateScreen(false);
}

void TStockMasterEditor::LocateLine(TEditBuffer* buffer, int line) {
    line = std::max(1, line);
    control_->ReleaseSource();
    control_->GotoPos(line, 1, 196);  // centred (128), without the focus (64)
    SetCurrentSourceLocated(buffer, line);
    control_->UpdateScreen(false);
}

void TStockMasterEditor::Repaint() { control_->UpdateScreen(true); }

// ---- the editor viewer ------------------------------------------------------------------

TStockEditor::TStockEditor(TAnt* node, TPaneControl* pane) : TAntViewer(node, pane) { FirstShowDone = false; }

// The order matters: the control gives up the view and the callback that captures this viewer is
// cleared before the view is destroyed.
TStockEditor::~TStockEditor() {
    if (auto* m = EditorMaster()) m->DetachView(editView_.get());
    if (editView_) editView_->OnModified = nullptr;
    editView_.reset();
}

// The cast is unchecked, so the master set on this viewer must be a TStockMasterEditor, as
// createMasterViewer makes it.
TStockMasterEditor* TStockEditor::EditorMaster() const { return static_cast<TStockMasterEditor*>(Master()); }

TAntMasterViewer* TStockEditor::createMasterViewer() {
    auto* m = new TStockMasterEditor(GetPaneControl());
    setMaster(m);
    return m;
}

// The old view is tied to the old buffer, so it is detached and destroyed. Nothing is redrawn
// here; the next show creates a view on the new buffer.
void TStockEditor::SetBuffer(TEditBuffer* buffer) {
    if (auto* m = EditorMaster()) m->DetachView(editView_.get());
    buffer_ = buffer;
    editView_.reset();
}

void TStockEditor::show() {
    TAntViewer::show();
    TStockMasterEditor* m = EditorMaster();
    // The view is created on the first show and then reused. CreateView returns null for a null
    // buffer, which leads to the exception below.
    if (!editView_ && m) editView_ = m->CreateView(buffer_);
    if (!editView_) throw ants::EAntError("TStockEditor.Show FeditViewer is null");
    // An embedded viewer leaves the callback alone, because the viewer that contains it sets its
    // own. For the same reason it does not touch tabs, status or toolbar.
    if (!Embedded) editView_->OnModified = [this] { ViewChanged(); };
    m->AttachView(editView_.get());
    if (!Embedded) {
        SetTabs(&tabTexts_, 0);
        if (status_) {
            status_->ClearPanels();
            status_->SetVisible(true);
        }
        if (tabs_) tabs_->SetVisible(true);
        if (toolbar_) toolbar_->SetVisible(false);
    }
    m->show();
}

void TStockEditor::hide() {
    TAntViewer::hide();
    if (auto* m = EditorMaster()) m->hide();
    if (!Embedded && editView_) editView_->OnModified = [this] { ViewChanged(); };
}

void TStockEditor::activate(bool takeFocus, bool flag) {
    TAntViewer::activate(takeFocus, flag);
    if (auto* m = EditorMaster()) m->activate(takeFocus);
    GetAnt()->Hill()->BreakPoints().SourceChanged(GetAnt());
    // An editor of the file is active again: research paused by another viewer resumes.
    if (ants::ICompletionEngine* engine = ants::CompletionEngine()) engine->EditorActivated(GetAnt());
}

void TStockEditor::focus() {
    if (auto* e = Editor()) e->SetFocus();
}

void TStockEditor::print() {
    if (auto* m = EditorMaster()) m->print();
}

void TStockEditor::setReadOnly(bool readOnly) {
    if (buffer_) {
        bool compiling = ViewerServices().isCompiling && ViewerServices().isCompiling();
        buffer_->KernelState().readOnly = (readOnly || compiling || buffer_->ReadOnlyOnDisk()) ? 1 : 0;
    }
    if (auto* e = Editor()) e->UpdateStatus();
}

// Changes are ignored while the text file node suppresses them. Otherwise onViewChanged, if set,
// replaces the show events; they are never both run.
void TStockEditor::ViewChanged() {
    if (auto* text = dynamic_cast<ants::TAnt_TextFile*>(GetAnt()); text && text->SaveSuppression() != 0) return;
    if (onViewChanged) {
        onViewChanged();
        return;
    }
    FireShowEvents();
}

// True while the text file node is sending notifications. ShowLine, ShowBody and ShowElementLine
// then do nothing, so a listener cannot move the caret through them; LocateLine does not check
// this.
bool TStockEditor::Guarded() const {
    auto* text = dynamic_cast<ants::TAnt_TextFile*>(GetAnt());
    return text && text->Notifying();
}

void TStockEditor::ShowLine(int line) {
    if (Guarded() || !EditorMaster()) return;
    if (buffer_) buffer_->ClearHighlight(false);
    EditorMaster()->ShowLine(line);
}

void TStockEditor::ShowBody(int line) {
    if (Guarded() || !EditorMaster()) return;
    if (buffer_) buffer_->ClearHighlight(false);
    EditorMaster()->ShowBody(line);
}

// Differs from LocateLine in clearing only the located line, where LocateLine calls
// ClearHighlight, and in being blocked by Guarded.
void TStockEditor::ShowElementLine(int line) {
    if (Guarded() || !EditorMaster()) return;
    if (buffer_) buffer_->ClearLocatedLine();
    EditorMaster()->LocateLine(buffer_, line);
}

void TStockEditor::LocateLine(int line) {
    if (!buffer_ || !EditorMaster()) return;
    buffer_->ClearHighlight(false);
    EditorMaster()->LocateLine(buffer_, line);
}

void TStockEditor::Repaint() {
    if (auto* m = EditorMaster()) m->Repaint();
}

int TStockEditor::GetCaretLine() { return EditorMaster() ? EditorMaster()->GetCaretLine() : 0; }
int TStockEditor::GetCaretColumn() { return EditorMaster() ? EditorMaster()->GetCaretColumn() : 0; }
int TStockEditor::PixelToColumn(int x) { return EditorMaster() ? EditorMaster()->PixelToColumn(x) : 1; }
int TStockEditor::PixelToLine(int y) { return EditorMaster() ? EditorMaster()->PixelToLine(y) : 1; }
std::string TStockEditor::GetLineText(int line) { return EditorMaster() ? EditorMaster()->GetLineText(line) : ""; }

TEditControl* TStockEditor::Editor() { return EditorMaster() ? &EditorMaster()->Editor() : nullptr; }

bool TStockEditor::Modified() const {
    return buffer_ && (buffer_->KernelState().stateWord & EK_STATE_MODIFIED) != 0;
}

bool TStockEditor::ReadOnly() const { return buffer_ && buffer_->KernelState().readOnly > 0; }

void TStockEditor::Save() {
    if (!buffer_) return;
    buffer_->Save();
    if (auto* e = Editor()) e->UpdateScreen(false);
}

// ---- the empty viewer -------------------------------------------------------------------

TStockMasterEmpty::TStockMasterEmpty(TPaneControl* pane) : TAntMasterViewer("IDE_Empty", pane) {
    panel_ = std::make_unique<ui::Control>(pane);
    panel_->Hide();
    AddPaneControl(pane, panel_.get());
}

TStockMasterEmpty::~TStockMasterEmpty() { RemovePaneControl(GetPaneControl(), panel_.get()); }

void TStockMasterEmpty::show() {
    TAntMasterViewer::show();
    FitPane(GetPaneControl());
    panel_->Show();
    List().ResetActionHandlers();  // no Edit or Search command acts on an empty view
}

void TStockMasterEmpty::hide() {
    TAntMasterViewer::hide();
    panel_->Hide();
}

// Repeated on activation, since another view may have installed its handlers after this one was
// shown.
void TStockMasterEmpty::activate(bool) { List().ResetActionHandlers(); }

TAntMasterViewer* TStockEmpty::createMasterViewer() {
    auto* m = new TStockMasterEmpty(GetPaneControl());
    setMaster(m);
    return m;
}

void TStockEmpty::show() {
    TAntViewer::show();
    // The empty viewer has no tab texts, so null is passed in place of a list.
    SetTabs(nullptr, 0);
    if (status_) {
        status_->ClearPanels();
        status_->SetVisible(true);
    }
    if (tabs_) tabs_->SetVisible(true);
    if (toolbar_) toolbar_->SetVisible(false);
    if (Master()) Master()->show();
}

void TStockEmpty::hide() {
    TAntViewer::hide();
    if (Master()) Master()->hide();
}

void TStockEmpty::activate(bool takeFocus, bool flag) {
    TAntViewer::activate(takeFocus, flag);
    if (Master()) Master()->activate(takeFocus);
}

}  // namespace ide::views
