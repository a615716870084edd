// Random edits compared with a plain string model, then undo back to the
// original bytes.
#include <random>

#include "KernelFixture.h"

using namespace ektest;

namespace {

// The model: lines of bytes; the cursor is (byte column, line), both 0-based.
struct Model {
  std::vector<std::string> lines{""};
  std::string text() const {
    std::string t;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Line ends stand between lines, not after the last one: "ab" and an empty line give "ab"
      // plus one CRLF.
      if (i) t += "\r\n";
      t += lines[i];
    }
    return t;
  }
};

}  // namespace

TEST(Property, RandomEditsThenUndoAllGiveOriginalBytes) {
  // The fixed seed repeats the same edits on each run, so the round and step in a failure message
  // can be reproduced.
  std::mt19937 rng(20240601);
  for (int round = 0; round < 6; ++round) {
    Model m;
    std::string original;
    int nl = 20 + round * 30;
    for (int i = 0; i < nl; ++i) {
      std::string l;
      int len = static_cast<int>(rng() % 40);
      for (int j = 0; j < len; ++j) l.push_back(static_cast<char>('a' + rng() % 26));
      if (i) m.lines.push_back(l);
      else m.lines[0] = l;
    }
    original = m.text();
    Buf b(round % 2 ? 100 : 0);  // small blocks exercise splitting and merging
    // Assigning the whole word turns off the modes not named, such as auto-indent, which would add
    // blanks the model knows nothing of.
    b.st().modeWord = EK_MODE_INSERT | EK_MODE_TABBING | EK_MODE_KEEP_TRAILING | EK_MODE_PAST_EOL;
    Seq lim;
    // Far above the 400 edits of a round, so that the limit drops no record needed on the way back
    // to the original.
    lim.op(EK_OP_SetUndoLimit).arg<uint32_t>(100000).end();
    b.run(lim);
    ASSERT_EQ(b.load(original), 0);
    int steps = 0;
    for (int i = 0; i < 400; ++i) {
      int line = static_cast<int>(rng() % m.lines.size());
      std::string& L = m.lines[static_cast<size_t>(line)];
      // The range includes the place after the last byte, where a delete joins two lines; the + 1
      // also avoids a modulo by zero on an empty line.
      int col = static_cast<int>(rng() % (L.size() + 1));
      b.moveTo(col + 1, line + 1);
      int what = static_cast<int>(rng() % 5);
      const std::string ins = "ab\r\ncd";
      Seq s;
      s.op(EK_OP_BeginTyping);
      if (what == 0) {
        char c = static_cast<char>('A' + rng() % 26);
        s.op(EK_OP_InsertChar).arg<uint16_t>(static_cast<uint8_t>(c));
        L.insert(static_cast<size_t>(col), 1, c);
      } else if (what == 1) {
        s.op(EK_OP_DeleteChar);
        if (col < static_cast<int>(L.size())) {
          L.erase(static_cast<size_t>(col), 1);
        } else if (line + 1 < static_cast<int>(m.lines.size())) {
          L += m.lines[static_cast<size_t>(line) + 1];
          m.lines.erase(m.lines.begin() + line + 1);
        }
      } else if (what == 2) {
        s.op(EK_OP_InsertChar).arg<uint16_t>(13);
        // L refers into m.lines, and the insert may move the vector's storage, so the rest is
        // copied and L cut first.
        std::string rest = L.substr(static_cast<size_t>(col));
        L.erase(static_cast<size_t>(col));
        m.lines.insert(m.lines.begin() + line + 1, rest);
      } else if (what == 3) {
        s.op(EK_OP_BackspaceDelete);
        if (col > 0) {
          L.erase(static_cast<size_t>(col) - 1, 1);
        } else if (line > 0) {
          // At column 0 the line joins the one above: "ab" and "cd" become "abcd". L is the
          // element erased next, so it is appended before that.
          m.lines[static_cast<size_t>(line) - 1] += L;
          m.lines.erase(m.lines.begin() + line);
        }
      } else {
        s.op(EK_OP_InsertText).ptr(ins.c_str());
        std::string rest = L.substr(static_cast<size_t>(col));
        L.erase(static_cast<size_t>(col));
        // The break in ins splits the line: "xy" at column 1 becomes "xab" and "cdy".
        L += "ab";
        m.lines.insert(m.lines.begin() + line + 1, "cd" + rest);
      }
      s.end(EK_OP_CommitEnd);
      b.run(s);
      ++steps;
      ASSERT_EQ(b.lines(), static_cast<int>(m.lines.size())) << "round " << round << " step " << i;
      if (i % 25 == 0) {
        ASSERT_EQ(b.save(0), m.text()) << "round " << round << " step " << i;
      }
    }
    ASSERT_EQ(b.save(0), m.text());
    // The bound ends the loop even if undoAvailable were to stay set.
    for (int i = 0; i < 3 * steps && b.st().undoAvailable; ++i) b.simple(EK_OP_UndoStep);
    EXPECT_EQ(b.save(0), original) << "round " << round;
    EXPECT_EQ(b.st().stateWord & 1, 0);
    // And all the way forward again.
    for (int i = 0; i < 3 * steps && b.st().redoAvailable; ++i) b.simple(EK_OP_RedoStep);
    EXPECT_EQ(b.save(0), m.text()) << "round " << round;
  }
}

