/*
 * Serves the IDE's requests on one thread of a native debuggee: registers, steps, evaluation,
 * inspectors and scope listings. Registers are read on demand into a local copy, changed there,
 * and written back when markSuspended resumes the thread. Runs and steps are passed on to the
 * process. Evaluations go to a native evaluator, need a stopped thread and are refused while
 * another is under way; one that parks in a call into the program is handed to the process's
 * runEvaluationCall. Listings reach the IDE through adapters that find the thread and its cookie
 * in file-level variables.
 */
#include "W32Thread.h"

#include <cstdio>
#include <string>

#include "DbkApi.h"
#include "Inspect32.h"
#include "NativeEvaluator.h"

#include <cstring>

#include "DbkTrace.h"
#include "IDbk.h"
#include "W32Proc.h"

namespace dbk {

W32TContext::W32TContext(W32Thread* t) : ITContext(t), owner_(t) {}

bool W32TContext::get() {
    // A held copy is served without asking the debuggee again, so local changes survive until set
    // writes them.
    if (haveRegs) return true;
    W32Proc* p = owner_->w32proc;
    platform::CriticalSectionLocker g(p->debugLock);
    if (!p->debuggee() || !p->debuggee()->getContext(regs_, owner_->osThreadId())) return false;
    // Keeps the values as read, which set compares against to find out whether anything was
    // changed.
    read_ = regs_;
    haveRegs = true;
    return true;
}

bool W32TContext::set() {
    // Without a held copy there is nothing to write, which counts as success.
    if (!haveRegs) return true;
    if (std::memcmp(&regs_, &read_, sizeof regs_) == 0) return true;  // unchanged: nothing written
    W32Proc* p = owner_->w32proc;
    platform::CriticalSectionLocker g(p->debugLock);
    if (!p->debuggee() || !p->debuggee()->setContext(regs_, owner_->osThreadId())) return false;
    // The written values become the new baseline, so a second set without further changes writes
    // nothing.
    read_ = regs_;
    ++writes_;
    return true;
}

HRESULT W32TContext::regs(DbkRegs** r) {
    *r = nullptr;
    if (haveRegs) {
        *r = &regs_;
    } else if (owner_->state == DbkTState_RUNNABLE) {
        // A thread that runs on: a fresh copy each time, not held.
        if (get()) *r = &regs_;
        // Dropping the mark makes the next request read afresh. It also means that changes made
        // through this pointer are not written: set returns early, and the next get overwrites
        // them.
        haveRegs = false;
    } else if (owner_->state == DbkTState_STOPPED) {
        if (get()) *r = &regs_;
    } else {
        DBK_ASSERT_TEXT("Context::regs() no context and thread not stopped/runnable");
    }
    return 0;
}

HRESULT W32TContext::faultNo(uint32_t* n) {
    *n = faultCode_;
    return 0;
}

HRESULT W32TContext::currAddr(uint32_t* a) {
    *a = eip();
    return 0;
}

// Also false when the registers cannot be read.
bool W32TContext::isTraceFlag() { return get() && (regs_.EFLAGS & w32::kTraceFlag); }

// Changes only the held copy; the flag reaches the thread with the next set, normally on resuming.
void W32TContext::setTraceFlag(bool on) {
    if (!get()) return;
    regs_.EFLAGS = on ? (regs_.EFLAGS | w32::kTraceFlag) : (regs_.EFLAGS & ~w32::kTraceFlag);
}

// The one-byte int3 leaves EIP just behind it: a break at 0x401000 is reported with EIP 0x401001,
// and this takes it back to 0x401000. Each call subtracts one, so it must run once per hit.
void W32TContext::adjustIpForAddrBreak() {
    if (get()) --regs_.EIP;
}

// Answers 0 when the registers cannot be read.
uint32_t W32TContext::eip() { return get() ? regs_.EIP : 0; }

W32Thread::W32Thread(W32Proc* proc, DbkThreadId_t id, uint32_t osTid)
    : IThread(proc, DbkTType_WIN32), w32proc(proc), osTid_(osTid), ctx_(new W32TContext(this)) {
    dbkThreadId_ = id;
}

W32Thread::~W32Thread() {
    // Hooks held go back to the session's set.
    if (session && (wmHooks.sent || wmHooks.posted)) checkWMHooks(wmHooks, 0, session->wmHooks);
    ctx_->Release();
}

void W32Thread::markSuspended(uint32_t setting) {
    DBK_LOG("W32Thread::markSuspended(%s) osId 0x%x", suspendSettingName(setting), osTid_);
    // Worked out before the base call, which may change whySuspend. A repeated call for a thread
    // that is already running does not touch the hooks again.
    const bool resumes = setting == TSUSP_NOT_SUSPENDED && whySuspend != TSUSP_NOT_SUSPENDED;
    // The registers must be written before the thread is marked as running; afterwards regs would
    // no longer treat the copy as that of a stopped thread.
    if (setting == TSUSP_NOT_SUSPENDED && state == DbkTState_STOPPED && !ctx_->set())
        DBK_ASSERT_TEXT("W32Thread::markSuspended: SetThreadContext failed");
    IThread::markSuspended(setting);
    if (resumes && session) checkWMHooks(wmHooks, proc->opts.tracedEventsMask, session->wmHooks);
}

namespace {
// The refusal travels in rc alone; the HRESULT stays 0, so callers have to look at rc.
HRESULT refuse(DbkRc* rc, uint32_t code = DBKERR_INVALID) {
    *rc = DbkRc::error(code);
    return 0;
}
}  // namespace

HRESULT W32Thread::threadOsInfo(void* record, DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::threadOsInfo");
    if (!record || state == DbkTState_EXITED) return refuse(rc, DBKERR_OS_CALL);
    // The record every thread kind fills, so a reader finds the names
    // (none for a native thread) where a Java thread puts them.
    auto* info = static_cast<DbkThreadOsInfo*>(record);
    *info = DbkThreadOsInfo{};
    info->osThreadId = osTid_;
    // Points into this thread's own record, so it is valid only while the thread lives and keeps
    // that exception.
    info->exceptionInfo = lastException ? &*lastException : nullptr;
    *rc = DbkRc::ok();
    return 0;
}

// Continues the whole program, not just this thread; stop likewise acts on the process.
HRESULT W32Thread::run(DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::run");
    *rc = w32proc->runAll();
    return 0;
}

HRESULT W32Thread::stop(DbkRc* rc) { return w32proc->stop(rc); }

// Statement steps and returns need the line tables of the symbol readers.
HRESULT W32Thread::stmtStep(uint32_t runTo1stSource, DbkRc* rc) {
    // The true asks for stepping into calls; stmtStepOver differs only in passing false.
    DbkApiGuard g(session, "W32Thread::stmtStep");
    *rc = w32proc->stmtStepThread(this, true, runTo1stSource != 0);
    return 0;
}
HRESULT W32Thread::stmtStepOver(uint32_t runTo1stSource, DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::stmtStepOver");
    *rc = w32proc->stmtStepThread(this, false, runTo1stSource != 0);
    return 0;
}

HRESULT W32Thread::instrStep(DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::instrStep");
    *rc = w32proc->stepThread(this);
    return 0;
}

HRESULT W32Thread::instrStepOver(DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::instrStepOver");
    *rc = w32proc->stepOverThread(this);
    return 0;
}
HRESULT W32Thread::returnFromFunction(DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::returnFromFunction");
    *rc = w32proc->returnFromFunction(this);
    return 0;
}

namespace {
// Cuts the text to fit and always terminates it: with size 4, "12345" becomes "123". The fixed
// format keeps percent signs in the text from being interpreted.
void copyResult(const std::string& text, char* buf, uint32_t size) {
    if (!buf || !size) return;
    std::snprintf(buf, size, "%s", text.c_str());
}
}  // namespace

// The native evaluator takes precedence; the base's choice counts only when the process has none.
IEvaluator* W32Thread::evaluator() {
    if (IEvaluator* e = w32proc->nativeEvaluator()) return e;
    return IThread::evaluator();
}

HRESULT W32Thread::evaluate(const char* expr, char* buf, uint32_t size, uint32_t* out1, uint32_t arg, uint32_t f,
                            uint32_t l, uint32_t s, uint32_t flags, uint32_t* out2, uint32_t* out3, uint32_t* opResult,
                            DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::evaluate");
    DBK_LOG("W32Thread::evaluate(%s) at (%d,%d,%d) in osThreadId 0x%x", expr ? expr : "", int(f), int(l), int(s),
            unsigned(osTid_));
    // The outputs are emptied before any check, so a refused request leaves no stale text or
    // numbers behind.
    if (buf && size) buf[0] = 0;
    for (uint32_t* o : {out1, out2, out3, opResult})
        if (o) *o = 0;
    NativeEvaluator* ne = w32proc->nativeEvaluator();
    // A position names the frame to evaluate in (the library's numbering),
    // and the evaluator that owns it serves the request.
    Eval32::EvalWords words;
    words.arg = arg;
    words.flags = flags;
    words.pos = CodePos{f, l, s};
    // File and line both 0 mean that no frame was named. Otherwise importCodePos converts the
    // position in place, and the evaluator it answers replaces the process's own if it is a native
    // one. The null check comes after this because a position can supply an evaluator where the
    // process has none.
    if (f || l)
        if (auto* owner = dynamic_cast<NativeEvaluator*>(w32proc->codePosMap.importCodePos(&words.pos))) ne = owner;
    if (!ne) {
        DBK_LOG(" ERROR: appropriate evaluator not available");
        return refuse(rc, DBKERR_EVAL);
    }
    if (state != DbkTState_STOPPED) return refuse(rc, DBKERR_THREAD_STATE);
    // An evaluation parked in a call keeps the evaluator occupied, so a second one is turned away
    // instead of disturbing it.
    if (ne->host().busy()) {
        DBK_LOG("nested evaluation error");
        return refuse(rc, DBKERR_THREAD_STATE);
    }
    std::string text;
    *rc = ne->evaluate(this, expr ? expr : "", text, &words);
    // The result text reaches buf only when the evaluation has finished, so buf and out1 are
    // handed on; out2 and out3 stay 0 on this path.
    if (rc->isPending()) {
        // Parked in a call into the program: it runs under the event handling.
        *rc = w32proc->runEvaluationCall(this, ne, buf, size, out1);
        DBK_LOG("eval %s deferred", expr ? expr : "");
        return 0;
    }
    if (out1) *out1 = words.out1;
    if (out2) *out2 = words.out2;
    if (out3) *out3 = words.out3;
    // Copied whatever rc says; only rc tells a value from a failure.
    copyResult(text, buf, size);
    DBK_LOG("eval %s completed %s", expr ? expr : "", text.c_str());
    return 0;
}

// The shared start of modify and evalCondition: the process's evaluator, a
// stopped thread, no evaluation under way.
NativeEvaluator* W32Thread::readyEvaluator(const char* what, DbkRc* rc) {
    // A null answer means rc already holds the refusal, so the callers simply return 0.
    NativeEvaluator* ne = w32proc->nativeEvaluator();
    if (!ne) {
        DBK_LOG(" ERROR: appropriate evaluator not available");
        refuse(rc, DBKERR_EVAL);
        return nullptr;
    }
    if (state != DbkTState_STOPPED) {
        refuse(rc, DBKERR_THREAD_STATE);
        return nullptr;
    }
    if (ne->host().busy()) {
        DBK_LOG("nested %s error", what);
        refuse(rc, DBKERR_THREAD_STATE);
        return nullptr;
    }
    return ne;
}

HRESULT W32Thread::modify(const char* expr, char* buf, uint32_t size, uint32_t*, DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::modify");
    if (buf && size) buf[0] = 0;
    // No position is taken here, so the process's own evaluator serves the request, unlike in
    // evaluate.
    NativeEvaluator* ne = readyEvaluator("evaluation/modify", rc);
    if (!ne) return 0;
    std::string text;
    *rc = ne->modify(this, expr ? expr : "", text);
    if (rc->isPending()) {
        *rc = w32proc->runEvaluationCall(this, ne, buf, size, nullptr);
        return 0;
    }
    copyResult(text, buf, size);
    return 0;
}

HRESULT W32Thread::evalCondition(const char* cond, const char*, uint32_t, uint32_t* r, DbkRc* rc) {
    DbkApiGuard g(session, "W32Thread::evalCondition");
    // Stays 0 after a refusal, a failure or a parked call, so rc is needed to tell these from a
    // condition that is false.
    if (r) *r = 0;
    NativeEvaluator* ne = readyEvaluator("eval/evalCondition", rc);
    if (!ne) return 0;
    std::string text;
    *rc = ne->evalCondition(this, cond ? cond : "", text);
    // A condition that calls into the program is not waited for here.
    if (rc->isPending()) {
        *rc = w32proc->runEvaluationCall(this, ne, nullptr, 0, nullptr);
        return 0;
    }
    // Only the exact text "1" counts as true; a result of "2" gives 0.
    if (r) *r = rc->isOk() && text == "1" ? 1 : 0;
    return 0;
}

HRESULT W32Thread::newInsp(const char* expr, const CodePos* pos, uint32_t value, IDbkInspect** i) {
    DbkApiGuard g(session, "W32Thread::newInsp");
    // Created and handed out even when the process has no native evaluator; the inspector then
    // receives a null one.
    auto* in = new Inspect32(this, w32proc->nativeEvaluator());
    in->inspect(expr ? expr : "", pos ? *pos : CodePos{}, value);
    *i = in;
    return 0;
}
HRESULT W32Thread::subInsp(IDbkInspect* parent, uint32_t kind, uint32_t index, IDbkInspect** i) {
    DbkApiGuard g(session, "W32Thread::subInsp");
    // Gives null for a null parent or one of another class, and subInspect is called in either
    // case.
    auto* p = dynamic_cast<Inspect32*>(parent);
    auto* in = new Inspect32(this, w32proc->nativeEvaluator());
    in->subInspect(p, kind, index);
    *i = in;
    return 0;
}
HRESULT W32Thread::delInsp(IDbkInspect* i) {
    // Gives up the caller's reference to an inspector handed out by the functions here; null is
    // ignored.
    if (i) ReleaseDbkIntf(i);
    return 0;
}
namespace {
// The thread whose scopes or variables are being listed, and the IDE's cookie.
W32Thread* gListedThread = nullptr;
// Both variables are overwritten by each listing, so listings must not overlap, and the adapters
// are meaningful only during the library call.
uint32_t gListedCookie = 0;
int scopeIterAdapter(const DbkScopeRec* scope, void*) {
    // The IDE's answer goes back to the library unchanged; it is 0 when the thread has no client.
    uint32_t cont = 0;
    if (gListedThread && gListedThread->clntOps) gListedThread->clntOps->scopeIter(scope, gListedCookie, &cont);
    return int(cont);
}
int varInfoIterAdapter(const char* name, const char* value, const char* type, uint32_t location, uint32_t storage,
                       uint32_t hasLocation, void*) {
    uint32_t cont = 0;
    if (gListedThread && gListedThread->clntOps)
        gListedThread->clntOps->varInfoIter(name, value, type, location, storage, 0, hasLocation, gListedCookie, &cont);
    return int(cont);
}
}  // namespace

HRESULT W32Thread::getScopes(uint32_t f, uint32_t l, uint32_t s, uint32_t v1, uint32_t v2, uint32_t cookie,
                             uint32_t* r) {
    DbkApiGuard g(session, "W32Thread::getScopes");
    *r = 0;
    gListedThread = this;
    gListedCookie = cookie;
    NativeEvaluator* ne = w32proc->nativeEvaluator();
    // The library is asked only once this thread has been bound to the evaluator; otherwise the
    // result stays 0.
    if (!ne || !ne->library() || !ne->bindThread(this)) return 0;
    CodePos pos{f, l, s};
    if (pos.f || pos.l) w32proc->codePosMap.importCodePos(&pos);
    *r = ne->library()->getScopes(pos, v1, v2, cookie, scopeIterAdapter);
    return 0;
}

HRESULT W32Thread::getVariableInfo(uint32_t scope, uint32_t frame, uint32_t first, uint32_t count, uint32_t cookie,
                                   uint32_t* r) {
    DbkApiGuard g(session, "W32Thread::getVariableInfo");
    *r = 0;
    // Set before the library call, since varInfoIterAdapter reads both while the call is running.
    gListedThread = this;
    gListedCookie = cookie;
    NativeEvaluator* ne = w32proc->nativeEvaluator();
    if (!ne || !ne->library() || !ne->bindThread(this)) return 0;
    *r = ne->library()->getVariableInfo(scope, frame, first, count, cookie, varInfoIterAdapter);
    return 0;
}
HRESULT W32Thread::newInspLocals(const CodePos* pos, uint32_t value, IDbkInspect** i) {
    DbkApiGuard g(session, "W32Thread::newInspLocals");
    auto* in = new Inspect32(this, w32proc->nativeEvaluator());
    // A null position is passed on as an all-zero one, as in newInsp.
    in->inspectLocals(pos ? *pos : CodePos{}, value);
    *i = in;
    return 0;
}

}  // namespace dbk
