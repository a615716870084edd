// TTWOpenDialogForm: the IDE's open dialog. Two tabs: "Files", a file view
// (folders, files, the name box and the file types), and "Packages", where
// the user picks a package or class from the package tree or types its
// dotted name. Below the tabs the "&Add to Project" box. OK on "Packages"
// hands on the typed name (ClosedByOverride); on "Files" the chosen files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/controls/MvcTree.h"
#include "ide/controls/PageBuilder.h"
#include "ide/controls/SizeableDialog.h"
#include "ide/controls/SmallControls.h"
#include "ui/Choices.h"
#include "ui/FileView.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace ide::controls {

// What ShowOpenFileDialog sets up.
struct TOpenDialogSetup {
    std::string title = "Open";
    std::string filter;  // "Name|patterns|..."
    int filterIndex = 1;
    std::string initialDir;
    bool enableAddToProject = false;
    bool addToProject = false;
    std::function<void(int helpContext)> help;
};

class TTWOpenDialogForm : public TSizeableDialog {
public:
    static constexpr int kHelpContext = 24941;
    enum TOpenTab : int { tabFiles = 0, tabPackages = 1 };

    TTWOpenDialogForm();
    ~TTWOpenDialogForm() override;

    // Shows the dialog; true when files or a name were chosen.
    bool Execute(const TOpenDialogSetup& setup);
    // The chosen files (absolute) or, closed by override, the typed name.
    const std::vector<std::string>& Files() const { return files_; }
    bool ClosedByOverride() const { return closedByOverride_; }
    bool AddToProject() const { return AddToProjectCheck.Checked(); }
    int HelpContext() const { return kHelpContext; }

    // The tab shown (the "Packages" tab waits for the package tree first).
    void SelectTab(int tab);

    ui::TabControl TabControl1;
    ui::FileView* FileView1 = nullptr;
    ui::Label* Label1 = nullptr;
    TTWEdit* ClassEdit = nullptr;
    TMVCTree* PackageTree = nullptr;
    ui::CheckBox AddToProjectCheck;
    ui::Button ok, cancel, help;

protected:
    bool CanClose(int result) override;

private:
    void TabChanged();
    void TreeChanged(ITreeNodeState* state);
    void Layout();
    void Done();
    // OK on the "Files" tab: a folder is entered, a file that does not exist
    // is created only when the user says so.
    bool AcceptFiles();

    // Declared after the tab control: the page controls go first.
    TPageBuilder build_;
    std::vector<std::string> files_;
    bool closedByOverride_ = false;
    TOpenDialogSetup setup_;
};

}  // namespace ide::controls
