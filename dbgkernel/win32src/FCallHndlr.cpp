/*
 * Runs an evaluation's calls as one event handler that lives across any number of them. start
 * saves the thread's stop state, plants the return breakpoint and lets the process run; a hit
 * reaches advance as a reduce value through the breakpoint's callback. advance hands each stop to
 * the evaluator's host, which either asks for another run or ends the evaluation. A failed start,
 * the last advance and cancel all leave through finish, which undoes what start set up before it
 * reports the result.
 */
#include "FCallHndlr.h"

#include <cstdio>

#include <platform/Time.h>

#include "AddrBreak.h"
#include "DbkTrace.h"
#include "NativeEvaluator.h"
#include "RunCtl.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace dbk {

FCallHndlr::FCallHndlr(W32Thread* t, NativeEvaluator* eval, uint32_t retAddr, char* buf, uint32_t size,
                       uint32_t* word, Done done)
    : EvHndlr(EVH_FCALL, t->w32proc, true), thread_(t), eval_(eval), retAddr_(retAddr), buf_(buf), size_(size),
      word_(word), done_(std::move(done)) {
    setEventMask(DbgEv_REDUCE);
}

IThread* FCallHndlr::thread() { return thread_; }

// The handler travels through the breakpoint list as the integer self. Address, callback, self and
// thread are the same four values in add and del.
uint32_t FCallHndlr::addrBreakCallBack(uint32_t, uintptr_t self, IProc* proc, IThread* thread) {
    auto* h = reinterpret_cast<FCallHndlr*>(self);
    DBK_LOG("FCallHndlr::addrBreakCallBack procId 0x%x threadId 0x%x", proc ? proc->osPid() : 0,
            thread ? thread->osThreadId() : 0);
    if (h->retBreakpoint_) h->retBreakpoint_->setReduceParm(h, RV_AT_BKPT);
    return 1;
}

// Used for the first call and for each further one. The registers were already set for the call,
// so they are read here for the trace alone.
void FCallHndlr::runFunc() {
    DbkRegs* r = thread_->context()->registers();
    if (r)
        DBK_LOG("FCallHndlr::runFunc():  calling-> eip 0x%x ebx(to call) 0x%x esi(nDword) 0x%x edi(startArgs) 0x%x ebp(ret) 0x%x",
                r->EIP, r->EBX, r->ESI, r->EDI, r->EBP);
    thread_->lastBkPt = 0;
    thread_->w32proc->runHndlr().addWaitingHndlr(RW_ALL_RUN, this, nullptr);
    thread_->w32proc->wakeEvThread();
}

uint32_t FCallHndlr::start(DbkRc& rc) {
    startMs_ = platform::MonotonicMs();
    savedLastBkPt_ = thread_->lastBkPt;
    savedWhyStopped_ = thread_->whyStopped;
    retBreakpoint_ = thread_->w32proc->breaks().add(retAddr_, addrBreakCallBack, uintptr_t(this), thread_);
    // An entry can come back without being set, so both cases remove it. The pointer is then
    // cleared so that finish does not delete it a second time.
    if (!retBreakpoint_ || !retBreakpoint_->isSet()) {
        thread_->w32proc->breaks().del(retAddr_, addrBreakCallBack, uintptr_t(this), thread_);
        retBreakpoint_ = nullptr;
        // The library still waits in its call: it is told the call did not run.
        finish(eval_->host().resumeCall(false));
        rc = DbkRc::error(DBKERR_EVAL);
        return EVS_COMPLETED;
    }
    thread_->callOwner = this;
    rc = pending();
    doCallBack = 1;
    runFunc();
    return EVS_ACTIVE;
}

// Outcome 1 means the evaluation finished; anything else is reported as DBKERR_EVAL. The saved
// stop state goes back before the requester hears of the end.
void FCallHndlr::finish(int outcome, bool cancelled) {
    if (retBreakpoint_) thread_->w32proc->breaks().del(retAddr_, addrBreakCallBack, uintptr_t(this), thread_);
    retBreakpoint_ = nullptr;
    thread_->callOwner = nullptr;
    thread_->w32proc->runHndlr().delWaitingHndlr(this);
    thread_->lastBkPt = savedLastBkPt_;
    thread_->changeWhyStopped(savedWhyStopped_);
    // The thread's registers are the ones from before the calls again.
    thread_->context()->set();
    const DbkRc rc = outcome == 1 ? eval_->host().lastRc() : DbkRc::error(DBKERR_EVAL);
    // The age counts from start over all calls together: a result at 99999 ms is written, one at
    // 100000 ms is not. Text longer than size_ - 1 characters is cut.
    if (buf_ && size_ && !cancelled && platform::MonotonicMs() - startMs_ < kBufferLifeMs) {
        const std::string& text = outcome == 1 ? eval_->host().lastResult() : std::string("evaluator did not answer");
        std::snprintf(buf_, size_, "%s", text.c_str());
    }
    if (word_ && !cancelled && platform::MonotonicMs() - startMs_ < kBufferLifeMs)
        *word_ = outcome == 1 ? eval_->host().lastWords().out1 : 0;
    if (done_) {
        // The callback is moved out and the member emptied first, so it runs at most once even if
        // it leads back into this handler.
        Done d = std::move(done_);
        done_ = nullptr;
        d(cancelled ? -1 : outcome);
    }
    if (!cancelled) complete(rc.isOk() ? 0 : int(DBKERR_EVAL));
}

uint32_t FCallHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("FCallHndlr::advance(%s)", reduceValName(val));
    // While the call runs, events of other threads are swallowed here, except their exits, which
    // are left to others.
    if (ev.thread() != thread_) return val == RV_THREAD_EXIT ? ADV_NOT_HANDLED : ADV_HANDLED;
    switch (val) {
        case RV_AT_BKPT:
        case kCallFault:
        case RV_THREAD_EXIT: {
            thread_->w32proc->runHndlr().delWaitingHndlr(this);
            // The library reads the registers the thread stopped with.
            thread_->context()->invalidate();
            thread_->context()->registers();
            const int outcome = eval_->host().resumeCall(val == RV_AT_BKPT);
            DBK_LOG("FCallHndlr::advance() wake up on FCallHndlr::advance");
            // Outcome 0 asks for another call. A thread that is exiting cannot run one, so it goes
            // to finish with 0 and counts as failed.
            if (outcome == 0 && val != RV_THREAD_EXIT) {
                runFunc();   // the evaluation makes another call
                break;
            }
            finish(outcome);
            proc->resumeFromEvent(CONT_NO_CONTINUE, thread_);
            break;
        }
        case RV_ALL_RUNNING: thread_->w32proc->runHndlr().delWaitingHndlr(this); break;
        default:
            DBK_LOG("FCallHndlr: unexpected reduce transition: %s", reduceValName(val));
            DBK_ASSERT_TEXT("unexpected reduce transition");
            break;
    }
    return ADV_HANDLED;
}

void FCallHndlr::cancel() {
    DBK_LOG("FCallHndlr::cancel()");
    // The evaluation thread is woken with the call failed.
    finish(eval_->host().deferred() ? eval_->host().resumeCall(false) : -1, true);
    complete(kErrCancelled);
}

}  // namespace dbk
