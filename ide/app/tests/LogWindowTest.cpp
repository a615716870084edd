// The IDE's execution log window: a runner's lines, posted from its reading
// thread, land on the page of their program.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ide/app/LogWindow.h"
#include "ide/common/DebuggerServices.h"
#include "ide/util/ProcessUtil.h"

namespace ide::app {
namespace {

TEST(LogWindow, PageCaptionsTable) {
    EXPECT_EQ(TFormLog::PageCaption("sample.calc.Main"), "Main");
    EXPECT_EQ(TFormLog::PageCaption("c:\\work\\out\\com\\acme\\Hello.class"), "Hello");
    EXPECT_EQ(TFormLog::PageCaption("\\web\\page.html"), "page");
    EXPECT_EQ(TFormLog::PageCaption("Plain"), "Plain");
}

TEST(LogWindow, ARunnersLinesGoToItsProgramsPageAndASecondRunToTheSamePage) {
    testing::EnsureApplication();
    InstallExecutionLog();
    TFormLog* log = ExecutionLogWindow();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(DebuggerServices(), log);
    EXPECT_FALSE(log->Visible());
    for (int run = 1; run <= 2; ++run) {
        LoggingRunner r;
        ASSERT_FALSE(r.Start(std::vector<std::string>{"sh", "-c", "echo one; echo two >&2; exit 2"}, "app.Main", false));
        r.Join();
        ui::RunUntil([&] { return log->PageLines("Main").size() >= 4u * run; }, 5000);
        EXPECT_TRUE(log->Visible());  // shown with the program's output
        if (run == 1) log->Close();   // which only hides it, until more output comes
    }
    ASSERT_EQ(log->Pages().PageCount(), 2);
    EXPECT_EQ(log->Pages().PageCaption(0), "No Process");
    EXPECT_EQ(log->Pages().PageCaption(1), "Main");
    std::vector<std::string> one = {"sh -c echo one; echo two >&2; exit 2", "one", "two",
                                    "Process ended with exit code 2."};
    std::vector<std::string> both = one;
    both.insert(both.end(), one.begin(), one.end());
    EXPECT_EQ(log->PageLines("Main"), both);
    RemoveExecutionLog();
    EXPECT_EQ(DebuggerServices(), nullptr);
}

}  // namespace
}  // namespace ide::app
