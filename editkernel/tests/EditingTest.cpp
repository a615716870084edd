// Cursor motion, typing, tab stops, indentation and display lines.
#include "KernelFixture.h"

using namespace ektest;

namespace {
// Drives the buffer with typed keys and short command sequences and checks the text, the cursor,
// the saved bytes and the display lines that come out. Mode bits are mostly set before the text is
// loaded, and the cursor is placed before typing, since edits take effect at the cursor. Lines and
// cursor columns count from 1. Undo steps after an edit check that the text returns to what was
// loaded.
void setTabs(Buf& b, std::vector<int16_t> v) {
  Seq s;
  s.op(EK_OP_SetTabStops).ptr(v.data()).end();
  b.run(s);
}
int16_t tabDistance(Buf& b, bool smart, bool fwd) {
  // The start value shows up in a failed comparison if the command writes nothing. Distances are
  // signed: negative when going back.
  int16_t d = -99;
  Seq s;
  s.op(EK_OP_TabDistance).arg<uint8_t>(smart).arg<uint8_t>(fwd).ptr(&d).end();
  b.run(s);
  return d;
}
}  // namespace

TEST(Editing, TabStops) {
  Buf b;
  struct Case {
    std::vector<int16_t> list;
    // A list holds the number of stops, the step, then the stops. With {2, 4, 5, 10} column 3 goes
    // to 5 and column 5 to 10; behind the last stop the step counts on from it, so 12 goes to 10 +
    // 4 = 14.
    int from, next;
  } cases[] = {{{0, 8}, 1, 9}, {{0, 8}, 9, 17}, {{2, 4, 5, 10}, 3, 5}, {{2, 4, 5, 10}, 5, 10}, {{2, 4, 5, 10}, 12, 14}};
  for (auto& c : cases) {
    setTabs(b, c.list);
    b.moveTo(c.from, 1);
    EXPECT_EQ(tabDistance(b, false, true), c.next - c.from) << c.from;
  }
  setTabs(b, {0, 8});
  b.moveTo(17, 1);
  EXPECT_EQ(tabDistance(b, false, false), -8);
}

TEST(Editing, TypingPastTheEndFillsBlanks) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.load("abcde");
  b.moveTo(20, 1);
  b.type("x");
  // Columns 6 to 19 are filled, which makes 14 blanks before the x in column 20. A single undo
  // step takes back both.
  EXPECT_EQ(b.lineText(1), "abcde" + std::string(14, ' ') + "x");
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "abcde");
}

TEST(Editing, EnterWithAutoIndentOnIndentedLine) {
  Buf b;
  b.st().modeWord |= EK_MODE_AUTO_INDENT | EK_MODE_KEEP_TRAILING;
  b.load("    word");
  b.moveTo(5, 1);
  b.type("\r");
  EXPECT_EQ(b.lineText(1), "");
  EXPECT_EQ(b.lineText(2), "    word");
  EXPECT_EQ(+b.v().cursorLine, 2);
  EXPECT_EQ(+b.v().cursorColumn, 5);
  // In the middle of the word the new line is indented like the one above.
  b.moveTo(7, 2);
  b.type("\r");
  EXPECT_EQ(b.lineText(2), "    wo");
  EXPECT_EQ(b.lineText(3), "    rd");
  EXPECT_EQ(+b.v().cursorColumn, 5);
}

TEST(Editing, BackspaceOutdentsToLineAbove) {
  Buf b;
  b.st().modeWord |= EK_MODE_AUTO_OUTDENT | EK_MODE_KEEP_TRAILING;
  b.st().modeWord &= ~(EK_MODE_OPTIMAL_FILL | EK_MODE_TABBING);
  b.load("  top\n    x");
  b.moveTo(5, 2);
  b.simple(EK_OP_BackspaceDelete);
  // One key takes two blanks, since the line above is indented by two; the cursor goes from column
  // 5 to 3.
  EXPECT_EQ(b.lineText(2), "  x");
  EXPECT_EQ(+b.v().cursorColumn, 3);
}

TEST(Editing, LeavingAModifiedLineTrimsTrailingBlanks) {
  for (bool keep : {false, true}) {
    Buf b;
    if (keep) b.st().modeWord |= EK_MODE_KEEP_TRAILING;
    else b.st().modeWord &= ~EK_MODE_KEEP_TRAILING;
    b.load("a\nb");
    b.moveTo(2, 1);
    b.type("  ");
    // The blanks are trimmed when the cursor leaves the line, so the check needs this motion.
    b.simple(EK_OP_CursorDown);
    EXPECT_EQ(b.lineText(1), keep ? "a  " : "a");
  }
}

