/*
 * Plants and removes a process's breakpoints while keeping a breakpoint's verified flag in step
 * with the list it sits in. An override does the planting and sets or clears the flag, then calls
 * the base, which reads that flag to move the object. The passes on IProc work through those lists
 * in bulk, collect the changed marks and report them through onVerified. A breakpoint starts
 * unverified, is tried at once if the process is alive, and leaves through DbkRelease, which must
 * first bring it back to the unverified list.
 */
#include "IBkPt.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"

namespace dbk {

namespace {
const char* accessName(uint32_t a) {
    switch (a) {
        case AddrBkPt_READ: return "READ";
        case AddrBkPt_WRITE: return "WRITE";
        case AddrBkPt_EXEC: return "EXEC";
        default: return "UNKNOWN ACCCES";
    }
}
}  // namespace

// ---- the base ---------------------------------------------------------------------

IBkPt::IBkPt(IProc* proc) : process(proc), session(proc ? proc->session : nullptr) {}

// Moves the object only if the override has set verified; after a failed planting it stays in the
// unverified list for a later pass. The result of remove guards against appending an object that
// is already in the other list.
void IBkPt::verify() {
    if (verified && process->unverifiedList.remove(this)) {
        process->verifiedList.append(this);
        DBK_LOG("IBkPt::verify() bkPt 0x%x unverified->verified", unsigned(uintptr_t(this)));
    }
}

void IBkPt::unverify() { unverifyIfListed(); }

void IBkPt::unverifyIfListed() {
    if (!verified && process->verifiedList.remove(this)) process->unverifiedList.append(this);
}

// The virtual unverify takes the breakpoint out whichever unit changed; returning true tells the
// pass that nothing is left to undo afterwards.
bool IBkPt::reVerify(uint32_t linkUnitId, bool added) {
    DBK_LOG("IBkPt::reVerify(%lu, %s)", (unsigned long)linkUnitId, added ? "TRUE" : "FALSE");
    unverify();
    return true;
}

void IBkPt::print() { DBK_LOG("IBkPt print??"); }

void IBkPt::setEnable(uint32_t enable) {
    DBK_LOG("IBkPt::setEnable(%s)", enable ? "TRUE" : "FALSE");
    enable = enable ? 1 : 0;
    // Both sides are 0 or 1 here, so enabling with 2 an already enabled breakpoint changes
    // nothing.
    if (enable == enabled) return;
    enabled = enable;
    if (enable) verify();
    else unverify();
}

// Call unverify first: a breakpoint still in the verified list is not found here and trips the
// assertion.
void IBkPt::unList() {
    DBK_LOG("IBkPt::unList(0x%x)", unsigned(uintptr_t(this)));
    if (!process->unverifiedList.remove(this)) DBK_ASSERT_TEXT("(removed)");
}

// ---- address breakpoints ------------------------------------------------------------

IAddrBkPt::IAddrBkPt(IProc* proc, IDbkBkPtClntOps* ops, uint32_t addr, uint32_t length, uint32_t access)
    : IBkPt(proc), addr(addr), access(access), length(length) {
    // This reference is dropped by DbkRelease or, failing that, by the destructor; DbkRelease
    // nulls the pointer so it is not released twice.
    if (ops) ops->AddRef();
    callbacks = ops;
}

IAddrBkPt::~IAddrBkPt() {
    if (callbacks) callbacks->Release();
}

IInterface* IAddrBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkAddrBkPt::IID) return static_cast<IDbkAddrBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT IAddrBkPt::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    DbkApiGuard g(session, "IAddrBkPt::getFlags");
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IAddrBkPt::setOpt(uint32_t bits, DbkRc* rc) {
    DbkApiGuard g(session, "IAddrBkPt::setOpt");
    options |= bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IAddrBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    DbkApiGuard g(session, "IAddrBkPt::setEnable");
    // After DbkRelease the IDE may still hold the object, with process null; the call then
    // succeeds without effect.
    if (process) IBkPt::setEnable(enable);
    *rc = DbkRc::ok();
    return 0;
}

