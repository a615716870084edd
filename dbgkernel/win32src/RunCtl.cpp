/*
 * Steers the threads of a native debuggee through event handlers that pass work to each other as
 * reduce events. A command enters itself as a waiter with the run handler, which lets the threads
 * go, after stepping one off an int3 where needed, and reduces a fitting event to the waiter; the
 * waiter's advance then completes the command and says whether the thread stays stopped. Break
 * callbacks lead back the same way, naming the handler and value a hit is reduced to. The handlers
 * share the break table and each thread's lastBkPt and stepOwner. The waiter list holds bare
 * pointers, so a command must leave it before it ends.
 */
#include "RunCtl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "AddrBreak.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "W32EvThread.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace dbk {

namespace {

// The texts stand in the order of RunWaitKind, so a new kind needs its text at the same index;
// values from 4 up give UNKNOWN instead of a read past the array.
const char* waitKindName(uint32_t k) {
    static const char* const names[] = {"ALL_RUN", "ANY_AT_SOURCE", "ONE_AT_SOURCE", "ANY_STOPPED"};
    return k < 4 ? names[k] : "UNKNOWN";
}

// Gives 0 when there are no registers, which compares as lower than any recorded start value.
uint32_t stackPointer(IThread* t) {
    DbkRegs* r = t->context()->registers();
    return r ? r->ESP : 0;
}

// Stops at the first match. A process without threads gives false, so a run command on it is
// refused.
bool anyThreadIn(IProc* p, uint32_t state) {
    CircList::Iter it(p->threads);
    while (ListLink* l = it.next())
        if (static_cast<IThread*>(l)->state == state) return true;
    return false;
}

// Where the assertion returns, the caller's code after its switch still runs, so a RunCmdHndlr
// leaves the waiter list and is marked completed even after a value it does not know.
void unexpected(const char* who, uint32_t val) {
    DBK_LOG("%s: unexpected reduce transition: %s", who, reduceValName(val));
    DBK_ASSERT_TEXT("unexpected reduce transition");
}

}  // namespace

// ---- default handler ------------------------------------------------------------

DefW32Hndlr::DefW32Hndlr(W32Proc* p) : EvHndlr(EVH_DEFAULT, p, false) { setEventMask(DbgEv_WIN32); }

// Only becomes active here and has no result of its own to wait for; its work comes with the
// events.
uint32_t DefW32Hndlr::start(DbkRc& rc) {
    rc = pending();
    return EVS_ACTIVE;
}

void DefW32Hndlr::cancel() { DBK_ASSERT_TEXT(" default handler should never be deleted"); }

uint32_t DefW32Hndlr::advance(DbgEvent& ev) {
    EntryTrace et;
    et.log("DefW32Hndlr::advance");
    return static_cast<W32Proc*>(proc)->defaultEvent(ev);
}

// ---- run handler -----------------------------------------------------------------

RunHndlr::RunHndlr(W32Proc* p) : EvHndlr(EVH_RUN, p, false), w32_(p) { setEventMask(DbgEv_REDUCE); }

// Nothing runs yet: the work begins with addWaitingHndlr or with a reduce event.
uint32_t RunHndlr::start(DbkRc& rc) {
    rc = pending();
    return EVS_ACTIVE;
}

void RunHndlr::cancel() { DBK_ASSERT_TEXT(" default handler should never be deleted"); }

void RunHndlr::print() {
    EvHndlr::print();
    for (const Waiter& w : waiters_)
        DBK_LOG("  %s hndlr 0x%x ifThread 0x%x", waitKindName(w.kind), unsigned(uintptr_t(w.hndlr)),
                w.thread ? w.thread->osThreadId() : 0u);
}

