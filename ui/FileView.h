// A file view to place inside a dialog: the folder list, the file list, the
// file name box and the file-type box of a file-open dialog, without its own
// buttons. The dialog that holds it decides what OK means: a double click on
// a file, or Return in the view, fires OnAccept; Escape fires OnCancel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace ui {

class FileView : public Control {
public:
    explicit FileView(Control* parent);
    ~FileView() override;

    // "Name|pattern;pattern|Name|pattern..." and the 1-based filter shown.
    void SetFilter(const std::string& filter, int index);
    std::vector<std::string> FilterNames() const;
    void SetDirectory(const std::string& directory);
    std::string Directory() const;
    void SetMultiSelect(bool multi);
    // The names typed into the name box or else the files selected in the
    // list, as absolute paths (typed names need not exist).
    std::vector<std::string> SelectedFiles() const;
    // What a user does: the files chosen in the list and named in the name box.
    void SelectFiles(const std::vector<std::string>& paths);
    // The name box's text.
    std::string FileNameText() const;
    void SetFileNameText(const std::string& text);
    // The file name box takes the focus.
    void FocusFileName();

    std::function<void(FileView&)> OnAccept, OnCancel;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace ui
