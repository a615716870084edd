// Block basics: reading, validity and dropping the block on motion.
#include "Edit.h"

namespace ek {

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
  if (v.begin.line <= 0 || v.end.line <= 0) return false;
  switch (b.state.blockKind) {
    case 2:
      return v.end.line >= v.begin.line && v.end.column >= v.begin.column;
    case 3:
      return before(v.begin, v.end);
    default:
      return !before(v.end, v.begin);
  }
}

bool blockValid(Buffer& b) {
  EkBufferState& s = b.state;
  if (s.modeWord & EK_MODE_BLOCK_HIDDEN) return false;
  if (!blockWellFormed(b)) return false;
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