// Whether h is listed before or after the threads run depends on the kind. RW_ALL_RUN tries the
// run first and is listed only if a thread must step over an int3 before the rest may go; the
// other kinds are listed first. A result of ok therefore means that h is not in the list and will
// hear nothing more of this call.
DbkRc RunHndlr::addWaitingHndlr(uint32_t kind, EvHndlr* h, IThread* ifThread) {
    DBK_LOG("RunHndlr::addWaitingHndlr(%s) hndlr 0x%x ifThreadId 0x%x", waitKindName(kind),
            unsigned(uintptr_t(h)), ifThread ? ifThread->osThreadId() : 0u);
    // runThreads clears this when it resumes the process; stopThreads turns it into
    // stopProtectOn_.
    if (kind != RW_ALL_RUN) protectPending_ = 1;
    if (kind == RW_ANY_AT_SOURCE || kind == RW_ONE_AT_SOURCE) {
        // Waits until a thread reaches source, however the threads run.
        armSourceTraps();
        // Traps and waiter are both in place before the threads move. Otherwise a thread could
        // pass a function entry unseen, or hit a trap for which sourceTrapCallback finds no
        // waiter.
        waiters_.push_back({h, kind, ifThread});
        DbkRc rc = h->pending();
        // The result does not matter here: even with all threads running, source is still to be
        // reached, so the caller stays pending.
        runThreads();
        return rc;
    }
    // A 0 from runThreads means that one thread is stepping over its int3 alone; h is then listed
    // and told RV_ALL_RUNNING once that step is done and the rest runs.
    if (kind != RW_ANY_STOPPED && runThreads() == 1) return DbkRc::ok();
    waiters_.push_back({h, kind, ifThread});
    DbkRc rc = h->pending();
    // Asked for after h is listed, since advance lets the process go on when a break-in finds no
    // waiter.
    if (kind == RW_ANY_STOPPED) stopThreads();
    return rc;
}

// Removes every entry of h and does no harm when there is none, so commands may call it on any way
// out. Afterwards it takes back what only the departed waiter needed: the stop state, the source
// traps and an interest in a step under way.
void RunHndlr::delWaitingHndlr(EvHndlr* h) {
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (it->hndlr == h) {
            DBK_LOG("delWaitingHndlr deleting %s hndlr 0x%x ifThread 0x%x", waitKindName(it->kind),
                    unsigned(uintptr_t(h)), it->thread ? it->thread->osThreadId() : 0u);
            it = waiters_.erase(it);
        } else {
            ++it;
        }
    }
    // The waiters that remain decide, not the one removed: a second stop waiter keeps the state
    // on.
    bool anyStopWaiter = false;
    for (const Waiter& w : waiters_) anyStopWaiter |= w.kind == RW_ANY_STOPPED;
    if (!anyStopWaiter) stopProtectOn_ = 0;
    disarmSourceTrapsIfIdle();
    // stepOwner is null once a step has ended, and it may be a command that set the trace flag
    // itself, which the cast passes over. threadToStep_ is forgotten only when the break handler
    // confirms the removal.
    if (waiters_.empty() && threadToStep_ && threadToStep_->stepOwner) {
        // Nobody waits for the run any more: its step over the int3 ends
        // without waking the run handler, which then chooses afresh.
        if (auto* abh = dynamic_cast<AddrBreakHndlr*>(threadToStep_->stepOwner))
            if (abh->delStepOverHndlr(this)) threadToStep_ = nullptr;
    }
}

// Plants once for all source waiters: while traps_ holds anything, a further waiter shares it.
void RunHndlr::armSourceTraps() {
    if (!traps_.empty()) return;
    for (uint32_t a : w32_->sourceEntries()) {
        // A repeated address is skipped, so that each entry of traps_ stands for one add and later
        // gets one del.
        if (std::find(traps_.begin(), traps_.end(), a) != traps_.end()) continue;
        // No thread is named, so the trap is for whichever thread arrives; sourceTrapCallback
        // sorts out whether that one is wanted.
        AddrBreakHndlr* h = w32_->breaks().add(a, sourceTrapCallback, uintptr_t(this), nullptr);
        // An address whose break could not be set is taken back at once, so disarming finds only
        // breaks that were planted.
        if (h->isSet()) traps_.push_back(a);
        else w32_->breaks().del(a, sourceTrapCallback, uintptr_t(this), nullptr);
    }
    DBK_LOG("RunHndlr::armSourceTraps %d", int(traps_.size()));
}

// One remaining source waiter of either kind keeps all traps. The arguments of del repeat those of
// add, as they identify the registration.
void RunHndlr::disarmSourceTrapsIfIdle() {
    for (const Waiter& w : waiters_)
        if (w.kind == RW_ANY_AT_SOURCE || w.kind == RW_ONE_AT_SOURCE) return;
    for (uint32_t a : traps_) w32_->breaks().del(a, sourceTrapCallback, uintptr_t(this), nullptr);
    traps_.clear();
}

