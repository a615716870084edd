/*
 * Lets threads or processes that share a 32-bit word in memory signal one another through a Linux
 * futex, and lets a waiter notice that its peer process has ended. The word is the whole state: 0
 * is unset and 1 is set, and it stays set until Reset. Wait sleeps in short slices and looks at
 * the word and the optional peer between them.
 */
#include "platform/SharedEvent.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/Time.h"

namespace platform {

namespace {

// How often a wait that watches a peer looks at it.
constexpr uint32_t kPeerSliceMs = 50;

// The result is dropped because a wake, a timeout, a signal or a changed word all lead the caller
// to read the word again. 1500 ms becomes 1 s and 500000000 ns.
void futexWait(uint32_t* word, uint32_t expected, uint32_t ms) {
    struct timespec ts {};
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

}  // namespace

// The descriptor stays bound to this one process, so a later reuse of the number cannot confuse
// the watch.
std::unique_ptr<PeerWatch> PeerWatch::Open(pid_t pid, std::string& error) {
    if (pid <= 0) {
        error = "cannot watch process " + std::to_string(pid) + ": invalid process id";
        return nullptr;
    }
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        error = "cannot watch process " + std::to_string(pid) + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<PeerWatch>(new PeerWatch(pid, fd));
}

PeerWatch::~PeerWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool PeerWatch::IsGone() const {
    struct pollfd p {};
    p.fd = fd_;
    p.events = POLLIN;
    int n = ::poll(&p, 1, 0);
    return n != 0;  // readable: the process ended; an error: it cannot be watched
}

void SharedEvent::Set() {
    std::atomic_ref<uint32_t> w(*word_);
    w.store(1, std::memory_order_seq_cst);
    ::syscall(SYS_futex, word_, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void SharedEvent::Reset() {
    std::atomic_ref<uint32_t>(*word_).store(0, std::memory_order_seq_cst);
}

bool SharedEvent::IsSet() const {
    return std::atomic_ref<uint32_t>(*word_).load(std::memory_order_seq_cst) != 0;
}

// With a peer and 120 ms the slices are 50, 50 and 20 ms. A timeout of 0 only tests the word.
SharedEvent::WaitResult SharedEvent::Wait(uint32_t timeoutMs, const PeerWatch* peer) const {
    const uint64_t start = MonotonicMs();
    for (;;) {
        if (IsSet()) return WaitResult::Set;
        uint32_t slice = peer ? kPeerSliceMs : 1000;
        if (timeoutMs != kInfinite) {
            uint64_t spent = MonotonicMs() - start;
            if (spent >= timeoutMs) return WaitResult::TimedOut;
            uint64_t left = timeoutMs - spent;
            if (left < slice) slice = static_cast<uint32_t>(left);
        }
        futexWait(word_, 0, slice);
        // Tested before the peer, so an event that the peer set before it ended is still reported
        // as Set.
        if (IsSet()) return WaitResult::Set;
        if (peer && peer->IsGone()) return WaitResult::PeerGone;
    }
}

}  // namespace platform
