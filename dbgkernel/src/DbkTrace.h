// Diagnostic trace of the debugger kernel. Off unless "log.dbk" sits beside
// the host program; then lines go to "dbk_<n>.log" in the same directory
// (n = process id & 0xFF), selected by level and categories from the file.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "DbkRecords.h"

namespace dbk {

// Category bits of a trace line's word (bits 0-3 are the level).
namespace cat {
inline constexpr uint32_t DbEval32 = 0x10;
inline constexpr uint32_t DbkApi = 0x20;
inline constexpr uint32_t OSApi = 0x40;
inline constexpr uint32_t DbkEvent = 0x80;
inline constexpr uint32_t RComm = 0x100;
inline constexpr uint32_t EntryTrace = 0x200;
inline constexpr uint32_t COM = 0x400;
inline constexpr uint32_t ClntOp = 0x800;
inline constexpr uint32_t ORB = 0x1000;
inline constexpr uint32_t Thread = 0x2000;
}  // namespace cat

// Option bits read from the configuration.
namespace traceopt {
inline constexpr uint32_t TimeThread = 0x1, TimeKernel = 0x2, TimeUser = 0x4, TimeDelta = 0x8,
                          TimeFunc = 0x10, CatMatch = 0x100, NoGeneric = 0x200;
}

// The one-byte logging flag: set at load, cleared for good when the trace
// cannot start. Call sites test it before formatting anything.
extern std::atomic<uint8_t> dbkLoggingFlag;

inline constexpr size_t MAXPRLINE = 3000;

void dbkLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void dbkLogCat(uint32_t word, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void dbkLogV(uint32_t word, const char* fmt, va_list args);

// Scoped entry trace: "[start: text" on log, "leave:] text" when the scope
// ends, indented by the nesting depth.
class EntryTrace {
public:
    EntryTrace() = default;
    EntryTrace(const EntryTrace&) = delete;
    EntryTrace& operator=(const EntryTrace&) = delete;
    ~EntryTrace();
    void log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void logCat(uint32_t word, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

private:
    void start(uint32_t word, const char* fmt, va_list args);
    uint32_t word_ = 0;
    char text_[255] = {};
};

// Hands the trace a file descriptor (the IDE's log file handle); lines held
// while the trace file was locked by someone else are written before the next.
void dbkTraceSetFileHandle(int fd);
// Writes nothing more that is pending; the file stays open (it ends with the
// process).
void dbkTraceFlush();
// "dbk_<n>.log", n = the low 8 bits of the process id.
std::string dbkTraceFileName(uint32_t pid);

// For tests: forget all trace state (closing the file), set the logging flag
// again and take hostProgram as the host program's path.
void dbkTraceResetForTest(const std::string& hostProgram);

// Internal checks: the assertion box (continue or stop) and the warning box.
void dbkAssertFailed(const char* expr, const char* file, int line);
void dbkWarning(const char* expr, const char* file, int line);

// Shows a kernel message box: text, title (host program name), Win32 style
// flags; answers IDYES (6) or IDNO (7). The IDE installs one that asks the
// user on its main thread; without one the text goes to standard error and
// the answer is IDYES, so execution continues.
using DbkBoxHandler = int (*)(const char* text, const char* title, uint32_t flags);
inline constexpr int DBK_IDYES = 6, DBK_IDNO = 7;
void setDbkBoxHandler(DbkBoxHandler handler);

// Name functions for trace lines; each answers a constant text or the
// table's unknown text.
const char* debugEventName(uint32_t code);
const char* javaEventName(uint32_t code);
const char* jvmDbkEventName(uint32_t code);
const char* orbEventName(uint32_t code);
const char* reduceValName(uint32_t v);
const char* contValName(uint32_t v);
const char* runDoneValName(uint32_t v);
const char* xxEventKindName(uint32_t v);
const char* suspendSettingName(uint32_t v);
const char* evaluatorKindName(uint32_t v);
const char* threadStateName(uint32_t v);
const char* errInfoTyName(uint32_t v);
const char* rtransName(uint32_t v);
const char* robjName(uint32_t v);
// Names of the set bits of a why-stopped mask, in bit order.
const char* whyStoppedText(uint32_t mask);
// Name of a known interface identifier, else its fields and "<unknown>".
const char* iidName(const void* iid16);
// Interfaces defined elsewhere in the kernel make their names known here.
void dbkRegisterIidName(const void* iid16, const char* name);
// "OK", "DEFERRED" or "ERR" and "  ret.count %d ret.errCode %d ".
const char* dbkRcText(DbkRc rc);

// Win32 debug-event and exception traces (prefix, event code, ids).
void traceDebugEvent(const char* prefix, uint32_t code, uint32_t pid, uint32_t tid);
// One line by exception code; accessKind and dataAddr for access violations.
void traceException(uint32_t code, uint32_t addr, uint32_t accessKind = 0, uint32_t dataAddr = 0);

}  // namespace dbk

extern "C" int isDbkLoggingOn();

#define DBK_LOG(...) \
    do { if (::dbk::dbkLoggingFlag) ::dbk::dbkLog(__VA_ARGS__); } while (0)
#define DBK_LOGCAT(word, ...) \
    do { if (::dbk::dbkLoggingFlag) ::dbk::dbkLogCat((word), __VA_ARGS__); } while (0)
// Internal check of the kernel: reports the expression and goes on.
#define DBK_ASSERT(expr) \
    ((expr) ? (void)0 : ::dbk::dbkAssertFailed(#expr, __FILE__, __LINE__))
#define DBK_ASSERT_TEXT(text) ::dbk::dbkAssertFailed(text, __FILE__, __LINE__)
