#include "W32Proc.h"

#include <cstring>

#include "DbkTrace.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "NativeEvaluator.h"
#include "FCallHndlr.h"
#include "EvalAsm.h"
#include "LinkUnitAsm.h"
#include "ReturnHndlr.h"
#include "RunCtl.h"
#include "IBkPt.h"
#include "W32EvThread.h"
#include "W32Thread.h"
#include "W32SrcBkPt.h"
#include "W32EvBkPt.h"
#include "DataBkPt.h"
#include "StmtStep.h"

namespace dbk {

using namespace w32;

namespace {

// "a b \"c d\"" -> {a, b, c d}
std::vector<std::string> splitArguments(const char* args) {
    std::vector<std::string> out;
    if (!args) return out;
    std::string cur;
    bool quoted = false, any = false;
    for (const char* p = args; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            any = true;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += *p;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// A Win32 environment block: "NAME=value\0...\0\0".
std::optional<platform::Environment> environmentBlock(const char* env) {
    if (!env) return std::nullopt;
    platform::Environment e;
    for (const char* p = env; *p; p += std::strlen(p) + 1) {
        const char* eq = std::strchr(p + 1, '=');
        if (eq) e.Set(std::string(p, size_t(eq - p)), eq + 1);
    }
    return e;
}

const char* accessText(uint32_t kind) { return kind ? "write" : "read"; }


DbkRc w32Create(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops, const char* exe, const char* args, const char* env,
                const char* dir, bool java, IProc** out) {
    auto* p = new W32Proc(s, id, ops);
    *out = p;
    // Java programs need the Java evaluator, which a Java starter brings.
    if (java) return DbkRc::error(DBKERR_JAVA_PATH);
    return p->initCreate(exe, args, env, dir);
}

DbkRc w32Attach(IDbk*, DbkProcId_t, IDbkProcClntOps*, uint32_t osPid, uintptr_t, IProc** out) {
    // The emulator's debug stub cannot take over a program already running.
    DBK_LOG("W32Proc::initAttach(%u): attaching is not possible under the emulator", osPid);
    *out = nullptr;
    return DbkRc::error(DBKERR_OS_PROCESS);
}

}  // namespace

void dbkInstallNativeDebuggee() { dbkSetNativeStarters(w32Create, w32Attach); }

W32Proc::W32Proc(IDbk* session, DbkProcId_t id, IDbkProcClntOps* ops)
    : IProc(session, id, ops), defHndlr_(std::make_unique<DefW32Hndlr>(this)),
      runHndlr_(std::make_unique<RunHndlr>(this)) {
    evHndlrs.addHndlr(defHndlr_.get());
    evHndlrs.addHndlr(runHndlr_.get());
    oleTrace.wanted = orbTrace.wanted = rpcTraceWantedAtStart() ? 1 : 0;
}

W32Proc::~W32Proc() {
    // The handlers leave the list before the objects that hold them go.
    addrBreaks_.clear();
    evHndlrs.clear();
    // The link units point at the module records, which go with this object.
    if (auto* ne = nativeEvaluator()) ne->dropUnits(0);
    if (IEvaluator* a = findEvaluator(DbkEval_ASM, false)) a->freeAllLinkUnits();
    platform::CriticalSectionLocker g(debugLock);
    debuggee_.reset();
}

DbkRc W32Proc::initCreate(const char* exe, const char* args, const char* env, const char* dir) {
    howObtained = DbkPHow_CREATED;
    if (dir) directory = dir;
    path = exe ? exe : "";
    const char* slash = std::strrchr(path.c_str(), '/');
    moduleBaseName = slash ? slash + 1 : path;
    if (args && *args) commandLine = "\"" + path + "\" " + args;
    argv_ = splitArguments(args);
    if (env) {
        environment_ = environmentBlock(env);
    }
    evThread = W32EvThread::of(session);
    if (!evThread) return DbkRc::error(DBKERR_OS_PROCESS);
    session->waitOnInit(this);
    if (createError) {
        session->lastErr.clear();
        session->lastErr.kind = DbkRc::ERROR;
        session->lastErr.errCode = DBKERR_OS_PROCESS;
        session->lastErr.infoTy = ERRINFO_OS_ERR;
        session->lastErr.details[0] = createError;
        return DbkRc::error(DBKERR_OS_PROCESS, true);
    }
    return DbkRc::ok();
}

uint32_t W32Proc::doInit() {
    DBK_LOG("W32Proc::doInit attachPid 0x%x path %s args %s", 0u, path.c_str(), commandLine.c_str());
    CreateOptions o;
    o.path = path;
    o.arguments = argv_;
    o.environment = environment_;
    o.directory = directory;
    std::string error;
    {
        platform::CriticalSectionLocker g(debugLock);
        debuggee_ = Debuggee::Create(o, error);
        ++generation;
        if (debuggee_) {
            pid_ = debuggee_->pid();
            createError = 0;
        } else {
            createError = 2;  // the program could not be started
            createErrorText = error;
        }
    }
    DBK_LOG("W32Proc::doInit createErr %d %s", int(createError), error.c_str());
    initEvent.Set();
    return createError;
}

bool W32Proc::waitEvent(DebugEvent& ev, uint32_t ms) {
    platform::CriticalSectionLocker g(debugLock);
    return debuggee_ && debuggee_->waitForDebugEvent(ev, ms);
}

bool W32Proc::debuggeeMayReport() {
    platform::CriticalSectionLocker g(debugLock);
    return debuggee_ && debuggee_->mayReport();
}

bool W32Proc::debuggeeExited() {
    platform::CriticalSectionLocker g(debugLock);
    return !debuggee_ || debuggee_->exited();
}

void W32Proc::applyContinue(uint32_t cont) {
    if (cont != CONT_CONTINUE && cont != CONT_EXCPT_CONTINUE) return;
    platform::CriticalSectionLocker g(debugLock);
    DBK_LOG("W32Proc::applyContinue -> %s for pId 0x%x tId 0x%x ",
            cont == CONT_CONTINUE ? "DBG_CONTINUE" : "DBG_EXCEPTION_NOT_HANDLED", pid_, topBlockingThread());
    if (cache_) cache_->flush();
    if (debuggee_ && !debuggee_->continueDebugEvent(cont == CONT_CONTINUE ? DBG_CONTINUE : DBG_EXCEPTION_NOT_HANDLED))
        DBK_LOG("ContinueDebugEvent failed");
    if (blockDepth > 0) popBlockingThread();
}

// ---- events, on the IDE thread ----------------------------------------------

// The default handler's work: what the event means for the process and its
// threads, and how the process goes on (HANDLED), or the handler the event
// was reduced to (REDUCED).
uint32_t W32Proc::defaultEvent(DbgEvent& e) {
    const DebugEvent& ev = *static_cast<const DebugEvent*>(e.win32);
    uint32_t cont = CONT_CONTINUE;
    uint32_t answer = ADV_HANDLED;
    auto* t = static_cast<W32Thread*>(findThreadByOsThread(ev.tid));
    // The thread an event of a running program stopped: it waits for the
    // event's continue.
    auto eventThread = [&] {
        if (!t && threads.first()) t = static_cast<W32Thread*>(threads.first());
        if (!t) return false;
        t->markSuspended(TSUSP_EVENT_REPORTED);
        return true;
    };
    switch (ev.code) {
        case CREATE_PROCESS_DEBUG_EVENT:
            handleCreateProcess(ev);
            t = static_cast<W32Thread*>(threads.first());
            break;
        case EXIT_PROCESS_DEBUG_EVENT: handleExitProcess(ev); break;
        case EXCEPTION_DEBUG_EVENT:
            if (eventThread()) answer = handleException(e, t, ev, cont);
            break;
        case CREATE_THREAD_DEBUG_EVENT:
            if (!t) t = handleCreateThread(ev);
            break;
        case EXIT_THREAD_DEBUG_EVENT: answer = handleExitThread(e, ev); break;
        case LOAD_DLL_DEBUG_EVENT:
            if (eventThread()) cont = handleLoadDll(t, ev);
            break;
        case UNLOAD_DLL_DEBUG_EVENT:
            if (eventThread()) cont = handleUnloadDll(t, ev);
            break;
        default:
            DBK_LOGCAT(0x80, "unexecpted debug event code: %#lx\n", (unsigned long)ev.code);
            dbkWarning("unexpected debug event code", __FILE__, __LINE__);
            break;
    }
    if (t && ev.code != EXCEPTION_DEBUG_EVENT && ev.code != EXIT_PROCESS_DEBUG_EVENT) t->lastException.reset();
    if (orbSwitchPending_ && alive) switchOrbTracing();
    if (answer != ADV_HANDLED) return answer;
    resumeFromEvent(cont, cont == CONT_NO_CONTINUE ? t : nullptr);
    // Every event is continued or kept stopped: never left undecided.
    if (cont != CONT_NO_CONTINUE && !session->continueParms.pending()) session->continueParms.set(cont, this);
    return ADV_HANDLED;
}

void W32Proc::handleCreateProcess(const DebugEvent& ev) {
    procType_ = DbkPType_CONSOLE;
    imageBase_ = ev.create.imageBase;
    firstInstrAddr = ev.create.startAddress;
    // An image of the maker's tools carries its start-up record at the start
    // address: the first instruction is the one the record names, and the
    // module is added once it is reached.
    makerImage_ = false;
    if (firstInstrAddr) {
        uint8_t record[68] = {};
        uint32_t n = 0;
        DbkRc rc;
        getMem(firstInstrAddr, sizeof record, record, &n, &rc);
        static const char kMagic[16] = "Corvane image 1";
        if (n == sizeof record && std::memcmp(record + 16, kMagic, sizeof kMagic) == 0) {
            makerImage_ = true;
            std::memcpy(&firstInstrAddr, record + 32, 4);
        }
        DBK_LOG("magicStr %.16s", n == sizeof record ? reinterpret_cast<const char*>(record + 16) : "");
    }
    if (!makerImage_) addPEFile(imageBase_, path, true);
    if (firstInstrAddr) addrBreaks_.add(firstInstrAddr, firstInstrCallback, 0, nullptr);
    returnTrapAddr = firstInstrAddr;
    alive = 1;
    handleCreateThread(ev);
    logProcess(0x4, ev.tid);
}

// Process started (0x4) and ended (0x8) records: the program's path and the
// thread the record concerns.
void W32Proc::logProcess(uint32_t kind, uint32_t osTid) {
    struct {
        char text[256];
        uint32_t tid;
    } body{};
    std::snprintf(body.text, sizeof body.text, "%s", path.empty() ? "" : path.c_str());
    if (path.empty()) std::snprintf(body.text, sizeof body.text, "Attached/Spawned Process 0x%X", pid_);
    body.tid = osTid;
    logEvent(kind, osTid, &body, sizeof body, true);
}

// A new thread: stopped for its creation event, told to the IDE.
W32Thread* W32Proc::handleCreateThread(const DebugEvent& ev) {
    auto* t = new W32Thread(this, session->nextThreadId(), ev.tid);
    addThread(t);
    t->whySuspend = TSUSP_EVENT_REPORTED;
    t->state = DbkTState_STOPPED;
    t->changeWhyStopped(DbkTStop_TINIT);
    if (clntOps) {
        DBK_LOGCAT(cat::ClntOp | cat::Thread, "ntfyNewThread osTid:%lu dbkTid:%lu", (unsigned long)ev.tid,
                   (unsigned long)t->dbkThreadId_);
        IDbkThreadClntOps* ops = nullptr;
        clntOps->ntfyNewThread(t->dbkThreadId_, &ops);
        t->clntOps = ops;
        if (ops) {
            DBK_LOGCAT(cat::ClntOp | cat::Thread, "ntfyThread CREATE");
            ops->ntfyThread(ThreadEv_CREATED);
        }
    }
    return t;
}

// A thread's end: the IDE is told; the handlers bound to it and the run
// handler hear of it (the run handler continues the process).
uint32_t W32Proc::handleExitThread(DbgEvent& e, const DebugEvent& ev) {
    auto* t = static_cast<W32Thread*>(findThreadByOsThread(ev.tid));
    if (!t) return ADV_HANDLED;
    t->state = DbkTState_EXITED;
    if (clntOps) {
        DBK_LOGCAT(cat::ClntOp | cat::Thread, "ntfyThreadGone dbkTid:%lu", (unsigned long)t->dbkThreadId_);
        clntOps->ntfyThreadGone(t->dbkThreadId_);
    }
    if (opts.stopOnThreadExit) t->changeWhyStopped(DbkTStop_THREAD_EXIT);
    evHndlrs.reduceThreadExit(e, t);
    e.reduceTo(0, runHndlr_.get(), RV_THREAD_EXIT, this, t);
    return ADV_REDUCED;
}

uint32_t W32Proc::handleException(DbgEvent& e, W32Thread* t, const DebugEvent& ev, uint32_t& cont) {
    auto* ctx = static_cast<W32TContext*>(t->context());
    ctx->invalidate();
    t->lastException = ev;
    const uint32_t addr = ev.exception.address;
    traceException(ev.exception.code, addr, ev.exception.info[0], ev.exception.info[1]);
    cont = CONT_NO_CONTINUE;
    // A fault inside a call made for an evaluation ends that call.
    if (t->callOwner && ev.exception.code != EXC_BREAKPOINT && ev.exception.code != EXC_SINGLE_STEP &&
        !(ev.exception.code == EXC_ACCESS_VIOLATION && ev.exception.firstChance)) {
        e.reduceTo(0, t->callOwner, FCallHndlr::kCallFault, this, t);
        return ADV_REDUCED;
    }
    switch (ev.exception.code) {
        case EXC_BREAKPOINT:
            if (AddrBreakHndlr* h = addrBreaks_.find(addr); h && h->isSet()) {
                e.reduceTo(0, h, RV_AT_BKPT, this, t);
                return ADV_REDUCED;
            }
            t->changeWhyStopped(DbkTStop_AT_BP);  // the program's own int3
            return ADV_HANDLED;
        case EXC_SINGLE_STEP:
            if (t->stepOwner) {
                e.reduceTo(0, t->stepOwner, RV_INSTR_STEP, this, t);
                return ADV_REDUCED;
            }
            cont = CONT_CONTINUE;
            return ADV_HANDLED;
        case EXC_ACCESS_VIOLATION:
            // The break-in is reported as a first-chance access violation at
            // the thread's instruction: the run handler's stop.
            if (ev.exception.firstChance) {
                runHndlr_->faultAddr = addr;
                e.reduceTo(0, runHndlr_.get(), RV_PROTECT_FAULT, this, t);
                return ADV_REDUCED;
            }
            // An access to a watched page is the data breakpoints' to judge.
            if (dataBkPts_ && dataBkPts_->reduceFault(ev.exception.info[1], ev.exception.info[0] == 1, addr, t)) {
                e.reduceTo(0, dataBkPts_->handler(), RV_PROTECT_FAULT, this, t);
                return ADV_REDUCED;
            }
            t->setFaultString("Access violation at 0x%08X: %s of address 0x%08X", addr,
                              accessText(ev.exception.info[0]), ev.exception.info[1]);
            break;
        case EXC_INT_DIVIDE_BY_ZERO: t->setFaultString("Integer divide by zero at 0x%08X", addr); break;
        case EXC_ILLEGAL_INSTRUCTION: t->setFaultString("Illegal instruction at 0x%08X", addr); break;
        default: t->setFaultString("Exception 0x%08X at 0x%08X", ev.exception.code, addr); break;
    }
    ctx->faultCode_ = ev.exception.code;
    lastWasFault_ = true;
    // The exception breakpoint is asked; the thread stops at the fault
    // either way (as without it), the stop being the breakpoint's when it
    // answers 1.
    if (xev_ && xev_->verified && xev_->faultOccurs(addr, t)) {
        t->changeWhyStopped(DbkTStop_FAULT | DbkTStop_XEV);
        return ADV_HANDLED;
    }
    t->changeWhyStopped(DbkTStop_FAULT | (ev.exception.firstChance ? uint32_t(DbkTStop_1STCHANCE) : 0u));
    return ADV_HANDLED;
}


bool W32Proc::readDword(uint32_t addr, uint32_t& value) {
    uint32_t n = 0;
    DbkRc rc;
    getMem(addr, 4, &value, &n, &rc);
    return n == 4;
}

uint32_t W32Proc::handleLoadDll(W32Thread* t, const DebugEvent& ev) {
    // The event holds the address of a pointer to the name; the name is read
    // a byte at a time up to its end or the bound, whichever comes first.
    std::string name;
    uint32_t at = 0;
    if (ev.dll.imageName && readDword(ev.dll.imageName, at) && at) {
        for (uint32_t i = 0; i < kMaxImageName; ++i) {
            char c = 0;
            uint32_t n = 0;
            DbkRc rc;
            getMem(at + i, 1, &c, &n, &rc);
            if (n != 1 || c == 0) break;
            name += c;
        }
    }
    DBK_LOG(" uniRC %d strCount %d imageName(0x%x)<%s> base 0x%x fUnicode %d", 1, int(name.size()), at,
            name.c_str(), ev.dll.base, int(ev.dll.unicode));
    ModuleRecord* rec = addPEFile(ev.dll.base, name);
    // The Java evaluator of a program on the classic VM waits for the VM library.
    if (rec && javaEvaluator) javaEvaluator->handleNewPEFile(rec);
    // Breakpoints waiting for this module bind now (the ones made before the
    // program ran are planted at its first instruction).
    if (rec && !firstInstrAddr)
        for (uint32_t id : nativeUnitIds(rec)) verifyBkPts(id, true);
    if (!opts.stopOnDllLoad) return CONT_CONTINUE;
    t->changeWhyStopped(DbkTStop_DLL_LOAD);
    return CONT_NO_CONTINUE;
}

uint32_t W32Proc::handleUnloadDll(W32Thread* t, const DebugEvent& ev) {
    for (const LoadedModule& m : loaded_) {
        if (m.bias != ev.dll.base || m.program) continue;
        // The loader has unmapped the module by now: its int3s are given up
        // without writing the saved bytes into what lies there now.
        addrBreaks_.forget(m.record->base, m.record->size);
        for (uint32_t id : nativeUnitIds(m.record.get())) verifyBkPts(id, false);
        break;
    }
    delPEFile(ev.dll.base);
    if (!opts.stopOnDllUnload) return CONT_CONTINUE;
    t->changeWhyStopped(DbkTStop_DLL_UNLOAD);
    return CONT_NO_CONTINUE;
}

ModuleRecord* W32Proc::addPEFile(uint32_t bias, const std::string& file, bool program) {
    LoadedModule m;
    m.record = std::make_unique<ModuleRecord>();
    ModuleRecord& r = *m.record;
    r.fullPath = file;
    const size_t slash = file.rfind('/');
    r.moduleName = slash == std::string::npos ? file : file.substr(slash + 1);
    std::string err;
    if (!file.empty()) m.elf = ElfImage::Read(file, err);
    // A program is placed by its image base; a library by its load bias.
    if (program && m.elf) bias -= m.elf->imageBase();
    m.bias = bias;
    m.program = program;
    r.base = bias + (m.elf ? m.elf->imageBase() : 0);
    r.size = m.elf ? m.elf->imageEnd() - m.elf->imageBase() : 0;
    // The native symbol readers are not part of the kernel: every module is
    // served by the assembler-level evaluator.
    IEvaluator* eval = findEvaluator(DbkEval_ASM, true);
    DBK_LOG("W32Proc::addPEFile %s base 0x%x size 0x%x %s", r.fullPath.c_str(), r.base, r.size,
            m.elf ? "" : err.c_str());
    ModuleRecord* rec = m.record.get();
    if (program) elf_ = m.elf.get();
    if (!program) {
        struct {
            char path[256];
            uint32_t hasDebug;
            uint32_t base;
        } body{};
        std::snprintf(body.path, sizeof body.path, "%s", file.c_str());
        body.hasDebug = m.elf && m.elf->hasDebugInfo() ? 1 : 0;
        body.base = r.base;
        logEvent(0x40, topBlockingThread(), &body, sizeof body, true);
    }
    loaded_.push_back(std::move(m));
    // The native evaluator (made with the first module) serves the modules
    // its library has debug information for.
    // Every module also has a link unit of the assembler-level evaluator.
    if (eval && r.size) addAsmLinkUnit(rec, loaded_.back());
    if (auto* ne = dynamic_cast<NativeEvaluator*>(findEvaluator(DbkEval_QCC, true)); ne && ne->offer(rec)) {
        eval = ne;
        if (auto* a = dynamic_cast<EvalAsm*>(findEvaluator(DbkEval_ASM, false))) a->setClaimed(rec, true);
    }
    addModule(rec, eval);
    scanRpcTrace(r.moduleName, loaded_.back().elf.get(), loaded_.back().bias);
    return rec;
}

void W32Proc::scanRpcTrace(const std::string& name, const ElfImage* elf, uint32_t bias) {
    if (!elf) return;
    auto exportAt = [&](const char* sym) -> uint32_t {
        const ElfImage::Symbol* s = elf->find(sym);
        return s && s->defined && s->value ? bias + s->value : 0;
    };
    // OLE: the OLE library's debug hook.
    if (!oleTrace.found && (oleTrace.hookAddr = exportAt("DllDebugObjectRPCHook"))) oleTrace.found = 1;
    DBK_LOG("OrbRpcTraceInfo::scanPEFile(%s)", name.c_str());
    if (!orbTrace.found && isOrbRuntimeModule(name)) {
        orbTrace.hookAddr = exportAt("___DebugLoadFlag");
        if (orbTrace.hookAddr) orbTrace.found = 1;
        DBK_LOG("RpcTraceInfo<ToggleOrbTracingHndlr>::scanPEFile(%s)  ___DebugLoadFlag @ 0x%x", name.c_str(),
                orbTrace.hookAddr);
    }
    if (orbTrace.found && isOrbDebugModule(name)) {
        orbTrace.notifyAddr = exportAt("_NotifyDebuggerOfORBEvent");
        orbTrace.objRefAddr = exportAt("__DbkCorbaObjRef");
        DBK_LOG("OrbRpcTraceInfo::scanPEFile(%s)  _postNotify @ 0x%x dbkCorbaObjRef @ 0x%x", name.c_str(),
                orbTrace.notifyAddr, orbTrace.objRefAddr);
        // The debug interface loaded after tracing was on: planted now.
        if (orbRpcHndlr) orbRpcHndlr->setNotifyBkPt();
    }
}

void W32Proc::switchOrbTracing() {
    if (!orbTrace.found || orbTrace.busy) return;
    // The runtime's flag can only be written while the program stands (the
    // stub takes no memory writes while it runs): then at its next event.
    bool stands = false;
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) stands |= static_cast<IThread*>(l)->state == DbkTState_STOPPED;
    if (!stands) {
        orbSwitchPending_ = true;
        return;
    }
    orbSwitchPending_ = false;
    if (orbTrace.wanted && !orbTrace.active) evHndlrs.addHndlr(new ToggleOrbTracingHndlr(this, true));
    else if (!orbTrace.wanted && orbTrace.active) evHndlrs.addHndlr(new ToggleOrbTracingHndlr(this, false));
}

void W32Proc::switchOleTracing() {
    // Only a found hook is switched, and no module exports it here.
    if (!oleTrace.found || oleTrace.busy) return;
    DBK_LOG("W32Proc::switchOleTracing: the OLE library's hook cannot be called here");
}

HRESULT W32Proc::setOpt(DbkOpt* opt, DbkRc* rc) {
    if (opt && opt->size == sizeof(DbkOpt) && (opt->id == DbkProcOpt_13 || opt->id == DbkProcOpt_14)) {
        DbkApiGuard g(session, "W32Proc::setOpt");
        *rc = DbkRc::ok();
        RpcTraceInfo& info = opt->id == DbkProcOpt_13 ? static_cast<RpcTraceInfo&>(oleTrace) : orbTrace;
        if ((opt->value != 0) != (info.wanted != 0)) {
            info.wanted = opt->value != 0;
            if (opt->id == DbkProcOpt_13) switchOleTracing();
            else switchOrbTracing();
        }
        return 0;
    }
    return IProc::setOpt(opt, rc);
}

bool W32Proc::guestImage(std::string& program, std::vector<PsModule>& modules) {
    if (!alive || loaded_.empty()) return false;
    program = path;
    modules.clear();
    for (const LoadedModule& m : loaded_) {
        const ModuleRecord& r = *m.record;
        if (m.program) modules.insert(modules.begin(), PsModule{r.base, r.size, r.fullPath});
        else modules.push_back(PsModule{r.base, r.size, r.fullPath});
    }
    return true;
}

void W32Proc::takeOrbEvent(uint32_t osTid, const OrbEvent& ev) {
    auto* t = static_cast<W32Thread*>(findThreadByOsThread(osTid));
    if (!t) t = static_cast<W32Thread*>(threads.first());
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) static_cast<W32Thread*>(static_cast<IThread*>(l))->orbEvent = KeptOrbEvent();
    if (t) t->orbEvent.set(ev);
}

void W32Proc::applyCrossCancels() {
    for (EvHndlr* h : evHndlrs.snapshot())
        if (auto* step = dynamic_cast<StmtStepHndlr*>(h); step && step->cancelPending() && step->thread() &&
                                                          step->thread()->state == DbkTState_STOPPED)
            step->cancel();
}

void W32Proc::delPEFile(uint32_t bias) {
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
        if (it->bias != bias || it->program) continue;
        DBK_LOG("W32Proc::delPEFile %s", it->record->fullPath.c_str());
        logText(0x80, topBlockingThread(), it->record->fullPath, true);
        ModuleRecord* rec = it->record.get();
        std::erase_if(modules_, [rec](const auto& m) { return m.first == rec; });
        // Each link unit of the module leaves its evaluator.
        while (ListLink* l = rec->units.first()) {
            auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
            if (u->eval) u->eval->removeLinkUnit(u);
            if (rec->units.first() == l) rec->units.removeByPayload(u);   // not the evaluator's
        }
        loaded_.erase(it);
        return;
    }
}

