/*
 * Shows a modal dialog for the code generation choices of one Java source. The constructor lays
 * out the controls and ties the settings object to the file. ShowJavaSourceProperties then runs
 * the steps in order: settings to boxes, the modal loop and, on OK only, boxes back to settings
 * and into the project. The IIOP box decides whether its four dependent boxes can be changed.
 */
#include "ide/ants/filenodes/dialogs/JavaSourceProperties.h"

namespace ide::ants {

using controls::mrCancel;
using controls::mrOK;

// Wider than the classic 289 pixels: the captions need it in this font.
constexpr int kWidth = 330;

TAnt_JavaFile_properties::TAnt_JavaFile_properties(TAnt_JavaFile* file)
    : TSizeableDialog(kWidth, 249),
      IDLGroupBox(this),
      CheckBoxGenerateIDL(&IDLGroupBox),
      CheckBoxGenerateIIOP(&IDLGroupBox),
      CheckBoxStrict(&IDLGroupBox),
      CheckBoxGenerateExample(&IDLGroupBox),
      CheckBoxGenerateTie(&IDLGroupBox),
      CheckBoxGenerateComment(&IDLGroupBox),
      CheckBoxGenerateRMI(this),
      CheckBoxGenerateJNI(this),
      ButtonOK(this),
      ButtonCancel(this),
      ButtonHelp(this),
      settings_(std::make_unique<TAnt_JavaFile_Settings>(file, nullptr)) {
    SetCaption("Java Source Properties");
    IDLGroupBox.SetCaption(" Meridane settings: ");
    IDLGroupBox.SetBounds(8, 8, kWidth - 16, 156);
    struct Box {
        ui::CheckBox& box;
        const char* caption;
        int x, y;
    } boxes[] = {
        {CheckBoxGenerateIDL, "Generate &IDL", 10, 20},
        {CheckBoxGenerateIIOP, "Generate II&OP interface", 10, 42},
        {CheckBoxStrict, "&Strict portable code generation", 28, 64},
        {CheckBoxGenerateExample, "Generate &example implementation", 28, 86},
        {CheckBoxGenerateTie, "Generate &tie bindings", 28, 108},
        {CheckBoxGenerateComment, "Generate &comments", 28, 130},
    };
    // The width shrinks with the indent, so both columns end at the same x: 10 + 286 and 28 + 268
    // are both 296, inside the group's 314.
    for (const Box& b : boxes) {
        b.box.SetCaption(b.caption);
        b.box.SetBounds(b.x, b.y, kWidth - 34 - b.x, 20);
    }
    CheckBoxGenerateRMI.SetCaption("Generate &RMI stub / skeleton");
    CheckBoxGenerateRMI.SetBounds(18, 172, kWidth - 26, 20);
    CheckBoxGenerateJNI.SetCaption("Generate &JNI header file");
    CheckBoxGenerateJNI.SetBounds(18, 194, kWidth - 26, 20);
    CheckBoxGenerateIIOP.OnClick = [this](ui::Control&) { UpdateUI(); };
    ButtonOK.SetCaption("OK");
    ButtonOK.SetDefault(true);
    ButtonOK.modalResult = mrOK;
    // The buttons are placed from the right edge: at a width of 330 they start at 80, 164 and 248,
    // and the last ends at 323.
    ButtonOK.SetBounds(kWidth - 250, 219, 75, 25);
    ButtonCancel.SetCaption("Cancel");
    ButtonCancel.SetCancel(true);
    ButtonCancel.modalResult = mrCancel;
    ButtonCancel.SetBounds(kWidth - 166, 219, 75, 25);
    ButtonHelp.SetCaption("Help");
    ButtonHelp.SetBounds(kWidth - 82, 219, 75, 25);
    BindModalButton(ButtonOK);
    BindModalButton(ButtonCancel);
    // A fixed dialog: its design size is its only size.
    FixHeight();
    SetBounds(0, 0, kWidth, 249);
}

TAnt_JavaFile_properties::~TAnt_JavaFile_properties() = default;

void TAnt_JavaFile_properties::LoadControls() {
    settings_->Load();
    const TAnt_JavaFile_Settings& s = *settings_;
    CheckBoxGenerateIDL.SetChecked(s.GenerateIDL);
    CheckBoxGenerateIIOP.SetChecked(s.GenerateIIOP);
    CheckBoxStrict.SetChecked(s.Strict);
    CheckBoxGenerateExample.SetChecked(s.Example);
    CheckBoxGenerateTie.SetChecked(s.Tie);
    CheckBoxGenerateComment.SetChecked(s.Comment);
    CheckBoxGenerateRMI.SetChecked(s.GenerateRMI);
    CheckBoxGenerateJNI.SetChecked(s.GenerateJNI);
    // Brings the dependent boxes in line with the loaded IIOP choice without relying on SetChecked
    // to call OnClick.
    UpdateUI();
}

// Disabled boxes are stored too, so the four IIOP options keep their values while IIOP is off.
void TAnt_JavaFile_properties::StoreControls() {
    TAnt_JavaFile_Settings& s = *settings_;
    s.GenerateIDL = CheckBoxGenerateIDL.Checked();
    s.GenerateIIOP = CheckBoxGenerateIIOP.Checked();
    s.Strict = CheckBoxStrict.Checked();
    s.Example = CheckBoxGenerateExample.Checked();
    s.Tie = CheckBoxGenerateTie.Checked();
    s.Comment = CheckBoxGenerateComment.Checked();
    s.GenerateRMI = CheckBoxGenerateRMI.Checked();
    s.GenerateJNI = CheckBoxGenerateJNI.Checked();
    s.Save();
}

void TAnt_JavaFile_properties::UpdateUI() {
    const bool iiop = CheckBoxGenerateIIOP.Checked();
    for (ui::CheckBox* b : {&CheckBoxStrict, &CheckBoxGenerateExample, &CheckBoxGenerateTie, &CheckBoxGenerateComment})
        b->SetEnabled(iiop);
}

bool ShowJavaSourceProperties(TAnt_JavaFile& file) {
    TAnt_JavaFile_properties dialog(&file);
    // Has to come before Execute: otherwise the boxes would show their initial state, and OK would
    // write that over the stored choices.
    dialog.LoadControls();
    // A result other than OK leaves before StoreControls, so nothing is saved and the file is not
    // marked modified.
    if (dialog.Execute() != mrOK) return false;
    dialog.StoreControls();
    file.setModified(true);
    return true;
}

}  // namespace ide::ants
