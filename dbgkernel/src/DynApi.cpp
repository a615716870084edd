/*
 * Wraps the platform's in-process events in Win32-style calls that trace themselves. Each event
 * call opens an EntryTrace first, so the scope closes on whichever return is taken; the calls that
 * take a handle then turn away a null one with error 6 before touching the event. A handle is the
 * event object itself: dynCreateEventA allocates it and dynCloseHandle ends its life.
 */
#include "DynApi.h"

#include <new>

#include <platform/Sync.h>

#include "DbkTrace.h"
#include "platform/HostProcess.h"

namespace dbk {

namespace {
constexpr unsigned long kErrorInvalidHandle = 6;
constexpr unsigned long kErrorNotSupported = 50;
constexpr unsigned long kErrorNotEnoughMemory = 8;

bool simpleCall(const char* name, DbkEventHandle h, void (platform::Event::*op)()) {
    EntryTrace et;
    if (dbkLoggingFlag) et.logCat(cat::OSApi, "%s(%p)", name, static_cast<void*>(h));
    if (!h) {
        DBK_LOGCAT(cat::OSApi, "!!! %s failed: %lx", name, kErrorInvalidHandle);
        return false;
    }
    (h->*op)();
    return true;
}
}  // namespace

DbkEventHandle dynCreateEventA(const void* attributes, bool manualReset, bool initialState,
                               const char* name) {
    EntryTrace et;
    if (dbkLoggingFlag)
        et.logCat(cat::OSApi, "CreateEventA(%p, %s, %s, %s)", attributes,
                  manualReset ? "TRUE" : "FALSE", initialState ? "TRUE" : "FALSE",
                  name ? name : "(null)");
    unsigned long err = 0;
    DbkEventHandle h = nullptr;
    // A name is refused before anything is allocated, so h stays null and the failure path below
    // reports 50. A failed allocation gets there with 8, because nothrow new returns null instead
    // of throwing.
    if (name) err = kErrorNotSupported;
    else if (!(h = new (std::nothrow) platform::Event(manualReset, initialState)))
        err = kErrorNotEnoughMemory;
    if (!h) {
        DBK_LOGCAT(cat::OSApi, "!!! CreateEventA: failed: %lx", err);
        return nullptr;
    }
    DBK_LOGCAT(cat::OSApi, "CreateEventA: %p lastErr %d", static_cast<void*>(h), 0);
    return h;
}

bool dynSetEvent(DbkEventHandle h) { return simpleCall("SetEvent", h, &platform::Event::Set); }
bool dynResetEvent(DbkEventHandle h) { return simpleCall("ResetEvent", h, &platform::Event::Reset); }

bool dynCloseHandle(DbkEventHandle h) {
    EntryTrace et;
    if (dbkLoggingFlag) et.logCat(cat::OSApi, "%s(%p)", "CloseHandle", static_cast<void*>(h));
    if (!h) {
        DBK_LOGCAT(cat::OSApi, "!!! %s failed: %lx", "CloseHandle", kErrorInvalidHandle);
        return false;
    }
    // The event is destroyed at once, without a reference count, so no thread may still be waiting
    // on it or use the handle afterwards.
    delete h;
    return true;
}

uint32_t dynWaitForSingleObject(DbkEventHandle h, uint32_t ms) {
    EntryTrace et;
    if (dbkLoggingFlag) et.logCat(cat::OSApi, "WaitForSingleObject(%p, %ld)", static_cast<void*>(h), long(ms));
    if (!h) {
        DBK_LOGCAT(cat::OSApi, "!!! WaitForSingleObject failed: %lx", kErrorInvalidHandle);
        return DBK_WAIT_FAILED;
    }
    // The caller's 0xFFFFFFFF means no time limit and is translated to the platform's own
    // constant.
    return h->Wait(ms == DBK_INFINITE ? platform::kInfinite : ms) ? DBK_WAIT_OBJECT_0
                                                                   : DBK_WAIT_TIMEOUT;
}

bool dynIsDebuggerPresent() { return platform::DebuggerPresent(); }

}  // namespace dbk
