/*
 * Holds what the kinds of debuggee process share: the lists of threads, evaluators and inspectors,
 * the options, the event log and the suspend state of threads around a debug event. When an event
 * stops the process, suspendedByEvent marks the listed threads; resumeFromEvent later takes back
 * the marks that belong to the thread on top of the blocking stack and leaves the continue value
 * with the session. Link units are reached through the code-position map, which turns an id into
 * an evaluator and a key. Lookups that fail are mostly answered with a null pointer or an error in
 * DbkRc, while the HRESULT stays 0.
 */
#include "IProc.h"

#include <cstring>

#include "DbkTrace.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IInspect.h"
#include "ILinkUnit.h"
#include "IThread.h"
#include "IBkPt.h"
#include "ITContext.h"

namespace dbk {

namespace {
const char* boolText(uint32_t v) { return v ? "TRUE" : "FALSE"; }
// Valid only for links taken from the threads list, since the static_cast checks nothing.
IThread* asThread(ListLink* l) { return static_cast<IThread*>(l); }
}  // namespace

IProc::IProc(IDbk* session, DbkProcId_t id, IDbkProcClntOps* ops)
    : session(session), eventLog(4096), dbkProcId_(id) {
    // The process holds its own reference to the client; DbkRelease, setClntOps or the destructor
    // gives it back.
    if (ops) ops->AddRef();
    clntOps = ops;
    disasm = new Disassembler(this);
    const uint32_t k = session ? session->javaEvaluatorKind : 1;
    // A session value of 3 or 6 becomes 1, the same as with no session; others are kept. The
    // result is the one kind that findEvaluator exempts from noEvalCreation.
    javaKind = (k == 3 || k == 6) ? 1 : k;
}

IProc::~IProc() {
    // Handlers are cleared while the threads they may be waiting on are still alive.
    evHndlrs.clear();
    // Breakpoints the IDE did not delete go with the process.
    for (CircList* list : {&verifiedList, &unverifiedList})
        while (ListLink* l = list->first()) {
            // Each link is taken out before its object is released, so the loop never steps
            // through freed memory and ends when the list is empty.
            list->remove(l);
            auto* bp = static_cast<IBkPt*>(l);
            // Someone else may still hold a reference, and the breakpoint would then outlive this
            // process; the null keeps it from pointing at a destroyed one.
            bp->process = nullptr;
            if (auto* c = dynamic_cast<ComImpl*>(bp)) c->Release();
        }
    // resumeFromEvent hands this process's pointer to continueParms, so the session must drop it
    // before the process is gone.
    if (session) session->continueParms.forget(this);
    while (ListLink* l = threads.first()) {
        threads.remove(l);
        asThread(l)->DbkRelease();
    }
    while (ListLink* l = evaluators.first()) {
        evaluators.remove(l);
        static_cast<IEvaluator*>(l)->DbkRelease();
    }
    // Both pointers are already null if DbkRelease ran, so neither reference is given back twice.
    if (disasm) disasm->Release();
    if (clntOps) clntOps->Release();
}

IInterface* IProc::findInterface(const Guid& iid) {
    return iid == IDbkProc::IID ? static_cast<IDbkProc*>(this) : DbkCom::findInterface(iid);
}

HRESULT IProc::procType(uint32_t* type, uint32_t* how) {
    DbkApiGuard g(session, "IProc::procType");
    // Either out pointer may be null when the caller wants only the other answer.
    if (type) *type = procType_;
    if (how) *how = howObtained;
    return 0;
}

HRESULT IProc::procState(uint32_t* state) { return guardedAnswer(session, "IProc::procState", state, alive); }

HRESULT IProc::dbkProcId(DbkProcId_t* id) { return guardedAnswer(session, "IProc::dbkProcId", id, dbkProcId_); }

HRESULT IProc::dbkHostId(DbkHostId_t* id) { return guardedAnswer(session, "IProc::dbkHostId", id, hostId); }

HRESULT IProc::getThreadIds(DbkThreadId_t* ids, uint32_t len, uint32_t* count, DbkRc* rc) {
    DbkApiGuard g(session, "IProc::getThreadIds");
    uint32_t n = 0;
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) {
        // Writes at most len ids, while the count answered is the full number of threads. With
        // three threads and len 2, two ids are written and the count is 3, which tells the caller
        // to ask again with more room.
        if (ids && n < len) ids[n] = asThread(l)->dbkThreadId_;
        ++n;
    }
    *count = threadCount;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IProc::getThread(DbkThreadId_t id, IDbkThread** thread) {
    DbkApiGuard g(session, "IProc::getThread");
    IThread* t = findThreadById(id);
    // An unknown id is not a failed call: the answer is a null thread with HRESULT 0, so the
    // caller has to test the pointer. A found thread carries a reference that the caller must
    // release.
    if (!t) DBK_LOG("bogus DbkThreadId_t passed to IProc::getThread: %d", int(id));
    else t->AddRef();
    *thread = t;
    return 0;
}

HRESULT IProc::getDisasm(IDbkDisasm** d) {
    DbkApiGuard g(session, "IProc::getDisasm");
    if (disasm) disasm->AddRef();
    *d = disasm;
    return 0;
}

HRESULT IProc::getLinkUnit(uint32_t id, IDbkLinkUnit** unit) {
    DbkApiGuard g(session, "IProc::getLinkUnit");
    ILinkUnit* u = findLinkUnitById(id);
    if (u) u->AddRef();
    *unit = u;
    return 0;
}

HRESULT IProc::getOpt(DbkOpt* opt, DbkRc* rc) {
    DbkApiGuard g(session, "IProc::getOpt");
    *rc = dbkCheckOptRecord(opt, false);
    // A record that fails the check is reported through rc alone, and no option is read from it.
    if (!rc->isOk()) return 0;
    switch (opt->id) {
        case DbkProcOpt_STOP_ON_DLL_UNLOAD: opt->value = opts.stopOnDllUnload; break;
        case DbkProcOpt_STOP_ON_DLL_LOAD: opt->value = opts.stopOnDllLoad; break;
        case DbkProcOpt_1STCHANCE_EXCPT: {
            const uint32_t stored = uint32_t(opts.firstChanceRanges.size());
            if (opt->count && opt->ranges) {
                // Each range takes two words, low then high, so the caller's buffer must hold 2 *
                // count words. With 3 ranges stored and count 2, four words are written and value
                // becomes 3; a call without a buffer just learns the number.
                const uint32_t n = std::min<uint32_t>(stored, uint32_t(opt->count));
                for (uint32_t i = 0; i < n; ++i) {
                    opt->ranges[2 * i] = opts.firstChanceRanges[i].first;
                    opt->ranges[2 * i + 1] = opts.firstChanceRanges[i].second;
                }
            }
            opt->value = stored;
            break;
        }
        case DbkProcOpt_ON_RESUME_SET_HANDLED: opt->value = opts.onResumeSetHandled; break;
        case DbkProcOpt_TRACED_EVENTS_MASK: opt->value = opts.tracedEventsMask; break;
        case DbkProcOpt_VARIABLE_VIEW_MASK: opt->value = opts.variableViewMask; break;
        case DbkProcOpt_EVALUATOR_OPTION: {
            // Here value is input, the kind asked about, and the answer goes into count. A kind
            // that was never set gives an error instead of a default.
            const uint32_t kind = opt->value;
            if (kind >= kEvaluatorOptionKinds) {
                DBK_ASSERT_TEXT("(eo.kind >= EOK_SEARCH_PATH && eo.kind < evaluatorOptionKinds)");
                *rc = DbkRc::error(DBKERR_OPT_RECORD);
                break;
            }
            bool found = false;
            for (auto& [k, v] : evaluatorOptions)
                if (k == kind) {
                    opt->count = v;
                    found = true;
                }
            if (!found) *rc = DbkRc::error(DBKERR_OPT_RECORD);
            break;
        }
        case DbkProcOpt_NO_EVAL_CREATION: opt->value = opts.noEvalCreation; break;
        case DbkProcOpt_STOP_ON_THREAD_EXIT: opt->value = opts.stopOnThreadExit; break;
        default: *rc = DbkRc::error(DBKERR_OPT_RECORD);
    }
    return 0;
}

HRESULT IProc::setOpt(DbkOpt* opt, DbkRc* rc) {
    DbkApiGuard g(session, "IProc::setOpt");
    *rc = dbkCheckOptRecord(opt, false);
    if (!rc->isOk()) return 0;
    switch (opt->id) {
        case DbkProcOpt_STOP_ON_DLL_UNLOAD:
            opts.stopOnDllUnload = opt->value;
            DBK_LOG("IProc::setOpt STOP_ON_DLL_UNLOAD %s", boolText(opt->value));
            break;
        case DbkProcOpt_STOP_ON_DLL_LOAD:
            opts.stopOnDllLoad = opt->value;
            DBK_LOG("IProc::setOpt STOP_ON_DLL_LOAD %s", boolText(opt->value));
            break;
        case DbkProcOpt_1STCHANCE_EXCPT: {
            // The new ranges replace the old ones as a whole, so a record without ranges leaves
            // the list empty.
            opts.firstChanceRanges.clear();
            const uint32_t n = opt->ranges ? uint32_t(opt->count) : 0;
            DBK_LOG("IProc::setOpt 1STCHANCE_EXCPT nranges %d", int(n));
            for (uint32_t i = 0; i < n; ++i) {
                opts.firstChanceRanges.emplace_back(opt->ranges[2 * i], opt->ranges[2 * i + 1]);
                DBK_LOG("IProc::setOpt 1STCHANCE_EXCPT low 0x%x high 0x%x", opt->ranges[2 * i],
                        opt->ranges[2 * i + 1]);
            }
            break;
        }
        case DbkProcOpt_ON_RESUME_SET_HANDLED:
            opts.onResumeSetHandled = opt->value;
            DBK_LOG("IProc::setOpt ON_RESUME_SET_HANDLED %s", boolText(opt->value));
            break;
        case DbkProcOpt_TRACED_EVENTS_MASK:
            opts.tracedEventsMask = opt->value;
            DBK_LOG("IProc::setOpt TRACED_EVENTS_MASK 0x%x", opt->value);
            break;
        case DbkProcOpt_VARIABLE_VIEW_MASK:
            opts.variableViewMask = opt->value;
            DBK_LOG("IProc::setOpt VARIABLE_VIEW_MASK 0x%x", opt->value);
            break;
        case DbkProcOpt_EVALUATOR_OPTION: {
            DBK_LOG("IProc::setOpt EVALUATOR_OPTION %d", int(opt->value));
            bool replaced = false;
            // An existing entry is overwritten in place, which keeps one entry per kind for getOpt
            // to find.
            for (auto& [k, v] : evaluatorOptions)
                if (k == opt->value) {
                    v = uint32_t(opt->count);
                    replaced = true;
                }
            if (!replaced) evaluatorOptions.emplace_back(opt->value, uint32_t(opt->count));
            break;
        }
        case DbkProcOpt_DISASM_HEX_CONST_OPTION:
            // A null text switches the option off, while an empty text is a setting of its own:
            // hexConstOption returns null only in the first case.
            opts.hasHexConst = opt->text != nullptr;
            opts.hexConst = opt->text ? opt->text : "";
            DBK_LOG("IProc::setOpt DISASM_HEX_CONST_OPTION %s", opts.hexConst.c_str());
            break;
        // Accepted without effect; without these labels the default would answer them with an
        // error.
        case DbkProcOpt_13:
        case DbkProcOpt_14: break;
        case DbkProcOpt_NO_EVAL_CREATION: opts.noEvalCreation = opt->value; break;
        case DbkProcOpt_STOP_ON_THREAD_EXIT:
            opts.stopOnThreadExit = opt->value;
            DBK_LOG("IProc::setOpt STOP_ON_THREAD_EXIT %s", boolText(opt->value));
            break;
        default: *rc = DbkRc::error(DBKERR_OPT_RECORD);
    }
    return 0;
}

HRESULT IProc::setSREvBkPt(IDbkBkPtClntOps*, IDbkSREvBkPt** bp) {
    if (bp) *bp = nullptr;
    return 0;
}

HRESULT IProc::getNextEvent(DbkLogEvent* ev, uint32_t* got) {
    DbkApiGuard g(session, "IProc::getNextEvent");
    if (got) *got = 0;
    if (!ev) return 0;
    if (ev->structSize != sizeof(DbkLogEvent)) {
        DBK_LOG("IProc::getNextEvent ev->structSize %d sizeof(DbkLogEvent)  %d", int(ev->structSize),
                int(sizeof(DbkLogEvent)));
        DBK_ASSERT_TEXT("(ev->structSize == sizeof(DbkLogEvent))");
        return 0;  // nothing written into a record of another size
    }
    if (eventLog.isEmpty()) return 0;
    const auto c = eventLog.bottomMark();
    const uint16_t n = eventLog.lengthOf(c);
    // The copy has to come before takeEvent, which gives the record up. A record shorter than
    // DbkLogEvent leaves the rest of *ev as the caller had it.
    std::memcpy(ev, eventLog.payloadOf(c), std::min<size_t>(n, sizeof *ev));
    eventLog.takeEvent();
    if (got) *got = 1;
    return 0;
}

HRESULT IProc::clearPendingLogEvents() {
    DbkApiGuard g(session, "IProc::clearPendingLogEvents");
    eventLog.reset();
    return 0;
}

// A record is a 16-byte head (structure size, kind, running number, thread id) followed by the
// body, so logText's 256-byte body makes 272 bytes. The first word is the size of DbkLogEvent, not
// of the record; fetched into the caller's structure, it keeps structSize valid for the next
// getNextEvent.
void IProc::logEvent(uint32_t kind, uint32_t osTid, const void* body, uint32_t bodySize, bool notify) {
    const uint32_t stored = 16 + bodySize;
    auto* rec = static_cast<uint8_t*>(eventLog.addEvent(stored));
    if (!rec) return;  // the log stays as it was
    // eventCount grows only once room was found, so a record that did not fit leaves no gap in the
    // numbers.
    const uint32_t head[4] = {uint32_t(sizeof(DbkLogEvent)), kind, ++eventCount, osTid};
    std::memcpy(rec, head, sizeof head);
    if (bodySize) std::memcpy(rec + 16, body, bodySize);
    if (!notify) return;
    if (eventLog.isEmpty()) DBK_ASSERT_TEXT("!evBuf->isEmpty()");
    if (clntOps) clntOps->ntfyNewEventLogData();
}

void IProc::logText(uint32_t kind, uint32_t osTid, const std::string& text, bool notify) {
    char body[256] = {};
    // At most 255 characters are copied into the zeroed buffer, so the text always ends with a
    // zero byte, even when cut.
    std::memcpy(body, text.data(), std::min<size_t>(text.size(), 255));
    logEvent(kind, osTid, body, sizeof body, notify);
}

HRESULT IProc::setClntOps(IDbkProcClntOps* ops) {
    // Taking the new reference first makes it harmless to set the client that is already set.
    if (ops) ops->AddRef();
    if (clntOps) clntOps->Release();
    clntOps = ops;
    return 0;
}

// The client and the disassembler are let go at once, even if other references keep the process
// object alive. Both pointers are nulled because the destructor releases whatever is still set.
void IProc::DbkRelease() {
    if (clntOps) clntOps->Release();
    clntOps = nullptr;
    if (disasm) {
        disasm->Release();
        disasm = nullptr;
    }
    Release();
}

bool IProc::addEvaluator(IEvaluator* eval) {
    // No reference is added here; the destructor calls DbkRelease on the evaluators still listed.
    evaluators.append(eval);
    for (auto& [k, v] : evaluatorOptions)
        DBK_LOG("DbEval32::setOption: eval - %p; opt kind - %s", static_cast<void*>(eval),
                k == 0 ? "EOK_SEARCH_PATH" : "EOK_1");
    return true;
}

ILinkUnit* IProc::findLinkUnitById(uint32_t id) {
    IEvaluator* eval = nullptr;
    uint32_t key = 0;
    // An id the map does not know ends here with null; otherwise the evaluator searches its own
    // units for the key.
    if (!codePosMap.lookup(id, &eval, &key) || !eval) return nullptr;
    return eval->findLinkUnitByKey(key);
}

IEvaluator* IProc::findEvaluator(uint32_t kind, bool create) {
    CircList::Iter it(evaluators);
    // An evaluator already listed is returned whatever create and noEvalCreation say; those two
    // only govern making a new one.
    while (ListLink* l = it.next())
        if (static_cast<IEvaluator*>(l)->kind == kind) return static_cast<IEvaluator*>(l);
    if (opts.noEvalCreation && kind != javaKind) create = false;
    // The assembler evaluator is made on demand even when creation is not allowed. With
    // noEvalCreation set, asking for DbkEval_QCC with create true gives null unless one is listed,
    // but DbkEval_ASM still goes on to makeEvaluator.
    if (!create && kind != DbkEval_ASM) return nullptr;
    switch (kind) {
        case DbkEval_VANTOR:
        case DbkEval_QCC:
        case DbkEval_ASM: break;
        case DbkEval_MS_C: DBK_ASSERT_TEXT("UNIMPLEMENTED evaluator"); return nullptr;
        case DbkEval_JAVA:
        // Java evaluators can be found by this method but not made by it.
        case DbkEval_JAVA12: DBK_ASSERT_TEXT("findEvaluator: ADD not supported for java evaluators"); return nullptr;
        default: DBK_ASSERT_TEXT("UNKNOWN evaluator type"); return nullptr;
    }
    IEvaluator* e = makeEvaluator(kind);
    if (!e) return nullptr;
    // addEvaluator is virtual and may refuse; the new evaluator is then in no list, so it has to
    // be released here.
    if (!addEvaluator(e)) {
        e->DbkRelease();
        return nullptr;
    }
    if (kind == DbkEval_ASM) asmEvaluator = e;
    return e;
}

void IProc::addThread(IThread* t) {
    EntryTrace et;
    et.log("IProc::addThread %s osTid:%lu dbkTid:%lu", t->className(), (unsigned long)t->osThreadId(),
           (unsigned long)t->dbkThreadId_);
    CircList::Iter it(threads);
    while (ListLink* l = it.next())
        if (asThread(l)->osThreadId() == t->osThreadId()) DBK_ASSERT_TEXT("t->osThreadId() != ip->osThreadId()");
    // The first thread of an empty list becomes suspendingThread, the fallback resumeFromEvent
    // uses when it can find no thread for the event.
    if (!threads.first()) suspendingThread = t;
    threads.append(t);
    ++threadCount;
}

void IProc::delThread(IThread* t) {
    EntryTrace et;
    et.log("IProc::delThread %s osTid:%lu dbkTid:%lu", t->className(), (unsigned long)t->osThreadId(),
           (unsigned long)t->dbkThreadId_);
    // Set before the release below, so that anyone still holding the thread sees it as exited.
    t->state = DbkTState_EXITED;
    // Cleared before the thread may be freed, so that resumeFromEvent does not follow a dead
    // pointer.
    if (suspendingThread == t) suspendingThread = nullptr;
    // Count and reference change only if the thread was really listed; one that is not in the list
    // is left unreleased.
    if (threads.remove(t)) {
        --threadCount;
        t->DbkRelease();
    }
    DBK_LOG("IProc::delThread nThread %d", int(threadCount));
    if (threads.isEmpty()) suspendingThread = nullptr;
}

IThread* IProc::findThreadByOsThread(uint32_t osTid) {
    EntryTrace et;
    et.log("IProc::findThreadByOsThread osTid:%lu", (unsigned long)osTid);
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) {
        if (asThread(l)->osThreadId() == osTid) {
            DBK_LOG("IProc::findThreadByOsId return: %s osTid:%lu dbkTid:%lu", asThread(l)->className(),
                    (unsigned long)osTid, (unsigned long)asThread(l)->dbkThreadId_);
            return asThread(l);
        }
    }
    return nullptr;
}

