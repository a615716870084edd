/*
 * Carries a byte stream over a Unix domain socket and records which process and user are at the
 * other end. Connect retries until the server is there, then hands the descriptor to a connection
 * that owns it until Close. Send and Receive work on a blocking socket, and message boundaries are
 * left to the caller.
 */
#include "platform/StreamSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Error.h"
#include "platform/Sync.h"
#include "platform/Time.h"

namespace platform {

StreamConnection::StreamConnection(int fd) : fd_(fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these values, not the peer's own messages. If the call fails, both
    // fields keep their initial values.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
        peerPid_ = cred.pid;
        peerUid_ = cred.uid;
    }
}

std::unique_ptr<StreamConnection> StreamConnection::Connect(const std::string& path, uint32_t timeoutMs,
                                                            std::string& error) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The terminating zero must fit too, hence >= and the + 1 in the copy.
    if (path.size() >= sizeof a.sun_path) {
        error = "socket path too long: " + path;
        return nullptr;
    }
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = "cannot create a socket: " + ErrnoText(errno);
            return nullptr;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return std::unique_ptr<StreamConnection>(new StreamConnection(fd));
        const int e = errno;
        close(fd);
        // A missing path or a refused connection can mean that the server is still starting, so
        // these are tried again with a new socket every 5 ms. Other errors end at once, and a
        // timeout of 0 gives one attempt.
        if ((e != ECONNREFUSED && e != ENOENT && e != EINTR) || MonotonicMs() >= deadline) {
            error = "cannot connect to '" + path + "': " + ErrnoText(e);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

StreamConnection::~StreamConnection() { Close(); }

void StreamConnection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool StreamConnection::Send(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0 && fd_ >= 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A false result may
        // follow a partly sent buffer.
        ssize_t k = send(fd_, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return n == 0;
}

// Returns the byte count, which may be less than n, 0 when the peer has closed, -1 on error and -2
// on timeout.
long StreamConnection::Receive(void* data, size_t n, uint32_t timeoutMs) {
    if (fd_ < 0) return -1;
    pollfd pf{fd_, POLLIN, 0};
    for (;;) {
        int r = poll(&pf, 1, timeoutMs == kInfinite ? -1 : int(timeoutMs));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return -2;
        break;
    }
    for (;;) {
        ssize_t k = recv(fd_, data, n, 0);
        if (k < 0 && errno == EINTR) continue;
        return k < 0 ? -1 : long(k);
    }
}

}  // namespace platform
