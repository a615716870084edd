#include "ide/debugger/windows/Inspector.h"

#include "ide/debugger/windows/ValueDialogs.h"
#include "ui/AppEvents.h"
#include "ui/Menus.h"

namespace ide::debugger {

TFormInspector::TFormInspector(TContextManager* manager, int32_t threadId, const std::string& expression,
                               TcmgrVar* variable)
    : manager_(manager), threadId_(threadId), title_("Inspector: " + expression) {
    SetCaption(title_);
    SetBounds(160, 160, 420, 360);
    tree_ = std::make_unique<TmvcContextTree>(this, manager, kCtFloatingWatches, threadId);
    tree_->Tree().SetBounds(0, 0, 420, 360);
    ui::SetResizeHandler(*this, [this] { tree_->Tree().SetBounds(0, 0, ClientWidth(), ClientHeight()); });
    if (variable)
        tree_->AddBoundWatch(expression, variable);
    else
        tree_->AddWatch(expression);
    Rebuild();
}

void TFormInspector::Rebuild() {
    tree_->SetStopped(true);
    tree_->Rebuild();
    // The inspected value shows its members at once.
    for (ui::TreeView::Row r : tree_->Tree().Children(nullptr)) tree_->OpenRow(r);
}

void TFormInspector::SessionEnded() { tree_->SessionEnded(); }

TDebugInspector::TDebugInspector() {
    SetCaption("Inspect");
    // Centred across, a third down the free height of the screen.
    const ui::Rect work = ui::ScreenWorkArea();
    const int w = 330, h = 110;
    SetBounds(work.left + (work.Width() - w) / 2, work.top + (work.Height() - h) / 3, w, h);
    label_ = std::make_unique<ui::Label>(this);
    label_->SetCaption("&Enter symbol:");
    label_->SetBounds(8, 8, 300, 18);
    input_ = std::make_unique<ui::Edit>(this);
    input_->SetBounds(8, 28, 314, 24);
    label_->SetFocusControl(input_.get());
    auto button = [this](std::unique_ptr<ui::Button>& b, const char* caption, int x) {
        b = std::make_unique<ui::Button>(this);
        b->SetCaption(caption);
        b->SetBounds(x, 66, 96, 28);
    };
    button(ok_, "OK", 20);
    button(cancel_, "Cancel", 122);
    button(help_, "&Help", 224);
    JoinHelpButton(*this, *help_, 25004);
    ok_->SetDefault(true);
    cancel_->SetCancel(true);
    ok_->OnClick = [this](ui::Button&) {
        if (input_->Text().empty()) return;
        accepted = true;
        Close();
    };
    cancel_->OnClick = [this](ui::Button&) { Close(); };
}

bool ShowInspectDialog(std::string& text) {
    TDebugInspector dialog;
    dialog.LineInput().SetText(text);
    RunDebugDialog(dialog);
    if (dialog.accepted) text = dialog.LineInput().Text();
    return dialog.accepted;
}

}  // namespace ide::debugger
