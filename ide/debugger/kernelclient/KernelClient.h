// The kernel client: the back end of kind 1, over the debugger kernel
// crvdbk42 (an in-process COM server found through the registry store). One
// root (TMyDbk) holds the kernel session for the whole IDE; a TMyDbkProcess
// drives one debuggee; threads, inspectors and source breakpoints are the
// kernel's objects seen through the back-end interface. Everything runs on
// the IDE's main thread; the kernel's callbacks arrive there too (woken
// through the main dispatcher, or while the client waits).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <platform/Sync.h>

#include "DbkIntf.h"
#include "ide/debugger/api/DebugBackEnds.h"

namespace ide::debugger {

using dbk::DbkRc;

class TMyDbkProcess;
class TMyDbkThread;
class TMyDbkSrcBreakpoint;
class TMyDbkClntOps;
class TMyDbkEvaluatorClntOps;
class TMyDbkLinkUnitClntOps;

// Kernel option ids the client sets.
enum : uint32_t {
    kOptMonitorSpawnedProcs = 1,
    kOptJavaVmParams = 2,
    kOptJavaLauncherPath = 3,
    kOptJavaBackEnd = 12,
    kOptJavaIgnoredPackages = 17,
    kOptEventLogMask = 8,
};

// Bounds of the client's waits, so that a kernel or debuggee that never
// answers cannot hold the IDE forever.
struct TKernelWaitLimits {
    uint32_t resultMs = 120000;     // a pending kernel result
    uint32_t firstStopMs = 180000;  // a started debuggee's first stop
    uint32_t terminateMs = 30000;   // a terminated debuggee's process object going
    uint32_t sliceMs = 10;          // one wait for the next kernel message between the IDE's turns
};
TKernelWaitLimits& KernelWaitLimits();

// The base of every callback object handed to the kernel: reference counted,
// the constructor's reference belongs to the creator; answers one interface.
template <class I>
class TDbkCallback : public I {
public:
    dbk::HRESULT QueryInterface(const dbk::Guid& iid, void** object) override {
        if (iid == I::IID || iid == dbk::IInterface::IID) {
            AddRef();
            *object = static_cast<I*>(this);
            return platform::S_OK;
        }
        *object = nullptr;
        return platform::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~TDbkCallback() = default;

private:
    std::atomic<uint32_t> refs_{1};
};

// One pending kernel request being waited for.
struct TWait {
    DbkRc result;
    uint32_t requestNumber = 0;
    bool done = false;
};

// The single root: the kernel session, its callbacks, the processes that
// called prepareToRun, and the waits.
class TMyDbk {
public:
    ~TMyDbk();
    bool Init(std::string& error);
    dbk::IDbkSession* Session() const { return session_; }
    void SetOption(uint32_t id, uint32_t value);
    void SetTextOption(uint32_t id, const std::string& text);
    void SetVMParams(const std::string& text) { SetTextOption(kOptJavaVmParams, text); }
    void SetLauncherPath(const std::string& text) { SetTextOption(kOptJavaLauncherPath, text); }
    void SetIgnoredPackages(const std::string& text) { SetTextOption(kOptJavaIgnoredPackages, text); }
    void SetJavaBackEnd(uint32_t kind) { SetOption(kOptJavaBackEnd, kind); }

    // One turn of waiting: the IDE handles its pending work, then the
    // kernel's next message is handled (or a slice passes).
    void Pump(ITDebugProcCallback* callback);

