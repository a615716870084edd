/*
 * Writes the kernel's trace lines to a log file beside the host program and reports failed
 * assertions and warnings. The first line logged reads the settings and opens the file; if that
 * fails, dbkLoggingFlag is cleared and later calls return early. Lines are filtered by level and
 * category, then formatted and written under g_heldLock, which also guards the shared state g.
 * While another holder has the file locked, lines collect in memory until dbkTraceSetFileHandle
 * supplies a descriptor. EntryTrace objects log the start and end of a scope through the same
 * path.
 */
#include "DbkTrace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <platform/IniFile.h>
#include <platform/Time.h>

#include "DbkHooks.h"
#include "platform/HostProcess.h"
#include "VecBase.h"

namespace dbk {

// Starts at 1 so that the first line gets as far as initialise, which decides whether tracing
// stays on.
std::atomic<uint8_t> dbkLoggingFlag{1};

namespace {

// None discards lines, Valid writes them to fd, and Held keeps them in memory until a descriptor
// is set.
enum class FileState { None, Valid, Held };

struct TraceState {
    std::atomic<bool> initialised{false};
    int level = 15;
    uint32_t catMask = 0;
    uint32_t options = 0;
    FileState file = FileState::None;
    int fd = -1;
    UVecOf<char*>* held = nullptr;  // lines held while the file is locked elsewhere
    std::string hostOverride;
};

TraceState g;
// Nesting depth for the indent of EntryTrace lines, one count shared by all threads.
std::atomic<uint32_t> g_entryDepth{0};
// Guards the held-line buffer; lines themselves are formatted per writer.
std::mutex g_heldLock;

struct CatKey {
    const char* key;
    uint32_t bit;
};
constexpr CatKey kCategories[] = {
    {"DbEval32", cat::DbEval32}, {"DbkApi", cat::DbkApi},     {"OSApi", cat::OSApi},
    {"DbkEvent", cat::DbkEvent}, {"RComm", cat::RComm},       {"EntryTrace", cat::EntryTrace},
    {"COM", cat::COM},           {"ClntOp", cat::ClntOp},     {"ORB", cat::ORB},
    {"Thread", cat::Thread},
};
constexpr CatKey kOptionKeys[] = {
    {"TimeThread", traceopt::TimeThread}, {"TimeKernel", traceopt::TimeKernel},
    {"TimeUser", traceopt::TimeUser},     {"TimeDelta", traceopt::TimeDelta},
    {"TimeFunc", traceopt::TimeFunc},     {"CatMatch", traceopt::CatMatch},
    {"NoGeneric", traceopt::NoGeneric},
};

// Keeps the slash, so a file name can be appended directly: "/opt/ide/host" gives "/opt/ide/". A
// path without a slash gives an empty string, on which initialise gives up.
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The container passes the address of its slot, not the line itself, so the pointer is copied out
// before the text is freed.
void deleteHeldLine(void* elem) {
    char* p;
    std::memcpy(&p, elem, sizeof p);
    delete[] p;
}

void dropHeld() {
    delete g.held;
    g.held = nullptr;
}

// Reads "log.dbk" beside the host program and opens the trace file.
bool initialise() {
    const std::string host = g.hostOverride.empty() ? platform::HostProgramPath() : g.hostOverride;
    const std::string dir = directoryOf(host);
    if (dir.empty()) return false;

    platform::IniFile ini;
    std::string err;
    // The settings file must exist: without it tracing is switched off and no file is created.
    if (!ini.Load(dir + "log.dbk", err, /*missingIsEmpty=*/false)) return false;

    // Each key is read with its default and written back as read, so that
    // the file lists every key after the first run.
    auto readKey = [&](const char* section, const char* key, long def) {
        long v = ini.ReadInteger(section, key, def);
        ini.WriteInteger(section, key, v);
        return v;
    };
    if (readKey("options", "Enabled", 1) == 0) {
        ini.Save(err);
        return false;
    }
    long level = readKey("options", "Level", 15);
    // Clamped to 0..15, the range of the four level bits in a trace word.
    g.level = level < 0 ? 0 : level > 15 ? 15 : int(level);
    g.options = 0;
    for (const CatKey& k : kOptionKeys)
        if (readKey("options", k.key, 0)) g.options |= k.bit;
    const bool explicitCats = readKey("options", "ExplicitCategories", 0) != 0;
    g.catMask = 0;
    // ExplicitCategories only sets the default for categories the file does not list yet. As each
    // value is written back, changing it later does not affect keys already there.
    for (const CatKey& k : kCategories)
        if (readKey("categories", k.key, explicitCats ? 0 : 1)) g.catMask |= k.bit;
    ini.Save(err);  // a read-only directory still traces

    int fd = -1;
    switch (platform::CreateLockedFile(dir + dbkTraceFileName(static_cast<uint32_t>(platform::CurrentProcessId())), &fd)) {
        case platform::LockedFileResult::Ok:
            g.fd = fd;
            g.file = FileState::Valid;
            return true;
        case platform::LockedFileResult::Locked:
            g.file = FileState::Held;
            g.held = new UVecOf<char*>(10, nullptr, false, deleteHeldLine);
            return true;
        case platform::LockedFileResult::Failed:
            return false;
    }
    return false;
}

// The low four bits of w are the line's level and the rest its categories. With g.level 5, a line
// of level 7 is refused. One enabled category is enough to pass, and a word without categories
// passes unless NoGeneric is set.
bool passes(uint32_t w) {
    if (int(w & 0xF) > g.level) return false;
    const uint32_t cats = w & ~0xFu;
    if (!cats) return !(g.options & traceopt::NoGeneric);
    return (cats & g.catMask) != 0;
}

void commonLogHook(uint32_t w, const char* fmt, va_list ap) {
    if (dbkLoggingFlag) dbkLogV(w, fmt, ap);
}

void commonAssertHook(const char* expr, const char* file, int line) {
    dbkAssertFailed(expr, file, line);
}

// The shared containers trace and report through the kernel's functions.
struct InstallCommonHooks {
    InstallCommonHooks() {
        CommonHooks h;
        h.log = commonLogHook;
        h.assertFailed = commonAssertHook;
        setCommonHooks(h);
    }
} g_installCommonHooks;

DbkBoxHandler g_boxHandler = nullptr;

std::string hostProgramName() {
    std::string host = g.hostOverride.empty() ? platform::HostProgramPath() : g.hostOverride;
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// With no handler installed the text goes to stderr and the answer is yes, so a failed assertion
// lets the program continue.
int showBox(const char* text, uint32_t flags) {
    const std::string title = hostProgramName();
    if (g_boxHandler) return g_boxHandler(text, title.c_str(), flags);
    std::fprintf(stderr, "%s: %s", title.c_str(), text);
    return DBK_IDYES;
}

}  // namespace

// Only the low byte of the process id is used: 4660 (0x1234) gives dbk_52.log. Processes whose ids
// differ by a multiple of 256 therefore share a name.
std::string dbkTraceFileName(uint32_t pid) {
    return "dbk_" + std::to_string(pid & 0xFF) + ".log";
}

void dbkLogV(uint32_t w, const char* fmt, va_list ap) {
    // Taken before waiting for the lock, so the stamp shows when the line was logged and not when
    // its turn came.
    const uint32_t tick = platform::TickCount();
    if (!dbkLoggingFlag) return;
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (!g.initialised) {
        // Set before the attempt, so initialise runs once whether it succeeds or not.
        g.initialised = true;
        if (!initialise()) {
            dbkLoggingFlag = 0;
            return;
        }
    }
    if (!passes(w) || g.file == FileState::None) return;

    bool holdThis = false;
    if (g.held && g.file == FileState::Held) {
        // Counts 0 to 100 are accepted, so 101 lines can be held; the next one sets the state to
        // None. The held lines stay in memory and are still written if a descriptor is set later.
        if (g.held->count() <= 100) {
            holdThis = true;
        } else {
            g.file = FileState::None;  // too many lines before a handle came
            return;
        }
    } else if (g.held && g.file == FileState::Valid) {
        // The held lines go out before the current one, which keeps the file in logging order.
        UVecOf<char*>::Iter it(*g.held);
        while (void* e = it.next()) {
            char* p;
            std::memcpy(&p, e, sizeof p);
            platform::WriteAllToFile(g.fd, p, std::strlen(p));
        }
        dropHeld();
    }

    char buf[MAXPRLINE];
    static constexpr size_t kSuffixRoom = sizeof(" BUFFERED [CL=FFFFFFFF]\r\n");
    int n = std::snprintf(buf, sizeof buf, "[%X:%hu] ", platform::CurrentThreadId(),
                          static_cast<unsigned short>(tick & 0xFFFF));
    size_t len = size_t(n);
    // A text too long for the line is cut, keeping the suffix.
    const size_t room = sizeof buf - kSuffixRoom - len;
    int t = std::vsnprintf(buf + len, room, fmt, ap);
    // vsnprintf answers the full length it wanted, not what it stored. With room 100 and a text of
    // 250 characters, 99 were stored, so len grows by 99.
    if (t > 0) len += size_t(t) < room ? size_t(t) : room - 1;
    len += size_t(std::snprintf(buf + len, sizeof buf - len, "%s [CL=%08X]\r\n",
                                holdThis ? " BUFFERED" : "", w));
    if (holdThis) {
        // buf ends with this call, so the list gets its own copy, later freed by deleteHeldLine.
        char* copy = new char[len + 1];
        std::memcpy(copy, buf, len + 1);
        g.held->add(copy);
        return;
    }
    if (g.file == FileState::Valid) platform::WriteAllToFile(g.fd, buf, len);
}

void dbkLog(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    dbkLogV(0, fmt, ap);
    va_end(ap);
}

void dbkLogCat(uint32_t w, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    dbkLogV(w, fmt, ap);
    va_end(ap);
}

// Held lines are not written here but by the next line that passes the filter. A negative
// descriptor is ignored.
void dbkTraceSetFileHandle(int fd) {
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(g_heldLock);
    g.fd = fd;
    g.file = FileState::Valid;
}

void dbkTraceFlush() {
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (g.file == FileState::Valid) platform::FlushFile(g.fd);
}

void dbkTraceResetForTest(const std::string& hostProgram) {
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (g.fd >= 0) platform::CloseFile(g.fd);
    // TraceState holds a raw pointer and its destructor would not free the held lines, so they are
    // dropped before the state is rebuilt.
    dropHeld();
    // Copied first, since the argument could refer to g.hostOverride, which is destroyed next.
    std::string host = hostProgram;
    // Destroyed and constructed again in place because the atomic member rules out plain
    // assignment.
    g.~TraceState();
    new (&g) TraceState();
    g.hostOverride = host;
    g_entryDepth = 0;
    dbkLoggingFlag = 1;
}

// ---------------------------------------------------------------------------

void EntryTrace::start(uint32_t word, const char* fmt, va_list ap) {
    std::vsnprintf(text_, sizeof text_, fmt, ap);
    word_ = word | cat::EntryTrace;
    if (dbkLoggingFlag) {
        const uint32_t depth = g_entryDepth.fetch_add(1);
        // The depth is the field width of a single space, so depth 3 indents by three. Depths 0
        // and 1 both print one space.
        dbkLogCat(word_, "[start:%*c%s", int(depth), ' ', text_);
    }
}

void EntryTrace::log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    start(0, fmt, ap);
    va_end(ap);
}

void EntryTrace::logCat(uint32_t word, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    start(word, fmt, ap);
    va_end(ap);
}

EntryTrace::~EntryTrace() {
    if (text_[0] && dbkLoggingFlag) {
        // fetch_sub answers the old count, so one is subtracted to match the start line: a scope
        // started at 2 leaves the count at 3 and ends with 3 - 1 = 2.
        const uint32_t depth = g_entryDepth.fetch_sub(1) - 1;
        dbkLogCat(word_, "leave:]%*c%s", int(depth), ' ', text_);
    }
}

// ---------------------------------------------------------------------------

void setDbkBoxHandler(DbkBoxHandler handler) { g_boxHandler = handler; }

// Logs the text before asking, so the trace has it whatever the answer. Yes returns to the caller;
// otherwise the trace is flushed, and the process breaks into an attached debugger or, without
// one, ends with status 3.
void dbkAssertFailed(const char* expr, const char* file, int line) {
    char text[MAXPRLINE];
    std::snprintf(text, sizeof text, "Assertion failure: \"%s\"\nin %s at line %d\nContinue execution?\n",
                  expr, file, line);
    DBK_LOG("%s", text);
    if (showBox(text, 0x50014) == DBK_IDYES) return;
    dbkTraceFlush();
    if (platform::DebuggerPresent()) {
        platform::DebugBreak();
        return;
    }
    // The user chose to stop the host: a failure status, not success.
    platform::TerminateProcess(3);
}

// Unlike a failed assertion, this ignores the box's answer and does not end the process itself.
void dbkWarning(const char* expr, const char* file, int line) {
    char text[MAXPRLINE];
    std::snprintf(text, sizeof text, "Warning: \"%s\" in %s at line %d\n", expr, file, line);
    showBox(text, 0x50010);
    if (platform::DebuggerPresent()) platform::DebugBreak();
}

}  // namespace dbk

// Held lines count as logging on. Before the first line is logged the flag is set but there is no
// file yet, so the answer is 0 unless a descriptor was supplied.
extern "C" int isDbkLoggingOn() {
    std::lock_guard<std::mutex> lock(dbk::g_heldLock);
    return dbk::dbkLoggingFlag && dbk::g.file != dbk::FileState::None ? 1 : 0;
}
