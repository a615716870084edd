// Find and replace: begin search (9), search again (10), replace match (51),
// end search (62), match in string (111) and match pair (55).
#include "Edit.h"
#include "Regex.h"

namespace ek {

namespace {

// Carries out the find and replace commands on a buffer, and also matches in a caller's string and
// finds the partner of a delimiter. BeginSearch allocates an EkSearch handle, fixes the scope,
// compiles the pattern and makes the first search; SearchAgain and ReplaceMatch work on that
// handle until EndSearch frees it. searchFrom goes through the scope line by line with rxMatch,
// takeMatch turns the resulting pointers into text positions, and searchBuffer moves the cursor.
// ReplaceMatch edits at those stored positions, so it needs a successful search before each
// replacement.
enum : uint16_t {
  SO_WholeText = 0x01,
  SO_FromCursor = 0x02,
  SO_Forward = 0x04,
  SO_CaseSensitive = 0x08,
  SO_WholeWords = 0x10,
  SO_Regex = 0x20,
  SO_Quiet = 0x40,
};
// Status codes of BeginSearch; they lie below those of the pattern compiler, which start at 4.
constexpr uint8_t kNoBlockInScope = 2, kCursorOutsideBlock = 1;
constexpr int kPatternField = 1024;

// State kept between the commands of one search. It is allocated zeroed, and the code relies on
// that: a null prog means not compiled, found 0 nothing to replace, replaced 0 no edit yet.
struct EkSearch {
  EkKernel* kernel;
  EkRegex* prog;
  // stop is set when a replacement fails and makes later searches answer not found. searched makes
  // later runs start from the cursor.
  uint8_t stop, searched, stringMode;
  const char* string;
  int stringLen;
  Buffer* buffer;
  // Scope: text columns for stream scopes (lastCol -1 = end of line),
  // display columns (inclusive) for a column block.
  int32_t firstLine, lastLine;
  int firstCol, lastCol;
  uint8_t column;
  uint16_t options;
  char pattern[kPatternField];
  // While first is 1, an empty match at the start position is accepted.
  uint8_t first, found;
  // The last match and its groups as text positions (line 0 = none).
  EkPos mBegin, mEnd, mark;
  EkPos gBegin[10], gEnd[10];
  // Replacement state.
  uint8_t replaced, replBackslash, replTab;
  int replLen;
  int32_t touchedLo, touchedHi, netLines;
};

// Prepares the pattern field; answers a status code.
uint8_t prepare(EkKernel* k, uint16_t opt, const char* pat, char* out) {
  int n = 0;
  auto put = [&](char c) {
    // Counting goes on past the end of the field, so the one test after the loops catches an
    // overflow from any of the calls.
    if (n < kPatternField) out[n] = c;
    ++n;
  };
  if (opt & SO_WholeWords) put('\\'), put('<');
  for (const char* p = pat ? pat : ""; *p; ++p) {
    // Plain text becomes a pattern by escaping its special characters: with SO_WholeWords, "a.b"
    // turns into "\<a\.b\>".
    if (!(opt & SO_Regex) && std::strchr("#$%()*+.?@[\\]^{|}", *p)) put('\\');
    put(*p);
  }
  if (opt & SO_WholeWords) put('\\'), put('>');
  if (n > kPatternField - 1) return kRxTooLong;
  out[n] = 0;
  if (!(opt & SO_CaseSensitive)) {
    for (int i = 0; i < n; ++i) {
      // The compiler knows these escapes only in lower case, so "\nabc" becomes "\nABC". An
      // escaped backslash is skipped as a pair, or its second half would be taken for the start of
      // another escape.
      if (out[i] == '\\' && i + 1 < n && std::strchr("cdntx\\", out[i + 1])) {
        ++i;
        continue;
      }
      out[i] = static_cast<char>(k->upperTable[static_cast<uint8_t>(out[i])]);
    }
  }
  return 0;
}

// The command holds the address of the caller's handle variable, not the handle itself.
EkSearch* handleOf(uint8_t* cmd, int off) {
  EkSearch** var = rdPtr<EkSearch*>(cmd, off);
  return var ? *var : nullptr;
}

// Byte range of a scope line for a column block.
void columnRange(Buffer& b, EkSearch& h, LineRec* r, int* lo, int* hi) {
  *lo = byteOffset(b.state.tabStops, r->text, r->len, h.firstCol, nullptr, nullptr);
  *hi = byteOffset(b.state.tabStops, r->text, r->len, h.lastCol + 1, nullptr, nullptr);
}

// What nextLine needs to carry a match into further lines: line0 is the line where the try
// started, and b is null for a caller's string.
struct LineSource {
  Buffer* b;
  EkSearch* h;
  int32_t line0;
};

// The part of line L inside the search scope: the block's columns, or the
// stream's first and last columns on its first and last lines.
void scopeRange(Buffer& b, EkSearch& h, LineRec* r, int32_t L, int* lo, int* hi) {
  *lo = 0;
  *hi = r->len;
  if (h.column) columnRange(b, h, r, lo, hi);
  // On a short line lo can end up above hi; the "lo <= hi" loops in searchFrom then pass over the
  // line.
  if (!h.column && L == h.firstLine) *lo = vmax(*lo, h.firstCol);
  if (!h.column && L == h.lastLine && h.lastCol >= 0) *hi = vmin(*hi, h.lastCol);
  *hi = vmin<int>(*hi, r->len);
}

bool nextLine(void* ctx, int32_t off, const char** text, int* len) {
  auto* s = static_cast<LineSource*>(ctx);
  if (!s->b) return false;  // a caller's string is one line
  int32_t L = s->line0 + off;
  // A match may not leave the scope, so a line after lastLine counts as absent.
  if (L > s->h->lastLine) return false;
  LineRec* r = s->b->text.fetch(L);
  if (!r) return false;
  int n = r->len;
  if (s->h->column) {
    int lo, hi;
    columnRange(*s->b, *s->h, r, &lo, &hi);
    n = hi;
  } else if (L == s->h->lastLine && s->h->lastCol >= 0) {
    n = vmin<int>(n, s->h->lastCol);
  }
  *text = r->text;
  *len = n;
  return true;
}

// The result keeps the pointer src, which must outlive the matching.
RxEnv envOf(Buffer* b, EkSearch& h, LineSource* src) {
  RxEnv env;
  env.fold = (h.options & SO_CaseSensitive) ? nullptr : h.kernel->upperTable;
  env.isWord = h.kernel->IsWordChar;
  env.next = nextLine;
  env.ctx = src;
  (void)b;
  return env;
}

// Text of line `L` (or the caller's string) for turning match pointers into columns.
const char* lineBase(EkSearch& h, int32_t L) {
  if (h.stringMode) return h.string;
  LineRec* r = h.buffer->text.fetch(L);
  return r ? r->text : nullptr;
}

EkPos toTextPos(EkSearch& h, int32_t line0, const RxPos& p) {
  if (!p.p) return EkPos{0, 0};
  int32_t L = line0 + p.line;
  return mkPos(static_cast<int>(p.p - lineBase(h, L)), L);
}

void takeMatch(EkSearch& h, int32_t line0) {
  EkRegex* re = h.prog;
  h.mBegin = toTextPos(h, line0, re->start[0]);
  h.mEnd = toTextPos(h, line0, re->end[0]);
  h.mark = toTextPos(h, line0, re->cursor);
  for (int i = 0; i < 10; ++i) {
    bool both = re->start[i].p && re->end[i].p;
    h.gBegin[i] = both ? toTextPos(h, line0, re->start[i]) : EkPos{0, 0};
    h.gEnd[i] = both ? toTextPos(h, line0, re->end[i]) : EkPos{0, 0};
  }
}

// Runs the matcher over the lines of the scope from `start`; answers found.
bool searchFrom(Buffer* bp, EkSearch& h, EkPos start) {
  if (h.stop) return false;
  bool fwd = h.options & SO_Forward;
  // After a hit the cursor may stand on an empty match, and taking that again would keep the
  // search on the spot.
  bool skipEmpty = !h.first;
  if (h.stringMode) {
    LineSource src{nullptr, &h, 1};
    RxEnv env = envOf(nullptr, h, &src);
    const char* s = h.string;
    const char* e = s + h.stringLen;
    const char* from = fwd ? s : e;
    for (;;) {
      if (!rxMatch(h.prog, env, s, e, from, fwd ? e : s, fwd)) return false;
      takeMatch(h, 1);
      return true;
    }
  }
  Buffer& b = *bp;
  // A pattern with a required string passes over whole blocks that do not
  // hold it.
  const bool skipBlocks = h.prog && h.prog->must && h.prog->mustLen > 0;
  const uint8_t* fold = (h.options & SO_CaseSensitive) ? nullptr : h.kernel->upperTable;
  if (fwd) {
    for (int32_t L = start.line; L <= h.lastLine; ++L) {
      // The start line is searched in any case; from there on, lines that cannot hold the literal
      // are passed over. This works line by line because a program with a required literal has no
      // \n, so the literal must be on the line where the match starts.
      if (skipBlocks && L > start.line) {
        L = b.text.firstLineMayHold(L, h.lastLine, h.prog->must, static_cast<size_t>(h.prog->mustLen), fold);
        if (L > h.lastLine) break;
      }
      LineRec* r = b.text.fetch(L);
      if (!r) break;
      int lo, hi;
      scopeRange(b, h, r, L, &lo, &hi);
      if (L == start.line) lo = vmax<int>(lo, start.column);
      LineSource src{&b, &h, L};
      RxEnv env = envOf(&b, h, &src);
      while (lo <= hi) {
        // Fetched anew in each round, since nextLine may have fetched other lines during the last
        // match.
        r = b.text.fetch(L);
        if (!rxMatch(h.prog, env, r->text, r->text + r->len, r->text + lo, r->text + hi, true)) break;
        const char* ms = h.prog->start[0].p;
        bool empty = h.prog->end[0].line == 0 && h.prog->end[0].p == ms;
        // With "x*" on "abc" and the cursor at column 1, the empty match at 1 is refused, lo
        // becomes 2, and the empty match at 2 is taken.
        if (skipEmpty && empty && L == start.line && ms - r->text == start.column) {
          lo = static_cast<int>(ms - r->text) + 1;
          continue;
        }
        takeMatch(h, L);
        return true;
      }
    }
  } else {
    for (int32_t L = start.line; L >= h.firstLine; --L) {
      LineRec* r = b.text.fetch(L);
      if (!r) continue;
      int lo, hi;
      scopeRange(b, h, r, L, &lo, &hi);
      // Going backward, the cursor limits the whole match and not just its start: a match reaching
      // past it is not found.
      if (L == start.line) hi = vmin<int>(hi, start.column);
      LineSource src{&b, &h, L};
      RxEnv env = envOf(&b, h, &src);
      while (lo <= hi) {
        r = b.text.fetch(L);
        if (!rxMatch(h.prog, env, r->text, r->text + r->len, r->text + hi, r->text + lo, false)) break;
        const char* ms = h.prog->start[0].p;
        bool empty = h.prog->end[0].line == 0 && h.prog->end[0].p == ms;
        if (skipEmpty && empty && L == start.line && ms - r->text == start.column) {
          // If this falls below lo, the loop ends and the search moves to the line above.
          hi = static_cast<int>(ms - r->text) - 1;
          continue;
        }
        takeMatch(h, L);
        return true;
      }
    }
  }
  return false;
}

// One search run of command 9 or 10 on the buffer; answers found.
bool searchBuffer(Buffer& b, EkSearch& h) {
  bool fwd = h.options & SO_Forward;
  EkPos start;
  if ((h.options & SO_FromCursor) || h.searched) {
    start = cursorText(b);
  } else if (fwd) {
    start = mkPos(h.firstCol, h.firstLine);
    if (h.column) start.column = 0;  // the line's column range applies
  } else {
    LineRec* r = b.text.fetch(h.lastLine);
    start = mkPos(h.lastCol >= 0 && !h.column ? h.lastCol : (r ? r->len : 0), h.lastLine);
    if (h.column && r) {
      // start.column is a text column but h.lastCol a display column, so the right edge has to be
      // converted for this line.
      int lo, hi;
      columnRange(b, h, r, &lo, &hi);
      start.column = static_cast<uint16_t>(hi);
    }
  }
  // With the cursor below the scope a forward search has nothing left, while a backward one starts
  // at the end of the last line. The test against firstLine mirrors this.
  if (start.line > h.lastLine) {
    LineRec* r = b.text.fetch(h.lastLine);
    start = mkPos(r ? r->len : 0, h.lastLine);
    if (fwd) return false;
  }
  if (start.line < h.firstLine) {
    if (!fwd) return false;
    start = mkPos(h.column ? 0 : h.firstCol, h.firstLine);
  }
  bool found = searchFrom(&b, h, start);
  h.first = 0;
  h.searched = 1;
  h.found = found;
  if (!found) return false;
  EkBufferState& s = b.state;
  EkPos db = toDisplay(b, h.mBegin), de = toDisplay(b, h.mEnd);
  // The cursor goes to the side of the match that lies in the search direction, so the next run
  // continues beyond it. A position set by \c replaces it unless it is on a later line.
  EkPos cur = fwd ? de : db;
  if (h.mark.line && h.mark.line <= cur.line) cur = toDisplay(b, h.mark);
  setViewCursor(b, cur);
  if (!(h.options & SO_Quiet)) {
    // The record takes the previously shown match, so it must be filled before the state is
    // overwritten below.
    if (auto* u = reinterpret_cast<URMatch*>(b.undo.append(UK_Match, sizeof(URMatch)))) {
      u->shown = s.matchShown;
      u->block = s.matchBlock;
    }
    if (s.matchShown)
      for (int32_t L = s.matchBlock.begin.line; L <= s.matchBlock.end.line; ++L) b.markLine(L);
    s.matchShown = 1;
    s.matchBlock = EkBlockValue{0, db, de};
    for (int32_t L = db.line; L <= de.line; ++L) b.markLine(L);
  }
  return true;
}

// The program goes first, as the handle holds the pointer to it; rxFree accepts null when
// compiling had failed. Clearing the caller's variable makes a second EndSearch do nothing.
void freeHandle(Pool& pool, EkSearch** var) {
  if (!var || !*var) return;
  rxFree(pool, (*var)->prog);
  pool.release(*var, sizeof(EkSearch));
  *var = nullptr;
}

// Compiles the prepared pattern into the handle; answers a status code.
uint8_t compileInto(Pool& pool, EkSearch& h) {
  try {
    h.prog = rxCompile(pool, h.pattern, h.options & SO_Forward);
  } catch (const EkError& e) {
    // Lack of memory is not a search status and is passed on; other codes become the status of the
    // command.
    if (e.code == kErrNoMemory) throw;
    return static_cast<uint8_t>(e.code);
  }
  return 0;
}

// H(Name) opens a handler called h_Name. STATUS writes into its cmd parameter, so it can be used
// only inside such a function.
#define H(name) void h_##name(Buffer& b, uint8_t* cmd)
#define STATUS(x) (cmd[1] = static_cast<uint8_t>(x))

// The options are at offset 2, the pointers to the pattern at 4, to the handle variable at 12 and
// to the found flag at 20. The handle variable stays null until the pattern is prepared. From then
// on it is set, even if compiling or searching fails, and EndSearch has to free it.
H(BeginSearch) {
  uint16_t opt = rd<uint16_t>(cmd, 2);
  const char* pat = rdPtr<const char>(cmd, 4);
  EkSearch** var = rdPtr<EkSearch*>(cmd, 12);
  uint8_t* found = rdPtr<uint8_t>(cmd, 20);
  if (found) *found = 0;
  if (!var) return;
  *var = nullptr;
  EkBufferState& s = b.state;
  EkBlockValue blk{};
  if (!(opt & SO_WholeText)) {
    if (!blockValid(b)) return void(STATUS(kNoBlockInScope));
    blk = readBlock(b);
    if (opt & SO_FromCursor) {
      bool inside;
      // Kind 2 is a column block, compared in display columns with both edges inside: a block of
      // columns 3 to 5 holds 5 but not 6.
      if (s.blockKind == 2) {
        EkPos c = viewCursor(b);
        inside = c.line >= blk.begin.line && c.line <= blk.end.line && c.column >= blk.begin.column &&
                 c.column <= blk.end.column;
      } else {
        EkPos a = blk.begin, e = blk.end;
        normaliseStream(b, a, e);
        EkPos c = cursorText(b);
        // A stream block stops before its end position, so a cursor exactly there is outside,
        // except for kind 3.
        inside = !before(c, a) && (before(c, e) || (s.blockKind == 3 && samePos(c, e)));
      }
      if (!inside) return void(STATUS(kCursorOutsideBlock));
    }
  }
  auto* h = static_cast<EkSearch*>(b.pool.allocZero(sizeof(EkSearch)));
  h->kernel = b.kernel;
  h->buffer = &b;
  h->options = opt;
  h->first = 1;
  if (uint8_t st = prepare(b.kernel, opt, pat, h->pattern)) {
    // The caller has not received the handle yet, so it must be released here.
    b.pool.release(h, sizeof(EkSearch));
    return void(STATUS(st));
  }
  *var = h;
  if (opt & SO_WholeText) {
    h->firstLine = 1;
    h->firstCol = 0;
    h->lastLine = vmax(1, b.text.lineCount());
    // -1 means the end of the last line whatever its length, so edits on that line need no
    // correction here.
    h->lastCol = -1;
  } else if (s.blockKind == 2) {
    h->column = 1;
    h->firstLine = blk.begin.line;
    h->lastLine = blk.end.line;
    h->firstCol = blk.begin.column;
    h->lastCol = blk.end.column;
  } else {
    normaliseStream(b, blk.begin, blk.end);
    h->firstLine = blk.begin.line;
    h->firstCol = blk.begin.column;
    h->lastLine = blk.end.line;
    h->lastCol = blk.end.column;
  }
  // A match still shown from an earlier search is taken away first, with an undo record unless the
  // search is quiet.
  if (s.matchShown) {
    if (!(opt & SO_Quiet))
      if (auto* u = reinterpret_cast<URMatch*>(b.undo.append(UK_Match, sizeof(URMatch)))) {
        u->shown = s.matchShown;
        u->block = s.matchBlock;
      }
    s.matchShown = 0;
    b.markAll();
  }
  if (uint8_t st = compileInto(b.pool, *h)) return void(STATUS(st));
  try {
    bool f = searchBuffer(b, *h);
    if (found) *found = f;
  } catch (const EkError& e) {
    if (e.code == kErrNoMemory) throw;
    STATUS(e.code);
  }
}

H(SearchAgain) {
  EkSearch* h = handleOf(cmd, 2);
  uint8_t* found = rdPtr<uint8_t>(cmd, 10);
  if (found) *found = 0;
  // A null prog is a handle whose pattern did not compile in BeginSearch.
  if (!h || !h->prog) return void(STATUS(kRxInternal));
  try {
    bool f = searchBuffer(b, *h);
    if (found) *found = f;
  } catch (const EkError& e) {
    if (e.code == kErrNoMemory) throw;
    STATUS(e.code);
  }
}

// Appends the text of [a, c) of the buffer to out, lines joined by CR.
void appendText(Buffer& b, EkPos a, EkPos c, char*& out, size_t& len, size_t& cap) {
  auto put = [&](const char* p, size_t n) {
    if (len + n > cap) {
      // At least doubles, so many small pieces need few moves: with 1000 of 1024 bytes used,
      // another 100 give 2048. The block may move, which is why out and cap are references.
      size_t nc = vmax(cap * 2, len + n + 64);
      out = static_cast<char*>(b.pool.resize(out, cap, nc));
      cap = nc;
    }
    std::memcpy(out + len, p, n);
    len += n;
  };
  for (int32_t L = a.line; L <= c.line && a.line; ++L) {
    LineRec* r = b.text.fetch(L);
    if (!r) break;
    int from = L == a.line ? vmin<int>(a.column, r->len) : 0;
    int to = L == c.line ? vmin<int>(c.column, r->len) : r->len;
    if (to > from) put(r->text + from, static_cast<size_t>(to - from));
    if (L != c.line) put("\r", 1);
  }
}

// The order of steps matters: build the new text, check that it fits, register the ends of the
// scope, then delete and insert. Group text is read from the buffer, so it must be collected
// before the deletion.
H(ReplaceMatch) {
  EkSearch* h = handleOf(cmd, 2);
  const char* repl = rdPtr<const char>(cmd, 10);
  if (!repl) repl = "";
  if (!h || !h->found || h->stringMode || h->mBegin.line <= 0) return;
  LineRec* r0 = b.text.fetch(h->mBegin.line);
  if (!r0 || (attrsOf(r0) & EK_LINE_PROTECTED)) return void(STATUS(255));
  if (!h->replaced) {
    h->replLen = static_cast<int>(std::strlen(repl));
    h->replBackslash = std::strchr(repl, '\\') != nullptr;
    h->replTab = std::strchr(repl, '\t') != nullptr;
    h->touchedLo = h->mBegin.line;
    h->touchedHi = h->mEnd.line;
  }
  // The text to insert: the expansion, or the replacement as it stands.
  size_t cap = 1024, len = 0;
  char* text = static_cast<char*>(b.pool.alloc(cap));
  // Refers to text and cap themselves, so it releases the current block after any resize, on early
  // returns and exceptions too.
  struct Free {
    Pool& p;
    char*& t;
    size_t& c;
    ~Free() { p.release(t, c); }
  } freeText{b.pool, text, cap};
  // In a regex replacement \0 is the whole match and \1 to \9 are its groups. If
  // "{[a-z]+}={[a-z]+}" matched ab=cd, "\2-\1" gives cd-ab.
  bool expand = (h->options & SO_Regex) && std::strchr(repl, '\\');
  if (expand) {
    for (const char* p = repl; *p; ++p) {
      char one[1] = {*p};
      if (*p == '\\') {
        char c = p[1];
        if (!c) break;
        ++p;
        if (c >= '0' && c <= '9') {
          int g = c - '0';
          if (h->gBegin[g].line) appendText(b, h->gBegin[g], h->gEnd[g], text, len, cap);
          continue;
        }
        // \n, \r and \$ give CR, the line separator that appendText uses too. Characters other
        // than these and \t stand for themselves.
        one[0] = (c == 'n' || c == 'r' || c == '$') ? '\r' : c == 't' ? '\t' : c;
      }
      if (len + 1 > cap) {
        text = static_cast<char*>(b.pool.resize(text, cap, cap * 2));
        cap *= 2;
      }
      text[len++] = one[0];
    }
  } else {
    len = std::strlen(repl);
    if (len > cap) {
      text = static_cast<char*>(b.pool.resize(text, cap, len));
      cap = len;
    }
    std::memcpy(text, repl, len);
  }
  // Check that every resulting line fits before anything changes.
  {
    LineRec* ra = b.text.fetch(h->mBegin.line);
    LineRec* rc = b.text.fetch(h->mEnd.line);
    if (!ra || !rc) return;
    // Plays the result through one line at a time: the first line up to the match, the new text,
    // then the last line from the end of the match. CR ends a line only in expanded text, the same
    // distinction that insertString receives below.
    char tmp[EK_MAX_LINE + 1];
    int n = 0;
    bool fits = true;
    auto add = [&](const char* p, size_t k) {
      for (size_t i = 0; i < k && fits; ++i) {
        if (expand && p[i] == '\r') {
          if (lineWidth(b.state.tabStops, tmp, n) >= EK_MAX_COLUMN) fits = false;
          n = 0;
          continue;
        }
        if (n >= EK_MAX_LINE) {
          fits = false;
          break;
        }
        tmp[n++] = p[i];
      }
    };
    add(ra->text, vmin<size_t>(h->mBegin.column, static_cast<size_t>(ra->len)));
    add(text, len);
    int ec = vmin<int>(h->mEnd.column, rc->len);
    add(rc->text + ec, static_cast<size_t>(rc->len - ec));
    if (fits && lineWidth(b.state.tabStops, tmp, n) >= EK_MAX_COLUMN) fits = false;
    if (!fits) {
      noteTooLong(b);
      // The buffer is still unchanged here. stop ends a loop of searches and replacements at its
      // next search.
      h->stop = 1;
      return void(STATUS(1));
    }
  }
  // Keep the scope as positions that follow the edit.
  uint32_t idA = 0, idE = 0;
  // The ends of a stream scope are text positions that the edit can shift along a line or onto
  // another, so they are registered before it and read back after it. A column block keeps its
  // columns and follows only the line count.
  if (!h->column) {
    idA = b.text.positions.add(b.pool, mkPos(h->firstCol, h->firstLine));
    LineRec* rl = b.text.fetch(h->lastLine);
    idE = b.text.positions.add(b.pool, mkPos(h->lastCol >= 0 ? h->lastCol : (rl ? rl->len : 0), h->lastLine));
  }
  int32_t linesBefore = b.text.lineCount();
  EkPos at = h->mBegin, end = at;
  bool ok = deleteText(b, h->mBegin, h->mEnd);
  if (ok && len) {
    if (!expand) {
      ok = insertString(b, at, text, static_cast<int>(len), &end, false);
    } else {
      ok = insertString(b, at, text, static_cast<int>(len), &end, true);
    }
  }
  if (!ok) h->stop = 1;
  if (idA) {
    EkPos a = b.text.positions.get(idA), e = b.text.positions.get(idE);
    h->firstLine = a.line;
    h->firstCol = a.column;
    h->lastLine = e.line;
    if (h->lastCol >= 0) h->lastCol = e.column;
    b.text.positions.remove(b.pool, idE);
    b.text.positions.remove(b.pool, idA);
  } else {
    h->lastLine += b.text.lineCount() - linesBefore;
  }
  h->replaced = 1;
  // The next search may take an empty match at the cursor again, while clearing found stops the
  // same match from being replaced twice.
  h->first = 1;
  h->found = 0;
  h->netLines += b.text.lineCount() - linesBefore;
  h->touchedLo = vmin(h->touchedLo, at.line);
  h->touchedHi = vmax(h->touchedHi, end.line);
  if (!(h->options & SO_Quiet)) b.markFrom(at.line);
  // Placed behind the new text, so a forward search does not look through the replacement again.
  setViewCursor(b, toDisplay(b, end));
  if (b.state.matchShown) {
    b.state.matchShown = 0;
    b.markLine(at.line);
  }
  if (!ok) STATUS(1);
}

H(EndSearch) {
  EkSearch** var = rdPtr<EkSearch*>(cmd, 2);
  if (!var || !*var) return;
  EkSearch* h = *var;
  // ReplaceMatch leaves lines unmarked in a quiet search; they are marked here in one go from the
  // topmost line touched.
  if ((h->options & SO_Quiet) && h->replaced) b.markFrom(h->touchedLo);
  freeHandle(b.pool, var);
}

// Works on a temporary handle, so neither the cursor nor the shown match changes. Offset and
// length stay 0 without a match, which is also the result of an empty match at the start.
H(MatchInString) {
  uint16_t opt = rd<uint16_t>(cmd, 2);
  const char* str = rdPtr<const char>(cmd, 4);
  const char* pat = rdPtr<const char>(cmd, 12);
  int16_t* outOff = rdPtr<int16_t>(cmd, 20);
  int16_t* outLen = rdPtr<int16_t>(cmd, 28);
  if (outOff) *outOff = 0;
  if (outLen) *outLen = 0;
  EkSearch* h = static_cast<EkSearch*>(b.pool.allocZero(sizeof(EkSearch)));
  EkSearch* var = h;
  // Frees the handle and its program on each way out, including the rethrow below.
  struct Release {
    Pool& p;
    EkSearch** v;
    ~Release() { freeHandle(p, v); }
  } release{b.pool, &var};
  h->kernel = b.kernel;
  h->options = opt;
  h->stringMode = 1;
  h->string = str ? str : "";
  // The cap keeps offset and length within the int16_t results.
  h->stringLen = static_cast<int>(vmin<size_t>(std::strlen(h->string), 32767));
  h->first = 1;
  h->lastLine = 1;
  h->lastCol = -1;
  if (uint8_t st = prepare(b.kernel, opt, pat, h->pattern)) return void(STATUS(st));
  if (uint8_t st = compileInto(b.pool, *h)) return void(STATUS(st));
  try {
    if (searchFrom(nullptr, *h, EkPos{0, 1})) {
      if (outOff) *outOff = static_cast<int16_t>(h->mBegin.column);
      if (outLen) *outLen = static_cast<int16_t>(h->mEnd.column - h->mBegin.column);
    }
  } catch (const EkError& e) {
    if (e.code == kErrNoMemory) throw;
    STATUS(e.code);
  }
}

#pragma pack(push, 1)
// The table is read as packed records of seven bytes. A one-byte closing delimiter stands in
// close[1], not close[0]; an opening one has a single byte when open[1] is 0.
struct PairEntry {
  uint8_t nesting, directionRule, twoByte;
  uint8_t open[2];
  uint8_t close[2];
};
#pragma pack(pop)

// The cursor must stand on a delimiter. The first table entry with its opening or closing
// delimiter there decides the pair, and the walk then goes byte by byte, across lines, to the
// counterpart.
H(MatchPair) {
  EkBufferState& s = b.state;
  auto* table = static_cast<const PairEntry*>(s.pairTable);
  if (!table || !s.pairCount) return;
  EkPos c = cursorText(b);
  LineRec* r = b.text.fetch(c.line);
  if (!r || c.column >= r->len) return;
  auto at = [&](LineRec* lr, int off, const uint8_t* d, int n) {
    if (off < 0 || off + n > lr->len) return false;
    for (int i = 0; i < n; ++i)
      if (static_cast<uint8_t>(lr->text[off + i]) != d[i]) return false;
    return true;
  };
  const PairEntry* e = nullptr;
  bool isOpen = false;
  uint8_t openD[2], closeD[2];
  int openN = 1, closeN = 1;
  for (uint16_t i = 0; i < s.pairCount && !e; ++i) {
    const PairEntry& p = table[i];
    uint8_t od[2] = {p.open[0], p.open[1]};
    int on = p.open[1] ? 2 : 1;
    uint8_t cd[2];
    int cn;
    if (p.twoByte) {
      cd[0] = p.close[0];
      cd[1] = p.close[1];
      cn = 2;
    } else {
      cd[0] = p.close[1];
      cn = 1;
    }
    bool o = at(r, c.column, od, on), cl = at(r, c.column, cd, cn);
    if (o || cl) {
      e = &p;
      // If both delimiters are the same, as with quotes, the cursor counts as standing on the
      // opening one.
      isOpen = o;
      std::memcpy(openD, od, 2);
      std::memcpy(closeD, cd, 2);
      openN = on;
      closeN = cn;
    }
  }
  if (!e) return;
  // With directionRule set, the delimiter decides the direction; otherwise byte 2 of the command
  // does.
  bool fwd = e->directionRule ? isOpen : rd<uint8_t>(cmd, 2) != 0;
  const uint8_t* want = fwd ? closeD : openD;
  int wantN = fwd ? closeN : openN;
  const uint8_t* other = fwd ? openD : closeD;
  int otherN = fwd ? openN : closeN;
  // Counts the wanted delimiters still to be found. In "(a(b)c)" from column 0 it starts at 1,
  // rises to 2 at column 2, falls to 1 at column 4 and reaches 0 at column 6, where the walk ends.
  // For nesting values above 1 the command gives the starting count.
  int nest = e->nesting == 0 ? 0 : e->nesting == 1 ? 1 : rd<uint8_t>(cmd, 3);
  bool nesting = e->nesting != 0;
  int32_t L = c.line;
  int off = c.column + (fwd ? 1 : -1);
  int32_t count = b.text.lineCount();
  for (;;) {
    LineRec* lr = b.text.fetch(L);
    if (fwd ? off >= lr->len : off < 0) {
      L += fwd ? 1 : -1;
      if (L < 1 || L > count) return;  // the walk passed the text: the cursor stays
      lr = b.text.fetch(L);
      off = fwd ? 0 : lr->len - 1;
      // On a line too short for the delimiter, off is put outside it, so the next round moves on.
      // Empty lines are passed this way.
      if (lr->len < wantN) {
        off = fwd ? lr->len : -1;
        continue;
      }
      continue;
    }
    // The wanted delimiter is tested before the other, so equal delimiters close a pair instead of
    // nesting.
    if (at(lr, off, want, wantN)) {
      if (!nesting || --nest <= 0) {
        beginMotion(b);
        setViewCursor(b, toDisplay(b, mkPos(off, L)));
        return;
      }
    } else if (nesting && at(lr, off, other, otherN)) {
      ++nest;
    }
    off += fwd ? 1 : -1;
  }
}

}  // namespace

// The table is indexed by opcode and must have a slot for each of these six.
void registerSearchCommands(Handler* t) {
  t[EK_OP_BeginSearch] = h_BeginSearch;
  t[EK_OP_SearchAgain] = h_SearchAgain;
  t[EK_OP_ReplaceMatch] = h_ReplaceMatch;
  t[EK_OP_EndSearch] = h_EndSearch;
  t[EK_OP_MatchInString] = h_MatchInString;
  t[EK_OP_MatchPair] = h_MatchPair;
}

}  // namespace ek
