// Trace and internal-check hooks of the shared containers.
// The kernel installs its trace and assertion report here; the debug agent,
// which shares these containers, may install its own or none (then trace
// lines are dropped and failed checks go to standard error).
#pragma once

#include <cstdarg>
#include <cstdint>

namespace dbk {

struct CommonHooks {
    // Writes one trace line (category and level word, printf format).
    void (*log)(uint32_t word, const char* fmt, va_list args) = nullptr;
    // Reports a failed internal check; execution continues afterwards.
    void (*assertFailed)(const char* expr, const char* file, int line) = nullptr;
};

void setCommonHooks(const CommonHooks& hooks);
const CommonHooks& commonHooks();

bool commonLoggingOn();
void commonLog(uint32_t word, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void commonAssertFailed(const char* expr, const char* file, int line);

}  // namespace dbk

// Internal check of the shared code: reports the expression text and goes on.
#define DBK_COMMON_CHECK(expr) \
    ((expr) ? (void)0 : ::dbk::commonAssertFailed(#expr, __FILE__, __LINE__))
#define DBK_COMMON_FAIL(text) ::dbk::commonAssertFailed(text, __FILE__, __LINE__)
