// The ORB event record as the listener library hands it over and the kernel
// keeps it: kind, reporting process and thread, machine, then six fields whose
// meaning (a number or a text) depends on the kind. The record stays inside
// the kernel's process, so the text fields are full-width pointers; the
// field order is the listener's.
#pragma once

#include <cstdint>

namespace dbk {

enum OrbEvKind : uint32_t {
    ORBEV_ClientPrepareRequest = 0, ORBEV_ClientSendRequest = 1, ORBEV_ClientSendRequestFailed = 2,
    ORBEV_ClientSendRequestSucceeded = 3, ORBEV_ClientRecieveREply = 4, ORBEV_ClientReceiveReplyFailed = 5,
    ORBEV_ClientExceptionOccurred = 6, ORBEV_ServerLocate = 7, ORBEV_ServerLocateSucceeded = 8,
    ORBEV_ServerLocateForwarded = 9, ORBEV_ServerLocateFailed = 10, ORBEV_ServerReceiveRequest = 11,
    ORBEV_ServerPrepareReply = 12, ORBEV_ServerSendReply = 13, ORBEV_ServerSendReplyFailed = 14,
    ORBEV_ServerRequestCompleted = 15, ORBEV_ServerExceptionOccurred = 16, ORBEV_ServerShutdown = 17,
    ORBEV_Bind = 18, ORBEV_BindFailed = 19, ORBEV_BindSucceeded = 20, ORBEV_Rebind = 21,
    ORBEV_RebindFailed = 22, ORBEV_RebindSucceeded = 23, ORBEV_BindExceptionOccurred = 24,
};
inline constexpr uint32_t kOrbEvKinds = 25;

// One of fields 5 to 10: a 32-bit number or a text, as the kind says.
union OrbEvField {
    uint32_t num;
    const char* str;
};

struct OrbEvent {
    uint32_t kind = 0;
    uint32_t pid = 0;
    uint32_t tid = 0;
    const char* machine = nullptr;
    OrbEvField f[6] = {};  // record fields 5 to 10

    // Field n of the record, counting the kind as field 1 (n from 5 to 10).
    OrbEvField& field(int n) { return f[n - 5]; }
    const OrbEvField& field(int n) const { return f[n - 5]; }
};

// Which of fields 5 to 10 hold texts for a kind: bit (n - 5) for field n.
// The listener fills the fields by this and the kernel reads them by it, so
// a number is never taken for a text; 0 for a kind out of range.
uint32_t orbEvTextFields(uint32_t kind);

}  // namespace dbk
