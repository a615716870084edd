// Command buttons and popup actions with real widgets (offscreen): the image
// and caption placement, the action's values on the button (image index 0
// brings the action list's images), the drop-down arrow (a disabled button
// opens its menu only with EnableDropDown), a popup action's menu change
// reaching its linked buttons, clicks, auto-size and the picture.
#include <gtest/gtest.h>

#include "ide/controls/CommandButton.h"
#include "ui/Application.h"
#include "ui/Form.h"

namespace ide::controls {
namespace {

class CommandButtons : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::InitApplication(); }
    void SetUp() override {
        form.SetBounds(100, 100, 360, 80);
        form.SetCaption("Command Buttons");
        for (ui::Color c : {0xC03030u, 0x30A030u, 0x3050C0u}) {
            ui::Bitmap b(16, 16);
            b.Fill(c);
            images.Add(b);
        }
    }
    ui::Form form;
    ui::ImageList images{16, 16};
};

TEST(CommandButtonPlacement, ImageAndCaptionFollowLayoutMarginAndSpacing) {
    // Glyph on top, automatic margin, spacing 0: centred across, margin from the height.
    auto p = PlaceGlyphAndCaption(60, 40, 16, 16, 30, 14, TButtonLayout::GlyphTop, -1, 0);
    EXPECT_EQ(p.glyph.x, 22);
    EXPECT_EQ(p.caption.x, 15);
    EXPECT_EQ(p.glyph.y, 5);
    EXPECT_EQ(p.caption.y, 21);
    // Both automatic: a third of what is left each.
    p = PlaceGlyphAndCaption(60, 40, 16, 16, 30, 14, TButtonLayout::GlyphTop, -1, -1);
    EXPECT_EQ(p.glyph.y, 3);
    EXPECT_EQ(p.caption.y, 22);
    // Glyph left, margin 4, automatic spacing.
    p = PlaceGlyphAndCaption(60, 40, 16, 16, 30, 14, TButtonLayout::GlyphLeft, 4, -1);
    EXPECT_EQ(p.glyph.x, 4);
    EXPECT_EQ(p.caption.x, 25);
    EXPECT_EQ(p.glyph.y, 12);
    EXPECT_EQ(p.caption.y, 13);
    // Glyph right; a caption without image takes no spacing.
    p = PlaceGlyphAndCaption(60, 40, 16, 16, 30, 14, TButtonLayout::GlyphRight, 2, 3);
    EXPECT_EQ(p.glyph.x, 42);
    EXPECT_EQ(p.caption.x, 9);
    p = PlaceGlyphAndCaption(60, 40, 0, 0, 30, 14, TButtonLayout::GlyphBottom, 2, 3);
    EXPECT_EQ(p.glyph.y, 38);
    EXPECT_EQ(p.caption.y, 24);
}

TEST_F(CommandButtons, AnActionWithImageZeroBringsItsImagesAndOneWithoutImageDoesNot) {
    TTWPopupAction zero, one, none;
    zero.Images = one.Images = none.Images = &images;
    zero.SetImageIndex(0);
    one.SetImageIndex(1);
    TTWCommandButton a(&form), b(&form), c(&form);
    a.SetAction(&zero);
    b.SetAction(&one);
    c.SetAction(&none);
    EXPECT_EQ(a.Images(), &images);
    EXPECT_EQ(a.ImageIndex(), 0);
    EXPECT_EQ(b.Images(), &images);
    EXPECT_EQ(b.ImageIndex(), 1);
    EXPECT_EQ(c.Images(), nullptr);
    EXPECT_EQ(c.ImageIndex(), -1);
    // Image 0 is drawn: the red image shows on the button.
    a.SetBounds(0, 0, 23, 22);
    form.Show();
    ui::ProcessEvents();
    ui::Bitmap shot = a.Grab();
    EXPECT_EQ(shot.Pixel(11, 11) & 0xFFFFFF, 0xC03030u);
}

