// The kernel client's process: start, run control, the event log, exception
// stops and the process's kernel callbacks.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <type_traits>

#include <platform/HostProcess.h>
#include <platform/Process.h>
#include <platform/Time.h>

#include "ide/ants/JavaLibrary.h"
#include "ide/debugger/kernelclient/KernelClient.h"
#include "ide/util/PathForm.h"

namespace ide::debugger {

namespace {

// The suffix must be given in lower case, since just the text is lowered: "Page.HTML" matches
// ".html". The cast matters because tolower is undefined for negative char values.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

// An i386 ELF program (32-bit class, machine 3) is debugged natively; any
// other program is a Java class or page.
bool IsNativeProgram(const std::string& program) {
    std::ifstream file(ToNativePath(program), std::ios::binary);
    unsigned char header[20] = {};
    // A file that cannot be opened or is shorter than 20 bytes is taken as not native.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    return header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F' && header[4] == 1 &&
           header[18] == 3 && header[19] == 0;
}

// Cuts at the last slash: "/opt/jdk/bin/java" gives "/opt/jdk/bin". A path without a slash gives
// an empty text.
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A 64-bit client cannot hand two texts through 32-bit words: only a kernel
// that declares texts in this slot is asked.
template <class E>
bool AskClassDerived(E* evaluator, const char* className, const char* baseName) {
    // The test depends on the template parameter, so the branch not taken is discarded uncompiled.
    // In a plain function both calls would have to compile.
    if constexpr (std::is_invocable_v<decltype(&E::isClassDerived), E*, const char*, const char*, uint32_t*>) {
        uint32_t result = 0;
        evaluator->isClassDerived(className, baseName, &result);
        return result == 1;
    } else {
        return false;
    }
}

}  // namespace

// Null texts become empty strings, because a std::string must not be built from a null pointer.
// Nothing is started yet; prepareToRun does that.
std::unique_ptr<ITDebugProcApi> CreateKernelProcess(ITDebugProcCallback* callback, const char* program,
                                                    const char* arguments,
                                                    std::unique_ptr<TDebugEnvironment> environment,
                                                    const char* workingDirectory, const std::string& jdk) {
    return std::make_unique<TMyDbkProcess>(callback, program ? program : "", arguments ? arguments : "",
                                           std::move(environment), workingDirectory ? workingDirectory : "", jdk);
}

TMyDbkProcess::TMyDbkProcess(ITDebugProcCallback* callback, std::string program, std::string arguments,
                             std::unique_ptr<TDebugEnvironment> environment, std::string workingDirectory,
                             const std::string& jdk)
    : callback(callback),
      program(std::move(program)),
      workingDirectory(std::move(workingDirectory)),
      arguments(std::move(arguments)),
      environment(std::move(environment)),
      jdk(jdk) {
    // The parameter of the same name has been moved from, so the member must be read through this.
    // The kind chosen here later decides the environment, the VM settings and which evaluator
    // ntfyEvaluatorDelta accepts.
    if (IsNativeProgram(this->program)) {
        native = true;
        evaluatorKind = dbk::DbkEval_QCC;
    } else if (jdk.find("_Corvane") != std::string::npos) {
        evaluatorKind = dbk::DbkEval_JAVA;
    }
}

TMyDbkProcess::~TMyDbkProcess() {
    if (!released) Release();
    // Breakpoints never placed in a kernel are still ours.
    for (TMyDbkSrcBreakpoint* bp : breakpoints) {
        bp->process = nullptr;
        bp->Release();
    }
    breakpoints.clear();
    if (currentThread) currentThread->Release();
    currentThread = nullptr;
    // Leaving the root's list is what tells the waits in prepareToRun and terminate that this
    // object is gone, so it must happen before the memory is freed.
    platform::CriticalSectionLocker lock(RootLock());
    if (TMyDbk* root = KernelClientIfAny()) {
        auto& list = root->processes;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Ends the tie to the kernel, step by step. Breakpoints and exception stops go first, since
// deleting them still needs kernel. Callback objects get a null process before their reference is
// dropped, because the kernel may hold its own reference and call them later. The kernel process
// itself goes last.
void TMyDbkProcess::Release() {
    DropRunToCursor();
    // After a first stop the session was real and its breakpoints end with it. FailStart clears
    // the flag beforehand, so a failed start keeps them for the next attempt.
    if (stoppedOnce) {
        for (TMyDbkSrcBreakpoint* bp : breakpoints) {
            bp->Remove();
            bp->process = nullptr;
            bp->Release();
        }
        breakpoints.clear();
    } else {
        // Kept for a later start; the kernel's objects go with the kernel process.
        for (TMyDbkSrcBreakpoint* bp : breakpoints) bp->Remove();
    }
    if (exceptionOps) {
        // The count is carried over, so that the next prepareToRun creates its exception stops
        // with the same number of requests.
        exceptionStopCount = exceptionOps->count;
        exceptionOps->Detach();
        exceptionOps->Release();
        exceptionOps = nullptr;
    }
    for (TMyDbkThreadClntOps* ops : threadOps) {
        ops->process = nullptr;
        // The thread is reached through ops, so it must be detached before the reference to ops is
        // given back.
        ops->thread->Detach();
        ops->Release();
    }
    threadOps.clear();
    threads.clear();
    // Detached but still held: the pointer keeps its reference until the destructor gives it back.
    if (currentThread) currentThread->Detach();
    for (TMyDbkEvaluatorClntOps* ops : evaluatorOps) {
        ops->process = nullptr;
        ops->Release();
    }
    evaluatorOps.clear();
    for (TMyDbkLinkUnitClntOps* ops : linkUnitOps) {
        ops->process = nullptr;
        ops->Release();
    }
    linkUnitOps.clear();
    if (procOps) {
        procOps->process = nullptr;
        procOps->Release();
        procOps = nullptr;
    }
    if (linkUnit) linkUnit->Release();
    linkUnit = nullptr;
    linkUnitId = 0;
    if (evaluator) evaluator->Release();
    evaluator = nullptr;
    if (kernel) kernel->Release();
    kernel = nullptr;
    released = true;
}

// Builds the block as lines each closed by a zero byte, with one more zero at the end: "A=1" and
// "B=2" become A=1, zero, B=2, zero, zero. An empty result means there is nothing to pass, and
// prepareToRun then hands the kernel a null pointer.
std::string DebuggeeEnvironmentBlock(const TDebugEnvironment* given, uint32_t evaluatorKind,
                                     const std::string& javaExe) {
    std::vector<std::string> lines;
    if (given) lines = *given;
    // With no lines given, the current environment is taken first; a block holding PATH alone
    // would leave the child without its other variables.
    if (evaluatorKind == dbk::DbkEval_JAVA && !javaExe.empty()) {
        // The JDK's program directory goes in front of the child's PATH only;
        // the IDE's own PATH stays as it is.
        if (lines.empty()) lines = platform::CurrentEnvironmentLines();
        const std::string dir = DirectoryOf(javaExe);
        bool had = false;
        for (std::string& line : lines) {
            // Searching backwards from position 0 tests for a prefix, so "CLASSPATH=" does not
            // match. With the directory /opt/jdk/bin, "PATH=/usr/bin" becomes
            // "PATH=/opt/jdk/bin:/usr/bin".
            if (line.rfind("PATH=", 0) == 0) {
                line = "PATH=" + dir + ":" + line.substr(5);
                had = true;
            }
        }
        if (!had) lines.push_back("PATH=" + dir);
    }
    if (lines.empty()) return {};
    std::string block;
    for (const std::string& line : lines) {
        block += line;
        block += '\0';
    }
    block += '\0';
    return block;
}

// Starts the debuggee and returns after its first stop, a failure or the time limit. Calling it
// with a kernel process already present returns kRunOk at once. Kernel callbacks run during the
// waits and may destroy this object, so ProcessListed is asked after each wait before a member is
// read.
uint8_t TMyDbkProcess::prepareToRun(bool stayAtStart) {
    if (kernel) return kRunOk;
    TMyDbk* root = GetKernelClient();
    if (!root) return kRunNoRoot;
    {
        platform::CriticalSectionLocker lock(RootLock());
        // The entry must exist before createProcess, since ProcessListed looks for it afterwards.
        // Release does not remove it, so a second start would otherwise add it twice.
        if (std::find(root->processes.begin(), root->processes.end(), this) == root->processes.end())
            root->processes.push_back(this);
    }
    // Made before createProcess, which takes it as the receiver of the process's callbacks.
    procOps = new TMyDbkProcClntOps(this);
    released = false;
    ants::TJdk* found = ants::FindJdk(jdk);
    const std::string javaExe = found ? ToNativePath(found->JavaExe) : std::string();
    const std::string block = DebuggeeEnvironmentBlock(environment.get(), evaluatorKind, javaExe);

    // A native program runs as it is: the Java settings of the session are
    // left as they stand for the Java debuggees beside it.
    if (!native) {
        // A copy is extended, so that repeated starts do not pile the policy option onto vmParams.
        std::string params = vmParams;
        if (evaluatorKind == dbk::DbkEval_JAVA12) {
            const std::string source = ProgramSourceFile(program, workingDirectory);
            if (EndsWithNoCase(source, ".html") || EndsWithNoCase(source, ".htm"))
                params += " -Djava.security.policy=" + DirectoryOf(platform::HostProgramPath()) + "/DebugApplet.policy ";
        }
        root->SetVMParams(params);
        root->SetJavaBackEnd(evaluatorKind);
        root->SetIgnoredPackages(ignoredPackages);
        if (evaluatorKind == dbk::DbkEval_JAVA12 && !javaExe.empty()) root->SetLauncherPath(javaExe);
    }

    // The texts are kept in locals because createProcess receives pointers into them.
    const std::string exe = ToNativePath(program), dir = ToNativePath(workingDirectory);
    dbk::DbkProcId_t id = 0;
    DbkRc rc;
    root->Session()->createProcess(&id, procOps, 0, exe.c_str(), arguments.c_str(),
                                   block.empty() ? nullptr : block.c_str(), dir.empty() ? nullptr : dir.c_str(),
                                   &rc);
    if (rc.isPending()) WaitForDbkResult(rc, callback);
    // This object may have been destroyed during the wait, so this test comes before FailStart or
    // any member is used.
    if (!ProcessListed(this)) return kRunProcessGone;
    if (rc.isError()) return FailStart(rc);
    dbk::IDbkProc* proc = nullptr;
    root->Session()->getProc(id, &proc, &rc);
    // A missing process without an error code is turned into an error, so that FailStart has a
    // code to judge.
    if (rc.isError() || !proc) return FailStart(rc.isError() ? rc : DbkRc::error(dbk::DBKERR_INVALID));
    // From here on the order matters: fetching the link unit, the exception stops, the log mask
    // and placing breakpoints all reach the kernel through this member.
    kernel = proc;
    FetchLinkUnit();
    exceptionOps = new TExceptionClntOps(this, exceptionStopCount);
    SetLogMask();
    if (stayAtStart) runOnAtFirstStop = false;
    for (TMyDbkSrcBreakpoint* bp : breakpoints) bp->Place();

    // The first stop, within a bound: the process may also go meanwhile
    // (then this object may be gone too).
    const uint64_t deadline = platform::MonotonicMs() + KernelWaitLimits().firstStopMs;
    for (;;) {
        // The order of the tests counts: the list is asked before any member is read, and a first
        // stop that has arrived wins over both a vanished kernel process and the deadline.
        if (!ProcessListed(this)) return kRunProcessGone;
        if (stoppedOnce) break;
        if (!kernel || kernelGone) return kRunProcessGone;
        if (platform::MonotonicMs() >= deadline) return FailStart(DbkRc::error(dbk::DBKERR_OS_PROCESS));
        root->Pump(callback);
    }
    return kernel ? kRunOk : kRunProcessGone;
}

// Clearing stoppedOnce keeps terminate from calling onTerminate and makes Release keep the
// breakpoints. The result is worked out before the clean-up, because terminate may end this
// object.
uint8_t TMyDbkProcess::FailStart(DbkRc rc) {
    stoppedOnce = false;
    const uint8_t code = rc.code() == dbk::DBKERR_JAVA_PATH ? kRunNoMain : kRunFailed;
    if (kernel) terminate();  // may end this object
    else Release();
    return code;
}

void TMyDbkProcess::SetLogMask() {
    // Without a kernel process the options just wait in logOptions; prepareToRun calls this again
    // once the process exists.
    if (!kernel) return;
    dbk::DbkOpt opt;
    opt.id = kOptEventLogMask;
    opt.value = LogOptionsToMask(logOptions);
    DbkRc rc;
    kernel->setOpt(&opt, &rc);
}

void TMyDbkProcess::setVMOptions(TLogOptions options) {
    logOptions = options;
    SetLogMask();
}

void TMyDbkProcess::setVMParam(const char* params) {
    // A null or empty text leaves the earlier parameters in force; any other replaces them whole.
    // They reach the session in prepareToRun, so a later change waits for the next start.
    if (!params || !*params) return;
    vmParams = params;
    if (evaluatorKind == dbk::DbkEval_JAVA12) vmParams += " -Djava.compiler=NONE ";
}

void TMyDbkProcess::setIgnoredPackages(const char* packages) {
    if (evaluatorKind == dbk::DbkEval_JAVA12 && packages && *packages) ignoredPackages = packages;
}

// Resumes when at least one thread reports itself stopped and the callback agrees. readyToRun is
// asked last, so it is not called while no thread is stopped.
void TMyDbkProcess::run() {
    if (!kernel) return;
    bool anyStopped = false;
    for (ITDebugThread* t : threads) {
        auto* thread = static_cast<TMyDbkThread*>(t);
        uint32_t state = 0xFF;
        thread->KernelThread()->threadState(&state);
        if (state == dbk::DbkTState_STOPPED || state == thread->StoppedState()) anyStopped = true;
    }
    if (anyStopped && callback->readyToRun()) {
        DbkRc rc;
        kernel->run(&rc);
    }
}

void TMyDbkProcess::stop() {
    if (!kernel) return;
    DbkRc rc;
    kernel->stop(&rc);
}

void TMyDbkProcess::terminate() {
    if (!kernel) return;
    TMyDbk* root = KernelClientIfAny();
    // Before the first stop the debug process is not told. The callback may lead to Release, hence
    // the second test of kernel below.
    if (stoppedOnce) callback->onTerminate();
    if (!kernel) return;
    DbkRc rc;
    kernel->terminate(1, &rc);
    // The callback and this are copied to locals, because the object may be destroyed during
    // either wait.
    ITDebugProcCallback* cb = callback;
    if (rc.isPending()) WaitForDbkResult(rc, cb);
    // Until the kernel reported the process object gone and the debug process
    // let go of this object (bounded: a kernel that never tells us does not
    // hold the IDE).
    const uint64_t deadline = platform::MonotonicMs() + KernelWaitLimits().terminateMs;
    TMyDbkProcess* self = this;
    // The list is asked first and the condition stops there when the object has gone, so
    // kernelGone is not read from freed memory.
    while (ProcessListed(self) && !self->kernelGone && platform::MonotonicMs() < deadline) {
        if (!root) break;
        root->Pump(cb);
    }
}

void TMyDbkProcess::ProcessObjectDeleted() {
    // The kernel objects stay until this object goes, so that the debug
    // process can still fetch the last events.
    kernelGone = true;
    callback->onProcessGone();  // the debug process may destroy this object here
}

// The first matching bit decides: flags 0xC carry both 0x4 and 0x8 and give kEventProcessStart.
uint16_t EventKindOf(uint32_t flags) {
    if (flags & 0x4) return kEventProcessStart;
    if (flags & 0x8) return kEventProcessExit;
    if (flags & 0x8000) return kEventOutput;
    if (flags & 0x10000) return kEventErrorOutput;
    return kEventNone;
}

// Takes one record from the kernel's log; a count other than 1 means there was none. A record of
// an unlisted kind still returns true, with kEventNone and an empty text, so a caller draining the
// log does not end early.
bool TMyDbkProcess::getNextEvent(TDebugEvent& event) {
    if (!kernel) return false;
    dbk::DbkLogEvent record;
    uint32_t count = 0;
    kernel->getNextEvent(&record, &count);
    if (count != 1) return false;
    const uint16_t kind = EventKindOf(record.kind);
    event.kind = kind;
    event.text.clear();
    if (kind != kEventNone) {
        const char* text = reinterpret_cast<const char*>(record.body);
        // The length is bounded by 255 and by the size of the body, so a text without a closing
        // zero is not read past its end.
        event.text.assign(text, strnlen(text, std::min<size_t>(255, sizeof record.body)));
    }
    return true;
}

bool TMyDbkProcess::isClassDerived(const char* className, const char* baseName) {
    if (!kernel) return false;
    // Fetched on first need and kept until Release. If the kernel has none yet, the next call asks
    // again.
    if (!evaluator) kernel->getEvaluator(evaluatorKind, &evaluator);
    if (!evaluator) return false;
    return AskClassDerived(evaluator, className, baseName);
}

// Requests are counted in exceptionOps while a kernel process is attached and in
// exceptionStopCount otherwise; prepareToRun and Release carry the number across. A call with stop
// false counts nothing, so the matching delete must pass the same value.
void TMyDbkProcess::exceptionBreakpointAdd(bool stop) {
    if (!stop) return;
    if (exceptionOps) exceptionOps->Raise();
    else ++exceptionStopCount;
}

void TMyDbkProcess::exceptionBreakpointDelete(bool stop) {
    if (!stop) return;
    if (exceptionOps) exceptionOps->Lower();
    else if (exceptionStopCount > 0) --exceptionStopCount;
}

dbk::CodePos TMyDbkProcess::FindSourceLine(uint32_t addr) {
    dbk::CodePos pos;
    if (kernel) kernel->findSourceLine(addr, 0, 0, &pos);
    return pos;
}

// ---- process callbacks -----------------------------------------------------------

dbk::HRESULT TMyDbkProcClntOps::ntfyProcGone() {
    // The repair program some old systems needed after a debuggee ended is
    // not part of this system: nothing is written or started here.
    return 0;
}

dbk::HRESULT TMyDbkProcClntOps::ntfyThreadGone(uint32_t dbkThreadId) {
    if (!process || !process->kernel) return 0;
    dbk::IDbkThread* kt = nullptr;
    process->kernel->getThread(dbkThreadId, &kt);
    if (!kt) return 0;
    TMyDbkThread* thread = process->GetThreadObject(kt);
    // The debug process is told while the thread is still registered; it is forgotten just after.
    process->callback->onThreadGone(thread, thread->IsJavaThread());
    process->ForgetThread(thread);
    thread->Release();
    kt->Release();
    return 0;
}

dbk::HRESULT TMyDbkProcClntOps::ntfyNewThread(uint32_t dbkThreadId, dbk::IDbkThreadClntOps** ops) {
    *ops = nullptr;
    if (!process || !process->kernel) return 0;
    dbk::IDbkThread* kt = nullptr;
    process->kernel->getThread(dbkThreadId, &kt);
    if (!kt) return 0;
    auto* thread = new TMyDbkThread(process, kt);
    kt->Release();
    auto* threadOps = new TMyDbkThreadClntOps(process, thread);
    // Registered before onThreadCreate, so the callback already finds the thread among the
    // process's threads.
    process->RegisterThread(threadOps);
    process->callback->onThreadCreate(thread, thread->IsJavaThread());
    threadOps->AddRef();  // the kernel's reference
    *ops = threadOps;
    return 0;
}

// The answer is 1 on every path. The first thread seen becomes currentThread and its reference
// passes to that field; when the field is already set, the reference is given back.
dbk::HRESULT TMyDbkProcClntOps::stopOnFirstAddr(uint32_t, dbk::IDbkThread* kt, uint32_t* answer) {
    *answer = 1;
    if (!process || !kt) return 0;
    if (TMyDbkThread* thread = process->ThreadObject(kt)) {
        if (!process->currentThread) process->currentThread = thread;
        else thread->Release();
    }
    return 0;
}

dbk::HRESULT TMyDbkProcClntOps::addrToString(uint32_t, uint32_t, uint32_t, char*, uint32_t, uint32_t* answered) {
    if (answered) *answered = 0;
    return 0;
}

dbk::HRESULT TMyDbkProcClntOps::ntfyEvaluatorDelta(uint32_t kind, uint32_t added, dbk::IDbkEvaluatorClntOps** ops) {
    *ops = nullptr;
    // Just the evaluator kind chosen in the constructor gets a callback object; any other kind,
    // and a removal, leaves *ops null. As with link units, one reference stays in evaluatorOps and
    // one goes to the kernel.
    if (process && added && kind == process->evaluatorKind) {
        auto* created = new TMyDbkEvaluatorClntOps(process, kind);
        created->AddRef();
        process->evaluatorOps.push_back(created);
        *ops = created;
    }
    return 0;
}

dbk::HRESULT TMyDbkProcClntOps::findLineCodesIter(uint32_t, uint32_t* cont) {
    *cont = 0;
    return 0;
}

dbk::HRESULT TMyDbkProcClntOps::getSrcLinesIter(uint32_t line, uint32_t cookie, uint32_t* cont) {
    *cont = 1;
    // The cookie is the list the client passed; only a list of this process's
    // own request is filled.
    if (process && process->pendingLines && cookie == process->pendingLinesCookie)
        process->pendingLines->push_back(int32_t(line));
    return 0;
}

// ---- exception stops ---------------------------------------------------------------

TExceptionClntOps::TExceptionClntOps(TMyDbkProcess* process, int32_t count) : count(count), process_(process) {
    dbk::IDbkXEvBkPt* bp = nullptr;
    // Reads process->kernel unchecked, so an object may be made only once the kernel process is
    // there.
    process->kernel->setXEvBkPt(this, &bp);
    breakpoint_ = bp;
    SetOpt();
}

// Passes option 2 while nobody asks for exception stops and 4 from the first request on. The call
// needs the common breakpoint interface, fetched and released each time.
void TExceptionClntOps::SetOpt() {
    if (!breakpoint_) return;
    void* common = nullptr;
    if (platform::FAILED(breakpoint_->QueryInterface(dbk::IDbkBkPt::IID, &common)) || !common) return;
    auto* bp = static_cast<dbk::IDbkBkPt*>(common);
    DbkRc rc;
    bp->setOpt(count < 1 ? 2 : 4, &rc);
    bp->Release();
}

void TExceptionClntOps::Raise() {
    // The option depends just on whether the count is below 1, so the kernel is told at the step
    // from 0 to 1; going from 1 to 2 changes nothing there.
    if (++count == 1) SetOpt();
}

void TExceptionClntOps::Lower() {
    // A surplus delete is ignored; a negative count would swallow later requests.
    if (count <= 0) return;
    if (--count == 0) SetOpt();
}

// Must run while the process still has its kernel, or the breakpoint would not be deleted there.
// Afterwards both fields are null and whenOccurs answers 0.
void TExceptionClntOps::Detach() {
    if (breakpoint_ && process_ && process_->kernel) process_->kernel->delBkPt(breakpoint_);
    if (breakpoint_) breakpoint_->Release();
    breakpoint_ = nullptr;
    process_ = nullptr;
}

// Here *stop carries a value in as well as the answer out. The hit is passed to the debug process
// when the record is of a known kind and the address has a source position; otherwise the debuggee
// runs on.
dbk::HRESULT TExceptionClntOps::whenOccurs(uint32_t addr, dbk::IDbkThread* kt, uint32_t* stop) {
    if (!process_ || !breakpoint_) {
        *stop = 0;
        return 0;
    }
    void* face = nullptr;
    if (platform::FAILED(breakpoint_->QueryInterface(dbk::IDbkXEvBkPt::IID, &face)) || !face) {
        *stop = 0;
        return 0;
    }
    auto* xev = static_cast<dbk::IDbkXEvBkPt*>(face);
    uint32_t record[72] = {};
    DbkRc rc;
    xev->occurInfo(kt, record, &rc);
    xev->Release();
    uint8_t kind = 0;
    // The first word of the record selects the kind: 9 gives 1, 10 gives 2, and any other value
    // runs on without asking.
    if (record[0] == 9) kind = 1;
    else if (record[0] == 10) kind = 2;
    else {
        *stop = 0;
        return 0;
    }
    // The incoming value must be saved before the next line overwrites it; onExceptionRaised
    // receives it.
    const bool stopOnEntry = *stop != 0;
    *stop = 0;
    const dbk::CodePos pos = process_->FindSourceLine(addr);
    // File number 0 means no source position was found, so there is nothing to show and no stop.
    if (pos.f == 0) return 0;
    TMyDbkThread* thread = process_->GetThreadObject(kt);
    const char* text = reinterpret_cast<const char*>(&record[1]);
    // The text starts after the first word and is bounded by the rest of the record: 72 words of 4
    // bytes are 288, less 4 leaves 284.
    const std::string description(text, strnlen(text, sizeof record - sizeof record[0]));
    const TDebugCodePos where{int32_t(pos.f), int32_t(pos.l), int32_t(pos.s)};
    if (process_->callback->onExceptionRaised(where, thread, kind, description, stopOnEntry)) *stop = 1;
    thread->Release();
    return 0;
}

}  // namespace ide::debugger
