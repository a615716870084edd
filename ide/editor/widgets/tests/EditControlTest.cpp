// The edit control and the editor window as a user drives them: real key and
// mouse events on offscreen widgets, each case ending in a checked buffer and
// a screenshot of the widget.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "WidgetFixture.h"
#include "ide/editor/CodePage.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ui/Application.h"
#include "ui/ClipboardFormats.h"
#include "ui/ScreenPixels.h"
#include "ui/StdCtrls.h"

using namespace ide::editor;

namespace {

class EditControlTest : public edtest::WidgetTest {
protected:
    // Presses the key until the text is as expected (at most five times).
    bool KeyUntil(uint16_t key, ui::ShiftState shift, const std::string& expected) {
        for (int i = 0; i < 5 && Text() != expected; ++i) Key(key, shift);
        return Text() == expected;
    }
    // Client point of a display position.
    ui::Point At(int column, int line) {
        TEditControl& e = window->Editor();
        return {e.TextOrigin() + (column - e.LeftColumn()) * e.CellWidth() + 1,
                (line - e.TopLine()) * e.CellHeight() + e.CellHeight() / 2};
    }
    static bool HasColour(const ui::Bitmap& b, ui::Color c, ui::Rect r) {
        for (int y = std::max(0, r.top); y < std::min(b.Height(), r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(b.Width(), r.right); ++x)
                if (b.Pixel(x, y) == c) return true;
        return false;
    }
};

const char* kJava =
    "// A small class\n"
    "public class Hello {\n"
    "    public static void main(String[] args) {\n"
    "        int count = 42;\n"
    "        System.out.println(\"Hello \" + count);\n"
    "    }\n"
    "}\n";

}  // namespace

TEST_F(EditControlTest, TypingWithJavaColoursAndBreakpointGlyph) {
    TEditControl& e = Open("Hello.java", kJava);
    ASSERT_EQ(e.LineCount(), 8);
    EXPECT_EQ(e.ScrollPosition(ui::ScrollBarKind::Vertical), 0);
    // Type at the end of line 4 and on a new line.
    e.GotoPos(4, 1);
    Key(ui::keys::End);
    Type("\nlong x = 1;");
    EXPECT_NE(Text().find("int count = 42;\n        long x = 1;\n"), std::string::npos) << Text();
    EXPECT_EQ(e.CaretY(), 5);
    EXPECT_EQ(window->StatusTexts()[0], "     5:  20");
    EXPECT_EQ(window->StatusTexts()[1], "Insert");
    EXPECT_EQ(window->StatusTexts()[2], "Modified");
    window->Buffer()->SetLineFlags(3, kMarkEnabledBreak);
    window->Buffer()->SetExecPoint(4);
    e.UpdateScreen(false);
    ui::Bitmap b = Shot("java-breakpoint");
    // The keyword colour of the Java highlighter on line 2 ("public").
    const ColourTable& t = *Options().GetColorSet();
    ui::Rect line2{e.TextOrigin(), e.CellHeight(), e.TextOrigin() + 6 * e.CellWidth(), 2 * e.CellHeight()};
    int keyword = 0;
    for (int i = 0; i < kColourEntries; ++i)
        if (!t[i].defaultForeground && HasColour(b, t[i].foreground, line2)) keyword = i;
    EXPECT_NE(keyword, 0) << "no highlighter colour on the keyword";
    // The breakpoint glyph in the gutter of line 3 and the caret on line 5.
    EXPECT_TRUE(HasColour(b, 0xD00000, {0, 2 * e.CellHeight(), e.TextOrigin(), 3 * e.CellHeight()}));
    EXPECT_TRUE(HasColour(b, 0x20C020, {0, 3 * e.CellHeight(), e.TextOrigin(), 4 * e.CellHeight()}));
    ui::Point caret = At(e.CaretX(), e.CaretY());
    ui::Color caretColour = b.Pixel(caret.x - 1, caret.y);
    EXPECT_NE(caretColour, b.Pixel(caret.x + e.CellWidth() * 2, caret.y));
}

TEST_F(EditControlTest, MouseAndKeySelectionCutPasteUndo) {
    TEditControl& e = Open("Sel.java", "alpha beta gamma\nsecond line\n");
    // Drag from column 7 to 11 on line 1 selects "beta".
    ui::Point a = At(7, 1), z = At(11, 1);
    ui::input::MouseDown(e, ui::MouseButton::Left, a.x, a.y);
    ui::input::MouseMove(e, z.x, z.y, ui::ssLeft);
    ui::input::MouseUp(e, ui::MouseButton::Left, z.x, z.y);
    EXPECT_EQ(e.BlockBegin() >> 16, 1);
    Key('C', ui::ssCtrl);
    EXPECT_EQ(ui::clipboard::Text(), "beta");
    Shot("mouse-selection");
    // Shift+End extends by keys; cut; paste at the start of line 2.
    Key(ui::keys::Home);
    Key(ui::keys::End, ui::ssShift);
    Key('X', ui::ssCtrl);
    EXPECT_EQ(ui::clipboard::Text(), "alpha beta gamma");
    EXPECT_EQ(Text(), "\nsecond line\n");
    Key(ui::keys::Down);
    Key(ui::keys::Home);
    Key('V', ui::ssCtrl);
    EXPECT_EQ(Text(), "\nalpha beta gammasecond line\n");
    // Undo steps back over the paste and the cut (and the cursor moves
    // between them); redo goes forward again.
    EXPECT_TRUE(KeyUntil('Z', ui::ssCtrl, "alpha beta gamma\nsecond line\n"));
    EXPECT_TRUE(KeyUntil('Z', ui::ssCtrl | ui::ssShift, "\nsecond line\n"));
    // A double click marks the word.
    ui::Point w = At(3, 2);
    ui::input::DoubleClick(e, w.x, w.y);
    Key('C', ui::ssCtrl);
    EXPECT_EQ(ui::clipboard::Text(), "second");
}

TEST_F(EditControlTest, ColumnBlockKeepsItsTypeThroughTheClipboard) {
    TEditControl& e = Open("Col.java", "abcdef\nghijkl\nmnopqr\n");
    // Alt-drag marks columns 2-3 of lines 1-3.
    ui::Point a = At(2, 1), z = At(4, 3);
    ui::input::MouseDown(e, ui::MouseButton::Left, a.x, a.y, ui::ssAlt);
    ui::input::MouseMove(e, z.x, z.y, ui::ssLeft | ui::ssAlt);
    ui::input::MouseUp(e, ui::MouseButton::Left, z.x, z.y, ui::ssAlt);
    Shot("column-block");
    Key('C', ui::ssCtrl);
    std::string type;
    ASSERT_TRUE(ui::clipboard::Data(kBlockTypeMime, type));
    EXPECT_EQ(type, std::string(1, '\2'));
    // Pasted at the end of line 1 it stays a column.
    e.GotoPos(1, 7);
    Key('V', ui::ssCtrl);
    EXPECT_EQ(Text(), "abcdefbc\nghijklhi\nmnopqrno\n");
    // Text from another program pastes as an ordinary block.
    ui::clipboard::SetText("x\ny");
    e.GotoPos(1, 1);
    Key('V', ui::ssCtrl);
    EXPECT_EQ(Text().substr(0, 11), "x\nyabcdefbc");
}

TEST_F(EditControlTest, DragAndDropMovesAndCtrlCopies) {
    TEditControl& e = Open("Drag.java", "one two three\n");
    ui::Point a = At(5, 1), z = At(8, 1);
    ui::input::MouseDown(e, ui::MouseButton::Left, a.x, a.y);
    ui::input::MouseMove(e, z.x, z.y, ui::ssLeft);
    ui::input::MouseUp(e, ui::MouseButton::Left, z.x, z.y);
    // A press inside the block and a release without moving leaves it.
    ui::Point in = At(6, 1);
    ui::input::MouseDown(e, ui::MouseButton::Left, in.x, in.y);
    ui::input::MouseUp(e, ui::MouseButton::Left, in.x, in.y);
    EXPECT_NE(e.BlockBegin(), 0);
    EXPECT_EQ(Text(), "one two three\n");
    // Dragging it to the end moves it there.
    ui::Point end = At(14, 1);
    ui::input::MouseDown(e, ui::MouseButton::Left, in.x, in.y);
    ui::input::MouseMove(e, end.x, end.y, ui::ssLeft);
    EXPECT_TRUE(e.DraggingBlock());
    ui::input::MouseUp(e, ui::MouseButton::Left, end.x, end.y);
    EXPECT_EQ(Text(), "one  threetwo\n");
    // With Ctrl held at the drop the block is copied.
    ui::Point from = At(12, 1), to = At(1, 1);
    ui::input::MouseDown(e, ui::MouseButton::Left, from.x, from.y);
    ui::input::MouseMove(e, to.x, to.y, ui::ssLeft);
    ui::input::MouseUp(e, ui::MouseButton::Left, to.x, to.y, ui::ssCtrl);
    EXPECT_EQ(Text(), "twoone  threetwo\n");
    Shot("drag-drop");
}

TEST_F(EditControlTest, GutterClickTogglesBreakpoint) {
    std::vector<int> toggled;
    EditorHooks().ToggleBreakpoint = [&](const std::string&, int line) { toggled.push_back(line); };
    TEditControl& e = Open("Gut.java", "a\nb\nc\n");
    ui::input::Click(e, 2, At(1, 2).y);
    EXPECT_EQ(toggled, std::vector<int>{2});
}

TEST_F(EditControlTest, MillionLinesScrollToTheEndAndBack) {
    std::string text;
    text.reserve(30'000'000);
    for (int i = 1; i <= 1'000'000; ++i) text += "    int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    TEditControl& e = Open("Big.java", text, 500, 300);
    ASSERT_EQ(e.LineCount(), 1'000'001);
    e.Grab();
    int rowsSmall = e.RowsPainted();
    Key(ui::keys::End, ui::ssCtrl);
    EXPECT_EQ(e.CaretY(), 1'000'001);
    EXPECT_GT(e.TopLine(), 1'000'001 - e.LinesInWindow() - 1);
    // The bar is scaled: its maximum stays within 16 bits.
    EXPECT_LE(e.ScrollMax(ui::ScrollBarKind::Vertical), 32766 + e.LinesInWindow());
    EXPECT_GE(e.ScrollPosition(ui::ScrollBarKind::Vertical), 32766 - 2);
    ui::Bitmap b = Shot("million-end");
    EXPECT_EQ(e.RowsPainted(), rowsSmall);  // one screen, whatever the file size
    // Scrolling by the bar to the middle, then home again.
    e.Scrolled(ui::ScrollBarKind::Vertical, ui::ScrollCode::Thumb, 16383);
    EXPECT_NEAR(e.TopLine(), 500'000, 100);
    Key(ui::keys::Home, ui::ssCtrl);
    EXPECT_EQ(e.TopLine(), 1);
    EXPECT_EQ(e.GetLine(999'999), "    int v999999 = 999999;");
}

TEST(ScrollScaleTest, RoundTrips) {
    ScrollScale small{1000};
    EXPECT_EQ(small.ToBar(700), 700);
    EXPECT_EQ(small.FromBar(700), 700);
    ScrollScale big{1'000'000};
    EXPECT_EQ(big.ToBar(0), 0);
    EXPECT_EQ(big.ToBar(1'000'000), ScrollScale::kBarMax);
    EXPECT_EQ(big.FromBar(ScrollScale::kBarMax), 1'000'000);
    EXPECT_NEAR(big.FromBar(big.ToBar(500'000)), 500'000, 31);
}

TEST_F(EditControlTest, ActionsForToolsCompletionAndBlockFiles) {
    TEditControl& e = Open("Act.java", "first\nsecond\n");
    // Tool queries answer inside the process; unknown ones -1.
    std::string text;
    EXPECT_EQ(e.ToolQuery(1, 0, nullptr), 1);
    EXPECT_EQ(e.ToolQuery(3, 0, nullptr), 3);
    EXPECT_EQ(e.ToolQuery(8, 2, &text), 0);
    EXPECT_EQ(text, "second");
    for (int which : {2, 9, -1}) EXPECT_EQ(e.ToolQuery(which, 0, &text), -1) << which;
    // Completion triggers: "." and space ask for members, "(" for parameters.
    std::vector<std::pair<int, int>> asked;
    EditActionHooks().completion = [&](TEditControl&, int kind, int trigger) { asked.push_back({kind, trigger}); };
    for (int t : {int('.'), int(' '), int('('), int('x'), 1, 2}) e.EditorAction(47, t, true);
    Key(ui::keys::Space, ui::ssCtrl);  // the CodeCompletion key of the default map
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{4, '.'}, {4, ' '}, {3, '('}, {1, 'x'}, {2, 1}, {6, 2}, {1, 0}}));
    EditActionHooks() = {};
    // Write the marked block to a file and read it back in as a block.
    e.SelectAll();
    ui::SetSaveFilePrompt([&](const ui::SaveFileRequest& r, std::string& path) {
        EXPECT_EQ(r.title, "Write Block to File");
        path = Path("block.txt");
        return true;
    });
    e.EditorAction(25, 0, false);
    ui::SetSaveFilePrompt(nullptr);
    std::ifstream in(Path("block.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first\nsecond\n");
    // The open dialog starts in the folder of the last block file read, its
    // name kept as it is (a lower-cased one would be another folder here).
    std::string file = "block.txt";
    std::vector<std::string> folders;
    ui::SetOpenFilePrompt([&](const ui::OpenFileRequest& r, std::string& path) {
        EXPECT_EQ(r.title, "Read File as Block");
        EXPECT_EQ(r.defaultExtension, "java");
        EXPECT_EQ(r.filter.substr(0, 31), "Source files (*.java)|*.java|ID");
        folders.push_back(r.directory);
        path = Path(file);
        return true;
    });
    Key(ui::keys::End, ui::ssCtrl);
    e.EditorAction(24, 0, false);
    EXPECT_EQ(Text(), "first\nsecond\nfirst\nsecond\n");
    file = "missing.txt";
    EXPECT_THROW(e.EditorAction(24, 0, false), EEditorError);
    EXPECT_EQ(folders, (std::vector<std::string>{"", dir_.string()}));
    ui::SetOpenFilePrompt(nullptr);
    EditActionHooks() = {};
}

TEST_F(EditControlTest, CtrlHoverMakesALinkAndCtrlClickBrowses) {
    TEditControl& e = Open("Link.java", kJava);
    std::vector<std::pair<int, std::string>> asked;
    EditActionHooks().completion = [&](TEditControl& c, int kind, int) { asked.push_back({kind, c.LineText()}); };
    // "count" on line 4 (columns 13-17) is an identifier; "int" is a keyword.
    ui::Point word = At(14, 4), keyword = At(10, 4);
    ui::input::MouseMove(e, word.x, word.y, ui::ssCtrl);
    EXPECT_EQ(e.HoverLine(), 4);
    EXPECT_EQ(e.GetCursorShape(), ui::CursorShape::Hand);
    ui::Bitmap b = Shot("hot-link");
    const ColourEntry& link = (*Options().GetColorSet())[17];
    EXPECT_TRUE(HasColour(b, link.foreground, {At(13, 4).x, 3 * e.CellHeight(), At(18, 4).x, 4 * e.CellHeight()}));
    EXPECT_FALSE(HasColour(b, link.foreground, {At(1, 4).x, 3 * e.CellHeight(), At(12, 4).x, 4 * e.CellHeight()}));
    struct Move {
        ui::Point at;
        ui::ShiftState shift;
        ui::CursorShape shape;
    };
    for (const Move& m : {Move{keyword, ui::ssCtrl, ui::CursorShape::IBeam}, Move{word, 0, ui::CursorShape::IBeam},
                          Move{{2, word.y}, ui::ssCtrl, ui::CursorShape::Arrow}}) {
        ui::input::MouseMove(e, m.at.x, m.at.y, m.shift);
        EXPECT_EQ(e.HoverLine(), -1);
        EXPECT_EQ(e.GetCursorShape(), m.shape);
    }
    // A plain click on the word browses nothing; a Ctrl-click on the link does.
    ui::input::Click(e, word.x, word.y);
    EXPECT_TRUE(asked.empty());
    ui::input::MouseMove(e, word.x, word.y, ui::ssCtrl);
    ui::input::MouseDown(e, ui::MouseButton::Left, word.x, word.y, ui::ssCtrl);
    ui::input::MouseUp(e, ui::MouseButton::Left, word.x, word.y, ui::ssCtrl);
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{0, "        int count = 42;"}}));
    EXPECT_EQ(e.HoverLine(), -1);
    EXPECT_EQ(Text(), kJava);
    EditActionHooks() = {};
}

TEST_F(EditControlTest, DroppedFilesAreOpened) {
    TEditControl& e = Open("Drop.java", "text\n");
    std::vector<std::vector<std::string>> opened;
    EditActionHooks().openFiles = [&](const std::vector<std::string>& paths) { opened.push_back(paths); };
    // Local files of the list, decoded; other schemes and overlong names are left out.
    ui::input::DropUris(e, {"file:///tmp/My%20Sources/A.java", "http://example.org/B.java", "file:///tmp/C.java",
                            "file:///" + std::string(5000, 'x')},
                        20, 10);
    ui::input::DropUris(e, {"https://example.org/only"}, 20, 10);
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"/tmp/My Sources/A.java", "/tmp/C.java"}}));
    EXPECT_EQ(Text(), "text\n");
    EditActionHooks() = {};
}

