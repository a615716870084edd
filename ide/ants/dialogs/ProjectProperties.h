// TAnt_Container_properties: the modal dialog in which the user edits a
// project's settings (paths, JDK and libraries, compiler, run and debug,
// remote debugging, code style, servlet directories, IDL). It reads the
// project when set up and writes everything back, in a fixed order with its
// events, when the dialog ended with OK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/controls/PageBuilder.h"
#include "ide/controls/SizeableDialog.h"
#include "ui/Choices.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace ide::ants {

class TAnt_Project;

enum TProjectPage : int { ppPaths, ppCompiler, ppRunDebug, ppRemote, ppCodeStyle, ppServlets, ppIdl, kProjectPageCount };

class TAnt_Container_properties : public controls::TSizeableDialog {
public:
    TAnt_Container_properties();
    ~TAnt_Container_properties() override;

    // Caption, encoding list and the values of the project.
    void SetProject(TAnt_Project* project, const std::vector<std::string>& encodings = {});
    void LoadFromProject();
    void ApplyToProject();

    ui::TabControl& Pages() { return pages_; }
    int HelpContext() const;
    // The library dialog of the Paths page (kind 0 JDKs, 1 libraries, 2 pick;
    // a start name in, the chosen name out); empty: not offered.
    std::function<bool(int kind, std::string& name)> libraryDialog;

    ui::Button ok, cancel, help, defaultButton;
    ui::ComboBox* ComboBoxJDK = nullptr;
    ui::Edit* EditSource = nullptr;
    ui::Edit* EditOutput = nullptr;
    ui::ListBox* ListBox = nullptr;
    ui::Button* ButtonRemoveLibrary = nullptr;
    ui::ComboBox* EditExcludeClass = nullptr;
    ui::ComboBox* ComboEncoding = nullptr;
    ui::ComboBox* EditParameters = nullptr;
    ui::ComboBox* EditJavaVMParameters = nullptr;
    ui::ComboBox* eDefaultRunnable = nullptr;
    ui::ComboBox* eRunnableSettings = nullptr;
    // The runnable settings: "<project default>" (no URL) first, then each
    // Java source and HTML file of the project with its own parameters.
    struct TRunnableSettings {
        std::string name, url, path, run, vm;
    };
    const std::vector<TRunnableSettings>& Runnables() const { return runnables_; }
    ui::ComboBox* RemoteHost = nullptr;
    ui::ComboBox* RemoteClassPath = nullptr;
    ui::Memo* BraceExample = nullptr;
    ui::Memo* EventExample = nullptr;
    ui::Edit* ServletPath = nullptr;
    ui::Edit* HtmlPath = nullptr;
    ui::Edit* ClassesPath = nullptr;

    ui::CheckBox* Check(const std::string& caption);
    ui::RadioButton* Radio(const std::string& caption);
    void CheckRemoteDebuggingClick();
    void ButtonRemoveLibraryClick();
    void UpdateLibraryStyles();

private:
    ui::Edit& AddPathEdit(ui::Control& page, const std::string& caption, int x, int y, std::function<void(ui::Edit&)> browse);
    void Build();
    void BraceClick(int style);
    void EventClick(int style);

    TAnt_Project* project_ = nullptr;
    ui::TabControl pages_;
    // Declared after the pages: their controls go first.
    controls::TPageBuilder build_{240};
    std::vector<std::string> encodings_;
    std::vector<TRunnableSettings> runnables_;
    bool showingRunnable_ = false;
    void LoadRunnables();
    void ShowRunnable();
};

// Shows the dialog for the project (on a page; -1: the one shown last) and
// applies it on OK. Answers whether OK was pressed.
bool ShowProjectProperties(TAnt_Project& project, int page,
                           const std::function<bool(int, std::string&)>& libraryDialog = {},
                           const std::vector<std::string>& encodings = {});

}  // namespace ide::ants
