// Operating-system services the trace needs that platform/ does not offer
// yet. To move to platform/ once it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbk::hostos {

// Full path of the running program (the host that loaded the kernel).
std::string hostProgramPath();
uint32_t processId();
uint32_t osThreadId();

enum class CreateResult { Ok, Locked, Failed };
// Creates (truncates) a trace file, readable by others, and takes an
// exclusive lock on it. Locked: someone else holds the file (the sharing
// violation of the original system); nothing is changed then.
CreateResult createTraceFile(const std::string& path, int* fd);
void writeAll(int fd, const char* data, size_t n);
void flush(int fd);
void close(int fd);

bool debuggerPresent();
void debugBreak();
[[noreturn]] void terminateProcess(int status);

}  // namespace dbk::hostos