HRESULT IAddrBkPt::isVerified(uint32_t* v) {
    DbkApiGuard g(session, "IAddrBkPt::isVerified");
    *v = verified;
    return 0;
}

HRESULT IAddrBkPt::isInvalid(uint32_t* v) {
    DbkApiGuard g(session, "IAddrBkPt::isInvalid");
    *v = invalid;
    return 0;
}

HRESULT IAddrBkPt::occurInfo(uint32_t* effAddr, uint32_t* write, uint32_t* valid) {
    *valid = occur.valid;
    *effAddr = occur.valid ? occur.effAddr : 0;
    *write = occur.valid ? occur.write : 0;
    return 0;
}

void IAddrBkPt::verify() {
    // Only while the debuggee lives; the process plants it.
    if (!verified && enabled && process->alive && process->plantAddrBkPt(this)) {
        verified = 1;
        flags = 0;
    }
    IBkPt::verify();
}

// The flag is cleared before the base call, because the base moves the object only when verified
// is 0. Calling this on an unverified breakpoint is harmless.
void IAddrBkPt::unverify() {
    if (verified) {
        process->unplantAddrBkPt(this);
        verified = 0;
        flags = 1;
    }
    IBkPt::unverify();
}

void IAddrBkPt::print() {
    DBK_LOG("%s bkPt IAddr %x isVer %d isInv %d addr 0x%x len %d acc %s", verified ? "VER" : "UNVER",
            unsigned(uintptr_t(this)), int(verified), int(invalid), addr, int(length), accessName(access));
}

// The order matters: unverify needs process and puts the object in the list unList searches.
// Release comes last because it may destroy the object. A second call returns early on the null
// process.
void IAddrBkPt::DbkRelease() {
    DBK_LOG(" IAddrBkPt()::DbkRelease at 0x%x", addr);
    if (!process) return;
    unverify();
    unList();
    if (callbacks) callbacks->Release();
    callbacks = nullptr;
    process = nullptr;
    Release();
}

// self must be the IAddrBkPt pointer itself, passed as an integer, since it is cast back without
// adjustment. The thread stops only if whenOccurs sets stop to exactly 1; without client callbacks
// it runs on.
uint32_t IAddrBkPt::addrBreakCallBack(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread) {
    auto* bp = reinterpret_cast<IAddrBkPt*>(self);
    DBK_LOG("addrBreakCallBack at 0x%x proc %d thread %d", addr, int(proc->dbkProcId_),
            thread ? int(thread->dbkThreadId_) : 0);
    if (!proc->clntOps || !bp->callbacks) return 0;
    uint32_t stop = 0;
    bp->callbacks->whenOccurs(addr, thread, &stop);
    return stop == 1 ? 1 : 0;
}

// ---- the passes of a process --------------------------------------------------------

void IProc::verifyBkPts() {
    EntryTrace et;
    et.log("verifyBkPts");
    prtBkPts();
    bool anyChange = false;
    CircList::Iter it(unverifiedList);
    while (ListLink* l = it.next()) {
        auto* bp = static_cast<IBkPt*>(l);
        if (bp->verified) DBK_ASSERT_TEXT("(!bp->bkPtIsVerified())");
        // Cleared first, so that the mark read below comes from this verify call alone.
        bp->changed = 0;
        if (bp->enabled) bp->verify();
        anyChange |= bp->changed != 0;
    }
    if (anyChange) postBkptNtfyChanges();
    prtBkPts();
}

