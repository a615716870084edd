/*
 * Debugs Java programs on the classic VM by running the VM as an ordinary native debuggee and
 * reading the events it raises. A start makes a W32Proc with a Java evaluator attached; the
 * tables, link unit and event handler are set up later, when the VM's library is loaded. From then
 * on each VM event halts a thread at a breakpoint in a stub, and the handler has the reader decide
 * whether the program stays stopped, runs on, or hands the event to a statement step. The core
 * evaluator's thread records are mirrored as JavaThread11 objects for the IDE, each tied to the
 * native thread it runs on. Those objects answer from the record while they have it, so their link
 * to it is cut before they are released.
 */
#include "JavaProc11.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DbkApi.h"
#include "DbkClntOps.h"
#include "DbkTrace.h"
#include "ElfImage.h"
#include "ITContext.h"
#include "IThread.h"
#include "IDbk.h"
#include "JavaProc.h"
#include "JavaSrcBkPt11.h"
#include "JavaValueText11.h"
#include "JavaValueText12.h"
#include "W32EvBkPt.h"
#include "W32Proc.h"

namespace jvmdbk {

using dbk::DbkRc;

namespace {

// Function-local statics are built on first use, so installing the debuggee does not depend on the
// order in which other globals are constructed.
std::string& hostPath11() {
    static std::string path;
    return path;
}
std::string& vmParams11() {
    static std::string params;
    return params;
}

// An argument vector as the native process's command-line text.
std::string argumentText(const std::vector<std::string>& args) {
    // Quotes keep an argument with blanks, or an empty one, from being split or lost when the text
    // is taken apart again: the arguments -cp, "a b" and an empty one become -cp "a b" "".
    std::string out;
    for (const std::string& a : args) {
        if (!out.empty()) out += ' ';
        const bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
        if (quote) out += '"';
        out += a;
        if (quote) out += '"';
    }
    return out;
}

// Builds the process and its evaluator first and checks the program afterwards. The process is
// stored in the out parameter before anything can fail, so the caller also has it when an error is
// returned.
DbkRc java11Create(dbk::IDbk* s, dbk::DbkProcId_t id, dbk::IDbkProcClntOps* ops, const char* exe, const char* args,
                   const char* env, const char* dir, bool, dbk::IProc** out) {
    auto* p = new dbk::W32Proc(s, id, ops);
    *out = p;
    // The session's VM parameters, else the ones installed with the host.
    const std::string params = s && !s->javaVmParams.empty() ? s->javaVmParams : vmParams11();
    auto* ev = new JavaSessionEvaluator11(p, hostPath11(), params);
    // The evaluator belongs to the process before the IDE hears of it, so a callback that looks
    // for it during the notification finds it. The IDE gets the address of clntOps to put its own
    // callbacks there.
    p->addEvaluator(ev);
    p->javaEvaluator = ev;
    if (ops) ops->ntfyEvaluatorDelta(dbk::DbkEval_JAVA, 1, &ev->clntOps);
    JavaLaunch launch;
    std::string error;
    // A path the evaluator refuses (an applet page) or a class without main
    // cannot be started.
    if (!ev->core().checkPathArgs(exe ? exe : "", args ? args : "", launch, error) || !ev->core().hasMainMethod()) {
        DBK_LOG("JavaEvaluator11::checkPathArgs refused %s: %s", exe ? exe : "", error.c_str());
        return DbkRc::error(dbk::DBKERR_JAVA_PATH);
    }
    const std::string text = argumentText(launch.arguments);
    // The native program started is the one checkPathArgs put into the launch record, not the path
    // the IDE passed; environment and directory go through unchanged.
    return p->initCreate(launch.program.c_str(), text.c_str(), env, dir);
}

}  // namespace

// The values are kept for later starts: java11Create reads them each time it makes an evaluator,
// so a second call affects the starts after it and leaves existing evaluators alone.
void dbkInstallJava11Debuggee(const std::string& hostPath, const std::string& vmParams) {
    hostPath11() = hostPath;
    vmParams11() = vmParams;
    dbkSetJava11Starter(java11Create);
}

JavaSessionEvaluator11::JavaSessionEvaluator11(dbk::W32Proc* proc, std::string hostPath, std::string vmParams)
    : IEvaluator(proc, dbk::DbkEval_JAVA), proc_(proc), core_(std::move(hostPath), std::move(vmParams)) {}

JavaSessionEvaluator11::~JavaSessionEvaluator11() = default;

// Each dropThread call erases the first map entry, which ends the loop. The threads go first
// because dropping one still uses the process and this evaluator; they are dropped without telling
// the IDE, since the process itself is going.
void JavaSessionEvaluator11::DbkRelease() {
    while (!javaThreads_.empty()) dropThread(javaThreads_.begin()->first, false);
    // linkUnit_ points at a unit in the list being freed, so it is cleared at once and code that
    // tests it finds null.
    freeAllLinkUnits();
    linkUnit_ = nullptr;
    IEvaluator::DbkRelease();
}

// Called with a loaded module; the first one that is the VM's library sets up Java debugging,
// others return at once. seenVm_ is set before the work, so a second VM library cannot repeat it,
// even when the handler fails to start.
void JavaSessionEvaluator11::handleNewPEFile(void* module) {
    auto* m = static_cast<dbk::ModuleRecord*>(module);
    if (!m || seenVm_ || !core_.isVmLibrary(m->fullPath)) return;
    seenVm_ = true;
    // The class tables start with the VM (they know the main class's name by now).
    core_.attach(this);
    // The link unit and the three callbacks are in place before the event handler is added at the
    // end, because the first VM event may already need them to announce a class or to ask about a
    // breakpoint.
    linkUnit_ = new JavaLinkUnit11(this);
    addLinkUnit(linkUnit_);
    core_.whenOccurs = [this](uint32_t codeAddr, uint32_t osId) { return whenOccurs(codeAddr, osId); };
    core_.exceptionBreak = [this](uint32_t osId, bool caught) { return exceptionOccurs(osId, caught); };
    // Each class that is no interface is told to the IDE, which answers
    // whether it belongs to the user's program.
    core_.files().announce = [this](int index, const std::string& name) {
        // Without a link unit or an IDE callback the answer stays 0, and the class counts as not
        // belonging to the user.
        uint32_t isUser = 0;
        if (linkUnit_ && linkUnit_->clntOps)
            linkUnit_->clntOps->ntfyCompUnitDelta(uint32_t(index), name.c_str(), 1, &isUser);
        return isUser != 0;
    };
    std::string error;
    auto elf = dbk::ElfImage::Read(m->fullPath, error);
    // Finds the VM's event record through the library's symbol table. With a module base of
    // 0x50010000, an image base of 0x10000 and a symbol value of 0x2340, the address is
    // 0x50002340. An unreadable file, an absent symbol or an undefined one gives 0.
    const dbk::ElfImage::Symbol* rec = elf ? elf->find("JVM_DEBUG_EVENT") : nullptr;
    // The record's address: the module's base is its load bias plus the
    // file's image base.
    const uint32_t addr = rec && rec->defined ? m->base - elf->imageBase() + rec->value : 0;
    if (!addr) DBK_LOG("JavaEvaluator11::handleNewPEFile (evNtfyAddr) %s", m->fullPath.c_str());
    auto* h = new JavaEvHndlr11(*this, proc_, addr);
    proc_->evHndlrs.addHndlr(h);   // a handler that could not start is gone again
    // After a failed start h may no longer point to a live object, so the list is asked about the
    // pointer before it is kept. active_ then follows from whether a handler was kept.
    if (proc_->evHndlrs.contains(h)) handler_ = h;
    active_ = handler_ != nullptr;
    DBK_LOG("JavaEvaluator11::handleNewPEFile %s event record 0x%x active %d", m->fullPath.c_str(), addr,
            int(active_));
}

JavaEvHndlr11::JavaEvHndlr11(JavaSessionEvaluator11& ev, dbk::W32Proc* proc, uint32_t eventRecordAddr)
    : EvHndlr(kOp, proc, true), ev_(ev), w32_(proc), reader_(ev.core(), eventRecordAddr) {
    // The handler acts on reductions; its breakpoint callback asks for one by naming this handler
    // with setReduceParm.
    setEventMask(dbk::DbgEv_REDUCE);
}

// Undoes what start() and advance() registered, so neither the breakpoint table nor the run
// handler keeps a pointer to a dead object. The evaluator is held by reference and must still
// exist here.
JavaEvHndlr11::~JavaEvHndlr11() {
    DBK_LOG("JavaEvHndlr::~JavaEvHndlr()");
    if (armed_) w32_->breaks().del(reader_.stubAddr(), addrBreakCallBack, uintptr_t(this), nullptr);
    w32_->runHndlr().delWaitingHndlr(this);
    // A handler that failed to start was never stored in the evaluator, so the comparison keeps it
    // from clearing a link that is not its own.
    if (ev_.handler_ == this) {
        ev_.handler_ = nullptr;
        ev_.active_ = false;
    }
}

// Prepares the stub through the reader and then sets a breakpoint on it. Either failure completes
// the handler at once with an error; on success it stays active and is driven by advance().
uint32_t JavaEvHndlr11::start(dbk::DbkRc& rc) {
    if (!reader_.start()) {
        rc = DbkRc::error(dbk::DBKERR_MEMORY);
        return dbk::EVS_COMPLETED;
    }
    // add() registers the callback even if the breakpoint could not be set, so the failure path
    // has to remove it again. del() gets the same address, callback and parameter as add().
    armed_ = w32_->breaks().add(reader_.stubAddr(), addrBreakCallBack, uintptr_t(this), nullptr)->isSet();
    if (!armed_) {
        w32_->breaks().del(reader_.stubAddr(), addrBreakCallBack, uintptr_t(this), nullptr);
        rc = DbkRc::error(dbk::DBKERR_MEMORY);
        return dbk::EVS_COMPLETED;
    }
    rc = DbkRc::ok();
    return dbk::EVS_ACTIVE;
}

// The handler lives as long as the program: only the program's end takes it away.
void JavaEvHndlr11::cancel() {
    // Nothing is undone here; the destructor takes the breakpoint out of the stub.
    if (w32_ && !w32_->exited) DBK_ASSERT_TEXT(" java event handler should never be deleted");
}

// Does not treat the VM event itself. It marks the breakpoint so that the stop is reduced to this
// handler with RV_AT_BKPT, the value advance() looks for. The handler arrives as the integer
// parameter given to add().
uint32_t JavaEvHndlr11::addrBreakCallBack(uint32_t addr, uintptr_t self, dbk::IProc*, dbk::IThread*) {
    auto* h = reinterpret_cast<JavaEvHndlr11*>(self);
    DBK_LOG("JavaEvHndlr11::addrBreakCallBack stopped at 0x%x", addr);
    if (dbk::AddrBreakHndlr* b = h->w32_->breaks().find(addr)) b->setReduceParm(h, dbk::RV_AT_BKPT);
    return 1;
}

// Serves two kinds of reduction. RV_AT_BKPT means a thread has halted at the stub with a new VM
// event; RV_ALL_RUNNING answers the wait registered when an event let the program go on, and just
// ends that wait.
uint32_t JavaEvHndlr11::advance(dbk::DbgEvent& ev) {
    const uint32_t val = ev.firstVal();
    if (ev.firstHndlr() != this) return dbk::ADV_NOT_HANDLED;
    if (val == dbk::RV_ALL_RUNNING) {
        w32_->runHndlr().delWaitingHndlr(this);
        return dbk::ADV_HANDLED;
    }
    if (val != dbk::RV_AT_BKPT || !ev.thread()) {
        DBK_LOG(" unexpected whyreduced in JavaEvHndlr::advance()");
        return dbk::ADV_HANDLED;
    }
    dbk::IThread* t = ev.thread();
    // The program ran since the last stop: evaluated variables are stale.
    for (auto& [os, jt] : ev_.javaThreads_) jt->programRan();
    // The thread goes on behind the stub's first byte, past the int3.
    if (dbk::ITContext* c = t->context(); c && c->registers()) {
        // With the stub at 0x1000 the thread continues at 0x1001. Continuing at 0x1000 would run
        // onto the breakpoint again instead of leaving the stub.
        c->registers()->EIP = reader_.stubAddr() + 1;
        c->set();
    }
    // Must come before the thread lookup below: handling the event synchronises the threads, which
    // can create or drop the JavaThread11 of this very OS thread, and an exception may cancel its
    // step.
    const bool stop = handleEvent(t);
    // A step on the thread ends with the line the VM reports, or at a breakpoint.
    JavaThread11* jt = ev_.javaThreadOf(t->osThreadId());
    StmtStepJvHndlr11* step = jt ? jt->activeStep : nullptr;
    const uint32_t kind = reader_.lastKind();
    // A completed step goes to the step handler whatever the reader decided, but a breakpoint does
    // so only when it is to stop the program. A breakpoint the IDE declined therefore leaves the
    // step running.
    if (step && (kind == cvm::JVMEvent_STEP_COMPLETED || (stop && kind == cvm::JVMEvent_BREAK))) {
        // The step handler's advance() now gets the event and decides between stopping and running
        // on, so neither branch below may act on it as well.
        ev.reduceTo(0, step, kind == cvm::JVMEvent_BREAK ? dbk::RV_AT_BKPT : dbk::RV_STMT_FOUND, proc, t);
        return dbk::ADV_REDUCED;
    }
    if (stop) {
        proc->resumeFromEvent(dbk::CONT_NO_CONTINUE, t);
    } else {
        // The event is over once the threads run again, and the run handler reports that back as
        // RV_ALL_RUNNING.
        w32_->runHndlr().addWaitingHndlr(dbk::RW_ALL_RUN, this, nullptr);
    }
    return dbk::ADV_HANDLED;
}

// One VM event; true when the program is to stay stopped.
bool JavaEvHndlr11::handleEvent(dbk::IThread* thread) {
    JavaEvaluator11& core = ev_.core();
    const uint32_t osId = thread->osThreadId();
    // Read before the reader takes the event, so that the value tells whether the program had made
    // its first stop before this event.
    const bool first = core.firstStop;
    const bool stop = reader_.advance(osId) == JavaEvReader11::Decision::Stop;
    // The kind belongs to the event just taken, so it is fetched after the reader's advance() and
    // not before.
    const uint32_t kind = reader_.lastKind();
    // The first breakpoint event is also the program's first stop for the IDE.
    if (first && kind == cvm::JVMEvent_BREAK && w32_->clntOps) {
        // Stays 0 when the VM has no record of the thread or the record has no frames; the IDE is
        // told of the first stop all the same.
        uint32_t at = 0;
        if (JavaThreadRec11* jt = core.threadOf(osId)) {
            auto frames = core.readFrames(*jt);
            if (!frames.empty()) at = core.frameCodeAddr(frames.front());
        }
        DBK_LOG("stopOnFirstAddr callback at addr 0x%x", at);
        uint32_t answer = 1;
        w32_->clntOps->stopOnFirstAddr(at, thread, &answer);
    }
    // Runs for stopping and non-stopping events alike, so threads that began or ended are known
    // before the program continues and before advance() looks up a step.
    ev_.syncThreads();
    // Breakpoints waiting for a class bind when one loads.
    if (kind == cvm::JVMEvent_INIT || kind == cvm::JVMEvent_CLASS_DELTA) w32_->verifyBkPts();
    if (!stop) return false;
    thread->changeWhyStopped(dbk::DbkTStop_INTERP_EVENT);
    return true;
}

// ---- the link unit ----------------------------------------------------------------

JavaLinkUnit11::JavaLinkUnit11(JavaSessionEvaluator11* ev) : JavaLinkUnit(ev, 1), ev_(ev) {}

JavaEvaluator11& JavaLinkUnit11::core() { return ev_->core(); }

dbk::HRESULT JavaLinkUnit11::moduleName(const char** text) {
    return dbk::guardedAnswer(proc->session, "ILinkUnit::moduleName", text, "JVM_SYMBOL_TABLE");
}

dbk::HRESULT JavaLinkUnit11::getFuncEntryPoints(uint32_t* result) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit11::getFuncEntryPoints");
    DBK_LOG("DBK not implemented: JavaLinkUnit11::getFuncEntryPoints");
    *result = 0;
    return 0;
}