IThread* IProc::findThreadById(DbkThreadId_t id) {
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) {
        IThread* t = asThread(l);
        if (t->dbkThreadId_ == id) return t;
        // A thread may name an interpreter thread with an id of its own; that one is not in this
        // list, so it is checked through its host.
        if (IThread* i = t->interpThread(); i && i->dbkThreadId_ == id) return i;
    }
    CircList::Iter e(evaluators);
    // Asked last, for threads that evaluators made and no listed thread names.
    while (ListLink* l = e.next())
        if (IThread* t = static_cast<IEvaluator*>(l)->threadById(id)) return t;
    return nullptr;
}

void IProc::pushBlockingThread(uint32_t osTid) {
    // Tested before the increment, so depths 0 to 4 accept a push into the slot of the same number
    // and a push at depth 5 is refused, which keeps blockStack from being overrun.
    if (blockDepth >= int32_t(kMaxBlockingEvents)) {
        DBK_ASSERT_TEXT("( _nBlockEventThreadIds <= MAX_BLOCKING_EVENTS )");
        return;
    }
    blockStack[blockDepth++] = osTid;
}

void IProc::popBlockingThread() {
    if (blockDepth < 1) {
        DBK_ASSERT_TEXT("( _nBlockEventThreadIds > 0 )");
        return;
    }
    --blockDepth;
}

