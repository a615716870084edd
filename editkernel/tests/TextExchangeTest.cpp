// Loading and saving: byte-exact round trips, line-end kinds, chunk edges,
// Ctrl-Z, long lines, CopyOut and OffsetToPos.
#include "KernelFixture.h"

#include <random>

using namespace ektest;

TEST(TextExchange, RoundTripsEveryLineEnd) {
  const std::string cases[] = {
      "",          "a",          "a\r",        "a\n",          "a\r\n",        "a\n\r",
      "a\rb",      "a\nb",       "a\r\nb",     "a\n\rb",       "a\r\r\nb",     "\r\n\r\n",
      "x\ny\r\nz\rw\n\rv", "\n\n\n", "mixed\r\n\n\r\r\nend\r\n", "tab\there\n",
  };
  for (const std::string& c : cases) {
    Buf b;
    b.st().modeWord |= EK_MODE_KEEP_TRAILING;
    EXPECT_EQ(b.load(c), 0) << c;
    EXPECT_EQ(b.save(1), c) << "case " << testing::PrintToString(c);
    EXPECT_EQ(+b.st().stateWord, 0);
  }
}

// A CR and an LF side by side, in either order, make one line end, but two equal bytes do not
// pair: "a\r\r\nb" is "a" with CR, an empty line with CR LF, then "b". The last line has kind NONE
// even when it is empty, as after "a\r\n".
TEST(TextExchange, TerminatorKinds) {
  struct Case {
    const char* bytes;
    std::vector<int> kinds;
  } cases[] = {
      {"a\r\nb", {EK_TERM_CRLF, EK_TERM_NONE}},
      {"a\n\rb", {EK_TERM_LFCR, EK_TERM_NONE}},
      {"a\r\r\nb", {EK_TERM_CR, EK_TERM_CRLF, EK_TERM_NONE}},
      {"a\r\n", {EK_TERM_CRLF, EK_TERM_NONE}},
      {"a\rb\nc", {EK_TERM_CR, EK_TERM_LF, EK_TERM_NONE}},
  };
  for (auto& c : cases) {
    Buf b;
    b.load(c.bytes);
    ASSERT_EQ(b.lines(), static_cast<int>(c.kinds.size())) << c.bytes;
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(b.lineKind(static_cast<int>(i) + 1), c.kinds[i]) << c.bytes << i;
  }
}

TEST(TextExchange, CrAtChunkBoundaryMakesOneCrLf) {
  // 8191 bytes make the CR byte 8192, the last of a full chunk, with its LF first in the next.
  // Chunks of one byte part the pair too; with 7 both bytes share a chunk.
  std::string text(8191, 'x');
  text += "\r\nnext";
  for (int chunk : {8192, 1, 7}) {
    Buf b;
    b.st().modeWord |= EK_MODE_KEEP_TRAILING;
    b.load(text, chunk);
    EXPECT_EQ(b.lines(), 9);  // 8191 bytes: seven 1024-byte parts and the rest
    EXPECT_EQ(b.save(), text);
  }
  Buf b;
  std::string t2 = std::string(100, 'y') + "\r\nz";
  b.load(t2, 101);  // the CR ends the first chunk
  EXPECT_EQ(b.lines(), 2);
  EXPECT_EQ(b.lineKind(1), EK_TERM_CRLF);
}

TEST(TextExchange, CtrlZKeptBySaveTextNotBySaveBlock) {
  Buf b;
  b.load("a\x1a");
  EXPECT_EQ(b.lines(), 1);
  EXPECT_EQ(b.lineText(1), "a");
  EXPECT_EQ(+b.st().endedWithCtrlZ, 1);
  EXPECT_EQ(b.save(), "a\x1a");
  // The whole line as a persistent block.
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  b.st().modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  Seq s;
  s.op(EK_OP_SetPosition).arg<uint32_t>(2).arg(EkPos{0, 1}).op(EK_OP_SetPosition).arg<uint32_t>(3).arg(EkPos{1, 1});
  std::string out;
  s.op(EK_OP_SaveBlock).arg(&writeCb).ptr(&out).arg<uint8_t>(1).end();
  b.run(s);
  EXPECT_EQ(out, "a");
}

TEST(TextExchange, SaveWithCrLfForAll) {
  Buf b;
  b.load("a\nb\rc\n\rd");
  EXPECT_EQ(b.save(0), "a\r\nb\r\nc\r\nd");
}

