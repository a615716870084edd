// The context trees' popup menus as a user reaches them: stopped in Main.main
// at the loop's print, View > Debugger Context Browser; a right click on the
// loop index's row and "Modify Value..." opens "Change Data Value", where a
// new value is typed and OK clicked: the row shows it. Another right click and
// "Show Hex Value" shows it in hex. F9: the program goes on from the new
// index and prints only the last line.
#include <gtest/gtest.h>

#include "RoadHarness.h"

using namespace road;

namespace {

constexpr int kBreakLine = 50;  // System.out.println("[" + ... + "] " + lines[i]);
constexpr int kEnabledBreak = 2;

int LineFlags(Session& s, int line) {
    auto e = s.Editor("Main.java");
    if (!e) return -1;
    auto out = s.TestRequest(e->handle, 1024 + 103, {{"LineNum", std::to_string(line)}});
    if (out["Result"] != "1") return -1;
    return std::atoi(out["LineFlags"].c_str());
}

int LineWith(Session& s, int bits) {
    for (int l = 1; l <= 120; ++l) {
        const int f = LineFlags(s, l);
        if (f > 0 && (f & bits)) return l;
    }
    return 0;
}

SessionOptions Options() {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        std::string jpr = Session::ReadFile(sample + "/sample.jpr");
        // Built with debug information, so that the frame's locals have names.
        Session::WriteFile(sample + "/sample.jpr",
                           jpr + "sys[0].CompileOnDebug=1\r\nsys[0].CompileOnRun=1\r\nsys[0].DebugInfo=1\r\n");
    };
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    o.options["Debugger"]["logOptions"] = std::to_string(98306 + 4 + 8);
    if (std::string(TW_SANITIZER_PRELOAD).size()) o.env["LD_PRELOAD"] = TW_SANITIZER_PRELOAD;
    return o;
}

// A gutter click on the line (the rows measured by two clicks taken away
// again), then the speed bar's Debug; the program stops there.
void BreakAndDebug(Session& s) {
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 30s));
    ASSERT_TRUE(s.EditorGoTo(kBreakLine, 1, "Main.java"));
    auto editor = s.WaitFor({"Main.java", "ide::editor::*"});
    ASSERT_TRUE(editor);
    const int gx = editor->x + 6;
    auto clickRow = [&](int y) {
        s.ClickAt(gx, y);
        Session::WaitUntil([] { return false; }, 300ms);
    };
    const int yTop = editor->y + 4, yBottom = editor->y + editor->height - 30;
    clickRow(yTop);
    const int top = LineWith(s, kEnabledBreak);
    clickRow(yTop);
    clickRow(yBottom);
    const int bottom = LineWith(s, kEnabledBreak);
    clickRow(yBottom);
    ASSERT_TRUE(top > 0 && bottom > top && kBreakLine >= top && kBreakLine <= bottom) << top << ".." << bottom;
    clickRow(yTop + int((kBreakLine - top) * double(yBottom - yTop) / double(bottom - top) + 0.5));
    ASSERT_EQ(LineWith(s, kEnabledBreak), kBreakLine);
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug"}));
    const bool stopped = Session::WaitUntil([&] {
        auto page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
        return page && page->text.find("Stopped at line 50 in file ") != std::string::npos;
    }, 120s);
    ASSERT_TRUE(stopped) << s.Stderr();
}

std::optional<Widget> Row(Session& s, const std::string& text, Millis timeout = 10s) {
    std::optional<Widget> found;
    Session::WaitUntil([&] {
        for (const Widget& w : s.FindAll({"Debugger Context", "TreeItem"}))
            if (w.text.rfind(text, 0) == 0) {
                found = w;
                return true;
            }
        return false;
    }, timeout);
    return found;
}

std::string Rows(Session& s) {
    std::string all;
    for (const Widget& w : s.FindAll({"Debugger Context", "TreeItem"})) all += w.text + "\n";
    return all;
}

}  // namespace

TEST(ContextTreePopupRoad, ModifyValueAndShowHexFromTheRowsPopup) {
    Session s(Options());
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
    auto i = Row(s, "i: int = 0");
    ASSERT_TRUE(i) << Rows(s) << s.Stderr();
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
    ASSERT_TRUE(Row(s, "i: int = 27")) << Rows(s);

    // "Show Hex Value" from the row's popup.
    i = Row(s, "i: int = 27");
    s.Click(*i, 3);
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Show Hex Value", "", "", true}));
    EXPECT_TRUE(Row(s, "i: int = 0x1b")) << Rows(s);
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
