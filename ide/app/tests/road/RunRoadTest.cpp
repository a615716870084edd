// Running the sample from the IDE as a user does: the speed bar's Run
// button, the Run menu's item and F9 in the editor each start the line calculator
// (Debug runs it under the debugger: DebuggerRoadTest.cpp),
// whose output and exit code the user reads in a console window of the IDE
// that stays until it is closed; the status line follows the program; typed
// lines reach the program's standard input; with the project's execution log
// the output goes to the "Execution Log" window instead; the exit code the
// program gives is the one shown; arguments reach it exactly; Program Reset
// ends a program that never ends, and its process is gone.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RoadHarness.h"

using namespace road;

namespace {

// The last lines the sample's built-in session prints.
const char kSampleEnd[] = "7 of 28 lines failed";
const char kExitZero[] = "Process ended with exit code 0.";

// The project builds before it runs or debugs.
void BuildBeforeRunning(const std::string& sample) {
    std::string jpr = Session::ReadFile(sample + "/sample.jpr");
    Session::WriteFile(sample + "/sample.jpr", jpr + "sys[0].CompileOnRun=1\r\nsys[0].CompileOnDebug=1\r\n");
}

Query ConsoleOutput() { return {"sample.calc.Main", "ui::Memo", "", "ConsoleOutput"}; }

std::optional<Widget> StatusLine(Session& s) { return s.Find({"Tarnwick", "ui::Label", "", "", ":  "}); }

std::string StatusText(Session& s) {
    auto w = StatusLine(s);
    return w ? w->text : "";
}

// Waits for a console whose output has the text; answers it.
std::optional<Widget> WaitForConsoleText(Session& s, const std::string& text, Millis timeout = 90s) {
    std::optional<Widget> found;
    Session::WaitUntil([&] {
        for (const Widget& w : s.FindAll(ConsoleOutput()))
            if (w.text.find(text) != std::string::npos) return (found = w).has_value();
        return false;
    }, timeout);
    return found;
}

// The widget list gives a text on one line: its line breaks are blanks.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

// Closes the active window as a user does, with the window manager's Alt+F4.
void CloseActiveWindow(Session& s) { s.Key("alt+F4"); }

// A console shows the sample's whole session and its exit code, and the
// status line its end; the console stays until the user closes it.
void ExpectTheSamplesRunInAConsole(Session& s, const std::string& screenshot) {
    auto console = WaitForConsoleText(s, kExitZero);
    if (!console) {
        s.Screenshot("run-missing-" + (screenshot.empty() ? std::string("console.png") : screenshot));
        ADD_FAILURE() << "no console with the program's end; status: " << StatusText(s);
        return;
    }
    EXPECT_NE(console->text.find(OneLine("[ 1] 1 + 2 * 3\n     (1 + (2 * 3)) => 7\n")), std::string::npos)
        << console->text;
    EXPECT_NE(console->text.find(OneLine(std::string(kSampleEnd) + "\n\n" + kExitZero)), std::string::npos);
    EXPECT_TRUE(Session::WaitUntil([&] { return StatusText(s) == "Finished:  Main.java (exit code 0)"; }, 5s))
        << StatusText(s);
    if (!screenshot.empty()) s.Screenshot(screenshot);
    Session::WaitUntil([] { return false; }, 1500ms);
    ASSERT_TRUE(s.Find(ConsoleOutput())) << "the console went by itself";
    ASSERT_TRUE(s.ClickOn(ConsoleOutput()));
    // Alt+F4 goes to the active window: on a busy machine the window manager
    // may take a moment to make the clicked console the active one.
    EXPECT_TRUE(Session::WaitUntil([&] { return s.ActiveWindowTitle() == "sample.calc.Main"; }, 10s))
        << s.ActiveWindowTitle();
    CloseActiveWindow(s);
    EXPECT_TRUE(s.WaitGone(ConsoleOutput())) << "the console did not close";
}

}  // namespace

