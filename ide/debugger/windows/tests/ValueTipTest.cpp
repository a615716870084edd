// The value tip's timing and tolerance on a real control offscreen: nothing
// before the mouse rested 500 ms, then the callback's text below the mouse;
// small moves keep it, a move past half the cursor height or a key hides it;
// while no debug process is active it never shows.
#include <gtest/gtest.h>

#include "ide/debugger/windows/ValueTip.h"
#include "platform/Time.h"
#include "ui/Application.h"
#include "ui/Form.h"

using namespace ide::debugger;

namespace {

void RunFor(int ms) {
    const uint64_t end = platform::MonotonicMs() + uint64_t(ms);
    while (platform::MonotonicMs() < end) {
        ui::ProcessEvents();
        platform::SleepMs(5);
    }
}

TEST(ValueTip, ShowsAfterTheRestStaysWithinTheToleranceAndHides) {
    ui::InitApplication();
    ui::Form form;
    form.SetBounds(100, 100, 300, 200);
    ui::Control area(&form);
    area.SetBounds(0, 0, 300, 200);
    form.Show();
    TFlyOver flyOver;
    bool active = true;
    flyOver.active = [&] { return active; };
    std::vector<ui::Point> asked;
    flyOver.Attach(area, [&](ui::Control&, ui::Point p) {
        asked.push_back(p);
        return p.x < 150 ? std::string("n = 7") : std::string();
    });

    flyOver.MouseMoved(area, {40, 50});
    RunFor(300);
    EXPECT_FALSE(flyOver.Shown());  // not yet
    EXPECT_TRUE(asked.empty());
    RunFor(400);
    ASSERT_TRUE(flyOver.Shown());
    EXPECT_EQ(flyOver.Text(), "n = 7");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].x, 40);
    // Below the mouse by the cursor's height.
    const ui::Point mouse = area.ClientToScreen({40, 50});
    EXPECT_EQ(flyOver.TipBounds().left, mouse.x);
    EXPECT_EQ(flyOver.TipBounds().top, mouse.y + flyOver.cursorHeight);
    // Within half the cursor height it stays; past it, it goes.
    flyOver.MouseMoved(area, {40 + flyOver.cursorHeight / 2, 50 - flyOver.cursorHeight / 2});
    RunFor(600);
    EXPECT_TRUE(flyOver.Shown());
    EXPECT_EQ(asked.size(), 1u);  // not asked again while it stays
    flyOver.MouseMoved(area, {41 + flyOver.cursorHeight / 2, 50});
    EXPECT_FALSE(flyOver.Shown());

    // Rest again: shown; a key (the control's hook) hides it and stops the timer.
    flyOver.MouseMoved(area, {60, 60});
    RunFor(700);
    ASSERT_TRUE(flyOver.Shown());
    flyOver.Hide();
    EXPECT_FALSE(flyOver.Shown());
    EXPECT_FALSE(flyOver.TimerRunning());
    // Where the callback has no text nothing shows.
    flyOver.MouseMoved(area, {200, 60});
    RunFor(700);
    EXPECT_FALSE(flyOver.Shown());

    // No active debug process: never shown, the timer stops.
    active = false;
    flyOver.MouseMoved(area, {40, 50});
    RunFor(700);
    EXPECT_FALSE(flyOver.Shown());
    EXPECT_FALSE(flyOver.TimerRunning());
    // A detached control is not followed.
    active = true;
    flyOver.Detach(area);
    flyOver.MouseMoved(area, {40, 50});
    RunFor(700);
    EXPECT_FALSE(flyOver.Shown());
}

}  // namespace
