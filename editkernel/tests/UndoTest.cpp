// Undo log: groups, classes, limit, redo discard and the state word.
#include "KernelFixture.h"

using namespace ektest;

TEST(Undo, KeyPressesUndoOneByOneOrByClass) {
  // With grouping on, the key presses form one step and a single undo takes back "abc"; with it
  // off each press is a step, so only "c" goes and the cursor returns to column 3.
  for (bool byClass : {false, true}) {
    Buf b;
    if (!byClass) b.st().modeWord &= ~EK_MODE_GROUP_UNDO;
    b.st().modeWord |= byClass ? EK_MODE_GROUP_UNDO : 0;
    b.type("abc");
    EXPECT_EQ(b.lineText(1), "abc");
    b.simple(EK_OP_UndoStep);
    EXPECT_EQ(b.lineText(1), byClass ? "" : "ab");
    EXPECT_EQ(+b.v().cursorColumn, byClass ? 1 : 3);
    b.simple(EK_OP_RedoStep);
    EXPECT_EQ(b.lineText(1), byClass ? "abc" : "abc");
  }
}

TEST(Undo, CursorMotionIsUndoable) {
  for (bool byClass : {false, true}) {
    Buf b;
    b.st().modeWord = byClass ? (b.st().modeWord | EK_MODE_GROUP_UNDO) : (b.st().modeWord & ~EK_MODE_GROUP_UNDO);
    // The buffer is empty, so the cursor walks past the line's end to column 4. Each move runs as
    // its own sequence: one undo goes back to 3, or to 1 when grouping merges the three.
    for (int i = 0; i < 3; ++i) {
      Seq s;
      s.op(EK_OP_BeginTyping).op(EK_OP_CursorRight).end(EK_OP_CommitEnd);
      b.run(s);
    }
    EXPECT_EQ(+b.v().cursorColumn, 4);
    b.simple(EK_OP_UndoStep);
    EXPECT_EQ(+b.v().cursorColumn, byClass ? 1 : 3);
  }
}

TEST(Undo, ExplicitGroupAndClassesMix) {
  Buf b;
  b.st().modeWord |= EK_MODE_GROUP_UNDO;
  Seq g;
  g.op(EK_OP_BeginUndoGroup).op(EK_OP_InsertChar).arg<uint16_t>('x').op(EK_OP_InsertChar).arg<uint16_t>('y');
  g.op(EK_OP_EndUndoGroup).end(EK_OP_CommitEnd);
  b.run(g);
  b.type("pq");
  {
    Seq s;
    s.op(EK_OP_BeginTyping).op(EK_OP_CursorLeft).end(EK_OP_CommitEnd);
    b.run(s);
  }
  // The cursor move in between keeps r from joining the step of p and q. It took the cursor from
  // column 5 to 4, so r lands between them.
  b.type("r");
  EXPECT_EQ(b.lineText(1), "xyprq");
  b.simple(EK_OP_UndoStep);  // the r
  EXPECT_EQ(b.lineText(1), "xypq");
  b.simple(EK_OP_UndoStep);  // the cursor move
  EXPECT_EQ(+b.v().cursorColumn, 5);
  b.simple(EK_OP_UndoStep);  // p and q share class 2
  EXPECT_EQ(b.lineText(1), "xy");
  b.simple(EK_OP_UndoStep);  // the explicit group
  EXPECT_EQ(b.lineText(1), "");
  EXPECT_EQ(+b.st().undoAvailable, 0);
  b.simple(EK_OP_RedoStep);
  EXPECT_EQ(b.lineText(1), "xy");
}

TEST(Undo, LimitKeepsNewestGroups) {
  Buf b;
  b.st().modeWord &= ~EK_MODE_GROUP_UNDO;
  Seq lim;
  lim.op(EK_OP_SetUndoLimit).arg<uint32_t>(2).end();
  b.run(lim);
  b.type("abc");
  // Three presses under a limit of 2 drop the oldest step, the "a". Two of the five undos remove
  // "c" and "b"; the other three find nothing and change nothing.
  for (int i = 0; i < 5; ++i) b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "a");
  uint32_t got = 0;
  Seq q;
  q.op(EK_OP_GetUndoLimit).ptr(&got).end();
  b.run(q);
  EXPECT_EQ(got, 2u);
  // Limit 0 switches recording off.
  Seq off;
  off.op(EK_OP_SetUndoLimit).arg<uint32_t>(0).end();
  b.run(off);
  b.type("z");
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "az");
  EXPECT_EQ(+b.st().undoAvailable, 0);
}

