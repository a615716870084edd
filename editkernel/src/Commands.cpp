// Handlers of the cursor motion, editing, undo and query commands.
#include <algorithm>

#include "Edit.h"

namespace ek {

namespace {

// Carries out cursor, editing, undo and query commands on one buffer: registerCoreCommands fills a
// table with handlers, which take their arguments from fixed byte offsets of the command record
// and answer through its status byte or through a pointer stored in it. Most motion handlers call
// beginMotion first and change lines through moveVertical, which tidies the line being left. Text
// changes go through shared edit helpers such as fillChars, deleteText and splitLine. The cursor
// column is a display column, so it is converted with byteOffset before text is touched, and a
// line record is fetched again after an edit.
constexpr uint8_t kProtectedStatus = 255;

EkView& V(Buffer& b) { return *b.view(); }
const EkTabStops* T(Buffer& b) { return b.state.tabStops; }
bool isBlank(Buffer& b, char c) { return b.kernel->IsBlank(static_cast<uint8_t>(c)) != 0; }

// A line without a record counts as unprotected, so typing below the last line passes this test
// and can then append the lines it needs.
bool lineProtected(Buffer& b, int32_t n) {
  LineRec* r = b.text.fetch(n);
  return r && (attrsOf(r) & EK_LINE_PROTECTED);
}

// Answers r->len for an empty or all-blank line; callers compare with r->len to tell such a line
// from an indented one.
int firstNonBlankIdx(Buffer& b, LineRec* r) {
  int k = 0;
  while (k < r->len && isBlank(b, r->text[k])) ++k;
  return k;
}

int trimmedLen(Buffer& b, LineRec* r) {
  int n = r->len;
  while (n > 0 && isBlank(b, r->text[n - 1])) --n;
  return n;
}

// The last visible row is topLine + windowLines - 2. With EK_MODE_BEYOND_EOF the top may go that
// far past the end: 100 lines and windowLines 25 allow a top line of 123, otherwise 100.
void clampTop(Buffer& b) {
  EkView& v = V(b);
  int32_t last = vmax(1, b.text.lineCount());
  int32_t maxTop = (b.state.modeWord & EK_MODE_BEYOND_EOF) ? last + vmax(0, v.windowLines - 2) : last;
  v.topLine = vclamp(v.topLine, 1, maxTop);
}

// Re-indents line n from its first k bytes to display column c.
bool reindent(Buffer& b, int32_t n, int k, int c) {
  LineRec* r = b.text.fetch(n);
  if (!r) return false;
  int tabs = 0, blanks = 0;
  // Column c needs c - 1 columns of white space, so column 1 needs none. Tabs are used only when
  // both mode bits are set.
  if (c >= 2) {
    if ((b.state.modeWord & (EK_MODE_OPTIMAL_FILL | EK_MODE_TABBING)) == (EK_MODE_OPTIMAL_FILL | EK_MODE_TABBING))
      tabs = tabsForFill(T(b), c, &blanks);
    else
      blanks = c - 1;
  }
  // The new line is built here first, so that both limits are tested before the buffer is edited
  // and a refusal leaves the line as it was.
  char tmp[3 * EK_MAX_LINE];
  int plen = tabs + blanks;
  if (r->len - k + plen > EK_MAX_LINE) {
    noteTooLong(b);
    return false;
  }
  std::memset(tmp, '\t', static_cast<size_t>(tabs));
  std::memset(tmp + tabs, ' ', static_cast<size_t>(blanks));
  std::memcpy(tmp + plen, r->text + k, static_cast<size_t>(r->len - k));
  // Few bytes can still be wide because of tabs, hence a second test on the display width.
  // lineWidth is the end column less one, so staying below the limit keeps the end-of-line column
  // within EK_MAX_COLUMN.
  if (lineWidth(T(b), tmp, r->len - k + plen) >= EK_MAX_COLUMN) {
    noteTooLong(b);
    return false;
  }
  // An indentation that already has the wanted bytes is not edited at all.
  if (k == plen && std::memcmp(tmp, r->text, static_cast<size_t>(k)) == 0) return true;
  if (k > 0) deleteText(b, mkPos(0, n), mkPos(k, n));
  // Tabs go in at offset 0 and blanks right behind them: with 1 tab and 2 blanks the blanks start
  // at offset 1.
  if (tabs) fillChars(b, mkPos(0, n), '\t', tabs);
  if (blanks) fillChars(b, mkPos(tabs, n), ' ', blanks);
  return true;
}

// The line the cursor leaves: optimal indentation and no trailing blanks.
void cleanupLine(Buffer& b, int32_t n) {
  EkBufferState& s = b.state;
  // Moving the cursor through an unmodified or read-only buffer must not change its text.
  if (!(s.stateWord & EK_STATE_MODIFIED) || s.readOnly) return;
  LineRec* r = b.text.fetch(n);
  if (!r || lineProtected(b, n)) return;
  if ((s.modeWord & (EK_MODE_OPTIMAL_FILL | EK_MODE_TABBING)) == (EK_MODE_OPTIMAL_FILL | EK_MODE_TABBING)) {
    int k = firstNonBlankIdx(b, r);
    // All-blank lines are left to the trailing-blank step below. For the others the target is the
    // column the text already has, so only the bytes of the indentation change, not its width.
    if (k > 0 && k < r->len) {
      int c = displayColumn(T(b), r->text, r->len, k);
      reindent(b, n, k, c);
    }
  }
  if (!(s.modeWord & EK_MODE_KEEP_TRAILING)) {
    // reindent may have edited the line, so the earlier record pointer and length no longer count.
    r = b.text.fetch(n);
    int t = trimmedLen(b, r);
    if (t < r->len) deleteText(b, mkPos(t, n), mkPos(r->len, n));
  }
}

// The old line is tidied before cursorLine changes. There is a lower limit but no upper one:
// callers that must stay inside the text limit the line themselves.
void moveVertical(Buffer& b, int32_t line) {
  EkView& v = V(b);
  if (line != v.cursorLine) cleanupLine(b, v.cursorLine);
  v.cursorLine = vmax(1, line);
}

// Unless trailing blanks are kept, they are passed over: for "abc" followed by three blanks the
// answer is column 4, not 7.
int rightOfLineColumn(Buffer& b, int32_t n) {
  LineRec* r = b.text.fetch(n);
  if (!r) return 1;
  int len = (b.state.modeWord & EK_MODE_KEEP_TRAILING) ? r->len : trimmedLen(b, r);
  return displayColumn(T(b), r->text, r->len, len);
}

int firstNonBlankColumn(Buffer& b, int32_t n) {
  LineRec* r = b.text.fetch(n);
  if (!r) return 1;
  return displayColumn(T(b), r->text, r->len, firstNonBlankIdx(b, r));
}

// Fills blanks so that the cursor column lies on a real character position.
// Answers the cursor's byte offset afterwards, or -1 when the line limit refused.
int fillToCursor(Buffer& b, bool keepTabs) {
  EkView& v = V(b);
  // The cursor line must exist; callers use ensureLine or have fetched the line before.
  LineRec* r = b.text.fetch(v.cursorLine);
  bool inTab, beyond;
  int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
  if (beyond) {
    // On the line "abc" with the cursor at column 10, the end column is 4, so 6 blanks are added
    // and the answer is 3 + 6 = 9, the byte offset of column 10.
    int n = v.cursorColumn - displayColumn(T(b), r->text, r->len, r->len);
    if (!fillChars(b, mkPos(r->len, v.cursorLine), ' ', n)) return -1;
    return off + n;
  }
  if (inTab && !keepTabs) {
    // The blanks go in before the tab. For a tab at offset 0 that reaches to column 9 and a cursor
    // at column 4, 3 blanks are inserted; the tab then starts at the cursor and still ends at the
    // same stop, so the text behind it does not shift.
    int n = v.cursorColumn - displayColumn(T(b), r->text, r->len, off);
    if (!fillChars(b, mkPos(off, v.cursorLine), ' ', n)) return -1;
    return off + n;
  }
  return off;
}

void ensureLine(Buffer& b) {
  if (V(b).cursorLine > b.text.lineCount()) appendLinesTo(b, V(b).cursorLine);
}

// Types one character at the cursor; answers the status byte.
uint8_t typeChar(Buffer& b, uint8_t c, bool fromText) {
  EkBufferState& s = b.state;
  EkView& v = V(b);
  // Tested before the block is dropped or lines are appended, so a refused key changes nothing.
  if (lineProtected(b, v.cursorLine)) return kProtectedStatus;
  if (blockValid(b) && !(s.modeWord & EK_MODE_PERSISTENT_BLOCKS)) dropBlock(b);
  ensureLine(b);
  int32_t line = v.cursorLine;
  // Only a typed return indents by itself; inserted text brings its own indentation.
  if (c == 13 && !fromText && (s.modeWord & EK_MODE_AUTO_INDENT)) {
    LineRec* r = b.text.fetch(line);
    int k = firstNonBlankIdx(b, r);
    int colNB = displayColumn(T(b), r->text, r->len, k);
    // With the cursor within the indentation or at its end, the split at offset 0 leaves an empty
    // line above and moves the whole line down with its indentation. The cursor keeps its column.
    if (k > 0 && v.cursorColumn <= colNB) {
      int col = v.cursorColumn;
      splitLine(b, mkPos(0, line));
      v.cursorLine = line + 1;
      v.cursorColumn = static_cast<uint16_t>(col);
      return 0;
    }
    bool inTab, beyond;
    // Beyond the line's end the offset is the line length, so the split needs no filling blanks
    // first.
    int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
    if (!splitLine(b, mkPos(off, line))) return 0;
    v.cursorLine = line + 1;
    v.cursorColumn = 1;
    // The search starts with the line just split and passes over lines of length 0 only, so a line
    // of blanks still supplies an indentation.
    int32_t above = line;
    while (above >= 1 && b.text.fetch(above)->len == 0) --above;
    if (above >= 1) {
      int a = firstNonBlankColumn(b, above);
      if (a > 1) {
        // Insert mode gives the new line the indentation found above; otherwise its text stays and
        // only the cursor goes to its first non-blank. If reindent refuses, the cursor remains in
        // column 1.
        if (s.modeWord & EK_MODE_INSERT) {
          LineRec* nr = b.text.fetch(line + 1);
          if (reindent(b, line + 1, firstNonBlankIdx(b, nr), a)) v.cursorColumn = static_cast<uint16_t>(a);
        } else {
          v.cursorColumn = static_cast<uint16_t>(firstNonBlankColumn(b, line + 1));
        }
      }
    }
    return 0;
  }
  // Without EK_MODE_TABBING a tab becomes blanks up to the next stop: from column 3 with the next
  // stop at 9, 6 blanks are typed. In overtype mode they replace existing characters.
  if (c == 9 && !(s.modeWord & EK_MODE_TABBING)) {
    int n = nextTabStop(T(b), v.cursorColumn) - v.cursorColumn;
    for (int i = 0; i < n; ++i) {
      uint8_t st = typeChar(b, ' ', true);
      if (st) return st;
    }
    return 0;
  }
  LineRec* r = b.text.fetch(line);
  bool inTab, beyond;
  byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
  // A tab typed inside an existing tab goes in at that tab's offset; other characters first get
  // blanks up to the cursor. A refusal for length ends the key with status 0, since a nonzero
  // status stands for protection.
  int off = fillToCursor(b, c == 9 && !beyond);
  if (off < 0) return 0;
  // Filling may have lengthened the line, and the comparison with r->len below depends on the new
  // length.
  r = b.text.fetch(line);
  if (c == 13 || c == 10) {
    // In overtype mode a return only moves to the next line, except on the last one, where there
    // is nothing to move to and the line is split. A line feed splits in both modes.
    if (!(s.modeWord & EK_MODE_INSERT) && c == 13 && line < b.text.lineCount()) {
      recordCursor(b);
      v.cursorLine = line + 1;
      v.cursorColumn = 1;
      return 0;
    }
    if (splitLine(b, mkPos(off, line))) {
      v.cursorLine = line + 1;
      v.cursorColumn = 1;
    }
    return 0;
  }
  // Past the last byte there is nothing to overwrite, so overtype mode inserts there as well.
  if ((s.modeWord & EK_MODE_INSERT) || off >= r->len) {
    char ch = static_cast<char>(c);
    if (!fillChars(b, mkPos(off, line), ch, 1)) return 0;
  } else {
    overtypeByte(b, mkPos(off, line), static_cast<char>(c));
  }
  r = b.text.fetch(line);
  // The column is computed from the next byte instead of adding one, because a tab may cover
  // several columns: typed at column 3 with the next stop at 9, it leaves the cursor at 9.
  v.cursorColumn = static_cast<uint16_t>(vmin(EK_MAX_COLUMN, displayColumn(T(b), r->text, r->len, off + 1)));
  return 0;
}

// Types the text character by character under temporary modes, up to the zero byte or the first
// nonzero status; what was typed before that status stays. A null pointer inserts nothing.
uint8_t insertText(Buffer& b, const char* text) {
  EkBufferState& s = b.state;
  uint32_t saved = s.modeWord;
  s.modeWord = (s.modeWord | EK_MODE_INSERT | EK_MODE_TABBING | EK_MODE_KEEP_TRAILING) & ~EK_MODE_OPTIMAL_FILL;
  uint8_t st = 0;
  try {
    for (const char* p = text; p && *p; ++p) {
      uint8_t c = static_cast<uint8_t>(*p);
      // A CR LF pair is one line break: "a", CR, LF, "b" makes three calls of typeChar.
      if (c == 13 && p[1] == 10) ++p;
      st = typeChar(b, c, true);
      if (st) break;
    }
  } catch (...) {
    // The caller's modes come back except EK_MODE_BLOCK_HIDDEN, which keeps its current value
    // because editing may have changed it. The same is done on the normal path below.
    s.modeWord = (saved & ~EK_MODE_BLOCK_HIDDEN) | (s.modeWord & EK_MODE_BLOCK_HIDDEN);
    throw;
  }
  s.modeWord = (saved & ~EK_MODE_BLOCK_HIDDEN) | (s.modeWord & EK_MODE_BLOCK_HIDDEN);
  return st;
}

// --- handlers -------------------------------------------------------------------------

#define H(name) void h_##name(Buffer& b, uint8_t* cmd)
// The status is byte 1 of the command record and arguments start at byte 2. Handlers with nothing
// to report leave the byte as they found it.
#define STATUS(x) (cmd[1] = static_cast<uint8_t>(x))

// Blocks are not merged while the buffer is locked, but an open undo group is closed all the same.
H(CommitEnd) {
  if (!b.state.readOnly) {
    b.text.merge();
    b.scratch.merge();
  }
  if (b.undo.groupOpen) b.undo.closeGroup();
}

// append answers null when nothing is recorded; inUndoGroup is set regardless.
H(BeginUndoGroup) {
  if (auto* u = b.undo.append(UK_Marker, sizeof(UndoHead))) u->flags = UF_Begin | UF_Marker;
  b.state.inUndoGroup = 1;
}

// The closing marker lacks UF_Begin, which tells it from the opening one. It is appended before
// closeGroup runs, so it belongs to the group being closed.
H(EndUndoGroup) {
  if (auto* u = b.undo.append(UK_Marker, sizeof(UndoHead))) u->flags = UF_Marker;
  b.state.inUndoGroup = 0;
  b.undo.closeGroup();
}

H(StartTracking) { b.text.startTracking(); }
H(StopTracking) { b.text.stopTracking(); }

H(CompactStore) {
  bool moved = b.text.pack();
  // pack stands first in the expression so that the scratch store is packed even when the text
  // store has already moved.
  moved = b.scratch.pack() || moved;
  if (uint8_t* out = rdPtr<uint8_t>(cmd, 2)) *out = moved ? 1 : 0;
}

}  // namespace

void clearBuffer(Buffer& b) {
  EkBufferState& s = b.state;
  // The undo records describe the text about to be removed, so they go before it.
  resetUndo(b);
  b.text.clear();
  b.text.positions.reset(b.pool);
  b.text.firstLine();
  // The reset above dropped the positions these ids named. With the ids at 0, MoveToMark reports
  // failure and SetMark creates a new position.
  std::memset(s.marks, 0, sizeof s.marks);
  s.blockKind = 3;
  s.columnBlockBegin = s.columnBlockEnd = EkPos{0, 0};
  s.matchShown = 0;
  s.textChanged = 1;
  V(b).cursorLine = 1;
  V(b).cursorColumn = 1;
  V(b).topLine = 1;
  V(b).leftColumn = 1;
  b.markAll();
}

namespace {

// The macros are repeated word for word, which the preprocessor accepts; a changed body would
// clash with the first definition.
#define H(name) void h_##name(Buffer& b, uint8_t* cmd)
#define STATUS(x) (cmd[1] = static_cast<uint8_t>(x))

H(ClearBuffer) { clearBuffer(b); }

H(GotoOriginalLine) {
  int32_t n = b.text.currentOfOriginal(rd<int32_t>(cmd, 2));
  // 0 means that no current line stems from the wanted one; the cursor then stays and no motion is
  // begun.
  if (!n) {
    STATUS(1);
    return;
  }
  beginMotion(b);
  moveVertical(b, n);
  V(b).cursorColumn = 1;
}

H(QueryOriginalLine) {
  if (int32_t* out = rdPtr<int32_t>(cmd, 6)) *out = b.text.original(rd<int32_t>(cmd, 2));
}

// Moves by display column whatever the text holds, so the cursor can enter a tab or pass the end
// of the line. CursorCharRight moves by characters instead.
H(CursorRight) {
  beginMotion(b);
  V(b).cursorColumn = static_cast<uint16_t>(vmin(EK_MAX_COLUMN, V(b).cursorColumn + 1));
}

H(CursorLeft) {
  beginMotion(b);
  V(b).cursorColumn = static_cast<uint16_t>(vmax(1, V(b).cursorColumn - 1));
}

// A tab is passed in one step, and at the end of a line the cursor goes to the start of the next.
// At the end of the last line it stays.
void charRight(Buffer& b) {
  EkView& v = V(b);
  LineRec* r = b.text.fetch(v.cursorLine);
  if (!r) return;
  bool inTab, beyond;
  int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
  if (off >= r->len) {
    if (v.cursorLine < b.text.lineCount()) {
      moveVertical(b, v.cursorLine + 1);
      v.cursorColumn = 1;
    }
    return;
  }
  v.cursorColumn = static_cast<uint16_t>(displayColumn(T(b), r->text, r->len, off + 1));
}

void charLeft(Buffer& b) {
  EkView& v = V(b);
  int32_t count = b.text.lineCount();
  // A cursor below the text is first put at the end of the last line, and the step then continues
  // from there: with "abc" as last line it ends at column 3. No line is tidied, since the cursor
  // was on none.
  if (v.cursorLine > count) {
    v.cursorLine = count;
    v.cursorColumn = static_cast<uint16_t>(endOfLineColumn(b, count));
  }
  LineRec* r = b.text.fetch(v.cursorLine);
  if (v.cursorColumn <= 1) {
    if (v.cursorLine > 1) {
      moveVertical(b, v.cursorLine - 1);
      v.cursorColumn = static_cast<uint16_t>(endOfLineColumn(b, v.cursorLine));
    }
    return;
  }
  bool inTab, beyond;
  // Beyond the text the cursor goes back one column, inside a tab to the tab's start, and
  // otherwise to the start of the previous character. From column 9 behind a tab that starts in
  // column 1, it goes to column 1.
  int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
  if (beyond)
    v.cursorColumn = static_cast<uint16_t>(v.cursorColumn - 1);
  else if (inTab)
    v.cursorColumn = static_cast<uint16_t>(displayColumn(T(b), r->text, r->len, off));
  else
    v.cursorColumn = static_cast<uint16_t>(displayColumn(T(b), r->text, r->len, off - 1));
}

H(CursorCharRight) {
  beginMotion(b);
  charRight(b);
}

H(CursorCharLeft) {
  beginMotion(b);
  charLeft(b);
}

H(CursorUp) {
  beginMotion(b);
  moveVertical(b, V(b).cursorLine - 1);
}

H(CursorDown) {
  beginMotion(b);
  moveVertical(b, V(b).cursorLine + 1);
}

// Scrolling moves the window and leaves the cursor alone, so the cursor can lie outside until
// FixCursorPos or FixScreenPos brings the two together.
H(ScrollScreenUp) {
  V(b).topLine += 1;
  clampTop(b);
}
H(ScrollScreenDown) { V(b).topLine = vmax(1, V(b).topLine - 1); }
H(ScrollPageBack) { V(b).topLine = vmax(1, V(b).topLine - (V(b).windowLines - 1)); }
H(ScrollPageForward) {
  V(b).topLine += V(b).windowLines;
  clampTop(b);
}

H(LeftOfLine) {
  beginMotion(b);
  V(b).cursorColumn = 1;
}

H(RightOfLine) {
  beginMotion(b);
  V(b).cursorColumn = static_cast<uint16_t>(rightOfLineColumn(b, V(b).cursorLine));
}

H(TopOfScreen) {
  beginMotion(b);
  moveVertical(b, V(b).topLine);
}

H(BottomOfScreen) {
  beginMotion(b);
  moveVertical(b, vmax(1, V(b).topLine + V(b).windowLines - 2));
}

H(HomeCursor) {
  beginMotion(b);
  moveVertical(b, 1);
  V(b).cursorColumn = 1;
}

H(EndCursor) {
  beginMotion(b);
  moveVertical(b, vmax(1, b.text.lineCount()));
  V(b).cursorColumn = static_cast<uint16_t>(rightOfLineColumn(b, V(b).cursorLine));
}

H(DeleteChar) {
  EkView& v = V(b);
  LineRec* r = b.text.fetch(v.cursorLine);
  if (!r) return;
  if (lineProtected(b, v.cursorLine)) {
    STATUS(kProtectedStatus);
    return;
  }
  bool inTab, beyond;
  int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
  if (off >= r->len) {
    if (v.cursorLine >= b.text.lineCount()) return;
    // A join changes both lines, so the next one must be unprotected too.
    if (lineProtected(b, v.cursorLine + 1)) {
      STATUS(kProtectedStatus);
      return;
    }
    // Blanks up to the cursor make the next line's text arrive there: on "abc" with the cursor at
    // column 6, 2 blanks are added before the join.
    if (beyond && fillToCursor(b, true) < 0) return;
    joinLines(b, v.cursorLine);
    return;
  }
  deleteText(b, mkPos(off, v.cursorLine), mkPos(off + 1, v.cursorLine));
}

H(BackspaceDelete) {
  EkBufferState& s = b.state;
  EkView& v = V(b);
  int32_t line = v.cursorLine;
  if (v.cursorColumn <= 1) {
    if (line < 2) return;
    // Below the text there is nothing to join, so only the cursor moves up.
    if (line > b.text.lineCount()) {
      v.cursorLine = line - 1;
      v.cursorColumn = static_cast<uint16_t>(endOfLineColumn(b, line - 1));
      return;
    }
    if (lineProtected(b, line) || lineProtected(b, line - 1)) {
      STATUS(kProtectedStatus);
      return;
    }
    // Measured before the join, since afterwards the seam is no longer the end of a line. If the
    // join is refused, the cursor stays.
    int col = endOfLineColumn(b, line - 1);
    if (joinLines(b, line - 1)) {
      v.cursorLine = line - 1;
      v.cursorColumn = static_cast<uint16_t>(col);
    }
    return;
  }
  LineRec* r = b.text.fetch(line);
  if (!r) {
    v.cursorColumn = static_cast<uint16_t>(v.cursorColumn - 1);
    return;
  }
  if (lineProtected(b, line)) {
    STATUS(kProtectedStatus);
    return;
  }
  int k = firstNonBlankIdx(b, r);
  int colNB = displayColumn(T(b), r->text, r->len, k);
  // Outdenting applies when the cursor is on the first non-blank of an indented line, or anywhere
  // on an empty or all-blank line.
  if ((s.modeWord & EK_MODE_AUTO_OUTDENT) && ((k > 0 && v.cursorColumn == colNB) || k == r->len)) {
    // The nearest line above that is indented less than the cursor column decides, with blank
    // lines passed over. From column 9 below lines indented to 9 and, higher up, 5, the target is
    // 5; without a match it is 1.
    int target = 1;
    for (int32_t n = line - 1; n >= 1; --n) {
      LineRec* u = b.text.fetch(n);
      int kk = firstNonBlankIdx(b, u);
      if (kk == u->len) continue;
      int c = displayColumn(T(b), u->text, u->len, kk);
      if (c < v.cursorColumn) {
        target = c;
        break;
      }
    }
    if (reindent(b, line, k, target)) v.cursorColumn = static_cast<uint16_t>(target);
    return;
  }
  int t = v.cursorColumn - 1;
  bool inTab, beyond;
  int off = byteOffset(T(b), r->text, r->len, t, &inTab, &beyond);
  // Behind a tab covering columns 1 to 8, the cursor at 9 goes to column 1. With
  // EK_MODE_THROUGH_TABS it goes only to 8, but the tab is deleted either way.
  if (inTab && !(s.modeWord & EK_MODE_THROUGH_TABS)) t = displayColumn(T(b), r->text, r->len, off);
  v.cursorColumn = static_cast<uint16_t>(t);
  // Past the end of the line only the cursor moves.
  if (!beyond && off < r->len) deleteText(b, mkPos(off, line), mkPos(off + 1, line));
}

H(SwapPrevPos) {
  beginMotion(b);
  EkPos prev = b.text.positions.get(1);
  EkPos cur = cursorText(b);
  b.text.positions.set(1, cur);
  if (prev.line > 0) {
    EkPos d = toDisplay(b, prev);
    moveVertical(b, d.line);
    V(b).cursorColumn = d.column;
  }
}

H(MoveToMark) {
  int16_t m = rd<int16_t>(cmd, 2);
  if (m < 0 || m >= EK_MARK_COUNT || !b.state.marks[m]) {
    STATUS(1);
    return;
  }
  EkPos p = b.text.positions.get(b.state.marks[m]);
  if (p.line == 0) {
    STATUS(1);
    return;
  }
  beginMotion(b);
  EkPos d = toDisplay(b, p);
  moveVertical(b, d.line);
  V(b).cursorColumn = d.column;
}

H(SetMark) {
  int16_t m = rd<int16_t>(cmd, 2);
  if (m < 0 || m >= EK_MARK_COUNT || V(b).cursorLine > b.text.lineCount()) return;
  EkPos p = cursorText(b);
  // An existing mark keeps its id and only its position changes, so ids handed out by GetMarkId
  // stay usable.
  if (b.state.marks[m])
    b.text.positions.set(b.state.marks[m], p);
  else
    b.state.marks[m] = b.text.positions.add(b.pool, p);
}

H(InsertChar) { STATUS(typeChar(b, static_cast<uint8_t>(rd<uint16_t>(cmd, 2)), false)); }

H(InsertText) {
  if (lineProtected(b, V(b).cursorLine)) {
    STATUS(kProtectedStatus);
    return;
  }
  STATUS(insertText(b, rdPtr<const char>(cmd, 2)));
}

H(GetLineCount) {
  int32_t n = b.text.lineCount();
  LineRec* r = b.text.fetch(1);
  // One empty line without a terminator counts as an empty buffer. The record is looked at only
  // when there is exactly one line.
  if (n == 1 && r->len == 0 && kindOf(r) == EK_TERM_NONE) n = 0;
  if (int32_t* out = rdPtr<int32_t>(cmd, 2)) *out = n;
}

// Brings the cursor into the window, while FixScreenPos moves the window to the cursor. The inner
// vmax keeps the line range from turning around in a very small window.
H(FixCursorPos) {
  EkView& v = V(b);
  int cw = vmax(1, v.windowColumns - 2);
  v.cursorColumn = static_cast<uint16_t>(vclamp<int>(v.cursorColumn, v.leftColumn, v.leftColumn + cw));
  v.cursorLine = vclamp(v.cursorLine, v.topLine, vmax(v.topLine, v.topLine + v.windowLines - 2));
}

H(FixScreenPos) {
  EkView& v = V(b);
  if (v.cursorColumn < v.leftColumn)
    v.leftColumn = v.cursorColumn;
  else if (v.windowColumns > 1 && v.cursorColumn >= v.leftColumn + v.windowColumns - 1)
    v.leftColumn = static_cast<uint16_t>(vmax(1, v.cursorColumn - (v.windowColumns - 2)));
  if (v.cursorLine < v.topLine)
    v.topLine = v.cursorLine;
  else if (v.windowLines > 1 && v.cursorLine > v.topLine + v.windowLines - 2)
    v.topLine = vmax(1, v.cursorLine - (v.windowLines - 2));
  clampTop(b);
}

H(CenterFixScreenPos) {
  EkView& v = V(b);
  if (v.cursorLine < v.topLine || v.cursorLine >= v.topLine + v.windowLines - 1)
    v.topLine = vmax(1, v.cursorLine - (v.windowLines - 1) / 2);
  if (v.cursorColumn < v.leftColumn || v.cursorColumn >= v.leftColumn + v.windowColumns - 1) {
    // The window returns to column 1 if the cursor fits there; otherwise the cursor is placed
    // about three quarters across. With windowColumns 81 and the cursor at 200, leftColumn becomes
    // 140.
    v.leftColumn = 1;
    if (v.cursorColumn >= v.windowColumns - 1)
      v.leftColumn = static_cast<uint16_t>(vmax(1, v.cursorColumn - 3 * (v.windowColumns - 1) / 4));
  }
  clampTop(b);
}

int smartDistance(Buffer& b, bool smart, bool forward) {
  EkView& v = V(b);
  int a = v.cursorColumn;
  // Distances to the right are positive and to the left negative; at column 1 there is no way
  // left, so 0.
  int def = forward ? nextTabStop(T(b), a) - a : (a < 2 ? 0 : prevTabStop(T(b), a) - a);
  if (!smart) return def;
  for (int32_t n = vmin(v.cursorLine - 1, b.text.lineCount()); n >= 1; --n) {
    LineRec* r = b.text.fetch(n);
    // Lines that end at or before the cursor column offer nothing to align with. The first line
    // above that reaches further decides alone.
    if (lineWidth(T(b), r->text, r->len) + 1 <= a) continue;
    bool inTab, beyond;
    int off = byteOffset(T(b), r->text, r->len, a, &inTab, &beyond);
    int i = off;
    // Forwards, the rest of a word and the blanks after it are skipped: above "foo bar", column 1
    // leads to column 5, a distance of 4. Backwards, blanks and then a word are skipped, so column
    // 5 leads to 1, a distance of -4.
    if (forward) {
      while (i < r->len && !isBlank(b, r->text[i])) ++i;
      while (i < r->len && isBlank(b, r->text[i])) ++i;
    } else {
      while (i > 0 && isBlank(b, r->text[i - 1])) --i;
      while (i > 0 && !isBlank(b, r->text[i - 1])) --i;
    }
    int c = displayColumn(T(b), r->text, r->len, i);
    if (forward ? c > a : c < a) return c - a;
    return def;
  }
  // Without a long enough line above, a smart tab forwards does nothing, while backwards the
  // ordinary tab stop is used.
  return forward ? 0 : def;
}

H(SmartTab) {
  EkView& v = V(b);
  if (lineProtected(b, v.cursorLine)) {
    STATUS(kProtectedStatus);
    return;
  }
  // The distance is taken first, because appending lines and filling up to the cursor change the
  // text.
  int d = smartDistance(b, true, true);
  if (d <= 0) return;
  ensureLine(b);
  int off = fillToCursor(b, false);
  if (off < 0) return;
  if (fillChars(b, mkPos(off, v.cursorLine), ' ', d)) v.cursorColumn = static_cast<uint16_t>(v.cursorColumn + d);
}

H(TabDistance) {
  int d = smartDistance(b, rd<uint8_t>(cmd, 2) != 0, rd<uint8_t>(cmd, 3) != 0);
  if (int16_t* out = rdPtr<int16_t>(cmd, 4)) *out = static_cast<int16_t>(d);
}

H(TabMove) {
  int d = smartDistance(b, rd<uint8_t>(cmd, 2) != 0, rd<uint8_t>(cmd, 3) != 0);
  int c = V(b).cursorColumn + d;
  // A target outside the range is ignored rather than cut to the nearest valid column.
  if (d && c >= 1 && c <= EK_MAX_LINE) {
    beginMotion(b);
    V(b).cursorColumn = static_cast<uint16_t>(c);
  }
}

void switched(Buffer& b, bool right) {
  EkView& v = V(b);
  beginMotion(b);
  LineRec* r = b.text.fetch(v.cursorLine);
  int c = right ? vmin(EK_MAX_COLUMN, v.cursorColumn + 1) : vmax(1, v.cursorColumn - 1);
  if (r && !(b.state.modeWord & EK_MODE_THROUGH_TABS)) {
    bool inTab, beyond;
    int off = byteOffset(T(b), r->text, r->len, c, &inTab, &beyond);
    // A tab is crossed in one step. If it covers columns 1 to 8, right from 1 gives 2, which is
    // inside, so the cursor goes to 9; left from 9 gives 8 and then 1.
    if (inTab) c = right ? displayColumn(T(b), r->text, r->len, off + 1) : displayColumn(T(b), r->text, r->len, off);
  }
  v.cursorColumn = static_cast<uint16_t>(c);
}

H(CursorSwitchedRight) { switched(b, true); }
H(CursorSwitchedLeft) { switched(b, false); }

H(PageUp) {
  EkView& v = V(b);
  beginMotion(b);
  if (v.cursorLine <= 1) return;
  int32_t step = vmax(1, v.windowLines - 2);
  if (v.topLine <= 1) {
    moveVertical(b, 1);
    return;
  }
  int32_t nt = vmax(1, v.topLine - step);
  int32_t moved = v.topLine - nt;
  v.topLine = nt;
  moveVertical(b, vmax(1, v.cursorLine - moved));
}

H(PageDown) {
  EkView& v = V(b);
  beginMotion(b);
  int32_t step = vmax(1, v.windowLines - 2);
  int32_t last = vmax(1, b.text.lineCount());
  v.topLine = vmin(v.topLine + step, last);
  int32_t maxLine = last;
  if ((b.state.modeWord & EK_MODE_BEYOND_EOF) && v.windowLines > 2) maxLine = last + v.windowLines - 2;
  moveVertical(b, vmin(v.cursorLine + step, maxLine));
}

H(UndoStep) {
  EkBufferState& s = b.state;
  if (!b.undo.recording) return;
  // A cleared modified bit shows that the buffer was saved; this must be noticed before the replay
  // changes the state word.
  b.noticeSave();
  uint32_t saved = s.modeWord;
  // The replay must reproduce the recorded text exactly, so trimming, optimal filling and the
  // dropping of blocks are held off. Grouping is still taken from the caller's modes.
  s.modeWord = (s.modeWord | EK_MODE_KEEP_TRAILING | EK_MODE_PERSISTENT_BLOCKS) & ~EK_MODE_OPTIMAL_FILL;
  // Asked before the replay, which can use up the last record. Steps inside an open group do not
  // change the group count.
  bool had = b.undo.canUndo();
  try {
    b.undo.replay(0, saved & EK_MODE_GROUP_UNDO);
  } catch (...) {
    s.modeWord = (saved & ~EK_MODE_BLOCK_HIDDEN) | (s.modeWord & EK_MODE_BLOCK_HIDDEN);
    throw;
  }
  if (had && !s.inUndoGroup && s.undoGroups > 0) s.undoGroups--;
  s.modeWord = (saved & ~EK_MODE_BLOCK_HIDDEN) | (s.modeWord & EK_MODE_BLOCK_HIDDEN);
}

H(RedoStep) {
  EkBufferState& s = b.state;
  if (!b.undo.recording) return;
  b.noticeSave();
  uint32_t saved = s.modeWord;
  s.modeWord = (s.modeWord | EK_MODE_KEEP_TRAILING | EK_MODE_PERSISTENT_BLOCKS) & ~EK_MODE_OPTIMAL_FILL;
  bool had = b.undo.canRedo();
  try {
    b.undo.replay(1, saved & EK_MODE_GROUP_UNDO);
  } catch (...) {
    s.modeWord = (saved & ~EK_MODE_BLOCK_HIDDEN) | (s.modeWord & EK_MODE_BLOCK_HIDDEN);
    throw;
  }
  if (had && !s.inUndoGroup) s.undoGroups++;
  s.modeWord = (saved & ~EK_MODE_BLOCK_HIDDEN) | (s.modeWord & EK_MODE_BLOCK_HIDDEN);
}

H(LockBuffer) {
  if (EkTextCursor* tc = rdPtr<EkTextCursor>(cmd, 2)) *tc = EkTextCursor{0, 0, 1, 0};
  // Locks are counted and may nest. While the count is above 0, cleanupLine does not edit and
  // CommitEnd does not merge blocks.
  b.state.readOnly++;
  b.notify(EK_CHANGE_LOCKED);
}

H(UnlockBuffer) {
  if (b.state.readOnly) b.state.readOnly--;
  b.notify(EK_CHANGE_UNLOCKED);
}

H(MoveCursorTo) {
  beginMotion(b);
  // The column is limited on both sides, but the line may lie below the text; typing there appends
  // the missing lines.
  moveVertical(b, rd<int32_t>(cmd, 4));
  V(b).cursorColumn = static_cast<uint16_t>(vclamp<int>(rd<int16_t>(cmd, 2), 1, EK_MAX_COLUMN));
}

H(GetOriginalLines) {
  int32_t first = rd<int32_t>(cmd, 2);
  uint32_t count = rd<uint32_t>(cmd, 6);
  int32_t* out = rdPtr<int32_t>(cmd, 10);
  if (!out) return;
  // The caller's array must have room for count values.
  for (uint32_t i = 0; i < count; ++i) out[i] = b.text.original(first + static_cast<int32_t>(i));
}

H(SetOriginalLines) {
  int32_t first = rd<int32_t>(cmd, 2);
  uint32_t count = rd<uint32_t>(cmd, 6);
  const int32_t* in = rdPtr<const int32_t>(cmd, 10);
  if (!in) return;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t n = first + static_cast<int32_t>(i);
    // Lines outside the text are skipped, while the index runs on, so each value still belongs to
    // line first + i.
    if (n >= 1 && n <= b.text.lineCount()) b.text.setOriginal(n, in[i]);
  }
}

H(GetTracking) {
  if (uint8_t* out = rdPtr<uint8_t>(cmd, 2)) *out = b.text.tracking() ? 1 : 0;
}

H(GetTabStops) {
  // Hands out the table in use, not a copy; the pointer holds only until SetTabStops replaces the
  // table.
  if (EkTabStops** out = rdPtr<EkTabStops*>(cmd, 2)) *out = b.state.tabStops;
}

// A table has a 4-byte head and 2 bytes per stop, with room for at least one: count 0 gives 6 and
// count 3 gives 10. Allocation and release both use this size, which keeps the pool's counters
// right.
size_t tabStopsSize(int count) { return 4 + 2 * static_cast<size_t>(vmax(count, 1)); }

H(SetTabStops) {
  const EkTabStops* in = rdPtr<const EkTabStops>(cmd, 2);
  if (!in || in->count < 0) return;
  size_t n = tabStopsSize(in->count);
  // The new table is allocated before the old one is released, so that a failed allocation leaves
  // the old stops in force.
  EkTabStops* t = static_cast<EkTabStops*>(b.pool.allocZero(n));
  // Only the stops present are read from the caller; with count 0 the spare entry stays zero.
  std::memcpy(t, in, 4 + 2 * static_cast<size_t>(in->count));
  if (t->width <= 0) t->width = 8;
  b.pool.release(b.state.tabStops, tabStopsSize(b.state.tabStops->count));
  b.state.tabStops = t;
  b.markAll();
}

H(CursorLineToWindowTop) {
  EkView& v = V(b);
  v.topLine = vclamp(v.cursorLine, 1, vmax(1, b.text.lineCount()));
}

H(CursorLineToWindowBottom) {
  EkView& v = V(b);
  v.topLine = vmax(1, v.cursorLine - v.windowLines + 2);
}

H(GetUndoLimit) {
  if (uint32_t* out = rdPtr<uint32_t>(cmd, 2)) *out = b.state.undoLimit;
}

H(SetUndoLimit) { b.undo.setLimit(rd<uint32_t>(cmd, 2)); }

H(GetMemoryUse) {
  // The Buffer object itself is added to the pool's figures as one more block.
  if (uint64_t* bytes = rdPtr<uint64_t>(cmd, 2)) *bytes = b.pool.bytes + sizeof(Buffer);
  if (uint32_t* cnt = rdPtr<uint32_t>(cmd, 10)) *cnt = b.pool.count + 1;
}

H(BeginTyping) { b.undo.beginTyping(); }

H(WatchLines) {
  Watch w{};
  w.deletedValue = rd<uint32_t>(cmd, 2);
  w.opt1 = rd<uint8_t>(cmd, 6);
  w.opt2 = rd<uint8_t>(cmd, 7);
  w.elemSize = rd<int16_t>(cmd, 8);
  w.array = rdPtr<void>(cmd, 10);
  w.callback = rd<EkWatchProc>(cmd, 18);
  w.context = rdPtr<void>(cmd, 26);
  // Each element must have room for an EkPos. The array is registered by address, so it must stay
  // in place until UnwatchLines gets the same address.
  if (!w.array || w.elemSize < static_cast<int16_t>(sizeof(EkPos))) return;
  b.text.positions.addWatch(b.pool, w);
}

H(UnwatchLines) { b.text.positions.removeWatch(b.pool, rdPtr<void>(cmd, 2)); }

H(MoveToTextPos) {
  EkPos p = rd<EkPos>(cmd, 2);
  beginMotion(b);
  EkPos d = toDisplay(b, p);
  moveVertical(b, vmax(1, d.line));
  V(b).cursorColumn = vclamp<uint16_t>(d.column, 1, EK_MAX_COLUMN);
}

H(LeftOfScreen) {
  beginMotion(b);
  V(b).cursorColumn = vmax<uint16_t>(1, V(b).leftColumn);
}

H(RightOfScreen) {
  beginMotion(b);
  V(b).cursorColumn = static_cast<uint16_t>(vclamp(V(b).leftColumn + V(b).windowColumns - 1, 1, EK_MAX_COLUMN));
}

H(CenterLineInWindow) { V(b).topLine = vmax(1, V(b).cursorLine - V(b).windowLines / 2); }

// Classes of SkipClass: 0 word, 1 non-word, 2 blank, 3 non-blank, 4 delimiter, 5 non-delimiter.
bool inClass(Buffer& b, int cls, uint8_t c) {
  switch (cls) {
    case 0: return b.kernel->IsWordChar(c);
    case 1: return !b.kernel->IsWordChar(c);
    case 2: return b.kernel->IsBlank(c);
    case 3: return !b.kernel->IsBlank(c);
    case 4: return b.kernel->IsDelimiter(c);
    case 5: return !b.kernel->IsDelimiter(c);
  }
  // An unknown class contains no character, so SkipClass skips nothing.
  return false;
}

H(SkipClass) {
  uint8_t k = rd<uint8_t>(cmd, 2);
  // The low four bits select the class, 0x10 means rightwards and 0x20 allows crossing a line end:
  // 0x31 skips non-word characters to the right across lines.
  bool right = k & 0x10, stream = k & 0x20;
  int cls = k & 0x0F;
  EkView& v = V(b);
  beginMotion(b);
  int32_t count = b.text.lineCount();
  if (v.cursorLine > count) {
    if (right) return;
    v.cursorLine = count;
    v.cursorColumn = static_cast<uint16_t>(endOfLineColumn(b, count));
  }
  LineRec* r = b.text.fetch(v.cursorLine);
  int off = vmin<int>(byteOffset(T(b), r->text, r->len, v.cursorColumn, nullptr, nullptr), r->len);
  if (right) {
    // A line is crossed only when the cursor starts at its end, and at most once. A word ends at
    // the line break, so class 0 stops right after crossing, while other classes go on skipping in
    // the new line.
    if (off >= r->len && stream && v.cursorLine < count) {
      moveVertical(b, v.cursorLine + 1);
      r = b.text.fetch(v.cursorLine);
      off = 0;
      if (cls == 0) {
        v.cursorColumn = 1;
        return;
      }
    }
    while (off < r->len && inClass(b, cls, static_cast<uint8_t>(r->text[off]))) ++off;
  } else {
    if (off == 0 && stream && v.cursorLine > 1) {
      moveVertical(b, v.cursorLine - 1);
      r = b.text.fetch(v.cursorLine);
      off = r->len;
      if (cls == 0) {
        v.cursorColumn = static_cast<uint16_t>(endOfLineColumn(b, v.cursorLine));
        return;
      }
    }
    while (off > 0 && inClass(b, cls, static_cast<uint8_t>(r->text[off - 1]))) --off;
  }
  v.cursorColumn = static_cast<uint16_t>(displayColumn(T(b), r->text, r->len, off));
}

H(GetPosition) {
  if (EkPos* out = rdPtr<EkPos>(cmd, 6)) *out = b.text.positions.get(rd<uint32_t>(cmd, 2));
}

H(SetPosition) { b.text.positions.set(rd<uint32_t>(cmd, 2), rd<EkPos>(cmd, 6)); }

H(FirstNonBlank) {
  beginMotion(b);
  V(b).cursorColumn = static_cast<uint16_t>(firstNonBlankColumn(b, V(b).cursorLine));
}

H(PushUndoCallback) {
  // When nothing is recorded, append answers null and the callback is dropped without notice.
  if (auto* u = reinterpret_cast<URCallback*>(b.undo.append(UK_Callback, sizeof(URCallback)))) {
    u->cb = rd<EkUndoProc>(cmd, 2);
    u->ctx = rdPtr<void>(cmd, 10);
  }
}

H(GetLineText) {
  uint16_t col = rd<uint16_t>(cmd, 2);
  int32_t line = rd<int32_t>(cmd, 4);
  int16_t cap = rd<int16_t>(cmd, 8);
  char* out = rdPtr<char>(cmd, 10);
  LineRec* r = b.text.fetch(line);
  if (!r || !out || cap <= 0) return;
  int off = byteOffset(T(b), r->text, r->len, vmax<int>(1, col), nullptr, nullptr);
  // cap includes the closing zero: cap 4 on "abcdef" from column 1 gives "abc". A column past the
  // end gives an empty string.
  int n = vmin<int>(r->len - off, cap - 1);
  if (n > 0) std::memcpy(out, r->text + off, static_cast<size_t>(n));
  out[vmax(0, n)] = 0;
}

H(GetLineFlags) {
  LineRec* r = b.text.fetch(rd<int32_t>(cmd, 2));
  if (uint16_t* out = rdPtr<uint16_t>(cmd, 6)) *out = r ? attrsOf(r) : 0;
}

H(PutLineFlags) {
  int32_t n = rd<int32_t>(cmd, 2);
  if (n < 1 || n > b.text.lineCount()) return;
  // Attributes have 13 bits, since the lowest 3 bits of kindAttr hold the terminator kind.
  b.text.setAttrs(n, rd<uint16_t>(cmd, 6) & 0x1FFF);
  b.markLine(n);
}

H(GetMarkId) {
  uint8_t m = rd<uint8_t>(cmd, 2);
  if (uint32_t* out = rdPtr<uint32_t>(cmd, 3)) *out = m < EK_MARK_COUNT ? b.state.marks[m] : 0;
}

H(GetBlockKind) {
  if (uint8_t* out = rdPtr<uint8_t>(cmd, 2)) *out = b.state.blockKind;
}

H(GetHighlighter) {
  if (uint8_t* out = rdPtr<uint8_t>(cmd, 2)) *out = b.state.highlighterId;
}

H(GetCursorState) {
  EkView& v = V(b);
  uint8_t st = 2;
  if (LineRec* r = b.text.fetch(v.cursorLine)) {
    bool inTab, beyond;
    int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
    // The end of a line with a terminator counts as a real place (0), the end of one without as
    // past the text (2), like a missing line.
    if (inTab)
      st = 1;
    else if (beyond || (off >= r->len && (kindOf(r) == EK_TERM_NONE)))
      st = 2;
    else
      st = 0;
  }
  if (uint8_t* out = rdPtr<uint8_t>(cmd, 2)) *out = st;
}

H(GetLineLength) {
  LineRec* r = b.text.fetch(rd<int32_t>(cmd, 2));
  if (int16_t* out = rdPtr<int16_t>(cmd, 6)) *out = r ? r->len : 0;
}

H(MatchCursor) {
  EkBufferState& s = b.state;
  if (!s.matchShown) return;
  EkPos p = rd<uint8_t>(cmd, 2) ? s.matchBlock.begin : s.matchBlock.end;
  if (p.line <= 0) return;
  moveVertical(b, p.line);
  // The match column goes to the cursor as it stands, without toDisplay.
  V(b).cursorColumn = vmax<uint16_t>(1, p.column);
}

H(ClearMatch) {
  EkBufferState& s = b.state;
  if (!s.matchShown) return;
  // The shown match is recorded before the flag is cleared, while its values are still current.
  if (auto* u = reinterpret_cast<URMatch*>(b.undo.append(UK_Match, sizeof(URMatch)))) {
    u->shown = s.matchShown;
    u->block = s.matchBlock;
  }
  s.matchShown = 0;
  b.markAll();
}

H(Test) {
  int v = evalTest(b, rd<uint8_t>(cmd, 2));
  // The result is compared as a signed 16-bit number, so a caller can also ask for -1, the answer
  // for an unknown test.
  if (uint8_t* out = rdPtr<uint8_t>(cmd, 5)) *out = static_cast<int16_t>(v) == rd<int16_t>(cmd, 3) ? 1 : 0;
}

H(MoveToRightMargin) {
  beginMotion(b);
  V(b).cursorColumn = vclamp<uint16_t>(b.state.rightMargin, 1, EK_MAX_COLUMN);
}

H(SetUndoClass) {
  b.state.groupingOverride = 1;
  b.state.groupingClass = rd<uint8_t>(cmd, 2);
}

H(ConvertPos) {
  uint8_t dir = rd<uint8_t>(cmd, 2);
  EkPos p = rd<EkPos>(cmd, 3);
  EkPos* out = rdPtr<EkPos>(cmd, 9);
  if (!out) return;
  *out = dir ? toText(b, p) : toDisplay(b, p);
}

#undef H
#undef STATUS

}  // namespace

