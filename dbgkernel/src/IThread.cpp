/*
 * Implements what debuggee threads share: the queries that hand state and helper objects to the
 * IDE, the moves between runnable, blocked and stopped, and register lookup for the disassembler.
 * The HRESULT methods open a DbkApiGuard on the session or go through guardedAnswer, and objects
 * they hand out carry a reference the caller must release. markSuspended sets the state field,
 * which then decides whether the call-stack queries reach the StackComposite or give an empty
 * answer.
 */
#include "IThread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DbkTrace.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IProc.h"
#include "ITContext.h"

namespace dbk {

IThread::IThread(IProc* proc, uint32_t type)
    : session(proc->session), proc(proc), type_(type), stack(this) {
    // The cursor receives this thread as its DisasmThread, so the decoder's register reads come
    // back to registerValue().
    disasm = new Disassembler(proc, this);
}

// DbkRelease nulls both pointers after releasing them, so these checks prevent a second release.
IThread::~IThread() {
    if (disasm) disasm->Release();
    if (clntOps) clntOps->Release();
}

IInterface* IThread::findInterface(const Guid& iid) {
    return iid == IDbkThread::IID ? static_cast<IDbkThread*>(this) : DbkCom::findInterface(iid);
}

HRESULT IThread::threadType(uint32_t* type) { return guardedAnswer(session, "IThread::threadType", type, type_); }

HRESULT IThread::threadState(uint32_t* s) { return guardedAnswer(session, "IThread::threadState", s, state); }

HRESULT IThread::dbkThreadId(DbkThreadId_t* id) { return guardedAnswer(session, "IThread::dbkThreadId", id, dbkThreadId_); }

HRESULT IThread::whyStoppedMask(uint32_t* mask) { return guardedAnswer(session, "IThread::whyStoppedMask", mask, whyStopped); }

HRESULT IThread::faultString(const char** text) { return guardedAnswer(session, "IThread::faultString", text, fault); }

HRESULT IThread::ourProc(IDbkProc** p) {
    DbkApiGuard g(session, "IThread::ourProc");
    proc->AddRef();
    *p = proc;
    return 0;
}

HRESULT IThread::getContext(IDbkTContext** ctx) {
    DbkApiGuard g(session, "IThread::getContext");
    ITContext* c = context();
    if (c) c->AddRef();
    *ctx = c;
    return 0;
}

HRESULT IThread::getDisasm(IDbkDisasm** d) {
    DbkApiGuard g(session, "IThread::getDisasm");
    if (disasm) disasm->AddRef();
    *d = disasm;
    return 0;
}

HRESULT IThread::getEvaluator(IDbkEvaluator** eval) {
    DbkApiGuard g(session, "IThread::getEvaluator");
    IEvaluator* e = evaluator();
    if (e) e->AddRef();
    *eval = e;
    return 0;
}

HRESULT IThread::setEvaluator(IDbkEvaluator* eval, DbkRc* rc) {
    DbkApiGuard g(session, "IThread::setEvaluator");
    // The cast gives null for a null eval or one that is not an IEvaluator, and storing null
    // clears the thread's evaluator.
    setEvaluatorObj(dynamic_cast<IEvaluator*>(eval));
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IThread::getCallCount(uint32_t* count) {
    DbkApiGuard g(session, "IThread::getCallCount");
    *count = state == DbkTState_STOPPED ? stack.getCallCount() : 0;
    return 0;
}

HRESULT IThread::getCallHeader(uint32_t frame, char* buf, uint32_t size) {
    DbkApiGuard g(session, "IThread::getCallHeader");
    if (!(buf && size > 0)) {
        DBK_ASSERT_TEXT("hdr != 0 && hdrSize > 0");
        return 0;
    }
    // Frames count from 1 and come from the list built by the last getCallCount, so call that
    // first after each stop.
    if (state == DbkTState_STOPPED) stack.getCallHeader(frame, buf, size);
    else buf[0] = 0;
    return 0;
}

HRESULT IThread::getCallPos(uint32_t frame, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value,
                            CodePos* pos) {
    DbkApiGuard g(session, "IThread::getCallPos");
    // For a thread that is not stopped only pos is filled in; funcStart, funcEnd and value keep
    // what the caller had in them.
    if (state == DbkTState_STOPPED) {
        stack.getCallPos(frame, funcStart, funcEnd, value, pos);
    } else if (pos) {
        *pos = CodePos{kNoFramesFile, 0, 0};
    }
    return 0;
}

HRESULT IThread::getInterpThread(IDbkThread** thread) {
    DbkApiGuard g(session, "IThread::getInterpThread");
    if (!thread) {
        DBK_ASSERT_TEXT("threadPtr");
        return 0;
    }
    // The thread's own answer comes first. Failing that, the process's evaluators are asked in
    // list order until one knows an interpreter thread for this one; if none does, the caller gets
    // null.
    IThread* t = interpThread();
    if (!t && proc) {
        CircList::Iter it(proc->evaluators);
        while (ListLink* l = it.next())
            if ((t = static_cast<IEvaluator*>(l)->interpThreadOf(this))) break;
    }
    if (t) t->AddRef();
    *thread = t;
    return 0;
}

HRESULT IThread::getInterpHostThread(IDbkThread** thread) {
    DbkApiGuard g(session, "IThread::getInterpHostThread");
    if (!thread) {
        DBK_ASSERT_TEXT("threadPtr");
        return 0;
    }
    IThread* t = interpHostThread();
    if (t) t->AddRef();
    *thread = t;
    return 0;
}

// Release() has to come last because it may destroy the thread. The pointers are nulled before it
// so that the destructor finds nothing left to release.
void IThread::DbkRelease() {
    DBK_LOG("IThread::DbkRelease");
    if (clntOps) clntOps->Release();
    clntOps = nullptr;
    if (disasm) {
        disasm->Release();
        disasm = nullptr;
    }
    Release();
}

// Settings 5 and 6 mean running and blocked; every other value stops the thread, including 0 and
// 1, which isSuspendedSetting() does not count as suspended. Stopping resets whyStopped to
// UNKNOWN, so a specific reason must be set with changeWhyStopped() after this call.
void IThread::markSuspended(uint32_t setting) {
    DBK_LOG("IThread::markSuspended osId 0x%x %s -> %s", osThreadId(), suspendSettingName(whySuspend),
            suspendSettingName(setting));
    whySuspend = setting;
    if (setting == TSUSP_NOT_SUSPENDED) {
        state = DbkTState_RUNNABLE;
        whyStopped = DbkTStop_NOT_STOPPED;
        fault[0] = 0;
        // The state is already RUNNABLE here, so a client that queries the thread from the
        // callback sees it running. The pending flag is cleared even when there is no client to
        // tell.
        if (pendingNotification && clntOps && proc->clntOps) clntOps->ntfyThread(ThreadEv_RUNS);
        pendingNotification = 0;
    } else if (setting == TSUSP_BLOCKED) {
        state = DbkTState_BLOCKED;
        fault[0] = 0;
    } else {
        state = DbkTState_STOPPED;
        whyStopped = DbkTStop_UNKNOWN;
    }
    // The interpreter thread follows with the same setting through its own markSuspended, so a
    // chain of interpThread() links must not lead back to this thread.
    if (IThread* i = interpThread()) i->markSuspended(setting);
}

void IThread::changeWhyStopped(uint32_t mask) {
    DBK_LOG("changeWhyStopped -> %s", whyStoppedText(mask));
    whyStopped = mask;
}

void IThread::setFaultString(const char* fmt, ...) {
    char tmp[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(tmp, sizeof tmp, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, so 1023 characters or more trip the assertion. A
    // 300-character text passes and is cut to 254 by the copy below, leaving room for the
    // terminator.
    if (n < 0 || size_t(n) >= sizeof tmp - 1) DBK_ASSERT_TEXT("(p-tmp < sizeof(tmp)-1)");
    const size_t len = std::min(std::strlen(tmp), sizeof fault - 1);
    std::memcpy(fault, tmp, len);
    fault[len] = 0;
}

CodePos IThread::currentCodePos() {
    CodePos pos;
    if (ITContext* c = context()) proc->findSourceLine(c->eip(), 0, 0, &pos);
    return pos;
}

// Maps decoder register numbers to values: 1-8 are bytes, 9-16 words, 17-24 and again 25-32 full
// registers, 41-46 segments. Other numbers give 0, as do unreadable registers, so callers cannot
// tell those cases from a real zero.
uint32_t IThread::registerValue(int n) {
    ITContext* c = context();
    DbkRegs* r = c ? c->registers() : nullptr;
    if (!r) return 0;
    // x86 encoding order: accumulator, counter, data, base, stack, frame, source, destination.
    const uint32_t r32[8] = {r->EAX, r->ECX, r->EDX, r->EBX, r->ESP, r->EBP, r->ESI, r->EDI};
    if (n >= 1 && n <= 8) {
        // Numbers 5-8 are the high bytes of the first four registers. For n = 6, i is 5 & 3 = 1,
        // which picks ECX, and the shift by 8 yields CH.
        const int i = (n - 1) & 3;
        return n <= 4 ? (r32[i] & 0xFF) : ((r32[i] >> 8) & 0xFF);
    }
    if (n >= 9 && n <= 16) return r32[n - 9] & 0xFFFF;
    if (n >= 17 && n <= 24) return r32[n - 17];
    if (n >= 25 && n <= 32) return r32[n - 25];
    const uint16_t seg[6] = {r->ES, r->CS, r->SS, r->DS, r->FS, r->GS};
    if (n >= 41 && n <= 46) return seg[n - 41];
    return 0;
}

}  // namespace dbk
