// "Log Properties": what the execution log shows (breakpoints, process and
// thread starts and exits, class loads, the program's output and errors) and
// whether its pages wrap their lines. OK builds the controller's log option
// word from the boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

class TDebugGlobal;

class TFormLogProperties : public ui::Form {
public:
    TFormLogProperties();
    ~TFormLogProperties() override;
    void Fill(uint16_t options, bool wordWrap);
    // The option word the boxes say.
    uint16_t Options() const;
    bool WordWrap() const { return wrap_->Checked(); }
    bool accepted = false;

    // The boxes with their option bits, in the order shown.
    std::vector<std::pair<ui::CheckBox*, uint16_t>> boxes;
    ui::Button *ButtonOk, *ButtonCancel;

private:
    std::vector<std::unique_ptr<ui::Control>> parts_;
    ui::CheckBox* wrap_;
};

// Shows the dialog over the controller's options; OK hands the word to the
// controller (and so to every debug process) with the word wrap.
bool ShowLogProperties(TDebugGlobal& global);
// What OK does with the dialog's choices.
void ApplyLogProperties(TDebugGlobal& global, const TFormLogProperties& dialog);

}  // namespace ide::debugger
