/*
 * Keeps a thread's window-message hooks in step with its event mask. checkWMHooks compares the
 * mask bits with what the thread holds, then takes or gives back a share in the WMHookSet. The set
 * keeps one counted hook per kind for its users, and the two kinds never affect each other.
 */
#include "periph/WMHookSet.h"

#include "DbkTrace.h"

namespace dbk {

namespace {

// The system's window hooks: none here, so every install is refused.
uintptr_t installHook(uint32_t& err) {
    err = kErrCallNotImplemented;
    return 0;
}

void removeHook(uintptr_t) {}

}  // namespace

// Goes by the handles, not the user counts, so a hook goes even if a share was never released.
WMHookSet::~WMHookSet() {
    if (sentHook) removeHook(sentHook);
    if (postedHook) removeHook(postedHook);
}

uintptr_t WMHookSet::getWMSentHook() {
    if (!sentHook) {
        uint32_t err = 0;
        sentHook = installHook(err);
        if (!sentHook) {
            DBK_LOG("IDbk::getWMSentHook could not set SENTHOOKPROC err %d", int(err));
            // The trace line above is written at each refusal, this text only at the first.
            if (!sentReported_) DBK_ASSERT_TEXT("(!\"IDbk::getWMSentHook  could not set SENTHOOKPROC\")");
            sentReported_ = true;
            return 0;
        }
    }
    ++sentUsers;
    return sentHook;
}

uintptr_t WMHookSet::getWMPostedHook() {
    if (!postedHook) {
        uint32_t err = 0;
        postedHook = installHook(err);
        if (!postedHook) {
            DBK_LOG("IDbk::getWMPostedHook could not set POSTEDHOOKPROC err %d", int(err));
            if (!postedReported_) DBK_ASSERT_TEXT("(!\"IDbk::getWMPostedHook  could not set POSTEDHOOKPROC\")");
            postedReported_ = true;
            return 0;
        }
    }
    ++postedUsers;
    return postedHook;
}

void WMHookSet::releaseWMSentHook() {
    // Testing the count before lowering it keeps a surplus release from wrapping the unsigned
    // value below 0.
    if (sentUsers && --sentUsers == 0 && sentHook) {
        removeHook(sentHook);
        sentHook = 0;
    }
}

void WMHookSet::releaseWMPostedHook() {
    if (postedUsers && --postedUsers == 0 && postedHook) {
        removeHook(postedHook);
        postedHook = 0;
    }
}

void checkWMHooks(ThreadWMHooks& held, uint32_t mask, WMHookSet& set) {
    if ((mask & 0x400) && !held.sent) {
        DBK_LOG("W32Thread::checkWMHooks() adding WMSentHook");
        held.sent = set.getWMSentHook();  // 0: reported by the set
    } else if (!(mask & 0x400) && held.sent) {
        DBK_LOG("W32Thread::checkWMHooks() deleting WMSentHook");
        set.releaseWMSentHook();
        // Without this reset, the next call with the bit still clear would release a second share.
        held.sent = 0;
    }
    // With mask 0x400, a held posted hook is released here while the sent one stays.
    if ((mask & 0x800) && !held.posted) {
        DBK_LOG("W32Thread::checkWMHooks() adding WMPostedHook");
        held.posted = set.getWMPostedHook();
    } else if (!(mask & 0x800) && held.posted) {
        DBK_LOG("W32Thread::checkWMHooks() deleting WMPostedHook");
        set.releaseWMPostedHook();
        held.posted = 0;
    }
}

}  // namespace dbk