    std::vector<TMyDbkProcess*> processes;
    std::vector<TWait*> waits;

private:
    friend class TMyDbkClntOps;
    dbk::IDbkSession* session_ = nullptr;
    dbk::IDbkAux* aux_ = nullptr;
    TMyDbkClntOps* ops_ = nullptr;
};

platform::CriticalSection& RootLock();
// The root, created and initialised on first use; null when the kernel
// cannot be reached (the reason went to the message box).
TMyDbk* GetKernelClient();
// The root if it exists, without creating it.
TMyDbk* KernelClientIfAny();
void FreeKernelClient();
TMyDbkProcess* FindDbkProcess(dbk::IDbkProc* proc);
bool ProcessListed(TMyDbkProcess* process);
// Waits for a pending result; the final result replaces it. False when the
// wait ran out of time (the result then becomes an error).
bool WaitForDbkResult(DbkRc& rc, ITDebugProcCallback* callback);

// Where the kernel's failures to start are shown (a message box in the IDE;
// standard error until one is installed).
void SetKernelMessageHandler(void (*handler)(const std::string& text));
void ShowKernelMessage(const std::string& text);

// The environment block of a debuggee: the given lines (none: the kernel
// passes the IDE's own), with the JDK's program directory in front of PATH
// for a JDK 1.1 debuggee. Zero-separated, with one more zero at the end;
// empty for "no block".
std::string DebuggeeEnvironmentBlock(const TDebugEnvironment* lines, uint32_t evaluatorKind,
                                     const std::string& javaExe);

// The kind of an event-log record's flag word (first match: start, exit,
// output, error output; else nothing to report).
uint16_t EventKindOf(uint32_t flags);

// Creates the kernel's session object: registered class, else the kernel
// module beside this program (registered first). Null with the reason.
dbk::IDbkSession* CoDbkSession(std::string& error);
// The kernel module's path in this installation: <program dir>/../lib/crvdbk42.so.
std::string KernelModulePath();

std::unique_ptr<ITDebugProcApi> CreateKernelProcess(ITDebugProcCallback* callback, const char* program,
                                                    const char* arguments,
                                                    std::unique_ptr<TDebugEnvironment> environment,
                                                    const char* workingDirectory, const std::string& jdk);

// ---- callbacks ---------------------------------------------------------------

class TMyDbkClntOps : public TDbkCallback<dbk::IDbkSessionClntOps> {
public:
    dbk::HRESULT apiComplete(dbk::DbkErrInfo* completion) override;
    dbk::HRESULT getDbEval32(uint32_t, void*, void** table) override;
    dbk::HRESULT evalDllHInst(uint32_t, void** module) override;
    dbk::HRESULT procSpawn(dbk::IDbkProc*, dbk::IDbkProcClntOps** ops) override;
    dbk::HRESULT ntfyProcObjectDeleted(dbk::IDbkProc* proc) override;
    dbk::HRESULT ntfyHostDisconnected() override { return 0; }
    dbk::HRESULT logFileHandle(intptr_t* handle) override;
    dbk::HRESULT osProcIter(const char*, uint32_t, uint32_t* cont) override;
};

class TMyDbkProcClntOps : public TDbkCallback<dbk::IDbkProcClntOps> {
public:
    explicit TMyDbkProcClntOps(TMyDbkProcess* process) : process(process) {}
    dbk::HRESULT ntfyNewEventLogData() override { return 0; }
    dbk::HRESULT ntfyProcGone() override;
    dbk::HRESULT ntfyThreadGone(uint32_t dbkThreadId) override;
    dbk::HRESULT ntfyNewThread(uint32_t dbkThreadId, dbk::IDbkThreadClntOps** ops) override;
    dbk::HRESULT stopOnFirstAddr(uint32_t addr, dbk::IDbkThread* thread, uint32_t* answer) override;
    dbk::HRESULT addrToString(uint32_t, uint32_t, uint32_t, char*, uint32_t, uint32_t* answered) override;
    dbk::HRESULT ntfyEvaluatorDelta(uint32_t kind, uint32_t added, dbk::IDbkEvaluatorClntOps** ops) override;
    dbk::HRESULT findLineCodesIter(uint32_t, uint32_t* cont) override;
    dbk::HRESULT getSrcLinesIter(uint32_t line, uint32_t cookie, uint32_t* cont) override;
    TMyDbkProcess* process;  // null once the process let it go
};

class TExceptionClntOps : public TDbkCallback<dbk::IDbkBkPtClntOps> {
public:
    TExceptionClntOps(TMyDbkProcess* process, int32_t count);
    dbk::HRESULT whenOccurs(uint32_t addr, dbk::IDbkThread* thread, uint32_t* stop) override;
    dbk::HRESULT onVerified(uint32_t, uint32_t) override { return 0; }
    void Raise();
    void Lower();
    // Deletes the kernel's exception breakpoint and lets the process go.
    void Detach();
    int32_t count;

private:
    void SetOpt();
    TMyDbkProcess* process_;
    dbk::IInterface* breakpoint_ = nullptr;  // the kernel's IDbkXEvBkPt
};

class TMyDbkThreadClntOps : public TDbkCallback<dbk::IDbkThreadClntOps> {
public:
    TMyDbkThreadClntOps(TMyDbkProcess* process, TMyDbkThread* thread) : process(process), thread(thread) {}
    dbk::HRESULT ntfyThread(uint32_t event) override;
    dbk::HRESULT ntfy1stChanceException(uint32_t* stop) override;
    dbk::HRESULT javaEvaluateFcn(const char* expr, dbk::IDbkThread* thread, dbk::CodePos* pos, char* buf,
                                 uint32_t size, uint32_t* done) override;
    // Both records are named by the cookie of this thread's own request.
    dbk::HRESULT scopeIter(const dbk::DbkScopeRec* scope, uint32_t cookie, uint32_t* cont) override;
    dbk::HRESULT varInfoIter(const char* name, const char* value, const char* typeName, uintptr_t, uintptr_t,
                             uint32_t attributes, uint32_t, uint32_t cookie, uint32_t* cont) override;
    TMyDbkProcess* process;
    TMyDbkThread* thread;  // one reference

protected:
    ~TMyDbkThreadClntOps() override;
};

class TMyDbkLinkUnitClntOps : public TDbkCallback<dbk::IDbkLinkUnitClntOps> {
public:
    explicit TMyDbkLinkUnitClntOps(TMyDbkProcess* process) : process(process) {}
    // The kernel hands names as texts; a kernel whose slots carry 32-bit
    // words in their place cannot name a unit to a 64-bit client, and is
    // answered "nothing found". Both forms are declared so that the client
    // fits either declaration of the interface.
    dbk::HRESULT entryPointInfo(const char*, uint32_t, uint32_t, uint32_t, uint32_t* cont);
    dbk::HRESULT entryPointInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* cont);
    dbk::HRESULT compUnitInfo(const char* name, uint32_t, uint32_t unitId, uint32_t, uint32_t* cont);
    dbk::HRESULT compUnitInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* cont);
    dbk::HRESULT compUnitEntryPointInfo() override { return 0; }
    dbk::HRESULT ntfyCompUnitDelta(uint32_t unit, const char* name, uint32_t added, uint32_t* userClass);
    dbk::HRESULT ntfyCompUnitDelta(uint32_t unit, uint32_t name, uint32_t added, uint32_t* userClass);
    TMyDbkProcess* process;
    int32_t foundUnitId = -1;
};

