/*
 * Runs one debugging session: it starts or attaches debuggees, keeps them in one list, carries
 * kernel messages to the IDE thread and tears everything down again. start() comes first, because
 * it builds the message queue and the remote connections that post to it. A posted message reaches
 * handleMessage, which either holds it back or passes it to dispatch and the handler installed for
 * its number. Local processes come from installed starter functions and remote ones from a
 * connection found by host id; both end up in procs. Failures are reported through the DbkRc
 * argument, while the HRESULT stays 0.
 */
#include "IDbk.h"

#include "orb/OrbEvThread.h"

#include "remote/RDbgClnt.h"
#include "remote/RProc.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include <platform/Dispatcher.h>
#include <platform/ProcessList.h>
#include <platform/ProcessOwner.h>
#include <platform/Time.h>

#include "DbgEvThread.h"
#include "DbkServer.h"
#include "DbkTrace.h"
#include "IProc.h"

namespace dbk {

namespace {
// These stay null until a debuggee layer installs them. Creating or attaching a local process with
// no native starter ends in DBKERR_OS_PROCESS.
LocalCreateFn g_nativeCreate = nullptr;
LocalAttachFn g_nativeAttach = nullptr;
LocalCreateFn g_javaCreate = nullptr;

const char* boolText(uint32_t v) { return v ? "TRUE" : "FALSE"; }

// Compares what follows the last dot, ignoring case: "Main.CLASS" and "page.htm" count as Java,
// "a.out" does not. The whole path is searched, so "/opt/app.d/run" compares "d/run", which
// matches nothing.
bool isJavaProgram(const char* exe) {
    const char* dot = std::strrchr(exe, '.');
    if (!dot) return false;
    return strcasecmp(dot + 1, "class") == 0 || strcasecmp(dot + 1, "html") == 0 ||
           strcasecmp(dot + 1, "htm") == 0;
}

// A 32-bit x86 ELF file: "\x7F" "ELF", class 1 (32-bit), little-endian,
// machine EM_386 (3).
bool isI386Elf(std::ifstream& in) {
    // Twenty bytes reach just past the machine field at offsets 18 and 19, where 03 00 reads as 3.
    // A shorter file is refused by the gcount test. The stream must still be at its beginning.
    unsigned char h[20] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (in.gcount() != sizeof h) return false;
    return h[0] == 0x7F && h[1] == 'E' && h[2] == 'L' && h[3] == 'F' && h[4] == 1 && h[5] == 1 &&
           (h[18] | (h[19] << 8)) == 3;
}

// On entry opt->value is the size of the caller's buffer, terminator included. With a size of 4,
// "abcdef" is stored as "abc" plus the zero. A null buffer or a size of 0 leaves the record
// untouched.
void copyText(const std::string& text, DbkOpt* opt) {
    if (!opt->text || opt->value == 0) return;
    const size_t n = std::min<size_t>(text.size(), opt->value - 1);
    std::memcpy(opt->text, text.data(), n);
    opt->text[n] = 0;
}
}  // namespace

void dbkSetNativeStarters(LocalCreateFn create, LocalAttachFn attach) {
    g_nativeCreate = create;
    g_nativeAttach = attach;
}
void dbkSetJavaStarter(LocalCreateFn create) { g_javaCreate = create; }

// ---- auxiliary object -----------------------------------------------------

void DbkAux::setBlockProcEvents(uint32_t block) {
    DBK_LOG("IDbkAux::setBlockProcEvents %s", block ? "block" : "unblock");
    // The pointer is null once the session was destructed, since a client may keep this object
    // longer than the session.
    if (!session) return;
    const uint32_t was = session->blockProcEvents;
    session->blockProcEvents = block;
    // Held messages are drained after some other message was handled, so lifting the block posts
    // one to set that going. Without it they would wait for the next event. Repeating the same
    // state posts nothing.
    if (was && !block && !session->postMessage(DBK_EV_CHECK_QUEUE))
        DBK_LOG("PostMessageFailed on synch : %d", 0);
}

void DbkAux::attachDispatcher(platform::Dispatcher* dispatcher) {
    if (session) session->attachDispatcher(dispatcher);
}

IInterface* DbkAux::findInterface(const Guid& iid) {
    return iid == IDbkAux::IID ? static_cast<IDbkAux*>(this) : DbkCom::findInterface(iid);
}

// ---- session ----------------------------------------------------------------

IDbk::IDbk() : orbListenerLibrary(defaultOrbListenerLibrary()) { aux = new DbkAux(this); }

IDbk::~IDbk() {
    if (!destructed) {
        DbkRc rc;
        destruct(&rc);
    }
    // destruct does this too; the test here covers a session that was made current again
    // afterwards.
    if (dbkCurrentSession() == this) dbkSetCurrentSession(nullptr);
}

IInterface* IDbk::findInterface(const Guid& iid) {
    return iid == IDbkSession::IID ? static_cast<IDbkSession*>(this) : DbkCom::findInterface(iid);
}

// The result tells the caller whether there was a client to receive the completion record.
bool IDbk::apiComplete(DbkErrInfo* completion) {
    if (!clntOps) return false;
    clntOps->apiComplete(completion);
    return true;
}

HRESULT IDbk::start(IDbkSessionClntOps* ops) {
    // The new reference is taken before the old one is dropped, so passing the same object again
    // cannot free it in between.
    if (ops) ops->AddRef();
    if (clntOps) clntOps->Release();
    clntOps = ops;
    if (clntOps) {
        intptr_t h = 0;
        clntOps->logFileHandle(&h);
        if (h) dbkTraceSetFileHandle(int(h));
    }
    DBK_LOG("IDbk::start");
    // A restart forgets messages held from the previous run and numbers everything afresh. The id
    // counters are incremented before use, so the first process gets id 1 and 0 remains free to
    // mean that none was made.
    blockProcEvents = 0;
    held_.clear();
    inHandler_ = false;
    ntFlag = 1;
    currentEvThread = nullptr;
    procIdCounter = hostIdCounter = threadIdCounter = 0;
    requestCounter = 0;
    // Connections post to the queue: they go before it is replaced.
    if (remoteHosts) remoteHosts->clear();
    remoteHosts.reset();
    synchWnd = std::make_unique<DbkSynchWnd>(
        [this](uint32_t msg, uintptr_t w, uintptr_t l) { handleMessage(msg, w, l); });
    // The connections keep this plain pointer, so the queue must outlive them. The member order in
    // the class ensures that on destruction too: remoteHosts is declared after synchWnd and
    // therefore goes first.
    DbkSynchWnd* wnd = synchWnd.get();
    remoteHosts = std::make_unique<remote::RemoteHosts>(
        [wnd](uint32_t msg, uintptr_t w, uintptr_t l) { wnd->post(msg, w, l); });
    setMessageHandler(remote::DBK_EV_RDBGSRV_SOCKET_MESSAGE, [this](uintptr_t w, uintptr_t l) {
        if (remoteHosts) remoteHosts->handleSocketMessage(w, l);
    });
    started = true;
    return 0;
}

void IDbk::handleMessage(uint32_t msg, uintptr_t w, uintptr_t l) {
    DBK_LOG("synchWndProc msgNum %d", int(msg));
    // Just this range of numbers can be held back. Other messages, whatever the state of the
    // session, go straight to their handler.
    const bool queueable = msg >= DBK_EV_WIN32 && msg <= 0x721;
    if (queueable && (busy || blockProcEvents || inHandler_)) {
        held_.push_back({msg, w, l});
        DBK_LOG("synchWndProc queued msgNum %d", int(msg));
        return;
    }
    dispatch(msg, w, l);
    // Suppose events A and B arrived while blocked: once DBK_EV_CHECK_QUEUE gets through, A and
    // then B are handled here. Each entry is copied and popped before its handler runs, because
    // that handler may cause more messages to be appended to held_.
    while (!held_.empty()) {
        const HeldMsg m = held_.front();
        held_.pop_front();
        DBK_LOG("synchWndProc popped msgNum %d", int(m.msg));
        dispatch(m.msg, m.w, m.l);
    }
    // The flag stays up until held_ is empty, so an event arriving during a handler joins the end
    // of the queue and is taken by the loop above.
    inHandler_ = false;
}

void IDbk::dispatch(uint32_t msg, uintptr_t w, uintptr_t l) {
    // DBK_EV_CHECK_QUEUE carries no event of its own, so it does not count as one being handled.
    if (msg >= DBK_EV_WIN32 && msg <= 0x721 && msg != DBK_EV_CHECK_QUEUE) inHandler_ = true;
    // A message whose number has no handler is dropped without an error.
    auto it = handlers_.find(msg);
    if (it != handlers_.end()) it->second(w, l);
}

void IDbk::setMessageHandler(uint32_t msg, std::function<void(uintptr_t, uintptr_t)> fn) {
    // A second handler for the same number replaces the first.
    handlers_[msg] = std::move(fn);
}

void IDbk::attachDispatcher(platform::Dispatcher* dispatcher) {
    // Before start() there is no queue to hook, and the call does nothing.
    if (!synchWnd) return;
    if (!dispatcher) {
        synchWnd->setWakeHook(nullptr);
        return;
    }
    // A call already posted to the dispatcher may run after the session has ended or been deleted.
    // The weak pointer expires with the session and the flag turns false in destruct, so both are
    // tested before any member is touched.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    synchWnd->setWakeHook([this, dispatcher, alive] {
        dispatcher->Post([this, alive] {
            auto a = alive.lock();
            if (a && *a && synchWnd) synchWnd->dispatchPending();
        });
    });
}

