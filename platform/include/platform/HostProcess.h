// The running process as the operating system sees it: its identity, its
// program file, a debugger watching it, and the few file operations the
// debugger kernel's trace needs (a file held under an exclusive lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

uint32_t EffectiveUserId();
int32_t CurrentProcessId();
// The kernel's id of the calling thread (what a debugger shows).
uint32_t CurrentThreadId();
// Full path of the running program; empty when it cannot be read.
std::string HostProgramPath();

enum class LockedFileResult { Ok, Locked, Failed };
// Creates or truncates `path` (readable by others) under an exclusive lock.
// Locked: another process holds it, and the file is left as it was.
LockedFileResult CreateLockedFile(const std::string& path, int* fd);
// Writes everything, retrying on interrupts; a failure is ignored (traces
// must never stop the program).
void WriteAllToFile(int fd, const char* data, size_t n);
void FlushFile(int fd);
void CloseFile(int fd);

bool DebuggerPresent();
void DebugBreak();
[[noreturn]] void TerminateProcess(int status);

}  // namespace platform
