// The agent's own services: the trace routine and its file, internal errors
// (every failed assertion of the agent ends the debuggee with exit code 1),
// the guarded allocator behind the JVMDI allocation hooks, the option letters
// and the segmentation of console output into reported lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vmprobe {

// ---- trace ----
// Every trace line of the agent goes here and is discarded.
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Texts of the thread states the thread traces name.
const char* threadStateName(int state);
const char* suspendStateName(int state);

// ---- internal errors ----
// Where the error text goes (the real standard error by default).
void setInternalErrorSink(std::function<void(const char* text)> sink);
// Formats "<expr>, file <file>, line <n>", shows it and ends the process
// with exit code 1.
[[noreturn]] void internalError(const char* expr, const char* file, int line);
// The text internalError shows (for tests).
std::string internalErrorText(const char* expr, const char* file, int line);

#define VMPROBE_ASSERT(cond) ((cond) ? (void)0 : ::vmprobe::internalError(#cond, __FILE__, __LINE__))
#define VMPROBE_FAIL(msg) ::vmprobe::internalError("!\"" msg "\"", __FILE__, __LINE__)

// ---- guarded allocation ----
inline constexpr uint32_t SENTINEL1 = 0xABABABABu;
inline constexpr uint32_t SENTINEL2 = 0xFBFBFBFBu;
// The JVMDI allocation hooks: allocate (the size's high word is checked, not
// ignored: a size that does not fit 32 bits is refused) and deallocate.
// Both answer 0 (JVMDI_ERROR_NONE), or 110 (out of memory) for a refused size.
int guardedAllocate(int64_t size, unsigned char** mem);
int guardedDeallocate(unsigned char* mem);
uint32_t guardedAllocations();
uint32_t guardedFrees();
uint32_t guardedLiveBlocks();
// Checks every live block (as each allocation and free does).
void guardedCheckAll();

// ---- options ----
struct AgentOptions {
    bool trace = false;    // d
    bool applet = false;   // h
    bool console = false;  // ",console": report console output
    std::string mailbox;   // ",mailbox=<segment name>"
    std::vector<std::string> unknown;  // keys the agent does not know, as given
};
// Letters up to the first comma (others, such as N, are ignored), then
// comma-separated keys. A null text counts as empty. Unknown keys are kept in
// `unknown` so that the agent can name them.
AgentOptions parseOptions(const char* text);
// One line per unknown key, for standard error; empty when all were known.
std::string unknownOptionsText(const AgentOptions& o);

// ---- console output ----
// Splits a write into segments: CR, LF and NUL end a segment and are not part
// of it; each non-empty segment (and a non-empty tail) is handed on in order.
void forEachConsoleSegment(const char* data, size_t n, const std::function<void(const char*, size_t)>& report);

}  // namespace vmprobe