dbk::HRESULT JavaLinkUnit11::getFileCnt(uint32_t* count) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit11::getFileCnt");
    *count = core().getFileCnt();
    return 0;
}

dbk::HRESULT JavaLinkUnit11::getFileName(uint32_t index, const char** text) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit11::getFileName");
    *text = core().getFileName(index);
    return 0;
}

dbk::HRESULT JavaLinkUnit11::setFileName(uint32_t, const char*, DbkRc* rc) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit11::setFileName");
    *rc = DbkRc::error(9);
    return 0;
}

dbk::HRESULT JavaLinkUnit11::getCompUnitCnt(uint32_t* count, DbkRc* rc) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit11::getCompUnitCnt");
    *count = core().getCompUnitCnt();
    *rc = DbkRc::ok();
    return 0;
}

// Unit numbers start at 1 while classAt() counts from 0. With 5 classes and first = 3, classes 2
// to 4 are reported as units 3 to 5 and the count is 3. A first of 0 or beyond the last unit
// reports nothing and leaves the count 0.
dbk::HRESULT JavaLinkUnit11::getCompUnitNames(uint32_t first, uint32_t* count) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit11::getCompUnitNames");
    *count = 0;
    const uint32_t n = core().getCompUnitCnt();
    if (!proc->isNative() || first < 1 || first > n) return 0;
    JavaFiles11& f = core().files();
    for (uint32_t i = first; i <= n; ++i) {
        JavaClass11* c = f.classAt(i - 1);
        // File numbers given to the IDE also start at 1, hence the added one.
        const uint32_t file = uint32_t(f.fileIndexOf(c->file) + 1);
        uint32_t cont = 0;
        if (clntOps) clntOps->compUnitInfo(c->name.c_str(), i, file, file, &cont);
    }
    *count = n - first + 1;
    return 0;
}

