/*
 * Gives IPv4 TCP connections with timeouts, a loopback listener and a separate watch for incoming
 * data. Connect and Accept both produce a TcpConnection, whose constructor makes the socket
 * non-blocking; Send and Receive then try the call first and wait in PollFor only when the socket
 * is not ready. A TcpReadWatch holds a duplicate descriptor, so its lifetime is independent of the
 * connection's.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

// Returns the ready events, 0 on timeout or -1 on error. A positive result can also be POLLERR or
// POLLHUP, so callers learn the real state from their next socket call. Timeouts above 0x7FFFFFFF
// wait without limit, and a signal restarts the full timeout.
int PollFor(int fd, short events, uint32_t timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs > 0x7FFFFFFF ? -1 : static_cast<int>(timeoutMs));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        return p.revents;
    }
}

void SetNonBlocking(int fd) {
    int fl = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

}  // namespace

// Takes the first address found and returns it in dotted form, or an empty string if the lookup
// fails.
std::string ResolveIPv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(res);
    return text;
}

TcpConnection::TcpConnection(int fd) : fd_(fd) {
    // Needed for accepted sockets, which arrive in blocking mode; those from Connect are
    // non-blocking already.
    SetNonBlocking(fd_);
    int one = 1;
    // Many small request/reply pairs: do not hold them back.
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpConnection::~TcpConnection() { Close(); }

// timeoutMs limits the wait for the connection, not the name lookup before it, which blocks for as
// long as the resolver takes.
std::unique_ptr<TcpConnection> TcpConnection::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs,
                                                      std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
        error = "unknown hostname " + host;
        return nullptr;
    }
    sockaddr_in addr{};
    std::memcpy(&addr, res->ai_addr, sizeof addr);
    ::freeaddrinfo(res);
    // The lookup was made without a service, so the port has to be filled in here.
    addr.sin_port = htons(port);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "socket failed";
        return nullptr;
    }
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // A non-blocking connect normally goes on in the background. The socket turns writable when it
    // has finished, whether it succeeded or not.
    if (rc != 0 && errno == EINPROGRESS) {
        int ev = PollFor(fd, POLLOUT, timeoutMs);
        if (ev <= 0) {
            ::close(fd);
            error = ev == 0 ? "connect failed: no answer within " + std::to_string(timeoutMs) + " ms"
                            : "connect failed: " + std::string(std::strerror(errno));
            return nullptr;
        }
        // SO_ERROR holds the outcome. It is copied to errno so that the failure branch below
        // serves immediate and delayed errors alike.
        int soErr = 0;
        socklen_t len = sizeof soErr;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
        rc = soErr == 0 ? 0 : -1;
        errno = soErr;
    }
    if (rc != 0) {
        error = "connect failed: " + std::string(std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TcpConnection>(new TcpConnection(fd));
}

// The timeout applies to each wait for buffer space, not to the whole transfer, so a slow reader
// that keeps taking data can stretch the call. After false, part of the data may have been sent.
bool TcpConnection::Send(const void* data, size_t n, uint32_t timeoutMs) {
    const char* p = static_cast<const char*>(data);
    while (n > 0 && fd_ >= 0) {
        ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (PollFor(fd_, POLLOUT, timeoutMs) > 0) continue;
        }
        return false;
    }
    return n == 0;
}

bool TcpConnection::WaitReadable(uint32_t timeoutMs) const {
    return fd_ >= 0 && PollFor(fd_, POLLIN, timeoutMs) > 0;
}

// Returns the byte count, 0 when the peer has closed, -1 on error and -2 on timeout. Data that is
// already there is returned without a poll.
long TcpConnection::Receive(void* data, size_t n, uint32_t timeoutMs) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t r = ::recv(fd_, data, n, 0);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        int ev = PollFor(fd_, POLLIN, timeoutMs);
        if (ev == 0) return -2;
        if (ev < 0) return -1;
        timeoutMs = 0;  // readable now: one more read, no second wait
        ssize_t again = ::recv(fd_, data, n, 0);
        if (again >= 0) return static_cast<long>(again);
        // Readiness is only a hint; if the data is gone by now, this counts as a timeout and not
        // as an error.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
        return -1;
    }
}

void TcpConnection::Close() {
    // shutdown comes first because a TcpReadWatch may hold a duplicate of this socket. close alone
    // would leave the connection open then, while shutdown ends it and wakes a thread in the
    // watch's poll.
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

// The duplicate has its own number, so closing the connection cannot leave the watch polling a
// number that was reused. A closed connection gives -1, and Wait then returns false.
TcpReadWatch::TcpReadWatch(const TcpConnection& conn) : fd_(conn.fd_ >= 0 ? ::fcntl(conn.fd_, F_DUPFD_CLOEXEC, 0) : -1) {}

TcpReadWatch::~TcpReadWatch() {
    if (fd_ >= 0) ::close(fd_);
}

// End of stream also counts as readable, so true does not promise data.
bool TcpReadWatch::Wait(uint32_t timeoutMs) const { return fd_ >= 0 && PollFor(fd_, POLLIN, timeoutMs) > 0; }

// Only programs on this machine can connect. Port 0 lets the system choose a free port.
std::unique_ptr<TcpListener> TcpListener::ListenLoopback(uint16_t port, std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "socket failed";
        return nullptr;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Reads back the bound address, which holds the real port when 0 was asked for.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return std::unique_ptr<TcpListener>(new TcpListener(fd, ntohs(addr.sin_port)));
}

TcpListener::~TcpListener() {
    if (fd_ >= 0) ::close(fd_);
}

// Null means a timeout or a failed accept, without telling them apart.
std::unique_ptr<TcpConnection> TcpListener::Accept(uint32_t timeoutMs) {
    if (PollFor(fd_, POLLIN, timeoutMs) <= 0) return nullptr;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return nullptr;
    return std::unique_ptr<TcpConnection>(new TcpConnection(c));
}

}  // namespace platform
