// Base of the kernel's debug-event threads. The thread is made held back and
// starts running when the first process is handed to it. It ends on its own
// when its keep-running token is taken away: the thread function checks the
// token at least at every wait (at most every 30 ms) and returns when it is 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <platform/Sync.h>

#include "StringPool.h"

namespace dbk {

class IDbk;
class IProc;

class DbgEvThread {
public:
    using ThreadFn = void (*)(DbgEvThread* self);

    DbgEvThread(IDbk* session, const char* name, uint32_t kind, ThreadFn fn);
    // Derived classes call shutdown() in their own destructor, so that the
    // thread has ended before their part of the object goes.
    virtual ~DbgEvThread();

    // Lets a thread that was never started run (its first round then ends it
    // when the token is gone).
    void resume();
    // Takes the token, wakes the thread and waits for it to end: 500 ms, then
    // " ERROR : Event Thread did not exit normally" is traced and the wait
    // goes on (a thread is never killed). Safe to call twice.
    void shutdown();
    bool keepRunning() const { return token.load() != 0; }
    bool started() const { return started_; }

    uint32_t kind;
    std::atomic<uint32_t> running{0};   // set by the thread function
    std::string name;
    std::atomic<uint32_t> token{1};
    uint32_t osThreadId = 0;
    platform::Event wake{true, false};
    uint8_t flag1 = 0, flag2 = 0;
    std::atomic<IProc*> procToInit{nullptr};
    platform::CriticalSection lock1, lock2;
    platform::Event manualEvent{true, false};
    platform::Event autoEvent{false, false};
    // Set by the IDE thread when it handled the event handed over.
    platform::Event handledDbgEv{true, false};
    StringPool pool;
    IDbk* session;
    // Set by shutdown when the thread outlived the 500 ms wait.
    bool endedLate = false;

private:
    static void entry(DbgEvThread* self);
    ThreadFn fn_;
    platform::Event start_{true, false};
    platform::Event ended_{true, false};
    std::thread thread_;
    bool started_ = false;
    bool joined_ = false;
};

}  // namespace dbk
