/*
 * Routes trace lines and failed checks of the shared containers through one process-wide hook
 * record, which an installation replaces as a whole.
 */
#include "DbkHooks.h"

#include <cstdio>

namespace dbk {

namespace {
CommonHooks g_hooks;
}

void setCommonHooks(const CommonHooks& hooks) { g_hooks = hooks; }
const CommonHooks& commonHooks() { return g_hooks; }

bool commonLoggingOn() { return g_hooks.log != nullptr; }

void commonLog(uint32_t word, const char* fmt, ...) {
    if (!g_hooks.log) return;
    va_list ap;
    va_start(ap, fmt);
    g_hooks.log(word, fmt, ap);
    va_end(ap);
}

// Returns either way, so the code after a failed check must cope with the failed condition itself.
void commonAssertFailed(const char* expr, const char* file, int line) {
    if (g_hooks.assertFailed) {
        g_hooks.assertFailed(expr, file, line);
        return;
    }
    std::fprintf(stderr, "Assertion failure: \"%s\"\nin %s at line %d\n", expr, file, line);
}

}  // namespace dbk