TEST(RunRoad, BothRoadsToRunShowTheSamplesOutputAndExitCodeInAConsoleKeptUntilClosed) {
    SessionOptions o;
    o.prepare = BuildBeforeRunning;
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s)) << "the project did not open";

    struct Road {
        const char* name;
        std::function<bool()> take;
    } roads[] = {
        {"the speed bar's Run", [&] { return s.ClickOn({"Tarnwick", "QToolButton", "Run"}); }},
        {"the Run menu's Run item", [&] { return s.ClickMenu("Run", "Run \"Main\""); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(road.take()) << "cannot reach " << road.name;
        ExpectTheSamplesRunInAConsole(s, &road == roads ? "run-console-sample.png" : "");
    }
}

TEST(RunRoad, F9InTheEditorRunsTheSample) {
    SessionOptions o;
    o.prepare = BuildBeforeRunning;
    o.open = {"sample.jpr", "src/sample/calc/Main.java"};
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 20s));
    auto editor = s.WaitFor({"Main.java", "ide::editor::*"});
    ASSERT_TRUE(editor);
    s.Click(*editor);
    Session::WaitUntil([] { return false; }, 300ms);
    s.Key("F9");
    ExpectTheSamplesRunInAConsole(s, "run-console-f9.png");
}

TEST(RunRoad, TheRunMenuNamesTheClassNeverItsPath) {
    Session s;
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    auto run = s.WaitFor({"Tarnwick", "MenuItem", "Run"});
    ASSERT_TRUE(run);
    s.Click(*run);
    std::vector<std::string> items;
    ASSERT_TRUE(Session::WaitUntil([&] {
        items.clear();
        for (const Widget& w : s.Widgets())
            if (w.kind == "MenuItem" && w.window != run->window) items.push_back(w.Plain());
        return !items.empty();
    }));
    s.Screenshot("run-menu-captions.png");
    s.Key("Escape");
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0], "Run \"Main\"");
    EXPECT_EQ(items[1], "Debug \"Main\"");
}

TEST(RunRoad, TypedLinesReachTheProgramAndTheStatusLineFollowsIt) {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        BuildBeforeRunning(sample);
        // This copy of the calculator asks for a name before its session.
        std::string path = sample + "/src/sample/calc/Main.java";
        std::string src = Session::ReadFile(path);
        std::string at = "String[] lines = args.length > 0 ? args : SESSION;";
        size_t i = src.find(at);
        ASSERT_NE(i, std::string::npos);
        src.insert(i, "System.out.println(\"name?\");\n"
                      "        try {\n"
                      "            System.out.println(\"hello \" + new java.io.BufferedReader(\n"
                      "                new java.io.InputStreamReader(System.in)).readLine());\n"
                      "        } catch (java.io.IOException e) {\n"
                      "        }\n        ");
        Session::WriteFile(path, src);
    };
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Run"}));
    auto asking = WaitForConsoleText(s, "name?");
    ASSERT_TRUE(asking) << s.Stderr();
    // While the program waits for its input it runs, and the status line says so.
    EXPECT_EQ(StatusText(s), "Running:  Main.java");
    auto input = s.WaitFor({"sample.calc.Main", "ui::Edit", "", "ConsoleInput"});
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->focused) << "the console's input line should have the keyboard focus";
    s.Click(*input);
    s.Type("Ada");
    Session::WaitUntil([&] {
        auto w = s.Find({"sample.calc.Main", "ui::Edit", "", "ConsoleInput"});
        return w && w->text == "Ada";
    }, 5s);
    s.Screenshot("run-console-asking.png");
    s.Key("Return");
    auto done = WaitForConsoleText(s, kExitZero);
    ASSERT_TRUE(done);
    EXPECT_NE(done->text.find(OneLine("name?\nAda\nhello Ada\n[ 1] 1 + 2 * 3")), std::string::npos) << done->text;
    EXPECT_TRUE(Session::WaitUntil([&] { return StatusText(s) == "Finished:  Main.java (exit code 0)"; }, 5s))
        << StatusText(s);
    // The ended console takes no more input.
    EXPECT_TRUE(s.WaitGone({"sample.calc.Main", "ui::Edit", "", "ConsoleInput"}, 5s));
    s.Screenshot("run-console-input.png");
}

TEST(RunRoad, WithTheExecutionLogTheOutputGoesToTheLogWindow) {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        BuildBeforeRunning(sample);
        std::string jpr = Session::ReadFile(sample + "/sample.jpr");
        Session::WriteFile(sample + "/sample.jpr", jpr + "sys[0].UseExecutionLog=1\r\n");
    };
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Run"}));
    std::optional<Widget> page;
    ASSERT_TRUE(Session::WaitUntil([&] {
        page = s.Find({"Execution Log", "ui::Memo", "", "ExecutionLogPage"});
        return page && page->text.find(kExitZero) != std::string::npos;
    }, 90s)) << (page ? page->text : "no log page") << s.Stderr();
    EXPECT_NE(page->text.find(OneLine(std::string(kSampleEnd) + "\n" + kExitZero)), std::string::npos) << page->text;
    EXPECT_TRUE(s.Find({"Execution Log", "TabItem", "Main"}));
    EXPECT_FALSE(s.Find(ConsoleOutput()));
    EXPECT_TRUE(Session::WaitUntil([&] { return StatusText(s) == "Finished:  Main.java (exit code 0)"; }, 5s))
        << StatusText(s);
    s.Screenshot("run-execution-log.png");
}

