/*
 * Binds a file and line to code addresses in the native modules and keeps an address break on each
 * of them. Both verify, which walks every unit of the module map, and reVerify, which takes one
 * unit, go through bindToSymTab; it collects the addresses from the evaluator library and then has
 * addLoc plant them. A hit comes back through addrBreakCallBack, which puts the question to the
 * IDE. Along the way verified, invalid and changed record the outcome, and DbkRelease takes the
 * breaks out before the object lets go of its process.
 */
#include "W32SrcBkPt.h"

#include "AddrBreak.h"
#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "ILinkUnit.h"
#include "NativeEvaluator.h"
#include "W32Proc.h"
#include "IThread.h"

namespace dbk {

namespace {
// What the line-code enumeration of the binding under way fills in: one
// binding at a time, on the IDE's thread, called back synchronously.
struct SrcBkPtBindCtx {
    // Null while no binding is under way; lineCodeCallBack then answers 0 and records nothing.
    W32SrcBkPt* bkpt = nullptr;
    uint32_t fileIndex = 0;
    uint32_t line = 0;
    uint32_t symTabIndex = 0;
    std::vector<uint32_t> addrs;
} gBind;
}  // namespace

W32SrcBkPt::W32SrcBkPt(W32Proc* proc, IDbkSrcBkPtClntOps* ops) : IBkPt(proc), w32_(proc), srcOps_(ops) {
    DBK_LOG("W32SrcBkPt::W32SrcBkPt");
    if (ops) ops->AddRef();
    // The same object as srcOps_, but only this pointer stands for the reference taken above.
    callbacks = ops;
}

W32SrcBkPt::~W32SrcBkPt() {
    // DbkRelease nulls callbacks after releasing it, so the reference is given back once on either
    // path.
    if (callbacks) callbacks->Release();
}

IInterface* W32SrcBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkSrcBkPt::IID) return static_cast<IDbkSrcBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT W32SrcBkPt::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    DbkApiGuard g(session, "ISrcBkPt::getFlags");
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32SrcBkPt::setOpt(uint32_t bits, DbkRc* rc) {
    DbkApiGuard g(session, "ISrcBkPt::setOpt");
    // Bits are only added here; a call with 0 changes nothing.
    options |= bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32SrcBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    DbkApiGuard g(session, "ISrcBkPt::setEnable");
    if (process) {
        // Cleared first, so a mark found after the base call stems from this change.
        changed = 0;
        IBkPt::setEnable(enable);
        process->postBkptNtfyChanges();
    }
    *rc = DbkRc::ok();
    return 0;
}

HRESULT W32SrcBkPt::isVerified(uint32_t* v) {
    DbkApiGuard g(session, "ISrcBkPt::isVerified");
    *v = verified;
    return 0;
}

HRESULT W32SrcBkPt::isInvalid(uint32_t* v) {
    DbkApiGuard g(session, "ISrcBkPt::isInvalid");
    *v = invalid;
    return 0;
}

HRESULT W32SrcBkPt::nLocations(uint32_t* count) {
    DbkApiGuard g(session, "ISrcBkPt::nLocations");
    *count = uint32_t(locs_.size());
    return 0;
}

HRESULT W32SrcBkPt::getLocs(uint32_t* addrs, int32_t capacity, int32_t* count) {
    DbkApiGuard g(session, "W32SrcBkPt::getLocs");
    if (!addrs) {
        *count = 0;
        return 0;
    }
    int32_t n = 0;
    // Counts every location even when the array is full: with 5 locations and a capacity of 3,
    // three addresses are written and the count is 5.
    for (SrcBkPtLoc* l : locs_) {
        if (n < capacity) addrs[n] = l->addr;
        ++n;
    }
    *count = n;
    return 0;
}