// Returns 1 if some waiter wants this arrival, else 0: thread B at a trap with only an
// RW_ONE_AT_SOURCE waiter for thread A gives 0. The hit is reduced to the run handler and not to
// the waiter, so that advance can serve all fitting waiters at once.
uint32_t RunHndlr::sourceTrapCallback(uint32_t addr, uintptr_t self, IProc*, IThread* thread) {
    auto* r = reinterpret_cast<RunHndlr*>(self);
    for (const Waiter& w : r->waiters_) {
        if (w.kind == RW_ANY_AT_SOURCE || (w.kind == RW_ONE_AT_SOURCE && w.thread == thread)) {
            if (AddrBreakHndlr* h = r->w32_->breaks().find(addr)) h->setReduceParm(r, RV_STMT_FOUND);
            return 1;
        }
    }
    return 0;
}

// Looks among the stopped threads for one that stands on an int3 it must get past. If there is
// one, it steps alone and the others stay stopped, since the resume is reached only when no such
// step is open.
uint32_t RunHndlr::runThreads() {
    EntryTrace et;
    et.log("RunHndlr::runThreads() threadToStep osId 0x%x", threadToStep_ ? threadToStep_->osThreadId() : 0u);
    bool someStopped = false;
    AddrBreakHndlr* toStepOver = nullptr;
    IDbk* s = proc->session;
    CircList::Iter it(proc->threads);
    while (ListLink* l = it.next()) {
        auto* t = static_cast<IThread*>(l);
        if (t->state != DbkTState_STOPPED) continue;
        someStopped = true;
        // One thread at a time: with two threads on int3s, the second is found when advance calls
        // again after the first one's RV_INSTR_STEP.
        if (threadToStep_) continue;
        const uint32_t at = t->context()->eip();
        DBK_LOG(" runThreads : tOSId 0x%x curAddr 0x%x lastBkPt 0x%x", t->osThreadId(), at, t->lastBkPt);
        AddrBreakHndlr* h = w32_->breaks().find(at);
        // The int3 must be stepped over if the thread has already reported it (lastBkPt is its
        // address), or if the break was created during the current event, so that the thread was
        // there before it. In other cases the thread has merely come to stand there and the break
        // is still to be hit.
        if (h && h->isSet() && (t->lastBkPt == at || h->creationEvent() == s->eventNumber)) {
            threadToStep_ = t;
            toStepOver = h;
        }
    }
    if (threadToStep_ && !toStepOver && !threadToStep_->stepOwner) {
        // Its step over the int3 ended without the run handler: choose again.
        threadToStep_ = nullptr;
        // Goes one level deep: with threadToStep_ null, the second call finds either a thread
        // together with its break or none, and this branch needs a thread without a break.
        return runThreads();
    }
    if (threadToStep_) {
        // An owner without a break found in this call means that the step was started earlier and
        // is still open; starting it again would step the thread twice.
        if (threadToStep_->stepOwner == this || (toStepOver == nullptr && threadToStep_->stepOwner)) {
            DBK_LOG("RunHndlr::runThreads() : waiting on stepThreadOverBreak for osTid 0x%x",
                    threadToStep_->osThreadId());
        } else if (toStepOver) {
            DBK_LOG("RunHndlr::runThreads() : stepThreadOverBreak for osTid 0x%x", threadToStep_->osThreadId());
            // Forgotten before the step, so that a thread looping back to this address is not
            // taken for one that has already reported the int3.
            threadToStep_->lastBkPt = 0;
            toStepOver->stepThreadOverBreak(threadToStep_, this);
        }
        return 0;
    }
    // Nothing is stopped, so the threads run already and there is no event to continue; that
    // counts as success.
    if (!someStopped) return 1;
    protectPending_ = 0;
    proc->resumeFromEvent(w32_->resumeCont());
    w32_->wakeEvThread();
    return 1;
}

// Only asks for the stop. It arrives later as an event, which advance turns into RV_ANY_STOPPED
// for the waiter.
uint32_t RunHndlr::stopThreads() {
    EntryTrace et;
    et.log("RunHndlr::stopThreads()");
    // The emulator cannot protect code pages from outside: the program is
    // interrupted instead, which it reports at the instruction it stands at,
    // also from a blocking system call.
    if (protectPending_ && !stopProtectOn_) {
        // Moves from pending to on once; delWaitingHndlr resets it when the last stop waiter has
        // gone.
        stopProtectOn_ = 1;
        protectPending_ = 0;
    }
    if (!w32_->breakIn()) DBK_LOG("RunHndlr::stopThreads() : break-in failed");
    return 1;
}

