/*
 * Converts a decimal literal's text in two steps: a scan that checks the whole shape and finds the
 * decimal exponent of the leading nonzero digit, then std::from_chars for the rounded value. The
 * exponent is consulted only when from_chars reports a value out of range, to tell infinity from
 * zero. Both public functions instantiate one template, so a float is rounded once, straight from
 * the text, and not by way of double.
 */
#include "compiler/frontend/NumberConv.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace compiler {

namespace {

// Checks the literal's shape and answers whether its mantissa has a nonzero
// digit; `exp10` receives the decimal exponent of its leading digit.
bool wellFormed(std::string_view t, bool& nonzero, long& exp10) {
    size_t i = 0;
    bool digits = false;
    long intDigits = 0, leadingFracZeros = 0;
    bool seenNonzero = false;
    nonzero = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        digits = true;
        if (t[i] != '0') seenNonzero = true;
        if (seenNonzero) intDigits++;
        i++;
    }
    if (i < t.size() && t[i] == '.') {
        i++;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            digits = true;
            if (t[i] != '0' && !seenNonzero) {
                seenNonzero = true;
            } else if (!seenNonzero) {
                leadingFracZeros++;
            }
            i++;
        }
    }
    if (!digits) return false;
    long e = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        i++;
        bool negExp = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negExp = t[i++] == '-';
        if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // The cap keeps e at 999999999 or less, which fits a 32-bit long, while the loop still
            // reads the remaining digits.
            if (e < 100000000) e = e * 10 + (t[i] - '0');
            i++;
        }
        if (negExp) e = -e;
    }
    if (i != t.size()) return false;
    nonzero = seenNonzero;
    // 12.5e3 has two integer digits, so 3 + 2 - 1 = 4; 0.005 has two leading zeros in its
    // fraction, so 0 - 2 - 1 = -3.
    exp10 = intDigits > 0 ? e + intDigits - 1 : e - leadingFracZeros - 1;
    return true;
}

template <class F>
NumberConv::Result parse(std::string_view text) {
    NumberConv::Result r;
    bool nonzero;
    long exp10 = 0;
    if (!wellFormed(text, nonzero, exp10)) {
        r.status = NumberConv::Malformed;
        return r;
    }
    if (!nonzero) return r;  // exactly zero, whatever the exponent
    // from_chars does not take a leading '+' in the exponent; it does take the rest.
    std::string copy(text);
    F v{};
    auto res = std::from_chars(copy.data(), copy.data() + copy.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars gives the same error for too large and too small, but both lie far from 1, so
        // the exponent's sign decides.
        if (exp10 > 0) {
            r.value = std::numeric_limits<F>::infinity();
            r.status = NumberConv::Overflow;
        } else {
            r.value = 0;
            r.status = NumberConv::Underflow;
        }
        return r;
    }
    if (res.ec != std::errc() || res.ptr != copy.data() + copy.size()) {
        r.status = NumberConv::Malformed;
        return r;
    }
    r.value = v;
    // Zero literals have already returned, so a zero here comes from rounding.
    if (std::isinf(v)) r.status = NumberConv::Overflow;
    else if (v == 0) r.status = NumberConv::Underflow;
    return r;
}

}  // namespace

NumberConv::Result NumberConv::parseDouble(std::string_view text) { return parse<double>(text); }
NumberConv::Result NumberConv::parseFloat(std::string_view text) { return parse<float>(text); }

}  // namespace compiler
