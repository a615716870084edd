/*
 * Keeps an evaluator's link units, tells the client as they come and go, and answers whether Java
 * debugging is switched off. addLinkUnit and removeLinkUnit keep the list, its count and the
 * lastFound shortcut in step, so changes to the list belong there.
 */
#include "IEvaluator.h"

#include <atomic>
#include <cstdlib>

#include "DbkTrace.h"
#include "IDbk.h"
#include "ILinkUnit.h"
#include "IProc.h"

namespace dbk {

namespace {
std::atomic<int> javaSwitch{-1};  // -1: not read yet
}  // namespace

bool JavaDebuggingSwitchedOff() {
    int v = javaSwitch.load();
    if (v < 0) {
        // The presence of the variable decides, so even an empty value switches Java off. The
        // answer is kept until ForgetJavaDebuggingSwitch makes the next call read it again.
        v = std::getenv("PELLO_NOJAVA") ? 1 : 0;
        javaSwitch.store(v);
    }
    return v == 1;
}

void ForgetJavaDebuggingSwitch() { javaSwitch.store(-1); }

// Both Java evaluators take over when asked; only the switch says no.
bool IEvaluator::takesOverAtStart() {
    askedAtStart = true;
    return !JavaDebuggingSwitchedOff();
}

IInterface* IEvaluator::findInterface(const Guid& iid) {
    return iid == IDbkEvaluator::IID ? static_cast<IDbkEvaluator*>(this) : DbkCom::findInterface(iid);
}

HRESULT IEvaluator::evalTy(uint32_t* k) {
    *k = kind;
    return 0;
}

HRESULT IEvaluator::getLinkUnitIds(uint32_t* ids, uint32_t len, uint32_t* count) {
    DbkApiGuard g(proc_->session, "IEvaluator::getLinkUnitIds");
    uint32_t n = 0;
    CircList::Iter it(linkUnits);
    while (ListLink* l = it.next()) {
        // Ids beyond len are left out, but the count still reports all units.
        if (ids && n < len) ids[n] = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload)->id;
        ++n;
    }
    *count = linkUnitCount;
    return 0;
}

HRESULT IEvaluator::isClassDerived(uint32_t, uint32_t, uint32_t* result) {
    *result = 0;
    return 0;
}

void IEvaluator::addLinkUnit(ILinkUnit* unit) {
    linkUnits.appendRef(unit);
    ++linkUnitCount;
    if (!clntOps) return;
    EntryTrace et;
    et.log(" callback ntfyLinkUnitDelta linkUnitId 0x%x(%d)", unit->id, int(unit->id & ~kLinkUnitIdBit));
    IDbkLinkUnitClntOps* ops = nullptr;
    clntOps->ntfyLinkUnitDelta(unit->id, 1, unit->hasDbgInfo_, &ops);
    if (ops) {
        if (unit->clntOps) unit->clntOps->Release();
        // The reference handed back by the client is kept as it is, without another AddRef.
        unit->clntOps = ops;
    }
}

void IEvaluator::removeLinkUnit(ILinkUnit* unit) {
    if (clntOps) {
        IDbkLinkUnitClntOps* ignored = nullptr;
        clntOps->ntfyLinkUnitDelta(unit->id, 0, unit->hasDbgInfo_, &ignored);
        if (ignored) ignored->Release();
    }
    if (!linkUnits.removeByPayload(unit)) return;
    // The release below may free the unit, so the shortcut must not keep pointing at it.
    if (lastFound == unit) lastFound = nullptr;
    unit->DbkRelease();
    --linkUnitCount;
}

void IEvaluator::freeAllLinkUnits() {
    EntryTrace et;
    et.log("freeAllLinkUnits()");
    while (ListLink* l = linkUnits.first()) removeLinkUnit(static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload));
    linkUnitCount = 0;
}

ILinkUnit* IEvaluator::findLinkUnitByKey(uint32_t key) {
    // Repeated lookups of one key skip the list. A miss clears the shortcut and returns null.
    if (lastFound && lastFound->key == key) return lastFound;
    lastFound = nullptr;
    CircList::Iter it(linkUnits);
    while (ListLink* l = it.next()) {
        auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
        if (u->key == key) {
            lastFound = u;
            break;
        }
    }
    return lastFound;
}

void IEvaluator::DbkRelease() {
    EntryTrace et;
    et.log("IEvaluator::DbkRelease()");
    if (clntOps) clntOps->Release();
    clntOps = nullptr;
    // This may delete the object, so nothing of it is used afterwards.
    Release();
}

}  // namespace dbk
