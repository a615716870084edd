/*
 * Starts child processes with posix_spawn and owns their pipes, their exit status and, where the
 * kernel offers one, a pidfd. Start checks the options and resolves the program before it creates
 * a pipe, so those failures leave nothing to undo. Wait, IsRunning, Terminate and the destructor
 * take lock_ before they reap or signal; once status_ is set, no signal is sent. The descriptors
 * in fds_ are not covered by that lock, so a stream must not be closed while another thread uses
 * it. A child still running when its Process is destroyed goes on an orphan list that the next
 * Start works through.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/Error.h"
#include "platform/Time.h"

extern char** environ;

namespace platform {

// ---- Environment -----------------------------------------------------------------

Environment Environment::Current() {
    // Entries without '=' or with an empty name are skipped. When a name occurs twice the first
    // entry stays, because emplace does not overwrite.
    Environment env;
    for (char** p = environ; p && *p; ++p) {
        const char* eq = std::strchr(*p, '=');
        if (!eq || eq == *p) continue;
        env.vars_.emplace(std::string(*p, static_cast<std::size_t>(eq - *p)), std::string(eq + 1));
    }
    return env;
}

void Environment::Set(const std::string& name, const std::string& value) { vars_[name] = value; }
void Environment::Unset(const std::string& name) { vars_.erase(name); }

std::optional<std::string> Environment::Get(const std::string& name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

// Gives the raw block, including the duplicates and nameless entries that Environment::Current
// drops.
std::vector<std::string> CurrentEnvironmentLines() {
    std::vector<std::string> lines;
    for (char** p = environ; p && *p; ++p) lines.emplace_back(*p);
    return lines;
}

std::vector<std::string> Environment::ToStrings() const {
    std::vector<std::string> out;
    out.reserve(vars_.size());
    for (const auto& [k, v] : vars_) out.push_back(k + "=" + v);
    return out;
}

// ---- helpers -------------------------------------------------------------------------

namespace {

// Children whose Process was destroyed while they ran: reaped when they end.
std::mutex gOrphansMutex;
// Guarded by gOrphansMutex. The destructor takes that mutex while it holds lock_, so code holding
// the mutex must not take a lock_.
std::vector<pid_t> gOrphans;

// Does not wait for any child: WNOHANG gives 0 for one that still runs, and it stays listed until
// the next Start.
void ReapOrphans() {
    std::lock_guard<std::mutex> lock(gOrphansMutex);
    gOrphans.erase(std::remove_if(gOrphans.begin(), gOrphans.end(),
                                  [](pid_t pid) {
                                      int st;
                                      pid_t r = ::waitpid(pid, &st, WNOHANG);
                                      // ECHILD means that nothing is left to reap under this pid,
                                      // so it leaves the list too.
                                      return r == pid || (r < 0 && errno == ECHILD);
                                  }),
                   gOrphans.end());
}

// The reset to -1 makes a second call do nothing, so cleanup code can pass slots that were never
// filled or are already closed.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A pipe whose both ends are close-on-exec and above the standard descriptors.
bool MakePipe(int fds[2]) {
    // Start duplicates the child's ends onto 0, 1 and 2 in turn. If the end meant for stderr
    // already sat at 1, the dup2 for stdout would overwrite it before its own turn came.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] <= 2) {
            int n = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
            if (n < 0) {
                ::close(fds[0]);
                ::close(fds[1]);
                return false;
            }
            ::close(fds[i]);
            fds[i] = n;
        }
    }
    return true;
}

// access alone would also accept a directory with search permission.
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The code is filled in only for a normal exit and the signal only for a death by signal, so look
// at the flags first.
ExitStatus Decode(int st) {
    ExitStatus s;
    if (WIFEXITED(st)) {
        s.exited = true;
        s.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        s.signaled = true;
        s.signal = WTERMSIG(st);
    }
    return s;
}

// Blocks SIGPIPE in this thread while alive; a SIGPIPE raised meanwhile is discarded.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Remembers a SIGPIPE that was pending before, so that the destructor does not swallow one
        // that our own writes did not raise.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeBlock() {
        // This has to come before the old mask is restored: unblocking with a SIGPIPE still
        // pending would deliver it, and its default action ends the process.
        if (!wasPending_) {
            sigset_t set, pending;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec zero{0, 0};
                while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    bool wasPending_ = false;
};


}  // namespace

// ---- Process ------------------------------------------------------------------------

std::unique_ptr<Process> Process::Start(const ProcessOptions& o, std::string& error) {
    ReapOrphans();
    const std::string what = "cannot start '" + o.program + "'";
    if (o.program.empty()) {
        error = "cannot start a process: no program given";
        return nullptr;
    }
    if (o.stdinMode == StreamMode::MergeIntoStdout || o.stdoutMode == StreamMode::MergeIntoStdout) {
        error = what + ": only stderr can be merged into stdout";
        return nullptr;
    }

    // The environment block.
    const Environment env = o.environment ? *o.environment : Environment::Current();
    // Given lines go to the child as they are and take precedence over o.environment.
    std::vector<std::string> envStrings = o.environmentLines ? *o.environmentLines : env.ToStrings();
    std::optional<std::string> pathVar;
    if (!o.environmentLines) {
        pathVar = env.Get("PATH");
    } else {
        // The program is searched on the PATH that the child will get, not on ours; the first such
        // line counts.
        for (const auto& line : envStrings)
            if (line.compare(0, 5, "PATH=") == 0) {
                pathVar = line.substr(5);
                break;
            }
    }

    // The program's path.
    std::string path;
    // A name with a slash skips the PATH search. It is made absolute against our current directory
    // because the child changes to its working directory before the exec.
    if (o.program.find('/') != std::string::npos) {
        path = o.program;
        if (path[0] != '/') {
            char cwd[PATH_MAX];
            if (!::getcwd(cwd, sizeof cwd)) {
                error = ErrnoMessage(what + ": cannot read the current directory", errno);
                return nullptr;
            }
            path = std::string(cwd) + "/" + path;
        }
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            error = ErrnoMessage(what, errno);
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            error = what + ": not a regular file";
            return nullptr;
        }
        if (::access(path.c_str(), X_OK) != 0) {
            error = ErrnoMessage(what, errno);
            return nullptr;
        }
    } else {
        std::string dirs = pathVar ? *pathVar : "/usr/local/bin:/usr/bin:/bin";
        std::size_t start = 0;
        // With "/usr/bin::bin:/bin" the loop tries /usr/bin, skips the empty entry and "bin", then
        // tries /bin. For the last entry end is dirs.size(), so start moves past it and the loop
        // ends.
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            start = end + 1;
            if (dir.empty() || dir[0] != '/') continue;  // never search relative PATH entries
            std::string candidate = dir + "/" + o.program;
            if (IsExecutableFile(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            error = what + ": program not found on PATH";
            return nullptr;
        }
    }

    // posix_spawn gives one error number for whatever fails, which would not tell a bad directory
    // from a bad program.
    if (!o.workingDirectory.empty()) {
        struct stat st;
        if (::stat(o.workingDirectory.c_str(), &st) != 0) {
            error = ErrnoMessage(what + ": working directory '" + o.workingDirectory + "'", errno);
            return nullptr;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = what + ": working directory '" + o.workingDirectory + "' is not a directory";
            return nullptr;
        }
    }

    // Pipes: ours[i] is our end, theirs[i] the child's.
    int ours[3] = {-1, -1, -1}, theirs[3] = {-1, -1, -1};
    auto closeAll = [&] {
        for (int i = 0; i < 3; ++i) {
            CloseFd(ours[i]);
            CloseFd(theirs[i]);
        }
    };
    const StreamMode modes[3] = {o.stdinMode, o.stdoutMode, o.stderrMode};
    for (int i = 0; i < 3; ++i) {
        if (modes[i] != StreamMode::Pipe) continue;
        int p[2];
        if (!MakePipe(p)) {
            error = ErrnoMessage(what + ": cannot create a pipe", errno);
            closeAll();
            return nullptr;
        }
        // pipe2 puts the read end first: the child reads its stdin from p[0] while we write to
        // p[1]. For the two outputs the roles are swapped.
        if (i == 0) {
            theirs[0] = p[0];
            ours[0] = p[1];
        } else {
            ours[i] = p[0];
            theirs[i] = p[1];
        }
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child runs the actions in the order they are added. Going 0, 1, 2 means that descriptor
    // 1 already has its final target when a merged stderr copies it.
    for (int i = 0; i < 3; ++i) {
        switch (modes[i]) {
            case StreamMode::Pipe:
                // The copy made by dup2 has no close-on-exec flag, so it survives the exec while
                // the original does not.
                posix_spawn_file_actions_adddup2(&fa, theirs[i], i);
                break;
            case StreamMode::Null:
                posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
                break;
            case StreamMode::MergeIntoStdout:
                posix_spawn_file_actions_adddup2(&fa, 1, 2);
                break;
            case StreamMode::Inherit:
                break;
        }
    }
    // Nothing of ours beyond the three streams reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    if (!o.workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.workingDirectory.c_str());

    // Signals: nothing blocked, every catchable signal at its default (we may ignore SIGPIPE).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (o.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 stands for a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> argStrings;
    argStrings.push_back(o.argv0.empty() ? o.program : o.argv0);
    argStrings.insert(argStrings.end(), o.arguments.begin(), o.arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only after the last insertion, since a growing vector could move the
    // strings. argStrings and envStrings must live until posix_spawn returns.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // Our copies of the child's ends must go on success too: a write end left open here would keep
    // the child's output from ever reaching end of file.
    for (int i = 0; i < 3; ++i) CloseFd(theirs[i]);
    if (rc != 0) {
        for (int i = 0; i < 3; ++i) CloseFd(ours[i]);
        // posix_spawn returns its error number instead of setting errno, so rc is used for the
        // message.
        error = ErrnoMessage(what + (path != o.program ? " (" + path + ")" : std::string()), rc);
        return nullptr;
    }

    std::unique_ptr<Process> p(new Process());
    p->pid_ = pid;
    for (int i = 0; i < 3; ++i) p->fds_[i] = ours[i];
#ifdef SYS_pidfd_open
    // Failure here is tolerated: with a negative pidfd_, Wait sleeps between checks and Terminate
    // uses kill.
    p->pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (p->pidfd_ >= 0) ::fcntl(p->pidfd_, F_SETFD, FD_CLOEXEC);
#endif
    return p;
}

// Neither ends the child nor waits for it. Closing the pipes first gives a child that reads its
// stdin an end of file.
Process::~Process() {
    for (int i = 0; i < 3; ++i) CloseFd(fds_[i]);
    {
        CriticalSectionLocker lock(lock_);
        if (!status_ && !ReapNoHang()) {
            std::lock_guard<std::mutex> ol(gOrphansMutex);
            gOrphans.push_back(pid_);
        }
    }
    CloseFd(pidfd_);
}

// Gives -1 for a stream that is not a pipe or was closed. The descriptor still belongs to the
// Process, which closes it later.
int Process::Fd(ProcessStream stream) const { return fds_[static_cast<int>(stream)]; }

void Process::Close(ProcessStream stream) { CloseFd(fds_[static_cast<int>(stream)]); }

// Writes everything or fails, perhaps after part of the data went out, and leaves stdin open;
// Close is what signals the end of input. It blocks while the pipe is full, so Communicate suits a
// child that answers while it still reads.
bool Process::WriteStdin(std::string_view data, std::string& error) {
    int fd = fds_[0];
    if (fd < 0) {
        error = "cannot write to the child's stdin: it is not an open pipe";
        return false;
    }
    SigpipeBlock block;
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ErrnoMessage("cannot write to the child's stdin", errno);
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returns as soon as some bytes are there, so fewer than size is normal, and 0 means end of
// stream. The timeout covers only the wait for the first bytes.
long Process::Read(ProcessStream stream, void* buffer, std::size_t size, uint32_t timeoutMs) {
    int fd = fds_[static_cast<int>(stream)];
    if (fd < 0 || stream == ProcessStream::Stdin) return kError;
    if (timeoutMs != kInfinite) {
        pollfd pfd{fd, POLLIN, 0};
        // A fixed deadline keeps interruptions from extending the wait: with 50 ms starting at
        // 1000, an interruption at 1020 leaves 30.
        const uint64_t deadline = MonotonicMs() + timeoutMs;
        for (;;) {
            uint64_t now = MonotonicMs();
            int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
            int r = ::poll(&pfd, 1, left);
            if (r > 0) break;
            if (r == 0) return kTimedOut;
            if (errno != EINTR) return kError;
        }
    }
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return kError;
    }
}

// Any result of zero or less ends the loop, so the caller cannot tell an error from end of stream
// and gets what came before it.
std::string Process::ReadAll(ProcessStream stream) {
    std::string out;
    char buf[65536];
    for (;;) {
        long n = Read(stream, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Serves all open pipes in one poll loop, so that neither side stalls on a full pipe while the
// other waits. Success means that each pipe is closed, not that the child has exited. On failure
// out and err keep what has arrived, and pipes not yet closed stay open.
bool Process::Communicate(std::string_view input, std::string* out, std::string* err, std::string& error,
                          uint32_t timeoutMs) {
    SigpipeBlock block;
    const uint64_t deadline = MonotonicMs() + (timeoutMs == kInfinite ? 0 : timeoutMs);
    // An open stdin with nothing to send would keep poll returning at once, and the child would
    // wait for an end of file.
    if (fds_[0] >= 0 && input.empty()) CloseFd(fds_[0]);
    char buf[65536];
    for (;;) {
        pollfd pfds[3];
        int which[3];
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            if (fds_[i] < 0) continue;
            pfds[n] = pollfd{fds_[i], static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
            // Maps a poll slot back to its stream: once stdin is closed and stdout is open, slot 0
            // holds stream 1.
            which[n++] = i;
        }
        if (n == 0) return true;
        int wait = -1;
        if (timeoutMs != kInfinite) {
            uint64_t now = MonotonicMs();
            if (now >= deadline) {
                error = "the child's streams did not end within " + std::to_string(timeoutMs) + " ms";
                return false;
            }
            wait = static_cast<int>(deadline - now);
        }
        int r = ::poll(pfds, static_cast<nfds_t>(n), wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            error = ErrnoMessage("cannot wait for the child's streams", errno);
            return false;
        }
        for (int k = 0; k < n; ++k) {
            if (!pfds[k].revents) continue;
            int i = which[k];
            if (i == 0) {
                if (pfds[k].revents & (POLLERR | POLLHUP)) {  // the child closed its stdin
                    CloseFd(fds_[0]);
                    continue;
                }
                // Up to PIPE_BUF bytes never block once poll says the pipe is writable.
                std::size_t chunk = std::min<std::size_t>(input.size(), PIPE_BUF);
                ssize_t w = ::write(fds_[0], input.data(), chunk);
                if (w < 0) {
                    if (errno == EINTR || errno == EAGAIN) continue;
                    if (errno == EPIPE) {
                        CloseFd(fds_[0]);
                        continue;
                    }
                    error = ErrnoMessage("cannot write to the child's stdin", errno);
                    return false;
                }
                input.remove_prefix(static_cast<std::size_t>(w));
                if (input.empty()) CloseFd(fds_[0]);
            } else {
                // A hang-up comes here as well: read first hands out what is still buffered and
                // only then gives 0.
                ssize_t got = ::read(fds_[i], buf, sizeof buf);
                if (got < 0) {
                    if (errno == EINTR || errno == EAGAIN) continue;
                    error = ErrnoMessage("cannot read the child's output", errno);
                    return false;
                }
                if (got == 0) {
                    CloseFd(fds_[i]);
                    continue;
                }
                // Output without a sink is still read and dropped, since a full pipe would block
                // the child.
                std::string* sink = i == 1 ? out : err;
                if (sink) sink->append(buf, static_cast<std::size_t>(got));
            }
        }
    }
}

// The caller must hold lock_. True means that status_ is set and the pid is given up; false means
// that the child still runs.
bool Process::ReapNoHang() {
    int st = 0;
    for (;;) {
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = Decode(st);
            return true;
        }
        if (r == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: reaped elsewhere (SIGCHLD ignored); the status is lost.
        ExitStatus lost;
        lost.exited = true;
        lost.code = -1;
        status_ = lost;
        return true;
    }
}

// An empty result means that the time ran out. The status is kept, so later calls return the same
// one.
std::optional<ExitStatus> Process::Wait(uint32_t timeoutMs) {
    {
        CriticalSectionLocker lock(lock_);
        if (status_ || ReapNoHang()) return status_;
    }
    if (timeoutMs == 0) return std::nullopt;
    const uint64_t deadline = MonotonicMs() + (timeoutMs == kInfinite ? 0 : timeoutMs);
    if (timeoutMs == kInfinite) {
        // Wait for the end without reaping (WNOWAIT), so that Terminate, which holds
        // the lock, never signals a reaped (and maybe reused) pid.
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        CriticalSectionLocker lock(lock_);
        // Another thread may have reaped the child between waitid and the lock.
        if (!status_) ReapNoHang();
        return status_;
    }
    // Used only without a pidfd: the pauses run 1, 2, 4, 8, 16 and then 20 ms, each cut to the
    // time left.
    uint32_t pause = 1;
    for (;;) {
        uint64_t now = MonotonicMs();
        uint32_t left = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
        // A pidfd turns readable when its process ends. lock_ is free during the wait, so
        // Terminate can act meanwhile.
        if (pidfd_ >= 0) {
            pollfd pfd{pidfd_, POLLIN, 0};
            int r = ::poll(&pfd, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR) continue;
        } else if (left > 0) {
            SleepMs(std::min(pause, left));
            pause = std::min<uint32_t>(pause * 2, 20);
        }
        CriticalSectionLocker lock(lock_);
        if (status_ || ReapNoHang()) return status_;
        // left was taken before the wait, so one last attempt to reap is made even when the time
        // is up.
        if (left == 0) return std::nullopt;
    }
}

// Reaps a child that has ended; a later Wait then answers from status_.
bool Process::IsRunning() {
    CriticalSectionLocker lock(lock_);
    return !(status_ || ReapNoHang());
}

// Signals the child alone, even when it leads its own group. False means that it has already ended
// or that the signal could not be sent.
bool Process::Terminate(int signal) {
    CriticalSectionLocker lock(lock_);
    if (status_ || ReapNoHang()) return false;
#ifdef SYS_pidfd_send_signal
    if (pidfd_ >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0;
#endif
    // Not reaped yet (we hold the lock that reaping takes), so pid_ is still our child.
    return ::kill(pid_, signal) == 0;
}

}  // namespace platform
