// Regular expressions and find/replace through the search commands.
#include "KernelFixture.h"

#include <tuple>

using namespace ektest;

namespace {

constexpr uint16_t kRegex = 0x20 | 0x04 | 0x08;  // regex, forward, case sensitive

struct InString {
  uint8_t status;
  int16_t off, len;
};

InString matchIn(Buf& b, const char* text, const char* pat, uint16_t opt = kRegex) {
  InString r{0, -1, -1};
  Seq s;
  s.op(EK_OP_MatchInString).arg(opt).ptr(text).ptr(pat).ptr(&r.off).ptr(&r.len).end();
  b.run(s);
  r.status = s.statusAt(0);
  return r;
}

struct Case {
  const char* pattern;
  const char* text;
  int status, off, len;
};

TEST(Regex, DialectTable) {
  Buf b;
  const Case cases[] = {
      {"a{b}c", "abc", 0, 0, 3},
      {"a(b)c", "xabc", 0, 1, 3},
      {"a.*b", "aXbXb", 0, 0, 5},
      {"a.#b", "aXbXb", 0, 0, 3},
      {"ab+", "abbb", 0, 0, 4},
      {"ab@", "abbb", 0, 0, 2},
      {"ab*", "abbbc", 0, 0, 4},
      {"x%", "x", 0, 0, 0},
      {"x?", "x", 0, 0, 1},
      {"(ab)*c", "ababc", 0, 0, 5},
      {"(ab)#c", "ababc", 0, 0, 5},
      {"(ab)+", "xabab", 0, 1, 4},
      {"(ab)@", "xabab", 0, 1, 2},
      {"(ab)%c", "abc", 0, 0, 3},
      {"[a-c]", "xb", 0, 1, 1},
      {"[^a-c]+", "abxyc", 0, 2, 2},
      {"[\\]]", "a]", 0, 1, 1},
      {"[]x]+", "]x]", 0, 0, 3},
      {"[a-]+", "-a-", 0, 0, 3},
      {"^ab", "ab ab", 0, 0, 2},
      {"ab$", "ab ab", 0, 3, 2},
      {"\\<ab\\>", "xab ab", 0, 4, 2},
      {"cat|dog", "hotdog", 0, 3, 3},
      {"cat\ndog", "hotdog", 0, 3, 3},
      {"\\d65", "xA", 0, 1, 1},
      {"\\x41", "xA", 0, 1, 1},
      {"\\x", "ax", 0, 1, 1},
      {"\\d", "ad", 0, 1, 1},
      {"\\t", "a\tb", 0, 1, 1},
      {"\\.", "a.b", 0, 1, 1},
      {".*bc", "abc", 0, 1, 2},  // a leading .* is dropped
      {"zz", "abc", 0, 0, 0},      // no match: 0 and 0
      {"", "abc", 4, 0, 0},
      {"(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "a",
       "a", 7, 0, 0},
      {"{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}", "abcdefghij", 6, 0, 0},
      {"(ab", "ab", 7, 0, 0},
      {"ab)", "ab", 7, 0, 0},
      {"{ab", "ab", 8, 0, 0},
      {"ab}", "ab", 8, 0, 0},
      {"()*", "ab", 9, 0, 0},
      {"a**", "a", 10, 0, 0},
      {"[c-a]", "b", 11, 0, 0},
      {"[abc", "b", 12, 0, 0},
      {"*", "a", 13, 0, 0},
      {"a|*", "a", 13, 0, 0},
      {"ab\\", "ab", 14, 0, 0},
  };
  for (const Case& c : cases) {
    InString r = matchIn(b, c.text, c.pattern);
    EXPECT_EQ(r.status, c.status) << c.pattern;
    EXPECT_EQ(r.off, c.off) << c.pattern;
    EXPECT_EQ(r.len, c.len) << c.pattern;
  }
}

TEST(Regex, PreparedPatternOptions) {
  Buf b;
  const uint16_t fwd = 0x04 | 0x08;
  EXPECT_EQ(matchIn(b, "axb a.b", "a.b", fwd).off, 4);              // plain text: only a.b
  EXPECT_EQ(matchIn(b, "axb a.b", "a.b", fwd | 0x20).off, 0);       // regex: also axb
  EXPECT_EQ(matchIn(b, "xabcx abc", "abc", fwd | 0x10).off, 6);     // whole words
  EXPECT_EQ(matchIn(b, "xx aBc", "abc", 0x04).off, 3);              // not case sensitive
  EXPECT_EQ(matchIn(b, "xx aBc", "abc", fwd).len, 0);               // case sensitive
  EXPECT_EQ(matchIn(b, "a\\nb", "\\n", fwd).off, 1);                // plain backslash
  std::string many(1000, '*');
  EXPECT_EQ(matchIn(b, "a", many.c_str(), fwd).status, 5);          // escaping makes it too long
  EXPECT_EQ(matchIn(b, "ab ab", "ab", 0x08 | 0x20).off, 3);         // backward: the last one
}

// Exponential backtracking meets the work bound instead of hanging.
TEST(Regex, PathologicalPatternIsBounded) {
  Buf b;
  std::string text(40, 'a');
  InString r = matchIn(b, text.c_str(), "(a|aa|aaa)*(a|aa|aaa)*(a|aa|aaa)*[bd]");
  EXPECT_EQ(r.status, 15);
  EXPECT_EQ(r.len, 0);
}

struct Search {
  Buf& b;
  void* handle = nullptr;
  uint8_t found = 0;
  uint8_t begin(uint16_t opt, const char* pat) {
    Seq s;
    s.op(EK_OP_BeginSearch).arg(opt).ptr(pat).ptr(&handle).ptr(&found).end(EK_OP_CommitEnd);
    b.run(s);
    return s.statusAt(0);
  }
  uint8_t again() {
    Seq s;
    s.op(EK_OP_SearchAgain).ptr(&handle).ptr(&found).end(EK_OP_CommitEnd);
    b.run(s);
    return s.statusAt(0);
  }
  uint8_t replace(const char* text) {
    Seq s;
    s.op(EK_OP_BeginTyping).op(EK_OP_ReplaceMatch).ptr(&handle).ptr(text).end(EK_OP_CommitEnd);
    b.run(s);
    return s.statusAt(2);
  }
  ~Search() {
    Seq s;
    s.op(EK_OP_EndSearch).ptr(&handle).end();
    b.run(s);
  }
};

TEST(Search, ForwardAgainAndEmptyMatches) {
  Buf b;
  b.load("one two\nabc two\n");
  Search s{b};
  EXPECT_EQ(s.begin(0x01 | 0x04 | 0x08, "two"), 0);
  EXPECT_EQ(s.found, 1);
  EXPECT_EQ(int(b.v().cursorLine), 1);
  EXPECT_EQ(int(b.v().cursorColumn), 8);
  EXPECT_EQ(int(b.st().matchShown), 1);
  EXPECT_EQ(int(b.st().matchBlock.begin.column), 5);
  EXPECT_EQ(s.again(), 0);
  EXPECT_EQ(s.found, 1);
  EXPECT_EQ(int(b.v().cursorLine), 2);
  s.again();
  EXPECT_EQ(s.found, 0);
  EXPECT_EQ(int(b.v().cursorLine), 2);  // not found: the cursor stays

  // A pattern matching empty at the cursor moves on.
  Search e{b};
  b.moveTo(1, 1);
  e.begin(0x01 | 0x02 | 0x04 | 0x08 | 0x20, "o*");
  EXPECT_EQ(e.found, 1);
  EXPECT_EQ(int(b.v().cursorColumn), 2);  // "o" at column 1 is found, the cursor after it
  e.again();
  EXPECT_EQ(int(b.v().cursorColumn), 3);  // the empty match at 2 is skipped; empty at 3
}

TEST(Search, BackwardCursorMarkAndNewline) {
  Buf b;
  b.load("ab ab ab\nxabc\ndef\n");
  Search s{b};
  b.moveTo(7, 1);
  s.begin(0x01 | 0x02 | 0x08, "ab");
  EXPECT_EQ(s.found, 1);
  EXPECT_EQ(int(b.v().cursorColumn), 4);  // the last match before the cursor, its start

  Search m{b};
  b.moveTo(1, 1);
  m.begin(0x01 | 0x04 | 0x08 | 0x20, "ab\\c ab");
  EXPECT_EQ(m.found, 1);
  EXPECT_EQ(int(b.v().cursorColumn), 3);

  Search n{b};
  b.moveTo(1, 1);
  n.begin(0x01 | 0x04 | 0x08 | 0x20, "abc\\n^def");
  EXPECT_EQ(n.found, 1);
  EXPECT_EQ(int(b.st().matchBlock.begin.line), 2);
  EXPECT_EQ(int(b.st().matchBlock.end.line), 3);
  EXPECT_EQ(int(b.v().cursorLine), 3);

  // \n on the last line of the scope has no line to go on with.
  Search last{b};
  last.begin(0x01 | 0x04 | 0x08 | 0x20, "def\\nx");
  EXPECT_EQ(last.found, 0);
}

TEST(Search, ScopeStatusCodes) {
  Buf b;
  b.load("a\nb\nc\nd\n");
  Search none{b};
  EXPECT_EQ(none.begin(0x04, "a"), 2);  // scope block without a block
  Seq mk;
  mk.op(EK_OP_SetBlock).arg<uint8_t>(0).arg(EkPos{0, 3}).arg(EkPos{1, 3}).op(EK_OP_HighlightBlock).end();
  b.run(mk);
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  Search outside{b};
  b.moveTo(1, 1);
  EXPECT_EQ(outside.begin(0x02 | 0x04, "c"), 1);  // cursor above the block
  Search inside{b};
  EXPECT_EQ(inside.begin(0x04, "c"), 0);
  EXPECT_EQ(inside.found, 1);
  Search outOfScope{b};
  EXPECT_EQ(outOfScope.begin(0x04, "a"), 0);
  EXPECT_EQ(outOfScope.found, 0);
  Search empty{b};
  EXPECT_EQ(empty.begin(0x01 | 0x04, ""), 4);
  Search bad{b};
  EXPECT_EQ(bad.begin(0x01 | 0x04 | 0x20, "[x"), 12);
}

TEST(Search, ReplaceWithGroupsLineBreaksAndUndo) {
  Buf b;
  b.load("ab cd\n");
  {
    Search s{b};
    s.begin(0x01 | 0x04 | 0x08 | 0x20, "{a}{b}");
    EXPECT_EQ(s.replace("\\2\\1"), 0);
    EXPECT_EQ(b.lineText(1), "ba cd");
    s.again();
    EXPECT_EQ(s.found, 0);
  }
  {
    Search s{b};
    s.begin(0x01 | 0x04 | 0x08 | 0x20, "cd");
    s.replace("x\\ny");
    EXPECT_EQ(b.lineText(1), "ba x");
    EXPECT_EQ(b.lineText(2), "y");
  }
  {
    Search s{b};
    s.begin(0x01 | 0x04 | 0x08, "y");
    s.replace("\\n");
    EXPECT_EQ(b.lineText(2), "\\n");  // literal without the regex bit
  }
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.save(), "ab cd\n");
}

