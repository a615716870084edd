// The visual designer as a user reaches it: a Java source opens in the
// browser, a click on the "Design" tab of the view row brings up the
// designer's window embedded in the content pane, and a mouse press on it
// reaches the Java side. The designer classes are not part of the IDE: the
// small designer of ours that the designer viewers' own tests use is given
// to the main VM on its class path and serves here (it tells each press on
// standard output).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "RoadHarness.h"

using namespace road;

namespace {

std::optional<Widget> Largest(Session& s, const std::string& kindPart) {
    std::optional<Widget> best;
    for (const Widget& w : s.Widgets())
        // The main window's component palette is a host panel too: not the designer's.
        if (w.kind.find(kindPart) != std::string::npos && w.name != "ComponentPalette" && w.width > 50 &&
            w.height > 50 &&
            (!best || w.width * w.height > best->width * best->height))
            best = w;
    return best;
}

TEST(DesignerRoad, TheDesignTabShowsTheJavaDesignerEmbeddedAndAPressReachesIt) {
    SessionOptions o;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    o.options["JavaVM_Properties"] = {{"Djava.class.path", TW_DESIGNER_TEST_JAR}};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "Main.java").has_value(); }, 30s)) << s.Stderr();
    Query tabs;
    tabs.kind = "ide::controls::TTabStrip";
    tabs.text = "Source | Design | Bean | Doc";
    auto strip = s.WaitFor(tabs, 10s);
    ASSERT_TRUE(strip) << "no designer pages in the view row";
    auto editor = Largest(s, "TEditControl");
    ASSERT_TRUE(editor);

    // "Design" is the second tab, just past "Source" (each tab its text and 16 pixels).
    s.ClickAt(strip->x + 88, strip->CenterY());
    std::optional<Widget> host;
    ASSERT_TRUE(Session::WaitUntil([&] { return (host = Largest(s, "JavaHostPanel")).has_value(); }, 20s))
        << "no designer host shown\n" << s.Stderr();
    // The host takes the editor's place in the content pane.
    EXPECT_NEAR(host->x, editor->x, 4);
    EXPECT_NEAR(host->y, editor->y, 4);
    EXPECT_FALSE(Largest(s, "TEditControl").has_value()) << "the source is still shown";

    // The Java window draws inside the host; a press in it reaches the Java side at that screen point.
    int x = host->x + 110, y = host->y + 120;
    const std::regex told(R"(designer: surface pressed at (\d+),(\d+) on screen (\d+),(\d+) size (\d+)x(\d+))");
    std::smatch m;
    std::string out;
    ASSERT_TRUE(Session::WaitUntil([&] {
        s.ClickAt(x, y);
        out = s.Stdout();
        return std::regex_search(out, m, told);
    }, 20s)) << "the press did not reach the designer\n" << out << s.Stderr();
    EXPECT_NEAR(std::stoi(m[3]), x, 2);
    EXPECT_NEAR(std::stoi(m[4]), y, 2);
    // The Java window fills the host.
    EXPECT_NEAR(std::stoi(m[5]), host->width, 4);
    EXPECT_NEAR(std::stoi(m[6]), host->height, 4);
    Session::WaitUntil([] { return false; }, 500ms);  // the press drawn
    s.Screenshot("designer-embedded.png");

    // Back to the source: the editor shows again, the designer's host goes.
    s.ClickAt(strip->x + 30, strip->CenterY());
    EXPECT_TRUE(Session::WaitUntil([&] { return Largest(s, "TEditControl").has_value(); }, 10s));
    EXPECT_TRUE(Session::WaitUntil([&] { return !Largest(s, "JavaHostPanel").has_value(); }, 10s));
}

}  // namespace
