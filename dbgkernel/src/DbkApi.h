// The calling convention of the kernel's API methods: the session state the
// convention uses, the API scope guard, pending requests and their completion
// records, and getLastErrInfo.
#pragma once

#include <cstdint>

#include <platform/Sync.h>

#include "DbkRecords.h"

namespace dbk {

// What the API convention needs of a session. The session derives from it.
class DbkSessionCore {
public:
    DbkSessionCore() = default;
    DbkSessionCore(const DbkSessionCore&) = delete;
    DbkSessionCore& operator=(const DbkSessionCore&) = delete;
    virtual ~DbkSessionCore() = default;

    // apiComplete of the IDE's session callbacks; false when the IDE gave none.
    virtual bool apiComplete(DbkErrInfo* completion) { return false; }

    platform::CriticalSection lock;   // the session lock
    uint8_t busy = 0;                 // set while an API method runs
    uint32_t requestCounter = 0;      // last request number handed out
    DbkErrInfo lastErr;               // the session's last-error record
};

// Scope guard of every guarded API method: busy flag, "[API-> name" /
// "<-API] name" trace lines and the session lock. A nested guard (a Java
// evaluator calling back into guarded code on the same thread) neither logs
// nor locks. Leaving a guard restores the busy flag it found, so an inner
// guard does not clear the flag of a call still under way.
class DbkApiGuard {
public:
    DbkApiGuard(DbkSessionCore* session, const char* method, bool nested = false);
    ~DbkApiGuard();
    DbkApiGuard(const DbkApiGuard&) = delete;
    DbkApiGuard& operator=(const DbkApiGuard&) = delete;

private:
    DbkSessionCore* session_;
    bool nested_;
    const char* method_;
    uint8_t wasBusy_;
};

// A guarded method that only answers one value: under the guard, the value
// goes to the out-parameter (when given); the method's result is 0.
template <class T, class V>
int32_t guardedAnswer(DbkSessionCore* session, const char* method, T* out, V value) {
    DbkApiGuard g(session, method);
    if (out) *out = T(value);
    return 0;
}

// Starts a request that completes later: the next request number goes into
// the completion record (kind pending, code 0, type NONE) and the result word.
DbkRc makePending(DbkSessionCore& session, DbkErrInfo& completion);

// A handler finished: its completion record becomes the session's last-error
// record, and the IDE is told through apiComplete when the handler served an
// API request.
void completeRequest(DbkSessionCore& session, DbkErrInfo& completion, bool servesApiRequest);

// Copies the last-error record when it holds an evaluation result (types 2-7)
// or an error; else the caller's kind becomes 0 and the result is error 9.
// A caller's record whose size word is not 48 is an internal error.
void getLastErrInfo(DbkSessionCore& session, DbkErrInfo* errInfo, DbkRc* rc);

}  // namespace dbk
