// What an interceptor of ours sends the listener library for each event of a
// request, over a loopback TCP connection, and the one-byte answer it waits
// for: little-endian words, then two texts with 16-bit lengths.
#pragma once

#include <cstdint>

namespace orbwire {

inline constexpr uint32_t kMagic = 0x454F5754;  // "TWOE"
inline constexpr uint32_t kHello = 1, kEvent = 2;
inline constexpr uint16_t kMaxText = 255;

struct Head {
    uint32_t magic;
    uint32_t type;     // kHello or kEvent
    uint32_t kind;     // the ORB event kind
    uint32_t pid;
    uint32_t tid;
    uint32_t request;  // the request's number in the reporting process
    uint32_t status;   // reply status (0 no exception)
};

}  // namespace orbwire
