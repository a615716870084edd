// Recorded edits, undo replay, tab stops, column conversion and row marking.
#include "Edit.h"

#include <algorithm>

namespace ek {

// --- tab stops and columns -------------------------------------------------------

int nextTabStop(const EkTabStops* t, int a) {
  // The explicit stops are expected in ascending order, as the first one beyond a is taken.
  for (int i = 0; i < t->count; ++i)
    if (t->stops[i] > a) return t->stops[i];
  // Past the explicit stops, tabs repeat every w columns counted from the last one, or from column
  // 1 if there are none. With no stops and width 8, column 3 gives 11 - 2 = 9, and column 9 gives
  // 17 - 0 = 17, so the result always lies beyond a.
  int L = t->count ? t->stops[t->count - 1] : 1;
  int w = t->width > 0 ? t->width : 8;
  return a + w - ((a + w - L) % w);
}

int prevTabStop(const EkTabStops* t, int a) {
  if (a < 2) return a;
  for (int i = 0; i < t->count; ++i)
    if (t->stops[i] >= a) return i == 0 ? 1 : t->stops[i - 1];
  int L = t->count ? t->stops[t->count - 1] : 1;
  int w = t->width > 0 ? t->width : 8;
  int d = (a - L) % w;
  // A column that is itself a stop must go back a whole width, or the cursor would not move. With
  // no stops and width 8, column 9 gives 1, while column 12 gives 9.
  if (d == 0) d = w;
  return vmax(1, a - d);
}

int tabsForFill(const EkTabStops* t, int c, int* blanks) {
  int tabs = 0, lastPassed = 1;
  for (int i = 0; i < t->count; ++i) {
    if (t->stops[i] >= c) {
      *blanks = c - lastPassed;
      return tabs;
    }
    // A stop in column 1 is where the line starts, so no tab is spent on reaching it.
    if (t->stops[i] > 1) {
      ++tabs;
      lastPassed = t->stops[i];
    }
  }
  int L = t->count ? t->stops[t->count - 1] : 1;
  int w = t->width > 0 ? t->width : 8;
  if (c < L) {
    *blanks = c - lastPassed;
    return tabs;
  }
  // With no stops, width 8 and c = 20 this gives 19 / 8 = 2 tabs, reaching column 17, and 3 blanks
  // for the rest.
  tabs += (c - L) / w;
  *blanks = (c - L) % w;
  return tabs;
}

// Turns a 0-based byte offset into a 1-based column. Offsets past the end count one column each,
// so positions beyond the text still map to distinct columns. In "a\tb" with width 8 and no stops,
// offset 2 is column 9.
int displayColumn(const EkTabStops* t, const char* s, int len, int off) {
  int col = 1;
  for (int i = 0; i < off; ++i) col = (i < len && s[i] == '\t') ? nextTabStop(t, col) : col + 1;
  return col;
}

// The inverse of displayColumn. A column inside a tab yields the offset of the tab: in "a\tb" with
// width 8 and no stops, column 5 returns 1 and sets inTab. The column right after the last
// character returns len without setting beyond; columns further right return len and set it.
int byteOffset(const EkTabStops* t, const char* s, int len, int col, bool* inTab, bool* beyond) {
  if (inTab) *inTab = false;
  if (beyond) *beyond = false;
  int c = 1;
  for (int i = 0; i < len; ++i) {
    int nc = s[i] == '\t' ? nextTabStop(t, c) : c + 1;
    if (col < nc) {
      if (col > c && inTab) *inTab = true;
      return i;
    }
    c = nc;
  }
  if (col > c && beyond) *beyond = true;
  return len;
}

int lineWidth(const EkTabStops* t, const char* s, int len) { return displayColumn(t, s, len, len) - 1; }

// --- views --------------------------------------------------------------------------

EkPos viewCursor(Buffer& b) {
  EkView* v = b.view();
  return EkPos{v->cursorColumn, v->cursorLine};
}

// The line is limited only from below, so the cursor may stand on a line past the end of the text.
// Callers that need the text there have to handle a null fetch.
void setViewCursor(Buffer& b, EkPos p) {
  EkView* v = b.view();
  v->cursorColumn = vclamp<uint16_t>(p.column, 1, EK_MAX_COLUMN);
  v->cursorLine = vmax<int32_t>(1, p.line);
}

EkPos cursorText(Buffer& b) {
  EkView* v = b.view();
  LineRec* r = b.text.fetch(v->cursorLine);
  if (!r) return mkPos(0, v->cursorLine);
  return mkPos(byteOffset(b.state.tabStops, r->text, r->len, v->cursorColumn, nullptr, nullptr), v->cursorLine);
}

int displayCol(Buffer& b, EkPos p) {
  LineRec* r = b.text.fetch(p.line);
  // A line that does not exist is treated as having one column per byte, and toText uses the
  // matching rule, so a position converted there and back stays the same.
  if (!r) return p.column + 1;
  return displayColumn(b.state.tabStops, r->text, r->len, p.column);
}

EkPos toDisplay(Buffer& b, EkPos p) { return mkPos(displayCol(b, p), p.line); }

EkPos toText(Buffer& b, EkPos p) {
  LineRec* r = b.text.fetch(p.line);
  if (!r) return mkPos(p.column > 0 ? p.column - 1 : 0, p.line);
  return mkPos(byteOffset(b.state.tabStops, r->text, r->len, p.column, nullptr, nullptr), p.line);
}

int endOfLineColumn(Buffer& b, int32_t line) {
  LineRec* r = b.text.fetch(line);
  if (!r) return 1;
  return displayColumn(b.state.tabStops, r->text, r->len, r->len);
}

// --- row marking -------------------------------------------------------------------

namespace {
template <class F>
void eachView(Buffer& b, F f) {
  // The views form a list that may be a ring. The walk ends on coming back to the first view or on
  // a null link, so each view is visited once.
  EkView* start = b.view();
  if (!start) return;
  EkView* v = start;
  do {
    f(v);
    v = v->next;
  } while (v && v != start);
}
// A rowBase of 0 means none is set, and the top line stands in for it.
int32_t rowBaseOf(EkView* v) { return v->rowBase ? v->rowBase : vmax(1, v->topLine); }
// The clamp keeps row loops within the rows array, whatever window height the view reports.
int32_t rowsOf(EkView* v) { return vclamp(v->windowLines, 0, EK_VIEW_ROWS); }
}  // namespace

void Buffer::markLine(int32_t n) {
  eachView(*this, [&](EkView* v) {
    int32_t r = n - rowBaseOf(v);
    if (r >= 0 && r < rowsOf(v)) v->rows[r].repaint |= 1;
  });
}

void Buffer::markFrom(int32_t n) {
  eachView(*this, [&](EkView* v) {
    // A line above the window gives a negative row, raised to 0, so the whole window is marked. A
    // line below it marks nothing.
    int32_t r = vmax(0, n - rowBaseOf(v));
    for (; r < rowsOf(v); ++r) v->rows[r].repaint |= 1;
  });
}

// Covers the whole rows array, including rows beyond the current window height, and sets all three
// repaint bits where markLine and markFrom add just the lowest.
void Buffer::markAll() {
  eachView(*this, [&](EkView* v) {
    for (int r = 0; r < EK_VIEW_ROWS; ++r) v->rows[r].repaint = 7;
  });
}

// Tells the views that the lines from n on have moved by d. A view whose base lies at or after n
// moves along with its text. With base 8 and n = 10, rows 2 onward add d to lineShift, which
// accumulates over several edits.
void Buffer::shiftRows(int32_t n, int32_t d) {
  if (!d) return;
  eachView(*this, [&](EkView* v) {
    if (v->rowBase && v->rowBase >= n) {
      v->rowBase += d;
      v->topLine = vmax(1, v->topLine + d);
    }
    int32_t base = rowBaseOf(v);
    for (int32_t r = vmax(0, n - base); r < rowsOf(v); ++r) v->rows[r].lineShift = static_cast<int16_t>(v->rows[r].lineShift + d);
    // Removing lines pulls a line into view at the bottom, and that row has to be drawn in full.
    if (d < 0 && rowsOf(v) > 0) v->rows[rowsOf(v) - 1].repaint = 7;
  });
}

// Bits outside notifyMask are dropped first. A callback whose mask shares at least one bit gets
// all the remaining bits, not just the ones it asked for.
void Buffer::notify(uint16_t changes) {
  uint16_t c = changes & state.notifyMask;
  if (!c) return;
  for (auto& s : state.notify)
    if (s.callback && (s.mask & c)) s.callback(s.context, c, &state);
}

// Has to run before the text changes. The state word is recorded while the modified bit is still
// clear, so undoing back to this point can clear the bit again.
void Buffer::beginEdit() {
  noticeSave();
  if (!(state.stateWord & EK_STATE_MODIFIED) || (state.modeWord & EK_MODE_STATE_EVERY_EDIT)) recordState(*this);
  state.stateWord |= EK_STATE_MODIFIED | EK_STATE_MODIFIED_IDE;
  state.textChanged = 1;
}

void Buffer::releaseScratch(int32_t f, int32_t l) {
  if (f < 2 || l < f) return;
  if (pendingScratch) {
    if (f == pendingScratchLast + 1) {
      pendingScratchLast = l;
    } else if (l + 1 == pendingScratchFirst) {
      pendingScratchFirst = f;
    } else {
      int32_t cnt = pendingScratchLast - pendingScratchFirst + 1;
      bool after = f > pendingScratchLast;
      flushScratch();
      // Flushing the older range moves later lines up. With 5..7 pending, a release of 12..13 has
      // to become 9..10 once those three lines are gone.
      if (after) {
        f -= cnt;
        l -= cnt;
      }
      pendingScratch = true;
      pendingScratchFirst = f;
      pendingScratchLast = l;
    }
  } else {
    pendingScratch = true;
    pendingScratchFirst = f;
    pendingScratchLast = l;
  }
  state.pendingRelease = 1;
  state.releaseBegin = mkPos(0, pendingScratchFirst);
  state.releaseEnd = mkPos(0, pendingScratchLast);
}

void Buffer::flushScratch() {
  if (!pendingScratch) return;
  pendingScratch = false;
  state.pendingRelease = 0;
  int32_t f = pendingScratchFirst, l = vmin(pendingScratchLast, scratch.lineCount());
  if (f < 2 || l < f) return;
  LineRec* rp = scratch.fetch(f - 1);
  LineRec* rl = scratch.fetch(l);
  // Deleting from the end of line f - 1 to the end of line l removes the lines whole and leaves
  // the text of line f - 1 intact. This is why f must be at least 2.
  scratch.deleteRange(mkPos(rp->len, f - 1), mkPos(rl->len, l));
}

// --- recorded edits ------------------------------------------------------------------

void noteTooLong(Buffer& b) { b.notify(EK_CHANGE_TOO_LONG); }

void recordCursor(Buffer& b) {
  if (auto* r = reinterpret_cast<URCursor*>(b.undo.append(UK_Cursor, sizeof(URCursor)))) r->cursor = viewCursor(b);
}

void recordState(Buffer& b) {
  if (auto* r = reinterpret_cast<URState*>(b.undo.append(UK_StateWord, sizeof(URState)))) {
    // The save generation is stored with the two bits so that replay can tell whether a save came
    // in between.
    r->bits = b.state.stateWord & 3;
    r->gen = b.saveGen;
  }
}

namespace {

// Puts the state word and the undo log back when an edit fails half way, so
// that a failed command leaves no trace.
class EditGuard {
 public:
  // Create the guard before calling beginEdit, which changes the state word and may add a record.
  // A snapshot taken later would keep those changes after a failure.
  explicit EditGuard(Buffer& b)
      : b_(b), mark_(b.undo.mark()), stateWord_(b.state.stateWord), textChanged_(b.state.textChanged),
        saveGen_(b.saveGen) {}
  ~EditGuard() {
    // Any exit without commit, by return or by exception, takes the log and state back. The text
    // itself is not restored here.
    if (done_) return;
    b_.undo.rollback(mark_);
    b_.state.stateWord = stateWord_;
    b_.state.textChanged = textChanged_;
    b_.saveGen = saveGen_;
  }
  void commit() { done_ = true; }

