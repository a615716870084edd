/*
 * Presents a process that reports ORB events as a debuggee with threads, one call frame each,
 * steps and an event breakpoint. orbHandleEvent finds or makes the process for a delivered event,
 * keeps a copy of it and runs the process's handlers. OrbRpcHndlr::advance then logs the event and
 * decides, from the step chain and the breakpoint, whether the process stops. The reporting
 * request is held by currServerThread until run, a step or the release of the process lets it go.
 * Operations with no meaning for such a process log a line and answer success with empty results.
 */
#include "orb/OrbProc.h"

#include <cstring>
#include <vector>

#include "DbkClntOps.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "orb/OrbEvThread.h"
#include "orb/OrbFormat.h"

namespace dbk {

namespace {

// Reports an operation an ORB process or thread has no use for; the caller
// answers success with empty results.
void unsupported(const char* text) { DBK_LOG("%s", text); }

// rc may be null, which the methods without a result parameter of their own make use of.
HRESULT okEmpty(DbkRc* rc, const char* text) {
    unsupported(text);
    if (rc) *rc = DbkRc::ok();
    return 0;
}

}  // namespace

// ---- kept events ----------------------------------------------------------------

void KeptOrbEvent::set(const OrbEvent& ev) {
    // The plain copy brings over the numbers but also the sender's text pointers. Each of those is
    // then pointed at a string owned here, so the kept event outlives the delivered one.
    ev_ = ev;
    texts_[0] = ev.machine ? ev.machine : "";
    ev_.machine = texts_[0].c_str();
    const uint32_t mask = orbEvTextFields(ev.kind);
    for (int n = 5; n <= 10; ++n) {
        if (!((mask >> (n - 5)) & 1)) continue;
        // Slot 0 belongs to the machine, so field n goes to slot n - 4: field 5 to slot 1, field
        // 10 to slot 6.
        texts_[n - 4] = ev.field(n).str ? ev.field(n).str : "";
        ev_.field(n).str = texts_[n - 4].c_str();
    }
    valid_ = true;
}

// A memberwise copy would leave ev_ pointing into the other object's strings, so the event is set
// anew. From an empty source only the valid mark is taken over.
KeptOrbEvent& KeptOrbEvent::operator=(const KeptOrbEvent& o) {
    if (this != &o) {
        if (o.valid_) set(o.ev_);
        else valid_ = false;
    }
    return *this;
}

// ---- the event log ----------------------------------------------------------------

void logOrbEvent(IProc* proc, uint32_t osTid, const OrbEvent& ev) {
    DBK_LOG("LogEvMgr::orbEv %s", orbEventName(ev.kind));
    // OrbEvStrings writes "" over null texts, so it works on a copy and leaves the caller's record
    // alone.
    OrbEvent copy = ev;
    OrbEvStrings strs(copy);
    std::vector<uint8_t> body(56);  // record 40 bytes, 16 unused; the log header adds 16
    // The record as ten 32-bit words: field n is word n - 1, and the machine is word 3. A text is
    // given by its offset, since a pointer would mean nothing in a log.
    uint32_t words[10] = {ev.kind, ev.pid, ev.tid, 0};
    std::string texts;
    for (uint32_t i = 0; i < strs.count; ++i) {
        // 72 is the 16-byte log header plus the 56 bytes of body before the texts. With the
        // machine "host" at 72, the next text starts at 77, after four letters and the zero.
        const uint32_t offset = 72 + uint32_t(texts.size());  // from the record's start
        texts += *strs.slots[i].str;
        texts += '\0';
        const char** field = strs.slots[i].str;
        // A slot does not say which field it came from, so its address is compared with those of
        // the copy's pointers.
        if (field == &copy.machine) words[3] = offset;
        for (int n = 5; n <= 10; ++n)
            if (field == &copy.field(n).str) words[n - 1] = offset;
    }
    // The words of text fields already hold their offsets and must not be overwritten, so only the
    // number fields are filled in here.
    const uint32_t mask = orbEvTextFields(ev.kind);
    for (int n = 5; n <= 10; ++n)
        if (!((mask >> (n - 5)) & 1)) words[n - 1] = ev.field(n).num;
    std::memcpy(body.data(), words, sizeof words);
    body.insert(body.end(), texts.begin(), texts.end());
    proc->logEvent(kLogOrbEvent, osTid, body.data(), uint32_t(body.size()), true);
}

// ---- context and thread ------------------------------------------------------------

HRESULT OrbTContext::faultNo(uint32_t* n) {
    unsupported("DBK not implemented:  OrbTContext::faultNo ");
    *n = 0;
    return 0;
}

OrbThread::OrbThread(OrbProc* proc, uint32_t osTid)
    : IThread(proc, DbkTType_ORB), orbProc_(proc), osTid_(osTid), ctx_(new OrbTContext(this)) {}

// Gives back the reference the context has had since the constructor made it.
OrbThread::~OrbThread() { ctx_->Release(); }

// An ORB thread has no real stack; its single frame stands for the current event.
HRESULT OrbThread::getCallCount(uint32_t* count) {
    *count = 1;
    return 0;
}

// The frame's header is the text line of the process's current event. Frame 0 is taken like frame
// 1, and without a kept event the text stays empty; the result is success in each case.
HRESULT OrbThread::getCallHeader(uint32_t frame, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    buf[0] = 0;
    if (frame != 1 && frame != 0) {
        DBK_ASSERT_TEXT("idx == 1");
        return 0;
    }
    if (orbProc_->currentEvent.valid()) formatOrbEvent(orbProc_->currentEvent.ev(), buf, size);
    return 0;
}

HRESULT OrbThread::threadOsInfo(void*, DbkRc* rc) { return okEmpty(rc, "DBK not implemented:  OrbThread::threadOsInfo "); }
HRESULT OrbThread::run(DbkRc* rc) { return okEmpty(rc, "DBK call of stub unexpected:  OrbThread::run "); }
HRESULT OrbThread::stop(DbkRc* rc) { return okEmpty(rc, "DBK call of stub unexpected:  OrbThread::stop "); }

// A step lets the process go on to its next ORB event, where it stops; the
// first one starts the step chain on the event it stands at (refused with
// error 3 when it cannot be made).
HRESULT OrbThread::orbStep(int mode, const char* name, DbkRc* rc) {
    DbkApiGuard g(orbProc_->session, name);
    OrbRpcHndlr* h = orbProc_->orbRpcHndlr;
    if (!h) {
        DBK_ASSERT_TEXT("orbProc.orbRpcHndlr");
        *rc = DbkRc::error(3);
        return 0;
    }
    // A chain already under way is kept and simply goes on to its next event, so startStep is
    // called for the first step only.
    if (!h->stepHndlr && !h->startStep(mode)) {
        *rc = DbkRc::error(3);
        return 0;
    }
    orbProc_->letGo();
    *rc = DbkRc::ok();
    return 0;
}

// The modes 1, 2 and 4 reach the step handler as its arg. OrbDefaultStepHndlr does not look at it,
// so under that handler the three kinds of step behave alike.
HRESULT OrbThread::stmtStep(uint32_t, DbkRc* rc) { return orbStep(1, "OrbProc::stmtStep", rc); }
HRESULT OrbThread::stmtStepOver(uint32_t, DbkRc* rc) { return orbStep(2, "OrbProc::stmtStepOver", rc); }
HRESULT OrbThread::returnFromFunction(DbkRc* rc) { return orbStep(4, "OrbProc::returnFromFunction", rc); }
HRESULT OrbThread::instrStep(DbkRc* rc) { return okEmpty(rc, "DBK not implemented:  OrbThread::instrStep "); }
HRESULT OrbThread::instrStepOver(DbkRc* rc) { return okEmpty(rc, "DBK not implemented:  OrbThread::instrStepOver "); }
HRESULT OrbThread::evaluate(const char*, char* buf, uint32_t size, uint32_t* a, uint32_t, uint32_t, uint32_t,
                            uint32_t, uint32_t, uint32_t* b, uint32_t* c, uint32_t* d, DbkRc* rc) {
    if (buf && size) buf[0] = 0;
    // The callers may leave out results they do not want, so each pointer is tested before it is
    // cleared.
    for (uint32_t* p : {a, b, c, d})
        if (p) *p = 0;
    return okEmpty(rc, "DBK not implemented:  OrbThread::evaluate ");
}
HRESULT OrbThread::modify(const char*, char* buf, uint32_t size, uint32_t* a, DbkRc* rc) {
    if (buf && size) buf[0] = 0;
    if (a) *a = 0;
    return okEmpty(rc, "DBK not implemented:  OrbThread::modify ");
}
HRESULT OrbThread::evalCondition(const char*, const char*, uint32_t, uint32_t* r, DbkRc* rc) {
    if (r) *r = 0;
    return okEmpty(rc, "DBK not implemented:  OrbThread::evalCondition ");
}
HRESULT OrbThread::newInsp(const char*, const CodePos*, uint32_t, IDbkInspect** i) {
    *i = nullptr;
    return okEmpty(nullptr, "DBK call of stub unexpected:  OrbThread::newInsp ");
}
HRESULT OrbThread::subInsp(IDbkInspect*, uint32_t, uint32_t, IDbkInspect** i) {
    *i = nullptr;
    return okEmpty(nullptr, "DBK call of stub unexpected:  OrbThread::subInsp ");
}
HRESULT OrbThread::delInsp(IDbkInspect*) { return okEmpty(nullptr, "DBK call of stub unexpected:  OrbThread::delInsp "); }
HRESULT OrbThread::getScopes(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) {
    *r = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbThread::getScopes ");
}
HRESULT OrbThread::getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) {
    *r = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbThread::getVariableInfo ");
}
HRESULT OrbThread::newInspLocals(const CodePos*, uint32_t, IDbkInspect** i) {
    *i = nullptr;
    return okEmpty(nullptr, "DBK call of stub unexpected:  OrbThread::newInspLocals ");
}

