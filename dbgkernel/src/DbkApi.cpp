/*
 * Brackets API calls with the session lock and the busy flag, and keeps the outcome of requests
 * that finish later. makePending numbers a request and marks its record as pending.
 * completeRequest stores the finished record as the session's last error, and getLastErrInfo later
 * copies it from there.
 */
#include "DbkApi.h"

#include "DbkTrace.h"

namespace dbk {

DbkRc dbkCheckOptRecord(const DbkOpt* opt, bool sessionSetOpt) {
    if (opt && dbkSizeOk(opt->size, sizeof(DbkOpt))) return DbkRc::ok();
    return DbkRc::error(sessionSetOpt ? DBKERR_INVALID : DBKERR_OPT_RECORD);
}

DbkApiGuard::DbkApiGuard(DbkSessionCore* session, const char* method, bool nested)
    : session_(session), nested_(nested), method_(method), wasBusy_(session->busy) {
    session_->busy = 1;
    if (!nested_) {
        DBK_LOGCAT(cat::DbkApi | cat::EntryTrace, "[API-> %s", method_);
        session_->lock.Enter();
    }
}

DbkApiGuard::~DbkApiGuard() {
    session_->busy = wasBusy_;
    if (!nested_) {
        DBK_LOGCAT(cat::DbkApi | cat::EntryTrace, "<-API] %s", method_);
        session_->lock.Leave();
    }
}

DbkRc makePending(DbkSessionCore& session, DbkErrInfo& completion) {
    // Counting before use makes the first request number 1, as the counter starts at 0.
    const uint32_t n = ++session.requestCounter;
    completion.reqNum = n;
    completion.kind = DbkRc::PENDING;
    completion.errCode = 0;
    completion.infoTy = ERRINFO_NONE;
    return DbkRc::pending(n);
}

void completeRequest(DbkSessionCore& session, DbkErrInfo& completion, bool servesApiRequest) {
    session.lastErr = completion;
    // The copy brought the handler's size field along, so it is set again here, whatever the
    // handler left in it.
    session.lastErr.dbkErrInfoStructSize = sizeof(DbkErrInfo);
    if (!servesApiRequest) return;
    DBK_LOGCAT(cat::ClntOp, "calling apiComplete ty %s errnum %d",
               errInfoTyName(completion.infoTy), int(completion.errCode));
    session.apiComplete(&completion);
}

void getLastErrInfo(DbkSessionCore& session, DbkErrInfo* errInfo, DbkRc* rc) {
    if (!errInfo || errInfo->dbkErrInfoStructSize != sizeof(DbkErrInfo)) {
        DBK_ASSERT_TEXT("( errInfo->dbkErrInfoStructSize == sizeof(DbkErrInfo) )");
        *rc = DbkRc::error(DBKERR_INVALID);
        return;
    }
    const DbkErrInfo& last = session.lastErr;
    // An evaluation result counts even when its kind is not ERROR; a record that is neither is
    // answered with DBKERR_INVALID.
    if ((last.infoTy >= ERRINFO_EVAL_RESULT && last.infoTy <= ERRINFO_FCALL_7) ||
        last.kind == DbkRc::ERROR) {
        errInfo->kind = last.kind;
        errInfo->errCode = last.errCode;
        errInfo->infoTy = last.infoTy;
        errInfo->reqNum = 0;
        for (int i = 0; i < 7; ++i) errInfo->details[i] = last.details[i];
        *rc = DbkRc::ok();
        return;
    }
    errInfo->kind = 0;
    *rc = DbkRc::error(DBKERR_INVALID);
}

}  // namespace dbk