class TMyDbkEvaluatorClntOps : public TDbkCallback<dbk::IDbkEvaluatorClntOps> {
public:
    TMyDbkEvaluatorClntOps(TMyDbkProcess* process, uint32_t kind) : process(process), kind(kind) {}
    dbk::HRESULT ntfyLinkUnitDelta(uint32_t id, uint32_t added, uint32_t, dbk::IDbkLinkUnitClntOps** ops) override;
    TMyDbkProcess* process;
    uint32_t kind;
};

// ---- threads and inspectors ----------------------------------------------------

class TMyDbkThread : public ITDebugThread {
public:
    TMyDbkThread(TMyDbkProcess* process, dbk::IDbkThread* kernelThread);
    void AddRef() { ++refs_; }
    void Release();

    void stepOver() override;
    void traceInto() override;
    int32_t getId() override;
    uint8_t getState() override;
    TDebugThreadInfo getInfo() override;
    bool evaluate(const TDebugCodePos& pos, const char* expr, uint8_t& modifiable, char* result, int32_t size,
                  int32_t& errorPos) override;
    bool modify(const char* newValue, char* result, int32_t size, int32_t& errorPos) override;
    bool evalCondition(const char* condition) override;
    ITDebugInspect* newInspect(const char* expr, TDebugCodePos& pos, int32_t frame) override;
    int32_t getCallCount() override;
    void getCallHeader(int32_t frame, char* buffer, int32_t size) override;
    TDebugCodePos getCallPos(int32_t frame, TDebugCodePos* methodStart, TDebugCodePos* methodEnd,
                             int32_t& frameHandle) override;
    TDebugCodePos getCodePos() override;
    TDebugScopeList* getScopeList(const TDebugCodePos& pos) override;
    void freeScopeList(TDebugScopeList* list) override;
    bool getVariableInfo(const TDebugScope& scope, int32_t frame, int32_t variable, TDebugVarInfo& info) override;
    ITDebugInspect* getVariableInfoEx(const TDebugScope& scope, int32_t frame, int32_t variable,
                                      TDebugVarInfo& info) override;

