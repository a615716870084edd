// Two browser windows, each on its own project, side by side: a click inside
// a window (into its source) makes that window's project the active one, so
// code completion there lists that project's classes and not the other's;
// and the add-ins hear each such activation once (a test add-in tells them
// on standard output).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "RoadHarness.h"
#include "TreeRows.h"

using namespace road;

namespace {

Query PopupQuery() {
    Query q;
    q.kind = "Window";
    q.name = "KenwiseThing";
    return q;
}

std::optional<Widget> EditorIn(Session& s, const std::string& window) {
    Query q;
    q.window = window;
    q.kind = "ide::editor::TEditControl";
    for (const Widget& w : s.FindAll(q))
        if (w.width > 50) return w;
    return std::nullopt;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Clicks into the window's source, puts the caret at the end of the line and
// types a new line with the qualifier; answers whether a member list shows.
bool ListsAfter(Session& s, const std::string& window, const std::string& file, int line, const std::string& text) {
    auto editor = EditorIn(s, window);
    if (!editor) return false;
    s.ClickAt(editor->x + editor->width / 2, editor->y + editor->height / 2);
    if (!Session::WaitUntil([&] {
            auto f = s.FocusedWidget();
            return f && f->kind == "ide::editor::TEditControl" && f->windowTitle.find(window) != std::string::npos;
        }))
        return false;
    if (!s.EditorGoTo(line, 200, file)) return false;
    s.Key("End");
    s.Key("Return");
    s.Type(text);
    if (!Session::WaitUntil([&] { return s.EditorLine(line + 1, file).value_or("").ends_with(text); })) return false;
    bool shown = s.WaitFor(PopupQuery(), 4s).has_value();
    s.Key("Escape");
    s.WaitGone(PopupQuery(), 3s);
    return shown;
}

TEST(BrowserActivationRoad, AClickInsideAWindowMakesItsProjectActiveAndIsToldOnce) {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        std::filesystem::create_directories(sample + "/other/src/beta");
        Session::WriteFile(sample + "/other/src/beta/Beta.java",
                           "package beta;\n\npublic class Beta {\n    public static int TOTAL;\n}\n");
        Session::WriteFile(sample + "/other/src/beta/UseB.java",
                           "package beta;\n\nclass UseB {\n    void g() {\n    }\n}\n");
        Session::WriteFile(sample + "/other/other.jpr",
                           ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                           "#0=other.jpr\r\n#1=.\\src\\beta\\UseB.java\r\n"
                           "sys[0].LastTag=1\r\nsys[0].SourcePath=.\\src\r\nsys[1].Parent=0\r\n");
    };
    o.open = {"sample.jpr", "src/sample/calc/Main.java", "other/other.jpr"};
    o.options["JavaVM_Properties"] = {{"Dtarnwick.addins", "testaddins.ActivationAddin"},
                                      {"Dtarnwick.addins.path", TW_ADDINS_TEST_JAR}};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    Query first, second;
    first.window = "sample.jpr";
    first.kind = "Window";
    second.window = "other.jpr";
    second.kind = "Window";
    auto a = s.WaitFor(first, 30s);
    auto b = s.WaitFor(second, 30s);
    ASSERT_TRUE(a && b) << "two browser windows expected\n" << s.Stderr();
    ASSERT_TRUE(Session::WaitUntil([&] { return EditorIn(s, "sample.jpr").has_value(); }, 20s));

    // Side by side, so that a click lands inside the window meant.
    s.RunTool({"xdotool", "windowsize", std::to_string(a->window), "630", "820"});
    s.RunTool({"xdotool", "windowmove", std::to_string(a->window), "0", "150"});
    s.RunTool({"xdotool", "windowsize", std::to_string(b->window), "630", "820"});
    s.RunTool({"xdotool", "windowmove", std::to_string(b->window), "645", "150"});
    ASSERT_TRUE(Session::WaitUntil([&] {
        auto wa = s.Find(first), wb = s.Find(second);
        return wa && wb && wa->x + wa->width <= wb->x;
    })) << "the windows did not move apart";

    // The other project's source, chosen in its tree: that window is the active one.
    std::optional<Widget> useB;
    for (int attempt = 0; attempt < 3 && !useB; ++attempt) {
        std::optional<std::pair<int, int>> row;
        ASSERT_TRUE(Session::WaitUntil([&] { return (row = RowPoint(s, "UseB.java", "other.jpr")).has_value(); }, 10s));
        s.ClickAt(row->first, row->second);
        if (Session::WaitUntil([&] { return EditorIn(s, "other.jpr").has_value(); }, 5s)) useB = EditorIn(s, "other.jpr");
    }
    ASSERT_TRUE(useB) << "the other project's source is not shown";
    EXPECT_FALSE(ListsAfter(s, "other.jpr", "UseB.java", 4, "sample.util.Strings."))
        << "the sample's class is listed in the other project";

    // A click inside the sample's window (into its source): its project is active again.
    std::string before = s.Stdout();
    EXPECT_TRUE(ListsAfter(s, "sample.jpr", "Main.java", 47, "sample.util.Strings."))
        << "the sample's class is not listed after a click into its window";
    s.Screenshot("browser-activation-click.png");
    std::string told = s.Stdout().substr(before.size());
    EXPECT_EQ(Count(told, "testaddins: browser activated"), 1) << told;
    EXPECT_EQ(Count(told, "sample.jpr"), 1) << told;

    // And into the other's: its project again, its own class listed, told once.
    before = s.Stdout();
    EXPECT_TRUE(ListsAfter(s, "other.jpr", "UseB.java", 5, "beta.Beta."))
        << "the other project's class is not listed after a click into its window";
    told = s.Stdout().substr(before.size());
    EXPECT_EQ(Count(told, "testaddins: browser activated"), 1) << told;
    EXPECT_EQ(Count(told, "other.jpr"), 1) << told;
}

}  // namespace
