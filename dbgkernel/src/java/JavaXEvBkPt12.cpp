/*
 * Implements a breakpoint on Java exception events, whose occurrence details come from a host
 * object. Verification waits until the host has a Java evaluator, and the option bits are kept
 * here while the host is told that they changed. A non-null process marks the object as live:
 * DbkRelease clears it, and later calls then skip the host and base-class work.
 */
#include "JavaXEvBkPt12.h"

#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

JavaXEvBkPt12::JavaXEvBkPt12(dbk::IProc* proc, JavaXEvHost* host, dbk::IDbkBkPtClntOps* ops)
    : IBkPt(proc), host_(host) {
    // Takes a reference of its own, given back in DbkRelease or, failing that, in the destructor.
    if (ops) ops->AddRef();
    callbacks = ops;
}

JavaXEvBkPt12::~JavaXEvBkPt12() {
    if (callbacks) callbacks->Release();
}

dbk::IInterface* JavaXEvBkPt12::findInterface(const dbk::Guid& iid) {
    if (iid == dbk::IDbkBkPt::IID || iid == dbk::IDbkXEvBkPt::IID) return static_cast<dbk::IDbkXEvBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT JavaXEvBkPt12::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "IXEvBkPt::getFlags");
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaXEvBkPt12::setOpt(uint32_t bits, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "IXEvBkPt::setOpt");
    // Bits only accumulate: options 0x1 followed by bits 0x4 gives 0x5.
    options |= bits;
    if (process && host_) host_->xevOptionsChanged();
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaXEvBkPt12::setEnable(uint32_t enable, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "IXEvBkPt::setEnable");
    if (process) IBkPt::setEnable(enable);
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaXEvBkPt12::isVerified(uint32_t* v) {
    dbk::DbkApiGuard g(session, "IXEvBkPt::isVerified");
    *v = verified;
    return 0;
}

HRESULT JavaXEvBkPt12::isInvalid(uint32_t* v) {
    dbk::DbkApiGuard g(session, "IXEvBkPt::isInvalid");
    *v = invalid;
    return 0;
}

HRESULT JavaXEvBkPt12::occurInfo(dbk::IDbkThread* thread, void* record, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "W32XEvBkPt::occurInfo");
    if (!record) {
        *rc = DbkRc::error(dbk::DBKERR_INVALID);
        return 0;
    }
    *static_cast<uint32_t*>(record) = 0;
    // The record's first word is already zero here, so it is defined even when the host is not
    // asked.
    const bool found = process && host_ && thread && host_->xevOccurrence(thread, record);
    *rc = found ? DbkRc::ok() : DbkRc::error(dbk::DBKERR_INVALID);
    return 0;
}

void JavaXEvBkPt12::verify() {
    // Testing verified first means changed is raised only on the transition, not on repeated
    // calls.
    if (!verified && process && host_ && host_->hasJavaEvaluator()) {
        verified = 1;
        changed = 1;
        flags = 0;
    }
    IBkPt::verify();
}

void JavaXEvBkPt12::unverify() {
    verified = 0;
    invalid = 0;
    flags = 1;
    IBkPt::unverifyIfListed();
}

void JavaXEvBkPt12::print() {
    DBK_LOG("%s bkPt IXEv %x isVer %d isInv %d opt 0x%x", verified ? "VER" : "UNVER", unsigned(uintptr_t(this)),
            int(verified), int(invalid), unsigned(options));
}

void JavaXEvBkPt12::DbkRelease() {
    DBK_LOG(" JavaXEvBkPt12::DbkRelease");
    // A second call stops here, so the closing Release runs once.
    if (!process) return;
    unverify();
    unList();
    if (host_) host_->xevGone(this);
    host_ = nullptr;
    if (callbacks) callbacks->Release();
    // Cleared so that the destructor does not release it again.
    callbacks = nullptr;
    process = nullptr;
    // Must stay last, since it may destroy this object.
    Release();
}

}  // namespace jvmdbk
