// Window-message spying: the session's counted message hooks, held by the
// native threads whose process's TRACED_EVENTS_MASK asks for sent (0x400) or
// posted (0x800) window messages.
//
// This system has no hooks that reach every process's windows, and none is
// made up: installing one fails as a refused install does (traced, the
// thread holds no hook, the next resume asks again). The mask bits stay as
// the IDE set them and the event log records no window messages. The failure
// is reported once per session and kind, not at every resume.
#pragma once

#include <cstdint>

namespace dbk {

class IDbk;

// What the system answers when asked for a service it does not have.
inline constexpr uint32_t kErrCallNotImplemented = 120;

class WMHookSet {
public:
    explicit WMHookSet(IDbk* session) : session(session) {}
    ~WMHookSet();
    WMHookSet(const WMHookSet&) = delete;
    WMHookSet& operator=(const WMHookSet&) = delete;

    // The hook, installed by its first user; 0 when it cannot be installed
    // (and then no user is counted, so none is left to release).
    uintptr_t getWMSentHook();
    uintptr_t getWMPostedHook();
    // One user fewer; the last takes the hook away.
    void releaseWMSentHook();
    void releaseWMPostedHook();

    uintptr_t sentHook = 0;
    uintptr_t postedHook = 0;
    uint32_t sentUsers = 0;
    uint32_t postedUsers = 0;
    IDbk* session;

private:
    bool sentReported_ = false;
    bool postedReported_ = false;
};

// The hooks one native thread holds.
struct ThreadWMHooks {
    uintptr_t sent = 0;
    uintptr_t posted = 0;
};

// Makes the held hooks follow the mask; called when the thread is resumed.
void checkWMHooks(ThreadWMHooks& held, uint32_t tracedEventsMask, WMHookSet& set);

}  // namespace dbk
