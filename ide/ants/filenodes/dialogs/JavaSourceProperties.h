// TAnt_JavaFile_properties: the modal dialog "Java Source Properties" in
// which the user chooses what a build generates after compiling one Java
// source of the active project (IDL and IIOP through the ORB's tools, RMI
// stubs, a JNI header). The choices are the file's settings in the project.
#pragma once

#include <memory>

#include "ide/ants/filenodes/JavaGenerators.h"
#include "ide/controls/SizeableDialog.h"
#include "ui/Choices.h"
#include "ui/StdCtrls.h"

namespace ide::ants {

class TAnt_JavaFile_properties : public controls::TSizeableDialog {
public:
    // The settings of the file in the active project.
    explicit TAnt_JavaFile_properties(TAnt_JavaFile* file);
    ~TAnt_JavaFile_properties() override;

    void LoadControls();
    void StoreControls();
    // The IIOP choice's dependants are enabled exactly when it is checked.
    void UpdateUI();
    static constexpr int kHelpContext = 24953;

    ui::GroupBox IDLGroupBox;
    ui::CheckBox CheckBoxGenerateIDL, CheckBoxGenerateIIOP, CheckBoxStrict, CheckBoxGenerateExample,
        CheckBoxGenerateTie, CheckBoxGenerateComment, CheckBoxGenerateRMI, CheckBoxGenerateJNI;
    ui::Button ButtonOK, ButtonCancel, ButtonHelp;

private:
    std::unique_ptr<TAnt_JavaFile_Settings> settings_;
};

// The node's properties command: the dialog over the file; after OK the
// choices are stored and the node is marked modified. Answers true after OK.
bool ShowJavaSourceProperties(TAnt_JavaFile& file);

}  // namespace ide::ants
