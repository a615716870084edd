// An inspector opened from a row of the browser's Debug tab, and the browser
// brought forward at the next stop: stopped at the loop's print, a right
// click on the "lines" row and its "Inspect" open "Inspector: lines" with the
// array's elements (the row's own variable); Run > Step Over from the main
// window's menu, while the browser lies behind, stops at the next line and
// the browser comes to the front; the inspector still lists the elements.
#include <gtest/gtest.h>

#include "RoadHarness.h"
#include "SampleDebug.h"

using namespace road;

namespace {

constexpr int kBreakLine = 50;  // System.out.println("[" + ... + "] " + lines[i]);
const char* const kView = "Debugging: ";  // the browser's caption while a debugger tab is forward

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

TEST(DebuggerInspectorRoad, AnInspectorFromARowAndTheBrowserForwardAtTheNextStop) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s, kBreakLine);
    if (HasFatalFailure()) return;

    // The array row's popup: "Inspect".
    auto lines = ViewRow(s, "lines: java.lang.String[28]");
    ASSERT_TRUE(lines) << ViewRows(s) << s.Stderr();
    s.Click(*lines, 3);
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Inspect", "", "", true})) << s.Stderr();
    ASSERT_TRUE(s.WaitFor({"Inspector: lines", "TreeItem", "", "", "\"1 + 2 * 3\""})) << s.Stderr();
    EXPECT_TRUE(Session::WaitUntil([&] { return s.ActiveWindowTitle() == "Inspector: lines"; }))
        << s.ActiveWindowTitle();
    s.Screenshot("debugger-inspector-from-row.png");

    // A step from the main window's menu (its window active, the inspector over
    // the browser): the stop brings the browser forward.
    ASSERT_TRUE(s.ClickMenu("Run", "Step Over"));
    ASSERT_TRUE(ViewRow(s, "main() : 51, sample.calc.Main, Main.java", 20s)) << ViewRows(s) << LogText(s);
    EXPECT_TRUE(Session::WaitUntil([&] { return s.ActiveWindowTitle().find(kView) != std::string::npos; }, 10s))
        << s.ActiveWindowTitle();
    EXPECT_TRUE(s.Find({"Inspector: lines", "TreeItem", "", "", "\"1 + 2 * 3\""})) << s.Stderr();
    s.Screenshot("debugger-browser-forward-at-stop.png");
}
