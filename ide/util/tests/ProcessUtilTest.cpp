/*
 * Runs real child processes to check how commands are split, started, captured, logged, fed with
 * input and killed. ConsoleProcess blocks in Execute and is then asked for its lines and exit
 * code, whereas LoggingRunner and the console programs work in the background and report through
 * callbacks or a log sink, so their tests join or poll before they look. LogSink and ConsoleSeen
 * take the place of the log and the console window, and each has a mutex for what it collects.
 * They are installed through global setters and taken out again before the test ends.
 */
#include "ide/util/ProcessUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "ide/util/PathForm.h"
#include "platform/Assert.h"
#include "platform/Time.h"

using namespace ide;

TEST(ProcessUtil, SplitCommandLineTable) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"twmake -p a.b", {"twmake", "-p", "a.b"}},
        {"  \"C:\\Program Files\\x.exe\"  arg ", {"C:\\Program Files\\x.exe", "arg"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\b", {"a\\b"}},
        {"\"\"", {""}},
        {"", {}},
    };
    // A backslash is special only in front of a quote: two of them before a quote give one
    // backslash and leave the quote to open a group, one gives a literal quote, and "a\b" passes
    // unchanged. An empty pair of quotes is still an argument, while empty input has none.
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.in), c.out) << c.in;
}

TEST(ProcessUtil, ConsoleProcessCapturesLargeOutputAndExitCode) {
    ConsoleProcess p;
    p.SetArguments({"/bin/sh", "-c",
                    "i=0; while [ $i -lt 2000 ]; do echo line-$i-xxxxxxxxxxxxxxxxxxxxxxxx; i=$((i+1)); done;"
                    " echo oops >&2; exit 3"});
    // The output has to be read while the child runs. A runner that waited for the exit first
    // would hang, since the child blocks on a full pipe and cannot finish.
    p.Execute();
    ASSERT_EQ(p.OutputLines().size(), 2000u);  // about 70 KB, more than one pipe buffer
    EXPECT_EQ(p.OutputLines().front(), "line-0-xxxxxxxxxxxxxxxxxxxxxxxx");
    EXPECT_EQ(p.OutputLines().back(), "line-1999-xxxxxxxxxxxxxxxxxxxxxxxx");
    EXPECT_EQ(p.ErrorLines(), std::vector<std::string>{"oops"});
    EXPECT_EQ(p.ExitCode(), 3);
    EXPECT_FALSE(p.WasKilled());
    EXPECT_THROW(p.Execute(), platform::AssertionFailure);  // runs once

    ConsoleProcess none;
    EXPECT_THROW(none.Execute(), platform::AssertionFailure);
}

TEST(ProcessUtil, ConsoleProcessKilledAtItsBudget) {
    ConsoleProcess p;
    // With exec, sleep takes over the shell's process, so the kill reaches the very process that
    // holds the output pipe and leaves no orphan behind to keep it open.
    p.SetArguments({"/bin/sh", "-c", "echo started; exec sleep 30"});
    p.SetTimeBudgetMs(700);
    uint64_t start = platform::MonotonicMs();
    p.Execute();
    // The limit lies well above the 700 ms budget, to allow for a slow machine, and far below the
    // 30 seconds the child would take if it were not killed.
    EXPECT_LT(platform::MonotonicMs() - start, 5000u);
    EXPECT_TRUE(p.WasKilled());
    EXPECT_EQ(p.ExitCode(), ConsoleProcess::kKilledExitCode);
    EXPECT_EQ(p.OutputLines(), std::vector<std::string>{"started"});  // what it wrote is kept
}

TEST(ProcessUtil, ArgumentsEnvironmentAndDirectoryAreTheChildsOwn) {
    ConsoleProcess p;
    p.SetCommandLine("printf \"%s|%s\" \"a;b $(echo no)\" *");
    p.Environment().push_back("TW_RUNNER_TEST=child-only");
    p.Execute();
    // The output has no newline at its end, and the unfinished last line is still reported.
    EXPECT_EQ(p.OutputLines(), std::vector<std::string>{"a;b $(echo no)|*"});  // no shell expands anything

    ConsoleProcess q;
    q.SetArguments({"/bin/sh", "-c", "echo \"$TW_RUNNER_TEST\"; pwd"});
    q.Environment().push_back("TW_RUNNER_TEST=child-only");
    // The shell may print its directory with symbolic links resolved, so the expected path is
    // resolved too; otherwise a linked temporary directory would fail the comparison.
    auto tmp = std::filesystem::canonical(std::filesystem::temp_directory_path());
    q.SetWorkingDirectory(ToInternalPath(tmp.string()));
    q.Execute();
    EXPECT_EQ(q.OutputLines(), (std::vector<std::string>{"child-only", tmp.string()}));
    // The variable was added to the child's environment list, so this process must not see it.
    EXPECT_EQ(std::getenv("TW_RUNNER_TEST"), nullptr);

    ConsoleProcess missing;
    missing.SetArguments({"/nonexistent/tool"});
    EXPECT_THROW(missing.Execute(), std::runtime_error);
}

