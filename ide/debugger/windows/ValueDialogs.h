// The dialogs of a variable row's popup: "Change Data Value" (a new value
// for an inspected variable) and "Adjust Range" (which elements of an array
// a row shows).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/api/DebugApi.h"
#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/Sliders.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

// Shows a dialog modally (tests put their own user in its place).
void RunDebugDialog(ui::Form& dialog);
void SetDebugDialogRunner(std::function<void(ui::Form&)> runner);

// The IDE's help for a context number (the program joins it; unset: nothing opens).
std::function<void(int context)>& DebugHelpHook();
// A dialog's "&Help" button opens its form's help context.
void JoinHelpButton(ui::Form& form, ui::Button& button, int context);
// The "&Help" button joined for a live dialog, null for none.
ui::Button* HelpButtonOf(const ui::Form* form);

// True when every backslash starts one of \\ \b \f \n \r \t \u, and each
// "\u" is followed by at most four hexadecimal digits up to a blank or the end.
bool ValidEscapes(const std::string& text);

class TFormChangeValue : public ui::Form {
public:
    TFormChangeValue();
    ~TFormChangeValue() override;
    void Setup(ITDebugInspect* inspector);
    bool accepted = false;
    ui::Label* FullName;
    ui::Edit* CurrentValueBox;
    ui::ComboBox* ComboBoxNewValue;
    ui::Button *ButtonOk, *ButtonCancel;

private:
    void Ok();
    ITDebugInspect* inspector_ = nullptr;
    std::vector<std::unique_ptr<ui::Control>> parts_;
};

class TFormAdjustRange : public ui::Form {
public:
    TFormAdjustRange();
    ~TFormAdjustRange() override;
    void Setup(const std::string& fullName, int32_t first, int32_t fullCount, int32_t lowest, int32_t count);
    // The entered range is a range of the array.
    bool Validate();
    bool accepted = false;
    int32_t first = 0, count = 1;
    ui::Label *FullName, *LabelActualStart, *LabelActualCount;
    ui::Edit *Edit1, *Edit2;
    ui::UpDown *UpDown1, *UpDown2;
    ui::Button *ButtonOk, *ButtonCancel;

private:
    void Ok();
    void SetLimits(int32_t first, int32_t count);
    int32_t lowest_ = 0, fullCount_ = 0;
    std::vector<std::unique_ptr<ui::Control>> parts_;
};

}  // namespace ide::debugger
