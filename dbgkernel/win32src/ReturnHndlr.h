// Return from function: runs a thread until the current function has
// returned. Without frame information the return address is not known, so
// every value on the top 8 KB of the stack that points into code of a loaded
// module gets a breakpoint bound to the thread, and a hit counts only when
// the stack pointer is then above its value at the start (a deeper
// activation of the same function passes).
#pragma once

#include <cstdint>
#include <vector>

#include "EvHndlr.h"

namespace dbk {

class W32Thread;
class AddrBreakHndlr;

class ReturnFromFunctionHndlr final : public EvHndlr {
public:
    static constexpr uint32_t kMaxRetAddrs = 0x800;
    explicit ReturnFromFunctionHndlr(W32Thread* t);
    IThread* thread() override;
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override;

    // The candidates of the stack from sp (at most max), for tests too.
    std::vector<uint32_t> findRetAddrs(size_t max);

private:
    static uint32_t addrBreakCallBack(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread);
    void cleanup();
    void finish();
    W32Thread* thread_;
    uint32_t startEsp_ = 0;
    std::vector<uint32_t> retAddrs_;
    std::vector<AddrBreakHndlr*> retBreakpoints_;
};

}  // namespace dbk