TEST_F(EditControlTest, HeldPressDragsTheBlockAndTheEdgeScrolls) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "row " + std::to_string(i) + "\n";
    TEditControl& e = Open("Hold.java", "one two three\n" + text, 400, 200);
    ui::Point a = At(5, 1), z = At(8, 1), in = At(6, 1), end = At(14, 1);
    ui::input::MouseDown(e, ui::MouseButton::Left, a.x, a.y);
    ui::input::MouseMove(e, z.x, z.y, ui::ssLeft);
    ui::input::MouseUp(e, ui::MouseButton::Left, z.x, z.y);
    // A press on the block starts the second's timer; when it fires the
    // press is a drag without any move, and Ctrl shows the copy cursor.
    ui::input::MouseDown(e, ui::MouseButton::Left, in.x, in.y);
    EXPECT_TRUE(e.MouseTimerRunning());
    EXPECT_EQ(e.MouseTimerInterval(), 1000);
    EXPECT_FALSE(e.DraggingBlock());
    e.MouseTimer();
    EXPECT_TRUE(e.DraggingBlock());
    EXPECT_EQ(e.GetCursorShape(), ui::CursorShape::Drag);
    // As the window system reports it: the state before the key changed
    // (the toolkit turns it into the state after).
    ui::input::KeyDown(e, ui::keys::Control, 0);
    EXPECT_EQ(e.GetCursorShape(), ui::CursorShape::CopyDrag);
    ui::input::KeyUp(e, ui::keys::Control, ui::ssCtrl);
    EXPECT_EQ(e.GetCursorShape(), ui::CursorShape::Drag);
    ui::input::MouseMove(e, end.x, end.y, ui::ssLeft);
    ui::input::MouseUp(e, ui::MouseButton::Left, end.x, end.y);
    EXPECT_EQ(e.GetLine(1), "one  threetwo");
    EXPECT_FALSE(e.MouseTimerRunning());
    // Selecting past the bottom edge: nothing moves until the 100 ms timer
    // ticks, then each tick scrolls a line and extends the selection.
    ui::Point from = At(1, 2);
    ui::input::MouseDown(e, ui::MouseButton::Left, from.x, from.y);
    ui::input::MouseMove(e, from.x, e.ClientHeight() + 20, ui::ssLeft);
    EXPECT_TRUE(e.MouseTimerRunning());
    EXPECT_EQ(e.MouseTimerInterval(), 100);
    EXPECT_EQ(e.TopLine(), 1);
    int32_t before = e.CaretY();
    for (int i = 0; i < 5; ++i) e.MouseTimer();
    EXPECT_GE(e.TopLine(), 5);
    EXPECT_GE(e.CaretY(), before + 5);
    EXPECT_TRUE(e.MouseTimerRunning());
    Shot("auto-scroll");
    int32_t last = e.CaretY();
    ui::input::MouseUp(e, ui::MouseButton::Left, from.x, e.ClientHeight() + 20);
    EXPECT_FALSE(e.MouseTimerRunning());
    EXPECT_EQ(e.BlockBegin() >> 16, 2);
    EXPECT_EQ(e.BlockAfter() >> 16, last);
}

