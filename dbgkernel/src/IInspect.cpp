/*
 * Keeps an inspector listed with its process from construction to DbkRelease, so that the process
 * can mark its results unavailable when it invalidates inspectors.
 */
#include "IInspect.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"

namespace dbk {

IInspect::IInspect(IThread* thread) : thread(thread), proc(thread->proc) { proc->inspectors.appendRef(this); }

// A sub-inspector is listed separately, so a later invalidation reaches it without going through
// its parent.
IInspect::IInspect(IInspect* parent)
    : thread(parent->thread), proc(parent->proc), unavailable(parent->unavailable), result(parent->result),
      value(parent->value) {
    proc->inspectors.appendRef(this);
}

IInterface* IInspect::findInterface(const Guid& iid) {
    return iid == IDbkInspect::IID ? static_cast<IDbkInspect*>(this) : DbkCom::findInterface(iid);
}

HRESULT IInspect::resultsAvailable(DbkRc* rc) {
    DbkApiGuard g(thread->session, "IInspect::resultsAvailable");
    *rc = unavailable ? DbkRc::error(DBKERR_EVAL) : result;
    return 0;
}

void IInspect::updateResult(uint32_t v, bool keepValue) {
    if (keepValue) value = v;
    result = DbkRc::ok();
}

void IInspect::DbkRelease() {
    // Unlisted before Release, because invalidateInspectors writes through the listed pointers.
    proc->inspectors.removeByPayload(this);
    Release();
}

}  // namespace dbk
