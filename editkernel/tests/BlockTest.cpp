// Blocks and marks: kinds, marking, delete, copy, move, case change and
// shift, each undone afterwards.
#include "KernelFixture.h"

using namespace ektest;

namespace {

// Marks a block through a command sequence, runs block operations on it and compares the text
// before and after undo. setBlock sets the kind first, then the two ends, then highlights; blockOp
// wraps one operation in BeginTyping and CommitEnd and returns its status byte, 0 when done and
// 255 when refused. Most tests switch persistent blocks on, because otherwise a cursor motion
// hides the block before the operation can use it.
void setBlock(Buf& b, uint8_t kind, EkPos a, EkPos e) {
  Seq s;
  s.op(EK_OP_SetBlockKind).arg(kind).op(EK_OP_SetBlock).arg<uint8_t>(kind == 2).arg(a).arg(e).op(EK_OP_HighlightBlock)
      .end(EK_OP_CommitEnd);
  b.run(s);
}

uint8_t blockOp(Buf& b, uint8_t op, int16_t arg = -1) {
  Seq s;
  s.op(EK_OP_BeginTyping).op(op);
  // Only RemoveBlock and ShiftBlock are given an argument here. The removal takes an unsigned
  // byte, so the default of -1 is sent as 0.
  if (op == EK_OP_RemoveBlock) s.arg<uint8_t>(static_cast<uint8_t>(arg < 0 ? 0 : arg));
  if (op == EK_OP_ShiftBlock) s.arg<int16_t>(arg);
  s.end(EK_OP_CommitEnd);
  b.run(s);
  return s.statusAt(2);
}

void undo(Buf& b) { b.simple(EK_OP_UndoStep); }

struct Op {
  const char* name;
  // 0 is a stream that includes the character at its end, 3 a stream that stops before it, 1 whole
  // lines and 2 a column block.
  uint8_t kind;
  // Given as column, then line. Columns count from 0, but from 1 for kind 2: {2, 1} to {3, 2} as a
  // column block takes "bc" and "hi", while as kind 3 it starts at "c".
  EkPos a, e;
  int cursorCol, cursorLine;
  uint8_t op;
  int16_t arg;
  const char* expected;
};

TEST(Blocks, OperationsByKindAllUndoable) {
  const std::string text = "abcdef\nghijkl\nmnopqr\n";
  const Op ops[] = {
      {"stream delete", 3, {2, 1}, {3, 2}, 1, 1, EK_OP_RemoveBlock, 0, "abjkl\nmnopqr\n"},
      {"inclusive delete", 0, {2, 1}, {3, 2}, 1, 1, EK_OP_RemoveBlock, 0, "abkl\nmnopqr\n"},
      {"line delete", 1, {2, 1}, {3, 2}, 1, 1, EK_OP_RemoveBlock, 0, "mnopqr\n"},
      {"column delete", 2, {2, 1}, {3, 2}, 1, 1, EK_OP_RemoveBlock, 0, "adef\ngjkl\nmnopqr\n"},
      {"stream copy", 3, {0, 1}, {2, 1}, 3, 3, EK_OP_CopyBlock, 0, "abcdef\nghijkl\nmnabopqr\n"},
      {"line copy", 1, {0, 1}, {0, 1}, 3, 3, EK_OP_CopyBlock, 0, "abcdef\nghijkl\nabcdef\nmnopqr\n"},
      {"column copy", 2, {2, 1}, {3, 2}, 3, 3, EK_OP_CopyBlock, 0, "abcdef\nghijkl\nmnbcopqr\n  hi"},
      {"stream move", 3, {0, 1}, {2, 1}, 3, 3, EK_OP_MoveBlock, 0, "cdef\nghijkl\nmnabopqr\n"},
      {"line move", 1, {0, 1}, {0, 1}, 1, 3, EK_OP_MoveBlock, 0, "ghijkl\nabcdef\nmnopqr\n"},
      {"column move", 2, {2, 1}, {3, 1}, 1, 3, EK_OP_MoveBlock, 0, "adef\nghijkl\nbcmnopqr\n"},
      {"upper", 3, {1, 1}, {3, 2}, 1, 1, EK_OP_UpperCaseBlock, 0, "aBCDEF\nGHIjkl\nmnopqr\n"},
      {"column upper", 2, {2, 1}, {3, 3}, 1, 1, EK_OP_UpperCaseBlock, 0, "aBCdef\ngHIjkl\nmNOpqr\n"},
      {"shift right", 3, {0, 1}, {0, 2}, 1, 1, EK_OP_ShiftBlock, 2, "  abcdef\nghijkl\nmnopqr\n"},
      {"column shift", 2, {2, 1}, {2, 2}, 1, 1, EK_OP_ShiftBlock, 1, "a bcdef\ng hijkl\nmnopqr\n"},
  };
  for (const Op& o : ops) {
    Buf b;
    b.load(text);
    b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
    setBlock(b, o.kind, o.a, o.e);
    b.moveTo(o.cursorCol, o.cursorLine);
    EXPECT_EQ(blockOp(b, o.op, o.arg), 0) << o.name;
    std::string got = b.save();
    EXPECT_EQ(got, o.expected) << o.name;
    // Three steps are given whatever the operation recorded; surplus steps must not reach behind
    // the loaded text.
    for (int i = 0; i < 3; ++i) undo(b);
    EXPECT_EQ(b.save(), text) << o.name << " undone";
  }
}

TEST(Blocks, ToggleCaseAndLowerCase) {
  Buf b;
  b.load("aBc\n");
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  setBlock(b, 3, {0, 1}, {3, 1});
  blockOp(b, EK_OP_ToggleCase);
  EXPECT_EQ(b.lineText(1), "AbC");
  blockOp(b, EK_OP_LowerCaseBlock);
  EXPECT_EQ(b.lineText(1), "abc");
  // Each blockOp is a group of its own, so two steps lead back over "AbC" to "aBc".
  undo(b);
  undo(b);
  EXPECT_EQ(b.lineText(1), "aBc");
}

TEST(Blocks, ProtectedLinesRefuse) {
  Buf b;
  b.load("abc\ndef\n");
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  setBlock(b, 3, {0, 1}, {2, 2});
  Seq p;
  p.op(EK_OP_PutLineFlags).arg<int32_t>(2).arg<uint16_t>(EK_LINE_PROTECTED).end();
  b.run(p);
  for (uint8_t op : {EK_OP_RemoveBlock, EK_OP_CopyBlock, EK_OP_UpperCaseBlock, EK_OP_ShiftBlock})
    EXPECT_EQ(blockOp(b, op, op == EK_OP_ShiftBlock ? 2 : 0), 255) << int(op);
  EXPECT_EQ(b.save(), "abc\ndef\n");
}

TEST(Blocks, KindSwitchValidityAndMarks) {
  Buf b;
  std::string text;
  for (int i = 0; i < 9; ++i) text += "0123456789\n";
  b.load(text);
  b.st().modeWord &= ~EK_MODE_PERSISTENT_BLOCKS;
  b.moveTo(9, 5);  // on the block's end: valid without persistent blocks
  setBlock(b, 3, {2, 5}, {8, 5});
  Seq k;
  k.op(EK_OP_SetBlockKind).arg<uint8_t>(2).end();
  b.run(k);
  // The switch to kind 2 converts the ends from counting from 0 to counting from 1: 2 becomes 3
  // and 8 becomes 9.
  EXPECT_EQ(int(b.st().columnBlockBegin.column), 3);
  EXPECT_EQ(int(b.st().columnBlockEnd.column), 9);
  k = Seq();
  k.op(EK_OP_SetBlockKind).arg<uint8_t>(3).end();
  b.run(k);

  // An arrow key drops a non-persistent block; with bit 9 it stays.
  b.simple(EK_OP_CursorRight);
  EXPECT_TRUE(b.st().modeWord & EK_MODE_BLOCK_HIDDEN);
  b.moveTo(9, 5);
  setBlock(b, 3, {2, 5}, {8, 5});
  b.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  b.simple(EK_OP_CursorRight);
  EXPECT_FALSE(b.st().modeWord & EK_MODE_BLOCK_HIDDEN);

  // Marking: set the begin at the cursor, move to the block end.
  b.moveTo(4, 2);
  Seq m;
  m.op(EK_OP_MarkOp).arg<uint8_t>(18).op(EK_OP_MarkOp).arg<uint8_t>(3).end();
  b.run(m);
  // Preset to a value the command does not answer, so the 0 checked below must have been written
  // by it.
  uint8_t col = 9;
  EkPos beg{}, end{};
  Seq g;
  g.op(EK_OP_GetBlock).ptr(&col).ptr(&beg).ptr(&end).end();
  b.run(g);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(int(beg.line), 2);
  // Cursor column 4 is block column 3; the end keeps its column 8, which puts the cursor at 9.
  EXPECT_EQ(int(beg.column), 3);
  EXPECT_EQ(int(b.v().cursorLine), 5);
  EXPECT_EQ(int(b.v().cursorColumn), 9);

  // Moving a block onto itself changes nothing.
  b.moveTo(6, 3);
  EXPECT_EQ(blockOp(b, EK_OP_MoveBlock), 0);
  EXPECT_EQ(b.save(), text);
}

TEST(Blocks, ExtendWithShiftedMotion) {
  Buf b;
  b.load("abcdef\nghij\n");
  b.moveTo(2, 1);
  Seq s;
  // The motions must stand between the two Extend commands: the first takes the anchor at column
  // 1, the second the end at column 3.
  s.op(EK_OP_ExtendBlockBeg).op(EK_OP_CursorRight).op(EK_OP_CursorRight).op(EK_OP_ExtendBlockEnd).end();
  b.run(s);
  uint8_t col = 9;
  EkPos beg{}, end{};
  Seq g;
  g.op(EK_OP_GetBlock).ptr(&col).ptr(&beg).ptr(&end).end();
  b.run(g);
  EXPECT_EQ(int(beg.column), 1);
  EXPECT_EQ(int(end.column), 3);
  EXPECT_FALSE(b.st().modeWord & EK_MODE_BLOCK_HIDDEN);
  // Extending again from the moving end keeps the anchor.
  Seq t;
  t.op(EK_OP_ExtendBlockBeg).op(EK_OP_CursorDown).op(EK_OP_ExtendBlockEnd).end();
  b.run(t);
  // g still points to the same variables, so running it again refreshes them.
  b.run(g);
  EXPECT_EQ(int(beg.column), 1);
  EXPECT_EQ(int(end.line), 2);
}

TEST(Blocks, CopyFromAnotherBuffer) {
  Buf a, b;
  a.load("hello world\n");
  a.st().modeWord |= EK_MODE_PERSISTENT_BLOCKS;
  setBlock(a, 3, {6, 1}, {11, 1});
  b.load("x\n");
  b.moveTo(2, 1);
  Seq s;
  // The source is named by its view, so a must stay alive during the run; the undo step then goes
  // to b, whose text changed.
  s.op(EK_OP_BeginTyping).op(EK_OP_CopyForeignBlock).ptr(&a.v()).end(EK_OP_CommitEnd);
  b.run(s);
  EXPECT_EQ(b.lineText(1), "xworld");
  undo(b);
  EXPECT_EQ(b.lineText(1), "x");
}

}  // namespace
