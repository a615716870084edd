// Main-thread calls (the replacement for PostMessage / SendMessage to the main
// window). See ../shared/design.md, "Main-thread calls".
//
// Post queues a call; Send runs a call on the main thread and blocks the caller
// until it is done. While the main thread waits itself (WaitServing) it keeps
// running sent calls, so a worker that Sends while the main thread waits for that
// worker does not deadlock. Only sent calls are served inside WaitServing; posted
// calls wait for the event loop (like Win32, where a message-serving wait runs
// sent messages but not posted ones).
//
// The base class owns the sent-call queue and WaitServing. An implementation over
// some event loop (LoopDispatcher below; the Qt one in ui/) provides Post and
// WakeForSent, and calls ServeSent() from its loop whenever it is woken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Sync.h"

namespace platform {

class Dispatcher {
public:
    // The thread that constructs the dispatcher is its main thread (see SetMainThread).
    Dispatcher();
    // Senders still waiting get an exception (std::runtime_error) instead of a result.
    // Clears MainDispatcher() when it is this one.
    virtual ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Queues fn to run on the main thread later, from the event loop. Any thread.
    virtual void Post(std::function<void()> fn) = 0;

    // Runs fn on the main thread and returns when it has run. On the main thread
    // fn runs directly. An exception thrown by fn is rethrown here, in the sender.
    // Sends are served in the order they were made.
    void Send(std::function<void()> fn);

    // True on the dispatcher's main thread.
    virtual bool IsMainThread() const;
    // Makes the calling thread the main thread (for a dispatcher built elsewhere).
    void SetMainThread();

    // Main thread only: waits until `event` is set or timeoutMs passes, running
    // sent calls meanwhile. True when the event was set (an auto-reset event is consumed).
    // Called off the main thread it is a plain event.Wait(timeoutMs).
    bool WaitServing(Event& event, uint32_t timeoutMs = kInfinite);

    // Main thread: runs the sent calls queued now; answers how many ran.
    // Implementations call this from their loop after WakeForSent.
    std::size_t ServeSent();

    // True when a sent call is waiting to be served.
    bool HasSent() const;

protected:
    // Called (on the sending thread) after a call was queued by Send: the event loop
    // must come round and call ServeSent() soon. WaitServing needs no wake-up.
    virtual void WakeForSent() = 0;

    // Set while sent calls are queued; a loop may wait on it together with its own events.
    Event& SentPendingEvent() { return sentPending_; }

private:
    struct SentCall;
    std::atomic<std::thread::id> mainThread_;
    mutable std::mutex sentMutex_;
    std::deque<std::shared_ptr<SentCall>> sent_;
    Event sentPending_{true, false};
};

// The process's main dispatcher (null until set). The IDE sets its Qt dispatcher;
// non-GUI programs and tests set a LoopDispatcher.
Dispatcher* MainDispatcher();
void SetMainDispatcher(Dispatcher* dispatcher);

// The plain-loop dispatcher for programs without windows and for tests.
class LoopDispatcher : public Dispatcher {
public:
    LoopDispatcher();
    ~LoopDispatcher() override;

    void Post(std::function<void()> fn) override;

    // Main thread: runs sent and posted calls (in their order of arrival within
    // each kind; sent calls first) until Quit(). A Quit made before Run makes Run
    // return at once; returning clears the quit request.
    void Run();
    // Any thread: makes Run return after the call it is running now.
    void Quit();
    // Main thread: runs the sent and posted calls queued now, without waiting;
    // answers how many ran (calls posted meanwhile wait for the next round).
    std::size_t ProcessPending();
    // Main thread: like Run, but returns after timeoutMs, or earlier on Quit. True on Quit.
    bool RunFor(uint32_t timeoutMs);

protected:
    void WakeForSent() override;

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    Event postedPending_{true, false};
    std::atomic<bool> quit_{false};
};

}  // namespace platform