    dbk::IDbkThread* KernelThread() const { return kernel_; }
    bool IsJavaThread() const { return type_ == dbk::DbkTType_JAVA; }
    uint32_t StoppedState() const { return stoppedState_; }
    // The process let go of its kernel objects: the thread answers no more.
    void Detach() { process_ = nullptr; }
    TMyDbkProcess* Process() const { return process_; }
    bool inJavaEvaluation = false;
    // What a getScopes or getVariableInfo request of this thread fills,
    // named to the kernel by a 32-bit cookie.
    TDebugScopeList* pendingScopes = nullptr;
    TDebugVarInfo* pendingVar = nullptr;
    uint32_t pendingCookie = 0;

private:
    ~TMyDbkThread() override;
    void StepFailed();
    int32_t refs_ = 1;
    uint32_t stoppedState_ = 0;
    int32_t id_ = 0;
    dbk::IDbkThread* kernel_;
    uint32_t type_ = 0;
    TMyDbkProcess* process_;
    std::string name_, group_;
};

class TMyDbkInspector : public ITDebugInspect {
public:
    TMyDbkInspector(dbk::IDbkThread* thread, dbk::IDbkInspect* inspector);
    ~TMyDbkInspector() override;
    bool isValid() override { return !invalid; }
    std::string getExpr() override;
    std::string getTitleLine() override;
    std::string getTypeName() override;
    uint16_t getVarType() override { return 0; }
    int32_t getMethodCount() override;
    uint8_t getFlags() override;
    int32_t getMemberCount() override;
    const char* getValue() override;
    int32_t getRangeStartIndex() override;
    bool getMember(int32_t member, TDebugVarInfo& info) override;
    ITDebugInspect* getMemberInspect(int32_t member, TDebugVarInfo& info) override;
    ITDebugInspect* getSubInspect(int32_t member) override;
    bool changeValue(const char* newValue) override;
    bool refresh() override;
    void setOptions(bool decimal) override;
    void setRange(int32_t first, int32_t count) override;
    void deleteInspect() override;
    bool invalid = true;

private:
    std::string expr_, title_;
    bool exprRead_ = false, titleRead_ = false;
    int32_t methodCount_ = -1, memberCount_ = -1, rangeStart_ = -1;
    uint8_t flags_ = 0;
    int32_t decimal_ = -1;
    dbk::IDbkThread* thread_;
    dbk::IDbkInspect* inspector_;
};

// ---- source breakpoints ----------------------------------------------------------

class TMyDbkSrcBreakpoint : public TDbkCallback<dbk::IDbkSrcBkPtClntOps> {
public:
    TMyDbkSrcBreakpoint(TMyDbkProcess* process, const TDebugSrcLocation& location);
    dbk::HRESULT whenOccurs(uint32_t addr, dbk::IDbkThread* thread, uint32_t* stop) override;
    dbk::HRESULT onVerified(uint32_t verified, uint32_t invalid) override;
    dbk::HRESULT getFn(const char** fileName) override;
    dbk::HRESULT getLn(uint32_t* line) override;

    void Place();
    void Remove();
    void SetEnabled(bool enable);
    bool IsUsable();
    bool SameLocation(const TDebugSrcLocation& location) const;
    void AddUse() { ++useCount; }
    // Counts down; at 0 removes it from the kernel and releases the object.
    // True when the object is gone.
    bool ReleaseUse();
    void AddTag(TBreakpointTag tag);
    void RemoveTag(TBreakpointTag tag);
    bool Placed() const { return kernel_ != nullptr; }

    int32_t useCount = 1;
    std::string fileNameUtf8;
    bool invalid = true;
    bool enabled = false;
    bool runToCursor = false;
    TDebugSrcLocation location;
    std::vector<TBreakpointTag> tags;
    TMyDbkProcess* process;

private:
    dbk::IDbkBkPt* kernel_ = nullptr;  // the kernel's IDbkSrcBkPt, through the family's common slots
    bool wantEnabled_ = true;
};

// ---- the process -------------------------------------------------------------------

class TMyDbkProcess : public ITDebugProcApi {
public:
    TMyDbkProcess(ITDebugProcCallback* callback, std::string program, std::string arguments,
                  std::unique_ptr<TDebugEnvironment> environment, std::string workingDirectory,
                  const std::string& jdk);
    ~TMyDbkProcess() override;

