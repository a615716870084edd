/*
 * Checks the console log: how a message line is composed, which source line is echoed under it,
 * where the caret goes, and how the prompt after a message ends or continues the build. Input and
 * output are string streams, so each case compares the exact bytes written, and the test sources
 * count their reads to prove that the text is cached. A case that loops clears the output before
 * each message, while the log keeps its counts and its cached source.
 */
#include "compiler/util/SystemLog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "MessageTestSupport.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

namespace compiler {
namespace {

using testing::TextSource;

class SystemLogTest : public ::testing::Test {
protected:
    // The prompt switch and the log known to Report are static. Left as they were, the next test
    // would wait for an answer or write to a log that no longer exists.
    void TearDown() override {
        SystemLog::promptOnError = false;
        Report::init(nullptr);
    }
    std::ostringstream out;
    std::istringstream in;
};

TEST_F(SystemLogTest, GoldenLinesWithAndWithoutSource) {
    SystemLog log("", out, in);
    TextSource src("A.java", "class A {\n    int x = true;\n}\n");
    Report::init(&log);
    // No source is set yet, so neither file nor line can be printed. The next error has a source
    // but position 0, and gets no location either.
    Report::error(0, CompilerErrors::illegalCharacter);
    Report::useSource(&src);
    Report::error(0, CompilerErrors::emptyCharLiteral);
    // Column 13 is the "t" of true: four blanks and the eight characters of "int x = " come before
    // it, so the caret follows twelve blanks.
    Report::error(Position::pos(2, 13), CompilerErrors::incompatibleTypes, "boolean", "int");
    Report::warning(Position::pos(1, 1), CompilerErrors::isDeprecatedWarning, "method ", "m()");
    EXPECT_EQ(out.str(),
              "error #100: illegal character\n"
              "error #110: empty character literal\n"
              "/src/A.java:2: error #354: incompatible types; found: boolean, required: int\n"
              "    int x = true;\n"
              "            ^\n"
              "/src/A.java:1: warning #368: method m() has been deprecated\n"
              "class A {\n"
              "^\n");
    EXPECT_EQ(log.nerrors(), 3);
    EXPECT_EQ(log.nwarnings(), 1);
}

TEST_F(SystemLogTest, ComposedTextsOfTheConsole) {
    TextSource src("B.java", "");
    ErrorInfo e(200, "';' expected", "", false);
    EXPECT_EQ(SystemLog::composeError(&src, Position::pos(7, 1), e), "/src/B.java:7: error #200: ';' expected");
    EXPECT_EQ(SystemLog::composeWarning(&src, Position::pos(7, 1), e), "/src/B.java:7: warning #200: ';' expected");
    EXPECT_EQ(SystemLog::composeError(nullptr, Position::pos(7, 1), e), "error #200: ';' expected");
    EXPECT_EQ(SystemLog::composeErrMsg(&src, 0, "text"), "text");
}

TEST_F(SystemLogTest, EveryKindOfLineEndCountsOnceAndTabsStayInTheCaretLine) {
    TextSource src("C.java", "l1\r\nl2\rl3\nl4\f\tl5 x\nl6");
    SystemLog log("", out, in);
    struct Case {
        int line, column;
        const char* echo;
    } cases[] = {{1, 2, "l1\n ^\n"}, {2, 1, "l2\n^\n"}, {3, 3, "l3\n  ^\n"}, {4, 2, "l4\f\tl5 x\n ^\n"},
                 {4, 5, "l4\f\tl5 x\n   \t^\n"}, {5, 1, "l6\n^\n"}};
    for (const Case& c : cases) {
        out.str("");
        log.printError(&src, Position::pos(c.line, c.column), CompilerErrors::illegalCharacter);
        EXPECT_EQ(out.str(), "/src/C.java:" + std::to_string(c.line) + ": error #100: illegal character\n" + c.echo)
            << c.line;
    }
    EXPECT_EQ(src.reads, 1);
}

// The scanner counts a line end written as a unicode escape, so the echo
// starts a line after one too; an escape standing for a backslash, or a
// backslash escaped by another, starts no escape.
TEST_F(SystemLogTest, EscapedLineEndsStartALineOfTheEcho) {
    TextSource src("E.java",
                   "a\\u000ab\\u000d\\u000ac\\uu000D\nd\r\\u000ae\\\\u000a \\u005cu000a f\\u0041\\u000dg");
    SystemLog log("", out, in);
    struct Case {
        int line, column;
        const char* echo;
    } cases[] = {{1, 1, "a\n^\n"},
                 {2, 1, "b\n^\n"},
                 {3, 1, "c\n^\n"},
                 {4, 1, "d\n^\n"},
                 {5, 3, "e\\\\u000a \\u005cu000a f\\u0041\n  ^\n"},
                 {6, 1, "g\n^\n"}};
    for (const Case& c : cases) {
        out.str("");
        log.printError(&src, Position::pos(c.line, c.column), CompilerErrors::illegalCharacter);
        EXPECT_EQ(out.str(), "/src/E.java:" + std::to_string(c.line) + ": error #100: illegal character\n" + c.echo)
            << c.line;
    }
}

// A position keeps the column modulo 1024: on a line that long the column
// could mean more than one place, so no caret is drawn rather than a wrong one.
TEST_F(SystemLogTest, NoCaretWhereTheColumnOfALongLineIsAmbiguous) {
    const std::string longLine = std::string(1600, 'x');
    TextSource src("L.java", longLine + "\nshort\n");
    SystemLog log("", out, in);
    // Column 476 and column 476 + 1024 = 1500 both lie within the 1600 characters, so the line is
    // echoed without a caret.
    log.printError(&src, Position::pos(1, 1500), CompilerErrors::illegalCharacter);  // kept as column 476
    EXPECT_EQ(out.str(), "/src/L.java:1: error #100: illegal character\n" + longLine + "\n");
    out.str("");
    log.printError(&src, Position::pos(1, 77), CompilerErrors::illegalCharacter);  // 77 or 1101
    EXPECT_EQ(out.str(), "/src/L.java:1: error #100: illegal character\n" + longLine + "\n");
    out.str("");
    // The other candidate, 600 + 1024 = 1624, is past the end of the line, which leaves one place
    // and a caret after 599 blanks.
    log.printError(&src, Position::pos(1, 600), CompilerErrors::illegalCharacter);  // only 600 lies in the line
    EXPECT_EQ(out.str(),
              "/src/L.java:1: error #100: illegal character\n" + longLine + "\n" + std::string(599, ' ') + "^\n");
}

TEST_F(SystemLogTest, TheSourceIsReadOnceAndEarlierLinesScanTheCachedText) {
    std::string text;
    for (int i = 1; i <= 25; ++i) text += "line" + std::to_string(i) + "\n";
    TextSource src("D.java", text);
    SystemLog log("", out, in);
    // The order goes forwards, backwards, to the same line again and to both ends. The line ends
    // around the searched text keep "line1" from matching "line10".
    for (int line : {10, 20, 3, 3, 25, 1}) {
        out.str("");
        log.printError(&src, Position::pos(line, 1), CompilerErrors::illegalCharacter);
        EXPECT_NE(out.str().find("\nline" + std::to_string(line) + "\n^\n"), std::string::npos) << line;
    }
    EXPECT_EQ(src.reads, 1);
    // Another source object is read afresh.
    TextSource other("E.java", "x\n");
    log.printError(&other, Position::pos(1, 1), CompilerErrors::illegalCharacter);
    EXPECT_EQ(other.reads, 1);
}

TEST_F(SystemLogTest, OddPositionsAndSourcesNeverFail) {
    SystemLog log("", out, in);
    TextSource src("F.java", "ab\ncd");
    TextSource empty("G.java", "");
    // The third argument makes the source unreadable; its message is still printed and counted,
    // just without an echo.
    TextSource unreadable("H.java", "", false);
    log.printError(&src, Position::pos(9, 1), CompilerErrors::illegalCharacter);  // beyond the end: last line
    EXPECT_EQ(out.str(), "/src/F.java:9: error #100: illegal character\ncd\n^\n");
    out.str("");
    log.printError(&src, Position::pos(1, 0), CompilerErrors::illegalCharacter);  // column 0: no caret
    EXPECT_EQ(out.str(), "/src/F.java:1: error #100: illegal character\nab\n");
    out.str("");
    log.printError(&src, Position::pos(1, 40), CompilerErrors::illegalCharacter);  // past the line: no caret
    EXPECT_EQ(out.str(), "/src/F.java:1: error #100: illegal character\nab\n");
    out.str("");
    log.printError(&empty, Position::pos(1, 1), CompilerErrors::illegalCharacter);
    log.printError(&unreadable, Position::pos(1, 1), CompilerErrors::illegalCharacter);
    EXPECT_EQ(out.str(),
              "/src/G.java:1: error #100: illegal character\n"
              "/src/H.java:1: error #100: illegal character\n");
    // Three messages for the first source and one for each of the other two: a message without
    // echo or caret counts like the others.
    EXPECT_EQ(log.nerrors(), 5);
}

TEST_F(SystemLogTest, TheEchoShowsTheSourceInSourceForm) {
    // Latin-1 bytes: the echo is the converted text, with the escape.
    TextSource src("I.java", "char c = '\xe9';\n");
    SystemLog log("8859_1", out, in);
    // Column 10 is the opening quote, which stands before the converted character, so the longer
    // escape does not move the caret.
    log.printError(&src, Position::pos(1, 10), CompilerErrors::illegalCharacter);
    EXPECT_EQ(out.str(), "/src/I.java:1: error #100: illegal character\nchar c = '\\u00e9';\n         ^\n");
}

TEST_F(SystemLogTest, ThePromptSkipsOtherBytesResumesOrAborts) {
    SystemLog::promptOnError = true;
    // The "x" and the line end are passed over without a second prompt, and "r" resumes. Either
    // case of the letter is accepted, as the "A" below shows.
    in.str("x\nr");
    SystemLog log("", out, in);
    log.printError(nullptr, 0, CompilerErrors::illegalCharacter);
    EXPECT_EQ(out.str(), "error #100: illegal character\nR)esume, A)bort>\n");
    EXPECT_EQ(log.nerrors(), 1);

    std::istringstream abort("\nA");
    SystemLog log2("", out, abort);
    try {
        log2.printWarning(nullptr, 0, CompilerErrors::hasDeprecatedWarning);
        FAIL() << "no abort";
    } catch (const AbortError& e) {
        EXPECT_STREQ(e.what(), "user abort");
    }
    // The warning was counted before the prompt threw, so an abort does not lose it.
    EXPECT_EQ(log2.nwarnings(), 1);

    // End of input can never answer: the build ends instead of waiting.
    std::istringstream none("zz");
    SystemLog log3("", out, none);
    EXPECT_THROW(log3.printError(nullptr, 0, CompilerErrors::illegalCharacter), AbortError);
}

}  // namespace
}  // namespace compiler