// Deals with thread creation and exit first, then boils the event down to one outcome and reduces
// it to each waiter whose kind fits. ADV_REDUCED passes the decision about the thread to those
// waiters; with ADV_HANDLED the event ends here.
uint32_t RunHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("RunHndlr::advance(%s)", reduceValName(val));
    IThread* t = ev.thread();
    if (val == RV_THREAD_EXIT) {
        // No arrival at source can match a waiter bound to a thread that has gone.
        std::erase_if(waiters_, [t](const Waiter& w) { return w.thread == t; });
        // Else the next runThreads would go on working with the dead thread.
        if (t == threadToStep_) threadToStep_ = nullptr;
        // A thread with DbkTStop_THREAD_EXIT among its stop reasons is held at its exit; otherwise
        // the process goes on at once.
        const bool stays = t && (t->whyStopped & DbkTStop_THREAD_EXIT);
        proc->resumeFromEvent(stays ? CONT_NO_CONTINUE : CONT_CONTINUE, stays ? t : nullptr);
        return ADV_HANDLED;
    }
    if (val == RV_THREAD_CREATE) {
        proc->resumeFromEvent(CONT_CONTINUE);
        return ADV_HANDLED;
    }
    uint32_t outcome = RV_NONE;
    bool anyStopWaiter = false;
    // Looked at before the value itself: while a stop is awaited, a trap or a finished step serves
    // as well as the break-in.
    for (const Waiter& w : waiters_) anyStopWaiter |= w.kind == RW_ANY_STOPPED;
    if (anyStopWaiter) {
        outcome = RV_ANY_STOPPED;
        faultAddr = 0;
    } else if (val == RV_PROTECT_FAULT) {
        // A break-in nobody waits for any more: the program goes on.
        faultAddr = 0;
        proc->resumeFromEvent(CONT_CONTINUE);
        return ADV_HANDLED;
    } else if (val == RV_STMT_FOUND) {
        outcome = RV_STMT_FOUND;
    } else if (val == RV_INSTR_STEP) {
        if (t != threadToStep_) DBK_ASSERT_TEXT("( currThread == threadToStep )");
        // Cleared first, so that runThreads can look for the next thread on an int3. Only when it
        // finds none do the threads run and the RW_ALL_RUN waiters hear of it.
        threadToStep_ = nullptr;
        if (runThreads() == 0) return ADV_HANDLED;
        outcome = RV_ALL_RUNNING;
    } else {
        return ADV_HANDLED;
    }
    // The first round offers the outcome itself. If nobody takes it, the threads are let run and
    // the second round offers that instead: RV_STMT_FOUND without a fitting waiter, then
    // runThreads giving 1, makes the outcome RV_ALL_RUNNING, which completes a waiting plain run
    // command.
    for (int round = 0; round < 2; ++round) {
        bool matched = false;
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            // RV_ANY_STOPPED fits only stop waiters, so run and source waiters stay listed across
            // a stop. RW_ONE_AT_SOURCE also requires that its own thread arrived.
            const bool match = it->kind == RW_ANY_STOPPED ||
                               ((it->kind == RW_ANY_AT_SOURCE) &&
                                (outcome == RV_STMT_FOUND || outcome == RV_PROTECT_ERR)) ||
                               (it->kind == RW_ONE_AT_SOURCE &&
                                ((outcome == RV_STMT_FOUND && it->thread == t) || outcome == RV_PROTECT_ERR)) ||
                               (it->kind == RW_ALL_RUN && outcome == RV_ALL_RUNNING);
            if (!match) {
                ++it;
                continue;
            }
            DBK_LOG("RunHhndlr::advance:  matched hndlr 0x%x for tId 0x%x", unsigned(uintptr_t(it->hndlr)),
                    t ? t->osThreadId() : 0u);
            ev.reduceTo(0, it->hndlr, outcome, proc, t);
            // A wait is good for one event; a handler that wants to go on waiting registers again.
            it = waiters_.erase(it);
            matched = true;
        }
        disarmSourceTrapsIfIdle();
        if (matched) return ADV_REDUCED;
        // With RV_ALL_RUNNING there is nothing further to offer. If a thread has to step first,
        // its RV_INSTR_STEP comes back here and the waiters are told then.
        if (outcome == RV_ALL_RUNNING || runThreads() != 1) return ADV_HANDLED;
        outcome = RV_ALL_RUNNING;
    }
    return ADV_HANDLED;
}

// ---- run command -----------------------------------------------------------------

RunCmdHndlr::RunCmdHndlr(W32Proc* p, bool toSource) : EvHndlr(EVH_RUN_CMD, p, true), w32_(p), toSource_(toSource) {
    setEventMask(DbgEv_REDUCE);
}