void W32SrcBkPt::DbkRelease() {
    DBK_LOG(" W32SrcBkPt::DbkRelease");
    // A null process marks a breakpoint already released, so a second call does nothing.
    if (!process) return;
    unverify();
    if (!process->unverifiedList.remove(this)) process->verifiedList.remove(this);
    if (callbacks) callbacks->Release();
    callbacks = nullptr;
    srcOps_ = nullptr;
    process = nullptr;
    // Comes last because it may destroy the object.
    Release();
}

void W32SrcBkPt::print() {
    DBK_LOG("%s bkPt ISrc %x isVer %d isInv %d nLocs %d", verified ? "VER" : "UNVER", unsigned(uintptr_t(this)),
            int(verified), int(invalid), int(locs_.size()));
}

void W32SrcBkPt::verify() {
    DBK_LOG("W32SrcBkPt::verify");
    if (!process->clntOps) return;
    if (!callbacks) {
        invalid = 1;
        changed = 1;
        DBK_LOG("ISrcBkPt::verify() unverifiable bkpt: no callbacks!");
        return;
    }
    // A disabled breakpoint, or one whose process is not alive, binds nothing here but still goes
    // through the base's verify.
    if (enabled && process->alive)
        for (auto& [module, eval] : w32_->moduleMap()) {
            CircList::Iter it(module->units);
            while (ListLink* l = it.next()) {
                auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
                if (u->hasDbgInfo_ && dynamic_cast<NativeEvaluator*>(u->eval)) bindToSymTab(u);
            }
        }
    IBkPt::verify();
}

void W32SrcBkPt::bindToSymTab(ILinkUnit* unit) {
    if (!callbacks) {
        DBK_ASSERT_TEXT("callBacks != NULL");
        return;
    }
    DBK_LOG("W32SrcBkPt::bindToSymTab(%lu)", (unsigned long)unit->id);
    if (!process->clntOps) return;
    const char* fn = nullptr;
    srcOps_->getFn(&fn);
    const char* module = unit->module && !unit->module->moduleName.empty() ? unit->module->moduleName.c_str()
                                                                             : "!unknown!";
    auto* ne = dynamic_cast<NativeEvaluator*>(unit->eval);
    if (fn && ne && ne->library()) {
        uint32_t line = 0;
        srcOps_->getLn(&line);
        uint32_t index = 0;
        unit->getFileIndex(fn, &index);
        // Index 0 means the unit does not know the file.
        if (index > 0) {
            DBK_LOG("W32SrcBkPt::bindToSymTab(%s) file %s found: looking for line %d", module, fn, int(line));
            // The enumeration's callback receives nothing but an address, so the breakpoint and
            // the line travel in gBind.
            gBind = SrcBkPtBindCtx{this, index, line, unit->key, {}};
            ne->library()->findLineCodes(CodePos{index, line, unit->key}, lineCodeCallBack);
            // Planted after the enumeration: planting reads and writes the
            // debuggee, which the enumeration does not expect under it.
            const SrcBkPtBindCtx ctx = std::move(gBind);
            gBind = SrcBkPtBindCtx{};
            for (uint32_t a : ctx.addrs) addLoc(ctx.fileIndex, ctx.line, ctx.symTabIndex, a);
        }
    }
    // Invalid is a provisional verdict after each unit. If unit A lacks the line and unit B has
    // it, A sets invalid to 1 and B's first addLoc turns that into verified 1, invalid 0.
    if (!verified && !invalid) {
        invalid = 1;
        changed = 1;
    }
}

int W32SrcBkPt::lineCodeCallBack(uint32_t addr) {
    W32SrcBkPt* bp = gBind.bkpt;
    if (!bp) return 0;
    bool dup = false;
    // An address break is identified by address, callback and this object, so two locations at one
    // address could not be told apart on removal. Checking locs_ as well covers a unit that is
    // bound twice.
    for (SrcBkPtLoc* l : bp->locs_) dup |= l->addr == addr;
    for (uint32_t a : gBind.addrs) dup |= a == addr;
    if (dup) DBK_LOG("ISrcBkPt ignoring duplicate location at 0x%x", addr);
    else gBind.addrs.push_back(addr);
    return 1;   // the enumeration goes on
}

