// The open-file dialog: a modal file chooser with filters, a start
// directory, several selected files and an optional check box under the
// file list. Tests answer a running dialog through SetOpenDialogShownHandler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class OpenDialog {
public:
    OpenDialog();
    ~OpenDialog();
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    // "Name|pattern;pattern|Name|pattern..." as the filters are written.
    std::string Filter;
    int FilterIndex = 1;  // 1-based
    std::string InitialDir;
    std::string Title;
    bool MultiSelect = true;
    // A check box under the file list; empty caption: none.
    std::string CheckCaption;
    bool CheckEnabled = true;
    bool Checked = false;

    // Shows the dialog modally; true when the user chose files.
    bool Execute();
    const std::vector<std::string>& Files() const { return files_; }

    // While the dialog runs: what a user does in it.
    void SelectFiles(const std::vector<std::string>& paths);
    void SetCheck(bool checked);
    bool CheckBoxEnabled() const;
    void Accept();
    void Cancel();
    // The filter names the dialog lists.
    std::vector<std::string> FilterNames() const;
    std::string Directory() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> files_;
};

// Called once a dialog is shown and waiting for the user (null: none).
void SetOpenDialogShownHandler(std::function<void(OpenDialog&)> handler);

// "Name|pattern;pattern|..." as Qt's name filters ("Name (*.a *.b)").
std::vector<std::string> FilterToNameFilters(const std::string& filter);

}  // namespace ui
