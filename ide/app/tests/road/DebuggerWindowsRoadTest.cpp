// The debugger's windows as a user reaches them: stopped in Main.main at the
// loop's print, View > Debugger Context Browser shows the thread, its frame
// and the locals; Run > Add Watch... watches the loop index; an object row
// opened with the keyboard stays open with its new values while F8 steps to
// the next pass, and the watch follows; Run > Evaluate/Modify... shows the
// index and changes it, and inspects the array; View > Loaded Classes lists
// the sample's classes; View > Breakpoints disables, enables and removes the
// breakpoint; the program then prints the line the index was set to.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <thread>

#include "RoadHarness.h"
#include "SampleDebug.h"

using namespace road;

namespace {

constexpr int kBreakLine = 50;  // System.out.println("[" + ... + "] " + lines[i]);
}  // namespace

TEST(DebuggerWindowsRoad, ContextWatchStepsAndEvaluateModify) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s, kBreakLine);
    if (HasFatalFailure()) return;

    // The context window: the thread at its breakpoint, the frame, the locals.
    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
    ASSERT_TRUE(ContextRow(s, "i: int = 0")) << ContextRows(s) << s.Stderr();
    EXPECT_TRUE(ContextRow(s, "* thread ")) << ContextRows(s);
    EXPECT_TRUE(ContextRow(s, "main() : 50, sample.calc.Main, Main.java")) << ContextRows(s);
    auto calc = ContextRow(s, "calc: sample.calc.Interpreter = ");
    ASSERT_TRUE(calc) << ContextRows(s);

    // A watch on the loop index, typed into "Add Watch".
    FocusTheEditor(s);
    ASSERT_TRUE(s.ClickMenu("Run", "Add Watch..."));
    ASSERT_TRUE(s.WaitFor({"Add Watch", "ui::Edit"}));
    s.Key("ctrl+a");
    s.Type("i");
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone({"Add Watch", "ui::Edit"}));
    auto watch = ContextRow(s, "i: int = 0");
    ASSERT_TRUE(watch);
    EXPECT_EQ(s.FindAll({"Debugger Context", "TreeItem", "i: int = 0"}).size(), 2u) << ContextRows(s);

    // The object row opened with the keyboard, the window brought forward again.
    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
    ASSERT_TRUE(Session::WaitUntil([&] { return s.ActiveWindowTitle().find("Debugger Context") != std::string::npos; }))
        << s.ActiveWindowTitle();
    calc = ContextRow(s, "calc: sample.calc.Interpreter = ");
    ASSERT_TRUE(calc);
    s.Click(*calc);
    Session::WaitUntil([] { return false; }, 400ms);
    s.Key("Right");
    const bool opened = ContextRow(s, "errors: int = 0").has_value();
    if (!opened) s.Screenshot("debugger-context-not-opened.png");
    ASSERT_TRUE(opened) << ContextRows(s);
    s.Screenshot("debugger-context-stopped.png");

    // F8 in the editor to the next pass: the row stays open with new values.
    for (int step = 0; step < 6 && !ContextRow(s, "i: int = 1", 1s); ++step) {
        FocusTheEditor(s);
        s.Key("F8");
        Session::WaitUntil([] { return false; }, 1s);
    }
    ASSERT_TRUE(ContextRow(s, "i: int = 1")) << ContextRows(s);
    EXPECT_EQ(s.FindAll({"Debugger Context", "TreeItem", "i: int = 1"}).size(), 2u) << ContextRows(s);
    // The first line had no error: the open row shows its member again.
    EXPECT_TRUE(ContextRow(s, "errors: int = 0")) << ContextRows(s);
    EXPECT_TRUE(ContextRow(s, "statistics: sample.calc.Statistics = ")) << ContextRows(s);
    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));  // forward again, over the editor
    Session::WaitUntil([&] { return s.ActiveWindowTitle().find("Debugger Context") != std::string::npos; });
    s.Screenshot("debugger-context-stepped.png");

    // Evaluate/Modify: the index, then a new value for it.
    FocusTheEditor(s);
    ASSERT_TRUE(s.ClickMenu("Run", "Evaluate/Modify..."));
    ASSERT_TRUE(s.WaitFor({"Evaluate/Modify", "ui::Memo"}));
    s.Key("ctrl+a");
    s.Type("i");
    s.Key("Return");
    std::optional<Widget> result;
    ASSERT_TRUE(Session::WaitUntil([&] {
        result = s.Find({"Evaluate/Modify", "ui::Memo"});
        return result && result->text == "1";
    })) << (result ? result->text : "no result");
    auto newValue = s.FindAll({"Evaluate/Modify", "ui::ComboBox"});
    ASSERT_EQ(newValue.size(), 2u);
    s.Click(newValue[0].y > newValue[1].y ? newValue[0] : newValue[1]);
    s.Type("27");
    ASSERT_TRUE(s.ClickOn({"Evaluate/Modify", "", "Modify", "", "", true}));
    ASSERT_TRUE(Session::WaitUntil([&] {
        result = s.Find({"Evaluate/Modify", "ui::Memo"});
        return result && result->text == "27";
    })) << (result ? result->text : "no result");
    s.Screenshot("debugger-evaluate-modify.png");
    // An inspector on the array, from the dialog's "Inspect".
    auto expression = s.FindAll({"Evaluate/Modify", "ui::ComboBox"});
    s.Click(expression[0].y < expression[1].y ? expression[0] : expression[1]);
    s.Key("ctrl+a");
    s.Type("lines");
    ASSERT_TRUE(s.ClickOn({"Evaluate/Modify", "", "Inspect", "", "", true}));
    std::optional<Widget> element;
    ASSERT_TRUE(Session::WaitUntil([&] {
        element = s.Find({"Inspector: lines", "TreeItem", "", "", "\"1 + 2 * 3\""});
        return element.has_value();
    })) << s.Stderr();
    EXPECT_TRUE(s.Find({"Inspector: lines", "TreeItem", "", "", "lines: java.lang.String[28] = "}));
    EXPECT_TRUE(s.Find({"Inspector: lines", "TreeItem", "", "", "\"x = 6 * 7\""}));
    s.Screenshot("debugger-inspector.png");
    ASSERT_TRUE(s.ClickOn({"Evaluate/Modify", "", "Close", "", "", true}));
    ASSERT_TRUE(s.WaitGone({"Evaluate/Modify", "ui::Memo"}));
    EXPECT_TRUE(ContextRow(s, "i: int = 27")) << ContextRows(s);

    // The loaded classes: the sample's classes below their packages.
    ASSERT_TRUE(s.ClickMenu("View", "Loaded Classes..."));
    auto first = s.WaitFor({"Loaded Classes", "TreeItem"});
    ASSERT_TRUE(first);
    // The library's packages come first (load order): typing a name goes to its row.
    s.Click(*first);
    s.Type("sample");
    for (int i = 0; i < 4; ++i) s.Key("Down");  // the rows below it come into view
    const bool listed =
        Session::WaitUntil([&] { return s.Find({"Loaded Classes", "TreeItem", "sample.calc.Main"}).has_value(); });
    if (!listed) s.Screenshot("debugger-loaded-classes-missing.png");
    ASSERT_TRUE(listed) << [&] {
        std::string all;
        for (const Widget& w : s.FindAll({"Loaded Classes", "TreeItem"})) all += w.text + "\n";
        return all;
    }();
    EXPECT_TRUE(s.Find({"Loaded Classes", "TreeItem", "sample.calc.Interpreter"}));
    EXPECT_TRUE(s.Find({"Loaded Classes", "TreeItem", "sample.calc"}));
    s.Screenshot("debugger-loaded-classes.png");

    // The breakpoint list: the breakpoint, disabled and enabled again from its
    // popup menu, then removed with Delete; the editor's gutter follows.
    ASSERT_TRUE(s.ClickMenu("View", "Breakpoints"));
    std::optional<Widget> bpRow;
    ASSERT_TRUE(Session::WaitUntil([&] {
        bpRow = s.Find({"Breakpoints for Process Main", "TreeItem", "", "", "Main.java 50"});
        return bpRow.has_value();
    })) << s.Stderr();
    s.Click(*bpRow, 3);
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Disable"}));
    ASSERT_TRUE(Session::WaitUntil([&] {
        bpRow = s.Find({"Breakpoints for Process Main", "TreeItem", "", "", "Main.java 50"});
        return bpRow && bpRow->text.find(" (Disabled)") != std::string::npos;
    })) << (bpRow ? bpRow->text : "no row");
    EXPECT_EQ(LineFlags(s, kBreakLine) & kEnabledBreak, 0);
    s.Screenshot("debugger-breakpoints-disabled.png");
    s.Click(*bpRow, 3);
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Enable"}));
    ASSERT_TRUE(Session::WaitUntil([&] {
        bpRow = s.Find({"Breakpoints for Process Main", "TreeItem", "", "", "Main.java 50"});
        return bpRow && bpRow->text.find(" (Disabled)") == std::string::npos;
    })) << (bpRow ? bpRow->text : "no row");
    EXPECT_EQ(LineFlags(s, kBreakLine) & kEnabledBreak, kEnabledBreak);
    s.Click(*bpRow);
    s.Key("Delete");
    EXPECT_TRUE(s.WaitGone({"Breakpoints for Process Main", "TreeItem", "", "", "Main.java 50"})) << ContextRows(s);
    EXPECT_TRUE(Session::WaitUntil([&] { return (LineFlags(s, kBreakLine) & kEnabledBreak) == 0; }));

    // Run on: the program prints the line the index was set to, none between.
    FocusTheEditor(s);
    s.Key("F9");
    std::optional<Widget> page;
    ASSERT_TRUE(Session::WaitUntil([&] {
        page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
        return page && page->text.find("exit code 0") != std::string::npos;
    }, 90s)) << (page ? page->text : "no log page") << s.Stderr();
    EXPECT_NE(page->text.find("[28] !0 + !x"), std::string::npos) << page->text;
    EXPECT_EQ(page->text.find("[ 3] "), std::string::npos) << page->text;
    // The rows of the ended run are gone.
    EXPECT_TRUE(Session::WaitUntil([&] { return !ContextRow(s, "i: int", 200ms); }, 10s)) << ContextRows(s);
}

