// Events shared between two processes: a manual-reset event is one 32-bit
// word in shared memory (0 = reset, 1 = set) waited on with a process-shared
// futex. A wait can watch the peer process, so that a waiter never waits for
// ever on a process that has gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Sync.h"

namespace platform {

// Watches one other process (through a pidfd) for its end.
class PeerWatch {
public:
    // Null with error when the process does not exist.
    static std::unique_ptr<PeerWatch> Open(pid_t pid, std::string& error);
    ~PeerWatch();
    PeerWatch(const PeerWatch&) = delete;
    PeerWatch& operator=(const PeerWatch&) = delete;
    // True once the process has ended (or can no longer be watched).
    bool IsGone() const;
    pid_t Pid() const { return pid_; }

private:
    PeerWatch(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    pid_t pid_;
    int fd_;
};

class SharedEvent {
public:
    enum class WaitResult { Set, TimedOut, PeerGone };

    // `word` must be 4-byte aligned and live in memory shared by both sides.
    explicit SharedEvent(uint32_t* word = nullptr) : word_(word) {}
    void Bind(uint32_t* word) { word_ = word; }
    bool IsBound() const { return word_ != nullptr; }

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or timeoutMs passes (kInfinite: no limit);
    // with a peer, also ends when the peer process has gone.
    WaitResult Wait(uint32_t timeoutMs = kInfinite, const PeerWatch* peer = nullptr) const;

private:
    uint32_t* word_;
};

}  // namespace platform
