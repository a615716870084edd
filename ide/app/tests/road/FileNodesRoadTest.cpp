// The structure pane of the browser as a user sees it: a Java source
// selected in the project tree lists its classes, members and imports, a
// click on a member moves the editor there, and a method typed into the
// editor appears after one parse delay.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "RoadHarness.h"

using namespace road;

namespace {

const char* const kList = "src/sample/util/SortedList.java";

Query Q(const std::string& window, const std::string& kind, const std::string& text = "") {
    Query q;
    q.window = window;
    q.kind = kind;
    q.text = text;
    return q;
}

TEST(FileNodesRoad, Explore) {
    SessionOptions o;
    o.open = {"sample.jpr", kList};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("SortedList.java").has_value(); }));
    Session::WaitUntil([] { return false; }, 3s);
    for (const Widget& w : s.Widgets())
        std::printf("W %s | %s | %s | %d,%d %dx%d | %s\n", w.windowTitle.c_str(), w.kind.c_str(), w.name.c_str(), w.x, w.y,
                    w.width, w.height, w.text.substr(0, 60).c_str());
    s.Screenshot("filenodes-explore.png");
}

}  // namespace
