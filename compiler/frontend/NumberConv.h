// Decimal floating literals to IEEE 754 values with correct rounding (round
// to nearest, ties to even), as Java's Float.parseFloat / Double.parseDouble.
#pragma once

#include <string_view>

namespace compiler {

class NumberConv {
public:
    enum Status { Ok, Malformed, Overflow, Underflow };
    struct Result {
        double value = 0;
        Status status = Ok;
    };
    // The text: digits with an optional '.', an optional exponent; no suffix.
    // Underflow: the value rounds to zero although some digit is nonzero.
    static Result parseDouble(std::string_view text);
    static Result parseFloat(std::string_view text);
};

}  // namespace compiler