dbk::HRESULT JavaLinkUnit11::getCompUnitEntryPoints(uint32_t unit, uint32_t* count) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit11::getCompUnitEntryPoints");
    *count = 0;
    JavaFiles11& f = core().files();
    if (!proc->isNative() || unit < 1 || unit > f.classCount()) return 0;
    JavaClass11* c = f.classAt(unit - 1);
    const uint32_t file = uint32_t(f.fileIndexOf(c->file) + 1);
    for (const JavaMethod11& m : c->methods) {
        // Counted before the IDE is asked whether to go on, so the method at which it declines is
        // included: if it answers 0 on the third method, the count is 3.
        ++*count;
        uint32_t cont = 0;
        if (clntOps) clntOps->entryPointInfo(m.name.c_str(), file, uint32_t(m.firstLine), uint32_t(m.lastLine), &cont);
        if (!cont) break;
    }
    return 0;
}

// ---- breakpoints ----------------------------------------------------------------

bool JavaSessionEvaluator11::newSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops, uint32_t createDisabled, dbk::IDbkSrcBkPt** b) {
    // Takes the request only when the last extension contains "java": Foo.java is accepted, while
    // Foo.java.txt, a name without a dot and a missing name are refused with false and leave the
    // result untouched.
    const char* fn = nullptr;
    if (ops) ops->getFn(&fn);
    const char* dot = fn ? std::strrchr(fn, '.') : nullptr;
    if (!dot || !std::strstr(dot, "java")) return false;
    auto* bp = new JavaSrcBkPt11(ops, this);
    bp->AddRef();  // the IDE's reference, beside the kernel's
    if (createDisabled) bp->enabled = 0;
    // The breakpoint starts as unverified, with its enabled state already settled. If the process
    // is not yet alive it waits in this list, and handleEvent() tries to bind it when the VM
    // initialises or loads classes.
    proc_->unverifiedList.append(bp);
    if (proc_->alive) proc_->verifyBkPts();
    *b = bp;
    return true;
}