// ---- the event breakpoint ------------------------------------------------------------

OrbProcEvBkPt::OrbProcEvBkPt(OrbProc* proc, IDbkBkPtClntOps* ops) : proc(proc), clntOps(ops) {
    // The breakpoint holds its own reference to the client for as long as clntOps is set. Without
    // a client, occurs answers false and the process is not stopped by it.
    if (clntOps) {
        clntOps->AddRef();
        clntOps->onVerified(1, 0);  // every process can report ORB events
    }
}

OrbProcEvBkPt::~OrbProcEvBkPt() {
    if (clntOps) clntOps->Release();
}

platform::IInterface* OrbProcEvBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkOrbEvBkPt::IID || iid == IDbkBkPt::IID) return static_cast<IDbkOrbEvBkPt*>(this);
    return DbkCom::findInterface(iid);
}

// Ends the client's use of the breakpoint. Up to two references go: the process's, if this is
// still its breakpoint, and the caller's own from setOrbEvBkPt. The object must not be touched
// after the last Release.
void OrbProcEvBkPt::DbkRelease() {
    if (clntOps) clntOps->Release();
    // Cleared so that the destructor does not release the client a second time.
    clntOps = nullptr;
    // proc is null once the process is gone; its destructor has then given back the process's
    // reference already.
    if (proc && proc->orbEvBkPt == this) {
        proc->orbEvBkPt = nullptr;
        Release();  // the process's reference
    }
    Release();
}