TEST_F(EditControlTest, OnlyChangedRowsRepaintAndTheScreenStaysRight) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "    int v" + std::to_string(i) + " = " + std::to_string(i) + "; // note\n";
    TEditControl& e = Open("Rows.java", text, 500, 300);
    // What the screen shows after the partial updates equals a full repaint.
    auto sameAsFullPaint = [&](const char* step) {
        ui::Bitmap seen = ui::ScreenPixels(e), full = e.Grab();
        ASSERT_GT(seen.Width(), 0) << step;
        int differing = 0;
        for (int y = 0; y < e.ClientHeight(); ++y)
            for (int x = 0; x < e.ClientWidth(); ++x) differing += seen.Pixel(x, y) != full.Pixel(x, y);
        EXPECT_EQ(differing, 0) << step;
        if (differing) seen.SavePng(std::string(TW_SHOT_DIR) + "/rows-" + step + ".png");
    };
    ui::ScreenPixels(e);
    struct Step {
        const char* name;
        std::function<void()> act;
        int scrolled;     // rows of pixels moved
        size_t maxRows;   // rows repainted at most (the kernel marks the
                          // rows below a line break or a join itself)
    };
    const Step steps[] = {
        {"type", [&] { e.GotoPos(3, 9, 8); ui::ScreenPixels(e); Type("x"); }, 0, 3},
        {"enter", [&] { Key(ui::keys::Return); }, 1, 100},
        {"join", [&] { Key(ui::keys::Back); }, 0, 100},
        {"down-past-bottom", [&] { e.GotoPos(e.TopLine() + e.LinesInWindow() - 2, 1, 8); ui::ScreenPixels(e);
                                    Key(ui::keys::Down); Key(ui::keys::Down); }, -1, 4},
        {"page-down", [&] { Key(ui::keys::Next); }, 0, 100},
        {"wheel-up", [&] { e.MouseWheel(1, 0); }, 3, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        if (s.scrolled) {
            EXPECT_EQ(e.RowsScrolled(), s.scrolled);
        }
        EXPECT_LE(e.RowsInvalidated().size(), s.maxRows);

        sameAsFullPaint(s.name);
    }
}