// The same with allocations failing at random: a command that reports
// out of memory has changed nothing, and undo still gets back to the start.
TEST(Property, FailedAllocationsLeaveNoTrace) {
  std::mt19937 rng(77);
  Model m;
  // A new model holds one empty line; dropping it leaves exactly the 60 lines added below.
  m.lines.clear();
  for (int i = 0; i < 60; ++i) m.lines.push_back(std::string(static_cast<size_t>(rng() % 900), 'k'));
  const std::string original = m.text();
  Buf b(100);
  b.st().modeWord = EK_MODE_INSERT | EK_MODE_TABBING | EK_MODE_KEEP_TRAILING | EK_MODE_PAST_EOL;
  ASSERT_EQ(b.load(original), 0);
  Seq lim;
  lim.op(EK_OP_SetUndoLimit).arg<uint32_t>(100000).end();
  b.run(lim);
  int failures = 0;
  for (int i = 0; i < 600; ++i) {
    int line = static_cast<int>(rng() % m.lines.size());
    std::string& L = m.lines[static_cast<size_t>(line)];
    int col = static_cast<int>(rng() % (L.size() + 1));
    b.moveTo(col + 1, line + 1);
    int what = static_cast<int>(rng() % 3);
    Seq s;
    s.op(EK_OP_BeginTyping);
    if (what == 0) s.op(EK_OP_InsertChar).arg<uint16_t>('Q');
    else if (what == 1) s.op(EK_OP_DeleteChar);
    else s.op(EK_OP_InsertChar).arg<uint16_t>(13);
    s.end(EK_OP_CommitEnd);
    // Set after moveTo, so that just the edit meets failures, after 0, 1 or 2 successful requests.
    // The reset to -1 keeps them away from the save below.
    gFailAfter = static_cast<long>(rng() % 3);
    uint16_t st = b.run(s);
    gFailAfter = -1;
    // The model stays as it was, so the comparison at the end of the step checks that the failed
    // command changed nothing.
    if (st & EK_RUN_NO_MEMORY) {
      ++failures;
    } else if (what == 0) {
      // A line holds at most 1024 bytes; an insert into a full one changes nothing, yet does not
      // set the memory flag.
      if (L.size() < 1024) L.insert(static_cast<size_t>(col), 1, 'Q');
    } else if (what == 1) {
      // A join obeys the same limit: lines of 600 and 500 bytes would make 1100, so they stay
      // apart.
      if (col < static_cast<int>(L.size())) {
        L.erase(static_cast<size_t>(col), 1);
      } else if (line + 1 < static_cast<int>(m.lines.size()) && L.size() + m.lines[static_cast<size_t>(line) + 1].size() <= 1024) {
        L += m.lines[static_cast<size_t>(line) + 1];
        m.lines.erase(m.lines.begin() + line + 1);
      }
    } else {
      std::string rest = L.substr(static_cast<size_t>(col));
      L.erase(static_cast<size_t>(col));
      m.lines.insert(m.lines.begin() + line + 1, rest);
    }
    ASSERT_EQ(b.save(0), m.text()) << "step " << i << " op " << what << " status " << st;
  }
  // Without a single failure the test would have shown nothing about them.
  EXPECT_GT(failures, 0);
  for (int i = 0; i < 5000 && b.st().undoAvailable; ++i) b.simple(EK_OP_UndoStep);
  EXPECT_EQ(b.save(0), original);
  EXPECT_EQ(b.st().stateWord & 1, 0);
}
