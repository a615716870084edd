// Browse Symbol as a user runs it: Search > Browse Symbol, a class name typed,
// Return; the browser shows the class's source. OK waits for a name.
#include <gtest/gtest.h>

#include <string>

#include "RoadHarness.h"

using namespace road;

namespace {

Query Q(const std::string& window, const std::string& kind, const std::string& text = "") {
    Query q;
    q.window = window;
    q.kind = kind;
    q.text = text;
    return q;
}

TEST(BrowseSymbolRoad, AClassNameTypedOpensItsSource) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("sample", "Window"), 20s));
    ASSERT_TRUE(s.ClickMenu("Search", "Browse Symbol..."));
    ASSERT_TRUE(s.WaitFor(Q("Browse Goto", "Window"), 10s));
    auto ok = s.Find(Q("Browse Goto", "ui::Button", "OK"));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->enabled);  // nothing typed, no history
    s.Type("sample.calc.Interpreter");
    EXPECT_TRUE(Session::WaitUntil([&] {
        auto b = s.Find(Q("Browse Goto", "ui::Button", "OK"));
        return b && b->enabled;
    }, 5s));
    s.Screenshot("browse-goto.png");
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone(Q("Browse Goto", "Window"), 10s));
    EXPECT_TRUE(Session::WaitUntil([&] { return s.Editor("Interpreter.java").has_value(); }, 15s))
        << "the class's source was not shown";
    s.Screenshot("browse-symbol.png");
}

}  // namespace