// The buffer holds n bytes read from addr; patched opcodes in it are replaced by the original
// ones. With addr 0x1000 and n 16, a break at 0x1004 restores buf[4], and one at 0x1010 lies
// outside. Testing for >= first keeps the unsigned subtraction from wrapping, and subtracting
// avoids an overflow of addr + n.
void JavaSessionEvaluator11::hideCodePatches(uint32_t addr, uint8_t* buf, uint32_t n) {
    for (const JavaCodeBreak11& b : core_.breaks())
        if (b.codeAddr >= addr && b.codeAddr - addr < n) buf[b.codeAddr - addr] = b.savedOpcode;
}

// Tells whether the program stops at a patched code address. The first valid Java breakpoint there
// decides: its IDE callback is asked, and an answer of 1 stops. Without a callback it stops
// unasked.
bool JavaSessionEvaluator11::whenOccurs(uint32_t codeAddr, uint32_t osId) {
    dbk::CircList::Iter it(proc_->verifiedList);
    while (dbk::ListLink* l = it.next()) {
        auto* bp = dynamic_cast<JavaSrcBkPt11*>(static_cast<dbk::IBkPt*>(l));
        if (!bp || bp->codeAddr != codeAddr || bp->invalid) continue;
        if (!bp->clnt) return true;
        uint32_t at = 0;
        if (JavaThreadRec11* t = core_.threadOf(osId)) {
            auto frames = core_.readFrames(*t);
            if (!frames.empty()) at = core_.frameCodeAddr(frames.front());
        }
        // The Java thread object may not exist yet, because it is made by syncThreads(); the
        // native thread then stands in for it.
        dbk::IThread* thread = javaThreadOf(osId);
        if (!thread) thread = proc_->findThreadByOsThread(osId);
        uint32_t answer = 1;
        bp->clnt->whenOccurs(at, thread, &answer);
        return answer == 1;
    }
    return true;  // a patch no breakpoint owns any more still stops
}

// Accepts a Java thread or the native thread that runs one. It answers false unless the thread's
// record carries the mark exceptionOccurs() sets, so a later stop for another reason does not show
// an old exception.
bool JavaSessionEvaluator11::exceptionInfo(dbk::IThread* thread, void* record) {
    auto* jt = dynamic_cast<JavaThread11*>(thread);
    if (!jt && thread) jt = javaThreadOf(thread->osThreadId());
    JavaThreadRec11* rec = jt ? jt->record() : nullptr;
    if (!rec || !(rec->whyStopped & 0x200)) return false;
    JavaExceptionInfo info;
    info.kind = rec->catchAddr ? 10 : 9;
    std::snprintf(info.text, sizeof info.text, "%s", rec->exceptionClass.c_str());
    auto* out = static_cast<uint8_t*>(record);
    // The record is a 4-byte kind followed by the fixed-size text, so the caller's buffer must
    // hold both. A longer class name was already cut to fit by snprintf.
    std::memcpy(out, &info.kind, 4);
    std::memcpy(out + 4, info.text, sizeof info.text);
    return true;
}

