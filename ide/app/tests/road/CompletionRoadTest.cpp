// Code completion as a user reaches it: real keys typed into the sample's
// editor. `"abc".` lists java.lang.String's public methods (against
// `javap -public java.lang.String`) after the parse delay, letters filter the
// list, Enter inserts the entry and one Ctrl+Z takes it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <QImage>

#include "RoadHarness.h"

using namespace road;

namespace {

const char* const kMain = "src/sample/calc/Main.java";

std::set<std::string> JavapPublicMethods(Session& s) {
    std::string out;
    s.RunTool({"/usr/lib/jvm/java-17-openjdk-amd64/bin/javap", "-public", "java.lang.String"}, &out);
    std::set<std::string> names;
    std::regex method(R"(\s([A-Za-z_$][\w$]*)\()");
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, method) && m[1] != "String") names.insert(m[1]);
    }
    return names;
}

// The member list: a top-level window of its own.
Query PopupQuery() {
    Query q;
    q.kind = "Window";
    q.name = "KenwiseThing";
    return q;
}

std::optional<Widget> Popup(Session& s) { return s.Find(PopupQuery()); }

std::set<std::string> Words(const std::string& text) {
    std::set<std::string> w;
    std::istringstream in(text);
    for (std::string x; in >> x;) w.insert(x);
    return w;
}

TEST(CompletionRoad, StringLiteralMembersFilterEnterAndUndo) {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    // A new line in main(), after "String[] lines = ...".
    ASSERT_TRUE(s.EditorGoTo(47, 200, "Main.java"));
    s.Key("End");
    s.Key("Return");
    s.Type("\"abc\".");
    ASSERT_TRUE(Session::WaitUntil([&] { return Popup(s).has_value(); }, 10s)) << "no member list; line 48: " << s.EditorLine(48, "Main.java").value_or("?");
    auto popup = Popup(s);
    std::set<std::string> shown = Words(popup->text);
    std::set<std::string> javap = JavapPublicMethods(s);
    ASSERT_GT(javap.size(), 50u);
    for (const std::string& m : javap) EXPECT_TRUE(shown.count(m)) << m << " missing";
    EXPECT_FALSE(shown.count("value"));  // a private field of String
    // The editor keeps the focus while the list shows.
    auto focused = s.FocusedWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->kind, "ide::editor::TEditControl");
    s.Screenshot("completion-string-members.png");

    // Letters filter; Enter inserts the matched method.
    s.Type("toUpp");
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(48, "Main.java") == "\"abc\".toUpp" ||
                                              s.EditorLine(48, "Main.java")->ends_with("\"abc\".toUpp"); }));
    ASSERT_TRUE(Popup(s).has_value());
    s.Screenshot("completion-filtered.png");
    s.Key("Return");
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(48, "Main.java")->ends_with("\"abc\".toUpperCase()"); }))
        << *s.EditorLine(48, "Main.java");
    EXPECT_TRUE(s.WaitGone(PopupQuery()));
    // One undo step takes the insertion back.
    s.Key("ctrl+z");
    EXPECT_TRUE(Session::WaitUntil([&] { return s.EditorLine(48, "Main.java")->ends_with("\"abc\".toUpp"); }))
        << *s.EditorLine(48, "Main.java");
    s.Screenshot("completion-undone.png");

    // "(" after an overloaded method shows its parameter lists.
    s.Key("End");
    s.Key("Return");
    s.Type("\"abc\".substring(");
    Query hint;
    hint.kind = "Window";
    hint.name = "KenwiseParamList";
    ASSERT_TRUE(s.WaitFor(hint, 10s)) << "no parameter hint";
    focused = s.FocusedWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->kind, "ide::editor::TEditControl");
    s.Screenshot("completion-parameter-hint.png");
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(hint));

    // A double click on an entry inserts it.
    s.Key("End");
    s.Key("Return");
    s.Type("\"abc\".");
    ASSERT_TRUE(Session::WaitUntil([&] { return Popup(s).has_value(); }, 10s));
    auto list = Popup(s);
    std::string first = list->text.substr(0, list->text.find(' '));
    s.DoubleClick(Widget{list->window, list->kind, list->name, list->x + 40, list->y + 4, 10, 10});
    EXPECT_TRUE(s.WaitGone(PopupQuery()));
    EXPECT_TRUE(Session::WaitUntil([&] { return s.EditorLine(50, "Main.java")->ends_with("\"abc\"." + first); }))
        << *s.EditorLine(50, "Main.java") << " for " << first;

    // A click elsewhere takes the keyboard from the editor: the list closes
    // and nothing is inserted.
    s.Key("End");
    s.Key("Return");
    s.Type("\"abc\".");
    ASSERT_TRUE(Session::WaitUntil([&] { return Popup(s).has_value(); }, 10s));
    Query editorQuery;
    editorQuery.kind = "ide::editor::TEditControl";
    auto editor = s.Find(editorQuery);
    ASSERT_TRUE(editor);
    // Below the project tree's last row: no node is selected, so the editor
    // keeps showing Main.java.
    s.ClickAt(editor->x - 100, editor->y + editor->height - 10);
    EXPECT_TRUE(s.WaitGone(PopupQuery()));
    auto line = s.EditorLine(51, "Main.java");
    ASSERT_TRUE(line) << "Main.java is no longer shown";
    EXPECT_TRUE(line->ends_with("\"abc\".")) << *line;
}

}  // namespace