int evalTest(Buffer& b, int test) {
  EkBufferState& s = b.state;
  EkView& v = V(b);
  LineRec* r = b.text.fetch(v.cursorLine);
  int eol = r ? endOfLineColumn(b, v.cursorLine) : 1;
  switch (test) {
    case 0: return v.cursorColumn == 1;
    case 1: return r ? v.cursorColumn == eol : v.cursorColumn == 1;
    case 2: return v.cursorLine == v.topLine;
    case 3: return v.cursorLine == v.topLine + v.windowLines - 2;
    case 4: return (s.modeWord & EK_MODE_AUTO_INDENT) != 0;
    case 5: return (s.modeWord & EK_MODE_AUTO_OUTDENT) != 0;
    case 6: return (s.modeWord & EK_MODE_INSERT) == 0;
    case 7: {
      if (!r) return -1;
      bool inTab, beyond;
      int off = byteOffset(T(b), r->text, r->len, v.cursorColumn, &inTab, &beyond);
      return off < r->len ? static_cast<uint8_t>(r->text[off]) : 0;
    }
    case 8: return blockValid(b);
    case 9: return s.blockKind;
    case 10: return !r || r->len == 0;
    case 11: {
      EkPos a = b.text.positions.get(4), e = b.text.positions.get(5);
      return a.line > 0 && e.line > 0 && before(a, e);
    }
    case 12: return r ? v.cursorColumn > eol : -1;
    case 13: return v.cursorLine > b.text.lineCount();
    case 14: {
      if (!blockValid(b)) return 0;
      EkBlockValue bv = readBlock(b);
      // A column block is a rectangle, so line and column are tested separately against the
      // display cursor. Other kinds are tested in text order, with the end included.
      if (s.blockKind == 2)
        return v.cursorLine >= bv.begin.line && v.cursorLine <= bv.end.line && v.cursorColumn >= bv.begin.column &&
               v.cursorColumn <= bv.end.column;
      EkPos c = cursorText(b);
      return !before(c, bv.begin) && !before(bv.end, c);
    }
    case 15: return v.cursorColumn > s.rightMargin;
    case 16: {
      if (blockValid(b)) return 1;
      EkBlockValue bv = readBlock(b);
      // Unlike case 8, this also accepts an empty block, whose begin and end coincide, provided it
      // is not hidden.
      return !(s.modeWord & EK_MODE_BLOCK_HIDDEN) && s.blockKind == 3 && bv.begin.line > 0 && samePos(bv.begin, bv.end);
    }
  }
  return -1;
}

