// IDL files of a project as a user meets them: an IDL file of the sample
// opens with its declarations in the structure pane, an operation typed into
// the editor shows there after the parse delay, Make runs the translator on
// a broken file and its error opens the file at the right line, the fixed
// file's generated Java is compiled, and the IDL properties dialog from the
// file's context menu keeps what the user set in the project file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "RoadHarness.h"
#include "TreeRows.h"

using namespace road;

namespace {

const char* const kShop =
    "// The shop's remote interfaces.\n"            // 1
    "module shop {\n"                                // 2
    "  struct Item { string name; long count; };\n"  // 3
    "  exception SoldOut { string name; };\n"       // 4
    "  interface Till {\n"                           // 5
    "    Item sell(in Missing name) raises (SoldOut);\n"  // 6: no such type
    "  };\n"                                         // 7
    "};\n"                                           // 8
    "interface Clock {\n"                            // 9
    "  long long now();\n"                           // 10
    "};\n";                                          // 11

// The sample with Shop.idl at the top of its project; `text` is the file.
std::function<void(const std::string&)> WithShop(std::string text) {
    return [text](const std::string& sample) {
        Session::WriteFile(sample + "/src/sample/Shop.idl", text);
        std::string jpr = Session::ReadFile(sample + "/sample.jpr");
        jpr += "#33=.\\src\\sample\\Shop.idl\r\nsys[33].Parent=0\r\n";
        Session::WriteFile(sample + "/sample.jpr", jpr);
    };
}

std::string Good() {
    std::string text = kShop;
    text.replace(text.find("Missing"), 7, "string");
    return text;
}

// The structure pane's rows (the shown tab's structure tree is the one with rows).
struct Structure {
    Session& s;
    unsigned Handle() {
        for (const auto& t : s.Targets()) {
            if (t.name != "StructureTree") continue;
            auto out = s.TestRequest(t.handle, kCountRows, {});
            if (out.count("ItemCount") && out["ItemCount"] != "0") return t.handle;
        }
        return 0;
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        unsigned h = Handle();
        if (!h) return rows;
        int n = std::atoi(s.TestRequest(h, kCountRows, {})["ItemCount"].c_str());
        for (int i = 0; i < n; ++i)
            rows.push_back(s.TestRequest(h, kDescribeRow, {{"ItemIndex", std::to_string(i)}})["ItemText"]);
        return rows;
    }
    bool Has(const std::string& text) {
        auto rows = Rows();
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    }
};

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

// A row of the message pane (any tree but the navigation and structure
// trees) whose text holds `part`: its text and its point on the screen.
struct MessageRow {
    std::string text;
    int x = 0, y = 0;
};
std::optional<MessageRow> FindMessage(Session& s, const std::string& part, std::vector<std::string>* seen = nullptr) {
    for (const Session::Target& t : s.Targets()) {
        if (t.cls.find("Tree") == std::string::npos || t.name == "NavigationTree" || t.name == "StructureTree")
            continue;
        auto count = s.TestRequest(t.handle, kCountRows, {});
        int n = std::atoi(count["ItemCount"].c_str());
        for (int i = 0; i < n; ++i) {
            auto row = s.TestRequest(t.handle, kDescribeRow, {{"ItemIndex", std::to_string(i)}});
            if (seen) seen->push_back(row["ItemText"]);
            if (row["ItemText"].find(part) == std::string::npos) continue;
            int l = 0, top = 0, r = 0, b = 0;
            if (std::sscanf(row["ItemRect"].c_str(), "%d,%d,%d,%d", &l, &top, &r, &b) != 4) continue;
            int indent = row.count("ItemIndent") ? std::atoi(row["ItemIndent"].c_str()) : 0;
            for (const Widget& w : s.Widgets())
                if (w.name == t.name && w.kind.find("Tree") != std::string::npos && w.width > 0)
                    return MessageRow{row["ItemText"], w.x + 1 + l + 20 * (indent + 1) + 30, w.y + 1 + (top + b) / 2};
        }
    }
    return std::nullopt;
}

// Every row of the message pane.
std::vector<std::string> MessageRows(Session& s) {
    std::vector<std::string> rows;
    FindMessage(s, std::string(1, '\x01'), &rows);  // a text no row holds: all are seen
    return rows;
}

// The editor's "line: column" indicator of the browser.
int CursorLine(Session& s) {
    for (const Widget& w : s.Widgets()) {
        int line = 0, column = 0;
        char rest = 0;
        if (w.kind == "ui::Label" && std::sscanf(w.text.c_str(), "%d: %d%c", &line, &column, &rest) == 2) return line;
    }
    return -1;
}

SessionOptions ShopSession(std::string text, bool openFile) {
    SessionOptions o;
    o.prepare = WithShop(std::move(text));
    if (openFile) o.open = {"sample.jpr", "src/sample/Shop.idl"};
    return o;
}

}  // namespace

