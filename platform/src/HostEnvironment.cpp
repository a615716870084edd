/*
 * Answers questions about the host from POSIX calls and environment variables, and does file work
 * that needs care with errors. The functions share no state and read the environment afresh on
 * each call. Directory setup, stream redirection and copying return false and fill error when they
 * fail; the path lookups return an empty string instead, and the memory size comes back as 0.
 */
#include "platform/HostEnvironment.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>


namespace platform {

namespace {
bool MakeDirectories(const std::string& dir, std::string& error) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        // Cuts dir at each slash after the first character and at its end: "/home/u/.config" gives
        // "/home", "/home/u" and "/home/u/.config", so a parent exists before its child is made.
        if (i != dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the directory '" + part + "': " + std::strerror(errno);
            return false;
        }
    }
    // mkdir also reports EEXIST for a plain file of that name, so the type is checked at the end.
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "'" + dir + "' is not a directory";
        return false;
    }
    return true;
}
}  // namespace

bool UserConfigDirectory(std::string& dir, std::string& error) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value counts as unset, and the search moves on to HOME.
    if (xdg && xdg[0] == '/') {
        dir = std::string(xdg) + "/tarnwick";
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            error = "cannot find the configuration directory: neither XDG_CONFIG_HOME nor HOME is an absolute path";
            return false;
        }
        dir = std::string(home) + "/.config/tarnwick";
    }
    return MakeDirectories(dir, error);
}

uint64_t PhysicalMemoryBytes() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 0;
    // Widened before multiplying: 2097152 pages of 4096 bytes make 8589934592, more than a 32-bit
    // long holds.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return {};
    return buf;
}

std::string FindProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        // Empty and relative entries are passed over: with "/usr/bin::tools:/bin" only /usr/bin
        // and /bin are searched.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            struct stat st{};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool StandardStreamOpen(int stream) { return ::fcntl(stream, F_GETFD) != -1; }

bool RedirectStandardStream(int stream, const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    // open takes the lowest free number, so if the stream was closed, fd may already be the
    // stream. dup3 rejects equal numbers, and closing fd would then close the stream itself.
    if (fd != stream) {
        if (::dup3(fd, stream, O_CLOEXEC) < 0) {
            error = "cannot install '" + path + "' as a standard stream: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        ::close(fd);
    }
    return true;
}

void CloseStandardStream(int stream) { ::close(stream); }

bool CopyFileNoReplace(const std::string& from, const std::string& to, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = "cannot copy '" + from + "' to '" + to + "': " + what;
        return false;
    };
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(std::strerror(errno));
    // The temporary name sits beside the target because link() works only within one file system.
    std::string tmp = to + ".XXXXXX";
    int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return fail(std::strerror(e));
    }
    char buf[65536];
    bool ok = true;
    int e = 0;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { ok = false; e = errno; break; }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) { ok = false; e = errno; break; }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // Flushed before link() gives the data its final name, so the target does not appear with only
    // part of the contents.
    if (ok && ::fsync(out) != 0) { ok = false; e = errno; }
    if (::close(out) != 0 && ok) { ok = false; e = errno; }
    // link() fails when the target exists, so a file that appeared meanwhile stays.
    if (ok && ::link(tmp.c_str(), to.c_str()) != 0) { ok = false; e = errno; }
    ::unlink(tmp.c_str());
    return ok ? true : fail(std::strerror(e));
}

bool PathExists(const std::string& path) {
    struct stat st{};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace platform
