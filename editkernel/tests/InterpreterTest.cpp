// The command interpreter: sequence ends, nesting, IfTest, error frames and
// the status word.
#include "KernelFixture.h"

using namespace ektest;

TEST(Interpreter, EndsAndBadOpcode) {
  Buf b;
  b.load("0123456789");
  Seq s;
  s.op(EK_OP_CursorRight).end();
  EXPECT_EQ(b.run(s), 0);
  EXPECT_EQ(+b.v().cursorColumn, 2);
  Seq bad;
  bad.op(EK_OP_CursorRight).op(200);
  EXPECT_EQ(b.run(bad), EK_RUN_BAD_OPCODE);
  EXPECT_EQ(+b.v().cursorColumn, 3);  // earlier commands have run
  // Commands after an ending opcode do not run.
  for (uint8_t endOp : {EK_OP_NullCmd, EK_OP_CommitEnd, EK_OP_EndBranch}) {
    Seq e;
    e.op(endOp).op(EK_OP_CursorRight).end();
    b.run(e);
    EXPECT_EQ(+b.v().cursorColumn, 3);
  }
}

TEST(Interpreter, LockedBufferRefusesOnlyModifyingCommands) {
  Buf b;
  b.load("abc");
  b.st().readOnly = 1;
  Seq s;
  s.op(EK_OP_InsertChar).arg<uint16_t>('a').op(EK_OP_CursorRight).end();
  EXPECT_EQ(b.run(s), EK_RUN_LOCKED);
  EXPECT_EQ(+b.v().cursorColumn, 2);
  b.st().readOnly = 0;
  EXPECT_EQ(b.lineText(1), "abc");
}

TEST(Interpreter, IfTestThenAndElse) {
  for (bool overtype : {true, false}) {
    Buf b;
    b.load("...");
    if (overtype) b.st().modeWord &= ~EK_MODE_INSERT;
    Seq s;
    s.op(EK_OP_IfTest).arg<uint8_t>(6).arg<int16_t>(1).arg<uint8_t>(2).arg<uint8_t>(1);
    s.op(EK_OP_InsertChar).arg<uint16_t>('x').op(EK_OP_EndBranch);
    s.op(EK_OP_InsertChar).arg<uint16_t>('y').end();
    EXPECT_EQ(b.run(s), 0);
    EXPECT_EQ(b.lineText(1), overtype ? "x.." : "y...");
  }
}

TEST(Interpreter, IfTestNestingAndRunNested) {
  Buf b;
  b.load("abc");
  // Inner sequence types "n"; outer runs it twice, once directly and once from a then-part.
  Seq inner;
  inner.op(EK_OP_InsertChar).arg<uint16_t>('n').end(EK_OP_CommitEnd);
  Seq s;
  s.op(EK_OP_RunNested).ptr(inner.data());
  s.op(EK_OP_IfTest).arg<uint8_t>(0).arg<int16_t>(0).arg<uint8_t>(4).arg<uint8_t>(0);  // not at column 1: then
  s.op(EK_OP_IfTest).arg<uint8_t>(13).arg<int16_t>(0).arg<uint8_t>(2).arg<uint8_t>(0);  // inside the then-part
  s.op(EK_OP_RunNested).ptr(inner.data()).op(EK_OP_EndBranch);
  s.op(EK_OP_EndBranch);
  s.op(EK_OP_InsertChar).arg<uint16_t>('z').end();
  EXPECT_EQ(b.run(s), 0);
  EXPECT_EQ(b.lineText(1), "nnzabc");
}

TEST(Interpreter, TestOpWritesResult) {
  Buf b;
  b.load("a\nb");
  uint8_t r = 9;
  Seq s;
  s.op(EK_OP_Test).arg<uint8_t>(13).arg<int16_t>(1).ptr(&r).end();
  b.run(s);
  EXPECT_EQ(r, 0);
  b.moveTo(1, 3);
  b.run(s);
  EXPECT_EQ(r, 1);
  Seq t7;
  t7.op(EK_OP_Test).arg<uint8_t>(7).arg<int16_t>(-1).ptr(&r).end();
  b.run(t7);
  EXPECT_EQ(r, 1);  // below the text the byte under the cursor is -1
}

TEST(Interpreter, ErrorFramesPerCommand) {
  // 1044-byte blocks: the 1000-byte line and the short one share a block
  // with 4 bytes to spare, so a few typed bytes later the block must split.
  Buf b(100);
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  const std::string original = std::string(1000, 'a') + "\n" + std::string(21, 'b');
  b.load(original);
  b.moveTo(1, 2);
  // Out of memory in the first command; the second still runs.
  std::vector<int16_t> tabs{1, 4, 3};
  Seq s;
  s.op(EK_OP_SetTabStops).ptr(tabs.data()).op(EK_OP_CursorRight).end();
  gFailAfter = 0;
  uint16_t st = b.run(s);
  gFailAfter = -1;
  EXPECT_EQ(st, EK_RUN_NO_MEMORY);
  EXPECT_EQ(+b.v().cursorColumn, 2);
  EXPECT_EQ(+b.st().tabStops->count, 0);  // the old list is kept
  // A failure in the middle of typing keeps what was typed before it, and
  // the status byte of the failed command is not reported.
  b.moveTo(1, 2);
  Seq t;
  t.op(EK_OP_InsertText).ptr("xxxxx").op(EK_OP_CursorRight).end();
  gFailAfter = 0;
  st = b.run(t);
  gFailAfter = -1;
  EXPECT_EQ(st, EK_RUN_NO_MEMORY);
  EXPECT_EQ(b.lineText(2), "xxxx" + std::string(21, 'b'));
  EXPECT_EQ(+b.v().cursorColumn, 6);
  // Undo takes back exactly what was done.
  for (int i = 0; i < 3; ++i) b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.save(), original);
  EXPECT_EQ(b.st().stateWord & 1, 0);
  b.moveTo(1, 2);
  b.type("yy");
  EXPECT_EQ(b.lineText(2), "yy" + std::string(21, 'b'));
}

TEST(Interpreter, StatusBytesAndClamp) {
  Buf b;
  b.load("0123456789");
  // MoveToMark of an unset mark answers status 1 in bits 8-15.
  Seq s;
  s.op(EK_OP_MoveToMark).arg<int16_t>(3).end();
  EXPECT_EQ(b.run(s), 0x100);
  // With mode bit 20 clear the end of the run clamps the cursor to the line's end.
  b.st().modeWord &= ~EK_MODE_PAST_EOL;
  b.moveTo(50, 1);
  EXPECT_EQ(+b.v().cursorColumn, 11);
  b.st().modeWord |= EK_MODE_PAST_EOL;
  b.moveTo(50, 1);
  EXPECT_EQ(+b.v().cursorColumn, 50);
}

TEST(Interpreter, ChangeNotifications) {
  struct Log {
    std::vector<uint16_t> changes;
  } log;
  Buf b;
  b.st().notify[1] = EkNotifySlot{0xFFFF, [](void* ctx, uint16_t c, EkBufferState*) { static_cast<Log*>(ctx)->changes.push_back(c); }, &log};
  b.type("a");
  ASSERT_FALSE(log.changes.empty());
  EXPECT_EQ(log.changes.back(), EK_CHANGE_TEXT | EK_CHANGE_UNDO);
  log.changes.clear();
  b.simple(EK_OP_CursorLeft);
  EXPECT_TRUE(log.changes.empty());  // undo was already possible, no text change
  b.st().notifyMask = 0;
  b.type("b");
  EXPECT_TRUE(log.changes.empty());
}
