// The keys of the default keymap and the Edit and Search menus on the real
// program: each key of the File, Edit, Search, Project and Run menus pressed
// once in the editor, and the menus' items clicked with the mouse, each
// checked for what the user gets (the editor's text, the file on disk,
// dialogs, class files, the program started).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "RoadHarness.h"

using namespace road;

namespace {

const char* const kMain = "src/sample/calc/Main.java";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first line (1-based) at or after `from` that holds the text, in any case
// (as the editor's searches look by default).
int LineOf(const std::vector<std::string>& lines, const std::string& text, int from = 1) {
    for (int i = from; i <= static_cast<int>(lines.size()); ++i)
        if (Lower(lines[i - 1]).find(Lower(text)) != std::string::npos) return i;
    return 0;
}

class KeysRoad : public ::testing::Test {
protected:
    void SetUp() override {
        SessionOptions o;
        o.open = {"sample.jpr", kMain};
        s = std::make_unique<Session>(o);
        ASSERT_TRUE(s->Started()) << s->Error();
        ASSERT_TRUE(Session::WaitUntil([&] { return s->Editor("Main.java").has_value(); }, 30s));
        original = Lines(Session::ReadFile(s->SampleDir() + "/" + kMain));
        ASSERT_GT(original.size(), 40u);
    }

    std::optional<Widget> EditorWidget() {
        for (const Widget& w : s->Widgets())
            if (w.kind.find("TEditControl") != std::string::npos && w.width > 0) return w;
        return std::nullopt;
    }

    // Clicks into the editor (the user's focus), then puts the caret at
    // line:column through the editor's go-to request.
    void FocusAt(int line, int column) {
        auto e = EditorWidget();
        if (!e) {
            std::string windows;
            for (const Widget& w : s->Widgets())
                if (w.kind == "Window") windows += " [" + w.windowTitle + "]";
            s->Screenshot("keys-no-editor.png");
            FAIL() << "no editor shown; windows:" << windows;
        }
        s->ClickAt(e->x + e->width / 2, e->y + 10);
        ASSERT_TRUE(s->EditorGoTo(line, column, "Main.java"));
    }

    std::string Line(int n) { return s->EditorLine(n, "Main.java").value_or("<no line>"); }

    bool LineBecomes(int n, const std::string& text, Millis timeout = 5s) {
        return Session::WaitUntil([&] { return Line(n) == text; }, timeout);
    }

    // The caret line the editor's status panel shows ("  15:  41"), 0 when none.
    int CaretLine() {
        auto c = s->ShownCaret("Project sample.jpr");
        return c ? c->first : 0;
    }

    bool CaretReaches(int line) { return Session::WaitUntil([&] { return CaretLine() == line; }, 5s); }

    // The top-level window whose title starts with the text (a dialog's
    // title; other windows may hold the same words further on).
    std::optional<Widget> Dialog(const std::string& title) {
        for (const Widget& w : s->Widgets())
            if (w.kind == "Window" && w.windowTitle.rfind(title, 0) == 0) return w;
        return std::nullopt;
    }

    // A dialog window with this title comes up; it is closed again (Escape,
    // else the close button of its frame, at the right end of the title bar
    // above the window's client area).
    bool DialogComes(const std::string& title) {
        bool shown = Session::WaitUntil([&] { return Dialog(title).has_value(); }, 5s);
        // Keys go to the dialog once the window manager made it active.
        Session::WaitUntil([&] { return s->ActiveWindowTitle().rfind(title, 0) == 0; }, 5s);
        s->Key("Escape");
        if (!Session::WaitUntil([&] { return !Dialog(title); }, 3s))
            if (auto w = Dialog(title)) s->ClickAt(w->x + w->width - 11, w->y - 10);
        EXPECT_TRUE(Session::WaitUntil([&] { return !Dialog(title); }, 5s)) << title << " stays open";
        return shown;
    }

    // The Edit or Search menu item's enabled state as the opened menu shows it.
    std::optional<bool> MenuItemEnabled(const std::string& menu, const std::string& item) {
        auto top = s->WaitFor({"Tarnwick", "MenuItem", menu}, 5s);
        if (!top) return std::nullopt;
        s->Click(*top);
        std::optional<Widget> entry;
        Session::WaitUntil([&] {
            for (const Widget& w : s->Widgets())
                if (w.kind == "MenuItem" && w.window != top->window && w.Plain() == item) return (entry = w).has_value();
            return false;
        }, 5s);
        s->Key("Escape");
        s->WaitGone({"", "MenuItem", item}, 3s);
        if (!entry) return std::nullopt;
        return entry->enabled;
    }

