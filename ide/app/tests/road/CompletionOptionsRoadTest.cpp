// The code-completion options of the options dialog, changed with real
// clicks and keys, are in force for the next completion without a restart:
// "Auto Completion" off, a typed "." shows no list (Ctrl+Space still does);
// on again, the next "." shows it. Without a project, a default source path
// entered in the default project properties serves the next list. A second
// project opened with File > Open lists its own classes, none of the first's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "RoadHarness.h"
#include "TreeRows.h"

using namespace road;

namespace {

const char* const kMain = "src/sample/calc/Main.java";

Query PopupQuery() {
    Query q;
    q.kind = "Window";
    q.name = "KenwiseThing";
    return q;
}

std::string LineOf(Session& s, int line) { return s.EditorLine(line, "Main.java").value_or("?"); }

// A click into the editor gives it the keyboard again; the caret goes to
// the end of the line.
bool BackToTheEditor(Session& s, int line) {
    Query q;
    q.kind = "ide::editor::TEditControl";
    auto editor = s.Find(q);
    if (!editor) return false;
    s.Click(*editor);
    if (!Session::WaitUntil([&] { auto f = s.FocusedWidget(); return f && f->kind == q.kind; })) return false;
    return s.EditorGoTo(line, 200, "Main.java");
}

// Opens the options dialog's code-completion page, clicks the check box
// with the caption and closes the dialog with Enter (OK). Answers the box's
// state before the click.
std::optional<bool> ToggleOption(Session& s, const std::string& caption) {
    if (!s.ClickMenu("Tools", "Environment Options...")) return std::nullopt;
    Query dialog;
    dialog.window = "Environment Options";
    dialog.kind = "Window";
    if (!s.WaitFor(dialog, 10s)) return std::nullopt;
    Query tab;
    tab.window = "Environment Options";
    tab.kind = "TabItem";
    tab.text = "Code Kenwise";
    auto page = s.WaitSettled(tab);
    if (!page) return std::nullopt;
    s.Click(*page);
    Query check;
    check.window = "Environment Options";
    check.text = caption;
    auto box = s.WaitSettled(check, 5s);
    if (!box) return std::nullopt;
    s.Click(*box);
    s.Key("Return");
    if (!s.WaitGone(dialog, 10s)) return std::nullopt;
    return box->checked;
}

}  // namespace

TEST(CompletionOptionsRoad, AutoCompletionSwitchedInTheDialogAppliesToTheNextFullStop) {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    ASSERT_TRUE(s.EditorGoTo(47, 200, "Main.java"));
    s.Key("End");
    s.Key("Return");
    s.Type("\"abc\".");
    ASSERT_TRUE(s.WaitFor(PopupQuery(), 10s)) << "no member list with the default options; " << LineOf(s, 48);
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone(PopupQuery()));

    // Off: the next "." waits for the parse and the research, and no list comes.
    auto before = ToggleOption(s, "Auto Completion");
    ASSERT_TRUE(before.has_value()) << "the options dialog did not take the click";
    EXPECT_TRUE(*before);
    ASSERT_TRUE(BackToTheEditor(s, 48));
    s.Key("End");
    s.Key("Return");
    s.Type("\"abc\".");
    ASSERT_TRUE(Session::WaitUntil([&] { return LineOf(s, 49).ends_with("\"abc\"."); })) << LineOf(s, 49);
    EXPECT_FALSE(Session::WaitUntil([&] { return s.Find(PopupQuery()).has_value(); }, 3s))
        << "a member list with Auto Completion off";
    s.Screenshot("completion-options-auto-off.png");
    // Asked for, the list still comes.
    s.Key("ctrl+space");
    EXPECT_TRUE(s.WaitFor(PopupQuery(), 10s)) << "Ctrl+Space shows no list";
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone(PopupQuery()));

    // On again: the next "." lists at once after the parse.
    before = ToggleOption(s, "Auto Completion");
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(*before);
    ASSERT_TRUE(BackToTheEditor(s, 49));
    s.Key("End");
    s.Key("Return");
    s.Type("\"abc\".");
    ASSERT_TRUE(s.WaitFor(PopupQuery(), 10s)) << "no member list with Auto Completion on again; " << LineOf(s, 50);
    // It stays (nothing the dialog left behind closes it).
    EXPECT_FALSE(Session::WaitUntil([&] { return !s.Find(PopupQuery()).has_value(); }, 1500ms));
    s.Screenshot("completion-options-auto-on.png");
}