const ModuleRecord* W32Proc::moduleAt(uint32_t addr) const {
    for (const LoadedModule& m : loaded_)
        if (addr - m.record->base < m.record->size) return m.record.get();
    return nullptr;
}

const ElfImage::Symbol* W32Proc::symbolAt(uint32_t addr, uint32_t& bias) const {
    for (const LoadedModule& m : loaded_)
        if (m.elf && addr - m.record->base < m.record->size) {
            bias = m.bias;
            return m.elf->nearest(addr - m.bias);
        }
    return nullptr;
}

void W32Proc::handleExitProcess(const DebugEvent& ev) {
    alive = 0;
    exitCode = ev.exitCode;
    W32Thread* t = static_cast<W32Thread*>(findThreadByOsThread(ev.tid));
    if (!t && threads.first()) t = static_cast<W32Thread*>(threads.first());
    if (t) t->state = DbkTState_EXITED;
    exited = 1;
    const std::string exitText = javaEvaluator ? javaEvaluator->exitText(exitCode) : std::string();
    if (!exitText.empty()) logText(0x8, t ? t->osThreadId() : ev.tid, exitText, true);
    else logProcess(0x8, t ? t->osThreadId() : ev.tid);
    // Commands still under way end with the program (a terminate completes
    // itself): the IDE is never left waiting for them.
    cancelCommands();
    if (clntOps) {
        // Threads still listed end with the process (the stub reports no
        // thread ends of its own); the exiting thread last.
        CircList::Iter it(threads);
        while (ListLink* l = it.next()) {
            auto* other = static_cast<W32Thread*>(static_cast<IThread*>(l));
            if (other == t) continue;
            other->state = DbkTState_EXITED;
            clntOps->ntfyThreadGone(other->dbkThreadId_);
        }
        if (t) clntOps->ntfyThreadGone(t->dbkThreadId_);
        DBK_LOGCAT(cat::ClntOp, "ntfyProcGone");
        clntOps->ntfyProcGone();
    }
    session->noteCallbackMade();
}

