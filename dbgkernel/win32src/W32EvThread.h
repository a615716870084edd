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

    std::atomic<uint32_t> messages{0};     // event messages posted
    std::atomic<uint32_t> chained{0};      // events handed over in a message already under way
    uint32_t longestChain = 0;             // most events handled in one message

    // The event being handled, its serial number and its debuggee's generation.
    w32::DebugEvent current;
    W32Proc* currentProc = nullptr;
    uint32_t currentSerial = 0;
    uint32_t currentGeneration = 0;

    // Drops a process whose object goes; its events are not waited for any more.
    void forget(W32Proc* p);

private:
    static void main(DbgEvThread* self);
    void loop();
    // Starts a program handed over by waitOnInit.
    void serviceInit();
    // Hands one event to the IDE thread and waits until it was handled and
    // its continues applied.
    void deliver(W32Proc* w, const w32::DebugEvent& ev);
    // The window message of a debug event: up to six events in a row.
    void handleOnIdeThread(uintptr_t serial);
    void handleAdvance(uintptr_t event);
    void procDone(W32Proc* p);

    std::vector<W32Proc*> monitored_;
    bool ideWaiting_ = false;
    uint32_t serial_ = 0;
};

}  // namespace dbk
