// A thread of a native debuggee and its register context. The context reads
// the registers from the debuggee on first use after a stop and writes them
// back only when they were changed; the trace flag (0x100) makes the next
// continue run one instruction.
#pragma once

#include <cstdint>
#include <optional>

#include "IThread.h"
#include "ITContext.h"
#include "Win32Debug.h"
#include "orb/OrbProc.h"
#include "periph/WMHookSet.h"

namespace dbk {

class W32Proc;

class W32Thread;

class W32TContext : public ITContext {
public:
    explicit W32TContext(W32Thread* t);
    HRESULT regs(DbkRegs** r) override;
    HRESULT faultNo(uint32_t* n) override;
    HRESULT currAddr(uint32_t* a) override;
    bool get() override;
    bool set() override;
    bool isTraceFlag() override;
    void setTraceFlag(bool on) override;
    // After an int3, EIP stands one past it.
    void adjustIpForAddrBreak() override;
    uint32_t eip() override;
    DbkRegs* registers() override { return get() ? &regs_ : nullptr; }
    void invalidate() override { haveRegs = false; }
    uint32_t writes() const { return writes_; }

private:
    W32Thread* owner_;
    DbkRegs regs_{};
    DbkRegs read_{};
    uint32_t writes_ = 0;
};

class W32Thread : public IThread {
public:
    // The function-call handler of a call this thread runs for an evaluation.
    EvHndlr* callOwner = nullptr;
    W32Thread(W32Proc* proc, DbkThreadId_t id, uint32_t osTid);
    ~W32Thread() override;
    uint32_t osThreadId() override { return osTid_; }
    // The exception event the thread stopped for last.
    std::optional<w32::DebugEvent> lastException;
    // Running again: registers the IDE changed are written back first, and
    // the window-message hooks held follow the process's traced events.
    void markSuspended(uint32_t setting) override;
    // The ORB event the thread reported last (the runtime's notify entry
    // hands it to the ORB handler).
    KeptOrbEvent orbEvent;
    // The window-message hooks this thread holds.
    ThreadWMHooks wmHooks;
    ITContext* context() override { return ctx_; }

    // Fills the thread record (DbkThreadOsInfo): no handle (threads have
    // none here), the OS thread id, no names, the exception the thread
    // stopped for last (null before any).
    HRESULT threadOsInfo(void* record, DbkRc* rc) override;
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
    // The process's native evaluator, when it has one.
    IEvaluator* evaluator() override;
    HRESULT evalCondition(const char*, const char*, uint32_t, uint32_t*, DbkRc* rc) override;
    HRESULT newInsp(const char*, const CodePos*, uint32_t, IDbkInspect** i) override;
    HRESULT subInsp(IDbkInspect*, uint32_t, uint32_t, IDbkInspect** i) override;
    HRESULT delInsp(IDbkInspect* i) override;
    HRESULT getScopes(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT newInspLocals(const CodePos*, uint32_t, IDbkInspect** i) override;

    W32Proc* w32proc;

private:
    // The evaluator of a modify or condition request, or the refusal.
    class NativeEvaluator* readyEvaluator(const char* what, DbkRc* rc);
    uint32_t osTid_;
    W32TContext* ctx_;
};

}  // namespace dbk