void W32Proc::cancelCommands() {
    for (EvHndlr* h : evHndlrs.snapshot()) {
        if (h->state == EVS_COMPLETED) continue;
        if (h->op == EVH_DEFAULT || h->op == EVH_RUN || h->op == EVH_ADDR_BREAK || h->op == EVH_TERMINATE) continue;
        h->cancel();
        runHndlr_->delWaitingHndlr(h);
        if (h->state != EVS_COMPLETED) h->complete(kErrCancelled);
        if (h->completion.kind != DbkRc::ERROR) h->complete(kErrCancelled);
    }
}

void W32Proc::procExitCleanup() {
    unVerifyBkPts();
    srcLocPool_.clear();
    if (dataBkPts_) dataBkPts_->reset();
    while (ListLink* l = threads.first()) delThread(static_cast<IThread*>(l));
    if (auto* ne = nativeEvaluator()) {
        ne->dropUnits(1);
        ne->dropUnits(0);
    }
    if (IEvaluator* a = findEvaluator(DbkEval_ASM, false)) a->freeAllLinkUnits();
    modules_.clear();
    loaded_.clear();
    elf_ = nullptr;
    addrBreaks_.clear();
    firstInstrAddr = 0;
    // The next program finds its own places; what the IDE wants stays.
    const uint8_t oleWanted = oleTrace.wanted, orbWanted = orbTrace.wanted;
    oleTrace = RpcTraceInfo{};
    orbTrace = OrbRpcTraceInfo{};
    oleTrace.wanted = oleWanted;
    orbTrace.wanted = orbWanted;
    if (orbRpcHndlr) {
        orbRpcHndlr->notifyBreakpoint = nullptr;
        orbRpcHndlr->notifyAddr = orbRpcHndlr->corbaObjRefAddr = 0;
    }
}