TEST(Editing, CursorBelowTextAndCharMotion) {
  Buf b;
  b.load("ab\ncd");
  b.moveTo(3, 2);
  b.simple(EK_OP_CursorDown);
  EXPECT_EQ(+b.v().cursorLine, 3);
  uint8_t r = 0;
  Seq t;
  t.op(EK_OP_Test).arg<uint8_t>(13).arg<int16_t>(1).ptr(&r).end();
  b.run(t);
  EXPECT_EQ(r, 1);
  b.simple(EK_OP_CursorCharLeft);  // first to the end of the last line, then one left
  EXPECT_EQ(+b.v().cursorLine, 2);
  EXPECT_EQ(+b.v().cursorColumn, 2);
  b.moveTo(3, 1);
  b.simple(EK_OP_CursorCharRight);
  EXPECT_EQ(+b.v().cursorLine, 2);
  EXPECT_EQ(+b.v().cursorColumn, 1);
  b.simple(EK_OP_CursorCharLeft);
  EXPECT_EQ(+b.v().cursorLine, 1);
  EXPECT_EQ(+b.v().cursorColumn, 3);
}

TEST(Editing, TypingBelowTextAppendsLines) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.load("a\n");
  b.moveTo(3, 4);
  b.type("z");
  EXPECT_EQ(b.save(), "a\n\r\n\r\n  z");
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.save(), "a\n");
}

TEST(Editing, OvertypeAndLineLimit) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.st().modeWord &= ~EK_MODE_INSERT;
  b.load("abc");
  b.moveTo(2, 1);
  b.type("XY");
  EXPECT_EQ(b.lineText(1), "aXY");
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "abc");
  // Declared before the buffer whose notify slot points to it, so it is still alive when that
  // buffer is destroyed.
  uint16_t changes = 0;
  Buf full;
  full.st().notify[0] = EkNotifySlot{EK_CHANGE_TOO_LONG, [](void* c, uint16_t ch, EkBufferState*) { *static_cast<uint16_t*>(c) |= ch; }, &changes};
  // 1024 characters is the longest line, so one more is refused and reported, and the text stays
  // as it is.
  full.load(std::string(1024, 'q'));
  full.moveTo(1, 1);
  full.type("w");
  EXPECT_EQ(full.lineText(1), std::string(1024, 'q'));
  EXPECT_EQ(changes, EK_CHANGE_TOO_LONG);
  // Joining two lines over the limit is refused as well.
  full.load(std::string(600, 'a') + "\n" + std::string(500, 'b'));
  full.moveTo(601, 1);
  full.simple(EK_OP_DeleteChar);
  // 600 + 500 = 1100 characters would exceed the limit of 1024, so both lines remain.
  EXPECT_EQ(full.lines(), 2);
}

TEST(Editing, ProtectedLineAnswers255) {
  Buf b;
  b.load("locked\nfree");
  Seq p;
  p.op(EK_OP_PutLineFlags).arg<int32_t>(1).arg<uint16_t>(EK_LINE_PROTECTED).end();
  b.run(p);
  Seq s;
  s.op(EK_OP_InsertChar).arg<uint16_t>('x').end();
  // The status byte 255 of the command stands in bits 8 to 15; the low byte stays 0 because the
  // run itself did not fail.
  EXPECT_EQ(b.run(s), 0xFF00);
  EXPECT_EQ(b.lineText(1), "locked");
  uint16_t flags = 0;
  Seq q;
  q.op(EK_OP_GetLineFlags).arg<int32_t>(1).ptr(&flags).end();
  b.run(q);
  EXPECT_EQ(flags, EK_LINE_PROTECTED);
}

TEST(Editing, DisplayLines) {
  Buf b;
  b.load("\tx\n" + std::string(1024, 'L'));
  std::vector<char> text(1025);
  EkAttrRun runs[4];
  EkDisplayLine d{};
  d.text = text.data();
  d.textCapacity = 1025;
  d.runs = runs;
  d.runCapacity = 4;
  EkKernel* k = b.kernel();
  ASSERT_TRUE(k->QueryBlock(0, &d, &b.v()));
  ASSERT_TRUE(k->GetDisplayLine(&d, 1, &b.v()));
  // The tab is expanded to eight blanks, so two characters give nine cells.
  EXPECT_EQ(+d.cellCount, 9);
  EXPECT_EQ(std::string(d.text), "        x");
  EXPECT_EQ(+d.runCount, 1);
  EXPECT_EQ(+runs[0].attr, 14);
  EXPECT_EQ(+runs[0].lastColumn, 1024);
  // Line numbers outside the text are no error: they give an empty display line without a text
  // pointer.
  for (int n : {0, 3}) {
    ASSERT_TRUE(k->GetDisplayLine(&d, n, &b.v()));
    EXPECT_EQ(+d.cellCount, 0);
    EXPECT_EQ(d.lineText, nullptr);
  }
  EXPECT_TRUE(k->GetDisplayLine(&d, 2, &b.v()));
  d.textCapacity = 1024;
  EXPECT_FALSE(k->GetDisplayLine(&d, 2, &b.v()));
}