// Lines longer than the limit are kept whole: they are stored in parts and
// saved back byte for byte.
TEST(TextExchange, LongLinesKeptWhole) {
  // 3000 bytes are stored as parts of 1024, 1024 and 952, which with "short" and "end" makes the 5
  // lines expected below. The M lies in the second part, so swapped parts would show.
  std::string longLine(3000, 'q');
  longLine[1500] = 'M';
  std::string text = "short\n" + longLine + "\nend";
  uint16_t changes = 0;
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.st().notify[0] = EkNotifySlot{0xFFFF, [](void* ctx, uint16_t c, EkBufferState*) { *static_cast<uint16_t*>(ctx) |= c; }, &changes};
  b.load(text);
  EXPECT_TRUE(changes & EK_CHANGE_TOO_LONG);
  EXPECT_EQ(+b.st().longLinesContinued, 1);
  EXPECT_EQ(+b.st().stateWord, 0);  // nothing was lost, so nothing is modified
  EXPECT_EQ(b.lines(), 5);
  EXPECT_EQ(b.lineKind(2), EK_TERM_CONTINUED);
  EXPECT_EQ(b.save(), text);
  EXPECT_EQ(b.save(0), "short\r\n" + longLine + "\r\nend");
  // An edit in the last part survives the save; a full part refuses to grow.
  b.moveTo(1, 4);
  b.type("Z");
  b.moveTo(1, 3);
  b.type("Y");
  std::string edited = text;
  edited.insert(6 + 2048, "Z");
  EXPECT_EQ(b.save() == edited, true);
}

// A text of many blocks with every line end, empty and over-long lines,
// delivered in chunks of several sizes (and by a callback that answers less
// than asked): every stored line holds what a plain split of the bytes
// gives, and saving gives the bytes back.
TEST(TextExchange, LargeTextLinesMatchAPlainSplit) {
  std::mt19937 rng(77);
  const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string text;
  while (text.size() < 300000) {
    int len = rng() % 50 == 0 ? 1000 + static_cast<int>(rng() % 2500) : static_cast<int>(rng() % 90);
    for (int i = 0; i < len; ++i) text.push_back(static_cast<char>('a' + rng() % 26));
    // Two ends can run together over an empty line: a CR, then an empty line ending in LF, reads
    // as one CR LF. The expected lines are therefore cut from the finished bytes, not noted while
    // building.
    text += ends[rng() % 4];
  }
  text += "last";
  // The reference: lines cut at their terminators, then into 1024-byte parts.
  struct Line {
    std::string text;
    int kind;
  };
  std::vector<Line> want;
  for (size_t p = 0;;) {
    size_t q = text.find_first_of("\r\n", p);
    size_t e = q == std::string::npos ? text.size() : q;
    int kind = EK_TERM_NONE;
    size_t next = e;
    if (q != std::string::npos) {
      bool pair = q + 1 < text.size() && text[q + 1] != text[q] && (text[q + 1] == '\r' || text[q + 1] == '\n');
      kind = text[q] == '\r' ? (pair ? EK_TERM_CRLF : EK_TERM_CR) : (pair ? EK_TERM_LFCR : EK_TERM_LF);
      next = q + (pair ? 2 : 1);
    }
    // A line of exactly 1024 bytes stays whole; 2500 bytes give two continued parts and a rest of
    // 452, which carries the real line end.
    for (; e - p > EK_MAX_LINE; p += EK_MAX_LINE) want.push_back({text.substr(p, EK_MAX_LINE), EK_TERM_CONTINUED});
    want.push_back({text.substr(p, e - p), kind});
    if (q == std::string::npos) break;
    p = next;
  }
  for (int chunk : {8192, 4099, 1000, 17}) {
    Buf b;
    b.st().modeWord |= EK_MODE_KEEP_TRAILING;
    ASSERT_EQ(b.load(text, chunk), 0) << chunk;
    ASSERT_EQ(b.lines(), static_cast<int>(want.size())) << chunk;
    for (size_t i = 0; i < want.size(); ++i) {
      int n = static_cast<int>(i) + 1;
      ASSERT_EQ(b.lineText(n), want[i].text) << "chunk " << chunk << " line " << n;
      ASSERT_EQ(b.lineKind(n), want[i].kind) << "chunk " << chunk << " line " << n;
    }
    EXPECT_EQ(b.save(), text) << chunk;
  }
}

TEST(TextExchange, ReadFailureKeepsWhatWasRead) {
  std::string text = "line1\nline2\nline3";
  ReadSrc src{&text, 0, 6, 12};
  Buf b;
  Seq s;
  s.op(EK_OP_LoadText).arg(&readCb).ptr(&src).end();
  uint16_t st = b.run(s);
  // The status sits in the high byte of the run's answer. The two lines read before the failure,
  // 12 bytes, stay in the buffer.
  EXPECT_EQ(st >> 8, 1);
  EXPECT_EQ(b.save(), "line1\nline2\n");
}