void W32Proc::DbkRelease() {
    DBK_LOG(" W32Proc::DbkRelease()");
    if (auto* t = dynamic_cast<W32EvThread*>(evThread)) t->forget(this);
    {
        platform::CriticalSectionLocker g(debugLock);
        debuggee_.reset();  // ends the emulator
        cache_.reset();
    }
    IProc::DbkRelease();
}

// ---- requests ---------------------------------------------------------------

DbkRc W32Proc::runAll() {
    if (!alive) return DbkRc::error(DBKERR_RUN_CMD);
    DbkRc rc = evHndlrs.addHndlr(new RunCmdHndlr(this, false));
    wakeEvThread();
    return rc;
}

DbkRc W32Proc::stepThread(W32Thread* t) {
    if (!alive) return DbkRc::error(DBKERR_RUN_CMD);
    DbkRc rc = evHndlrs.addHndlr(new InstrStepIntoHndlr(t));
    wakeEvThread();
    return rc;
}

DbkRc W32Proc::stepOverThread(W32Thread* t) {
    if (!alive) return DbkRc::error(DBKERR_RUN_CMD);
    DbkRc rc = evHndlrs.addHndlr(new InstrStepOverHndlr(t));
    wakeEvThread();
    return rc;
}

DbkRc W32Proc::returnFromFunction(W32Thread* t) {
    if (!alive) return DbkRc::error(DBKERR_RUN_CMD);
    DbkRc rc = evHndlrs.addHndlr(new ReturnFromFunctionHndlr(t));
    wakeEvThread();
    return rc;
}

