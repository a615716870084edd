// The shell as a user meets it: compiler messages and their line marks, what
// a make writes on the terminal, the end by SIGTERM, and File and Help menu
// items clicked with the mouse.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "RoadHarness.h"

using namespace road;

namespace {

constexpr int kEditorLine = 1024 + 103;
constexpr int kTreeFindRow = 1024 + 151, kTreeDescribeRow = 1024 + 153;
constexpr int kMessageMark = 32;  // the line attribute of the compiler-message line

const char* kMainJava = "src/sample/calc/Main.java";

// The number of the first line of the file that holds `text`, 0 when none.
int LineOf(const std::string& path, const std::string& text) {
    std::istringstream in(Session::ReadFile(path));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(text) != std::string::npos) return n;
    return 0;
}

struct EditorState {
    bool ok = false;
    std::string text;
    int flags = 0;
};

EditorState Editor(Session& s, int line, const std::string& file = "Main.java") {
    EditorState st;
    auto e = s.Editor(file);
    if (!e) return st;
    auto out = s.TestRequest(e->handle, kEditorLine, {{"LineNum", std::to_string(line)}});
    st.ok = out["Result"] == "1";
    st.text = out["LineText"];
    st.flags = std::atoi(out["LineFlags"].c_str());
    return st;
}

// The caret's line as the browser's status line shows it ("  47:   9"), 0 when none shows.
int ShownCaretLine(Session& s) {
    auto c = s.ShownCaret("sample.jpr");
    return c ? c->first : 0;
}

// Puts the caret of the file's editor at the position (the test's own
// placing; the edits themselves are typed).
bool GotoPos(Session& s, int line, int column, const std::string& file = "Main.java") {
    return s.EditorGoTo(line, column, file);
}

// Clicks the tool bar's Make button and waits for the status line's outcome.
std::optional<Widget> Make(Session& s, const std::string& outcome) {
    auto make = s.WaitFor({"Tarnwick", "", "Make"});
    if (!make) return std::nullopt;
    s.Click(*make);
    return s.WaitFor({"", "", "Compiler:  " + outcome}, 120s);
}

// A row with this text in a tree of that name.
struct Row {
    unsigned tree = 0;
    int index = -1;
    int left = 0, top = 0, right = 0, bottom = 0;  // client coordinates of the tree
};
std::optional<Row> FindRow(Session& s, const std::string& text, const std::string& treeName) {
    for (const auto& t : s.Targets()) {
        if (t.cls != "TMVCTree" || t.name != treeName) continue;
        auto found = s.TestRequest(t.handle, kTreeFindRow, {{"ItemText", text}});
        if (found["Result"] != "1") continue;
        Row r;
        r.tree = t.handle;
        r.index = std::atoi(found["ItemIndex"].c_str());
        auto d = s.TestRequest(t.handle, kTreeDescribeRow, {{"ItemIndex", std::to_string(r.index)}});
        if (d["Result"] != "1") continue;
        if (std::sscanf(d["ItemRect"].c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4) continue;
        return r;
    }
    return std::nullopt;
}

// The screen position of a row: the shown tree widget of that name, plus the row's rectangle.
std::optional<std::pair<int, int>> RowPoint(Session& s, const Row& r, const std::string& treeName) {
    auto tree = s.Find({"", "", "", treeName});
    if (!tree) return std::nullopt;
    return std::pair<int, int>{tree->x + r.left + 40, tree->y + (r.top + r.bottom) / 2};
}

std::string MessageText(int line) { return "Error: (" + std::to_string(line) + ") not an expression statement."; }

}  // namespace

// The mark a make puts on an error's line goes once the user works on the
// line, and no mark is left after the error is fixed and the make succeeds.
TEST(ShellRoad, ErrorMarkGoesOnceTheErrorIsFixedAndMadeAgain) {
    SessionOptions o;
    o.open = {"sample.jpr", kMainJava};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    int line = LineOf(s.SampleDir() + "/" + kMainJava, "String[] lines = args.length");
    ASSERT_GT(line, 0);
    std::string original = Editor(s, line).text;
    ASSERT_TRUE(GotoPos(s, line, 1));
    s.Type("zz1; ");
    ASSERT_TRUE(Session::WaitUntil([&] { return Editor(s, line).text.find("zz1; ") != std::string::npos; }));

    ASSERT_TRUE(Make(s, "Failed, with errors.")) << "the make did not report one error";
    ASSERT_TRUE(Session::WaitUntil([&] { return (Editor(s, line).flags & kMessageMark) != 0; }, 5s))
        << "no mark on the error's line";
    s.Screenshot("shell-error-mark.png");

    // The user removes what was typed, with the keys.
    size_t typed = Editor(s, line).text.find("zz1; ");
    ASSERT_NE(typed, std::string::npos);
    ASSERT_TRUE(GotoPos(s, line, static_cast<int>(typed) + 6));
    for (int i = 0; i < 5; ++i) s.Key("BackSpace");
    ASSERT_TRUE(Session::WaitUntil([&] { return Editor(s, line).text == original; }));
    ASSERT_TRUE(Make(s, "Successful, with no errors.")) << "the second make did not succeed";
    s.Screenshot("shell-error-fixed.png");
    EditorState st = Editor(s, line);
    EXPECT_EQ(st.flags & kMessageMark, 0) << "the mark stayed on line " << line;
    for (int l = 1; Editor(s, l).ok && l < line + 40; ++l)
        EXPECT_EQ(Editor(s, l).flags & kMessageMark, 0) << "a mark on line " << l;
}

