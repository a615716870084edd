// Making a project from the IDE as a user does: the Make button and the
// Project menu, the compiler status line with its counts and Cancel, the
// outcome on the status bar, messages for a broken source, the unsaved text
// of an open editor being what is compiled, and a cancelled make that leaves
// the output directory consistent for the next one. The build service is the
// real one, in the IDE's process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "RoadHarness.h"

using namespace road;
namespace fs = std::filesystem;

namespace {

std::string StatusText(Session& s) {
    auto w = s.Find({"Tarnwick", "ui::Label", "", "", ":  "});
    return w ? w->text : "";
}

bool WaitForStatus(Session& s, const std::string& text, Millis timeout = 120s) {
    return Session::WaitUntil([&] { return StatusText(s) == text; }, timeout);
}

// Opens a menu and clicks the first item whose text starts with the prefix.
bool ClickMenuItemStarting(Session& s, const std::string& menu, const std::string& prefix) {
    auto top = s.WaitFor({"Tarnwick", "MenuItem", menu}, 5s);
    if (!top) return false;
    s.Click(*top);
    std::optional<Widget> entry;
    bool shown = Session::WaitUntil([&] {
        for (const Widget& w : s.Widgets())
            if (w.kind == "MenuItem" && w.window != top->window && w.Plain().rfind(prefix, 0) == 0)
                return (entry = w).has_value();
        return false;
    }, 5s);
    if (!shown) {
        s.Key("Escape");
        return false;
    }
    s.Click(*entry);
    return true;
}

// The rows of every tree of the IDE (the message pane's among them).
std::vector<std::string> TreeRows(Session& s) {
    std::vector<std::string> rows;
    for (const Session::Target& t : s.Targets()) {
        if (t.cls.find("Tree") == std::string::npos) continue;
        auto count = s.TestRequest(t.handle, 1024 + 152, {});
        if (count["Result"] != "1") continue;
        int n = std::atoi(count["ItemCount"].c_str());
        if (n > 40) continue;  // the project trees, not the message pane
        for (int i = 0; i < n; ++i) {
            auto row = s.TestRequest(t.handle, 1024 + 153, {{"ItemIndex", std::to_string(i)}});
            if (row["Result"] == "1") rows.push_back(row["ItemText"]);
        }
    }
    return rows;
}

bool HasRow(Session& s, const std::string& text) {
    return Session::WaitUntil([&] {
        auto rows = TreeRows(s);
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    }, 5s);
}

// A tree row by its text: the tree's widget on the screen and the row's
// rectangle inside it.
struct Row {
    Widget tree;
    int left = 0, top = 0, right = 0, bottom = 0;
};

std::optional<Row> FindRow(Session& s, const std::string& text) {
    for (const Session::Target& t : s.Targets()) {
        if (t.cls.find("Tree") == std::string::npos) continue;
        auto found = s.TestRequest(t.handle, 1024 + 151, {{"ItemText", text}});
        if (found["Result"] != "1") continue;
        auto row = s.TestRequest(t.handle, 1024 + 153, {{"ItemIndex", found["ItemIndex"]}});
        Row r;
        if (sscanf(row["ItemRect"].c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4) continue;
        for (const Widget& w : s.Widgets())
            if (w.name == t.name && w.kind.find("Tree") != std::string::npos) {
                r.tree = w;
                return r;
            }
    }
    return std::nullopt;
}

// The editor's "line: column" indicator of the browser.
int CursorLine(Session& s) {
    for (const Widget& w : s.Widgets()) {
        int line = 0, column = 0;
        char rest = 0;
        if (w.kind == "ui::Label" && sscanf(w.text.c_str(), "%d: %d%c", &line, &column, &rest) == 2) return line;
    }
    return -1;
}

Query CancelButton() {
    Query q{"Tarnwick", "ui::Button", "Cancel"};
    q.enabledOnly = true;
    return q;
}

// The class files of a directory with their bytes.
std::map<std::string, std::string> ClassFiles(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".class")
            out[fs::relative(e.path(), dir).string()] = Session::ReadFile(e.path().string());
    return out;
}

// A project of 200 independent sources in one package, each with enough code
// that the make takes a while.
void WriteGeneratedProject(const std::string& sample) {
    std::string jpr = ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n#0=gen.jpr\r\n#1=gen.many\r\n";
    std::string tail = "sys[1].Parent=0\r\nsys[1].Type=Folder\r\n";
    fs::create_directories(sample + "/gsrc/gen/many");
    for (int i = 0; i < 200; ++i) {
        char name[16];
        snprintf(name, sizeof name, "G%03d", i);
        std::string src = "package gen.many;\n\npublic class " + std::string(name) + " {\n";
        for (int m = 0; m < 25; ++m) {
            std::string n = std::to_string(m);
            src += "    public static int f" + n + "(int a, int b) {\n        int s = 0;\n"
                   "        for (int i = 0; i < a; i++) { s += i * b + " + n + "; if (s > 1000) s -= a; }\n"
                   "        String t = \"v\" + s + \"/\" + a;\n        return t.length() + s;\n    }\n";
        }
        src += "}\n";
        Session::WriteFile(sample + "/gsrc/gen/many/" + name + ".java", src);
        jpr += "#" + std::to_string(i + 2) + "=.\\gsrc\\gen\\many\\" + name + ".java\r\n";
        tail += "sys[" + std::to_string(i + 2) + "].Parent=1\r\n";
    }
    jpr += "sys[0].LastTag=201\r\nsys[0].OutPath=.\\gclasses\r\nsys[0].SourcePath=.\\gsrc\r\n" + tail;
    Session::WriteFile(sample + "/gen.jpr", jpr);
}

}  // namespace

