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
// The text of a line (no terminator).
std::string EkLineText(EkView* v, int32_t line);
// The cursor as a text position (byte column from 0).
EkPos EkCursorTextPos(EkView* v);

}  // namespace ide::editor
