/*
 * Runs small system programs as children and checks what comes back through pipes, exit statuses
 * and error texts. A test fills a ProcessOptions, passes it to Process::Start and gets an object
 * that tests as true, or an empty one with the reason in error. Output is drained up to end of
 * file before Wait collects the status, because a child blocked on a full pipe would never exit.
 * Tests that also feed stdin must close it, or a child such as cat keeps waiting for more.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/Time.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
}  // namespace

TEST(Process, EchoThroughAPipe) {
    ProcessOptions o;
    o.program = "/bin/echo";
    // echo joins its arguments with single spaces, so the output shows both that $HOME stayed
    // unexpanded and that the semicolon and bar started nothing.
    o.arguments = {"hello", "two words", "$HOME;|&"};  // no shell: passed as is
    o.stdoutMode = StreamMode::Pipe;
    std::string error;
    auto p = Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    EXPECT_GT(p->Pid(), 0);
    EXPECT_EQ(p->ReadAll(ProcessStream::Stdout), "hello two words $HOME;|&\n");
    auto st = p->Wait(10000);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 0);
}

TEST(Process, PerChildEnvironmentAndWorkingDirectory) {
    platform::testfiles::TempDir tmp("platform-process");
    std::string dir = tmp.path;
    ASSERT_FALSE(dir.empty());
    // Set in this process first, so that its absence from a child's output proves something.
    ASSERT_EQ(::setenv("PLATFORM_TEST_OURS", "ours", 1), 0);

    Environment env;  // built for the child: nothing of ours unless copied
    env.Set("PATH", "/usr/bin:/bin");
    env.Set("ONLY_IN_CHILD", "child value");
    ProcessOptions o;
    o.program = "env";  // found on the child's PATH
    o.environment = env;
    o.stdoutMode = StreamMode::Pipe;
    std::string error;
    auto p = Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    std::string out = p->ReadAll(ProcessStream::Stdout);
    // The whole output is compared, so one inherited variable would fail the test. The order
    // counts too: ONLY_IN_CHILD comes first although PATH was set before it.
    EXPECT_EQ(out, "ONLY_IN_CHILD=child value\nPATH=/usr/bin:/bin\n");
    EXPECT_EQ(p->Wait()->code, 0);
    EXPECT_EQ(::getenv("ONLY_IN_CHILD"), nullptr);  // ours unchanged

    // A copy of ours, changed for the child only.
    Environment copy = Environment::Current();
    EXPECT_EQ(copy.Get("PLATFORM_TEST_OURS").value_or(""), "ours");
    // Unset and Set work on the copy alone; this process keeps its variable until the unsetenv at
    // the end of the test.
    copy.Unset("PLATFORM_TEST_OURS");
    copy.Set("PWD_CHECK", "1");
    o.environment = copy;
    o.program = "/usr/bin/env";
    p = Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    out = p->ReadAll(ProcessStream::Stdout);
    EXPECT_EQ(out.find("PLATFORM_TEST_OURS"), std::string::npos);
    EXPECT_NE(out.find("PWD_CHECK=1\n"), std::string::npos);
    p->Wait();

    // Working directory: a relative file name resolves in the child's directory.
    {
        FILE* f = std::fopen((dir + "/inside.txt").c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("in the child's directory\n", f);
        std::fclose(f);
    }
    // Fresh options, because o still carries the changed environment from the step before.
    ProcessOptions c;
    c.program = "/bin/cat";
    c.arguments = {"inside.txt"};
    c.workingDirectory = dir;
    c.stdoutMode = StreamMode::Pipe;
    p = Process::Start(c, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->ReadAll(ProcessStream::Stdout), "in the child's directory\n");
    EXPECT_EQ(p->Wait()->code, 0);
    ::unsetenv("PLATFORM_TEST_OURS");
    fs::remove_all(dir);
}

TEST(Process, MoreThan64KiloBytesBothWaysWithoutDeadlock) {
    ProcessOptions o;
    o.program = "/bin/cat";
    o.stdinMode = StreamMode::Pipe;
    o.stdoutMode = StreamMode::Pipe;
    o.stderrMode = StreamMode::Pipe;
    std::string error;
    auto p = Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    std::string input;
    // Stops with the first line that reaches 1,048,576 bytes, far more than a pipe holds. The
    // running numbers make a lost or swapped block visible.
    for (int i = 0; input.size() < 1024 * 1024; ++i) input += "line " + std::to_string(i) + "\n";
    std::string out, err;
    // cat writes while it is still being fed. Sending all the input before reading would block
    // both sides once both pipes were full, so Communicate has to interleave the two directions.
    ASSERT_TRUE(p->Communicate(input, &out, &err, error, 60000)) << error;
    EXPECT_EQ(out.size(), input.size());
    // Compared as a bool, so a mismatch does not print a megabyte of text twice.
    EXPECT_TRUE(out == input);
    EXPECT_EQ(err, "");
    EXPECT_EQ(p->Wait(10000)->code, 0);
}

TEST(Process, WriterAndReaderThreadsOverPipes) {
    // Our own writer thread and reader (the way a debugger or build pane talks to a child).
    ProcessOptions o;
    o.program = "/bin/cat";
    o.stdinMode = StreamMode::Pipe;
    o.stdoutMode = StreamMode::Pipe;
    std::string error;
    auto p = Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    // 204,800 bytes do not fit in a default Linux pipe of 65,536, so the writer can finish only
    // while the loop below is reading.
    const std::string block(200 * 1024, 'x');
    std::thread writer([&] {
        std::string werr;
        EXPECT_TRUE(p->WriteStdin(block, werr)) << werr;
        // Gives cat its end of file. Without it cat would keep its stdout open and the loop would
        // run into the 10-second timeout instead of kEndOfFile.
        p->CloseStdin();
    });
    std::string out;
    char buf[4096];
    for (;;) {
        long n = p->Read(ProcessStream::Stdout, buf, sizeof buf, 10000);
        // The special results must be sorted out before n is cast to std::size_t and used as a
        // length.
        ASSERT_NE(n, Process::kTimedOut);
        ASSERT_NE(n, Process::kError);
        if (n == Process::kEndOfFile) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    writer.join();
    EXPECT_EQ(out.size(), block.size());
    EXPECT_EQ(p->Wait()->code, 0);
}

TEST(Process, StderrMergedIntoStdoutAndNull) {
    ProcessOptions o;
    o.program = "/bin/cat";
    o.arguments = {"/no/such/file/anywhere"};
    o.stdinMode = StreamMode::Null;
    o.stdoutMode = StreamMode::Pipe;
    o.stderrMode = StreamMode::MergeIntoStdout;
    std::string error;
    auto p = Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    // A merged stderr has no descriptor of its own; cat's complaint arrives through the stdout
    // pipe.
    EXPECT_EQ(p->Fd(ProcessStream::Stderr), -1);
    std::string out = p->ReadAll(ProcessStream::Stdout);
    EXPECT_NE(out.find("/no/such/file/anywhere"), std::string::npos) << out;
    auto st = p->Wait();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 1);  // the exit status comes through

    // stdin from /dev/null: cat ends at once with nothing.
    ProcessOptions n;
    n.program = "/bin/cat";
    n.stdinMode = StreamMode::Null;
    n.stdoutMode = StreamMode::Pipe;
    p = Process::Start(n, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->ReadAll(ProcessStream::Stdout), "");
    EXPECT_EQ(p->Wait(10000)->code, 0);
}

TEST(Process, StartFailuresHaveClearErrors) {
    std::string error;
    ProcessOptions o;
    // A name without a slash is searched for on PATH and has its own message; the path with
    // slashes below reports the system's error instead.
    o.program = "no-such-program-tw";
    EXPECT_FALSE(Process::Start(o, error));
    EXPECT_EQ(error, "cannot start 'no-such-program-tw': program not found on PATH");

    o.program = "/no/such/dir/prog";
    EXPECT_FALSE(Process::Start(o, error));
    EXPECT_EQ(error, "cannot start '/no/such/dir/prog': No such file or directory");

    o.program = "/etc/hostname";  // exists, not executable
    if (::access("/etc/hostname", F_OK) == 0) {
        EXPECT_FALSE(Process::Start(o, error));
        EXPECT_NE(error.find("cannot start '/etc/hostname'"), std::string::npos) << error;
    }

    // The program is valid again, so only the working directory can fail, and the message names
    // both.
    o.program = "/bin/echo";
    o.workingDirectory = "/no/such/working/dir";
    EXPECT_FALSE(Process::Start(o, error));
    EXPECT_EQ(error, "cannot start '/bin/echo': working directory '/no/such/working/dir': No such file or directory");
}

TEST(Process, WaitTimesOutAndTerminateStopsOnlyThisChild) {
    ProcessOptions o;
    o.program = "/bin/cat";  // waits for stdin forever
    o.stdinMode = StreamMode::Pipe;
    std::string error;
    auto a = Process::Start(o, error);
    ASSERT_TRUE(a) << error;
    auto b = Process::Start(o, error);
    ASSERT_TRUE(b) << error;
    uint64_t t0 = MonotonicMs();
    // A timeout answers an empty result and leaves the child running, so it can be waited for
    // again. The lower bound of 45 ms allows some slack in the timing.
    EXPECT_FALSE(a->Wait(50));
    EXPECT_GE(MonotonicMs() - t0, 45u);
    EXPECT_TRUE(a->IsRunning());

    // Another thread waits forever on a; this thread terminates it.
    std::optional<ExitStatus> st;
    // st is written by this thread and read only after join, so it needs no lock.
    std::thread waiter([&] { st = a->Wait(); });
    // Gives the waiter time to block inside Wait, so that Terminate has to work while another
    // thread is waiting.
    SleepMs(20);
    EXPECT_TRUE(a->Terminate());
    waiter.join();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->signaled);
    EXPECT_EQ(st->signal, SIGTERM);
    // Code() folds a signal into one number as shells do: SIGTERM is 15, which gives 143.
    EXPECT_EQ(st->Code(), 128 + SIGTERM);
    EXPECT_FALSE(a->Terminate());  // already ended: no signal to a reused pid

    EXPECT_TRUE(b->IsRunning());  // untouched
    // End of file lets cat finish normally, hence exit code 0 here rather than a signal.
    b->CloseStdin();
    auto bs = b->Wait(10000);
    ASSERT_TRUE(bs);
    EXPECT_TRUE(bs->exited);
    EXPECT_EQ(bs->code, 0);
}

TEST(Process, WriteToAChildThatIsGoneFailsWithoutSigpipe) {
    ProcessOptions o;
    o.program = "/bin/echo";  // never reads stdin
    o.stdinMode = StreamMode::Pipe;
    o.stdoutMode = StreamMode::Null;
    std::string error;
    auto p = Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    // Waiting first makes sure that the pipe's reading end is gone; otherwise the write could land
    // in the pipe buffer and succeed.
    ASSERT_TRUE(p->Wait(10000));
    // By default, writing to a pipe without a reader raises SIGPIPE, which would kill the whole
    // test run. The failure has to come back as an error text.
    EXPECT_FALSE(p->WriteStdin(std::string(100000, 'y'), error));
    EXPECT_NE(error.find("Broken pipe"), std::string::npos) << error;
}

TEST(Process, ManyChildrenFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                ProcessOptions o;
                o.program = "/bin/echo";
                // Each child echoes a number of its own, from 0 to 309 (t = 3, i = 9), so output
                // delivered to the wrong parent thread is noticed.
                o.arguments = {std::to_string(t * 100 + i)};
                o.stdoutMode = StreamMode::Pipe;
                std::string error;
                auto p = Process::Start(o, error);
                if (!p) continue;
                // A pipe end leaked into a child started at the same moment would hold back end of
                // file here until that child ended as well.
                std::string out = p->ReadAll(ProcessStream::Stdout);
                auto st = p->Wait(10000);
                if (st && st->code == 0 && out == std::to_string(t * 100 + i) + "\n") ++ok;
            }
        });
    for (auto& th : threads) th.join();
    // 4 threads times 10 children; a failed start, a bad status or wrong output each leaves the
    // count short.
    EXPECT_EQ(ok.load(), 40);
}