// Answers -1 when no enabled exception breakpoint exists, 0 when the IDE lets the program run on,
// and 1 when it is to stop.
int JavaSessionEvaluator11::exceptionOccurs(uint32_t osId, bool) {
    dbk::W32XEvBkPt* x = proc_->xevBkPt();
    if (!x || !x->enabled) return -1;
    if (!x->verified) DBK_ASSERT_TEXT("( xEvBkPt->bkPtIsVerified() )");
    dbk::IThread* host = proc_->findThreadByOsThread(osId);
    if (host) host->changeWhyStopped(0x2000);
    JavaThreadRec11* rec = core_.threadOf(osId);
    // Set before the IDE's callback, because the IDE may ask for exceptionInfo() from inside it
    // and that function tests this mark.
    if (rec) rec->whyStopped = 0x200;
    uint32_t at = 0;
    if (rec) {
        auto frames = core_.readFrames(*rec);
        if (!frames.empty()) at = core_.frameCodeAddr(frames.front());
    }
    dbk::IThread* thread = javaThreadOf(osId);
    if (!thread) thread = host;
    uint32_t answer = 1;
    if (x->callbacks) x->callbacks->whenOccurs(at, thread, &answer);
    if (answer != 1) return 0;
    // A statement step of the thread ends here: the thread stops for the exception.
    if (JavaThread11* jt = javaThreadOf(osId); jt && jt->activeStep) {
        DBK_LOG("canceling step hndlr 0x%x", unsigned(uintptr_t(jt->activeStep)));
        // Cancelling clears the thread's activeStep and, as the thread is stopped, the stepping
        // state in the VM. Otherwise the old step would still be in force when the program is next
        // run.
        jt->activeStep->cancel();
    }
    return 1;
}

// ---- threads ----------------------------------------------------------------

JavaThread11::JavaThread11(dbk::IProc* proc, dbk::IThread* host, JavaThreadRec11* rec)
    : JavaThread(proc, host), rec_(rec), held_(host), ctx11_(new JavaTContext11(this)) {
    // This reference keeps the native thread object alive for as long as the Java thread points to
    // it; DbkRelease() gives it back.
    if (held_) held_->AddRef();
}

JavaThread11::~JavaThread11() { ctx11_->Release(); }

JavaTContext11::JavaTContext11(JavaThread11* t) : JavaTContext(t), jt_(t) {}

dbk::HRESULT JavaTContext11::regs(dbk::DbkRegs** r) {
    dbk::DbkApiGuard g(jt_->session, "JavaTContext::regs()");
    *r = nullptr;
    if (!jt_->isStopped()) {
        DBK_ASSERT_TEXT("JavaContext::regs() no context and thread not stopped/runnable");
        return 0;
    }
    // EIP is the one register filled in, with the Java code address; the rest stay at their
    // defaults. The caller gets a pointer into this context, so the next call overwrites what it
    // sees.
    regs_ = dbk::DbkRegs{};
    regs_.EIP = jt_->currentCodeAddr();
    *r = &regs_;
    return 0;
}

dbk::HRESULT JavaTContext11::faultNo(uint32_t* n) {
    dbk::DbkApiGuard g(jt_->session, "JavaTContext::faultNo()");
    *n = 0;
    return 0;
}

// A running thread answers kJavaAddrBit alone, the same value currentCodeAddr() gives when there
// is no frame, so callers have one value for "no position".
dbk::HRESULT JavaTContext11::currAddr(uint32_t* a) {
    dbk::DbkApiGuard g(jt_->session, "JavaTContext11::currAddr()");
    *a = jt_->isStopped() ? jt_->currentCodeAddr() : kJavaAddrBit;
    return 0;
}

// The base class's release may delete this object, so the host pointer is moved to a local first
// and its reference is given back last, without touching a member.
void JavaThread11::DbkRelease() {
    releaseScratchInspector();
    dbk::IThread* held = held_;
    held_ = nullptr;
    JavaThread::DbkRelease();
    if (held) held->Release();
}

dbk::HRESULT JavaThread11::threadOsInfo(void* record, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JavaThread11::threadOsInfo");
    dbk::IThread* host = hostThread();
    if (!record || !host) {
        *rc = DbkRc::error(5);
        return 0;
    }
    auto* info = static_cast<dbk::DbkThreadOsInfo*>(record);
    *info = dbk::DbkThreadOsInfo{};
    info->osThreadId = host->osThreadId();
    // The names are copied into members because the record hands out plain pointers to them. They
    // stay valid until the next call changes them, and the last known names are still answered
    // once the VM's record has been forgotten.
    if (rec_) {
        name_ = rec_->name;
        group_ = rec_->group;
    }
    info->threadName = name_.c_str();
    info->groupName = group_.c_str();
    info->javaThread = 1;
    *rc = DbkRc::ok();
    return 0;
}

// The native thread's state is the one that counts; the object's own state serves when no host is
// left.
dbk::HRESULT JavaThread11::threadState(uint32_t* s) {
    dbk::DbkApiGuard g(session, "JavaThread11::threadState");
    dbk::IThread* host = hostThread();
    if (s) *s = host ? host->state : state;
    return 0;
}

bool JavaThread11::isStopped() {
    dbk::IThread* host = hostThread();
    return host && host->state == dbk::DbkTState_STOPPED;
}

// Frames come innermost first. The result is empty while the thread runs, and also after
// dropThread() has cut the evaluator and record, which is how a thread the IDE still holds answers
// without reaching into the VM.
std::vector<JavaFrame11> JavaThread11::frames() {
    if (!rec_ || !eval || !isStopped() || !proc->isNative()) return {};
    return eval->core().readFrames(*rec_);
}

