// Who owns a running process, and its program file: what a debugger may
// offer the user to attach to.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// True when the process runs under the calling user's effective user id
// (root may see every process).
bool ProcessOfUser(pid_t pid);
// Full path of the process's program file; empty when it cannot be read.
std::string ProcessExePath(pid_t pid);

}  // namespace platform
