// The breakpoint options dialog ("Breakpoint Options"): edits one breakpoint
// (its type and location, condition, name, group, thread, pass count and the
// actions of a hit). Filled from the breakpoint before it shows; OK writes
// the dialog back into the same breakpoint, Cancel leaves it as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/Breakpoints.h"
#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/Menus.h"
#include "ui/Sliders.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

class TDebugProcess;

class TFormBPOptions : public ui::Form {
public:
    TFormBPOptions();
    ~TFormBPOptions() override;

    // Fills the dialog from bp; the names and groups offered are those of the
    // process's breakpoints (null: none).
    void Fill(MyBreakpoint& bp, const TDebugProcess* process);
    // Brings the panels and the enabled states up to date.
    void UpdateState();
    // OK: validates and writes into the breakpoint; false (after the error
    // box) when a field is invalid, the dialog then stays open.
    bool WriteBack();
    bool accepted = false;

    ui::RadioButton *TypeSource, *TypeException;
    ui::TabControl* Pages;
    ui::GroupBox *SourcePanel, *ExceptionPanel;
    ui::Edit *EditSourceFile, *EditLineNumber;
    ui::RadioButton *RadioUnhandledThrow, *RadioHandledAll, *RadioHandledThrow;
    ui::Edit* ExceptionEdit;
    ui::Edit *EditCondition, *EditName;
    ui::ComboBox* ComboBoxGroupName;
    ui::RadioButton *ThreadAll, *ThreadOnly;
    ui::Edit *EditThreadId, *EditPassCount;
    ui::UpDown *UpDownThreadId, *UpDownPassCount;
    ui::CheckBox *CheckBoxActionHalt, *CheckBoxLog;
    ui::Label* LabelExpression;
    ui::Edit* EditExpression;
    ui::CheckBox *CheckBoxEnableBkPt, *CheckBoxDisableBkPt, *CheckBoxEnableGroup, *CheckBoxDisableGroup;
    ui::ComboBox *ComboBoxEnableBkPt, *ComboBoxDisableBkPt, *ComboBoxEnableGroup, *ComboBoxDisableGroup;
    ui::CheckBox* CheckBoxDialog;
    ui::Button *ButtonOk, *ButtonCancel, *ButtonHelp;

private:
    template <class T>
    T* Make(ui::Control* parent, int x, int y, int w, int h);
    ui::Label* MakeLabel(ui::Control* parent, const std::string& caption, int x, int y, int w, ui::Control* focus);
    void RefillCombo(ui::ComboBox& box, const std::vector<std::string>& items);
    std::vector<std::unique_ptr<ui::Control>> parts_;
    MyBreakpoint* bp_ = nullptr;
    std::vector<std::string> names_, groups_;
    bool filling_ = false;
};

// Shows the dialog for bp modally; true for OK (bp then holds the choices).
bool ShowBreakpointOptions(MyBreakpoint& bp, const TDebugProcess* process);

}  // namespace ide::debugger
