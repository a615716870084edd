// The two dialogs that collect what to search for: TFileGrepWindow (a text
// and a search path for a find in files) and TSimpleSearchDialog (a text and
// a case flag, its owner called back on every Find Next).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/controls/SizeableDialog.h"
#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::controls {

// What OK hands on: the text, the search path's entries (internal form),
// the case and recurse flags.
struct TFileGrepRequest {
    std::string text;
    std::vector<std::string> entries;
    bool caseSensitive = false;
    bool recurse = true;
};

// The entries of a search path (internal form, ";"-separated) that can be
// searched: directories that exist and archives (a bracketed archive path,
// or an existing zip or jar file), in their order.
std::vector<std::string> SearchableEntries(const std::string& pathList);

class TFileGrepWindow : public TSizeableDialog {
public:
    // defaultPath: the computed source path of the active project, or the
    // default source path (internal form); editBase: the base directory of
    // the path editor (native).
    TFileGrepWindow(const std::string& defaultPath, std::string editBase);
    ~TFileGrepWindow() override;

    // Shows the dialog; on OK the request goes to onStart.
    std::function<void(const TFileGrepRequest&)> onStart;
    int Run();

    void EditPath();
    void UpdateStart();

    ui::Label Label1, Label2;
    ui::ComboBox ComboBox1, eSearchPath;
    ui::CheckBox CheckBox1, CheckBox2;
    ui::Button Button1, cbStart, cbClose, ButtonHelp;

private:
    void Start();
    std::string editBase_;
};

class TSimpleSearchDialog : public ui::Form {
public:
    TSimpleSearchDialog();
    ~TSimpleSearchDialog() override;
    void Setup(bool caseSensitive);
    std::string GetFindText() const { return SearchText.Text(); }
    bool GetCaseSensitive() const { return CaseSense.Checked(); }
    void FindNext();
    std::function<void(TSimpleSearchDialog&)> onFindNext;

    ui::Label Label1;
    ui::ComboBox SearchText;
    ui::CheckBox CaseSense;
    ui::Button FindNextButton, CancelButton;
};

}  // namespace ide::controls