// Allows one run command per process and needs a stopped thread. A plain run often completes right
// here, as addWaitingHndlr gives ok when all threads could go.
uint32_t RunCmdHndlr::start(DbkRc& rc) {
    if (EvHndlr* other = proc->evHndlrs.findOp(EVH_RUN_CMD); other && other != this) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    if (!anyThreadIn(proc, DbkTState_STOPPED)) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    rc = w32_->runHndlr().addWaitingHndlr(toSource_ ? RW_ANY_AT_SOURCE : RW_ALL_RUN, this, nullptr);
    if (rc.isPending()) {
        // Only a result that comes later needs the callback; one known now goes back in rc.
        doCallBack = 1;
        return EVS_ACTIVE;
    }
    return EVS_COMPLETED;
}

// Ends the command whatever the value. At source the arriving thread is held and marked as having
// done its step; with RV_ALL_RUNNING the threads are left alone.
uint32_t RunCmdHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("RunCmdHndlr::advance(%s)", reduceValName(val));
    IThread* t = ev.thread();
    switch (val) {
        case RV_STMT_FOUND:
        case RV_PROTECT_ERR:
            complete(val == RV_PROTECT_ERR ? 16 : 0);
            if (t) {
                t->changeWhyStopped(DbkTStop_STEP_DONE);
                proc->resumeFromEvent(CONT_NO_CONTINUE, t);
            }
            break;
        case RV_ALL_RUNNING: complete(); break;
        case RV_THREAD_EXIT: complete(kErrCancelled); break;
        default: unexpected("RunCmdHndlr", val); break;
    }
    // The run handler drops the entry itself when it reduces an event; this covers values that
    // came another way, such as RV_THREAD_EXIT.
    w32_->runHndlr().delWaitingHndlr(this);
    state = EVS_COMPLETED;
    return ADV_HANDLED;
}

void RunCmdHndlr::cancel() {
    DBK_LOG("RunCmdHndlr::cancel()");
    complete(kErrCancelled);
    w32_->runHndlr().delWaitingHndlr(this);
}

// ---- instruction step into --------------------------------------------------------

InstrStepIntoHndlr::InstrStepIntoHndlr(W32Thread* t)
    : EvHndlr(EVH_INSTR_STEP_INTO_CMD, t->w32proc, true), thread_(t) {
    setEventMask(DbgEv_REDUCE);
}

IThread* InstrStepIntoHndlr::thread() { return thread_; }

// Runs one instruction in one of two ways: on a set int3 the break handler steps the thread over
// it, elsewhere the trace flag makes the processor trap after the next instruction. Both report
// RV_INSTR_STEP to advance.
uint32_t InstrStepIntoHndlr::start(DbkRc& rc) {
    if (thread_->state != DbkTState_STOPPED) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    W32Proc* p = thread_->w32proc;
    rc = pending();
    const uint32_t at = thread_->context()->eip();
    if (AddrBreakHndlr* h = p->breaks().find(at); h && h->isSet()) {
        thread_->lastBkPt = 0;
        h->stepThreadOverBreak(thread_, this);
        // This way does not pass through runThreads, which would otherwise wake the event thread.
        p->wakeEvThread();
    } else {
        thread_->context()->setTraceFlag(true);
        // On failure neither stepOwner nor a waiter has been entered yet, so there is nothing to
        // take back.
        if (!thread_->context()->set()) {
            rc = DbkRc::error(DBKERR_OS_CALL);
            return EVS_COMPLETED;
        }
        // Entered before the run, since the trap may come as soon as the thread moves and must
        // find its owner.
        thread_->stepOwner = this;
        p->runHndlr().addWaitingHndlr(RW_ALL_RUN, this, nullptr);
    }
    doCallBack = 1;
    return EVS_ACTIVE;
}

uint32_t InstrStepIntoHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("InstrStepIntoHndlr::advance(%s)", reduceValName(val));
    switch (val) {
        case RV_INSTR_STEP:
            thread_->changeWhyStopped(DbkTStop_STEP_DONE);
            // Left on, the flag would make the thread trap again after one more instruction.
            thread_->context()->setTraceFlag(false);
            if (thread_->stepOwner == this) thread_->stepOwner = nullptr;
            complete();
            proc->resumeFromEvent(CONT_NO_CONTINUE, thread_);
            break;
        case RV_ALL_RUNNING: break;
        case RV_THREAD_EXIT:
            if (thread_->stepOwner == this) thread_->stepOwner = nullptr;
            complete(kErrCancelled);
            break;
        default: unexpected("InstrStepIntoHndlr", val); break;
    }
    thread_->w32proc->runHndlr().delWaitingHndlr(this);
    return ADV_HANDLED;
}

