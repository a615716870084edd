// TEditPathForm: edits an ordered ";"-separated list of directories and
// archives (class paths, source paths, search paths). The list shows native
// paths, made absolute against a base directory.
#pragma once

#include <string>
#include <vector>

#include "ide/controls/SizeableDialog.h"
#include "ui/StdCtrls.h"

namespace ide::controls {

class TEditPathForm : public TSizeableDialog {
public:
    TEditPathForm();
    ~TEditPathForm() override;

    // Caption "Edit <name>"; the path (native entries joined with ";") split
    // without normalising, duplicates kept, each entry made absolute against
    // the base directory (native); entry 0 selected.
    void Setup(const std::string& name, const std::string& baseDirectory, const std::string& path);
    // The entries joined with ";"; relative: made relative to the base first.
    std::string GetPath(bool relative);

    // What the buttons do.
    void AddPath();
    void AddArchive();
    void RemoveSelected();
    // Moves the selected entry to the row dropped on; a drop below the last
    // entry (row == count) moves it to the end.
    void MoveSelectedTo(int row);

    ui::ListBox ListBox1;
    ui::Button BtnAdd, Button1, btnRemove, BtnOK, BtnCancel, ButtonHelp;

private:
    void UpdateRemove();
    std::string base_;  // native
};

}  // namespace ide::controls
