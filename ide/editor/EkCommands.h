// Small wrappers that build one kernel command sequence each and run it on a
// view (through the kernel record of the loaded binding).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <editkernel/EkKernel.h>

namespace ide {
class VirtualStream;
}

namespace ide::editor {

// A command sequence under construction: opcode, status byte, operands
// little-endian and unaligned.
class EkSeq {
public:
    EkSeq() { bytes_.reserve(64); }  // most sequences fit without growing
    EkSeq& Op(uint8_t code) {
        bytes_.push_back(code);
        bytes_.push_back(0);
        return *this;
    }
    template <class T>
    EkSeq& Arg(T v) {
        size_t at = bytes_.size();
        bytes_.resize(at + sizeof v);
        std::memcpy(bytes_.data() + at, &v, sizeof v);
        return *this;
    }
    EkSeq& Ptr(const void* p) { return Arg(p); }
    uint8_t* Data() { return bytes_.data(); }
    // Runs the sequence on the view; the kernel's result word.
    uint16_t Run(EkView* view);

private:
    std::vector<uint8_t> bytes_;
};

uint16_t EkSimple(EkView* v, uint8_t op, uint8_t end = EK_OP_CommitEnd);

uint16_t EkEndSequence(EkView* v);
uint16_t EkBeginUndoGroup(EkView* v);
uint16_t EkEndUndoGroup(EkView* v);
uint16_t EkGotoOriginalLine(EkView* v, int32_t line);
uint16_t EkRightOfLine(EkView* v);
uint16_t EkHighlightBlock(EkView* v);
uint16_t EkHideBlock(EkView* v);
uint16_t EkSetHighlighter(EkView* v, uint8_t id);
uint8_t EkGetHighlighter(EkView* v);
uint16_t EkUndo(EkView* v);
uint16_t EkRedo(EkView* v);
uint16_t EkSetTabStops(EkView* v, const EkTabStops* stops);
uint16_t EkSetBlockMode(EkView* v, uint8_t mode);
uint8_t EkGetBlockMode(EkView* v);
uint16_t EkSetUndoLimit(EkView* v, uint32_t limit);
uint16_t EkRemoveLineWatch(EkView* v, void* array);
uint16_t EkAddLineWatch(EkView* v, EkWatchProc callback, void* context, void* array, int16_t elementSize);
uint16_t EkClearUndoHistory(EkView* v);
bool EkLineTrackingOn(EkView* v);
int32_t EkOriginalLineOf(EkView* v, int32_t line);
int32_t EkLineCount(EkView* v);
uint16_t EkGetLineFlags(EkView* v, int32_t line, uint16_t* flags);
uint16_t EkSetLineFlags(EkView* v, int32_t line, uint16_t bits);
uint16_t EkClearLineFlags(EkView* v, int32_t line, uint16_t bits);
uint16_t EkSetCursor(EkView* v, EkPos position);
uint16_t EkMoveCursorTo(EkView* v, int32_t line, uint16_t column);
uint32_t EkMovePos(EkView* v, EkTextCursor* record, int32_t delta, bool fromHere);
uint16_t EkDeleteRange(EkView* v, const EkTextCursor& record, int32_t count);
uint16_t EkInsertText(EkView* v, const std::string& text);
uint16_t EkInsertFromStream(EkView* v, VirtualStream& stream);
// Copies at most size bytes of the marked block; answers the bytes copied.
int32_t EkCopyBlockOut(EkView* v, char* buffer, int32_t size);
int32_t EkBlockSize(EkView* v);
uint16_t EkRestartLineTracking(EkView* v);
uint16_t EkCharRight(EkView* v);
uint16_t EkCharLeft(EkView* v);
uint16_t EkHomeCursor(EkView* v);
uint16_t EkEndCursor(EkView* v);
uint16_t EkDeleteBlock(EkView* v);
uint16_t EkFixScreenPos(EkView* v);
uint16_t EkCenterFixScreenPos(EkView* v);
uint16_t EkLineToWindowTop(EkView* v);
uint16_t EkTypingGroup(EkView* v);
uint16_t EkCenterLine(EkView* v);
// Code 0-15 moves the cursor to fixed position n, 16+n sets it at the cursor.
uint16_t EkMarkCommand(EkView* v, uint8_t code);
uint16_t EkGotoTempMark(EkView* v);
uint16_t EkSetTempMark(EkView* v);
uint16_t EkSetMarkAt(EkView* v, uint32_t id, EkPos position);
EkPos EkGetMarkPos(EkView* v, uint32_t id);
EkPos EkGetTempPos(EkView* v);
// The character at the temporary position, which then moves on (a line end
// reads CR then LF, the end of the text 0).
uint8_t EkReadTempChar(EkView* v);
// Raises the read-only count and resets the record to the start; the status.
uint8_t EkLockBuffer(EkView* v, EkTextCursor* record);
uint16_t EkUnlockBuffer(EkView* v);
// The position id of numbered mark n (0 or less: not set).
int32_t EkBookmarkMark(EkView* v, uint8_t n);
bool EkTest(EkView* v, uint8_t test);
bool EkBlockMarked(EkView* v);
bool EkCursorInBlock(EkView* v);
void EkSetModified(EkView* v);
// Breaks the line at the cursor and steps back before the break.
uint16_t EkSplitLine(EkView* v);
// Inserts the text without its line feeds.
uint16_t EkInsertTextNoLF(EkView* v, const std::string& text);
// The line/column position of a character offset from the start.
EkPos EkCharOffsetToPos(EkView* v, uint32_t offset);
uint16_t EkRepaintBookmark(EkView* v, uint8_t n);
// The line of numbered marks 0..last (0 when unset).
void EkGetBookmarkLines(EkView* v, int32_t* lines, int last);
// Fills the display line of `line` (clamped to 1..line count) with text
// cells and attribute runs; the kernel's answer.
uint8_t EkFetchDisplayLine(EkView* v, int32_t line, char* text, int16_t textCapacity, EkAttrRun* runs,
                           int16_t runCapacity, EkDisplayLine* record);
// In a double-byte locale: 0 single byte, 1 lead byte, 2 trail byte at the
// column; 0 beyond the line.
int EkCharTypeAt(EkView* v, int32_t line, int column);
// The colour element under a position and the element of the line's flags.
void EkGetAttributeAt(EkView* v, EkPos position, bool margin, int* element, int* lineFlagElement);

// The word at or next to the cursor becomes the marked, highlighted block
// (block mode 3); the cursor is left at its end.
uint16_t EkSelectWordAtCursor(EkView* v);

// The text of a line (no terminator).
std::string EkLineText(EkView* v, int32_t line);
// The cursor as a text position (byte column from 0).
EkPos EkCursorTextPos(EkView* v);

}  // namespace ide::editor