namespace {
// Collects log lines as pairs of tag and text. The runner may post from its own thread, hence the
// mutex.
struct LogSink : IDebuggerServices {
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> lines;
    void PostToLog(IndexedString* tag, IndexedString* line) override {
        // What the log window does on the main thread, done here at once.
        std::lock_guard<std::mutex> g(m);
        lines.emplace_back(tag->Text(), line->Text());
        // Release returns true when the ring no longer keeps the string, and then the receiver has
        // to delete it. The texts are copied out first because the strings may be gone after this.
        if (tag->Release()) delete tag;
        if (line->Release()) delete line;
    }
    std::string DebugWorkingDirectory() override { return {}; }
};
}  // namespace

TEST(ProcessUtil, LoggingRunnerLogsLinesWithoutEmptyOnes) {
    LogSink sink;
    SetDebuggerServices(&sink);
    LoggingRunner r;
    ASSERT_FALSE(r.Start(std::vector<std::string>{"printf", "a\\r\\n\\r\\nb"}, "Hello.class", false));
    // Joining first means the runner has finished posting, so the lines can be read below without
    // taking the mutex.
    r.Join();
    EXPECT_FALSE(r.Running());
    EXPECT_GT(r.ProcessId(), 0);
    // The program prints "a", an empty line and "b". The empty one is dropped, which leaves two
    // lines between the command line and the end message.
    ASSERT_EQ(sink.lines.size(), 4u);
    EXPECT_EQ(sink.lines[0].second, "printf a\\r\\n\\r\\nb");  // the command line comes first
    EXPECT_EQ(sink.lines[1], (std::pair<std::string, std::string>{"Hello.class", "a"}));
    EXPECT_EQ(sink.lines[2].second, "b");
    EXPECT_EQ(sink.lines[3].second, "Process ended with exit code 0.");  // and the end last

    // Without a tag nothing is posted, and the runner still ends.
    sink.lines.clear();
    LoggingRunner quiet;
    quiet.Start(std::vector<std::string>{"/bin/sh", "-c", "i=0; while [ $i -lt 100 ]; do echo x; i=$((i+1)); done"}, "", false);
    quiet.Join();
    EXPECT_TRUE(sink.lines.empty());

    // A program that cannot start drops the running flag, says so in the
    // log and reports its end.
    sink.lines.clear();
    LoggingRunner bad;
    // Starts at a value the failure does not report, so the -1 below proves that the handler was
    // called.
    int endedWith = 5;
    bad.OnEnded = [&](int code) { endedWith = code; };
    bad.Start(std::vector<std::string>{"/nonexistent/prog"}, "t", false);
    bad.Join();
    EXPECT_FALSE(bad.Running());
    EXPECT_EQ(endedWith, -1);
    // The command line is still logged first; the failure message then takes the place of the
    // usual end line.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[1].second, "Cannot start /nonexistent/prog");
    SetDebuggerServices(nullptr);

    EXPECT_EQ(LoggingRunner::SplitPiece("a\r\n\r\nb\n"), (std::vector<std::string>{"a", "b"}));
}

TEST(ProcessUtil, LoggingRunnerTerminatesOnlyItsOwnChild) {
    LoggingRunner r;
    // The child may not exist yet when Start returns, so the loop below waits for a nonzero
    // process id before the id is used.
    r.Start(std::vector<std::string>{"sleep", "30"}, "t", false);
    while (r.ProcessId() == 0) platform::SleepMs(1);
    EXPECT_TRUE(IsStartedByIde(r.ProcessId()));
    EXPECT_FALSE(IsStartedByIde(::getpid()));
    EXPECT_FALSE(TerminateIdeProcess(::getppid()));  // not ours: never signalled
    EXPECT_TRUE(r.Terminate());
    r.Join();
    EXPECT_FALSE(r.Running());
}

TEST(ProcessUtil, RingHandsBusySlotsToTheConsumer) {
    // Declared outside the block because the string is meant to outlive the ring that created it.
    IndexedString* busy;
    {
        // With two slots and neither released, the third request below finds nothing free.
        LoggingStrs ring(2);
        busy = ring.NextFree(0);
        busy->SetText("pending");
        IndexedString* other = ring.NextFree(0);
        EXPECT_NE(other, busy);
        other->SetText("x");
        EXPECT_EQ(ring.NextFree(10), nullptr);  // all in use: gives up, never spins for ever
        EXPECT_FALSE(other->Release());         // still kept by the ring
    }
    // The ring was destroyed while this string was still unreleased, so it gave up its hold and
    // did not delete it. The text stays readable, and the consumer's Release now returns true,
    // which makes the consumer the one to delete it.
    EXPECT_FALSE(busy->Kept());
    EXPECT_EQ(busy->Text(), "pending");
    EXPECT_TRUE(busy->Release());  // the consumer frees it now
    delete busy;
}