// Counts the older calls of the same method. For the frames A, B, A, A, index 0 gives 2, index 2
// gives 1 and index 1 gives 0.
int32_t JavaThread11::recursionIndex(const std::vector<JavaFrame11>& frames, size_t i) {
    int32_t n = 0;
    for (size_t j = i + 1; j < frames.size(); ++j)
        if (frames[j].methodBlock == frames[i].methodBlock) ++n;
    return n;
}

dbk::HRESULT JavaThread11::getCallCount(uint32_t* count) {
    dbk::DbkApiGuard g(session, "JavaThread11::getCallCount()");
    *count = uint32_t(frames().size());
    DBK_LOG("getCallCount dbkId %d osId 0x%x rc %d", int(dbkThreadId_), osThreadId(), int(*count));
    return 0;
}

// Frame 1 is the innermost call. The text has the form run() : 42, Foo, Foo.java and is cut to the
// buffer's size. The buffer is emptied first, so a bad frame number or a position without a line
// leaves an empty string.
dbk::HRESULT JavaThread11::getCallHeader(uint32_t frame, char* buf, uint32_t size) {
    dbk::DbkApiGuard g(session, "JavaThread11::getCallHeader()");
    if (buf && size) buf[0] = 0;
    auto fs = frames();
    if (!frame || frame > fs.size() || !buf || !size) return 0;
    const JavaFrame11& f = fs[frame - 1];
    int32_t line = 0;
    if (!f.method || !f.method->pc2line(f.lastPc, &line)) return 0;
    const JavaClass11* cls = f.method->cls;
    char text[2048];
    std::snprintf(text, sizeof text, "%s() : %d, %s, %s", f.method->name.c_str(), int(line),
                  cls ? cls->name.c_str() : "", cls && cls->file ? cls->file->name.c_str() : "");
    DBK_LOG("getCallHeader buff:%s", text);
    std::snprintf(buf, size, "%s", text);
    return 0;
}

dbk::HRESULT JavaThread11::getCallPos(uint32_t frame, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* recursion,
                                      dbk::CodePos* pos) {
    dbk::DbkApiGuard g(session, "JavaThread11::getCallPos()");
    // All positions start as zero and go out that way when the frame does not exist or has no
    // source. Each output pointer may be null.
    dbk::CodePos at{0, 0, 0}, start{0, 0, 0}, end{0, 0, 0};
    uint32_t rec = 0;
    auto fs = frames();
    if (frame && frame <= fs.size()) {
        const JavaFrame11& f = fs[frame - 1];
        const JavaSourcePos11 sp = eval->core().findSourceLine(eval->core().frameCodeAddr(f));
        if (sp.fileIndex && eval->linkUnit()) {
            at = {sp.fileIndex, sp.line, eval->linkUnit()->key};
            // The position is mapped in place before it is copied to start and end, so all three
            // share the mapped file and unit, and just the line numbers of the latter two are
            // replaced.
            proc->codePosMap.exportCodePos(eval, &at);
        }
        start = end = at;
        rec = uint32_t(recursionIndex(fs, frame - 1));
        if (f.method && at.f) {
            start.l = uint32_t(f.method->firstLine);
            end.l = uint32_t(f.method->lastLine);
        }
    }
    // The method's first and last positions go out as {file, line, unit} triples.
    if (funcStart) std::memcpy(funcStart, &start, sizeof start);
    if (funcEnd) std::memcpy(funcEnd, &end, sizeof end);
    if (recursion) *recursion = rec;
    if (pos) *pos = at;
    return 0;
}

// Reads the frames directly, without the check for a stopped thread that frames() makes, so a
// caller has to make sure of that itself, as regs() and currAddr() do.
uint32_t JavaThread11::currentCodeAddr() {
    if (!rec_ || !eval) return kJavaAddrBit;
    auto frames = eval->core().readFrames(*rec_);
    return frames.empty() ? kJavaAddrBit : eval->core().frameCodeAddr(frames.front());
}

// Kind 0 ends stepping, 1 steps into calls and 2 steps over them. The request is a word written
// into the VM's own thread object: 0, 1, or for stepping over the method block of the innermost
// frame. On false the recorded stepping state is unchanged.
bool JavaThread11::setThreadStepping(uint32_t kind) {
    static const char* const names[] = {"NONE", "STEPinto", "STEPOVER"};
    DBK_LOG("JavaThread11::setThreadStepping thread %s ty %s", rec_ ? rec_->name.c_str() : "?",
            kind < 3 ? names[kind] : "UNKNOWN");
    if (!isStopped()) DBK_ASSERT_TEXT("JavaThread11::setThreadStepping thread not stopped");
    if (!rec_ || !eval || kind > 2) return false;
    JavaEvaluator11& core = eval->core();
    uint32_t word = 0;
    if (kind != 0 && stepping) DBK_ASSERT_TEXT("JavaThread::setThreadStepping already set");
    if (kind == 1) word = 1;
    if (kind == 2) {
        auto frames = core.readFrames(*rec_);
        if (frames.empty()) return false;
        word = frames.front().methodBlock;
    }
    // The thread object's body, through the handle in the VM's thread record.
    uint32_t handle = 0, body = 0;
    // Two hops lead to the object: the saved thread record holds a handle, and the first word
    // behind the handle is the address of the body. A null at either hop means there is nothing to
    // write to.
    std::memcpy(&handle, rec_->sysThread + cvm::kSysThreadObject, 4);
    VmMemory11& mem = core.host()->memory();
    if (!handle || !mem.readDword(handle, body) || !body) return false;
    if (mem.write(body + cvm::kThreadStep, &word, 4) != 4) return false;
    // The VM-wide flag is touched when this thread's stepping begins or ends, not on each call.
    // The kinds 2, 0, 0 in a row thus give one set and one clear.
    const uint32_t was = stepping;
    stepping = kind;
    if (kind == 0 && was) core.clearJVMSingleStepFlag();
    if (kind != 0 && !was) core.setJVMSingleStepFlag();
    return true;
}

