/*
 * Shows one kernel view of an edit buffer and turns keys, mouse, scroll bars, clipboard and
 * searches into kernel commands. A view links its EkView into the ring around the buffer's master
 * view; the control borrows that view and reads cursor, top line and mode word straight from it.
 * Commands commonly end in UpdateScreen, which corrects the top line, sets the scroll bars,
 * invalidates changed rows and lets UpdateStatus raise the events. Paint then fetches each row
 * from the kernel afresh. Cell size and gutter width serve both painting and hit testing, so a
 * font change must renew them before either runs.
 */
#include "ide/editor/widgets/EditControl.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "ide/editor/CodePage.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Module.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/editor/widgets/IncrementalSearch.h"
#include "ide/editor/widgets/SearchCommands.h"
#include "ide/editor/widgets/SearchDialogs.h"
#include "ide/util/History.h"
#include "ide/util/Stream.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"
#include "ui/StdCtrls.h"
#include "platform/FileHandle.h"
#include "platform/FileTime.h"
#include "platform/TextCodec.h"
#include "ui/Application.h"
#include "ui/ClipboardFormats.h"
#include "ui/Message.h"

namespace ide::editor {

// CopyBlock stores the block mode under this type as a single byte beside the text, and PasteBlock
// reads it back. Text without it is pasted as an ordinary block.
const char* const kBlockTypeMime = "application/x-corvane-ide-block-type";

namespace {

// Usable only while the kernel is loaded, because the last unload sets the pointer to null.
TEditorOptions& Options() { return *Binding().editorOptions; }

constexpr uint32_t kModeSyntax = 1u << kOptSyntaxHighlight;
constexpr uint32_t kModeRightMargin = 1u << kOptVisibleRightMargin;
// These are indexes into the colour table of the options, and the numbers the kernel reports for
// text runs index the same table.
constexpr int kElementWhite = 0, kElementIdentifier = 3, kElementPlain = 14, kElementBlock = 15, kElementMatch = 16,
              kElementHotLink = 17, kElementMargin = 38;
// A dropped file name longer than this is skipped rather than cut short.
constexpr size_t kMaxDroppedName = 4096;
constexpr int kRunCapacity = 1024;

struct Colours {
    ui::Color fg, bg;
    bool bold;
};

// The colours of a colour element; default colours resolve to the window's
// (the marked block to the highlight colours while the control is focused).
Colours ElementColours(int element, bool focused) {
    // The clamp keeps an element number from outside the table from reading past its ends.
    const ColourEntry& e = (*Options().GetColorSet())[std::clamp(element, 0, kColourEntries - 1)];
    ui::Color fg = e.foreground, bg = e.background;
    if (element == kElementBlock) {
        if (e.defaultForeground) fg = ui::SystemColor(focused ? ui::SysColor::HighlightText : ui::SysColor::BtnText);
        if (e.defaultBackground) bg = ui::SystemColor(focused ? ui::SysColor::Highlight : ui::SysColor::Control);
    } else {
        if (e.defaultForeground) fg = ui::SystemColor(ui::SysColor::WindowText);
        if (e.defaultBackground) bg = ui::SystemColor(ui::SysColor::Window);
    }
    return {fg, bg, (e.style & 1) != 0};
}

// Kernel text is single-byte (code page 1252) or UTF-8; the canvas takes UTF-8.
std::string ToUtf8(const char* p, int n) {
    // UTF-8 text is already in the form the canvas takes and passes through unchanged.
    if (CodePage::Current().Number() == kCodePageUtf8) return std::string(p, static_cast<size_t>(n));
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 =
            // 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A double-byte character of the editor's code page in UTF-8 (empty when the
// system has no converter for it).
std::string DoubleByteToUtf8(const char* p) {
    // Opened once and kept for the whole run. If it cannot be opened it stays null, and each later
    // call returns an empty string.
    static std::unique_ptr<platform::TextCodec> codec = platform::TextCodec::open("CP932");
    std::u16string wide;
    if (!codec || codec->decode(p, 2, wide).status != platform::TextCodec::Status::ok || wide.empty()) return "";
    char16_t u = wide[0];
    std::string out;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        // Three bytes cover the rest of the 16-bit range: 0x3042 becomes 0xE3 0x81 0x82.
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// A filled disc by scan lines.
void FillDisc(ui::Canvas& c, int cx, int cy, int r, ui::Color color) {
    c.brush = {color, ui::BrushStyle::Solid};
    // For each scan line dx grows to the widest half-width still inside the circle. With r = 2 the
    // five lines are 1, 3, 5, 3 and 1 pixels wide, and the right and bottom edges of a rectangle
    // are exclusive, hence the + 1.
    for (int dy = -r; dy <= r; ++dy) {
        int dx = 0;
        while ((dx + 1) * (dx + 1) + dy * dy <= r * r) ++dx;
        c.FillRect({cx - dx, cy + dy, cx + dx + 1, cy + dy + 1});
    }
}

// A right-pointing arrow head by scan lines.
void FillArrow(ui::Canvas& c, int x, int cy, int r, ui::Color color) {
    c.brush = {color, ui::BrushStyle::Solid};
    // The width grows by two pixels per line up to the middle: with r = 2 the lines are 1, 3, 5, 3
    // and 1 pixels wide, all starting at x.
    for (int dy = -r; dy <= r; ++dy) c.FillRect({x, cy + dy, x + 1 + 2 * (r - std::abs(dy)), cy + dy + 1});
}

}  // namespace

// ---- ScrollScale ----

int ScrollScale::ToBar(int32_t position) const {
    // Up to kBarMax lines the bar shows the position itself. Beyond that it is scaled, with the
    // product taken in 64 bits because position times kBarMax may not fit in 32. Position = limit
    // lands exactly on kBarMax.
    if (limit <= kBarMax) return static_cast<int>(position);
    return static_cast<int>(static_cast<int64_t>(position) * kBarMax / limit);
}

// The reverse of ToBar. Both divisions cut off, so on a scaled bar a position may not survive the
// round trip; Scrolled allows for that.
int32_t ScrollScale::FromBar(int bar) const {
    if (limit <= kBarMax) return bar;
    return static_cast<int32_t>(static_cast<int64_t>(bar) * limit / kBarMax);
}

// ---- TEditView ----

TEditView::TEditView(TEditBuffer* buffer) : buffer_(buffer) {
    // Zeroed memory, so each field not set below starts as 0 or null. The destructor returns it
    // with free.
    view_ = static_cast<EkView*>(std::calloc(1, sizeof(EkView)));
    EkView* master = buffer->MasterView();
    // All views of a buffer share one buffer state: text, mode word and undo belong to it, while
    // cursor and scroll position belong to the view.
    view_->buffer = master->buffer;
    // The new view goes into the ring just before the master. A master that is still alone has
    // null links and stands in as its own predecessor, which makes a ring of two.
    EkView* prev = master->prev ? master->prev : master;
    view_->next = master;
    view_->prev = prev;
    prev->next = view_;
    master->prev = view_;
    if (!master->next) master->next = view_;
    // Lines and columns count from 1. The window is one cell large until a control takes the view
    // and Resized measures it.
    view_->cursorColumn = 1;
    view_->cursorLine = 1;
    view_->topLine = 1;
    view_->leftColumn = 1;
    view_->windowLines = 1;
    view_->windowColumns = 1;
    view_->rowBase = 1;
    view_->owner = this;
    buffer->AddView(this);
}

TEditView::~TEditView() {
    // The control must let go first: it holds the same EkView pointer, which is freed at the end
    // of this destructor.
    if (control_) control_->SetView(nullptr);
    // Unlink from the ring.
    if (view_->prev) view_->prev->next = view_->next;
    if (view_->next) view_->next->prev = view_->prev;
    EkView* master = buffer_->MasterView();
    if (master && master->next == master && master->prev == master) {
        // The master is alone again.
    }
    // The kernel's current view must not go on pointing at memory that is about to be freed, so
    // the master takes its place.
    if (master && master->buffer && master->buffer->currentView == view_) master->buffer->currentView = master;
    buffer_->RemoveView(this);
    std::free(view_);
}

// A full update also reads font and colours again, as needed after a change of the options.
void TEditView::UpdateView(bool full) {
    if (control_) {
        if (full) control_->ApplyColors();
        control_->UpdateScreen(full);
    }
}

void TEditView::SetCaptionNumber(int number) {
    number_ = number;
    if (OnCaptionNumber) OnCaptionNumber(number);
}

// Called from UpdateStatus once the kernel has flagged a change of the text.
void TEditView::Modified() {
    if (buffer_->Module()) buffer_->Module()->Modified();
    if (OnModified) OnModified();
}

// ---- TEditControl ----

TEditControl::TEditControl(ui::Control* parent) : ui::ScrollingControl(parent), child_("editor") {
    // The cell size comes first, because positions are divided by it all over the class.
    MetricsFromFont();
    color = ElementColours(kElementWhite, false).bg;
    AcceptFiles(true);
    timer_.OnTimer = [this] { MouseTimer(); };
    testHandle_ = RegisterTestTarget(this);
    // The options dialog changes the font of every open editor at once.
    fontSubscribed_ = &Options().GetFont();
    fontSubscribed_->OnChange().Add<&TEditControl::FontChangedEvent>(this);
    if (auto attach = ValueTip().attach) attach(*this);
}

void TEditControl::FontChangedEvent(void*) {
    MetricsFromFont();
    // With another cell height the pixels on screen no longer match any row, so they may not be
    // scrolled; -1 forces a full repaint.
    paintedTop_ = -1;
    Resized();
    Invalidate();
}

namespace {
ValueTipSource& TipSource() {
    // Created at first use and shared by all edit controls.
    static ValueTipSource source;
    return source;
}
bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
}  // namespace

void SetValueTipSource(ValueTipSource source) { TipSource() = std::move(source); }

ValueTipHooks& ValueTip() {
    static ValueTipHooks hooks;
    return hooks;
}

// Finds the identifier under the mouse and asks the source for its tip. An empty string means no
// tip: no source, no view, the gutter, a place past the line end, or a character that cannot be
// part of a name.
std::string TEditControl::ValueTipAt(ui::Point p) {
    if (!TipSource() || !kview_ || p.x < origin_) return {};
    // Cut off and not rounded, since the character under the mouse is wanted. XToColumn rounds,
    // because it looks for the nearest gap between characters.
    const int column = kview_->leftColumn + (p.x - origin_) / cellWidth_;
    const int32_t line = YToLine(p.y);
    const std::string text = GetLine(line);
    const size_t at = size_t(column - 1);
    if (at >= text.size() || !IsIdentifierChar(text[at])) return {};
    // The range from a up to but not including b grows both ways: with the mouse on the u of
    // count1 it ends up holding the whole name.
    size_t a = at, b = at + 1;
    while (a > 0 && IsIdentifierChar(text[a - 1])) --a;
    while (b < text.size() && IsIdentifierChar(text[b])) ++b;
    // A word that begins with a digit is a number and gets no tip.
    if (text[a] >= '0' && text[a] <= '9') return {};
    return TipSource()(*this, text.substr(a, b - a));
}

// The hooks are told first, while the control is still whole. The view outlives the control and
// only loses its link to it.
TEditControl::~TEditControl() {
    if (auto detach = ValueTip().detach) detach(*this);
    if (auto destroyed = popupHooks.destroyed) destroyed();
    UnregisterTestTarget(testHandle_);
    // The options may have been dropped or made anew since the constructor ran. Unsubscribing from
    // a font that is gone would touch freed memory, so the address is compared first.
    if (fontSubscribed_ && Binding().editorOptions && &Binding().editorOptions->GetFont() == fontSubscribed_)
        fontSubscribed_->OnChange().Remove<&TEditControl::FontChangedEvent>(this);
    if (focused_) child_.Unfocus();
    if (KbdFrame() && KbdFrame()->FocusedControl() == this) KbdFrame()->SetActive(nullptr, nullptr);
    if (view_) view_->SetControl(nullptr);
}

void TEditControl::MetricsFromFont() {
    TEditorFont& f = Options().GetFont();
    font_.family = f.Name();
    font_.pointSize = f.Size();
    font_.bold = false;
    // One cell is as wide as an M of the plain face, and bold text is placed on the same cells.
    // The lower bound of 1 keeps the many divisions by the cell size from dividing by zero.
    cellWidth_ = std::max(1, ui::TextWidth(font_, "M"));
    cellHeight_ = std::max(1, ui::TextHeight(font_, "Mg"));
    SetFont(font_);
}

// Moves the control to another view, or to none. The old view loses both its link and its
// callback, and the three pointers change together: code that finds kview_ set also uses view_ and
// buffer_ without a check.
void TEditControl::SetView(TEditView* view) {
    if (view_ == view) return;
    if (view_) {
        view_->SetControl(nullptr);
        view_->OnModified = nullptr;
    }
    view_ = view;
    buffer_ = view ? view->Buffer() : nullptr;
    kview_ = view ? view->KernelView() : nullptr;
    paintedTop_ = -1;
    if (view) {
        view->SetControl(this);
        kview_->ideWord = static_cast<uint32_t>(-1);
        // No real count is -1, so the next SyncFromView sees a change and stores the line count in
        // ideWord.
        lastLineCount_ = -1;
        origin_ = kview_->buffer->gutterWidth;
        ApplyColors();
        Resized();
    }
    Invalidate();
    UpdateStatus();
}

// Mode 1 shows text without a caret: typing, named commands and block selection by mouse are
// refused, while the keys for moving still pass.
void TEditControl::SetCaretlessMode(int mode) {
    caretless_ = mode;
    SetCursorShape(mode == 1 ? ui::CursorShape::Arrow : ui::CursorShape::IBeam);
    Invalidate();
}

void TEditControl::ApplyColors() {
    MetricsFromFont();
    if (kview_) {
        bool syntax = kview_->buffer->modeWord & kModeSyntax;
        // Without a syntax option the highlighter is 0, whatever the buffer asks for.
        uint8_t wanted = syntax ? (buffer_ ? buffer_->HighlighterId() : 1) : 0;
        if (EkGetHighlighter(kview_) != wanted) EkSetHighlighter(kview_, wanted);
        color = ElementColours(syntax ? kElementWhite : kElementPlain, focused_).bg;
    }
    Resized();
    Invalidate();
}

// ---- positions ----

int32_t TEditControl::LineCount() const { return kview_ ? kview_->buffer->lineCount : 0; }
int TEditControl::CaretX() const { return kview_ ? kview_->cursorColumn : 0; }
int32_t TEditControl::CaretY() const { return kview_ ? kview_->cursorLine : 0; }
int32_t TEditControl::TopLine() const { return kview_ ? kview_->topLine : 0; }
int TEditControl::LeftColumn() const { return kview_ ? kview_->leftColumn : 0; }
// Counts whole rows only. Resized gives the kernel one row more, for the row cut by the lower
// edge.
int TEditControl::LinesInWindow() const { return kview_ ? ClientHeight() / cellHeight_ : 0; }
std::string TEditControl::LineText() { return kview_ ? EkLineText(kview_, kview_->cursorLine) : std::string(); }
// A line number outside the text gives an empty string, so callers such as ValueTipAt need no
// range check.
std::string TEditControl::GetLine(int32_t line) {
    return kview_ && line >= 1 && line <= LineCount() ? EkLineText(kview_, line) : std::string();
}

std::string TEditControl::TestWindowName() const { return buffer_ ? buffer_->FileName() : std::string(); }

bool TEditControl::HandleTestMessage(unsigned message, const std::string& dataDirectory, std::string& error) {
    if (message != WM_GUI_TEST) return false;
    auto ini = OpenTestDataIni(dataDirectory);
    // Failure is written first, and only a branch that succeeds overwrites it with 1.
    ini->WriteInteger("Output", "Result", 0);
    int code = static_cast<int>(ini->ReadInteger("Input", "WhichTest", 1024));
    if (code == kTestGotoPos) {
        int32_t line = static_cast<int32_t>(ini->ReadInteger("Input", "LineNum", 1));
        int column = static_cast<int>(ini->ReadInteger("Input", "ColNum", 1));
        if (kview_ && line > 0 && column > 0) {
            SetFocus();
            GotoPos(line, column, 0);
            UpdateScreen(false);
            ini->WriteInteger("Output", "Result", 1);
        }
    } else if (code == kTestLineText) {
        ini->WriteString("Output", "LineText", "");
        int32_t line = static_cast<int32_t>(ini->ReadInteger("Input", "LineNum", 1));
        if (kview_ && line > 0) {
            ini->WriteString("Output", "LineText", GetLine(line));
            // The line's marks: message line, breakpoints, execution point.
            if (buffer_ && line <= LineCount()) ini->WriteInteger("Output", "LineFlags", buffer_->LineFlags(line));
            // The font the editor draws with.
            ini->WriteString("Output", "FontName", font_.family);
            ini->WriteInteger("Output", "FontSize", font_.pointSize);
            ini->WriteInteger("Output", "Result", 1);
        }
    } else {
        ShowInvalidTestMessage(code);
    }
    // False here comes with the error text filled in, whereas false for a foreign message leaves
    // it alone.
    if (!ini->Save(error)) return false;
    return true;
}

int64_t TEditControl::BlockBegin() {
    if (!kview_ || !EkBlockMarked(kview_)) return 0;
    EkDisplayLine rec{};
    Binding().kernel->QueryBlock(1, &rec, kview_);
    return static_cast<int64_t>(rec.blockBegin.line) * 65536 + rec.blockBegin.column;
}

int64_t TEditControl::BlockAfter() {
    if (!kview_ || !EkBlockMarked(kview_)) return 0;
    EkDisplayLine rec{};
    Binding().kernel->QueryBlock(1, &rec, kview_);
    // The end is exclusive: HoverAt takes a position as inside only when it lies before it.
    return static_cast<int64_t>(rec.blockEnd.line) * 65536 + rec.blockEnd.column;
}

int TEditControl::XToColumn(int x) const {
    // Half a cell is added, so the caret goes to the nearer edge of a character. With cells of 8
    // pixels, an origin of 20 and left column 1, x = 23 gives column 1 and x = 24 gives column 2.
    return (kview_ ? kview_->leftColumn : 1) + std::max(0, (x - origin_ + cellWidth_ / 2)) / cellWidth_;
}

int32_t TEditControl::YToLine(int y) const { return (kview_ ? kview_->topLine : 1) + std::max(0, y) / cellHeight_; }

// Turns a mouse point into a cell of the text. Line and column are brought into range even when
// valid is false, so DragTo can use them without a test. Needs a view.
TEditControl::Cell TEditControl::CellAt(int x, int y) {
    Cell c{XToColumn(x), YToLine(y), true};
    int rows = ClientHeight() / cellHeight_;
    if (y >= ClientHeight() || x >= ClientWidth()) c.valid = false;
    // The partly shown last row counts as the row above.
    if (y / cellHeight_ >= rows && rows > 0) c.line = kview_->topLine + rows - 1;
    c.line = std::clamp<int32_t>(c.line, 1, std::max(1, LineCount()));
    c.column = std::clamp(c.column, 1, EK_MAX_COLUMN - 1);
    // A point on the second half of a double-byte character means the character.
    if (Binding().kernel && Binding().kernel->doubleByte && EkCharTypeAt(kview_, c.line, c.column) == 2) --c.column;
    return c;
}

// ---- commands ----

uint32_t TEditControl::SaveModeBit(uint32_t bit) {
    // Returns the whole mode word from before the change, which the caller hands back to
    // RestoreMode.
    uint32_t saved = kview_->buffer->modeWord;
    kview_->buffer->modeWord |= bit;
    return saved;
}

// Writes back all bits and not just the one that was set, so any mode change a kernel command made
// in between is undone with it.
void TEditControl::RestoreMode(uint32_t saved) { kview_->buffer->modeWord = saved; }

bool TEditControl::RunCommand(const std::string& name) {
    if (!view_ || caretless_ == 1) return false;
    // The command runs on whichever control the key engine holds as focused, so this one has to
    // take that place first.
    if (KbdFrame() && KbdFrame()->FocusedControl() != this) child_.Focus(this);
    bool r = child_.RunCommandName(name, false) != 0;
    UpdateCursor();
    return r;
}

// Flag 1 reads line as a number from before the edits, if line tracking is on, and then ignores
// the column. Flags 8 and 64 leave the focus where it is, and 128 centres the line. EkSetCursor
// counts columns from 0, hence column - 1.
void TEditControl::GotoPos(int32_t line, int column, unsigned flags) {
    if (!kview_) return;
    EkTypingGroup(kview_);
    if ((flags & 1) && EkLineTrackingOn(kview_))
        EkGotoOriginalLine(kview_, line);
    else
        EkSetCursor(kview_, EkPos{static_cast<uint16_t>(std::max(0, column - 1)), line});
    if (!(flags & (8 | 64))) SetFocus();
    if (flags & 128)
        EkCenterLine(kview_);
    else
        EkCenterFixScreenPos(kview_);
    UpdateScreen(true);
}

void TEditControl::SelectAll() {
    if (!kview_ || LineCount() < 1) return;
    // The block is made by moving the cursor through the text. Persistent blocks keep those moves
    // from dropping it, and the temporary mark brings the cursor back at the end.
    uint32_t saved = SaveModeBit(EK_MODE_PERSISTENT_BLOCKS);
    EkSetTempMark(kview_);
    EkHomeCursor(kview_);
    EkSetBlockMode(kview_, 3);
    // Command 18 marks the start of the block at the cursor and 19 its end, so each has to follow
    // its cursor move.
    EkMarkCommand(kview_, 18);
    EkEndCursor(kview_);
    EkMarkCommand(kview_, 19);
    EkHighlightBlock(kview_);
    EkGotoTempMark(kview_);
    // The old mode returns without the hidden bit; if the previous block was hidden, the new one
    // would otherwise stay invisible.
    RestoreMode(saved & ~EK_MODE_BLOCK_HIDDEN);
    UpdateScreen(false);
}

// The common path of paste, file insertion and InsertText. The inserted text becomes the marked
// block in the given mode, and the mode that was set before is put back afterwards.
void TEditControl::InsertStreamAsBlock(const std::string& text, uint8_t mode) {
    VirtualStream stream(new MemoryStream);
    stream.Write(text.data(), static_cast<long>(text.size()));
    // Writing left the position at the end, and the kernel reads from the current position.
    stream.Seek(0, SeekOrigin::Begin);
    uint8_t saved = EkGetBlockMode(kview_);
    uint32_t m = kview_->buffer->modeWord;
    // The marked block is replaced only if overwriting is on and blocks are not persistent;
    // otherwise the text is added and the old block's text stays.
    if ((m & EK_MODE_OVERWRITE_BLOCKS) && !(m & EK_MODE_PERSISTENT_BLOCKS) && EkBlockMarked(kview_))
        EkDeleteBlock(kview_);
    EkSetBlockMode(kview_, mode);
    if (mode == 2)
        InsertColumns(text);
    else
        EkInsertFromStream(kview_, stream);
    EkSetBlockMode(kview_, saved);
    EkSeq().Op(EK_OP_ClearMatch).Op(EK_OP_FixScreenPos).Op(EK_OP_CommitEnd).Run(kview_);
}

// A column block goes in row by row at the cursor column, each row on the
// next line (lines are added at the end of the text), and stays marked.
void TEditControl::InsertColumns(const std::string& text) {
    std::vector<std::string> rows;
    size_t at = 0;
    // Splits at CR LF, at a lone CR and at a lone LF. A line end at the very end adds no empty
    // row: ab CR LF cd and the same text with a final CR LF both give two rows.
    while (at <= text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            if (at < text.size()) rows.push_back(text.substr(at));
            break;
        }
        rows.push_back(text.substr(at, end - at));
        at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    if (rows.empty()) return;
    // Start column and line are kept, because each insertion moves the cursor.
    uint16_t column = kview_->cursorColumn;
    int32_t line = kview_->cursorLine;
    size_t width = 0;
    // All rows go into one undo group, so a single undo takes the whole column block out.
    EkBeginUndoGroup(kview_);
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t target = line + static_cast<int32_t>(i);
        if (target > LineCount()) EkSetCursor(kview_, EkPos{0, target});
        EkMoveCursorTo(kview_, target, column);
        EkInsertTextNoLF(kview_, rows[i]);
        width = std::max(width, rows[i].size());
    }
    EkMoveCursorTo(kview_, line, column);
    EkMarkCommand(kview_, 18);
    EkMoveCursorTo(kview_, line + static_cast<int32_t>(rows.size()) - 1, static_cast<uint16_t>(column + width));
    EkMarkCommand(kview_, 19);
    EkHighlightBlock(kview_);
    EkMoveCursorTo(kview_, line, column);
    EkEndUndoGroup(kview_);
}

void TEditControl::InsertText(const std::string& text) {
    if (!kview_) return;
    InsertStreamAsBlock(text, 3);
    UpdateScreen(false);
}

// ---- clipboard ----

void TEditControl::CopyBlock() {
    if (!kview_ || !EkBlockMarked(kview_)) return;
    int32_t size = EkBlockSize(kview_);
    if (size <= 0) return;
    // Sized for the whole block and then cut to the number of bytes that were really copied.
    std::string text(static_cast<size_t>(size), '\0');
    text.resize(static_cast<size_t>(EkCopyBlockOut(kview_, text.data(), size)));
    uint8_t mode = EkGetBlockMode(kview_);
    ui::clipboard::SetTextAndData(text, kBlockTypeMime, std::string(1, static_cast<char>(mode)));
    UpdateStatus();
}

void TEditControl::DeleteMarkedBlock() {
    if (!kview_ || !EkBlockMarked(kview_)) return;
    EkSeq()
        .Op(EK_OP_BeginTyping)
        .Op(EK_OP_ClearMatch)
        .Op(EK_OP_RemoveBlock)
        .Arg<uint8_t>(0)
        .Op(EK_OP_FixScreenPos)
        .Op(EK_OP_CommitEnd)
        .Run(kview_);
    UpdateScreen(false);
}

void TEditControl::CutBlock() {
    if (!kview_ || !EkBlockMarked(kview_)) return;
    // The copy must come first, since the deletion takes the marked block away.
    CopyBlock();
    DeleteMarkedBlock();
}

void TEditControl::AppendBlockToClipboard() {
    // An empty clipboard ends this too, as there is nothing to append to.
    if (!kview_ || !EkBlockMarked(kview_) || !ui::clipboard::HasText()) return;
    std::string old = ui::clipboard::Text();
    int32_t size = EkBlockSize(kview_);
    // The clipboard stays as it was when the result would reach 65535 bytes.
    if (static_cast<int64_t>(old.size()) + size >= 65535) return;
    std::string block(static_cast<size_t>(std::max(size, 0)), '\0');
    block.resize(static_cast<size_t>(EkCopyBlockOut(kview_, block.data(), size)));
    ui::clipboard::SetText(old + block);  // plain text alone: a later paste is an ordinary block
    UpdateStatus();
}

void TEditControl::PasteBlock() {
    if (!kview_ || !ui::clipboard::HasText()) return;
    std::string text = ui::clipboard::Text();
    std::string type;
    // The mode counts only if it is exactly one byte long. The clipboard may have been filled by
    // another program, so the next line also turns an unknown value into 3, the ordinary block.
    uint8_t mode = ui::clipboard::Data(kBlockTypeMime, type) && type.size() == 1 ? static_cast<uint8_t>(type[0]) : 3;
    if (mode != 2 && mode != 3 && mode != 1) mode = 3;
    InsertStreamAsBlock(text, mode);
    UpdateScreen(false);
}

// ---- editor actions ----

TEditActionHooks& EditActionHooks() {
    // One set of hooks serves all edit controls, so each call passes the control it is about. A
    // hook may be empty and is tested before use.
    static TEditActionHooks hooks;
    return hooks;
}

int CompletionKind(int trigger) {
    switch (trigger) {
        case 1: return 2;
        case 2: return 6;
        case ' ': case '.': return 4;
        case '(': return 3;
        default: return 1;
    }
}

// Answers by number. The two queries for text fill *text, which may be null, and return 0; an
// unknown number or a missing view gives -1.
int64_t TEditControl::ToolQuery(int which, int32_t line, std::string* text) {
    if (!kview_) return -1;
    switch (which) {
        case 0: return kview_->cursorColumn;
        case 1: return kview_->cursorLine;
        case 3: return LineCount();
        case 4: return LinesInWindow();
        case 5: if (text) *text = LineText(); return 0;
        case 6: return kview_->topLine;
        case 7: return Options().Keymap();
        case 8: if (text) *text = GetLine(line); return 0;
        default: return -1;
    }
}

namespace {
// The folder of the newest entry of a history list: where its dialog starts.
std::string HistoryFolder(THistoryIndex index) {
    StringList& list = GetHistoryList(index);
    if (list.Count() == 0) return "";
    std::string newest = list.Get(0);
    // The newest entry /src/a/B.java gives /src/a. A name without a slash gives an empty folder.
    size_t slash = newest.find_last_of('/');
    return slash == std::string::npos ? "" : newest.substr(0, slash);
}

bool InEditWindow(const TEditControl* control) {
    // Compares addresses, so only the control that belongs to an open edit window passes. Reading
    // and writing blocks is refused for others.
    for (TEditWindow* w : EditWindows())
        if (&w->Editor() == control) return true;
    return false;
}
}  // namespace

void TEditControl::WriteBlock() {
    if (!kview_ || !EkBlockMarked(kview_) || !InEditWindow(this)) return;
    ui::SaveFileRequest request{"Write Block to File", "", "Source file (*.java)|*.java|Any file (*.*)|*.*",
                                HistoryFolder(hiWriteBlock)};
    std::string path;
    if (!ui::PromptForSaveFile(request, path)) return;
    int32_t size = EkBlockSize(kview_);
    std::string block(static_cast<size_t>(std::max(size, 0)), '\0');
    block.resize(static_cast<size_t>(EkCopyBlockOut(kview_, block.data(), size)));
    try {
        // The stream lives only inside the try block and is closed before the name enters the
        // history. A failed open and a short write both end in the same error, and then the
        // history stays unchanged.
        VirtualStream out(new FileStream(path, platform::file_mode::kCreate));
        if (out.Write(block.data(), static_cast<long>(block.size())) != static_cast<long>(block.size()))
            throw EEditorError("Cannot save file");
    } catch (const EFOpenError&) {
        throw EEditorError("Cannot save file");
    }
    // As given: file names are case-sensitive here.
    AddHistoryItem(hiWriteBlock, path);
}

void TEditControl::ReadBlock() {
    if (!kview_ || !InEditWindow(this)) return;
    ui::OpenFileRequest request{"Read File as Block",
                                "Source files (*.java)|*.java|IDL file (*.idl)|*.idl|Java properties file "
                                "(*.properties)|*.properties|Project file (*.jpr)|*.jpr|Any file (*.*)|*.*",
                                "java", HistoryFolder(hiReadBlock)};
    std::string path;
    if (!ui::PromptForOpenFile(request, path)) return;
    std::string text;
    try {
        VirtualStream in(new FileStream(path, platform::file_mode::kOpenRead));
        text = in.ReadAll();
    } catch (const EFOpenError&) {
        throw EEditorError("Cannot load file");
    }
    // Lines from a file are not a column block, so mode 2 is replaced by 3 while the other modes
    // stay.
    InsertStreamAsBlock(text, EkGetBlockMode(kview_) == 2 ? 3 : EkGetBlockMode(kview_));
    EkCenterFixScreenPos(kview_);
    AddHistoryItem(hiReadBlock, path);
    UpdateScreen(false);
}

void TEditControl::EditorAction(int action, intptr_t lParam, bool) {
    // The switch covers only some numbers in this range. The others do nothing but refresh the
    // screen at the end.
    if (!kview_ || action < 12 || action > 47) return;
    TEditActionHooks& hooks = EditActionHooks();
    auto complete = [&](int kind, int trigger) {
        if (hooks.completion) hooks.completion(*this, kind, trigger);
    };
    switch (action) {
        case 12: if (hooks.helpTopics) hooks.helpTopics(); break;
        case 13: complete(5, 0); break;
        case 17: if (hooks.save) hooks.save(); break;
        case 23: complete(1, 0); break;
        case 24: ReadBlock(); break;
        case 25: WriteBlock(); break;
        case 39: if (hooks.print) hooks.print(); break;
        // The low byte of lParam is the character or code that set the completion off, and
        // CompletionKind maps it to a kind.
        case 47: complete(CompletionKind(static_cast<int>(lParam & 0xFF)), static_cast<int>(lParam & 0xFF)); break;
        case 18: CutBlock(); break;
        case 19: CopyBlock(); break;
        case 20: PasteBlock(); break;
        case 21: AppendBlockToClipboard(); break;
        case 22: DeleteMarkedBlock(); break;
        case 26: RunFindAction(*this); break;
        case 27: RunReplaceAction(*this); break;
        case 28: SearchAgain(); break;
        case 29: RunGotoAction(*this); break;
        case 30: buffer_->ToggleBreakpoint(kview_->cursorLine); break;
        case 31:
            // The menu opens at the caret's column and one row below it, so that the caret's line
            // stays readable.
            if (popupMenu) popupMenu->Popup(ClientToScreen({(kview_->cursorColumn - kview_->leftColumn) * cellWidth_ + origin_,
                                                            (kview_->cursorLine - kview_->topLine + 1) * cellHeight_}));
            break;
        default: break;
    }
    UpdateScreen(false);
}

// The commands of the form around the control (WM_USER+0x100): a browser
// window runs them as its actions; a form without a receiver drops them.
void TEditControl::FormCommand(int command, bool post) {
    // Posting returns at once and the form acts later, whereas sending waits until the form is
    // done.
    if (post)
        ui::PostMessageToForm(*this, ui::kWmUser + 0x100, static_cast<uintptr_t>(command));
    else
        ui::SendMessageToForm(*this, ui::kWmUser + 0x100, static_cast<uintptr_t>(command));
}

// The handlers refer to the control itself, so they must not be called after it is destroyed.
TEditCommandHandlers EditCommandHandlers(TEditControl& c) {
    TEditCommandHandlers h;
    // Only the pointer to the name is kept, which works because the callers below pass string
    // literals.
    auto command = [&c](const char* name) {
        return [&c, name] {
            c.SetFocus();
            c.RunCommand(name);
        };
    };
    h.undo = [&c] {
        if (!c.View() || c.CaretlessMode() == 1) return;
        EkUndo(c.KernelView());
        c.UpdateScreen(false);
        c.UpdateStatus();
    };
    h.redo = [&c] {
        c.SetFocus();
        if (!c.View() || c.CaretlessMode() == 1) return;
        EkRedo(c.KernelView());
        c.UpdateScreen(false);
        c.UpdateStatus();
    };
    h.cut = command("ClipCut");
    h.copy = command("ClipCopy");
    h.paste = command("ClipPaste");
    // No named command clears the block: the control's own delete does.
    h.clear = [&c] {
        c.SetFocus();
        if (c.View() && c.CaretlessMode() != 1) c.DeleteMarkedBlock();
    };
    h.selectAll = [&c] {
        c.SetFocus();
        if (!c.View()) return;
        // SelectAll returns to the place where it started, so the cursor goes to the start of the
        // text first and the view ends there. Flag 8 leaves the focus to the calls around it.
        c.GotoPos(1, 1, 8);
        c.SelectAll();
        c.UpdateScreen(false);
        c.SetFocus();
    };
    h.find = command("GetFindString");
    h.replace = command("Replace");
    h.searchAgain = command("RepeatSearch");
    h.incremental = command("IncrementalSearch");
    h.goToLine = command("GoToLine");
    h.abilities = [&c] { return c.Abilities(); };
    return h;
}
void TEditControl::ShowRecording(bool on) {
    if (status_) status_->SetRecording(on);
}
void TEditControl::StartIncrementalSearch() {
    ISearchStart(*this);
}
void TEditControl::ReleaseSource() {
    // Only a buffer that is the current source at this moment is released; otherwise the status
    // text stays as well.
    if (!buffer_ || CurrentSource() != buffer_) return;
    ReleaseCurrentSource(buffer_);
    if (status_) status_->SetText("");
}

void TEditControl::UpdateCursor() {
    // Runs after each handled command.
    ReleaseSource();
    // Goes through the buffer so that its other views show the change too.
    if (buffer_)
        buffer_->RefreshViews();
    else
        UpdateScreen(false);
}

// ---- keys ----

void TEditControl::KeyDown(uint16_t& key, ui::ShiftState shift) {
    if (auto hide = ValueTip().hide) hide(*this);
    mods_ = shift;
    ui::ScrollingControl::KeyDown(key, shift);
    // The base class may have used the key up and set it to 0.
    if (!key || !kview_ || !KbdFrame()) return;
    // Escape during a press or a drag cancels it and must not reach the key engine as a command.
    if (key == ui::keys::Escape && (mouseDown_ || draggingBlock_)) {
        EndMouse(true);
        key = 0;
        return;
    }
    // Ctrl switches a block drag between move and copy, so the pointer changes before the mouse
    // moves again.
    if (draggingBlock_ && key == ui::keys::Control) DragCursor();
    if (key == ui::keys::Shift || key == ui::keys::Control || key == ui::keys::Alt) return;
    // A copy: the hook may close the popup, which clears the hooks.
    if (auto filter = popupHooks.keyDown; filter && filter(key, shift)) {
        key = 0;
        return;
    }
    bool ctrlAlt = shift & (ui::ssCtrl | ui::ssAlt);
    // Characters come with the key press, in the user's layout.
    bool character = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ui::keys::Space;
    // KeyPress brings these characters in. Handling them here as well would insert them twice.
    if (character && !ctrlAlt) return;
    // Keys 33 to 40 are paging, End, Home and the arrows, the only ones that pass in this mode.
    if (caretless_ == 1 && !(key >= 33 && key <= 40)) return;
    if (KbdFrame()->FocusedControl() != this) child_.Focus(this);
    // These keys carry the extended flag, by which the navigation block differs from the numeric
    // keypad.
    bool extended = (key >= 33 && key <= 46) || key == ui::keys::Return;
    unsigned message = (shift & ui::ssAlt) ? kWmSysKeyDown : kWmKeyDown;
    bool searching = ISearchActive();
    int r = child_.KeyEvent(message, key, extended ? 0x0100 : 0, 1);
    // A key that ended an incremental search does its own work next.
    if (!r && searching && !ISearchActive()) r = child_.KeyEvent(message, key, extended ? 0x0100 : 0, 1);
    // A zero key tells the caller that the key has been used.
    if (r) key = 0;
}

void TEditControl::KeyPress(char& key) {
    ui::ScrollingControl::KeyPress(key);
    if (!key || !kview_ || caretless_ == 1 || !KbdFrame() || !KbdEngine()) return;
    auto c = static_cast<unsigned char>(key);
    if (c < 32) return;  // Enter and Escape are keys
    if (auto filter = popupHooks.keyPress; filter && filter(key)) {
        key = 0;
        return;
    }
    if (KbdFrame()->FocusedControl() != this) child_.Focus(this);
    uint32_t code = KbdEngine()->KeyCodeOfChar(c, 0);
    // As in KeyDown, a character that only ended an incremental search is run a second time for
    // its own effect.
    bool searching = ISearchActive();
    int r = KbdFrame()->RunKeyCode(code, false);
    if (!r && searching && !ISearchActive()) r = KbdFrame()->RunKeyCode(code, false);
    if (r) key = 0;
    UpdateCursor();
}

void TEditControl::KeyUp(uint16_t& key, ui::ShiftState shift) {
    mods_ = shift;
    ui::ScrollingControl::KeyUp(key, shift);
    // Releasing Ctrl in the middle of a drag turns the copy pointer back into the move pointer.
    if (draggingBlock_ && key == ui::keys::Control) DragCursor();
}

void TEditControl::InputMethodCommit(const std::string& text) {
    // Composed text is only inserted, so nothing happens in overwrite mode.
    if (!kview_ || caretless_ == 1 || !(kview_->buffer->modeWord & EK_MODE_INSERT)) return;
    EkTypingGroup(kview_);
    EkInsertTextNoLF(kview_, text);
    // The text does not pass through the key engine, so its bytes are handed over for a running
    // recording.
    if (KbdFrame())
        KbdFrame()->RecordKeys(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    UpdateCursor();
}

ui::Rect TEditControl::InputMethodCursor() const {
    if (!kview_) return {};
    // One pixel wide and one row high at the caret, in the control's own coordinates.
    int x = (kview_->cursorColumn - kview_->leftColumn) * cellWidth_ + origin_;
    int y = (kview_->cursorLine - kview_->topLine) * cellHeight_;
    return {x, y, x + 1, y + cellHeight_};
}

void TEditControl::DoEnter() {
    focused_ = true;
    if (KbdFrame()) {
        // The key engine asks this control for the modifier keys. The key and mouse handlers keep
        // mods_ up to date for that purpose.
        KbdFrame()->modifiers = [this] {
            return KbdModifiers{(mods_ & ui::ssShift) != 0, (mods_ & ui::ssCtrl) != 0, (mods_ & ui::ssAlt) != 0};
        };
        child_.Focus(this);
    }
    UpdateStatus();
    Invalidate();
    ui::ScrollingControl::DoEnter();
    if (auto& entered = EditActionHooks().entered) entered(*this);
}

void TEditControl::DoExit() {
    if (auto hide = ValueTip().hide) hide(*this);
    focused_ = false;
    // The popup hears of the lost focus before the drag and the search are given up.
    if (auto lost = popupHooks.focusLost) lost();
    DropHover();
    // Another window may receive the release of the button, so a selection in progress is ended
    // here.
    EndMouse(true);
    ISearchLeave(*this);
    if (status_) {
        status_->SetSearching(false);
        status_->SetRecording(false);
    }
    if (KbdFrame() && KbdFrame()->FocusedControl() == this) child_.Unfocus();
    Invalidate();
    ui::ScrollingControl::DoExit();
}

// ---- mouse ----

void TEditControl::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    if (auto hide = ValueTip().hide) hide(*this);
    ui::ScrollingControl::MouseDown(button, shift, x, y);
    if (!kview_) return;
    mods_ = shift;
    if (button == ui::MouseButton::Right) {
        // The caret moves first, then the popup menu opens.
        MouseDown(ui::MouseButton::Left, shift & ~ui::ssRight, x, y);
        MouseUp(ui::MouseButton::Left, shift & ~ui::ssRight, x, y);
        return;
    }
    doubleClicked_ = (shift & ui::ssDouble) != 0;
    // The second press of a double click: the word selection stands.
    if (button != ui::MouseButton::Left || (shift & ui::ssDouble)) return;
    mouseX_ = x;
    mouseY_ = y;
    SetFocus();
    ReleaseSource();
    Cell c = CellAt(x, y);
    if (!c.valid) return;
    ISearchLeave(*this);
    if (status_) status_->SetSearching(false);
    // The gutter has two halves. At a width of 19, x from 0 to 8 toggles a breakpoint and 9 to 18
    // selects lines.
    if (x < origin_ && caretless_ != 1) {
        if (x < origin_ / 2) {
            buffer_->ToggleBreakpoint(c.line);
        } else {
            // The right half of the gutter selects whole lines from here.
            EkSeq().Op(EK_OP_BeginTyping).Op(EK_OP_ClearMatch).Op(EK_OP_MoveCursorTo).Arg<uint16_t>(1).Arg(c.line)
                .Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(kview_);
            EkSetBlockMode(kview_, 3);
            // Starts the block at column 1 and ends it at the start of the next line, so the line
            // end is included. With mouseDown_ set, further movement extends it.
            EkSeq().Op(EK_OP_HideBlock).Op(EK_OP_ExtendBlockBeg).Op(EK_OP_CursorDown).Op(EK_OP_LeftOfLine)
                .Op(EK_OP_ExtendBlockEnd).Op(EK_OP_HighlightBlock).Op(EK_OP_EndBranch).Run(kview_);
            mouseDown_ = true;
            selecting_ = true;
        }
        UpdateScreen(false);
        return;
    }
    // The starting point against which MouseMove measures whether a press has become a drag.
    downX_ = x;
    downY_ = y;
    auto move = [&](EkSeq& s) { s.Op(EK_OP_MoveCursorTo).Arg(static_cast<uint16_t>(c.column)).Arg(c.line); };
    if (caretless_ == 1) {
        EkSeq s;
        s.Op(EK_OP_BeginTyping);
        move(s);
        s.Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(kview_);
        UpdateScreen(false);
        return;
    }
    if (shift & ui::ssShift) {
        EkSeq s;
        // The start of the extension is taken at the old cursor before the move, and the end after
        // it, so the block runs from the old place to the click.
        s.Op(EK_OP_BeginTyping).Op(EK_OP_ClearMatch).Op(EK_OP_ExtendBlockBeg);
        move(s);
        s.Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(kview_);
        EkSeq().Op(EK_OP_ExtendBlockEnd).Op(EK_OP_HighlightBlock).Op(EK_OP_EndBranch).Run(kview_);
        selecting_ = true;
        mouseDown_ = true;
        UpdateScreen(false);
        if (OnClick) OnClick();
        return;
    }
    // A press inside the marked block may start dragging it.
    // The cursor moves with persistent blocks on, so that the block stays
    // while the press is tested against it.
    bool blockShown = EkBlockMarked(kview_);
    // Kept so that MouseUp can put the cursor back if the block is not dropped anywhere.
    pressCursor_ = {kview_->cursorColumn, kview_->cursorLine};
    savedMode_ = SaveModeBit(EK_MODE_PERSISTENT_BLOCKS);
    {
        EkSeq s;
        s.Op(EK_OP_BeginTyping).Op(EK_OP_ClearMatch);
        move(s);
        s.Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(kview_);
    }
    // From here persistent blocks stay on until MouseUp or EndMouse restores the mode. Leaving a
    // press in the block by any other way would keep the bit set.
    if (blockShown && EkCursorInBlock(kview_)) {
        pressedInBlock_ = true;
        mouseDown_ = true;
        StartMouseTimer(1000);  // held this long, the press drags the block
        UpdateScreen(false);
        return;
    }
    // An ordinary press: the old mode returns, the old block is hidden, and Alt picks a column
    // block for the selection to come.
    RestoreMode(savedMode_);
    EkHideBlock(kview_);
    EkSetBlockMode(kview_, (shift & ui::ssAlt) ? 2 : 3);
    mouseDown_ = true;
    UpdateScreen(false);
    if (OnClick) OnClick();
}

void TEditControl::MouseMove(ui::ShiftState shift, int x, int y) {
    if (auto moved = ValueTip().mouseMoved) moved(*this, ui::Point{x, y});
    ui::ScrollingControl::MouseMove(shift, x, y);
    if (!kview_) return;
    mods_ = shift;
    // The timer has no mouse position of its own and uses this last one.
    mouseX_ = x;
    mouseY_ = y;
    if (!mouseDown_) {
        HoverAt(shift, x, y);
        return;
    }
    if (!(shift & ui::ssLeft)) return;
    // A small jitter of a press on the block is not yet a drag.
    if (pressedInBlock_ && !draggingBlock_ && std::abs(x - downX_) + std::abs(y - downY_) <= 3) return;
    DragTo(x, y, false);
}

// The cursor follows the mouse while the button is down; outside the window
// only the timer moves it (a line per tick at the edge), so the view scrolls
// at a steady pace.
void TEditControl::DragTo(int x, int y, bool forced) {
    bool inside = x >= 0 && y >= 0 && x < ClientWidth() && y < ClientHeight();
    // Points in the gutter or above and below the window are pulled to the text first, so CellAt
    // gives a usable column.
    Cell c = CellAt(std::max(x, origin_), std::clamp(y, 0, std::max(0, ClientHeight() - 1)));
    if (y < 0) c.line = std::max(1, kview_->topLine - 1);
    if (y >= ClientHeight()) c.line = std::min(LineCount(), kview_->topLine + ClientHeight() / cellHeight_);
    if (inside || forced) {
        if (pressedInBlock_) {
            draggingBlock_ = true;
            DragCursor();
            EkSeq().Op(EK_OP_MoveCursorTo).Arg(static_cast<uint16_t>(c.column)).Arg(c.line).Op(EK_OP_FixScreenPos)
                .Op(EK_OP_EndBranch).Run(kview_);
            UpdateScreen(false);
        } else if (caretless_ != 1) {
            // The block is extended from the present cursor to the new cell on every move, so the
            // cursor must not be changed between two moves.
            EkSeq()
                .Op(EK_OP_ExtendBlockBeg)
                .Op(EK_OP_MoveCursorTo)
                .Arg(static_cast<uint16_t>(c.column))
                .Arg(c.line)
                .Op(EK_OP_FixScreenPos)
                .Op(EK_OP_ExtendBlockEnd)
                .Op(EK_OP_HighlightBlock)
                .Op(EK_OP_EndBranch)
                .Run(kview_);
            selecting_ = true;
            UpdateScreen(false);
        }
        if (inside && OnClick) OnClick();
    }
    // The timer runs once and is started anew by each forced call from MouseTimer, which gives one
    // line every 100 ms for as long as the mouse stays outside.
    if (!inside && !timerRunning_) StartMouseTimer(100);
}

void TEditControl::StartMouseTimer(int ms) {
    // Switching off and on makes the new interval count from now.
    timer_.SetEnabled(false);
    timer_.SetInterval(ms);
    timer_.SetEnabled(true);
    timerRunning_ = true;
}

void TEditControl::StopMouseTimer() {
    timer_.SetEnabled(false);
    timerRunning_ = false;
}

void TEditControl::MouseTimer() {
    timerRunning_ = false;
    // A press on the block that was held until the timer ran out becomes a drag even without
    // movement.
    if (mouseDown_ && pressedInBlock_ && !draggingBlock_) {
        selecting_ = draggingBlock_ = true;
        DragCursor();
    }
    StopMouseTimer();
    if (mouseDown_ && kview_) DragTo(mouseX_, mouseY_, true);
}

void TEditControl::DragCursor() {
    SetCursorShape((mods_ & ui::ssCtrl) ? ui::CursorShape::CopyDrag : ui::CursorShape::Drag);
}

// Without a button: Ctrl over an identifier makes it a hot link (hand cursor,
// link colour); over the marked block and the gutter the arrow shows.
void TEditControl::HoverAt(ui::ShiftState shift, int x, int y) {
    if (caretless_ == 1) return;
    bool gutter = x < origin_;
    int column = kview_->leftColumn + std::max(0, x - origin_) / cellWidth_;
    int32_t line = YToLine(y);
    // Lines past the end of the text have no attributes to ask for.
    if ((shift & ui::ssCtrl) && !gutter && line <= LineCount()) {
        int element = 0, lineElement = 0;
        EkGetAttributeAt(kview_, EkPos{static_cast<uint16_t>(column), line}, true, &element, &lineElement);
        if (element == kElementIdentifier) {
            // A repaint is needed only when the mouse reaches another cell; without the test each
            // small movement would redraw the window.
            if (line != hoverLine_ || column != hoverColumn_) {
                hoverLine_ = line;
                hoverColumn_ = column;
                Invalidate();
            }
            SetCursorShape(ui::CursorShape::Hand);
            return;
        }
    }
    DropHover();
    bool overBlock = false;
    if (!gutter && EkBlockMarked(kview_)) {
        int64_t b = BlockBegin(), a = BlockAfter(), p = static_cast<int64_t>(line) * 65536 + column;
        // A column block is a rectangle, so line and column are tested apart, unpacked with >> 16
        // and & 0xFFFF. Other blocks run through the text, where the packed numbers compare
        // directly.
        if (EkGetBlockMode(kview_) == 2)
            overBlock = line >= (b >> 16) && line <= (a >> 16) && column >= (b & 0xFFFF) && column < (a & 0xFFFF);
        else
            overBlock = p >= b && p < a;
    }
    SetCursorShape(gutter || overBlock ? ui::CursorShape::Arrow : ui::CursorShape::IBeam);
}

void TEditControl::DropHover() {
    // A hover line of -1 means that no hot link is shown.
    if (hoverLine_ < 0) return;
    hoverLine_ = -1;
    SetCursorShape(caretless_ == 1 ? ui::CursorShape::Arrow : ui::CursorShape::IBeam);
    Invalidate();
}

void TEditControl::FilesDropped(const std::vector<std::string>& paths, int, int) {
    std::vector<std::string> names;
    for (const std::string& p : paths)
        if (!p.empty() && p.size() <= kMaxDroppedName) names.push_back(p);
    // The hook is not called when no name is left.
    if (!names.empty() && EditActionHooks().openFiles) EditActionHooks().openFiles(names);
}

void TEditControl::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::ScrollingControl::MouseUp(button, shift, x, y);
    if (!kview_ || button != ui::MouseButton::Left || !mouseDown_) return;
    StopMouseTimer();
    // Worked out before the flags are cleared below. It needs a hot link under the mouse, and a
    // drag or a double click does not count.
    bool ctrlClick = (shift & ui::ssCtrl) && !doubleClicked_ && hoverLine_ >= 0 && !draggingBlock_;
    if (pressedInBlock_) {
        // A release outside the window or within the block itself counts as no drop.
        bool inside = EkCursorInBlock(kview_) || x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight();
        if (!draggingBlock_ || inside) {
            // Nothing moves: the block and the cursor stay as they were.
            EkMoveCursorTo(kview_, pressCursor_.line, pressCursor_.column);
            EkHighlightBlock(kview_);
        } else {
            // Drop: the block moves to the cursor (Ctrl: is copied there).
            uint8_t op = (shift & ui::ssCtrl) ? EK_OP_CopyBlock : EK_OP_MoveBlock;
            EkSeq().Op(EK_OP_BeginTyping).Op(op).Op(EK_OP_HighlightBlock).Op(EK_OP_MarkOp).Arg<uint8_t>(2)
                .Op(EK_OP_CommitEnd).Run(kview_);
        }
        // Ends the persistent blocks that the press switched on, on both ways out.
        RestoreMode(savedMode_);
    } else if (selecting_) {
        EkSeq().Op(EK_OP_ExtendBlockEnd).Op(EK_OP_HighlightBlock).Op(EK_OP_CommitEnd).Run(kview_);
        // A press without movement leaves an empty block, which is hidden.
        if (!EkBlockMarked(kview_)) EkHideBlock(kview_);
    }
    mouseDown_ = selecting_ = pressedInBlock_ = draggingBlock_ = false;
    SetCursorShape(caretless_ == 1 ? ui::CursorShape::Arrow : ui::CursorShape::IBeam);
    UpdateScreen(false);
    if (ctrlClick) {
        DropHover();
        UpdateScreen(false);
        // Comes last, when the mouse state is already reset, so the handler may move the cursor or
        // show other text.
        if (OnCtrlClick) OnCtrlClick();
    }
}

void TEditControl::EndMouse(bool cancel) {
    if (!mouseDown_) return;
    StopMouseTimer();
    if (cancel && kview_) {
        // Start and end are set at the same place, which leaves nothing marked.
        EkSeq().Op(EK_OP_ExtendBlockBeg).Op(EK_OP_ExtendBlockEnd).Op(EK_OP_HighlightBlock).Op(EK_OP_CommitEnd)
            .Run(kview_);
        EkHideBlock(kview_);
    }
    // The press had switched persistent blocks on, and without this they would stay on after a
    // cancelled drag.
    if (pressedInBlock_ && kview_) RestoreMode(savedMode_);
    mouseDown_ = selecting_ = pressedInBlock_ = draggingBlock_ = false;
}

void TEditControl::DblClick() {
    ui::ScrollingControl::DblClick();
    if (!kview_ || caretless_ == 1) return;
    // A column mode left over from an earlier selection would otherwise apply to the word.
    EkSetBlockMode(kview_, 3);
    EkSelectWordAtCursor(kview_);
    UpdateScreen(false);
}

// ---- scrolling ----

void TEditControl::SetScrollBars() {
    if (!kview_) return;
    int page = std::max(1, ClientHeight() / cellHeight_);
    // The last line may be scrolled up to the top of the window, so the highest position is the
    // line count less one.
    ScrollScale v{std::max(0, LineCount() - 1)};
    int vmax = v.limit > ScrollScale::kBarMax ? ScrollScale::kBarMax : v.limit;
    // The thumb takes up a page, so the range is longer by page - 1. On an unscaled bar, 100 lines
    // with a page of 20 give the range 0 to 118, and the thumb stops at 99.
    SetScrollBar(ui::ScrollBarKind::Vertical, 0, std::max(vmax, 1) + page - 1, page, v.ToBar(kview_->topLine - 1));
    int cols = std::max(1, (ClientWidth() - origin_) / cellWidth_);
    // Scrolling ends where column 1024 reaches the right edge: with 80 columns shown the highest
    // position is 944.
    int hlimit = std::max(0, 1024 - cols);
    SetScrollBar(ui::ScrollBarKind::Horizontal, 0, hlimit + cols - 1, cols, std::min(kview_->leftColumn - 1, hlimit));
}

// Moves the view and leaves the cursor where it is, even if it goes out of sight. Callers may pass
// too large a step, as the result is clamped.
void TEditControl::ScrollLines(int32_t delta) {
    if (!kview_) return;
    int32_t limit = std::max(0, LineCount() - 1);
    int32_t top = std::clamp<int32_t>(kview_->topLine - 1 + delta, 0, limit);
    kview_->topLine = top + 1;
    SetScrollBars();
    RepaintChangedRows(false);
}

void TEditControl::ScrollColumns(int delta) {
    if (!kview_) return;
    int cols = std::max(1, (ClientWidth() - origin_) / cellWidth_);
    int limit = std::max(0, 1024 - cols);
    kview_->leftColumn = static_cast<uint16_t>(std::clamp(kview_->leftColumn - 1 + delta, 0, limit) + 1);
    SetScrollBars();
    // RepaintChangedRows moves pixels only up and down, so a sideways move repaints everything.
    Invalidate();
}

void TEditControl::Scrolled(ui::ScrollBarKind bar, ui::ScrollCode code, int position) {
    if (!kview_) return;
    if (bar == ui::ScrollBarKind::Vertical) {
        int page = std::max(1, ClientHeight() / cellHeight_);
        int32_t limit = std::max(0, LineCount() - 1);
        int32_t delta = 0;
        switch (code) {
            case ui::ScrollCode::LineUp: delta = -1; break;
            case ui::ScrollCode::LineDown: delta = 1; break;
            case ui::ScrollCode::PageUp: delta = -page; break;
            case ui::ScrollCode::PageDown: delta = page; break;
            // One more than needed in both end cases; ScrollLines clamps the result.
            case ui::ScrollCode::Top: delta = -limit - 1; break;
            case ui::ScrollCode::Bottom: delta = limit + 1; break;
            case ui::ScrollCode::Thumb: {
                // The bar reports a place and not a step, so it is scaled back and turned into a
                // distance from the present top line.
                delta = ScrollScale{limit}.FromBar(position) - (kview_->topLine - 1);
                // Rounding of a scaled bar: a move of a line or less is no move.
                if (limit > ScrollScale::kBarMax && std::abs(delta) <= 1) delta = 0;
                break;
            }
        }
        ScrollLines(delta);
    } else {
        int cols = std::max(1, (ClientWidth() - origin_) / cellWidth_);
        switch (code) {
            case ui::ScrollCode::LineUp: ScrollColumns(-1); break;
            case ui::ScrollCode::LineDown: ScrollColumns(1); break;
            case ui::ScrollCode::PageUp: ScrollColumns(-cols); break;
            case ui::ScrollCode::PageDown: ScrollColumns(cols); break;
            case ui::ScrollCode::Top: ScrollColumns(-1024); break;
            case ui::ScrollCode::Bottom: ScrollColumns(1024); break;
            case ui::ScrollCode::Thumb: ScrollColumns(position - (kview_->leftColumn - 1)); break;
        }
    }
    SetFocus();
}

void TEditControl::MouseWheel(int steps, ui::ShiftState shift) {
    if (!kview_ || steps == 0) return;
    int page = std::max(1, ClientHeight() / cellHeight_);
    if (shift & ui::ssCtrl) {
        // Positive steps scroll towards the start of the text, hence the minus sign. Ctrl scrolls
        // by pages, Shift moves the cursor instead of the view, and a plain step is three lines.
        ScrollLines(-steps * page);
    } else if (shift & ui::ssShift) {
        int32_t line = std::clamp<int32_t>(kview_->cursorLine - steps, 1, std::max(1, LineCount()));
        EkSeq().Op(EK_OP_MoveCursorTo).Arg(kview_->cursorColumn).Arg(line).Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch)
            .Run(kview_);
        UpdateScreen(false);
    } else {
        ScrollLines(-steps * 3);
    }
}

