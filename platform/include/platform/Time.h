// Time: monotonic clocks and sleeping (GetTickCount / Sleep).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock (arbitrary origin, never goes back).
uint64_t MonotonicMs();
// Microseconds of the same clock.
uint64_t MonotonicUs();
// GetTickCount: the low 32 bits of MonotonicMs (wraps after 49.7 days).
inline uint32_t TickCount() { return static_cast<uint32_t>(MonotonicMs()); }
// Sleeps at least ms milliseconds (0 yields the processor).
void SleepMs(uint32_t ms);

}  // namespace platform
