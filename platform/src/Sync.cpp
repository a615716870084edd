/*
 * Provides locks, events and named semaphores with millisecond timeouts. An event keeps its flag
 * under its own mutex; a plain Wait sleeps on the event's condition variable, while WaitForAny
 * registers one shared waiter with each event and sleeps on that. Lock order is event mutex first,
 * then waiter mutex, and WaitForAny never takes an event mutex while it holds the waiter's. Named
 * semaphores are kept by the system and shared between processes of one user.
 */
#include "platform/Sync.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

#include "platform/Error.h"

namespace platform {

// ---- CriticalSection -------------------------------------------------------

void CriticalSection::Enter() { mutex_.lock(); }
void CriticalSection::Leave() { mutex_.unlock(); }
bool CriticalSection::TryEnter() { return mutex_.try_lock(); }

// ---- Event -------------------------------------------------------------------

// One WaitForAny in progress: the events it waits on bump `generation` when set.
struct EventWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t generation = 0;
};

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(uint32_t timeoutMs) {
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}
}  // namespace

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

Event::~Event() = default;

// A manual-reset event releases all waiters and stays set; otherwise one waiter consumes it.
// Setting an event that is already set adds nothing, as there is one flag and no count.
void Event::Set() {
    std::vector<EventWaiter*> waiters;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
        if (manualReset_) cv_.notify_all(); else cv_.notify_one();
        // Wake every WaitForAny on us; the waiters race to consume, losers wait again.
        // Notify under our mutex: a waiter unregisters (taking our mutex) before its
        // EventWaiter dies, so the pointers stay valid here.
        for (EventWaiter* w : waiters_) {
            std::lock_guard<std::mutex> wl(w->mutex);
            ++w->generation;
            w->cv.notify_all();
        }
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

// The caller must hold mutex_, so that test and clear are one step and two threads cannot both
// consume one auto-reset signal.
bool Event::TryConsumeLocked() {
    if (!set_) return false;
    if (!manualReset_) set_ = false;
    return true;
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (TryConsumeLocked()) return true;
    if (timeoutMs == 0) return false;
    if (timeoutMs == kInfinite) {
        cv_.wait(lock, [this] { return set_; });
    } else if (!cv_.wait_until(lock, Deadline(timeoutMs), [this] { return set_; })) {
        return false;
    }
    // The lock is held again and the flag was just seen set, so this succeeds and clears an
    // auto-reset event.
    return TryConsumeLocked();
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

// Returns the index of the event that ended the wait, or -1. The lowest index wins: if events 0
// and 2 are both set, 0 is consumed and 2 stays set for a later call.
int WaitForAny(std::span<Event* const> events, uint32_t timeoutMs) {
    auto tryAll = [&]() -> int {
        for (std::size_t i = 0; i < events.size(); ++i) {
            std::lock_guard<std::mutex> lock(events[i]->mutex_);
            if (events[i]->TryConsumeLocked()) return static_cast<int>(i);
        }
        return -1;
    };
    int hit = tryAll();
    if (hit >= 0 || timeoutMs == 0 || events.empty()) {
        // With no events a finite timeout is simply slept through, while an infinite one returns
        // -1 at once instead of blocking for good.
        if (hit < 0 && events.empty() && timeoutMs != 0 && timeoutMs != kInfinite)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return hit;
    }

    EventWaiter waiter;
    // Registration comes before the next look at the flags. An event set between the first look
    // and its registration is found by the tryAll inside the loop.
    for (Event* e : events) {
        std::lock_guard<std::mutex> lock(e->mutex_);
        e->waiters_.push_back(&waiter);
    }
    // Fixed once, so lost races and repeated wake-ups do not lengthen the total wait. With
    // kInfinite the value is not used.
    const auto deadline = Deadline(timeoutMs == kInfinite ? 0 : timeoutMs);
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> wl(waiter.mutex);
            seen = waiter.generation;
        }
        // Any Set after reading `seen` bumps the generation, so no wake-up is lost.
        hit = tryAll();
        if (hit >= 0) break;
        std::unique_lock<std::mutex> wl(waiter.mutex);
        if (timeoutMs == kInfinite) {
            // If seen was 4 and a Set raised it to 5 after tryAll, the predicate already holds and
            // the loop looks again without sleeping.
            waiter.cv.wait(wl, [&] { return waiter.generation != seen; });
        } else if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.generation != seen; })) {
            // Must be released first: Set takes the event mutex and then this one, so the opposite
            // order could deadlock.
            wl.unlock();
            hit = tryAll();  // a last look: set exactly at the deadline
            break;
        }
    }
    // Must finish before waiter goes out of scope, since Set follows these pointers. If an event
    // was passed twice, remove drops both entries.
    for (Event* e : events) {
        std::lock_guard<std::mutex> lock(e->mutex_);
        auto& v = e->waiters_;
        v.erase(std::remove(v.begin(), v.end(), &waiter), v.end());
    }
    return hit;
}