void TEditControl::Resized() {
    if (!kview_) return;
    origin_ = kview_->buffer->gutterWidth;
    // The partly shown last row counts; the kernel keeps the cursor above it.
    kview_->windowLines = ClientHeight() / cellHeight_ + 1;
    // A column counts once half of it shows: with cells of 8 pixels and a gutter of 19, a client
    // width of 665 gives 650 / 8 = 81 columns.
    kview_->windowColumns = static_cast<uint16_t>(std::max(1, (ClientWidth() + cellWidth_ / 2 - origin_) / cellWidth_));
    SetScrollBars();
    Invalidate();
}

// ---- screen and status ----

void TEditControl::SyncFromView() {
    if (!kview_) return;
    int32_t count = LineCount();
    if (count != lastLineCount_) {
        lastLineCount_ = count;
        kview_->ideWord = static_cast<uint32_t>(count);
    }
    int32_t limit = std::max(0, count - 1);
    // Deleted lines can leave the top line past the end of the text, and this brings it back to
    // the last line.
    if (kview_->topLine - 1 > limit) kview_->topLine = limit + 1;
    if (kview_->topLine < 1) kview_->topLine = 1;
}

// The order matters: the size first, then the corrected top line, on which both the bars and the
// repaint depend. The status comes last because its events may run handlers that use the control.
void TEditControl::UpdateScreen(bool full) {
    if (!kview_) return;
    if (full) Resized();
    SyncFromView();
    SetScrollBars();
    RepaintChangedRows(full);
    UpdateStatus();
}

