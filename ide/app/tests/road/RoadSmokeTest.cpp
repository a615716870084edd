// The harness itself on the real program: the IDE comes up on the sample
// project, its menus open by mouse and by Alt keys, and the screen is saved.
#include <gtest/gtest.h>

#include "RoadHarness.h"

using namespace road;

TEST(RoadHarness, MenusOpenByMouseAndByAltKeys) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    auto file = s.WaitFor({"Tarnwick", "MenuItem", "File"});
    ASSERT_TRUE(file);
    s.Click(*file);
    auto exitItem = s.WaitFor({"", "MenuItem", "Exit"});
    ASSERT_TRUE(exitItem) << "the File menu did not open on a click";
    EXPECT_NE(exitItem->window, file->window);
    s.Screenshot("file-menu.png");
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone({"", "MenuItem", "Exit"}));

    // Alt+S opens the Search menu by its access key.
    s.Key("alt+s");
    bool opened = Session::WaitUntil([&] {
        for (const Widget& w : s.Widgets())
            if (w.kind == "MenuItem" && w.window != file->window) return true;
        return false;
    }, 5s);
    EXPECT_TRUE(opened) << "Alt+S opened no menu";
    s.Key("Escape");
}

TEST(RoadHarness, EditorLinesAndPositionsThroughTheTestSocket) {
    SessionOptions o;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    std::string first = Session::ReadFile(s.SampleDir() + "/src/sample/calc/Main.java");
    first = first.substr(0, first.find('\n'));
    EXPECT_EQ(s.EditorLine(1, "Main.java"), first);
    s.Screenshot("editor-open.png");
}