TEST_F(EditControlTest, DoubleByteCharacterCutByTheLeftEdge) {
    // The double-byte code page for this test only (the kernel takes its
    // lead bytes when it loads).
    struct CodePage932 {
        explicit CodePage932(std::unique_ptr<TEditWindow>& w) : window(w) { Switch(kCodePage932); }
        ~CodePage932() {
            window.reset();
            Switch(kCodePage1252);
        }
        static void Switch(unsigned cp) {
            EdKernelUnload();
            CodePage::Select(cp);
            EdKernelLoad();
        }
        std::unique_ptr<TEditWindow>& window;
    } codePage(window);
    // Two double-byte letters (Greek capital omegas, whose trail byte alone
    // would be a pilcrow), then "abc"; the line below has single bytes only.
    TEditControl& e = Open("Dbcs.java", "\x83\xB6\x83\xB6" "abc\nxxxxxxx\n");
    e.ScrollColumns(1);
    ASSERT_EQ(e.LeftColumn(), 2);
    ui::Bitmap b = Shot("double-byte-left-edge");
    int h = e.CellHeight(), o = e.TextOrigin(), w = e.CellWidth();
    ui::Color back = b.Pixel(e.ClientWidth() - 30, h / 2);
    auto ink = [&](int x0, int x1) {
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x)
                if (b.Pixel(x, y) != back) return true;
        return false;
    };
    // The cut letter is not a letter of its own in the first cell; the
    // whole second letter follows it; the gutter goes over the cut half and
    // looks as on any row.
    EXPECT_FALSE(ink(o, o + w));
    EXPECT_TRUE(ink(o + w, o + 3 * w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < o; ++x) ASSERT_EQ(b.Pixel(x, y), b.Pixel(x, y + h)) << x << "," << y;
    // A click on the second half of a letter puts the cursor before the letter.
    ui::Point second = At(4, 1);
    ui::input::Click(e, second.x, second.y);
    EXPECT_EQ(e.CaretX(), 3);
}

