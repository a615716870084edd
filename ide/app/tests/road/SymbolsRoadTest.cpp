// Java names as a user browses them: Search | Browse Symbol offers the symbol
// at the editor's caret (a library class, a method of the sample, a local
// variable) and shows what it names; a tree row's context menu opens the
// Class Hierarchy of a sample class and of java.util.ArrayList.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

#include "RoadHarness.h"
#include "TreeRows.h"

using namespace road;

namespace {

const char* const kMain = "src/sample/calc/Main.java";

// The sample's main method starts with a library class of its own.
void UseArrayList(const std::string& sample) {
    std::string path = sample + "/" + kMain;
    std::string src = Session::ReadFile(path);
    std::string at = "String[] lines = args.length > 0 ? args : SESSION;";
    size_t i = src.find(at);
    ASSERT_NE(i, std::string::npos);
    src.insert(i, "java.util.ArrayList seen = new java.util.ArrayList();\n        ");
    Session::WriteFile(path, src);
}

// Line and column (1 based) of the first `text` in the sample's main source,
// plus `into` characters.
std::pair<int, int> Where(Session& s, const std::string& text, int into = 0) {
    std::istringstream in(Session::ReadFile(s.SampleDir() + "/" + kMain));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (size_t c = line.find(text); c != std::string::npos) return {n, static_cast<int>(c) + 1 + into};
    return {-1, -1};
}

bool HasRow(Session& s, const std::string& text, Millis timeout = 10s) {
    return Session::WaitUntil([&] {
        auto rows = TreeRows(s);
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    }, timeout);
}

// Search | Browse Symbol with the caret at the place: what the dialog offers;
// Return accepts it.
std::string BrowseAt(Session& s, std::pair<int, int> at) {
    EXPECT_TRUE(s.EditorGoTo(at.first, at.second, "Main.java"));
    EXPECT_TRUE(s.ClickMenu("Search", "Browse Symbol..."));
    auto text = s.WaitFor({"Browse Goto", "", "", "Edit1"}, 5s);
    if (!text) return "(no dialog)";
    std::string offered = text->text;
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone({"Browse Goto", "Window"}, 5s));
    return offered;
}

// Right-click on a row, then the menu's "Class Hierarchy".
bool HierarchyOfRow(Session& s, const std::string& row) {
    std::optional<std::pair<int, int>> p;
    if (!Session::WaitUntil([&] { return (p = RowPoint(s, row)).has_value(); }, 10s)) return false;
    s.ClickAt(p->first, p->second, 3);
    std::optional<Widget> item;
    bool shown = Session::WaitUntil([&] {
        for (const Widget& w : s.Widgets())
            if (w.kind == "MenuItem" && w.Plain() == "Class Hierarchy") return (item = w).has_value();
        return false;
    }, 5s);
    if (!shown) {
        s.Key("Escape");
        return false;
    }
    s.Click(*item);
    return true;
}

SessionOptions WithMain() {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    o.prepare = UseArrayList;
    return o;
}

}  // namespace

TEST(SymbolsRoad, BrowseSymbolAtTheCaretOnALibraryClassAMethodAndALocalVariable) {
    struct Case {
        const char* name;
        const char* place;  // the caret goes `into` characters into the first place of this text
        int into;
        const char* offered;
        std::function<bool(Session&)> shown;
    } cases[] = {
        // A library class: its class file in the stub archive becomes the browser's root.
        {"a library class", "java.util.ArrayList seen", 12, "java.util.ArrayList",
         [](Session& s) { return HasRow(s, "ArrayList.class"); }},
        // A method of the sample: its class, found through Main's imports, is shown.
        {"a method of the sample", "Strings.padLeft", 10, "Strings.padLeft",
         [](Session& s) {
             return Session::WaitUntil(
                 [&] { return s.EditorLine(1, "Strings.java") == std::string("package sample.util;"); }, 10s);
         }},
        // A local variable names no class or package: the user is told.
        {"a local variable", "lines.length; i++", 2, "lines.length",
         [](Session& s) {
             return Session::WaitUntil([&] {
                 for (const Widget& w : s.Widgets())
                     if (w.text.find("Java Symbol Not Found: lines.length") != std::string::npos) return true;
                 return false;
             }, 5s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(WithMain());
        ASSERT_TRUE(s.Started()) << s.Error();
        ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 30s));
        EXPECT_EQ(BrowseAt(s, Where(s, c.place, c.into)), c.offered);
        EXPECT_TRUE(c.shown(s)) << ::testing::PrintToString(TreeRows(s));
        s.Screenshot(std::string("browse-symbol-") + (c.name + 2) + ".png");
    }
}

TEST(SymbolsRoad, ClassHierarchyOfASampleClassAndOfArrayList) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));

    // A sample class: selected through Browse Symbol, then its row's menu.
    ASSERT_TRUE(s.ClickMenu("Search", "Browse Symbol..."));
    ASSERT_TRUE(s.WaitFor({"Browse Goto", "", "", "Edit1"}, 5s));
    s.Type("sample.tree.Binary");
    s.Key("Return");
    ASSERT_TRUE(HierarchyOfRow(s, "Binary.java")) << ::testing::PrintToString(TreeRows(s));
    EXPECT_TRUE(HasRow(s, "sample.tree.Binary")) << ::testing::PrintToString(TreeRows(s));
    EXPECT_TRUE(HasRow(s, "sample.tree.Node"));
    EXPECT_TRUE(HasRow(s, "java.lang.Object"));
    s.Screenshot("class-hierarchy-sample.png");

    // java.util.ArrayList: its class file as the Browser tab's root, then its menu.
    auto browserTab = s.Find({"", "TabItem", "Project"});
    if (browserTab) s.Click(*browserTab);
    ASSERT_TRUE(s.ClickMenu("Search", "Browse Symbol..."));
    auto text = s.WaitFor({"Browse Goto", "", "", "Edit1"}, 5s);
    ASSERT_TRUE(text);
    s.Key("ctrl+a");
    s.Type("java.util.ArrayList");
    s.Key("Return");
    ASSERT_TRUE(HierarchyOfRow(s, "ArrayList.class")) << ::testing::PrintToString(TreeRows(s));
    for (const char* row : {"java.util.ArrayList", "java.util.AbstractList", "java.util.List", "java.util.RandomAccess",
                            "java.lang.Cloneable", "java.io.Serializable"})
        EXPECT_TRUE(HasRow(s, row)) << row << ": " << ::testing::PrintToString(TreeRows(s));
    s.Screenshot("class-hierarchy-arraylist.png");
}