// Only what changed is repainted: the rows the kernel marked in the view's
// row cache (relative to the top line of the last update), the rows a scroll
// uncovers (the pixels of the others move), the rows between the old and the
// new end of the text, and the caret's old and new rows.
void TEditControl::RepaintChangedRows(bool all) {
    rowsInvalidated_.clear();
    rowsScrolled_ = 0;
    // The kernel keeps the cache for the view's window lines; rows below
    // them (none unless the view was not resized yet) repaint every time.
    int rows = std::clamp(ClientHeight() / cellHeight_ + 1, 1, EK_VIEW_ROWS);
    int kept = std::clamp<int>(kview_->windowLines, 1, rows);
    EkRow* cache = kview_->rows;
    int32_t top = kview_->topLine, count = LineCount();
    // A negative top line means that nothing valid is on screen. After a sideways scroll all the
    // rows differ as well.
    all = all || paintedTop_ < 0 || kview_->leftColumn != paintedLeft_;
    std::vector<bool> dirty(static_cast<size_t>(rows), false);
    auto scroll = [&](int first, int by) {
        ScrollPixels(0, by * cellHeight_, {0, first * cellHeight_, ClientWidth(), ClientHeight()});
        rowsScrolled_ += by;
    };
    if (!all && top != paintedTop_) {
        // The kernel moved the top line: the rows move, the ones scrolled in are new.
        int32_t d = top - paintedTop_;
        if (std::abs(d) < kept) {
            int n = static_cast<int>(d);
            if (n > 0) {
                // Copied from the top down, so that an entry is read before it is overwritten. The
                // opposite direction below runs from the bottom up for the same reason.
                for (int r = 0; r + n < kept; ++r) cache[r] = cache[r + n];
                for (int r = kept - n; r < kept; ++r) cache[r] = EkRow{0, 7};
            } else {
                for (int r = kept - 1; r + n >= 0; --r) cache[r] = cache[r + n];
                for (int r = 0; r < -n; ++r) cache[r] = EkRow{0, 7};
            }
            scroll(0, -n);
        } else {
            all = true;
        }
    }
    if (!all) {
        // Lines inserted or deleted: the run of rows at the bottom with the
        // same amount moves by it at once.
        int16_t amount = cache[kept - 1].lineShift;
        if (amount != 0) {
            int first = kept - 1;
            while (first > 0 && cache[first - 1].lineShift == amount) --first;
            // These rows are settled by moving pixels; a shift left in the cache would repaint
            // them in the loop below.
            for (int r = first; r < kept; ++r) cache[r].lineShift = 0;
            if (std::abs(amount) < kept - first)
                scroll(first, amount);
            else
                for (int r = first; r < kept; ++r) dirty[static_cast<size_t>(r)] = true;
        }
        if (count != paintedLineCount_)
            for (int r = std::max<int32_t>(0, std::min(count, paintedLineCount_) - top); r < rows; ++r)
                dirty[static_cast<size_t>(r)] = true;
        // The caret is painted as part of its row, so the old row has to be redrawn to remove it.
        for (int32_t line : {paintedCaretLine_, kview_->cursorLine})
            if (line >= top && line - top < rows) dirty[static_cast<size_t>(line - top)] = true;
        for (int r = 0; r < rows; ++r)
            if (r >= kept || cache[r].repaint || cache[r].lineShift || dirty[static_cast<size_t>(r)]) {
                InvalidateRect({0, r * cellHeight_, ClientWidth(), (r + 1) * cellHeight_});
                rowsInvalidated_.push_back(r);
            }
    } else {
        Invalidate();
        for (int r = 0; r < rows; ++r) rowsInvalidated_.push_back(r);
    }
    // The kernel starts collecting anew from here, and rowBase tells it which line row 0 stands
    // for. Clearing the cache before the loops above had read it would lose changes.
    for (auto& r : kview_->rows) r = EkRow{};
    kview_->rowBase = top;
    paintedTop_ = top;
    paintedLeft_ = kview_->leftColumn;
    paintedCaretLine_ = kview_->cursorLine;
    paintedLineCount_ = count;
}

