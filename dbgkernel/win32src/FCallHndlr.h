// Runs the calls an evaluation makes into the debuggee: the evaluator has set
// the thread's registers for the call; the thread runs under the event
// handling until it reaches the return trap (a breakpoint bound to it) or
// faults, then the evaluation thread gets the outcome. When the evaluation
// has finished, the result text goes to the requester's buffer and the
// request completes; when it makes another call, that one runs.
#pragma once

#include <cstdint>
#include <functional>

#include "EvHndlr.h"

namespace dbk {

class W32Thread;
class NativeEvaluator;
class AddrBreakHndlr;

class FCallHndlr final : public EvHndlr {
public:
    // The reduce value of a fault of the thread while a call runs.
    static constexpr uint32_t kCallFault = RV_PROTECT_ERR;
    // The requester waits 120 s for a pending result; a result later than
    // this is not written into its buffer, which may be gone by then.
    static constexpr uint64_t kBufferLifeMs = 100000;
    // Told the outcome when the request ends (1: the evaluation finished).
    using Done = std::function<void(int outcome)>;
    FCallHndlr(W32Thread* t, NativeEvaluator* eval, uint32_t retAddr, char* buf, uint32_t size, uint32_t* word,
               Done done = nullptr);
    IThread* thread() override;
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;

private:
    static uint32_t addrBreakCallBack(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);
    void runFunc();
    void finish(int outcome, bool cancelled = false);
    W32Thread* thread_;
    NativeEvaluator* eval_;
    uint32_t retAddr_;
    AddrBreakHndlr* retBreakpoint_ = nullptr;
    char* buf_;
    uint32_t size_;
    uint32_t* word_;
    Done done_;
    uint32_t savedLastBkPt_ = 0, savedWhyStopped_ = 0;
    uint64_t startMs_ = 0;
};

}  // namespace dbk