// ---- instruction step over ---------------------------------------------------------

InstrStepOverHndlr::InstrStepOverHndlr(W32Thread* t)
    : EvHndlr(EVH_INSTR_STEP_OVER_CMD, t->w32proc, true), thread_(t) {
    setEventMask(DbgEv_REDUCE);
}

IThread* InstrStepOverHndlr::thread() { return thread_; }

// Bit 0 of the flags marks a call, whose return address is addr + len: a 5-byte call at 0x401000
// gives 0x401005. A repeated string instruction is passed the same way, so that its repetitions
// are not stepped singly. The 0 for anything else, also for bytes that do not decode, sends the
// caller to the trace flag.
uint32_t InstrStepOverHndlr::runToAddr(uint32_t addr) {
    W32Proc* p = thread_->w32proc;
    uint32_t len = 0, flags = 0;
    char text[128];
    DbkRc drc;
    p->disasmAt(addr, DbkAddr::FLAT32, &len, &flags, text, sizeof text, 0, &drc);
    if (!drc.isOk()) return 0;
    if (flags & 1) {
        startEsp_ = stackPointer(thread_);
        return addr + len;
    }
    char prefix[101] = {};
    // Still holds the instruction disasmAt has just decoded, so nothing else may be decoded in
    // between.
    InstrDesc& d = p->disasm->decoder();
    d.prefixText(prefix, sizeof prefix);
    const std::string pre = prefix;
    DBK_LOG(" InstrStepOver: prefix is %s nextAddr 0x%x", prefix, addr + len);
    // The mask keeps out jumps, calls and returns: after a return with a rep prefix the thread
    // would not arrive at the next address.
    if ((d.xferClass() & 0x7C) == 0 && (pre == "repnz" || pre == "repz" || pre == "rep")) {
        startEsp_ = stackPointer(thread_);
        return addr + len;
    }
    return 0;
}

// Bound to thread_, so other threads in the same code do not end the step. A failed break is
// unregistered again, so a non-null stepOverBreakpoint_ means that unplant has something to
// remove.
bool InstrStepOverHndlr::plant() {
    W32Proc* p = thread_->w32proc;
    stepOverBreakpoint_ = p->breaks().add(stepOverAddr_, stepOverCallback, uintptr_t(this), thread_);
    if (stepOverBreakpoint_->isSet()) return true;
    p->breaks().del(stepOverAddr_, stepOverCallback, uintptr_t(this), thread_);
    stepOverBreakpoint_ = nullptr;
    return false;
}

void InstrStepOverHndlr::unplant() {
    if (!stepOverBreakpoint_) return;
    thread_->w32proc->breaks().del(stepOverAddr_, stepOverCallback, uintptr_t(this), thread_);
    stepOverBreakpoint_ = nullptr;
}

// On a set int3 the choice between break and trace flag is put off: the original instruction is
// stepped first, and advance then finds out whether it was a call.
uint32_t InstrStepOverHndlr::start(DbkRc& rc) {
    if (thread_->state != DbkTState_STOPPED) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    W32Proc* p = thread_->w32proc;
    const uint32_t at = thread_->context()->eip();
    rc = pending();
    if (AddrBreakHndlr* h = p->breaks().find(at); h && h->isSet()) {
        // Tells advance that the instruction under this break has still to be examined.
        startBreakpoint_ = h;
        thread_->lastBkPt = 0;
        h->stepThreadOverBreak(thread_, this);
        p->wakeEvThread();
    } else {
        stepOverAddr_ = runToAddr(at);
        if (!stepOverAddr_) {
            thread_->context()->setTraceFlag(true);
            if (!thread_->context()->set()) {
                rc = DbkRc::error(DBKERR_OS_CALL);
                return EVS_COMPLETED;
            }
            thread_->stepOwner = this;
        } else if (!plant()) {
            rc = DbkRc::error(DBKERR_OS_CALL);
            return EVS_COMPLETED;
        }
        // Comes last, with break or trace flag in place, because the threads may run at once.
        p->runHndlr().addWaitingHndlr(RW_ALL_RUN, this, nullptr);
    }
    doCallBack = 1;
    return EVS_ACTIVE;
}

