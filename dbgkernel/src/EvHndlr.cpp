/*
 * Carries debug events to a process's handlers and their decisions back to the event thread. A
 * DbgEvent starts as a native event, can be reduced to instances aimed at single handlers, or is
 * an advance aimed at one; EvHndlrs::doEvent offers it round until a handler takes it. A finished
 * handler just marks itself completed, and reapCompleted later reports and removes it.
 * ContinueParms queues what is to happen to stopped processes: set and setNoContinue fill the
 * queue, apply runs the continues, and doStoppedCallBacks then notifies threads that stay stopped.
 * ApiThreadBlocked holds a thread between chained events until release names the next process.
 */
#include "EvHndlr.h"

#include <algorithm>

#include "DbgEvThread.h"
#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"

namespace dbk {

namespace {
// Native debug-event code of a thread's exit.
constexpr uint32_t kExitThreadCode = 4;
}  // namespace

// Indexed by the operation's number, so the order must follow the EVH_ values: 3 gives "RUN_CMD".
// A number past the end gives "UNKNOWN".
const char* evHndlrOpName(uint32_t op) {
    static const char* const names[] = {
        "DEFAULT", "RUN", "ADDR_BREAK", "RUN_CMD", "INSTR_STEP_INTO_CMD", "INSTR_STEP_OVER_CMD",
        "RETURN_FROM_FUNCTION_CMD", "STMT_STEP_CMD", "TERMINATE", "STOP", "FCALL", "DATA_BREAKPOINT",
        "DEFAULT_W16", "PROC_CREATE_W16", "PROC_CONT_W16", "DEFAULT_D16", "PROC_CREATE_D16", "PROC_CONT_D16",
        "DEFAULT_JV", "PROC_CREATE_JV", "STMT_STEP_JV", "JAVA_EVENT", "TOGGLE_OLE_TRACING", "OLE_RPC",
        "TOGGLE_ORB_TRACING", "ORB_RPC"};
    return op < sizeof names / sizeof *names ? names[op] : "UNKNOWN";
}

// ---- the event ----------------------------------------------------------------

IProc* DbgEvent::proc() {
    // A native event holds only system ids, so the process is looked up anew on each call and may
    // be null. The other kinds use the pointer stored by reduceTo or setAdvance.
    if (kind == DbgEv_WIN32) return session ? session->findProcByOsPid(osPid) : nullptr;
    return proc_;
}

IThread* DbgEvent::thread() {
    if (kind == DbgEv_WIN32) {
        IProc* p = proc();
        return p ? p->findThreadByOsThread(osTid) : nullptr;
    }
    return thread_;
}

// Takes a new native event into the same object. The cached process, thread and instances are
// cleared so that nothing of the previous event shows through. The pointer ev is stored as it is,
// so what it points to must outlive the handling.
void DbgEvent::resetWin32(uint32_t pid, uint32_t tid, const void* ev, uint32_t code) {
    kind = DbgEv_WIN32;
    osPid = pid;
    osTid = tid;
    win32 = ev;
    win32Code = code;
    instances.clear();
    advTarget = nullptr;
    advVal = RV_NONE;
    proc_ = nullptr;
    thread_ = nullptr;
}

// Turns a native event into a list of instances, each naming one handler and a reason. The first
// call converts the event; further calls only append, and a process or thread that differs from
// the stored one is reported by an assertion.
void DbgEvent::reduceTo(uint32_t data, EvHndlr* h, uint32_t val, IProc* p, IThread* t) {
    if (kind != DbgEv_REDUCE) {
        // The process and thread of the native event stay the event's.
        if (!p) p = proc();
        if (!t) t = thread();
        // The lookups above must come before kind changes, because proc() and thread() search by
        // system id only while the event is native.
        proc_ = p;
        thread_ = t;
        kind = DbgEv_REDUCE;
        instances.clear();
    } else {
        if (t && t != thread_) DBK_ASSERT_TEXT("(iThread == iThreadArg)");
        if (p && p != proc_) DBK_ASSERT_TEXT("(iProc == iProcArg)");
    }
    instances.push_back({data, h, val});
    DBK_LOG("ReduceEvent::addInstance hndlr 0x%x nInst %d", unsigned(uintptr_t(h)), int(instances.size()));
}

void DbgEvent::setAdvance(EvHndlr* h, uint32_t val, IProc* p, IThread* t) {
    advTarget = h;
    advVal = val;
    proc_ = p;
    thread_ = t;
    instances.clear();
    kind = DbgEv_ADVANCE;
    if (session) ++session->eventNumber;
}

// Drops the instance just handled and tells whether another waits. With two instances the first
// call returns true and the second false; on an empty list it returns false.
bool DbgEvent::nextInstance() {
    if (!instances.empty()) instances.erase(instances.begin());
    return !instances.empty();
}

// Runs before any handler sees the event. False means the event is already dealt with, and doEvent
// then skips the handlers. For a native event of a known process it also records the suspension,
// so handlers find the process marked as stopped.
bool DbgEvent::preface() {
    if (kind == DbgEv_WIN16) {
        DBK_ASSERT_TEXT("(!\"unexpected WIN16 event\")");
        return false;
    }
    if (kind != DbgEv_WIN32) return true;
    IProc* p = proc();
    if (!p) return true;
    // The exit of a thread the process does not list concerns no handler, so the process is
    // continued right here; otherwise it would stay stopped on this event.
    if (win32Code == kExitThreadCode && !p->findThreadByOsThread(osTid)) {
        DBK_LOG("DbgEvent::preface() : skipping unexpected EXIT_THREAD");
        p->resumeFromEvent(CONT_CONTINUE);
        return false;
    }
    p->suspendedByEvent(osTid);
    return true;
}

// ---- handlers -----------------------------------------------------------------

EvHndlr::EvHndlr(uint32_t op, IProc* proc, bool owned) : proc(proc), owned(owned ? 1 : 0), op(op) {}

EvHndlr::~EvHndlr() = default;

DbkRc EvHndlr::pending() { return makePending(*proc->session, completion); }

// Only marks the handler and stores the outcome: 0 becomes OK, another value ERROR with that code.
// The request is answered later, when reapCompleted passes the handler to delHndlr.
void EvHndlr::complete(uint32_t err) {
    state = EVS_COMPLETED;
    completion.kind = err ? DbkRc::ERROR : DbkRc::OK;
    completion.errCode = err;
}

void EvHndlr::print() {
    std::string m;
    if (mask & DbgEv_WIN16) m += "WIN16 ";
    if (mask & DbgEv_WIN32) m += "WIN32 ";
    if (mask & DbgEv_REDUCE) m += "REDUCE ";
    if (mask & DbgEv_ADVANCE) m += "ADVANCE ";
    if (m.empty()) m = "NONE ";
    static const char* const states[] = {"UNINITIALIZED", "ACTIVE", "CANCELLED", "COMPLETED"};
    DBK_LOG(" evh 0x%x op %s state %s mask >%s< %s deferredNum %d  doCallBack %d", unsigned(uintptr_t(this)),
            evHndlrOpName(op), state < 4 ? states[state] : "?", m.c_str(),
            completion.kind == DbkRc::PENDING ? "deferred" : "", int(completion.reqNum), int(doCallBack));
}

// ---- the list -----------------------------------------------------------------

EvHndlrs::~EvHndlrs() { clear(); }

size_t EvHndlrs::size() const {
    size_t n = 0;
    CircList::Iter it(const_cast<CircList&>(list_));
    while (it.next()) ++n;
    return n;
}

std::vector<EvHndlr*> EvHndlrs::snapshot() const {
    std::vector<EvHndlr*> out;
    CircList::Iter it(const_cast<CircList&>(list_));
    while (ListLink* l = it.next()) out.push_back(static_cast<EvHndlr*>(l));
    return out;
}

// start decides the handler's fate. An active one is put in front of the older handlers; one that
// completes at once never enters the list and, if owned, is deleted here, so the caller must then
// rely on the returned rc and not on h.
DbkRc EvHndlrs::addHndlr(EvHndlr* h) {
    DbkRc rc = DbkRc::ok();
    const uint32_t st = h->start(rc);
    if (st == EVS_ACTIVE) {
        h->state = EVS_ACTIVE;
        list_.prepend(h);
    } else if (st == EVS_COMPLETED) {
        h->state = EVS_COMPLETED;
    }
    DBK_LOG(" EvHndlrs::addHndlr( 0x%x ) -> %s, retval %s ", unsigned(uintptr_t(h)),
            st == EVS_ACTIVE ? "ACTIVE" : "COMPLETED", rc.isPending() ? "pending" : rc.isOk() ? "ok" : "error");
    printHndlrs("post addHndlr");
    if (st == EVS_COMPLETED && h->owned) delete h;
    return rc;
}

// Compares addresses and does not read through h, so doEvent can ask about a handler that may have
// left the list.
bool EvHndlrs::contains(EvHndlr* h) const {
    CircList::Iter it(const_cast<CircList&>(list_));
    while (ListLink* l = it.next())
        if (l == h) return true;
    return false;
}

EvHndlr* EvHndlrs::findOp(uint32_t op) const {
    CircList::Iter it(const_cast<CircList&>(list_));
    while (ListLink* l = it.next()) {
        auto* h = static_cast<EvHndlr*>(l);
        if (h->op == op && h->state != EVS_COMPLETED) return h;
    }
    return nullptr;
}

// Removes h and deletes it if the list owns it; a handler no longer listed is only logged. With
// complete set, the outcome is first stored as the session's last error and, if a callback was
// asked for, the request is answered. This has to come before the deletion, since the completion
// lies inside h.
void EvHndlrs::delHndlr(EvHndlr* h, bool complete) {
    printHndlrs("pre delHndlr");
    DBK_LOG("EvHndlrs::delHndlr %x", unsigned(uintptr_t(h)));
    if (!contains(h)) {
        DBK_LOG("delHndlr :: hndlr at %x not found (already deleted)", unsigned(uintptr_t(h)));
        return;
    }
    owner_->dropStepOverWaiter(h);
    if (complete) {
        IDbk* s = owner_->session;
        s->lastErr = h->completion;
        if (h->doCallBack && s->clntOps) {
            DBK_LOG("calling apiComplete ty %s errnum %d", h->completion.kind == DbkRc::ERROR ? "error" : "ok",
                    int(h->completion.errCode));
            completeRequest(*s, h->completion, true);
        }
    }
    if (!list_.remove(h)) DBK_ASSERT_TEXT("(removeRet)");
    if (h->owned) delete h;
}

// Starts the walk again after each removal, because delHndlr changes the list and may call back
// into the client, so an iterator kept across it could point at a deleted link.
void EvHndlrs::reapCompleted() {
    for (;;) {
        EvHndlr* done = nullptr;
        CircList::Iter it(list_);
        while (ListLink* l = it.next())
            if (static_cast<EvHndlr*>(l)->state == EVS_COMPLETED) {
                done = static_cast<EvHndlr*>(l);
                break;
            }
        if (!done) return;
        delHndlr(done, true);
    }
}

void EvHndlrs::doEvent(DbgEvent& ev, bool blockEvThread) {
    DBK_LOG("doEvent blockEvThread %d", int(blockEvThread));
    printHndlrs("pre doEvent");
    IDbk* s = owner_->session;
    DbgEvThread* evThread = s->currentEvThread;
    // Saved because reduceTo changes ev.kind during the walk, while the choice of path below
    // depends on what the event was on arrival.
    const uint32_t kind = ev.kind;
    bool wasHandled = false, someCompleted = false;
    if (!ev.preface()) {
        wasHandled = true;
    } else {
        // A handler may leave the list while it advances: the walk goes over
        // the handlers listed now, skipping those gone meanwhile.
        std::vector<EvHndlr*> order;
        if (kind == DbgEv_ADVANCE) {
            if (ev.advTarget) order.push_back(ev.advTarget);
        } else {
            CircList::Iter it(list_);
            while (ListLink* l = it.next()) order.push_back(static_cast<EvHndlr*>(l));
        }
        for (EvHndlr* h : order) {
            if (kind != DbgEv_ADVANCE && !contains(h)) continue;
            if (h->state == EVS_COMPLETED) {
                DBK_LOG("skipping unexpected completed handler");
                continue;
            }
            // Tests the current kind, not the saved one: if an earlier handler reduced the event
            // and no target handled it, the remaining handlers are asked as for a reduced event.
            if (!h->hasEventMask(ev.kind)) continue;
            uint32_t r = h->advance(ev);
            if (h->state == EVS_COMPLETED) someCompleted = true;
            if (r == ADV_HANDLED) {
                wasHandled = true;
                break;
            }
            // The handler has split the event into instances. Each target is advanced in turn,
            // even after one has handled it, and a single ADV_HANDLED among them ends the outer
            // walk.
            if (r == ADV_REDUCED) {
                bool handled = false;
                while (EvHndlr* target = ev.firstHndlr()) {
                    if (target->advance(ev) == ADV_HANDLED) handled = true;
                    if (target->state == EVS_COMPLETED) someCompleted = true;
                    if (!ev.nextInstance()) break;
                }
                if (handled) {
                    wasHandled = true;
                    break;
                }
            }
        }
    }
    if (kind == DbgEv_ADVANCE) {
        // An advance is no event of the event thread: it is neither released
        // nor waited for, unless continues are pending.
        const bool pendingApplies = s->continueParms.pending() != 0;
        // The event thread is woken first, as the wait lasts until apply has run the queued
        // continues and set parmsApplied_.
        if (pendingApplies && evThread) {
            evThread->wake.Set();
            s->continueParms.waitOnApply(evThread);
        }
        s->continueParms.doStoppedCallBacks();
        if (someCompleted) reapCompleted();
        return;
    }
    if (!wasHandled) {
        DBK_ASSERT_TEXT("( wasHandled )");
        // Nothing decided: the debuggee must not be left stopped.
        owner_->resumeFromEvent(CONT_CONTINUE);
    }
    // Fetched before the event thread is released below, while the event still describes this
    // stop.
    IThread* t = ev.thread();
    // The lock stays held when doEvent returns, and block() unlocks it. Both must therefore run on
    // the same thread, as a recursive mutex may be released only by its holder. Until then a
    // release() from another thread has to wait.
    if (blockEvThread) s->apiThreadBlocked.lock.lock();
    if (evThread) {
        evThread->handledDbgEv.Set();
        DBK_LOG("EvHndlrs::doEvent() handledDbgEv set");
        s->continueParms.waitOnApply(evThread);
    }
    // Must follow waitOnApply, since apply counts the callbacks that are due here.
    s->continueParms.doStoppedCallBacks();
    if (someCompleted) {
        reapCompleted();
        owner_->sweepBreaks();
    }
    // Completed handlers are reaped first, so that their requests are answered while the process
    // object still exists. The process is removed only if the session still lists this very object
    // under its id.
    if (!owner_->alive && owner_->exited) {
        reapCompleted();
        owner_->procExitCleanup();
        if (!owner_->keepAfterExit && s->findProc(owner_->dbkProcId_) == owner_) s->removeProcess(owner_);
        return;  // the list may be gone with its process
    }
    // An exited thread is deleted only now, after the handlers and callbacks that may still use it
    // have run.
    if (t && t->state == DbkTState_EXITED && t->proc == owner_) owner_->delThread(t);
}

// Cancels the run and step commands that can no longer finish on thread t. Handlers bound to
// another thread are spared, but one bound to no thread is cancelled too, as is one on t's
// interpreter host thread. The walk uses a copy, so cancel may change the list.
void EvHndlrs::markHndlrsCompleted(IThread* t) {
    std::vector<EvHndlr*> order;
    CircList::Iter it(list_);
    while (ListLink* l = it.next()) order.push_back(static_cast<EvHndlr*>(l));
    for (EvHndlr* h : order) {
        if (h->state == EVS_COMPLETED) continue;
        IThread* bound = h->thread();
        if (bound && bound != t && bound != t->interpHostThread()) continue;
        if (h->op == EVH_RUN_CMD || h->op == EVH_INSTR_STEP_OVER_CMD || h->op == EVH_STMT_STEP_CMD ||
            h->op == EVH_STMT_STEP_JV) {
            DBK_LOG("cancelling evh 0x%x", unsigned(uintptr_t(h)));
            h->cancel();
        }
    }
}

// Adds one RV_THREAD_EXIT instance for each unfinished handler bound to t. If there is none, the
// event stays as it was and the result is false.
bool EvHndlrs::reduceThreadExit(DbgEvent& ev, IThread* t) {
    bool any = false;
    CircList::Iter it(list_);
    while (ListLink* l = it.next()) {
        auto* h = static_cast<EvHndlr*>(l);
        if (h->thread() == t && h->state != EVS_COMPLETED) {
            ev.reduceTo(0, h, RV_THREAD_EXIT, owner_, t);
            any = true;
        }
    }
    return any;
}

// Drops the handlers that cannot outlive the process and keeps the DEFAULT, TERMINATE and RUN
// ones. Passing false to delHndlr means no request is answered and the last error stays. tracing_
// is off meanwhile, because delHndlr would otherwise print the list for each removal.
void EvHndlrs::procGone() {
    tracing_ = 0;
    std::vector<EvHndlr*> order;
    CircList::Iter it(list_);
    while (ListLink* l = it.next()) order.push_back(static_cast<EvHndlr*>(l));
    for (EvHndlr* h : order) {
        if (h->op == EVH_DEFAULT || h->op == EVH_TERMINATE || h->op == EVH_RUN) continue;
        delHndlr(h, false);
    }
    tracing_ = 1;
}

// Unlinks each handler before deleting it, so the list never holds a dead link. Handlers it does
// not own are only unlinked, and no completion is reported.
void EvHndlrs::clear() {
    while (ListLink* l = list_.first()) {
        list_.remove(l);
        auto* h = static_cast<EvHndlr*>(l);
        if (h->owned) delete h;
    }
}

void EvHndlrs::printHndlrs(const char* tag) {
    if (!tracing_ || !isDbkLoggingOn()) return;
    DBK_LOG("EvHndlrs::printHndlrs %s", tag);
    ListLink* last = nullptr;
    CircList::Iter it(list_);
    while (ListLink* l = it.next()) {
        // The same link twice in a row means that it points to itself; the walk would otherwise
        // not end.
        if (l == last) {
            DBK_ASSERT_TEXT("(!\"loop\")");
            return;
        }
        last = l;
        static_cast<EvHndlr*>(l)->print();
    }
}

// ---- continue parameters -------------------------------------------------------

void ContinueParms::push(IProc* proc, uint32_t cont, IThread* thread) {
    std::lock_guard<std::mutex> g(lock_);
    entries_.push_back({cont, proc, thread});
    DBK_LOG("pushProcPendingApply proc 0x%x thread 0x%x %s nOnStack %d", unsigned(uintptr_t(proc)),
            unsigned(uintptr_t(thread)), contValName(cont), int(entries_.size()));
}

bool ContinueParms::pop(Entry& e) {
    std::lock_guard<std::mutex> g(lock_);
    DBK_LOG("popProcPendingApply %d", int(entries_.size()));
    if (entries_.empty()) return false;
    e = entries_.front();
    entries_.pop_front();
    return true;
}

size_t ContinueParms::pending() {
    std::lock_guard<std::mutex> g(lock_);
    return entries_.size();
}

void ContinueParms::set(uint32_t cont, IProc* proc) {
    push(proc, cont, nullptr);
    parmsApplied_.Reset();
}

// Records that a stop is to last. The entry survives apply, and if it names a thread, that thread
// is notified later by doStoppedCallBacks.
void ContinueParms::setNoContinue(IThread* thread) {
    DBK_LOG("ContinueParms::setNoContinue callBackThread 0x%x", thread ? thread->osThreadId() : 0u);
    push(thread ? thread->proc : nullptr, CONT_NO_CONTINUE, thread);
    parmsApplied_.Reset();
}

// Drops the entries of a process, so that a later apply does not call applyContinue through its
// pointer.
void ContinueParms::forget(IProc* proc) {
    std::lock_guard<std::mutex> g(lock_);
    std::erase_if(entries_, [proc](const Entry& e) { return e.proc == proc; });
}

// Takes the continues out of the queue and runs them, leaving the no-continue entries for
// doStoppedCallBacks. From continue A, no-continue B with a thread, and continue C, it applies A
// and C, keeps B and counts one callback. An empty queue returns without setting parmsApplied_.
void ContinueParms::apply(DbgEvThread*) {
    std::vector<Entry> toApply;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (entries_.empty()) return;
        DBK_LOG("ContinueParms::apply() %d procs", int(entries_.size()));
        stoppedCallBacks_ = 0;
        // The count is fixed beforehand because kept entries go back to the end. One round over n
        // thus visits each entry once and preserves the order of those kept.
        const size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            Entry e = entries_.front();
            entries_.pop_front();
            if (e.cont == CONT_NO_CONTINUE) {
                entries_.push_back(e);
                if (e.thread) ++stoppedCallBacks_;
            } else {
                toApply.push_back(e);
            }
        }
    }
    // The continues themselves run outside the lock: the IDE thread may
    // record the next ones meanwhile.
    for (const Entry& e : toApply)
        if (e.proc) e.proc->applyContinue(e.cont);
    DBK_LOG("ContinueParms::apply SetEvent");
    parmsApplied_.Set();
}

