// The text interface that code completion and the debugger use on an edit
// control: offsets, inserted lines, replaced columns, lines inserted above
// the view, and the word around the cursor.
#include <gtest/gtest.h>

#include <cctype>

#include "WidgetFixture.h"
#include "ide/editor/EkCommands.h"

using namespace ide::editor;

namespace {

class CompletionTextTest : public edtest::WidgetTest {};

bool Ident(uint8_t c) { return std::isalnum(c) || c == '_'; }

}  // namespace

TEST_F(CompletionTextTest, GotoOffsetPutsTheLineAtTheTop) {
    std::string text;
    for (int i = 1; i <= 200; ++i) text += "line" + std::to_string(i) + "\n";
    TEditControl& e = Open("Off.java", text);
    // "line1\n" .. "line9\n" are 6 bytes each (line ends count as they are).
    int64_t offset = 9 * 6 + 2;  // line 10, third character
    e.GotoOffset(offset);
    EXPECT_EQ(e.CaretY(), 10);
    EXPECT_EQ(e.CaretX(), 3);
    EXPECT_EQ(e.TopLine(), 10);
    // A negative offset centres the cursor line where it is.
    e.GotoOffset(-1);
    EXPECT_EQ(e.CaretY(), 10);
    EXPECT_LT(e.TopLine(), 10);
    // The text may be edited again afterwards (the lock is released).
    Type("X");
    EXPECT_EQ(e.LineText(), "liXne10");
}

TEST_F(CompletionTextTest, InsertLinesBreaksTheLineAndPlacesTheCursor) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
        bool single;
        TEditControl::InsertOptions options;
        const char* expected;
        int line, column;
    };
    TEditControl::InsertOptions keep;
    keep.keepColumn = true;
    keep.lineOffset = 1;
    keep.columnOffset = 2;
    TEditControl::InsertOptions word;
    word.selectWord = word.deleteBlock = word.keepColumn = true;
    word.columnOffset = 7;
    const Case cases[] = {
        // Several lines in mid-line: the rest of the line keeps its own line.
        {"many", "  f(x);y);\n", {"a();", "b();"}, false, keep, "  f(x);a();\n       b();\ny);\n", 2, 10},
        // One text never breaks the line.
        {"single", "  f(x);y);\n", {"zz"}, true, {}, "  f(x);zzy);\n", 1, 1},
        // The word at the cursor is replaced.
        {"word", "  f(x);prin\n", {"println"}, true, word, "  f(x);println\n", 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEditControl& e = Open(std::string(c.name) + ".java", c.text);
        e.GotoPos(1, 8);
        if (c.single)
            e.InsertLines(c.lines[0], c.options);
        else
            e.InsertLines(c.lines, c.options);
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(e.CaretY(), c.line);
        EXPECT_EQ(e.CaretX(), c.column);
        EXPECT_EQ(e.BlockBegin(), 0);
    }
}

TEST_F(CompletionTextTest, ReplaceColumnsAndInsertAtLine) {
    std::string text = "import java.ut;\n";
    for (int i = 0; i < 60; ++i) text += "// " + std::to_string(i) + "\n";
    TEditControl& e = Open("Imp.java", text);
    // The typed "ut" (columns 13-14) becomes the class part.
    e.GotoPos(1, 15);
    e.ReplaceColumns("util.List", 13, true, 15);
    EXPECT_EQ(e.LineText(), "import java.util.List;");
    EXPECT_EQ(e.CaretX(), 22);
    // An import goes in above while the user looks at line 40: the view and
    // the cursor move down with their text.
    e.GotoPos(40, 3, 128);
    int32_t top = e.TopLine();
    e.InsertAtLine("import java.io.File;\r\n", 2, true, 1);
    EXPECT_EQ(e.GetLine(2), "import java.io.File;");
    EXPECT_EQ(e.CaretY(), 41);
    EXPECT_EQ(e.CaretX(), 3);
    EXPECT_EQ(e.TopLine(), top + 1);
    EXPECT_EQ(e.LineText(), "// 38");
    // A line past the end goes in front of the last line.
    e.InsertAtLine("x\r\n", 9999, true, 0);
    EXPECT_EQ(e.GetLine(e.LineCount() - 1), "x");
}

TEST_F(CompletionTextTest, WordAtCursorBothWaysAndSkippingAWord) {
    TEditControl& e = Open("Word.java", "  System.out.println(x);\n");
    e.GotoPos(1, 11);  // inside "out"
    EXPECT_EQ(GetWordAtCursor(e.View(), 254, Ident, false, Ident), "out");
    // The cursor and the view stay; the temporary position is the word start.
    EXPECT_EQ(e.CaretX(), 11);
    EXPECT_EQ(int(EkGetTempPos(e.KernelView()).column), 9);  // a byte column from 0
    // The maximum length holds the forward walk.
    EXPECT_EQ(GetWordAtCursor(e.View(), 2, Ident, false, Ident), "ou");
    // Skipping one word: the first walk takes the blanks, the second the
    // word before them (a test that tells the two apart by its own state).
    TEditControl& f = Open("Skip.java", "class Foo extends   \n");
    bool inWord = false;
    auto blanksThenWord = [&](uint8_t c) {
        if (inWord) return Ident(c);
        if (c == ' ') return true;
        inWord = true;
        return false;
    };
    f.GotoPos(1, 21);
    EXPECT_EQ(GetWordAtCursor(nullptr, 254, blanksThenWord, true, Ident), "extends");
    EXPECT_EQ(int(EkGetTempPos(f.KernelView()).column), 10);
    // At the start of the text the backward walk stops at once.
    f.GotoPos(1, 1);
    EXPECT_EQ(GetWordAtCursor(f.View(), 254, Ident, false, Ident), "class");
}