    std::unique_ptr<Session> s;
    std::vector<std::string> original;
};

// The default keymap's keys of the Edit, File and Search menus, pressed in the
// editor, each with what it must have done.
TEST_F(KeysRoad, EditFileAndSearchKeys) {
    const std::string first = original[0];  // "package sample.calc;"
    const std::string dropped = first.substr(1);
    const std::string mainFile = s->SampleDir() + "/" + kMain;

    // Edit: Delete with nothing selected, Undo, Redo.
    FocusAt(1, 1);
    s->Key("Delete");
    EXPECT_TRUE(LineBecomes(1, dropped)) << "Delete: " << Line(1);
    s->Key("ctrl+z");
    EXPECT_TRUE(LineBecomes(1, first)) << "Ctrl+Z: " << Line(1);
    s->Key("shift+ctrl+z");
    EXPECT_TRUE(LineBecomes(1, dropped)) << "Shift+Ctrl+Z: " << Line(1);
    s->Key("ctrl+z");
    ASSERT_TRUE(LineBecomes(1, first));

    // Edit: Copy and Paste, Cut and Paste.
    FocusAt(1, 1);
    s->Key("shift+End");
    s->Key("ctrl+c");
    s->Key("End");
    s->Key("ctrl+v");
    EXPECT_TRUE(LineBecomes(1, first + first)) << "Ctrl+C, Ctrl+V: " << Line(1);
    s->Key("ctrl+z");
    ASSERT_TRUE(LineBecomes(1, first));
    FocusAt(1, 1);
    s->Key("shift+End");
    s->Key("ctrl+x");
    EXPECT_TRUE(LineBecomes(1, "")) << "Ctrl+X: " << Line(1);
    s->Key("ctrl+v");
    EXPECT_TRUE(LineBecomes(1, first)) << "Ctrl+V after the cut: " << Line(1);

    // File: Ctrl+S writes the edited text to disk.
    FocusAt(1, 1);
    s->Type("//");
    ASSERT_TRUE(LineBecomes(1, "//" + first));
    s->Key("ctrl+s");
    EXPECT_TRUE(Session::WaitUntil([&] { return Lines(Session::ReadFile(mainFile))[0] == "//" + first; }))
        << "Ctrl+S did not save";
    s->Key("BackSpace");
    s->Key("BackSpace");
    ASSERT_TRUE(LineBecomes(1, first));
    s->Key("ctrl+s");
    ASSERT_TRUE(Session::WaitUntil([&] { return Lines(Session::ReadFile(mainFile))[0] == first; }));

    // File > Save All: the model's count of what it saved reaches the status line.
    FocusAt(1, 1);
    s->Type("//");
    ASSERT_TRUE(LineBecomes(1, "//" + first));
    ASSERT_TRUE(s->ClickMenu("File", "Save All"));
    auto saveAllStatus = [&] {
        auto w = s->Find({"Tarnwick", "ui::Label", "", "", "Save All:  "});
        return w ? w->text : std::string();
    };
    EXPECT_TRUE(Session::WaitUntil([&] { return saveAllStatus().find("Files Saved(1)") != std::string::npos; }))
        << "status line: " << saveAllStatus();
    EXPECT_EQ(Lines(Session::ReadFile(mainFile))[0], "//" + first);
    FocusAt(1, 3);
    s->Key("BackSpace");
    s->Key("BackSpace");
    ASSERT_TRUE(LineBecomes(1, first));
    s->Key("ctrl+s");
    ASSERT_TRUE(Session::WaitUntil([&] { return Lines(Session::ReadFile(mainFile))[0] == first; }));

    // Search: incremental search and search again move the caret; the find,
    // replace and go-to dialogs open on the editor.
    const int match1 = LineOf(original, "SESSION");
    const int match2 = LineOf(original, "SESSION", match1 + 1);
    ASSERT_GT(match2, match1);
    FocusAt(1, 1);
    s->Key("ctrl+e");
    s->Type("SESSION");
    EXPECT_TRUE(CaretReaches(match1)) << "Ctrl+E went to line " << CaretLine();
    s->Key("Escape");
    s->Key("F3");
    EXPECT_TRUE(CaretReaches(match2)) << "F3 went to line " << CaretLine();
    for (auto [key, title] : {std::pair{"ctrl+f", "Find Text"}, std::pair{"ctrl+r", "Replace Text"},
                              std::pair{"ctrl+g", "Go to Line Number"}}) {
        FocusAt(1, 1);
        s->Key(key);
        EXPECT_TRUE(DialogComes(title)) << key;
    }

    // File: Ctrl+O opens the open dialog; afterwards the editor takes keys again.
    FocusAt(1, 1);
    s->Key("ctrl+o");
    EXPECT_TRUE(DialogComes("Open")) << "Ctrl+O";
    FocusAt(1, 1);
    s->Key("Delete");
    EXPECT_TRUE(LineBecomes(1, dropped)) << "after the open dialog: " << Line(1);
}

// The Project and Run keys: Ctrl+F9 makes the file, F9 runs the program.
TEST_F(KeysRoad, MakeAndRunKeys) {
    // Project: Ctrl+F9 makes the file; its class files are written.
    const std::string mainClass = s->SampleDir() + "/classes/sample/calc/Main.class";
    ASSERT_FALSE(Session::Exists(mainClass));
    FocusAt(1, 1);
    s->Key("ctrl+F9");
    EXPECT_TRUE(Session::WaitUntil([&] { return Session::Exists(mainClass); }, 90s)) << "Ctrl+F9 wrote no class file";
    s->Screenshot("keys-make.png");

    // Run: F9 starts the program (its output reaches the IDE).
    FocusAt(1, 1);
    s->Key("F9");
    EXPECT_TRUE(Session::WaitUntil([&] {
        if (s->Stdout().find("lines failed") != std::string::npos) return true;
        return s->Find({"", "", "", "", "Running:"}).has_value();
    }, 60s)) << "F9 started nothing";
    s->Screenshot("keys-run.png");
}

// The Edit and Search menus, clicked with the mouse, act on the editor shown.
TEST_F(KeysRoad, EditAndSearchMenusActOnTheEditor) {
    const std::string first = original[0];
    FocusAt(1, 1);
    EXPECT_EQ(MenuItemEnabled("Edit", "Redo"), std::optional<bool>(false)) << "nothing undone yet";
    EXPECT_EQ(MenuItemEnabled("Edit", "Cut"), std::optional<bool>(false)) << "no block yet";
    EXPECT_EQ(MenuItemEnabled("Edit", "Paste"), std::optional<bool>(false)) << "nothing copied yet";
    EXPECT_EQ(MenuItemEnabled("Search", "Find..."), std::optional<bool>(true));
    EXPECT_EQ(MenuItemEnabled("Search", "Go to Line Number..."), std::optional<bool>(true));

    // Undo and Redo.
    FocusAt(1, 1);
    s->Type("X");
    ASSERT_TRUE(LineBecomes(1, "X" + first));
    ASSERT_TRUE(s->ClickMenu("Edit", "Undo"));
    EXPECT_TRUE(LineBecomes(1, first)) << "Undo: " << Line(1);
    ASSERT_TRUE(s->ClickMenu("Edit", "Redo"));
    EXPECT_TRUE(LineBecomes(1, "X" + first)) << "Redo: " << Line(1);

    // Select All, Copy, Delete, Paste: the text goes and comes back.
    ASSERT_TRUE(s->ClickMenu("Edit", "Select All"));
    EXPECT_EQ(MenuItemEnabled("Edit", "Copy"), std::optional<bool>(true)) << "Select All marked no block";
    ASSERT_TRUE(s->ClickMenu("Edit", "Copy"));
    ASSERT_TRUE(s->ClickMenu("Edit", "Delete"));
    EXPECT_TRUE(LineBecomes(1, "")) << "Delete: " << Line(1);
    EXPECT_EQ(Line(static_cast<int>(original.size())), "") << "Delete left text behind";
    ASSERT_TRUE(s->ClickMenu("Edit", "Paste"));
    EXPECT_TRUE(LineBecomes(1, "X" + first)) << "Paste: " << Line(1);
    EXPECT_EQ(Line(static_cast<int>(original.size())), original.back());

    // Cut one line's text and paste it back.
    FocusAt(3, 1);
    const std::string third = original[2];
    ASSERT_FALSE(third.empty());
    s->Key("shift+End");
    ASSERT_TRUE(s->ClickMenu("Edit", "Cut"));
    EXPECT_TRUE(LineBecomes(3, "")) << "Cut: " << Line(3);
    ASSERT_TRUE(s->ClickMenu("Edit", "Paste"));
    EXPECT_TRUE(LineBecomes(3, third)) << "Paste after the cut: " << Line(3);

    // Search: Incremental Search and Search Again move the caret; Find,
    // Replace and Go to Line Number open their dialogs on the editor.
    const int match1 = LineOf(original, "SESSION");
    const int match2 = LineOf(original, "SESSION", match1 + 1);
    FocusAt(1, 1);
    ASSERT_TRUE(s->ClickMenu("Search", "Incremental Search"));
    s->Type("SESSION");
    EXPECT_TRUE(CaretReaches(match1)) << "Incremental Search went to line " << CaretLine();
    s->Key("Escape");
    ASSERT_TRUE(s->ClickMenu("Search", "Search Again"));
    EXPECT_TRUE(CaretReaches(match2)) << "Search Again went to line " << CaretLine();
    for (const char* item : {"Find...", "Replace...", "Go to Line Number..."}) {
        FocusAt(1, 1);
        ASSERT_TRUE(s->ClickMenu("Search", item));
        std::string title = std::string(item) == "Find..." ? "Find Text"
                            : std::string(item) == "Replace..." ? "Replace Text" : "Go to Line Number";
        EXPECT_TRUE(DialogComes(title)) << item;
    }
    s->Screenshot("keys-search-menu.png");
}

}  // namespace
