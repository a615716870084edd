/*
 * Helpers for replacing a file by a finished new one: flush it, copy the permissions, rename it
 * over the target.
 */
#include "platform/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Error.h"

namespace platform {

bool SyncFileToDisk(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + ErrnoText(errno);
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok) error = "cannot flush '" + path + "': " + ErrnoText(errno);
    ::close(fd);
    return ok;
}

bool CopyFileMode(const std::string& from, const std::string& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return false;
    // Keeps the permission, set-id and sticky bits and drops the file type.
    return ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

// The rename does not flush the content of from; a caller that needs it to survive a crash runs
// SyncFileToDisk first.
bool ReplaceFileAtomically(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = "cannot rename '" + from + "' to '" + to + "': " + ErrnoText(errno);
        return false;
    }
    size_t slash = to.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", "/x/a.txt" gives "/x".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Flushing the directory makes the rename itself durable. Failure is ignored, as the rename
    // has already taken effect.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

}  // namespace platform
