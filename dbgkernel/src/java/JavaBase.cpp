/*
 * Gives the shared Java context, thread and link unit their fallback answers, so a derived class
 * overrides just what it can really do. Requests that have to report failure go through
 * notAvailable, which puts the error in rc. Queries without an rc mostly go through
 * dbk::guardedAnswer with a null or zero result. The session comes from the thread itself, or
 * through proc for a link unit. Releasing a Java thread is the one step here that changes state:
 * it cuts the tie to the host thread.
 */
#include "JavaBase.h"

#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

namespace {
// Run control, evaluation and inspection of the Java threads come with the
// derived threads; until then they are not available.
HRESULT notAvailable(dbk::IDbk* session, const char* method, DbkRc* rc) {
    // The guard is named so that it lives to the end of the function and covers the write to rc.
    dbk::DbkApiGuard g(session, method);
    *rc = DbkRc::error(dbk::DBKERR_INVALID);
    // The HRESULT is 0 although the request failed, so a caller has to look at rc to see the
    // error; rc must not be null.
    return 0;
}
}  // namespace

// ---- context ------------------------------------------------------------------

HRESULT JavaTContext::regs(dbk::DbkRegs** r) {
    *r = nullptr;
    return 0;
}
HRESULT JavaTContext::faultNo(uint32_t* n) {
    *n = 0;
    return 0;
}
// Zero has bit 31 clear, so isJavaCodeAddress never takes this answer for a Java position.
HRESULT JavaTContext::currAddr(uint32_t* a) {
    *a = 0;
    return 0;
}

// ---- thread -------------------------------------------------------------------

void JavaThread::DbkRelease() {
    DBK_LOG("JavaThread::DbkRelease");
    // This must come before forgetHost, which nulls host_; afterwards the handlers waiting on the
    // host could no longer be found from here, and osThreadId answers 0. A thread whose host is
    // already forgotten skips the step.
    if (host_) proc->completeHandlersOf(host_);
    forgetHost();
    IThread::DbkRelease();
}

HRESULT VmThread::threadOsInfo(void*, DbkRc* rc) { return notAvailable(session, "VmThread::threadOsInfo", rc); }
HRESULT VmThread::run(DbkRc* rc) { return notAvailable(session, "VmThread::run", rc); }
HRESULT VmThread::stop(DbkRc* rc) { return notAvailable(session, "VmThread::stop", rc); }
HRESULT VmThread::stmtStep(uint32_t, DbkRc* rc) { return notAvailable(session, "VmThread::stmtStep", rc); }
HRESULT VmThread::stmtStepOver(uint32_t, DbkRc* rc) { return notAvailable(session, "VmThread::stmtStepOver", rc); }
HRESULT VmThread::instrStep(DbkRc* rc) { return notAvailable(session, "VmThread::instrStep", rc); }
HRESULT VmThread::instrStepOver(DbkRc* rc) { return notAvailable(session, "VmThread::instrStepOver", rc); }
HRESULT VmThread::returnFromFunction(DbkRc* rc) { return notAvailable(session, "VmThread::returnFromFunction", rc); }
// Only rc is written: the text buffer and the result counters keep what the caller had in them, so
// they mean nothing after this error.
HRESULT VmThread::evaluate(const char*, char*, uint32_t, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t*, uint32_t*, uint32_t*, DbkRc* rc) {
    return notAvailable(session, "VmThread::evaluate", rc);
}
HRESULT VmThread::modify(const char*, char*, uint32_t, uint32_t*, DbkRc* rc) {
    return notAvailable(session, "VmThread::modify", rc);
}
HRESULT VmThread::evalCondition(const char*, const char*, uint32_t, uint32_t*, DbkRc* rc) {
    return notAvailable(session, "VmThread::evalCondition", rc);
}
// There is no rc to carry an error, so the null inspector is the whole answer and callers must
// test for it.
HRESULT VmThread::newInsp(const char*, const dbk::CodePos*, uint32_t, dbk::IDbkInspect** i) {
    return dbk::guardedAnswer(session, "VmThread::newInsp", i, nullptr);
}
HRESULT VmThread::subInsp(dbk::IDbkInspect*, uint32_t, uint32_t, dbk::IDbkInspect** i) {
    return dbk::guardedAnswer(session, "VmThread::subInsp", i, nullptr);
}
// newInsp, subInsp and newInspLocals hand out only null in this class, so there is nothing to
// free. A derived class that creates inspectors has to override this as well.
HRESULT VmThread::delInsp(dbk::IDbkInspect*) { return 0; }
HRESULT VmThread::getScopes(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) {
    return dbk::guardedAnswer(session, "VmThread::getScopes", r, 0);
}
HRESULT VmThread::getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) {
    return dbk::guardedAnswer(session, "VmThread::getVariableInfo", r, 0);
}
HRESULT VmThread::newInspLocals(const dbk::CodePos*, uint32_t, dbk::IDbkInspect** i) {
    *i = nullptr;
    // Unlike notAvailable, the failure is in the HRESULT itself, and the pointer is nulled first
    // so that no stale inspector is left with the caller.
    return platform::E_NOTIMPL;
}