bool IDbk::postMessage(uint32_t msg, uintptr_t w, uintptr_t l) {
    // False means that there is no queue yet or that the queue did not take the message.
    return synchWnd && synchWnd->post(msg, w, l);
}

HRESULT IDbk::createProcess(DbkProcId_t* id, IDbkProcClntOps* ops, DbkHostId_t host, const char* exe,
                            const char* args, const char* env, const char* dir, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::createProcess");
    DBK_LOG("IDbk::createProcess %s(%s %s)", host ? "remote" : "local", exe ? exe : "", args ? args : "");
    *id = 0;
    *rc = DbkRc::ok();
    if (host != 0) {
        remote::RDbgClnt* c = remoteHosts ? remoteHosts->find(host) : nullptr;
        if (!c) {
            *rc = DbkRc::error(DBKERR_REMOTE_HOST);
            return 0;
        }
        // The id is used up even if the creation fails: with the counter at 4, a failed attempt
        // takes 5 and the next process gets 6. The caller sees the id once the process is in the
        // list; until then *id stays 0.
        const DbkProcId_t pid = ++procIdCounter;
        IProc* proc = remote::RProc::create(this, c, pid, ops, exe, args, env, dir, rc);
        if (!proc) return 0;
        proc->hostId = host;
        procs.append(proc);
        *id = pid;
        return 0;
    }
    if (!exe) {
        *rc = DbkRc::error(DBKERR_EXE_OPEN);
        return 0;
    }
    std::ifstream in(exe, std::ios::binary);
    if (!in) {
        DBK_LOG("ERROR : could not open %s", exe);
        *rc = DbkRc::error(DBKERR_EXE_OPEN);
        return 0;
    }
    // A Java program just has to be readable. For anything else the header is checked here, before
    // a starter is called.
    const bool java = isJavaProgram(exe);
    if (!java && !isI386Elf(in)) {
        DBK_LOG("ERROR : invalid exe hdr");
        *rc = DbkRc::error(DBKERR_NOT_EXE);
        return 0;
    }
    in.close();
    const DbkProcId_t pid = ++procIdCounter;
    IProc* proc = nullptr;
    // Without a Java starter, a Java program goes to the native one, which still learns its kind
    // from the java argument.
    LocalCreateFn create = java && g_javaCreate ? g_javaCreate : g_nativeCreate;
    *rc = create ? create(this, pid, ops, exe, args ? args : "", env, dir, java, &proc)
                 : DbkRc::error(DBKERR_OS_PROCESS);
    // A pending result counts as success: the process is listed although its start has not
    // finished. A starter may also hand back an object together with an error, and that object is
    // released here.
    if (!proc || !(rc->isOk() || rc->isPending())) {
        DBK_LOG("ERROR IDbk::newProcess process creation failed : process deleted");
        if (proc) proc->DbkRelease();
        // A starter that claims success without delivering a process would leave the caller with
        // id 0 and no error, so the result is turned into one.
        if (rc->isOk() || rc->isPending()) *rc = DbkRc::error(DBKERR_OS_PROCESS);
        return 0;
    }
    proc->hostId = host;
    procs.append(proc);
    *id = pid;
    if (ops) DBK_LOG("IDbk::newProcess -> dbkProcId %d", int(pid));
    return 0;
}