namespace {
dbk::HRESULT startStep(JavaThread11* t, bool into, DbkRc* rc) {
    dbk::DbkApiGuard g(t->proc->session, into ? "JavaThread11::stmtStep" : "JavaThread11::stmtStepOver");
    DBK_LOG("stmtStep osTId 0x%x", t->osThreadId());
    *rc = t->proc->evHndlrs.addHndlr(new StmtStepJvHndlr11(t, into));
    return 0;
}
}  // namespace

dbk::HRESULT JavaThread11::run(DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JavaThread11::run");
    *rc = DbkRc::ok();
    return 0;
}
dbk::HRESULT JavaThread11::stop(DbkRc* rc) {
    *rc = DbkRc::ok();
    return 0;
}
dbk::HRESULT JavaThread11::instrStep(DbkRc* rc) { return stop(rc); }
dbk::HRESULT JavaThread11::instrStepOver(DbkRc* rc) { return stop(rc); }
dbk::HRESULT JavaThread11::returnFromFunction(DbkRc* rc) { return stop(rc); }

dbk::HRESULT JavaThread11::stmtStep(uint32_t, DbkRc* rc) { return startStep(this, true, rc); }
dbk::HRESULT JavaThread11::stmtStepOver(uint32_t, DbkRc* rc) { return startStep(this, false, rc); }

// ---- statement steps ----------------------------------------------------------------

StmtStepJvHndlr11::StmtStepJvHndlr11(JavaThread11* thread, bool into)
    : EvHndlr(dbk::EVH_STMT_STEP_JV, thread->proc, true), t_(thread), into_(into) {
    setEventMask(dbk::DbgEv_REDUCE);
}

dbk::IThread* StmtStepJvHndlr11::thread() { return t_; }

// Refuses a running thread and a thread whose earlier step is not completed, since a thread has
// room for one active step. The result is pending because the outcome becomes known only when
// advance() or cancel() completes the step.
uint32_t StmtStepJvHndlr11::start(DbkRc& rc) {
    if (!t_->isStopped() || (t_->activeStep && t_->activeStep->state != dbk::EVS_COMPLETED)) {
        rc = DbkRc::error(3);
        return dbk::EVS_COMPLETED;
    }
    // Taken before the thread can move; advance() compares later positions with it to see whether
    // the step has got anywhere.
    startAddr_ = t_->currentCodeAddr();
    if (!t_->setThreadStepping(into_ ? 1 : 2)) {
        rc = DbkRc::error(15);
        return dbk::EVS_COMPLETED;
    }
    t_->activeStep = this;
    auto* w32 = static_cast<dbk::W32Proc*>(proc);
    rc = pending();
    doCallBack = 1;
    w32->runHndlr().addWaitingHndlr(dbk::RW_ALL_RUN, this, nullptr);
    return dbk::EVS_ACTIVE;
}

// Reductions come from JavaEvHndlr11::advance(), which passes on the VM's step and breakpoint
// events, and from the run handler when the threads run again. The step ends at the first event
// whose code address differs from the starting one.
uint32_t StmtStepJvHndlr11::advance(dbk::DbgEvent& ev) {
    if (ev.firstHndlr() != this) return dbk::ADV_NOT_HANDLED;
    const uint32_t val = ev.firstVal();
    auto* w32 = static_cast<dbk::W32Proc*>(proc);
    const uint32_t at = t_->currentCodeAddr();
    DBK_LOG("StmtStepJvHndlr::advance %u thisAddr 0x%x", val, at);
    if (val == dbk::RV_ALL_RUNNING) {
        // The threads run again: the step goes on until the VM reports a line.
        w32->runHndlr().delWaitingHndlr(this);
        return dbk::ADV_HANDLED;
    }
    if ((val == dbk::RV_STMT_FOUND || val == dbk::RV_AT_BKPT) && at == startAddr_) {
        // Still on the line the step began on.
        w32->runHndlr().addWaitingHndlr(dbk::RW_ALL_RUN, this, nullptr);
        return dbk::ADV_HANDLED;
    }
    // Stepping is switched off while the thread is still stopped, and before the stop is reported,
    // so the IDE can begin a new step as soon as it hears of it.
    finish();
    if (dbk::IThread* host = t_->hostThread()) {
        host->changeWhyStopped(dbk::DbkTStop_INTERP_EVENT | dbk::DbkTStop_STEP_DONE);
        proc->resumeFromEvent(dbk::CONT_NO_CONTINUE, host);
    }
    // Replaces any earlier mark, including the one of an exception, so exceptionInfo() answers
    // false after a finished step.
    if (t_->record()) t_->record()->whyStopped = 4;
    return dbk::ADV_HANDLED;
}

// The normal end of a step: the pending wait goes, the step completes, and the thread is free for
// the next one. Setting kind 0 also clears the step word in the VM.
void StmtStepJvHndlr11::finish() {
    static_cast<dbk::W32Proc*>(proc)->runHndlr().delWaitingHndlr(this);
    complete();
    if (t_->activeStep == this) t_->activeStep = nullptr;
    t_->setThreadStepping(0);
}

void StmtStepJvHndlr11::cancel() {
    DBK_LOG("StmtStepJvHndlr11::cancel()");
    static_cast<dbk::W32Proc*>(proc)->runHndlr().delWaitingHndlr(this);
    complete(dbk::kErrCancelled);
    if (t_->activeStep == this) t_->activeStep = nullptr;
    // Unlike finish(), cancel() can come while the thread runs. The step word is then left alone,
    // because setThreadStepping() requires a stopped thread.
    if (t_->stepping && t_->isStopped()) t_->setThreadStepping(0);
}

JavaThread11* JavaSessionEvaluator11::javaThreadOf(uint32_t osId) const {
    auto it = javaThreads_.find(osId);
    return it == javaThreads_.end() ? nullptr : it->second;
}