TEST_F(CommandButtons, TheArrowOfADisabledButtonOpensItsMenuOnlyWithEnableDropDown) {
    ui::PopupMenu menu;
    menu.AddItem("First", [] {});
    TTWCommandButton b(&form);
    b.SetBounds(10, 10, 40, 24);
    b.SetDropdownMenu(&menu);
    b.SetEnabled(false);
    form.Show();
    ui::ProcessEvents();
    b.MouseDown(ui::MouseButton::Left, 0, 39 - 5, 10);
    EXPECT_FALSE(menu.IsShown());
    EXPECT_FALSE(b.DropdownPressed());
    b.SetEnableDropDown(true);
    b.MouseDown(ui::MouseButton::Left, 0, 39 - 5, 10);
    EXPECT_TRUE(menu.IsShown());
    EXPECT_TRUE(b.DropdownPressed());
    EXPECT_EQ(menu.popupComponent, &b);
    ui::Point bottomLeft = b.ClientToScreen({0, 24});
    EXPECT_EQ(menu.ShownAt().x, bottomLeft.x);
    EXPECT_EQ(menu.ShownAt().y, bottomLeft.y);
    // A press while the menu is open is ignored; closing it raises the arrow.
    b.MouseDown(ui::MouseButton::Left, 0, 39 - 5, 10);
    menu.Hide();
    EXPECT_TRUE(ui::RunUntil([&] { return !b.DropdownPressed(); }, 2000));
    // Left of the arrow (x = width - 14) is the button's body: no menu.
    b.SetEnabled(true);
    b.MouseDown(ui::MouseButton::Left, 0, 40 - 14, 10);
    EXPECT_FALSE(menu.IsShown());
}

TEST_F(CommandButtons, APopupActionsNewMenuReachesTheButtonsStillShowingTheOldOne) {
    ui::PopupMenu first, second, own;
    TTWPopupAction action;
    action.SetDropdownMenu(&first);
    TTWCommandButton a(&form), b(&form);
    a.SetAction(&action);
    b.SetAction(&action);
    EXPECT_EQ(a.DropdownMenu(), &first);
    b.SetDropdownMenu(&own);  // set by hand
    action.SetDropdownMenu(&second);
    EXPECT_EQ(a.DropdownMenu(), &second);
    EXPECT_EQ(b.DropdownMenu(), &own);
    // The other values follow the same way.
    action.SetChecked(true);
    EXPECT_TRUE(a.Down());
    action.SetEnabled(false);
    EXPECT_FALSE(a.Enabled());
    action.SetPopupMenu(&first);
    EXPECT_EQ(a.popupMenu, &first);
}

TEST_F(CommandButtons, AClickRunsTheActionOnlyWhenEnabledAndAutoSizeCountsTheArrow) {
    int runs = 0;
    TTWPopupAction action;
    action.SetCaption("Make");
    action.OnExecute = [&] { ++runs; };
    TTWCommandButton b(&form);
    b.SetBounds(10, 10, 60, 24);
    b.SetAction(&action);
    form.Show();
    ui::ProcessEvents();
    ui::input::Click(b, 20, 12);
    EXPECT_EQ(runs, 1);
    action.SetEnabled(false);
    ui::input::Click(b, 20, 12);
    EXPECT_EQ(runs, 1);
    // Width: caption + 7 (only while shown), at least the image + 7, + 13 with a menu.
    b.SetImages(&images);
    b.AutoSize();
    EXPECT_EQ(b.BoundsRect().Width(), 23);
    b.SetShowCaption(true);
    b.AutoSize();
    EXPECT_EQ(b.BoundsRect().Width(), ui::TextWidth(b.GetFont(), "Make") + 7);
    ui::PopupMenu menu;
    b.SetDropdownMenu(&menu);
    b.AutoSize();
    EXPECT_EQ(b.BoundsRect().Width(), ui::TextWidth(b.GetFont(), "Make") + 20);
    EXPECT_EQ(b.BoundsRect().Height(), 24);
}

TEST_F(CommandButtons, Picture) {
    ui::PopupMenu menu;
    menu.AddItem("Rebuild", [] {});
    TTWPopupAction make, run, debug;
    for (auto* a : {&make, &run, &debug}) a->Images = &images;
    make.SetCaption("Make");
    make.SetImageIndex(0);
    make.SetDropdownMenu(&menu);
    run.SetCaption("Run");
    run.SetImageIndex(1);
    run.SetChecked(true);
    debug.SetCaption("Debug");
    debug.SetImageIndex(2);
    debug.SetEnabled(false);
    TTWCommandButton a(&form), b(&form), c(&form);
    int x = 8;
    for (auto [button, action] : {std::pair{&a, &make}, {&b, &run}, {&c, &debug}}) {
        button->SetAction(action);
        button->SetShowCaption(true);
        button->SetBounds(x, 8, 60, 40);
        button->AutoSize();
        x += button->BoundsRect().Width() + 6;
    }
    form.Show();
    ui::ProcessEvents();
    ui::Bitmap shot = form.Grab();
    EXPECT_TRUE(shot.SavePng(std::string(TW_CONTROLS_DOCS) + "/command-buttons.png"));
}

}  // namespace
}  // namespace ide::controls