HRESULT IDbk::attachProcess(DbkProcId_t* id, IDbkProcClntOps* ops, DbkHostId_t host, uint32_t osPid,
                            uintptr_t takenOverEvent, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::attachProcess");
    DBK_LOG("IDbk::attachProcess(%d)", int(osPid));
    *id = 0;
    if (host != 0) {
        remote::RDbgClnt* c = remoteHosts ? remoteHosts->find(host) : nullptr;
        if (!c) {
            *rc = DbkRc::error(DBKERR_REMOTE_HOST);
            return 0;
        }
        const DbkProcId_t pid = ++procIdCounter;
        IProc* proc = remote::RProc::attach(this, c, pid, ops, osPid, rc);
        if (!proc) return 0;
        proc->hostId = host;
        procs.append(proc);
        *id = pid;
        return 0;
    }
    const DbkProcId_t pid = ++procIdCounter;
    IProc* proc = nullptr;
    *rc = g_nativeAttach ? g_nativeAttach(this, pid, ops, osPid, takenOverEvent, &proc)
                         : DbkRc::error(DBKERR_OS_PROCESS);
    // Unlike createProcess, a pending result is treated as a failure here and the object is
    // released.
    if (!proc || !rc->isOk()) {
        if (proc) proc->DbkRelease();
        if (rc->isOk()) *rc = DbkRc::error(DBKERR_OS_PROCESS);
        return 0;
    }
    proc->hostId = host;
    procs.append(proc);
    *id = pid;
    return 0;
}

