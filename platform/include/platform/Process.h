// Child processes (the replacement for CreateProcess with redirected handles).
// A child is started with an argument vector (never through a shell) by
// posix_spawn, with its own environment block (built for the child; ours is never
// changed), its own working directory and each standard stream inherited,
// connected to a pipe, or connected to /dev/null.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sync.h"

namespace platform {

// An environment block for a child: an ordered NAME -> value map.
class Environment {
public:
    Environment() = default;              // empty
    static Environment Current();         // a copy of this process's environment
    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
    std::optional<std::string> Get(const std::string& name) const;
    bool Contains(const std::string& name) const { return vars_.count(name) != 0; }
    // "NAME=value" strings, sorted by name.
    std::vector<std::string> ToStrings() const;
    const std::map<std::string, std::string>& Variables() const { return vars_; }

private:
    std::map<std::string, std::string> vars_;
};

// This process's environment as "NAME=value" lines in the order the system keeps
// them (lines that begin with '=' included).
std::vector<std::string> CurrentEnvironmentLines();

enum class StreamMode {
    Inherit,        // the child uses our stream
    Pipe,           // a pipe between us and the child
    Null,           // /dev/null
    MergeIntoStdout // stderr only: the child's stderr goes where its stdout goes
};

enum class ProcessStream { Stdin = 0, Stdout = 1, Stderr = 2 };

struct ProcessOptions {
    // The program: a path (containing '/'; a relative one is taken from our current
    // directory, not the child's) or a bare name searched on the PATH of the child's
    // environment (ours when `environment` is unset).
    std::string program;
    // The arguments after argv[0].
    std::vector<std::string> arguments;
    // argv[0]; the program text when empty.
    std::string argv0;
    // The child's environment; unset: a copy of ours.
    std::optional<Environment> environment;
    // The child's environment as "NAME=value" lines, passed in this order;
    // when set it takes the place of `environment` (also for the PATH search).
    std::optional<std::vector<std::string>> environmentLines;
    // The child's working directory; empty: ours.
    std::string workingDirectory;
    StreamMode stdinMode = StreamMode::Inherit;
    StreamMode stdoutMode = StreamMode::Inherit;
    StreamMode stderrMode = StreamMode::Inherit;
    // Starts the child in a new process group of its own (so a terminal's Ctrl-C
    // does not reach it). Terminate still signals only the child itself.
    bool newProcessGroup = false;
};

// How a child ended.
struct ExitStatus {
    bool exited = false;   // ended by exit(): `code` holds the exit code
    int code = 0;
    bool signaled = false; // ended by a signal: `signal` holds it
    int signal = 0;
    // The Win32-like single exit code: the exit code, or 128 + signal.
    int Code() const { return exited ? code : 128 + signal; }
};

class Process {
public:
    // Starts a child. Answers null with a clear error when it cannot be started
    // (e.g. "cannot start 'nosuch': program not found on PATH").
    static std::unique_ptr<Process> Start(const ProcessOptions& options, std::string& error);

    // Closes our pipe ends. A child that has ended is reaped; a running one is left
    // running and reaped later (never killed by the destructor).
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }

    // Our end of a piped stream, or -1 (not a pipe, or closed). Usable with poll().
    int Fd(ProcessStream stream) const;
    // Closes our end of a pipe (closing stdin gives the child end-of-file).
    void Close(ProcessStream stream);
    void CloseStdin() { Close(ProcessStream::Stdin); }

    // Writes all of data to the child's stdin (blocking). False with error when the
    // pipe is closed or broken (the child has gone; no SIGPIPE is raised in us).
    bool WriteStdin(std::string_view data, std::string& error);

    // Result values of Read besides a byte count.
    static constexpr long kEndOfFile = 0;
    static constexpr long kError = -1;
    static constexpr long kTimedOut = -2;
    // Reads up to size bytes from the child's stdout or stderr pipe, waiting up to
    // timeoutMs for data. Answers the byte count (>0), kEndOfFile, kTimedOut or kError.
    long Read(ProcessStream stream, void* buffer, std::size_t size, uint32_t timeoutMs = kInfinite);
    // Reads a pipe to its end (blocking). Use Communicate when reading two pipes
    // or writing stdin at the same time, to avoid a deadlock on full pipes.
    std::string ReadAll(ProcessStream stream);

    // Writes `input` to stdin (then closes it) while reading stdout and stderr
    // until both end, all at once, so that no amount of data deadlocks. Pipes that
    // are not open are skipped. False with error on a failure or after timeoutMs.
    bool Communicate(std::string_view input, std::string* out, std::string* err,
                     std::string& error, uint32_t timeoutMs = kInfinite);

    // Waits up to timeoutMs for the child to end; the status once it has ended
    // (later calls answer the same), nothing on time-out.
    std::optional<ExitStatus> Wait(uint32_t timeoutMs = kInfinite);
    // True while the child has not ended.
    bool IsRunning();

    // Sends `signal` (default SIGTERM; SIGKILL for a hard stop) to this child only,
    // by its own pid; never after it has been reaped. False when it has already ended.
    bool Terminate(int signal = 15);

private:
    Process() = default;
    bool ReapNoHang();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int fds_[3] = {-1, -1, -1};
    std::optional<ExitStatus> status_;
    CriticalSection lock_;
};

}  // namespace platform
