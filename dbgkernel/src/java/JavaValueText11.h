// Texts of primitive values on the JDK 1.1 path: the display text of a value
// by its signature's first character, and a typed text read strictly into the
// bits of a variable's type (a text out of the type's range is refused, never
// clamped).
#pragma once

#include <cstdint>
#include <string>

namespace jvmdbk {

// B, S, I, J, C, F, D or Z; any other key gives "".
std::string valueText11(char key, uint64_t value, bool hex);
// False when the text is no value of that type (or out of its range).
bool parseValueText11(const std::string& text, char key, uint64_t* value);

}  // namespace jvmdbk
