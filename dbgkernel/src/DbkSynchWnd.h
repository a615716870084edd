// The session's synchronisation queue: kernel messages posted from any
// thread (the event threads) and handled on the IDE thread that created it,
// one at a time, while that thread waits for the next callback.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace dbk {

// Kernel message numbers.
enum : uint32_t {
    DBK_EV_WIN32 = 0x716, DBK_EV_ADVANCE = 0x717, DBK_EV_SPAWNED = 0x718, DBK_EV_JAVA = 0x719,
    DBK_EV_CHECK_QUEUE = 0x71C,
};

class DbkSynchWnd {
public:
    using Handler = std::function<void(uint32_t msg, uintptr_t w, uintptr_t l)>;
    explicit DbkSynchWnd(Handler handler) : handler_(std::move(handler)) {}

    // Queues a message; false once the window is destroyed.
    bool post(uint32_t msg, uintptr_t w = 0, uintptr_t l = 0);
    // Called (on the posting thread) after each message queued: the IDE's
    // event loop is woken to handle it, instead of polling.
    void setWakeHook(std::function<void()> hook);
    // Waits for one message (timeoutMs 0: without limit) and handles it;
    // false when the time ran out first.
    bool dispatchOne(uint32_t timeoutMs);
    // Handles every message already queued.
    void dispatchPending();
    void destroy();
    size_t pending();

private:
    struct Msg { uint32_t msg; uintptr_t w, l; };
    bool take(Msg& m, uint32_t timeoutMs);
    Handler handler_;
    std::function<void()> wake_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<Msg> queue_;
    bool destroyed_ = false;
};

}  // namespace dbk
