/*
 * Turns editor actions into short byte programs for the edit kernel and runs them on a view. A
 * function appends opcodes and operands to an EkSeq, closes it with CommitEnd or EndBranch, and
 * Run hands the bytes to the kernel of the current binding. Answers come back as the result word
 * or through pointers that the kernel fills while it runs. Text streams in and blocks stream out
 * through callbacks whose state is a small struct on the caller's stack. A few functions work on
 * the view's buffer or call the kernel directly instead.
 */
#include "ide/editor/EkCommands.h"

#include <algorithm>

#include "platform/Sync.h"

#include "ide/editor/EdKernel.h"
#include "ide/util/Stream.h"

namespace ide::editor {

// Passes the address of the first byte and no length, so the sequence must already hold its own
// end opcode. Whatever was appended with Ptr must stay valid until this call returns.
uint16_t EkSeq::Run(EkView* view) { return Binding().kernel->Run(bytes_.data(), view); }

// Serves the commands without operands. The sequence is four bytes long: two opcodes, each
// followed by its zero status byte.
uint16_t EkSimple(EkView* v, uint8_t op, uint8_t end) { return EkSeq().Op(op).Op(end).Run(v); }

uint16_t EkEndSequence(EkView* v) { return EkSeq().Op(EK_OP_CommitEnd).Run(v); }
uint16_t EkBeginUndoGroup(EkView* v) { return EkSimple(v, EK_OP_BeginUndoGroup); }
uint16_t EkEndUndoGroup(EkView* v) { return EkSimple(v, EK_OP_EndUndoGroup); }
uint16_t EkGotoOriginalLine(EkView* v, int32_t line) {
    return EkSeq().Op(EK_OP_GotoOriginalLine).Arg(line).Op(EK_OP_CommitEnd).Run(v);
}
uint16_t EkRightOfLine(EkView* v) { return EkSimple(v, EK_OP_RightOfLine); }
uint16_t EkHighlightBlock(EkView* v) { return EkSimple(v, EK_OP_HighlightBlock); }
uint16_t EkHideBlock(EkView* v) { return EkSimple(v, EK_OP_HideBlock); }
uint16_t EkSetHighlighter(EkView* v, uint8_t id) {
    return EkSeq().Op(EK_OP_SetHighlighter).Arg(id).Op(EK_OP_EndBranch).Run(v);
}
uint8_t EkGetHighlighter(EkView* v) {
    uint8_t id = 0;
    // Ptr stores the address of id, not its value. The kernel writes the answer there during Run,
    // and the preset 0 is returned if it writes nothing.
    EkSeq().Op(EK_OP_GetHighlighter).Ptr(&id).Op(EK_OP_EndBranch).Run(v);
    return id;
}
uint16_t EkUndo(EkView* v) { return EkSeq().Op(EK_OP_UndoStep).Op(EK_OP_FixScreenPos).Op(EK_OP_CommitEnd).Run(v); }
uint16_t EkRedo(EkView* v) { return EkSeq().Op(EK_OP_RedoStep).Op(EK_OP_FixScreenPos).Op(EK_OP_CommitEnd).Run(v); }
uint16_t EkSetTabStops(EkView* v, const EkTabStops* stops) {
    return EkSeq().Op(EK_OP_SetTabStops).Ptr(stops).Op(EK_OP_EndBranch).Run(v);
}
uint16_t EkSetBlockMode(EkView* v, uint8_t mode) {
    return EkSeq().Op(EK_OP_SetBlockKind).Arg(mode).Op(EK_OP_CommitEnd).Run(v);
}
uint8_t EkGetBlockMode(EkView* v) {
    uint8_t mode = 0;
    EkSeq().Op(EK_OP_GetBlockKind).Ptr(&mode).Op(EK_OP_CommitEnd).Run(v);
    return mode;
}
uint16_t EkSetUndoLimit(EkView* v, uint32_t limit) {
    return EkSeq().Op(EK_OP_SetUndoLimit).Arg(limit).Op(EK_OP_CommitEnd).Run(v);
}
uint16_t EkRemoveLineWatch(EkView* v, void* array) {
    return EkSeq().Op(EK_OP_UnwatchLines).Ptr(array).Op(EK_OP_CommitEnd).Run(v);
}
// The operands are packed, so their widths matter as much as their order: 4, 1, 1 and 2 bytes,
// then three pointers. The explicit template types keep the literals from going in as plain ints.
// Nothing here copies array or context; only their addresses go in.
uint16_t EkAddLineWatch(EkView* v, EkWatchProc callback, void* context, void* array, int16_t elementSize) {
    return EkSeq()
        .Op(EK_OP_WatchLines)
        .Arg<uint32_t>(0)
        .Arg<uint8_t>(1)
        .Arg<uint8_t>(0)
        .Arg(elementSize)
        .Ptr(array)
        .Arg(callback)
        .Ptr(context)
        .Op(EK_OP_EndBranch)
        .Run(v);
}
uint16_t EkClearUndoHistory(EkView* v) {
    uint32_t limit = 0;
    // The limit needs a run of its own, because Arg copies a value while the sequence is being
    // built. The second sequence can only hold the old limit once this one has fetched it.
    EkSeq().Op(EK_OP_GetUndoLimit).Ptr(&limit).Op(EK_OP_CommitEnd).Run(v);
    // The order counts: 0 first, then the old value. A view with limit 100 gets 0 and then 100,
    // and so keeps its setting; the reverse order would leave it at 0.
    return EkSeq()
        .Op(EK_OP_SetUndoLimit)
        .Arg<uint32_t>(0)
        .Op(EK_OP_SetUndoLimit)
        .Arg(limit)
        .Op(EK_OP_CommitEnd)
        .Run(v);
}
bool EkLineTrackingOn(EkView* v) {
    uint8_t on = 0;
    EkSeq().Op(EK_OP_GetTracking).Ptr(&on).Op(EK_OP_EndBranch).Run(v);
    return on != 0;
}
int32_t EkOriginalLineOf(EkView* v, int32_t line) {
    int32_t out = 0;
    EkSeq().Op(EK_OP_QueryOriginalLine).Arg(line).Ptr(&out).Op(EK_OP_CommitEnd).Run(v);
    return out;
}
int32_t EkLineCount(EkView* v) {
    int32_t n = 0;
    EkSeq().Op(EK_OP_GetLineCount).Ptr(&n).Op(EK_OP_CommitEnd).Run(v);
    return n;
}
// Writes 0 to flags before the run, so the caller never sees a stale value if the kernel writes
// nothing. flags must therefore not be null.
uint16_t EkGetLineFlags(EkView* v, int32_t line, uint16_t* flags) {
    *flags = 0;
    return EkSeq().Op(EK_OP_GetLineFlags).Arg(line).Ptr(flags).Op(EK_OP_EndBranch).Run(v);
}
namespace {
// Replaces the whole flag word of the line, so callers merge the old bits in first. The repaint is
// part of the same sequence and needs the line number again as its own operand.
uint16_t PutLineFlags(EkView* v, int32_t line, uint16_t value) {
    return EkSeq()
        .Op(EK_OP_PutLineFlags)
        .Arg(line)
        .Arg(value)
        .Op(EK_OP_RepaintLine)
        .Arg(line)
        .Op(EK_OP_EndBranch)
        .Run(v);
}
}  // namespace
// Reads, merges and writes back in two kernel runs. With flags 0x0005 and bits 0x0002 the line
// gets 0x0007. The result word is the one of the write; that of the read is dropped.
uint16_t EkSetLineFlags(EkView* v, int32_t line, uint16_t bits) {
    uint16_t a = 0;
    EkGetLineFlags(v, line, &a);
    return PutLineFlags(v, line, static_cast<uint16_t>(a | bits));
}
uint16_t EkClearLineFlags(EkView* v, int32_t line, uint16_t bits) {
    uint16_t a = 0;
    EkGetLineFlags(v, line, &a);
    // The complement is computed as an int with its upper bits set; the mask with a and the cast
    // bring it back to 16 bits. Flags 0x0007 without 0x0002 give 0x0005.
    return PutLineFlags(v, line, static_cast<uint16_t>(a & ~bits));
}

uint16_t EkSetCursor(EkView* v, EkPos p) {
    // The kernel's offset walk answers the line after the last one for the
    // very end of the text: that is the end of the last line. (Adding a line
    // break there would put one into the text that no one asked for.)
    int32_t last = std::max(1, v->buffer->lineCount);
    if (p.line > last) {
        uint16_t r = EkSeq().Op(EK_OP_MoveToTextPos).Arg(EkPos{0, last}).Op(EK_OP_EndBranch).Run(v);
        // The two result words are or-ed, so a bit set by either step reaches the caller.
        return r | EkRightOfLine(v);
    }
    return EkSeq().Op(EK_OP_MoveToTextPos).Arg(p).Op(EK_OP_EndBranch).Run(v);
}

uint16_t EkMoveCursorTo(EkView* v, int32_t line, uint16_t column) {
    return EkSeq().Op(EK_OP_MoveCursorTo).Arg(column).Arg(line).Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(v);
}

// record is input and output: the kernel moves it by delta, and its new offset is returned. With
// fromHere the walk begins at the record's own position, otherwise at the start of the text.
uint32_t EkMovePos(EkView* v, EkTextCursor* record, int32_t delta, bool fromHere) {
    EkSeq().Op(EK_OP_OffsetToPos).Ptr(record).Arg(delta).Arg<int16_t>(fromHere ? 1 : 0).Op(EK_OP_EndBranch).Run(v);
    return record->offset;
}

EkPos EkCursorTextPos(EkView* v) {
    // The view's cursor fields hold display coordinates. The byte operand selects the direction of
    // the conversion: 1 turns display into text, and EkCharOffsetToPos passes 0 for the opposite
    // way.
    EkPos display{v->cursorColumn, v->cursorLine}, text{0, 0};
    EkSeq().Op(EK_OP_ConvertPos).Arg<uint8_t>(1).Arg(display).Ptr(&text).Op(EK_OP_CommitEnd).Run(v);
    return text;
}

// Sets positions 4 and 5 to the two ends of the range and issues RemoveBlock with operand 1, where
// EkDeleteBlock passes 0. Position 4 is also the one EkGetTempPos reads, so a temporary mark set
// earlier is overwritten.
uint16_t EkDeleteRange(EkView* v, const EkTextCursor& record, int32_t count) {
    EkPos start{record.column, record.line};
    // The walk runs on a copy, so the caller's record keeps its position.
    EkTextCursor end = record;
    EkMovePos(v, &end, count, true);
    EkPos endPos{end.column, end.line};
    if (end.line > v->buffer->lineCount) {
        // Past the last line: the end is the end of the last line.
        EkSetCursor(v, EkPos{0, v->buffer->lineCount});
        EkRightOfLine(v);
        endPos = EkCursorTextPos(v);
    }
    return EkSeq()
        .Op(EK_OP_SetPosition)
        .Arg<uint32_t>(4)
        .Arg(start)
        .Op(EK_OP_SetPosition)
        .Arg<uint32_t>(5)
        .Arg(endPos)
        .Op(EK_OP_RemoveBlock)
        .Arg<uint8_t>(1)
        .Op(EK_OP_EndBranch)
        .Run(v);
}

namespace {

// Reading state for ReadString. The text is borrowed, so the string must outlive the run; at is
// the offset of the next byte and never passes the size.
struct StringSource {
    const std::string* text;
    size_t at = 0;
};
// A text of 10 bytes, asked for 8 at a time, yields 8, then 2, then 0. The subtraction cannot
// wrap, since at grows by no more than what is left.
int32_t ReadString(int32_t count, char* buffer, void* context) {
    auto* s = static_cast<StringSource*>(context);
    size_t n = std::min<size_t>(static_cast<size_t>(count), s->text->size() - s->at);
    std::memcpy(buffer, s->text->data() + s->at, n);
    s->at += n;
    return static_cast<int32_t>(n);
}

// ended is set when the stream runs out, a NUL is met or a call throws. From then on the reader
// answers 0 without touching the stream.
struct StreamSource {
    VirtualStream* stream;
    bool ended = false;
};
// One byte at a time, up to the end of the stream or a NUL byte (which moves
// the stream to its end).
int32_t ReadStreamToNul(int32_t count, char* buffer, void* context) {
    auto* s = static_cast<StreamSource*>(context);
    int32_t n = 0;
    try {
        while (!s->ended && n < count) {
            char c;
            if (s->stream->Read(&c, 1) != 1) {
                s->ended = true;
                break;
            }
            if (c == '\0') {
                // The NUL itself is not stored. For the bytes a, b, NUL, c, d the reader answers
                // 2, and c and d are skipped.
                s->stream->Seek(0, platform::SeekOrigin::End);
                s->ended = true;
                break;
            }
            buffer[n++] = c;
        }
    } catch (...) {
        // The exception stops here instead of unwinding through the kernel that made the call. It
        // ends the text, and the bytes already read in this call are still handed over.
        s->ended = true;
    }
    return n;
}

// total adds up over all the calls made during one run. CountBytes uses nothing else, so out and
// room may be null and 0 there.
struct BlockSink {
    char* out;
    int32_t room;
    int32_t total = 0;
};
// Stores what fits and drops the rest, but answers the full count, so a full buffer does not show
// up as a short write. With room 10, total 8 and count 5 it copies 2 bytes and total becomes 10;
// later calls copy nothing.
int32_t WriteIntoBuffer(int32_t count, const char* buffer, void* context) {
    auto* s = static_cast<BlockSink*>(context);
    int32_t n = std::min(count, s->room - s->total);
    if (s->out && n > 0) std::memcpy(s->out + s->total, buffer, static_cast<size_t>(n));
    if (n > 0) s->total += n;
    return count;
}
int32_t CountBytes(int32_t count, const char*, void* context) {
    static_cast<BlockSink*>(context)->total += count;
    return count;
}

}  // namespace

uint16_t EkInsertText(EkView* v, const std::string& text) {
    // Through the stream reader whenever the text holds a line end, so that
    // each line keeps the terminator it has (CR, LF or CR LF).
    if (text.find_first_of("\r\n") != std::string::npos) {
        // The sequence holds only the address of src. It lives on this stack frame, which lasts
        // until Run has returned; the same goes for z below.
        StringSource src{&text};
        return EkSeq()
            .Op(EK_OP_InsertStream)
            .Arg<EkReadProc>(&ReadString)
            .Ptr(&src)
            .Op(EK_OP_HideBlock)
            .Op(EK_OP_EndBranch)
            .Run(v);
    }
    std::string z = text;
    return EkSeq().Op(EK_OP_InsertText).Ptr(z.c_str()).Op(EK_OP_EndBranch).Run(v);
}

// Reads from the stream's current position. The inserted block ends up highlighted, whereas
// EkInsertText hides it after a stream insert.
uint16_t EkInsertFromStream(EkView* v, VirtualStream& stream) {
    StreamSource src{&stream};
    return EkSeq()
        .Op(EK_OP_InsertStream)
        .Arg<EkReadProc>(&ReadStreamToNul)
        .Ptr(&src)
        .Op(EK_OP_HighlightBlock)
        .Op(EK_OP_EndBranch)
        .Run(v);
}

// No terminating NUL is added, so callers must use the returned count.
int32_t EkCopyBlockOut(EkView* v, char* buffer, int32_t size) {
    BlockSink sink{buffer, size};
    EkSeq().Op(EK_OP_SaveBlock).Arg<EkWriteProc>(&WriteIntoBuffer).Ptr(&sink).Arg<uint8_t>(1).Op(EK_OP_CommitEnd).Run(v);
    return sink.total;
}

// Issues the same SaveBlock command as EkCopyBlockOut with a sink that only counts, which gives
// the size a buffer needs for the whole block.
int32_t EkBlockSize(EkView* v) {
    BlockSink sink{nullptr, 0};
    EkSeq().Op(EK_OP_SaveBlock).Arg<EkWriteProc>(&CountBytes).Ptr(&sink).Arg<uint8_t>(1).Op(EK_OP_CommitEnd).Run(v);
    return sink.total;
}

// Stop has to come before start; the other way round tracking would end up off.
uint16_t EkRestartLineTracking(EkView* v) {
    return EkSeq().Op(EK_OP_StopTracking).Op(EK_OP_StartTracking).Op(EK_OP_CommitEnd).Run(v);
}

uint16_t EkCharRight(EkView* v) { return EkSimple(v, EK_OP_CursorCharRight); }
uint16_t EkCharLeft(EkView* v) { return EkSimple(v, EK_OP_CursorCharLeft); }
uint16_t EkHomeCursor(EkView* v) { return EkSimple(v, EK_OP_HomeCursor); }
uint16_t EkEndCursor(EkView* v) { return EkSimple(v, EK_OP_EndCursor); }
uint16_t EkDeleteBlock(EkView* v) { return EkSeq().Op(EK_OP_RemoveBlock).Arg<uint8_t>(0).Op(EK_OP_EndBranch).Run(v); }
uint16_t EkFixScreenPos(EkView* v) { return EkSimple(v, EK_OP_FixScreenPos); }
uint16_t EkCenterFixScreenPos(EkView* v) { return EkSimple(v, EK_OP_CenterFixScreenPos); }
uint16_t EkLineToWindowTop(EkView* v) { return EkSimple(v, EK_OP_CursorLineToWindowTop); }
uint16_t EkTypingGroup(EkView* v) { return EkSimple(v, EK_OP_BeginTyping, EK_OP_EndBranch); }
uint16_t EkCenterLine(EkView* v) { return EkSimple(v, EK_OP_CenterLineInWindow); }
uint16_t EkMarkCommand(EkView* v, uint8_t code) {
    return EkSeq().Op(EK_OP_MarkOp).Arg(code).Op(EK_OP_EndBranch).Run(v);
}
uint16_t EkGotoTempMark(EkView* v) { return EkMarkCommand(v, 4); }
// 20 is 16 + 4, which sets fixed position 4, the one EkGotoTempMark moves to. It is not routed
// through EkMarkCommand because that ends in EndBranch, not CommitEnd.
uint16_t EkSetTempMark(EkView* v) { return EkSeq().Op(EK_OP_MarkOp).Arg<uint8_t>(20).Op(EK_OP_CommitEnd).Run(v); }
uint16_t EkSetMarkAt(EkView* v, uint32_t id, EkPos position) {
    return EkSeq().Op(EK_OP_SetPosition).Arg(id).Arg(position).Op(EK_OP_EndBranch).Run(v);
}
EkPos EkGetMarkPos(EkView* v, uint32_t id) {
    EkPos p{0, 0};
    EkSeq().Op(EK_OP_GetPosition).Arg(id).Ptr(&p).Op(EK_OP_EndBranch).Run(v);
    return p;
}
EkPos EkGetTempPos(EkView* v) {
    EkPos p{0, 0};
    EkSeq().Op(EK_OP_GetPosition).Arg<uint32_t>(4).Ptr(&p).Op(EK_OP_CommitEnd).Run(v);
    return p;
}
uint8_t EkReadTempChar(EkView* v) {
    uint8_t c = 0;
    EkSeq().Op(EK_OP_ReadNextChar).Ptr(&c).Op(EK_OP_CommitEnd).Run(v);
    return c;
}
uint8_t EkLockBuffer(EkView* v, EkTextCursor* record) {
    EkSeq s;
    s.Op(EK_OP_LockBuffer).Ptr(record).Op(EK_OP_CommitEnd);
    // The status sits in the high byte of the result word: 0x0300 gives 3.
    return static_cast<uint8_t>(s.Run(v) >> 8);
}
uint16_t EkUnlockBuffer(EkView* v) { return EkSimple(v, EK_OP_UnlockBuffer, EK_OP_EndBranch); }
int32_t EkBookmarkMark(EkView* v, uint8_t n) {
    uint32_t id = 0;
    EkSeq().Op(EK_OP_GetMarkId).Arg(n).Ptr(&id).Op(EK_OP_EndBranch).Run(v);
    // Read as signed, an id with its top bit set turns negative, for example 0xFFFFFFFF into -1.
    // The callers here test id > 0 and so treat it as unset.
    return static_cast<int32_t>(id);
}
namespace {
// Passes 1 as the expected answer of the numbered test and returns the byte the kernel writes. The
// end opcode is a parameter because the callers differ in it.
bool TestWith(EkView* v, uint8_t test, uint8_t end) {
    uint8_t r = 0;
    EkSeq().Op(EK_OP_Test).Arg(test).Arg<int16_t>(1).Ptr(&r).Op(end).Run(v);
    return r != 0;
}
}  // namespace
bool EkTest(EkView* v, uint8_t test) { return TestWith(v, test, EK_OP_EndBranch); }
bool EkBlockMarked(EkView* v) { return TestWith(v, 8, EK_OP_CommitEnd); }
bool EkCursorInBlock(EkView* v) { return TestWith(v, 14, EK_OP_EndBranch); }
// Sets the bit straight in the buffer, without a kernel run, and leaves the other state bits
// alone.
void EkSetModified(EkView* v) { v->buffer->stateWord |= EK_STATE_MODIFIED; }
uint16_t EkSplitLine(EkView* v) {
    return EkSeq()
        .Op(EK_OP_ClearMatch)
        .Op(EK_OP_InsertChar)
        .Arg<uint16_t>(10)
        .Op(EK_OP_CursorCharLeft)
        .Op(EK_OP_EndBranch)
        .Run(v);
}
// Carriage returns stay in: a, CR, LF, b is inserted as a, CR, b.
uint16_t EkInsertTextNoLF(EkView* v, const std::string& text) {
    std::string copy;
    for (char c : text)
        if (c != '\n') copy += c;
    return EkSeq().Op(EK_OP_InsertText).Ptr(copy.c_str()).Op(EK_OP_CommitEnd).Run(v);
}
EkPos EkCharOffsetToPos(EkView* v, uint32_t offset) {
    // The walk and the conversion run under the kernel section as one step.
    platform::CriticalSectionLocker l(EdKernelSection());
    EkTextCursor c{0, 0, 1, 0};
    // fromHere is false, so offset counts from the start of the text. The walk leaves a text
    // position in c, which is converted below, so callers get display coordinates.
    EkMovePos(v, &c, static_cast<int32_t>(offset), false);
    EkPos text{c.column, c.line}, display{0, 0};
    EkSeq().Op(EK_OP_ConvertPos).Arg<uint8_t>(0).Arg(text).Ptr(&display).Op(EK_OP_CommitEnd).Run(v);
    return display;
}
// Repaints the cursor's line and, if mark n is set, the line where the mark is now. A line that
// held the mark earlier is not covered.
uint16_t EkRepaintBookmark(EkView* v, uint8_t n) {
    uint16_t r = EkSeq().Op(EK_OP_RepaintLine).Arg<int32_t>(v->cursorLine).Op(EK_OP_EndBranch).Run(v);
    int32_t id = EkBookmarkMark(v, n);
    if (id > 0) {
        EkPos p = EkGetMarkPos(v, static_cast<uint32_t>(id));
        r |= EkSeq().Op(EK_OP_RepaintLine).Arg<int32_t>(p.line).Op(EK_OP_EndBranch).Run(v);
    }
    return r;
}
// last is inclusive, so lines needs room for last + 1 values: with last 9, lines[0] to lines[9]
// are written.
void EkGetBookmarkLines(EkView* v, int32_t* lines, int last) {
    for (int n = 0; n <= last; ++n) {
        int32_t id = EkBookmarkMark(v, static_cast<uint8_t>(n));
        lines[n] = id > 0 ? EkGetMarkPos(v, static_cast<uint32_t>(id)).line : 0;
    }
}
uint8_t EkFetchDisplayLine(EkView* v, int32_t line, char* text, int16_t textCapacity, EkAttrRun* runs,
                           int16_t runCapacity, EkDisplayLine* record) {
    *record = EkDisplayLine{};
    // The record only points at the caller's buffers, so text and runs must live as long as the
    // record is read.
    record->text = text;
    record->textCapacity = textCapacity;
    record->runs = runs;
    record->runCapacity = runCapacity;
    EkKernel* k = Binding().kernel;
    k->QueryBlock(1, record, v);
    int32_t count = std::max(1, v->buffer->lineCount);
    line = std::clamp(line, 1, count);
    return k->GetDisplayLine(record, line, v);
}
// column counts from 1, so the answer describes cell column - 1. The walk has to begin at the
// first cell, since a trail byte can have the value of a lead byte and only the cells before it
// tell them apart.
int EkCharTypeAt(EkView* v, int32_t line, int column) {
    if (!Binding().kernel || !Binding().kernel->doubleByte || v->buffer->lineCount < 1) return 0;
    std::vector<char> cells(EK_MAX_COLUMN + 1);
    EkAttrRun runs[200];
    EkDisplayLine d;
    EkFetchDisplayLine(v, line, cells.data(), static_cast<int16_t>(cells.size()), runs, 200, &d);
    const uint8_t* leads = Binding().kernel->leadByteTable;
    int type = 0;
    for (int i = 0; i < d.cellCount && i < column; ++i) {
        // For the cells lead, trail, 'a' the type runs 1, 2, 0. The cell after a lead byte is a
        // trail byte whatever its value.
        type = type == 1 ? 2 : (leads[static_cast<uint8_t>(cells[static_cast<size_t>(i)])] ? 1 : 0);
    }
    return column > d.cellCount ? 0 : type;
}
void EkGetAttributeAt(EkView* v, EkPos position, bool margin, int* element, int* lineFlagElement) {
    // Cursor and mode word are saved here and put back at the end, with undo recording switched
    // off in between. A return added in the middle would leave EK_MODE_NO_UNDO set in the buffer.
    uint16_t column = v->cursorColumn;
    int32_t line = v->cursorLine;
    uint32_t mode = v->buffer->modeWord;
    v->buffer->modeWord |= EK_MODE_NO_UNDO;
    std::vector<char> cells(EK_MAX_COLUMN + 1);
    EkAttrRun runs[256];
    EkDisplayLine d;
    EkFetchDisplayLine(v, position.line, cells.data(), static_cast<int16_t>(cells.size()), runs, 256, &d);
    // Nine flags count, and the lowest one set wins: 0x0C has bit 2 lowest, which gives 29 + 2 =
    // 31. Results run from 29 to 37, or 0 without flags.
    uint16_t flags = d.lineAttributes & 0x1FF;
    *lineFlagElement = flags ? 29 + __builtin_ctz(flags) : 0;
    // The margin outranks the runs and is two columns wide: a right margin of 80 matches columns
    // 80 and 81.
    if (margin && (position.column == v->buffer->rightMargin || position.column == v->buffer->rightMargin + 1)) {
        *element = 38;
    } else if (d.runCount < 2) {
        *element = d.runCount ? runs[0].attr : 0;
    } else {
        *element = runs[d.runCount - 1].attr;
        // The first run that reaches the column wins, which relies on runs ordered by lastColumn.
        // With runs ending at 4 and 9, column 6 takes the second, and column 20 keeps the last
        // run's attribute set above. A run's mark goes before its own attribute.
        for (int i = 0; i < d.runCount; ++i)
            if (runs[i].lastColumn >= position.column) {
                *element = runs[i].mark == 2 ? 16 : runs[i].mark == 1 ? 15 : runs[i].attr;
                break;
            }
    }
    v->cursorColumn = column;
    v->cursorLine = line;
    v->buffer->modeWord = mode;
}

uint16_t EkSelectWordAtCursor(EkView* v) {
    // skip is the number of operations passed over when the test does not give the expected
    // answer, skipTrue the number passed over once the branch has run.
    auto ifTest = [](EkSeq& q, uint8_t test, int16_t expected, uint8_t skip, uint8_t skipTrue) -> EkSeq& {
        return q.Op(EK_OP_IfTest).Arg(test).Arg(expected).Arg(skip).Arg(skipTrue);
    };
    auto mark = [](EkSeq& q, uint8_t code) -> EkSeq& { return q.Op(EK_OP_MarkOp).Arg(code); };
    auto skip = [](EkSeq& q, uint8_t cls) -> EkSeq& { return q.Op(EK_OP_SkipClass).Arg(cls); };
    // Mark codes: 0x14 sets the temporary position, 0x12/0x13 the block's
    // begin/end at the cursor, 3 moves to the block's end. Skip classes:
    // 0x11 over non-word characters to the right, 0x10 over a word to the
    // right, 0 over a word to the left.
    EkSeq q;
    // This branch is nine operations long, and twelve more, the second test included, stand
    // between it and EndBranch. Adding or removing an operation in either branch means changing
    // these counts.
    ifTest(q, 0, 1, 9, 12);  // at the start of the line: from the first word on
    q.Op(EK_OP_SetBlockKind).Arg<uint8_t>(3);
    mark(q, 0x14);
    q.Op(EK_OP_HideBlock);
    skip(q, 0x11);
    mark(q, 0x12);
    skip(q, 0x10);
    mark(q, 0x13);
    q.Op(EK_OP_HighlightBlock).Op(EK_OP_FixScreenPos);
    // The eleven operations up to EndBranch are skipped when this test fails; nothing follows
    // them, so skipTrue is 0.
    ifTest(q, 0x0D, 0, 0x0B, 0);  // not below the text: the word around the cursor
    q.Op(EK_OP_SetBlockKind).Arg<uint8_t>(3);
    mark(q, 0x14);
    q.Op(EK_OP_HideBlock);
    // Going left and then right finds the word's end from inside it, and left again finds its
    // begin. In "foo bar" with the cursor at column 5 the stops are 4, 7 and 4; code 3 then moves
    // to the block's end at 7.
    skip(q, 0);
    skip(q, 0x10);
    mark(q, 0x13);
    skip(q, 0);
    mark(q, 0x12);
    mark(q, 3);
    q.Op(EK_OP_HighlightBlock).Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch);
    return q.Run(v);
}

std::string EkLineText(EkView* v, int32_t line) {
    // The buffer starts out as zeros and the result is cut at the first NUL, so the string is
    // empty if the kernel writes nothing.
    std::vector<char> out(EK_MAX_LINE + 2, '\0');
    EkSeq()
        .Op(EK_OP_GetLineText)
        .Arg<uint16_t>(1)
        .Arg(line)
        .Arg<int16_t>(static_cast<int16_t>(out.size()))
        .Ptr(out.data())
        .Op(EK_OP_CommitEnd)
        .Run(v);
    return std::string(out.data());
}

}  // namespace ide::editor
