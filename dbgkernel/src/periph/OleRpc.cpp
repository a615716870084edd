#include "periph/OleRpc.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"

namespace dbk {

OleRpcJitHook::~OleRpcJitHook() {
    if (refCount > 0) unsetRegistryKey();
}

void OleRpcJitHook::addRef() {
    if (++refCount == 1) setRegistryKey();
}

void OleRpcJitHook::release() {
    if (refCount > 0 && --refCount == 0) unsetRegistryKey();
}

void OleRpcJitHook::setRegistryKey() {
    DBK_LOG("OleRpcJitHook::setRegistryKey");
    // The machine-wide entry cannot be opened here (there is none), which
    // the entry's own rule answers by doing nothing; prevRegKey stays empty.
}

void OleRpcJitHook::unsetRegistryKey() {
    DBK_LOG("OleRpcJitHook::unsetRegistryKey prevRegKey %s refCount %d", prevRegKey, refCount);
    // Only an entry that was read is written back; none ever is.
}

ToggleOleTracingHndlr::ToggleOleTracingHndlr(IProc* proc, bool on)
    : EvHndlr(EVH_TOGGLE_OLE_TRACING, proc, true), on(on ? 1 : 0) {}

uint32_t ToggleOleTracingHndlr::start(DbkRc& rc) {
    EntryTrace t;
    if (dbkLoggingFlag) t.log("EvHndlrState_t ToggleOleTracingHndlr::start");
    // The process has no address of the OLE library's debug hook: no debuggee
    // of this system loads that library.
    rc = DbkRc::error(DBKERR_INVALID);
    return EVS_COMPLETED;
}

uint32_t ToggleOleTracingHndlr::advance(DbgEvent&) {
    DBK_LOG("ToggleOleTracingHndlr::advance()");
    return state == EVS_COMPLETED ? ADV_HANDLED : ADV_NOT_HANDLED;
}

OleRpcHndlr::OleRpcHndlr(IProc* proc) : EvHndlr(EVH_OLE_RPC, proc, true) {}

OleRpcHndlr::~OleRpcHndlr() {
    if (holdsJitHook_ && proc && proc->session) proc->session->oleJitHook.release();
}

uint32_t OleRpcHndlr::start(DbkRc& rc) {
    if (proc && proc->session) {
        proc->session->oleJitHook.addRef();
        holdsJitHook_ = true;
    }
    rc = DbkRc::ok();
    return EVS_ACTIVE;
}

uint32_t OleRpcHndlr::advance(DbgEvent&) {
    // Notifications of the OLE library never come here.
    return ADV_NOT_HANDLED;
}

}  // namespace dbk
