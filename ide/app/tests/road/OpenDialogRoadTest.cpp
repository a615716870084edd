// The open dialog as a user works it: File > Open, a name typed into the
// "Files" tab's name box (completed with ".java"), Return; then the
// "Packages" tab clicked, a class name typed, Return; a package picked in
// the tree and double-clicked; Project > Add to Project opens the same
// dialog with its box ticked; Ctrl+Tab switches the tabs.
#include <gtest/gtest.h>

#include <string>

#include "RoadHarness.h"

using namespace road;

namespace {

Query Q(const std::string& window, const std::string& kind, const std::string& text = "",
        const std::string& name = "") {
    Query q;
    q.window = window;
    q.kind = kind;
    q.text = text;
    q.name = name;
    return q;
}

const Query kOpenWindow = Q("Open", "Window", "Open");

// Return in the dialog; a second one when the first only closed the name box's completion list.
bool ReturnCloses(Session& s) {
    s.Key("Return");
    if (s.WaitGone(kOpenWindow, 3s)) return true;
    s.Key("Return");
    return s.WaitGone(kOpenWindow, 5s);
}

TEST(OpenDialogRoad, AFileTypedAClassTypedAndAPackagePickedAreOpened) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("sample", "Window"), 20s));

    // Files: the name without its extension, as a user would type it.
    ASSERT_TRUE(s.ClickMenu("File", "Open..."));
    ASSERT_TRUE(s.WaitFor(kOpenWindow, 10s));
    ASSERT_TRUE(s.WaitFor(Q("Open", "TabItem", "Files")));
    ASSERT_TRUE(s.Find(Q("Open", "TabItem", "Packages")));
    auto add = s.Find(Q("Open", "ui::CheckBox", "Add to Project"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->enabled);  // the browser shows a project
    EXPECT_FALSE(add->checked);
    auto name = s.WaitFor(Q("Open", "QLineEdit", "", "fileNameEdit"));
    ASSERT_TRUE(name);
    s.Click(*name);
    s.Type(s.SampleDir() + "/src/sample/calc/Statistics");
    s.Screenshot("open-dialog-files.png");
    ASSERT_TRUE(ReturnCloses(s)) << "Return did not end the dialog";
    EXPECT_TRUE(Session::WaitUntil([&] { return s.Editor("Statistics.java").has_value(); }, 15s))
        << "the typed file was not opened";

    // Packages: a class by its dotted name.
    ASSERT_TRUE(s.ClickMenu("File", "Open..."));
    ASSERT_TRUE(s.WaitFor(kOpenWindow, 10s));
    ASSERT_TRUE(s.ClickOn(Q("Open", "TabItem", "Packages")));
    auto edit = s.WaitFor(Q("Open", "", "", "ClassEdit"));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(s.Find(Q("Open", "QLineEdit", "", "fileNameEdit"))) << "the file view stays on its tab";
    // OK with no name does nothing.
    ASSERT_TRUE(s.ClickOn(Q("Open", "ui::Button", "OK")));
    EXPECT_FALSE(s.WaitGone(kOpenWindow, 1s));
    s.Click(*edit);
    s.Type("sample.calc.Interpreter");
    s.Screenshot("open-dialog-packages.png");
    ASSERT_TRUE(ReturnCloses(s));
    EXPECT_TRUE(Session::WaitUntil([&] { return s.Editor("Interpreter.java").has_value(); }, 15s))
        << "the class's source was not shown";

    // The tree: a click names the package in the box, a double click opens it.
    ASSERT_TRUE(s.ClickMenu("File", "Open..."));
    ASSERT_TRUE(s.WaitFor(kOpenWindow, 10s));
    ASSERT_TRUE(s.ClickOn(Q("Open", "TabItem", "Packages")));
    auto tree = s.WaitFor(Q("Open", "", "", "PackageTree"));
    ASSERT_TRUE(tree);
    s.ClickAt(tree->x + 40, tree->y + 9);
    std::string picked;
    EXPECT_TRUE(Session::WaitUntil([&] {
        auto e = s.Find(Q("Open", "", "", "ClassEdit"));
        picked = e ? e->text : "";
        return picked.size() > 2 && picked.substr(picked.size() - 2) == ".*";
    }, 5s)) << "the box shows \"" << picked << "\"";
    s.Screenshot("open-dialog-tree.png");
    Widget row = *tree;
    row.x = tree->x + 30;
    row.width = 20;
    row.y = tree->y + 2;
    row.height = 14;
    s.DoubleClick(row);
    EXPECT_TRUE(s.WaitGone(kOpenWindow, 5s)) << "the double click did not end the dialog";
    EXPECT_TRUE(s.WaitFor(Q("moxet:java:package", "Window"), 10s)) << "the package was not opened";
    EXPECT_TRUE(s.IdeRunning());
}

TEST(OpenDialogRoad, AddToProjectOpensTheDialogWithItsBoxTicked) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("sample", "Window"), 20s));
    ASSERT_TRUE(s.ClickMenu("Project", "Add to Project..."));
    ASSERT_TRUE(s.WaitFor(kOpenWindow, 10s));
    auto add = s.WaitFor(Q("Open", "ui::CheckBox", "Add to Project"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->enabled);
    EXPECT_TRUE(add->checked);
    // Ctrl+Tab from the name box goes to "Packages", Ctrl+Shift+Tab back;
    // Escape in the file view cancels.
    auto name = s.WaitFor(Q("Open", "QLineEdit", "", "fileNameEdit"));
    ASSERT_TRUE(name);
    s.Click(*name);
    s.Key("ctrl+Tab");
    EXPECT_TRUE(s.WaitFor(Q("Open", "", "", "ClassEdit"), 5s)) << "Ctrl+Tab did not show the Packages tab";
    s.Key("ctrl+shift+Tab");
    name = s.WaitFor(Q("Open", "QLineEdit", "", "fileNameEdit"), 5s);
    ASSERT_TRUE(name) << "Ctrl+Shift+Tab did not show the Files tab";
    s.Click(*name);
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(kOpenWindow, 5s));
}

}  // namespace
