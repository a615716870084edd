// Running a native program without the debugger as a user does: the native
// sample's project (its run target the C source, the program built beside
// it) with its output going to the execution log; the project node chosen
// and the speed bar's Run clicked: the program's lines and its exit code
// show in the log, and the status line says it finished.
#include <gtest/gtest.h>

#include <filesystem>

#include "RoadHarness.h"
#include "SampleDebug.h"
#include "TreeRows.h"

using namespace road;

namespace {

std::string StatusText(Session& s) {
    auto w = s.Find({"Tarnwick", "ui::Label", "", "", ":  "});
    return w ? w->text : "";
}

SessionOptions NativeRunOptions() {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        std::filesystem::copy_file(TW_NATIVE_SAMPLE, sample + "/native/sumsq",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string jpr = Session::ReadFile(sample + "/native/native.jpr");
        Session::WriteFile(sample + "/native/native.jpr", jpr + "sys[0].UseExecutionLog=1\r\n");
    };
    o.open = {"native/native.jpr", "native/sumsq.c"};
    return o;
}

}  // namespace

TEST(NativeRunRoad, RunOnTheProjectRunsTheBuiltProgramIntoTheLog) {
    if (!TW_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
    Session s(NativeRunOptions());
    ASSERT_TRUE(s.Started()) << s.Error();
    auto projectRow = RowPoint(s, "native.jpr");
    ASSERT_TRUE(projectRow) << testing::PrintToString(TreeRows(s));
    s.ClickAt(projectRow->first, projectRow->second);
    ASSERT_TRUE(s.WaitFor({"Tarnwick", "QToolButton", "Run", "", "", true}, 10s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Run", "", "", true}));
    std::optional<Widget> page;
    ASSERT_TRUE(Session::WaitUntil([&] {
        page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
        return page && page->text.find("Process ended with exit code 0.") != std::string::npos;
    }, 60s)) << (page ? page->text : "no log page") << s.Stderr();
    for (const char* line : {"1: 1", "2: 5", "3: 14", "4: 30"})
        EXPECT_NE(page->text.find(line), std::string::npos) << line << "\n" << page->text;
    EXPECT_TRUE(s.Find({"Execution Log", "TabItem", "sumsq"}));
    EXPECT_TRUE(Session::WaitUntil([&] { return StatusText(s) == "Finished:  sumsq.c (exit code 0)"; }, 5s))
        << StatusText(s);
    s.Screenshot("native-run-log.png");
}
