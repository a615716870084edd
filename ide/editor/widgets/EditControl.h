// The editor on screen: a view of a buffer (its own kernel cursor and scroll
// record in the buffer's ring of views) and the control that paints it from
// the kernel's display lines, routes keys through the keyboard engine, turns
// mouse actions into kernel commands and talks to the clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <editkernel/EkKernel.h>

#include "ide/editor/EditBuffer.h"
#include "ide/editor/Keyboard.h"
#include "ide/controls/GuiTestHook.h"
#include "ide/controls/TestHarness.h"
#include "ui/ScrollingControl.h"

namespace ide::editor {

class TEditControl;
class TEditorFont;
class TStatus;

// One view of a buffer: an EkView linked into the buffer's ring just before
// the master view, sharing its kernel buffer.
class TEditView : public IEditView {
public:
    explicit TEditView(TEditBuffer* buffer);
    ~TEditView() override;
    TEditView(const TEditView&) = delete;
    TEditView& operator=(const TEditView&) = delete;

    EkView* KernelView() override { return view_; }
    void UpdateView(bool full) override;
    void SetCaptionNumber(int number) override;
    TEditBuffer* Buffer() const { return buffer_; }
    int Number() const { return number_; }
    TEditControl* Control() const { return control_; }
    void SetControl(TEditControl* c) { control_ = c; }
    // Called when an edit through this view changed the text.
    void Modified();
    std::function<void()> OnModified;
    std::function<void(int)> OnCaptionNumber;

private:
    TEditBuffer* buffer_;
    EkView* view_;
    TEditControl* control_ = nullptr;
    int number_ = 0;
};

// The scale of a scroll bar over more positions than a bar holds.
struct ScrollScale {
    static constexpr int kBarMax = 32766;
    int32_t limit = 0;  // the largest position
    int ToBar(int32_t position) const;
    int32_t FromBar(int bar) const;
};

// What the edit control asks of the rest of the IDE; the shell fills it.
// Unset members do nothing.
struct TEditActionHooks {
    std::function<void()> helpTopics, save, print;
    // A code-completion request: kind (1-6), trigger character.
    std::function<void(TEditControl&, int kind, int trigger)> completion;
    // An editor took the keyboard: code completion follows its file.
    std::function<void(TEditControl&)> entered;
    // The caret moved to another line or column (after the events' update).
    std::function<void(TEditControl&)> caretMoved;
    // Files dropped on an editor: the IDE opens them.
    std::function<void(const std::vector<std::string>& paths)> openFiles;
};
TEditActionHooks& EditActionHooks();
// The request kind of a completion trigger byte: 1 -> 2, 2 -> 6, space and
// "." -> 4 (members), "(" -> 3 (parameters), anything else 1.
int CompletionKind(int trigger);

// The word around the cursor of the view (the topmost editor window's when
// none): characters before the cursor while `backward` accepts them (with
// skipOneWord the walk runs a second time from where the first stopped, after
// forgetting what it read), then characters from the cursor on while
// `forward` accepts them and the word is shorter than maxLength. A lead byte
// brings its trail byte. The cursor and the scroll position stay; the
// temporary position is left at the word start.
using CharTest = std::function<bool(uint8_t)>;
std::string GetWordAtCursor(TEditView* view, int maxLength, const CharTest& backward, bool skipOneWord,
                            const CharTest& forward);

// The name of the clipboard format that carries the block mode.
extern const char* const kBlockTypeMime;

// The value tip: the debugger answers the text to show for an identifier
// under the mouse (empty: no tip), e.g. its value while a debuggee is stopped.
using ValueTipSource = std::function<std::string(TEditControl& control, const std::string& word)>;
void SetValueTipSource(ValueTipSource source);
// The value tip's window follows these: every edit control is attached when
// made and detached when freed; the mouse moving over it is reported, and
// so is what hides a tip (a key, a button press, the focus leaving).
struct ValueTipHooks {
    std::function<void(TEditControl&)> attach, detach, hide;
    std::function<void(TEditControl&, ui::Point client)> mouseMoved;
};
ValueTipHooks& ValueTip();

class TEditControl : public ui::ScrollingControl, public IKeyControl, public ITestMessageTarget {
public:
    explicit TEditControl(ui::Control* parent);
    ~TEditControl() override;

    // GUI-test requests: 1126 goes to LineNum:ColNum, 1127 answers LineText
    // and the line's LineFlags (its marks).
    static constexpr int kTestGotoPos = 1024 + 102, kTestLineText = 1024 + 103;
    std::string TestClassName() const override { return "TEditControl"; }
    std::string TestWindowName() const override;
    bool AnswersTestMessage(unsigned message) const override { return message == WM_GUI_TEST; }
    bool HandleTestMessage(unsigned message, const std::string& dataDirectory, std::string& error) override;

