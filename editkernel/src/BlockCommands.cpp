// Block and mark commands: show/hide, marking, kinds, extending, delete,
// copy, move, copy from another buffer, case change and shift.
#include "Edit.h"

namespace ek {

namespace {

// Carries out the block commands. Handlers sit in a table indexed by opcode and take the buffer
// plus a packed command, whose byte 1 receives a status and whose arguments start at byte 2.
// Commands that edit text first settle the range to work on and refuse protected lines, then
// record undo state and edit. Column blocks are worked row by row in display columns, stream
// blocks as one text range. Text positions are shared by number: 0 keeps the cursor across an
// edit, 1 the extension anchor, 2 and 3 the stream block, 4 and 5 the source of a move.
constexpr uint8_t kProtected = 255;

#define H(name) void h_##name(Buffer& b, uint8_t* cmd)
// Needs a parameter named cmd in scope. Handlers write it as "return void(STATUS(x))" to set the
// status and leave in one statement.
#define STATUS(x) (cmd[1] = static_cast<uint8_t>(x))

const EkTabStops* T(Buffer& b) { return b.state.tabStops; }
bool hidden(Buffer& b) { return b.state.modeWord & EK_MODE_BLOCK_HIDDEN; }

// The record is a bare head with no old value, so callers write it just where the flag is about to
// change.
void recordHide(Buffer& b) { b.undo.append(UK_Hide, sizeof(UndoHead)); }

void setHidden(Buffer& b, bool hide) {
  if (hidden(b) == hide) return;
  recordHide(b);
  // The exclusive-or flips the flag, which gives the wanted state only because the equal case has
  // already returned.
  b.state.modeWord ^= EK_MODE_BLOCK_HIDDEN;
  b.markAll();
}

bool rangeProtected(Buffer& b, int32_t from, int32_t to) {
  for (int32_t n = from; n <= vmin(to, b.text.lineCount()); ++n)
    if (lineIsProtected(b, n)) return true;
  return false;
}

// The block ready for an operation: stream kinds normalised to [begin, end).
EkBlockValue opBlock(Buffer& b) {
  EkBlockValue v = readBlock(b);
  // Column blocks keep both corners inclusive, so code that uses them adds 1 to the end column
  // where it needs an exclusive end.
  if (!v.columnFlag) normaliseStream(b, v.begin, v.end);
  return v;
}

// Replaces a tab that display column col cuts by blanks, so that the column
// falls on a character boundary.
void splitTabAt(Buffer& b, int32_t n, int col) {
  LineRec* r = b.text.fetch(n);
  if (!r) return;
  bool inTab, beyond;
  int off = byteOffset(T(b), r->text, r->len, col, &inTab, &beyond);
  if (!inTab) return;
  int c0 = displayColumn(T(b), r->text, r->len, off);
  // The blanks fill exactly the width the tab had: a tab at column 9 with the next stop at 17
  // gives 8 blanks, so the text after it keeps its display column.
  int w = nextTabStop(T(b), c0) - c0;
  if (!deleteText(b, mkPos(off, n), mkPos(off + 1, n))) return;
  fillChars(b, mkPos(off, n), ' ', w);
}

// Bytes of line n between display columns c1 and c2 (inclusive), tabs as blanks.
int columnSegment(Buffer& src, int32_t n, int c1, int c2, char* out) {
  LineRec* r = src.text.fetch(n);
  if (!r) return 0;
  int k = 0, col = 1;
  for (int i = 0; i < r->len && col <= c2; ++i) {
    int next = r->text[i] == '\t' ? nextTabStop(src.state.tabStops, col) : col + 1;
    for (int c = col; c < next && c <= c2; ++c)
      if (c >= c1) out[k++] = r->text[i] == '\t' ? ' ' : r->text[i];
    col = next;
  }
  return k;
}

// Byte offset of display column col on line n, filling blanks up to it and
// splitting a tab it cuts; -1 when the line limit refused.
int offsetForColumn(Buffer& b, int32_t n, int col) {
  splitTabAt(b, n, col);
  LineRec* r = b.text.fetch(n);
  bool inTab, beyond;
  int off = byteOffset(T(b), r->text, r->len, col, &inTab, &beyond);
  if (beyond) {
    // The display column of the line end is one past its last character: a line "abc" ends at 4,
    // so reaching column 7 takes 3 blanks and the offset becomes 6.
    int k = col - displayColumn(T(b), r->text, r->len, r->len);
    if (!fillChars(b, mkPos(r->len, n), ' ', k)) return -1;
    off = r->len + k;
    // Fetched again because the fill changed the line; its new length is the offset wanted.
    r = b.text.fetch(n);
    off = r->len;
  }
  return off;
}

// Removes the inclusive columns c1 to c2 from the given lines and leaves lines that end before c1
// as they are. Both edges are freed of tabs first, so the byte offsets looked up afterwards lie on
// character boundaries.
void deleteColumns(Buffer& b, int32_t from, int32_t to, int c1, int c2) {
  for (int32_t n = from; n <= vmin(to, b.text.lineCount()); ++n) {
    LineRec* r = b.text.fetch(n);
    if (lineWidth(T(b), r->text, r->len) < c1) continue;
    splitTabAt(b, n, c1);
    splitTabAt(b, n, c2 + 1);
    r = b.text.fetch(n);
    int lo = byteOffset(T(b), r->text, r->len, c1, nullptr, nullptr);
    int hi = byteOffset(T(b), r->text, r->len, c2 + 1, nullptr, nullptr);
    if (hi > lo) deleteText(b, mkPos(lo, n), mkPos(hi, n));
  }
}

// Copies the rectangle of src (lines bl..el, columns c1..c2) to line tl,
// display column tc of b; segments are read before anything changes.
bool copyColumns(Buffer& b, Buffer& src, int32_t bl, int32_t el, int c1, int c2, int32_t tl, int tc) {
  int32_t h = el - bl + 1;
  // Each row gets a fixed slot of EK_MAX_COLUMN + 1 bytes, so row i starts at i times that size
  // and its used length is kept in lens.
  size_t cap = static_cast<size_t>(h) * (EK_MAX_COLUMN + 1);
  char* buf = static_cast<char*>(b.pool.alloc(cap));
  // Gives the memory back on every way out, also when a later call throws.
  struct Free {
    Pool& p;
    char* t;
    size_t n;
    ~Free() { p.release(t, n); }
  } release{b.pool, buf, cap};
  int16_t* lens = reinterpret_cast<int16_t*>(b.pool.alloc(static_cast<size_t>(h) * sizeof(int16_t)));
  struct FreeLens {
    Pool& p;
    int16_t* t;
    size_t n;
    ~FreeLens() { p.release(t, n); }
  } releaseLens{b.pool, lens, static_cast<size_t>(h) * sizeof(int16_t)};
  for (int32_t i = 0; i < h; ++i)
    lens[i] = static_cast<int16_t>(columnSegment(src, bl + i, c1, c2, buf + static_cast<size_t>(i) * (EK_MAX_COLUMN + 1)));
  if (tl + h - 1 > b.text.lineCount()) appendLinesTo(b, tl + h - 1);
  bool ok = true;
  for (int32_t i = 0; i < h; ++i) {
    if (!lens[i]) continue;
    int off = offsetForColumn(b, tl + i, tc);
    EkPos end;
    if (off < 0 || !insertString(b, mkPos(off, tl + i), buf + static_cast<size_t>(i) * (EK_MAX_COLUMN + 1), lens[i], &end,
                                 false))
      ok = false;
  }
  return ok;
}

// Stores [a, e) as the block in the form of the block's kind.
void storeStream(Buffer& b, EkPos a, EkPos e) {
  if (b.state.blockKind == 0 && before(a, e)) {
    if (e.column > 0) {
      e.column--;
    } else if (e.line > 1) {
      LineRec* r = b.text.fetch(e.line - 1);
      e = mkPos(r ? r->len : 0, e.line - 1);
    }
  } else if (b.state.blockKind == 1 && e.column == 0 && e.line > a.line) {
    e = mkPos(0, e.line - 1);
  }
  b.text.positions.set(2, a);
  b.text.positions.set(3, e);
}

H(HighlightBlock) {
  if (hidden(b)) setHidden(b, false);
}
H(HideBlock) {
  if (!hidden(b)) setHidden(b, true);
}
H(ToggleHideBlock) { setHidden(b, !hidden(b)); }

H(GetBlock) {
  EkBlockValue v = readBlock(b);
  // Each of the three result pointers may be null and is then skipped, so a caller can ask for a
  // part of the block.
  if (uint8_t* f = rdPtr<uint8_t>(cmd, 2)) *f = v.columnFlag;
  if (EkPos* p = rdPtr<EkPos>(cmd, 10)) std::memcpy(p, &v.begin, sizeof(EkPos));
  if (EkPos* p = rdPtr<EkPos>(cmd, 18)) std::memcpy(p, &v.end, sizeof(EkPos));
}

H(SetBlock) {
  EkBlockValue v{};
  // The flag alone decides which store is written, whatever blockKind says. The order of the ends
  // is not checked here; blockWellFormed judges it when the block is used.
  v.columnFlag = rd<uint8_t>(cmd, 2);
  v.begin = rd<EkPos>(cmd, 3);
  v.end = rd<EkPos>(cmd, 9);
  writeBlock(b, v);
  b.markAll();
}

H(SetBlockKind) {
  uint8_t k = rd<uint8_t>(cmd, 2);
  EkBufferState& s = b.state;
  if (k > 3 || k == s.blockKind) return;
  // Must come before the kind changes, because readBlock chooses its store by blockKind.
  recordBlock(b);
  if (auto* u = reinterpret_cast<URBlockKind*>(b.undo.append(UK_BlockKind, sizeof(URBlockKind)))) u->kind = s.blockKind;
  // Validity depends on the kind, so it is tested under the old kind here and again under the new
  // one, to repaint if the block shows in either.
  if (blockValid(b)) b.markAll();
  if (k == 2) {
    EkPos a = toDisplay(b, b.text.positions.get(2)), e = toDisplay(b, b.text.positions.get(3));
    s.columnBlockBegin = mkPos(vmin(a.column, e.column), a.line);
    s.columnBlockEnd = mkPos(vmax(a.column, e.column), e.line);
  } else if (s.blockKind == 2) {
    b.text.positions.set(2, toText(b, s.columnBlockBegin));
    b.text.positions.set(3, toText(b, s.columnBlockEnd));
  }
  s.blockKind = k;
  if (blockValid(b)) b.markAll();
}

H(MarkOp) {
  uint8_t k = rd<uint8_t>(cmd, 2);
  EkBufferState& s = b.state;
  if (k <= 15) {
    EkPos d{1, 1};
    if (s.blockKind == 2 && (k == 2 || k == 3)) {
      d = k == 2 ? s.columnBlockBegin : s.columnBlockEnd;
    } else if (k <= 5) {
      EkPos p = b.text.positions.get(k);
      if (p.line > 0) d = toDisplay(b, p);
    }
    if (d.line <= 0) d = EkPos{1, 1};
    recordCursor(b);
    setViewCursor(b, d);
    return;
  }
  int n = k - 16;
  if (n == 2 || n == 3) {
    recordBlock(b);
    // The whole block is read and written back so that the end not being set keeps its value.
    // Column blocks take the display cursor, stream blocks the text position.
    EkBlockValue v = readBlock(b);
    EkPos at = v.columnFlag ? viewCursor(b) : cursorText(b);
    (n == 2 ? v.begin : v.end) = at;
    writeBlock(b, v);
    if (blockValid(b)) b.markAll();
  } else if (n <= 5) {
    b.text.positions.set(static_cast<uint32_t>(n), cursorText(b));
  }
}

// Starts an extension by fixing the anchor, the end that stays put while the cursor moves;
// ExtendBlockEnd builds the block from anchor and cursor. If the cursor is on an end of a valid
// block, the opposite end becomes the anchor. Otherwise the anchor is the cursor itself and a new
// block starts there, which is also what happens with a hidden block, since blockValid rejects it.
H(ExtendBlockBeg) {
  EkBufferState& s = b.state;
  EkView& v = *b.view();
  if (v.cursorLine > b.text.lineCount()) return;
  bool column = s.blockKind == 2;
  EkPos cur = column ? viewCursor(b) : cursorText(b);
  EkBlockValue blk = readBlock(b);
  if (blk.begin.line <= 0 || blk.end.line <= 0) {
    blk.begin = blk.end = cur;
    writeBlock(b, blk);
  }
  recordBlock(b);
  EkPos anchor = cur;
  if (blockValid(b)) {
    if (column) {
      bool onBegin = cur.line == blk.begin.line || cur.column == blk.begin.column;
      bool onEnd = cur.line == blk.end.line || cur.column == blk.end.column;
      if (onBegin || onEnd) {
        // The anchor is the corner opposite the cursor.
        anchor.line = cur.line == blk.begin.line ? blk.end.line : blk.begin.line;
        anchor.column = cur.column == blk.begin.column ? blk.end.column : blk.begin.column;
      }
    } else if (samePos(cur, blk.end)) {
      anchor = blk.begin;
    } else if (samePos(cur, blk.begin)) {
      anchor = blk.end;
    }
  }
  if (samePos(anchor, cur)) {
    blk.begin = blk.end = cur;
    writeBlock(b, blk);
  }
  if (hidden(b)) {
    recordHide(b);
    s.modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  }
  // The column anchor is a display position and the stream anchor a text position, matching the
  // cursor form ExtendBlockEnd compares it with.
  if (column)
    b.columnAnchor = anchor;
  else
    b.text.positions.set(1, anchor);
  // While this is set, blockValid ignores where the cursor is and dropBlock leaves the block
  // alone.
  s.extending = 1;
}

H(ExtendBlockEnd) {
  EkBufferState& s = b.state;
  if (!s.extending) return;
  s.extending = 0;
  EkView& v = *b.view();
  EkPos saved = viewCursor(b);
  bool clamped = false;
  int32_t count = vmax(1, b.text.lineCount());
  // A cursor below the last line is pulled up to it, and for stream kinds to the end of that line,
  // so that the block ends inside the text.
  if (v.cursorLine > count) {
    clamped = true;
    v.cursorLine = count;
    if (s.blockKind != 2) v.cursorColumn = static_cast<uint16_t>(endOfLineColumn(b, count));
  }
  EkBlockValue blk{};
  if (s.blockKind == 2) {
    EkPos a = b.columnAnchor, c = viewCursor(b);
    blk.columnFlag = 1;
    blk.begin = mkPos(vmin(a.column, c.column), vmin(a.line, c.line));
    blk.end = mkPos(vmax(a.column, c.column), vmax(a.line, c.line));
  } else {
    EkPos a = b.text.positions.get(1), c = cursorText(b);
    blk.begin = before(c, a) ? c : a;
    blk.end = before(c, a) ? a : c;
  }
  writeBlock(b, blk);
  b.markAll();
  // The cursor may return below the text only in persistent mode; otherwise blockValid needs it to
  // stay on an end of the block.
  if (clamped && (s.modeWord & EK_MODE_PERSISTENT_BLOCKS)) setViewCursor(b, saved);
}

// Deletes [a, e) of a stream block or the rectangle of a column block.
void deleteBlockRange(Buffer& b, const EkBlockValue& v) {
  if (v.columnFlag)
    deleteColumns(b, v.begin.line, v.end.line, v.begin.column, v.end.column);
  else
    deleteText(b, v.begin, v.end);
}

H(RemoveBlock) {
  bool temp = rd<uint8_t>(cmd, 2) != 0;
  EkBlockValue v{};
  // The temporary range comes from positions 4 and 5 and is deleted as exact text whatever the
  // block kind. The marked block is then neither recorded nor hidden.
  if (temp) {
    v.begin = b.text.positions.get(4);
    v.end = b.text.positions.get(5);
    if (v.begin.line <= 0 || !before(v.begin, v.end)) return;
  } else {
    if (!blockValid(b)) return;
    v = opBlock(b);
  }
  if (rangeProtected(b, v.begin.line, v.end.line)) return void(STATUS(kProtected));
  if (!temp) recordBlock(b);
  recordCursor(b);
  // Position 0 carries the cursor across the deletion and is read back below to place it.
  b.text.positions.set(0, cursorText(b));
  deleteBlockRange(b, v);
  if (!temp && !hidden(b)) {
    b.state.modeWord |= EK_MODE_BLOCK_HIDDEN;
    b.markAll();
  }
  setViewCursor(b, toDisplay(b, b.text.positions.get(0)));
}

void copyOrMove(Buffer& b, uint8_t* cmd, bool move) {
  EkBufferState& s = b.state;
  EkView& v = *b.view();
  if (!blockValid(b)) return;
  EkBlockValue blk = opBlock(b);
  if (rangeProtected(b, blk.begin.line, blk.end.line) || lineIsProtected(b, v.cursorLine))
    return void(STATUS(kProtected));
  if (move) {
    if (blk.columnFlag) {
      // A column move is refused on all lines of the rectangle, also beside it. A stream move is
      // refused from the block's begin up to, but not including, its end.
      if (v.cursorLine >= blk.begin.line && v.cursorLine <= blk.end.line) return;
    } else {
      EkPos c = cursorText(b);
      if (!before(c, blk.begin) && before(c, blk.end)) return;
    }
  }
  if (v.cursorLine > b.text.lineCount() && (s.modeWord & EK_MODE_BEYOND_EOF)) appendLinesTo(b, v.cursorLine);
  if (v.cursorLine > b.text.lineCount()) return;
  recordCursor(b);
  b.text.positions.set(0, cursorText(b));
  recordBlock(b);
  if (!hidden(b)) {
    recordHide(b);
    s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  }
  EkPos target = cursorText(b);
  // Line blocks go in front of the cursor line, whatever column the cursor is in.
  if (s.blockKind == 1) target.column = 0;
  {
    LineRec* r = b.text.fetch(target.line);
    bool inTab, beyond;
    int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
    if (beyond && s.blockKind != 1) {
      // Pads a line that ends left of the cursor. With 3 characters and the cursor at column 8,
      // the end is column 4, so 4 blanks go in and the target offset is 7.
      int k = v.cursorColumn - displayColumn(T(b), r->text, r->len, r->len);
      if (!fillChars(b, mkPos(r->len, target.line), ' ', k)) return;
      target.column = static_cast<uint16_t>(off + k);
    }
  }
  EkPos end;
  if (move) {
    // Inserting above the source moves it down, so the deletion reads positions 4 and 5 again
    // instead of using blk.
    b.text.positions.set(4, blk.begin);
    b.text.positions.set(5, blk.end);
  }
  if (!copyRange(b, b, blk.begin, blk.end, target, move, &end)) return;
  // Positions 2 and 3 hold the new text while a move deletes the old; storeStream then turns them
  // into the form of the kind.
  b.text.positions.set(2, target);
  b.text.positions.set(3, end);
  if (move) deleteText(b, b.text.positions.get(4), b.text.positions.get(5));
  storeStream(b, b.text.positions.get(2), b.text.positions.get(3));
  s.modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  setViewCursor(b, toDisplay(b, b.text.positions.get(0)));
  // The flag had to be cleared for this test, as blockValid fails on a hidden block. Outside
  // persistent mode the block stays hidden unless the cursor is on one of its ends.
  if (!blockValid(b)) s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  b.markAll();
}

// Entry point for both copy and move; anything but a valid column block is passed on to
// copyOrMove.
void copyOrMoveColumns(Buffer& b, uint8_t* cmd, bool move) {
  EkBufferState& s = b.state;
  EkView& v = *b.view();
  if (s.blockKind != 2 || !blockValid(b)) return copyOrMove(b, cmd, move);
  EkBlockValue blk = readBlock(b);
  if (rangeProtected(b, blk.begin.line, blk.end.line) || lineIsProtected(b, v.cursorLine))
    return void(STATUS(kProtected));
  if (move && v.cursorLine >= blk.begin.line && v.cursorLine <= blk.end.line) return;
  recordCursor(b);
  recordBlock(b);
  if (!hidden(b)) {
    recordHide(b);
    s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  }
  int w = blk.end.column - blk.begin.column + 1;
  int32_t h = blk.end.line - blk.begin.line + 1;
  int32_t tl = v.cursorLine;
  int tc = v.cursorColumn;
  EkPos cursor = viewCursor(b);
  if (!copyColumns(b, b, blk.begin.line, blk.end.line, blk.begin.column, blk.end.column, tl, tc)) return;
  if (move) {
    // Target lines lie outside the source rectangle's lines, so its columns stand.
    deleteColumns(b, blk.begin.line, blk.end.line, blk.begin.column, blk.end.column);
  }
  s.columnBlockBegin = mkPos(tc, tl);
  // Columns are inclusive, hence the minus 1: a source of columns 5 to 9 is 5 wide and lands at
  // column 20 as 20 to 24.
  s.columnBlockEnd = mkPos(tc + w - 1, tl + h - 1);
  s.modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  setViewCursor(b, cursor);
  if (!blockValid(b)) s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  b.markAll();
}

H(CopyBlock) { copyOrMoveColumns(b, cmd, false); }
H(MoveBlock) { copyOrMoveColumns(b, cmd, true); }

H(CopyForeignBlock) {
  EkView* ov = rdPtr<EkView>(cmd, 2);
  if (!ov || !ov->buffer || ov->buffer == &b.state) return;
  Buffer& o = *Buffer::of(ov->buffer);
  EkView* saved = o.state.currentView;
  // blockValid looks at the cursor of the buffer's current view, so the given view is put in place
  // for the test and the former one is restored before any return.
  o.state.currentView = ov;
  bool valid = blockValid(o);
  EkBlockValue blk{};
  if (valid) blk = opBlock(o);
  o.state.currentView = saved;
  if (!valid) return;
  EkBufferState& s = b.state;
  EkView& v = *b.view();
  if (lineIsProtected(b, v.cursorLine)) return void(STATUS(kProtected));
  recordCursor(b);
  recordBlock(b);
  if (v.cursorLine > b.text.lineCount()) appendLinesTo(b, v.cursorLine);
  uint8_t kind = o.state.blockKind;
  if (kind != s.blockKind) {
    // The target buffer takes over the source's block kind; its own kind is recorded first.
    if (auto* u = reinterpret_cast<URBlockKind*>(b.undo.append(UK_BlockKind, sizeof(URBlockKind)))) u->kind = s.blockKind;
    s.blockKind = kind;
  }
  if (blk.columnFlag) {
    int32_t tl = v.cursorLine;
    int tc = v.cursorColumn;
    if (!copyColumns(b, o, blk.begin.line, blk.end.line, blk.begin.column, blk.end.column, tl, tc)) return;
    s.columnBlockBegin = mkPos(tc, tl);
    s.columnBlockEnd = mkPos(tc + blk.end.column - blk.begin.column, tl + blk.end.line - blk.begin.line);
  } else {
    EkPos target = cursorText(b);
    if (kind == 1) target.column = 0;
    LineRec* r = b.text.fetch(target.line);
    bool inTab, beyond;
    int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
    if (beyond && kind != 1) {
      int k = v.cursorColumn - displayColumn(T(b), r->text, r->len, r->len);
      if (!fillChars(b, mkPos(r->len, target.line), ' ', k)) return;
      target.column = static_cast<uint16_t>(off + k);
    }
    EkPos end;
    if (!copyRange(b, o, blk.begin, blk.end, target, false, &end)) return;
    // The kind was switched above, so storeStream saves the end in the form of the source's kind.
    storeStream(b, target, end);
  }
  if (hidden(b)) {
    recordHide(b);
    s.modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  }
  b.markAll();
}

enum CaseOp { Upper, Lower, Toggle };

void changeCase(Buffer& b, uint8_t* cmd, CaseOp op) {
  if (!blockValid(b)) return;
  EkBlockValue blk = opBlock(b);
  if (rangeProtected(b, blk.begin.line, blk.end.line)) return void(STATUS(kProtected));
  recordBlock(b);
  EkKernel& k = *b.kernel;
  for (int32_t n = blk.begin.line; n <= vmin(blk.end.line, b.text.lineCount()); ++n) {
    LineRec* r = b.text.fetch(n);
    int lo, hi;
    if (blk.columnFlag) {
      lo = byteOffset(T(b), r->text, r->len, blk.begin.column, nullptr, nullptr);
      hi = byteOffset(T(b), r->text, r->len, blk.end.column + 1, nullptr, nullptr);
    } else {
      lo = n == blk.begin.line ? blk.begin.column : 0;
      // The stream end is exclusive after opBlock, so a last line with end column 0 has no bytes
      // to change.
      hi = n == blk.end.line ? vmin<int>(blk.end.column, r->len) : r->len;
    }
    for (int i = lo; i < hi; ++i) {
      // Fetched in each pass, since the overtype in the pass before may have changed the line
      // record. One byte replaces one byte, so lo and hi stay right.
      r = b.text.fetch(n);
      uint8_t c = static_cast<uint8_t>(r->text[i]);
      uint8_t to;
      if (op == Upper)
        to = k.upperTable[c];
      else if (op == Lower)
        to = static_cast<uint8_t>(k.ToLower(c));
      else
        to = k.IsUpper(c) ? static_cast<uint8_t>(k.ToLower(c)) : k.upperTable[c];
      if (to != c) overtypeByte(b, mkPos(i, n), static_cast<char>(to));
    }
  }
}

H(UpperCaseBlock) { changeCase(b, cmd, Upper); }
H(LowerCaseBlock) { changeCase(b, cmd, Lower); }
H(ToggleCase) { changeCase(b, cmd, Toggle); }

// A positive count shifts right, a negative one left. Stream blocks change the indent of whole
// lines; column blocks insert or remove blanks at their left edge.
H(ShiftBlock) {
  int16_t n = rd<int16_t>(cmd, 2);
  if (n == 0 || !blockValid(b)) return;
  EkBlockValue blk = opBlock(b);
  if (rangeProtected(b, blk.begin.line, blk.end.line)) return void(STATUS(kProtected));
  EkBufferState& s = b.state;
  recordBlock(b);
  recordCursor(b);
  if (!blk.columnFlag) {
    b.text.positions.set(0, cursorText(b));
    for (int32_t L = blk.begin.line; L <= vmin(blk.end.line, b.text.lineCount()); ++L) {
      if (L == blk.end.line && blk.end.column == 0 && L > blk.begin.line) break;
      LineRec* r = b.text.fetch(L);
      int k = firstNonBlankOffset(b, r);
      if (k >= r->len) continue;  // blank line
      int c = displayColumn(T(b), r->text, r->len, k);
      // The indent stops at column 1: text at column 3 shifted by -5 lands at 1.
      reindentLine(b, L, k, vmax(1, c + n));
    }
    if (!(s.modeWord & EK_MODE_PERSISTENT_BLOCKS)) setViewCursor(b, toDisplay(b, b.text.positions.get(0)));
    return;
  }
  bool wasHidden = hidden(b);
  s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  int c1 = blk.begin.column;
  for (int32_t L = blk.begin.line; L <= vmin(blk.end.line, b.text.lineCount()); ++L) {
    LineRec* r = b.text.fetch(L);
    if (lineWidth(T(b), r->text, r->len) < c1) continue;
    splitTabAt(b, L, c1);
    r = b.text.fetch(L);
    int off = byteOffset(T(b), r->text, r->len, c1, nullptr, nullptr);
    if (n > 0) {
      fillChars(b, mkPos(off, L), ' ', n);
    } else {
      // Takes out at most -n blanks or tabs and stops at other text: a shift of -4 over two blanks
      // removes two. A tab counts as one byte here, however wide it shows.
      int e = off;
      while (e < r->len && e - off < -n && (r->text[e] == ' ' || r->text[e] == '\t')) ++e;
      if (e > off) deleteText(b, mkPos(off, L), mkPos(e, L));
    }
  }
  // Lowers the flag raised for the row edits, unless the block was hidden before the command.
  if (!wasHidden) s.modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  b.markAll();
}

}  // namespace

// The handlers are local to this unit, so this table is how they are reached; t must have room for
// the highest opcode used here.
void registerBlockCommands(Handler* t) {
  t[EK_OP_HighlightBlock] = h_HighlightBlock;
  t[EK_OP_ToggleHideBlock] = h_ToggleHideBlock;
  t[EK_OP_CopyBlock] = h_CopyBlock;
  t[EK_OP_MoveBlock] = h_MoveBlock;
  t[EK_OP_RemoveBlock] = h_RemoveBlock;
  t[EK_OP_ShiftBlock] = h_ShiftBlock;
  t[EK_OP_HideBlock] = h_HideBlock;
  t[EK_OP_ExtendBlockBeg] = h_ExtendBlockBeg;
  t[EK_OP_ExtendBlockEnd] = h_ExtendBlockEnd;
  t[EK_OP_UpperCaseBlock] = h_UpperCaseBlock;
  t[EK_OP_LowerCaseBlock] = h_LowerCaseBlock;
  t[EK_OP_SetBlockKind] = h_SetBlockKind;
  t[EK_OP_MarkOp] = h_MarkOp;
  t[EK_OP_ToggleCase] = h_ToggleCase;
  t[EK_OP_CopyForeignBlock] = h_CopyForeignBlock;
  t[EK_OP_GetBlock] = h_GetBlock;
  t[EK_OP_SetBlock] = h_SetBlock;
}

}  // namespace ek
