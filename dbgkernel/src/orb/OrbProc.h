// A process known only through its ORB events: one thread standing for the
// request being served, stopped at an event when its ORB event breakpoint
// says so and continued when the IDE runs it; every event goes into the
// process's event log with its text line.
#pragma once

#include <string>
#include <vector>

#include "DbkCom.h"
#include "DbkIntf.h"
#include "EvHndlr.h"
#include "IProc.h"
#include "IThread.h"
#include "ITContext.h"
#include "orb/OrbEvent.h"

namespace dbk {

class OrbEvThread;
struct OrbServerThread;
class OrbProc;

// Log-record kind of an ORB request event.
inline constexpr uint32_t kLogOrbEvent = 0x100000;

// An ORB event with its own copies of the texts, so it outlives the
// reporter's call.
class KeptOrbEvent {
public:
    KeptOrbEvent() = default;
    KeptOrbEvent(const KeptOrbEvent& o) { *this = o; }
    KeptOrbEvent& operator=(const KeptOrbEvent& o);
    void set(const OrbEvent& ev);
    const OrbEvent& ev() const { return ev_; }
    bool valid() const { return valid_; }

private:
    OrbEvent ev_;
    std::string texts_[7];  // machine, fields 5 to 10
    bool valid_ = false;
};

class OrbTContext : public ITContext {
public:
    explicit OrbTContext(IThread* t) : ITContext(t) {}
    HRESULT regs(DbkRegs** r) override { *r = nullptr; return 0; }
    HRESULT faultNo(uint32_t* n) override;
    HRESULT currAddr(uint32_t* a) override { *a = 0; return 0; }
    bool get() override { return false; }
    bool set() override { return false; }
    bool isTraceFlag() override { return false; }
    void setTraceFlag(bool) override {}
    void adjustIpForAddrBreak() override {}
    uint32_t eip() override { return 0; }
    DbkRegs* registers() override { return nullptr; }
};

class OrbThread : public IThread {
public:
    OrbThread(OrbProc* proc, uint32_t osTid);
    ~OrbThread() override;
    uint32_t osThreadId() override { return osTid_; }
    ITContext* context() override { return ctx_; }
    HRESULT getCallCount(uint32_t* count) override;
    HRESULT getCallHeader(uint32_t frame, char* buf, uint32_t size) override;
    HRESULT threadOsInfo(void*, DbkRc* rc) override;
    HRESULT run(DbkRc* rc) override;
    HRESULT stop(DbkRc* rc) override;
    HRESULT stmtStep(uint32_t, DbkRc* rc) override;
    HRESULT stmtStepOver(uint32_t, DbkRc* rc) override;
    HRESULT instrStep(DbkRc* rc) override;
    HRESULT instrStepOver(DbkRc* rc) override;
    HRESULT returnFromFunction(DbkRc* rc) override;
    HRESULT evaluate(const char*, char*, uint32_t, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                     uint32_t*, uint32_t*, uint32_t*, DbkRc* rc) override;
    HRESULT modify(const char*, char*, uint32_t, uint32_t*, DbkRc* rc) override;
    HRESULT evalCondition(const char*, const char*, uint32_t, uint32_t*, DbkRc* rc) override;
    HRESULT newInsp(const char*, const CodePos*, uint32_t, IDbkInspect** i) override;
    HRESULT subInsp(IDbkInspect*, uint32_t, uint32_t, IDbkInspect** i) override;
    HRESULT delInsp(IDbkInspect*) override;
    HRESULT getScopes(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT newInspLocals(const CodePos*, uint32_t, IDbkInspect** i) override;

private:
    HRESULT orbStep(int mode, const char* name, DbkRc* rc);
    OrbProc* orbProc_;
    uint32_t osTid_;
    OrbTContext* ctx_;
};

// The process's one ORB event breakpoint: verified from the start; the IDE's
// whenOccurs decides at each event whether the process stops.
class OrbProcEvBkPt : public IDbkOrbEvBkPt, public DbkCom {
public:
    OrbProcEvBkPt(OrbProc* proc, IDbkBkPtClntOps* ops);
    ~OrbProcEvBkPt() override;
    DBK_COM_FORWARD
    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* v) override { *v = verified; return 0; }
    HRESULT isInvalid(uint32_t* v) override { *v = invalid; return 0; }
    HRESULT occurInfo(void* record, DbkRc* rc) override;
    platform::IInterface* findInterface(const Guid& iid) override;
    void DbkRelease() override;
    // Asks the IDE; true: stop.
    bool occurs(IThread* t);

    OrbProc* proc;
    IDbkBkPtClntOps* clntOps;
    uint32_t verified = 1, invalid = 0, state = 0, enabled = 1, options = 0;
};

class OrbRpcHndlr;

// One handler of the chain with which an ORB process is stepped from event
// to event; the current one is the chain's last (its parents before it).
class OrbStepHndlr {
public:
    OrbStepHndlr(OrbRpcHndlr* owner, OrbStepHndlr* parent) : owner(owner), parent(parent) {}
    virtual ~OrbStepHndlr() = default;
    // Takes an event: answers the handler that goes on (this one, a
    // successor, or null).
    virtual OrbStepHndlr* step(const OrbEvent& ev, int arg) = 0;
    virtual void getEvent(int index, OrbEvent* out, bool flag) = 0;

