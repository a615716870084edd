// The edit control's text interface for code completion and the debugger:
// going to a character offset, inserting lines, replacing columns, inserting
// at a line while the view stays, and reading the word around the cursor.
#include <algorithm>

#include "ide/editor/CodePage.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/EditWindow.h"

namespace ide::editor {

// A negative offset moves nothing and only centers the cursor's line. Otherwise record carries the
// position from the lock through EkMovePos to EkSetCursor, and the line found is brought to the
// top of the window. Offsets beyond INT32_MAX are cut to it, because EkMovePos takes 32 bits.
void TEditControl::GotoOffset(int64_t offset) {
    if (!kview_) return;
    // The lock keeps the text from changing under the offset walk.
    EkTextCursor record{};
    EkLockBuffer(kview_, &record);
    EkTypingGroup(kview_);
    if (offset >= 0) {
        EkMovePos(kview_, &record, static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX)), false);
        EkSetCursor(kview_, EkPos{record.column, record.line});
        EkLineToWindowTop(kview_);
        EkFixScreenPos(kview_);
    } else {
        EkCenterLine(kview_);
    }
    EkUnlockBuffer(kview_);
    UpdateScreen(true);
}

namespace {
// Lines and a single text go the same way; only a list of more than one line
// (or none) may break the cursor line first.
struct LinesToInsert {
    // The pointers are borrowed for one call. Each InsertLines overload sets one of them and
    // leaves the other null; single wins where it is set.
    const std::vector<std::string>* lines;
    const std::string* single;
};
}  // namespace

// Both InsertLines overloads end here. An empty list inserts nothing but still runs the selection,
// deletion and cursor steps.
static void InsertLinesAt(TEditControl& control, EkView* v, LinesToInsert what,
                          const TEditControl::InsertOptions& o) {
    if (o.selectWord) EkSelectWordAtCursor(v);
    if (o.deleteBlock && EkBlockMarked(v)) EkDeleteBlock(v);
    // Read only after the word selection and block deletion, since both can move the cursor; the
    // insertion and the final position are counted from here.
    uint16_t column = v->cursorColumn;
    int32_t line = v->cursorLine;
    // The first line always goes in at the cursor; start serves the later lines and the final
    // column. Without keepColumn, text inserted at column 9 with a columnOffset of 0 leaves the
    // cursor in column 1.
    int start = o.keepColumn ? column : 1;
    bool manyLines = !what.single && (!what.lines || what.lines->size() > 1);
    // The rest of the line keeps a line of its own below the inserted lines.
    if (manyLines && !EkTest(v, 1) && !EkTest(v, 12)) EkSplitLine(v);
    EkMoveCursorTo(v, line, column);
    std::vector<std::string> one;
    if (what.single) one.push_back(*what.single);
    const std::vector<std::string>& lines = what.single ? one : (what.lines ? *what.lines : one);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) EkMoveCursorTo(v, v->cursorLine, static_cast<uint16_t>(start));
        // Every line but the last brings its own line end: {"a", "b"} goes in as "a\r\n" and then
        // "b".
        EkInsertTextNoLF(v, i + 1 < lines.size() ? lines[i] + "\r\n" : lines[i]);
    }
    EkHideBlock(v);
    int32_t target = std::clamp<int32_t>(line + o.lineOffset, 1, std::max(1, EkLineCount(v)));
    EkMoveCursorTo(v, target, static_cast<uint16_t>(std::clamp(start + o.columnOffset, 1, EK_MAX_COLUMN - 1)));
    EkCenterFixScreenPos(v);
    if (o.update) control.UpdateScreen(false);
}

void TEditControl::InsertLines(const std::vector<std::string>& lines, const InsertOptions& options) {
    if (kview_) InsertLinesAt(*this, kview_, {&lines, nullptr}, options);
}

void TEditControl::InsertLines(const std::string& text, const InsertOptions& options) {
    if (kview_) InsertLinesAt(*this, kview_, {nullptr, &text}, options);
}

// Marks the columns on the cursor line as a block and lets InsertLines delete it and put the text
// in its place. A lastColumn before firstColumn is raised to firstColumn.
void TEditControl::ReplaceColumns(const std::string& text, int firstColumn, bool update, int lastColumn) {
    if (!kview_) return;
    int32_t line = kview_->cursorLine;
    int first = std::clamp(firstColumn, 1, EK_MAX_COLUMN - 1);
    int last = std::clamp(lastColumn, first, EK_MAX_COLUMN - 1);
    EkSetBlockMode(kview_, 3);
    EkMoveCursorTo(kview_, line, static_cast<uint16_t>(first));
    EkMarkCommand(kview_, 18);
    EkMoveCursorTo(kview_, line, static_cast<uint16_t>(last));
    EkMarkCommand(kview_, 19);
    EkHighlightBlock(kview_);
    InsertOptions o;
    o.update = update;
    o.deleteBlock = true;
    o.keepColumn = true;
    // Counted in bytes from the column where the insertion starts: "foo" put in at column 5 leaves
    // the cursor at 8.
    o.columnOffset = static_cast<int>(text.size());
    InsertLines(text, o);
}

