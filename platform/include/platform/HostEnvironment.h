// The few facts about the user's session and the machine that the IDE shell
// reads at start-up: the user's configuration directory, the physical memory,
// the standard streams, symbolic links, file copies that never overwrite.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// "$XDG_CONFIG_HOME/tarnwick" when that variable is absolute, else
// "$HOME/.config/tarnwick"; created (mode 0700, with its parents) when missing.
bool UserConfigDirectory(std::string& dir, std::string& error);

// Total physical memory in bytes (0 when unknown).
uint64_t PhysicalMemoryBytes();

// The path with every symbolic link resolved; empty when it does not exist.
std::string RealPath(const std::string& path);
// The first executable `name` along $PATH (absolute entries only), or empty.
std::string FindProgramOnPath(const std::string& name);

// Standard streams: 1 output, 2 error.
bool StandardStreamOpen(int stream);
// Opens `path` for writing (created anew, not inherited by children) and makes
// it the standard stream; "/dev/null" for none. False with error.
bool RedirectStandardStream(int stream, const std::string& path, std::string& error);
void CloseStandardStream(int stream);

// Copies `from` to `to`; fails (false, error) when `to` exists: nothing is
// overwritten. The copy is written to a new file that is renamed into place.
bool CopyFileNoReplace(const std::string& from, const std::string& to, std::string& error);

// The file exists (any kind).
bool PathExists(const std::string& path);

}  // namespace platform
