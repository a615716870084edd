// The kernel client's threads, their kernel callbacks, and inspectors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "ide/debugger/kernelclient/KernelClient.h"

namespace ide::debugger {

namespace {

// Bits 0 to 8 pass through unchanged and bit 10 moves down to bit 9, so 0x401 becomes 0x201. Bit 9
// of the input is dropped: 0x200 alone gives 0.
uint16_t KernelAttributes(uint32_t bits) { return uint16_t((bits & 0x1FF) | ((bits & 0x400) ? 0x200 : 0)); }

// Null becomes an empty string, because building a std::string from a null pointer is undefined.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// strnlen stops at max, so a long text is cut there and one without a terminator is not read past
// that point.
std::string Cut(const char* text, size_t max) {
    if (!text) return {};
    return std::string(text, strnlen(text, max));
}

TDebugCodePos FromKernel(const dbk::CodePos& p) { return {int32_t(p.f), int32_t(p.l), int32_t(p.s)}; }

// A Java thread hands out an inspector with a reference of the caller's; a
// native thread hands out the one its delInsp gives up, so releasing it here
// as well would free the inspector under the client.
void ReleaseHandedInspector(dbk::IDbkThread* thread, dbk::IDbkInspect* inspector) {
    uint32_t type = 0;
    thread->threadType(&type);
    if (type == dbk::DbkTType_JAVA) inspector->Release();
}

}  // namespace

// ---- TMyDbkThread -------------------------------------------------------------------

TMyDbkThread::TMyDbkThread(TMyDbkProcess* process, dbk::IDbkThread* kernelThread)
    : kernel_(kernelThread), process_(process) {
    // The wrapper takes its own kernel reference and its destructor gives it back, so the caller
    // still owns the reference it came with.
    kernel_->AddRef();
    kernel_->threadType(&type_);
    // With this evaluator kind, getState also looks up the stop reason for a Java thread in the
    // blocked state instead of reporting it as blocked.
    if (type_ == dbk::DbkTType_JAVA && process && process->evaluatorKind == dbk::DbkEval_JAVA12)
        stoppedState_ = dbk::DbkTState_BLOCKED;
}

TMyDbkThread::~TMyDbkThread() { kernel_->Release(); }

// The last Release destroys the object, and with it the kernel reference, so a caller must not
// touch the thread afterwards.
void TMyDbkThread::Release() {
    if (--refs_ == 0) delete this;
}

// A step the kernel refuses is reported through the same onThreadStop that ntfyThread uses for a
// real stop, so the client sees the thread as stopped.
void TMyDbkThread::StepFailed() {
    if (process_) process_->callback->onThreadStop(this);
}

void TMyDbkThread::stepOver() {
    // readyToRun is asked last, so the client hears the question only when there is a process with
    // a live kernel object; a false answer cancels the step.
    if (!process_ || !process_->kernel || !process_->callback->readyToRun()) return;
    DbkRc rc;
    kernel_->stmtStepOver(1, &rc);
    if (rc.isError()) StepFailed();
}

void TMyDbkThread::traceInto() {
    if (!process_ || !process_->kernel || !process_->callback->readyToRun()) return;
    DbkRc rc;
    kernel_->stmtStep(1, &rc);
    if (rc.isError()) StepFailed();
}

int32_t TMyDbkThread::getId() {
    // Zero marks an id not read yet. Later calls answer from the cache without going to the
    // kernel.
    if (id_ == 0) {
        dbk::DbkThreadId_t id = 0;
        kernel_->dbkThreadId(&id);
        id_ = int32_t(id);
    }
    return id_;
}

uint8_t TMyDbkThread::getState() {
    uint32_t state = 0;
    kernel_->threadState(&state);
    // The stopped thread itself is in state 0 on every kernel; a JDK 1.2
    // process holds its other Java threads in state 2.
    if (state == dbk::DbkTState_STOPPED || state == stoppedState_) {
        uint32_t why = 0;
        kernel_->whyStoppedMask(&why);
        // Several reasons can be set at once and the first match wins: a step that ends on a
        // breakpoint is reported as a finished step, and a breakpoint outranks an exception.
        if (why & dbk::DbkTStop_STEP_DONE) return kThreadStepDone;
        if (why & dbk::DbkTStop_AT_BP) return kThreadAtBreakpoint;
        if (why & dbk::DbkTStop_XEV) return kThreadAtException;
        return kThreadSuspended;
    }
    // Only states that did not count as stopped above get here, so 2 means blocked just for
    // threads whose stoppedState_ was not set to it.
    switch (state) {
        case 0: return kThreadSuspended;
        case 1: return kThreadRunnable;
        case 2: return kThreadBlocked;
        default: return kThreadOther;
    }
}

// The name pointers in the result point into name_ and group_, so they hold only until the next
// getInfo on this thread or its destruction. If the kernel call fails, no names are filled in, but
// the state still is.
TDebugThreadInfo TMyDbkThread::getInfo() {
    TDebugThreadInfo info;
    // The kernel's record: words 3 and 4 point to the thread's and its
    // group's names, word 6 is the VM's thread state.
    uintptr_t record[16] = {};
    DbkRc rc;
    kernel_->threadOsInfo(record, &rc);
    uint32_t type = 0;
    kernel_->threadType(&type);
    if (rc.isOk() && type == dbk::DbkTType_WIN32) {
        // A native thread's record has no names: the thread is named by its
        // OS thread id, its group by the program it belongs to.
        name_ = std::to_string(record[1]);
        group_.clear();
        if (process_) {
            // Either slash counts as a separator, so "C:\work\app.exe" gives the group "app.exe";
            // a program without a path is used whole.
            const size_t slash = process_->program.find_last_of("/\\");
            group_ = slash == std::string::npos ? process_->program : process_->program.substr(slash + 1);
        }
        info.threadName = name_.c_str();
        info.groupName = group_.c_str();
        info.detailState = kDetailNone;
    } else if (rc.isOk()) {
        // The note on the record counts words from 1, the array from 0: word 3 is record[2] and
        // word 6 is record[5].
        name_ = Text(reinterpret_cast<const char*>(record[2]));
        group_ = Text(reinterpret_cast<const char*>(record[3]));
        // A missing name goes out as null rather than as an empty string, so the client can tell
        // the two apart.
        info.threadName = record[2] ? name_.c_str() : nullptr;
        info.groupName = record[3] ? group_.c_str() : nullptr;
        switch (uint32_t(record[5])) {
            case 0: info.detailState = kDetailRunnable; break;
            case 1: info.detailState = kDetailSuspended; break;
            case 2: info.detailState = kDetailMonitorWait; break;
            case 3: info.detailState = kDetailCondvarWait; break;
            case 4: info.detailState = kDetailMonitorSuspended; break;
            default: info.detailState = kDetailNone;
        }
    }
    info.state = getState();
    return info;
}

bool TMyDbkThread::evaluate(const TDebugCodePos& pos, const char* expr, uint8_t& modifiable, char* result,
                            int32_t size, int32_t& errorPos) {
    // The kernel is told size - 1, which as an unsigned number would wrap to 0xFFFFFFFF for a size
    // of 0.
    if (size <= 0) return false;
    uint32_t mod = 0, unused1 = 0, unused2 = 0, errPos = 0;
    DbkRc rc;
    kernel_->evaluate(expr, result, uint32_t(size - 1), &mod, 1, uint32_t(pos.unitId), uint32_t(pos.line),
                      uint32_t(pos.moduleId), 0, &unused1, &unused2, &errPos, &rc);
    // The error position is handed over before the error check, so a caller has it even when the
    // evaluation fails; modifiable is set only on success.
    errorPos = int32_t(errPos);
    if (rc.isError()) return false;
    // The kernel may answer "pending" and finish later. The result may be used only after the wait
    // succeeds, which is why mod is read below this line.
    if (rc.isPending() && !WaitForDbkResult(rc, process_ ? process_->callback : nullptr)) return false;
    modifiable = uint8_t(mod);
    return true;
}

bool TMyDbkThread::modify(const char* newValue, char* result, int32_t size, int32_t& errorPos) {
    if (size <= 0) return false;
    uint32_t errPos = 0;
    DbkRc rc;
    // No expression or position goes along with the new value, so the kernel must already know
    // what is to be changed.
    kernel_->modify(newValue, result, uint32_t(size - 1), &errPos, &rc);
    errorPos = int32_t(errPos);
    if (rc.isError()) return false;
    if (rc.isPending() && !WaitForDbkResult(rc, process_ ? process_->callback : nullptr)) return false;
    return true;
}

bool TMyDbkThread::evalCondition(const char* condition) {
    char buffer[10] = {};
    uint32_t value = 0;
    DbkRc rc;
    kernel_->evalCondition(condition, buffer, 10, &value, &rc);
    // A condition that fails to evaluate, or whose wait fails, counts as false. The text in buffer
    // is ignored; only value decides.
    if (rc.isError()) return false;
    if (rc.isPending() && !WaitForDbkResult(rc, process_ ? process_->callback : nullptr)) return false;
    return value != 0;
}

ITDebugInspect* TMyDbkThread::newInspect(const char* expr, TDebugCodePos& pos, int32_t frame) {
    dbk::CodePos p{uint32_t(pos.unitId), uint32_t(pos.line), uint32_t(pos.moduleId)};
    dbk::IDbkInspect* insp = nullptr;
    kernel_->newInsp(expr, &p, uint32_t(frame), &insp);
    if (!insp) return nullptr;
    // The wrapper's constructor takes its reference before the handed one is released. In the
    // other order a Java inspector could be freed before the wrapper holds it.
    auto* inspector = new TMyDbkInspector(kernel_, insp);
    ReleaseHandedInspector(kernel_, insp);
    // javaEvaluateFcn sets this flag while the client evaluates for the kernel. In that time the
    // inspector is taken as valid without asking whether its results are available.
    if (inJavaEvaluation) {
        inspector->invalid = false;
    } else {
        DbkRc rc;
        insp->resultsAvailable(&rc);
        inspector->invalid = !rc.isOk();
    }
    // The kernel gets p by address and may move it, so the caller's position is updated from it,
    // but only for a valid inspector.
    if (!inspector->invalid) pos = FromKernel(p);
    return inspector;
}

int32_t TMyDbkThread::getCallCount() {
    uint32_t n = 0;
    kernel_->getCallCount(&n);
    return int32_t(n);
}

void TMyDbkThread::getCallHeader(int32_t frame, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    // Terminating the buffer before and after the call covers both ends: a kernel that writes
    // nothing leaves an empty header, and one that fills the buffer is cut at the last byte.
    buffer[0] = 0;
    kernel_->getCallHeader(uint32_t(frame), buffer, uint32_t(size));
    buffer[size - 1] = 0;
    uint32_t type = 0;
    kernel_->threadType(&type);
    if (type != dbk::DbkTType_WIN32 || !process_ || !buffer[0]) return;
    // A native frame is named by its function alone: the header is written
    // as a Java frame's, "function() : line, class, file" (no class here),
    // so the frame row shows its line and file and knows where to go.
    int32_t handle = 0;
    const TDebugCodePos pos = getCallPos(frame, nullptr, nullptr, handle);
    if (pos.line <= 0) {
        // Without source only the function is named.
        std::snprintf(buffer, size_t(size), "%s", (std::string(buffer) + " :").c_str());
        return;
    }
    std::string file = process_->getSourceName(pos);
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    const std::string header = std::string(buffer) + " : " + std::to_string(pos.line) + ",, " + file;
    std::snprintf(buffer, size_t(size), "%s", header.c_str());
}

// Gives a frame's current position as the result and its method's bounds through the two pointers,
// either of which may be null. Frames count from 1, the top one, as getCodePos relies on.
TDebugCodePos TMyDbkThread::getCallPos(int32_t frame, TDebugCodePos* methodStart, TDebugCodePos* methodEnd,
                                       int32_t& frameHandle) {
    // The kernel's start and end are three words each.
    uint32_t start[3] = {}, end[3] = {};
    uint32_t handle = 0;
    dbk::CodePos pos;
    kernel_->getCallPos(uint32_t(frame), start, end, &handle, &pos);
    frameHandle = int32_t(handle);
    if (methodStart) *methodStart = {int32_t(start[0]), int32_t(start[1]), int32_t(start[2])};
    if (methodEnd) *methodEnd = {int32_t(end[0]), int32_t(end[1]), int32_t(end[2])};
    return FromKernel(pos);
}

TDebugCodePos TMyDbkThread::getCodePos() {
    if (!process_) return {};
    dbk::IDbkTContext* ctx = nullptr;
    kernel_->getContext(&ctx);
    uint32_t addr = 0;
    // Without a context addr stays 0, which leads to the same top-frame lookup as a context with
    // no address.
    if (ctx) {
        ctx->currAddr(&addr);
        ctx->Release();
    }
    if (addr) return FromKernel(process_->FindSourceLine(addr));
    // A thread whose context has no code address (a Java thread) stopped
    // where its top frame is.
    if (getCallCount() < 1) return {};
    int32_t handle = 0;
    return getCallPos(1, nullptr, nullptr, handle);
}

// The caller owns the list and gives it back through freeScopeList. It is never null: without a
// process it is simply empty.
TDebugScopeList* TMyDbkThread::getScopeList(const TDebugCodePos& pos) {
    auto* list = new TDebugScopeList;
    if (!process_) return list;
    // getScopes delivers its scopes through scopeIter, which appends to pendingScopes while the
    // call runs. Both fields must be set before the call, and the fresh cookie lets scopeIter
    // ignore answers meant for another request.
    pendingScopes = list;
    pendingCookie = process_->nextCookie++;
    uint32_t result = 0;
    kernel_->getScopes(uint32_t(pos.unitId), uint32_t(pos.line), uint32_t(pos.moduleId), 0, 0, pendingCookie,
                       &result);
    // From here on scopeIter ignores late calls, so it cannot write into a list the caller may
    // already have freed.
    pendingScopes = nullptr;
    pendingCookie = 0;
    return list;
}

// The list holds plain pointers, so each scope has to be deleted before the list itself.
void TMyDbkThread::freeScopeList(TDebugScopeList* list) {
    if (!list) return;
    for (TDebugScope* s : *list) delete s;
    delete list;
}

bool TMyDbkThread::getVariableInfo(const TDebugScope& scope, int32_t frame, int32_t variable, TDebugVarInfo& info) {
    info.value = kUnknownValue;
    uint32_t count = 0;
    if (process_) {
        // Works like getScopeList, but varInfoIter writes straight into the caller's info. The
        // pointer is cleared after the call because info belongs to the caller and may not outlive
        // it.
        pendingVar = &info;
        pendingCookie = process_->nextCookie++;
        // The IDE counts a scope's variables from 1; a native unit's
        // evaluator counts them from 0.
        const int32_t index = process_->native ? variable - 1 : variable;
        // Variable 0 of a native unit would become index -1, a huge unsigned number. It is not
        // asked for, count stays 0 and the variable is shown as unknown.
        if (index >= 0)
            kernel_->getVariableInfo(uint32_t(scope.scopeId), uint32_t(frame), uint32_t(index), 1, pendingCookie,
                                     &count);
        pendingVar = nullptr;
        pendingCookie = 0;
    }
    if (count != 1) {
        info.name = kUnknownValue;
        info.typeName = kUnknownValue;
        info.attributes = 0;
    }
    return count == 1;
}

// Fills info as getVariableInfo does and never creates an inspector, so callers must be ready for
// null.
ITDebugInspect* TMyDbkThread::getVariableInfoEx(const TDebugScope& scope, int32_t frame, int32_t variable,
                                                TDebugVarInfo& info) {
    getVariableInfo(scope, frame, variable, info);
    return nullptr;
}

// ---- thread callbacks -------------------------------------------------------------------

TMyDbkThreadClntOps::~TMyDbkThreadClntOps() {
    if (thread) thread->Release();
}

dbk::HRESULT TMyDbkThreadClntOps::ntfyThread(uint32_t event) {
    // Once ForgetThread has cleared process, a late stop event is ignored here.
    if (event != dbk::ThreadEv_STOP || !process) return 0;
    // The code after the callback works only through this local, so it does not depend on process,
    // which ForgetThread clears.
    TMyDbkProcess* p = process;
    p->stoppedOnce = true;
    p->DropRunToCursor();
    // ThreadObject returns a counted reference, or null for a native thread of a Java program that
    // has no Java thread behind it; the client is then notified with null.
    TMyDbkThread* stopped = p->ThreadObject(thread->KernelThread());
    p->callback->onThreadStop(stopped);
    if (stopped) {
        // The counted reference either moves into an empty currentThread or is released, so it is
        // dropped exactly once.
        if (!p->currentThread) p->currentThread = stopped;
        else stopped->Release();
    }
    if (p->runOnAtFirstStop) {
        // The flag is cleared before running on, so only one stop is passed over. The client has
        // already seen that stop and can still hold the program through readyToRun.
        p->runOnAtFirstStop = false;
        if (p->callback->readyToRun() && p->kernel) {
            DbkRc rc;
            p->kernel->run(&rc);
        }
    }
    return 0;
}

dbk::HRESULT TMyDbkThreadClntOps::ntfy1stChanceException(uint32_t* stop) {
    *stop = 0;
    return 0;
}

dbk::HRESULT TMyDbkThreadClntOps::javaEvaluateFcn(const char* expr, dbk::IDbkThread* kt, dbk::CodePos* pos,
                                                  char* buf, uint32_t size, uint32_t* done) {
    *done = 0;
    TMyDbkProcess* p = nullptr;
    if (kt) {
        dbk::IDbkProc* kp = nullptr;
        kt->ourProc(&kp);
        p = FindDbkProcess(kp);
        // ourProc hands out a counted reference, needed only for the lookup.
        if (kp) kp->Release();
    }
    if (!p) return 0;
    TMyDbkThread* t = p->GetThreadObject(kt);
    // Tells newInspect, if the client calls it on this thread during evaluateExpr, to skip the
    // check for available results.
    t->inJavaEvaluation = true;
    const TDebugCodePos where = pos ? FromKernel(*pos) : TDebugCodePos{};
    if (p->callback->evaluateExpr(expr, t, where, buf, int32_t(size)) != 0) {
        *done = 1;
    } else if (buf && size > 0) {
        // The kernel takes every text but its error form as a value: a failed
        // evaluation (no source, no class, no evaluator) goes as an error (at
        // column 1, the kernel's own default).
        static const char kError[] = "error in expression (column = ";
        // A failure text such as "no source" becomes "error in expression (column = 1): no
        // source". A text that already has the error form is left alone, so it keeps its own
        // column.
        if (std::strncmp(buf, kError, sizeof kError - 1) != 0) {
            std::string text = std::string(kError) + "1): " + std::string(buf, strnlen(buf, size));
            // One byte is kept for the terminator, so the longer text is cut at size - 1
            // characters.
            const size_t n = std::min(text.size(), size_t(size) - 1);
            std::memcpy(buf, text.data(), n);
            buf[n] = 0;
        }
    }
    // The flag must be cleared before Release, since t may be an unregistered object that Release
    // destroys.
    t->inJavaEvaluation = false;
    t->Release();
    return 0;
}

dbk::HRESULT TMyDbkThreadClntOps::scopeIter(const dbk::DbkScopeRec* rec, uint32_t cookie, uint32_t* cont) {
    *cont = 1;
    // Scopes are taken only while getScopeList is waiting and the cookie is its own; other calls
    // are answered without being stored.
    if (!rec || !thread || !thread->pendingScopes || cookie != thread->pendingCookie) return 0;
    auto* scope = new TDebugScope;
    scope->variableCount = int32_t(rec->varCount);
    scope->kindBits = int32_t(rec->kindBits & 7);
    scope->scopeId = intptr_t(rec->scopeId);
    thread->pendingScopes->push_back(scope);
    return 0;
}

dbk::HRESULT TMyDbkThreadClntOps::varInfoIter(const char* name, const char* value, const char* typeName, uintptr_t,
                                              uintptr_t, uint32_t attributes, uint32_t, uint32_t cookie,
                                              uint32_t* cont) {
    *cont = 0;
    // The same guard as in scopeIter: without a waiting getVariableInfo and its cookie there is no
    // info to write to.
    if (!thread || !thread->pendingVar || cookie != thread->pendingCookie) return 0;
    TDebugVarInfo& info = *thread->pendingVar;
    info.name = Text(name);
    info.typeName = Text(typeName);
    info.attributes = KernelAttributes(attributes);
    // A null value is shown as unknown, while an empty one stays empty. Longer values are cut at
    // 4096 characters.
    info.value = value ? Cut(value, 4096) : std::string(kUnknownValue);
    return 0;
}

// ---- the thread registry ---------------------------------------------------------------

TMyDbkThread* TMyDbkProcess::GetThreadObject(dbk::IDbkThread* kernelThread) {
    for (TMyDbkThreadClntOps* ops : threadOps) {
        if (ops->thread && ops->thread->KernelThread() == kernelThread) {
            ops->thread->AddRef();
            return ops->thread;
        }
    }
    return new TMyDbkThread(this, kernelThread);
}

TMyDbkThread* TMyDbkProcess::ThreadObject(dbk::IDbkThread* kernelThread) {
    if (!kernelThread) return nullptr;
    uint32_t type = 0;
    kernelThread->threadType(&type);
    // A native program's threads are its own; a Java program's native
    // threads stand for the Java thread they interpret.
    if (type == dbk::DbkTType_JAVA || native) return GetThreadObject(kernelThread);
    dbk::IDbkThread* interp = nullptr;
    kernelThread->getInterpThread(&interp);
    if (!interp) return nullptr;
    // The thread object holds its own kernel reference by now, so interp can be released right
    // after.
    TMyDbkThread* t = GetThreadObject(interp);
    interp->Release();
    return t;
}

void TMyDbkProcess::RegisterThread(TMyDbkThreadClntOps* ops) {
    // The entry must be in threadOps before the lookup below, because getThreadById searches that
    // list.
    threadOps.push_back(ops);
    TMyDbkThread* shown = nullptr;
    if (ops->thread->IsJavaThread() || native) {
        shown = ops->thread;
    } else {
        // A native thread of a Java program is not shown itself but stands for its Java thread. If
        // that one is not registered yet, the result is null and nothing is added.
        shown = static_cast<TMyDbkThread*>(getThreadById(ops->thread->getId()));
    }
    // Several kernel threads can lead to the same shown thread, so it is added only once.
    if (shown && std::find(threads.begin(), threads.end(), shown) == threads.end()) threads.push_back(shown);
}

void TMyDbkProcess::ForgetThread(TMyDbkThread* thread) {
    // The shown list holds uncounted pointers, so the thread leaves it before the release below,
    // which may drop the last reference to it.
    threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
    for (auto it = threadOps.begin(); it != threadOps.end(); ++it) {
        if ((*it)->thread == thread) {
            // The pointer is saved first because erase invalidates the iterator; the loop ends at
            // once for the same reason.
            TMyDbkThreadClntOps* ops = *it;
            threadOps.erase(it);
            ops->process = nullptr;
            ops->Release();
            break;
        }
    }
}

// Unlike GetThreadObject, this adds no reference and never creates an object: an unregistered
// thread gives null. A caller that keeps the pointer must add a reference itself.
ITDebugThread* TMyDbkProcess::getThreadById(int32_t id) {
    if (!kernel) return nullptr;
    dbk::IDbkThread* kt = nullptr;
    kernel->getThread(dbk::DbkThreadId_t(id), &kt);
    if (!kt) return nullptr;
    uint32_t type = 0;
    kt->threadType(&type);
    if (type != dbk::DbkTType_JAVA && !native) {
        dbk::IDbkThread* interp = nullptr;
        kt->getInterpThread(&interp);
        kt->Release();
        // kt now holds the Java thread's reference instead of the native one's, so the single
        // release further down fits both cases.
        kt = interp;
        if (!kt) return nullptr;
    }
    ITDebugThread* found = nullptr;
    for (TMyDbkThreadClntOps* ops : threadOps)
        if (ops->thread && ops->thread->KernelThread() == kt) found = ops->thread;
    kt->Release();
    return found;
}

// ---- inspectors ------------------------------------------------------------------------

TMyDbkInspector::TMyDbkInspector(dbk::IDbkThread* thread, dbk::IDbkInspect* inspector)
    : thread_(thread), inspector_(inspector) {
    // Both references are this object's own: subInsp and delInsp need the thread for as long as
    // the inspector lives.
    thread_->AddRef();
    inspector_->AddRef();
}

TMyDbkInspector::~TMyDbkInspector() {
    inspector_->Release();
    thread_->Release();
}

std::string TMyDbkInspector::getExpr() {
    // A separate flag marks the text as read, since an empty expression is a valid answer and
    // would otherwise be fetched again each time. Callers get a single space for it.
    if (!exprRead_) {
        const char* t = nullptr;
        inspector_->originalString(&t);
        expr_ = Text(t);
        exprRead_ = true;
    }
    return expr_.empty() ? " " : expr_;
}

std::string TMyDbkInspector::getTitleLine() {
    if (!titleRead_) {
        const char* t = nullptr;
        inspector_->titleLine(&t);
        title_ = Text(t);
        titleRead_ = true;
    }
    return title_.empty() ? " " : title_;
}

std::string TMyDbkInspector::getTypeName() {
    const char* t = nullptr;
    inspector_->typeName(&t);
    return Text(t);
}

int32_t TMyDbkInspector::getMethodCount() {
    // A negative count means not read yet, because 0 is a real answer.
    if (methodCount_ < 0) {
        uint32_t n = 0;
        inspector_->methodCount(&n);
        methodCount_ = int32_t(n);
    }
    return methodCount_;
}

uint8_t TMyDbkInspector::getFlags() {
    if (flags_ == 0) {
        uint32_t k = 0;
        inspector_->flags(&k);
        // This bit is set on every read, so flags_ is never 0 afterwards and 0 can mean "not
        // read". Kernel flags 0x18 give the read, range and modifiable bits.
        flags_ = kInspectRead;
        if (k & 0x10) flags_ |= kInspectRange;
        if (k & 2) flags_ |= kInspectArray;
        if (k & 8) flags_ |= kInspectModifiable;
    }
    return flags_;
}

int32_t TMyDbkInspector::getMemberCount() {
    // The count is fetched again after refresh or setRange has put it back to -1.
    if (memberCount_ < 0) {
        uint32_t n = 0;
        inspector_->memberCount(&n);
        memberCount_ = int32_t(n);
    }
    return memberCount_;
}

// Shows the value if there is one, else the kernel's error text, else the unknown mark. The text
// is not copied: the pointer is the one the kernel's inspector gave.
const char* TMyDbkInspector::getValue() {
    const char* v = nullptr;
    inspector_->value(&v);
    if (v && *v) return v;
    const char* e = nullptr;
    inspector_->errStr(&e);
    if (e && *e) return e;
    return kUnknownValue;
}

int32_t TMyDbkInspector::getRangeStartIndex() {
    if (rangeStart_ < 0) {
        uint32_t n = 0;
        inspector_->inspectRangeStartIndex(&n);
        rangeStart_ = int32_t(n);
    }
    return rangeStart_;
}

// Returns true even when the kernel has no such member; the caller sees the failure by the unknown
// marks in info.
bool TMyDbkInspector::getMember(int32_t member, TDebugVarInfo& info) {
    info.value = kUnknownValue;
    const char *name = nullptr, *type = nullptr, *value = nullptr;
    uint32_t w1 = 0, w2 = 0, attributes = 0, status = 0;
    DbkRc rc;
    inspector_->getMember(uint32_t(member), &name, &type, &value, &w1, &w2, &attributes, &status, &rc);
    if (rc.isOk()) {
        info.name = Text(name);
        info.typeName = Text(type);
        info.attributes = KernelAttributes(attributes);
        if (value) info.value = Cut(value, 4096);
    } else {
        info.name = kUnknownValue;
        info.typeName = kUnknownValue;
        info.attributes = 0;
    }
    return true;
}

// Only fills info. An inspector for the member comes from getSubInspect.
ITDebugInspect* TMyDbkInspector::getMemberInspect(int32_t member, TDebugVarInfo& info) {
    getMember(member, info);
    return nullptr;
}

ITDebugInspect* TMyDbkInspector::getSubInspect(int32_t member) {
    dbk::IDbkInspect* sub = nullptr;
    thread_->subInsp(inspector_, 0, uint32_t(member), &sub);
    if (!sub) return nullptr;
    auto* inspector = new TMyDbkInspector(thread_, sub);
    // As in newInspect, this has to follow the wrapper's construction, which takes its own
    // reference first.
    ReleaseHandedInspector(thread_, sub);
    DbkRc rc;
    sub->resultsAvailable(&rc);
    inspector->invalid = !rc.isOk();
    return inspector;
}

bool TMyDbkInspector::changeValue(const char* newValue) {
    DbkRc rc;
    // The kernel answers status 0 for a value written, -1 for one refused.
    uint32_t status = ~0u;
    inspector_->changeInspectValue(0, newValue, &status, &rc);
    return status == 0;
}

bool TMyDbkInspector::refresh() {
    // Both answer a result word: kind 0 is success.
    uint32_t verified = 0;
    // The inspector is verified before it is refreshed; if either step fails, it is marked invalid
    // and the cached count is kept.
    inspector_->verifyInspector(&verified);
    if (DbkRc{verified}.isOk()) {
        uint32_t status = 0;
        inspector_->refreshInspector(&status);
        if (DbkRc{status}.isOk()) {
            // The refreshed object may have a different number of members, so the next
            // getMemberCount must ask again.
            memberCount_ = -1;
            return true;
        }
    }
    invalid = true;
    return false;
}

void TMyDbkInspector::setOptions(bool decimal) {
    // The kernel is called only when the setting really changes. The last two options sent are
    // opposites, so exactly one of them is on.
    if (decimal_ == int32_t(decimal)) return;
    decimal_ = int32_t(decimal);
    uint32_t result = 0;
    inspector_->setOptions(1, 1, 1, decimal ? 1 : 0, decimal ? 0 : 1, &result);
}

void TMyDbkInspector::setRange(int32_t first, int32_t count) {
    // Count, start index and flags may all differ for the new range, so each goes back to its "not
    // read" value and is fetched on demand.
    memberCount_ = -1;
    rangeStart_ = -1;
    flags_ = 0;
    inspector_->setInspectRange(uint32_t(first), uint32_t(count));
}

void TMyDbkInspector::deleteInspect() {
    // The kernel's inspector is given up first, while this object still holds its references; the
    // destructor then releases them. The caller must not use the inspector after this call.
    thread_->delInsp(inspector_);
    delete this;
}

}  // namespace ide::debugger
