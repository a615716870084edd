/*
 * Wraps Linux calls about the running process and a small set of file operations on raw
 * descriptors. CreateLockedFile hands the caller an open, locked and emptied file; WriteAllToFile
 * and FlushFile work on that descriptor, and CloseFile gives it up.
 */
#include "platform/HostProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace platform {

uint32_t EffectiveUserId() { return static_cast<uint32_t>(::geteuid()); }
int32_t CurrentProcessId() { return static_cast<int32_t>(::getpid()); }
uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

std::string HostProgramPath() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

LockedFileResult CreateLockedFile(const std::string& path, int* fd) {
    // Opened without O_TRUNC: the file is emptied only once the lock is held, so a second caller
    // cannot wipe what the holder has written.
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (f < 0) return LockedFileResult::Failed;
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(f);
        return err == EWOULDBLOCK ? LockedFileResult::Locked : LockedFileResult::Failed;
    }
    if (::ftruncate(f, 0) != 0) {
        ::close(f);
        return LockedFileResult::Failed;
    }
    *fd = f;
    return LockedFileResult::Ok;
}

void WriteAllToFile(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        data += w;
        n -= static_cast<size_t>(w);
    }
}

void FlushFile(int fd) { ::fsync(fd); }
void CloseFile(int fd) { ::close(fd); }

bool DebuggerPresent() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The field holds the tracer's process ID, or 0 for none. atoi starts after the 10 characters
    // of "TracerPid:" and skips the tab.
    while (std::getline(in, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void DebugBreak() { ::raise(SIGTRAP); }

void TerminateProcess(int status) { std::_Exit(status); }

}  // namespace platform