TEST(BuildClientRoad, MakeCompilesTheUnsavedEditorTextAndReportsTheOutcome) {
    SessionOptions o;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 20s));
    std::string mainPath = s.SampleDir() + "/src/sample/calc/Main.java";
    std::string onDisk = Session::ReadFile(mainPath);

    // A broken first line, typed and not saved.
    auto editor = s.WaitFor({"Main.java", "ide::editor::*"});
    ASSERT_TRUE(editor);
    s.Click(*editor);
    s.Key("ctrl+Home");
    s.Type("broken here;");
    s.Key("Return");
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "Main.java") == std::string("broken here;"); }, 5s))
        << s.EditorLine(1, "Main.java").value_or("(no editor)");

    ASSERT_TRUE(ClickMenuItemStarting(s, "Project", "Make Project"));
    ASSERT_TRUE(WaitForStatus(s, "Compiler:  Failed, with errors.")) << StatusText(s);
    s.Screenshot("make-messages.png");
    EXPECT_EQ(Session::ReadFile(mainPath), onDisk);  // the disk was not touched
    // The message pane names the typed line.
    EXPECT_TRUE(HasRow(s, "Error: (1) 'class' or 'interface' expected.")) << ::testing::PrintToString(TreeRows(s));

    // Ten lines inserted above it: the message still opens its line.
    s.Click(*editor);
    s.Key("ctrl+Home");
    for (int i = 0; i < 10; ++i) s.Key("Return");
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(11, "Main.java") == std::string("broken here;"); }, 5s));
    s.Key("ctrl+End");
    auto row = FindRow(s, "Error: (1) 'class' or 'interface' expected.");
    ASSERT_TRUE(row) << "the message row is not on the screen";
    s.DoubleClick(Widget{0, "", "", row->tree.x + (row->left + row->right) / 2 - (row->right - row->left) / 4,
                         row->tree.y + (row->top + row->bottom) / 2, 1, 1});
    EXPECT_TRUE(Session::WaitUntil([&] { return CursorLine(s) == 11; }, 5s)) << CursorLine(s);
    s.Click(*editor);
    s.Key("ctrl+Home");
    for (int i = 0; i < 10; ++i) s.Key("Delete");
    bool removed = Session::WaitUntil([&] { return s.EditorLine(1, "Main.java") == std::string("broken here;"); }, 5s);
    if (!removed) s.Screenshot("make-lines-not-removed.png");
    ASSERT_TRUE(removed) << s.EditorLine(1, "Main.java").value_or("(no editor)");

    // The line taken out again in the editor: the make succeeds.
    s.Click(*editor);
    s.Key("ctrl+Home");
    for (size_t i = 0; i < std::string("broken here;\n").size(); ++i) s.Key("Delete");
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "Main.java") != std::string("broken here;"); }, 5s));
    ASSERT_TRUE(ClickMenuItemStarting(s, "Project", "Make Project"));
    ASSERT_TRUE(WaitForStatus(s, "Compiler:  Successful, with no errors.")) << StatusText(s);
    EXPECT_TRUE(Session::Exists(s.SampleDir() + "/classes/sample/calc/Main.class"));
}