uint32_t IProc::topBlockingThread() {
    if (blockDepth < 0) DBK_ASSERT_TEXT("( _nBlockEventThreadIds >= 0 )");
    // 0 stands for no blocking thread.
    return blockDepth > 0 ? blockStack[blockDepth - 1] : 0;
}

void IProc::suspendedByEvent(uint32_t osTid) {
    EntryTrace et;
    et.log("IProc:suspendedByEvent 0x%x", osTid);
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) {
        IThread* t = asThread(l);
        // Done for each listed thread and not just the reporting one, as the others may also have
        // run since their context was last read.
        if (ITContext* c = t->context()) c->invalidate();
        if (t->osThreadId() == osTid) {
            t->whySuspend = TSUSP_EVENT_REPORTED;
        } else {
            // The other threads stop only in sympathy, and the mark must remember whether they
            // were already suspended on their own. If A reports, B was running and C was
            // suspended, they become EVENT_REPORTED, EVENT_SYMPATHY and
            // EVENTSYMPATHY_AND_SUSPENDED. Threads still marked by an earlier event keep that
            // mark, so a nested event does not lose it.
            switch (t->whySuspend) {
                case TSUSP_SUSPENDED: t->whySuspend = TSUSP_EVENTSYMPATHY_AND_SUSPENDED; break;
                case TSUSP_NOT_SUSPENDED: t->whySuspend = TSUSP_EVENT_SYMPATHY; break;
                case TSUSP_EVENT_REPORTED:
                case TSUSP_EVENT_SYMPATHY:
                case TSUSP_EVREPORTED_AND_SUSPENDED:
                case TSUSP_EVENTSYMPATHY_AND_SUSPENDED: break;
                default:
                    DBK_LOG("IProc::suspendedByEvent( tId 0x%x ) invalid Tsusp for osTid 0x%x", osTid,
                            t->osThreadId());
                    DBK_ASSERT_TEXT("IProc::suspendedByEvent() : invalid thread suspend state");
            }
        }
        DBK_LOG("threadOsId 0x%x -> %s", t->osThreadId(), suspendSettingName(t->whySuspend));
    }
    blockedOnEvent = 1;
}