void TEditControl::UpdateStatus() {
    if (!kview_) {
        abilities_ = {};
        if (status_) status_->SetPosition(0, 0);
        return;
    }
    EkBufferState& s = *kview_->buffer;
    if (s.stateWord & EK_STATE_MODIFIED_IDE) {
        // The flag is cleared before the events, so a handler that comes back here does not report
        // the same change again.
        s.stateWord &= static_cast<uint16_t>(~EK_STATE_MODIFIED_IDE);
        buffer_->SetChangeTime(static_cast<int32_t>(platform::CurrentDosDateTime()));
        view_->Modified();
        if (OnTextChanged) OnTextChanged();
    }
    // A copy of the modified bit as it was at the last update. It is kept in the buffer's state
    // word, so the controls of one buffer see each change of it only once.
    constexpr uint16_t kPrevModified = 0x200;
    if (!(s.stateWord & EK_STATE_MODIFIED) && (s.stateWord & kPrevModified)) {
        // Undo back to the saved text.
        buffer_->SetChangeTime(buffer_->FileTime());
        if (buffer_->Module()) buffer_->Module()->SetModified(false);
    }
    s.stateWord = static_cast<uint16_t>((s.stateWord & ~kPrevModified) | ((s.stateWord & EK_STATE_MODIFIED) ? kPrevModified : 0));
    if (caretless_ == 1)
        abilities_ = {};
    else
        abilities_ = {s.undoAvailable != 0, s.redoAvailable != 0, EkBlockMarked(kview_), ui::clipboard::HasText()};
    // Code completion hears of a caret move before the control's own events.
    if (kview_->cursorLine != lastLine_) {
        // Stored before the events are raised, since a handler that updates the status again would
        // otherwise raise them without end.
        lastLine_ = kview_->cursorLine;
        if (auto moved = EditActionHooks().caretMoved) moved(*this);
        if (OnLineChanged) OnLineChanged();
    }
    if (kview_->cursorColumn != lastColumn_) {
        lastColumn_ = kview_->cursorColumn;
        if (auto moved = EditActionHooks().caretMoved) moved(*this);
        if (OnColumnChanged) OnColumnChanged();
    }
    if (status_) {
        status_->SetPosition(kview_->cursorColumn, kview_->cursorLine);
        status_->SetModified(s.stateWord & EK_STATE_MODIFIED);
        status_->SetMode(s.readOnly > 0 ? TStatus::kReadOnly
                                        : (s.modeWord & EK_MODE_INSERT) ? TStatus::kInsert : TStatus::kOverwrite);
    }
    if (auto changed = popupHooks.changed) changed();
}