uint32_t InstrStepOverHndlr::stepOverCallback(uint32_t, uintptr_t self, IProc*, IThread*) {
    auto* h = reinterpret_cast<InstrStepOverHndlr*>(self);
    if (h->stepOverBreakpoint_) h->stepOverBreakpoint_->setReduceParm(h, RV_AT_BKPT);
    return 1;
}

void InstrStepOverHndlr::finish() {
    thread_->changeWhyStopped(DbkTStop_STEP_DONE);
    thread_->context()->setTraceFlag(false);
    if (thread_->stepOwner == this) thread_->stepOwner = nullptr;
    complete();
    proc->resumeFromEvent(CONT_NO_CONTINUE, thread_);
}

uint32_t InstrStepOverHndlr::advance(DbgEvent& ev) {
    if (ev.thread() != thread_) return ADV_NOT_HANDLED;
    const uint32_t val = ev.firstVal();
    DBK_LOG("InstrStepOverHndlr::advance(%s)", reduceValName(val));
    W32Proc* p = thread_->w32proc;
    RunHndlr& run = p->runHndlr();
    // An event of this thread ends the current wait; the branches that go on register anew.
    run.delWaitingHndlr(this);
    switch (val) {
        case RV_INSTR_STEP:
            if (startBreakpoint_) {
                // The instruction under the int3 was a call: run it to its return.
                AddrBreakHndlr* b = startBreakpoint_;
                startBreakpoint_ = nullptr;
                // The int3 is lifted while the bytes are read, so that the original instruction is
                // decoded, and put back only if it was set before.
                const bool wasSet = b->isSet();
                if (wasSet) b->toggleSet(false);
                const uint32_t at = b->addr();
                uint32_t len = 0, flags = 0;
                char text[128];
                DbkRc drc;
                p->disasmAt(at, DbkAddr::FLAT32, &len, &flags, text, sizeof text, 0, &drc);
                if (wasSet) b->toggleSet(true);
                if (drc.isOk() && (flags & 1)) {
                    stepOverAddr_ = at + len;
                    // The thread now stands at the call's target. With ESP 0x12FF7C here,
                    // startEsp_ becomes 0x12FF80, the value after the return.
                    DbkRegs* r = thread_->context()->registers();
                    // The call pushed its return address.
                    startEsp_ = r ? r->ESP + 4 : 0;
                }
                // For anything but a call stepOverAddr_ is still 0; the one step was the whole
                // command then.
                if (stepOverAddr_ && plant()) {
                    run.addWaitingHndlr(RW_ALL_RUN, this, nullptr);
                    break;
                }
            }
            finish();
            break;
        case RV_AT_BKPT:
            // With startEsp_ 0x12FF80, a recursive activation returning here at 0x12FF00 passes,
            // while the stepped call itself comes back at 0x12FF80 or, if it pops its arguments,
            // higher.
            if (stackPointer(thread_) < startEsp_) {
                // A deeper activation reached the return address first.
                if (!stepOverBreakpoint_) DBK_ASSERT_TEXT("stepOverABH != NULL");
                else stepOverBreakpoint_->stepThreadOverBreak(thread_, nullptr);
                run.addWaitingHndlr(RW_ALL_RUN, this, nullptr);
                break;
            }
            unplant();
            finish();
            break;
        case RV_ALL_RUNNING: break;
        case RV_THREAD_EXIT:
            unplant();
            complete(kErrCancelled);
            break;
        default: unexpected("InstrStepOverHndlr", val); break;
    }
    return ADV_HANDLED;
}

void InstrStepOverHndlr::cancel() {
    DBK_LOG("InstrStepOverHndlr::cancel() for hndlr 0x%x", unsigned(uintptr_t(this)));
    // Goes first: the break's callback holds a pointer to this handler.
    unplant();
    thread_->w32proc->runHndlr().delWaitingHndlr(this);
    complete(kErrCancelled);
}

// ---- stop ---------------------------------------------------------------------------

StopHndlr::StopHndlr(W32Proc* p) : EvHndlr(EVH_STOP, p, true), w32_(p) { setEventMask(DbgEv_REDUCE); }

uint32_t StopHndlr::start(DbkRc& rc) {
    if (!proc->isNative()) {
        rc = DbkRc::error(DBKERR_OS_CALL);
        return EVS_COMPLETED;
    }
    // A second stop, or a process that stands already, has nothing to stop.
    if (proc->evHndlrs.hasOp(EVH_STOP) || !proc->alive || !anyThreadIn(proc, DbkTState_RUNNABLE)) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    rc = w32_->runHndlr().addWaitingHndlr(RW_ANY_STOPPED, this, nullptr);
    // A stop refused above has no entry, and cancel must be able to tell.
    waitRegistered_ = true;
    if (rc.isPending()) {
        doCallBack = 1;
        return EVS_ACTIVE;
    }
    return EVS_COMPLETED;
}

