// The session's debug-event thread for native debuggees ("ev32"): starts
// programs, waits (at most 30 ms at a time) for their debug events, hands one
// event at a time to the IDE thread through the synchronisation queue, waits
// until it was handled and continues the debuggee with the value recorded.
#pragma once

#include <atomic>
#include <vector>

#include "DbgEvThread.h"
#include "Win32Debug.h"

namespace dbk {

class W32Proc;

class W32EvThread : public DbgEvThread {
public:
    explicit W32EvThread(IDbk* session);
    ~W32EvThread() override;

    // The session's thread, made (and its message handlers installed) on first use.
    static W32EvThread* of(IDbk* session);

    // Set by the IDE thread when it handled the event handed over.
    platform::Event handledDbgEv{true, false};
    std::atomic<uint32_t> messages{0};

    // The event being handled (valid while handledCount is 1).
    w32::DebugEvent current;
    W32Proc* currentProc = nullptr;

private:
    static void main(DbgEvThread* self);
    void loop();
    void applyContinues();
    void handleOnIdeThread();
    void procDone(W32Proc* p);
public:
    // Drops a process whose object goes; its events are not waited for any more.
    void forget(W32Proc* p);
private:

    std::vector<W32Proc*> monitored_;
    uint32_t handledCount_ = 0;
};

}  // namespace dbk
