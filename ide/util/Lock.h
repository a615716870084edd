// The IDE's lock (re-entrant; destruction waits for a holder to leave) and a
// list guarded by its own lock.
#pragma once

#include <vector>

#include "platform/Sync.h"

namespace ide {

class Lock {
public:
    Lock() = default;
    // Waits until no other thread holds the lock.
    ~Lock() {
        cs_.Enter();
        cs_.Leave();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Enter() { cs_.Enter(); }
    void Leave() { cs_.Leave(); }

private:
    platform::CriticalSection cs_;
};

// Enters a Lock for the lifetime of the guard (the "finally" of every user).
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

// A list shared between threads: every access between LockList and UnlockList;
// CopyList gives a snapshot to walk without holding the lock.
template <class T>
class XThreadList {
public:
    XThreadList() = default;
    ~XThreadList() {
        lock_.Enter();
        items_.clear();
        lock_.Leave();
    }
    XThreadList(const XThreadList&) = delete;
    XThreadList& operator=(const XThreadList&) = delete;

    std::vector<T>& LockList() {
        lock_.Enter();
        return items_;
    }
    void UnlockList() { lock_.Leave(); }
    std::vector<T> CopyList() {
        LockGuard g(lock_);
        return items_;
    }

private:
    Lock lock_;
    std::vector<T> items_;
};

}  // namespace ide
