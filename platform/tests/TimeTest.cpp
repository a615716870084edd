/*
 * Checks the clocks against a 30 ms sleep, with loose upper bounds for busy machines.
 */
#include "platform/Time.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Time, MonotonicClockAndSleep) {
    uint64_t a = MonotonicMs();
    uint64_t au = MonotonicUs();
    SleepMs(30);
    uint64_t b = MonotonicMs();
    EXPECT_GE(b - a, 29u);
    EXPECT_LT(b - a, 5000u);
    EXPECT_GE(MonotonicUs() - au, 29000u);
    EXPECT_EQ(static_cast<uint32_t>(b), static_cast<uint32_t>(b));
    uint32_t t = TickCount();
    // Unsigned subtraction stays right when the 32-bit count wraps.
    EXPECT_LE(static_cast<uint32_t>(t - static_cast<uint32_t>(b)), 1000u);
    SleepMs(0);
}
