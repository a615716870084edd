// Find, replace, go to line and incremental search on a real edit control,
// the dialogs answered in place with their own controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "WidgetFixture.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/editor/widgets/IncrementalSearch.h"
#include "ide/editor/widgets/SearchCommands.h"
#include "ide/editor/widgets/SearchDialogs.h"
#include "ide/util/History.h"
#include "ide/util/StringList.h"
#include "ui/Application.h"

using namespace ide::editor;

namespace {

// The search options, the history lists, the message handler and the dialog executor live outside
// the fixture, so SetUp puts them in a known state and TearDown clears what a test left behind.
// Each message is kept as "caption: text", the form the tests compare.
class SearchTest : public edtest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ide::ClearHistoryTable();
        *Binding().searchOptions = TSearchOptions{};
        // The handler captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SetSearchMessageHandler([this](const std::string& caption, const std::string& text) {
            messages.push_back(caption + ": " + text);
        });
    }
    void TearDown() override {
        SetDialogExecutor(nullptr);
        SetSearchMessageHandler(nullptr);
        ide::FreeHistoryLists();
        WidgetTest::TearDown();
    }
    TEditControl& Open(const std::string& text) { return WidgetTest::Open("S.java", text, 520, 260); }
    // Passes the whole window, where the base class would grab just the edit control.
    void Shot(const std::string& name) { WidgetTest::Shot(name, window.get()); }
    std::vector<std::string> messages;
};

}  // namespace

TEST_F(SearchTest, FindThroughTheDialogAndAgain) {
    TEditControl& e = Open("int a;\nint b;\nlong c;\nint d;\n");
    // The executor plays the user: it gets the form the command opened, fills in its controls,
    // clicks a button and returns the result the command goes on with. The cast to a reference
    // throws if another kind of dialog was opened.
    SetDialogExecutor([](ui::Form& f) {
        auto& d = dynamic_cast<TSrchDialog&>(f);
        EXPECT_EQ(d.searchText.Text(), "");  // empty history, empty options text
        d.searchText.SetText("int");
        d.entireScope.SetChecked(true);
        d.ok.Click();
        return d.Result();
    });
    Key('F', ui::ssCtrl);
    EXPECT_EQ(e.CaretY(), 1);
    EXPECT_EQ(e.CaretX(), 4);  // after the match
    EXPECT_EQ(ide::GetHistoryList(ide::hiSearch).Get(0), "int");
    Key(ui::keys::F1 + 2);  // F3: again
    EXPECT_EQ(e.CaretY(), 2);
    Key(ui::keys::F1 + 2);
    EXPECT_EQ(e.CaretY(), 4);
    Shot("find-again");
    Key(ui::keys::F1 + 2);
    EXPECT_EQ(e.CaretY(), 4);
    EXPECT_EQ(messages, std::vector<std::string>{"Information: Search string 'int' not found"});
    // A pattern error is the kernel's status text.
    Binding().searchOptions->searchText = "a[b";
    Binding().searchOptions->SetOptions(kSearchGlobal | kSearchForward | kSearchRegex);
    EXPECT_FALSE(e.Find());
    // Looks at the last message because the not-found one is still in the list.
    EXPECT_EQ(messages.back(), "Error: Unmatched []s");
}

TEST_F(SearchTest, ReplaceAllAndPromptedReplace) {
    TEditControl& e = Open("foo x foo\nfoo\nbar\n");
    SetDialogExecutor([](ui::Form& f) {
        auto& d = dynamic_cast<TRplcDialog&>(f);
        d.searchText.SetText("foo");
        d.replaceText.SetText("quux");
        d.promptOnReplace.SetChecked(false);
        d.entireScope.SetChecked(true);
        // This button closes the dialog in place of ok; its effect is seen below as replaceAll in
        // the options.
        d.multiple.Click();
        return d.Result();
    });
    Key('R', ui::ssCtrl);
    EXPECT_EQ(Text(), "quux x quux\nquux\nbar\n");
    EXPECT_TRUE(Binding().searchOptions->replaceAll);
    Shot("replace-all");
    // Prompted: yes, no, then all for the rest, answered with the box's buttons.
    int asked = 0;
    SetDialogExecutor([&](ui::Form& f) {
        auto& box = dynamic_cast<TReplacePrompt&>(f);
        EXPECT_EQ(box.text.Caption(), "Replace this occurrence of 'quux'?");
        // The box stands below and right of the match on the cursor's row.
        ui::Point below = e.ClientToScreen({(e.CaretX() - e.LeftColumn() + 1) * e.CellWidth(),
                                            (e.CaretY() - e.TopLine() + 1) * e.CellHeight()});
        EXPECT_EQ(box.BoundsRect().left, below.x);
        EXPECT_EQ(box.BoundsRect().top, below.y);
        if (asked == 0) WidgetTest::Shot("replace-prompt", &box);
        ui::Button* answers[] = {&box.yes, &box.no, &box.all};
        answers[asked++]->Click();
        return box.Result();
    });
    TSearchOptions& o = *Binding().searchOptions;
    o.searchText = "quux";
    o.replaceText = "z";
    o.promptOnReplace = true;
    o.replaceAll = true;
    o.SetOptions(kSearchGlobal | kSearchForward);
    // One replacement comes from yes and one from all; the match answered with no is not counted
    // and keeps its text.
    EXPECT_EQ(e.Replace(), 1 + 1);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Text(), "z x quux\nz\nbar\n");
    // The executor refers to locals of this test, so it is removed before they go. The replace
    // below has prompting off and needs no answer.
    SetDialogExecutor(nullptr);
    // Single replaces only the first match.
    o.replaceAll = false;
    o.promptOnReplace = false;
    o.searchText = "z";
    o.replaceText = "y";
    EXPECT_EQ(e.Replace(), 1);
    EXPECT_EQ(Text(), "y x quux\nz\nbar\n");
}

