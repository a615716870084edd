// Locks, events and semaphores: the replacements for Win32 critical sections,
// event objects, WaitForSingleObject/WaitForMultipleObjects and named semaphores.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Time-out value meaning "wait forever".
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A recursive lock: the owning thread may Enter again; each Enter needs a Leave.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();
    // Enters without waiting; true when the lock is now held by the caller.
    bool TryEnter();

private:
    std::recursive_mutex mutex_;
};

// Enters a critical section for the lifetime of the locker.
class CriticalSectionLocker {
public:
    explicit CriticalSectionLocker(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~CriticalSectionLocker() { cs_.Leave(); }
    CriticalSectionLocker(const CriticalSectionLocker&) = delete;
    CriticalSectionLocker& operator=(const CriticalSectionLocker&) = delete;

private:
    CriticalSection& cs_;
};

struct EventWaiter;  // internal: one WaitForAny in progress

// A Win32-style event. A manual-reset event stays set until Reset() and releases
// every waiter; an auto-reset event releases exactly one waiter per Set() and
// resets itself when that waiter wakes (a Set with no waiter stays pending).
class Event {
public:
    Event(bool manualReset, bool initiallySet);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is set or timeoutMs passes (kInfinite: forever; 0: just test).
    // True when the event was set (an auto-reset event is consumed by this wait).
    bool Wait(uint32_t timeoutMs = kInfinite);
    // True when the event is set at this moment; never consumes it.
    bool IsSet() const;
    bool IsManualReset() const { return manualReset_; }

private:
    friend int WaitForAny(std::span<Event* const> events, uint32_t timeoutMs);
    bool TryConsumeLocked();  // mutex_ held

    const bool manualReset_;
    bool set_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<EventWaiter*> waiters_;
};

// Waits until any of the events is set; answers the index of the event that
// released the wait (the lowest index when several are set; an auto-reset event
// is consumed), or -1 on time-out. Like WaitForMultipleObjects(bWaitAll=FALSE).
int WaitForAny(std::span<Event* const> events, uint32_t timeoutMs = kInfinite);

// A counting semaphore shared between processes by name (POSIX sem_open). The
// name is made safe (only [A-Za-z0-9_.-], others become '_') and per user
// ("/tw.<uid>.<name>"), so two users never share one. POSIX named semaphores
// outlive their handles: call Unlink when the name is no longer wanted.
class NamedSemaphore {
public:
    // Opens the semaphore `name`, creating it with count `initial` when it does not
    // exist yet. alreadyExisted tells which happened (like ERROR_ALREADY_EXISTS).
    // Answers null and sets error on failure.
    static std::unique_ptr<NamedSemaphore> Open(const std::string& name, unsigned initial,
                                                bool& alreadyExisted, std::string& error);
    // Removes the name (handles that are open stay valid). False when it did not exist.
    static bool Unlink(const std::string& name);
    // The system name used for `name` ("/tw.<uid>.<safe name>").
    static std::string SystemName(const std::string& name);

    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // Decrements the count, waiting up to timeoutMs for it to be positive. True when decremented.
    bool Wait(uint32_t timeoutMs = kInfinite);
    // Increments the count by `count`. False (error set) on overflow or failure.
    bool Release(unsigned count = 1);
    bool Release(unsigned count, std::string& error);
    const std::string& Name() const { return name_; }

private:
    NamedSemaphore(void* sem, std::string name) : sem_(sem), name_(std::move(name)) {}
    void* sem_;  // sem_t*
    std::string name_;
};

}  // namespace platform