    void SetView(TEditView* view);
    TEditView* View() const { return view_; }
    TEditBuffer* Buffer() const { return buffer_; }
    void SetStatus(TStatus* status) { status_ = status; }
    // 1: a read-only display without caret or editing by mouse.
    void SetCaretlessMode(int mode);
    int CaretlessMode() const { return caretless_; }

    // Drops the message and located marks when this control's buffer is the
    // current source: the user's next key, click or focus change ends them.
    void ReleaseSource();

    // Text interface.
    void GotoPos(int32_t line, int column, unsigned flags = 0);
    void InsertText(const std::string& text);
    void SelectAll();
    std::string GetLine(int32_t line);
    int32_t LineCount() const;
    int CaretX() const;
    int32_t CaretY() const;
    int32_t TopLine() const;
    int LeftColumn() const;
    int LinesInWindow() const;
    std::string LineText();
    // line × 65536 + column of the block's ends, 0 without a block.
    int64_t BlockBegin();
    int64_t BlockAfter();
    // Client point to text position (display column, line).
    int XToColumn(int x) const;
    int32_t YToLine(int y) const;
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    int TextOrigin() const { return origin_; }
    // The cursor to a character offset from the start of the text, its line
    // at the window top; a negative offset centres the cursor line.
    void GotoOffset(int64_t offset);

    // The text interface of code completion.
    struct InsertOptions {
        bool update = true;
        bool selectWord = false;   // the word at the cursor is replaced
        bool deleteBlock = false;  // a marked block is replaced
        bool keepColumn = false;   // lines after the first start at the cursor column, else at 1
        int columnOffset = 0;      // the cursor ends at (line + lineOffset, start column + columnOffset)
        int32_t lineOffset = 0;
    };
    // Inserts the lines at the cursor, each but the last followed by a line end.
    void InsertLines(const std::vector<std::string>& lines, const InsertOptions& options);
    // A single text: the cursor line is never broken first.
    void InsertLines(const std::string& text, const InsertOptions& options);
    // Replaces the columns first..last of the cursor line by the text; the
    // cursor ends after it.
    void ReplaceColumns(const std::string& text, int firstColumn, bool update, int lastColumn);
    // Inserts the text at column 1 of the line (at most the last line) and
    // keeps the view where it was, moved down by lineShift lines.
    void InsertAtLine(const std::string& text, int32_t line, bool update, int32_t lineShift);

    // Runs a named keyboard command (not without a view or when caretless).
    bool RunCommand(const std::string& name);

    // What outside tools may ask, answered inside the process only: 0 caret
    // column, 1 caret line, 3 line count, 4 lines in window, 5 the cursor
    // line's text, 6 top line, 7 the keymap, 8 the text of `line`; -1 else.
    int64_t ToolQuery(int which, int32_t line, std::string* text);

    // Block files: the marked block to a file, a file into the text.
    void WriteBlock();
    void ReadBlock();

    // Clipboard actions.
    void CopyBlock();
    void CutBlock();
    void PasteBlock();
    void AppendBlockToClipboard();
    void DeleteMarkedBlock();

    // After a command: the screen, the scroll bars and the status follow.
    void UpdateScreen(bool full);
    void UpdateStatus();
    // What the IDE's Edit commands can do here, as the last status update
    // found it (nothing without a view or in caretless mode).
    struct EditAbilities {
        bool undo = false, redo = false, block = false, paste = false;
    };
    const EditAbilities& Abilities() const { return abilities_; }

    // Search actions (the dialogs fill the search options first).
    bool Find();
    int Replace();
    bool SearchAgain();

    // The events.
    std::function<void()> OnTextChanged, OnLineChanged, OnColumnChanged, OnClick;
    // A click with Ctrl held on a hot link (an identifier under the mouse).
    std::function<void()> OnCtrlClick;
    // What a completion popup over the control hooks: the keys it claims
    // before the keyboard engine sees them (true: claimed), and every status
    // update after a command (text or caret moved).
    struct PopupHooks {
        std::function<bool(uint16_t key, ui::ShiftState shift)> keyDown;
        std::function<bool(char key)> keyPress;
        std::function<void()> changed;
        // The control lost the keyboard focus; it is being destroyed.
        std::function<void()> focusLost, destroyed;
    };
    PopupHooks popupHooks;

    // IKeyControl.
    EkView* KernelView() override { return kview_; }
    void EditorAction(int action, intptr_t lParam, bool post) override;
    void FormCommand(int command, bool post) override;
    void ApplyColors() override;
    void ShowRecording(bool on) override;
    void StartIncrementalSearch() override;
    void UpdateCursor() override;