// ---- link unit ----------------------------------------------------------------

HRESULT JavaLinkUnit::entryPoint(uint32_t* addr) { return dbk::guardedAnswer(proc->session, "ILinkUnit::entryPoint", addr, 0); }
HRESULT JavaLinkUnit::baseAddress(uint32_t* addr) { return dbk::guardedAnswer(proc->session, "ILinkUnit::baseAddress", addr, 0); }
HRESULT JavaLinkUnit::moduleName(const char** text) {
    return dbk::guardedAnswer(proc->session, "ILinkUnit::moduleName", text, nullptr);
}
// Either output may be null when the caller wants just the other. The path is an empty literal,
// not null as in moduleName, and it stays valid after the call.
HRESULT JavaLinkUnit::pathName(const char** text, uint32_t* modTime) {
    dbk::DbkApiGuard g(proc->session, "ILinkUnit::pathName");
    if (text) *text = "";
    if (modTime) *modTime = 0;
    return 0;
}
HRESULT JavaLinkUnit::getFuncEntryPoints(uint32_t* result) { return dbk::guardedAnswer(proc->session, "ILinkUnit::getFuncEntryPoints", result, 0); }
HRESULT JavaLinkUnit::getFileCnt(uint32_t* count) { return dbk::guardedAnswer(proc->session, "ILinkUnit::getFileCnt", count, 0); }
// The index is ignored: with a file count of 0 no index is valid, and each one gets a null name.
HRESULT JavaLinkUnit::getFileName(uint32_t, const char** text) {
    return dbk::guardedAnswer(proc->session, "ILinkUnit::getFileName", text, nullptr);
}
HRESULT JavaLinkUnit::setFileName(uint32_t, const char*, DbkRc* rc) {
    return notAvailable(proc->session, "ILinkUnit::setFileName", rc);
}
// An empty list is a success, so rc is ok here, whereas setFileName reports an error. Both
// pointers are written unchecked and must not be null.
HRESULT JavaLinkUnit::getCompUnitCnt(uint32_t* count, DbkRc* rc) {
    dbk::DbkApiGuard g(proc->session, "ILinkUnit::getCompUnitCnt");
    *count = 0;
    *rc = DbkRc::ok();
    return 0;
}
HRESULT JavaLinkUnit::getCompUnitNames(uint32_t, uint32_t* result) { return dbk::guardedAnswer(proc->session, "ILinkUnit::getCompUnitNames", result, 0); }
HRESULT JavaLinkUnit::getCompUnitEntryPoints(uint32_t, uint32_t* result) {
    return dbk::guardedAnswer(proc->session, "ILinkUnit::getCompUnitEntryPoints", result, 0);
}

}  // namespace jvmdbk
