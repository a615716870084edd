// "Log Properties" offscreen: the boxes from the controller's option word,
// a box clicked, OK's word handed to the controller.
#include <gtest/gtest.h>

#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/windows/LogProperties.h"
#include "ui/Application.h"

using namespace ide::debugger;

namespace {

class NoHost : public IDebugHost {
public:
    ide::ants::TAntHill* Hill() override { return nullptr; }
};

TEST(LogProperties, TheBoxesFollowTheOptionWordAndOkHandsItOn) {
    ui::InitApplication();
    NoHost host;
    TDebugGlobal global(host);
    global.SetLogOptions(kDefaultLogOptions);  // breakpoints, output, errors
    TFormLogProperties d;
    d.Fill(global.LogOptions(), false);
    std::vector<std::string> checked;
    for (auto& [box, bit] : d.boxes)
        if (box->Checked()) checked.push_back(std::to_string(bit));
    EXPECT_EQ(checked, (std::vector<std::string>{"2", "256", "512"}));
    EXPECT_EQ(d.Options(), kDefaultLogOptions);
    // "Thread Start" on, "Program Error" off.
    d.boxes[3].first->Click();
    d.boxes[7].first->Click();
    ASSERT_EQ(d.boxes.size(), 8u);
    d.ButtonOk->Click();
    EXPECT_TRUE(d.accepted);
    ApplyLogProperties(global, d);
    EXPECT_EQ(global.LogOptions(), 0x0002 | 0x0010 | 0x0100);
    EXPECT_TRUE(global.HasLogOption(kLogThreadStart));
    EXPECT_FALSE(global.LogWordWrap());
}

}  // namespace
