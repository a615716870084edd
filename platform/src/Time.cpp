/*
 * Gives a clock for measuring intervals, unaffected by changes of the system time, and a sleep in
 * which 0 ms only yields.
 */
#include "platform/Time.h"

#include <ctime>

#include <chrono>
#include <thread>

namespace platform {

uint64_t MonotonicUs() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Fractions are cut off: 2 s and 5999 ns give 2000005.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t MonotonicMs() { return MonotonicUs() / 1000u; }

void SleepMs(uint32_t ms) {
    if (ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
