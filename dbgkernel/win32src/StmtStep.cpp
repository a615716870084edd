/*
 * Steps a thread from one source statement to the next. start notes the place and picks a way on:
 * run to a break behind a call or at the end of a straight piece of code, or step one instruction.
 * advance compares each stop with the starting place and finishes or picks again through plant,
 * deriveFrom and noSource. callRetAddr_ is the address to run to, retBreakpoint_ the break planted
 * there, and blockEnd_ tells a block's end from a return address. Before the step ends, its break
 * and its entry with the run handler must be taken back.
 */
#include "StmtStep.h"

#include "AddrBreak.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "NativeEvaluator.h"
#include "RunCtl.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace dbk {

namespace {
// Transfer classes of the decoder.
constexpr uint8_t kXfJump = 0x04, kXfCond = 0x08, kXfCall = 0x10, kXfRet = 0x20;
constexpr uint8_t kXfTransfer = kXfJump | kXfCond | kXfCall | kXfRet;

const char* xfrKindName(uint8_t x) {
    if (x & kXfCall) return "XK_Call";
    if (x & kXfRet) return "XK_Rtrn";
    if (x & kXfCond) return "XK_QJmp";
    if (x & kXfJump) return "XK_Jump";
    return "XK_Data";
}
}  // namespace

StmtStepHndlr::StmtStepHndlr(W32Thread* t, bool stepInto, bool runTo1stSource)
    : EvHndlr(EVH_STMT_STEP_CMD, t->w32proc, true), thread_(t), runTo1stSource_(runTo1stSource), stepInto_(stepInto) {
    setEventMask(DbgEv_REDUCE);
}

// Lets go of a cross-process step, kept as an item of the session's step map. The creator only
// takes its pointer out and leaves the item; the ending side cancels a creator that is still there
// and deletes the item.
StmtStepHndlr::~StmtStepHndlr() {
    auto* p = static_cast<W32Proc*>(proc);
    if (!p || !p->session) return;
    DBK_LOG("StmtStepHndlr::~StmtStepHndlr() ignoringGFile %d", int(p->generatedFileSkips));
    if (!hasCrossItem_) return;
    CrossProcStepMap& map = p->session->stepMap;
    CrossProcStepMap::Item* item = map.find(crossTrans_);
    if (!item) return;
    if (crossCreator_) {
        if (item->handler == this) item->handler = nullptr;
        return;
    }
    if (item->endHandler != this) return;
    item->endHandler = nullptr;
    if (auto* creator = static_cast<StmtStepHndlr*>(item->handler)) {
        // Both links are cut before the cancel, so that the creator will not look for the item
        // deleted below.
        item->handler = nullptr;
        creator->hasCrossItem_ = false;
        creator->crossCancel();
    }
    if (p->generatedFileSkips > 0) --p->generatedFileSkips;
    map.delItem(crossTrans_);
}

// A step whose thread is running only gets a mark, which advance acts on at the thread's next
// event.
void StmtStepHndlr::crossCancel() {
    if (state == EVS_COMPLETED) return;
    if (thread_->state == DbkTState_STOPPED) cancel();
    else cancelPending_ = true;
}

IThread* StmtStepHndlr::thread() { return thread_; }

void StmtStepHndlr::print() {
    EvHndlr::print();
    DBK_LOG("tOsId 0x%x callRetAddr 0x%x startAddr 0x%x", thread_->osThreadId(), callRetAddr_, startAddr_);
}

// Without a native evaluator for the address the Place stays as constructed. A position counts as
// source only with a line from 1 up and a nonzero file.
StmtStepHndlr::Place StmtStepHndlr::placeOf(uint32_t addr) {
    Place p;
    auto* ne = dynamic_cast<NativeEvaluator*>(thread_->w32proc->evaluatorAtAddr(addr));
    if (!ne) return p;
    p.pos = ne->findSourceLine(addr, &p.lineStart, nullptr);
    p.atSource = p.pos.l >= 1 && p.pos.f != 0;
    return p;
}

