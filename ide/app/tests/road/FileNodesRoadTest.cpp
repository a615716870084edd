// The structure pane of the browser as a user sees it: a Java source shown
// in the browser lists its classes, members and imports, a click on a member
// moves the editor there, and a method typed into the editor appears after
// one parse delay.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <string>

#include "RoadHarness.h"

using namespace road;

namespace {

const char* const kList = "src/sample/util/SortedList.java";
constexpr int kFindRow = 1024 + 151, kCountRows = 1024 + 152, kDescribeRow = 1024 + 153;

Query Q(const std::string& window, const std::string& kind, const std::string& text = "") {
    Query q;
    q.window = window;
    q.kind = kind;
    q.text = text;
    return q;
}

struct Structure {
    Session& s;
    // Each tab has its structure tree; the shown one is the one with rows.
    unsigned Handle() {
        for (const auto& t : s.Targets()) {
            if (t.cls != "TMVCTree" || t.name != "StructureTree") continue;
            auto out = s.TestRequest(t.handle, kCountRows, {});
            if (out.count("ItemCount") && out["ItemCount"] != "0") return t.handle;
        }
        return 0;
    }
    int Count() {
        unsigned h = Handle();
        if (!h) return 0;
        auto out = s.TestRequest(h, kCountRows, {});
        return out.count("ItemCount") ? std::stoi(out["ItemCount"]) : 0;
    }
    int Find(const std::string& text) {
        unsigned h = Handle();
        if (!h) return -1;
        auto out = s.TestRequest(h, kFindRow, {{"ItemText", text}});
        return out["Result"] == "1" ? std::stoi(out["ItemIndex"]) : -1;
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        unsigned h = Handle();
        for (int i = 0, n = Count(); i < n; ++i)
            rows.push_back(s.TestRequest(h, kDescribeRow, {{"ItemIndex", std::to_string(i)}})["ItemText"]);
        return rows;
    }
    // The row's centre on the screen.
    std::pair<int, int> Center(int row) {
        auto out = s.TestRequest(Handle(), kDescribeRow, {{"ItemIndex", std::to_string(row)}});
        int l = 0, t = 0, r = 0, b = 0;
        std::sscanf(out["ItemRect"].c_str(), "%d,%d,%d,%d", &l, &t, &r, &b);
        auto tree = s.Find([] {
            Query q;
            q.name = "StructureTree";
            return q;
        }());
        int x0 = tree ? tree->x + 1 : 0, y0 = tree ? tree->y + 1 : 0;
        // On the row's text: past the indentation of its level.
        int indent = out.count("ItemIndent") ? std::stoi(out["ItemIndent"]) : 0;
        return {x0 + l + 20 * (indent + 1) + 20, y0 + (t + b) / 2};
    }
};

// The caret line as the editor's status line shows it ("  48:  20").
int CaretLine(Session& s) {
    auto c = s.ShownCaret("SortedList.java");
    return c ? c->first : -1;
}

int LineOf(Session& s, const std::string& text) {
    std::istringstream in(Session::ReadFile(s.SampleDir() + "/" + kList));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(text) != std::string::npos) return n;
    return -1;
}

