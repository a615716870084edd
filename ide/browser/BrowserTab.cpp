#include "ide/browser/BrowserTab.h"

#include "ide/browser/AntTreeNode.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditBuffer.h"
#include "ui/Menus.h"

namespace ide::browser {

using namespace ide::editor;

// ---- the source editor ---------------------------------------------------------------

namespace {
void EditHandlers(const void* owner, const TEditCommandHandlers* handlers) {
    if (BrowserHost().editHandlers) BrowserHost().editHandlers(owner, handlers);
}
}  // namespace

TEditorViewer::TEditorViewer(TAnt* node, ui::Control* parent, const std::string& fileName, IEditStatusBar* bar)
    : TViewer(node) {
    buffer_ = FindEditBuffer(fileName);
    if (!buffer_) {
        owned_ = std::make_unique<TEditBuffer>(nullptr, true, "", fileName);
        buffer_ = owned_.get();
    }
    control_ = std::make_unique<TEditControl>(parent);
    status_.SetBar(bar);
    control_->SetStatus(&status_);
    view_ = std::make_unique<TEditView>(buffer_);
    control_->SetView(view_.get());
    handlers_ = EditCommandHandlers(*control_);
    // The editor that takes the focus takes the Edit and Search actions too.
    control_->OnEnter = [this](ui::Control&) { EditHandlers(this, &handlers_); };
    node->IncUsage();
    node->AddViewer();
}

TEditorViewer::~TEditorViewer() {
    EditHandlers(this, nullptr);
    control_->SetView(nullptr);
    status_.SetBar(nullptr);
    view_.reset();
    control_.reset();
    owned_.reset();
    Node()->RemoveViewer();
    Node()->DecUsage();
}

void TEditorViewer::SetReadOnly(bool readOnly) {
    buffer_->KernelState().readOnly = (readOnly || buffer_->ReadOnlyOnDisk()) ? 1 : 0;
    control_->UpdateStatus();
}

bool TEditorViewer::ReadOnly() const { return buffer_->KernelState().readOnly > 0; }

void TEditorViewer::Activate(bool focus) {
    EditHandlers(this, &handlers_);
    control_->Show();
    control_->UpdateScreen(true);
    if (focus) control_->SetFocus();
}

bool TEditorViewer::Modified() const { return (buffer_->KernelState().stateWord & EK_STATE_MODIFIED) != 0; }

bool TEditorViewer::Save(std::string& error) {
    try {
        buffer_->Save();
        control_->UpdateScreen(false);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// ---- the tab -----------------------------------------------------------------------------

TBrowserTab::TBrowserTab(TBrowseForm* form, uint8_t kind, int imageIndex, std::string name)
    : form_(form), name_(std::move(name)), imageIndex_(imageIndex), kind_(kind) {}

TBrowserTab::~TBrowserTab() {
    current_ = nullptr;
    viewers_.clear();
    context_.Reset();
}

void TBrowserTab::Setup(ui::Control* browseToolbar, ui::Control* navigation, ui::Control* content,
                        ui::Control* viewToolbar) {
    browseToolbar_ = browseToolbar;
    navigation_ = navigation;
    contentPage_ = content;
    viewToolbar_ = viewToolbar;
    panel_ = std::make_unique<ui::Control>(contentPage_);
    ui::SetResizeHandler(*contentPage_, [this] { LayoutPanel(); });
    LayoutPanel();
    paneReady_ = true;
}

void TBrowserTab::LayoutPanel() {
    if (!panel_) return;
    panel_->SetBounds(0, 0, contentPage_->ClientWidth(), contentPage_->ClientHeight());
    for (auto& [node, v] : viewers_) v->Control().SetBounds(0, 0, panel_->ClientWidth(), panel_->ClientHeight());
}

void TBrowserTab::SetName(const std::string& name) {
    name_ = name;
    if (onNameChanged) onNameChanged(index_, name_);
}

bool TBrowserTab::IsCurrent() const {
    return context_ && form_->Intf().IsCurrentContext(context_.Get()) && paneReady_;
}

void TBrowserTab::ActivateViewer() {
    if (!paneReady_) return;
    if (current_)
        current_->Activate(false);
    else
        EditHandlers(nullptr, nullptr);  // nothing here takes Edit or Search commands
}

void TBrowserTab::ActivateViewerIfCurrent(bool focus) {
    if (IsCurrent() && current_) current_->Activate(focus);
}

void TBrowserTab::PrintView() {
    // The source editor does not print yet; other viewers have nothing to print.
}

TViewer* TBrowserTab::ViewerOf(TAnt* node) const {
    auto it = viewers_.find(node);
    return it == viewers_.end() ? nullptr : it->second.get();
}

TEditorViewer* TBrowserTab::Editor() const { return dynamic_cast<TEditorViewer*>(current_); }

void TBrowserTab::ShowNode(TAnt* node, bool readOnly, bool focus, bool findOnly) {
    if (!IsCurrent()) return;
    // The viewer shown next installs its own handlers.
    EditHandlers(nullptr, nullptr);
    if (!node) {
        if (current_) current_->Control().Hide();
        current_ = nullptr;
        return;
    }
    TViewer* v = ViewerOf(node);
    if (!v && !findOnly) {
        std::string file = NodeFilePath(node);
        if (!file.empty()) {
            try {
                auto made = std::make_unique<TEditorViewer>(node, panel_.get(), file, form_);
                v = made.get();
                viewers_[node] = std::move(made);
                form_->Intf().AddViewerNodeToOpened(node);
            } catch (const std::exception& e) {
                if (BrowserHost().showError) BrowserHost().showError(e.what());
            }
        }
    }
    if (current_ && current_ != v) current_->Control().Hide();
    current_ = v;
    if (!v) return;
    fixedReadOnly_[node] = readOnly;
    bool compiling = BrowserHost().isCompiling && BrowserHost().isCompiling();
    v->SetReadOnly(readOnly || compiling);
    v->Control().SetBounds(0, 0, panel_->ClientWidth(), panel_->ClientHeight());
    v->Activate(focus);
}

void TBrowserTab::RefreshReadOnly() {
    bool compiling = BrowserHost().isCompiling && BrowserHost().isCompiling();
    for (auto& [node, v] : viewers_) v->SetReadOnly(fixedReadOnly_[node] || compiling);
}

bool TBrowserTab::HighlightEditorLine(int kind, int line, int column) {
    TEditorViewer* e = Editor();
    if (!e || !e->Editor().View()) return false;
    if (kind == 1) {
        e->Editor().ReleaseSource();
        ide::editor::SetCurrentSourceMessage(e->Buffer(), line);
        e->Editor().GotoPos(line, column, 128);
    } else if (kind == 2) {
        e->Editor().GotoPos(line, column, 0);
    }
    e->Editor().UpdateScreen(false);
    return true;
}

bool TBrowserTab::SetEditorText(const std::string& text) {
    TEditorViewer* e = Editor();
    if (!e || !e->Editor().View() || e->Editor().CaretlessMode() != 0) return false;
    e->Editor().SelectAll();
    e->Editor().DeleteMarkedBlock();
    e->Editor().InsertText(text);
    e->Buffer()->KernelState().stateWord &= static_cast<uint16_t>(~EK_STATE_MODIFIED);
    e->Editor().UpdateScreen(true);
    return true;
}

void TBrowserTab::DropNode(TAnt* node) {
    auto it = viewers_.find(node);
    if (it == viewers_.end()) return;
    if (current_ == it->second.get()) current_ = nullptr;
    viewers_.erase(it);
}

void TBrowserTab::DropOnTab(const TDragSource& source) {
    if (context_) context_->DropOnTab(this, source);
}

void TBrowserTab::DragOver(const TDragSource& source, int state, bool& accept) {
    if (context_) context_->DragOver(this, source, state, accept);
}

}  // namespace ide::browser
