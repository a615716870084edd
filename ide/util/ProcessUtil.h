// The IDE's runners of outside programs. Programs start from an argument
// vector, never through a shell; a process is only ever ended through the
// object that started it, by its own id.
//
// ConsoleProcess: a hidden tool run with captured output and a time budget.
// LoggingRunner: a program whose output lines go to the debugger's log.
// StartConsoleProcess: a program in a console window of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ide/common/DebuggerServices.h"
#include "platform/Process.h"

namespace ide {

// Splits a command line by the Windows rules (blanks separate, double quotes
// group, backslashes escape only before a quote). No shell is involved.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Collects what a child writes to one of its pipes.
class Pipe {
public:
    static constexpr size_t kBufferSize = 0x8000;
    // Reads whatever is waiting, never blocking.
    void Drain(platform::Process& process, platform::ProcessStream stream);
    // Drain, then the collected text split into lines; the collection restarts.
    std::vector<std::string> ReadLines(platform::Process& process, platform::ProcessStream stream);
    // Splits at CR LF, LF or CR (a final line without a break counts).
    static std::vector<std::string> SplitLines(const std::string& text);

private:
    std::string collected_;
    std::vector<char> buffer_;
};

class ConsoleProcess {
public:
    ConsoleProcess();  // the environment starts as a copy of ours

    // The program and its arguments; argv[0] is the program.
    void SetArguments(std::vector<std::string> argv) { argv_ = std::move(argv); }
    void SetCommandLine(std::string_view commandLine) { argv_ = SplitCommandLine(commandLine); }
    // Internal path form; empty: our current directory.
    void SetWorkingDirectory(std::string dir) { workingDirectory_ = std::move(dir); }
    // "NAME=value" entries; change before Execute.
    std::vector<std::string>& Environment() { return environment_; }
    // The run's time budget (two minutes by default).
    void SetTimeBudgetMs(uint32_t ms) { budgetMs_ = ms; }

    // Runs the program to its end, or kills it when the budget is spent (exit
    // code 999). Runs once; a second run, or none without a program, is an
    // assertion failure. Failures to start raise std::runtime_error.
    void Execute();

    const std::vector<std::string>& OutputLines() const { return output_; }
    const std::vector<std::string>& ErrorLines() const { return errors_; }
    int32_t ExitCode() const { return exitCode_; }
    bool WasKilled() const { return killed_; }

    static constexpr uint32_t kDefaultBudgetMs = 120000;
    static constexpr int32_t kKilledExitCode = 999;

private:
    std::vector<std::string> argv_;
    std::string workingDirectory_;
    std::vector<std::string> environment_;
    uint32_t budgetMs_ = kDefaultBudgetMs;
    bool ran_ = false;
    bool killed_ = false;
    std::vector<std::string> output_, errors_;
    int32_t exitCode_ = 0;
};

// A ring of log line slots shared by one producer and the log window.
class LoggingStrs {
public:
    explicit LoggingStrs(int size);
    // Hands slots still in use to the consumer; frees the others.
    ~LoggingStrs();
    // The next free slot, waiting up to waitMs for the consumer; null when none freed.
    IndexedString* NextFree(uint32_t waitMs);
    int Size() const { return static_cast<int>(slots_.size()); }

private:
    std::vector<IndexedString*> slots_;
    size_t cursor_ = 0;
};

class LoggingRunner {
public:
    static constexpr int kRingSize = 20;
    static constexpr size_t kReadSize = 4095;
    // How long the reader waits for the log window to free a slot before it
    // drops a line (it never waits for ever).
    static constexpr uint32_t kSlotWaitMs = 5000;

    LoggingRunner() = default;
    ~LoggingRunner();

    // Logs the command line itself, then starts a thread that runs the program
    // and logs its output lines. Answers true when the thread could not be made.
    // With freeWhenDone the runner deletes itself when reading ends (it must
    // then have been made with new).
    bool Start(std::vector<std::string> argv, std::string tag, bool freeWhenDone);
    bool Start(std::string_view commandLine, std::string tag, bool freeWhenDone) {
        return Start(SplitCommandLine(commandLine), std::move(tag), freeWhenDone);
    }
    bool Running() const { return running_.load(); }
    pid_t ProcessId() const { return pid_.load(); }
    // Ends the program this runner started (by its own id).
    bool Terminate();
    // Waits until reading ended (not for a runner that frees itself).
    void Join();
    // The program's exit code once it ended (after Join); -1 before, or when
    // it could not be started.
    int ExitCode() const { return exitCode_.load(); }
    // Set before Start: called on the main thread (directly on the reading
    // thread without a main dispatcher) once the program ended, with its exit
    // code, or -1 when it could not be started.
    std::function<void(int exitCode)> OnEnded;

    // The last line logged after the program's output.
    static std::string EndLine(int exitCode);

    // Splits a piece of output at every CR and LF, dropping empty lines.
    static std::vector<std::string> SplitPiece(std::string_view piece);

private:
    void Run();
    void LogLine(const std::string& text);

