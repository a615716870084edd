// TSizeableDialog: the base of the IDE's resizable dialogs. Its design size is
// its minimum size, a size grip sits in the bottom-right 13 by 13 pixels of
// the client area, and it runs modally with a modal result.
#pragma once

#include <functional>
#include <memory>

#include "ui/Form.h"
#include "ui/Sliders.h"
#include "ui/StdCtrls.h"

namespace ide::controls {

enum TModalResult : int { mrNone = 0, mrOK = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TSizeableDialog : public ui::Form {
public:
    TSizeableDialog(int designWidth, int designHeight);
    ~TSizeableDialog() override;

    // Shows the dialog modally, centred on the screen; answers the modal
    // result (mrCancel when the window was closed otherwise).
    int Execute();
    int ModalResult() const { return modalResult_; }
    // A non-zero result closes the dialog.
    void SetModalResult(int result);
    // Only the width changes: the maximum height is the design height.
    void FixHeight();
    // A button whose modalResult is set closes the dialog with it after its
    // own click handler ran (a handler may reset the result to keep it open).
    void BindModalButton(ui::Button& button);

    int DesignWidth() const { return designWidth_; }
    int DesignHeight() const { return designHeight_; }
    ui::SizeGrip& Grip() { return *grip_; }
    void Resized() override;

    // Called in the modal loop once a dialog is shown (tests drive it from
    // there); null: none.
    static void SetShownHandler(std::function<void(TSizeableDialog&)> handler);

protected:
    // Asked before an OK result closes the dialog; false keeps it open.
    virtual bool CanClose(int result) { return true; }

private:
    int designWidth_, designHeight_;
    int modalResult_ = mrNone;
    bool running_ = false;
    std::unique_ptr<ui::SizeGrip> grip_;
};

}  // namespace ide::controls