// For the block commands.
bool lineIsProtected(Buffer& b, int32_t n) { return lineProtected(b, n); }
bool reindentLine(Buffer& b, int32_t n, int k, int c) { return reindent(b, n, k, c); }
int firstNonBlankOffset(Buffer& b, LineRec* r) { return firstNonBlankIdx(b, r); }

// Each entry is stored at its operation number, so the table must reach up to the highest one used
// here. Other entries are left alone for their own registration.
void registerCoreCommands(Handler* t) {
#define R(name) t[EK_OP_##name] = h_##name
  R(CommitEnd);
  R(BeginUndoGroup);
  R(EndUndoGroup);
  R(StartTracking);
  R(CompactStore);
  R(ClearBuffer);
  R(GotoOriginalLine);
  R(QueryOriginalLine);
  R(CursorRight);
  R(CursorLeft);
  R(CursorCharRight);
  R(CursorCharLeft);
  R(CursorUp);
  R(CursorDown);
  R(ScrollScreenUp);
  R(ScrollScreenDown);
  R(ScrollPageBack);
  R(ScrollPageForward);
  R(LeftOfLine);
  R(RightOfLine);
  R(TopOfScreen);
  R(BottomOfScreen);
  R(HomeCursor);
  R(EndCursor);
  R(DeleteChar);
  R(BackspaceDelete);
  R(SwapPrevPos);
  R(MoveToMark);
  R(SetMark);
  R(InsertChar);
  R(GetLineCount);
  R(FixCursorPos);
  R(FixScreenPos);
  R(CenterFixScreenPos);
  R(InsertText);
  R(SmartTab);
  R(CursorSwitchedRight);
  R(CursorSwitchedLeft);
  R(PageUp);
  R(PageDown);
  R(GetHighlighter);
  R(UndoStep);
  R(RedoStep);
  R(LockBuffer);
  R(UnlockBuffer);
  R(MoveCursorTo);
  R(GetOriginalLines);
  R(SetOriginalLines);
  R(GetTracking);
  R(GetTabStops);
  R(SetTabStops);
  R(CursorLineToWindowTop);
  R(CursorLineToWindowBottom);
  R(GetUndoLimit);
  R(SetUndoLimit);
  R(GetMemoryUse);
  R(BeginTyping);
  R(WatchLines);
  R(UnwatchLines);
  R(MoveToTextPos);
  R(LeftOfScreen);
  R(RightOfScreen);
  R(CenterLineInWindow);
  R(SkipClass);
  R(GetPosition);
  R(SetPosition);
  R(FirstNonBlank);
  R(PushUndoCallback);
  // Written out because the operation has no handler of its own and shares the one of InsertText.
  t[EK_OP_InsertLiteral] = h_InsertText;
  R(GetLineText);
  R(GetBlockKind);
  R(GetLineFlags);
  R(PutLineFlags);
  R(GetMarkId);
  R(StopTracking);
  R(GetCursorState);
  R(GetLineLength);
  R(MatchCursor);
  R(ClearMatch);
  R(Test);
  R(MoveToRightMargin);
  R(SetUndoClass);
  R(TabDistance);
  R(TabMove);
  R(ConvertPos);
#undef R
}

}  // namespace ek
