/*
 * Builds a one-line entry dialog with OK, Cancel and Help buttons and runs it modally. OK sets the
 * accepted flag before closing, and the show function reads that flag once the modal call has
 * returned: only then does the caller's string take the entry's text, otherwise it keeps its old
 * value.
 */
#include "ide/debugger/windows/AddWatch.h"

#include "ide/debugger/windows/ValueDialogs.h"

namespace ide::debugger {

TDebugAddWatch::TDebugAddWatch() {
    SetCaption("Add Watch");
    SetBounds(300, 200, 330, 110);
    label_ = std::make_unique<ui::Label>(this);
    label_->SetCaption("&Enter watch:");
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
    JoinHelpButton(*this, *help_, 25002);
    ok_->SetDefault(true);
    ok_->modalResult = 1;
    cancel_->SetCancel(true);
    cancel_->modalResult = 2;
    ok_->OnClick = [this](ui::Button&) {
        // With nothing typed the handler leaves before accepted is set.
        if (input_->Text().empty()) return;
        accepted = true;
        Close();
    };
    cancel_->OnClick = [this](ui::Button&) { Close(); };
}

bool ShowAddWatchDialog(std::string& text) {
    TDebugAddWatch dialog;
    dialog.LineInput().SetText(text);
    ui::ShowModal(dialog);
    if (dialog.accepted) text = dialog.LineInput().Text();
    return dialog.accepted;
}

}  // namespace ide::debugger