HRESULT OrbProcEvBkPt::getFlags(uint32_t* flags, uint32_t* opts, DbkRc* rc) {
    if (flags) *flags = enabled;
    if (opts) *opts = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT OrbProcEvBkPt::setOpt(uint32_t bits, DbkRc* rc) {
    // The whole option word is replaced, not merged, and getFlags answers it as it was set.
    options = bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT OrbProcEvBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    enabled = enable ? 1 : 0;
    *rc = DbkRc::ok();
    return 0;
}

// Describes the event the breakpoint last stopped at, which may be older than the process's
// current one. The caller's record must have room for ten 32-bit words, 40 bytes. It is an error
// to ask before the first such stop or after the process has gone.
HRESULT OrbProcEvBkPt::occurInfo(void* record, DbkRc* rc) {
    if (!proc || !proc->lastEvent.valid() || !record) {
        *rc = DbkRc::error(DBKERR_INVALID);
        return 0;
    }
    const OrbEvent& ev = proc->lastEvent.ev();
    uint32_t words[10] = {ev.kind, ev.pid, ev.tid, 0};
    const uint32_t mask = orbEvTextFields(ev.kind);
    // The words carry numbers only: text fields, like the machine in word 3, are given as 0.
    for (int n = 5; n <= 10; ++n) words[n - 1] = ((mask >> (n - 5)) & 1) ? 0 : ev.field(n).num;
    std::memcpy(record, words, sizeof words);
    *rc = DbkRc::ok();
    return 0;
}

bool OrbProcEvBkPt::occurs(IThread* t) {
    if (!clntOps || !enabled) return false;
    // Starting from 0 means that a client which sets nothing lets the process go on; only the
    // exact answer 1 stops it.
    uint32_t stop = 0;
    clntOps->whenOccurs(0, t, &stop);
    return stop == 1;
}

// ---- the ORB RPC handler of an ORB process ----------------------------------------------

// ---- stepping from event to event --------------------------------------------------------

namespace {

OrbStepHndlr* makeDefaultStep(OrbRpcHndlr* owner, const OrbEvent*, OrbStepHndlr* parent) {
    return new OrbDefaultStepHndlr(owner, parent);
}

}  // namespace

// A kind out of range has no creator, and startStep then refuses the step.
OrbStepCreator orbStepCreator(uint32_t kind) { return kind < kOrbEvKinds ? makeDefaultStep : nullptr; }

// step answers one of three things: this handler, when it goes on itself; a successor, which is
// linked as next; or null, when the event is no stopping place for the step.
OrbStepHndlr* OrbStepHndlr::advanceStep(const OrbEvent& ev, int arg) {
    if (complete) DBK_ASSERT_TEXT("!_complete");
    if (next) DBK_ASSERT_TEXT("!_next");
    OrbStepHndlr* h = step(ev, arg);
    if (h && h != this) next = h;
    return h;
}

// Indexes run through this handler's own events first and then on through its parents. With one
// event here, index 2 becomes index 1 in the parent, and so on up the chain.
void OrbStepHndlr::event(int index, OrbEvent* out, bool flag) {
    if (index < 0) {
        DBK_ASSERT_TEXT("index >= 0");
        return;
    }
    if (index >= nEvents && !parent) {
        DBK_ASSERT_TEXT("index < _nEvents || _parent");
        return;
    }
    if (index < nEvents) getEvent(index, out, flag);
    else parent->event(index - nEvents, out, flag);
}

OrbStepHndlr* OrbDefaultStepHndlr::step(const OrbEvent& ev, int) {
    OrbStepCreator c = orbStepCreator(ev.kind);
    // Without the comparison, each event would put another default handler on the chain instead of
    // being kept by this one.
    if (c && c != makeDefaultStep) {
        if (OrbStepHndlr* succ = c(owner, &ev, this)) {
            // With a count of 0, event() passes over this handler and goes straight to its parent.
            nEvents = 0;
            return succ;
        }
    }
    nEvents = 1;
    event_.set(ev);
    return this;
}

void OrbDefaultStepHndlr::getEvent(int index, OrbEvent* out, bool flag) {
    if (index != 0) {
        DBK_ASSERT_TEXT("index == 0");
        if (flag && out) *out = OrbEvent{};
        return;
    }
    // The copy's text pointers still lead into event_, so they hold only until the next event is
    // set or the handler is deleted.
    if (out && event_.valid()) *out = event_.ev();
}

OrbRpcHndlr::OrbRpcHndlr(IProc* p) : EvHndlr(EVH_ORB_RPC, p, true) { setEventMask(DbgEv_ORB); }

OrbRpcHndlr::~OrbRpcHndlr() { deleteSteps(); }

uint32_t OrbRpcHndlr::start(DbkRc& rc) {
    rc = DbkRc::ok();
    return EVS_ACTIVE;
}

// stepHndlr is the youngest handler, so the walk goes up by parent. The parent is read before the
// delete, as the handler is gone afterwards.
void OrbRpcHndlr::deleteSteps() {
    OrbStepHndlr* h = stepHndlr;
    while (h) {
        OrbStepHndlr* parent = h->parent;
        delete h;
        h = parent;
    }
    stepHndlr = nullptr;
}

int OrbRpcHndlr::startStep(int arg) {
    auto* p = static_cast<OrbProc*>(proc);
    // A step needs an event to start from, and only one chain can exist at a time.
    if (stepHndlr || !p->currentEvent.valid()) return 0;
    const OrbEvent& ev = p->currentEvent.ev();
    OrbStepCreator c = orbStepCreator(ev.kind);
    if (!c) {
        DBK_ASSERT_TEXT("creator");
        return 0;
    }
    // The first handler has no parent, which is what ends the walks in deleteSteps and event().
    stepHndlr = c(this, nullptr, nullptr);
    if (!stepHndlr) return 0;
    stepArg = arg;
    return 1;
}

// Decides what an event does to the process. It is logged first, whatever follows; then a step in
// progress may stop on it; then the breakpoint is asked, even if the step has already stopped. If
// both stop, the breakpoint's reason replaces the step's.
uint32_t OrbRpcHndlr::advance(DbgEvent& ev) {
    auto* p = static_cast<OrbProc*>(proc);
    DBK_LOG(" OrbRpcHndlr::advance() %s pId 0x%x", "orbProc", p->osPid());
    uint32_t cont = CONT_CONTINUE;
    const OrbEvent& e = p->currentEvent.ev();
    logOrbEvent(p, ev.osTid, e);
    OrbThread* t = p->currOrbThread;
    if (stepHndlr) {
        if (OrbStepHndlr* n = stepHndlr->advanceStep(e, stepArg)) {
            stepHndlr = n;
            if (t) t->whyStopped = DbkTStop_STEP_DONE | DbkTStop_ORB_EVENT;
            cont = CONT_NO_CONTINUE;
        }
        // A finished step takes its whole chain with it, so the next step request starts a new
        // one.
        if (stepHndlr && stepHndlr->complete) deleteSteps();
    }
    if (p->orbEvBkPt && t && p->orbEvBkPt->occurs(t)) {
        cont = CONT_NO_CONTINUE;
        t->whyStopped = DbkTStop_AT_BP | DbkTStop_ORB_EVENT;
        // Kept apart for occurInfo, because currentEvent is replaced by the next event. A
        // breakpoint stop also ends the step in progress.
        p->lastEvent = p->currentEvent;
        deleteSteps();
    }
    p->resumeFromEvent(cont, t);
    // Called whether the process stops or goes on; a stop is kept by holding the server thread,
    // not by holding back the event thread.
    if (p->evThread) p->evThread->setReadyForNewEvent();
    return ADV_HANDLED;
}

// ---- the process ---------------------------------------------------------------------------

OrbProc::OrbProc(IDbk* session, DbkProcId_t id, uint32_t osPid, OrbEvThread* evThread)
    : IProc(session, id, nullptr), evThread(evThread), osPid_(osPid) {
    procType_ = DbkPType_ORB;
    alive = 1;
    auto* h = new OrbRpcHndlr(this);
    // The same handler that goes into evHndlrs, kept under its own type so that run and orbStep
    // can reach the step chain.
    orbRpcHndlr = h;
    evHndlrs.addHndlr(h);
}

OrbProc::~OrbProc() {
    if (orbEvBkPt) {
        // The client may hold the breakpoint longer than the process lives. Clearing the back
        // pointer keeps its later calls off the dead process.
        orbEvBkPt->proc = nullptr;
        orbEvBkPt->Release();
    }
}

void OrbProc::DbkRelease() {
    // A process that goes lets its held request go on.
    if (evThread && currServerThread) evThread->releaseServerThread(currServerThread);
    // The request has been let go, so a later letGo must not release it again.
    currServerThread = nullptr;
    IProc::DbkRelease();
}

// Called for each event: makes the reporting thread current and creates it at its first event. The
// client hears only of new threads, as a known one is answered right away.
OrbThread* OrbProc::ntfyNewThread(uint32_t osTid) {
    lastEventTid = osTid;
    if (IThread* known = findThreadByOsThread(osTid)) {
        currOrbThread = static_cast<OrbThread*>(known);
        return currOrbThread;
    }
    auto* t = new OrbThread(this, osTid);
    // Without a session to number the threads, the system's thread id serves as the id.
    t->dbkThreadId_ = session ? session->nextThreadId() : osTid;
    addThread(t);
    currOrbThread = t;
    // Set before the client is told, so that it finds the new thread already stopped at an event.
    t->state = DbkTState_STOPPED;
    t->whyStopped = DbkTStop_ORB_EVENT;
    if (clntOps) {
        DBK_LOGCAT(cat::ClntOp, "ntfyNewThread");
        IDbkThreadClntOps* ops = nullptr;
        clntOps->ntfyNewThread(t->dbkThreadId_, &ops);
        if (ops) {
            t->clntOps = ops;  // the reference the IDE handed over
            DBK_LOGCAT(cat::ClntOp, "ntfyThread CREATE");
            ops->ntfyThread(ThreadEv_CREATED);
        }
    }
    return t;
}

// Releasing the server thread is what lets the reporting process go on; with CONT_NO_CONTINUE it
// stays held until letGo.
void OrbProc::applyContinue(uint32_t cont) {
    DBK_LOG("OrbProc::applyContinue");
    if (cont != CONT_NO_CONTINUE && evThread) evThread->releaseServerThread(currServerThread);
}

void OrbProc::letGo() {
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) {
        IThread* t = static_cast<IThread*>(l);
        t->markSuspended(TSUSP_NOT_SUSPENDED);
        t->state = DbkTState_RUNNABLE;
        // Wipes the step or breakpoint reason of the last stop, so it is not mistaken for the
        // reason of the next one.
        t->whyStopped = DbkTStop_ORB_EVENT;
    }
    if (evThread && currServerThread) evThread->releaseServerThread(currServerThread);
}

