// Debugging a native program as a user does: the native sample's project
// (its run target the C source, the program built beside it) opened on
// sumsq.c; a click in the gutter sets a breakpoint, with the project chosen
// the speed bar's Debug
// starts the program under the debugger, which stops there with the
// execution mark; Run > Trace Into enters the called function, Step Over (F8)
// moves on in it; the debug view shows the frame's locals, the thread's row
// (named by its OS thread id) and its frames; Run (F9) lets the program end,
// its exit in the execution log.
#include <gtest/gtest.h>

#include <filesystem>

#include "RoadHarness.h"
#include "SampleDebug.h"
#include "TreeRows.h"

using namespace road;

namespace {

constexpr int kBreakLine = 17;  // total += square(i);
const std::string kFile = "sumsq.c";

SessionOptions NativeOptions() {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        std::filesystem::copy_file(TW_NATIVE_SAMPLE, sample + "/native/sumsq",
                                   std::filesystem::copy_options::overwrite_existing);
    };
    o.open = {"native/native.jpr", "native/sumsq.c"};
    o.options["Debugger"]["logOptions"] = std::to_string(98306 + 4 + 8);
    return o;
}

}  // namespace

TEST(NativeDebugRoad, GutterBreakpointStopStepLocalsRunToTheEnd) {
    if (!TW_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
    Session s(NativeOptions());
    ASSERT_TRUE(s.Started()) << s.Error();
    // The file is shorter than the editor: its rows are measured over its top part.
    ToggleInGutter(s, kBreakLine, kFile, 250);
    if (HasFatalFailure()) return;
    ASSERT_EQ(LineWith(s, kEnabledBreak, 1, 30, kFile), kBreakLine);

    // The project node chosen in the tree: Debug runs its run target.
    auto projectRow = RowPoint(s, "native.jpr");
    ASSERT_TRUE(projectRow) << testing::PrintToString(TreeRows(s));
    s.ClickAt(projectRow->first, projectRow->second);
    ASSERT_TRUE(s.WaitFor({"Tarnwick", "QToolButton", "Debug", "", "", true}, 10s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug", "", "", true}));
    const bool stopped =
        Session::WaitUntil([&] { return (LineFlags(s, kBreakLine, kFile) & kExecMark) != 0; }, 40s);
    if (!stopped) s.Screenshot("native-debug-no-stop.png");
    ASSERT_TRUE(stopped) << LogText(s) << s.Stderr();
    EXPECT_NE(LogText(s).find("Stopped at line 17 in file "), std::string::npos) << LogText(s);

    // Into the squaring function, then over its first statement.
    FocusTheEditor(s, kFile);
    ASSERT_TRUE(s.ClickMenu("Run", "Trace Into"));
    FocusTheEditor(s, kFile);
    ASSERT_TRUE(Session::WaitUntil([&] { return LineWith(s, kExecMark, 1, 30, kFile) == 7; }, 30s))
        << LineWith(s, kExecMark, 1, 30, kFile) << LogText(s);
    s.Key("F8");
    ASSERT_TRUE(Session::WaitUntil([&] { return LineWith(s, kExecMark, 1, 30, kFile) == 8; }, 30s));
    s.Key("F8");
    ASSERT_TRUE(Session::WaitUntil([&] { return LineWith(s, kExecMark, 1, 30, kFile) == 9; }, 30s));

    // The frame's locals in the browser's debug view.
    auto localRow = [&](const std::string& text) {
        return Session::WaitUntil([&] {
            for (const Widget& w : s.FindAll({"Debugging", "TreeItem"}))
                if (w.text == text) return true;
            return false;
        }, 10s);
    };
    const bool shown = localRow("value: int = 1") && localRow("result: int = 1");
    s.Screenshot("native-debug-locals.png");
    EXPECT_TRUE(shown) << s.Stderr();
    // The thread's row, named by its OS thread id in the program's group, and
    // its frames with function, line and file.
    auto viewRows = [&] {
        std::string all;
        for (const Widget& w : s.FindAll({"Debugging", "TreeItem"})) all += w.text + "\n";
        return all;
    };
    EXPECT_TRUE(localRow("square() : 9, sumsq.c")) << viewRows();
    EXPECT_TRUE(localRow("main() : 17, sumsq.c")) << viewRows();
    const std::string rows = viewRows();
    const size_t thread = rows.find("* thread \"");
    ASSERT_NE(thread, std::string::npos) << rows;
    const std::string threadRow = rows.substr(thread, rows.find('\n', thread) - thread);
    EXPECT_NE(threadRow.find("\" in group \"sumsq\", id "), std::string::npos) << threadRow;
    EXPECT_NE(threadRow.find("stopped (completed step)"), std::string::npos) << threadRow;
    EXPECT_EQ(threadRow.find("\"\" in group"), std::string::npos) << threadRow;

    // Run to the end (F9): the breakpoint's later passes stop too,
    // each let go again.
    for (int pass = 0; pass < 5; ++pass) {
        FocusTheEditor(s, kFile);
        s.Key("F9");
        if (Session::WaitUntil([&] { return LogText(s).find("Process Exit:") != std::string::npos; }, 10s)) break;
    }
    ASSERT_TRUE(Session::WaitUntil([&] { return LogText(s).find("Process Exit:") != std::string::npos; }, 60s))
        << LogText(s) << s.Stderr();
    EXPECT_EQ(LineWith(s, kExecMark, 1, 30, kFile), 0);
}
