// TAnt_IDL_properties: the modal dialog in which the user edits the IDL
// compiler settings of one IDL file of the current project. It shows the
// code-generation page of the ORB's translator or of Orbix (the project's
// choice), and the symbols defined for the file's conditional compilation.
// OK writes the settings as the node's settings in the project.
#pragma once

#include <functional>
#include <memory>

#include "ide/ants/idl/IdlFileNode.h"
#include "ide/app/IdlSettings.h"
#include "ide/controls/SizeableDialog.h"
#include "ui/Choices.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace ide::ants {

class TAnt_IDL_properties : public controls::TSizeableDialog {
public:
    // The settings of the node in the current project.
    explicit TAnt_IDL_properties(TAnt_IDLFile* node);
    ~TAnt_IDL_properties() override;

    void LoadControls();
    void StoreControls();
    // Every option follows "Process this IDL file"; Delete also needs a selected symbol.
    void UpdateUI();
    void ButtonNewClick();
    void ButtonDeleteClick();
    void ButtonBrowseClick(ui::Edit& edit);
    int HelpContext() const { return helpContext_; }
    const std::string& Caption() const { return caption_; }
    const app::TIDLSettings& Settings() const { return *settings_; }

    static constexpr int kHelpMeridane = 24954, kHelpOrbix = 24957;
    enum Page { pgMeridane = 0, pgOrbix = 1, pgDefines = 2 };
    // Shows the help topic of a context; null: Help does nothing.
    std::function<void(int)> OnHelp;

    ui::TabControl Pages;
    // The ORB's page.
    ui::GroupBox GeneratedGroup, Idl2PackageGroup;
    ui::Label PackageLabel, IncludeLabel, OtherLabel, Idl2PackageIDLLabel, Idl2PackagePackageLabel;
    ui::Edit PackageName, IncludeDir, OtherIDLOptions, Idl2PackageIDL, Idl2PackagePackage;
    ui::CheckBox StrictIDL, GenerateExample, GenerateTie, GenerateComment, SmartStubs, DeprecatedSkeleton;
    ui::Button ButtonBrowse;
    // The Orbix page.
    ui::GroupBox OrbixGroup, ProtocolGroup;
    ui::Label OrbixIncludeLabel, OrbixPackageLabel, OrbixOtherLabel;
    ui::Edit OrbixIncludeDir, OrbixPackageName, OrbixOther;
    ui::CheckBox OrbixPerObjectFiltering, OrbixPreProcessOnly, OrbixOMGOnly, OrbixNoCommentFiltering,
        OrbixSupportEquals, OrbixClientOnly;
    ui::RadioButton IIOPOnly, OrbixOnly, InterOp;
    ui::Button OrbixButtonBrowse;
    // The defines page.
    ui::GroupBox SymbolsGroup;
    ui::Label SymbolsLabel;
    ui::ListBox Symbols;
    ui::Button ButtonNew, ButtonDelete;

    ui::CheckBox ProcessIDL;
    ui::Button ButtonOK, ButtonCancel, ButtonHelp;

private:
    std::unique_ptr<app::TIDLSettings> settings_;
    int helpContext_ = kHelpMeridane;
    std::string caption_;
};

// The node's properties command: the dialog over the node; after OK the
// settings are stored. help shows a help topic (may be null). True after OK.
bool ShowIdlProperties(TAnt_IDLFile& node, std::function<void(int)> help = nullptr);

}  // namespace ide::ants