void TEditControl::Paint(ui::Canvas& canvas, const ui::Rect& dirty) {
    if (!kview_) {
        canvas.brush = {ui::SystemColor(ui::SysColor::Window), ui::BrushStyle::Solid};
        canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
        return;
    }
    buffer_->Lock();
    try {
        origin_ = kview_->buffer->gutterWidth;
        int32_t bookmarks[10];
        // Read once for all the rows. Ten entries are needed for the marks 0 to 9.
        EkGetBookmarkLines(kview_, bookmarks, 9);
        int first = std::max(0, dirty.top / cellHeight_);
        int last = std::min(ClientHeight(), dirty.bottom) / cellHeight_;
        rowsPainted_ = 0;
        for (int row = first; row <= last; ++row) PaintRow(canvas, row, kview_->topLine + row, bookmarks);
        // The caret goes over the finished rows.
        PaintCaret(canvas);
    } catch (...) {
        // The lock must also be released when a row fails to paint, or the buffer would stay
        // locked.
        buffer_->Unlock();
        throw;
    }
    buffer_->Unlock();
}

void TEditControl::PaintRow(ui::Canvas& c, int row, int32_t line, const int32_t* bookmarks) {
    ++rowsPainted_;
    bool syntax = kview_->buffer->modeWord & kModeSyntax;
    int backElement = syntax ? kElementWhite : kElementPlain;
    Colours back = ElementColours(backElement, focused_);
    int top = row * cellHeight_;
    ui::Rect rowRect{0, top, ClientWidth(), top + cellHeight_};
    int left = kview_->leftColumn;
    // Two columns more than fit, so that the character cut by the right edge is drawn as well.
    int cols = (ClientWidth() - origin_) / cellWidth_ + 2;
    if (line > LineCount()) {
        c.brush = {back.bg, ui::BrushStyle::Solid};
        c.FillRect({origin_, rowRect.top, rowRect.right, rowRect.bottom});
        PaintGutter(c, {0, rowRect.top, origin_, rowRect.bottom}, 0, 0, bookmarks);
        return;
    }
    // These buffers are shared by all controls and hold a row only until the next one is painted.
    static char text[EK_MAX_COLUMN + 16];
    static EkAttrRun runs[kRunCapacity];
    EkDisplayLine rec{};
    EkFetchDisplayLine(kview_, line, text, static_cast<int16_t>(sizeof text), runs, kRunCapacity, &rec);
    uint16_t flags = rec.lineAttributes & 0x1FF;
    // In a double-byte code page each cell is a single byte, a lead byte or a
    // trail byte. A character cut by the left edge is painted from one column
    // further left (its right half shows) and the gutter goes over the rest.
    static uint8_t types[EK_MAX_COLUMN + 16];
    bool doubleByte = Binding().kernel && Binding().kernel->doubleByte;
    if (doubleByte) {
        const uint8_t* leads = Binding().kernel->leadByteTable;
        // A trail byte is known only from the byte before it, so the line is walked from its
        // start: the bytes 0x82 0xA0 0x41 give the types 1, 2 and 0.
        for (int i = 0; i < rec.cellCount; ++i)
            types[i] = (i > 0 && types[i - 1] == 1) ? 2 : (leads[static_cast<uint8_t>(text[i])] ? 1 : 0);
    }
    bool straddle = doubleByte && left > 1 && left - 1 < rec.cellCount && types[left - 1] == 2;
    if (!straddle) PaintGutter(c, {0, rowRect.top, origin_, rowRect.bottom}, flags, line, bookmarks);
    int lineElement = -1;
    // A line flag colours the whole row. The lowest of the bits 0 to 5 wins: flags 0x12 have bits
    // 1 and 4 set and give element 30. Bit 6 alone does not colour the row.
    if (flags != 0 && flags != 64)
        for (int b = 0; b < 6; ++b)
            if (flags & (1u << b)) {
                lineElement = 29 + b;
                break;
            }
    int start = 1;
    int painted = origin_;
    for (int i = 0; i < rec.runCount; ++i) {
        const EkAttrRun& r = runs[i];
        int runLast = r.lastColumn, runFirst = start;
        // Each run starts after the last column of the one before and is cut to the visible
        // columns. With left = 11, a run from 5 to 14 is painted from 11 to 14.
        int a = std::max(start, left), b = std::min(runLast, left + cols - 1);
        start = runLast + 1;
        if (a > b) continue;
        int element = syntax ? r.attr : kElementPlain;
        Colours col;
        if (lineElement >= 0) {
            col = ElementColours(r.mark == 2 ? kElementMatch : lineElement, focused_);
            // In a coloured line the marked block shows as swapped colours, because its own
            // colours would hide the line's.
            if (r.mark == 1) std::swap(col.fg, col.bg);
        } else if (r.mark == 1) {
            col = ElementColours(kElementBlock, focused_);
        } else if (r.mark == 2) {
            col = ElementColours(kElementMatch, focused_);
        } else {
            bool hover = line == hoverLine_ && hoverColumn_ >= runFirst && hoverColumn_ <= runLast;
            col = ElementColours(hover ? kElementHotLink : element, focused_);
        }
        int x = origin_ + (a - left) * cellWidth_;
        // The last run fills the row up to the window's edge, so its background goes on past the
        // text.
        int x2 = (i == rec.runCount - 1) ? ClientWidth() : origin_ + (b - left + 1) * cellWidth_;
        c.brush = {col.bg, ui::BrushStyle::Solid};
        c.FillRect({x, rowRect.top, x2, rowRect.bottom});
        int textEnd = std::min(b, static_cast<int>(rec.cellCount));
        if (textEnd >= a) {
            c.font = font_;
            c.font.color = col.fg;
            c.font.bold = col.bold;
            // One call per character keeps every character on its cells.
            for (int k = 0; k < textEnd - a + 1; ++k) {
                int column = a + k, at = x + k * cellWidth_;
                const char* p = &text[column - 1];
                uint8_t type = doubleByte ? types[column - 1] : 0;
                if (type == 2) {
                    // The glyph was drawn with its lead byte, so the trail byte is skipped. Only
                    // when the left edge cuts the character is it drawn from here, one cell
                    // further left.
                    if (!(straddle && column == left)) continue;
                    --p;
                    at -= cellWidth_;
                }
                // The background is filled already, so a blank needs no call.
                if (type == 0 && *p == ' ') continue;
                c.TextOut(at, rowRect.top, type == 0 ? ToUtf8(p, 1) : DoubleByteToUtf8(p));
            }
        }
        painted = x2;
    }
    if (painted < ClientWidth()) {
        c.brush = {back.bg, ui::BrushStyle::Solid};
        c.FillRect({painted, rowRect.top, ClientWidth(), rowRect.bottom});
    }
    if (straddle) PaintGutter(c, {0, rowRect.top, origin_, rowRect.bottom}, flags, line, bookmarks);
    if (kview_->buffer->modeWord & kModeRightMargin) {
        // The line stands behind the margin column: with margin 80, left column 1, cells of 8
        // pixels and a gutter of 19, x is 659.
        int x = (kview_->buffer->rightMargin - left + 1) * cellWidth_ + origin_;
        if (x > origin_ && x < ClientWidth()) {
            c.brush = {ElementColours(kElementMargin, focused_).fg, ui::BrushStyle::Solid};
            c.FillRect({x, rowRect.top, x + 1, rowRect.bottom});
        }
    }
}