    // ui handlers.
    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseMove(ui::ShiftState shift, int x, int y) override;
    // The value tip's text for the identifier at a client point (see
    // SetValueTipSource); empty when there is none.
    std::string ValueTipAt(ui::Point p);
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void DblClick() override;
    void KeyDown(uint16_t& key, ui::ShiftState shift) override;
    void KeyPress(char& key) override;
    void KeyUp(uint16_t& key, ui::ShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;
    void Resized() override;
    void Scrolled(ui::ScrollBarKind bar, ui::ScrollCode code, int position) override;
    void MouseWheel(int steps, ui::ShiftState shift) override;
    void InputMethodCommit(const std::string& text) override;
    void FilesDropped(const std::vector<std::string>& paths, int x, int y) override;
    ui::Rect InputMethodCursor() const override;

    // Vertical and horizontal scrolling by lines and columns (clamped).
    void ScrollLines(int32_t delta);
    void ScrollColumns(int delta);

    // Screen rows painted by the last paint (for checks of flat painting).
    int RowsPainted() const { return rowsPainted_; }
    // What the last screen update asked to repaint: the rows (all of them
    // after a full update) and the rows of pixels moved by a scroll.
    const std::vector<int>& RowsInvalidated() const { return rowsInvalidated_; }
    int RowsScrolled() const { return rowsScrolled_; }
    bool Selecting() const { return selecting_; }
    bool DraggingBlock() const { return draggingBlock_; }
    // The mouse timer: a held press on the block starts dragging it after a
    // second; a drag past the window's edge scrolls every 100 ms.
    void MouseTimer();
    bool MouseTimerRunning() const { return timerRunning_; }
    int MouseTimerInterval() const { return timer_.Interval(); }
    // The Ctrl-hover hot link: line -1 when none.
    int32_t HoverLine() const { return hoverLine_; }
    int HoverColumn() const { return hoverColumn_; }

private:
    struct Cell {
        int column;
        int32_t line;
        bool valid;
    };
    Cell CellAt(int x, int y);
    void InsertStreamAsBlock(const std::string& text, uint8_t mode);
    void InsertColumns(const std::string& text);
    void SetScrollBars();
    void SyncFromView();
    void RepaintChangedRows(bool all);
    void MetricsFromFont();
    void FontChangedEvent(void* sender);
    TEditorFont* fontSubscribed_ = nullptr;
    void EndMouse(bool cancel);
    void DragTo(int x, int y, bool forced);
    void StartMouseTimer(int ms);
    void StopMouseTimer();
    void HoverAt(ui::ShiftState shift, int x, int y);
    void DropHover();
    void DragCursor();
    void PaintRow(ui::Canvas& canvas, int row, int32_t line, const int32_t* bookmarks);
    void PaintGutter(ui::Canvas& canvas, const ui::Rect& r, uint16_t flags, int32_t line, const int32_t* bookmarks);
    void PaintCaret(ui::Canvas& canvas);
    uint32_t SaveModeBit(uint32_t bit);
    void RestoreMode(uint32_t saved);

    TStatus* status_ = nullptr;
    TEditView* view_ = nullptr;
    TEditBuffer* buffer_ = nullptr;
    EkView* kview_ = nullptr;
    TIDEKBDChildAPI child_;
    int caretless_ = 0;
    bool focused_ = false;
    int origin_ = 19;
    int cellWidth_ = 8, cellHeight_ = 16;
    ui::Font font_;
    int32_t lastLine_ = -1;
    int lastColumn_ = -1;
    int32_t lastLineCount_ = -1;
    uint16_t prevState_ = 0;
    ui::ShiftState mods_ = 0;
    // Mouse state.
    bool mouseDown_ = false, selecting_ = false, pressedInBlock_ = false, draggingBlock_ = false;
    int downX_ = 0, downY_ = 0;
    uint32_t savedMode_ = 0;
    EkPos pressCursor_{};
    int mouseX_ = 0, mouseY_ = 0;
    bool doubleClicked_ = false;
    ui::Timer timer_;
    bool timerRunning_ = false;
    int32_t hoverLine_ = -1;
    int hoverColumn_ = 0;
    int rowsPainted_ = 0;
    // The screen as last updated: top line (-1: nothing yet), left column,
    // caret line and line count.
    uint32_t testHandle_ = 0;
    int32_t paintedTop_ = -1, paintedCaretLine_ = 0, paintedLineCount_ = 0;
    int paintedLeft_ = 0;
    std::vector<int> rowsInvalidated_;
    int rowsScrolled_ = 0;
    EditAbilities abilities_;
};

// The IDE's Edit and Search commands as an edit control carries them out:
// the handlers an editor viewer installs on the actions while it is shown.
struct TEditCommandHandlers {
    std::function<void()> undo, redo, cut, copy, paste, clear, selectAll;
    std::function<void()> find, replace, searchAgain, incremental, goToLine;
    // What the control can do now (Undo, Redo, Cut/Copy/Delete, Paste).
    std::function<TEditControl::EditAbilities()> abilities;
};
// The handlers act on the control, which must outlive them.
TEditCommandHandlers EditCommandHandlers(TEditControl& control);

}  // namespace ide::editor