void IProc::resumeFromEvent(uint32_t cont, IThread* t) {
    // The top is read but not popped, so this must run before popBlockingThread; otherwise the
    // reporting thread would no longer match and would keep its mark.
    const uint32_t top = topBlockingThread();
    if (!t) t = findThreadByOsThread(top);
    EntryTrace et;
    et.log("IProc::resumeFromEvent %s(0x%x) suspThreadId 0x%x blokTid 0x%x blkOnEv %d", contValName(cont),
           t ? t->osThreadId() : 0, suspendingThread ? suspendingThread->osThreadId() : 0, top,
           int(blockedOnEvent));
    // Not continuing leaves the suspend marks alone: it completes the handlers waiting on the
    // thread and tells the session. The thread is the one passed in, else the one on top of the
    // stack, else suspendingThread.
    if (cont == CONT_NO_CONTINUE) {
        IThread* which = t ? t : suspendingThread;
        if (!which) DBK_ASSERT_TEXT("(suspendingThread)");
        completeHandlersOf(which);
        if (session) session->continueParms.setNoContinue(which);
    } else {
        bool anySuspended = false;
        CircList::Iter it(threads);
        while (ListLink* l = it.next()) {
            IThread* th = asThread(l);
            DBK_LOG("resumeFromEvent osThreadId 0x%x stop: %s suspend: %s", th->osThreadId(),
                    threadStateName(th->state), suspendSettingName(th->whySuspend));
            // Noted before the switch below changes the mark, and also for threads that are not
            // stopped, so it tells how things stood on entry.
            if (th->whySuspend != TSUSP_NOT_SUSPENDED) anySuspended = true;
            if (th->state != DbkTState_STOPPED) continue;
            const bool onTop = th->osThreadId() == top;
            switch (th->whySuspend) {
                case TSUSP_EVENT_SYMPATHY: th->markSuspended(TSUSP_NOT_SUSPENDED); break;
                case TSUSP_EVENT_REPORTED:
                    // With nested events several threads can be marked as reporting; only the one
                    // on top is released, and those below wait until they are on top themselves.
                    if (onTop) th->markSuspended(TSUSP_NOT_SUSPENDED);
                    break;
                case TSUSP_EVREPORTED_AND_SUSPENDED:
                    // Only the event's part of the mark goes; the thread stays suspended for its
                    // own reason.
                    if (onTop) th->markSuspended(TSUSP_SUSPENDED);
                    break;
                default:
                    DBK_LOG("ERROR resumeFromEvent unexpected whySuspend state %d for tOsId 0x%x",
                            int(th->whySuspend), th->osThreadId());
            }
        }
        // The value is only recorded here, and only if some thread was held; if none was, there is
        // nothing to continue.
        if (anySuspended && session) session->continueParms.set(cont, this);
    }
    blockedOnEvent = 0;
}