void TEditControl::PaintGutter(ui::Canvas& c, const ui::Rect& r, uint16_t flags, int32_t line,
                               const int32_t* bookmarks) {
    if (r.Width() <= 0) return;
    c.brush = {ui::SystemColor(ui::SysColor::Control), ui::BrushStyle::Solid};
    c.FillRect({r.left, r.top, std::max(r.left, r.right - 4), r.bottom});
    bool syntax = kview_->buffer->modeWord & kModeSyntax;
    c.brush = {ElementColours(syntax ? kElementWhite : kElementPlain, focused_).bg, ui::BrushStyle::Solid};
    // The last four pixels are first filled with the text background, and then a white and a
    // shadow line go over the left two as the gutter's edge.
    c.FillRect({r.right - 4, r.top, r.right, r.bottom});
    c.brush = {0xFFFFFF, ui::BrushStyle::Solid};
    c.FillRect({r.right - 4, r.top, r.right - 3, r.bottom});
    c.brush = {ui::SystemColor(ui::SysColor::BtnShadow), ui::BrushStyle::Solid};
    c.FillRect({r.right - 3, r.top, r.right - 2, r.bottom});
    // The marks fit into the smaller side: a gutter of 19 and a row of 16 pixels give 13, and so a
    // radius of 6. Below 4 pixels no mark is drawn.
    int size = std::min(r.Width() - 6, r.Height() - 2);
    if (size < 4 || line <= 0) return;
    int radius = size / 2;
    int cx = r.left + 1 + radius, cy = r.top + r.Height() / 2;
    bool code = flags & kMarkCode;
    // The execution point comes before the other marks. A breakpoint on the same line is drawn
    // first, so that the arrow lies on top of it.
    if (flags & kMarkExecPoint) {
        if (flags & kMarkEnabledBreak) FillDisc(c, cx, cy, radius, 0xD00000);
        if (flags & kMarkDisabledBreak) FillDisc(c, cx, cy, radius, 0x80A040);
        FillArrow(c, r.left + 1, cy, radius - 1, 0x20C020);
    } else if (flags & kMarkInvalidBreak) {
        FillDisc(c, cx, cy, radius, 0x808080);
    } else if (flags & kMarkEnabledBreak) {
        FillDisc(c, cx, cy, radius, 0xD00000);
        if (code) FillDisc(c, cx, cy, radius / 3, 0xFFFFFF);
    } else if (flags & kMarkDisabledBreak) {
        FillDisc(c, cx, cy, radius, 0x40A040);
        if (code) FillDisc(c, cx, cy, radius / 3, 0xFFFFFF);
    } else if (code) {
        FillDisc(c, cx, cy, 2, 0x0000C0);
    } else {
        // A bookmark shows only where no other mark does, and the lowest number wins. An unset
        // mark holds 0, which cannot match since line is above 0 here.
        for (int n = 0; n < 10; ++n)
            if (bookmarks[n] == line) {
                c.font = font_;
                c.font.color = 0x000080;
                c.TextOut(r.left + 2, r.top, std::string(1, static_cast<char>('0' + n)));
                break;
            }
    }
}