HRESULT IDbk::destroyProcess(DbkProcId_t id, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::destroyProcess");
    IProc* p = findProc(id);
    if (!p) {
        *rc = DbkRc::error(DBKERR_INVALID);
        return 0;
    }
    // Lets go of the client's callbacks for this process and no more. The process itself stays in
    // procs until removeProcess or destruct takes it out, so its id can still be found.
    if (p->clntOps) p->clntOps->Release();
    p->clntOps = nullptr;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IDbk::getProcIds(DbkProcId_t* ids, uint32_t len, uint32_t* count, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::getProcIds");
    uint32_t n = 0;
    CircList::Iter it(procs);
    while (ListLink* l = it.next()) {
        // The count covers all processes, whatever fits into the array. With three processes and
        // len 2, two ids are written and the count is 3; a null array is a way to ask for the
        // size.
        if (ids && n < len) ids[n] = static_cast<IProc*>(l)->dbkProcId_;
        ++n;
    }
    if (count) *count = n;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IDbk::getProc(DbkProcId_t id, IDbkProc** proc, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::getProc");
    // An unknown id gives a null pointer with an ok result, so callers must test the pointer. A
    // process that is found carries a reference for the caller to release.
    IProc* p = findProc(id);
    if (!p) DBK_LOG("bogus DbkProcId_t passed to IDbk::getProc: %d", int(id));
    else p->AddRef();
    *proc = p;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IDbk::getLastErrInfo(DbkErrInfo* info, DbkRc* rc) {
    dbk::getLastErrInfo(*this, info, rc);
    return 0;
}

HRESULT IDbk::destruct(DbkRc* rc) {
    {
        EntryTrace et;
        et.log("Idbk::destuct");
        // Keeps the destructor from running this a second time and ends a waitForNextCallback that
        // has no timeout.
        destructed = true;
        *alive_ = false;
        // Remote hosts first: their servers are told the session ends.
        if (remoteHosts) remoteHosts->clear();
        // The queue goes after the connections, which post to it.
        if (synchWnd) synchWnd->destroy();
        // The event threads end first; the processes forget them.
        CircList::Iter pi(procs);
        while (ListLink* l = pi.next()) static_cast<IProc*>(l)->evThread = nullptr;
        for (DbgEvThread*& t : evThreads) {
            delete t;
            t = nullptr;
        }
        currentEvThread = nullptr;
        delete orbEvThread;
        orbEvThread = nullptr;
        // Takes the first link anew each time, since every pass removes one. This path does not go
        // through removeProcess, so the session makes no ntfyProcObjectDeleted call here.
        while (ListLink* l = procs.first()) {
            procs.remove(l);
            static_cast<IProc*>(l)->DbkRelease();
        }
        if (dbkCurrentSession() == this) dbkSetCurrentSession(nullptr);
        if (aux) {
            // The IDE may still hold a reference to the auxiliary object; with the pointer cleared
            // its methods do nothing.
            aux->session = nullptr;
            aux->Release();
            aux = nullptr;
        }
        // The client goes last, so its pointer stays valid while everything above is being torn
        // down.
        if (clntOps) clntOps->Release();
        clntOps = nullptr;
    }
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IDbk::evaluate(const char* expr, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                       uint32_t* result, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::evaluate");
    DBK_LOG("constant evaluator(%s)", expr ? expr : "");
    // The constant evaluator comes from the native symbol readers, which this
    // kernel does not load.
    if (result) *result = 0;
    *rc = DbkRc::error(DBKERR_EVAL_LIB);
    return 0;
}

HRESULT IDbk::getOpt(DbkOpt* opt, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::getOpt");
    EntryTrace et;
    et.log("getOpt");
    *rc = dbkCheckOptRecord(opt, false);
    if (!rc->isOk()) return 0;
    switch (opt->id) {
        case DbkOpt_MONITOR_SPAWNED_PROCS:
            opt->value = monitorSpawned;
            DBK_LOG("IDbk::getOpt MONITOR_SPAWNED_PROCS %s", boolText(monitorSpawned));
            break;
        case DbkOpt_JAVA_VM_PARAMS:
            copyText(javaVmParams, opt);
            DBK_LOG("IDbk::getOpt JAVA_VM_PARAMS %s", javaVmParams.c_str());
            break;
        case DbkOpt_JAVA_LAUNCHER_PATH:
            copyText(javaLauncherPath, opt);
            DBK_LOG("IDbk::getOpt JAVA_LAUNCHER_PATH %s", javaLauncherPath.c_str());
            break;
        case DbkOpt_JAVA_VM_IGNOREDPACKAGES:
            copyText(javaIgnoredPackages, opt);
            DBK_LOG("IDbk::getOpt JAVA_VM_IGNOREDPACKAGES %s", javaIgnoredPackages.c_str());
            break;
        case DbkOpt_JAVA_EVALUATOR_KIND: opt->value = javaEvaluatorKind; break;
        default: *rc = DbkRc::error(DBKERR_OPT_RECORD);
    }
    return 0;
}

HRESULT IDbk::setOpt(DbkOpt* opt, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::setOpt");
    EntryTrace et;
    et.log("setOpt");
    *rc = dbkCheckOptRecord(opt, true);
    if (!rc->isOk()) return 0;
    // Here value acts as a switch, not as a length: 0 keeps the old string, anything else takes
    // the text up to its terminator. A null text with a nonzero value empties the string.
    auto setText = [&](std::string& s, const char* name) {
        if (opt->value == 0) return;
        s = opt->text ? opt->text : "";
        DBK_LOG("IDbk::setOpt %s %s", name, s.c_str());
    };
    switch (opt->id) {
        case DbkOpt_MONITOR_SPAWNED_PROCS:
            // Switching the option off is accepted whatever ntFlag says; just switching it on
            // depends on the flag.
            if (!ntFlag && opt->value) {
                *rc = DbkRc::error(DBKERR_NOT_SUPPORTED);
                break;
            }
            monitorSpawned = opt->value;
            DBK_LOG("IDbk::setOpt MONITOR_SPAWNED_PROCS %s", boolText(monitorSpawned));
            break;
        case DbkOpt_JAVA_VM_PARAMS: setText(javaVmParams, "JAVA_VM_PARAMS"); break;
        case DbkOpt_JAVA_LAUNCHER_PATH: setText(javaLauncherPath, "JAVA_LAUNCHER_PATH"); break;
        case DbkOpt_JAVA_VM_IGNOREDPACKAGES: setText(javaIgnoredPackages, "JAVA_VM_IGNOREDPACKAGES"); break;
        case DbkOpt_JAVA_EVALUATOR_KIND: javaEvaluatorKind = opt->value; break;
        default: *rc = DbkRc::error(DBKERR_INVALID);
    }
    return 0;
}

HRESULT IDbk::waitForNextCallback(uint32_t timeoutMs, uint32_t* made) {
    *made = 0;
    if (!synchWnd) return 0;
    // A timeout of 0 means no deadline: the loop then runs until a callback was made or the
    // session was destructed.
    const uint64_t deadline = platform::MonotonicMs() + timeoutMs;
    for (;;) {
        uint32_t wait = 0;
        if (timeoutMs) {
            const uint64_t now = platform::MonotonicMs();
            if (now >= deadline) return 0;
            // The remaining time is worked out anew for each message, so messages that lead to no
            // callback do not prolong the wait. With a timeout of 500 and 200 ms gone, the next
            // wait is 300.
            wait = uint32_t(deadline - now);
        }
        // Cleared before each message, so that a flag left by an earlier callback does not end
        // this wait. A handler raises it through noteCallbackMade.
        callbackMade = 0;
        if (!synchWnd->dispatchOne(wait)) {
            if (timeoutMs || destructed) return 0;
            continue;
        }
        if (callbackMade) {
            *made = 1;
            return 0;
        }
    }
}

HRESULT IDbk::connectToHost(const char* host, const char*, DbkHostId_t* id, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::connectToHost");
    *id = 0;
    if (!remoteHosts) {
        *rc = DbkRc::error(DBKERR_REMOTE_CONNECT);
        return 0;
    }
    uint32_t hostId = 0;
    // The next free id is offered, but the connection list decides. With the counter at 2, an
    // answer of 3 moves it to 3, while an answer of 1 or a failure leaves it alone.
    remoteHosts->connect(host, clntOps, hostIdCounter + 1, &hostId, rc);
    if (rc->isOk() && hostId > hostIdCounter) hostIdCounter = hostId;
    if (remote::RDbgClnt* c = rc->isOk() ? remoteHosts->find(hostId) : nullptr) {
        // Processes the server's kernel makes by itself reach the IDE as ours do.
        c->spawnProc = [this, c, hostId](uint32_t serverProcId, uint32_t serverId) -> uint32_t {
            remote::RProc* p = remote::RProc::spawned(this, c, ++procIdCounter, serverProcId, serverId);
            p->hostId = hostId;
            // The process is listed before the client hears of it, so the client can already look
            // it up from within procSpawn.
            procs.append(p);
            if (clntOps) {
                IDbkProcClntOps* ops = nullptr;
                clntOps->procSpawn(p, &ops);
                if (ops) {
                    p->setClntOps(ops);
                    ops->Release();  // setClntOps took its own
                }
            }
            // The connection gets the object id of the process's receiver, or 0 if it has none.
            return p->receiver ? p->receiver->objId() : 0;
        };
    }
    *id = hostId;
    return 0;
}

HRESULT IDbk::getConnectionInfo(DbkHostId_t id, const char** hostName, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::getConnectionInfo");
    if (hostName) *hostName = nullptr;
    remote::RDbgClnt* c = remoteHosts ? remoteHosts->find(id) : nullptr;
    if (!c) {
        *rc = DbkRc::error(DBKERR_REMOTE_HOST);
        return 0;
    }
    if (hostName) *hostName = c->hostName().c_str();
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IDbk::enumerateOSProcs(DbkHostId_t host, uint32_t* count, DbkRc* rc) {
    DbkApiGuard guard(this, "IDbk::enumerateOSProcs");
    *count = 0;
    if (host != 0) {
        remote::RDbgClnt* c = remoteHosts ? remoteHosts->find(host) : nullptr;
        if (c)
            c->enumerateOSProcs(count, rc);
        else
            *rc = DbkRc::error(DBKERR_REMOTE_HOST);
        return 0;
    }
    *rc = DbkRc::ok();
    // Local processes are reported through the client's callback, so without a client the count
    // stays 0.
    if (!clntOps) return 0;
    // Through the session's helper, so an emulated debuggee shows its guest program.
    if (!psHelper->refresh()) return 0;
    for (auto it = psHelper->first(); it; ) {
        const uint32_t pid = it->processId();
        if (platform::ProcessOfUser(int(pid))) {
            // The first call, without a buffer, yields the size to reserve; the result of the
            // second trims the string to what was written.
            std::string path(it->exeName(nullptr, 0), '\0');
            path.resize(it->exeName(path.data(), uint32_t(path.size())));
            // The client stops the listing by clearing this. The process it stopped at is still
            // counted: stopping at the third gives a count of 3.
            uint32_t cont = 1;
            clntOps->osProcIter(path.c_str(), pid, &cont);
            ++*count;
            if (!cont) break;
        }
        if (!it->next()) break;
    }
    return 0;
}

void IDbk::removeProcess(IProc* proc) {
    // The client is told while the process is still alive and listed. The list's reference is
    // dropped at the end, after which the caller must not use the pointer unless it holds a
    // reference of its own.
    if (clntOps) {
        EntryTrace et;
        et.log("ntfyProcObjectDeleted");
        clntOps->ntfyProcObjectDeleted(proc);
    }
    if (!procs.remove(proc)) DBK_ASSERT_TEXT("process not in the session's list");
    proc->DbkRelease();
}

bool IDbk::hasNativeProcess() {
    CircList::Iter it(procs);
    while (ListLink* l = it.next())
        if (static_cast<IProc*>(l)->isNative()) return true;
    return false;
}

// Returns a borrowed pointer, without the reference that getProc adds, or null if the id is
// unknown.
IProc* IDbk::findProc(DbkProcId_t id) {
    CircList::Iter it(procs);
    while (ListLink* l = it.next())
        if (static_cast<IProc*>(l)->dbkProcId_ == id) return static_cast<IProc*>(l);
    return nullptr;
}

IProc* IDbk::findProcByOsPid(uint32_t osPid) {
    CircList::Iter it(procs);
    while (ListLink* l = it.next())
        if (static_cast<IProc*>(l)->osPid() == osPid) return static_cast<IProc*>(l);
    return nullptr;
}

void IDbk::waitOnInit(IProc* proc) {
    EntryTrace et;
    et.log("IDbk::waitOnInit");
    // Reset comes before the handover; done later, it could wipe out the signal of a fast event
    // thread and the wait below would never end.
    proc->initEvent.Reset();
    DbgEvThread* t = proc->evThread;
    // A process without an event thread has nobody to signal it, so there is no wait.
    if (!t) return;
    // The process must be in place before the thread runs or wakes, because that is where the
    // thread finds its work.
    t->procToInit.exchange(proc);
    if (!t->started()) t->resume();
    t->wake.Set();
    // There is no timeout: the event thread has to set the event after a failed start as well, or
    // the calling thread stays here.
    proc->initEvent.Wait(platform::kInfinite);
}

}  // namespace dbk