void ContinueParms::waitOnApply(DbgEvThread* evThread) {
    DBK_LOG("WaitOnApply: waitfor parmsApplied");
    // Bounded rounds, so that an event thread that ends never leaves the IDE
    // thread waiting.
    while (!parmsApplied_.Wait(30))
        if (!evThread || !evThread->keepRunning()) return;
}

// The due threads are collected under the lock but notified outside it: a client may answer by
// recording a new continue, and push would deadlock on the non-recursive mutex. The count is set
// to zero on taking it, so a second call without a new apply notifies nobody.
void ContinueParms::doStoppedCallBacks() {
    std::vector<IThread*> threads;
    {
        std::lock_guard<std::mutex> g(lock_);
        uint32_t n = stoppedCallBacks_;
        stoppedCallBacks_ = 0;
        while (n--) {
            if (entries_.empty()) {
                DBK_ASSERT_TEXT("( ret )");
                break;
            }
            Entry e = entries_.front();
            entries_.pop_front();
            if (e.cont != CONT_NO_CONTINUE) DBK_ASSERT_TEXT("( p.contVal == ContVal_NO_CONTINUE )");
            threads.push_back(e.thread);
        }
    }
    DBK_LOG("doStoppedCallBacks() %d callbacks", int(threads.size()));
    for (IThread* t : threads) {
        if (!t) continue;
        if (t->clntOps && t->proc->clntOps) {
            DBK_LOG("callBack thread ThreadEv_STOP for osTid 0x%x", t->osThreadId());
            t->clntOps->ntfyThread(ThreadEv_STOP);
        }
        // A callback was made, so the next block() must not wait for a chained event.
        session_->apiThreadBlocked.allowed = 0;
        session_->noteCallbackMade();
        t->pendingNotification = 1;
    }
}

