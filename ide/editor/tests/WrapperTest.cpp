// The kernel command wrappers on a real buffer.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EkCommands.h"
#include "ide/util/Stream.h"

using namespace ide::editor;

namespace {

// Gives each test a new buffer and drives it through the master view alone. No control is
// attached, so the window size that a control would set has to be filled in by hand.
class WrapperTest : public edtest::EditorTest {
protected:
    // Replaces the whole text through a writer, which the inner block ends before the cursor is
    // set back to the start.
    void Load(const std::string& text) {
        {
            TEditWriter w(buffer.get(), false, v());
            w.DeleteTo(static_cast<int64_t>(Text().size()));
            w.Insert(text);
        }
        EkMoveCursorTo(v(), 1, 1);
    }
    std::string Text() {
        auto r = buffer->CreateReader();
        return std::string(r->Text().begin(), r->Text().end());
    }
    EkView* v() { return buffer->MasterView(); }
    void SetUp() override {
        EditorTest::SetUp();
        buffer = std::make_unique<TEditBuffer>(nullptr, false, "", Path("W.java"));
        v()->windowLines = 25;
        v()->windowColumns = 80;
    }
    void TearDown() override {
        // The buffer goes first, while everything the base class set up still stands.
        buffer.reset();
        EditorTest::TearDown();
    }
    std::unique_ptr<TEditBuffer> buffer;
};

}  // namespace

TEST_F(WrapperTest, TextEditsAndPositions) {
    Load("abcd");
    EkMoveCursorTo(v(), 1, 3);
    EkSplitLine(v());
    EXPECT_EQ(Text(), "ab\r\ncd");
    EXPECT_EQ(int(v()->cursorLine), 1);
    EXPECT_EQ(int(v()->cursorColumn), 3);

    Load("xy");
    EkMoveCursorTo(v(), 1, 2);
    EkInsertTextNoLF(v(), "a\nb");
    EXPECT_EQ(Text(), "xaby");

    Load("abc\r\ndef");
    EkPos p = EkCharOffsetToPos(v(), 6);
    EXPECT_EQ(int(p.line), 2);
    EXPECT_EQ(int(p.column), 2);

    // A stream is inserted up to its first NUL byte and becomes the block.
    Load("12");
    EkMoveCursorTo(v(), 1, 2);
    std::vector<char> bytes{'a', 'b', '\0', 'c'};
    ide::VirtualStream s(new ide::MemoryStream(&bytes));
    EkInsertFromStream(v(), s);
    EXPECT_EQ(Text(), "1ab2");
    // The stream was read to its end although only the two bytes before the NUL went into the
    // text.
    EXPECT_EQ(s.Position(), 4);
    EXPECT_TRUE(EkBlockMarked(v()));
    EXPECT_EQ(EkBlockSize(v()), 2);
    char out[1] = {};
    EXPECT_EQ(EkCopyBlockOut(v(), out, 1), 1);  // only what fits
    EXPECT_EQ(out[0], 'a');
    EkDeleteBlock(v());
    EXPECT_EQ(Text(), "12");

    // The temporary position reads characters, a line end as CR then LF.
    Load("ab\ncd");
    EkSetTempMark(v());
    std::string read;
    // Five reads cross the line end and leave the cursor alone, which the check below relies on.
    for (int i = 0; i < 5; ++i) read += static_cast<char>(EkReadTempChar(v()));
    EXPECT_EQ(read, "ab\r\nc");
    EXPECT_TRUE(EkTest(v(), 0));  // the cursor at the start of its line
    EkEndCursor(v());
    EXPECT_EQ(int(v()->cursorLine), 2);
    EkHomeCursor(v());
    EXPECT_EQ(int(v()->cursorLine), 1);
}

TEST_F(WrapperTest, LocksMarksAndAttributes) {
    Load("int x;\nfoo\n");
    // The nines are there to show that the lock fills the record: line must come back as 1.
    EkTextCursor rec{9, 9, 9, 0};
    EXPECT_EQ(EkLockBuffer(v(), &rec), 0);
    EXPECT_EQ(int(rec.line), 1);
    EXPECT_GT(int(v()->buffer->readOnly), 0);
    // A locked buffer refuses a writer with an exception, so code that locks must unlock on all
    // its paths.
    EXPECT_THROW(
        {
            auto w = buffer->CreateWriter();
            w->Insert("x");
        },
        std::runtime_error);
    EkUnlockBuffer(v());
    EXPECT_EQ(int(v()->buffer->readOnly), 0);

    // Numbered marks 0-9 are the bookmarks.
    EkMoveCursorTo(v(), 2, 1);
    EkSeq().Op(EK_OP_SetMark).Arg<int16_t>(3).Op(EK_OP_CommitEnd).Run(v());
    int32_t lines[10] = {};
    // The last argument is the highest mark number, not a count, so 9 needs an array of ten. A
    // mark that is not set reads as 0.
    EkGetBookmarkLines(v(), lines, 9);
    EXPECT_EQ(lines[3], 2);
    EXPECT_EQ(lines[4], 0);
    EXPECT_GT(EkBookmarkMark(v(), 3), 0);

    // The colour element under a position: Java keyword, margin, line flags.
    EXPECT_EQ(buffer->HighlighterId(), 1);
    buffer->SetMessageLine(1);
    int element = -1, flagElement = -1;
    EkGetAttributeAt(v(), EkPos{1, 1}, false, &element, &flagElement);
    EXPECT_EQ(element, 2);
    // 34 is 29 + 5, the line colour element that PaintRow in the edit control also derives for
    // flag bit 5.
    EXPECT_EQ(flagElement, 34);
    EkGetAttributeAt(v(), EkPos{80, 1}, true, &element, &flagElement);
    EXPECT_EQ(element, 38);
    EkGetAttributeAt(v(), EkPos{5, 1}, false, &element, &flagElement);
    EXPECT_EQ(element, 3);
    EXPECT_EQ(EkCharTypeAt(v(), 1, 1), 0);  // single-byte code page
}

TEST_F(WrapperTest, SelectWordAtCursor) {
    struct Case {
        int column;
        const char* word;
    };
    // Counting from 1, the words start at columns 1, 5 and 9, so the cases cover the first letter
    // of a word as well as its middle.
    for (Case c : {Case{6, "def"}, {1, "abc"}, {2, "abc"}, {9, "ghi"}}) {
        Load("abc def ghi\n");
        EkMoveCursorTo(v(), 1, static_cast<uint16_t>(c.column));
        EkSelectWordAtCursor(v());
        EXPECT_TRUE(EkBlockMarked(v())) << c.column;
        char out[32] = {};
        // The returned length ends the text; the string is built from it and not from a
        // terminating NUL.
        int32_t n = EkCopyBlockOut(v(), out, sizeof out - 1);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.word) << c.column;
        EXPECT_EQ(int(EkGetBlockMode(v())), 3);
    }
}