// The same statement: the position where the step began, or the middle of
// a line (an instruction that is not its line's first belongs to the
// statement being stepped, as after a return into it).
bool StmtStepHndlr::samePlace(uint32_t addr, const Place& p) const {
    if (p.pos.f == startPos_.f && p.pos.l == startPos_.l && p.pos.s == startPos_.s) return true;
    // A line that begins at 0x401010 and is entered at 0x401016 counts as the same place,
    // whichever line it is; entered at 0x401010 it is a new one, unless it is the starting
    // position.
    return p.atSource && addr != p.lineStart;
}

bool StmtStepHndlr::decode(uint32_t addr, uint32_t& len, uint8_t& xfer) {
    W32Proc* p = thread_->w32proc;
    uint32_t flags = 0;
    char text[256];
    DbkRc rc;
    len = 0;
    p->disasmAt(addr, DbkAddr::FLAT32, &len, &flags, text, sizeof text, 0, &rc);
    // Length 0 counts as a failure, so that a caller adding len to its address moves forward.
    if (!rc.isOk() || len == 0) return false;
    xfer = p->disasm->decoder().xferClass();
    return true;
}

uint32_t StmtStepHndlr::esp() {
    DbkRegs* r = thread_->context()->registers();
    return r ? r->ESP : 0;
}

// Returns how many instructions were decoded, the one at end included. end is the first transfer,
// the first instruction outside the statement, or the address behind a call if traceCalls is set.
// Two 2-byte moves at 0x1000 and a jump at 0x1004 give 3 with end 0x1004.
int StmtStepHndlr::findBasicBlock(uint32_t addr, bool traceCalls, uint32_t& end) {
    end = addr;
    int count = 0;
    for (uint32_t cur = addr; count < 4096;) {
        uint32_t len = 0;
        uint8_t xfer = 0;
        if (!decode(cur, len, xfer)) return count;
        ++count;
        const uint32_t next = cur + len;
        DBK_LOG("findBasicBlock XfrKind %s nextAddr 0x%x", xfrKindName(xfer), next);
        const bool isCall = (xfer & kXfCall) != 0;
        if ((xfer & kXfTransfer) && !(traceCalls && isCall)) return count;
        // end is still the address of the current instruction and moves past it only once that is
        // known to belong to the statement.
        const Place at = placeOf(end);
        if (!at.atSource || !samePlace(end, at)) return count;
        end = next;
        if (isCall) return count;
        cur = next;
    }
    return count;
}

uint32_t StmtStepHndlr::stepBreakCallback(uint32_t, uintptr_t self, IProc*, IThread*) {
    auto* h = reinterpret_cast<StmtStepHndlr*>(self);
    if (h->retBreakpoint_) h->retBreakpoint_->setReduceParm(h, RV_AT_BKPT);
    return 1;
}

// Holds one break at a time, so retBreakpoint_ and retAddr_ belong together. After a failure both
// are empty, as the earlier break is already gone.
bool StmtStepHndlr::plantRet(uint32_t addr) {
    removeRet();
    W32Proc* p = thread_->w32proc;
    AddrBreakHndlr* h = p->breaks().add(addr, stepBreakCallback, uintptr_t(this), thread_);
    if (!h->isSet()) {
        p->breaks().del(addr, stepBreakCallback, uintptr_t(this), thread_);
        return false;
    }
    retBreakpoint_ = h;
    retAddr_ = addr;
    return true;
}

void StmtStepHndlr::removeRet() {
    if (!retBreakpoint_) return;
    // The step may still be registered for a step over this very break, whose end would then be
    // reported to it.
    retBreakpoint_->delStepOverHndlr(this);
    thread_->w32proc->breaks().del(retAddr_, stepBreakCallback, uintptr_t(this), thread_);
    retBreakpoint_ = nullptr;
    retAddr_ = 0;
}

// The wait serves only to set the threads going; advance passes over the RV_ALL_RUNNING it may
// bring.
void StmtStepHndlr::runAll() { thread_->w32proc->runHndlr().addWaitingHndlr(RW_ALL_RUN, this, nullptr); }

void StmtStepHndlr::waitForSource() {
    thread_->w32proc->runHndlr().addWaitingHndlr(RW_ONE_AT_SOURCE, this, thread_);
}