uint32_t StopHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("StopHndlr::advance(%s)", reduceValName(val));
    if (val != RV_ANY_STOPPED) unexpected("StopHndlr", val);
    if (waitRegistered_) w32_->runHndlr().delWaitingHndlr(this);
    waitRegistered_ = false;
    complete();
    if (IThread* t = ev.thread()) {
        t->changeWhyStopped(DbkTStop_STEP_DONE);
        proc->resumeFromEvent(CONT_NO_CONTINUE, t);
    }
    return ADV_HANDLED;
}

// Gives up only the wait. A break-in that still arrives finds no waiter, and the run handler lets
// the program go on.
void StopHndlr::cancel() {
    if (waitRegistered_) w32_->runHndlr().delWaitingHndlr(this);
    waitRegistered_ = false;
}

// ---- terminate and restart ------------------------------------------------------------

TerminateHndlr::TerminateHndlr(W32Proc* p, bool restart)
    : EvHndlr(EVH_TERMINATE, p, true), w32_(p), restart_(restart) {
    // The end of the process is awaited as a raw debug event, not as a reduced one.
    setEventMask(DbgEv_WIN32);
}

uint32_t TerminateHndlr::start(DbkRc& rc) {
    if (!proc->isNative()) {
        rc = DbkRc::error(DBKERR_OS_CALL);
        return EVS_COMPLETED;
    }
    // Checked before the kill, so that a process that could not be started again is left running.
    if (restart_ && w32_->path.empty()) {
        rc = DbkRc::error(DBKERR_TERMINATE);
        return EVS_COMPLETED;
    }
    if (EvHndlr* other = proc->evHndlrs.findOp(EVH_TERMINATE); other && other != this) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    if (!proc->alive) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    // Success only means that the end is under way; the command stays active until the exit event
    // reaches advance.
    if (!w32_->killDebuggee(99)) {
        IDbk* s = proc->session;
        s->lastErr.clear();
        s->lastErr.kind = DbkRc::ERROR;
        s->lastErr.errCode = DBKERR_TERMINATE;
        s->lastErr.infoTy = ERRINFO_OS_ERR;
        s->lastErr.details[0] = 1;
        DBK_LOG("TerminateHndlr TerminateProcess -> %d", 0);
        rc = DbkRc::error(DBKERR_TERMINATE, true);
        return EVS_COMPLETED;
    }
    DBK_LOG("TerminateProcess OK handle 0x%x", 0u);
    rc = pending();
    doCallBack = 1;
    return EVS_ACTIVE;
}

// A plain terminate completes at the exit event. A restart posts an advance message there and
// starts the program when that comes in, once the exit event has been dealt with.
uint32_t TerminateHndlr::advance(DbgEvent& ev) {
    if (ev.kind == DbgEv_WIN32 && ev.win32Code == w32::EXIT_PROCESS_DEBUG_EVENT && ev.proc() == proc) {
        if (!restart_) {
            complete();
        } else {
            // Belongs to the receiver once posted; deleted here only if the post fails.
            auto* adv = new DbgEvent;
            adv->session = proc->session;
            adv->setAdvance(this, 0, proc, nullptr);
            proc->keepAfterExit = 1;
            if (!proc->session->postMessage(DBK_EV_ADVANCE, reinterpret_cast<uintptr_t>(adv),
                                            reinterpret_cast<uintptr_t>(proc->evThread))) {
                DBK_ASSERT_TEXT("TerminateHndlr::advance() PostMessage failed");
                delete adv;
                proc->keepAfterExit = 0;
                complete(DBKERR_OS_PROCESS);
            } else {
                setEventMask(DbgEv_ADVANCE);
            }
        }
        DBK_LOG("TerminateHndlr::advance() completed");
        // Passed on, so that the default handler still sees the exit.
        return ADV_NOT_HANDLED;
    }
    if (ev.kind == DbgEv_ADVANCE) {
        proc->keepAfterExit = 0;
        const uint32_t err = w32_->startAgain();
        complete(err ? int(DBKERR_OS_PROCESS) : 0);
        if (err) {
            completion.infoTy = ERRINFO_OS_ERR;
            completion.details[0] = err;
        }
        return ADV_HANDLED;
    }
    return ADV_NOT_HANDLED;
}

}  // namespace dbk
