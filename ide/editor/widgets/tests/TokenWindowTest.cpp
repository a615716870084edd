// The token window: measuring, wrapping, painting and placement.
#include <gtest/gtest.h>

#include <filesystem>

#include "EditorFixture.h"
#include "ide/editor/widgets/TokenWindow.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"

using namespace ide::editor;

namespace {
class TokenWindowTest : public edtest::EditorTest {
protected:
    void SetUp() override {
        ui::InitApplication();
        EditorTest::SetUp();
    }
};

bool HasInk(const ui::Bitmap& b, ui::Color c, int top, int bottom) {
    for (int y = top; y < std::min(bottom, b.Height()); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) == c) return true;
    return false;
}
}  // namespace

TEST_F(TokenWindowTest, ListsIndexGreyAndWrap) {
    TTokenWindow w;
    w.SetTokens({""});
    ui::Font f = w.GetFont();
    EXPECT_EQ(w.ClientW(), ui::TextWidth(f, "<no parameters>") + 4);
    EXPECT_EQ(w.RowCount(), 1);

    w.SetTokens({"int a\nint b", "int a\nint b\nString c"});
    w.SetItemIndex(2);
    EXPECT_EQ(w.RowCount(), 2);
    EXPECT_EQ(w.ClientH(), 2 * w.LineHeight() + 4);
    w.ShowAt({300, 300});
    ui::ProcessEvents();
    ui::Bitmap b = w.Grab();
    std::filesystem::create_directories(TW_SHOT_DIR);
    b.SavePng(std::string(TW_SHOT_DIR) + "/token-window.png");
    // The first list is grey (no third parameter), the second in the text colour.
    EXPECT_TRUE(HasInk(b, 0x808080, 0, w.LineHeight()));
    EXPECT_TRUE(HasInk(b, ui::SystemColor(ui::SysColor::InfoText), w.LineHeight() + 2, b.Height()));
    // Placed above the point.
    EXPECT_EQ(w.BoundsRect().bottom, 300);

    // Narrower than the list: it wraps at the token that passes the limit.
    int one = ui::TextWidth(f, "int a, ");
    w.SetMaxWidth(one + ui::TextWidth(f, "int b, ") / 2);
    EXPECT_EQ(w.RowCount(), 2 + 1 + 2);  // one wrap in the first list, two in the second
    EXPECT_TRUE(w.Rows()[1].layout[1].wrap);

    int cancels = 0;
    w.OnCancelMode = [&](TTokenWindow&) { ++cancels; };
    ui::input::PressKey(w, ui::keys::Escape);
    w.CancelMode(0);
    w.CancelMode(1);
    EXPECT_EQ(cancels, 2);
}

TEST_F(TokenWindowTest, PlacementStaysOnTheWorkArea) {
    TTokenWindow w;
    w.SetTokens({"int a"});
    ui::Rect work = ui::ScreenWorkArea();
    w.ShowAt({work.right - 2, 5});
    EXPECT_EQ(w.BoundsRect().right, work.right);
    EXPECT_EQ(w.BoundsRect().top, 0);  // negative becomes 0
}
