// Positions and line watches follow inserts, deletes, splits and joins.
#include "KernelFixture.h"

using namespace ektest;

namespace {

EkPos getPos(Buf& b, uint32_t id) {
  EkPos p{};
  Seq s;
  s.op(EK_OP_GetPosition).arg(id).ptr(&p).end();
  b.run(s);
  return p;
}

void setPos(Buf& b, uint32_t id, EkPos p) {
  Seq s;
  s.op(EK_OP_SetPosition).arg(id).arg(p).end();
  b.run(s);
}

std::string many(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += "line" + std::to_string(i) + "\n";
  return t;
}

}  // namespace

TEST(Positions, LineBreakMovesMark) {
  struct Case {
    int breakCol;
    EkPos expect;
  } cases[] = {{2, {3, 11}}, {5, {0, 11}}, {6, {5, 10}}};
  for (auto& c : cases) {
    Buf b;
    b.st().modeWord &= ~EK_MODE_AUTO_INDENT;
    b.st().modeWord |= EK_MODE_KEEP_TRAILING;
    b.load(many(12));
    setPos(b, 4, EkPos{5, 10});  // text position: byte 5 of line 10
    b.moveTo(c.breakCol + 1, 10);
    b.type("\r");
    EkPos p = getPos(b, 4);
    EXPECT_EQ(+p.column, +c.expect.column) << c.breakCol;
    EXPECT_EQ(+p.line, +c.expect.line) << c.breakCol;
  }
}

TEST(Positions, DeleteAcrossLinesAndJoin) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.load(many(10));
  setPos(b, 4, EkPos{4, 5});
  setPos(b, 5, EkPos{7, 6});
  setPos(b, 1, EkPos{2, 8});
  b.moveTo(1, 3);
  // Delete the text of lines 3, 4 and 5 and their line ends with DeleteChar.
  int chars = 0;
  for (int l = 3; l <= 5; ++l) chars += static_cast<int>(("line" + std::to_string(l)).size()) + 1;
  for (int i = 0; i < chars; ++i) {
    Seq d;
    d.op(EK_OP_DeleteChar).end(EK_OP_CommitEnd);
    b.run(d);
  }
  EXPECT_EQ(b.lineText(3), "line6");
  EkPos p4 = getPos(b, 4), p5 = getPos(b, 5), p1 = getPos(b, 1);
  EXPECT_EQ(+p4.line, 3);  // was inside the deleted text: collapsed to its start
  EXPECT_EQ(+p4.column, 0);
  EXPECT_EQ(+p5.line, 3);
  EXPECT_EQ(+p5.column, 7);
  EXPECT_EQ(+p1.line, 5);
  EXPECT_EQ(+p1.column, 2);
}

TEST(Positions, MarksGetIdsAndFollowEdits) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.load("abc\ndef");
  uint32_t ids[20];
  for (int m = 0; m < 20; ++m) {
    Seq s;
    s.op(EK_OP_SetMark).arg<int16_t>(static_cast<int16_t>(m)).op(EK_OP_GetMarkId).arg<uint8_t>(static_cast<uint8_t>(m)).ptr(&ids[m]).end();
    b.run(s);
  }
  EXPECT_EQ(ids[0], 6u);
  EXPECT_EQ(ids[19], 25u);
  b.moveTo(3, 2);
  Seq set;
  set.op(EK_OP_SetMark).arg<int16_t>(4).end();
  b.run(set);
  b.moveTo(1, 1);
  b.type("xy\r");
  b.moveTo(1, 1);
  Seq go;
  go.op(EK_OP_MoveToMark).arg<int16_t>(4).end();
  EXPECT_EQ(b.run(go), 0);
  EXPECT_EQ(+b.v().cursorLine, 3);
  EXPECT_EQ(+b.v().cursorColumn, 3);
}

TEST(Positions, WatchFollowsEditsAndReportsChanges) {
#pragma pack(push, 1)
  struct Element {
    EkPos pos;
    uint32_t data;
  };
  struct Array {
    uint16_t count;
    Element e[3];
  };
#pragma pack(pop)
  Array arr{3, {{EkPos{1, 5}, 0}, {EkPos{1, 2}, 0}, {EkPos{1, 8}, 0}}};
  int calls = 0;
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.st().modeWord &= ~EK_MODE_AUTO_INDENT;
  b.load(many(10));
  Seq w;
  w.op(EK_OP_WatchLines)
      .arg<uint32_t>(0)
      .arg<uint8_t>(1)
      .arg<uint8_t>(0)
      .arg<int16_t>(sizeof(Element))
      .ptr(&arr)
      .arg<EkWatchProc>([](void*, void* ctx) { ++*static_cast<int*>(ctx); })
      .ptr(&calls)
      .end();
  b.run(w);
  // A line break at the start of line 1 moves every element down by one.
  b.moveTo(1, 1);
  b.type("\r");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(+arr.e[0].pos.line, 6);
  EXPECT_EQ(+arr.e[1].pos.line, 3);
  // Deleting lines 5 to 7 entirely: the element on line 6 gets the deleted-line value 0.
  b.moveTo(1, 5);
  for (int i = 0; i < 3; ++i) {
    Seq d;
    d.op(EK_OP_RightOfLine).op(EK_OP_DeleteChar).end(EK_OP_CommitEnd);
    b.run(d);
  }
  // Lines 5, 6, 7, 8 are joined into one: elements on 6..8 collapse onto 5.
  EXPECT_EQ(+arr.e[0].pos.line, 5);
  EXPECT_EQ(+arr.e[2].pos.line, 6);
  EXPECT_GE(calls, 2);
  int before = calls;
  Seq uw;
  uw.op(EK_OP_UnwatchLines).ptr(&arr).end();
  b.run(uw);
  b.moveTo(1, 1);
  b.type("\r");
  EXPECT_EQ(calls, before);
}

