// The go-to dialog, the sizing form base and the save-files dialog with real
// widgets (offscreen), driven from inside their modal loops.
#include "ide/app/BrowseGoto.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "TestSupport.h"
#include "ide/util/History.h"
#include "ide/util/StringList.h"
#include "ui/Application.h"
#include "ui/Control.h"

namespace ide::app {
namespace {

// Runs the step once the modal loop that starts next is running.
struct Later {
    explicit Later(std::function<void()> step) {
        timer.SetInterval(1);
        timer.OnTimer = [this, step] {
            timer.SetEnabled(false);
            step();
        };
        timer.SetEnabled(true);
    }
    ui::Timer timer;
};

class ShellForms : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ClearHistoryTable();
    }
};

TEST_F(ShellForms, GotoOkFollowsTheTextAndKeepsTheHistory) {
    TBrowserGoto d;
    bool atFirst = true, typed = false, emptied = true;
    Later step([&] {
        atFirst = d.OK.Enabled();  // an empty history: nothing to accept yet
        d.Edit1.SetFocus();
        ui::input::TypeChar(d.Edit1, 'x');
        typed = d.OK.Enabled();
        d.Edit1.SetText("");
        emptied = d.OK.Enabled();
        d.Edit1.SetText("java.util.Vector");
        d.Grab().SavePng(TW_APP_DOCS "/browse-goto.png");
        d.OK.Click();
    });
    std::string text;
    EXPECT_TRUE(d.Execute(text));
    EXPECT_FALSE(atFirst);
    EXPECT_TRUE(typed);
    EXPECT_FALSE(emptied);
    EXPECT_EQ(text, "java.util.Vector");
    EXPECT_EQ(GetHistoryList(hiBrowseSymbol).Get(0), "java.util.Vector");
    // The next time it starts with the newest entry, OK enabled; Cancel gives nothing.
    TBrowserGoto again;
    std::string shown;
    bool enabled = false;
    Later cancel([&] {
        shown = again.Edit1.Text();
        enabled = again.OK.Enabled();
        again.Cancel.Click();
    });
    std::string none;
    EXPECT_FALSE(again.Execute(none));
    EXPECT_EQ(shown, "java.util.Vector");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(again.ModalResult(), 2);
}

TEST_F(ShellForms, TheSizingHandlerMovesTheDraggedSideOnly) {
    TSaveFilesForm f;
    // The left border dragged to the right: it stops at 400 wide, the right border stays.
    ui::Rect r = f.Sizing(TEnhancedForm::Left, ui::Rect{150, 100, 500, 450});
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.left, 100);
    // The top-right corner dragged down and in: the bottom and left stay.
    r = f.Sizing(TEnhancedForm::TopRight, ui::Rect{100, 300, 300, 450});
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.bottom, 450);
    EXPECT_EQ(r.top, 150);
    // Without a handler nothing changes.
    TEnhancedForm plain;
    EXPECT_EQ(plain.Sizing(TEnhancedForm::Left, ui::Rect{150, 100, 200, 130}).left, 150);
}

TEST_F(ShellForms, SaveFilesSelectAllNoneOkAndCancel) {
    std::vector<std::string> names = {"A.java", "B.java", "C.java"};
    struct Case {
        std::vector<const char*> clicks;
        int result;
        std::vector<bool> ticks;
    } cases[] = {
        {{"OK"}, 1, {true, false, true}},
        {{"Select None", "OK"}, 1, {false, false, false}},
        {{"Select None", "Select All", "OK"}, 1, {true, true, true}},
        {{"Cancel"}, 2, {true, false, true}},
    };
    for (const auto& c : cases) {
        TSaveFilesForm f;
        std::vector<bool> ticked = {true, false, true};
        Later step([&] {
            for (const char* b : c.clicks) {
                ui::Button& button = std::string(b) == "OK" ? f.OK : std::string(b) == "Cancel" ? f.Cancel
                                     : std::string(b) == "Select All" ? f.SelectAll : f.SelectNone;
                if (std::string(b) == "OK" && c.ticks.size() == 3 && c.clicks.size() == 1)
                    f.Grab().SavePng(TW_APP_DOCS "/save-files.png");
                button.Click();
            }
        });
        EXPECT_EQ(f.Execute(names, ticked), c.result);
        EXPECT_EQ(ticked, c.ticks);
        EXPECT_GE(f.ClientWidth(), 400);
    }
}

}  // namespace
}  // namespace ide::app