TEST_F(SearchTest, ReplacePromptStaysOnTheScreen) {
    ui::InitApplication();
    TReplacePrompt box("x");
    int w = box.BoundsRect().Width(), h = box.BoundsRect().Height();
    struct Case {
        ui::Point at;
        ui::Point expected;
    };
    // Screen 1000 x 800, rows 16 pixels high.
    for (const Case& c : {Case{{100, 100}, {100, 100}}, Case{{990, 100}, {990 - w, 100 - h - 16}},
                          Case{{100, 790}, {100, 790 - h - 16}}, Case{{990, 790}, {990 - w, 790 - h - 16}}}) {
        // Where the box fits, its corner is the given point. Past the right edge it moves left by
        // its width and also above the row, even with room below: at (990, 100) its bottom lands
        // at 100 - 16 = 84, the top of the matched row. Past the bottom edge alone, only the top
        // changes.
        box.Place(c.at, 16, 1000, 800);
        EXPECT_EQ(box.BoundsRect().left, c.expected.x) << c.at.x << "," << c.at.y;
        EXPECT_EQ(box.BoundsRect().top, c.expected.y) << c.at.x << "," << c.at.y;
    }
    // Closing the box without a button cancels.
    EXPECT_EQ(box.Result(), TReplacePrompt::kCancel);
}

TEST_F(SearchTest, GoToLineChecksTheNumber) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
    TEditControl& e = Open(text);
    // 100 newlines make 101 lines, since the empty line after the last newline counts. So 101 is
    // the upper limit and 102 the first number too high.
    ASSERT_EQ(e.LineCount(), 101);
    std::vector<std::string> tries{"0", "102", "x1", "57"};
    SetDialogExecutor([&](ui::Form& f) {
        auto& d = dynamic_cast<TGotoLineDialog&>(f);
        EXPECT_EQ(d.lineInput.Text(), "1");
        // All tries run in one showing of the dialog: a refused number gives a message and leaves
        // it open for the next, and 57 is the one accepted.
        for (auto& t : tries) {
            d.lineInput.SetText(t);
            d.ok.Click();
        }
        return d.Result();
    });
    Key('G', ui::ssCtrl);
    EXPECT_EQ(e.CaretY(), 57);
    EXPECT_EQ(e.CaretX(), 1);
    // One message each for "0", "102" and "x1": text that is not a number gets the same range
    // message.
    EXPECT_EQ(messages, std::vector<std::string>(3, "Error: Line number must be between 1 and 101"));
    EXPECT_EQ(ide::GetHistoryList(ide::hiGotoLine).Get(0), "57");
    EXPECT_GT(e.TopLine(), 40);  // the line is centred
    Shot("goto-line");
}

TEST_F(SearchTest, IncrementalSearchTypesBacksUpAndEnds) {
    TEditControl& e = Open("alpha\nabacus\nabc abd\n");
    Key('E', ui::ssCtrl);
    ASSERT_TRUE(ISearchActive());
    Type("ab");
    // "alpha" matches the "a" but not "ab", so the second character moves the caret on to
    // "abacus".
    EXPECT_EQ(e.CaretY(), 2);
    EXPECT_EQ(window->StatusTexts()[3], "Searching for: ab");
    Type("c");
    EXPECT_EQ(e.CaretY(), 3);
    EXPECT_EQ(ISearchText(), "abc");
    Shot("incremental-search");
    // A character with no match is taken back.
    Type("z");
    EXPECT_EQ(ISearchText(), "abc");
    EXPECT_EQ(e.CaretY(), 3);
    // Backspace returns to the match of the shorter text.
    Key(ui::keys::Back);
    EXPECT_EQ(ISearchText(), "ab");
    EXPECT_EQ(e.CaretY(), 2);
    // Another key ends the search and then acts: Down moves a line.
    Key(ui::keys::Down);
    EXPECT_FALSE(ISearchActive());
    EXPECT_EQ(e.CaretY(), 3);
    EXPECT_EQ(Text(), "alpha\nabacus\nabc abd\n");  // nothing typed into the text
    // With the search over, a typed character goes into the text again.
    Type("Q");
    EXPECT_EQ(Text().find('Q') != std::string::npos, true);
}

TEST(SearchCommandsTest, EmulationPatternsAndStatusTexts) {
    // Pairs of a pattern and its regular expression. "%" and "<" become "^", ">" becomes "$", "?"
    // becomes "." and "@" becomes "*", so "a?@" gives "a.*". Characters that are plain in the
    // source pattern, such as "." and the parentheses, gain a backslash, and a quoted "<" turns
    // into its hex code 3C.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a*b", "a.*b"},   {"%ab$", "^ab$"},      {"[~x]", "[^x]"}, {"(a)", "\\(a\\)"},
        {"a.b", "a\\.b"},  {"\\<x", "\\x3Cx"},    {"a?@", "a.*"},   {"<a>", "^a$"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertTerzoPattern(c.in, kSearchRegex), c.out) << c.in;
    // Without the regex option the pattern passes through unchanged.
    EXPECT_EQ(ConvertTerzoPattern("a*b", 0), "a*b");
    // Each "*" grows to ".*", so 300 of them would make 600 characters; the result is cut at 254.
    EXPECT_EQ(ConvertTerzoPattern(std::string(300, '*'), kSearchRegex).size(), 254u);
    EXPECT_EQ(SearchStatusText(0), "");
    EXPECT_EQ(SearchStatusText(3), "Tried to search marked block but it is invalid");
    EXPECT_EQ(SearchStatusText(40), "Internal error");
}
