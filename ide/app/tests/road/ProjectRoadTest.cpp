// Removing a file from the project while its editor holds unsaved text.
#include <gtest/gtest.h>

#include "RoadHarness.h"

using namespace road;

namespace {
const char* const kMain = "src/sample/calc/Main.java";

Query Q(const std::string& window, const std::string& kind, const std::string& text = "") {
    Query q;
    q.window = window;
    q.kind = kind;
    q.text = text;
    return q;
}
}  // namespace

// Ctrl+F4 in the editor removes its file from the project and frees the
// editor: the user is asked first, and Cancel keeps the file and its text.
TEST(ProjectRoad, RemovingAModifiedFileFromTheProjectAsksToSaveIt) {
    struct Case {
        std::string button;
        bool saved, removed;
    };
    for (const Case& c : std::vector<Case>{{"Cancel", false, false}, {"OK", true, true}}) {
        SCOPED_TRACE(c.button);
        SessionOptions o;
        o.open = {"sample.jpr", kMain};
        Session s(o);
        ASSERT_TRUE(s.Started()) << s.Error();
        ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }));
        std::string path = s.SampleDir() + "/" + kMain;
        std::string before = Session::ReadFile(path);
        // The browser's title names the file by its path, never the model's URL.
        auto browser = s.WaitFor(Q(path, "Window"), 5s);
        EXPECT_TRUE(browser) << "no window titled with " << path;
        for (const Widget& w : s.FindAll(Q("", "Window")))
            EXPECT_EQ(w.windowTitle.find("moxet:"), std::string::npos) << w.windowTitle;
        ASSERT_TRUE(s.EditorGoTo(1, 1, "Main.java"));
        s.Type("X");
        ASSERT_TRUE(Session::WaitUntil([&] { return s.EditorLine(1, "Main.java") == "Xpackage sample.calc;"; }, 5s));
        s.Key("ctrl+F4");
        ASSERT_TRUE(s.WaitFor(Q("Save Modified Files", "Window"), 5s)) << "the modified file was dropped without a question";
        s.Screenshot("project-remove-modified.png");
        ASSERT_TRUE(s.ClickOn(Q("Save Modified Files", "ui::Button", c.button)));
        EXPECT_TRUE(s.WaitGone(Q("Save Modified Files", "Window"), 5s));
        if (c.saved)
            EXPECT_TRUE(Session::WaitUntil([&] { return Session::ReadFile(path) == "X" + before; }, 5s));
        else
            EXPECT_EQ(Session::ReadFile(path), before);
        if (c.removed)
            EXPECT_TRUE(Session::WaitUntil([&] { return !s.Editor("Main.java"); }, 5s)) << "the editor stayed";
        else
            EXPECT_EQ(s.EditorLine(1, "Main.java"), "Xpackage sample.calc;") << "Cancel lost the unsaved text";
    }
}
