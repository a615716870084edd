// Error texts for system calls.
#pragma once

#include <string>

namespace platform {

// strerror text of an errno value ("No such file or directory").
std::string ErrnoText(int err);
// "<what>: <strerror(err)>", e.g. "cannot open '/x': No such file or directory".
std::string ErrnoMessage(const std::string& what, int err);

}  // namespace platform