void StmtStepHndlr::singleStep() {
    W32Proc* p = thread_->w32proc;
    const uint32_t at = thread_->context()->eip();
    if (AddrBreakHndlr* h = p->breaks().find(at); h && h->isSet()) {
        // Standing on an int3: its handler runs the original instruction.
        thread_->lastBkPt = 0;
        h->stepThreadOverBreak(thread_, this);
        return;
    }
    thread_->context()->setTraceFlag(true);
    thread_->context()->set();
    // Entered before runAll, which may let the thread go at once.
    thread_->stepOwner = this;
    runAll();
}

// With err 0 the thread is marked as having done its step. stop holds it where it is; an exiting
// thread is not held.
void StmtStepHndlr::finish(uint32_t err, bool stop) {
    removeRet();
    thread_->w32proc->runHndlr().delWaitingHndlr(this);
    if (thread_->stepOwner == this) thread_->stepOwner = nullptr;
    if (!err) thread_->changeWhyStopped(DbkTStop_STEP_DONE);
    complete(err);
    if (stop) proc->resumeFromEvent(CONT_NO_CONTINUE, thread_);
}

// Refuses a thread that is not stopped or has another unfinished statement step, and any step
// while the evaluator's host is busy.
uint32_t StmtStepHndlr::start(DbkRc& rc) {
    W32Proc* p = thread_->w32proc;
    bool refused = thread_->state != DbkTState_STOPPED;
    for (EvHndlr* h : proc->evHndlrs.snapshot())
        if (h != this && h->op == EVH_STMT_STEP_CMD && h->state != EVS_COMPLETED && h->thread() == thread_)
            refused = true;
    if (NativeEvaluator* ne = p->nativeEvaluator(); ne && ne->host().busy()) refused = true;
    if (refused) {
        rc = DbkRc::error(DBKERR_RUN_CMD);
        return EVS_COMPLETED;
    }
    startAddr_ = thread_->context()->eip();
    const Place here = placeOf(startAddr_);
    startPos_ = here.pos;
    haveSourceAtStart_ = here.atSource;
    uint32_t len = 0;
    uint8_t xfer = 0;
    // Kept for a step into as well, since code without source is later left at this return
    // address. callEsp_ is the stack pointer before the call pushes anything.
    if (decode(startAddr_, len, xfer) && (xfer & kXfCall)) {
        callRetAddr_ = startAddr_ + len;
        callEsp_ = esp();
    }
    DBK_LOG("StmtStepHndlr::start whySusp 0x%x", thread_->whySuspend);
    rc = pending();
    doCallBack = 1;
    if (AddrBreakHndlr* h = p->breaks().find(startAddr_); h && h->isSet()) {
        // The rest happens at INSTR_STEP, once the instruction under the int3 ran.
        thread_->lastBkPt = 0;
        h->stepThreadOverBreak(thread_, this);
    } else if (haveSourceAtStart_) {
        uint32_t end = 0;
        // A count below 3 means at most one instruction before the end, where a break would gain
        // nothing over a single step.
        int n = 0;
        if (callRetAddr_ && !stepInto_) {
            if (!plantRet(callRetAddr_)) singleStep();
            else runAll();
        } else if ((n = findBasicBlock(startAddr_, false, end)) < 3 || !plantRet(end)) {
            singleStep();
        } else {
            // The block's end takes the place of a return address, and blockEnd_ lets plant tell
            // the two apart.
            callRetAddr_ = end;
            blockEnd_ = true;
            runAll();
        }
    } else if (runTo1stSource_) {
        // Whichever comes first ends the wait: the return from the call or an entry that has
        // source.
        if (callRetAddr_) plantRet(callRetAddr_);
        waitForSource();
    } else {
        runAll();
    }
    p->wakeEvThread();
    return EVS_ACTIVE;
}