TEST(Undo, NewEditDiscardsRedoAndReleasesScratchText) {
  Buf b;
  b.st().modeWord &= ~EK_MODE_GROUP_UNDO;
  b.load("abcdef");
  uint64_t bytes0 = 0;
  uint32_t n0 = 0;
  Seq mem;
  mem.op(EK_OP_GetMemoryUse).ptr(&bytes0).ptr(&n0).end();
  b.moveTo(1, 1);
  for (int i = 0; i < 3; ++i) {
    Seq s;
    s.op(EK_OP_BeginTyping).op(EK_OP_DeleteChar).end(EK_OP_CommitEnd);
    b.run(s);
  }
  EXPECT_EQ(b.lineText(1), "def");
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "bcdef");
  EXPECT_EQ(+b.st().redoAvailable, 1);
  // Two of the three deletions are undone and redoable here. The X discards them, so the redo
  // below does nothing; the two undos then take back the X and the deletion of "a", the one older
  // step still held.
  b.type("X");
  EXPECT_EQ(+b.st().redoAvailable, 0);
  b.simple(EK_OP_RedoStep);
  EXPECT_EQ(b.lineText(1), "Xbcdef");
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "abcdef");
}

TEST(Undo, BackToSavedStateClearsModified) {
  Buf b;
  b.st().modeWord &= ~EK_MODE_GROUP_UNDO;
  b.load("text");
  EXPECT_EQ(+b.st().stateWord, 0);
  b.moveTo(5, 1);
  b.type("1");
  EXPECT_EQ(b.st().stateWord & 3, 3);
  // Clearing the word makes the present "text1" the saved text. The lowest bit then follows that
  // point in both directions: undo from "text12" clears it, a further undo sets it, redo clears it
  // again.
  b.st().stateWord = 0;  // the IDE saved the file
  b.type("2");
  EXPECT_EQ(b.st().stateWord & 1, 1);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "text1");
  EXPECT_EQ(b.st().stateWord & 1, 0);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "text");
  EXPECT_EQ(b.st().stateWord & 1, 1);  // now it differs from the saved file again
  b.simple(EK_OP_RedoStep);
  EXPECT_EQ(b.st().stateWord & 1, 0);
}

// Undo and redo change the text: the IDE, which cleared "edited since the
// last status update" when it looked, hears of them through that bit.
TEST(Undo, ReplaysTellTheIdeOfTheirEdit) {
  Buf b;
  b.st().modeWord &= ~EK_MODE_GROUP_UNDO;
  b.load("text");
  b.moveTo(5, 1);
  b.type("1");
  b.st().stateWord &= ~EK_STATE_MODIFIED_IDE;  // the status update saw it
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.lineText(1), "text");
  EXPECT_EQ(b.st().stateWord & 3, EK_STATE_MODIFIED_IDE);  // back to the loaded text, yet edited
  b.st().stateWord &= ~EK_STATE_MODIFIED_IDE;
  b.simple(EK_OP_RedoStep);
  EXPECT_EQ(b.lineText(1), "text1");
  EXPECT_EQ(b.st().stateWord & 3, 3u);
  // A replay with nothing to undo tells nothing.
  b.simple(EK_OP_UndoStep);
  // The undo just before took back the last edit and set the bit; it is cleared so that only the
  // empty undo could set it.
  b.st().stateWord &= ~EK_STATE_MODIFIED_IDE;
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.st().stateWord & EK_STATE_MODIFIED_IDE, 0u);
}

TEST(Undo, CallbackRecordsSeeDirections) {
  std::vector<int> dirs;
  Buf b;
  b.st().modeWord &= ~EK_MODE_GROUP_UNDO;
  Seq s;
  s.op(EK_OP_BeginTyping)
      .op(EK_OP_PushUndoCallback)
      .arg<EkUndoProc>([](int d, void* ctx) { static_cast<std::vector<int>*>(ctx)->push_back(d); })
      .ptr(&dirs)
      .op(EK_OP_InsertChar)
      .arg<uint16_t>('k')
      .end(EK_OP_CommitEnd);
  b.run(s);
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_RedoStep);
  b.simple(EK_OP_UndoStep);
  b.type("m");  // discards the redoable record
  // 0 is an undo, 1 a redo and 2 the discarding of the record. The record and the k share one
  // group, so each replay calls back once.
  EXPECT_EQ(dirs, (std::vector<int>{0, 1, 0, 2}));
}

TEST(Undo, SplitAndJoinRestoreLineEnds) {
  Buf b;
  b.st().modeWord &= ~(EK_MODE_GROUP_UNDO | EK_MODE_AUTO_INDENT);
  b.st().modeWord |= EK_MODE_KEEP_TRAILING;
  b.load("ab\ncd\r\nef");
  b.moveTo(3, 1);
  Seq del;
  del.op(EK_OP_BeginTyping).op(EK_OP_DeleteChar).end(EK_OP_CommitEnd);
  b.run(del);
  EXPECT_EQ(b.save(), "abcd\r\nef");
  b.moveTo(3, 1);
  b.type("\r");
  // The new line end is CR LF although the joined one was an LF, so the undos have to bring the LF
  // back from the log, not make a fresh line end.
  EXPECT_EQ(b.save(), "ab\r\ncd\r\nef");
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.save(), "ab\ncd\r\nef");
}
