/*
 * Two event breakpoints of a native debuggee: one puts each reported fault to the client's
 * whenOccurs callback, the other can be created, enabled and released but never acts on a fault.
 * Both hold one reference on the client callbacks from construction until DbkRelease or the
 * destructor gives it back. verify and unverify set the state that the getters answer, then hand
 * over to IBkPt. DbkRelease cuts the tie to the process, so process is null afterwards and
 * setEnable and faultOccurs test for that.
 */
#include "W32EvBkPt.h"

#include <cstring>
#include <strings.h>

#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IThread.h"
#include "W32Proc.h"

namespace dbk {

W32XEvBkPt::W32XEvBkPt(W32Proc* proc, IDbkBkPtClntOps* ops) : IBkPt(proc), w32_(proc) {
    // The callbacks are called long after this constructor returns, so the object keeps its own
    // reference. Null ops are accepted; faultOccurs then answers false.
    if (ops) ops->AddRef();
    callbacks = ops;
}

W32XEvBkPt::~W32XEvBkPt() {
    // DbkRelease nulls callbacks after its own Release, so the reference is given back once
    // whichever way the object ends.
    if (callbacks) callbacks->Release();
}

IInterface* W32XEvBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkXEvBkPt::IID) return static_cast<IDbkXEvBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT W32XEvBkPt::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    DbkApiGuard g(session, "W32XEvBkPt::getFlags");
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32XEvBkPt::setOpt(uint32_t bits, DbkRc* rc) {
    DbkApiGuard g(session, "W32XEvBkPt::setOpt");
    // Bits are only ever added: with options at 1, setOpt(4) leaves 5.
    options |= bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32XEvBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    DbkApiGuard g(session, "W32XEvBkPt::setEnable");
    // After DbkRelease the request changes nothing, yet still answers ok.
    if (process) {
        IBkPt::setEnable(enable);
        process->postBkptNtfyChanges();
    }
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32XEvBkPt::isVerified(uint32_t* v) {
    DbkApiGuard g(session, "W32XEvBkPt::isVerified");
    *v = verified;
    return 0;
}

HRESULT W32XEvBkPt::isInvalid(uint32_t* v) {
    DbkApiGuard g(session, "W32XEvBkPt::isInvalid");
    *v = invalid;
    return 0;
}

// The record of the event the thread stopped for. A native program here
// reports no C++ exception events (the runtime is not hooked), so a thread
// stopped at a fault answers kind 0 with error 9, as for any other stop.
HRESULT W32XEvBkPt::occurInfo(IDbkThread* thread, void* record, DbkRc* rc) {
    DbkApiGuard g(session, "W32XEvBkPt::occurInfo");
    // A Java program's exception, as its evaluator recorded it.
    if (record && thread && w32_->javaEvaluator &&
        w32_->javaEvaluator->exceptionInfo(static_cast<IThread*>(thread), record)) {
        *rc = DbkRc::ok();
        return 0;
    }
    // Only the first four bytes of the record are cleared; the rest stays as the caller had it.
    if (record) std::memset(record, 0, 4);
    *rc = DbkRc::error(DBKERR_INVALID);
    return 0;
}

void W32XEvBkPt::DbkRelease() {
    DBK_LOG(" W32XEvBkPt::DbkRelease");
    // A second call ends here, so the reference dropped at the end is dropped only once.
    if (!process) return;
    unverify();
    // The breakpoint may stand in either list; the verified list is searched only when the
    // unverified one did not hold it.
    if (!process->unverifiedList.remove(this)) process->verifiedList.remove(this);
    w32_->forgetXEvBkPt(this);
    if (callbacks) callbacks->Release();
    callbacks = nullptr;
    process = nullptr;
    // This may drop the last reference, so no member may be touched after it.
    Release();
}

void W32XEvBkPt::verify() {
    // State changes only on the step from unverified to verified; a disabled breakpoint or a dead
    // process leaves it alone. IBkPt::verify runs in every case.
    if (!verified && enabled && process->alive) {
        verified = 1;
        invalid = 0;
        changed = 1;
        flags = 0;
    }
    IBkPt::verify();
}

void W32XEvBkPt::unverify() {
    verified = 0;
    invalid = 0;
    flags = 1;
    IBkPt::unverifyIfListed();
}

void W32XEvBkPt::print() {
    DBK_LOG("%s bkPt XEv %x isVer %d isInv %d", verified ? "VER" : "UNVER", unsigned(uintptr_t(this)),
            int(verified), int(invalid));
}

bool W32XEvBkPt::faultOccurs(uint32_t addr, IThread* t) {
    if (!verified || !enabled || !process || !process->clntOps || !callbacks) return false;
    // A callback that leaves stop untouched therefore stops the thread. Exactly 1 counts as a
    // stop; 0 or 2 does not.
    uint32_t stop = 1;
    callbacks->whenOccurs(addr, t, &stop);
    DBK_LOG("W32XEvBkPt::faultOccurs at 0x%x thread 0x%x -> %d", addr, t ? t->osThreadId() : 0u, int(stop));
    return stop == 1;
}

// ---- the memory checker's breakpoint ------------------------------------------------

W32SREvBkPt::W32SREvBkPt(W32Proc* proc, IDbkBkPtClntOps* ops) : IBkPt(proc), w32_(proc) {
    if (ops) ops->AddRef();
    callbacks = ops;
}

W32SREvBkPt::~W32SREvBkPt() {
    if (callbacks) callbacks->Release();
}

IInterface* W32SREvBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkSREvBkPt::IID) return static_cast<IDbkSREvBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT W32SREvBkPt::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32SREvBkPt::setOpt(uint32_t bits, DbkRc* rc) {
    options |= bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32SREvBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    // Unlike the exception breakpoint, no change notice is posted here.
    if (process) IBkPt::setEnable(enable);
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32SREvBkPt::isVerified(uint32_t* v) {
    *v = verified;
    return 0;
}

HRESULT W32SREvBkPt::isInvalid(uint32_t* v) {
    *v = invalid;
    return 0;
}

void W32SREvBkPt::DbkRelease() {
    DBK_LOG(" W32SREvBkPt::DbkRelease");
    if (!process) return;
    unverify();
    if (!process->unverifiedList.remove(this)) process->verifiedList.remove(this);
    w32_->forgetSREvBkPt(this);
    if (callbacks) callbacks->Release();
    callbacks = nullptr;
    process = nullptr;
    Release();
}

void W32SREvBkPt::verify() {
    // The result feeds only the trace line: verified is not set here whether the library is loaded
    // or not.
    bool found = false;
    for (auto& [m, eval] : w32_->moduleMap())
        found |= strcasecmp(m->moduleName.c_str(), "SR32.DLL") == 0;
    // Without the library the breakpoint waits; with it there is still no
    // checker to talk to on this platform, so nothing is planted.
    DBK_LOG("ISREvBkPt::verify library %s", found ? "found, not supported" : "not loaded");
    IBkPt::verify();
}

void W32SREvBkPt::unverify() {
    DBK_LOG("ISREvBkPt(0x%x)::unVerify() isVerified %d", unsigned(uintptr_t(this)), int(verified));
    verified = 0;
    IBkPt::unverifyIfListed();
}

}  // namespace dbk
