/*
 * Lets a stopped thread run until its current function has returned. start scans the stack for
 * words that could be return addresses and puts a thread-bound breakpoint on each, since the scan
 * cannot tell which one is real. The breakpoint callback compares stack pointers to pass over hits
 * from deeper calls, and advance ends the step at the first hit that counts. Every end goes
 * through cleanup, which removes the breakpoints and the run notification.
 */
#include "ReturnHndlr.h"

#include <algorithm>

#include "AddrBreak.h"
#include "DbkTrace.h"
#include "RunCtl.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace dbk {

namespace {
// Gives 0 when the registers cannot be had. The callback then treats the hit as a deeper one and
// lets it pass.
uint32_t stackPointerOf(IThread* t) {
    DbkRegs* r = t->context()->registers();
    return r ? r->ESP : 0;
}
}  // namespace

ReturnFromFunctionHndlr::ReturnFromFunctionHndlr(W32Thread* t)
    : EvHndlr(EVH_RETURN_FROM_FUNCTION_CMD, t->w32proc, true), thread_(t) {
    setEventMask(DbgEv_REDUCE);
}

IThread* ReturnFromFunctionHndlr::thread() { return thread_; }

std::vector<uint32_t> ReturnFromFunctionHndlr::findRetAddrs(size_t max) {
    std::vector<uint32_t> out;
    W32Proc* p = thread_->w32proc;
    const uint32_t sp = stackPointerOf(thread_);
    // For sp 0x12F7C4 this is 0x131000. The first chunk ends at 0x1307C4 and scanning goes on; the
    // second ends at 0x1317C4, above the limit, and is the last.
    const uint32_t protectStart = (sp + 0x2000) & ~0xFFFu;
    DBK_LOG("ReturnFromFunctionHndlr:: stackPtr 0x%x protect 0x%x-0x%x %d", sp, protectStart, protectStart, 0);
    // 4096 bytes at a time from the stack pointer, while the chunk just read
    // ends at or below the first page of the window's end.
    for (uint32_t at = sp; out.size() < max;) {
        uint32_t words[1024] = {};
        uint32_t n = 0;
        DbkRc rc;
        DBK_LOG("ReturnFromFunctionHndlr::findRetAddrs scanning 0x%x-0x%x", at, at + 4096);
        p->getMem(at, sizeof words, words, &n, &rc);
        if (n == 0) break;
        for (uint32_t i = 0; i < n / 4 && out.size() < max; ++i) {
            const uint32_t v = words[i];
            // Only code: a breakpoint in data would change what the program reads.
            if (!p->isCodeAddr(v) || std::find(out.begin(), out.end(), v) != out.end()) continue;
            DBK_LOG("ReturnFromFunctionHndlr::findRetAddrs new retAddr : 0x%x", v);
            out.push_back(v);
        }
        const uint32_t end = at + 4096;
        // Also stops when the address wraps past the top of memory or the chunk came back short.
        if (end > protectStart || end < at || n < sizeof words) break;
        at = end;
    }
    return out;
}

uint32_t ReturnFromFunctionHndlr::start(DbkRc& rc) {
    // The stack pointer and the stack are read next, which needs a thread that stands still.
    if (thread_->state != DbkTState_STOPPED) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    startEsp_ = stackPointerOf(thread_);
    retAddrs_ = findRetAddrs(kMaxRetAddrs);
    if (retAddrs_.empty()) {
        rc = DbkRc::error(DBKERR_INVALID);
        return EVS_COMPLETED;
    }
    W32Proc* p = thread_->w32proc;
    // A failed add is stored too, so that both vectors keep the same index for the same address;
    // the callback skips the null entries.
    for (uint32_t a : retAddrs_) retBreakpoints_.push_back(p->breaks().add(a, addrBreakCallBack, uintptr_t(this), thread_));
    p->runHndlr().addWaitingHndlr(RW_ALL_RUN, this, nullptr);
    rc = pending();
    doCallBack = 1;
    return EVS_ACTIVE;
}

uint32_t ReturnFromFunctionHndlr::addrBreakCallBack(uint32_t addr, uintptr_t self, IProc*, IThread* t) {
    auto* h = reinterpret_cast<ReturnFromFunctionHndlr*>(self);
    DBK_LOG("ReturnFromFunctionHndlr::addrBreakCallBack @ 0x%x", addr);
    // The stack grows downward and a return pops its address, so once the function has returned
    // the pointer is above startEsp_. A recursive call returning to the same address is still at
    // or below it.
    if (stackPointerOf(t) <= h->startEsp_) return 0;   // a deeper activation passes
    for (size_t i = 0; i < h->retAddrs_.size(); ++i)
        if (h->retAddrs_[i] == addr && h->retBreakpoints_[i]) h->retBreakpoints_[i]->setReduceParm(h, RV_AT_BKPT);
    return 1;
}

// Each del repeats the arguments of its add. Emptying retAddrs_ makes a second cleanup remove no
// breakpoint twice.
void ReturnFromFunctionHndlr::cleanup() {
    DBK_LOG("ReturnFromFunctionHndlr::cleanup()");
    W32Proc* p = thread_->w32proc;
    for (uint32_t a : retAddrs_) p->breaks().del(a, addrBreakCallBack, uintptr_t(this), thread_);
    retAddrs_.clear();
    retBreakpoints_.clear();
    p->runHndlr().delWaitingHndlr(this);
}

void ReturnFromFunctionHndlr::finish() {
    cleanup();
    thread_->changeWhyStopped(DbkTStop_STEP_DONE);
    complete();
    proc->resumeFromEvent(CONT_NO_CONTINUE, thread_);
}

uint32_t ReturnFromFunctionHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("ReturnFromFunctionHndlr::advance(%s) %s", reduceValName(val), ev.thread() == thread_ ? "ourThread" : "otherThread");
    if (ev.thread() != thread_) return ADV_NOT_HANDLED;
    switch (val) {
        case RV_AT_BKPT: finish(); break;
        // Only the run notification is dropped; the breakpoints stay and the handler goes on
        // waiting for a hit.
        case RV_ALL_RUNNING: thread_->w32proc->runHndlr().delWaitingHndlr(this); break;
        // The thread is going away, so the request ends as cancelled, with no stop reason set and
        // no resume from here.
        case RV_THREAD_EXIT:
            cleanup();
            complete(kErrCancelled);
            break;
        default:
            DBK_LOG("ReturnFromFunctionHndlr: unexpected reduce transition: %s", reduceValName(val));
            DBK_ASSERT_TEXT("unexpected reduce transition");
            // An unforeseen stop of this thread also ends the step as done, so no breakpoints are
            // left behind.
            finish();
            break;
    }
    return ADV_HANDLED;
}

void ReturnFromFunctionHndlr::cancel() {
    DBK_LOG("ReturnFromFunctionHndlr::cancel() for hndlr 0x%x", unsigned(uintptr_t(this)));
    cleanup();
    complete(kErrCancelled);
}

}  // namespace dbk