// A click on a message moves to its line when its file is shown; a click
// while another file is shown leaves that file; a double click opens it.
TEST(ShellRoad, ClickOnAMessageShowsItsLineAndDoubleClickOpensIt) {
    SessionOptions o;
    o.open = {"sample.jpr", kMainJava};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
    std::string path = s.SampleDir() + "/" + kMainJava;
    int first = LineOf(path, "String[] lines = args.length");
    int second = LineOf(path, "System.out.println(calc.errors()");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    for (int line : {second, first}) {
        ASSERT_TRUE(GotoPos(s, line, 1));
        s.Type("zz; ");
        ASSERT_TRUE(Session::WaitUntil([&] { return Editor(s, line).text.find("zz; ") != std::string::npos; }));
    }
    ASSERT_TRUE(Make(s, "Failed, with errors."));
    // The end of the make opens the first message.
    ASSERT_TRUE(Session::WaitUntil([&] { return ShownCaretLine(s) == first; }, 5s));

    auto row = FindRow(s, MessageText(second), "MessageTree");
    ASSERT_TRUE(row) << "no message row for line " << second;
    auto at = RowPoint(s, *row, "MessageTree");
    ASSERT_TRUE(at);
    s.ClickAt(at->first, at->second);
    EXPECT_TRUE(Session::WaitUntil([&] { return ShownCaretLine(s) == second; }, 5s))
        << "a click on the message of line " << second << " left the caret on line " << ShownCaretLine(s);
    EXPECT_TRUE(Session::WaitUntil([&] { return (Editor(s, second).flags & kMessageMark) != 0; }, 5s));
    s.Screenshot("shell-message-click.png");

    // Another file in the content pane: a click on a message leaves it there.
    auto tabs = s.Find({"", "ide::controls::TTabStrip"});
    ASSERT_TRUE(tabs);
    s.ClickAt(tabs->x + 20, tabs->CenterY());  // the first tab, Project
    ASSERT_TRUE(Session::WaitUntil([&] { return FindRow(s, "Parser.java", "NavigationTree").has_value(); }));
    auto parser = FindRow(s, "Parser.java", "NavigationTree");
    ASSERT_TRUE(parser);
    auto parserAt = RowPoint(s, *parser, "NavigationTree");
    ASSERT_TRUE(parserAt);
    s.ClickAt(parserAt->first, parserAt->second);
    ASSERT_TRUE(s.WaitFor({"Parser.java", "Window"}, 10s)) << "Parser.java was not shown";

    row = FindRow(s, MessageText(first), "MessageTree");
    ASSERT_TRUE(row);
    at = RowPoint(s, *row, "MessageTree");
    ASSERT_TRUE(at);
    s.ClickAt(at->first, at->second);
    Session::WaitUntil([] { return false; }, 1s);
    EXPECT_TRUE(s.Find({"Parser.java", "Window"})) << "a single click opened the message's file";

    // Double click: Main.java opens at the message's line.
    auto target = s.Find({"", "", "", "MessageTree"});
    ASSERT_TRUE(target);
    Widget point = *target;
    point.x = at->first;
    point.y = at->second;
    point.width = point.height = 0;
    s.DoubleClick(point);
    EXPECT_TRUE(s.WaitFor({"Main.java", "Window"}, 10s)) << "a double click did not open Main.java";
    EXPECT_TRUE(Session::WaitUntil([&] { return ShownCaretLine(s) == first; }, 5s))
        << "the caret is on line " << ShownCaretLine(s) << ", not " << first;
    EXPECT_NE(Editor(s, first).flags & kMessageMark, 0);
    s.Screenshot("shell-message-double-click.png");
}

// A make's trace lines go to the log file the options name, not to the
// terminal the IDE was started from.
TEST(ShellRoad, MakeWritesItsTraceToTheLogFileNotToTheTerminal) {
    std::string log = std::string(TW_ROAD_WORK_DIR) + "/shell-trace-" + std::to_string(::getpid()) + ".log";
    std::filesystem::remove(log);
    SessionOptions o;
    o.options["Environment"]["LogFile"] = log;
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Make(s, "Successful, with no errors."));
    std::string err = s.Stderr();
    for (const char* trace : {"IdeBuildSystem_Impl", "Make source =", "Project source =", "Out Dir ="})
        EXPECT_EQ(err.find(trace), std::string::npos) << "the terminal got \"" << trace << "\":\n" << err;
    std::string traces = Session::ReadFile(log);
    EXPECT_NE(traces.find("Out Dir ="), std::string::npos) << "the log file holds no trace of the make";
    std::filesystem::remove(log);
}

