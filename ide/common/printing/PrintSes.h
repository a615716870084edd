// A print job of an editor view: plain monospaced lines with an optional
// header (file name and page number), line numbers, syntax fonts and colours,
// wrapping of long lines at blanks or token ends, a left margin and only the
// selected block; and the status box with Cancel that runs while it prints.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <editkernel/EkKernel.h>

#include "ide/common/printing/PrintSel.h"
#include "ui/Canvas.h"
#include "ui/Printer.h"

namespace ide::editor {
class TEditView;
struct ColourEntry;
}

namespace ide::printing {

class TPrintSession;

class TPrintStatusDlg : public ui::Form {
public:
    TPrintStatusDlg();
    ui::Label lbInfo;
    ui::Button cancelBtn;
    TPrintSession* session = nullptr;
    bool Cancelled = false;
};

class TPrintSession {
public:
    TPrintSession() = default;
    ~TPrintSession();
    // Prints the view; fontName/fontSize: the editor font. Returns false when
    // nothing was printed (no printer, fonts, no room for text, cancelled);
    // the reason has been shown to the user.
    bool Print(ide::editor::TEditView* view, const std::string& caption, const TPrintOptions& options,
               bool printSelection, const std::string& fontName, int fontSize);
    // The status box, while the job prints (tests press its Cancel).
    TPrintStatusDlg* StatusDialog() const { return status_.get(); }
    // Called before each line (tests cancel from here).
    std::function<void(TPrintSession&, int line)> OnLine;
    int CharsPerLine() const { return charsPerLine_; }
    int LinesPerPage() const { return linesPerPage_; }

private:
    bool PreparePrinter();
    void PrintPages();
    void StartLine();
    void PrintHeader();
    void PrintLineNumber();
    void PrintLine();
    int WrapPoint(int start);
    void PrintSegment(int from, int to);
    // The part of n characters from 1-based column a that prints, as [first, first + count);
    // false when none; room: the columns it still takes.
    bool ClipToBlock(int a, int n, int& first, int& count, int& room);
    void FetchLine(int32_t line);
    ui::Font& RunFont(uint8_t attr);

    ide::editor::TEditView* view_ = nullptr;
    std::string caption_;
    TPrintOptions options_;
    bool printSelection_ = false;
    std::unique_ptr<ui::Printer> printer_;
    std::unique_ptr<TPrintStatusDlg> status_;
    int charWidth_ = 0, lineHeight_ = 0, linesPerPage_ = 0, lineOnPage_ = 0;
    std::array<ui::Font, 8> fonts_{};
    bool fontsMade_ = false;
    ui::Font baseFont_;
    int charsPerLine_ = 0, marginWidth_ = 0, textLeft_ = 0;
    bool useColor_ = false;
    int32_t firstLine_ = 0, lastLine_ = 0, currentLine_ = 0;
    uint8_t blockKind_ = 0;
    ui::Rect lineRect_;
    // The display line of the current line.
    std::vector<char> text_;
    std::vector<EkAttrRun> runs_;
    EkDisplayLine line_{};
    bool hasBlock_ = false;
    EkPos blockBegin_{}, blockEnd_{};
};

// What the job shows to the user ("Information" boxes); tests route it.
void SetPrintMessageHandler(std::function<void(const std::string& caption, const std::string& text)> handler);

}  // namespace ide::printing