namespace {

// Puts a statement at the start of the sample's main method.
void StartMainWith(const std::string& sample, const std::string& code) {
    std::string path = sample + "/src/sample/calc/Main.java";
    std::string src = Session::ReadFile(path);
    std::string at = "String[] lines = args.length > 0 ? args : SESSION;";
    size_t i = src.find(at);
    ASSERT_NE(i, std::string::npos);
    src.insert(i, code + "\n        ");
    Session::WriteFile(path, src);
}

// The java processes the IDE started (its children running the sample).
std::vector<int> SampleProcessesOf(int idePid) {
    std::vector<int> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid != idePid || state == 'Z') continue;
        std::ifstream cmd(e.path() / "cmdline");
        std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        if (args.find("sample.calc.Main") != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

bool ProcessGone(int pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

}  // namespace

TEST(RunRoad, TheProgramsExitCodeIsShownAndItsArgumentsArriveExactly) {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        BuildBeforeRunning(sample);
        std::string jpr = Session::ReadFile(sample + "/sample.jpr");
        Session::WriteFile(sample + "/sample.jpr",
                           jpr + "sys[0].RunParameters=\"a b\" \"say \\\"hi\\\"\" gr\xC3\xBC\xC3\x9F\x65\r\n");
        StartMainWith(sample,
                      "if (System.out != null) {\n"
                      "            for (int a = 0; a < args.length; a++) System.out.println(\"<\" + args[a] + \">\");\n"
                      "            System.out.println(\"cwd \" + System.getProperty(\"user.dir\"));\n"
                      "            System.exit(3);\n        }");
    };
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Run"}));
    auto console = WaitForConsoleText(s, "Process ended with exit code 3.");
    ASSERT_TRUE(console) << StatusText(s) << s.Stderr();
    // The program runs in the folder of the runnable shown (the browser's
    // current node), not in the IDE's.
    std::string expected = "<a b> <say \"hi\"> <gr\xC3\xBC\xC3\x9F\x65> cwd " + s.SampleDir() +
                           "/src/sample/calc  Process ended with exit code 3.";
    EXPECT_NE(console->text.find(expected), std::string::npos) << console->text;
    EXPECT_TRUE(Session::WaitUntil([&] { return StatusText(s) == "Finished:  Main.java (exit code 3)"; }, 5s))
        << StatusText(s);
    s.Screenshot("run-exit-code-3.png");
}

TEST(RunRoad, ProgramResetEndsAProgramThatNeverEndsAndLeavesNoProcess) {
    SessionOptions o;
    o.prepare = [](const std::string& sample) {
        BuildBeforeRunning(sample);
        StartMainWith(sample,
                      "System.out.println(\"waiting\");\n"
                      "        while (System.out != null) {\n"
                      "            try { Thread.sleep(100); } catch (InterruptedException e) { }\n        }");
    };
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor({"Project sample.jpr", "Window"}, 20s));
    ASSERT_TRUE(s.ClickOn({"Tarnwick", "QToolButton", "Run"}));
    ASSERT_TRUE(WaitForConsoleText(s, "waiting")) << StatusText(s) << s.Stderr();
    std::vector<int> pids;
    ASSERT_TRUE(Session::WaitUntil([&] { return !(pids = SampleProcessesOf(s.IdePid())).empty(); }, 10s));
    ASSERT_EQ(pids.size(), 1u);
    int pid = pids.front();
    EXPECT_EQ(StatusText(s), "Running:  Main.java");
    // The user ends it from the Run menu.
    ASSERT_TRUE(s.ClickMenu("Run", "Program Reset"));
    auto ended = WaitForConsoleText(s, "Process ended with exit code 137.", 20s);
    ASSERT_TRUE(ended) << StatusText(s);
    EXPECT_TRUE(Session::WaitUntil([&] { return ProcessGone(pid); }, 5s)) << "pid " << pid << " still there";
    EXPECT_TRUE(SampleProcessesOf(s.IdePid()).empty());
    EXPECT_TRUE(Session::WaitUntil([&] { return StatusText(s) == "Finished:  Main.java (exit code 137)"; }, 5s))
        << StatusText(s);
    s.Screenshot("run-program-reset.png");
}