DbkRc W32Proc::runEvaluationCall(W32Thread* t, NativeEvaluator* ne, char* buf, uint32_t size, uint32_t* word,
                                  std::function<void(int)> done) {
    if (!alive || !returnTrapAddr) return DbkRc::error(DBKERR_EVAL);
    DbkRc rc = evHndlrs.addHndlr(new FCallHndlr(t, ne, returnTrapAddr, buf, size, word, std::move(done)));
    wakeEvThread();
    return rc;
}

void W32Proc::addAsmLinkUnit(ModuleRecord* rec, const LoadedModule& m) {
    auto* a = dynamic_cast<EvalAsm*>(findEvaluator(DbkEval_ASM, true));
    if (!a) return;
    std::vector<std::pair<std::string, uint32_t>> exports;
    if (m.elf)
        for (const ElfImage::Symbol* s : m.elf->exports())
            if (s->type == 2) exports.emplace_back(s->name, s->value + m.bias);
    // Only a main program's header entry is an entry point.
    const uint32_t entry = m.program && m.elf && !m.elf->isLibrary() ? m.elf->entry() + m.bias : 0;
    a->addModule(rec, entry, std::move(exports));
}

bool W32Proc::isCodeAddr(uint32_t addr) const {
    for (const LoadedModule& m : loaded_) {
        if (!m.elf || addr - m.record->base >= m.record->size) continue;
        for (const ElfImage::CodeRange& c : m.elf->codeRanges())
            if (addr - (c.start + m.bias) < c.size) return true;
    }
    return false;
}

uint32_t W32Proc::resumeCont() {
    // A fault goes to the program's own handling, unless the process is told
    // that a resumed fault was handled (the instruction then runs again).
    const uint32_t cont = lastWasFault_ && !opts.onResumeSetHandled ? CONT_EXCPT_CONTINUE : CONT_CONTINUE;
    lastWasFault_ = false;
    return cont;
}

void W32Proc::wakeEvThread() {
    if (evThread) evThread->wake.Set();
}

bool W32Proc::breakIn() {
    platform::CriticalSectionLocker l(debugLock);
    return debuggee_ && debuggee_->debugBreak();
}

bool W32Proc::killDebuggee(uint32_t code) {
    bool ok;
    {
        platform::CriticalSectionLocker l(debugLock);
        ok = debuggee_ && debuggee_->terminate(code);
    }
    if (!ok) return false;
    // A stopped debuggee: the event thread now waits for its end.
    if (blockDepth > 0) popBlockingThread();
    wakeEvThread();
    return true;
}

uint32_t W32Proc::startAgain() {
    DBK_LOG("W32Proc::startAgain %s", path.c_str());
    {
        platform::CriticalSectionLocker g(debugLock);
        debuggee_.reset();   // the old emulator is gone by now; make sure
        cache_.reset();
    }
    alive = 0;
    exited = 0;
    exitCode = 0;
    lastWasFault_ = false;
    blockDepth = 0;
    procType_ = DbkPType_UNKNOWN;
    createError = 0;
    session->waitOnInit(this);
    return createError;
}


// The program's first instruction: the IDE decides whether to stop there.
uint32_t W32Proc::firstInstrCallback(uint32_t addr, uintptr_t, IProc* proc, IThread* thread) {
    auto* p = static_cast<W32Proc*>(proc);
    DBK_LOG("firstInstrHndlr stopped at 0x%x", addr);
    if (p->makerImage_) p->addPEFile(p->imageBase_, p->path, true);
    uint32_t answer = 1;
    // With Java debugging switched off a Java program is debugged as a native
    // one: its Java evaluator is left out of the process's work from here on.
    if (p->javaEvaluator && !p->javaEvaluator->takesOverAtStart()) p->javaEvaluator = nullptr;
    if (p->javaEvaluator) {
        // A Java program's first stop is its main's first line, not the host's entry.
        answer = 0;
    } else if (!p->clntOps) {
        DBK_ASSERT_TEXT("process callBacks not defined");
    } else {
        p->clntOps->stopOnFirstAddr(addr, thread, &answer);
        DBK_LOG("firstInstrHndlr stopOnFirstAddr rc %d", int(answer));
    }
    p->addrBreaks_.del(addr, firstInstrCallback, 0, nullptr);
    p->firstInstrAddr = 0;
    // Breakpoints made before the program ran are planted now.
    p->verifyBkPts();
    // ORB tracing as wanted, now that the loader placed the runtime.
    p->switchOrbTracing();
    if (answer != 1) return 0;
    thread->changeWhyStopped(DbkTStop_TINIT);
    return 1;
}

uint32_t W32Proc::plantedCallback(uint32_t, uintptr_t, IProc*, IThread*) { return 1; }

