// Highlighter registry (kernel entries 6-11), keyword hashing, the keyword
// file reader, command 64 and the per-line colouring states.
#include "Edit.h"

namespace ek {

namespace {

// Keeps the kernel's highlighters and works out line colours with them. Registration stores a
// record in a fixed slot (ids below 4) or in a list node, and arranges its keyword tables for the
// hash lookup in matchKeyword, which the record offers as matchRoutine. SetHighlighter ties a
// record to a buffer. From then on a line's stored end state is the start state of the next line,
// and colouredUpTo is the last line whose state counts as valid. colourAfterRun repairs states
// after edits, while colourRuns extends them on demand and turns a line's attributes into runs.
constexpr int kFoldScratch = 64;  // case-folding scratch and keyword-file line nodes
constexpr int kScanLimit = EK_MAX_LINE;

#pragma pack(push, 1)
using ListNode = EkHighlighterNode;
#pragma pack(pop)

// Byte sum, wrapping at 16 bits, reduced to a table index. Placement and lookup must both use it,
// and mod must not be zero; the callers rule out empty tables first.
uint16_t hashOf(const uint8_t* w, int n, uint16_t mod) {
  uint16_t sum = 0;
  for (int i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + w[i]);
  return static_cast<uint16_t>(sum % mod);
}

int16_t lengthOf(const char* s) { return static_cast<int16_t>(s ? std::strlen(s) : 0); }

// Places the keywords of a table at their home index or in its chain.
void placeKeywords(EkKeywordTable& t) {
  uint16_t count = t.count;
  EkKeyword* e = t.entries;
  if (!e || !count) {
    t.shortest = t.longest = 0;
    return;
  }
  // First pass: length 0 means "not placed yet". A word whose home is free is swapped there, and
  // the word it displaces is tried next from index i. With "b", "c", "ab" (count 3, homes 2, 0,
  // 0), "b" swaps with "ab", which is already at home in 0, and "c" stays at 1 because 0 is taken.
  // Each swap places one word, so the loop ends.
  for (uint16_t i = 0; i < count; ++i) {
    while (e[i].length == 0) {
      int16_t len = lengthOf(e[i].text);
      uint16_t h = hashOf(reinterpret_cast<const uint8_t*>(e[i].text), len, count);
      if (e[h].length != 0 || len == 0) break;
      e[i].length = len;
      if (h == i) break;
      EkKeyword tmp = e[i];
      e[i] = e[h];
      e[h] = tmp;
    }
  }
  // Second pass: words left over found their home taken, so they are linked in right behind the
  // home entry. In the example above entry 0 gets next = 1. The entries must arrive with next =
  // -1, which ends a chain.
  for (uint16_t i = 0; i < count; ++i) {
    if (e[i].length != 0) continue;
    int16_t len = lengthOf(e[i].text);
    e[i].length = len;
    if (len == 0) continue;  // an empty keyword never matches
    uint16_t h = hashOf(reinterpret_cast<const uint8_t*>(e[i].text), len, count);
    if (h == i) continue;
    e[i].next = e[h].next;
    e[h].next = static_cast<int16_t>(i);
  }
  t.shortest = 100;
  t.longest = 0;
  for (uint16_t i = 0; i < count; ++i) {
    t.shortest = vmin(t.shortest, e[i].length);
    t.longest = vmax(t.longest, e[i].length);
  }
}

// Returns the class of the first table that holds the word, so table order decides between
// duplicates; 3 means no match. For a table that ignores case only the scanned word is folded, so
// its keywords must already be in the upper case of upperTable.
uint8_t matchKeyword(EkHighlighter* h, const char* word, int16_t n) {
  if (!h || !word || n <= 0) return 3;
  for (uint8_t ti = 0; ti < h->tableCount; ++ti) {
    EkKeywordTable& t = h->tables[ti];
    if (n < t.shortest || n > t.longest || !t.count || !t.entries) continue;
    const uint8_t* w = reinterpret_cast<const uint8_t*>(word);
    uint8_t folded[kFoldScratch];
    if (!t.caseSensitive) {
      if (n > kFoldScratch) continue;  // no keyword that long can be in a folded table
      for (int i = 0; i < n; ++i) folded[i] = h->kernel->upperTable[w[i]];
      w = folded;
    }
    // A chain can't hold more entries than the table, so this bound ends the walk even if the
    // links form a loop.
    int guard = t.count;
    for (int16_t i = static_cast<int16_t>(hashOf(w, n, t.count)); i >= 0 && i < t.count && guard-- > 0;
         i = t.entries[i].next) {
      const EkKeyword& k = t.entries[i];
      if (k.length == n && std::memcmp(k.text, w, static_cast<size_t>(n)) == 0) return t.wordClass;
    }
  }
  return 3;
}

// For ids below 4 the slot is returned even when nothing is registered in it; callers must check
// that its id is non-zero.
EkHighlighter* findRecord(EkKernel* k, uint8_t id) {
  if (id < 4) return &k->highlighterSlots[id];
  for (auto* n = static_cast<ListNode*>(k->highlighterList); n; n = n->next)
    if (n->rec.id == id) return &n->rec;
  return nullptr;
}

EkHighlighter* registerHighlighter(EkReleaseProc release, EkEndStateProc endState, EkScanProc scan,
                                   EkKeywordTable* tables, uint8_t count, uint8_t id, EkKernel* k) {
  if (!k) return nullptr;
  EkHighlighter* rec = findRecord(k, id);
  // The old owner is released while its record is still intact. The record is then refilled in
  // place, so buffers that point to it keep a valid pointer.
  if (rec && rec->id && rec->release) rec->release(rec);
  if (!rec) {
    auto* node = static_cast<ListNode*>(k->Alloc(sizeof(ListNode)));
    if (!node) return nullptr;  // reported as "nothing registered"
    std::memset(node, 0, sizeof(ListNode));
    node->next = static_cast<ListNode*>(k->highlighterList);
    k->highlighterList = node;
    rec = &node->rec;
  }
  rec->id = id;
  rec->tableCount = tables ? count : 0;
  rec->tables = tables;
  rec->matchRoutine = reinterpret_cast<void*>(&matchKeyword);
  rec->scan = scan;
  rec->endState = endState;
  rec->release = release;
  rec->kernel = k;
  // Entries that already have a length are left where they are, so registering the same tables
  // again doesn't disturb their chains.
  for (uint8_t i = 0; i < rec->tableCount; ++i) placeKeywords(tables[i]);
  return rec;
}

// Id 0 selects no highlighter and therefore always passes. An unused slot answers 0 through its
// own zero id.
uint8_t isRegistered(uint8_t id, EkKernel* k) {
  if (id == 0) return 1;
  if (!k) return 0;
  EkHighlighter* r = findRecord(k, id);
  return r ? r->id : 0;
}

uint8_t newId(EkKernel* k) { return k ? k->nextHighlighterId++ : 0; }

// Visits slots 1 to 3, then the list, newest registration first. A non-zero answer from the
// visitor stops the walk.
void enumHighlighters(void* ctx, EkHighlighterVisitor visit, EkKernel* k) {
  if (!k || !visit) return;
  for (int id = 1; id < 4; ++id)
    if (k->highlighterSlots[id].id && visit(ctx, &k->highlighterSlots[id])) return;
  for (auto* n = static_cast<ListNode*>(k->highlighterList); n; n = n->next)
    if (n->rec.id && visit(ctx, &n->rec)) return;
}

// --- keyword files -------------------------------------------------------------------

#pragma pack(push, 1)
struct LineNode {
  LineNode* next;
  uint8_t header;
  uint8_t wordClass;
  int16_t keywords;
  int32_t textBytes;
  int16_t length;
  char text[kFoldScratch + 1];
};
#pragma pack(pop)

struct Reader {
  EkKeywordReadProc read = nullptr;
  void* ctx = nullptr;
  bool end = false;
  int pos = 0, n = 0;
  char buf[4096];
  // Shows the next byte without consuming it; the caller advances pos. The end is remembered, so
  // read isn't called again after it has returned 0 or less. The unsigned cast keeps byte 255
  // apart from the -1 that marks the end.
  int peek() {
    if (pos == n) {
      if (end) return -1;
      int32_t got = read(4096, buf, ctx);
      if (got <= 0) {
        end = true;
        return -1;
      }
      n = vmin<int32_t>(got, 4096);
      pos = 0;
    }
    return static_cast<uint8_t>(buf[pos]);
  }
};

void freeLines(EkKernel* k, LineNode* n) {
  while (n) {
    LineNode* next = n->next;
    k->Free(n);
    n = next;
  }
}

// Works in three steps: split the input into line nodes, classify them, then build one table per
// header line. Both outputs are cleared first and set only at the end, so a failure leaves null
// and 0. On success the caller owns the tables and gives them back through freeKeywordTables.
void readKeywordFile(EkKeywordTable** out, int16_t* outCount, uint8_t caseSensitive, const uint8_t* classes,
                     const char* const* names, int16_t nameCount, void* ctx, EkKeywordReadProc read, EkKernel* k) {
  if (out) *out = nullptr;
  if (outCount) *outCount = 0;
  if (!k || !read || !out || !outCount) return;
  auto* rd = static_cast<Reader*>(k->Alloc(sizeof(Reader)));
  if (!rd) return;
  new (rd) Reader;
  rd->read = read;
  rd->ctx = ctx;
  LineNode *head = nullptr, *tail = nullptr;
  bool failed = false;
  for (;;) {
    int c;
    while ((c = rd->peek()) == '\t' || c == ' ' || c == '\r' || c == '\n') ++rd->pos;
    if (c < 0) break;
    auto* node = static_cast<LineNode*>(k->Alloc(sizeof(LineNode)));
    if (!node) {
      failed = true;
      break;
    }
    std::memset(node, 0, sizeof(LineNode));
    (tail ? tail->next : head) = node;
    tail = node;
    // Bytes beyond the node's 64 characters are dropped: the line is cut.
    while ((c = rd->peek()) >= 0 && c != '\r' && c != '\n') {
      if (node->length < kFoldScratch) node->text[node->length++] = static_cast<char>(c);
      ++rd->pos;
    }
  }
  k->Free(rd);
  // Classify: headers open sections, other lines are keywords of the latest one.
  int16_t sections = 0;
  LineNode* current = nullptr;
  for (LineNode* n = head; n && !failed; n = n->next) {
    int idx = -1;
    for (int16_t i = 0; i < nameCount && names; ++i)
      if (names[i] && std::strlen(names[i]) == static_cast<size_t>(n->length) &&
          std::memcmp(names[i], n->text, static_cast<size_t>(n->length)) == 0) {
        idx = i;
        break;
      }
    if (idx >= 0) {
      n->header = 1;
      n->wordClass = classes ? classes[idx] : 3;
      ++sections;
      current = n;
    } else if (current) {
      // Lines before the first header belong to no section and are dropped. The extra byte is for
      // the terminating zero: "if" and "for" need 3 + 4 = 7 bytes.
      current->keywords++;
      current->textBytes += n->length + 1;
    }
  }
  EkKeywordTable* tables = nullptr;
  if (!failed && sections > 0) {
    tables = static_cast<EkKeywordTable*>(k->Alloc(sizeof(EkKeywordTable) * static_cast<size_t>(sections)));
    if (!tables) failed = true;
    else
      std::memset(tables, 0, sizeof(EkKeywordTable) * static_cast<size_t>(sections));
  }
  int16_t built = 0;
  for (LineNode* n = head; n && !failed && tables; n = n->next) {
    if (!n->header) continue;
    EkKeywordTable& t = tables[built];
    // One entry more than there are keywords: the last one keeps the start of the text pool.
    auto* entries = static_cast<EkKeyword*>(k->Alloc(sizeof(EkKeyword) * static_cast<size_t>(n->keywords + 1)));
    char* pool = static_cast<char*>(k->Alloc(static_cast<size_t>(vmax(1, n->textBytes))));
    if (!entries || !pool) {
      if (entries) k->Free(entries);
      if (pool) k->Free(pool);
      failed = true;
      break;
    }
    // Counted only once both blocks exist, so the cleanup below frees exactly the tables that own
    // memory.
    ++built;
    t.entries = entries;
    t.count = static_cast<uint16_t>(n->keywords);
    t.shortest = t.longest = 0;
    t.caseSensitive = caseSensitive;
    t.wordClass = n->wordClass;
    // placeKeywords reorders the entries below count, so entry 0 can't be relied on to point to
    // the pool's start. This entry lies outside that range and keeps the address for freeing.
    entries[t.count] = EkKeyword{-1, 0, pool};
    int i = 0;
    for (LineNode* w = n->next; w && !w->header; w = w->next, ++i) {
      std::memcpy(pool, w->text, static_cast<size_t>(w->length));
      pool[w->length] = 0;
      entries[i] = EkKeyword{-1, 0, pool};
      pool += w->length + 1;
    }
  }
  freeLines(k, head);
  if (failed) {
    // Nothing half built reaches the caller.
    for (int16_t i = 0; i < built; ++i) {
      k->Free(const_cast<char*>(tables[i].entries[tables[i].count].text));
      k->Free(tables[i].entries);
    }
    if (tables) k->Free(tables);
    return;
  }
  *out = tables;
  *outCount = sections;
}

// Accepts only tables laid out as readKeywordFile builds them, with the pool address in
// entries[count]; count must therefore be unchanged since then.
void freeKeywordTables(int16_t count, EkKeywordTable* tables, EkKernel* k) {
  if (!k || !tables) return;
  for (int16_t i = 0; i < count; ++i) {
    if (!tables[i].entries) continue;
    k->Free(const_cast<char*>(tables[i].entries[tables[i].count].text));
    k->Free(tables[i].entries);
  }
  k->Free(tables);
}

// --- colouring states ------------------------------------------------------------

template <class F>
void eachView(Buffer& b, F f) {
  EkView* start = b.view();
  if (!start) return;
  EkView* v = start;
  do {
    f(v);
    v = v->next;
  } while (v && v != start);
}

int32_t lastVisible(Buffer& b) {
  int32_t last = 0;
  eachView(b, [&](EkView* v) { last = vmax(last, v->topLine + v->windowLines); });
  return last;
}

bool colouring(Buffer& b) {
  return b.state.highlighterId && b.state.highlighter && b.state.highlighter->endState;
}

uint8_t storedState(Buffer& b, int32_t n) {
  if (n <= 0) return 0;
  LineRec* r = b.text.fetch(n);
  return r ? r->state : 0;
}

// Recomputes end states from line from+1 to `to`; stops where the state
// agrees with a stored one inside the valid region, but never before mustReach.
int32_t propagate(Buffer& b, int32_t from, int32_t validUpTo, int32_t to, int32_t mustReach) {
  EkEndStateProc endState = b.state.highlighter->endState;
  uint8_t state = from <= 0 ? 0 : storedState(b, from);
  to = vmin(to, b.text.lineCount());
  for (int32_t n = vmax(1, from + 1); n <= to; ++n) {
    LineRec* r = b.text.fetch(n);
    uint8_t next = endState(static_cast<uint16_t>(r->len), r->text, state);
    b.markLine(n);
    if (next == r->state && n <= validUpTo && n >= mustReach) return n;
    b.text.setState(n, next);
    state = next;
  }
  return to + 1;
}

void lineChanged(Buffer& b, int32_t L, int32_t hi) {
  EkBufferState& s = b.state;
  int32_t count = b.text.lineCount();
  if (L < 1 || L > count) return;
  // 255 marks the state as stale, which keeps the early stop from firing on L itself unless the
  // end state really is 255.
  b.text.setState(L, 255);
  int32_t W = s.colouredUpTo;
  if (L > W) {
    if (L > lastVisible(b)) return;  // coloured when it comes into view
    propagate(b, W, 0, L, 0);
    W = L;
  } else if (L == W) {
    --W;
  }
  int32_t E = vmin(L + 5, count);
  int32_t r = L < W ? propagate(b, L - 1, W, E, hi) : propagate(b, W, 0, E, 0);
  // A changed line count means that lines have moved, so even an agreeing state doesn't keep the
  // old valid region.
  if (r == E + 1 || count != b.linesAtLastRun) {
    for (int32_t n = L; n <= vmin(lastVisible(b), count); ++n) b.markLine(n);
    W = r - 1;
  } else if (r > W) {
    W = r;
  }
  s.colouredUpTo = W;
}

#define H(name) void h_##name(Buffer& b, uint8_t* cmd)

H(SetHighlighter) {
  uint8_t id = rd<uint8_t>(cmd, 2);
  EkBufferState& s = b.state;
  if (id == s.highlighterId || !isRegistered(id, b.kernel)) return;
  s.highlighterId = id;
  s.highlighter = findRecord(b.kernel, id);
  for (int32_t n = 1; n <= b.text.lineCount(); ++n) b.text.setState(n, 255);
  b.markAll();
  s.colouredUpTo = 0;
  // Edits made earlier in this run need no separate repair, because all states have just been
  // discarded.
  b.text.dirtyLo = INT32_MAX;
  b.text.dirtyHi = 0;
  if (colouring(b)) lineChanged(b, 1, 0);
}

}  // namespace

void colourAfterRun(Buffer& b) {
  LineStore& t = b.text;
  int32_t lo = t.dirtyLo, hi = t.dirtyHi;
  // INT32_MAX in dirtyLo means that no line was edited. The range is taken and reset here so that
  // the next run starts empty.
  t.dirtyLo = INT32_MAX;
  t.dirtyHi = 0;
  if (colouring(b) && lo != INT32_MAX) {
    int32_t count = t.lineCount();
    lo = vmin(lo, count);
    if (hi == INT32_MAX || hi > count) hi = count;
    if (lo >= 1) lineChanged(b, lo, hi);
    if (b.state.colouredUpTo > count) b.state.colouredUpTo = count;
  }
  // Must come after lineChanged, which compares against the count of the previous run.
  b.linesAtLastRun = t.lineCount();
}

bool colourRuns(Buffer& b, int32_t n, EkDisplayLine* d) {
  EkBufferState& s = b.state;
  if (!colouring(b) || !s.highlighter->scan) return true;
  LineRec* r = b.text.fetch(n);
  if (!r || r->len == 0) return true;
  if (n > s.colouredUpTo) {
    propagate(b, s.colouredUpTo, 0, n, 0);
    s.colouredUpTo = n;
  }
  r = b.text.fetch(n);
  uint8_t start = n == 1 ? 0 : storedState(b, n - 1);
  int len = vmin<int>(r->len, kScanLimit);
  if (d->textCapacity < len + 1) return false;
  // The display line's text buffer first serves as scratch space for one attribute per byte.
  auto* attrs = reinterpret_cast<uint8_t*>(d->text);
  s.highlighter->scan(attrs, static_cast<uint16_t>(len), r->text, start, s.highlighter);
  int count = 0, col = 1;
  EkAttrRun* runs = d->runs;
  // Runs are stored by last column only; each starts where the previous one ended. Attributes 1 1
  // 1 0 0 without tabs give a run ending at column 3 and one ending at 5. A tab may span several
  // columns, so col and i can drift apart.
  for (int i = 0; i < len; ++i) {
    if (i == 0 || attrs[i] != attrs[i - 1]) {
      if (count > 0) runs[count - 1].lastColumn = static_cast<uint16_t>(col - 1);
      if (++count > d->runCapacity) return false;
      runs[count - 1] = EkAttrRun{0, attrs[i], 0};
    }
    col = r->text[i] == '\t' ? nextTabStop(s.tabStops, col) : col + 1;
  }
  int last = vmin(col - 1, EK_MAX_LINE);
  runs[count - 1].lastColumn = static_cast<uint16_t>(last);
  // A closing run with attribute 0 covers the columns after the text.
  if (last < EK_MAX_LINE) {
    if (++count > d->runCapacity) return false;
    runs[count - 1] = EkAttrRun{0, 0, EK_MAX_LINE};
  }
  d->runCount = static_cast<int16_t>(count);
  return true;
}

void registerHighlighterCommands(Handler* t) { t[EK_OP_SetHighlighter] = h_SetHighlighter; }

void installHighlighterEntries(EkKernel* k) {
  k->RegisterHighlighter = registerHighlighter;
  k->IsHighlighterRegistered = isRegistered;
  k->NewHighlighterId = newId;
  k->EnumHighlighters = enumHighlighters;
  k->ReadKeywordFile = readKeywordFile;
  k->FreeKeywordTables = freeKeywordTables;
}

}  // namespace ek
