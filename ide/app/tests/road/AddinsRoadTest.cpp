// Add-ins in the real program: the options file names two test add-ins
// (Java 1.2, compiled by twcomp in the build) as VM properties; the one that
// throws in its start is reported by name, the other adds its "Add-ins" menu.
// Its item is reached with its accelerator and with the mouse, and each time
// it counts the lines of the file the editor shows through the node facade.
#include <gtest/gtest.h>

#include <algorithm>

#include "RoadHarness.h"
#include "SampleDebug.h"
#include "TreeRows.h"

using namespace road;

namespace {

TEST(AddinsRoad, TheAddinsMenuItemCountsTheShownFilesLinesByKeyAndByMouse) {
    SessionOptions o;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    o.options["JavaVM_Properties"] = {{"Dtarnwick.addins", "testaddins.LineCountAddin,testaddins.ThrowingAddin"},
                                      {"Dtarnwick.addins.path", TW_ADDINS_TEST_JAR}};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Tarnwick", "MenuItem", "Add-ins"}, 30s)) << s.Stderr();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 30s));
    EXPECT_NE(s.Stderr().find("Add-in testaddins.ThrowingAddin failed to start: java.lang.IllegalStateException: "
                              "broken on purpose"),
              std::string::npos)
        << s.Stderr();
    std::string text = Session::ReadFile(s.SampleDir() + "/src/sample/calc/Main.java");
    std::string lines = "testaddins: lines " + std::to_string(std::count(text.begin(), text.end(), '\n'));

    // The accelerator, pressed in the editor.
    for (const Widget& w : s.Widgets())
        if (w.kind.find("TEditControl") != std::string::npos && w.width > 0) {
            s.ClickAt(w.x + w.width / 2, w.y + 10);
            break;
        }
    s.Key("ctrl+shift+l");
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Stdout().find(lines) != std::string::npos; }, 20s)) << s.Stdout();
    s.Screenshot("addins-count-lines.png");

    // The menu item clicked with the mouse counts again.
    ASSERT_TRUE(s.ClickMenu("Add-ins", "Count Lines"));
    ASSERT_TRUE(Session::WaitUntil([&] {
        std::string out = s.Stdout();
        std::size_t first = out.find(lines);
        return first != std::string::npos && out.find(lines, first + 1) != std::string::npos;
    }, 20s)) << s.Stdout();
    EXPECT_EQ(s.Stdout().find("a skipped add-in was called"), std::string::npos);
}

// A right click on a row of the project tree shows the add-in's items first
// (one greyed); picking its item reaches the add-in. Running the sample from
// the Run menu tells the add-in the target is about to run.
TEST(AddinsRoad, TheTreesPopupShowsTheAddinsItemAndItsClickReachesIt) {
    SessionOptions o;
    o.options["JavaVM_Properties"] = {{"Dtarnwick.addins", "testaddins.LineCountAddin"},
                                      {"Dtarnwick.addins.path", TW_ADDINS_TEST_JAR}};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Tarnwick", "MenuItem", "Add-ins"}, 30s)) << s.Stderr();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));

    std::optional<std::pair<int, int>> p;
    ASSERT_TRUE(Session::WaitUntil([&] { return (p = RowPoint(s, "Main.java")).has_value(); }, 15s))
        << ::testing::PrintToString(TreeRows(s));
    s.ClickAt(p->first, p->second, 3);
    ASSERT_TRUE(s.WaitFor({"", "MenuItem", "Count Lines Here"}, 10s)) << s.Stdout() << s.Stderr();
    auto off = s.Find({"", "MenuItem", "Not Now"});
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->enabled);
    s.Screenshot("addins-tree-popup.png");
    ASSERT_TRUE(s.ClickOn({"", "MenuItem", "Count Lines Here", "", "", true}));
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Stdout().find("testaddins: context item ") != std::string::npos; },
                                   20s))
        << s.Stdout();
    std::string out = s.Stdout();
    std::size_t asked = out.find("testaddins: context menu 0 moxet:java//");
    ASSERT_NE(asked, std::string::npos) << out;
    EXPECT_NE(out.find("Main.java true true false", asked), std::string::npos) << out;

    // Run from the Run menu: the add-in hears that the sample is about to run.
    ASSERT_TRUE(s.ClickMenu("Run", "Run \"Main\""));
    EXPECT_TRUE(Session::WaitUntil([&] { return s.Stdout().find("testaddins: run starting 109 ") != std::string::npos; },
                                   60s))
        << s.Stdout();
}

}  // namespace

// An add-in's palette window: made by the add-in inside the main window's
// component palette panel and handed to the IDE, it shows there, and a click
// on its button reaches the add-in's listener.
TEST(AddinsRoad, APalettesWindowSitsInThePaletteAndTakesAClick) {
    SessionOptions o;
    o.options["JavaVM_Properties"] = {{"Dtarnwick.addins", "testaddins.PaletteAddin"},
                                      {"Dtarnwick.addins.path", TW_ADDINS_TEST_JAR}};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Stdout().find("palette: window") != std::string::npos; }, 60s))
        << s.Stdout() << s.Stderr();
    EXPECT_NE(s.Stdout().find("palette: panel true, application true, other 0"), std::string::npos) << s.Stdout();
    EXPECT_NE(s.Stdout().find("palette: window true"), std::string::npos) << s.Stdout();
    Query paletteQuery;
    paletteQuery.name = "ComponentPalette";
    auto palette = s.WaitFor(paletteQuery);
    ASSERT_TRUE(palette);
    EXPECT_GE(palette->height, 40);
    // The frame fills the panel; its button fills the frame.
    bool clicked = false;
    for (int attempt = 0; attempt < 10 && !clicked; ++attempt) {
        s.ClickAt(palette->CenterX(), palette->CenterY());
        clicked = Session::WaitUntil([&] { return s.Stdout().find("palette: clicked") != std::string::npos; }, 1s);
    }
    s.Screenshot("addins-palette.png");
    EXPECT_TRUE(clicked) << s.Stdout() << s.Stderr();
}

