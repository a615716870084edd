// The breakpoint list and the breakpoint options window as a user reaches
// them: a breakpoint set by a gutter click on the loop's print, View >
// Breakpoints, the row's popup "Options...", a field of "Breakpoint Options"
// typed and OK clicked; the program debugged then stops first on the loop's
// fourth pass (a pass count of 4, or the condition "i == 3" where the
// back end evaluates expressions with operators), having printed three lines.
#include <gtest/gtest.h>

#include <set>

#include "RoadHarness.h"
#include "SampleDebug.h"

using namespace road;

namespace {

constexpr int kEntryLine = 47;  // String[] lines = args.length > 0 ? args : SESSION;
constexpr int kLoopLine = 50;   // System.out.println("[" + ... + "] " + lines[i]);

// View > Breakpoints, the row of the loop's line, its "Options...", the
// field typed and OK.
void SetOption(Session& s, const std::string& field, const std::string& text) {
    ASSERT_TRUE(s.ClickMenu("View", "Breakpoints"));
    auto row = s.WaitFor({"Breakpoints", "TreeItem", "", "", "Main.java 50"});
    ASSERT_TRUE(row) << s.Stderr();
    s.Click(*row, 3);
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Options..."}));
    auto edit = s.WaitFor({"Breakpoint Options", "", "", field});
    ASSERT_TRUE(edit) << s.Stderr();
    s.Click(*edit);
    s.Key("ctrl+a");
    s.Type(text);
    ASSERT_TRUE(Session::WaitUntil([&] {
        auto e = s.Find({"Breakpoint Options", "", "", field});
        return e && e->text == text;
    }));
    s.Screenshot("debugger-breakpoint-options.png");
    ASSERT_TRUE(s.ClickOn({"Breakpoint Options", "", "OK", "", "", true}));
    ASSERT_TRUE(s.WaitGone({"Breakpoint Options", "", "", field}));
    // The list shows the breakpoint still, at its line.
    ASSERT_TRUE(s.WaitFor({"Breakpoints", "TreeItem", "", "", "Main.java 50"}));
    s.Screenshot("debugger-breakpoints.png");
}

// Stopped at the loop's line on its fourth pass: the index is 3, the fourth line not printed.
void ExpectStopOnTheFourthPass(Session& s) {
    const bool stopped = Session::WaitUntil([&] {
        const std::string log = LogText(s);
        return log.find("Stopped at line 50 in file ") != std::string::npos || log.find("exit code") != std::string::npos;
    }, 120s);
    ASSERT_TRUE(stopped) << LogText(s) << s.Stderr();
    ASSERT_EQ(LogText(s).find("exit code"), std::string::npos) << LogText(s);
    // The program's output reaches the log in its own time; the fourth line never came.
    EXPECT_EQ(LogText(s).find("[ 4] "), std::string::npos) << LogText(s);
    // The loop index where it stopped, as the context window shows it.
    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
    EXPECT_TRUE(s.WaitFor({"Debugger Context", "TreeItem", "i: int = 3"})) << s.Stderr();
}

}  // namespace

TEST(BreakpointsRoad, APassCountTypedIntoTheOptionsStopsOnTheFourthPass) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    ToggleInGutter(s, kLoopLine);
    if (HasFatalFailure()) return;
    SetOption(s, "EditPassCount", "4");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug"}));
    ExpectStopOnTheFourthPass(s);
}

TEST(BreakpointsRoad, AConditionTypedIntoTheOptionsHoldsOnlyOnTheFourthPass) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    // Stopped at the entry first: does the back end evaluate an expression
    // with an operator here (Evaluate/Modify answers it)?
    ToggleInGutter(s, kEntryLine);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug"}));
    ASSERT_TRUE(Session::WaitUntil([&] { return LogText(s).find("Stopped at line 47 in file ") != std::string::npos; },
                                   120s))
        << LogText(s) << s.Stderr();
    FocusTheEditor(s);
    ASSERT_TRUE(s.ClickMenu("Run", "Evaluate/Modify..."));
    ASSERT_TRUE(s.WaitFor({"Evaluate/Modify", "ui::Memo"}));
    s.Key("ctrl+a");
    s.Type("6 * 7");
    s.Key("Return");
    std::optional<Widget> result;
    Session::WaitUntil([&] {
        result = s.Find({"Evaluate/Modify", "ui::Memo"});
        return result && !result->text.empty();
    });
    const bool evaluates = result && result->text == "42";
    ASSERT_TRUE(s.ClickOn({"Evaluate/Modify", "", "Close", "", "", true}));
    ASSERT_TRUE(s.WaitGone({"Evaluate/Modify", "ui::Memo"}));
    if (!evaluates) GTEST_SKIP() << "the back end does not evaluate expressions with operators: " << result->text;

    ToggleInGutter(s, kEntryLine);
    if (HasFatalFailure()) return;
    ToggleInGutter(s, kLoopLine);
    if (HasFatalFailure()) return;
    SetOption(s, "EditCondition", "i == 3");
    if (HasFatalFailure()) return;
    // Debug again: the stopped program runs on.
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug"}));
    ExpectStopOnTheFourthPass(s);
}
