/*
 * Runs one debug-event thread behind a gate: it is created at once but waits until resume opens
 * it, and shutdown takes the token, wakes the thread and joins it.
 */
#include "DbgEvThread.h"

#include <platform/HostProcess.h>

#include "DbkTrace.h"
#include "IDbk.h"

namespace dbk {

DbgEvThread::DbgEvThread(IDbk* session, const char* name, uint32_t kind, ThreadFn fn)
    : kind(kind), name(name), session(session), fn_(fn) {
    EntryTrace et;
    et.log("DbgEvThread(%s)", name);
    thread_ = std::thread(entry, this);
}

void DbgEvThread::entry(DbgEvThread* self) {
    self->start_.Wait(platform::kInfinite);
    self->osThreadId = platform::CurrentThreadId();
    // A thread released only by shutdown finds the token at 0 and skips its function, yet still
    // sets ended_, which shutdown waits for.
    if (self->token.load()) self->fn_(self);
    self->ended_.Set();
}

void DbgEvThread::resume() {
    started_ = true;
    start_.Set();
}

void DbgEvThread::shutdown() {
    if (joined_) return;
    EntryTrace et;
    et.log("~DbgEvThread(%s)", name.c_str());
    token.exchange(0);
    if (!started_) resume();
    else wake.Set();
    if (!ended_.Wait(500)) {
        endedLate = true;
        DBK_LOG(" ERROR : Event Thread did not exit normally");
    }
    thread_.join();
    joined_ = true;
    pool.freeAll();
}

DbgEvThread::~DbgEvThread() { shutdown(); }

}  // namespace dbk
