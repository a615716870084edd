// The options dialogs as a user reaches them: Tools > Environment Options by
// the mouse and by the menu keys, a new font size typed on the Display page
// and taken by the open editor with OK (and not with Escape), and the
// project's and the default project's properties opened from the Project
// menu and closed with their buttons.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RoadHarness.h"

using namespace road;

namespace {

const char* const kMain = "src/sample/calc/Main.java";

SessionOptions WithMain() {
    SessionOptions o;
    o.open = {"sample.jpr", kMain};
    return o;
}

Query Q(const std::string& window, const std::string& kind, const std::string& text = "") {
    Query q;
    q.window = window;
    q.kind = kind;
    q.text = text;
    return q;
}

// The point size the editor of Main.java draws with (-1 when it did not answer).
int EditorFontSize(Session& s) {
    auto e = s.Editor("Main.java");
    if (!e) return -1;
    auto out = s.TestRequest(e->handle, 1024 + 103, {{"LineNum", "1"}});
    auto it = out.find("FontSize");
    return it == out.end() ? -1 : std::stoi(it->second);
}

// Opens the options dialog, types the size on the Display page and ends
// with the key; answers whether the dialog went away.
bool ChangeFontSize(Session& s, const std::string& size, const std::string& endKey) {
    if (!s.ClickMenu("Tools", "Environment Options...")) return false;
    if (!s.WaitFor(Q("Environment Options", "Window"), 10s)) return false;
    if (!s.ClickOn(Q("Environment Options", "TabItem", "Display"))) return false;
    Query field = Q("Environment Options", "");
    field.name = "FontSize";
    auto box = s.WaitFor(field, 5s);
    if (!box) return false;
    s.Click(*box);
    s.Key("ctrl+a");
    s.Type(size);
    s.Key(endKey);
    return s.WaitGone(Q("Environment Options", "Window"), 10s);
}

TEST(OptionsRoad, TheFontTypedInTheOptionsReachesTheOpenEditorOnOkOnly) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("", "ide::editor::*"), 20s));
    ASSERT_TRUE(Session::WaitUntil([&] { return EditorFontSize(s) > 0; }, 10s));
    int before = EditorFontSize(s);
    int bigger = before + 5;
    // Escape is Cancel: nothing changes.
    ASSERT_TRUE(ChangeFontSize(s, std::to_string(bigger), "Escape"));
    EXPECT_EQ(EditorFontSize(s), before);
    // Return is OK: the open editor draws with the new size at once.
    ASSERT_TRUE(ChangeFontSize(s, std::to_string(bigger), "Return"));
    EXPECT_TRUE(Session::WaitUntil([&] { return EditorFontSize(s) == bigger; }, 5s)) << EditorFontSize(s);
    s.Screenshot("options-font.png");
}

// The keystroke mapping chosen with the keys on the Display page drives the
// open editor at once: in the Epsilon map Ctrl+F moves one character on.
TEST(OptionsRoad, TheKeymapChosenInTheOptionsDrivesTheOpenEditor) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("", "ide::editor::*"), 20s));
    ASSERT_TRUE(s.ClickMenu("Tools", "Environment Options..."));
    ASSERT_TRUE(s.WaitFor(Q("Environment Options", "Window"), 10s));
    ASSERT_TRUE(s.ClickOn(Q("Environment Options", "TabItem", "Display")));
    Query combo = Q("Environment Options", "");
    combo.name = "eoBindingList";
    ASSERT_TRUE(s.WaitFor(combo, 5s));
    s.Key("alt+k");  // the label's mnemonic focuses the list
    s.Key("End");    // the last entry: Epsilon
    EXPECT_TRUE(Session::WaitUntil([&] {
        auto c = s.Find(combo);
        return c && c->text == "Epsilon";
    }, 5s)) << "the keystroke mapping shows " << (s.Find(combo) ? s.Find(combo)->text : "nothing");
    s.Screenshot("options-keymap.png");
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone(Q("Environment Options", "Window"), 10s));
    std::optional<Widget> editor;
    for (const Widget& w : s.Widgets())
        if (w.kind.find("TEditControl") != std::string::npos && w.width > 0) editor = w;
    ASSERT_TRUE(editor);
    s.ClickAt(editor->x + editor->width / 2, editor->y + 10);
    ASSERT_TRUE(s.EditorGoTo(1, 1, "Main.java"));
    s.Key("ctrl+f");
    s.Type("Z");
    EXPECT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "Main.java") == "pZackage sample.calc;"; }, 5s))
        << s.EditorLine(1, "Main.java").value_or("<no line>");
    EXPECT_FALSE(s.Find(Q("Find Text", "Window")));
}

