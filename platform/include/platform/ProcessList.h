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
// The direct children of this process, in ascending id order.
std::vector<ProcessEntry> ListChildProcesses();
// Asks a child of this process to end (SIGTERM); false when the id is not a
// child of this process or the signal could not be sent.
bool EndChildProcess(pid_t pid);

}  // namespace platform
