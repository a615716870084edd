// Text exchange: loading, inserting and saving through callbacks, the text
// cursor walks (OffsetToPos, CopyOut) and ReadNextChar.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Edit.h"

namespace ek {

namespace {

const char* const kTerm[8] = {"\r\n", "\r", "\n", "\r\n", "\n\r", "", "", ""};
int termLen(int kind) { return static_cast<int>(std::strlen(kTerm[kind & 7])); }

constexpr int kChunk = 8192;
// Bytes readable past the text handed to RecordWriter: the copy moves at
// least 64 bytes, 16 at a time, and may read (and write) beyond the line.
constexpr int kSlack = 64;

// The first CR or LF in [p, e), or e.
inline const char* findLineEnd(const char* p, const char* e) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  while (e - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (m) return p + __builtin_ctz(static_cast<unsigned>(m));
    p += 16;
  }
#endif
  while (p < e && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Moves n bytes in whole 16-byte steps, at least 64: up to kSlack bytes
// past both ends are read and written.
inline void copyWide(uint8_t* d, const char* s, int n) {
#if defined(__SSE2__)
  // The first 64 bytes always: most lines are shorter, and a fixed copy
  // keeps the branch predictable.
  for (int i = 0; i < 64; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  for (int i = 64; i < n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
#else
  std::memcpy(d, s, static_cast<size_t>(n));
#endif
}

// Writes a record at p (need = recSize(len) bytes; `wide` when the block
// has kSlack bytes beyond it and the text kSlack readable bytes after it).
// What a wide copy puts past the record is overwritten by the next record
// or zeroed when the block is closed.
inline void writeRecord(uint8_t* p, size_t need, const char* text, int len, int kind, bool wide) {
  LineRec* r = reinterpret_cast<LineRec*>(p);
  r->len = static_cast<int16_t>(len);
  r->orig = 0;
  r->kindAttr = static_cast<uint16_t>(kind & 7);
  r->state = 255;
  if (wide) {
    copyWide(p + kRecHeader, text, len);
  } else if (len) {
    std::memcpy(p + kRecHeader, text, static_cast<size_t>(len));
  }
  if (need > kRecHeader + static_cast<size_t>(len)) p[need - 1] = 0;
}

// Writes line records straight into the last block of a store; the store's
// counts and tree are updated once per block, not once per line.
class RecordWriter {
 public:
  explicit RecordWriter(LineStore& s) : s_(s) {}
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;
  ~RecordWriter() { close(); }

  // One line; `text` must have kSlack readable bytes after its `len` bytes.
  void put(const char* text, int len, int kind) {
    size_t need = recSize(len);
    if (static_cast<size_t>(end_ - at_) < need) open(need);
    writeRecord(at_, need, text, len, kind, static_cast<size_t>(end_ - at_) >= need + kSlack);
    at_ += need;
    ++lines_;
  }

  // Every line of [p, e) that is short enough and whose terminator lies
  // wholly before e (a CR or LF that is e's last byte may begin a pair);
  // answers where it stopped. [p, e) must have kSlack readable bytes after it.
  const char* putLines(const char* p, const char* e) {
    // Locals: the record stores could alias the members.
    uint8_t* at = at_;
    uint8_t* end = end_;
    int32_t lines = lines_;
    for (;;) {
      const char* eol = findLineEnd(p, e);
      int len = static_cast<int>(eol - p);
      if (e - eol < 2 || len > EK_MAX_LINE) break;
      // Without branches: the kinds of a file's lines need not follow a pattern.
      int cr = eol[0] == '\r';
      int pair = (eol[0] ^ eol[1]) == ('\r' ^ '\n');
      static constexpr int8_t kKinds[4] = {EK_TERM_LF, EK_TERM_LFCR, EK_TERM_CR, EK_TERM_CRLF};
      int kind = kKinds[cr * 2 + pair];
      const char* next = eol + 1 + pair;
      size_t need = recSize(len);
      if (static_cast<size_t>(end - at) < need) {
        at_ = at;
        lines_ = lines;
        open(need);
        at = at_;
        end = end_;
        lines = 0;
      }
      writeRecord(at, need, p, len, kind, static_cast<size_t>(end - at) >= need + kSlack);
      at += need;
      ++lines;
      p = next;
    }
    at_ = at;
    lines_ = lines;
    return p;
  }

  void close() {
    if (!at_) return;
    s_.appendDone(at_, lines_);
    at_ = end_ = nullptr;
    lines_ = 0;
  }

 private:
  void open(size_t need) {
    close();
    at_ = s_.appendRoom(need, &end_);
  }

  LineStore& s_;
  uint8_t* at_ = nullptr;
  uint8_t* end_ = nullptr;
  int32_t lines_ = 0;
};

// Cuts incoming bytes into lines and appends them to a store. Lines longer
// than the limit are kept whole as several stored lines joined by
// EK_TERM_CONTINUED.
class LineReader {
 public:
  LineReader(EkReadProc cb, void* ctx) : cb_(cb), ctx_(ctx) {}

  // Appends every line to the store; answers false on a read failure.
  // Lines within one chunk are copied from the chunk; only lines that cross
  // a chunk boundary are gathered in `line`.
  bool run(LineStore& store) {
    RecordWriter out(store);
    char line[EK_MAX_LINE + kSlack] = {};
    int len = 0;
    for (;;) {
      if (pos_ == n_ && !fill()) break;
      if (len == 0) {
        pos_ = static_cast<int>(out.putLines(buf_ + pos_, buf_ + n_) - buf_);
        if (pos_ == n_) continue;
      }
      const char* p = buf_ + pos_;
      const char* e = buf_ + n_;
      const char* eol = findLineEnd(p, e);
      // Gather the bytes up to the line end (or the chunk's end).
      while (p < eol) {
        if (len == EK_MAX_LINE) {
          out.put(line, len, EK_TERM_CONTINUED);
          continued = true;
          len = 0;
        }
        int k = vmin<int>(static_cast<int>(eol - p), EK_MAX_LINE - len);
        std::memcpy(line + len, p, static_cast<size_t>(k));
        len += k;
        p += k;
      }
      pos_ = static_cast<int>(p - buf_);
      if (eol == e) continue;  // the line goes on in the next chunk
      int kind = terminator();
      if (kind < 0) kind = lastKind_;
      out.put(line, len, kind);
      len = 0;
    }
    if (len > 0 && line[len - 1] == 26) {
      --len;
      ctrlZ = true;
    }
    out.put(line, len, EK_TERM_NONE);
    out.close();
    return !failed_;
  }

  bool continued = false;
  bool ctrlZ = false;

 private:
  // Reads the terminator at pos_ (a CR or LF) and answers its kind; -1 when
  // it is the last byte of the chunk and the next chunk decided it (the kind
  // is then in lastKind_).
  int terminator() {
    char c = buf_[pos_++];
    int kind = c == '\r' ? EK_TERM_CR : EK_TERM_LF;
    if (pos_ < n_) {
      char d = buf_[pos_];
      if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) {
        ++pos_;
        kind = c == '\r' ? EK_TERM_CRLF : EK_TERM_LFCR;
      }
      return kind;
    }
    if (fill()) {
      char d = buf_[pos_];
      if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) {
        ++pos_;
        kind = c == '\r' ? EK_TERM_CRLF : EK_TERM_LFCR;
      }
    }
    lastKind_ = kind;
    return -1;
  }

  bool fill() {
    if (eof_) return false;
    int32_t r = cb_(kChunk, buf_, ctx_);
    if (r <= 0) {
      eof_ = true;
      if (r < 0) failed_ = true;
      return false;
    }
    n_ = vmin<int32_t>(r, kChunk);
    pos_ = 0;
    return true;
  }
  EkReadProc cb_;
  void* ctx_;
  char buf_[kChunk + kSlack] = {};
  int n_ = 0, pos_ = 0;
  int lastKind_ = EK_TERM_LF;
  bool eof_ = false, failed_ = false;
};

class Writer {
 public:
  Writer(EkWriteProc cb, void* ctx) : cb_(cb), ctx_(ctx) {}
  bool put(const char* p, int n) {
    while (n > 0) {
      if (failed) return false;
      int k = vmin(n, kChunk - used_);
      std::memcpy(buf_ + used_, p, static_cast<size_t>(k));
      used_ += k;
      p += k;
      n -= k;
      if (used_ == kChunk) flush();
    }
    return !failed;
  }
  bool flush() {
    if (used_ && !failed) {
      if (cb_(used_, buf_, ctx_) < 0) failed = true;
    }
    used_ = 0;
    return !failed;
  }
  int room() const { return kChunk - used_; }
  bool failed = false;

 private:
  EkWriteProc cb_;
  void* ctx_;
  char buf_[kChunk];
  int used_ = 0;
};

// Writes [a, e) of the text; the line at e gets no terminator.
bool writeRange(Buffer& b, Writer& w, EkPos a, EkPos e, bool ownTerms) {
  for (int32_t n = a.line; n <= e.line; ++n) {
    LineRec* r = b.text.fetch(n);
    if (!r) break;
    int from = n == a.line ? vmin<int>(a.column, r->len) : 0;
    int to = n == e.line ? vmin<int>(e.column, r->len) : r->len;
    if (to > from && !w.put(r->text + from, to - from)) return false;
    if (n == e.line) break;
    int kind = kindOf(r);
    const char* t = kind == EK_TERM_CONTINUED ? "" : (ownTerms ? kTerm[kind] : "\r\n");
    if (*t && !w.put(t, static_cast<int>(std::strlen(t)))) return false;
  }
  return true;
}

EkPos endOfText(Buffer& b) {
  int32_t n = b.text.lineCount();
  return mkPos(b.text.fetch(n)->len, n);
}

#define H(name) void h_##name(Buffer& b, uint8_t* cmd)

H(LoadText) {
  EkBufferState& s = b.state;
  clearBuffer(b);
  LineReader reader(rd<EkReadProc>(cmd, 2), rdPtr<void>(cmd, 10));
  bool readOk = true;
  bool noMemory = false;
  try {
    // The reader delivers at least the last line: the empty line that
    // clearing left goes first.
    b.text.removeLines(1, b.text.lineCount());
    readOk = reader.run(b.text);
  } catch (const EkError& e) {
    if (e.code != kErrNoMemory) throw;
    noMemory = true;
  }
  // Whatever happened, the store keeps a well-formed last line.
  if (b.text.lineCount() == 0) {
    b.text.firstLine();
  } else {
    LineRec* last = b.text.fetch(b.text.lineCount());
    if (kindOf(last) != EK_TERM_NONE) {
      try {
        b.text.appendLine("", 0, EK_TERM_NONE);
      } catch (const EkError&) {
        b.text.setKind(b.text.lineCount(), EK_TERM_NONE);
        noMemory = true;
      }
    }
  }
  s.endedWithCtrlZ = reader.ctrlZ ? 1 : 0;
  s.longLinesContinued = reader.continued ? 1 : 0;
  resetUndo(b);
  s.stateWord &= static_cast<uint16_t>(~3u);
  s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  s.textChanged = 1;
  b.markAll();
  if (reader.continued) b.notify(EK_CHANGE_TOO_LONG);
  if (noMemory || !readOk) {
    recordState(b);
    cmd[1] = readOk ? 0 : 1;
    if (noMemory) raise(kErrNoMemory);
    return;
  }
  EkView& v = *b.view();
  v.cursorLine = 1;
  v.cursorColumn = 1;
  v.topLine = 1;
  v.leftColumn = 1;
  b.text.startTracking();
  cmd[1] = 0;
}

H(SaveText) {
  Writer w(rd<EkWriteProc>(cmd, 2), rdPtr<void>(cmd, 10));
  bool own = rd<uint8_t>(cmd, 18) != 0;
  bool ok = writeRange(b, w, mkPos(0, 1), endOfText(b), own);
  if (ok && b.state.endedWithCtrlZ) ok = w.put("\x1a", 1);
  if (ok) ok = w.flush();
  cmd[1] = ok ? 0 : 1;
}

H(SaveBlock) {
  if (!blockValid(b)) {
    cmd[1] = 2;
    return;
  }
  Writer w(rd<EkWriteProc>(cmd, 2), rdPtr<void>(cmd, 10));
  bool own = rd<uint8_t>(cmd, 18) != 0;
  bool ok = true;
  EkBlockValue v = readBlock(b);
  if (b.state.blockKind == 2) {
    for (int32_t n = v.begin.line; ok && n <= v.end.line && n <= b.text.lineCount(); ++n) {
      LineRec* r = b.text.fetch(n);
      int from = byteOffset(b.state.tabStops, r->text, r->len, v.begin.column, nullptr, nullptr);
      int to = byteOffset(b.state.tabStops, r->text, r->len, v.end.column, nullptr, nullptr);
      if (w.room() < to - from + 2) ok = w.flush();
      if (ok && to > from) ok = w.put(r->text + from, to - from);
      if (ok) ok = w.put("\r\n", 2);
    }
  } else {
    EkPos a = v.begin, e = v.end;
    normaliseStream(b, a, e);
    ok = writeRange(b, w, a, e, own);
  }
  if (ok) ok = w.flush();
  cmd[1] = ok ? 0 : 1;
}

H(InsertStream) {
  EkBufferState& s = b.state;
  EkView& v = *b.view();
  if (v.cursorLine <= b.text.lineCount()) {
    LineRec* r = b.text.fetch(v.cursorLine);
    if (attrsOf(r) & EK_LINE_PROTECTED) {
      cmd[1] = 255;
      return;
    }
  }
  b.beginEdit();
  recordCursor(b);
  if (v.cursorLine > b.text.lineCount()) appendLinesTo(b, v.cursorLine);
  if (s.blockKind == 1) v.cursorColumn = 1;
  LineRec* r = b.text.fetch(v.cursorLine);
  bool inTab, beyond;
  int off = byteOffset(s.tabStops, r->text, r->len, v.cursorColumn, &inTab, &beyond);
  if (beyond) {
    int n = v.cursorColumn - displayColumn(s.tabStops, r->text, r->len, r->len);
    if (!fillChars(b, mkPos(r->len, v.cursorLine), ' ', n)) return;
    off += n;
  }
  if (!(s.modeWord & EK_MODE_BLOCK_HIDDEN)) {
    if (auto* u = b.undo.append(UK_Hide, sizeof(UndoHead))) (void)u;
    s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  }
  EkPos at = mkPos(off, v.cursorLine);

  // Read into the scratch store first; from there it goes into the text and
  // stays for redo.
  if (b.scratch.lineCount() == 0) b.scratch.firstLine();
  int32_t before = b.scratch.lineCount();
  int prevKind = kindOf(b.scratch.fetch(before));
  LineReader reader(rd<EkReadProc>(cmd, 2), rdPtr<void>(cmd, 10));
  bool readOk;
  auto rollback = [&] {
    int32_t extra = b.scratch.lineCount() - before;
    if (extra > 0) b.scratch.removeLines(before + 1, extra);
    b.scratch.setKind(before, prevKind);
  };
  try {
    b.scratch.setKind(before, EK_TERM_DEFAULT);
    readOk = reader.run(b.scratch);
  } catch (...) {
    rollback();
    throw;
  }
  int32_t f = before + 1, l = b.scratch.lineCount();
  EkPos sp = mkPos(0, f), ep = mkPos(b.scratch.fetch(l)->len, l);
  URTextRange* u = nullptr;
  uint32_t sid = 0, eid = 0;
  EkPos end;
  try {
    if (b.undo.active()) {
      sid = b.scratch.positions.add(b.pool, sp);
      eid = b.scratch.positions.add(b.pool, ep);
      u = reinterpret_cast<URTextRange*>(b.undo.append(UK_TextRange, sizeof(URTextRange)));
    }
    if (!b.text.copyFrom(b.scratch, sp, ep, at, false, &end)) {
      if (u) b.undo.cancel(&u->h);
      u = nullptr;
      if (eid) b.scratch.positions.remove(b.pool, eid);
      if (sid) b.scratch.positions.remove(b.pool, sid);
      rollback();
      noteTooLong(b);
      return;
    }
  } catch (...) {
    if (u) b.undo.cancel(&u->h);
    if (eid) b.scratch.positions.remove(b.pool, eid);
    if (sid) b.scratch.positions.remove(b.pool, sid);
    rollback();
    throw;
  }
  if (u) {
    u->cursor = viewCursor(b);
    u->begin = at;
    u->end = end;
    u->startId = sid;
    u->endId = eid;
    u->inserted = 1;
    u->blockKind = s.blockKind;
  } else {
    rollback();
  }
  if (reader.continued) noteTooLong(b);
  b.shiftRows(at.line + 1, end.line - at.line);
  b.markFrom(at.line);
  // The inserted text becomes the block, shown; the cursor goes to its end.
  if (s.blockKind != 2) {
    b.text.positions.set(2, at);
    b.text.positions.set(3, end);
  }
  s.modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  EkPos d = toDisplay(b, end);
  v.cursorLine = d.line;
  v.cursorColumn = d.column;
  if (!blockValid(b)) s.modeWord |= EK_MODE_BLOCK_HIDDEN;
  cmd[1] = readOk ? 0 : 1;
}

H(OffsetToPos) {
  EkTextCursor* tc = rdPtr<EkTextCursor>(cmd, 2);
  if (!tc) return;
  int32_t off = rd<int32_t>(cmd, 10);
  int16_t origin = rd<int16_t>(cmd, 14);
  int32_t count = b.text.lineCount();
  uint64_t target;
  if (origin == 0) {
    target = static_cast<uint32_t>(vmax(0, off));
  } else if (origin == 1) {
    target = static_cast<uint64_t>(vmax<int64_t>(0, static_cast<int64_t>(tc->offset) + off));
  } else {
    target = UINT64_MAX;
  }
  if (target == tc->offset) return;
  int32_t line;
  uint64_t start;
  if (target > tc->offset && tc->line >= 1 && tc->line <= count + 1) {
    line = tc->line;
    start = tc->offset - tc->column;
  } else {
    line = 1;
    start = 0;
  }
  for (;; ++line) {
    if (line > count) {
      tc->line = count + 1;
      tc->column = 0;
      tc->offset = static_cast<uint32_t>(start);
      return;
    }
    LineRec* r = b.text.fetch(line);
    uint64_t total = static_cast<uint64_t>(r->len) + static_cast<uint64_t>(termLen(kindOf(r)));
    if (target < start + total) {
      tc->line = line;
      tc->column = static_cast<uint16_t>(target - start);
      tc->offset = static_cast<uint32_t>(target);
      return;
    }
    start += total;
  }
}

H(CopyOut) {
  EkTextCursor* tc = rdPtr<EkTextCursor>(cmd, 2);
  char* out = rdPtr<char>(cmd, 10);
  int16_t cap = rd<int16_t>(cmd, 18);
  int32_t* result = rdPtr<int32_t>(cmd, 20);
  int32_t n = 0;
  if (tc && out && cap > 0) {
    int32_t count = b.text.lineCount();
    while (n < cap && tc->line >= 1 && tc->line <= count) {
      LineRec* r = b.text.fetch(tc->line);
      const char* t = kTerm[kindOf(r)];
      int tl = termLen(kindOf(r));
      int col = tc->column;
      if (col < r->len) {
        int k = vmin<int>(r->len - col, cap - n);
        std::memcpy(out + n, r->text + col, static_cast<size_t>(k));
        n += k;
        col += k;
      }
      while (n < cap && col >= r->len && col < r->len + tl) {
        out[n++] = t[col - r->len];
        ++col;
      }
      if (col >= r->len + tl) {
        tc->line++;
        tc->column = 0;
      } else {
        tc->column = static_cast<uint16_t>(col);
      }
    }
    tc->offset += static_cast<uint32_t>(n);
  }
  if (result) *result = n;
}

H(ReadNextChar) {
  uint8_t* out = rdPtr<uint8_t>(cmd, 2);
  EkPos p = b.text.positions.get(4);
  uint8_t c = 0;
  LineRec* r = b.text.fetch(p.line);
  if (r) {
    if (p.column < r->len) {
      c = static_cast<uint8_t>(r->text[p.column]);
      p.column++;
    } else if (p.column == r->len) {
      c = '\r';
      p.column++;
    } else {
      c = '\n';
      p = mkPos(0, p.line + 1);
    }
    b.text.positions.set(4, p);
  }
  if (out) *out = c;
}

#undef H

}  // namespace

void registerExchangeCommands(Handler* t) {
  t[EK_OP_LoadText] = h_LoadText;
  t[EK_OP_SaveText] = h_SaveText;
  t[EK_OP_InsertStream] = h_InsertStream;
  t[EK_OP_SaveBlock] = h_SaveBlock;
  t[EK_OP_OffsetToPos] = h_OffsetToPos;
  t[EK_OP_CopyOut] = h_CopyOut;
  t[EK_OP_ReadNextChar] = h_ReadNextChar;
}

}  // namespace ek
