// Block basics: reading, validity and dropping the block on motion.
#include "Edit.h"

namespace ek {

// Keeps the marked block in one of two stores: column blocks as display corners in the buffer
// state, stream blocks as text positions 2 and 3. readBlock picks the store by blockKind,
// writeBlock by the value's own columnFlag, and the validity checks, undo record and drop build on
// that pair. The second half puts text into a buffer by way of scratch lines: insertString and
// copyRange append them, then insertScratch copies them to the target as one edit and either
// leaves them to the undo record or removes them.
EkBlockValue readBlock(Buffer& b) {
  EkBlockValue v{};
  if (b.state.blockKind == 2) {
    v.columnFlag = 1;
    v.begin = b.state.columnBlockBegin;
    v.end = b.state.columnBlockEnd;
  } else {
    v.begin = b.text.positions.get(2);
    v.end = b.text.positions.get(3);
  }
  return v;
}

void writeBlock(Buffer& b, const EkBlockValue& v) {
  if (v.columnFlag) {
    b.state.columnBlockBegin = v.begin;
    b.state.columnBlockEnd = v.end;
  } else {
    b.text.positions.set(2, v.begin);
    b.text.positions.set(3, v.end);
  }
}

bool blockWellFormed(Buffer& b) {
  EkBlockValue v = readBlock(b);
  // A line number of zero or less counts as an end that is not set.
  if (v.begin.line <= 0 || v.end.line <= 0) return false;
  switch (b.state.blockKind) {
    case 2:
      return v.end.line >= v.begin.line && v.end.column >= v.begin.column;
    case 3:
      // Kind 3 rejects begin equal to end; the default kinds accept it, because normaliseStream
      // can still widen such a block.
      return before(v.begin, v.end);
    default:
      return !before(v.end, v.begin);
  }
}

bool blockValid(Buffer& b) {
  EkBufferState& s = b.state;
  if (s.modeWord & EK_MODE_BLOCK_HIDDEN) return false;
  if (!blockWellFormed(b)) return false;
  // Persistent mode or a running extension frees the block from the cursor. Otherwise the cursor
  // must sit on one of its ends, or on a corner of a column block.
  if ((s.modeWord & EK_MODE_PERSISTENT_BLOCKS) || s.extending) return true;
  EkBlockValue v = readBlock(b);
  if (s.blockKind == 2) {
    EkPos c = viewCursor(b);
    return (c.line == v.begin.line || c.line == v.end.line) && (c.column == v.begin.column || c.column == v.end.column);
  }
  EkPos c = cursorText(b);
  return samePos(c, v.begin) || samePos(c, v.end);
}

void recordBlock(Buffer& b) {
  if (auto* u = reinterpret_cast<URBlock*>(b.undo.append(UK_Block, sizeof(URBlock)))) {
    u->cursor = viewCursor(b);
    u->block = readBlock(b);
    u->hidden = (b.state.modeWord & EK_MODE_BLOCK_HIDDEN) ? 1 : 0;
  }
}

void dropBlock(Buffer& b) {
  EkBufferState& s = b.state;
  if ((s.modeWord & (EK_MODE_PERSISTENT_BLOCKS | EK_MODE_BLOCK_HIDDEN)) || s.extending) return;
  if (!blockWellFormed(b)) return;
  // Recorded before writeBlock collapses both ends onto the cursor, since the old ends are lost
  // after that.
  recordBlock(b);
  EkBlockValue v{};
  if (s.blockKind == 2) {
    v.columnFlag = 1;
    v.begin = v.end = viewCursor(b);
  } else {
    v.begin = v.end = cursorText(b);
  }
  writeBlock(b, v);
  s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  b.markAll();
}

// Turns the inclusive end of kinds 0 and 1 into an exclusive one. With kind 0, end column 4 on a
// line of 10 bytes becomes 5, and end column 10 becomes column 0 of the next line, which takes in
// the line break.
void normaliseStream(Buffer& b, EkPos& a, EkPos& e) {
  int32_t count = b.text.lineCount();
  switch (b.state.blockKind) {
    case 1:
      a.column = 0;
      if (e.line < count)
        e = mkPos(0, e.line + 1);
      else
        e = mkPos(b.text.fetch(count)->len, count);
      break;
    case 0: {
      LineRec* r = b.text.fetch(e.line);
      if (r && e.column < r->len)
        e.column++;
      else if (e.line < count)
        e = mkPos(0, e.line + 1);
      break;
    }
    default:
      break;
  }
}

void beginMotion(Buffer& b) {
  recordCursor(b);
  dropBlock(b);
}

}  // namespace ek

