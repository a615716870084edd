// 64-bit integers and the processor's 80-bit extended values (the layout the
// evaluators read from and write to a debuggee: 64-bit significand with its
// integer bit, then sign and 15-bit exponent, little-endian).
#pragma once

#include <cstdint>

namespace dbk {

struct Extended80 {
    uint8_t bytes[10];
};

// Exact: every 64-bit integer has an extended value.
void int64ToFloat(const int64_t* in, Extended80* out);
// Rounds by the current rounding mode (to nearest unless changed); a value
// outside the range, an infinity or a NaN gives 0x8000000000000000, as the
// processor's integer store does.
void floatToInt64(const Extended80& in, int64_t* out);

}  // namespace dbk