TEST(ProcessUtil, EnumerateProcessesSeesUs) {
    bool found = false;
    EnumerateProcesses([&](void*, pid_t pid, const std::string& name) {
        if (pid == ::getpid()) found = !name.empty();
    }, nullptr);
    EXPECT_TRUE(found);
}

TEST(ProcessUtil, ClassNameOfFileTable) {
    // Folder separators become dots, and the endings .class, .html and .htm are removed. Other
    // endings stay, so "a\B.java" turns into "a.B.java".
    EXPECT_EQ(ClassNameOfFile("com\\x\\Hello.class"), "com.x.Hello");
    EXPECT_EQ(ClassNameOfFile("docs\\page.html"), "docs.page");
    EXPECT_EQ(ClassNameOfFile("a\\b.htm"), "a.b");
    EXPECT_EQ(ClassNameOfFile("a\\B.java"), "a.B.java");
    EXPECT_EQ(ClassNameOfFile(""), "");
}

TEST(ProcessUtil, OpenInWebBrowserReportsAMissingBrowser) {
    std::string shown;
    bool ok = OpenInWebBrowser("/nonexistent/doc.html", [&](const std::string& m) { shown = m; });
    // Either no xdg-open is installed, or it finds no such file: both give the message.
    EXPECT_FALSE(ok);
    EXPECT_EQ(shown, "No Web browser could be located.");
}

TEST(ProcessUtil, StartConsoleProcessWithoutWindowsStartsOrReportsFailure) {
    // With an empty maker no window is created, but the program is still started and its end
    // reported.
    SetConsoleWindowMaker({});
    // The value -5 marks a program that has not ended yet. It is atomic because the handler may
    // run on another thread while the loop below polls for up to 500 * 10 ms = 5 seconds.
    std::atomic<int> ended{-5};
    std::string error;
    EXPECT_TRUE(StartConsoleProcess(nullptr, {"sh", "-c", "exit 4"}, "Hello.class", false,
                                    [&](int code) { ended = code; }, error));
    for (int i = 0; i < 500 && ended == -5; ++i) platform::SleepMs(10);
    EXPECT_EQ(ended, 4);
    // A program that cannot be started is reported by the return value, and the error text names
    // it.
    EXPECT_FALSE(StartConsoleProcess(nullptr, {"/nonexistent/prog"}, "", false, {}, error));
    EXPECT_NE(error.find("/nonexistent/prog"), std::string::npos) << error;
    EXPECT_FALSE(StartConsoleProcess(nullptr, {}, "", false));
}

namespace {
// What a console window would show: the pieces joined, and the end.
struct ConsoleSeen {
    // Guards text, pieces and exitCode, which the handlers set in ShowIn fill in while a test may
    // be polling them.
    std::mutex m;
    std::string text;
    std::vector<std::string> pieces;
    int exitCode = -5;
    std::string title;
    bool closeAtEnd = false;
    std::shared_ptr<ConsoleProgram> program;
    bool WaitEnded() {
        // Polls for at most 1000 * 10 ms = 10 seconds. The lock is dropped before each sleep,
        // since the handlers need it to store output and the exit code.
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard g(m);
                if (exitCode != -5) return true;
            }
            platform::SleepMs(10);
        }
        return false;
    }
};

// The maker and both handlers hold a reference to the caller's object, so it must outlive the
// program's callbacks, and the maker has to be reset before the object goes out of scope. Handlers
// are attached inside the maker, when the program object is handed over.
void ShowIn(ConsoleSeen& seen) {
    SetConsoleWindowMaker([&seen](const std::string& title, bool closeAtEnd, const std::shared_ptr<ConsoleProgram>& p) {
        seen.title = title;
        seen.closeAtEnd = closeAtEnd;
        seen.program = p;
        p->OnOutput = [&seen](const std::string& t) {
            std::lock_guard g(seen.m);
            seen.text += t;
            seen.pieces.push_back(t);
        };
        p->OnEnded = [&seen](int code) {
            std::lock_guard g(seen.m);
            seen.exitCode = code;
        };
    });
}
}  // namespace