    OrbStepHndlr* advanceStep(const OrbEvent& ev, int arg);
    // Events held by this handler and its parents.
    int eventCount() const { return nEvents + (parent ? parent->eventCount() : 0); }
    // The index-th event of the chain.
    void event(int index, OrbEvent* out, bool flag);

    int nEvents = 0;
    uint8_t complete = 0;
    OrbRpcHndlr* owner;
    OrbStepHndlr* next = nullptr;
    OrbStepHndlr* parent;
};

// Holds the last event it took.
class OrbDefaultStepHndlr : public OrbStepHndlr {
public:
    using OrbStepHndlr::OrbStepHndlr;
    OrbStepHndlr* step(const OrbEvent& ev, int arg) override;
    void getEvent(int index, OrbEvent* out, bool flag) override;

private:
    KeptOrbEvent event_;
};

// Makes the step handler for an event of one kind (owner, event or null,
// parent); one per kind, every one the default.
using OrbStepCreator = OrbStepHndlr* (*)(OrbRpcHndlr* owner, const OrbEvent* ev, OrbStepHndlr* parent);
OrbStepCreator orbStepCreator(uint32_t kind);

// The ORB RPC handler of an ORB process: logs each event, asks the ORB event
// breakpoint, drives the step chain, and continues or holds the process.
class OrbRpcHndlr : public EvHndlr {
public:
    // The handler of an ORB process; a native debuggee's derives from it.
    explicit OrbRpcHndlr(IProc* p);
    ~OrbRpcHndlr() override;
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override { deleteSteps(); }
    // Starts a step on the current event; 1 when a step handler was made.
    int startStep(int arg);
    void deleteSteps();

    OrbStepHndlr* stepHndlr = nullptr;
    int stepArg = 0;
};

class OrbProc : public IProc {
public:
    OrbProc(IDbk* session, DbkProcId_t id, uint32_t osPid, OrbEvThread* evThread);
    ~OrbProc() override;
    uint32_t osPid() override { return osPid_; }

    // Makes the thread standing for the event's request the current one.
    OrbThread* ntfyNewThread(uint32_t osTid);
    void applyContinue(uint32_t cont) override;
    void DbkRelease() override;
    // Lets the held thread go on.
    void letGo();

    HRESULT procOsInfo(uint32_t*, uint32_t*, uint32_t*, DbkRc* rc) override;
    HRESULT stop(DbkRc* rc) override;
    HRESULT run(DbkRc* rc) override;
    HRESULT runToFirstSource(DbkRc* rc) override;
    HRESULT terminate(uint32_t, DbkRc* rc) override;
    HRESULT reStart(const char*, DbkRc* rc) override;
    HRESULT getMem(uint32_t, uint32_t, void*, uint32_t* done, DbkRc* rc) override;
    HRESULT setMem(uint32_t, uint32_t, const void*, uint32_t* done, DbkRc* rc) override;
    HRESULT getMemPAddr(uint32_t, uint32_t, uint32_t, void*, uint32_t* done, DbkRc* rc) override;
    HRESULT setMemPAddr(uint32_t, uint32_t, uint32_t, const void*, uint32_t* done, DbkRc* rc) override;
    HRESULT findLineCodes(uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT findSourceLine(uint32_t, uint32_t, uint32_t, CodePos* p) override;
    HRESULT getSrcLines(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT getNearestSymName(uint32_t, char*, uint32_t, uint32_t* r) override;
    HRESULT getLinkName(uint32_t, char*, uint32_t, uint32_t* r) override;
    HRESULT disasmAt(uint32_t, uint32_t, uint32_t*, uint32_t*, char*, uint32_t, uint32_t, DbkRc* rc) override;
    HRESULT getEvaluatorIds(uint32_t*, uint32_t, uint32_t* c, DbkRc* rc) override;
    HRESULT getEvaluator(uint32_t, IDbkEvaluator** e) override;
    HRESULT newSrcBkPt(IDbkSrcBkPtClntOps*, uint32_t, IDbkSrcBkPt** b) override;
    HRESULT setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt** b) override;
    HRESULT setOrbEvBkPt(IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** b) override;
    HRESULT isEvaluatorBusy(uint32_t* b) override;
    HRESULT addrOfEnclosingProcedure(uint32_t, uint32_t* s) override;

    uint32_t lastEventTid = 0;
    uint32_t evCounter = 0;
    OrbRpcHndlr* orbRpcHndlr = nullptr;
    OrbServerThread* currServerThread = nullptr;
    OrbThread* currOrbThread = nullptr;
    OrbEvThread* evThread;
    OrbProcEvBkPt* orbEvBkPt = nullptr;
    KeptOrbEvent currentEvent;  // the event being handled, or the one it stopped at
    KeptOrbEvent lastEvent;     // the event the process stopped at

private:
    uint32_t osPid_;
};

// Logs an ORB event in the process's event log: the 40-byte record (its
// text fields as the offsets of their copies in the log record), 16 unused
// bytes, then the texts.
void logOrbEvent(IProc* proc, uint32_t osTid, const OrbEvent& ev);

// The IDE thread's handling of the event an ORB event thread delivered.
void orbHandleEvent(IDbk* session, OrbEvThread* evThread);

}  // namespace dbk
