// TCP connections of the debugger kernel's remote client, and the listening
// end that our own loopback test server uses. Every wait has a time limit, so
// a silent or lost peer never holds the caller for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The first IPv4 address of host as "a.b.c.d"; empty when it has none.
std::string ResolveIPv4(const std::string& host);

class TcpConnection {
public:
    // Looks host up (IPv4) and connects to port, giving up after timeoutMs.
    // Null with error ("unknown host ...", "connect failed: ...") on failure.
    static std::unique_ptr<TcpConnection> Connect(const std::string& host, uint16_t port, uint32_t timeoutMs,
                                                  std::string& error);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Sends all n bytes (waiting at most timeoutMs for room); false when the
    // connection is gone or the peer stopped reading.
    bool Send(const void* data, size_t n, uint32_t timeoutMs = 10000);
    // Waits up to timeoutMs for input, then reads what is there, at most n
    // bytes: the count, 0 at the peer's end, -1 on an error, -2 on time-out.
    long Receive(void* data, size_t n, uint32_t timeoutMs);
    // True when input (or the peer's end) is waiting, after up to timeoutMs.
    bool WaitReadable(uint32_t timeoutMs) const;
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    friend class TcpListener;
    friend class TcpReadWatch;
    explicit TcpConnection(int fd);
    int fd_;
};

// Waits for input on a connection from another thread: it holds a copy of
// the connection's handle, so closing the connection meanwhile is safe.
class TcpReadWatch {
public:
    explicit TcpReadWatch(const TcpConnection& conn);
    ~TcpReadWatch();
    TcpReadWatch(const TcpReadWatch&) = delete;
    TcpReadWatch& operator=(const TcpReadWatch&) = delete;
    // True when input (or the peer's end) is waiting, after up to timeoutMs.
    bool Wait(uint32_t timeoutMs) const;

private:
    int fd_;
};

// A listening socket on 127.0.0.1 only (the test server's end).
class TcpListener {
public:
    // port 0 takes any free port; Port() tells which.
    static std::unique_ptr<TcpListener> ListenLoopback(uint16_t port, std::string& error);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    uint16_t Port() const { return port_; }
    // Null when no client came within timeoutMs.
    std::unique_ptr<TcpConnection> Accept(uint32_t timeoutMs);

private:
    TcpListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
    int fd_;
    uint16_t port_;
};

}  // namespace platform