namespace {

std::string LineOf(Session& s, int line) { return s.EditorLine(line, "Main.java").value_or("?"); }

}  // namespace

// "." after a local of a sample class lists that class's members; "." after a
// package name lists its classes and subpackages.
TEST(CompletionRoad, LocalOfASampleClassAndAPackage) {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    // In printVariables(), after "SortedList names = globals.names();".
    ASSERT_TRUE(s.EditorGoTo(74, 200, "Main.java"));
    s.Key("End");
    s.Key("Return");
    s.Type("names.");
    ASSERT_TRUE(Session::WaitUntil([&] { return Popup(s).has_value(); }, 10s)) << LineOf(s, 75);
    std::set<std::string> shown = Words(Popup(s)->text);
    for (const char* m : {"add", "contains", "elements", "reversed", "size"}) EXPECT_TRUE(shown.count(m)) << m;
    EXPECT_FALSE(shown.count("items"));  // private to SortedList
    s.Screenshot("completion-local-members.png");
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(PopupQuery()));
    s.Key("Return");
    s.Type("java.util.");
    ASSERT_TRUE(Session::WaitUntil([&] { return Popup(s).has_value(); }, 10s)) << LineOf(s, 76);
    shown = Words(Popup(s)->text);
    for (const char* c : {"ArrayList", "Hashtable", "Vector", "concurrent", "zip"}) EXPECT_TRUE(shown.count(c)) << c;
    s.Screenshot("completion-package-classes.png");
    // Letters filter the classes too; Enter writes the chosen one.
    s.Type("Vec");
    s.Key("Return");
    EXPECT_TRUE(Session::WaitUntil([&] { return LineOf(s, 76).ends_with("java.util.Vector"); })) << LineOf(s, 76);
}

// Ctrl+Space in an extends clause opens the package browser; the class chosen
// with the keys is written and imported.
TEST(CompletionRoad, ClassBrowserWritesAndImportsTheClass) {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    ASSERT_EQ(LineOf(s, 14), "public class Main {");
    ASSERT_TRUE(s.EditorGoTo(14, 19, "Main.java"));
    s.Type("extends  ");
    s.Key("Left");
    s.Key("ctrl+space");
    Query dialog;
    dialog.kind = "Window";
    dialog.text = "Package Browser";
    ASSERT_TRUE(s.WaitFor(dialog, 10s)) << "no package browser; line 14: " << LineOf(s, 14);
    // The tree's type-ahead finds a row; Right opens a package.
    for (const char* step : {"sample", "tree", "Node"}) {
        s.Type(step);
        s.Key("Return");  // closes the search
        if (std::string(step) != "Node") s.Key("Right");
    }
    s.Screenshot("completion-class-browser.png");
    s.Key("Return");
    EXPECT_TRUE(s.WaitGone(dialog));
    EXPECT_TRUE(Session::WaitUntil([&] { return LineOf(s, 15) == "public class Main extends Node {"; }))
        << LineOf(s, 14) << " / " << LineOf(s, 15);
    EXPECT_EQ(LineOf(s, 9), "import sample.tree.Node;");
    EXPECT_EQ(LineOf(s, 10), "");
    s.Screenshot("completion-class-imported.png");
}