TEST(ProcessUtil, ConsoleShowsOutputAndErrorsInOrderThenTheExitCode) {
    ConsoleSeen seen;
    ShowIn(seen);
    int callerSaw = -5;
    std::string error;
    // Standard error goes where standard output goes, in the order written.
    ASSERT_TRUE(StartConsoleProcess(nullptr, {"sh", "-c", "echo one; echo two >&2; printf 'caf\\303\\251'; exit 3"},
                                    "app\\Main.class", true, [&](int code) { callerSaw = code; }, error))
        << error;
    ASSERT_TRUE(seen.WaitEnded());
    for (int i = 0; i < 100 && callerSaw == -5; ++i) platform::SleepMs(10);
    EXPECT_EQ(seen.title, "app.Main");
    EXPECT_TRUE(seen.closeAtEnd);
    // The octal escapes \303\251 are the bytes C3 A9, one UTF-8 character, and the text ends
    // without a newline because printf adds none.
    EXPECT_EQ(seen.text, "one\ntwo\ncaf\xc3\xa9");
    EXPECT_EQ(seen.exitCode, 3);
    EXPECT_EQ(callerSaw, 3);  // after the window's own handler
    EXPECT_EQ(seen.program->ExitCode(), 3);
    EXPECT_FALSE(seen.program->Running());
    SetConsoleWindowMaker({});
}

TEST(ProcessUtil, ConsoleEndsWithTheProgramWhenAChildKeepsItsOutputOpen) {
    ConsoleSeen seen;
    ShowIn(seen);
    std::string error;
    uint64_t start = platform::MonotonicMs();
    // The background sleep inherits the output and keeps it open for 12 seconds after the shell
    // has gone. A runner that waited for the end of the output would miss the 8-second limit
    // below, so the end has to follow the program's own exit.
    ASSERT_TRUE(StartConsoleProcess(nullptr, {"sh", "-c", "echo bye; sleep 12 & exit 0"}, "", false, {}, error));
    ASSERT_TRUE(seen.WaitEnded());
    EXPECT_LT(platform::MonotonicMs() - start, 8000u);
    EXPECT_EQ(seen.text, "bye\n");
    EXPECT_EQ(seen.exitCode, 0);
    SetConsoleWindowMaker({});
}

TEST(ProcessUtil, ConsolePassesTypedLinesToTheProgramAndEndsItsInput) {
    ConsoleSeen seen;
    ShowIn(seen);
    std::string error;
    // The program reads its input to the end, answering each line.
    ASSERT_TRUE(StartConsoleProcess(nullptr, {"sh", "-c", "while read l; do echo \"got $l\"; done; echo done"}, "", false,
                                    {}, error));
    EXPECT_EQ(seen.title, "sh -c while read l; do echo \"got $l\"; done; echo done");  // no tag: the command line
    seen.program->WriteInput("first\n");
    seen.program->WriteInput("second line\n");
    // The read loop in the script stops only at the end of its input; without this call the
    // program would wait for another line and never print "done".
    seen.program->CloseInput();
    ASSERT_TRUE(seen.WaitEnded());
    EXPECT_EQ(seen.text, "got first\ngot second line\ndone\n");
    EXPECT_EQ(seen.exitCode, 0);
    // Input after the end goes nowhere and blocks nothing.
    seen.program->WriteInput("late\n");
    SetConsoleWindowMaker({});
}

TEST(ProcessUtil, ConsoleProgramEndsWhenTerminatedAndKeepsCharactersWhole) {
    ConsoleSeen seen;
    ShowIn(seen);
    std::string error;
    // A long run of two-byte characters crosses read boundaries at odd places.
    ASSERT_TRUE(StartConsoleProcess(nullptr,
                                    {"sh", "-c", "i=0; while [ $i -lt 3000 ]; do printf '\\303\\251'; i=$((i+1)); done; exec sleep 30"},
                                    "t", false, {}, error));
    // Waits until all 3000 * 2 = 6000 bytes have arrived, because killing the program earlier
    // would cut the output short and spoil the size check below.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard g(seen.m);
            if (seen.text.size() >= 6000) break;
        }
        platform::SleepMs(10);
    }
    EXPECT_TRUE(IsStartedByIde(seen.program->Pid()));
    EXPECT_TRUE(seen.program->Terminate());
    ASSERT_TRUE(seen.WaitEnded());
    // A program killed by a signal reports 128 plus the signal number, here 9 for SIGKILL, which
    // makes 137.
    EXPECT_EQ(seen.exitCode, 128 + 9);
    EXPECT_FALSE(seen.program->Terminate());  // ended: never signalled again
    EXPECT_FALSE(IsStartedByIde(seen.program->Pid()));
    std::lock_guard g(seen.m);
    EXPECT_EQ(seen.text.size(), 6000u);
    for (const auto& p : seen.pieces) {
        // When a read ends between C3 and A9, the C3 must be held back and joined to the next
        // piece. Each piece therefore has an even length and starts with the lead byte.
        ASSERT_EQ(p.size() % 2, 0u);
        EXPECT_EQ(static_cast<unsigned char>(p[0]), 0xC3);
    }
    SetConsoleWindowMaker({});
}
