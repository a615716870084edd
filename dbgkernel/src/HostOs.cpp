// POSIX side of the trace: to move to platform/ (see HostOs.h).
#include "HostOs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace dbk::hostos {

std::string hostProgramPath() {
    char buf[4096];
    // readlink adds no terminator, so the length comes from its return value; a path over 4095
    // bytes is cut.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
}

uint32_t processId() { return uint32_t(::getpid()); }
uint32_t osThreadId() { return uint32_t(::syscall(SYS_gettid)); }

// Opens without O_TRUNC and truncates only once the lock is held, so a file locked elsewhere keeps
// its contents. *fd is set only on Ok.
CreateResult createTraceFile(const std::string& path, int* fd) {
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (f < 0) return CreateResult::Failed;
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno.
        int err = errno;
        ::close(f);
        return err == EWOULDBLOCK ? CreateResult::Locked : CreateResult::Failed;
    }
    if (::ftruncate(f, 0) != 0) {
        ::close(f);
        return CreateResult::Failed;
    }
    *fd = f;
    return CreateResult::Ok;
}

void writeAll(int fd, const char* data, size_t n) {
    while (n) {
        // A write may take only part of the data; the loop goes on from where it ended.
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // failures are ignored
        data += w;
        n -= size_t(w);
    }
}

void flush(int fd) { ::fsync(fd); }
void close(int fd) { ::close(fd); }

bool debuggerPresent() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The label is 10 characters long, and atoi skips the blank after it; a nonzero tracer id
    // means a debugger is attached.
    while (std::getline(in, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void debugBreak() { ::raise(SIGTRAP); }

// Ends at once, without running destructors or atexit handlers.
void terminateProcess(int status) { std::_Exit(status); }

}  // namespace dbk::hostos
