// Run control of a native debuggee, as event handlers of its process: the
// default handler (every debug event no other handler took), the run handler
// (lets the threads run, first stepping a thread that stands on an int3 over
// it alone, and tells its waiters when what they wait for happened), and the
// commands run, instruction step into and over, stop, terminate and restart.
#pragma once

#include <cstdint>
#include <vector>

#include "EvHndlr.h"

namespace dbk {

class W32Proc;
class W32Thread;
class AddrBreakHndlr;

class DefW32Hndlr : public EvHndlr {
public:
    explicit DefW32Hndlr(W32Proc* p);
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;
    uint32_t start(DbkRc& rc) override;
};

// What a waiter of the run handler waits for.
enum RunWaitKind : uint32_t { RW_ALL_RUN = 0, RW_ANY_AT_SOURCE = 1, RW_ONE_AT_SOURCE = 2, RW_ANY_STOPPED = 3 };

class RunHndlr : public EvHndlr {
public:
    explicit RunHndlr(W32Proc* p);
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;
    uint32_t start(DbkRc& rc) override;
    void print() override;

    // Pending when the waiter was registered, success when what it waits
    // for happened at once.
    DbkRc addWaitingHndlr(uint32_t kind, EvHndlr* h, IThread* ifThread);
    void delWaitingHndlr(EvHndlr* h);
    // 1 when every stopped thread was let run; 0 when a thread first steps
    // over the int3 under it alone (the run goes on at its INSTR_STEP).
    uint32_t runThreads();
    uint32_t stopThreads();
    size_t waiters() const { return waiters_.size(); }
    IThread* threadToStep() const { return threadToStep_; }
    // Set by the exception handling with a break-in (PROTECT_FAULT).
    uint32_t faultAddr = 0;
    size_t sourceTraps() const { return traps_.size(); }

private:
    // The emulator cannot protect code pages from outside, so reaching
    // source is seen through address breaks at the entries of the functions
    // that have source, planted while someone waits for source.
    void armSourceTraps();
    void disarmSourceTrapsIfIdle();
    static uint32_t sourceTrapCallback(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);
    std::vector<uint32_t> traps_;
    struct Waiter {
        EvHndlr* hndlr;
        uint32_t kind;
        IThread* thread;
    };
    W32Proc* w32_;
    IThread* threadToStep_ = nullptr;
    std::vector<Waiter> waiters_;
    uint32_t protectPending_ = 0;
    uint32_t stopProtectOn_ = 0;
};

class RunCmdHndlr : public EvHndlr {
public:
    RunCmdHndlr(W32Proc* p, bool toSource);
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;
    uint32_t start(DbkRc& rc) override;

private:
    W32Proc* w32_;
    uint32_t toSource_;
};

class InstrStepIntoHndlr : public EvHndlr {
public:
    explicit InstrStepIntoHndlr(W32Thread* t);
    IThread* thread() override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override {}
    uint32_t start(DbkRc& rc) override;

private:
    W32Thread* thread_;
};

class InstrStepOverHndlr : public EvHndlr {
public:
    explicit InstrStepOverHndlr(W32Thread* t);
    IThread* thread() override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;
    uint32_t start(DbkRc& rc) override;

private:
    static uint32_t stepOverCallback(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);
    // Where the instruction at addr is run to (a call's return address, the
    // instruction after a repeated string instruction), or 0.
    uint32_t runToAddr(uint32_t addr);
    bool plant();
    void unplant();
    void finish();
    W32Thread* thread_;
    uint32_t stepOverAddr_ = 0;
    uint32_t startEsp_ = 0;
    AddrBreakHndlr* startBreakpoint_ = nullptr;
    AddrBreakHndlr* stepOverBreakpoint_ = nullptr;
};

class StopHndlr : public EvHndlr {
public:
    explicit StopHndlr(W32Proc* p);
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;
    uint32_t start(DbkRc& rc) override;

private:
    W32Proc* w32_;
    bool waitRegistered_ = false;
};

class TerminateHndlr : public EvHndlr {
public:
    TerminateHndlr(W32Proc* p, bool restart);
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override {}
    uint32_t start(DbkRc& rc) override;

private:
    W32Proc* w32_;
    uint32_t restart_;
};

}  // namespace dbk