    uint8_t prepareToRun(bool stayAtStart) override;
    uint8_t attachProcess(const std::string&, const std::string&) override { return kRunModifiedVm; }
    void setVMOptions(TLogOptions options) override;
    void setVMParam(const char* params) override;
    void setIgnoredPackages(const char* packages) override;
    void run() override;
    void stop() override;
    void terminate() override;
    bool runToCursor(const TDebugSrcLocation& location) override;
    TBreakpointHandle breakpointAdd(const TDebugSrcLocation& location, TBreakpointTag tag) override;
    void breakpointDelete(TBreakpointHandle handle, TBreakpointTag tag) override;
    void breakpointEnable(TBreakpointHandle handle, bool enable) override;
    void exceptionBreakpointAdd(bool stop) override;
    void exceptionBreakpointDelete(bool stop) override;
    ITDebugThread* getFirstThread() override { return currentThread; }
    TDebugThreadList* getThreadIdList() override { return &threads; }
    void freeThreadList(TDebugThreadList*) override {}
    ITDebugThread* getThreadById(int32_t id) override;
    std::string getSourceName(const TDebugCodePos& pos) override;
    TDebugLineList* getSourceLines(const std::string& className) override;
    void freeSourceLines(TDebugLineList* list) override { delete list; }
    bool getNextEvent(TDebugEvent& event) override;
    bool isClassDerived(const char* className, const char* baseName) override;
    std::string getProgramName() override { return {}; }
    bool creationFailed() override { return false; }
    void cleanUpRemoteProcess() override {}
    bool canRunToEndOfMethod() override { return true; }

    // Thread registry.
    TMyDbkThread* GetThreadObject(dbk::IDbkThread* kernelThread);
    void RegisterThread(TMyDbkThreadClntOps* ops);
    void ForgetThread(TMyDbkThread* thread);
    // The thread object shown for a kernel thread: itself when it is a Java
    // thread, else the Java thread it interprets; a reference is added.
    // The thread object the IDE is shown for a kernel thread (none for a
    // Java program's thread that interprets no Java thread).
    TMyDbkThread* ThreadObject(dbk::IDbkThread* kernelThread);
    dbk::CodePos FindSourceLine(uint32_t addr);
    void DropRunToCursor();
    void ProcessObjectDeleted();
    // Class load and unload from the link unit's callbacks.
    uint32_t CompUnitDelta(TMyDbkLinkUnitClntOps* ops, uint32_t unit, const char* name, bool added);
    void SetLinkUnit(uint32_t id, bool added);
    void FetchLinkUnit();
    void Release();

    ITDebugProcCallback* callback;
    bool stoppedOnce = false;
    bool runOnAtFirstStop = true;
    TMyDbkSrcBreakpoint* runToCursorBreakpoint = nullptr;
    TExceptionClntOps* exceptionOps = nullptr;
    int32_t exceptionStopCount = 0;
    dbk::IDbkProc* kernel = nullptr;
    dbk::IDbkEvaluator* evaluator = nullptr;
    TMyDbkProcClntOps* procOps = nullptr;
    TMyDbkThread* currentThread = nullptr;
    dbk::IDbkLinkUnit* linkUnit = nullptr;
    uint32_t linkUnitId = 0;  // the link unit the kernel told of (0: none)
    uint32_t evaluatorKind = dbk::DbkEval_JAVA12;
    // The program is an i386 ELF file: its threads and units are native.
    bool native = false;
    std::vector<TMyDbkSrcBreakpoint*> breakpoints;
    std::vector<TMyDbkThreadClntOps*> threadOps;
    // The evaluator and link-unit callbacks handed to the kernel, one
    // reference each, so that they forget this process when it lets go.
    std::vector<TMyDbkEvaluatorClntOps*> evaluatorOps;
    std::vector<TMyDbkLinkUnitClntOps*> linkUnitOps;
    TDebugThreadList threads;
    std::map<std::string, int32_t> classNames;           // unit name → unit id
    std::map<int32_t, std::string> sourceNames;          // unit id → full source name (may be empty)
    std::string program, workingDirectory, arguments;
    std::unique_ptr<TDebugEnvironment> environment;
    TLogOptions logOptions = LogOption(kLogOutput) | LogOption(kLogErrorOutput);
    std::string vmParams, ignoredPackages;
    std::string jdk;
    bool released = true;
    // The kernel reported the process object deleted.
    bool kernelGone = false;
    // The list a getSrcLines request of this process fills, named to the
    // kernel by a 32-bit cookie (never a pointer).
    TDebugLineList* pendingLines = nullptr;
    uint32_t pendingLinesCookie = 0;
    uint32_t nextCookie = 1;

private:
    uint8_t FailStart(DbkRc rc);
    void SetLogMask();
};

}  // namespace ide::debugger