void IProc::invalidateInspectors(IThread* t) {
    CircList::Iter it(inspectors);
    while (ListLink* l = it.next()) {
        // The list stores bare payloads, so the cast must name the type that IInspect's
        // constructors appended.
        auto* insp = static_cast<IInspect*>(static_cast<RefLink*>(l)->payload);
        // A null thread means all inspectors. updateResult does not clear the flag, so a later
        // function call does not make the results available again.
        if (!t || insp->thread == t) insp->unavailable = 1;
    }
}

uint32_t IProc::readMemory(const DbkAddr& address, uint8_t* buf, uint32_t count) {
    uint32_t done = 0;
    DbkRc rc;
    getMem(address.linear(), count, buf, &done, &rc);
    // A failed read counts as 0 bytes even if some were copied; a short but successful one returns
    // how many bytes are valid.
    return rc.isOk() ? done : 0;
}

bool IProc::addrToString(const DbkAddr& address, char* buf, size_t size) {
    // Without a client, or for an address that is not code, buf is left unwritten, so callers must
    // check the answer before using it.
    if (!clntOps || !address.isCode()) return false;
    uint32_t wire[2];
    address.toWire(wire);
    // Starts at 0 so that a call that sets nothing counts as no answer.
    uint32_t answered = 0;
    clntOps->addrToString(wire[0], wire[1], 0, buf, uint32_t(size), &answered);
    return answered != 0;
}

bool IProc::nearestSymbol(uint32_t address, char* buf, size_t size) {
    // Preset for the same reason: a lookup that sets nothing reads as no symbol found.
    uint32_t result = 0;
    getNearestSymName(address, buf, uint32_t(size), &result);
    return result != 0;
}

}  // namespace dbk
