/*
 * Exercises the static reporting functions against a log that records what reaches it. A message
 * is filled from a table entry and its arguments, joined with the current source and position, and
 * handed to the log as an error or a warning. Log, source, silent flag and nowarn predicate are
 * static and outlive a test, so the fixture installs the log before each case and detaches it
 * afterwards.
 */
#include "compiler/util/Report.h"

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Position.h"

namespace compiler {
namespace {

using testing::RecordingLog;
using testing::TextSource;

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { Report::init(&log); }
    // The log is a member of the fixture and dies with it, so the static pointer must be dropped
    // here. The predicate is cleared too, or one test's lambda would still decide about the
    // warnings of the next.
    void TearDown() override {
        Report::init(nullptr);
        Report::nowarn = nullptr;
    }
    RecordingLog log;
};

TEST_F(ReportTest, InitClearsSourceAndSilenceAndUseSourceAnswersThePreviousOne) {
    TextSource a("A.java", ""), b("B.java", "");
    Report::silent = true;
    Report::useSource(&a);
    Report::init(&log);
    EXPECT_FALSE(Report::silent);
    // A null answer shows that the second init forgot the source set before it.
    EXPECT_EQ(Report::useSource(&a), nullptr);
    EXPECT_EQ(Report::useSource(&b), &a);
    EXPECT_EQ(Report::source, &b);
}

TEST_F(ReportTest, ErrorHandsTheFilledMessageWithTheCurrentSourceToTheLog) {
    TextSource src("A.java", "");
    Report::useSource(&src);
    int32_t pos = Position::pos(3, 5);
    Report::error(pos, CompilerErrors::incompatibleTypes, "int", "boolean");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(log.entries[0].error);
    EXPECT_EQ(log.entries[0].source, &src);
    EXPECT_EQ(log.entries[0].pos, pos);
    EXPECT_EQ(log.entries[0].number, 354);
    EXPECT_EQ(log.entries[0].text, "incompatible types; found: int, required: boolean");
    // The table entry itself is unchanged.
    EXPECT_EQ(CompilerErrors::incompatibleTypes.getMessage(), "incompatible types; found: %1, required: %2");
}

TEST_F(ReportTest, SubstitutionCases) {
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        // A placeholder brought in by an earlier argument is filled by a later one.
        {"x %1 y %2", {"a%2", "b"}, "x ab y %2"},
        {"%1 and %2", {"%2", "x"}, "x and %2"},
        // Only the first occurrence of each placeholder.
        {"%1%1", {"a"}, "a%1"},
        // No placeholder: unchanged; unfilled placeholders stay.
        {"plain", {"a", "b"}, "plain"},
        {"%1 %2 %3", {"a"}, "a %2 %3"},
        // Placeholders in any order in the text.
        {"%3 %4%5 cannot be overridden by %1%2", {"1", "2", "3", "4", "5"}, "3 45 cannot be overridden by 12"},
    };
    for (const Case& c : cases) {
        ErrorInfo e(999, c.text, "", false);
        // Each round works on the result of the one before, with placeholders numbered from 1. In
        // the first case "x %1 y %2" becomes "x a%2 y %2" and then "x ab y %2", because just the
        // first %2 is replaced.
        for (size_t k = 0; k < c.args.size(); ++k) e = Report::subst(e, c.args[k], static_cast<int32_t>(k + 1));
        EXPECT_EQ(e.getMessage(), c.expected) << c.text;
        EXPECT_EQ(e.getNumber(), 999);
    }
    EXPECT_EQ(Report::subst("100%1%", "x", 1), "100x%");
}

TEST_F(ReportTest, ObjectArgumentsUseTheirTextFormAndAbsentOnesReadNull) {
    struct Named : Object {
        std::string toString() const override { return "java.lang.Foo"; }
    } named;
    // The second argument is itself a table entry and brings its own %1 into the text. Argument 1
    // has been applied by then, so that placeholder stays.
    Report::error(0, CompilerErrors::notFound, &named, CompilerErrors::inLocation);
    // The UTF-16 argument comes out as UTF-8, where each accented letter takes the two bytes C3
    // A9.
    Report::error(0, CompilerErrors::cannotAccessClass, nullptr, std::u16string(u"\u00e9t\u00e9"), 42);
    EXPECT_EQ(log.entries[0].text, "java.lang.Foo not found in %1");
    EXPECT_EQ(log.entries[1].text, "cannot access null \xc3\xa9t\xc3\xa9; 42");
}

TEST_F(ReportTest, FiveArgumentsForErrorsThreeForWarnings) {
    Report::error(0, CompilerErrors::weakerAccessOverride, "m", "()", "n", "(I)", "public");
    Report::warning(0, CompilerErrors::cannotCheckClassWarning, "C", "why", "p");
    EXPECT_EQ(log.entries[0].text, "m() cannot override n(I) with weaker access privileges, was public");
    EXPECT_FALSE(log.entries[1].error);
    EXPECT_EQ(log.entries[1].text, "cannot check class C; why; assuming package p is stable; use of -nomakestable is recommended");
}

TEST_F(ReportTest, TheHundredFirstErrorAndWarningAreDroppedUncounted) {
    // Errors and warnings alternate and have separate limits: 100 of each pass and the last 50 of
    // each are dropped, which leaves 200 entries.
    for (int i = 0; i < 150; ++i) {
        Report::error(0, CompilerErrors::illegalCharacter);
        Report::warning(0, CompilerErrors::emptySourceWarning, "S");
    }
    EXPECT_EQ(log.nerrors(), 100);
    EXPECT_EQ(log.nwarnings(), 100);
    EXPECT_EQ(log.entries.size(), 200u);
}

TEST_F(ReportTest, SilentDropsBothAndNowarnDropsOnlyWarnings) {
    Report::silent = true;
    Report::error(0, CompilerErrors::illegalCharacter);
    Report::warning(0, CompilerErrors::hasDeprecatedWarning);
    EXPECT_TRUE(log.entries.empty());
    Report::silent = false;
    // The predicate is consulted when a warning is reported, so swapping in one that answers false
    // lets the next warning through without another init.
    Report::nowarn = [] { return true; };
    Report::error(0, CompilerErrors::illegalCharacter);
    Report::warning(0, CompilerErrors::hasDeprecatedWarning);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(log.entries[0].error);
    Report::nowarn = [] { return false; };
    Report::warning(0, CompilerErrors::hasDeprecatedWarning);
    EXPECT_EQ(log.nwarnings(), 1);
}

TEST_F(ReportTest, PrintAndPrintlnGoThroughTheLog) {
    Report::print("a");
    Report::println("b");
    EXPECT_EQ(log.printed, "ab\n");
}

}  // namespace
}  // namespace compiler
