/*
 * Trims blanks, has strtol parse the rest, and writes value only on success.
 */
#include "ide/app/OptionValues.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ide::app {

bool ParseOptionInt(const std::string& text, int32_t& value) {
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    std::string t = text.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    // Where long has 64 bits, 3000000000 leaves errno at 0 and only the range test rejects it.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace ide::app
