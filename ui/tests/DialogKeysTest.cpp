// Return and Escape in a form: which button they click, and when none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace {

// A form with one of each target the key cases need. The controls are members built with the form
// as parent, and clicked records the address of each button that fires, in order, so a double
// click would show as two entries.
struct DialogForm : ui::Form {
    DialogForm() : edit(this), ok(this), cancel(this), other(this), list(this) {
        SetBounds(0, 0, 300, 160);
        list.SetBounds(5, 95, 200, 60);
        list.SetItems({"one", "two"});
        edit.SetBounds(5, 5, 200, 24);
        for (auto* b : {&ok, &cancel, &other}) b->OnClick = [this](ui::Button& sender) { clicked.push_back(&sender); };
        ok.SetBounds(5, 60, 80, 28);
        cancel.SetBounds(95, 60, 80, 28);
        other.SetBounds(185, 60, 80, 28);
        ok.SetDefault(true);
        cancel.SetCancel(true);
    }
    ui::Edit edit;
    ui::Button ok, cancel, other;
    ui::ListBox list;
    std::vector<ui::Button*> clicked;
};

TEST(DialogKeys, ReturnClicksTheDefaultOrFocusedButtonAndEscapeTheCancelButton) {
    ui::InitApplication();
    struct Case {
        const char* name;
        uint16_t key;
        ui::ShiftState shift;
        int target;  // 0 the edit, 1 ok, 2 cancel, 3 other, 4 the list
        bool disableOk, noCancel;
        int expected;  // -1 nothing
    };
    // Target and expected index the same targets array: "Return on another button" sends the key
    // to 3 and expects a click on 3, which is f.other.
    const Case cases[] = {
        {"Return in the edit", ui::keys::Return, 0, 0, false, false, 1},
        {"Return on another button", ui::keys::Return, 0, 3, false, false, 3},
        {"Return with the default button disabled", ui::keys::Return, 0, 0, true, false, -1},
        {"Ctrl+Return", ui::keys::Return, ui::ssCtrl, 0, false, false, -1},
        {"Escape in the edit", ui::keys::Escape, 0, 0, false, false, 2},
        {"Escape on the default button", ui::keys::Escape, 0, 1, false, false, 2},
        {"Escape without a cancel button", ui::keys::Escape, 0, 0, false, true, -1},
        {"Return in a list", ui::keys::Return, 0, 4, false, false, 1},
        {"Escape in a list", ui::keys::Escape, 0, 4, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case starts with an empty clicked list and undoes the previous
        // case's SetEnabled and SetCancel.
        DialogForm f;
        if (c.disableOk) f.ok.SetEnabled(false);
        if (c.noCancel) f.cancel.SetCancel(false);
        f.Show();
        ui::ProcessEvents();
        ui::Control* targets[] = {&f.edit, &f.ok, &f.cancel, &f.other, &f.list};
        ui::input::PressKey(*targets[c.target], c.key, c.shift);
        ui::ProcessEvents();
        std::vector<ui::Button*> expected;
        // The cast holds only for 1 to 3, the buttons in targets. With -1 the expected list stays
        // empty, so any click fails the case.
        if (c.expected > 0) expected.push_back(static_cast<ui::Button*>(targets[c.expected]));
        EXPECT_EQ(f.clicked, expected);
    }
}

// A form shown modal twice keeps its own close handler, and closing it
// afterwards reaches only that handler (not a finished modal loop).
TEST(DialogKeys, ShowModalTwiceLeavesTheFormsOwnCloseHandler) {
    ui::InitApplication();
    DialogForm f;
    int closes = 0;
    f.OnClose = [&](ui::Form&) { ++closes; };
    ui::Timer t;
    t.SetInterval(20);
    // The timer turns itself off first, so it closes the form once per run; the loop below enables
    // it again before each ShowModal, which needs that Close to return.
    t.OnTimer = [&] {
        t.SetEnabled(false);
        f.Close();
    };
    for (int run = 1; run <= 2; ++run) {
        t.SetEnabled(true);
        ui::ShowModal(f);
        // One close per run: a count of 3 after the second run would mean the handler had been
        // called twice for one Close.
        EXPECT_EQ(closes, run);
    }
    // The third close happens outside any modal loop and must raise the count from 2 to exactly 3.
    f.Show();
    f.Close();
    EXPECT_EQ(closes, 3);
}

}  // namespace
