// What an interceptor of ours sends the listener library for each event of a
// request, over a loopback TCP connection, and the one-byte answer it waits
// for: little-endian words, then three texts with 16-bit lengths (each at
// most kMaxText bytes).
//
// A connection starts with a hello whose first text is the listener's key:
// a random text the listener makes when it starts and the kernel hands only
// to its own debuggees (with the port). A connection whose first message is
// not a hello with that key is closed with nothing delivered, so another
// local user cannot inject ORB events.
#pragma once

#include <cstdint>

namespace orbwire {

inline constexpr uint32_t kMagic = 0x454F5754;  // "TWOE"
inline constexpr uint32_t kHello = 1, kEvent = 2;
inline constexpr uint16_t kMaxText = 255;

// The key's length in hex digits (128 random bits).
inline constexpr unsigned kKeyLength = 32;
// The environment variables that hand an omniORB program the listener.
inline constexpr const char* kPortVariable = "TW_ORB_LISTENER_PORT";
inline constexpr const char* kKeyVariable = "TW_ORB_LISTENER_KEY";

struct Head {
    uint32_t magic;
    uint32_t type;     // kHello or kEvent
    uint32_t kind;     // the ORB event kind
    uint32_t pid;
    uint32_t tid;
    uint32_t request;  // the request's number in the reporting process
    uint32_t status;   // reply status (0 no exception)
};

// The texts after the head, in order:
//   1. an event's operation; a hello's key
//   2. the reporting host
//   3. an event's interface (the target's repository id); empty in a hello

}  // namespace orbwire