TEST(Editing, DisplayLineBlockOverlay) {
  Buf b;
  b.load("line one\nline two\nline three\nline four");
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  b.st().modeWord &= ~EK_MODE_BLOCK_HIDDEN;
  Seq s;
  s.op(EK_OP_SetPosition).arg<uint32_t>(2).arg(EkPos{2, 2}).op(EK_OP_SetPosition).arg<uint32_t>(3).arg(EkPos{0, 4}).end();
  b.run(s);
  std::vector<char> text(1025);
  EkAttrRun runs[4];
  EkDisplayLine d{};
  d.text = text.data();
  d.textCapacity = 1025;
  d.runs = runs;
  d.runCapacity = 4;
  EkKernel* k = b.kernel();
  ASSERT_TRUE(k->QueryBlock(0, &d, &b.v()));
  ASSERT_TRUE(k->GetDisplayLine(&d, 2, &b.v()));
  ASSERT_EQ(+d.runCount, 2);
  EXPECT_EQ(+runs[0].mark, 0);
  EXPECT_EQ(+runs[0].lastColumn, 2);
  EXPECT_EQ(+runs[1].mark, 1);
  ASSERT_TRUE(k->GetDisplayLine(&d, 3, &b.v()));
  EXPECT_EQ(+d.runCount, 1);
  EXPECT_EQ(+runs[0].mark, 1);
  ASSERT_TRUE(k->GetDisplayLine(&d, 4, &b.v()));  // ends at column 1: not marked
  EXPECT_EQ(+runs[0].mark, 0);
  d.runCapacity = 1;
  EXPECT_FALSE(k->GetDisplayLine(&d, 2, &b.v()));
  EXPECT_EQ(+d.runCount, 0);
}

TEST(Editing, BlocksMergeAfterTheSequence) {
  // Two texts of 3000 (or 5000) bytes with eight 1000-byte lines between
  // them; deleting those lines leaves two neighbouring blocks, merged at the
  // end of the sequence only when together they fit into one block.
  uint32_t allocs[2] = {};
  int idx = 0;
  for (int size : {3000, 5000}) {
    Buf b;
    b.st().modeWord |= EK_MODE_KEEP_TRAILING;
    Seq off;
    // A limit of 0 turns undo recording off, so the memory compared below does not include records
    // of the deleted text.
    off.op(EK_OP_SetUndoLimit).arg<uint32_t>(0).end();
    b.run(off);
    std::string part;
    while (static_cast<int>(part.size()) + 91 <= size) part += std::string(90, 'p') + "\n";
    std::string text = part;
    for (int i = 0; i < 8; ++i) text += std::string(1000, 'f') + "\n";
    text += part;
    b.load(text);
    // Rows are 91 bytes, so the parts hold 32 rows (2912 bytes) or 54 rows (4914 bytes); the
    // cursor goes to the first long line, 33 or 55.
    b.moveTo(1, static_cast<int>(part.size() / 91) + 1);
    Seq del;
    // 1001 deletions per line: 1000 characters and the line end that joins the next line. They
    // stand in one sequence because merging waits for its end.
    for (int i = 0; i < 8 * 1001; ++i) del.op(EK_OP_DeleteChar);
    del.end(EK_OP_CommitEnd);
    b.run(del);
    EXPECT_EQ(b.save(), part + part) << size;
    uint64_t bytes = 0;
    Seq m;
    m.op(EK_OP_GetMemoryUse).ptr(&bytes).ptr(&allocs[idx++]).end();
    b.run(m);
  }
  EXPECT_EQ(allocs[1], allocs[0] + 1);  // one block more for the 5000-byte parts
}

TEST(Editing, SplitAtEndOfLastLine) {
  Buf b;
  b.st().modeWord &= ~EK_MODE_AUTO_INDENT;
  b.load("abc");
  b.moveTo(4, 1);
  b.type("\r");
  EXPECT_EQ(b.lines(), 2);
  // The old last line had no line end and gets one from the split; the new, empty last line has
  // none, so nothing follows CR LF in the saved text.
  EXPECT_EQ(b.lineKind(1), EK_TERM_CRLF);  // kind 0 writes CR LF
  EXPECT_EQ(b.lineKind(2), EK_TERM_NONE);
  EXPECT_EQ(b.save(), "abc\r\n");
}

TEST(Editing, EditsMarkRowsForRepaint) {
  Buf b;
  b.load("1\n2\n3\n4\n5");
  // Cleared after loading, so that the bits checked below come from the edit.
  for (auto& r : b.v().rows) r.repaint = 0;
  b.moveTo(1, 3);
  b.type("x");
  EXPECT_EQ(b.v().rows[2].repaint & 1, 1u);
  EXPECT_EQ(b.v().rows[0].repaint & 1, 0u);
  b.type("\r");
  // The new line pushes the rows below the split down by one.
  EXPECT_EQ(+b.v().rows[4].lineShift, 1);
}