// ---- chained events ------------------------------------------------------------

uint32_t ApiThreadBlocked::block(DbgEvThread* evThread) {
    DBK_LOG("ApiThreadBlocked::block()");
    const bool wait = allowed.load() != 0;
    if (wait) waiting_ = 1;
    nextPid_ = 0;
    // Reset while the lock is still held: release() needs that lock, so its signal can only come
    // after the reset and is not lost, even if it arrives before the wait begins.
    event_.Reset();
    lock.unlock();
    if (wait) {
        while (!event_.Wait(30))
            if (!evThread || !evThread->keepRunning()) break;
    }
    std::lock_guard<std::recursive_mutex> g(lock);
    waiting_ = 0;
    DBK_LOG("ApiThreadBlocked::block()->%d", int(nextPid_));
    return nextPid_;
}

// Reads and clears the mark in one step under the lock, so only one caller gets true for each
// waiting thread.
bool ApiThreadBlocked::takeWaiting() {
    std::lock_guard<std::recursive_mutex> g(lock);
    const bool w = waiting_ != 0;
    waiting_ = 0;
    return w;
}

void ApiThreadBlocked::release(uint32_t nextPid) {
    std::lock_guard<std::recursive_mutex> g(lock);
    nextPid_ = nextPid;
    event_.Set();
}

}  // namespace dbk