// Lets the thread run instead of stepping it through code without lines. A return address that
// cannot take a break is forgotten, so that later stops do not count on it.
uint32_t StmtStepHndlr::noSource(uint32_t) {
    DBK_LOG("WARN:: stepIntoHndlr::advance stepped to no source");
    // Code without source is left at the return address of the call that
    // led into it, when there is one.
    if (callRetAddr_ && !plantRet(callRetAddr_)) callRetAddr_ = 0;
    if (runTo1stSource_) waitForSource();
    else runAll();
    return ADV_HANDLED;
}

// Chooses the next move when no target is known: over a call unless stepping into, out of code
// without source, to the end of a block with at least two instructions before it, and otherwise a
// single step.
uint32_t StmtStepHndlr::deriveFrom(uint32_t cur, const Place& here) {
    uint32_t len = 0;
    uint8_t xfer = 0;
    const bool known = decode(cur, len, xfer);
    const bool isCall = known && (xfer & kXfCall);
    if (isCall && !stepInto_) {
        callRetAddr_ = cur + len;
        // Set only when empty, so that the depth noted for the first call stands until its return
        // is reached.
        if (!callEsp_) callEsp_ = esp();
        // callRetAddr_ is set now and this is no step into, so plant does not come back here.
        return plant(cur, here);
    }
    if (!here.atSource) return noSource(cur);
    uint32_t end = 0;
    const int n = findBasicBlock(cur, !stepInto_ && callEsp_, end);
    if (n >= 3 && plantRet(end)) {
        callRetAddr_ = end;
        blockEnd_ = true;
        runAll();
        return ADV_HANDLED;
    }
    if (isCall) {
        callRetAddr_ = cur + len;
        if (!callEsp_) callEsp_ = esp();
    }
    singleStep();
    return ADV_HANDLED;
}

uint32_t StmtStepHndlr::plant(uint32_t cur, const Place& here) {
    if (!callRetAddr_) return deriveFrom(cur, here);
    // In a different file samePlace holds only by its rule for the middle of a line. The old
    // return address is given up and the step goes on from where it is.
    if (!blockEnd_ && here.atSource && samePlace(cur, here) && stepInto_ && here.pos.f != startPos_.f) {
        callRetAddr_ = 0;
        return deriveFrom(cur, here);
    }
    if (!plantRet(callRetAddr_)) {
        // A target without a break is of no use; the next stop derives a new one.
        callRetAddr_ = 0;
        singleStep();
        return ADV_HANDLED;
    }
    if (!blockEnd_ && stepInto_ && runTo1stSource_) waitForSource();
    else runAll();
    return ADV_HANDLED;
}