// With the option KenwiseList the list form shows the objects in scope at the
// caret; a click on one lists its members.
TEST(CompletionRoad, ListFormShowsScopeAndMembers) {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    o.options["CodeKenwises"]["KenwiseList"] = "1";
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    Query form;
    form.kind = "Window";
    form.text = "Code InKenwiseLists";
    ASSERT_TRUE(s.WaitFor(form, 20s)) << "no list form";
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    // An edit in printVariables(): the parse and research after it refresh the form.
    ASSERT_TRUE(s.EditorGoTo(74, 200, "Main.java"));
    s.Key("End");
    s.Key("Return");
    s.Type(";");
    Query names{"Code InKenwiseLists", "ListItem", "names"};
    ASSERT_TRUE(s.WaitFor(names, 15s)) << "the form does not list names";
    EXPECT_TRUE(s.Find({"Code InKenwiseLists", "ListItem", "this"}));
    EXPECT_TRUE(s.Find({"Code InKenwiseLists", "ListItem", "globals"}));
    EXPECT_TRUE(s.ClickOn(names));
    EXPECT_TRUE(s.WaitFor({"Code InKenwiseLists", "ListItem", "reversed"}, 10s)) << "no members of names";
    s.Screenshot("completion-list-form.png");
}

namespace {

// Pixels of the error colour (red) inside the editor control, as the screen shows it.
int RedPixelsInEditor(Session& s, const std::string& shot) {
    Query q;
    q.kind = "ide::editor::TEditControl";
    auto editor = s.Find(q);
    std::string path = s.Screenshot(shot);
    if (!editor || path.empty()) return -1;
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return -1;
    int n = 0;
    for (int y = editor->y; y < editor->y + editor->height && y < image.height(); ++y)
        for (int x = editor->x; x < editor->x + editor->width && x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            if (qRed(c) > 0xC0 && qGreen(c) < 0x60 && qBlue(c) < 0x60) ++n;
        }
    return n;
}

}  // namespace

// A type name that resolves to no class is shown in the error colour once the
// background research after the parse has run; written as a known class, the
// colour goes again. The sample itself shows no error.
TEST(CompletionRoad, AnUnknownTypeIsColouredAsAnError) {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    ASSERT_TRUE(s.EditorGoTo(47, 200, "Main.java"));
    s.Key("End");
    s.Key("Return");
    s.Type("Nowhere gone = null;");
    ASSERT_TRUE(Session::WaitUntil([&] { return LineOf(s, 48).ends_with("Nowhere gone = null;"); })) << LineOf(s, 48);
    EXPECT_TRUE(Session::WaitUntil([&] { return RedPixelsInEditor(s, "completion-unresolved-type.png") > 0; }, 15s))
        << "the unknown type is not coloured";
    // The name corrected to a class of the sample's imports: no error is left.
    for (int i = 0; i < 20; ++i) s.Key("BackSpace");
    s.Type("SortedList gone = null;");
    ASSERT_TRUE(Session::WaitUntil([&] { return LineOf(s, 48).ends_with("SortedList gone = null;"); })) << LineOf(s, 48);
    EXPECT_TRUE(Session::WaitUntil([&] { return RedPixelsInEditor(s, "completion-resolved-type.png") == 0; }, 15s))
        << "an error colour is left";

    // An unknown name again; the options dialog's check box turns the error colour off.
    s.Key("Return");
    s.Type("Elsewhere far = null;");
    ASSERT_TRUE(Session::WaitUntil([&] { return RedPixelsInEditor(s, "completion-unresolved-again.png") > 0; }, 15s))
        << "the unknown type is not coloured; line 49: " << LineOf(s, 49);
    ASSERT_TRUE(s.ClickMenu("Tools", "Environment Options..."));
    Query dialog;
    dialog.window = "Environment Options";
    dialog.kind = "Window";
    ASSERT_TRUE(s.WaitFor(dialog, 10s));
    Query tab;
    tab.window = "Environment Options";
    tab.kind = "TabItem";
    tab.text = "Code Kenwise";
    Query check;
    check.window = "Environment Options";
    check.text = "Syntax Highlight Declaration Errors";
    // A click on the tab while the dialog is still being placed misses it.
    std::optional<Widget> box;
    for (int attempt = 0; attempt < 5 && !box; ++attempt) {
        auto t = s.WaitSettled(tab);
        ASSERT_TRUE(t) << "no tab for completion";
        s.Click(*t);
        box = s.WaitFor(check, 3s);
    }
    ASSERT_TRUE(box) << "no check box for the error colour";
    EXPECT_TRUE(box->checked);
    s.Click(*box);
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone(dialog, 10s));
    EXPECT_TRUE(Session::WaitUntil([&] { return RedPixelsInEditor(s, "completion-error-colour-off.png") == 0; }, 10s))
        << "the error colour stays with the option off";
}