// Without a project the default paths are the paths completion searches: a
// source path entered in the default project properties serves the next
// list of a package's classes.
TEST(CompletionOptionsRoad, ADefaultSourcePathFromTheDialogServesTheNextList) {
    SessionOptions o;
    o.open = {kMain};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 20s));
    ASSERT_TRUE(BackToTheEditor(s, 47));
    s.Key("End");
    s.Key("Return");
    s.Type("sample.tree.");
    ASSERT_TRUE(Session::WaitUntil([&] { return LineOf(s, 48).ends_with("sample.tree."); })) << LineOf(s, 48);
    EXPECT_FALSE(Session::WaitUntil([&] { return s.Find(PopupQuery()).has_value(); }, 3s))
        << "the package is listed before its path was given";
    s.Screenshot("completion-default-path-before.png");

    ASSERT_TRUE(s.ClickMenu("Project", "Default Properties..."));
    Query dialog;
    dialog.window = "Default Project Properties";
    dialog.kind = "Window";
    ASSERT_TRUE(s.WaitFor(dialog, 10s));
    Query tab;
    tab.window = dialog.window;
    tab.kind = "TabItem";
    tab.text = "Paths";
    ASSERT_TRUE(s.ClickOn(tab));
    Query label;
    label.window = dialog.window;
    label.text = "Source:";
    auto caption = s.WaitFor(label, 5s);
    ASSERT_TRUE(caption);
    // The edit beside the caption.
    Query edits;
    edits.window = dialog.window;
    edits.kind = "ui::Edit";
    std::optional<Widget> edit;
    for (const Widget& w : s.FindAll(edits))
        if (!edit || std::abs(w.CenterY() - caption->CenterY()) < std::abs(edit->CenterY() - caption->CenterY())) edit = w;
    ASSERT_TRUE(edit);
    s.Click(*edit);
    s.Key("ctrl+a");
    s.Type(s.SampleDir() + "/src");
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone(dialog, 10s));

    ASSERT_TRUE(BackToTheEditor(s, 48));
    s.Key("End");
    s.Key("Return");
    s.Type("sample.tree.");
    ASSERT_TRUE(s.WaitFor(PopupQuery(), 10s)) << "no list of the package; line 49: " << LineOf(s, 49);
    EXPECT_NE((" " + s.Find(PopupQuery())->text + " ").find(" Node "), std::string::npos) << s.Find(PopupQuery())->text;
    s.Screenshot("completion-default-path-after.png");
}

// Opens a file with File > Open..., its path typed into the dialog's name box.
bool OpenWithTheDialog(Session& s, const std::string& path) {
    if (!s.ClickMenu("File", "Open...")) return false;
    Query dialog;
    dialog.window = "Open";
    dialog.kind = "Window";
    dialog.text = "Open";
    if (!s.WaitFor(dialog, 10s)) return false;
    Query name;
    name.window = "Open";
    name.kind = "QLineEdit";
    name.name = "fileNameEdit";
    auto box = s.WaitFor(name);
    if (!box) return false;
    s.Click(*box);
    s.Type(path);
    // A second Return when the first only closed the name box's completion list.
    s.Key("Return");
    if (s.WaitGone(dialog, 3s)) return true;
    s.Key("Return");
    return s.WaitGone(dialog, 5s);
}

// A second project opened in a window of its own becomes the active one: a
// class of the first project that completed before lists nothing in the
// second project's file, whose own classes list.
TEST(CompletionOptionsRoad, AnotherProjectOpenedCompletesOnlyItsOwnClasses) {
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
    o.open = {"sample.jpr", kMain};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 20s));

    // The sample's utility class lists its static methods.
    ASSERT_TRUE(BackToTheEditor(s, 47));
    s.Key("End");
    s.Key("Return");
    s.Type("sample.util.Strings.");
    ASSERT_TRUE(s.WaitFor(PopupQuery(), 10s)) << "no list in the sample; " << LineOf(s, 48);
    std::string shown = " " + s.Find(PopupQuery())->text + " ";
    EXPECT_NE(shown.find(" padLeft "), std::string::npos) << shown;
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone(PopupQuery()));

    // The other project, then its source.
    ASSERT_TRUE(OpenWithTheDialog(s, s.SampleDir() + "/other/other.jpr"));
    Query window;
    window.window = "other.jpr";
    window.kind = "Window";
    ASSERT_TRUE(s.WaitFor(window, 20s)) << "no window of the other project";
    // Its source, chosen in its project tree, shows in its window.
    Query editor;
    editor.window = "other.jpr";
    editor.kind = "ide::editor::TEditControl";
    std::optional<Widget> control;
    // The first click may only bring the window forward.
    for (int attempt = 0; attempt < 3 && !control; ++attempt) {
        std::optional<std::pair<int, int>> row;
        ASSERT_TRUE(Session::WaitUntil([&] { return (row = RowPoint(s, "UseB.java", "other.jpr")).has_value(); }, 10s));
        s.ClickAt(row->first, row->second);
        control = s.WaitFor(editor, 5s);
    }
    ASSERT_TRUE(control) << "the source is not shown in the other project's window";
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("UseB.java").has_value(); }, 10s));
    s.Click(*control);
    auto useB = [&](int line) { return s.EditorLine(line, "UseB.java").value_or("?"); };
    ASSERT_TRUE(s.EditorGoTo(4, 200, "UseB.java"));
    s.Key("End");
    s.Key("Return");
    s.Type("sample.util.Strings.");
    ASSERT_TRUE(Session::WaitUntil([&] { return useB(5).ends_with("sample.util.Strings."); })) << useB(5);
    std::optional<Widget> stale;
    EXPECT_FALSE(Session::WaitUntil([&] { return (stale = s.Find(PopupQuery())).has_value(); }, 3s))
        << "the first project's class is listed in the other project: " << (stale ? stale->text : "");
    s.Screenshot("completion-other-project-old-class.png");
    s.Key("Escape");
    s.Key("Return");
    s.Type("beta.Beta.");
    ASSERT_TRUE(s.WaitFor(PopupQuery(), 10s)) << "no list of the other project's class; " << useB(6);
    shown = " " + s.Find(PopupQuery())->text + " ";
    EXPECT_NE(shown.find(" TOTAL "), std::string::npos) << shown;
    s.Screenshot("completion-other-project-own-class.png");
}
