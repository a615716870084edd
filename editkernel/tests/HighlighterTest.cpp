// Keyword hashing, the highlighter registry and lazy colouring states.
#include "KernelFixture.h"

using namespace ektest;

namespace {

EkKeyword kw(const char* t) { return EkKeyword{-1, 0, t}; }

uint8_t match(EkHighlighter* h, const char* w) {
  auto m = reinterpret_cast<EkMatchKeywordProc>(h->matchRoutine);
  return m(h, w, static_cast<int16_t>(std::strlen(w)));
}

// A small language: block comments /* */ (state 1), keywords through the
// kernel's matcher, everything else attribute 3.
int gEndStateCalls = 0;
uint8_t scanLine(uint8_t* attrs, uint16_t n, const char* t, uint8_t st, EkHighlighter* h) {
  for (int i = 0; i < n;) {
    if (st == 1) {
      if (i + 1 < n && t[i] == '*' && t[i + 1] == '/') {
        attrs[i] = attrs[i + 1] = 1;
        i += 2;
        st = 0;
      } else {
        attrs[i++] = 1;
      }
    } else if (i + 1 < n && t[i] == '/' && t[i + 1] == '*') {
      attrs[i] = attrs[i + 1] = 1;
      i += 2;
      st = 1;
    } else if (std::isalpha(static_cast<unsigned char>(t[i]))) {
      int j = i;
      while (j < n && std::isalpha(static_cast<unsigned char>(t[j]))) ++j;
      uint8_t c = reinterpret_cast<EkMatchKeywordProc>(h->matchRoutine)(h, t + i, static_cast<int16_t>(j - i));
      while (i < j) attrs[i++] = c;
    } else {
      attrs[i++] = 0;
    }
  }
  return 0;
}
uint8_t endState(uint16_t n, const char* t, uint8_t st) {
  ++gEndStateCalls;
  for (int i = 0; i + 1 < n; ++i) {
    if (st == 0 && t[i] == '/' && t[i + 1] == '*') st = 1, ++i;
    else if (st == 1 && t[i] == '*' && t[i + 1] == '/') st = 0, ++i;
  }
  return st;
}
int gReleased = 0;
void release(EkHighlighter*) { ++gReleased; }

EkKeyword gJava[] = {kw("if"), kw("do"), kw("for"), kw("ab"), kw("ba")};
EkKeywordTable gJavaTable{gJava, 5, 0, 0, 1, 2};
EkKeyword gUpper[] = {kw("BEGIN"), kw("ELSE")};
EkKeyword gSecond[] = {kw("ELSE")};
EkKeywordTable gPascal[2] = {{gUpper, 2, 0, 0, 0, 5}, {gSecond, 1, 0, 0, 0, 6}};

EkHighlighter* registerTest(EkKernel* k) {
  static EkHighlighter* h = k->RegisterHighlighter(release, endState, scanLine, &gJavaTable, 1, 1, k);
  return h;
}

TEST(Keywords, HashChainsAndMatching) {
  EkKernel* k = Kernel::get().make();  // its own registry
  EkHighlighter* h = k->RegisterHighlighter(release, endState, scanLine, &gJavaTable, 1, 1, k);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(k->IsHighlighterRegistered(1, k), 1);
  EXPECT_EQ(gJavaTable.shortest, 2);
  EXPECT_EQ(gJavaTable.longest, 3);
  for (const char* w : {"if", "do", "for", "ab", "ba"}) EXPECT_EQ(match(h, w), 2) << w;
  for (const char* w : {"fo", "iff", "four", "Do", "x"}) EXPECT_EQ(match(h, w), 3) << w;
  // ab and ba have the same byte sum: one owns the home index, the other follows in its chain.
  int home = (('a' + 'b') % 5);
  EXPECT_EQ(gJava[home].length, 2);
  EXPECT_GE(gJava[home].next, 0);

  EkHighlighter* p = k->RegisterHighlighter(release, endState, scanLine, gPascal, 2, 2, k);
  for (const char* w : {"begin", "Begin", "BEGIN"}) EXPECT_EQ(match(p, w), 5) << w;
  EXPECT_EQ(match(p, "else"), 5);  // the first table that holds it
  std::string longWord(200, 'e');
  EXPECT_EQ(match(p, longWord.c_str()), 3);
  // Registering an id again releases the old record and keeps its address.
  int before = gReleased;
  EXPECT_EQ(k->RegisterHighlighter(release, endState, scanLine, gPascal, 2, 2, k), p);
  EXPECT_EQ(gReleased, before + 1);

  uint8_t id = k->NewHighlighterId(k);
  EXPECT_GE(id, 4);
  EkHighlighter* listed = k->RegisterHighlighter(nullptr, endState, scanLine, nullptr, 0, id, k);
  EXPECT_EQ(k->IsHighlighterRegistered(id, k), id);

  EXPECT_EQ(k->IsHighlighterRegistered(250, k), 0);
  std::vector<int> seen;
  k->EnumHighlighters(&seen, [](void* c, EkHighlighter* r) { static_cast<std::vector<int>*>(c)->push_back(r->id); return 0; },
                      k);
  EXPECT_EQ(seen.front(), 1);
  EXPECT_EQ(seen.back(), listed->id);
  std::free(k->highlighterList);  // list nodes live as long as their kernel record
  std::free(k);
}

struct Src {
  std::string data;
  size_t pos = 0;
};
int32_t readKw(int32_t count, char* buf, void* ctx) {
  auto* s = static_cast<Src*>(ctx);
  size_t n = std::min<size_t>(static_cast<size_t>(count), std::min<size_t>(3, s->data.size() - s->pos));
  std::memcpy(buf, s->data.data() + s->pos, n);
  s->pos += n;
  return static_cast<int32_t>(n);
}

TEST(Keywords, KeywordFile) {
  EkKernel* k = Kernel::get().make();
  std::string longLine(100, 'q');
  Src src{"x\n  [Words]\n\nif\r\nthen  \n" + longLine + "\n[Words]\nelse"};
  const char* names[] = {"[Words]"};
  uint8_t classes[] = {7};
  EkKeywordTable* tables = nullptr;
  int16_t count = -1;
  k->ReadKeywordFile(&tables, &count, 1, classes, names, 1, &src, readKw, k);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(tables[0].count, 3);
  EXPECT_STREQ(tables[0].entries[0].text, "if");
  EXPECT_STREQ(tables[0].entries[1].text, "then  ");
  EXPECT_EQ(std::strlen(tables[0].entries[2].text), 64u);  // a longer line is cut to its node
  EXPECT_EQ(tables[1].wordClass, 7);
  EXPECT_STREQ(tables[1].entries[0].text, "else");  // last line without a line end
  EkHighlighter* h = k->RegisterHighlighter(nullptr, endState, scanLine, tables, 2, 3, k);
  EXPECT_EQ(match(h, "then  "), 7);
  EXPECT_EQ(match(h, "else"), 7);
  k->FreeKeywordTables(count, tables, k);
  std::free(k);
}

struct Runs {
  char text[1100];
  EkAttrRun runs[200];
  EkDisplayLine d{};
  Runs() {
    d.text = text;
    d.textCapacity = sizeof text;
    d.runs = runs;
    d.runCapacity = 200;
  }
  std::string get(Buf& b, int line) {
    d.runCount = 0;
    if (!b.kernel()->GetDisplayLine(&d, line, &b.v())) return "fail";
    std::string s;
    for (int i = 0; i < d.runCount; ++i) s += std::to_string(runs[i].attr) + ":" + std::to_string(runs[i].lastColumn) + " ";
    return s;
  }
};

void select(Buf& b, uint8_t id) {
  Seq s;
  s.op(EK_OP_SetHighlighter).arg(id).end();
  b.run(s);
}

TEST(Colouring, RunsOfOneLine) {
  registerTest(Kernel::get().kernel);
  Buf b;
  b.load("if abcdefgh\n\n");
  Runs r;
  EXPECT_EQ(r.get(b, 1), "14:1024 ");
  select(b, 7);  // not registered: nothing changes
  EXPECT_EQ(int(b.st().highlighterId), 0);
  select(b, 1);
  EXPECT_EQ(r.get(b, 1), "2:2 0:3 3:11 0:1024 ");
  EXPECT_EQ(r.get(b, 2), "14:1024 ");  // an empty line keeps the default run
  uint8_t id = 0;
  Seq q;
  q.op(EK_OP_GetHighlighter).ptr(&id).end();
  b.run(q);
  EXPECT_EQ(id, 1);
}

std::string allRuns(Buf& b) {
  Runs r;
  std::string s;
  for (int n = 1; n <= b.lines(); ++n) s += r.get(b, n) + "\n";
  return s;
}

// After edits the lazily kept states colour every line as a full rescan of
// the same text does; only the changed line and five below are recomputed at once.
TEST(Colouring, LazyStatesAgreeWithRescan) {
  registerTest(Kernel::get().kernel);
  std::string text;
  for (int i = 0; i < 120; ++i) text += (i % 7 == 3 && i > 60 ? "x */ if y\n" : "for a do b\n");
  Buf b;
  b.load(text);
  select(b, 1);
  allRuns(b);
  // Open a comment on line 10.
  b.moveTo(1, 10);
  gEndStateCalls = 0;
  b.type("/*");
  EXPECT_LE(gEndStateCalls, 2 * 6 + 2);
  EXPECT_LE(b.st().colouredUpTo, 16);
  std::string lazy = allRuns(b);
  Buf fresh;
  fresh.load(b.save());
  select(fresh, 1);
  EXPECT_EQ(lazy, allRuns(fresh));

  // Delete lines and undo: still in agreement.
  for (int i = 0; i < 3; ++i) {
    b.moveTo(1, 20);
    Seq s;
    s.op(EK_OP_BeginTyping).op(EK_OP_RightOfLine).op(EK_OP_DeleteChar).end(EK_OP_CommitEnd);
    b.run(s);
  }
  b.simple(EK_OP_UndoStep);
  lazy = allRuns(b);
  Buf again;
  again.load(b.save());
  select(again, 1);
  EXPECT_EQ(lazy, allRuns(again));
}

}  // namespace
