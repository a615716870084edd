/*
 * Traces the ORB calls of a native debuggee and carries source steps across them. The toggle
 * handler sets a flag in the program's memory, then makes the session's listener thread and the
 * process's notify handler. That handler plants a breakpoint at the notify entry and writes the
 * listener's object reference into the program. At each hit, advance reads the ORB event held by
 * the thread, asks the ORB event breakpoint whether to stop, and otherwise records or links a
 * cross-process step. The listener thread must exist before the notify handler starts, because the
 * handler asks it for the reference.
 */
#include "W32OrbRpc.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "AddrBreak.h"
#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "StmtStep.h"
#include "W32Proc.h"
#include "W32Thread.h"
#include "orb/OrbEvThread.h"

namespace dbk {

bool rpcTraceWantedAtStart() {
    // The environment is read on the first call only, so later changes have no effect. The
    // variable counts as set even when its value is empty.
    static const bool wanted = std::getenv("PELLO_RPCTRACE") != nullptr;
    return wanted;
}

namespace {
// The whole name is compared, ignoring case; a name with a directory in front does not match.
bool nameIs(const std::string& name, const char* a, const char* b) {
    return strcasecmp(name.c_str(), a) == 0 || strcasecmp(name.c_str(), b) == 0;
}
}  // namespace

bool isOrbRuntimeModule(const std::string& name) { return nameIs(name, "liborb_q.so", "liborb_qr.so"); }
bool isOrbDebugModule(const std::string& name) { return nameIs(name, "libdbgi_q.so", "libdbgi_qr.so"); }

// ---- the toggle --------------------------------------------------------------------------

ToggleOrbTracingHndlr::ToggleOrbTracingHndlr(W32Proc* proc, bool on)
    : EvHndlr(EVH_TOGGLE_ORB_TRACING, proc, true), on(on ? 1 : 0) {}

// Writes the flag, reads it back and only then changes the tracing state. Errors and switching off
// complete the handler at once; switching on leaves it active.
uint32_t ToggleOrbTracingHndlr::start(DbkRc& rc) {
    EntryTrace t;
    if (dbkLoggingFlag) t.log("ToggleOrbTracingHndlr::start");
    auto* p = dynamic_cast<W32Proc*>(proc);
    if (!p || !p->isNative()) {
        DBK_ASSERT_TEXT("proc32");
        rc = DbkRc::error(DBKERR_INVALID);
        return EVS_COMPLETED;
    }
    OrbRpcTraceInfo& info = p->orbTrace;
    // A zero hookAddr means there is no place to write the flag.
    if (!info.hookAddr) {
        DBK_ASSERT_TEXT("hookAddr");
        rc = DbkRc::error(DBKERR_INVALID);
        return EVS_COMPLETED;
    }
    IDbk* s = p->session;
    // Once the listener thread exists, the library is not looked for again; switching off never
    // needs it.
    if (on && !s->orbEvThread && !orbListenerPresent(s->orbListenerLibrary)) {
        // Without a listener no event could reach the kernel: the runtime's
        // flag stays clear, so the program does not report into nothing.
        DBK_LOG("ORB tracing stays off: no ORB event listener library %s (looked for %s)", kOrbListenerFile,
                s->orbListenerLibrary.empty() ? "it beside the kernel" : s->orbListenerLibrary.c_str());
        info.active = 0;
        rc = DbkRc::error(DBKERR_INVALID);
        return EVS_COMPLETED;
    }
    // Off clears the runtime's flag again, so the program stops reporting.
    const uint32_t value = on ? 1 : 0;
    // flag starts as the complement of value, so a read that moves nothing cannot pass for
    // success: for value 1 it starts at 0xFFFFFFFE and the comparison below fails.
    uint32_t n = 0, flag = ~value;
    DbkRc r;
    p->setMem(info.hookAddr, sizeof value, &value, &n, &r);
    if (n != sizeof(int)) DBK_ASSERT_TEXT("nMoved == sizeof(int)");
    p->getMem(info.hookAddr, sizeof flag, &flag, &n, &r);
    if (flag != value) {
        // The runtime's flag is not as asked: tracing is not switched.
        DBK_ASSERT_TEXT("flag == 1");
        rc = DbkRc::error(DBKERR_MEMORY);
        return EVS_COMPLETED;
    }
    DBK_LOG("ToggleOrbTracingHndlr ___DebugLoadFlag addr 0x%x", info.hookAddr);
    // The listener thread and the notify handler are kept when tracing goes off, and switching it
    // on again reuses them.
    if (!on) {
        info.active = 0;
        rc = DbkRc::ok();
        return EVS_COMPLETED;
    }
    // One listener thread serves the session. It has to be made before the handler below, whose
    // start() asks it for its object reference.
    if (!s->orbEvThread)
        s->orbEvThread = new OrbEvThread(s, s->orbListenerLibrary);
    // One handler per process: a second switch-on finds the pointer set and adds none.
    if (!p->orbRpcHndlr) {
        auto* h = new W32OrbRpcHndlr(p);
        p->orbRpcHndlr = h;
        p->evHndlrs.addHndlr(h);
    }
    info.active = 1;
    rc = pending();
    return EVS_ACTIVE;
}

// ---- the notify entry's handler ----------------------------------------------------------------

W32OrbRpcHndlr::W32OrbRpcHndlr(W32Proc* p) : OrbRpcHndlr(p), w32_(p) { setEventMask(DbgEv_REDUCE); }

W32OrbRpcHndlr::~W32OrbRpcHndlr() {
    // The process's pointer is cleared only while it still names this handler, so another
    // handler's entry is not lost.
    if (w32_->orbRpcHndlr == this) w32_->orbRpcHndlr = nullptr;
    // The breakpoint is removed with the same address, callback and handler pointer it was added
    // with, and only while there is a live process to remove it from.
    if (notifyBreakpoint && w32_->alive) w32_->breaks().del(notifyAddr, addrBreakCallBack, uintptr_t(this), nullptr);
}

uint32_t W32OrbRpcHndlr::start(DbkRc& rc) {
    if (w32_->isNative()) setNotifyBkPt();
    rc = DbkRc::ok();
    return EVS_ACTIVE;
}

// Each half runs only if its address is known and its work is not yet done, so a repeated call
// does just what is still open.
void W32OrbRpcHndlr::setNotifyBkPt() {
    const OrbRpcTraceInfo& info = w32_->orbTrace;
    if (info.notifyAddr && !notifyBreakpoint) {
        // The breakpoint goes three bytes past the notify entry: for an entry at 0x1000 it is at
        // 0x1003. The sum is kept because the destructor removes the breakpoint by it.
        notifyAddr = info.notifyAddr + 3;
        notifyBreakpoint = w32_->breaks().add(notifyAddr, addrBreakCallBack, uintptr_t(this), nullptr);
    }
    if (info.objRefAddr && !corbaObjRefAddr) {
        OrbEvThread* t = w32_->session->orbEvThread;
        if (!t) {
            DBK_ASSERT_TEXT("orbEvThread");
            return;
        }
        std::string ior = t->objectRef();
        if (ior.size() > 255) ior.resize(255);  // the runtime's buffer
        // The terminating zero is written too: a reference of 300 characters is cut to 255 and 256
        // bytes are written.
        const uint32_t iorLen = uint32_t(ior.size()) + 1;
        uint32_t n = 0;
        DbkRc r;
        w32_->setMem(info.objRefAddr, iorLen, ior.c_str(), &n, &r);
        // The address is recorded only after a complete write, so after a short one the next call
        // tries again.
        if (n != iorLen) DBK_ASSERT_TEXT("nWritten == iorLen");
        else corbaObjRefAddr = info.objRefAddr;
        // The trace names the listener without its key.
        DBK_LOG("OrbRpcHndlr::setNotifyBkPt() dbkCorbaObjRef written %d @0x%x : %s", int(n), info.objRefAddr,
                ior.substr(0, ior.rfind('/')).c_str());
    }
}

// Runs when a thread hits the notify breakpoint; self is the handler pointer given when it was
// added.
uint32_t W32OrbRpcHndlr::addrBreakCallBack(uint32_t, uintptr_t self, IProc*, IThread* thread) {
    DBK_LOG("OrbRpcHndlr::addrBreakCallBack");
    auto* h = reinterpret_cast<W32OrbRpcHndlr*>(self);
    // The one-byte instruction at the site is skipped when the thread goes on.
    if (DbkRegs* r = thread ? thread->context()->registers() : nullptr) r->EIP += 1;
    // The hit is passed on as a reduce event with RV_AT_BKPT, which advance() expects; the ORB
    // event itself is handled there.
    if (h->notifyBreakpoint) h->notifyBreakpoint->setReduceParm(h, RV_AT_BKPT);
    return 1;
}

// Records a step under way on the sending side under its transaction number, so that linkStep can
// find it when the other side receives. Without an active step-into on this thread nothing is
// recorded, and the receiving side just runs on.
void W32OrbRpcHndlr::addCrossProcItem(W32Thread* t, uint32_t trans) {
    for (EvHndlr* h : w32_->evHndlrs.snapshot()) {
        auto* step = dynamic_cast<StmtStepHndlr*>(h);
        if (!step || step->state != EVS_ACTIVE || step->thread() != t || !step->stepsInto()) continue;
        DBK_LOG(" OrbRpc cross-process stepping adding 0x%x", trans);
        w32_->session->stepMap.addItem(w32_, t, step, trans);
        step->setCrossProcItem(trans, true);
        // The first matching step is enough; a transaction gets one creator.
        return;
    }
}

// Starts a step on the receiving thread if a sender recorded one for this transaction. True means
// that step has already let the threads go on, so the caller must not resume them again.
bool W32OrbRpcHndlr::linkStep(W32Thread* t, uint32_t trans) {
    CrossProcStepMap& map = w32_->session->stepMap;
    CrossProcStepMap::Item* item = map.find(trans);
    // An item with an end handler is already linked, so a repeated event for the same transaction
    // starts no second step.
    if (!item || item->endHandler) return false;
    DBK_LOG(" cross-process step linked for trans %d", int(trans));
    // The generated stub and skeleton code is skipped while the step goes on.
    ++w32_->generatedFileSkips;
    // Steps into calls and runs to the first function with source, since the thread now stands in
    // runtime code.
    auto* h = new StmtStepHndlr(t, true, true);
    // Item and step are tied together before addHndlr, because the step may start inside that
    // call.
    item->rpcHandler = this;
    item->endHandler = h;
    h->setCrossProcItem(trans, false);
    w32_->evHndlrs.addHndlr(h);
    // A started step has let the threads go on already.
    return h->state == EVS_ACTIVE;
}

uint32_t W32OrbRpcHndlr::advance(DbgEvent& ev) {
    DBK_LOG(" OrbRpcHndlr::advance() %s pId 0x%x", "proc32", w32_->osPid());
    if (ev.kind != DbgEv_REDUCE) {
        // The listener's events of a native debuggee go to its threads.
        DBK_ASSERT_TEXT("proc32 orb ev not reduced to bkpt");
        return ADV_NOT_HANDLED;
    }
    if (ev.firstVal() != RV_AT_BKPT) DBK_ASSERT_TEXT("whyReduce == RunReduce_BKPT");
    auto* t = static_cast<W32Thread*>(ev.thread());
    uint32_t cont = CONT_CONTINUE;
    bool resumed = false;
    // A step whose other side took over ends now that its thread stands.
    w32_->applyCrossCancels();
    if (t && t->orbEvent.valid()) {
        const OrbEvent& e = t->orbEvent.ev();
        logOrbEvent(w32_, t->osThreadId(), e);
        // The event breakpoint is asked first; if it stops the thread, no cross-process step is
        // recorded or linked for this event.
        if (w32_->orbEvBkPt && w32_->orbEvBkPt->occurs(t)) {
            t->changeWhyStopped(DbkTStop_AT_BP);
            cont = CONT_NO_CONTINUE;
        } else {
            // Send events record a step and receive events look it up. The client's request is
            // keyed by orbTransB, the other three kinds by orbTransA.
            switch (e.kind) {
                case ORBEV_ClientSendRequest: addCrossProcItem(t, orbTransB(e)); break;
                case ORBEV_ServerSendReply: addCrossProcItem(t, orbTransA(e)); break;
                case ORBEV_ServerReceiveRequest:
                case ORBEV_ClientRecieveREply: resumed = linkStep(t, orbTransA(e)); break;
                default: break;
            }
        }
    } else {
        DBK_LOG(" OrbRpcHndlr::advance() no ORB event with the thread");
    }
    // Skipped when a linked step has already resumed the threads. For a stop, the thread is named
    // along with CONT_NO_CONTINUE.
    if (!resumed) w32_->resumeFromEvent(cont, cont == CONT_NO_CONTINUE ? t : nullptr);
    // Comes last, after the thread's event has been used, because it lets the listener take the
    // next one.
    if (OrbEvThread* et = w32_->session->orbEvThread) et->setReadyForNewEvent();
    return ADV_HANDLED;
}

// ---- the ORB event breakpoint ---------------------------------------------------------------------

W32OrbEvBkPt::W32OrbEvBkPt(W32Proc* proc, IDbkBkPtClntOps* ops) : IBkPt(proc), w32_(proc) {
    if (ops) ops->AddRef();
    callbacks = ops;
}

W32OrbEvBkPt::~W32OrbEvBkPt() {
    if (callbacks) callbacks->Release();
}

IInterface* W32OrbEvBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkOrbEvBkPt::IID) return static_cast<IDbkOrbEvBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT W32OrbEvBkPt::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    DbkApiGuard g(session, "IOrbEvBkPt::getFlags");
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32OrbEvBkPt::setOpt(uint32_t bits, DbkRc* rc) {
    DbkApiGuard g(session, "IOrbEvBkPt::setOpt");
    options |= bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32OrbEvBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    DbkApiGuard g(session, "IOrbEvBkPt::setEnable");
    if (process) {
        IBkPt::setEnable(enable);
        process->postBkptNtfyChanges();
    }
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32OrbEvBkPt::isVerified(uint32_t* v) {
    *v = verified;
    return 0;
}

HRESULT W32OrbEvBkPt::isInvalid(uint32_t* v) {
    *v = invalid;
    return 0;
}

// The ten words of the event the last carrying thread (in list order) holds;
// text fields answer 0 (their texts stay with the kernel).
HRESULT W32OrbEvBkPt::occurInfo(void* record, DbkRc* rc) {
    DbkApiGuard g(session, "W32OrbEvBkPt::occurInfo");
    *rc = DbkRc::error(DBKERR_INVALID);
    // The error set above stays the answer if there is no record, no process or no thread with an
    // event.
    if (!record || !process) return 0;
    CircList::Iter it(process->threads);
    while (ListLink* l = it.next()) {
        auto* t = dynamic_cast<W32Thread*>(static_cast<IThread*>(l));
        if (!t || !t->orbEvent.valid()) continue;
        const OrbEvent& ev = t->orbEvent.ev();
        // The fourth word and any field not filled below stay 0.
        uint32_t words[10] = {ev.kind, ev.pid, ev.tid, 0};
        const uint32_t mask = orbEvTextFields(ev.kind);
        // Bit 0 of the mask stands for field 5: a mask of 5 (bits 0 and 2) zeroes fields 5 and 7,
        // which are words[4] and words[6].
        for (int n = 5; n <= 10; ++n) words[n - 1] = ((mask >> (n - 5)) & 1) ? 0 : ev.field(n).num;
        // Copies 40 bytes, so the caller's record must have room for ten words.
        std::memcpy(record, words, sizeof words);
        *rc = DbkRc::ok();
    }
    return 0;
}

void W32OrbEvBkPt::DbkRelease() {
    DBK_LOG("IOrbEvBkPt::DbkRelease()");
    if (!process) return;
    unverify();
    if (!process->unverifiedList.remove(this)) process->verifiedList.remove(this);
    // advance() tests this pointer before asking, so the released breakpoint is not asked again.
    if (w32_->orbEvBkPt == this) w32_->orbEvBkPt = nullptr;
    if (callbacks) callbacks->Release();
    callbacks = nullptr;
    process = nullptr;
    Release();
}

void W32OrbEvBkPt::verify() {
    DBK_LOG("W32ProcEvBkPt::verify()");
    // Neither enabled nor a live process is tested here; occurs() checks enabled at each event
    // instead.
    if (!verified) {
        verified = 1;
        invalid = 0;
        changed = 1;
        flags = 0;
    }
    IBkPt::verify();
}

void W32OrbEvBkPt::unverify() {
    DBK_LOG("W32ProcEvBkPt::unverify()");
    verified = 0;
    invalid = 0;
    flags = 1;
    IBkPt::unverifyIfListed();
}

bool W32OrbEvBkPt::occurs(IThread* t) {
    if (!verified || !enabled || !process || !callbacks) return false;
    // Preset to 0, the reverse of the exception breakpoint: a callback that leaves stop untouched
    // lets the thread go on. The address passed is 0.
    uint32_t stop = 0;
    callbacks->whenOccurs(0, t, &stop);
    return stop == 1;
}

}  // namespace dbk
