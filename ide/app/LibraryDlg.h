// TLibraryForm: the dialog in which the user defines the JDKs and the Java
// libraries that projects name, or picks one library to add. It edits the
// global lists in place, writes "Library.INI" on OK and reads it back on
// Cancel, so the lists in memory equal the file once it closes.
#pragma once

#include <string>

#include "ide/controls/SizeableDialog.h"
#include "ui/Choices.h"
#include "ui/StdCtrls.h"

namespace ide::ants {
class TJavaLibrary;
}

namespace ide::app {

enum TLibraryKind : int { lkJdk = 0, lkLibrary = 1, lkPick = 2 };

class TLibraryForm : public controls::TSizeableDialog {
public:
    // programDirectory: where "Library.INI" lives (internal form).
    explicit TLibraryForm(std::string programDirectory);
    ~TLibraryForm() override;

    // The name to preselect; set before Execute.
    std::string preselect;
    // Sets up the kind and the base directory of the path editors (native)
    // and runs the dialog; mrOK after OK.
    int Execute(int kind, const std::string& baseDirectory);
    // The chosen name (the list's selection), empty without one.
    std::string Selected() const;

    // What the buttons and the list do.
    void New();
    void Delete();
    void EditClick();
    void SelectEntry(int index);
    void StoreEdits();
    // The names checked and the file written; false with the message shown
    // (the dialog stays open).
    bool CheckAndSave();
    void CancelEdits();
    // Chooses java for a JDK (the "..." beside the name): its paths are detected at once.
    void ChooseJava(const std::string& nativePath);

    ui::ListBox LibraryListBox;
    ui::Label NameLabel, ClassLabel, SourceLabel, DocLabel, Detected;
    ui::Edit EditName, EditClassPath, EditSourcePath, EditDocPath;
    ui::Button ButtonBrowse, BrowseClass, BrowseSource, BrowseDoc;
    ui::Button New1, Delete1, Edit1;        // PanelEdit
    ui::Button Help1, OK1, Cancel1;         // PanelStandard
    ui::Button New2, OK2, Cancel2;          // PanelAdd
    bool editing = false;

private:
    ants::TJavaLibrary* Current() const;
    int Count() const;
    void ShowSelected();
    void SetPickLayout(bool pick);
    void Layout();
    void BrowsePath(ui::Edit& edit, const std::string& title);

    std::string programDir_;
    std::string base_;
    int kind_ = lkLibrary;
    bool pickLayout_ = false;
    bool nameChanged_ = false;
    bool showing_ = false;
};

// The dialog for the options and project dialogs: kind, the name to start
// at in, the chosen name out; true after OK.
bool ExecuteLibraryDialog(const std::string& programDirectory, int kind, std::string& name,
                          const std::string& baseDirectory = ".");

}  // namespace ide::app
