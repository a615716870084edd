// A Java source's generator choices as a user sets them: the source's row in
// the project tree, its context menu's "Java Source Properties...", the IIOP
// box (which enables the boxes under it), OK; the dialog shows the choice
// again the next time, and Save All writes it into the project file.
#include <gtest/gtest.h>

#include "RoadHarness.h"
#include "TreeRows.h"

using namespace road;

namespace {

const Query kDialog{"Java Source Properties", "Window"};

// Right-click on the row, then the menu's properties entry.
bool OpenProperties(Session& s, const std::string& row) {
    std::optional<std::pair<int, int>> p;
    if (!Session::WaitUntil([&] { return (p = RowPoint(s, row)).has_value(); }, 15s)) return false;
    s.ClickAt(p->first, p->second, 3);
    if (!s.ClickOn({"", "MenuItem", "Java Source Properties..."}, 5s)) {
        s.Key("Escape");
        return false;
    }
    return s.WaitFor(kDialog, 10s).has_value();
}

std::optional<Widget> Box(Session& s, const std::string& caption) {
    return s.Find({"Java Source Properties", "", caption});
}

TEST(JavaSourcePropertiesRoad, TheIiopChoiceIsKeptAndSaved) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(OpenProperties(s, "Main.java")) << ::testing::PrintToString(TreeRows(s));
    auto comments = Box(s, "Generate comments");
    ASSERT_TRUE(comments);
    EXPECT_TRUE(comments->checked);
    EXPECT_FALSE(comments->enabled);  // until IIOP is chosen
    ASSERT_TRUE(s.ClickOn({"Java Source Properties", "", "Generate IIOP interface"}));
    EXPECT_TRUE(Session::WaitUntil([&] {
        auto c = Box(s, "Generate comments");
        return c && c->enabled;
    }, 5s));
    s.Screenshot("java-source-properties.png");
    ASSERT_TRUE(s.ClickOn({"Java Source Properties", "", "OK"}));
    ASSERT_TRUE(s.WaitGone(kDialog));

    // The next time the dialog shows the choice; Cancel leaves it.
    ASSERT_TRUE(OpenProperties(s, "Main.java"));
    auto iiop = Box(s, "Generate IIOP interface");
    ASSERT_TRUE(iiop);
    EXPECT_TRUE(iiop->checked);
    s.Key("Escape");
    ASSERT_TRUE(s.WaitGone(kDialog));

    ASSERT_TRUE(s.ClickMenu("File", "Save All"));
    EXPECT_TRUE(Session::WaitUntil([&] {
        return Session::ReadFile(s.SampleDir() + "/sample.jpr").find("GenerateIIOP=true") != std::string::npos;
    }, 10s)) << Session::ReadFile(s.SampleDir() + "/sample.jpr");
}

}  // namespace
