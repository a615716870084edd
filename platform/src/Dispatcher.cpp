/*
 * Runs functions on one designated main thread for callers on other threads. Send queues a call
 * and blocks until ServeSent has run it on the main thread, passing any exception back;
 * LoopDispatcher adds Post, which queues work without waiting. The two queues have their own mutex
 * and event, and each event is set and reset under its queue's mutex, Quit aside. The main thread
 * must keep serving, through RunFor, ProcessPending or WaitServing, or senders stay blocked.
 */
#include "platform/Dispatcher.h"

#include <chrono>
#include <stdexcept>

namespace platform {

// Shared by the blocked sender and the serving thread, so it outlives whichever lets go first.
struct Dispatcher::SentCall {
    std::function<void()> fn;
    Event done{true, false};
    std::exception_ptr error;
};

namespace {
std::atomic<Dispatcher*> gMainDispatcher{nullptr};

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` (kInfinite stays kInfinite).
uint32_t Remaining(uint32_t timeoutMs, Clock::time_point deadline) {
    if (timeoutMs == kInfinite) return kInfinite;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    // Capped one below kInfinite so that a long finite wait is not taken for an endless one.
    return static_cast<uint32_t>(std::min<long long>(left, kInfinite - 1));
}
}  // namespace

Dispatcher* MainDispatcher() { return gMainDispatcher.load(std::memory_order_acquire); }
void SetMainDispatcher(Dispatcher* dispatcher) { gMainDispatcher.store(dispatcher, std::memory_order_release); }

Dispatcher::Dispatcher() : mainThread_(std::this_thread::get_id()) {}

Dispatcher::~Dispatcher() {
    Dispatcher* self = this;
    // Clears the global only if it still points here; another dispatcher set since then stays.
    gMainDispatcher.compare_exchange_strong(self, nullptr);
    std::deque<std::shared_ptr<SentCall>> left;
    {
        std::lock_guard<std::mutex> lock(sentMutex_);
        left.swap(sent_);
    }
    // Senders still waiting are released with an error, since nobody will run their calls now.
    for (auto& c : left) {
        c->error = std::make_exception_ptr(std::runtime_error("the dispatcher was destroyed before the sent call ran"));
        c->done.Set();
    }
}

bool Dispatcher::IsMainThread() const { return std::this_thread::get_id() == mainThread_.load(); }

void Dispatcher::SetMainThread() { mainThread_.store(std::this_thread::get_id()); }

void Dispatcher::Send(std::function<void()> fn) {
    // Queuing from the main thread would wait for itself forever, so the call runs directly.
    if (IsMainThread()) {
        fn();
        return;
    }
    auto call = std::make_shared<SentCall>();
    call->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> lock(sentMutex_);
        sent_.push_back(call);
        sentPending_.Set();
    }
    WakeForSent();
    call->done.Wait(kInfinite);
    // Take the exception out, so that only this thread ever owns it from here on.
    std::exception_ptr error;
    std::swap(error, call->error);
    if (error) std::rethrow_exception(error);
}

bool Dispatcher::HasSent() const {
    std::lock_guard<std::mutex> lock(sentMutex_);
    return !sent_.empty();
}

std::size_t Dispatcher::ServeSent() {
    if (!IsMainThread()) return 0;
    std::size_t n = 0;
    for (;;) {
        std::shared_ptr<SentCall> call;
        {
            std::lock_guard<std::mutex> lock(sentMutex_);
            if (sent_.empty()) {
                // Reset under the same lock as the push in Send, so a call queued right after this
                // sets the event again.
                sentPending_.Reset();
                break;
            }
            call = std::move(sent_.front());
            sent_.pop_front();
        }
        try {
            call->fn();
        } catch (...) {
            // Kept for Send to rethrow; a throwing call neither stops this loop nor leaves its
            // sender blocked.
            call->error = std::current_exception();
        }
        call->fn = nullptr;  // destroy captured state on the main thread
        call->done.Set();
        ++n;
    }
    return n;
}

// Lets the main thread wait for an event without deadlocking against a thread that is inside Send:
// each sent call that arrives is run and the wait resumes with the time left.
bool Dispatcher::WaitServing(Event& event, uint32_t timeoutMs) {
    if (!IsMainThread()) return event.Wait(timeoutMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == kInfinite ? 0 : timeoutMs);
    Event* events[2] = {&event, &sentPending_};
    for (;;) {
        int hit = WaitForAny(events, Remaining(timeoutMs, deadline));
        if (hit == 0) return true;
        if (hit < 0) return false;
        ServeSent();
    }
}

// ---- LoopDispatcher ------------------------------------------------------------

LoopDispatcher::LoopDispatcher() = default;
LoopDispatcher::~LoopDispatcher() = default;

void LoopDispatcher::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
    postedPending_.Set();
}

void LoopDispatcher::WakeForSent() {
    // Run and RunFor wait on SentPendingEvent() themselves.
}

void LoopDispatcher::Quit() {
    quit_.store(true);
    postedPending_.Set();
}

std::size_t LoopDispatcher::ProcessPending() {
    std::size_t n = ServeSent();
    // Taken once, so work that posts more work cannot keep this call running forever; the new
    // items wait for the next call.
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = posted_.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (posted_.empty()) break;
            fn = std::move(posted_.front());
            posted_.pop_front();
            if (posted_.empty()) postedPending_.Reset();
        }
        // Run without the lock, so the function may itself call Post.
        fn();
        ++n;
        n += ServeSent();
    }
    return n;
}

// Returns true when Quit ended the loop and false when time ran out. Work comes before the
// deadline check, so a timeout of 0 still drains what is queued.
bool LoopDispatcher::RunFor(uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == kInfinite ? 0 : timeoutMs);
    Event* events[2] = {&postedPending_, &SentPendingEvent()};
    for (;;) {
        // The exchange consumes the request, so the loop can be run again later. Posted items not
        // yet run stay queued.
        if (quit_.exchange(false)) return true;
        std::size_t ran = ServeSent();
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!posted_.empty()) {
                fn = std::move(posted_.front());
                posted_.pop_front();
            }
            if (posted_.empty()) postedPending_.Reset();
        }
        if (fn) {
            fn();
            continue;
        }
        if (ran) continue;
        // Quit may have set postedPending_ just before the reset above cleared it. Quit stores the
        // flag first, so this look catches the request that the wait would miss.
        if (quit_.load()) continue;
        uint32_t left = Remaining(timeoutMs, deadline);
        if (left == 0) return false;
        WaitForAny(events, left);
    }
}

void LoopDispatcher::Run() { RunFor(kInfinite); }

}  // namespace platform