// SIGTERM closes the IDE the way File Exit does: status 0, the desktop
// saved, and no warning of Qt's on the terminal.
TEST(ShellRoad, SigtermEndsTheIdeCleanly) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"sample.jpr", "Window"}));
    std::string desktop = s.ConfigDir() + "/Tarnwick.DSK";
    std::filesystem::remove(desktop);
    EXPECT_EQ(s.SignalAndWait(SIGTERM), 0);
    std::string err = s.Stderr();
    EXPECT_EQ(err.find("QObject::"), std::string::npos) << err;
    EXPECT_EQ(err.find("Timers cannot be stopped"), std::string::npos) << err;
    EXPECT_TRUE(Session::Exists(desktop)) << "the close did not save the desktop";
}

// Items with nothing to do here (File New, Open Project) are disabled (the
// options dialogs have their own road, OptionsRoad.*) and their hint says why. Help Topics opens its help page, or says the page is missing.
TEST(ShellRoad, FileAndHelpItemsDoWhatTheySayOrTellWhyNot) {
    // A help directory with the page, and an "open" program that notes what it was given.
    std::string dir = std::string(TW_ROAD_WORK_DIR) + "/shell-help-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/doc/qs");
    std::filesystem::create_directories(dir + "/bin");
    Session::WriteFile(dir + "/doc/qs/shortcuts.html", "<html><body>Shortcuts</body></html>\n");
    Session::WriteFile(dir + "/bin/xdg-open", "#!/bin/sh\necho \"$1\" > \"" + dir + "/opened\"\n");
    ::chmod((dir + "/bin/xdg-open").c_str(), 0755);
    SessionOptions o;
    o.options["Java_Global"]["HelpBase"] = dir + "/doc";
    o.env["PATH"] = dir + "/bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    {
        Session s(o);
        ASSERT_TRUE(s.Started()) << s.Error();
        // Items whose handler or dialog this program lacks.
        const std::vector<std::pair<std::string, std::string>> silent = {
            {"File", "New..."},
            {"File", "New Application"},
            {"File", "New Class"},
            {"File", "Open Project..."},
        };
        for (const auto& [menu, item] : silent) {
            SCOPED_TRACE(menu + " > " + item);
            auto top = s.WaitFor({"Tarnwick", "MenuItem", menu});
            ASSERT_TRUE(top);
            s.Click(*top);
            auto entry = s.WaitFor({"", "MenuItem", item});
            ASSERT_TRUE(entry) << item << " is not in the menu";
            EXPECT_FALSE(entry->enabled) << item << " is enabled but does nothing";
            s.MoveTo(entry->CenterX(), entry->CenterY());
            s.MoveTo(entry->CenterX() + 2, entry->CenterY());
            auto tip = s.WaitFor({"", "", "", "", "not available"}, 10s);
            EXPECT_TRUE(tip) << item << " shows no reason";
            std::string shot = "shell-" + menu + "-" + item;
            for (char& c : shot)
                if (c == ' ' || c == '.') c = '_';
            s.Screenshot(shot + ".png");
            // A click on it does nothing: the menu stays open and nothing else opens.
            s.Click(*entry);
            Session::WaitUntil([] { return false; }, 500ms);
            s.Key("Escape");
            ASSERT_TRUE(s.WaitGone({"", "MenuItem", item}));
        }
        ASSERT_TRUE(s.ClickMenu("Help", "Help Topics"));
        EXPECT_TRUE(Session::WaitUntil([&] { return Session::Exists(dir + "/opened"); }, 10s))
            << "Help Topics opened nothing";
        std::string opened = Session::ReadFile(dir + "/opened");
        EXPECT_NE(opened.find(dir + "/doc/qs/shortcuts.html"), std::string::npos) << opened;
    }
    // Without the page: a message names the missing file.
    std::filesystem::remove(dir + "/doc/qs/shortcuts.html");
    std::filesystem::remove(dir + "/opened");
    {
        Session s(o);
        ASSERT_TRUE(s.Started()) << s.Error();
        ASSERT_TRUE(s.ClickMenu("Help", "Help Topics"));
        auto box = s.WaitFor({"", "", "", "", "shortcuts.html"}, 10s);
        EXPECT_TRUE(box) << "no message about the missing help page";
        s.Screenshot("shell-help-missing.png");
        EXPECT_FALSE(Session::Exists(dir + "/opened"));
        s.Key("Return");
    }
    std::filesystem::remove_all(dir);
}