void TEditControl::PaintCaret(ui::Canvas& c) {
    if (caretless_ == 1 || !focused_) return;
    int col = kview_->cursorColumn - kview_->leftColumn, row = kview_->cursorLine - kview_->topLine;
    if (col < 0 || row < 0) return;
    uint8_t state = 0;
    EkSeq().Op(EK_OP_GetCursorState).Ptr(&state).Op(EK_OP_CommitEnd).Run(kview_);
    bool insert = kview_->buffer->modeWord & EK_MODE_INSERT;
    // Entries 0 to 3 are the shapes for insert mode and 4 to 7 those for overwrite mode; within
    // each half the kernel's cursor state picks the entry.
    int shape = Options().CursorShapes()[std::min<int>(state, 3) + (insert ? 0 : 4)] & 0x7F;
    // e is the thickness of the flat shapes: a row of 16 pixels gives 3, and shapes 2 and 3 use
    // twice that.
    int w = cellWidth_, h = cellHeight_, e = h / 8 + 1;
    int x = col * w + origin_, y = row * h;
    ui::Rect r;
    switch (shape) {
        case 0: r = {x - w / 16, y + 1, x - w / 16 + std::max(2, w / 8 + 1), y + h - 1}; break;
        case 1: r = {x, y + h - e, x + w, y + h}; break;
        case 2: r = {x, y + h - 2 * e, x + w, y + h}; break;
        case 3: r = {x, y, x + w, y + 2 * e}; break;
        case 4: r = {x, y, x + w, y + h}; break;
        default: r = {x, y, x + w, y + h - 2}; break;
    }
    // The bar of shape 0 may begin one pixel left of its cell, so that much is allowed in the
    // first column.
    if (r.left < origin_ - 1) return;
    c.brush = {ElementColours(kElementWhite, focused_).fg, ui::BrushStyle::Solid};
    c.FillRect(r);
}

}  // namespace ide::editor