 private:
  Buffer& b_;
  UndoLog::Mark mark_;
  uint16_t stateWord_;
  uint8_t textChanged_;
  uint32_t saveGen_;
  bool done_ = false;
};

// Both limits are needed: a line short in bytes can still be too wide once its tabs are expanded.
bool fitsLine(Buffer& b, const char* s, int len) {
  return len <= EK_MAX_LINE && lineWidth(b.state.tabStops, s, len) < EK_MAX_COLUMN;
}
}  // namespace

bool fillChars(Buffer& b, EkPos at, char ch, int count) {
  if (count <= 0) return true;
  LineRec* r = b.text.fetch(at.line);
  if (!r) return false;
  char tmp[2 * EK_MAX_LINE + 16];
  int len = r->len;
  if (len + count > EK_MAX_LINE) {
    noteTooLong(b);
    return false;
  }
  // A column past the end of the line is pulled back to the end. The record stores this clamped
  // position, so undo deletes exactly the bytes that were inserted.
  int pc = vmin<int>(at.column, len);
  std::memcpy(tmp, r->text, static_cast<size_t>(pc));
  std::memset(tmp + pc, ch, static_cast<size_t>(count));
  std::memcpy(tmp + pc + count, r->text + pc, static_cast<size_t>(len - pc));
  // The finished line is built in tmp and measured before anything is recorded or changed, because
  // inserting characters can change how far the tabs behind them reach.
  if (!fitsLine(b, tmp, len + count)) {
    noteTooLong(b);
    return false;
  }
  EditGuard guard(b);
  b.beginEdit();
  auto* u = reinterpret_cast<URFill*>(b.undo.append(UK_Fill, sizeof(URFill)));
  if (u) {
    u->cursor = viewCursor(b);
    u->pos = mkPos(pc, at.line);
    u->ch = static_cast<uint8_t>(ch);
    u->count = static_cast<uint16_t>(count);
  }
  try {
    b.text.insertBytes(mkPos(pc, at.line), tmp + pc, count);
  } catch (...) {
    if (u) b.undo.cancel(&u->h);
    throw;
  }
  guard.commit();
  b.markLine(at.line);
  return true;
}

bool overtypeByte(Buffer& b, EkPos at, char ch) {
  LineRec* r = b.text.fetch(at.line);
  if (!r || at.column >= r->len) return false;
  EditGuard guard(b);
  b.beginEdit();
  auto* u = reinterpret_cast<UROvertype*>(b.undo.append(UK_Overtype, sizeof(UROvertype)));
  // The record is fetched again instead of carrying the pointer across beginEdit and the undo
  // append.
  r = b.text.fetch(at.line);
  if (u) {
    u->cursor = viewCursor(b);
    u->pos = at;
    u->oldByte = static_cast<uint8_t>(r->text[at.column]);
    u->newByte = static_cast<uint8_t>(ch);
  }
  guard.commit();
  // The byte is written straight into the line, so resetting state and noting the line as dirty
  // must be done here by hand. Replay of UK_Overtype follows the same steps.
  r->text[at.column] = ch;
  r->state = 255;
  b.text.noteDirty(at.line);
  b.markLine(at.line);
  return true;
}

bool splitLine(Buffer& b, EkPos at) {
  LineRec* r = b.text.fetch(at.line);
  if (!r) return false;
  EditGuard guard(b);
  b.beginEdit();
  // The header of the undivided line is read before the split, since undo puts it back after
  // joining the halves.
  int32_t origJ = b.text.original(at.line);
  uint16_t kaJ = r->kindAttr;
  auto* u = reinterpret_cast<URSplitJoin*>(b.undo.append(UK_SplitJoin, sizeof(URSplitJoin)));
  try {
    b.text.split(at);
  } catch (...) {
    if (u) b.undo.cancel(&u->h);
    throw;
  }
  guard.commit();
  // With only blanks before the break, the marks of the line go with its text.
  LineRec* r1 = b.text.fetch(at.line);
  bool blanks = true;
  for (int i = 0; i < r1->len; ++i)
    if (r1->text[i] != ' ' && r1->text[i] != '\t') blanks = false;
  // Original number and attributes are swapped between the two halves. A break at offset 0 is the
  // simplest case: the first half is empty and counts as blank, so the marks move down with the
  // text.
  if (blanks && origJ) {
    LineRec* r2 = b.text.fetch(at.line + 1);
    int32_t o1 = b.text.original(at.line), o2 = b.text.original(at.line + 1);
    uint16_t a1 = attrsOf(r1), a2 = attrsOf(r2);
    b.text.setOriginal(at.line, o2);
    b.text.setOriginal(at.line + 1, o1);
    b.text.setAttrs(at.line, a2);
    b.text.setAttrs(at.line + 1, a1);
  }
  if (u) {
    u->cursor = viewCursor(b);
    u->isSplit = 1;
    u->pos = at;
    u->origJ = origJ;
    u->kaJ = kaJ;
    // Read after the swap above, so redo restores the final headers directly and need not test for
    // blanks again.
    u->origS1 = b.text.original(at.line);
    u->kaS1 = b.text.fetch(at.line)->kindAttr;
    u->origS2 = b.text.original(at.line + 1);
    u->kaS2 = b.text.fetch(at.line + 1)->kindAttr;
  }
  b.shiftRows(at.line + 1, 1);
  b.markFrom(at.line);
  return true;
}

bool joinLines(Buffer& b, int32_t line) {
  LineRec* ra = b.text.fetch(line);
  LineRec* rb = b.text.fetch(line + 1);
  if (!ra || !rb) return false;
  if (ra->len + rb->len > EK_MAX_LINE) {
    noteTooLong(b);
    return false;
  }
  EditGuard guard(b);
  b.beginEdit();
  ra = b.text.fetch(line);
  // The old length of the first line is where the two texts meet. It is recorded as the position
  // at which undo splits them again.
  int la = ra->len;
  // Both headers are read now because the second line no longer exists after the join.
  int32_t o1 = b.text.original(line), o2 = b.text.original(line + 1);
  uint16_t k1 = ra->kindAttr, k2 = b.text.fetch(line + 1)->kindAttr;
  auto* u = reinterpret_cast<URSplitJoin*>(b.undo.append(UK_SplitJoin, sizeof(URSplitJoin)));
  bool ok;
  try {
    ok = b.text.join(line);
  } catch (...) {
    if (u) b.undo.cancel(&u->h);
    throw;
  }
  guard.commit();
  if (u) {
    u->cursor = viewCursor(b);
    u->isSplit = 0;
    u->pos = mkPos(la, line);
    u->origS1 = o1;
    u->kaS1 = k1;
    u->origS2 = o2;
    u->kaS2 = k2;
    u->origJ = b.text.original(line);
    u->kaJ = b.text.fetch(line)->kindAttr;
  }
  b.shiftRows(line + 1, -1);
  b.markFrom(line);
  return ok;
}

bool deleteText(Buffer& b, EkPos a, EkPos c) {
  if (!before(a, c)) return true;
  if (a.line != c.line) {
    LineRec* ra = b.text.fetch(a.line);
    LineRec* rc = b.text.fetch(c.line);
    // Only the head of the first line and the tail of the last survive, on one line. With a.column
    // 10 and a last line of 50 bytes cut at 20, the result is 10 + 30 = 40 bytes.
    if (vmin<int>(a.column, ra->len) + rc->len - vmin<int>(c.column, rc->len) > EK_MAX_LINE) {
      noteTooLong(b);
      return false;
    }
  }
  EditGuard guard(b);
  b.beginEdit();
  URTextRange* u = nullptr;
  if (b.undo.active()) {
    if (b.scratch.lineCount() == 0) b.scratch.firstLine();
    int32_t f, l;
    b.scratch.appendRange(b.text, a, c, &f, &l);
    uint32_t s = 0, e = 0;
    try {
      // The ends are held as position ids and looked up at replay, as flushing released lines can
      // move the saved text to other line numbers.
      s = b.scratch.positions.add(b.pool, mkPos(0, f));
      e = b.scratch.positions.add(b.pool, mkPos(b.scratch.fetch(l)->len, l));
      u = reinterpret_cast<URTextRange*>(b.undo.append(UK_TextRange, sizeof(URTextRange)));
    } catch (...) {
      // An id of 0 means it was not yet obtained. The copied lines are then removed too, and if
      // the line before them is last again, its terminator goes back to none.
      if (e) b.scratch.positions.remove(b.pool, e);
      if (s) b.scratch.positions.remove(b.pool, s);
      b.scratch.removeLines(f, l - f + 1);
      if (f > 1 && f - 1 == b.scratch.lineCount()) b.scratch.setKind(f - 1, EK_TERM_NONE);
      throw;
    }
    u->cursor = viewCursor(b);
    u->begin = a;
    u->end = c;
    u->startId = s;
    u->endId = e;
    u->blockKind = b.state.blockKind;
  }
  try {
    b.text.deleteRange(a, c);
  } catch (...) {
    if (u) {
      b.scratch.positions.remove(b.pool, u->endId);
      b.scratch.positions.remove(b.pool, u->startId);
    }
    throw;  // the scratch lines stay unreferenced until the log is freed
  }
  guard.commit();
  b.shiftRows(a.line + 1, -(c.line - a.line));
  if (c.line != a.line)
    b.markFrom(a.line);
  else
    b.markLine(a.line);
  return true;
}

void appendLinesTo(Buffer& b, int32_t line) {
  int32_t n = line - b.text.lineCount();
  if (n <= 0) return;
  EditGuard guard(b);
  b.beginEdit();
  auto* u = reinterpret_cast<URLines*>(b.undo.append(UK_LinesAppended, sizeof(URLines)));
  int32_t start = b.text.lineCount();
  int oldKind = kindOf(b.text.fetch(start));
  try {
    for (int32_t i = 0; i < n; ++i) {
      // The last line is the one without a terminator, so it must be given one before another line
      // is added behind it.
      b.text.setKind(b.text.lineCount(), EK_TERM_DEFAULT);
      b.text.appendLine("", 0, EK_TERM_NONE);
    }
  } catch (...) {
    int32_t extra = b.text.lineCount() - start;
    if (extra) b.text.removeLines(start + 1, extra);
    b.text.setKind(start, oldKind);
    if (u) b.undo.cancel(&u->h);
    throw;
  }
  guard.commit();
  if (u) u->count = n;
  b.markFrom(start);
}

// --- undo replay ------------------------------------------------------------------------

namespace {

// Exchanges the cursor with the recorded one instead of just restoring it, so the same record
// serves the next replay in the opposite direction.
void swapCursor(Buffer& b, EkPos& rec) {
  EkPos cur = viewCursor(b);
  setViewCursor(b, rec);
  rec = cur;
}

}  // namespace

// Replays one record: d is 0 for undo, 1 for redo and 2 when the record is being discarded. Edits
// to the text go straight to the buffer without adding records, and most kinds ignore a discard.
void applyRecord(Buffer& b, UndoHead* r, int d) {
  EkBufferState& s = b.state;
  switch (r->kind) {
    case UK_Cursor:
      if (d != 2) swapCursor(b, reinterpret_cast<URCursor*>(r)->cursor);
      break;
    case UK_BlockKind:
      if (d != 2) std::swap(reinterpret_cast<URBlockKind*>(r)->kind, s.blockKind);
      break;
    case UK_StateWord:
      if (d != 2) {
        auto* u = reinterpret_cast<URState*>(r);
        uint16_t cur = s.stateWord & 3;
        // Bits recorded before the last save do not say whether the text
        // matches the saved file: going back past a save is a modification.
        // Only the modified bit goes back; "edited since the last status
        // update" is the replay's own news (the undo log sets it).
        uint16_t restored = (u->gen == b.saveGen ? u->bits : 3) & EK_STATE_MODIFIED;
        s.stateWord = static_cast<uint16_t>((s.stateWord & ~EK_STATE_MODIFIED) | restored);
        // The record takes over the current bits and generation, ready for the opposite direction.
        u->bits = cur;
        u->gen = b.saveGen;
      }
      break;
    case UK_Callback: {
      auto* u = reinterpret_cast<URCallback*>(r);
      // Called for a discard as well, which gives the callback the chance to let go of its
      // context.
      if (u->cb) u->cb(d, u->ctx);
      break;
    }
    case UK_Match:
      if (d != 2) {
        auto* u = reinterpret_cast<URMatch*>(r);
        std::swap(u->shown, s.matchShown);
        std::swap(u->block, s.matchBlock);
        b.markAll();
      }
      break;
    case UK_Hide:
      if (d != 2) {
        // Toggling is its own inverse, so undo and redo need no stored value.
        s.modeWord ^= EK_MODE_BLOCK_HIDDEN;
        b.markAll();
      }
      break;
    case UK_Block:
      if (d != 2) {
        auto* u = reinterpret_cast<URBlock*>(r);
        swapCursor(b, u->cursor);
        // The current block is read before it is overwritten and then stored in the record for the
        // way back.
        EkBlockValue cur = readBlock(b);
        uint8_t hid = (s.modeWord & EK_MODE_BLOCK_HIDDEN) ? 1 : 0;
        writeBlock(b, u->block);
        s.modeWord = u->hidden ? (s.modeWord | EK_MODE_BLOCK_HIDDEN) : (s.modeWord & ~EK_MODE_BLOCK_HIDDEN);
        u->block = cur;
        u->hidden = hid;
        b.markAll();
      }
      break;
    case UK_SplitJoin:
      if (d != 2) {
        auto* u = reinterpret_cast<URSplitJoin*>(r);
        swapCursor(b, u->cursor);
        // Undoing a join and redoing a split both split the line; the other two cases join. The
        // recorded headers are then set explicitly for whichever shape results.
        bool toSplit = u->isSplit ? d == 1 : d == 0;
        int32_t L = u->pos.line;
        if (toSplit) {
          b.text.split(u->pos);
          b.text.setHeader(L, u->origS1, u->kaS1);
          b.text.setHeader(L + 1, u->origS2, u->kaS2);
          b.shiftRows(L + 1, 1);
        } else {
          b.text.join(L);
          b.text.setHeader(L, u->origJ, u->kaJ);
          b.shiftRows(L + 1, -1);
        }
        b.markFrom(L);
        s.textChanged = 1;
      }
      break;
    case UK_Overtype:
      if (d != 2) {
        auto* u = reinterpret_cast<UROvertype*>(r);
        swapCursor(b, u->cursor);
        LineRec* lr = b.text.fetch(u->pos.line);
        if (lr && u->pos.column < lr->len) {
          lr->text[u->pos.column] = static_cast<char>(d == 0 ? u->oldByte : u->newByte);
          lr->state = 255;
          b.text.noteDirty(u->pos.line);
        }
        b.markLine(u->pos.line);
        s.textChanged = 1;
      }
      break;
    case UK_Fill:
      if (d != 2) {
        auto* u = reinterpret_cast<URFill*>(r);
        swapCursor(b, u->cursor);
        if (d == 0) {
          b.text.deleteRange(u->pos, mkPos(u->pos.column + u->count, u->pos.line));
        } else {
          char tmp[EK_MAX_LINE + 16];
          std::memset(tmp, u->ch, u->count);
          b.text.insertBytes(u->pos, tmp, u->count);
        }
        b.markLine(u->pos.line);
        s.textChanged = 1;
      }
      break;
    case UK_LinesAppended:
      if (d != 2) {
        auto* u = reinterpret_cast<URLines*>(r);
        int32_t n = b.text.lineCount();
        if (d == 0) {
          // The test keeps at least one line in the text. The line that becomes last then loses
          // its terminator.
          if (u->count > 0 && u->count < n) {
            b.text.removeLines(n - u->count + 1, u->count);
            b.text.setKind(b.text.lineCount(), EK_TERM_NONE);
          }
        } else {
          for (int32_t i = 0; i < u->count; ++i) {
            b.text.setKind(b.text.lineCount(), EK_TERM_DEFAULT);
            b.text.appendLine("", 0, EK_TERM_NONE);
          }
        }
        b.markFrom(vmax(1, n - u->count));
        s.textChanged = 1;
      }
      break;
    case UK_TextRange: {
      auto* u = reinterpret_cast<URTextRange*>(r);
      EkPos sp = b.scratch.positions.get(u->startId);
      EkPos ep = b.scratch.positions.get(u->endId);
      if (d == 2) {
        b.scratch.positions.remove(b.pool, u->endId);
        b.scratch.positions.remove(b.pool, u->startId);
        // The positions were read above, before their ids were removed. The saved lines are only
        // queued here, and adjacent ones are merged into one deletion.
        if (sp.line) b.releaseScratch(sp.line, ep.line);
        break;
      }
      swapCursor(b, u->cursor);
      // Undoing a deletion and redoing an insertion bring the text back from scratch. The opposite
      // cases just delete, since scratch still holds the copy.
      bool reinsert = u->inserted ? d == 1 : d == 0;
      if (reinsert) {
        EkPos end;
        b.text.copyFrom(b.scratch, sp, ep, u->begin, true, &end);
        b.shiftRows(u->begin.line + 1, end.line - u->begin.line);
      } else {
        b.text.deleteRange(u->begin, u->end);
        b.shiftRows(u->begin.line + 1, -(u->end.line - u->begin.line));
      }
      b.markFrom(u->begin.line);
      s.textChanged = 1;
      break;
    }
    default:
      break;
  }
}

// Drops the whole undo history. The pending release is cleared after the log and scratch are
// emptied, so it cannot refer to lines that are gone, and scratch gets its lead line back for the
// next deletion.
void resetUndo(Buffer& b) {
  b.undo.freeAll();
  b.scratch.clear();
  b.scratch.positions.freeAll(b.pool);
  b.scratch.firstLine();
  b.pendingScratch = false;
  b.state.pendingRelease = 0;
  b.state.undoGroups = 0;
}

}  // namespace ek