// Runs in two steps: reVerify may drop breakpoints to the unverified list, then the plain pass
// plants the enabled ones again. Disabled breakpoints are left alone.
void IProc::verifyBkPts(uint32_t linkUnitId, bool added) {
    EntryTrace et;
    et.log("verifyBkPts(%lu, %s)", (unsigned long)linkUnitId, added ? "TRUE" : "FALSE");
    prtBkPts();
    // Copied before the loop because reVerify moves entries out of verifiedList.
    std::vector<IBkPt*> toUnverify, all;
    CircList::Iter it(verifiedList);
    while (ListLink* l = it.next()) all.push_back(static_cast<IBkPt*>(l));
    bool anyChange = false;
    for (IBkPt* bp : all) {
        bp->changed = 0;
        if (!bp->enabled) continue;
        if (!bp->reVerify(linkUnitId, added)) toUnverify.push_back(bp);
        else anyChange |= bp->changed != 0;
    }
    if (anyChange) postBkptNtfyChanges();
    verifyBkPts();
    // Done after the pass above, which would otherwise try to plant these again at once.
    for (IBkPt* bp : toUnverify) bp->unverify();
    postBkptNtfyChanges();
    prtBkPts();
}

void IProc::unVerifyBkPts() {
    EntryTrace et;
    et.log("IProc::unVerifyBkPts()");
    prtBkPts();
    std::vector<IBkPt*> all;
    CircList::Iter it(verifiedList);
    while (ListLink* l = it.next()) all.push_back(static_cast<IBkPt*>(l));
    bool any = false;
    for (IBkPt* bp : all) {
        bp->changed = 0;
        if (bp->verified) {
            bp->unverify();
            // Set here so that the notification below reports the breakpoint, whatever its
            // unverify override did with the mark.
            bp->changed = 1;
            any = true;
        }
    }
    if (any) postBkptNtfyChanges();
}

// Both lists are walked because a changed breakpoint may have ended up in either. The mark is
// cleared even when there is no callback to tell, so one change is reported at most once.
void IProc::postBkptNtfyChanges() {
    for (CircList* list : {&verifiedList, &unverifiedList}) {
        CircList::Iter it(*list);
        while (ListLink* l = it.next()) {
            auto* bp = static_cast<IBkPt*>(l);
            if (bp->changed && clntOps && bp->callbacks) {
                DBK_LOG("postBkptNtfyChanges bkPt 0x%x isVer %d isInv %d", unsigned(uintptr_t(bp)),
                        int(bp->verified), int(bp->invalid));
                bp->callbacks->onVerified(bp->verified, bp->invalid);
            }
            bp->changed = 0;
        }
    }
}

void IProc::prtBkPts() {
    if (!isDbkLoggingOn()) return;
    DBK_LOG("IProc::prtBkPts");
    for (CircList* list : {&verifiedList, &unverifiedList}) {
        CircList::Iter it(*list);
        while (ListLink* l = it.next()) static_cast<IBkPt*>(l)->print();
    }
}

HRESULT IProc::newAddrBkPt(IDbkBkPtClntOps* ops, uint32_t addrOffset, uint32_t addrKind, uint32_t length,
                           uint32_t access, IDbkAddrBkPt** out) {
    DbkApiGuard g(session, "IProc::newAddrBkPt");
    const uint32_t wire[2] = {addrOffset, addrKind};
    DbkAddr a;
    a.set(wire);
    auto* bp = new IAddrBkPt(this, ops, a.linear(), length, access);
    bp->AddRef();  // the IDE's reference, beside the kernel's
    unverifiedList.append(bp);
    // The pass covers the whole unverified list, so other enabled breakpoints still waiting are
    // tried too. If the process is not alive, the new one just waits in the list.
    if (alive) verifyBkPts();
    *out = bp;
    return 0;
}

HRESULT IProc::delBkPt(IInterface* bp) {
    DbkApiGuard g(session, "IProc::delBkPt");
    ReleaseDbkIntf(bp);
    return 0;
}

HRESULT IProc::delAllBkPts() {
    DbkApiGuard g(session, "IProc::delAllBkPts");
    // Verified breakpoints are moved over first, so the loop has a single list to empty.
    unVerifyBkPts();
    while (ListLink* l = unverifiedList.first()) {
        auto* bp = static_cast<IBkPt*>(l);
        // DbkRelease unlists the breakpoint, and the other branch removes it directly; either way
        // first() yields a new entry next time and the loop ends.
        if (auto* r = dynamic_cast<DbkReleasable*>(bp)) r->DbkRelease();
        else unverifiedList.remove(l);
    }
    return 0;
}

}  // namespace dbk