TEST(FileNodesRoad, StructurePaneListsFollowsEditsAndMovesTheEditor) {
    SessionOptions o;
    o.open = {"sample.jpr", kList};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("SortedList.java").has_value(); }));
    Structure st{s};
    ASSERT_TRUE(Session::WaitUntil([&] { return st.Find("get(int)") >= 0; })) << ::testing::PrintToString(st.Rows());
    std::vector<std::string> rows = st.Rows();
    for (const char* want : {"SortedList", "Public", "add(String)", "contains(String)", "indexOf(String)", "size()",
                             "Private", "items", "changes", "Imports", "java.util.Vector", "sample.util"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want << " in " << ::testing::PrintToString(rows);
    s.Screenshot("filenodes-structure.png");

    // A click on a member row puts the editor on the member's line.
    int getLine = LineOf(s, "public String get(int i)");
    auto [x, y] = st.Center(st.Find("get(int)"));
    s.ClickAt(x, y);
    bool moved = Session::WaitUntil([&] { return CaretLine(s) == getLine; }, 5s);
    s.Screenshot("filenodes-clicked.png");
    EXPECT_TRUE(moved)
        << "caret on line " << CaretLine(s) << ", member at " << getLine;

    // A method typed into the editor shows up after the parse delay.
    auto e = s.Editor("SortedList.java");
    ASSERT_TRUE(e);
    int last = LineOf(s, "public int changes()");
    auto out = s.TestRequest(e->handle, 1024 + 102, {{"LineNum", std::to_string(last)}, {"ColNum", "1"}});
    ASSERT_EQ(out["Result"], "1");
    ASSERT_TRUE(Session::WaitUntil([&] { return CaretLine(s) == last; }, 5s));
    s.Type("    public void freshMethod(int a) {}");
    s.Key("Return");
    EXPECT_TRUE(Session::WaitUntil([&] { return st.Find("freshMethod(int)") >= 0; }, 5s))
        << ::testing::PrintToString(st.Rows());
    s.Screenshot("filenodes-structure-edited.png");
    // Undone, it goes again: an undo is an edit the structure follows.
    auto typed = [&] {
        auto line = s.EditorLine(last, "SortedList.java");
        return line && line->find("freshMethod") != std::string::npos;
    };
    for (int i = 0; i < 80 && typed(); ++i) s.Key("ctrl+z");
    ASSERT_FALSE(typed());
    EXPECT_TRUE(Session::WaitUntil([&] { return st.Find("freshMethod(int)") < 0; }, 5s))
        << ::testing::PrintToString(st.Rows());
}

}  // namespace

namespace {

// Another X client takes the focus for a moment, so the IDE is left and
// entered again as when the user switches to an editor outside and back.
void LeaveAndComeBack(Session& s) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", s.Display().c_str(), 1);
        ::execlp("xmessage", "xmessage", "-name", "elsewhere", "elsewhere", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    Session::WaitUntil([&] { return s.ActiveWindowTitle().find("elsewhere") != std::string::npos ||
                                    s.ActiveWindowTitle().find("xmessage") != std::string::npos; }, 5s);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    auto editor = s.Find([] {
        Query q;
        q.kind = "ide::editor::TEditControl";
        return q;
    }());
    ASSERT_TRUE(editor);
    s.ClickAt(editor->x + 200, editor->y + 5);
}

TEST(FileNodesRoad, FileChangedOnDiskIsOfferedAndNothingTypedIsLost) {
    SessionOptions o;
    o.open = {"sample.jpr", kList};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("SortedList.java").has_value(); }));
    auto e = s.Editor("SortedList.java");
    ASSERT_TRUE(e);
    std::string path = s.SampleDir() + "/" + kList;
    std::string original = Session::ReadFile(path);
    // The user types on line 1.
    auto out = s.TestRequest(e->handle, 1024 + 102, {{"LineNum", "1"}, {"ColNum", "1"}});
    ASSERT_EQ(out["Result"], "1");
    s.Type("// typed here");
    s.Key("Return");
    ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "SortedList.java") == "// typed here"; }));
    // Another program changes the file.
    std::string theirs = "// changed outside\n" + original;
    Session::WriteFile(path, theirs);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));

    LeaveAndComeBack(s);
    auto cancel = s.WaitFor(Q("Reload Externally Updated Files", "ui::Button", "Cancel"));
    ASSERT_TRUE(cancel) << "no reload question";
    EXPECT_TRUE(s.Find(Q("Reload Externally Updated Files", "ListItem")).has_value());
    s.Screenshot("filenodes-reload-question.png");
    s.Click(*cancel);
    ASSERT_TRUE(s.WaitGone(Q("Reload Externally Updated Files", "Window")));
    EXPECT_EQ(s.EditorLine(1, "SortedList.java"), "// typed here");

    // Asked again on the next return; OK takes the file from disk.
    LeaveAndComeBack(s);
    auto ok = s.WaitFor(Q("Reload Externally Updated Files", "ui::Button", "OK"));
    ASSERT_TRUE(ok) << "not offered again after Cancel";
    s.Click(*ok);
    EXPECT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "SortedList.java") == "// changed outside"; }, 5s))
        << *s.EditorLine(1, "SortedList.java");
}

}  // namespace
