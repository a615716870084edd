// Display lines (kernel entries 4 and 5) and the repaint commands.
#include <algorithm>

#include "Edit.h"

namespace ek {

namespace {

// Gives columns [l, h) of the runs mark m, splitting runs at the edges.
bool overlay(EkDisplayLine* d, int l, int h, uint8_t m) {
  // Clamping keeps every split point inside 1..EK_MAX_LINE. A range that is empty after clamping
  // counts as success and leaves the runs alone.
  l = vmax(l, 1);
  h = vmin(h, EK_MAX_LINE + 1);
  if (l >= h) return true;
  EkAttrRun* runs = d->runs;
  int count = d->runCount;
  // Works on the local count; d->runCount is written only at the end. A false return can therefore
  // leave runs shifted under the old count, which is why the caller sets runCount to 0 on failure.
  auto insertAt = [&](int i, EkAttrRun r) {
    if (count >= d->runCapacity) return false;
    std::memmove(runs + i + 1, runs + i, sizeof(EkAttrRun) * static_cast<size_t>(count - i));
    runs[i] = r;
    ++count;
    return true;
  };
  // A run stores only its inclusive last column, and its start follows from the run before.
  // Marking [5, 9) in a single full-width run gives three: up to 4 with the old mark, up to 8 with
  // m, and the rest with the old mark.
  int i = 0, start = 1;
  while (i < count && runs[i].lastColumn < l) {
    start = runs[i].lastColumn + 1;
    ++i;
  }
  if (i == count) return true;
  if (start < l) {
    EkAttrRun front = runs[i];
    front.lastColumn = static_cast<uint16_t>(l - 1);
    if (!insertAt(i, front)) return false;
    ++i;
  }
  for (; i < count; ++i) {
    if (runs[i].lastColumn > h - 1) {
      EkAttrRun head = runs[i];
      head.lastColumn = static_cast<uint16_t>(h - 1);
      head.mark = m;
      if (!insertAt(i, head)) return false;
      break;
    }
    runs[i].mark = m;
    // Stopping on an exact match matters: the next run would otherwise get a head ending at h - 1
    // too, which is a run of no columns.
    if (runs[i].lastColumn == h - 1) break;
  }
  d->runCount = static_cast<int16_t>(count);
  return true;
}

// Overlays a range from (bc, bl) to (ec, el) on line n; `inclusive` for column blocks.
bool overlayRange(EkDisplayLine* d, int32_t n, EkPos beg, EkPos end, bool column, uint8_t m) {
  // The end column of a column block is itself marked, hence the + 1. In the other branch the end
  // column is already exclusive.
  if (column) return overlay(d, beg.column, end.column + 1, m);
  int l = n == beg.line ? beg.column : 1;
  int h = n == end.line ? end.column : EK_MAX_LINE + 1;
  return overlay(d, l, h, m);
}

}  // namespace

// Fills the block fields of d that entryGetDisplayLine later reads for each line. A hidden or
// invalid block still returns 1, with blockShown 0 and the block ends left unset.
uint8_t entryQueryBlock(uint8_t tag, EkDisplayLine* d, EkView* view) {
  if (!d || !view || !view->buffer) return 0;
  try {
    Buffer& b = *Buffer::of(view->buffer);
    EkBufferState& s = b.state;
    s.currentView = view;
    d->blockShown = (s.modeWord & EK_MODE_BLOCK_HIDDEN) ? 0 : 1;
    d->tag = tag;
    d->highlighterId = s.highlighterId;
    if (!d->blockShown) return 1;
    if (!blockValid(b)) {
      d->blockShown = 0;
      return 1;
    }
    EkBlockValue v = readBlock(b);
    if (s.blockKind != 2) {
      normaliseStream(b, v.begin, v.end);
      v.begin = toDisplay(b, v.begin);
      v.end = toDisplay(b, v.end);
    }
    d->blockBegin = v.begin;
    d->blockEnd = v.end;
    return 1;
  } catch (...) {
    return 0;
  }
}

// Expects blockShown and, if that is set, the block ends in d to be filled in already. A line that
// does not exist is still a success: empty text, originalLine 0 and one default run.
uint8_t entryGetDisplayLine(EkDisplayLine* d, int32_t n, EkView* view) {
  if (!d || !view || !view->buffer) return 0;
  try {
    Buffer& b = *Buffer::of(view->buffer);
    EkBufferState& s = b.state;
    s.currentView = view;
    if (d->runCapacity < 1 || !d->runs) return 0;
    d->runs[0] = EkAttrRun{0, 14, EK_MAX_LINE};
    d->runCount = 1;
    LineRec* r = b.text.fetch(n);
    if (!r) {
      if (d->text && d->textCapacity > 0) d->text[0] = 0;
      d->cellCount = 0;
      d->length = 0;
      d->lineAttributes = 0;
      d->lineText = nullptr;
      d->originalLine = 0;
      return 1;
    }
    // Set before the capacity test, so a caller refused for a small text buffer can read the
    // length. A line of 80 bytes needs room for 81.
    d->length = r->len;
    d->lineAttributes = attrsOf(r);
    d->lineText = r->text;
    if (!d->text || d->textCapacity < vmin<int>(r->len, EK_MAX_LINE) + 1) return 0;
    if (!colourRuns(b, n, d)) {
      d->runCount = 0;
      return 0;
    }
    r = b.text.fetch(n);
    // A stream block that ends in column 1 of this line covers nothing on it, so the line is left
    // out. A column block covers its last line like the others.
    if (d->blockShown && d->blockBegin.line <= n && n <= d->blockEnd.line &&
        (s.blockKind == 2 || n != d->blockEnd.line || d->blockEnd.column > 1)) {
      if (!overlayRange(d, n, d->blockBegin, d->blockEnd, s.blockKind == 2, 1)) {
        d->runCount = 0;
        return 0;
      }
    }
    // Applied after the block, so where the two overlap mark 2 replaces mark 1.
    if (s.matchShown && s.matchBlock.begin.line <= n && n <= s.matchBlock.end.line &&
        s.matchBlock.begin.column < s.matchBlock.end.column) {
      if (!overlayRange(d, n, s.matchBlock.begin, s.matchBlock.end, false, 2)) {
        d->runCount = 0;
        return 0;
      }
    }
    int cap = d->textCapacity;
    int cells = 0;
    if (!std::memchr(r->text, '\t', static_cast<size_t>(r->len))) {
      cells = vmin<int>(r->len, cap - 1);
      std::memcpy(d->text, r->text, static_cast<size_t>(cells));
    } else {
      int col = 1;
      for (int i = 0; i < r->len && cells < cap - 1; ++i) {
        if (r->text[i] == '\t') {
          // With no explicit stops and width 8, a tab after "ab" starts at column 3 and becomes
          // six blanks, up to column 9. Expanded text that outgrows the buffer is cut at cap - 1,
          // which leaves room for the terminator.
          int next = nextTabStop(s.tabStops, col);
          while (col < next && cells < cap - 1) {
            d->text[cells++] = ' ';
            ++col;
          }
        } else {
          d->text[cells++] = r->text[i];
          ++col;
        }
      }
    }
    d->text[cells] = 0;
    d->cellCount = static_cast<int16_t>(cells);
    d->originalLine = b.text.original(n);
    return 1;
  } catch (...) {
    return 0;
  }
}

namespace {
void h_PaintScreen(Buffer& b, uint8_t*) { b.markAll(); }
void h_RepaintLine(Buffer& b, uint8_t* cmd) { b.markLine(rd<int32_t>(cmd, 2)); }
}  // namespace

void registerDisplayCommands(Handler* t) {
  t[EK_OP_PaintScreen] = h_PaintScreen;
  t[EK_OP_RepaintLine] = h_RepaintLine;
}

}  // namespace ek
