// The browser's debugger view as a user meets it: a gutter breakpoint and
// the speed bar's Debug; at the stop the browser shows its "Debug" tab with
// the thread, its frame and the locals, and the stop line marked in the
// tab's source pane; Run > Inspect... opens an inspector on a typed symbol;
// the tab's own "Step" button (Step Over) moves the mark and the frame's line; its
// "Run" button lets the program end, and the tabs go.
#include <gtest/gtest.h>

#include "RoadHarness.h"
#include "SampleDebug.h"

using namespace road;

namespace {

constexpr int kBreakLine = 50;  // System.out.println("[" + ... + "] " + lines[i]);
const char* const kView = "Debugging: ";  // the browser's caption while a debugger tab is forward

// The debugger tab's tree row that starts with the text.
std::optional<Widget> ViewRow(Session& s, const std::string& text, Millis timeout = Millis(10000)) {
    std::optional<Widget> found;
    Session::WaitUntil([&] {
        for (const Widget& w : s.FindAll({kView, "TreeItem"}))
            if (w.text.rfind(text, 0) == 0) {
                found = w;
                return true;
            }
        return false;
    }, timeout);
    return found;
}

std::string ViewRows(Session& s) {
    std::string all;
    for (const Widget& w : s.FindAll({kView, "TreeItem"})) all += w.text + "\n";
    return all;
}

}  // namespace

TEST(DebugViewRoad, TheDebugTabShowsTheStopAndItsStepButtonMovesIt) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s, kBreakLine);
    if (HasFatalFailure()) return;

    // The Debug tab came forward: the caption names the source, the trees show the stop.
    ASSERT_TRUE(ViewRow(s, "main() : 50, sample.calc.Main, Main.java")) << ViewRows(s) << s.Stderr();
    EXPECT_TRUE(ViewRow(s, "* thread ")) << ViewRows(s);
    EXPECT_TRUE(ViewRow(s, "i: int = 0")) << ViewRows(s);
    EXPECT_TRUE(ViewRow(s, "calc: sample.calc.Interpreter = ")) << ViewRows(s);
    EXPECT_TRUE(s.Find({"Debugging: Main.java", "ide::editor::*"}));
    EXPECT_EQ(LineWith(s, kExecMark, kBreakLine - 3, kBreakLine + 3), kBreakLine);
    s.Screenshot("debugger-view-stopped.png");

    // Run > Inspect...: the symbol typed into "Inspect"; the inspector lists the array's elements.
    ASSERT_TRUE(s.ClickMenu("Run", "Inspect..."));
    ASSERT_TRUE(s.WaitFor({"Inspect", "ui::Edit"}));
    s.Key("ctrl+a");
    s.Type("lines");
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone({"Inspect", "ui::Edit"}));
    EXPECT_TRUE(s.WaitFor({"Inspector: lines", "TreeItem", "", "", "\"1 + 2 * 3\""})) << s.Stderr();
    s.Screenshot("debugger-view-inspector.png");

    // The tab's own tool bar: Step (Step Over).
    ASSERT_TRUE(s.ClickOn({kView, "QToolButton", "Step", "", "", true})) << s.Stderr();
    ASSERT_TRUE(ViewRow(s, "main() : 51, sample.calc.Main, Main.java", 20s)) << ViewRows(s) << LogText(s);
    EXPECT_TRUE(Session::WaitUntil([&] { return LineWith(s, kExecMark, kBreakLine - 3, kBreakLine + 3) == 51; }));
    s.Screenshot("debugger-view-stepped.png");

    // Its Run button: without the breakpoint the program ends; the tabs go with the run.
    ToggleInGutter(s, kBreakLine);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.ClickOn({kView, "QToolButton", "Run", "", "", true})) << s.Stderr();
    ASSERT_TRUE(Session::WaitUntil([&] { return LogText(s).find("exit code 0") != std::string::npos; }, 90s))
        << LogText(s) << s.Stderr();
    EXPECT_TRUE(Session::WaitUntil([&] { return s.FindAll({kView, "TreeItem"}).empty(); }, 10s)) << ViewRows(s);
    EXPECT_EQ(LineWith(s, kExecMark), 0);
}
