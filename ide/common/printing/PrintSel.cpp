/*
 * Carries the print options between a TPrintOptions and the dialog's controls. The order is
 * LoadOptions to fill the controls, Execute to run the dialog, then SaveOptions to read the
 * choices back and learn whether to print the block. The button handlers report through
 * modalResult, which Execute turns into a bool.
 */
#include "ide/common/printing/PrintSel.h"

#include <stdexcept>

#include "ui/Dialog.h"
#include "ui/Printer.h"

namespace ide::printing {

namespace {
std::function<int(TPrintSelDlg&)> gExecutor;
}

void SetPrintDialogExecutor(std::function<int(TPrintSelDlg&)> executor) { gExecutor = std::move(executor); }

// Goes by measured text width, not character count. "/home/user/src/Main.java" is tried with its
// folders cut to "/home/user/...", then "/home/..."; the next cut would be at index 0, so
// ".../Main.java" is returned unmeasured and may still be too wide.
std::string MinimizeName(const std::string& name, const ui::Font& font, int width) {
    if (ui::TextWidth(font, name) <= width) return name;
    size_t slash = name.find_last_of('/');
    std::string file = slash == std::string::npos ? name : name.substr(slash);
    std::string head = slash == std::string::npos ? std::string() : name.substr(0, slash);
    // Drop folders from the end of the head until it fits.
    while (!head.empty()) {
        std::string candidate = head + "/..." + file;
        if (ui::TextWidth(font, candidate) <= width) return candidate;
        size_t cut = head.find_last_of('/');
        if (cut == std::string::npos || cut == 0) break;
        head = head.substr(0, cut);
    }
    std::string shortest = "..." + file;
    return shortest;
}

TPrintSelDlg::TPrintSelDlg()
    : optionsGroup(this), fileGroup(this), cbHeader(&optionsGroup), cbLineNumbers(&optionsGroup),
      cbSyntaxPrint(&optionsGroup), cbColor(&optionsGroup), cbWrapLines(&optionsGroup), cbSelectedText(&fileGroup),
      label2(&optionsGroup), lbFileName(&fileGroup), ebMargin(&optionsGroup), okButton(this), cancelButton(this),
      helpButton(this), setupBtn(this) {
    SetCaption("Print Selection");
    SetBounds(0, 0, 345, 205);
    optionsGroup.SetCaption("Options:");
    optionsGroup.SetBounds(8, 8, 160, 160);
    struct Box {
        ui::CheckBox& box;
        const char* caption;
    } boxes[] = {{cbHeader, "Header/page &number"}, {cbLineNumbers, "&Line numbers"},
                 {cbSyntaxPrint, "&Syntax print"}, {cbColor, "Use &color"}, {cbWrapLines, "&Wrap lines"}};
    int y = 20;
    for (auto& b : boxes) {
        b.box.SetCaption(b.caption);
        b.box.SetBounds(10, y, 145, 20);
        y += 22;
    }
    label2.SetCaption("Left &margin:");
    label2.SetFocusControl(&ebMargin);
    // y is 130 here, 20 plus five rows of 22, so another entry in boxes moves the margin row down
    // while the group keeps its height of 160.
    label2.SetBounds(10, y + 4, 80, 18);
    ebMargin.SetText("0");
    ebMargin.SetBounds(95, y, 50, 22);
    fileGroup.SetCaption("File to print:");
    fileGroup.SetBounds(176, 8, 161, 90);
    lbFileName.SetCaption("File Name");
    lbFileName.SetBounds(10, 22, 141, 18);
    cbSelectedText.SetCaption("&Print selected block");
    cbSelectedText.SetBounds(10, 50, 141, 20);
    okButton.SetCaption("OK");
    okButton.SetDefault(true);
    okButton.SetBounds(176, 106, 75, 25);
    cancelButton.SetCaption("Cancel");
    cancelButton.SetCancel(true);
    cancelButton.SetBounds(262, 106, 75, 25);
    helpButton.SetCaption("&Help");
    helpButton.SetBounds(262, 140, 75, 25);
    setupBtn.SetCaption("Se&tup...");
    setupBtn.SetBounds(176, 140, 75, 25);
    okButton.OnClick = [this](ui::Button&) {
        // Set before Close, because Execute reads it once the modal loop has ended.
        modalResult = 1;
        Close();
    };
    cancelButton.OnClick = [this](ui::Button&) {
        modalResult = 2;
        Close();
    };
    setupBtn.OnClick = [this](ui::Button&) {
        ui::PrinterSetupDialog();
        // Setup may have changed the printer, so the colour box is judged again.
        cbColor.SetEnabled(ui::PrinterColors() > 2);
    };
}

TPrintSelDlg::~TPrintSelDlg() = default;

void TPrintSelDlg::LoadOptions(const TPrintOptions& o, const std::string& caption, bool hasBlock) {
    cbHeader.SetChecked(o.Header);
    cbLineNumbers.SetChecked(o.LineNumbers);
    cbSyntaxPrint.SetChecked(o.SyntaxPrint);
    cbColor.SetChecked(o.Color);
    // SaveOptions reads the check mark without asking whether the box is enabled, so the print
    // session tests the printer's colours again.
    cbColor.SetEnabled(ui::PrinterColors() > 2);
    cbWrapLines.SetChecked(o.WrapLines);
    ebMargin.SetText(std::to_string(o.LeftMargin));
    SetFileNameLabel(caption);
    cbSelectedText.SetEnabled(hasBlock);
    // With a block present, printing it is the default choice.
    cbSelectedText.SetChecked(hasBlock);
}

void TPrintSelDlg::SetFileNameLabel(const std::string& name) {
    lbFileName.SetCaption(MinimizeName(name, lbFileName.GetFont(), lbFileName.ClientWidth()));
}

bool TPrintSelDlg::SaveOptions(TPrintOptions& o) {
    o.Header = cbHeader.Checked();
    o.LineNumbers = cbLineNumbers.Checked();
    o.SyntaxPrint = cbSyntaxPrint.Checked();
    o.Color = cbColor.Checked();
    o.WrapLines = cbWrapLines.Checked();
    std::string text = ebMargin.Text();
    size_t used = 0;
    int margin = 0;
    try {
        // "12 " sets used to 2 and the loop below steps over the blank to 3, the full length;
        // "12a" stays at 2 and is rejected. A number too large for an int also throws and ends in
        // the same error.
        margin = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    while (used < text.size() && text[used] == ' ') ++used;
    // Empty text needs its own test, since used and its length are both 0.
    if (text.empty() || used != text.size()) throw std::invalid_argument("'" + text + "' is not a valid integer value");
    o.SetLeftMargin(margin);
    return cbSelectedText.Checked();
}

void TPrintSelDlg::EnableOptions(bool enable) {
    for (ui::CheckBox* b : {&cbSelectedText, &cbHeader, &cbLineNumbers, &cbSyntaxPrint, &cbColor, &cbWrapLines})
        b->SetEnabled(enable);
    label2.SetEnabled(enable);
    ebMargin.SetEnabled(enable);
}

bool TPrintSelDlg::Execute() {
    // Cleared so that an earlier OK can't count when the dialog closes without a button.
    modalResult = 0;
    if (gExecutor) {
        modalResult = gExecutor(*this);
    } else {
        ui::CenterOnScreen(*this);
        ui::ShowModal(*this);
    }
    return modalResult == 1;
}

}  // namespace ide::printing