void TEditControl::InsertAtLine(const std::string& text, int32_t line, bool update, int32_t lineShift) {
    if (!kview_) return;
    uint16_t column = kview_->cursorColumn, left = kview_->leftColumn;
    int32_t cursorLine = kview_->cursorLine, top = kview_->topLine;
    EkMoveCursorTo(kview_, std::clamp<int32_t>(line, 1, std::max(1, LineCount())), 1);
    EkInsertText(kview_, text);
    // Counted again after the insertion, so that the shifted lines may reach the new end of the
    // text.
    int32_t count = std::max(1, LineCount());
    kview_->leftColumn = left;
    kview_->topLine = std::clamp<int32_t>(top + lineShift, 1, count);
    EkSeq().Op(EK_OP_MoveCursorTo).Arg(column).Arg(std::clamp<int32_t>(cursorLine + lineShift, 1, count))
        .Op(EK_OP_EndBranch).Run(kview_);
    if (update) UpdateScreen(false);
}

// Collects leftwards while backward accepts, then returns to the cursor and appends while forward
// accepts. With identifier tests and the cursor between "bar" and "baz" in "foo.barbaz", the
// result is "barbaz". A null view means the top editor window; without one the result is empty.
std::string GetWordAtCursor(TEditView* view, int maxLength, const CharTest& backward, bool skipOneWord,
                            const CharTest& forward) {
    if (!view) {
        TEditWindow* top = TopEditWindow();
        view = top ? top->View() : nullptr;
    }
    if (!view) return "";
    EkView* v = view->KernelView();
    uint32_t mode = v->buffer->modeWord;
    v->buffer->modeWord |= EK_MODE_PERSISTENT_BLOCKS;  // cursor moves leave a block alone
    uint16_t column = v->cursorColumn, left = v->leftColumn;
    int32_t line = v->cursorLine, top = v->topLine;
    line = std::clamp<int32_t>(line, 1, std::max(1, EkLineCount(v)));
    EkMoveCursorTo(v, line, column);
    // EkReadTempChar reads at this mark and advances it, not the cursor, so the mark has to be set
    // again after each cursor move that precedes a read.
    EkSetTempMark(v);
    const CodePage& cp = CodePage::Current();
    // One character at the temporary position, with its trail byte.
    auto read = [&](std::string& into) {
        uint8_t c = EkReadTempChar(v);
        into = std::string(1, static_cast<char>(c));
        if (cp.IsLeadByte(c)) into += static_cast<char>(EkReadTempChar(v));
        return c;
    };
    std::string word, ch;
    for (int pass = 0; pass < (skipOneWord ? 2 : 1); ++pass) {
        word.clear();
        while (v->cursorColumn != 1 || v->cursorLine != 1) {
            EkCharLeft(v);
            EkSetTempMark(v);
            uint8_t c = read(ch);
            if (!backward || !backward(c)) {
                // The rejected character is not part of the word; stepping back puts the cursor on
                // the word's first character.
                EkCharRight(v);
                break;
            }
            word.insert(0, ch);
        }
    }
    EkPos start{v->cursorColumn, v->cursorLine};
    EkMoveCursorTo(v, line, column);
    EkSetTempMark(v);
    // maxLength counts bytes and is tested only here, against the word including its backward
    // part. A zero byte ends the word whatever forward would say.
    while (static_cast<int>(word.size()) < maxLength) {
        uint8_t c = read(ch);
        if (c == 0 || !forward || !forward(c)) break;
        word += ch;
    }
    EkMoveCursorTo(v, start.line, start.column);
    EkSetTempMark(v);
    EkSeq().Op(EK_OP_MoveCursorTo).Arg(column).Arg(line).Op(EK_OP_EndBranch).Run(v);
    // The scroll position is put back after the last cursor move, which could scroll the view, and
    // the mode word last, so that its block flag covers all the moves.
    v->topLine = top;
    v->leftColumn = left;
    v->buffer->modeWord = mode;
    return word;
}

}  // namespace ide::editor
