// The print options of editor files and the "Print Selection" dialog that
// edits them before a print job.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::editor {
class TEditView;
}

namespace ide::printing {

struct TPrintOptions {
    bool Header = false;       // a header line with the file name and page number
    bool LineNumbers = false;
    bool SyntaxPrint = true;   // font style per token
    bool Color = false;        // colour per token (colour printers only)
    bool WrapLines = true;
    int LeftMargin = 0;        // in character widths
    // Takes 0 to 99 and ignores any other value.
    void SetLeftMargin(int margin) {
        if (margin >= 0 && margin <= 99) LeftMargin = margin;
    }
};

// Shortens a file name to the width with an ellipsis in the middle of its
// folders, keeping the name itself ("/home/…/src/Main.java").
std::string MinimizeName(const std::string& name, const ui::Font& font, int width);

class TPrintSelDlg : public ui::Form {
public:
    static constexpr int kHelpContext = 24946;
    TPrintSelDlg();
    ~TPrintSelDlg() override;

    // caption: the view's caption (the file name); hasBlock: its buffer has a block.
    void LoadOptions(const TPrintOptions& options, const std::string& caption, bool hasBlock);
    // Reads the options back; answers "print the selected block". A margin
    // that is not a number raises; one outside 0..99 keeps the old margin.
    bool SaveOptions(TPrintOptions& options);
    void EnableOptions(bool enable);
    void SetFileNameLabel(const std::string& name);
    // Shows the dialog modal; true when it ends with OK.
    bool Execute();

    ui::GroupBox optionsGroup, fileGroup;
    ui::CheckBox cbHeader, cbLineNumbers, cbSyntaxPrint, cbColor, cbWrapLines, cbSelectedText;
    ui::Label label2, lbFileName;
    ui::Edit ebMargin;
    ui::Button okButton, cancelButton, helpButton, setupBtn;
    int helpContext = kHelpContext;
    int modalResult = 0;  // 1 OK, 2 Cancel
};

// Tests answer the dialog: the function gets the shown dialog and returns
// its modal result (1 OK). Null: the dialog runs modal.
void SetPrintDialogExecutor(std::function<int(TPrintSelDlg&)> executor);

}  // namespace ide::printing
