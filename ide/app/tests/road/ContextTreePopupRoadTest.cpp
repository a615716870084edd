// The context trees' popup menus as a user reaches them: stopped in Main.main
// at the loop's print, View > Debugger Context Browser; a right click on the
// loop index's row and "Modify Value..." opens "Change Data Value", where a
// new value is typed and OK clicked: the row shows it. Another right click and
// "Show Hex Value" shows it in hex. F9: the program goes on from the new
// index and prints only the last line.
#include <gtest/gtest.h>

#include "RoadHarness.h"
#include "SampleDebug.h"

using namespace road;

namespace {

constexpr int kBreakLine = 50;  // System.out.println("[" + ... + "] " + lines[i]);
}  // namespace

TEST(ContextTreePopupRoad, ModifyValueAndShowHexFromTheRowsPopup) {
    Session s(SampleDebugOptions(true));
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s, kBreakLine);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
    auto i = ContextRow(s, "i: int = 0");
    ASSERT_TRUE(i) << ContextRows(s) << s.Stderr();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.ActiveWindowTitle().find("Debugger Context") != std::string::npos; }))
        << s.ActiveWindowTitle();

    // Right click on the row, "Modify Value...": the dialog with the current value.
    s.Click(*i, 3);
    ASSERT_TRUE(s.WaitFor({"", "MenuItem", "Show Hex Value"})) << s.Stderr();
    s.Screenshot("debugger-context-popup.png");
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Modify Value...", "", "", true}));
    auto combo = s.WaitFor({"Change Data Value", "ui::ComboBox"});
    ASSERT_TRUE(combo) << s.Stderr();
    EXPECT_TRUE(s.Find({"Change Data Value", "", "int i"}));
    s.Click(*combo);
    s.Type("27");
    s.Screenshot("debugger-change-value.png");
    ASSERT_TRUE(s.ClickOn({"Change Data Value", "", "OK", "", "", true}));
    ASSERT_TRUE(s.WaitGone({"Change Data Value", "ui::ComboBox"}));
    ASSERT_TRUE(ContextRow(s, "i: int = 27")) << ContextRows(s);

    // "Show Hex Value" from the row's popup.
    i = ContextRow(s, "i: int = 27");
    s.Click(*i, 3);
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Show Hex Value", "", "", true}));
    EXPECT_TRUE(ContextRow(s, "i: int = 0x1b")) << ContextRows(s);
    s.Screenshot("debugger-context-hex.png");

    // F9: the loop goes on from the new index, its last pass, to the end.
    auto editor = s.WaitFor({"Main.java", "ide::editor::*"});
    ASSERT_TRUE(editor);
    s.ClickAt(editor->x + 80, editor->y + editor->height - 12);
    Session::WaitUntil([] { return false; }, 300ms);
    s.Key("F9");
    std::optional<Widget> page;
    ASSERT_TRUE(Session::WaitUntil([&] {
        page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
        return page && page->text.find("exit code 0") != std::string::npos;
    }, 90s)) << (page ? page->text : "no log page") << s.Stderr();
    EXPECT_NE(page->text.find("[28] !0 + !x"), std::string::npos) << page->text;
    EXPECT_EQ(page->text.find("[ 1] "), std::string::npos) << page->text;
}