// The version-control add-in: the options file names it and its jar, the
// environment names the version-control library (our revision store). Its
// menu, picked with the mouse, checks the project in: the revisions land on
// disk and the status line says so; picked with the keys, it shows the
// history in a browser.
TEST(AddinsRoad, TheVersionControlMenuChecksTheProjectInAndShowsItsHistory) {
    SessionOptions o;
    o.options["JavaVM_Properties"] = {{"Dtarnwick.addins", "com.corvane.tarnwick.vcs.VcsAddin"},
                                      {"Dtarnwick.addins.path", TW_VCS_ADDIN_JAR}};
    o.env["TW_VCS_ADDIN"] = TW_REVISION_STORE;
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Tarnwick", "MenuItem", "Revisions"}, 30s)) << s.Stderr();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Stdout().find("vcs: Project sample.jpr") != std::string::npos; }, 20s))
        << s.Stdout() << s.Stderr();

    ASSERT_TRUE(s.ClickMenu("Revisions", "Check In"));
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Stdout().find("vcs: Checked in ") != std::string::npos; }, 20s))
        << s.Stdout() << s.Stderr();
    const std::string store = s.SampleDir() + "/.revisions";
    EXPECT_EQ(Session::ReadFile(store + "/src/sample/calc/Main.java.1"),
              Session::ReadFile(s.SampleDir() + "/src/sample/calc/Main.java"));
    EXPECT_NE(Session::ReadFile(store + "/log.txt").find("src/sample/calc/Main.java 1\n"), std::string::npos);
    EXPECT_TRUE(Session::WaitUntil(
        [&] {
            for (const Widget& w : s.Widgets())
                if (w.text.find("Checked in ") != std::string::npos) return true;
            return false;
        },
        10s));
    s.Screenshot("addins-vcs-checked-in.png");

    // Alt+I opens the menu (its access letter), H picks Show History.
    s.Key("alt+i");
    ASSERT_TRUE(s.WaitFor({"", "MenuItem", "Show History"}, 10s));
    s.Key("h");
    ASSERT_TRUE(Session::WaitUntil(
        [&] {
            for (const Widget& w : s.Widgets())
                if (w.kind == "Window" && (w.windowTitle + w.text).find("history.txt") != std::string::npos) return true;
            return false;
        },
        20s))
        << ::testing::PrintToString(s.Widgets().size()) << s.Stdout() << s.Stderr();
    EXPECT_NE(Session::ReadFile(store + "/history.txt").find("src/sample/calc/Main.java: 1\n"), std::string::npos);
    s.Screenshot("addins-vcs-history.png");
}

// Debug from the speed bar: the project is built, then the add-in hears that
// Main.java is about to be debugged (107), after the make ended.
TEST(AddinsRoad, TheAddinHearsThatTheTargetIsAboutToBeDebugged) {
    SessionOptions o = SampleDebugOptions(false);
    o.options["JavaVM_Properties"] = {{"Dtarnwick.addins", "testaddins.LineCountAddin"},
                                      {"Dtarnwick.addins.path", TW_ADDINS_TEST_JAR}};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Tarnwick", "MenuItem", "Add-ins"}, 30s)) << s.Stderr();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 30s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug"}));
    const std::string heard = "testaddins: run starting 107 moxet:java//";
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Stdout().find(heard) != std::string::npos; }, 120s))
        << s.Stdout() << s.Stderr();
    const std::string out = s.Stdout();
    const std::size_t at = out.find(heard);
    EXPECT_NE(out.find("Main.java", at), std::string::npos) << out;
    EXPECT_LT(out.find("testaddins: make done"), at) << out;
    EXPECT_EQ(out.find("testaddins: run starting 109"), std::string::npos) << out;
}

// Run on an HTML page: the add-in hears that the page is about to run
// (108). The JDK here (17) has no applet viewer, so the IDE then says which
// program it could not find.
TEST(AddinsRoad, TheAddinHearsThatAPageIsAboutToRun) {
    SessionOptions o;
    o.open = {"doc/calc.html"};
    o.options["JavaVM_Properties"] = {{"Dtarnwick.addins", "testaddins.LineCountAddin"},
                                      {"Dtarnwick.addins.path", TW_ADDINS_TEST_JAR}};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Tarnwick", "MenuItem", "Add-ins"}, 30s)) << s.Stderr();
    // The page shows in its viewer; the speed bar's Run runs it.
    ASSERT_TRUE(s.WaitFor({"calc.html", "ui::HtmlView"}, 30s)) << s.Stderr();
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Run"}));
    ASSERT_TRUE(Session::WaitUntil(
        [&] { return s.Stdout().find("testaddins: run starting 108 ") != std::string::npos; }, 30s))
        << s.Stdout() << s.Stderr();
    const std::string out = s.Stdout();
    EXPECT_NE(out.find("calc.html", out.find("testaddins: run starting 108 ")), std::string::npos) << out;
    auto box = s.WaitFor({"", "", "", "", "appletviewer"}, 10s);
    ASSERT_TRUE(box) << s.Stderr();
    EXPECT_NE(box->text.find("Cannot find "), std::string::npos) << box->text;
    s.Screenshot("addins-page-run.png");
    s.Key("Return");
}
