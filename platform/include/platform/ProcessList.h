// The running processes of the system, from /proc (the replacement for the
// process-status and ToolHelp snapshots).
#pragma once

#include <sys/types.h>

#include <cstdint>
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

// One line of /proc/PID/maps: [start, end) mapped at `offset` of `path`
// (empty for an anonymous mapping, "[stack]" and the like for the kernel's).
struct MappedRegion {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    std::string path;
};

// The regions of a process's address space in address order; false when they
// cannot be read (another user's process, one that has gone).
bool ReadProcessMaps(pid_t pid, std::vector<MappedRegion>& out);
// The process's executable file (the target of /proc/PID/exe); empty when
// it cannot be read.
std::string ProcessExecutable(pid_t pid);

}  // namespace platform