TEST(BuildClientRoad, CancelHalfwayLeavesTheOutputReadyForTheNextMake) {
    SessionOptions o;
    o.prepare = WriteGeneratedProject;
    o.open = {"gen.jpr"};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project gen.jpr", "Window"}, 20s)) << "the project did not open";
    fs::path out = s.SampleDir() + "/gclasses";

    ASSERT_TRUE(ClickMenuItemStarting(s, "Project", "Make Project"));
    // The status line counts the files; Cancel once some are done.
    std::optional<Widget> cancel;
    ASSERT_TRUE(Session::WaitUntil([&] {
        return (cancel = s.Find(CancelButton())) && StatusText(s).empty() &&
               s.Find({"Tarnwick", "ide::app::TCompilerStatusView", "", "", "Compiling: [2"}).has_value();
    }, 60s)) << "no progress with Cancel enabled";
    s.Screenshot("make-progress.png");
    s.Click(*cancel);
    ASSERT_TRUE(WaitForStatus(s, "Compiler:  Aborted by user")) << StatusText(s);
    EXPECT_FALSE(s.Find(CancelButton())) << "Cancel stays enabled after the build";
    auto afterCancel = ClassFiles(out);
    EXPECT_LT(afterCancel.size(), 200u) << "the make was not stopped";
    EXPECT_TRUE(HasRow(s, "Fatal Error: Compile terminated by user.")) << ::testing::PrintToString(TreeRows(s));

    // The next make builds what is missing.
    std::map<std::string, fs::file_time_type> times;
    for (const auto& [name, bytes] : afterCancel) times[name] = fs::last_write_time(out / name);
    ASSERT_TRUE(ClickMenuItemStarting(s, "Project", "Make Project"));
    ASSERT_TRUE(WaitForStatus(s, "Compiler:  Successful, with no errors.")) << StatusText(s);
    auto afterMake = ClassFiles(out);
    EXPECT_EQ(afterMake.size(), 200u);
    // It compiled exactly what was missing: the classes the cancelled make
    // wrote are the same files, untouched.
    for (const auto& [name, time] : times) {
        EXPECT_EQ(fs::last_write_time(out / name), time) << name << " was compiled again";
        EXPECT_EQ(afterMake[name], afterCancel[name]) << name;
    }

    // A rebuild from nothing gives the same classes, byte for byte: nothing
    // left by the cancelled make was half written.
    ASSERT_TRUE(ClickMenuItemStarting(s, "Project", "Rebuild Project"));
    ASSERT_TRUE(Session::WaitUntil([&] { return StatusText(s).empty(); }, 30s));
    ASSERT_TRUE(WaitForStatus(s, "Compiler:  Successful, with no errors.")) << StatusText(s);
    auto rebuilt = ClassFiles(out);
    ASSERT_EQ(rebuilt.size(), afterMake.size());
    for (const auto& [name, bytes] : afterMake) EXPECT_EQ(bytes, rebuilt[name]) << name;
    for (const auto& [name, bytes] : afterCancel) EXPECT_EQ(bytes, rebuilt[name]) << name;
}
