/*
 * Runs a form modally and carries its result from the buttons to the caller. Execute resets the
 * result and enters the modal loop; a bound button runs its own handler, then SetModalResult
 * stores the value and closes the form, and Execute returns it. The shown handler is a single
 * global shared by all these dialogs.
 */
#include "ide/controls/SizeableDialog.h"

#include "ui/AppEvents.h"
#include "ui/Dialog.h"
#include "ui/Menus.h"

namespace ide::controls {

namespace {
constexpr int kGripSize = 13;
std::function<void(TSizeableDialog&)> g_shown;
}  // namespace

void TSizeableDialog::SetShownHandler(std::function<void(TSizeableDialog&)> handler) { g_shown = std::move(handler); }

TSizeableDialog::TSizeableDialog(int designWidth, int designHeight)
    : designWidth_(designWidth), designHeight_(designHeight) {
    // The grip comes first, so that it lies under every control of the form.
    grip_ = std::make_unique<ui::SizeGrip>(this);
    grip_->name = "SizeGrip";
    SetBounds(0, 0, designWidth, designHeight);
    ui::SetMinimumSize(*this, designWidth, designHeight);
    Resized();
}

TSizeableDialog::~TSizeableDialog() = default;

void TSizeableDialog::Resized() {
    // A client area of 400 by 300 puts the grip at (387, 287).
    if (grip_) grip_->SetBounds(ClientWidth() - kGripSize, ClientHeight() - kGripSize, kGripSize, kGripSize);
}

void TSizeableDialog::FixHeight() { ui::SetHeightLimits(*this, designHeight_, designHeight_); }

void TSizeableDialog::SetModalResult(int result) {
    // Only mrOK is put to CanClose; a refusal leaves the stored result as it was.
    if (result != mrNone && result == mrOK && !CanClose(result)) return;
    modalResult_ = result;
    if (result != mrNone && running_) Close();
}

void TSizeableDialog::BindModalButton(ui::Button& button) {
    // The handler is copied because OnClick is replaced next, so it must be set before this call.
    auto own = button.OnClick;
    button.OnClick = [this, own](ui::Button& b) {
        // Cleared first, so that a refused OK leaves mrNone and not an earlier value.
        modalResult_ = mrNone;
        if (own) own(b);
        // A handler that closed the dialog itself, or refused, has had its say.
        if (!running_ || b.modalResult == mrNone) return;
        SetModalResult(b.modalResult);
    };
}

int TSizeableDialog::Execute() {
    modalResult_ = mrNone;
    ui::CenterOnScreen(*this);
    running_ = true;
    std::unique_ptr<ui::Timer> shown;
    if (g_shown) {
        shown = std::make_unique<ui::Timer>();
        shown->SetInterval(1);
        // Capturing the local timer by reference works because ShowModal runs inside this
        // function. The timer is switched off before the handler runs, so it does not fire again
        // while the handler is busy.
        shown->OnTimer = [this, &shown] {
            shown->SetEnabled(false);
            if (g_shown) g_shown(*this);
        };
        shown->SetEnabled(true);
    }
    ui::ShowModal(*this);
    running_ = false;
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return modalResult_;
}

}  // namespace ide::controls
