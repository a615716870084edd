/*
 * Checks the fields and the text of the exception a failed assertion throws, and that a true
 * condition throws nothing.
 */
#include "platform/Assert.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {
int gAssertLine = 0;
int Checked(int x) {
    // The macro must stay on the very next line, or the number recorded here is wrong.
    gAssertLine = __LINE__ + 1;
    TW_ASSERT(x > 0);
    return x;
}
}  // namespace

TEST(Assert, FailureNamesConditionFileAndLine) {
    EXPECT_EQ(Checked(3), 3);
    // The passing call above has already recorded the line, so it is known before the failing one.
    const int expectedLine = gAssertLine;  // the TW_ASSERT line in Checked
    try {
        Checked(-1);
        FAIL() << "no exception";
    } catch (const AssertionFailure& e) {
        EXPECT_EQ(e.Condition(), "x > 0");
        EXPECT_EQ(e.File(), __FILE__);
        EXPECT_EQ(e.Line(), expectedLine);
        EXPECT_EQ(std::string(e.what()),
                  "Assertion failed: x > 0 (" + std::string(__FILE__) + ", line " + std::to_string(expectedLine) + ")");
    }
}

TEST(Assert, MessageAndLogicErrorBase) {
    int line = 0;
    try {
        // Here too the macro has to follow directly.
        line = __LINE__ + 1;
        TW_ASSERT_MSG(1 + 1 == 3, "arithmetic is broken");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {  // catchable as std::logic_error
        std::string text = e.what();
        EXPECT_EQ(text, "arithmetic is broken: 1 + 1 == 3 (" + std::string(__FILE__) + ", line " +
                            std::to_string(line) + ")");
        EXPECT_NE(text.find("AssertTest.cpp"), std::string::npos);
    }
    // The message may be a std::string as well as a literal.
    EXPECT_NO_THROW(TW_ASSERT_MSG(true, std::string("unused")));
}
