/*
 * Runs a program as a debuggee and follows the events of the JVM inside it for a JavaEvaluator11.
 * start() has to come first, as it creates the process that memory access and the event loop in
 * runToEnd() work on. When the loop reports the VM library, moduleLoaded() sets up a
 * JavaEvReader11 and a breakpoint on its stub; from then on each hit is passed to that reader and
 * recorded. Console text takes a separate path, from consoleOutput() into an event log that
 * consoleLog() reads back.
 */
#include "JavaVmHost11.h"

#include <chrono>
#include <cstring>

#include "DbkTrace.h"
#include "ElfImage.h"
#include "Win32Debug.h"

namespace jvmdbk {

using namespace dbk::w32;

JavaVmHost11::JavaVmHost11(JavaEvaluator11& ev) : ev_(ev) {}

JavaVmHost11::~JavaVmHost11() = default;

bool JavaVmHost11::start(const JavaLaunch& launch, std::string& error) {
    CreateOptions o;
    o.path = launch.program;
    o.arguments = launch.arguments;
    o.stdoutMode = platform::StreamMode::Null;
    d_ = Debuggee::Create(o, error);
    if (!d_) return false;
    ev_.attach(this);
    return true;
}

uint32_t JavaVmHost11::read(uint32_t addr, void* buf, uint32_t n) {
    if (!d_ || !n) return 0;
    // Added in 64 bits, because 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass. A range
    // ending exactly at 4 GB is accepted.
    if (uint64_t(addr) + n > 0x100000000ull) return 0;
    return d_->readMemory(addr, buf, n);
}

uint32_t JavaVmHost11::write(uint32_t addr, const void* buf, uint32_t n) {
    if (!d_ || !n || uint64_t(addr) + n > 0x100000000ull) return 0;
    // All or nothing: the result is n or 0, never a partial count.
    return d_->writeMemory(addr, buf, n) ? n : 0;
}

void JavaVmHost11::moduleLoaded(uint32_t base, uint32_t namePtr) {
    uint32_t at = 0;
    std::string name;
    // namePtr is the address of a pointer to the name, so it takes two reads.
    if (!readDword(namePtr, at) || !readString(at, name, 511)) return;
    // Only the first VM library counts. handler_ stays set even if its start fails, so a later one
    // is not tried.
    if (handler_ || !ev_.isVmLibrary(name)) return;
    std::string error;
    auto elf = dbk::ElfImage::Read(name, error);
    const dbk::ElfImage::Symbol* rec = elf ? elf->find("JVM_DEBUG_EVENT") : nullptr;
    // The symbol value is relative to the load base. Without a readable file or a defined symbol
    // the reader is given 0.
    uint32_t addr = rec && rec->defined ? base + rec->value : 0;
    handler_ = std::make_unique<JavaEvReader11>(ev_, addr);
    active_ = handler_->start();
    if (active_) {
        const uint8_t cc = 0xCC;
        // The int3 goes in only after the reader has started. If the write fails, active_ turns
        // false and runToEnd() leaves the reader alone.
        active_ = write(handler_->stubAddr(), &cc, 1) == 1;
    }
    DBK_LOG("JavaVmHost11: VM library %s event record 0x%x active %d", name.c_str(), addr, int(active_));
}

bool JavaVmHost11::runToEnd(uint32_t ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (d_ && !d_->exited()) {
        // Checked between waits of up to 200 ms, so the call can overrun ms by about that much.
        if (std::chrono::steady_clock::now() > until) return false;
        DebugEvent ev;
        if (!d_->waitForDebugEvent(ev, 200)) continue;
        uint32_t status = DBG_CONTINUE;
        switch (ev.code) {
        case CREATE_PROCESS_DEBUG_EVENT:
        case CREATE_THREAD_DEBUG_EVENT:
            liveThreads_.insert(ev.tid);
            stubThreads_.insert(ev.tid);
            break;
        case EXIT_THREAD_DEBUG_EVENT:
            liveThreads_.erase(ev.tid);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            moduleLoaded(ev.dll.base, ev.dll.imageName);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode_ = ev.exitCode;
            return true;
        case EXCEPTION_DEBUG_EVENT:
            liveThreads_.insert(ev.tid);
            stubThreads_.insert(ev.tid);
            if (ev.exception.code == EXC_BREAKPOINT && active_ && ev.exception.address == handler_->stubAddr()) {
                // Stop is only recorded and the program runs on. lastKind() is read after
                // advance(), which handles the current hit.
                if (handler_->advance(ev.tid) == JavaEvReader11::Decision::Stop)
                    stops_.push_back({handler_->lastKind(), ev.tid});
                events_.push_back({handler_->lastKind(), ev.tid});
                if (onEvent) onEvent(handler_->lastKind(), ev.tid);
                // On behind the stub's first byte, the breakpoint staying.
                dbk::DbkRegs r{};
                if (d_->getContext(r)) {
                    // As the int3 is never taken out, the next hit needs no re-arming, but the
                    // stub's original first byte never runs.
                    r.EIP = handler_->stubAddr() + 1;
                    d_->setContext(r);
                }
            } else if (ev.exception.code != EXC_BREAKPOINT) {
                // Other exceptions go back to the program, since a JVM handles some faults, such
                // as SIGSEGV, by itself.
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        default:
            break;
        }
        if (!d_->continueDebugEvent(status)) return d_->exited();
    }
    return true;
}

void JavaVmHost11::consoleOutput(bool toStderr, uint32_t osId, const std::string& text) {
    // The process's record: {size, kind, number, thread} and a 256-byte text.
    const uint32_t bodySize = 256, stored = 16 + bodySize;
    auto* rec = static_cast<uint8_t*>(eventLog_.addEvent(stored));
    if (!rec) return;
    // The number is taken only once the log has given room, so a dropped record leaves no gap.
    const uint32_t head[4] = {stored, toStderr ? kLogStderr : kLogStdout, ++eventCount_, osId};
    std::memcpy(rec, head, sizeof head);
    std::memset(rec + 16, 0, bodySize);
    // At most 255 bytes are copied into the zeroed field, so a NUL always follows: a text of 300
    // bytes loses its last 45.
    std::memcpy(rec + 16, text.data(), std::min<size_t>(text.size(), bodySize - 1));
}

std::vector<std::pair<uint32_t, std::string>> JavaVmHost11::consoleLog() const {
    std::vector<std::pair<uint32_t, std::string>> out;
    if (eventLog_.isEmpty()) return out;
    dbk::EventBuf::Cursor c = eventLog_.bottomMark(), next;
    for (;;) {
        const char* p = eventLog_.payloadOf(c);
        uint32_t kind = 0;
        std::memcpy(&kind, p + 4, 4);
        out.emplace_back(kind, std::string(p + 16, strnlen(p + 16, 256)));
        // The top mark stands behind the last record, so reaching it ends the walk before anything
        // is read there.
        if (!eventLog_.findEvent(c, &next) || next.samePlace(eventLog_.topMark())) break;
        c = next;
    }
    return out;
}

}  // namespace jvmdbk
