// Debugging the sample as a user does: a click in the editor's gutter sets a
// breakpoint on Main.java, the speed bar's Debug builds the project and starts
// it under the debugger, which stops at the line with the execution mark
// there; Step Over (F8) moves the mark; Run (F9) lets the program end, its
// output and its exit code in the execution log.
#include <gtest/gtest.h>

#include <filesystem>

#include "RoadHarness.h"
#include "SampleDebug.h"

using namespace road;

namespace {

constexpr int kBreakLine = 47;  // String[] lines = args.length > 0 ? args : SESSION;

// A click in the gutter sets the breakpoint; the speed bar's Debug builds and
// starts the sample, which stops at the line with the execution mark there.
void BreakInTheGutterAndDebug(Session& s) {
    ToggleInGutter(s, kBreakLine);
    ASSERT_EQ(LineWith(s, kEnabledBreak), kBreakLine);

    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug"}));
    ASSERT_TRUE(Session::WaitUntil([&] { return (LineFlags(s, kBreakLine) & kExecMark) != 0; }, 120s))
        << LogText(s) << s.Stderr();
}

}  // namespace

TEST(DebuggerRoad, GutterBreakpointDebugStopsThereRunEndsWithTheOutputAndExitCode) {
    Session s(SampleDebugOptions(false));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakInTheGutterAndDebug(s);
    if (HasFatalFailure()) return;
    s.Screenshot("debugger-stopped.png");
    // Run (F9 in the editor) to the end.
    FocusTheEditor(s);
    s.Key("F9");
    std::optional<Widget> page;
    ASSERT_TRUE(Session::WaitUntil([&] {
        page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
        return page && page->text.find("exit code 0") != std::string::npos;
    }, 90s)) << (page ? page->text : "no log page") << s.Stderr();
    // The page's text comes as one line; the log's tabs stay.
    EXPECT_NE(page->text.find("Process Start:"), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("Stopped at line 47 in file "), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("System Output:"), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("[ 1] 1 + 2 * 3"), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("7 of 28 lines failed"), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("Process Exit:"), std::string::npos) << page->text;
    EXPECT_NE(page->text.find("sample.calc.Main, exit code 0"), std::string::npos) << page->text;
    EXPECT_EQ(LineWith(s, kExecMark), 0);
    EXPECT_EQ(LineFlags(s, kBreakLine) & kEnabledBreak, kEnabledBreak);
    s.Screenshot("debugger-ended.png");
}

TEST(DebuggerRoad, StepOverMovesTheExecutionMark) {
    Session s(SampleDebugOptions(false));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakInTheGutterAndDebug(s);
    if (HasFatalFailure()) return;
    FocusTheEditor(s);
    s.Key("F8");
    int next = 0;
    Session::WaitUntil([&] { return (next = LineWith(s, kExecMark, kBreakLine, kBreakLine + 5)) > kBreakLine; }, 20s);
    EXPECT_EQ(next, kBreakLine + 1);
    s.Screenshot("debugger-stepped.png");
}

// A source edited while the program is stopped: the next step asks "Source
// has been modified. Recompile?". No steps on; Yes ends the debuggee and
// debugs the program again (built first), which stops at the breakpoint anew.
TEST(DebuggerRoad, AnEditedSourceAsksWhetherToRecompile) {
    Session s(SampleDebugOptions(false));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakInTheGutterAndDebug(s);
    if (HasFatalFailure()) return;
    // A blank typed at the start of a line below: the code stays as it was.
    auto edit = [&] {
        FocusTheEditor(s);
        ASSERT_TRUE(s.EditorGoTo(53, 1, "Main.java"));
        s.Key("space");
        Session::WaitUntil([] { return false; }, 300ms);
        s.Key("F8");
    };
    edit();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.WaitFor({"Confirm", "", "", "", "Source has been modified. Recompile?"}, 20s)) << s.Stderr();
    s.Screenshot("debugger-recompile-question.png");
    ASSERT_TRUE(s.ClickOn({"Confirm", "", "No", "", "", true}));
    int next = 0;
    Session::WaitUntil([&] { return (next = LineWith(s, kExecMark, kBreakLine, kBreakLine + 5)) > kBreakLine; }, 20s);
    ASSERT_EQ(next, kBreakLine + 1) << LogText(s);

    edit();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.WaitFor({"Confirm", "", "", "", "Source has been modified. Recompile?"}, 20s)) << s.Stderr();
    ASSERT_TRUE(s.ClickOn({"Confirm", "", "Yes", "", "", true}));
    // Ended and debugged again: the mark is back at the breakpoint.
    EXPECT_TRUE(Session::WaitUntil([&] { return (LineFlags(s, kBreakLine) & kExecMark) != 0; }, 120s))
        << LogText(s) << s.Stderr();
    EXPECT_EQ(LineFlags(s, kBreakLine + 1) & kExecMark, 0);
}