// Running ends a step in progress: the process goes on until its breakpoint.
HRESULT OrbProc::run(DbkRc* rc) {
    DbkApiGuard g(session, "OrbProc::run");
    // The chain goes before the process is released, so that the next event finds no step to stop
    // for.
    if (orbRpcHndlr) orbRpcHndlr->deleteSteps();
    letGo();
    *rc = DbkRc::ok();
    return 0;
}

HRESULT OrbProc::procOsInfo(uint32_t* a, uint32_t* b, uint32_t* c, DbkRc* rc) {
    for (uint32_t* p : {a, b, c})
        if (p) *p = 0;
    return okEmpty(rc, "DBK not implemented:  OrbProc::procOsInfo");
}
HRESULT OrbProc::stop(DbkRc* rc) { return okEmpty(rc, "DBK not implemented:  OrbProc::stop"); }
HRESULT OrbProc::runToFirstSource(DbkRc* rc) { return okEmpty(rc, "DBK call of stub unexpected:  OrbProc::runToFirstSource"); }
HRESULT OrbProc::terminate(uint32_t, DbkRc* rc) { return okEmpty(rc, "DBK call of stub unexpected:  OrbProc::terminate"); }
HRESULT OrbProc::reStart(const char*, DbkRc* rc) { return okEmpty(rc, "DBK not implemented:  OrbProc::reStart"); }
// rc is ok although nothing was read; only the count of 0 in done tells the caller so. The other
// memory calls below answer in the same way.
HRESULT OrbProc::getMem(uint32_t, uint32_t, void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return okEmpty(rc, "DBK not implemented:  OrbProc::getMem");
}
HRESULT OrbProc::setMem(uint32_t, uint32_t, const void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return okEmpty(rc, "DBK not implemented:  OrbProc::setMem");
}
HRESULT OrbProc::getMemPAddr(uint32_t, uint32_t, uint32_t, void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return okEmpty(rc, "DBK not implemented:  OrbProc::getMemPAddr");
}
HRESULT OrbProc::setMemPAddr(uint32_t, uint32_t, uint32_t, const void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return okEmpty(rc, "DBK not implemented:  OrbProc::setMemPAddr");
}
HRESULT OrbProc::findLineCodes(uint32_t, uint32_t, uint32_t, uint32_t* r) {
    *r = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::findLineCodes");
}
HRESULT OrbProc::findSourceLine(uint32_t, uint32_t, uint32_t, CodePos* p) {
    *p = {};
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::findSourceLine");
}
HRESULT OrbProc::getSrcLines(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) {
    *r = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::getSrcLines");
}
HRESULT OrbProc::getNearestSymName(uint32_t, char* buf, uint32_t size, uint32_t* r) {
    if (buf && size) buf[0] = 0;
    *r = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::getNearestSymName");
}
HRESULT OrbProc::getLinkName(uint32_t, char* buf, uint32_t size, uint32_t* r) {
    if (buf && size) buf[0] = 0;
    *r = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::getLinkName");
}
HRESULT OrbProc::disasmAt(uint32_t, uint32_t, uint32_t* a, uint32_t* b, char* buf, uint32_t size, uint32_t, DbkRc* rc) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (buf && size) buf[0] = 0;
    return okEmpty(rc, "DBK not implemented:  OrbProc::disasmAt");
}
HRESULT OrbProc::getEvaluatorIds(uint32_t*, uint32_t, uint32_t* c, DbkRc* rc) {
    *c = 0;
    return okEmpty(rc, "DBK not implemented:  OrbProc::getEvaluatorIds");
}
// Success comes with a null pointer here and in the breakpoint calls below that are not supported,
// so a caller has to test the pointer, not the result.
HRESULT OrbProc::getEvaluator(uint32_t, IDbkEvaluator** e) {
    *e = nullptr;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::getEvaluator");
}
HRESULT OrbProc::newSrcBkPt(IDbkSrcBkPtClntOps*, uint32_t, IDbkSrcBkPt** b) {
    *b = nullptr;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::newSrcBkPt");
}
HRESULT OrbProc::setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt** b) {
    *b = nullptr;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::setXEvBkPt");
}
HRESULT OrbProc::setOrbEvBkPt(IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** b) {
    DbkApiGuard g(session, "OrbProc::setOrbEvBkPt");
    // A process has one event breakpoint. A second call answers the same one with a further
    // reference, and it keeps the client of the first call.
    if (!orbEvBkPt) orbEvBkPt = new OrbProcEvBkPt(this, ops);  // the process's reference
    orbEvBkPt->AddRef();
    *b = orbEvBkPt;
    return 0;
}
HRESULT OrbProc::isEvaluatorBusy(uint32_t* b) {
    *b = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::isEvaluatorBusy");
}
HRESULT OrbProc::addrOfEnclosingProcedure(uint32_t, uint32_t* s) {
    *s = 0;
    return okEmpty(nullptr, "DBK not implemented:  OrbProc::addrOfEnclosingProcedure");
}