// A replacement that would make its line too long leaves the text as it
// was, reports it and stops the search.
TEST(Search, ReplacementThatDoesNotFitChangesNothing) {
  Buf b;
  std::string line(1000, 'x');
  b.load("ab" + line + "\nab\n");
  uint16_t seen = 0;
  b.st().notifyMask = 0xFFFF;
  b.st().notify[0] = EkNotifySlot{0xFFFF, [](void* c, uint16_t ch, EkBufferState*) { *static_cast<uint16_t*>(c) |= ch; },
                                  &seen};
  Search s{b};
  s.begin(0x01 | 0x04 | 0x08, "ab");
  std::string big(100, 'y');
  EXPECT_EQ(s.replace(big.c_str()), 1);
  EXPECT_TRUE(seen & EK_CHANGE_TOO_LONG);
  EXPECT_EQ(b.lineText(1), "ab" + line);
  s.again();
  EXPECT_EQ(s.found, 0);
}

TEST(Search, MatchPair) {
  Buf b;
  b.load("f(a(b)c) \"q\"\n");
  // nesting from 1, direction rule; a quote without nesting.
  uint8_t table[14] = {1, 1, 0, '(', 0, 0, ')', 0, 0, 0, '"', 0, 0, '"'};
  b.st().pairTable = table;
  b.st().pairCount = 2;
  b.moveTo(2, 1);
  Seq s;
  s.op(EK_OP_MatchPair).arg<uint8_t>(1).arg<uint8_t>(0).end();
  b.run(s);
  EXPECT_EQ(int(b.v().cursorColumn), 8);
  b.run(s);
  EXPECT_EQ(int(b.v().cursorColumn), 2);  // back from the closing one
  b.moveTo(10, 1);
  b.run(s);
  EXPECT_EQ(int(b.v().cursorColumn), 12);
  b.st().pairTable = nullptr;
  b.st().pairCount = 0;
}

}  // namespace