uint32_t StmtStepHndlr::advance(DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    DBK_LOG("StmtStepHndlr(tOsId 0x%x)::advance(%s)", thread_->osThreadId(), reduceValName(val));
    // These two values concern the process as a whole and are taken whichever thread they carry.
    if (ev.thread() != thread_ && val != RV_PROTECT_ERR && val != RV_ALL_RUNNING) return ADV_NOT_HANDLED;
    if (val == RV_ALL_RUNNING) return ADV_HANDLED;
    if (cancelPending_) {
        // The other side of its cross-process step took over: this step ends
        // and its thread goes on.
        cancel();
        proc->resumeFromEvent(CONT_CONTINUE, thread_);
        return ADV_HANDLED;
    }
    W32Proc* p = thread_->w32proc;
    // The wait ends with this event; the ways that go on register again.
    p->runHndlr().delWaitingHndlr(this);
    const uint32_t cur = thread_->context()->eip();
    Place here = placeOf(cur);
    if (here.atSource) {
        // Lines of generated source files (the IDL compiler's) are never a
        // step target.
        CodePos exported = here.pos;
        // Only the copy is converted, so here.pos still compares with startPos_ in samePlace.
        if (auto* ne = dynamic_cast<NativeEvaluator*>(p->evaluatorAtAddr(cur))) p->codePosMap.exportCodePos(ne, &exported);
        if (p->session->stepMap.isAGeneratedSourceFile(exported, p)) {
            here.atSource = false;
            ++p->generatedFileSkips;
        }
    }
    const bool same = samePlace(cur, here);
    uint32_t len = 0;
    uint8_t xfer = 0;
    const bool isCall = decode(cur, len, xfer) && (xfer & kXfCall);
    const uint32_t newCallRet = isCall ? cur + len : 0;
    const uint32_t newCallEsp = isCall ? esp() : 0;
    DBK_LOG("advance(%s) currAddr 0x%x(ret 0x%x) hvSsrc %d (%d %d %d) smPlc %d stpOvABH 0x%x callRetAddr 0x%x",
            "REDUCE", cur, newCallRet, int(here.atSource), int(here.pos.f), int(here.pos.l), int(here.pos.s),
            int(same), unsigned(uintptr_t(retBreakpoint_)), callRetAddr_);
    switch (val) {
        case RV_STMT_FOUND: finish(0, true); return ADV_HANDLED;
        case RV_INSTR_STEP: {
            thread_->context()->setTraceFlag(false);
            thread_->context()->set();
            if (thread_->stepOwner == this) thread_->stepOwner = nullptr;
            // In a step over with a return address set, a new statement may lie inside the called
            // function, so the thread must first run back.
            if (here.atSource && !same && (stepInto_ || !callRetAddr_)) {
                finish(0, true);
                return ADV_HANDLED;
            }
            if (here.atSource && same && cur == startAddr_) {
                // A statement that jumps back to its own start ends there.
                finish(0, true);
                return ADV_HANDLED;
            }
            if (!callRetAddr_) {
                if (isCall && !stepInto_) {
                    callRetAddr_ = newCallRet;
                    if (!callEsp_) callEsp_ = newCallEsp;
                } else {
                    return deriveFrom(cur, here);
                }
            }
            uint8_t b[6] = {};
            uint32_t n = 0;
            DbkRc rc;
            p->getMem(cur, sizeof b, b, &n, &rc);
            if (n >= 2 && b[0] == 0xFF && b[1] == 0x25) {
                // An indirect jump through memory (an import thunk): traced into.
                singleStep();
                return ADV_HANDLED;
            }
            return plant(cur, here);
        }
        case RV_AT_BKPT:
            if (!retBreakpoint_) {
                if (!here.atSource || same || (!stepInto_ && callRetAddr_)) return plant(cur, here);
                finish(0, true);
                return ADV_HANDLED;
            }
            // With callEsp_ 0x12FF80, a recursive activation that returns here at 0x12FF00 passes,
            // and the break stays for the stepped call itself.
            if (!stepInto_ && callEsp_ && esp() < callEsp_) {
                // A deeper activation of the call reached its return address.
                retBreakpoint_->stepThreadOverBreak(thread_, nullptr);
                runAll();
                return ADV_HANDLED;
            }
            // Emptied so that the next call of the statement notes its own depth.
            callEsp_ = 0;
            removeRet();
            if (!here.atSource) return noSource(cur);
            // Back in the middle of the statement, as after the first call of a sum of two. The
            // target is used up, and with callRetAddr_ 0 plant derives the next one.
            if (same) {
                if (cur != callRetAddr_) DBK_ASSERT_TEXT("(currAddr == callRetAddr)");
                callRetAddr_ = 0;
                blockEnd_ = false;
                return plant(cur, here);
            }
            finish(0, true);
            return ADV_HANDLED;
        case RV_PROTECT_ERR: finish(16, true); return ADV_HANDLED;
        case RV_THREAD_EXIT: finish(kErrCancelled, false); return ADV_HANDLED;
        default:
            DBK_LOG("StepHndlr: unexpected reduce transition: %s", reduceValName(val));
            DBK_ASSERT_TEXT("unexpected reduce transition");
            return ADV_HANDLED;
    }
}

// Takes back the break, the wait and the ownership of the step. The thread is not resumed here;
// for a cancel that was put off, advance does that.
void StmtStepHndlr::cancel() {
    DBK_LOG("StmtStepHndlr::cancel() for hndlr 0x%x", unsigned(uintptr_t(this)));
    cancelPending_ = false;
    removeRet();
    thread_->w32proc->runHndlr().delWaitingHndlr(this);
    if (thread_->stepOwner == this) thread_->stepOwner = nullptr;
    complete(kErrCancelled);
}

}  // namespace dbk