// The map is keyed by OS id, so an id given out by the session has to be searched for; null when
// no Java thread has it.
dbk::IThread* JavaSessionEvaluator11::threadById(uint32_t dbkThreadId) {
    for (const auto& [osId, t] : javaThreads_)
        if (t->dbkThreadId_ == dbkThreadId) return t;
    return nullptr;
}

dbk::IThread* JavaSessionEvaluator11::interpThreadOf(dbk::IThread* host) {
    return host ? javaThreadOf(host->osThreadId()) : nullptr;
}

// Gives, for example, Main, exit code 0. The text is empty as long as no main class is known.
std::string JavaSessionEvaluator11::exitText(uint32_t exitCode) {
    if (core_.mainClassName().empty()) return {};
    return core_.mainClassName() + ", exit code " + std::to_string(exitCode);
}

// Answers false for a native address, before the VM's library has brought a link unit, and for
// code without a source file; the caller's position is then left as it was.
bool JavaSessionEvaluator11::sourceLineAt(uint32_t addr, dbk::CodePos* pos) {
    if (!pos || !isJavaAddr(addr) || !linkUnit()) return false;
    const JavaSourcePos11 sp = core_.findSourceLine(addr);
    if (!sp.fileIndex) return false;
    *pos = {sp.fileIndex, sp.line, linkUnit()->key};
    proc_->codePosMap.exportCodePos(this, pos);
    return true;
}

// Brings the JavaThread11 objects into line with the core's records. An ended record drops its
// thread. A live record whose OS id is still held by another record's thread drops that thread
// too, and its own object is made by a later call.
void JavaSessionEvaluator11::syncThreads() {
    for (const auto& rec : core_.threads()) {
        JavaThread11* known = javaThreadOf(rec->osId);
        if (rec->ended || (known && known->record() != rec.get())) {
            if (known) dropThread(rec->osId, true);
            continue;
        }
        // A record whose native thread the process does not know yet is passed over and tried
        // again at the next event.
        dbk::IThread* host = proc_->findThreadByOsThread(rec->osId);
        if (known || !host) continue;
        auto* t = new JavaThread11(proc_, host, rec.get());
        t->eval = this;
        t->dbkThreadId_ = proc_->session->nextThreadId();
        t->setSuspendSetting(dbk::TSUSP_EVENT_REPORTED);
        t->changeWhyStopped(dbk::DbkTStop_TINIT);
        // The thread has its id and is in the map before the IDE is told, so a callback that asks
        // for it by id finds it.
        javaThreads_[rec->osId] = t;
        DBK_LOG("JavaThread11 %s on osTid 0x%x dbkTid %u", rec->name.c_str(), rec->osId, unsigned(t->dbkThreadId_));
        if (proc_->clntOps) {
            dbk::IDbkThreadClntOps* ops = nullptr;
            proc_->clntOps->ntfyNewThread(t->dbkThreadId_, &ops);
            t->clntOps = ops;
            if (ops) ops->ntfyThread(dbk::ThreadEv_CREATED);
        }
    }
}

// Takes the entry out of the map first, so lookups made during the notifications below no longer
// find the thread. An unknown id does nothing, which lets callers drop without checking.
void JavaSessionEvaluator11::dropThread(uint32_t osId, bool tellIde) {
    auto it = javaThreads_.find(osId);
    if (it == javaThreads_.end()) return;
    JavaThread11* t = it->second;
    javaThreads_.erase(it);
    if (tellIde && proc_->clntOps) proc_->clntOps->ntfyThreadGone(t->dbkThreadId_);
    // Inspectors the IDE still holds on the thread answer as unavailable.
    proc_->invalidateInspectors(t);
    t->releaseScratchInspector();
    // The IDE may keep references to the object beyond this release. With evaluator and record
    // cut, its methods answer empty values instead of using data that may be gone.
    t->eval = nullptr;
    // With the process going, its handlers are gone already.
    if (!tellIde) t->forgetHost();
    t->forgetRecord();
    t->DbkRelease();
}

// ---- the host process ----------------------------------------------------------------

bool JavaSessionEvaluator11::hasThread(uint32_t osId) { return proc_->findThreadByOsThread(osId) != nullptr; }

void JavaSessionEvaluator11::consoleOutput(bool toStderr, uint32_t osId, const std::string& text) {
    struct {
        char text[256];
        uint32_t tid;
    } body{};
    // At most 255 bytes are copied into a zeroed buffer of 256, so the text stays terminated; of
    // 300 bytes the last 45 are cut off.
    std::memcpy(body.text, text.data(), std::min<size_t>(text.size(), sizeof body.text - 1));
    body.tid = osId;
    proc_->logEvent(toStderr ? 0x10000u : 0x8000u, osId, &body, sizeof body, true);
}

// Returns the number of bytes read, and 0 for an empty or refused range. The sum is made in 64
// bits so it cannot wrap: 16 bytes at 0xFFFFFFF0 are allowed, 17 are not. The error code is not
// passed on, so callers compare the count with what they asked for.
uint32_t JavaSessionEvaluator11::read(uint32_t addr, void* buf, uint32_t n) {
    if (!n || uint64_t(addr) + n > 0x100000000ull) return 0;
    uint32_t done = 0;
    DbkRc rc;
    proc_->getMem(addr, n, buf, &done, &rc);
    return done;
}

// Applies the same range rule as read(). A short count is the sign of failure, which
// setThreadStepping() relies on when it expects exactly 4.
uint32_t JavaSessionEvaluator11::write(uint32_t addr, const void* buf, uint32_t n) {
    if (!n || uint64_t(addr) + n > 0x100000000ull) return 0;
    uint32_t done = 0;
    DbkRc rc;
    proc_->setMem(addr, n, buf, &done, &rc);
    return done;
}

}  // namespace jvmdbk
