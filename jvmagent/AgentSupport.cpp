/*
 * Supplies the agent's base services: state names, fatal errors, a checked allocator, option
 * parsing and the splitting of console output. The allocator keeps its live blocks on one list
 * under a mutex and walks it on allocation and release; a damaged sentinel goes to
 * internalError(), which shows the text and ends the process. Since that can happen with the mutex
 * held, an installed error sink must not allocate or free through the guarded functions. The
 * option and console functions work on their arguments alone.
 */
#include "AgentSupport.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/HostProcess.h"

namespace vmprobe {

// ---- trace ----

void trace(const char*, ...) {}

const char* threadStateName(int state) {
    switch (state) {
    case -1: return "UNKNOWN";
    case 0: return "ZOMBIE";
    case 1: return "RUNNING";
    case 2: return "SLEEPING";
    case 3: return "MONITOR";
    case 4: return "WAIT";
    default: return "INVALID";
    }
}

const char* suspendStateName(int state) {
    switch (state) {
    case 0: return "NONE";
    case 1: return "SUSPENDED";
    case 2: return "BREAK";
    default: return "INVALID";
    }
}

// ---- internal errors ----

namespace {
// A function-local static is built on first use, so a sink can be set even during static
// initialisation.
std::function<void(const char*)>& errorSink() {
    static std::function<void(const char*)> sink;
    return sink;
}
}  // namespace

void setInternalErrorSink(std::function<void(const char* text)> sink) { errorSink() = std::move(sink); }

std::string internalErrorText(const char* expr, const char* file, int line) {
    char buf[1024];
    // snprintf cuts the text at 1023 characters and still terminates it.
    std::snprintf(buf, sizeof buf, "%s, file %s, line %d", expr, file, line);
    return buf;
}

void internalError(const char* expr, const char* file, int line) {
    std::string text = internalErrorText(expr, file, line);
    // Passed as an argument, so a percent sign in the failed expression is not taken as a format.
    trace("%s", text.c_str());
    // No message box on this platform: the text goes to the console, titled
    // as the box was, and the debuggee ends with exit code 1.
    std::string shown = "Debugger Internal Error: " + text + "\n";
    // An installed sink replaces standard error; the text is not sent to both.
    if (errorSink()) {
        errorSink()(shown.c_str());
    } else {
        platform::WriteAllToFile(2, shown.data(), shown.size());
    }
    platform::TerminateProcess(1);
}

// ---- guarded allocation ----

namespace {

// Header of a block: the caller's bytes follow it directly, then a 4-byte tail sentinel. A request
// for 10 bytes takes 16 + 10 + 4 = 30, with the tail at offset 26.
struct Block {
    Block* next;
    uint32_t size;
    uint32_t sentinel1;
};
static_assert(sizeof(Block) == 16);  // 64-bit: the link is a pointer; the header keeps its three fields

Block* gBlocks = nullptr;
uint32_t gAllocs = 0, gFrees = 0;
thread_local int tInMalloc = 0;
std::mutex gBlockLock;  // the list is shared by all VM threads

void checkBlock(const Block* p) {
    // This sentinel lies right before the caller's bytes, so an underrun hits it before the size.
    // It is tested first because the size is needed to find the tail.
    VMPROBE_ASSERT(p->sentinel1 == SENTINEL1);
    uint32_t tail;
    // The tail is unaligned when the size is not a multiple of 4, hence the copy.
    std::memcpy(&tail, reinterpret_cast<const unsigned char*>(p + 1) + p->size, 4);
    const uint32_t* ip = &tail;
    VMPROBE_ASSERT(*ip == SENTINEL2);
}

// The caller must hold gBlockLock. The cost grows with the number of live blocks.
void checkAllLocked() {
    for (Block* b = gBlocks; b; b = b->next) checkBlock(b);
}

}  // namespace

int guardedAllocate(int64_t size, unsigned char** mem) {
    std::lock_guard<std::mutex> l(gBlockLock);
    // Refused requests are counted too, as are frees of null below, so the difference of the
    // counters need not equal the live blocks.
    ++gAllocs;
    *mem = nullptr;
    // The limit keeps the size within the header's 32-bit field. Size 0 passes and yields a real
    // block that must be freed.
    if (size < 0 || size > 0x7FFFFFF0) return 110;
    ++tInMalloc;
    checkAllLocked();
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + static_cast<size_t>(size) + 4));
    if (!b) {
        --tInMalloc;
        return 110;
    }
    b->size = static_cast<uint32_t>(size);
    b->sentinel1 = SENTINEL1;
    uint32_t s2 = SENTINEL2;
    std::memcpy(reinterpret_cast<unsigned char*>(b + 1) + size, &s2, 4);
    b->next = gBlocks;
    gBlocks = b;
    --tInMalloc;
    *mem = reinterpret_cast<unsigned char*>(b + 1);
    return 0;
}