// ---- search ----

namespace ide::editor {

namespace {
TSearchOptions& Search() { return *Binding().searchOptions; }

bool SearchNext(EkView* v, SearchRun& run) {
    // The kernel goes on with the handle that PrepareSearch left in run, and writes the outcome
    // into run.found.
    EkSeq().Op(EK_OP_SearchAgain).Ptr(&run.handle).Ptr(&run.found).Op(EK_OP_CenterFixScreenPos).Op(EK_OP_EndBranch)
        .Run(v);
    return run.found;
}

bool ReplaceCurrent(EkView* v, SearchRun& run, const std::string& text) {
    EkSeq s;
    s.Op(EK_OP_BeginTyping).Op(EK_OP_ReplaceMatch).Ptr(&run.handle).Ptr(text.c_str()).Op(EK_OP_CommitEnd);
    s.Run(v);
    // The outcome is read from the sequence's own bytes after the run. The index depends on the
    // operations before it, so adding one in front would shift it.
    return s.Data()[3] == 0;
}
}  // namespace

bool TEditControl::Find() {
    if (!kview_) return false;
    TSearchOptions& o = Search();
    SearchRun run;
    bool ok = PrepareSearch(kview_, o, false, run);
    if (ok && run.found) ShowMatch(kview_, o.GetOptions() & kSearchForward);
    // The search is ended even when it failed to start; status and found are read from run
    // afterwards.
    EndSearch(kview_, run);
    EkEndSequence(kview_);
    // SearchAgain decides by this whether to find or to replace.
    o.lastOperation = 1;
    UpdateScreen(false);
    if (!ok || !run.found) ShowSearchError(run.status, true, o.searchText);
    return ok && run.found;
}

int TEditControl::Replace() {
    if (!kview_) return 0;
    TSearchOptions& o = Search();
    uint32_t saved = SaveModeBit(EK_MODE_PERSISTENT_BLOCKS);
    SearchRun run;
    int replaced = 0;
    bool ok = PrepareSearch(kview_, o, true, run);
    bool all = !o.promptOnReplace;
    bool matched = ok && run.found;
    while (ok && run.found) {
        // 3 means replace this match and all that follow, 0 replaces this one, 2 stops, and
        // another answer skips the match. Without a prompt 3 is taken as given.
        int answer = 3;
        if (!all) {
            ShowMatch(kview_, o.GetOptions() & kSearchForward);
            UpdateScreen(false);
            // The prompt box stands next to the match.
            answer = AskReplace(*this, o.searchText);
        }
        if (answer == 2) break;
        if (answer == 0 || answer == 3) {
            if (ReplaceCurrent(kview_, run, o.replaceText)) ++replaced;
        }
        if (answer == 3 && o.promptOnReplace) all = true;
        if (!o.replaceAll && answer != 3) break;
        // With neither prompt nor replace-all, the answer is 3 but only one match is replaced. If
        // the user gives 3 in the prompt, the loop goes on through all matches.
        if (!o.replaceAll && !o.promptOnReplace) break;
        if (!SearchNext(kview_, run)) break;
    }
    EndSearch(kview_, run);
    RestoreMode(saved);
    o.lastOperation = 2;
    UpdateScreen(true);
    // The error depends on the first search alone; running out of matches later is the normal end.
    if (!matched) ShowSearchError(run.status, true, o.searchText);
    return replaced;
}

bool TEditControl::SearchAgain() {
    if (!kview_) return false;
    TSearchOptions& o = Search();
    uint16_t before = o.GetOptions();
    // A repeated search has to start at the cursor, whatever the options say, or it would find the
    // first match again.
    o.SetOptions(before | kSearchFromCursor);
    bool r = o.lastOperation == 2 ? Replace() > 0 : Find();
    // Only the added bit is taken out of the present options, so changes made to them during the
    // search are kept.
    if (!(before & kSearchFromCursor)) o.SetOptions(o.GetOptions() & ~kSearchFromCursor);
    return r;
}

}  // namespace ide::editor
