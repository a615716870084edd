// Packed source positions: line << 10 | column (10 bits). 0 is no position.
#pragma once

#include <cstdint>
#include <string>

namespace compiler {

class Position {
public:
    static constexpr int32_t LINESHIFT = 10;
    static constexpr int32_t COLUMNMASK = 1023;
    static constexpr int32_t NOPOS = 0;

    static int32_t pos(int32_t line, int32_t column) {
        return static_cast<int32_t>((static_cast<uint32_t>(line) << LINESHIFT) +
                                    static_cast<uint32_t>(column & COLUMNMASK));
    }
    // Shifted unsigned, so a line that reaches the sign bit does not come back negative.
    static int32_t line(int32_t pos) { return static_cast<int32_t>(static_cast<uint32_t>(pos) >> LINESHIFT); }
    static int32_t column(int32_t pos) { return pos & COLUMNMASK; }
    // "(line,column)"
    static std::string toString(int32_t pos);
};

}  // namespace compiler