HRESULT W32Proc::run(DbkRc* rc) {
    DbkApiGuard g(session, "W32Proc::run");
    *rc = runAll();
    return 0;
}

HRESULT W32Proc::stop(DbkRc* rc) {
    DbkApiGuard g(session, "W32Proc::stop");
    *rc = evHndlrs.addHndlr(new StopHndlr(this));
    wakeEvThread();
    return 0;
}

HRESULT W32Proc::runToFirstSource(DbkRc* rc) {
    DbkApiGuard g(session, "W32Proc::runToFirstSource");
    *rc = runToSource();
    return 0;
}

DbkRc W32Proc::runToSource() {
    if (!alive) return DbkRc::error(DBKERR_RUN_CMD);
    // Without line tables there is no source to run to.
    if (!nativeEvaluator() || sourceEntries().empty()) return DbkRc::error(DBKERR_INVALID);
    DbkRc rc = evHndlrs.addHndlr(new RunCmdHndlr(this, true));
    wakeEvThread();
    return rc;
}

DbkRc W32Proc::stmtStepThread(W32Thread* t, bool stepInto, bool runTo1stSource) {
    if (!alive) return DbkRc::error(DBKERR_RUN_CMD);
    DbkRc rc = evHndlrs.addHndlr(new StmtStepHndlr(t, stepInto, runTo1stSource));
    wakeEvThread();
    return rc;
}

std::vector<uint32_t> W32Proc::sourceEntries() {
    std::vector<uint32_t> out;
    NativeEvaluator* ne = nativeEvaluator();
    if (!ne || !ne->library()) return out;
    static std::vector<uint32_t>* gOut = nullptr;
    gOut = &out;
    for (auto& [m, eval] : modules_) {
        CircList::Iter it(m->units);
        while (ListLink* l = it.next()) {
            auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
            if (u->eval != ne || !u->hasDbgInfo_) continue;
            ne->library()->getFuncEntryPoints(int(u->key), [](const char*, uint32_t a) {
                if (a) gOut->push_back(a);
                return 1;
            });
        }
    }
    gOut = nullptr;
    return out;
}

SrcBkPtLoc* W32Proc::allocSrcBkPtLoc() {
    for (auto& l : srcLocPool_)
        if (!l->owner) return l.get();
    srcLocPool_.push_back(std::make_unique<SrcBkPtLoc>());
    return srcLocPool_.back().get();
}

std::vector<uint32_t> W32Proc::nativeUnitIds(const ModuleRecord* m) const {
    std::vector<uint32_t> ids;
    CircList::Iter it(const_cast<ModuleRecord*>(m)->units);
    while (ListLink* l = it.next()) {
        auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
        if (dynamic_cast<NativeEvaluator*>(u->eval)) ids.push_back(u->id);
    }
    return ids;
}

ILinkUnit* W32Proc::linkUnitById(uint32_t id) const {
    for (const LoadedModule& m : loaded_) {
        CircList::Iter it(m.record->units);
        while (ListLink* l = it.next()) {
            auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
            if (u->id == id) return u;
        }
    }
    return nullptr;
}

HRESULT W32Proc::terminate(uint32_t, DbkRc* rc) {
    DbkApiGuard g(session, "W32Proc::terminate");
    *rc = evHndlrs.addHndlr(new TerminateHndlr(this, false));
    return 0;
}

HRESULT W32Proc::reStart(const char* args, DbkRc* rc) {
    DbkApiGuard g(session, "W32Proc::reStart");
    if (args && *args) {
        commandLine = "\"" + path + "\" " + args;
        argv_ = splitArguments(args);
    }
    *rc = evHndlrs.addHndlr(new TerminateHndlr(this, true));
    return 0;
}

HRESULT W32Proc::procOsInfo(uint32_t* hProcess, uint32_t* osPid, uint32_t* imageBase, DbkRc* rc) {
    DbkApiGuard g(session, "W32Proc::procOsInfo");
    if (hProcess) *hProcess = 0;
    if (osPid) *osPid = pid_;
    if (imageBase) *imageBase = imageBase_;
    *rc = DbkRc::ok();
    return 0;
}

// ---- memory -----------------------------------------------------------------

HRESULT W32Proc::getMem(uint32_t addr, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) {
    *done = 0;
    platform::CriticalSectionLocker l(debugLock);
    if (!debuggee_ || debuggee_->exited()) {
        *rc = DbkRc::error(DBKERR_MEMORY);
        return 0;
    }
    if (!cache_)
        cache_ = std::make_unique<MemCache>(
            [this](uint32_t a, void* b, uint32_t c) { return debuggee_ ? debuggee_->readMemory(a, b, c) : 0u; });
    if (cache_->read(addr, buf, n)) *done = n;
    else *done = debuggee_->readMemory(addr, buf, n);
    if (hideBreaks) {
        addrBreaks_.hide(addr, static_cast<uint8_t*>(buf), *done);
        if (javaEvaluator) javaEvaluator->hideCodePatches(addr, static_cast<uint8_t*>(buf), *done);
    }
    *rc = *done == n ? DbkRc::ok() : DbkRc::error(DBKERR_MEMORY);
    return 0;
}