// An expression typed into Run > Evaluate/Modify... is compiled by the IDE's
// build service and evaluated at the stop: its value; a name the line does
// not know gives the compiler's error; a watch on an expression follows F8.
TEST(DebuggerWindowsRoad, EvaluateAndWatchAnExpression) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s, kBreakLine);
    if (HasFatalFailure()) return;

    FocusTheEditor(s);
    ASSERT_TRUE(s.ClickMenu("Run", "Evaluate/Modify..."));
    ASSERT_TRUE(s.WaitFor({"Evaluate/Modify", "ui::Memo"}));
    s.Key("ctrl+a");
    s.Type("nosuch * 2");
    s.Key("Return");
    std::optional<Widget> result;
    ASSERT_TRUE(Session::WaitUntil([&] {
        result = s.Find({"Evaluate/Modify", "ui::Memo"});
        return result && result->text.rfind("Unable to evaluate", 0) == 0;
    }, 30s)) << (result ? result->text : "no result") << s.Stderr();
    EXPECT_NE(result->text.find("nosuch"), std::string::npos) << result->text;
    auto expression = s.FindAll({"Evaluate/Modify", "ui::ComboBox"});
    ASSERT_EQ(expression.size(), 2u);
    s.Click(expression[0].y < expression[1].y ? expression[0] : expression[1]);
    s.Key("ctrl+a");
    s.Type("i * 2 + 1");
    s.Key("Return");
    ASSERT_TRUE(Session::WaitUntil([&] {
        result = s.Find({"Evaluate/Modify", "ui::Memo"});
        return result && result->text == "1";
    }, 30s)) << (result ? result->text : "no result") << s.Stderr();
    s.Screenshot("debugger-evaluate-expression.png");
    ASSERT_TRUE(s.ClickOn({"Evaluate/Modify", "", "Close", "", "", true}));
    ASSERT_TRUE(s.WaitGone({"Evaluate/Modify", "ui::Memo"}));

    // A watch on the expression, then F8 to the next pass.
    FocusTheEditor(s);
    ASSERT_TRUE(s.ClickMenu("Run", "Add Watch..."));
    ASSERT_TRUE(s.WaitFor({"Add Watch", "ui::Edit"}));
    s.Key("ctrl+a");
    s.Type("i * 2 + 1");
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone({"Add Watch", "ui::Edit"}));
    ASSERT_TRUE(ContextRow(s, "i * 2 + 1 = 1", 30s)) << ContextRows(s) << s.Stderr();
    for (int step = 0; step < 6 && !ContextRow(s, "i * 2 + 1 = 3", 1s); ++step) {
        FocusTheEditor(s);
        s.Key("F8");
        Session::WaitUntil([] { return false; }, 1s);
    }
    EXPECT_TRUE(ContextRow(s, "i * 2 + 1 = 3", 30s)) << ContextRows(s);
    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));  // forward, over the editor
    Session::WaitUntil([&] { return s.ActiveWindowTitle().find("Debugger Context") != std::string::npos; });
    s.Screenshot("debugger-watch-expression.png");
    // The run ends: the watch has nothing more to show.
    ASSERT_TRUE(s.ClickMenu("Run", "Program Reset"));
    EXPECT_TRUE(Session::WaitUntil([&] { return !ContextRow(s, "i * 2 + 1 = ", 200ms); }, 20s)) << ContextRows(s);
}

