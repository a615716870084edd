// "Log Properties" as a user reaches it: the sample run into the execution
// log, a right click on its page, "&Properties"; "Word Wrap" ticked and OK
// clicked; the dialog opened again from the popup shows the box ticked.
#include <gtest/gtest.h>

#include "RoadHarness.h"

using namespace road;

namespace {

std::optional<Widget> WrapBox(Session& s) {
    return s.WaitFor({"Log Properties", "", "Word Wrap"});
}

// A right click on the log's page and "Properties" from its popup.
bool OpenProperties(Session& s) {
    auto page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
    if (!page) return false;
    s.Click(*page, 3);
    return s.ClickOn({"", "MenuItem", "Properties", "", "", true});
}

}  // namespace

TEST(LogPropertiesRoad, TheLogPagesPopupOpensLogPropertiesAndWordWrapSticks) {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        std::string jpr = Session::ReadFile(sample + "/sample.jpr");
        Session::WriteFile(sample + "/sample.jpr",
                           jpr + "sys[0].CompileOnRun=1\r\nsys[0].CompileOnDebug=1\r\nsys[0].UseExecutionLog=1\r\n");
    };
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Run"}));
    std::optional<Widget> page;
    ASSERT_TRUE(Session::WaitUntil([&] {
        page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
        return page && page->text.find("exit code 0") != std::string::npos;
    }, 90s)) << (page ? page->text : "no log page") << s.Stderr();

    ASSERT_TRUE(OpenProperties(s)) << s.Stderr();
    auto wrap = WrapBox(s);
    ASSERT_TRUE(wrap) << s.Stderr();
    EXPECT_FALSE(wrap->checked);
    EXPECT_TRUE(s.Find({"Log Properties", "", "Program Output"}));
    s.ClickAt(wrap->x + 8, wrap->CenterY());  // on its box: the row is wider than its text
    ASSERT_TRUE(Session::WaitUntil([&] {
        wrap = s.Find({"Log Properties", "", "Word Wrap"});
        return wrap && wrap->checked;
    }));
    s.Screenshot("debugger-log-properties.png");
    ASSERT_TRUE(s.ClickOn({"Log Properties", "", "OK", "", "", true}));
    ASSERT_TRUE(s.WaitGone({"Log Properties", "", "Word Wrap"}));

    ASSERT_TRUE(OpenProperties(s));
    wrap = WrapBox(s);
    ASSERT_TRUE(wrap);
    EXPECT_TRUE(wrap->checked);
    ASSERT_TRUE(s.ClickOn({"Log Properties", "", "Cancel", "", "", true}));
    EXPECT_TRUE(s.WaitGone({"Log Properties", "", "Word Wrap"}));
}
