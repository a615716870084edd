// OLE RPC stepping and the just-in-time hook. A statement step follows a COM
// call into another debugged process through the OLE library's debug hook,
// and the system's just-in-time debugger entry names the stand-alone
// debugger while such stepping is on.
//
// Neither exists on this system: no debuggee has the OLE library's hook
// export, so a toggle answers error 9 as for a debuggee without it, and no
// thread is ever redirected through the one shared call frame. There is no
// machine-wide just-in-time entry either; the session's hook keeps its count
// and writes nothing anywhere, so nothing is left behind when the kernel
// ends without cleaning up.
#pragma once

#include <cstdint>

#include "EvHndlr.h"

namespace dbk {

class OleRpcJitHook {
public:
    OleRpcJitHook() = default;
    ~OleRpcJitHook();
    OleRpcJitHook(const OleRpcJitHook&) = delete;
    OleRpcJitHook& operator=(const OleRpcJitHook&) = delete;

    // The first reference sets the entry, the last restores it.
    void addRef();
    void release();
    void setRegistryKey();
    void unsetRegistryKey();

    int refCount = 0;
    char prevRegKey[320] = {};
};

class ToggleOleTracingHndlr : public EvHndlr {
public:
    ToggleOleTracingHndlr(IProc* proc, bool on);
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override {}

    uint8_t on;
};

class OleRpcHndlr : public EvHndlr {
public:
    explicit OleRpcHndlr(IProc* proc);
    ~OleRpcHndlr() override;
    uint32_t start(DbkRc& rc) override;
    uint32_t advance(DbgEvent& ev) override;
    void cancel() override {}

private:
    bool holdsJitHook_ = false;
};

}  // namespace dbk
