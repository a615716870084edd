/*
 * Exchanges text lines over a Unix domain socket: the server passes each request line to a handler
 * and sends back the reply, and the client writes and reads single lines. Start binds the socket
 * and runs Serve on a thread of its own, which alone works on the client list and handles clients
 * in turn. Stop wakes that thread through a pipe, joins it and clears up. Both ends check the
 * peer's user ID before they exchange lines. The directory functions check ownership and
 * permissions, and create a private directory where needed.
 */
#include "platform/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/Error.h"
#include "platform/Sync.h"

namespace platform {

namespace {

constexpr int kWriteTimeoutMs = 5000;  // a client that stops reading is dropped

bool MakeAddress(const std::string& path, sockaddr_un& addr, std::string& error) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty()) {
        error = "no socket file name given";
        return false;
    }
    // The >= leaves room for a terminating zero, which the memset above supplies: of the 108 bytes
    // Linux gives sun_path, 107 can be used.
    if (path.size() >= sizeof addr.sun_path) {
        error = "socket file name too long (" + std::to_string(path.size()) + " bytes, at most " +
                std::to_string(sizeof addr.sun_path - 1) + "): '" + path + "'";
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes all of data to a non-blocking socket; false when the peer fails, does
// not take the data in time, or `stopFd` becomes readable.
bool WriteAll(int fd, const std::string& data, int stopFd) {
    std::size_t done = 0;
    while (done < data.size()) {
        // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which ends
        // the process by default.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            // The limit holds for each wait, not for the whole reply: whenever the peer takes some
            // bytes, the next wait starts afresh. Without a stopFd only the first entry is polled
            // and p[1].revents stays 0.
            int r = ::poll(p, stopFd >= 0 ? 2 : 1, kWriteTimeoutMs);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || (p[1].revents & POLLIN) || (p[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace


bool ReadPeerCredentials(int fd, PeerCredentials& peer, std::string& error) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        error = ErrnoMessage("cannot read the peer's credentials", errno);
        return false;
    }
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return true;
}

bool PeerMayConnect(const PeerCredentials& peer, uint32_t allowedUid) { return peer.uid == allowedUid; }

bool EnsurePrivateDirectory(const std::string& path, std::string& error) {
    // Creates one level only, so the parent must exist. An entry already there has to pass the
    // checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoMessage("cannot create the directory '" + path + "'", errno);
        return false;
    }
    struct stat st;
    // stat would look at a link's target and so hide the link from the next test.
    if (::lstat(path.c_str(), &st) != 0) {
        error = ErrnoMessage("cannot examine '" + path + "'", errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        error = "'" + path + "' is a symbolic link, not a private directory";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "'" + path + "' is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = "'" + path + "' belongs to another user";
        return false;
    }
    // Any group or other bit sets the mode to 0700: 0755 & 077 is 055, so that directory is
    // changed, while 0700 is left as it is.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        error = ErrnoMessage("cannot make '" + path + "' private", errno);
        return false;
    }
    return true;
}

bool PrivateRuntimeDirectory(std::string& dir, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // The variable is used only if it names an absolute directory of this user that is closed to
    // everyone else. Otherwise the name carries the user ID, as in /tmp/tarnwick-1000, so that
    // users do not collide.
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
        dir = std::string(runtime) + "/tarnwick";
    } else {
        dir = "/tmp/tarnwick-" + std::to_string(::geteuid());
    }
    return EnsurePrivateDirectory(dir, error);
}

bool CheckDirectoryNotShared(const std::string& path, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = ErrnoMessage("cannot use the directory '" + path + "'", errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "'" + path + "' is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        error = "the directory '" + path + "' belongs to another user";
        return false;
    }
    // Others may read but not write: 0755 & 022 is 0 and passes, 0775 & 022 is 020 and is refused.
    // The mode is not changed here, unlike in EnsurePrivateDirectory.
    if ((st.st_mode & 022) != 0) {
        error = "the directory '" + path + "' is writable by other users";
        return false;
    }
    return true;
}

// ---- server -----------------------------------------------------------------------------

struct LocalServer::Impl {
    Options options;
    int listenFd = -1, stopRead = -1, stopWrite = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};
    Event finished{true, false};
    struct Client {
        int fd;
        std::string buffer;
    };
    std::vector<Client> clients;
};

LocalServer::LocalServer() = default;
LocalServer::~LocalServer() { Stop(); }

// Stays true until Stop has joined the thread, even if Serve has already returned.
bool LocalServer::Running() const { return impl_ && impl_->thread.joinable(); }

bool LocalServer::Start(Options options, std::string& error) {
    if (Running()) {
        error = "the server on '" + path_ + "' is already running";
        return false;
    }
    if (!options.handler) {
        error = "no request handler given";
        return false;
    }
    sockaddr_un addr;
    if (!MakeAddress(options.path, addr, error)) return false;
    // Copied because options is moved away before path_ is set.
    const std::string path = options.path;
    // Built aside and moved into impl_ only once the socket is listening, so a Start that fails on
    // the way leaves no half-built state behind in the object.
    auto impl = std::make_unique<Impl>();
    impl->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (impl->listenFd < 0) {
        error = ErrnoMessage("cannot create a socket", errno);
        return false;
    }
    auto fail = [&](const std::string& what, int err) {
        error = ErrnoMessage(what, err);
        CloseFd(impl->listenFd);
        return false;
    };
    if (::bind(impl->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        if (err != EADDRINUSE) return fail("cannot bind the socket '" + path + "'", err);
        // A socket of ours that nobody serves any more is left over from a crash.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
            error = "cannot bind the socket '" + path + "': the name is taken by something else";
            CloseFd(impl->listenFd);
            return false;
        }
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        int probeErr = errno;
        CloseFd(probe);
        // Only ECONNREFUSED shows that the file has no listener. After any other error, including
        // a probe socket that could not be created, the file is left alone.
        if (live || probeErr != ECONNREFUSED) {
            error = "cannot bind the socket '" + path + "': another server is listening on it";
            CloseFd(impl->listenFd);
            return false;
        }
        ::unlink(path.c_str());
        if (::bind(impl->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return fail("cannot bind the socket '" + path + "'", errno);
    }
    struct stat st;
    // The mode is set before listen(), and until then connection attempts are refused, so nobody
    // connects under the mode that bind gave the file.
    if (::chmod(path.c_str(), 0600) != 0 || ::stat(path.c_str(), &st) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        return fail("cannot protect the socket '" + path + "'", err);
    }
    impl->dev = st.st_dev;
    impl->ino = st.st_ino;
    int pipeFds[2];
    if (::listen(impl->listenFd, 16) != 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        return fail("cannot listen on the socket '" + path + "'", err);
    }
    impl->stopRead = pipeFds[0];
    impl->stopWrite = pipeFds[1];
    impl->options = std::move(options);
    path_ = path;
    // impl_ must be in place before the thread starts, as Serve dereferences it at once.
    impl_ = std::move(impl);
    impl_->thread = std::thread([this] { Serve(); });
    return true;
}

void LocalServer::Serve() {
    Impl& m = *impl_;
    std::vector<pollfd> fds;
    char chunk[4096];
    while (!m.stopping.load()) {
        fds.clear();
        // Slot 0 is the stop pipe, slot 1 the listening socket, and client i sits in slot 2 + i.
        fds.push_back({m.stopRead, POLLIN, 0});
        fds.push_back({m.listenFd, POLLIN, 0});
        for (const auto& c : m.clients) fds.push_back({c.fd, POLLIN, 0});
        int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;

        // Clients first: their indices in fds are those of m.clients now.
        std::vector<bool> drop(m.clients.size(), false);
        for (std::size_t i = 0; i < m.clients.size() && !m.stopping.load(); ++i) {
            short ev = fds[2 + i].revents;
            if (!ev) continue;
            auto& c = m.clients[i];
            // Hang-ups and errors set revents too. Reading then yields whatever is left, and after
            // that 0 or an error, which drops the client.
            ssize_t n = ::read(c.fd, chunk, sizeof chunk);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                drop[i] = true;
                continue;
            }
            c.buffer.append(chunk, static_cast<std::size_t>(n));
            std::size_t nl;
            // One read may bring several requests or part of one: "a\nb\nc" calls the handler for
            // "a" and "b" and keeps "c" until more arrives.
            while (!drop[i] && !m.stopping.load() && (nl = c.buffer.find('\n')) != std::string::npos) {
                std::string line = c.buffer.substr(0, nl);
                c.buffer.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.size() > m.options.maxLineLength) {
                    drop[i] = true;
                    break;
                }
                std::string reply;
                try {
                    // Runs on the server thread, so a slow handler holds up the other clients, and
                    // a handler must not call Stop, which would join its own thread. The reply is
                    // sent just as returned; it needs its own '\n' for LocalClient::ReadLine to
                    // see a complete line.
                    reply = m.options.handler(line);
                } catch (...) {
                    drop[i] = true;  // a failed handler ends this client, not the server
                    break;
                }
                if (!WriteAll(c.fd, reply, m.stopRead)) drop[i] = true;
            }
            // Without this a client that sends no newline could make its buffer grow without
            // limit.
            if (c.buffer.size() > m.options.maxLineLength) drop[i] = true;
        }
        // Clients are removed in a separate pass so that indices keep matching fds while events
        // are handled, and from the back so that an erase does not move entries still to be
        // checked.
        for (std::size_t i = drop.size(); i-- > 0;) {
            if (!drop[i]) continue;
            ::close(m.clients[i].fd);
            m.clients.erase(m.clients.begin() + static_cast<std::ptrdiff_t>(i));
        }

        if (fds[1].revents & POLLIN) {
            // The listening socket is non-blocking, so accept4 fails once the queue is empty and
            // ends the loop.
            for (;;) {
                int fd = ::accept4(m.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                PeerCredentials peer;
                std::string ignored;
                if (!ReadPeerCredentials(fd, peer, ignored) || !PeerMayConnect(peer, m.options.allowedUid)) {
                    // Counts peers turned away by the credentials check, not those over
                    // maxClients.
                    ++refused_;
                    ::close(fd);
                    continue;
                }
                if (m.clients.size() >= m.options.maxClients) {
                    ::close(fd);
                    continue;
                }
                m.clients.push_back({fd, {}});
            }
        }
    }
    for (auto& c : m.clients) ::close(c.fd);
    m.clients.clear();
    m.finished.Set();
}

void LocalServer::Stop() {
    if (!Running()) return;
    Impl& m = *impl_;
    // The flag ends the loops between clients and between lines, while the byte wakes a poll in
    // Serve or WriteAll. Neither reads the byte, so the pipe stays readable for both.
    m.stopping = true;
    char x = 'x';
    while (::write(m.stopWrite, &x, 1) < 0 && errno == EINTR) {
    }
    // A handler may be waiting for the main thread: serve it while we wait.
    Dispatcher* d = MainDispatcher();
    if (d && d->IsMainThread()) d->WaitServing(m.finished);
    // Joined before the descriptors are closed, because Serve may use them until it returns.
    m.thread.join();
    CloseFd(m.listenFd);
    struct stat st;
    // The name is removed only if it still leads to the file Start made; a socket that has taken
    // its place since then stays.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == m.dev && st.st_ino == m.ino) ::unlink(path_.c_str());
    CloseFd(m.stopRead);
    CloseFd(m.stopWrite);
    impl_.reset();
}

// ---- client -----------------------------------------------------------------------------

LocalClient::~LocalClient() { Close(); }

void LocalClient::Close() {
    CloseFd(fd_);
    buffer_.clear();
}

bool LocalClient::Connect(const std::string& path, std::string& error) {
    // Drops an earlier connection together with its unread bytes, so an old server's answer cannot
    // be taken for the new one's.
    Close();
    sockaddr_un addr;
    if (!MakeAddress(path, addr, error)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = ErrnoMessage("cannot create a socket", errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = ErrnoMessage("cannot connect to '" + path + "'", errno);
        ::close(fd);
        return false;
    }
    // Talk only to a server of our own user.
    PeerCredentials peer;
    if (!ReadPeerCredentials(fd, peer, error)) {
        ::close(fd);
        return false;
    }
    if (!PeerMayConnect(peer, EffectiveUserId())) {
        error = "the server on '" + path + "' belongs to another user";
        ::close(fd);
        return false;
    }
    // Set only after the peer check, so a failed Connect leaves the client unconnected.
    fd_ = fd;
    return true;
}

bool LocalClient::WriteLine(const std::string& line, std::string& error) {
    if (fd_ < 0) {
        error = "not connected";
        return false;
    }
    // A '\n' inside line would reach the server as the end of one request and the start of
    // another.
    std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = ErrnoMessage("cannot send the request", errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool LocalClient::ReadLine(std::string& line, int timeoutMs, std::string& error) {
    if (fd_ < 0) {
        error = "not connected";
        return false;
    }
    char chunk[4096];
    // Bytes after the first newline stay in buffer_ for the next call. timeoutMs limits each wait
    // for data, not the whole call, and after a timeout the partial line stays buffered, so a
    // later call can complete it.
    for (;;) {
        std::size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            error = "no answer within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        // A failed poll becomes n = -1 with its errno intact, so both kinds of failure share the
        // report below.
        ssize_t n = r < 0 ? -1 : ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            error = "the server closed the connection";
            return false;
        }
        if (n < 0) {
            error = ErrnoMessage("cannot read the answer", errno);
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace platform
