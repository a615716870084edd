// Address breaks: everything that must stop a native debuggee at a code
// address (the first instruction, the return address of a step over, a
// planted breakpoint) shares one handler per address, which owns the int3
// written there and the byte under it and keeps the callbacks of its users.
// A hit asks the callbacks whether to stop. Handlers are grouped by
// 4096-byte page, so that a memory read finds the bytes to hide in the pages
// it touches.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <deque>
#include <vector>

#include "EvHndlr.h"

namespace dbk {

class IProc;
class IThread;

// Answers non-zero to keep the process stopped.
using AddrBreakFn = uint32_t (*)(uint32_t addr, uintptr_t context, IProc* proc, IThread* thread);

// What the handlers need of the debuggee: a byte read as it is in memory,
// and a byte written.
struct AddrBreakMemory {
    virtual ~AddrBreakMemory() = default;
    virtual bool readByte(uint32_t addr, uint8_t& byte) = 0;
    virtual bool writeByte(uint32_t addr, uint8_t byte) = 0;
    // Drops an int3 of ours at addr without writing the memory there.
    virtual void dropByte(uint32_t) {}
};

// An address-break handler is one of its process's event handlers (REDUCE
// events only, not owned: it lives in its page): the default handler hands
// it the int3 hits (AT_BKPT) and the single step over its own instruction
// (INSTR_STEP).
class AddrBreakHndlr : public EvHndlr {
public:
    AddrBreakHndlr(AddrBreakMemory& mem, uint32_t addr, IProc* proc = nullptr, uint32_t eventNumber = 0);

    uint32_t addr() const { return addr_; }
    bool isSet() const { return set_; }
    bool deleted() const { return deleted_; }
    uint8_t savedByte() const { return saved_; }
    size_t callbackCount() const { return callbacks_.size(); }

    // Writes (set) or pulls the int3; a byte that cannot be read is never
    // written. Answers whether the int3 is now as asked.
    bool toggleSet(bool set);
    // The thread executed the int3: every callback whose thread filter
    // allows it is asked once (callbacks added meanwhile are asked too; a
    // callback that removes the handler ends the walk). Answers whether one
    // asked to stop.
    bool hit(IProc* proc, IThread* thread);

    // EvHndlr.
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override {}
    uint32_t start(DbkRc& rc) override;
    void print() override;

    // Runs the thread over the original instruction alone (byte back, trace
    // flag set); the int3 goes back at its INSTR_STEP, and the oldest
    // waiting handler, if any, is handed that step.
    void stepThreadOverBreak(IThread* t, EvHndlr* wake);
    // A callback hands the hit to another handler.
    void setReduceParm(EvHndlr* h, uint32_t val);
    // Handlers waiting for a thread to have stepped over this break, oldest
    // first. The queue has no fixed bound: every waiter is woken in turn.
    void pushStepOverHndlr(EvHndlr* h);
    EvHndlr* popStepOverHndlr();
    bool delStepOverHndlr(EvHndlr* h);
    size_t stepOverWaiters() const { return waiting_.size(); }
    uint32_t creationEvent() const { return creationEvent_; }

private:
    friend class AddrBreaks;
    struct Callback {
        AddrBreakFn fn;
        uintptr_t context;
        IThread* thread;   // only this thread's hits, or any when null
        bool visited;
    };
    AddrBreakMemory& mem_;
    uint32_t addr_;
    std::vector<Callback> callbacks_;   // in the order they were added
    uint8_t saved_ = 0;
    bool set_ = false;
    bool deleted_ = false;
    uint32_t creationEvent_ = 0;
    uint32_t curReduceVal_ = 0;
    EvHndlr* reduceTo_ = nullptr;
    uint32_t reduceVal_ = 0;
    std::deque<EvHndlr* > waiting_;
};

class AddrBreaks {
public:
    // With a process, every handler made is one of its event handlers.
    explicit AddrBreaks(AddrBreakMemory& mem, IProc* proc = nullptr) : mem_(mem), proc_(proc) {}

    // Registers a callback at addr, making the handler (and writing its int3
    // when insert) if the address has none.
    AddrBreakHndlr* add(uint32_t addr, AddrBreakFn fn, uintptr_t context, IThread* thread, bool insert = true);
    // Removes that callback (one that is not registered changes nothing);
    // the last one gone removes the handler, restoring the byte when restore.
    void del(uint32_t addr, AddrBreakFn fn, uintptr_t context, IThread* thread, bool restore = true);
    // The handler at addr; with nBytes, the first in [addr, addr + nBytes).
    AddrBreakHndlr* find(uint32_t addr, uint32_t nBytes = 0) const;
    // Puts the saved bytes of the int3s in [addr, addr + n) back into buf.
    void hide(uint32_t addr, uint8_t* buf, uint32_t n) const;
    // Frees the removed handlers of pages whose handlers are all removed
    // (removed ones stay valid until then, so a hit can finish its walk).
    void sweep();
    // The process went: every handler is dropped, nothing written.
    void clear();
    // The memory of [addr, addr + n) is gone (a module was unmapped): the
    // int3s there count as pulled, and no saved byte is written back.
    void forget(uint32_t addr, uint32_t n);
    bool empty() const;
    // Drops a handler that leaves its list from every step-over queue.
    void dropStepOverWaiter(EvHndlr* h);

private:
    struct Page {
        std::vector<std::unique_ptr<AddrBreakHndlr>> handlers;   // removed ones too, until swept
        std::map<uint32_t, AddrBreakHndlr*> index;              // live ones by address
        uint32_t nAll = 0, nDel = 0;
    };
    static uint32_t pageOf(uint32_t addr) { return addr & ~0xFFFu; }
    AddrBreakMemory& mem_;
    IProc* proc_;
    std::map<uint32_t, Page> pages_;
};

}  // namespace dbk
