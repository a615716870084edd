// Find in Source Path as a user runs it: Search menu, the text typed, Return;
// the browser's Search tab fills with the files that hold the text, over the
// project's source path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The rows of the IDE's small trees (the Search tab's among them).
std::vector<std::string> TreeRows(Session& s) {
    std::vector<std::string> rows;
    for (const Session::Target& t : s.Targets()) {
        if (t.cls.find("Tree") == std::string::npos) continue;
        auto count = s.TestRequest(t.handle, 1024 + 152, {});
        if (count["Result"] != "1") continue;
        int n = std::atoi(count["ItemCount"].c_str());
        for (int i = 0; i < n && i < 60; ++i) {
            auto row = s.TestRequest(t.handle, 1024 + 153, {{"ItemIndex", std::to_string(i)}});
            if (row["Result"] == "1") rows.push_back(row["ItemText"]);
        }
    }
    return rows;
}

bool HasRowWith(Session& s, const std::string& part) {
    return Session::WaitUntil([&] {
        auto rows = TreeRows(s);
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(part) != std::string::npos; });
    }, 15s);
}

TEST(FindInFilesRoad, TheSearchTabListsTheFilesThatHoldTheText) {
    SessionOptions o;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("", "ide::editor::*"), 20s));
    ASSERT_TRUE(s.ClickMenu("Search", "Find in Source Path..."));
    auto dialog = s.WaitFor(Q("Find in Source Path", "Window"), 10s);
    ASSERT_TRUE(dialog);
    // The search path starts as the project's source path.
    Query path = Q("Find in Source Path", "");
    path.name = "eSearchPath";
    auto field = s.WaitFor(path, 5s);
    ASSERT_TRUE(field);
    EXPECT_NE(field->text.find("/src"), std::string::npos) << field->text;
    // OK waits for a text.
    auto ok = s.Find(Q("Find in Source Path", "ui::Button", "OK"));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->enabled);
    s.Type("new Interpreter");
    s.Screenshot("find-in-files-dialog.png");
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone(Q("Find in Source Path", "Window"), 10s));
    EXPECT_TRUE(HasRowWith(s, "Search Complete for \"new Interpreter\"")) << ::testing::PrintToString(TreeRows(s));
    EXPECT_TRUE(HasRowWith(s, "Main.java")) << ::testing::PrintToString(TreeRows(s));
    s.Screenshot("find-in-files-results.png");
}

}  // namespace
