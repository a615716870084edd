/*
 * Prints an editor view's lines, or its selected block, on the printer with a header, line
 * numbers, wrapping, font styles and colours as the options ask. Print opens the job,
 * PreparePrinter measures the page and picks the line range, and PrintPages fetches and draws line
 * by line. Positions come from shared state: lineOnPage_ counts the rows used on the page, and
 * StartLine turns it into lineRect_, which the drawing methods clip to. The status dialog's
 * Cancelled flag ends the loop and makes Print abort the job.
 */
#include "ide/common/printing/PrintSes.h"

#include <algorithm>
#include <cstdio>

#include "ide/editor/CodePage.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/widgets/EditControl.h"
#include "ui/Application.h"
#include "ui/Dialog.h"

namespace ide::printing {

using namespace ide::editor;

namespace {
std::function<void(const std::string&, const std::string&)> gMessage;

void ShowMessage(const std::string& caption, const std::string& text) {
    if (gMessage)
        gMessage(caption, text);
    else
        ui::ShowErrorBox(caption, text);
}

std::string Format(const char* format, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// Kernel text is single-byte (code page 1252 and the like) or UTF-8.
std::string ToUtf8(const char* p, int n) {
    if (CodePage::Current().Number() == kCodePageUtf8) return std::string(p, static_cast<size_t>(n));
    std::string out;
    for (int i = 0; i < n; ++i) {
        // The byte value is taken as the code point: 0xE9 becomes the two bytes 0xC3 0xA9.
        auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
}  // namespace

void SetPrintMessageHandler(std::function<void(const std::string&, const std::string&)> handler) {
    gMessage = std::move(handler);
}

TPrintStatusDlg::TPrintStatusDlg() : lbInfo(this), cancelBtn(this) {
    SetCaption("Print Status");
    SetBounds(0, 0, 307, 113);
    lbInfo.SetBounds(12, 12, 283, 50);
    cancelBtn.SetCaption("Cancel");
    cancelBtn.SetCancel(true);
    cancelBtn.SetBounds(116, 76, 75, 25);
    cancelBtn.OnClick = [this](ui::Button&) { Cancelled = true; };
}

TPrintSession::~TPrintSession() = default;

// Returns true only when the job reached EndDoc. A failed BeginDoc leaves nothing to abort,
// whereas a failed PreparePrinter or a cancel aborts the open job. The view must outlive the call,
// because lines are fetched from it between rounds of event processing.
bool TPrintSession::Print(TEditView* view, const std::string& caption, const TPrintOptions& options,
                          bool printSelection, const std::string& fontName, int fontSize) {
    view_ = view;
    caption_ = caption;
    options_ = options;
    printSelection_ = printSelection;
    baseFont_ = ui::Font{};
    baseFont_.family = fontName;
    baseFont_.pointSize = fontSize;
    printer_ = std::make_unique<ui::Printer>();
    printer_->SetTitle("Tarnwick Print");
    std::string error;
    if (!printer_->BeginDoc(error)) {
        ShowMessage("Information", error);
        printer_.reset();
        return false;
    }
    bool printed = false;
    if (PreparePrinter()) {
        status_ = std::make_unique<TPrintStatusDlg>();
        status_->lbInfo.SetCaption("Printing " + caption_);
        status_->session = this;
        ui::CenterOnScreen(*status_);
        status_->Show();
        PrintPages();
        status_->session = nullptr;
        if (status_->Cancelled) {
            printer_->Abort();
        } else {
            printer_->EndDoc();
            printed = true;
        }
        status_->Hide();
        status_.reset();
    } else {
        printer_->Abort();
    }
    fontsMade_ = false;
    printer_.reset();
    return printed;
}

ui::Font& TPrintSession::RunFont(uint8_t attr) {
    if (!options_.SyntaxPrint) return baseFont_;
    TEditorOptions* o = Binding().editorOptions;
    if (!o) return baseFont_;
    const ColourEntry& e = (*o->GetColorSet())[std::min<int>(attr, kColourEntries - 1)];
    // The low three style bits index the set built in PreparePrinter: 5 is bold with underline.
    return fonts_[e.style & 7];
}

bool TPrintSession::PreparePrinter() {
    // The printer's font set: one font per combination of bold, italic and underline.
    for (int i = 0; i < 8; ++i) {
        fonts_[i] = baseFont_;
        fonts_[i].bold = i & 1;
        fonts_[i].italic = (i & 2) != 0;
        fonts_[i].underline = (i & 4) != 0;
    }
    ui::Canvas& c = printer_->GetCanvas();
    c.font = baseFont_;
    charWidth_ = c.TextWidth(" ");
    lineHeight_ = c.TextHeight(" ");
    if (charWidth_ <= 0 || lineHeight_ <= 0) {
        char text[256];
        std::snprintf(text, sizeof text, "Unable to create %s fonts on the selected printer", baseFont_.family.c_str());
        ShowMessage("Information", text);
        return false;
    }
    fontsMade_ = true;
    linesPerPage_ = printer_->PageHeight() / lineHeight_;
    lineOnPage_ = 0;
    useColor_ = printer_->Colors() > 2 && options_.Color;
    EkView* v = view_->KernelView();
    int32_t lineCount = v->buffer->lineCount;
    marginWidth_ = charWidth_ * options_.LeftMargin;
    textLeft_ = marginWidth_;
    // Room is kept for the last line's number, the one with the most digits. With 10 units per
    // character, a margin of 4 and 250 lines, textLeft_ is 40 + 50 = 90, and a page 890 wide holds
    // 80 characters.
    if (options_.LineNumbers) textLeft_ += c.TextWidth(Format("%d: ", lineCount));
    charsPerLine_ = (printer_->PageWidth() - textLeft_) / charWidth_;
    // A margin and line numbers as wide as the page leave no column for text:
    // wrapping would then add pages for ever.
    if (charsPerLine_ <= 0 || linesPerPage_ <= (options_.Header ? 2 : 0)) {
        ShowMessage("Information",
                    "The left margin and the line numbers leave no room for text on the page. Choose a smaller margin.");
        return false;
    }
    // Fetched for its block data, not its text: hasBlock_, blockBegin_ and blockEnd_ must be set
    // before the range is chosen.
    FetchLine(1);
    if (printSelection_ && hasBlock_) {
        firstLine_ = blockBegin_.line;
        lastLine_ = blockEnd_.line;
        blockKind_ = v->buffer->blockKind;
        if (blockKind_ == 1 || (blockKind_ == 3 && blockEnd_.column == 1)) --lastLine_;
    } else {
        // Without a block the whole buffer is printed, and clearing the flag keeps ClipToBlock
        // from cutting anything.
        printSelection_ = false;
        firstLine_ = 1;
        lastLine_ = lineCount;
    }
    return true;
}

void TPrintSession::FetchLine(int32_t line) {
    text_.assign(EK_MAX_COLUMN + 16, ' ');
    runs_.assign(1100, EkAttrRun{});
    line_ = EkDisplayLine{};
    EkFetchDisplayLine(view_->KernelView(), line, text_.data(), static_cast<int16_t>(text_.size()), runs_.data(),
                       static_cast<int16_t>(runs_.size()), &line_);
    hasBlock_ = line_.blockShown != 0;
    blockBegin_ = line_.blockBegin;
    blockEnd_ = line_.blockEnd;
}

void TPrintSession::PrintPages() {
    lineRect_ = {0, 0, printer_->PageWidth(), lineHeight_};
    for (int32_t line = firstLine_; line <= lastLine_; ++line) {
        // Lets a click on Cancel arrive while printing; it is seen before the next line starts, so
        // a line already begun is finished.
        ui::ProcessEvents();
        if (OnLine) OnLine(*this, line);
        if (status_ && status_->Cancelled) break;
        currentLine_ = line;
        StartLine();
        PrintLineNumber();
        FetchLine(line);
        PrintLine();
        ++lineOnPage_;
    }
}

// Called before each printed row, wrapped ones included. The header moves lineOnPage_ on, so the
// rectangle must be worked out after it.
void TPrintSession::StartLine() {
    if (lineOnPage_ >= linesPerPage_) {
        printer_->NewPage();
        lineOnPage_ = 0;
    }
    if (lineOnPage_ == 0) PrintHeader();
    lineRect_.top = lineOnPage_ * lineHeight_;
    lineRect_.bottom = lineRect_.top + lineHeight_;
}

void TPrintSession::PrintHeader() {
    if (!options_.Header) return;
    ui::Canvas& c = printer_->GetCanvas();
    c.font = baseFont_;
    c.font.color = 0;
    ui::Rect r{0, 0, printer_->PageWidth(), lineHeight_};
    printer_->SetClip(r);
    c.TextOut(0, 0, caption_);
    std::string page = Format("Page %d", printer_->PageNumber());
    c.TextOut(r.right - c.TextWidth(page), 0, page);
    printer_->SetClip({});
    // The header takes row 0 and row 1 stays blank. With 60 rows to a page, text fills rows 2 to
    // 59.
    lineOnPage_ = 2;
}

void TPrintSession::PrintLineNumber() {
    if (!options_.LineNumbers) return;
    ui::Canvas& c = printer_->GetCanvas();
    c.font = baseFont_;
    c.font.color = 0;
    std::string number = Format("%d: ", currentLine_);
    printer_->SetClip(lineRect_);
    // Right-aligned against the text, so numbers of different lengths end at the same place.
    c.TextOut(textLeft_ - c.TextWidth(number), lineRect_.top, number);
    printer_->SetClip({});
}

// An empty line draws nothing but still takes a row. When wrapping, each further row is counted
// here and the last one by PrintPages; the continuation rows get no line number.
void TPrintSession::PrintLine() {
    int len = line_.cellCount;
    if (!options_.WrapLines || charsPerLine_ >= len) {
        PrintSegment(1, len + 1);
        return;
    }
    int c = 1;
    while (c <= len) {
        int e = std::min(WrapPoint(c), len + 1);
        PrintSegment(c, e);
        if (e > len) break;
        ++lineOnPage_;
        StartLine();
        c = e;
    }
}

// Returns the column where the next row starts. From column 1 with 80 characters per line the
// limit is 81, the first column that no longer fits. A break must lie beyond start, or PrintLine
// would never advance; a space at the break opens the next row.
int TPrintSession::WrapPoint(int start) {
    int len = line_.cellCount;
    int limit = start + charsPerLine_;
    if (limit > len) return len + 1;
    for (int p = limit; p > start; --p)
        if (text_[p - 1] == ' ') return p;
    if (CodePage::Current().DoubleByte())
        for (int p = limit; p > start; --p)
            if (CodePage::Current().IsLeadByte(static_cast<unsigned char>(text_[p - 1]))) return p;
    // Tokens stay whole: the end of the last attribute run within the limit.
    int best = 0;
    for (int i = 0; i < line_.runCount; ++i) {
        int end = runs_[i].lastColumn + 1;
        if (end > limit) break;
        if (end > start) best = end;
    }
    // A single token longer than the row is cut at the limit.
    return best ? best : limit;
}

// Cuts the n columns from a down to the block, whose end column is exclusive. For a = 3, n = 6 and
// a block from 5 to 7, first becomes 5 and count 4, then 2. Lines between the first and last of a
// stream block pass uncut.
bool TPrintSession::ClipToBlock(int a, int n, int& first, int& count, int& room) {
    first = a;
    count = n;
    room = n;
    if (!printSelection_ || blockKind_ == 1) return true;
    bool column = blockKind_ == 2;
    bool startLine = column || currentLine_ == blockBegin_.line;
    bool endLine = column || currentLine_ == blockEnd_.line;
    if (startLine) {
        int s = blockBegin_.column;
        if (a + n <= s) {
            count = 0;
        } else if (a < s) {
            first = s;
            count = n - (s - a);
        }
    }
    if (endLine && count > 0) {
        int e = blockEnd_.column;
        if (first >= e)
            count = 0;
        else if (first + count > e)
            count = e - first;
    }
    // In a column block, room shrinks to what is printed, so unselected columns leave no gap.
    if (column) room = std::max(count, 0);
    return count > 0;
}

// Draws columns from up to but not including to. With runs ending at 4 and 10, a segment from 3 to
// 8 is drawn as 3 to 4 and 5 to 7, each in its own font.
void TPrintSession::PrintSegment(int from, int to) {
    ui::Canvas& c = printer_->GetCanvas();
    TEditorOptions* o = Binding().editorOptions;
    int x = textLeft_;
    int runStart = 1;
    printer_->SetClip(lineRect_);
    for (int i = 0; i < line_.runCount && runStart < to; ++i) {
        const EkAttrRun& r = runs_[i];
        int a = std::max(runStart, from), end = std::min<int>(r.lastColumn + 1, to);
        runStart = r.lastColumn + 1;
        if (end <= a) continue;
        int n = end - a;
        c.font = RunFont(r.attr);
        c.font.color = 0;
        if (useColor_ && o) {
            uint32_t fg = (*o->GetColorSet())[std::min<int>(r.attr, kColourEntries - 1)].foreground;
            // White text would vanish on paper, so it is printed black.
            c.font.color = fg == 0xFFFFFF ? 0 : fg;
        }
        int first = 0, count = 0, room = 0;
        if (ClipToBlock(a, n, first, count, room)) {
            // A column block starts at the left text edge; other text keeps its offset within the
            // run.
            int at = x + (blockKind_ == 2 && printSelection_ ? 0 : (first - a) * charWidth_);
            // One call per character keeps every character on its column.
            for (int k = 0; k < count; ++k) {
                const char* p = &text_[first - 1 + k];
                if (*p != ' ') c.TextOut(at + k * charWidth_, lineRect_.top, ToUtf8(p, 1));
            }
        }
        x += room * charWidth_;
    }
    printer_->SetClip({});
}

}  // namespace ide::printing
