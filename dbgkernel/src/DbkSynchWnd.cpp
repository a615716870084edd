/*
 * Passes messages between threads through a mutex-guarded queue. post adds one and wakes a waiter,
 * while the dispatch methods take messages out in order and run the handler outside the lock, so a
 * handler may itself post.
 */
#include "DbkSynchWnd.h"

#include <chrono>

namespace dbk {

bool DbkSynchWnd::post(uint32_t msg, uintptr_t w, uintptr_t l) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (destroyed_) return false;
        queue_.push_back({msg, w, l});
        wake = wake_;
    }
    cv_.notify_all();
    // Called on a copy after the lock is released, so the hook can use this queue without
    // deadlock.
    if (wake) wake();
    return true;
}

void DbkSynchWnd::setWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> g(lock_);
    wake_ = std::move(hook);
}

bool DbkSynchWnd::take(Msg& m, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(lock_);
    auto ready = [this] { return !queue_.empty() || destroyed_; };
    if (timeoutMs == 0) cv_.wait(g, ready);
    else if (!cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready)) return false;
    if (queue_.empty()) return false;
    m = queue_.front();
    queue_.pop_front();
    return true;
}

bool DbkSynchWnd::dispatchOne(uint32_t timeoutMs) {
    Msg m{};
    if (!take(m, timeoutMs)) return false;
    handler_(m.msg, m.w, m.l);
    return true;
}

// Messages the handler posts meanwhile are handled too, before this returns.
void DbkSynchWnd::dispatchPending() {
    for (;;) {
        Msg m{};
        {
            std::lock_guard<std::mutex> g(lock_);
            if (queue_.empty()) return;
            m = queue_.front();
            queue_.pop_front();
        }
        handler_(m.msg, m.w, m.l);
    }
}

void DbkSynchWnd::destroy() {
    {
        std::lock_guard<std::mutex> g(lock_);
        destroyed_ = true;
        // Messages still queued are dropped unhandled, and a blocked take wakes and answers false.
        queue_.clear();
        wake_ = nullptr;
    }
    cv_.notify_all();
}

size_t DbkSynchWnd::pending() {
    std::lock_guard<std::mutex> g(lock_);
    return queue_.size();
}

}  // namespace dbk
