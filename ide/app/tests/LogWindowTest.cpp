// The IDE's execution log window: a runner's lines, posted from its reading
// thread, land on the page of their program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

// The pages' popup: its items for the active page, "&Properties" handed to
// the debugger, word wrap on every page, a page saved and one removed; the
// page of a program being debugged stays.
TEST(LogWindow, ThePagesPopupSavesRemovesAndOpensTheProperties) {
    testing::EnsureApplication();
    InstallExecutionLog();
    TFormLog* log = ExecutionLogWindow();
    ASSERT_NE(log, nullptr);
    log->AppendLine("sample.calc.Main", "one");
    log->AppendLine("sample.calc.Main", "two");
    auto captions = [&](bool enabledOnly) {
        log->Popup().Items().Popup();
        std::vector<std::string> out;
        for (const auto& a : log->PopupItems())
            if (!enabledOnly || a->Enabled()) out.push_back(a->Caption());
        return out;
    };
    auto click = [&](const std::string& caption) {
        for (const auto& a : log->PopupItems())
            if (a->Caption() == caption) return a->Execute();
        return false;
    };
    EXPECT_EQ(captions(false), (std::vector<std::string>{"Cu&t", "&Copy", "&Paste", "&Delete", "Se&lect All",
                                                         "&Save To File...", "&Properties", "&Remove Page"}));
    // Without the debugger "&Properties" has nobody to ask.
    EXPECT_EQ(captions(true), (std::vector<std::string>{"Se&lect All", "&Save To File...", "&Remove Page"}));
    ASSERT_TRUE(click("Se&lect All"));
    EXPECT_EQ(captions(true)[0], "&Copy");

    int asked = 0;
    log->OnProperties = [&] {
        ++asked;
        log->SetWordWrap(true);
    };
    captions(false);
    ASSERT_TRUE(click("&Properties"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(log->WordWrap());
    log->AppendLine("Other", "x");  // a new page wraps too
    ASSERT_EQ(log->Pages().PageCount(), 3);
    EXPECT_EQ(log->Pages().PageIndex(), 2);

    // Saved with CR LF; a running program's page is not removed, another one is.
    log->Pages().SetPageIndex(1);
    testing::TempDir dir;
    const std::string path = (dir.path() / "main.log").string();
    ui::SetSaveFilePrompt([&](const ui::SaveFileRequest&, std::string& chosen) {
        chosen = path;
        return true;
    });
    captions(false);
    ASSERT_TRUE(click("&Save To File..."));
    ui::SetSaveFilePrompt(nullptr);
    std::ifstream in(path, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "one\r\ntwo\r\n");
    log->ProgramRunning = [](const std::string& caption) { return caption == "Main"; };
    EXPECT_EQ(captions(true).back(), "&Properties");
    log->Pages().SetPageIndex(2);
    captions(false);
    ASSERT_TRUE(click("&Remove Page"));
    ASSERT_EQ(log->Pages().PageCount(), 2);
    EXPECT_EQ(log->Pages().PageCaption(1), "Main");
    EXPECT_EQ(log->PageLines("Main"), (std::vector<std::string>{"one", "two"}));
    RemoveExecutionLog();
}

}  // namespace
}  // namespace ide::app
