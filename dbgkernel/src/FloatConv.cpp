/*
 * Turns 64-bit integers into ten-byte extended values by building the bits by hand, and back by
 * loading the bytes into a native long double.
 */
#include "FloatConv.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace dbk {

void int64ToFloat(const int64_t* in, Extended80* out) {
    std::memset(out->bytes, 0, sizeof out->bytes);
    const int64_t v = *in;
    if (v == 0) return;
    // Negating as unsigned avoids signed overflow for INT64_MIN.
    uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    const int shift = __builtin_clzll(mag);
    mag <<= shift;
    // For -2 the shift is 62, so the exponent is 16384 and, with the sign bit, 0xC000.
    const uint16_t exp = uint16_t(16383 + 63 - shift) | (v < 0 ? 0x8000 : 0);
    for (int i = 0; i < 8; ++i) out->bytes[i] = uint8_t(mag >> (8 * i));
    out->bytes[8] = uint8_t(exp);
    out->bytes[9] = uint8_t(exp >> 8);
}

void floatToInt64(const Extended80& in, int64_t* out) {
    static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 extended format");
    long double x = 0;
    std::memcpy(&x, in.bytes, sizeof in.bytes);
    // -2^63 itself fits, so only the upper test includes equality.
    if (!std::isfinite(x) || x >= 0x1p63L || x < -0x1p63L) {
        *out = INT64_MIN;
        return;
    }
    *out = static_cast<int64_t>(std::llrintl(x));
}

}  // namespace dbk
