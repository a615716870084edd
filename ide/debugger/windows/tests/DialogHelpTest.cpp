// Every dialog of the debugger's windows: its "&Help" asks the IDE's help for
// the dialog's own context number; without the IDE's help nothing happens.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ide/debugger/windows/AddWatch.h"
#include "ide/debugger/windows/BreakpointOptions.h"
#include "ide/debugger/windows/ContextTreeOptions.h"
#include "ide/debugger/windows/EvalMod.h"
#include "ide/debugger/windows/Inspector.h"
#include "ide/debugger/windows/LogProperties.h"
#include "ide/debugger/windows/ValueDialogs.h"
#include "ui/Application.h"

using namespace ide::debugger;

namespace {

// Clicks the help button of one dialog after another and checks which context number reaches the
// help hook. A table pairs a caption and a factory with the expected number, and the loop builds,
// clicks and destroys one dialog per row. The hook is shared state outside the test, so it is set
// to a recorder before the loop and emptied for the last check.
class NoFront : public IEvalModHost {
public:
    ITDebugThread* FrontThread() override { return nullptr; }
    void WriteLog(const std::string&) override {}
    void AddWatch(const std::string&) override {}
    void Inspect(const std::string&) override {}
};

TEST(DialogHelp, EachDialogsHelpButtonAsksForItsOwnContext) {
    ui::InitApplication();
    NoFront front;
    struct Case {
        const char* caption;
        // A factory rather than a finished form, so a dialog is constructed only when its row is
        // reached, after the recorder is in place.
        std::function<std::unique_ptr<ui::Form>()> make;
        int context;
    };
    const Case cases[] = {
        {"Evaluate/Modify", [&] { return std::make_unique<TFormEvalMod>(&front); }, 25005},
        {"Add Watch", [] { return std::make_unique<TDebugAddWatch>(); }, 25002},
        {"Inspect", [] { return std::make_unique<TDebugInspector>(); }, 25004},
        {"Change Data Value", [] { return std::make_unique<TFormChangeValue>(); }, 25064},
        {"Adjust Range", [] { return std::make_unique<TFormAdjustRange>(); }, 25082},
        {"Context Tree Properties", [] { return std::make_unique<TFormContextTreeOptions>(); }, 25083},
        {"Log Properties", [] { return std::make_unique<TFormLogProperties>(); }, 25589},
        {"Breakpoint Options", [] { return std::make_unique<TFormBPOptions>(); }, 25003},
    };
    std::vector<int> asked;
    DebugHelpHook() = [&](int context) { asked.push_back(context); };
    for (const Case& c : cases) {
        // Without this, numbers from earlier rows would stay in the list and break the exact
        // comparison below.
        asked.clear();
        std::unique_ptr<ui::Form> dialog = c.make();
        ui::Button* help = HelpButtonOf(dialog.get());
        ASSERT_NE(help, nullptr) << c.caption;
        EXPECT_EQ(help->Caption(), "&Help") << c.caption;
        EXPECT_TRUE(help->Enabled()) << c.caption;
        help->Click();
        // Comparing the whole list also catches a missing or repeated request: Add Watch must
        // leave exactly {25002}.
        EXPECT_EQ(asked, std::vector<int>{c.context}) << c.caption;
        // Keeps the address purely as a lookup key, since the form is destroyed before it is used.
        const ui::Form* gone = dialog.get();
        dialog.reset();
        EXPECT_EQ(HelpButtonOf(gone), nullptr) << c.caption;  // forgotten with its dialog
    }
    // Without the IDE's help the button does nothing.
    DebugHelpHook() = nullptr;
    TDebugAddWatch d;
    HelpButtonOf(&d)->Click();
    EXPECT_FALSE(d.accepted);
}

}  // namespace