namespace ek {

namespace {

// Inserts the scratch lines f..l at `at` as one recorded text range. The
// scratch lines stay for the undo record, or are removed.
bool insertScratch(Buffer& b, int32_t f, int32_t l, int restoreKind, EkPos at, bool keepOrig, EkPos* end) {
  auto drop = [&] {
    b.scratch.removeLines(f, l - f + 1);
    if (f > 1 && f - 1 == b.scratch.lineCount()) b.scratch.setKind(f - 1, restoreKind);
  };
  EkPos sp = mkPos(0, f), ep = mkPos(b.scratch.fetch(l)->len, l);
  URTextRange* u = nullptr;
  uint32_t sid = 0, eid = 0;
  // Cancels the record, then removes the positions, then the scratch lines they point into. An id
  // of zero means that position was not added.
  auto undoRecord = [&] {
    if (u) b.undo.cancel(&u->h);
    if (eid) b.scratch.positions.remove(b.pool, eid);
    if (sid) b.scratch.positions.remove(b.pool, sid);
    drop();
  };
  uint16_t stateWord = b.state.stateWord;
  try {
    if (b.undo.active()) {
      sid = b.scratch.positions.add(b.pool, sp);
      eid = b.scratch.positions.add(b.pool, ep);
    }
    b.beginEdit();
    if (b.undo.active()) u = reinterpret_cast<URTextRange*>(b.undo.append(UK_TextRange, sizeof(URTextRange)));
    if (!b.text.copyFrom(b.scratch, sp, ep, at, keepOrig, end)) {
      undoRecord();
      b.state.stateWord = stateWord;
      noteTooLong(b);
      return false;
    }
  } catch (...) {
    undoRecord();
    throw;
  }
  // The record names the scratch text by its two position ids, so the lines must stay; without a
  // record they can go.
  if (u) {
    u->cursor = viewCursor(b);
    u->begin = at;
    u->end = *end;
    u->startId = sid;
    u->endId = eid;
    u->inserted = 1;
    u->blockKind = b.state.blockKind;
  } else {
    drop();
  }
  b.shiftRows(at.line + 1, end->line - at.line);
  if (end->line != at.line)
    b.markFrom(at.line);
  else
    b.markLine(at.line);
  return true;
}

}  // namespace

// With lineBreaks, a carriage return ends a piece: "ab\rc" becomes the scratch lines "ab" and "c",
// and a trailing one leaves an empty last line.
bool insertString(Buffer& b, EkPos at, const char* s, int len, EkPos* end, bool lineBreaks) {
  *end = at;
  if (len <= 0) return true;
  if (b.scratch.lineCount() == 0) b.scratch.firstLine();
  int32_t before = b.scratch.lineCount();
  int prevKind = kindOf(b.scratch.fetch(before));
  int32_t f = before + 1;
  try {
    int from = 0;
    for (int i = 0; i <= len; ++i) {
      if (i == len || (lineBreaks && s[i] == '\r')) {
        b.scratch.insertLine(b.scratch.lineCount() + 1, s + from, i - from, i == len ? EK_TERM_NONE : EK_TERM_DEFAULT,
                             0, 0);
        from = i + 1;
      }
    }
  } catch (...) {
    int32_t extra = b.scratch.lineCount() - before;
    if (extra > 0) b.scratch.removeLines(f, extra);
    b.scratch.setKind(before, prevKind);
    throw;
  }
  // The former last scratch line now has lines after it and needs a terminator; insertScratch puts
  // prevKind back if it drops the new lines.
  if (prevKind == EK_TERM_NONE) b.scratch.setKind(before, EK_TERM_DEFAULT);
  return insertScratch(b, f, b.scratch.lineCount(), prevKind, at, false, end);
}

bool copyRange(Buffer& b, Buffer& src, EkPos a, EkPos c, EkPos at, bool keepOrig, EkPos* end) {
  *end = at;
  if (!before(a, c)) return true;
  if (b.scratch.lineCount() == 0) b.scratch.firstLine();
  int32_t before0 = b.scratch.lineCount();
  int prevKind = kindOf(b.scratch.fetch(before0));
  int32_t f, l;
  // Taking the text into scratch first lets src be b itself, as the source is read before the
  // target changes.
  b.scratch.appendRange(src.text, a, c, &f, &l);
  return insertScratch(b, f, l, prevKind, at, keepOrig, end);
}

}  // namespace ek