void W32SrcBkPt::addLoc(uint32_t fileIndex, uint32_t line, uint32_t symTab, uint32_t addr) {
    SrcBkPtLoc* loc = w32_->allocSrcBkPtLoc();
    *loc = SrcBkPtLoc{fileIndex, line, symTab, addr, nullptr, this};
    AddrBreakHndlr* h = w32_->breaks().add(addr, addrBreakCallBack, uintptr_t(this), nullptr);
    if (!h || !h->isSet()) {
        // The int3 could not be written: no location, nothing to verify.
        DBK_LOG("W32SrcBkPt::addLoc could not plant at 0x%x", addr);
        // Removed with the same arguments it was added with; the null owner then frees the record
        // for reuse.
        w32_->breaks().del(addr, addrBreakCallBack, uintptr_t(this), nullptr);
        loc->owner = nullptr;
        return;
    }
    loc->handler = h;
    locs_.push_back(loc);
    // Only the first planted location changes the state; further ones just extend locs_.
    if (!verified) {
        verified = 1;
        invalid = 0;
        changed = 1;
        flags = 0;
    }
}

// Leaves the record in locs_, because both callers are iterating over that vector and erase it
// themselves.
void W32SrcBkPt::dropLoc(SrcBkPtLoc* loc) {
    w32_->breaks().del(loc->addr, addrBreakCallBack, uintptr_t(this), nullptr);
    loc->handler = nullptr;
    loc->owner = nullptr;
}

void W32SrcBkPt::unverify() {
    DBK_LOG("W32SrcBkPt::unVerify()");
    for (SrcBkPtLoc* l : locs_) dropLoc(l);
    locs_.clear();
    // With verified and invalid both 0, the next binding starts undecided.
    verified = 0;
    invalid = 0;
    flags = 1;
    IBkPt::unverifyIfListed();
}

bool W32SrcBkPt::reVerify(uint32_t linkUnitId, bool added) {
    DBK_LOG("W32SrcBkPt::reVerify");
    // The unit is looked up by id, so when a module goes this must run while its unit can still be
    // found.
    ILinkUnit* unit = w32_->linkUnitById(linkUnitId);
    if (!unit) {
        DBK_ASSERT_TEXT("tp != NULL");
        return true;
    }
    if (!callbacks) {
        DBK_ASSERT_TEXT("callBacks != NULL");
        return true;
    }
    if (!process->clntOps) return true;
    // Comparing sizes is enough because one call either adds or removes, never both. If a going
    // unit owned 2 of 3 locations, 1 is left, changed is set and the answer is true.
    const size_t before = locs_.size();
    if (added) {
        if (unit->hasDbgInfo_ && dynamic_cast<NativeEvaluator*>(unit->eval)) bindToSymTab(unit);
    } else {
        std::erase_if(locs_, [&](SrcBkPtLoc* l) {
            if (l->symTabIndex != unit->key) return false;
            dropLoc(l);
            return true;
        });
    }
    if (locs_.size() != before) changed = 1;
    return !locs_.empty();
}

uint32_t W32SrcBkPt::addrBreakCallBack(uint32_t addr, uintptr_t self, IProc* proc, IThread* thread) {
    auto* bp = reinterpret_cast<W32SrcBkPt*>(self);
    uint32_t stop = 0;
    if (proc->clntOps && bp->callbacks) bp->callbacks->whenOccurs(addr, thread, &stop);
    DBK_LOG("ISrcBkPt::addrBreakCallBack at 0x%x  thread 0x%x : whenOccurs->%d", addr,
            thread ? thread->osThreadId() : 0u, int(stop));
    // Only an answer of exactly 1 stops the thread; without client or callbacks, stop stays 0 and
    // the thread goes on.
    return stop == 1 ? 1 : 0;
}

}  // namespace dbk