HRESULT W32Proc::setMem(uint32_t addr, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) {
    *done = 0;
    platform::CriticalSectionLocker l(debugLock);
    if (cache_) cache_->flush();
    if (!debuggee_ || debuggee_->exited() || !debuggee_->writeMemory(addr, buf, n)) {
        DBK_LOG("W32Proc::setMem addr 0x%x nask %d nWrit %d ERR %d", addr, int(n), 0, 0);
        *rc = DbkRc::error(DBKERR_MEMORY);
        return 0;
    }
    *done = n;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32Proc::getMemPAddr(uint32_t off, uint32_t kind, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) {
    const uint32_t wire[2] = {off, kind};
    DbkAddr a;
    a.set(wire);
    return getMem(a.linear(), n, buf, done, rc);
}

HRESULT W32Proc::setMemPAddr(uint32_t off, uint32_t kind, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) {
    const uint32_t wire[2] = {off, kind};
    DbkAddr a;
    a.set(wire);
    return setMem(a.linear(), n, buf, done, rc);
}

bool W32Proc::plantBreak(uint32_t addr) {
    if (AddrBreakHndlr* h = addrBreaks_.find(addr); h && h->isSet()) return true;
    if (addrBreaks_.add(addr, plantedCallback, 0, nullptr)->isSet()) return true;
    addrBreaks_.del(addr, plantedCallback, 0, nullptr);
    return false;
}

bool W32Proc::protectPage(uint32_t page, uint32_t prot) {
    uint32_t fn = 0;
    for (const LoadedModule& m : loaded_)
        if (const ElfImage::Symbol* s = m.elf ? m.elf->find("mprotect") : nullptr; s && s->value && s->type == 2) {
            fn = s->value + m.bias;
            break;
        }
    if (!fn || !returnTrapAddr) return false;
    platform::CriticalSectionLocker l(debugLock);
    if (cache_) cache_->flush();
    const uint32_t args[3] = {page, 0x1000, prot};
    uint32_t result = ~0u;
    const bool ok = debuggee_ && debuggee_->callFunction(fn, args, 3, returnTrapAddr, result);
    DBK_LOG("W32Proc::protectPage 0x%x prot %d -> %d result %d", page, int(prot), int(ok), int(result));
    return ok && result == 0;
}

bool W32Proc::plantAddrBkPt(IAddrBkPt* bp) {
    // A data address inside code is a code breakpoint.
    if (bp->access != AddrBkPt_EXEC && isCodeAddr(bp->addr)) {
        DBK_LOG("W32Proc::verifyIAddrBkPt at 0x%x -> EXECUTE len 1", bp->addr);
        bp->access = AddrBkPt_EXEC;
        bp->length = 1;
    }
    if (bp->access == AddrBkPt_READ || bp->access == AddrBkPt_WRITE) {
        // The debug-register road does not exist under the emulator: every
        // data breakpoint is watched through its page's protection.
        if (!DataBkPtSummary::validRange(bp->addr, bp->length)) {
            if (!bp->invalid) bp->changed = 1;
            bp->invalid = 1;
            return false;
        }
        uint8_t buf[4];
        uint32_t n = 0;
        DbkRc rc;
        getMem(bp->addr, bp->length, buf, &n, &rc);
        // Not before the program's first instruction, and only readable memory.
        if (n != bp->length || firstInstrAddr) return false;
        if (!dataBkPts_) dataBkPts_ = std::make_unique<DataBkPtSummary>(this);
        const bool ok = dataBkPts_->addBkPt(bp);
        if (ok && bp->invalid) {
            bp->invalid = 0;
            bp->changed = 1;
        }
        if (ok) bp->changed = 1;
        return ok;
    }
    if (bp->access != AddrBkPt_EXEC) return false;
    AddrBreakHndlr* h = addrBreaks_.add(bp->addr, IAddrBkPt::addrBreakCallBack, uintptr_t(bp), nullptr);
    if (h->isSet()) {
        bp->handler = h;
        return true;
    }
    addrBreaks_.del(bp->addr, IAddrBkPt::addrBreakCallBack, uintptr_t(bp), nullptr);
    return false;
}

void W32Proc::unplantAddrBkPt(IAddrBkPt* bp) {
    if (bp->access != AddrBkPt_EXEC) {
        if (dataBkPts_) dataBkPts_->delBkPt(bp);
        return;
    }
    if (!bp->handler) return;
    bp->handler = nullptr;
    addrBreaks_.del(bp->addr, IAddrBkPt::addrBreakCallBack, uintptr_t(bp), nullptr);
}

bool W32Proc::removeBreak(uint32_t addr) {
    AddrBreakHndlr* h = addrBreaks_.find(addr);
    if (!h) return false;
    addrBreaks_.del(addr, plantedCallback, 0, nullptr);
    return true;
}

bool W32Proc::BreakMemory::readByte(uint32_t addr, uint8_t& byte) {
    platform::CriticalSectionLocker l(p->debugLock);
    return p->debuggee_ && p->debuggee_->readMemory(addr, &byte, 1) == 1;
}

bool W32Proc::BreakMemory::writeByte(uint32_t addr, uint8_t byte) {
    platform::CriticalSectionLocker l(p->debugLock);
    if (p->cache_) p->cache_->flush();
    return p->debuggee_ && p->debuggee_->writeMemory(addr, &byte, 1);
}

void W32Proc::BreakMemory::dropByte(uint32_t addr) {
    platform::CriticalSectionLocker l(p->debugLock);
    if (p->cache_) p->cache_->flush();
    if (p->debuggee_) p->debuggee_->dropBreak(addr);
}

// ---- symbols, evaluators -----------------------------------------------------

namespace {
// The process whose line codes or source lines are being listed, and the
// IDE's cookie of the listing (one listing at a time, on the IDE's thread).
W32Proc* gListed = nullptr;
uint32_t gListCookie = 0;
int listLineCode(uint32_t addr) {
    uint32_t cont = 0;
    if (gListed && gListed->clntOps) gListed->clntOps->findLineCodesIter(addr, &cont);
    return int(cont);
}
int listSrcLine(uint32_t line) {
    uint32_t cont = 0;
    if (gListed && gListed->clntOps) gListed->clntOps->getSrcLinesIter(line, gListCookie, &cont);
    return int(cont);
}
}  // namespace

NativeEvaluator* W32Proc::nativeEvaluator() { return dynamic_cast<NativeEvaluator*>(findEvaluator(DbkEval_QCC, false)); }

HRESULT W32Proc::findLineCodes(uint32_t f, uint32_t l, uint32_t s, uint32_t* r) {
    DbkApiGuard g(session, "W32Proc::findLineCodes");
    CodePos pos{f, l, s};
    auto* ne = dynamic_cast<NativeEvaluator*>(codePosMap.importCodePos(&pos));
    if (!ne || !ne->library()) {
        DBK_ASSERT_TEXT("eval");
        *r = DbkRc::error(DBKERR_INVALID).w;
        return 0;
    }
    gListed = this;
    *r = ne->library()->findLineCodes(pos, listLineCode).w;
    return 0;
}

HRESULT W32Proc::findSourceLine(uint32_t addr, uint32_t lineStart, uint32_t lineOffset, CodePos* p) {
    DbkApiGuard g(session, "W32Proc::findSourceLine");
    *p = CodePos{};
    auto* ne = dynamic_cast<NativeEvaluator*>(evaluatorAtAddr(addr));
    if (!ne) {
        if (javaEvaluator) javaEvaluator->sourceLineAt(addr, p);
        return 0;
    }
    // The two outputs of the library are not part of this slot's answer.
    (void)lineStart;
    (void)lineOffset;
    *p = ne->findSourceLine(addr, nullptr, nullptr);
    if (p->l) codePosMap.exportCodePos(ne, p);
    return 0;
}

HRESULT W32Proc::getSrcLines(uint32_t f, uint32_t l, uint32_t s, uint32_t cookie, uint32_t* r) {
    DbkApiGuard g(session, "W32Proc::getSrcLines");
    DBK_LOG("W32Proc::getSrcLines, file=%d, line=%d, symtab=%d", int(f), int(l), int(s));
    *r = 0;
    gListed = this;
    gListCookie = cookie;
    CodePos pos{f, l, s};
    auto* ne = dynamic_cast<NativeEvaluator*>(codePosMap.importCodePos(&pos));
    if (ne && ne->library()) *r = ne->library()->getSrcLines(pos, listSrcLine).w;
    return 0;
}

HRESULT W32Proc::getNearestSymName(uint32_t addr, char* buf, uint32_t size, uint32_t* r) {
    *r = 0;
    if (auto* ne = dynamic_cast<NativeEvaluator*>(evaluatorAtAddr(addr)); ne && ne->library() && buf && size &&
        ne->library()->getNearestSymName(addr, buf, size)) {
        *r = 1;
        return 0;
    }
    // Then the assembler-level evaluator: an exact export of a module no
    // library took, as "module.export".
    if (auto* a = dynamic_cast<EvalAsm*>(findEvaluator(DbkEval_ASM, false)); a && buf && size &&
        a->getNearestSymName(addr, buf, size)) {
        *r = 1;
        return 0;
    }
    uint32_t bias = 0;
    const ElfImage::Symbol* s = symbolAt(addr, bias);
    if (!s || !buf || size == 0) return 0;
    const uint32_t at = s->value + bias;
    if (addr == at) std::snprintf(buf, size, "%s", s->name.c_str());
    else std::snprintf(buf, size, "%s+0x%x", s->name.c_str(), addr - at);
    *r = 1;
    return 0;
}

HRESULT W32Proc::getLinkName(uint32_t addr, char* buf, uint32_t size, uint32_t* r) {
    *r = 0;
    if (auto* ne = dynamic_cast<NativeEvaluator*>(evaluatorAtAddr(addr)); ne && ne->library()) {
        *r = buf && size && ne->library()->getLinkName(addr, buf, size) ? 1 : 0;
        return 0;
    }
    uint32_t bias = 0;
    const ElfImage::Symbol* s = symbolAt(addr, bias);
    if (s && addr == s->value + bias && buf && size) {
        std::snprintf(buf, size, "%s", s->name.c_str());
        *r = 1;
    }
    return 0;
}

HRESULT W32Proc::disasmAt(uint32_t off, uint32_t kind, uint32_t* len, uint32_t* flags, char* buf, uint32_t size,
                          uint32_t, DbkRc* rc) {
    const uint32_t wire[2] = {off, kind};
    DbkAddr a;
    a.set(wire);
    *len = 0;
    *flags = 0;
    if (!disasm || !buf || size == 0) {
        *rc = DbkRc::error(DBKERR_INVALID);
        return 0;
    }
    disasm->formatAt(a, buf, size);
    InstrDesc& d = disasm->decoder();
    if (!d.isValid()) {
        *rc = DbkRc::error(DBKERR_INVALID);
        return 0;
    }
    *len = uint32_t(d.length());
    *flags = d.isCallLike() ? 1 : 0;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32Proc::getEvaluatorIds(uint32_t* ids, uint32_t capacity, uint32_t* count, DbkRc* rc) {
    DbkApiGuard g(session, "W32Proc::getEvaluatorIds");
    uint32_t n = 0;
    CircList::Iter it(evaluators);
    ListLink* l = nullptr;
    while ((l = it.next()) && n < capacity) ids[n++] = static_cast<IEvaluator*>(l)->kind;
    // More evaluators than room: one more than written.
    *count = (l && n == capacity) ? capacity + 1 : n;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32Proc::getEvaluator(uint32_t kind, IDbkEvaluator** e) {
    DbkApiGuard g(session, "W32Proc::getEvaluator");
    IEvaluator* ev = findEvaluator(kind, true);
    if (ev) ev->AddRef();
    *e = ev;
    return 0;
}

HRESULT W32Proc::newSrcBkPt(IDbkSrcBkPtClntOps* ops, uint32_t createDisabled, IDbkSrcBkPt** b) {
    DbkApiGuard g(session, "W32Proc::newSrcBkPt");
    if (javaEvaluator && javaEvaluator->newSrcBkPt(ops, createDisabled, b)) return 0;
    auto* bp = new W32SrcBkPt(this, ops);
    bp->AddRef();  // the IDE's reference, beside the kernel's
    if (createDisabled) bp->enabled = 0;
    unverifiedList.append(bp);
    // Before the first instruction the breakpoint waits for it.
    if (alive && !firstInstrAddr) verifyBkPts();
    *b = bp;
    return 0;
}
HRESULT W32Proc::setXEvBkPt(IDbkBkPtClntOps* ops, IDbkXEvBkPt** b) {
    DbkApiGuard g(session, "W32Proc::setXEvBkPt");
    // One per process: a second request answers the same object.
    if (!xev_) {
        xev_ = new W32XEvBkPt(this, ops);
        unverifiedList.append(xev_);
        if (alive) verifyBkPts();
    }
    xev_->AddRef();  // the IDE's reference
    *b = xev_;
    return 0;
}
HRESULT W32Proc::setSREvBkPt(IDbkBkPtClntOps* ops, IDbkSREvBkPt** b) {
    if (!srev_) {
        srev_ = new W32SREvBkPt(this, ops);
        unverifiedList.append(srev_);
        if (alive) verifyBkPts();
    }
    srev_->AddRef();
    *b = srev_;
    return 0;
}

HRESULT W32Proc::setOrbEvBkPt(IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** b) {
    DbkApiGuard g(session, "W32Proc::setOrbEvBkPt");
    // One per process: a second request answers the same object.
    if (!orbEvBkPt) {
        orbEvBkPt = new W32OrbEvBkPt(this, ops);
        unverifiedList.append(orbEvBkPt);
        if (alive) verifyBkPts();
    }
    orbEvBkPt->AddRef();  // the IDE's reference
    *b = orbEvBkPt;
    return 0;
}
HRESULT W32Proc::isEvaluatorBusy(uint32_t* bits) {
    *bits = 0;
    return 0;
}

HRESULT W32Proc::addrOfEnclosingProcedure(uint32_t addr, uint32_t* start) {
    if (!start) {
        DBK_ASSERT_TEXT("(procStartAddr != NULL)");
        return 0;
    }
    if (auto* ne = dynamic_cast<NativeEvaluator*>(evaluatorAtAddr(addr)); ne && ne->library()) {
        *start = ne->library()->getFunctionAddress(addr);
        return 0;
    }
    uint32_t bias = 0;
    const ElfImage::Symbol* s = symbolAt(addr, bias);
    *start = s && s->type == 2 ? s->value + bias : 0;
    return 0;
}

IEvaluator* W32Proc::makeEvaluator(uint32_t kind) {
    if (kind == DbkEval_ASM) return new EvalAsm(this);
    if (kind != DbkEval_VANTOR && kind != DbkEval_QCC) return nullptr;
    auto* ne = new NativeEvaluator(this, kind, [this](uint32_t a, void* b, uint32_t n, bool write) {
        uint32_t done = 0;
        DbkRc rc;
        if (write) setMem(a, n, b, &done, &rc);
        else getMem(a, n, b, &done, &rc);
        return done;
    });
    if (!ne->load(session ? session->clntOps : nullptr).isOk()) {
        ne->DbkRelease();
        return nullptr;
    }
    ne->setReturnTrap([this] { return returnTrapAddr; });
    // Inspections that call into the program run their calls the same way.
    ne->setCallRunner([this, ne](IThread* t, std::function<void(int)> done) {
        return runEvaluationCall(static_cast<W32Thread*>(t), ne, nullptr, 0, nullptr, std::move(done));
    });
    // The modules loaded before the evaluator came.
    auto* a = dynamic_cast<EvalAsm*>(findEvaluator(DbkEval_ASM, false));
    for (auto& [m, eval] : modules_)
        if (ne->offer(m)) {
            eval = ne;
            if (a) a->setClaimed(m, true);
        }
    return ne;
}

void W32Proc::addModule(ModuleRecord* m, IEvaluator* eval) { modules_.emplace_back(m, eval); }

// On i386 Linux the program's own code, its libraries and its stack lie
// above 0x80000000 too (0xF7..., 0xFF...), so an address goes to the module
// that covers it first; only an address no module covers is the Java
// evaluator's when its top bit is set.
IEvaluator* W32Proc::evaluatorAtAddr(uint32_t addr) {
    for (auto& [m, eval] : modules_) {
        const uint32_t end = m->base + m->size;
        if (addr >= m->base && addr < end && eval) return eval;
    }
    if (javaEvaluator && (addr & 0x80000000u)) return javaEvaluator;
    IEvaluator* e = findEvaluator(DbkEval_ASM, false);
    if (!e) DBK_ASSERT_TEXT("W32Proc::evaluatorAtAddr");
    return e;
}

}  // namespace dbk