    std::vector<std::string> argv_;
    std::string tag_;
    bool freeWhenDone_ = false;
    std::atomic<bool> running_{false};
    std::atomic<pid_t> pid_{0};
    std::atomic<int> exitCode_{-1};
    std::unique_ptr<LoggingStrs> ring_;
    std::thread thread_;
    std::mutex processMutex_;
    std::shared_ptr<platform::Process> process_;
};

// Runs the call on the main thread (posted), or at once without a main dispatcher.
void OnMainThread(std::function<void()> call);

// A program started for a console: its standard input is a pipe the console
// writes the user's lines to, its standard output and error one pipe read in
// the order written. What it writes, and then its end, reach the callbacks on
// the main thread (directly on the reader thread when there is no main
// dispatcher). The reader keeps the object alive until the program ended.
class ConsoleProgram : public std::enable_shared_from_this<ConsoleProgram> {
public:
    static std::shared_ptr<ConsoleProgram> Create(std::vector<std::string> argv, std::string workingDirectory);
    ~ConsoleProgram();

    // Set before Follow. Output gets pieces of text as written (whole UTF-8
    // characters); ended gets the exit code, or -1 when it could not be read.
    std::function<void(const std::string&)> OnOutput;
    std::function<void(int exitCode)> OnEnded;

    // Starts the program; false with error when it cannot be started. Then
    // Follow starts reading (after the callbacks are set).
    bool Start(std::string& error);
    void Follow();
    // Queues text for the program's standard input (a writer thread passes it
    // on, so a program that does not read never blocks the caller).
    void WriteInput(std::string text);
    // End of input: the program reads end-of-file once the queue is written.
    void CloseInput();
    // Ends the program (by its own id); false when it is not running.
    bool Terminate();
    bool Running() const { return running_.load(); }
    // True until the reader has handed on the program's end.
    bool Reading() const { return reading_.load(); }
    pid_t Pid() const { return pid_.load(); }
    // The exit code once ended; -1 before.
    int ExitCode() const { return exitCode_.load(); }
    const std::vector<std::string>& Arguments() const { return argv_; }

private:
    ConsoleProgram(std::vector<std::string> argv, std::string workingDirectory);
    void Read(std::shared_ptr<ConsoleProgram> self);
    void WriteLoop(std::shared_ptr<ConsoleProgram> self);
    void Deliver(std::function<void()> call);

    std::vector<std::string> argv_;
    std::string workingDirectory_;
    std::atomic<bool> running_{false};
    std::atomic<bool> reading_{false};
    std::atomic<pid_t> pid_{0};
    std::atomic<int> exitCode_{-1};
    std::shared_ptr<platform::Process> process_;
    std::mutex inputMutex_;
    std::condition_variable inputReady_;
    std::deque<std::string> input_;
    bool inputClosed_ = false;
    bool writerStarted_ = false;
    bool following_ = false;
    std::shared_ptr<void> registered_;  // among the IDE's started processes while it runs
};

// The IDE's maker of console windows: it shows the program under the title,
// and closes the window when the program ends only with closeAtEnd. It sets
// the program's callbacks; StartConsoleProcess starts the program after it.
using ConsoleWindowMaker =
    std::function<void(const std::string& title, bool closeAtEnd, const std::shared_ptr<ConsoleProgram>& program)>;
void SetConsoleWindowMaker(ConsoleWindowMaker maker);

// Starts the program in a console window of its own (titled with the tag's
// class name, else the command line), in the debugger's working directory,
// and follows it until it ends; ended (on the main thread) gets its exit code.
// Without a console window maker the program runs with our own standard
// streams. False with error when it could not be started.
bool StartConsoleProcess(LoggingRunner* runner, std::vector<std::string> argv, const std::string& tag, bool closeAtEnd,
                         std::function<void(int exitCode)> ended, std::string& error);
inline bool StartConsoleProcess(LoggingRunner* runner, std::vector<std::string> argv, const std::string& tag,
                                bool closeAtEnd) {
    std::string error;
    return StartConsoleProcess(runner, std::move(argv), tag, closeAtEnd, {}, error);
}

// Opens a document or URL with the desktop's "open" action (xdg-open, by
// argument vector). On failure showError gets "No Web browser could be
// located." when no program handles it, else the reason; answers success.
bool OpenInWebBrowser(const std::string& document, const std::function<void(const std::string&)>& showError);

// Processes started by the IDE's runners and still followed by them. Ending a
// process goes through the object that started it, so only such a process can
// be ended, and never a later process that happens to reuse its id.
bool IsStartedByIde(pid_t pid);
bool TerminateIdeProcess(pid_t pid);

// Calls back (context, pid, executable name) for every running process.
void EnumerateProcesses(const std::function<void(void* context, pid_t pid, const std::string& name)>& callback,
                        void* context);

}  // namespace ide