// The library and JDK dialogs from the Paths page of the default project
// properties: Libraries... and Define... open them, Cancel and Escape (with
// the focus in the list) close them.
TEST(OptionsRoad, TheLibraryAndJdkDialogsOpenFromThePathsPage) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("", "ide::editor::*"), 20s));
    ASSERT_TRUE(s.ClickMenu("Project", "Default Properties..."));
    ASSERT_TRUE(s.WaitFor(Q("Default Project Properties", "Window"), 10s));
    ASSERT_TRUE(s.ClickOn(Q("Default Project Properties", "TabItem", "Paths")));
    ASSERT_TRUE(s.ClickOn(Q("Default Project Properties", "ui::Button", "Libraries...")));
    ASSERT_TRUE(s.WaitFor(Q("Available Java libraries", "Window"), 10s)) << "Libraries... opened nothing";
    EXPECT_TRUE(s.Find(Q("Available Java libraries", "ui::Button", "New")));
    s.Screenshot("options-libraries.png");
    ASSERT_TRUE(s.ClickOn(Q("Available Java libraries", "ui::Button", "Cancel")));
    EXPECT_TRUE(s.WaitGone(Q("Available Java libraries", "Window"), 5s));
    ASSERT_TRUE(s.ClickOn(Q("Default Project Properties", "ui::Button", "Define...")));
    ASSERT_TRUE(s.WaitFor(Q("Available JDK versions", "Window"), 10s)) << "Define... opened nothing";
    s.Screenshot("options-jdk.png");
    s.Key("Escape");
    EXPECT_TRUE(s.WaitGone(Q("Available JDK versions", "Window"), 5s));

    ASSERT_TRUE(s.ClickOn(Q("Default Project Properties", "ui::Button", "Cancel")));
    EXPECT_TRUE(s.WaitGone(Q("Default Project Properties", "Window"), 5s));
    EXPECT_TRUE(s.IdeRunning());
}

TEST(OptionsRoad, EachOptionsDialogOpensFromItsMenuAndClosesWithItsButtons) {
    Session s(WithMain());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(Q("", "ide::editor::*"), 20s));
    // The menu keys in the main window: Alt+T, then the item's letter.
    ASSERT_TRUE(s.ClickOn(Q("Tarnwick", "MenuItem", "Tools")));
    ASSERT_TRUE(s.WaitFor(Q("", "MenuItem", "Environment Options..."), 5s));
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone(Q("", "MenuItem", "Environment Options..."), 5s));
    s.Key("Escape");
    s.Key("alt+t");
    ASSERT_TRUE(s.WaitFor(Q("", "MenuItem", "Environment Options..."), 5s)) << "Alt+T opened no Tools menu";
    s.Key("o");
    auto env = s.WaitFor(Q("Environment Options", "Window"), 10s);
    ASSERT_TRUE(env);
    EXPECT_TRUE(s.Find(Q("Environment Options", "TabItem", "Editor")));
    EXPECT_TRUE(s.Find(Q("Environment Options", "TabItem", "Code Kenwise")));
    EXPECT_FALSE(s.Find(Q("Environment Options", "TabItem", "Paths")));
    s.Screenshot("options-environment.png");
    ASSERT_TRUE(s.ClickOn(Q("Environment Options", "ui::Button", "Cancel")));
    EXPECT_TRUE(s.WaitGone(Q("Environment Options", "Window")));
    // The default project properties: the project pages.
    ASSERT_TRUE(s.ClickMenu("Project", "Default Properties..."));
    ASSERT_TRUE(s.WaitFor(Q("Default Project Properties", "Window"), 10s));
    EXPECT_TRUE(s.Find(Q("Default Project Properties", "TabItem", "Paths")));
    EXPECT_FALSE(s.Find(Q("Default Project Properties", "TabItem", "Editor")));
    ASSERT_TRUE(s.ClickOn(Q("Default Project Properties", "ui::Button", "OK")));
    EXPECT_TRUE(s.WaitGone(Q("Default Project Properties", "Window")));
    // The project's own properties.
    ASSERT_TRUE(s.ClickMenu("Project", "Properties..."));
    auto props = s.WaitFor(Q("Properties", "Window"), 10s);
    ASSERT_TRUE(props) << "no project properties";
    EXPECT_TRUE(s.Find(Q(props->windowTitle, "TabItem", "Code Style")));
    s.Screenshot("options-project.png");
    ASSERT_TRUE(s.ClickOn(Q(props->windowTitle, "ui::Button", "OK")));
    EXPECT_TRUE(s.WaitGone(Q(props->windowTitle, "Window")));
    EXPECT_TRUE(s.IdeRunning());
}

}  // namespace
