/*
 * Reports which watched directories had entries created, deleted or moved, using inotify. Add
 * returns the watch id that Wait later puts in its list, so callers map ids back to paths. Wait
 * polls the inotify descriptor together with an eventfd, which lets Wake end the wait from another
 * thread.
 */
#include "platform/DirectoryWatcher.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/Error.h"

namespace platform {

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::Create(std::string& error) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        error = ErrnoMessage("cannot create a directory watcher", errno);
        return nullptr;
    }
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        error = ErrnoMessage("cannot create a directory watcher", errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(fd, wake));
}

DirectoryWatcher::~DirectoryWatcher() {
    ::close(fd_);
    ::close(wakeFd_);
}

int DirectoryWatcher::Add(const std::string& path) {
    // File content changes are not watched. IN_ONLYDIR makes adding a path that is not a directory
    // fail.
    uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    int wd = inotify_add_watch(fd_, path.c_str(), mask);
    return wd < 0 ? -1 : wd;
}

void DirectoryWatcher::Remove(int id) {
    if (id >= 0) inotify_rm_watch(fd_, id);
}

bool DirectoryWatcher::Wait(std::vector<int>& changed, uint32_t timeoutMs) {
    changed.clear();
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int timeout = timeoutMs == 0xFFFFFFFFu ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
    int r;
    do {
        r = ::poll(fds, 2, timeout);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return false;
    if (fds[1].revents & POLLIN) {
        uint64_t v;
        // The read resets the counter; the next one fails at once because the descriptor is
        // non-blocking, which ends the loop.
        while (::read(wakeFd_, &v, sizeof v) > 0) {
        }
    }
    if (fds[0].revents & POLLIN) {
        alignas(struct inotify_event) char buf[8192];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<struct inotify_event*>(p);
                // IN_IGNORED only says that a watch is gone. Each id is listed once, however many
                // events it had; a queue overflow event shows up as id -1.
                if (!(ev->mask & IN_IGNORED) && std::find(changed.begin(), changed.end(), ev->wd) == changed.end())
                    changed.push_back(ev->wd);
                // Records vary in length, as a name of len bytes follows the fixed part.
                p += sizeof(struct inotify_event) + ev->len;
            }
        }
    }
    // Also true after a timeout or a Wake, with changed possibly empty.
    return true;
}

void DirectoryWatcher::Wake() {
    uint64_t one = 1;
    ssize_t r = ::write(wakeFd_, &one, sizeof one);
    (void)r;
}

}  // namespace platform