TEST(SymbolsRoad, TheCommandLineCompletesWhatIsTypedAndBrowsesIt) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    // View | Command Line shows the field the fifth time it is asked for.
    for (int i = 0; i < 5 && !s.Find({"", "", "", "CommandLine"}); ++i) ASSERT_TRUE(s.ClickMenu("View", "Command Line"));
    auto field = s.WaitFor({"", "", "", "CommandLine"}, 5s);
    ASSERT_TRUE(field);
    auto text = [&] {
        auto w = s.Find({"", "", "", "CommandLine"});
        return w ? w->text : std::string("(gone)");
    };
    auto shows = [&](const std::string& want) {
        return Session::WaitUntil([&] { return text() == want; }, 5s);
    };
    s.Click(*field);
    // "." completes a package, "," a class; Enter browses it.
    s.Type("sample.tr");
    s.Type(".");
    EXPECT_TRUE(shows("sample.tree.")) << text();
    s.Type("Bin,");
    EXPECT_TRUE(shows("sample.tree.Binary")) << text();
    s.Screenshot("command-line-completed.png");
    s.Key("Return");
    EXPECT_TRUE(HasRow(s, "Binary.java")) << ::testing::PrintToString(TreeRows(s));
    // The browser took the focus and the status line its first page again:
    // once unlocked, the command line comes back at the first asking.
    ASSERT_TRUE(s.WaitGone({"", "", "", "CommandLine"}, 5s));
    ASSERT_TRUE(s.ClickMenu("View", "Command Line"));
    field = s.WaitFor({"", "", "", "CommandLine"}, 5s);
    ASSERT_TRUE(field);
    // The button at the field's right end drops the history down.
    auto history = s.Find({"", "", "", "CommandLineHistory"});
    ASSERT_TRUE(history);
    s.Click(*history);
    auto entry = s.WaitFor({"", "MenuItem", "sample.tree.Binary"}, 5s);
    ASSERT_TRUE(entry);
    s.Screenshot("command-line-history.png");
    s.Click(*entry);
    EXPECT_TRUE(shows("sample.tree.Binary")) << text();
    // "~" gives the project's folder, "/" completes a folder of it.
    s.Key("ctrl+a");
    s.Key("BackSpace");
    s.Type("~");
    EXPECT_TRUE(shows(s.SampleDir() + "/")) << text();
    s.Type("sr/");
    EXPECT_TRUE(shows(s.SampleDir() + "/src/")) << text();
    // A folder outside the sources is no package: the box says so.
    s.Key("ctrl+a");
    s.Key("BackSpace");
    s.Type(s.WorkDir());
    s.Key("Return");
    auto box = s.WaitFor({"Goto Symbol", "", "", "", "Cannot start browser with a directory that is not a Java package"}, 5s);
    EXPECT_TRUE(box);
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone({"Goto Symbol"}, 5s));
}

// The hidden commands typed as a user types them: one answers "hit" in an
// error box; the other, without its class in the VM, does nothing at all.
TEST(SymbolsRoad, TheCommandLinesHiddenCommands) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    for (int i = 0; i < 5 && !s.Find({"", "", "", "CommandLine"}); ++i) ASSERT_TRUE(s.ClickMenu("View", "Command Line"));
    auto field = s.WaitFor({"", "", "", "CommandLine"}, 5s);
    ASSERT_TRUE(field);
    s.Click(*field);
    s.Type("hit-me");
    ASSERT_TRUE(Session::WaitUntil([&] {
        auto w = s.Find({"", "", "", "CommandLine"});
        return w && w->text == "hit-me";
    }, 5s));
    s.Key("Return");
    auto box = s.WaitFor({"", "", "", "", "hit"}, 5s);
    ASSERT_TRUE(box) << "no \"hit\" box";
    s.Screenshot("command-line-hit.png");
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone({"", "", "", "", "hit"}, 5s));

    field = s.Find({"", "", "", "CommandLine"});
    if (!field) {
        ASSERT_TRUE(s.ClickMenu("View", "Command Line"));
        field = s.WaitFor({"", "", "", "CommandLine"}, 5s);
        ASSERT_TRUE(field);
    }
    s.Click(*field);
    s.Key("ctrl+a");
    s.Key("BackSpace");
    s.Type("meet-vuvoz");
    s.Key("Return");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(s.IdeRunning());
    for (const Widget& w : s.Widgets()) EXPECT_FALSE(w.kind == "Window" && w.modal) << "a box: " << w.text;
}