int guardedDeallocate(unsigned char* mem) {
    std::lock_guard<std::mutex> l(gBlockLock);
    ++gFrees;
    // Runs before the null test, so freeing null still checks the whole list.
    checkAllLocked();
    if (!mem) return 0;
    // Steps back over the header, so the pointer must be exactly the one guardedAllocate() gave
    // out.
    Block* b = reinterpret_cast<Block*>(mem) - 1;
    checkBlock(b);
    ++tInMalloc;
    // pp points to the link that leads to a block, so the head is unlinked in the same way as any
    // other.
    Block** pp = &gBlocks;
    while (*pp && *pp != b) pp = &(*pp)->next;
    if (*pp) {
        *pp = b->next;
    } else {
        // In an ordinary call the counter is 1 here, so a block that is not on the list ends the
        // process.
        VMPROBE_ASSERT(tInMalloc >= 2);
    }
    std::free(b);
    --tInMalloc;
    return 0;
}

uint32_t guardedAllocations() { return gAllocs; }
uint32_t guardedFrees() { return gFrees; }

uint32_t guardedLiveBlocks() {
    std::lock_guard<std::mutex> l(gBlockLock);
    uint32_t n = 0;
    for (Block* b = gBlocks; b; b = b->next) ++n;
    return n;
}

void guardedCheckAll() {
    std::lock_guard<std::mutex> l(gBlockLock);
    checkAllLocked();
}

// ---- options ----

AgentOptions parseOptions(const char* text) {
    // For example, "dh,console,mailbox=x" sets trace, applet and console, and the mailbox name to
    // "x".
    AgentOptions o;
    if (!text) return o;
    const char* p = text;
    for (; *p && *p != ','; ++p) {
        if (*p == 'd') o.trace = true;
        if (*p == 'h') o.applet = true;
    }
    // Each pass starts on a comma and stops at the next one or at the end. Empty items, as in
    // ",,", are skipped.
    while (*p == ',') {
        ++p;
        const char* end = std::strchr(p, ',');
        std::string item = end ? std::string(p, end) : std::string(p);
        if (item == "console") {
            o.console = true;
        } else if (item.rfind("mailbox=", 0) == 0) {
            // 8 is the length of "mailbox="; when the key is repeated, the last one wins.
            o.mailbox = item.substr(8);
        } else if (!item.empty()) {
            o.unknown.push_back(item);
        }
        p = end ? end : p + item.size();
    }
    return o;
}

std::string unknownOptionsText(const AgentOptions& o) {
    std::string text;
    for (const auto& k : o.unknown) text += "vmprobe42: unknown option \"" + k + "\"\n";
    return text;
}

// ---- console output ----

void forEachConsoleSegment(const char* data, size_t n, const std::function<void(const char*, size_t)>& report) {
    // For "ab\r\n\ncd", "ab" is reported at the CR, the two LFs only move start, and "cd" goes out
    // as the tail. Segments point into data and are not NUL-terminated.
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = data[i];
        if (c == '\r' || c == '\n' || c == '\0') {
            if (i > start) report(data + start, i - start);
            start = i + 1;
        }
    }
    if (n > start) report(data + start, n - start);
}

}  // namespace vmprobe
