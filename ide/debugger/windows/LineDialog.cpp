/*
 * Builds a one-line entry dialog from a description of its texts, help context and placement, and
 * runs it modally. The OK handler records acceptance in a flag before closing, and the caller's
 * text is replaced only when that flag is set.
 */
#include "ide/debugger/windows/LineDialog.h"

#include "ide/debugger/windows/ValueDialogs.h"
#include "ui/AppEvents.h"

namespace ide::debugger {

TDebugLineDialog::TDebugLineDialog(const TLineDialogKind& kind) {
    SetCaption(kind.caption);
    const int w = 330, h = 110;
    if (kind.centred) {
        const ui::Rect work = ui::ScreenWorkArea();
        // On a free area of 1920 by 1080 at the origin this gives left 795 and top 323.
        SetBounds(work.left + (work.Width() - w) / 2, work.top + (work.Height() - h) / 3, w, h);
    } else {
        SetBounds(300, 200, w, h);
    }
    label_ = std::make_unique<ui::Label>(this);
    label_->SetCaption(kind.label);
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
    JoinHelpButton(*this, *help_, kind.helpContext);
    ok_->SetDefault(true);
    cancel_->SetCancel(true);
    ok_->OnClick = [this](ui::Button&) {
        if (input_->Text().empty()) return;
        accepted = true;
        Close();
    };
    cancel_->OnClick = [this](ui::Button&) { Close(); };
}

// Nothing here clears the accepted flag, so each run needs a newly made dialog. After Cancel the
// caller's text is unchanged.
bool ShowLineDialog(TDebugLineDialog& dialog, std::string& text) {
    dialog.LineInput().SetText(text);
    RunDebugDialog(dialog);
    if (dialog.accepted) text = dialog.LineInput().Text();
    return dialog.accepted;
}

}  // namespace ide::debugger
