// ORB request tracing in a native debuggee that carries an ORB runtime: the
// tracing states of the process (found by scanning its modules), the toggle
// that sets the runtime's load flag, the handler of the runtime's notify
// entry (a breakpoint there), with which request events are logged, stop
// the program at the ORB event breakpoint, and link statement steps across
// processes, and the ORB event breakpoint itself.
//
// The event flow: the runtime reports an event to the kernel's listener,
// whose event the kernel gives to the reporting thread (takeOrbEvent); the
// runtime then calls its notify entry, where the breakpoint hands the event
// the thread carries to the handler.
#pragma once

#include <cstdint>
#include <string>

#include "DbkCom.h"
#include "IBkPt.h"
#include "orb/OrbProc.h"

namespace dbk {

class W32Proc;
class W32Thread;
class AddrBreakHndlr;
class ElfImage;

// One kind of RPC tracing of a process: where its hook is, whether the IDE
// wants it, whether the hook was found, and whether it is on.
struct RpcTraceInfo {
    uint32_t hookAddr = 0;
    uint8_t wanted = 0;
    uint8_t found = 0;
    uint8_t active = 0;
    uint8_t busy = 0;
};

// ORB tracing adds the runtime's notify entry and its object-reference buffer.
struct OrbRpcTraceInfo : RpcTraceInfo {
    uint32_t notifyAddr = 0;
    uint32_t objRefAddr = 0;
};

// Whether tracing is wanted from the start: PELLO_RPCTRACE is set (read once).
bool rpcTraceWantedAtStart();

// Module names of the ORB runtime and its debug interface (as shared
// libraries are named here).
bool isOrbRuntimeModule(const std::string& name);
bool isOrbDebugModule(const std::string& name);

class ToggleOrbTracingHndlr : public EvHndlr {
public:
    ToggleOrbTracingHndlr(W32Proc* proc, bool on);
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent&) override { return ADV_NOT_HANDLED; }
    void cancel() override {}

    uint8_t on;
};

// The ORB RPC handler of a native debuggee (one per process).
class W32OrbRpcHndlr : public OrbRpcHndlr {
public:
    explicit W32OrbRpcHndlr(W32Proc* p);
    ~W32OrbRpcHndlr() override;
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    // Plants the notify breakpoint and writes the listener's reference,
    // as far as the process knows their places; also called when the debug
    // interface loads after the handler exists.
    void setNotifyBkPt();
    static uint32_t addrBreakCallBack(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);

    uint32_t notifyAddr = 0;
    uint32_t corbaObjRefAddr = 0;
    AddrBreakHndlr* notifyBreakpoint = nullptr;

private:
    void addCrossProcItem(W32Thread* t, uint32_t trans);
    bool linkStep(W32Thread* t, uint32_t trans);
    W32Proc* w32_;
};

// The transaction words of an event: the request fields the listener fills.
inline uint32_t orbTransA(const OrbEvent& ev) { return ev.field(7).num; }
inline uint32_t orbTransB(const OrbEvent& ev) { return ev.field(8).num; }

// The ORB event breakpoint of a native debuggee: always plantable; each
// notification asks the IDE whether the thread stops.
class W32OrbEvBkPt : public IDbkOrbEvBkPt, public DbkCom, public IBkPt {
public:
    W32OrbEvBkPt(W32Proc* proc, IDbkBkPtClntOps* ops);
    ~W32OrbEvBkPt() override;
    DBK_COM_FORWARD

    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* v) override;
    HRESULT isInvalid(uint32_t* v) override;
    HRESULT occurInfo(void* record, DbkRc* rc) override;
    IInterface* findInterface(const Guid& iid) override;
    void DbkRelease() override;
    void verify() override;
    void unverify() override;
    // True when the IDE stops the thread at its event.
    bool occurs(IThread* t);

private:
    W32Proc* w32_;
};

}  // namespace dbk
