// The debugging session (IDbkSession), root of the kernel: processes, the
// synchronisation queue through which debug events reach the IDE's thread,
// the continue parameters, options, the last-error record and the session
// lock. Its auxiliary object (IDbkAux) lets the IDE hold process events back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <atomic>
#include <string>

#include "CircList.h"
#include "CrossProcStepMap.h"
#include "periph/OleRpc.h"
#include "periph/WMHookSet.h"
#include "pshelp/PsHelper.h"
#include "DbkApi.h"
#include "DbkCom.h"
#include "DbkIntf.h"
#include "DbkSynchWnd.h"
#include "remote/RemoteHosts.h"

namespace platform { class Dispatcher; }

namespace dbk {

class IProc;
class IThread;
class IDbk;
class DbgEvThread;

// Session option ids.
enum : uint32_t {
    DbkOpt_MONITOR_SPAWNED_PROCS = 1, DbkOpt_JAVA_VM_PARAMS = 2, DbkOpt_JAVA_LAUNCHER_PATH = 3,
    DbkOpt_JAVA_EVALUATOR_KIND = 12, DbkOpt_JAVA_VM_IGNOREDPACKAGES = 17,
};

class DbkAux : public IDbkAux, public DbkCom {
public:
    explicit DbkAux(IDbk* session) : session(session) {}
    DBK_COM_FORWARD
    void setBlockProcEvents(uint32_t block) override;
    void attachDispatcher(platform::Dispatcher* dispatcher) override;
    IInterface* findInterface(const Guid& iid) override;
    IDbk* session;
};

// What the event threads continue with: the values recorded while the IDE
// thread handles an event (or runs a command), applied in order by the
// event thread. A process that stays stopped leaves a NO_CONTINUE entry,
// which becomes the IDE's stop callback once the round was applied. The
// queue has no fixed bound: a continue is never dropped.
class ContinueParms {
public:
    struct Entry { uint32_t cont; IProc* proc; IThread* thread; };
    explicit ContinueParms(IDbk* session) : session_(session) {}
    void set(uint32_t cont, IProc* proc);
    void setNoContinue(IThread* thread);
    void push(IProc* proc, uint32_t cont, IThread* thread);
    bool pop(Entry& e);
    // Event thread: continues what is pending (NO_CONTINUE entries stay and
    // are counted) and signals parmsApplied; nothing pending, nothing done.
    void apply(DbgEvThread* evThread);
    // IDE thread, within a dispatch.
    void waitOnApply(DbgEvThread* evThread);
    void doStoppedCallBacks();
    size_t pending();
    // Entries of a process that goes are dropped.
    void forget(IProc* proc);

private:
    IDbk* session_;
    std::mutex lock_;
    std::deque<Entry> entries_;
    uint32_t stoppedCallBacks_ = 0;
    platform::Event parmsApplied_{false, false};
};

// Lets one window message handle several events in a row: after an event
// the IDE thread waits here and the event thread hands it the next event's
// process directly instead of posting a message.
class ApiThreadBlocked {
public:
    // IDE thread: the next event's OS process id, or 0 when none follows.
    uint32_t block(DbgEvThread* evThread);
    // Event thread: whether the IDE thread waits (taken once).
    bool takeWaiting();
    void release(uint32_t nextPid);
    std::recursive_mutex lock;
    std::atomic<uint32_t> allowed{0};

private:
    platform::Event event_{false, false};
    uint32_t nextPid_ = 0;
    uint32_t waiting_ = 0;
};

// Starts a local process: builds the process object for the id and creates
// (or attaches to) the debuggee. The native debuggee layer installs these;
// Java programs go to the Java starter when one is installed.
using LocalCreateFn = DbkRc (*)(IDbk* session, DbkProcId_t id, IDbkProcClntOps* ops, const char* exe,
                                const char* args, const char* env, const char* dir, bool java,
                                IProc** out);
using LocalAttachFn = DbkRc (*)(IDbk* session, DbkProcId_t id, IDbkProcClntOps* ops, uint32_t osPid,
                                uintptr_t takenOverEvent, IProc** out);
void dbkSetNativeStarters(LocalCreateFn create, LocalAttachFn attach);
void dbkSetJavaStarter(LocalCreateFn create);

class IDbk : public IDbkSession, public DbkCom, public DbkSessionCore {
public:
    IDbk();
    ~IDbk() override;
    DBK_COM_FORWARD

