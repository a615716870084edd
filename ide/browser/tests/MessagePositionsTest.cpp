// The position records of compiler messages, without an open buffer: growth,
// reuse of free records, handles, and names told apart by case.
#include <gtest/gtest.h>

#include "ide/browser/MessageLines.h"
#include "ide/browser/MessagePositions.h"

namespace ide::browser {
namespace {

TEST(MessagePositions, TheSixthLineOfAFileGrowsTheRecordsAndKeepsTheFirstFive) {
    TFileEntry entry("/p/A.java");
    std::vector<std::unique_ptr<TCompilerMsgLine>> lines;
    for (int i = 1; i <= 6; ++i) {
        // The entry is handed raw pointers. The unique_ptrs keep the line objects in place while
        // the vector itself reallocates.
        lines.push_back(std::make_unique<TCompilerMsgLine>(2, "m", i, i * 10, "/p/A.java"));
        entry.Add(lines.back().get(), i * 10, i);
        // Records grow in steps seen here as 5 and then 10, when the sixth line arrives.
        EXPECT_EQ(entry.Capacity(), i <= 5 ? 5 : 10);
    }
    EXPECT_EQ(entry.Count(), 6);
    for (int i = 1; i <= 6; ++i) {
        int line = 0, column = 0;
        ASSERT_TRUE(entry.Position(lines[i - 1].get(), line, column));
        EXPECT_EQ(line, i * 10);
        EXPECT_EQ(column, i);
    }
    // A line that was never added has no record.
    TCompilerMsgLine other(2, "m", 1, 1, "/p/A.java");
    int line = 0, column = 0;
    EXPECT_FALSE(entry.Position(&other, line, column));
}

TEST(MessagePositions, LinesOfTheProgramListGetRecordsByExactFileName) {
    // The list is shared by the whole program, so lines left by another test would upset the
    // indexes and counts below.
    MessageLines().Clear();
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(2, "a", 3, 7, "/p/A.java"));
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(2, "b", 1, 2, "/p/a.java"));
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(3, "fatal", 0, 0, ""));
    ASSERT_NE(MessagePositions().FindEntry("/p/A.java"), nullptr);
    ASSERT_NE(MessagePositions().FindEntry("/p/a.java"), nullptr);
    EXPECT_NE(MessagePositions().FindEntry("/p/A.java"), MessagePositions().FindEntry("/p/a.java"));
    // A count of 1 shows that the line of "/p/a.java" was not added to this entry.
    EXPECT_EQ(MessagePositions().FindEntry("/p/A.java")->Count(), 1);
    int line = 0, column = 0;
    // Positions are looked up by line object, so the test needs the very object the list owns, not
    // an equal one.
    auto* first = dynamic_cast<TFileMessageLine*>(MessageLines().GetLine(0));
    ASSERT_TRUE(MessagePositions().FindEntry("/p/A.java")->Position(first, line, column));
    EXPECT_EQ(line, 7);
    EXPECT_EQ(column, 3);
    MessageLines().Clear();
    // Clearing the lines drops their entries too, so a pointer from FindEntry must not be kept
    // across Clear.
    EXPECT_EQ(MessagePositions().FindEntry("/p/A.java"), nullptr);
}

}  // namespace
}  // namespace ide::browser
