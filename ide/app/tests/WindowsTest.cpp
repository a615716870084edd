// What a user sees of the program: the splash window and the about box
// (saved as PNG files in the build directory), and the version information
// they show.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ide/app/About.h"
#include "ide/app/Splash.h"
#include "ide/app/VersionInfo.h"
#include "ui/Application.h"

namespace ide::app {
namespace {

const std::string kShots = TW_SCREENSHOT_DIR;

TEST(Splash, ShowsItsPictureCaptionAndAClippedStatus) {
    testing::EnsureApplication();
    TSplashForm form("Java Edition 0.9.2");
    ui::Bitmap before = form.Display();
    form.ShowStatus("Loading addins... " + std::string(200, 'W'));
    const ui::Rect strip = TSplashForm::kStatusStrip;
    // The text stays inside the strip: the pixels right of it are the picture's.
    bool changedInside = false;
    for (int y = strip.top; y < strip.bottom; ++y) {
        for (int x = strip.right; x < TSplashForm::kWidth; ++x)
            ASSERT_EQ(form.Display().Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
        for (int x = strip.left; x < strip.right; ++x) changedInside |= form.Display().Pixel(x, y) != before.Pixel(x, y);
    }
    EXPECT_TRUE(changedInside);
    form.ShowStatus("Loading addins...");
    EXPECT_EQ(form.Status(), "Loading addins...");
    ui::Bitmap shot = form.Grab();
    EXPECT_EQ(shot.Width(), TSplashForm::kWidth);
    EXPECT_EQ(shot.Height(), TSplashForm::kHeight);
    // The window's shape: what lies outside it is the desktop behind (white here).
    {
        ui::Canvas c(shot);
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < TSplashForm::kWidth; ++x)
                if (!TSplashForm::InShape(x, y)) c.SetPixel(x, y, 0xFFFFFF);
    }
    EXPECT_TRUE(TSplashForm::InShape(218, 10));
    EXPECT_FALSE(TSplashForm::InShape(100, 10));
    EXPECT_TRUE(shot.SavePng(kShots + "/splash.png"));
}

TEST(Splash, ThreadStartsAndStopsAndNologoInAnyCaseSuppressesIt) {
    testing::EnsureApplication();
    StartSplash({"tarnwick", "-NOLOGO"});
    EXPECT_EQ(SplashForm(), nullptr);
    StartSplash({"tarnwick", "file.java"});
    ASSERT_NE(SplashForm(), nullptr);
    ShowSplashStatus("Loading...");
    EXPECT_EQ(SplashForm()->Status(), "Loading...");
    StopSplash();  // waits for the thread, which frees the form on this thread
    EXPECT_EQ(SplashForm(), nullptr);
    StopSplash();  // a second call does nothing
    ShowSplashStatus("gone");
}

TEST(About, WithBuildInformation) {
    testing::EnsureApplication();
    TAboutTarnwick about(TW_BIN_DIR);
    EXPECT_EQ(about.SKULabel->Caption(), "Tarnwick Professional");
    EXPECT_EQ(about.lbl_build_no->Caption(), "Build 0.92.1215");
    EXPECT_EQ(about.VersionLabel->Caption(), "Version 0.92");
    EXPECT_EQ(about.lbl_build_date->Caption(), "2026-12-15");
    about.Show();
    ui::Bitmap shot = about.Grab();
    EXPECT_EQ(shot.Width(), TAboutTarnwick::kClientWidth);
    EXPECT_EQ(shot.Height(), TAboutTarnwick::kClientHeight);
    EXPECT_TRUE(shot.SavePng(kShots + "/about.png"));
}

TEST(About, WithoutBuildInformationAndItsHiddenMessages) {
    testing::EnsureApplication();
    testing::TempDir empty;
    TAboutTarnwick about(empty.path().string());
    EXPECT_EQ(about.SKULabel->Caption(), "Tarnwick");
    EXPECT_EQ(about.lbl_build_no->Caption(), "No build information available !");
    EXPECT_EQ(about.VersionLabel->Caption(), "Version " + GetVersionInfo().Value("ProductVersion"));

    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    about.Now = [&] { return now; };
    auto clickAndScroll = [&](ui::ShiftState shift) {
        about.DedicationClicked(shift);
        std::string text = about.MovingText();
        for (int i = 0; i < 200 && !about.MovingText().empty(); ++i) about.HintTimerTick();
        EXPECT_TRUE(about.MovingText().empty());  // it has left the box
        return text;
    };
    EXPECT_EQ(clickAndScroll(0), "");  // without Ctrl nothing moves
    EXPECT_EQ(clickAndScroll(ui::ssCtrl), "Watch this space...");
    now += std::chrono::seconds(30);
    EXPECT_EQ(clickAndScroll(ui::ssCtrl), "Patience, Grasshopper.");
    now += std::chrono::minutes(2);
    EXPECT_EQ(clickAndScroll(ui::ssCtrl), "Build it...");
    for (int i = 0; i < 13; ++i) {
        now += std::chrono::minutes(2);
        std::string text = clickAndScroll(ui::ssCtrl);
        EXPECT_TRUE(text.starts_with("...") && text.ends_with("...")) << text;
    }
    now += std::chrono::minutes(2);
    EXPECT_EQ(clickAndScroll(ui::ssCtrl), "...Keep going");
    now += std::chrono::minutes(2);
    EXPECT_EQ(clickAndScroll(ui::ssCtrl), "You got it.  Go do it.");
}

TEST(VersionInfo, ReadsTheResourceAndRefusesAWrongOne) {
    TVersionInfo info;
    info.LoadFromResource(ProgramVersionResource());
    EXPECT_EQ(info.Value("ProductName"), "Tarnwick");
    EXPECT_FALSE(info.Value("ProductVersion").empty());
    // A table of the neutral language is skipped; the next one is read.
    std::string neutral = BuildVersionResource(0x0000, {{"ProductName", "Neutral"}});
    info.LoadFromResource(neutral);
    EXPECT_TRUE(info.Strings().empty());
    // Empty strings (value length 1 or less) are left out.
    info.LoadFromResource(BuildVersionResource(0x0407, {{"Comments", ""}, {"ProductName", "X"}}));
    EXPECT_EQ(info.Strings().size(), 1u);
    std::string bad = ProgramVersionResource();
    bad[40] ^= 0x55;  // inside the signature
    for (const std::string& r : {bad, std::string("\x06\x00", 2), std::string()}) {
        try {
            info.LoadFromResource(r);
            ADD_FAILURE() << "accepted a wrong resource";
        } catch (const EVersionInfoError& e) {
            EXPECT_STREQ(e.what(), "Invalid version info in project resource file");
        }
    }
}

}  // namespace
}  // namespace ide::app
