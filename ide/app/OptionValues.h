// How the options file's numbers read: a decimal integer in 32 bits that
// fills the whole value (blanks around it allowed); anything else is no number.
#pragma once

#include <cstdint>
#include <string>

namespace ide::app {

bool ParseOptionInt(const std::string& text, int32_t& value);

}  // namespace ide::app