TEST_F(EditControlTest, TheValueTipAsksTheSourceForTheIdentifierUnderTheMouse) {
    std::vector<std::string> asked, events;
    SetValueTipSource([&](TEditControl&, const std::string& word) {
        asked.push_back(word);
        return word == "count" ? std::string("count = 7") : std::string();
    });
    ValueTip().attach = [&](TEditControl&) { events.push_back("attach"); };
    ValueTip().hide = [&](TEditControl&) { events.push_back("hide"); };
    ValueTip().mouseMoved = [&](TEditControl&, ui::Point) { events.push_back("move"); };
    TEditControl& e = Open("Tip.java", "int count = 1;\n");
    // Over the middle of the identifier: its whole name is asked.
    EXPECT_EQ(e.ValueTipAt(At(7, 1)), "count = 7");
    EXPECT_EQ(asked.back(), "count");
    // A word without a value and a blank give nothing.
    EXPECT_EQ(e.ValueTipAt(At(4, 1)), "");
    EXPECT_EQ(e.ValueTipAt(At(2, 1)), "");
    EXPECT_EQ(asked.back(), "int");
    // The tip's window hears of the moves and of what hides it.
    events.erase(std::remove(events.begin(), events.end(), std::string("attach")), events.end());
    ui::Point over = At(7, 1);
    ui::input::MouseMove(e, over.x, over.y);
    ui::input::PressKey(e, 'A');
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "move");
    EXPECT_EQ(events.back(), "hide");
    ValueTip() = {};
    SetValueTipSource(nullptr);
}