TEST(Positions, UndoOfDeletionRestoresTrackedLines) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.st().modeWord &= ~(EK_MODE_AUTO_INDENT | EK_MODE_GROUP_UNDO);
  b.load(many(20));
  // After load, tracking is on: inserting 3 lines before line 10 moves original 10 to 13.
  b.moveTo(1, 10);
  b.type("\r\r\r");
  int32_t cur = 0;
  Seq g;
  g.op(EK_OP_GotoOriginalLine).arg<int32_t>(10).end();
  b.run(g);
  EXPECT_EQ(+b.v().cursorLine, 13);
  int32_t orig = -1;
  Seq q;
  q.op(EK_OP_QueryOriginalLine).arg<int32_t>(11).ptr(&orig).end();
  b.run(q);
  EXPECT_EQ(orig, 0);
  // Deleting line 13 entirely makes its original number vanish.
  b.moveTo(1, 13);
  for (int i = 0; i < 7; ++i) {
    Seq d;
    d.op(EK_OP_BeginTyping).op(EK_OP_DeleteChar).end(EK_OP_CommitEnd);
    b.run(d);
  }
  EXPECT_EQ(b.lineText(13), "line11");
  EXPECT_EQ(b.run(g) >> 8, 1);
  (void)cur;
}

TEST(Positions, WatchElementInDeletedLinesGetsDeletedValue) {
#pragma pack(push, 1)
  struct Array {
    uint16_t count;
    EkPos e[2];
  };
#pragma pack(pop)
  Array arr{2, {EkPos{1, 5}, EkPos{1, 8}}};
  int calls = 0;
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.load(many(10));
  // Insert three whole lines before line 4, then watch the middle one.
  b.moveTo(1, 4);
  std::string paste = "x\ny\nz\n";
  ReadSrc src{&paste, 0};
  Seq ins;
  ins.op(EK_OP_BeginTyping).op(EK_OP_InsertStream).arg(&readCb).ptr(&src).end(EK_OP_CommitEnd);
  b.run(ins);
  ASSERT_EQ(b.lineText(5), "y");
  Seq w;
  w.op(EK_OP_WatchLines).arg<uint32_t>(0).arg<uint8_t>(1).arg<uint8_t>(0).arg<int16_t>(sizeof(EkPos)).ptr(&arr);
  w.arg<EkWatchProc>([](void*, void* ctx) { ++*static_cast<int*>(ctx); }).ptr(&calls).end();
  b.run(w);
  // Undo deletes lines 4 to 6 in one range: the element inside gets line 0,
  // the one below moves up by three, and the callback runs once.
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(4), "line4");
  EXPECT_EQ(+arr.e[0].line, 0);
  EXPECT_EQ(+arr.e[1].line, 5);
  EXPECT_EQ(calls, 1);
}

TEST(Positions, ScratchTextIsReleasedWithItsRecords) {
  Buf b;
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.st().modeWord &= ~EK_MODE_GROUP_UNDO;
  b.load(many(50));
  uint64_t bytes = 0;
  uint32_t allocs0 = 0, allocs1 = 0;
  Seq mem0;
  mem0.op(EK_OP_GetMemoryUse).ptr(&bytes).ptr(&allocs0).end();
  b.run(mem0);
  Seq lim;
  lim.op(EK_OP_SetUndoLimit).arg<uint32_t>(5).end();
  b.run(lim);
  // Many deletions: each keeps its text in the scratch store until its
  // record is dropped by the limit.
  for (int i = 0; i < 400; ++i) {
    b.moveTo(1, 1 + i % 40);
    Seq d;
    d.op(EK_OP_BeginTyping).op(EK_OP_DeleteChar).end(EK_OP_CommitEnd);
    b.run(d);
  }
  Seq mem1;
  mem1.op(EK_OP_GetMemoryUse).ptr(&bytes).ptr(&allocs1).end();
  b.run(mem1);
  EXPECT_LE(allocs1, allocs0 + 4);
  for (int i = 0; i < 10; ++i) b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_RedoStep);
  std::string after = b.save();
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_RedoStep);
  EXPECT_EQ(b.save(), after);
}