// ---- NamedSemaphore ----------------------------------------------------------

std::string NamedSemaphore::SystemName(const std::string& name) {
    std::string safe;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '.' || c == '-';
        safe += ok ? c : '_';
    }
    // NAME_MAX (255) minus the "sem." prefix the system adds.
    std::string full = "/tw." + std::to_string(::getuid()) + "." + safe;
    // A long name keeps its first 220 characters and gains a hash of the full original, so that
    // names differing only in the tail still differ.
    if (full.size() > 240) {
        std::size_t h = std::hash<std::string>()(name);
        full = full.substr(0, 220) + "." + std::to_string(h);
    }
    return full;
}

// The initial count applies only when this call creates the semaphore. If it already exists, its
// current count is left alone and alreadyExisted is true.
std::unique_ptr<NamedSemaphore> NamedSemaphore::Open(const std::string& name, unsigned initial,
                                                     bool& alreadyExisted, std::string& error) {
    alreadyExisted = false;
    if (initial > static_cast<unsigned>(SEM_VALUE_MAX)) {
        error = "cannot create semaphore '" + name + "': initial count too large";
        return nullptr;
    }
    const std::string sys = SystemName(name);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Exclusive creation is tried first because a plain O_CREAT would not tell whether the
        // semaphore was new.
        sem_t* s = ::sem_open(sys.c_str(), O_CREAT | O_EXCL, 0600, initial);
        if (s != SEM_FAILED) return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(s, sys));
        if (errno != EEXIST) {
            error = ErrnoMessage("cannot create semaphore '" + name + "' (" + sys + ")", errno);
            return nullptr;
        }
        s = ::sem_open(sys.c_str(), 0);
        if (s != SEM_FAILED) {
            alreadyExisted = true;
            return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(s, sys));
        }
        if (errno != ENOENT) {  // ENOENT: unlinked between the two calls; try again
            error = ErrnoMessage("cannot open semaphore '" + name + "' (" + sys + ")", errno);
            return nullptr;
        }
    }
    error = "cannot open semaphore '" + name + "': it keeps disappearing";
    return nullptr;
}

bool NamedSemaphore::Unlink(const std::string& name) {
    return ::sem_unlink(SystemName(name).c_str()) == 0;
}

// Closes this handle only. The name and count remain for others until Unlink.
NamedSemaphore::~NamedSemaphore() { ::sem_close(static_cast<sem_t*>(sem_)); }

// False covers both a timeout and an error. Signals interrupt the system calls, so EINTR leads to
// another try.
bool NamedSemaphore::Wait(uint32_t timeoutMs) {
    sem_t* s = static_cast<sem_t*>(sem_);
    if (timeoutMs == kInfinite) {
        while (::sem_wait(s) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    if (timeoutMs == 0) {
        while (::sem_trywait(s) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += timeoutMs / 1000;
    ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // tv_nsec must stay below one second. At 5.7 s a timeout of 1500 ms gives 6 s and 1200000000
    // ns, which is carried to 7 s and 200000000 ns.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so retries after a signal do not extend it, and the monotonic
    // clock ignores changes of the wall time.
    while (::sem_clockwait(s, CLOCK_MONOTONIC, &ts) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool NamedSemaphore::Release(unsigned count) {
    std::string error;
    return Release(count, error);
}

// Posts one at a time and not as a unit: if the third of five posts fails, the first two stand.
bool NamedSemaphore::Release(unsigned count, std::string& error) {
    sem_t* s = static_cast<sem_t*>(sem_);
    for (unsigned i = 0; i < count; ++i) {
        if (::sem_post(s) != 0) {
            error = ErrnoMessage("cannot release semaphore " + name_, errno);
            return false;
        }
    }
    return true;
}

}  // namespace platform
