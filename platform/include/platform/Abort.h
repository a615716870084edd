// The silent abort: an exception that ends the current operation without a
// further message (the user has been told already, or asked for it). Event
// loops and command handlers catch it and carry on quietly.
#pragma once

#include <exception>

namespace platform {

class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace platform