namespace {

// Out of memory while creating the handle or the program reaches the status
// word; a handle already stored is still ended by command 62.
TEST(Search, OutOfMemoryIsReported) {
  Buf b;
  b.load("abc\n");
  for (long fail : {0L, 1L}) {
    void* handle = nullptr;
    uint8_t found = 7;
    Seq s;
    s.op(EK_OP_BeginSearch).arg<uint16_t>(0x01 | 0x04 | 0x20).ptr("b+").ptr(&handle).ptr(&found).end();
    gFailAfter = fail;
    uint16_t st = b.run(s);
    gFailAfter = -1;
    EXPECT_TRUE(st & EK_RUN_NO_MEMORY) << fail;
    EXPECT_EQ(found, 0);
    EXPECT_EQ(handle != nullptr, fail == 1);
    Seq e;
    e.op(EK_OP_EndSearch).ptr(&handle).end();
    b.run(e);
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_EQ(b.save(), "abc\n");
}

}  // namespace

namespace {

// Replacing every match without prompting: quiet, the next search starting
// after each inserted text, the block scope following the edits.
TEST(Search, QuietReplaceAllInBlock) {
  Buf b;
  b.load("a a\na\na\n");
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  Seq mk;
  mk.op(EK_OP_SetBlock).arg<uint8_t>(0).arg(EkPos{0, 1}).arg(EkPos{1, 2}).op(EK_OP_HighlightBlock).end();
  b.run(mk);
  Search s{b};
  s.begin(0x04 | 0x08 | 0x40, "a");
  int n = 0;
  while (s.found && n < 10) {
    EXPECT_EQ(s.replace("aa"), 0);
    s.again();
    ++n;
  }
  EXPECT_EQ(n, 3);
  EXPECT_EQ(b.save(), "aa aa\naa\na\n");
  EXPECT_EQ(int(b.st().matchShown), 0);
}

}  // namespace

// Searches with a required string pass over whole blocks without it; the
// matches in later blocks, at block starts and without case are still found.
// Without case, a block is passed over only when no place in it holds the
// literal: a match is found wherever it stands in the block's bytes,
// at the edges of the 16-byte steps and in the last bytes.
TEST(Search, LiteralWithoutCaseAtEveryOffset) {
  for (const char* pattern : {"QZ", "Q", "QZX"}) {
    std::string lit = pattern;
    for (int pos = 0; pos <= 40; ++pos) {
      std::string text;
      for (int i = 0; i < 300; ++i) text += "plain filler text " + std::to_string(i) + "\n";
      std::string line(40, 'a');
      std::string found = lit;
      for (size_t k = 0; k < found.size(); k += 2) found[k] = static_cast<char>(found[k] + 32);  // mixed case
      line.insert(static_cast<size_t>(pos), found);
      text += line;
      Buf b;
      b.load(text);
      b.moveTo(1, 1);
      Search s{b};
      s.begin(0x01 | 0x04, pattern);
      ASSERT_EQ(s.found, 1) << pattern << " at " << pos;
      EXPECT_EQ(int(b.v().cursorLine), 301) << pattern << " at " << pos;
    }
  }
}

TEST(Search, RequiredStringAcrossManyBlocks) {
  std::string text;
  for (int i = 1; i <= 6000; ++i) {
    if (i == 4321)
      text += "xx needle yy\n";
    else if (i == 5000)
      text += "NeEdLe\n";
    else
      text += "line " + std::to_string(i) + " of plain text\n";
  }
  Buf b;
  b.load(text);
  for (auto [opt, pattern, line] : {std::tuple{0x01 | 0x04 | 0x08, "needle", 4321},
                                    {0x01 | 0x04 | 0x08 | 0x20, "ne+dle", 4321},
                                    {0x01 | 0x04, "NEEDLE", 4321},
                                    {0x01 | 0x04 | 0x08, "NeEdLe", 5000},
                                    {0x01 | 0x04 | 0x08, "line 1 ", 1}}) {
    b.moveTo(1, 1);
    Search s{b};
    EXPECT_EQ(s.begin(static_cast<uint16_t>(opt), pattern), 0) << pattern;
    EXPECT_EQ(s.found, 1) << pattern;
    EXPECT_EQ(int(b.v().cursorLine), line) << pattern;
  }
  Search none{b};
  b.moveTo(1, 1);
  none.begin(0x01 | 0x04 | 0x08, "needles");
  EXPECT_EQ(none.found, 0);
  // Without case the second one follows the first.
  b.moveTo(1, 1);
  Search both{b};
  both.begin(0x01 | 0x04, "needle");
  both.again();
  EXPECT_EQ(int(b.v().cursorLine), 5000);
}