// ---- the window procedure's part ----------------------------------------------------------------

void orbHandleEvent(IDbk* s, OrbEvThread* t) {
    // d refers to the delivery inside t and is no copy, so what is needed from it is taken before
    // t is made ready for another event.
    const auto& d = t->delivered;
    OrbProc* p = nullptr;
    CircList::Iter it(s->procs);
    while (ListLink* l = it.next()) {
        auto* q = static_cast<IProc*>(l);
        if (q->procType_ == DbkPType_ORB && q->osPid() == d.pid) p = static_cast<OrbProc*>(q);
    }
    if (!p) {
        // A native debuggee's event goes to its reporting thread, not to the
        // handlers: its notify breakpoint hands it over when the runtime
        // reaches it. The reporter goes on at once.
        CircList::Iter ni(s->procs);
        while (ListLink* l = ni.next()) {
            auto* q = static_cast<IProc*>(l);
            if (!q->isNative() || !q->alive || q->osPid() != d.pid) continue;
            DBK_LOG("msgCount %d procty %s ", int(t->eventCounter), "w32");
            // The event is handed over before the release, since the reporting process runs on
            // from then and may reach its notify breakpoint.
            q->takeOrbEvent(d.tid, d.ev);
            t->releaseServerThread(d.serverThread);
            t->setReadyForNewEvent();
            t->handledDbgEv.Set();
            return;
        }
        // The first event from an unknown process id creates the process. It joins the session's
        // list before the client hears of it, and a client that answers no ops is accepted.
        p = new OrbProc(s, ++s->procIdCounter, d.pid, t);
        s->procs.append(p);
        if (s->clntOps) {
            IDbkProcClntOps* ops = nullptr;
            s->clntOps->procSpawn(p, &ops);
            if (ops) {
                p->setClntOps(ops);
                ops->Release();  // setClntOps took its own
            }
        }
    }
    ++p->evCounter;
    p->currServerThread = d.serverThread;
    // The event is kept before ntfyNewThread calls the client, which may ask at once for the call
    // header made from it.
    p->currentEvent.set(d.ev);
    OrbThread* th = p->ntfyNewThread(d.tid);
    // Repeated here for known threads, which ntfyNewThread answers without touching the state that
    // letGo left as runnable.
    th->state = DbkTState_STOPPED;
    th->whyStopped = DbkTStop_ORB_EVENT;
    p->suspendedByEvent(d.tid);

    DbgEvent ev;
    ev.session = s;
    ev.osPid = d.pid;
    ev.osTid = d.tid;
    ev.setAdvance(nullptr, RV_NONE, p, th);  // names the process and thread
    ev.kind = DbgEv_ORB;
    // The former value is put back afterwards, so handling that runs inside another event's
    // handling leaves the outer one's thread in place.
    DbgEvThread* before = s->currentEvThread;
    s->currentEvThread = t;
    p->evHndlrs.doEvent(ev, false);
    s->currentEvThread = before;
}

}  // namespace dbk
