// The launchers of the ORB's Java tools (wmconfig, idltrans, certask): each
// builds an argument vector of its fixed options, its tool's main class and
// the user's arguments, and lets the ORB's launcher runtime run it.
//
// The runtime is an outside library: the absolute path in TW_QZXRUNTIME, else
// "libqzxruntime.so" beside the program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace launchers {

struct OrbTool {
    const char* name;
    std::vector<const char*> fixedEntries;  // after entry 0
    const char* mainClass;
    std::size_t room;             // entries of the vector, entry 0 and fixed entries included
    bool exitWithLaunchStatus;    // else the launcher ends with 0 after a launch
};

extern const OrbTool kWmconfig;
extern const OrbTool kIdltrans;
extern const OrbTool kCertask;

// The runtime's vector: argv[0], the fixed entries, the main class, argv[1..].
// False with error when it does not fit the tool's room.
bool BuildOrbToolArguments(const OrbTool& tool, int argc, char** argv, std::vector<std::string>& entries,
                           std::string& error);

// The program: the tool's exit code as the table gives it; 1 (with a message on
// stderr) when the runtime or one of its entries is missing, 2 for too many
// arguments. A missing entry is never called.
int RunOrbTool(const OrbTool& tool, int argc, char** argv);

}  // namespace launchers
