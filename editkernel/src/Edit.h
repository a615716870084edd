// Editing operations shared by the command handlers and the undo log.
#pragma once

#include "Buffer.h"

namespace ek {

#pragma pack(push, 1)
struct URCursor {
  UndoHead h;
  EkPos cursor;
};
struct URBlockKind {
  UndoHead h;
  uint8_t kind;
};
struct URState {
  UndoHead h;
  uint16_t bits;
  uint32_t gen;  // save generation the bits belong to
};
struct URCallback {
  UndoHead h;
  EkUndoProc cb;
  void* ctx;
};
struct URMatch {
  UndoHead h;
  uint8_t shown;
  EkBlockValue block;
};
struct URBlock {
  UndoHead h;
  EkPos cursor;
  EkBlockValue block;
  uint8_t hidden;
};
struct URSplitJoin {
  UndoHead h;
  EkPos cursor;
  uint8_t isSplit;
  EkPos pos;
  int32_t origJ;  // header of the joined line
  uint16_t kaJ;
  int32_t origS1;  // headers of the two split lines
  uint16_t kaS1;
  int32_t origS2;
  uint16_t kaS2;
};
struct UROvertype {
  UndoHead h;
  EkPos cursor;
  EkPos pos;
  uint8_t oldByte;
  uint8_t newByte;
};
struct URFill {
  UndoHead h;
  EkPos cursor;
  EkPos pos;
  uint8_t ch;
  uint16_t count;
};
struct URLines {
  UndoHead h;
  int32_t count;
};
struct URTextRange {
  UndoHead h;
  EkPos cursor;
  EkPos begin;
  uint32_t startId;
  uint32_t endId;
  uint8_t asBlock;
  EkPos end;
  uint8_t hideAfterUndo;
  uint8_t inserted;
  uint8_t blockKind;
};
#pragma pack(pop)

// Command dispatch: one handler per opcode; a null entry does nothing.
using Handler = void (*)(Buffer& b, uint8_t* cmd);
void registerCoreCommands(Handler* table);      // motion, editing, undo, queries
void registerExchangeCommands(Handler* table);  // text exchange
void registerDisplayCommands(Handler* table);   // repaint commands
void registerBlockCommands(Handler* table);     // blocks and marks
void registerSearchCommands(Handler* table);    // find and replace
void registerHighlighterCommands(Handler* table);  // select a highlighter

template <class T>
inline T rd(const uint8_t* cmd, int off) {
  T v;
  std::memcpy(&v, cmd + off, sizeof v);
  return v;
}
template <class T>
inline T* rdPtr(const uint8_t* cmd, int off) {
  return rd<T*>(cmd, off);
}
int evalTest(Buffer& b, int test);
int runSequence(Buffer& b, uint8_t* seq, bool* bad);

void applyRecord(Buffer& b, UndoHead* r, int d);
void resetUndo(Buffer& b);  // frees the log and the scratch text

// Cursor of the current view.
EkPos viewCursor(Buffer& b);
void setViewCursor(Buffer& b, EkPos p);
// The view cursor as a text position (byte offset clamped to the line).
EkPos cursorText(Buffer& b);
int displayCol(Buffer& b, EkPos textPos);
EkPos toDisplay(Buffer& b, EkPos textPos);
EkPos toText(Buffer& b, EkPos displayPos);
int endOfLineColumn(Buffer& b, int32_t line);  // column just after the last character

// Recorded edits (each appends its undo record before the change).
void recordCursor(Buffer& b);
void recordState(Buffer& b);
bool fillChars(Buffer& b, EkPos at, char ch, int count);  // false: line limit (change 64 noted)
bool overtypeByte(Buffer& b, EkPos at, char ch);
bool splitLine(Buffer& b, EkPos at);
bool joinLines(Buffer& b, int32_t line);
bool deleteText(Buffer& b, EkPos a, EkPos c);  // a text-range record with the text in scratch
void appendLinesTo(Buffer& b, int32_t line);   // lines-appended record
void noteTooLong(Buffer& b);

// Block basics used by motion, editing and the end of a run. Block commands
// build on these.
EkBlockValue readBlock(Buffer& b);
void writeBlock(Buffer& b, const EkBlockValue& v);
bool blockWellFormed(Buffer& b);
bool blockValid(Buffer& b);
void recordBlock(Buffer& b);
void dropBlock(Buffer& b);  // hidden and collapsed at the cursor
void beginMotion(Buffer& b);
// Normalises a stream block [a, e) of the current kind (inclusive and line blocks).
void normaliseStream(Buffer& b, EkPos& a, EkPos& e);
// Recorded insertions (a text-range record each). A CR in s starts a new
// line when lineBreaks is set. False when a line would grow beyond the
// limit: nothing changed, change 64 noted.
bool insertString(Buffer& b, EkPos at, const char* s, int len, EkPos* end, bool lineBreaks);
// Copies [a, c) of src's text store to `at` in b.
bool copyRange(Buffer& b, Buffer& src, EkPos a, EkPos c, EkPos at, bool keepOrig, EkPos* end);
bool lineIsProtected(Buffer& b, int32_t n);
bool reindentLine(Buffer& b, int32_t n, int k, int c);
int firstNonBlankOffset(Buffer& b, LineRec* r);

// Colouring: the runs of a display line (false: they do not fit), and the
// line-changed step for the lines edited during a run.
bool colourRuns(Buffer& b, int32_t n, EkDisplayLine* d);
void colourAfterRun(Buffer& b);

// ClearBuffer's work: text, undo log, marks and block kind back to their creation state.
void clearBuffer(Buffer& b);

}  // namespace ek
