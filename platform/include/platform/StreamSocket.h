// A byte-stream connection to a Unix socket of our own user, as the debugger
// kernel speaks to an emulator's debug stub. The socket lives in a private
// directory; the peer's process id is offered so the caller can check that the
// peer is the child it started.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class StreamConnection {
public:
    // Connects to the socket at path, retrying while it does not exist yet or
    // refuses, until timeoutMs passed. Null with error on failure.
    static std::unique_ptr<StreamConnection> Connect(const std::string& path, uint32_t timeoutMs, std::string& error);
    ~StreamConnection();
    StreamConnection(const StreamConnection&) = delete;
    StreamConnection& operator=(const StreamConnection&) = delete;

    // Sends everything; false when the connection is gone.
    bool Send(const void* data, size_t n);
    // Receives up to n bytes, waiting up to timeoutMs (kInfinite: no limit):
    // the count, 0 at the peer's end, -1 on an error, -2 on time-out.
    long Receive(void* data, size_t n, uint32_t timeoutMs);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The peer's process and user ids (SO_PEERCRED); -1 when unknown.
    pid_t PeerPid() const { return peerPid_; }
    int64_t PeerUid() const { return peerUid_; }

private:
    explicit StreamConnection(int fd);
    int fd_;
    pid_t peerPid_ = -1;
    int64_t peerUid_ = -1;
};

}  // namespace platform