    HRESULT start(IDbkSessionClntOps* ops) override;
    HRESULT createProcess(DbkProcId_t* id, IDbkProcClntOps* ops, DbkHostId_t host, const char* exe,
                          const char* args, const char* env, const char* dir, DbkRc* rc) override;
    HRESULT attachProcess(DbkProcId_t* id, IDbkProcClntOps* ops, DbkHostId_t host, uint32_t osPid,
                          uintptr_t takenOverEvent, DbkRc* rc) override;
    HRESULT destroyProcess(DbkProcId_t id, DbkRc* rc) override;
    HRESULT getProcIds(DbkProcId_t* ids, uint32_t len, uint32_t* count, DbkRc* rc) override;
    HRESULT getProc(DbkProcId_t id, IDbkProc** proc, DbkRc* rc) override;
    HRESULT getLastErrInfo(DbkErrInfo* info, DbkRc* rc) override;
    HRESULT destruct(DbkRc* rc) override;
    HRESULT evaluate(const char* expr, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5,
                     uint32_t v6, uint32_t v7, uint32_t* result, DbkRc* rc) override;
    HRESULT getOpt(DbkOpt* opt, DbkRc* rc) override;
    HRESULT setOpt(DbkOpt* opt, DbkRc* rc) override;
    HRESULT waitForNextCallback(uint32_t timeoutMs, uint32_t* made) override;
    HRESULT connectToHost(const char* host, const char* clientText, DbkHostId_t* id, DbkRc* rc) override;
    HRESULT getConnectionInfo(DbkHostId_t id, const char** hostName, DbkRc* rc) override;
    HRESULT enumerateOSProcs(DbkHostId_t host, uint32_t* count, DbkRc* rc) override;

    IInterface* findInterface(const Guid& iid) override;
    bool apiComplete(DbkErrInfo* completion) override;

    // Process bookkeeping.
    void removeProcess(IProc* proc);
    bool hasNativeProcess();
    IProc* findProc(DbkProcId_t id);
    IProc* findProcByOsPid(uint32_t osPid);
    // Hands the process to its event thread and waits until it was started
    // or attached (the thread sets the process's init event).
    void waitOnInit(IProc* proc);
    // Installs the handler of a kernel message number on the queue.
    void setMessageHandler(uint32_t msg, std::function<void(uintptr_t, uintptr_t)> fn);
    // Queues a kernel message for the IDE thread.
    bool postMessage(uint32_t msg, uintptr_t w = 0, uintptr_t l = 0);
    // Kernel messages are handled from the IDE's own event loop: each one
    // posted wakes it through the dispatcher (null: only waitForNextCallback
    // handles them). Call on the IDE thread.
    void attachDispatcher(platform::Dispatcher* dispatcher);
    // Marks that a thread-stop callback was made (ends waitForNextCallback).
    void noteCallbackMade() { callbackMade = 1; }
    DbkThreadId_t nextThreadId() { return ++threadIdCounter; }

    DbkAux* aux = nullptr;
    CrossProcStepMap stepMap;
    // The machine's process lists, for the session's life; its emulated
    // debuggees are listed as their guest programs.
    SessionGuestView guestView{this};
    std::unique_ptr<PsHelper> psHelper = PsHelper::create(&guestView);
    // Window-message hooks and the just-in-time entry: counted, never installed here.
    WMHookSet wmHooks{this};
    OleRpcJitHook oleJitHook;
    // The ORB event thread made when a native debuggee's ORB tracing is
    // switched on (the session deletes it), over the listener library at
    // that absolute path (none: no thread is made).
    class OrbEvThread* orbEvThread = nullptr;
    std::string orbListenerLibrary;
    CircList procs;                    // IProc links, in creation order
    DbgEvThread* evThreads[2] = {nullptr, nullptr};
    DbgEvThread* currentEvThread = nullptr;
    ContinueParms continueParms{this};
    ApiThreadBlocked apiThreadBlocked;
    // Number of the event being dispatched (an address break made during it
    // carries it).
    uint32_t eventNumber = 0;
    // Password of remote attaches (a setting).
    std::string remoteAttachPassword = "TEMPO-keyval";
    IDbkSessionClntOps* clntOps = nullptr;
    uint32_t callbackMade = 0;
    std::unique_ptr<DbkSynchWnd> synchWnd;
    // Connections to remote debug servers, by host id.
    std::unique_ptr<remote::RemoteHosts> remoteHosts;
    uint32_t ntFlag = 1;
    uint32_t blockProcEvents = 0;
    uint32_t procIdCounter = 0;
    uint32_t hostIdCounter = 0;
    uint32_t threadIdCounter = 0;
    bool started = false;
    bool destructed = false;

    // Options.
    uint32_t monitorSpawned = 1;
    std::string javaVmParams, javaLauncherPath, javaIgnoredPackages;
    uint32_t javaEvaluatorKind = 1;

    // Event messages held back now (see handleMessage).
    size_t heldMessages() const { return held_.size(); }

private:
    // The window procedure: an event message that arrives while process
    // events are blocked, an API method runs or another message is being
    // handled is held; held ones follow the next message handled.
    void handleMessage(uint32_t msg, uintptr_t w, uintptr_t l);
    std::map<uint32_t, std::function<void(uintptr_t, uintptr_t)>> handlers_;
    // Event messages held while the IDE blocks process events, an API method
    // runs or another message is being handled; handled in arrival order.
    struct HeldMsg { uint32_t msg; uintptr_t w, l; };
    std::deque<HeldMsg> held_;
    bool inHandler_ = false;
    // Cleared when the session ends: calls posted to the dispatcher before
    // then do nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    void dispatch(uint32_t msg, uintptr_t w, uintptr_t l);
};

}  // namespace dbk