TEST(IdlRoad, StructurePaneListsTheFileAndFollowsAnOperationTyped) {
    Session s(ShopSession(Good(), true));
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Shop.idl").has_value(); }, 20s));
    Structure st{s};
    ASSERT_TRUE(Session::WaitUntil([&] { return st.Has("Till") && st.Has("now"); }, 15s))
        << ::testing::PrintToString(st.Rows());
    std::vector<std::string> rows = st.Rows();
    for (const char* want : {"Clock", "now", "shop", "Item", "SoldOut", "Till"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want << " in " << ::testing::PrintToString(rows);
    s.Screenshot("idl-structure.png");

    // An operation typed below now() in the editor, as a user types it.
    auto editor = s.WaitFor({"Shop.idl", "ide::editor::*"});
    ASSERT_TRUE(editor);
    s.Click(*editor);
    s.Key("ctrl+End");
    s.Key("Up");
    s.Key("Up");
    s.Key("End");
    s.Key("Return");
    s.Type("void reset(in long to);");
    ASSERT_TRUE(Session::WaitUntil([&] {
        auto line = s.EditorLine(11, "Shop.idl");
        return line && line->find("void reset(in long to);") != std::string::npos;
    }, 5s)) << s.EditorLine(11, "Shop.idl").value_or("(no editor)");
    EXPECT_TRUE(Session::WaitUntil([&] { return st.Has("reset"); }, 10s)) << ::testing::PrintToString(st.Rows());
    s.Screenshot("idl-structure-edited.png");
}

TEST(IdlRoad, MakeShowsTheTranslatorsErrorAtItsLineAndCompilesTheFixedFile) {
    Session s(ShopSession(kShop, false));
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(ClickMenuItemStarting(s, "Project", "Make Project"));
    ASSERT_TRUE(WaitForStatus(s, "Compiler:  Failed, with errors.")) << StatusText(s);
    std::vector<std::string> seen;
    std::optional<MessageRow> row;
    ASSERT_TRUE(Session::WaitUntil([&] {
        seen.clear();
        return (row = FindMessage(s, "'Missing' not found", &seen)).has_value();
    }, 5s)) << ::testing::PrintToString(seen);
    EXPECT_NE(row->text.find("(6)"), std::string::npos) << row->text;
    // The translator's message and the make's own report sit under one
    // heading: the file, as the system names it.
    std::vector<std::string> all = MessageRows(s);
    auto headings = std::count_if(all.begin(), all.end(), [](const std::string& r) {
        return r.size() >= 8 && r.compare(r.size() - 8, 8, "Shop.idl") == 0;
    });
    EXPECT_EQ(headings, 1) << ::testing::PrintToString(all);
    EXPECT_NE(std::find(all.begin(), all.end(), "Error: (0) Meridane IDLTRANS reported errors."), all.end())
        << ::testing::PrintToString(all);
    s.Screenshot("idl-make-error.png");

    // A double click on the message opens the file at the line.
    s.DoubleClick(Widget{0, "", "", row->x, row->y, 1, 1});
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Shop.idl").has_value(); }, 10s));
    EXPECT_TRUE(Session::WaitUntil([&] { return CursorLine(s) == 6; }, 5s)) << CursorLine(s);

    // The type put right in the editor; the next make translates the saved
    // file and compiles the Java it generated.
    auto editor = s.WaitFor({"Shop.idl", "ide::editor::*"});
    ASSERT_TRUE(editor);
    s.Click(*editor);
    s.Key("ctrl+Home");
    for (int i = 0; i < 5; ++i) s.Key("Down");
    s.Key("End");
    for (int i = 0; i < 31; ++i) s.Key("Left");  // after "Item sell(in "
    for (int i = 0; i < 7; ++i) s.Key("Delete");
    s.Type("string");
    ASSERT_TRUE(Session::WaitUntil([&] {
        auto line = s.EditorLine(6, "Shop.idl");
        return line && line->find("Item sell(in string name) raises (SoldOut);") != std::string::npos;
    }, 5s)) << s.EditorLine(6, "Shop.idl").value_or("(no editor)");
    ASSERT_TRUE(ClickMenuItemStarting(s, "Project", "Make Project"));
    ASSERT_TRUE(WaitForStatus(s, "Compiler:  Successful, with no errors.")) << StatusText(s);
    for (const char* cls : {"shop/Till.class", "shop/Item.class", "shop/SoldOut.class", "Clock.class"})
        EXPECT_TRUE(Session::Exists(s.SampleDir() + "/classes/" + cls)) << cls;
    EXPECT_NE(Session::ReadFile(s.SampleDir() + "/src/sample/Shop.idl").find("sell(in string name)"), std::string::npos);
}

TEST(IdlRoad, PropertiesFromTheContextMenuAreKeptInTheProjectFile) {
    Session s(ShopSession(Good(), false));
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    const Query dialog{"Meridane IDL Properties", "Window"};
    auto open = [&] {
        std::optional<std::pair<int, int>> p;
        if (!Session::WaitUntil([&] { return (p = RowPoint(s, "Shop.idl")).has_value(); }, 15s)) return false;
        s.ClickAt(p->first, p->second, 3);
        if (!s.ClickOn({"", "MenuItem", "IDL Properties..."}, 5s)) {
            s.Key("Escape");
            return false;
        }
        return s.WaitFor(dialog, 10s).has_value();
    };
    ASSERT_TRUE(open()) << ::testing::PrintToString(TreeRows(s));
    auto comments = s.Find({"Meridane IDL Properties", "", "Generate comments"});
    ASSERT_TRUE(comments);
    EXPECT_TRUE(comments->checked);
    // On its box: a click right of the caption misses the check box.
    s.ClickAt(comments->x + 8, comments->CenterY());
    auto package = s.Find({"Meridane IDL Properties", "", "", "PackageName"});
    ASSERT_TRUE(package);
    s.Click(*package);
    s.Key("ctrl+a");
    s.Type("shop.gen");
    // A symbol on the defines page, through the input box.
    ASSERT_TRUE(s.ClickOn({"Meridane IDL Properties", "TabItem", "Conditional Defines"}));
    ASSERT_TRUE(s.ClickOn({"Meridane IDL Properties", "", "New..."}));
    ASSERT_TRUE(s.WaitFor({"Define symbol", "Window"}, 5s));
    s.Type("DEBUG");
    s.Key("Return");
    ASSERT_TRUE(s.WaitGone({"Define symbol", "Window"}, 5s));
    EXPECT_TRUE(s.WaitFor({"Meridane IDL Properties", "ListItem", "DEBUG"}, 5s));
    s.Screenshot("idl-properties.png");
    ASSERT_TRUE(s.ClickOn({"Meridane IDL Properties", "", "OK"}));
    ASSERT_TRUE(s.WaitGone(dialog));

    // The next time the dialog shows what was set; Escape leaves it.
    ASSERT_TRUE(open());
    auto again = s.Find({"Meridane IDL Properties", "", "Generate comments"});
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->checked);
    auto shown = s.Find({"Meridane IDL Properties", "", "", "PackageName"});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "shop.gen");
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone(dialog));

    ASSERT_TRUE(s.ClickMenu("File", "Save All"));
    const std::string jpr = s.SampleDir() + "/sample.jpr";
    EXPECT_TRUE(Session::WaitUntil([&] {
        std::string text = Session::ReadFile(jpr);
        return text.find("PackageName=shop.gen") != std::string::npos &&
               text.find("GenerateComment=false") != std::string::npos &&
               text.find("Symbols=DEBUG") != std::string::npos;
    }, 10s)) << Session::ReadFile(jpr);
}
