// The running processes of the system, from /proc (the replacement for the
// process-status and ToolHelp snapshots).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
    pid_t pid;
    // The executable's file name (the name part of its path when readable,
    // else the process's command name).
    std::string name;
};

// Every process visible in /proc, in ascending id order.
std::vector<ProcessEntry> ListProcesses();

}  // namespace platform