TEST(TextExchange, OutOfMemoryWhileLoadingIsReported) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "some line of text " + std::to_string(i) + "\n";
  Buf b;
  // The limit covers the load alone: text and buffer exist before it, and -1 is put back before
  // the save and the second load, which must succeed.
  gFailAfter = 3;
  uint16_t st = b.load(text);
  gFailAfter = -1;
  EXPECT_TRUE(st & EK_RUN_NO_MEMORY);
  // The buffer is consistent and usable: what was read is a prefix of the file.
  std::string got = b.save();
  EXPECT_EQ(text.compare(0, got.size(), got), 0);
  EXPECT_EQ(b.load(text), 0);
  EXPECT_EQ(b.save(), text);
}

TEST(TextExchange, WriteFailureAnswersStatusOne) {
  Buf b;
  b.load("abc");
  Seq s;
  s.op(EK_OP_SaveText).arg<EkWriteProc>([](int32_t, const char*, void*) -> int32_t { return -1; }).ptr(nullptr).arg<uint8_t>(1).end();
  EXPECT_EQ(b.run(s) >> 8, 1);
}

TEST(TextExchange, CopyOutInPieces) {
  Buf b;
  b.load("ab\r\ncd");
  EkTextCursor tc{};
  Seq lock;
  lock.op(EK_OP_LockBuffer).ptr(&tc).end();
  b.run(lock);
  EXPECT_EQ(+b.st().readOnly, 1);
  std::string got;
  std::vector<int> sizes;
  for (;;) {
    char out[3];
    int32_t n = -1;
    Seq s;
    s.op(EK_OP_CopyOut).ptr(&tc).ptr(out).arg<int16_t>(3).ptr(&n).end();
    b.run(s);
    sizes.push_back(n);
    if (n == 0) break;
    got.append(out, static_cast<size_t>(n));
  }
  // The cursor tc carries the place from call to call, and pieces ignore line ends: "ab\r", then
  // "\ncd", then 0 for the end.
  EXPECT_EQ(sizes, (std::vector<int>{3, 3, 0}));
  EXPECT_EQ(got, "ab\r\ncd");
  EXPECT_EQ(+tc.offset, 6u);
  Seq unlock;
  unlock.op(EK_OP_UnlockBuffer).end();
  b.run(unlock);
  EXPECT_EQ(+b.st().readOnly, 0);
}

TEST(TextExchange, OffsetToPos) {
  Buf b;
  b.load("ab\r\ncd\nef");
  struct Case {
    int32_t offset;
    int16_t origin;
    int line, column;
    uint32_t result;
  } cases[] = {
      {1, 0, 1, 1, 1}, {4, 0, 2, 0, 4}, {3, 0, 1, 3, 3}, {7, 0, 3, 0, 7}, {-2, 1, 2, 1, 5}, {0, 2, 4, 0, 9}, {100, 0, 4, 0, 9},
  };
  EkTextCursor tc{0, 0, 1, 0};
  for (auto& c : cases) {
    // The cursor is both input and output, so the relative case sets its own start instead of
    // leaning on the case before it.
    if (c.origin == 1) tc = EkTextCursor{7, 0, 3, 0};
    Seq s;
    s.op(EK_OP_OffsetToPos).ptr(&tc).arg(c.offset).arg(c.origin).end();
    b.run(s);
    EXPECT_EQ(+tc.line, c.line) << c.offset;
    EXPECT_EQ(+tc.column, c.column) << c.offset;
    EXPECT_EQ(+tc.offset, c.result) << c.offset;
  }
}

TEST(TextExchange, ReadNextCharWalksWithCrLf) {
  Buf b;
  b.load("a\nb");
  Seq set;
  set.op(EK_OP_SetPosition).arg<uint32_t>(4).arg(EkPos{0, 1}).end();
  b.run(set);
  std::string got;
  for (int i = 0; i < 8; ++i) {
    uint8_t c = 0xFF;
    Seq s;
    s.op(EK_OP_ReadNextChar).ptr(&c).end();
    b.run(s);
    got.push_back(static_cast<char>(c));
  }
  // The lone LF is read as CR LF, the last line gets a CR LF though it has none, and reads past
  // the end give 0. The length 8 keeps the two zeros in the string.
  EXPECT_EQ(got, std::string("a\r\nb\r\n\0\0", 8));
}

TEST(TextExchange, InsertStreamUndoRedo) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.load("hello world");
  b.moveTo(7, 1);
  std::string paste = "big\r\nnew\ntext ";
  ReadSrc src{&paste, 0, 4};
  Seq s;
  s.op(EK_OP_BeginTyping).op(EK_OP_InsertStream).arg(&readCb).ptr(&src).end(EK_OP_CommitEnd);
  EXPECT_EQ(b.run(s), 0);
  EXPECT_EQ(b.save(), "hello big\r\nnew\ntext world");
  EXPECT_EQ(+b.v().cursorLine, 3);
  EXPECT_EQ(+b.v().cursorColumn, 6);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.save(), "hello world");
  b.simple(EK_OP_RedoStep);
  EXPECT_EQ(b.save(), "hello big\r\nnew\ntext world");
}
