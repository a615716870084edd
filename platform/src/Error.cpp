#include "platform/Error.h"

#include <cstring>

namespace platform {

std::string ErrnoText(int err) {
    char buf[256];
    // GNU strerror_r answers the text (maybe not in buf).
    const char* text = ::strerror_r(err, buf, sizeof buf);
    return text ? std::string(text) : "error " + std::to_string(err);
}

std::string ErrnoMessage(const std::string& what, int err) { return what + ": " + ErrnoText(err); }

}  // namespace platform
