// What the debugging road tests share: the sample opened on Main.java with
// compile-on-debug, the editor's line flags read through its test request,
// the execution log's text, and a breakpoint toggled by a real click into
// the gutter.
#pragma once

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "RoadHarness.h"

namespace road {

inline constexpr int kExecMark = 1, kEnabledBreak = 2;

// The editor's flags of a line of the file (Main.java unless named), -1
// when they cannot be read.
inline int LineFlags(Session& s, int line, const std::string& file = "Main.java") {
    auto e = s.Editor(file);
    if (!e) return -1;
    auto out = s.TestRequest(e->handle, 1024 + 103, {{"LineNum", std::to_string(line)}});
    if (out["Result"] != "1") return -1;
    return std::atoi(out["LineFlags"].c_str());
}

// The first line from..to whose flags have the bits, 0 when none.
inline int LineWith(Session& s, int bits, int from = 1, int to = 120, const std::string& file = "Main.java") {
    for (int l = from; l <= to; ++l) {
        int f = LineFlags(s, l, file);
        if (f > 0 && (f & bits)) return l;
    }
    return 0;
}

// The lines in the range that carry an enabled breakpoint.
inline std::set<int> BreakLines(Session& s, int from = 1, int to = 120, const std::string& file = "Main.java") {
    std::set<int> lines;
    for (int l = from; l <= to; ++l) {
        int f = LineFlags(s, l, file);
        if (f > 0 && (f & kEnabledBreak)) lines.insert(l);
    }
    return lines;
}

// What the execution log shows (also for a failure's message).
inline std::string LogText(Session& s) {
    auto page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
    return page ? page->text : std::string();
}

// The sample on Main.java, compiled before a run or debug (with debug
// information when asked, so that the frame's locals have names); the log
// shows the process's start and exit besides the output.
inline SessionOptions SampleDebugOptions(bool debugInfo) {
    SessionOptions o;
    o.prepare = [debugInfo](const std::string& sample) {
        std::string jpr = Session::ReadFile(sample + "/sample.jpr");
        jpr += "sys[0].CompileOnDebug=1\r\nsys[0].CompileOnRun=1\r\n";
        if (debugInfo) jpr += "sys[0].DebugInfo=1\r\n";
        Session::WriteFile(sample + "/sample.jpr", jpr);
    };
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    o.options["Debugger"]["logOptions"] = std::to_string(98306 + 4 + 8);
    if (std::string(TW_SANITIZER_PRELOAD).size()) o.env["LD_PRELOAD"] = TW_SANITIZER_PRELOAD;
    return o;
}

// A click in the gutter at the line: its breakpoint comes or goes. Where the
// gutter's rows lie is measured first: a click at the top row and one at the
// bottom row mark two lines (both are taken away again), the row height
// follows.
// A file shorter than the editor is measured over the first span pixels.
inline void ToggleInGutter(Session& s, int line, const std::string& file = "Main.java", int span = 0) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor(file).has_value(); }, 30s));
    ASSERT_TRUE(s.EditorGoTo(line, 1, file));
    auto editor = s.WaitFor({file, "ide::editor::*"});
    ASSERT_TRUE(editor);
    const int to = 120;
    const std::set<int> before = BreakLines(s, 1, to, file);
    auto clickRow = [&](int y) {
        s.ClickAt(editor->x + 6, y);
        Session::WaitUntil([] { return false; }, 300ms);
    };
    // The line a click added: the one that was not there before.
    auto added = [&] {
        for (int l : BreakLines(s, 1, to, file))
            if (!before.count(l)) return l;
        return 0;
    };
    const int yTop = editor->y + 4, yBottom = span > 0 ? yTop + span : editor->y + editor->height - 30;
    // A loaded machine may show the added mark late: look a few times.
    auto addedSoon = [&] {
        int l = 0;
        Session::WaitUntil([&] { return (l = added()) > 0; }, 3s);
        return l;
    };
    clickRow(yTop);
    const int top = addedSoon();
    ASSERT_GT(top, 0) << "a gutter click set no breakpoint";
    clickRow(yTop);
    clickRow(yBottom);
    const int bottom = addedSoon();
    clickRow(yBottom);
    ASSERT_EQ(BreakLines(s, 1, to, file), before);
    ASSERT_TRUE(bottom > top && line >= top && line <= bottom) << top << ".." << bottom;
    clickRow(yTop + int((line - top) * double(yBottom - yTop) / double(bottom - top) + 0.5));
    ASSERT_TRUE(
        Session::WaitUntil([&] { return BreakLines(s, line, line, file).count(line) != before.count(line); }));
}

// A breakpoint set in the gutter at the line, then the speed bar's Debug:
// the program stops there, as the execution log reports.
inline void BreakAndDebug(Session& s, int line) {
    using namespace std::chrono_literals;
    ToggleInGutter(s, line);
    ASSERT_EQ(LineWith(s, kEnabledBreak), line);
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Debug"}));
    const std::string stop = "Stopped at line " + std::to_string(line) + " in file ";
    const bool stopped = Session::WaitUntil([&] { return LogText(s).find(stop) != std::string::npos; }, 120s);
    if (!stopped) s.Screenshot("debug-no-stop.png");
    ASSERT_TRUE(stopped) << s.Stderr();
}

// The Debugger Context window's row that starts with the text.
inline std::optional<Widget> ContextRow(Session& s, const std::string& text, Millis timeout = Millis(10000)) {
    std::optional<Widget> found;
    Session::WaitUntil([&] {
        for (const Widget& w : s.FindAll({"Debugger Context", "TreeItem"}))
            if (w.text.rfind(text, 0) == 0) {
                found = w;
                return true;
            }
        return false;
    }, timeout);
    return found;
}

// All the Debugger Context window's rows (for a failure's message).
inline std::string ContextRows(Session& s) {
    std::string all;
    for (const Widget& w : s.FindAll({"Debugger Context", "TreeItem"})) all += w.text + "\n";
    return all;
}

// The keys go to the editor: the execution log window opens over its
// middle, so the click lands near its lower left corner.
inline void FocusTheEditor(Session& s, const std::string& file = "Main.java") {
    using namespace std::chrono_literals;
    auto editor = s.WaitFor({file, "ide::editor::*"});
    ASSERT_TRUE(editor);
    s.ClickAt(editor->x + 80, editor->y + editor->height - 12);
    Session::WaitUntil([] { return false; }, 300ms);
}

}  // namespace road