namespace {

// Where a click in the editor puts the caret, as its status line shows it.
std::pair<int, int> CaretAfterClick(Session& s, int x, int y) {
    // Apart from the last click by more than a double click's time.
    Session::WaitUntil([] { return false; }, 450ms);
    s.ClickAt(x, y);
    std::optional<std::pair<int, int>> caret;
    Session::WaitUntil([&] {
        Session::WaitUntil([] { return false; }, 100ms);
        caret = s.ShownCaret("Main.java");
        return caret.has_value();
    }, 3s);
    return caret.value_or(std::make_pair(0, 0));
}

}  // namespace

// The value tip: stopped in Main.main, the mouse rests over the local
// "lines" in the loop's header; after the pause the tip shows its value
// below the mouse, and a key press takes it away.
TEST(DebuggerWindowsRoad, TheValueTipShowsALocalsValueUnderTheMouse) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s, kBreakLine);
    if (HasFatalFailure()) return;
    auto editor = s.WaitFor({"Main.java", "ide::editor::*"});
    ASSERT_TRUE(editor);
    // The text's rows and columns, from where clicks put the caret: a row's
    // and a column's edges found by moving the click a pixel at a time.
    const int x0 = editor->x + 160, y0 = editor->y + 60;
    const auto first = CaretAfterClick(s, x0, y0);
    ASSERT_GT(first.first, 0);
    int rowEdge = 0, rowHeight = 0, edgeLine = 0;
    for (int y = y0 + 1, last = first.first; y < y0 + 80 && !rowHeight; ++y) {
        const int line = CaretAfterClick(s, x0, y).first;
        if (line == last) continue;
        if (!rowEdge) {
            rowEdge = y;
            edgeLine = line;
            y += 4;
        } else {
            rowHeight = (y - rowEdge) / (line - edgeLine);
        }
        last = line;
    }
    ASSERT_GT(rowHeight, 0);
    const int y = rowEdge + (49 - edgeLine) * rowHeight + rowHeight / 2;
    int colEdge = 0, colWidth = 0, edgeCol = 0;
    for (int x = x0 + 1, last = CaretAfterClick(s, x0, y).second; x < x0 + 60 && !colWidth; ++x) {
        const int col = CaretAfterClick(s, x, y).second;
        if (col == last) continue;
        if (!colEdge) {
            colEdge = x;
            edgeCol = col;
            x += 2;
        } else {
            colWidth = (x - colEdge) / (col - edgeCol);
        }
        last = col;
    }
    ASSERT_GT(colWidth, 0);
    // "        for (int i = 0; i < lines.length; i++) {": "lines" in columns 29 to 33.
    const int x = colEdge + (31 - edgeCol) * colWidth;
    ASSERT_EQ(CaretAfterClick(s, x, y).first, 49);
    s.MoveTo(x + 1, y);
    s.MoveTo(x, y);
    auto tip = s.WaitFor({"", "ui::Label", "", "", "lines = "}, 5s);
    if (!tip) s.Screenshot("debugger-value-tip-missing.png");
    ASSERT_TRUE(tip) << s.Stderr();
    // The array's value as the back end writes it.
    EXPECT_EQ(tip->text, "lines = {...}");
    // Shown below the mouse.
    EXPECT_GT(tip->y, y);
    EXPECT_LT(std::abs(tip->x - x), 8);
    s.Screenshot("debugger-value-tip.png");
    s.Key("shift");
    EXPECT_TRUE(s.WaitGone({"", "ui::Label", "", "", "lines = "}, 5s));

    // Another program in front (a small X client of the system's, away from
    // the editor): resting over the same word shows no tip.
    const std::string pidFile = s.WorkDir() + "/xmessage.pid";
    const std::string start = "DISPLAY=" + s.Display() + " xmessage -geometry 160x40+1100+960 front >/dev/null 2>&1 & echo $! >" + pidFile;
    ASSERT_EQ(std::system(start.c_str()), 0);
    const int other = std::stoi(Session::ReadFile(pidFile));
    // No window of the IDE is active any more.
    const bool inFront = Session::WaitUntil([&] { return s.ActiveWindowTitle().empty(); }, 10s);
    if (inFront) {
        s.MoveTo(x + 1, y);
        s.MoveTo(x, y);
        std::this_thread::sleep_for(1500ms);
        EXPECT_FALSE(s.Find({"", "ui::Label", "", "", "lines = "}));
        s.Screenshot("debugger-value-tip-background.png");
    }
    ::kill(other, SIGTERM);
    ASSERT_TRUE(inFront) << s.ActiveWindowTitle();
}
