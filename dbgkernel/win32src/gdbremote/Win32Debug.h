// The Win32 debugging calls the native debuggee classes were written
// against, over qemu-i386's debug stub: create a debuggee, wait for its debug
// events, continue them, read and write its memory and registers, suspend
// counts, break in and terminate. What the stub does not report is derived:
// the process-creation event (entry from the program's auxiliary vector, base
// from its ELF file), breakpoint events for the int3 bytes the kernel writes
// (kept as stub breakpoints, since code pages are not writable through the
// stub; reads show 0xCC there and EIP one past the int3, as after a real
// int3), and the address and access kind of a faulting access (by decoding
// the faulting instruction), and library loads and unloads (a hidden stub
// breakpoint at the dynamic loader's debug hook; at each consistent state the
// loader's list of modules is compared with the last one).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DbkIntf.h"
#include "GdbRemote.h"
#include <platform/ThreadFreeze.h>

namespace dbk::w32 {

enum : uint32_t {
    EXCEPTION_DEBUG_EVENT = 1, CREATE_THREAD_DEBUG_EVENT = 2, CREATE_PROCESS_DEBUG_EVENT = 3,
    EXIT_THREAD_DEBUG_EVENT = 4, EXIT_PROCESS_DEBUG_EVENT = 5, LOAD_DLL_DEBUG_EVENT = 6,
    UNLOAD_DLL_DEBUG_EVENT = 7, OUTPUT_DEBUG_STRING_EVENT = 8, RIP_EVENT = 9,
};
enum : uint32_t {
    EXC_DATATYPE_MISALIGNMENT = 0x80000002, EXC_BREAKPOINT = 0x80000003, EXC_SINGLE_STEP = 0x80000004,
    EXC_ACCESS_VIOLATION = 0xC0000005, EXC_ILLEGAL_INSTRUCTION = 0xC000001D, EXC_INT_DIVIDE_BY_ZERO = 0xC0000094,
    EXC_PRIV_INSTRUCTION = 0xC0000096, EXC_CONTROL_C = 0x40010005,
};
enum : uint32_t { DBG_CONTINUE = 0x00010002, DBG_EXCEPTION_NOT_HANDLED = 0x80010001 };
inline constexpr uint32_t kTraceFlag = 0x100;

struct DebugEvent {
    uint32_t code = 0;
    uint32_t pid = 0;
    uint32_t tid = 0;
    struct {
        uint32_t code = 0, address = 0, firstChance = 0, nParams = 0;
        uint32_t info[2] = {};
    } exception;
    struct {
        uint32_t imageBase = 0, startAddress = 0;
    } create;
    // LOAD_DLL / UNLOAD_DLL: the module's load bias, and the address of a
    // pointer to its name (the name field of the loader's module record).
    struct {
        uint32_t base = 0, imageName = 0, unicode = 0;
    } dll;
    uint32_t exitCode = 0;
};

struct CreateOptions {
    std::string path;                      // the program, absolute
    std::vector<std::string> arguments;
    std::optional<platform::Environment> environment;
    std::string directory;
    platform::StreamMode stdoutMode = platform::StreamMode::Inherit;
};

class Debuggee {
public:
    // Starts the program under the emulator, stopped before its first
    // instruction; the first debug event is CREATE_PROCESS_DEBUG_EVENT.
    // Null with error (the reason) when it cannot be started.
    static std::unique_ptr<Debuggee> Create(const CreateOptions& options, std::string& error);
    // Ends the emulator if it still runs.
    ~Debuggee();

    // Waits up to ms for the next event; false on time-out. After the exit
    // event there are no more events.
    bool waitForDebugEvent(DebugEvent& ev, uint32_t ms);
    // Resumes after the event last handed out: DBG_CONTINUE, or
    // DBG_EXCEPTION_NOT_HANDLED to let the program have its signal. A set
    // trace flag makes it run one instruction. False when nothing waits for
    // a continue or the stub is gone.
    bool continueDebugEvent(uint32_t status);
    // The registers of a thread (0: the thread of the last event). The other
    // threads are not stopped by the emulator: theirs can be read as it
    // keeps them, not written.
    bool getContext(DbkRegs& regs, uint32_t tid = 0);
    bool setContext(const DbkRegs& regs, uint32_t tid = 0);
    uint32_t readMemory(uint32_t addr, void* buf, uint32_t n);
    bool writeMemory(uint32_t addr, const void* buf, uint32_t n);
    // Takes an int3 of ours out of the stub's list without writing memory
    // (the memory under it was unmapped).
    void dropBreak(uint32_t addr);
    // Calls a cdecl function of the stopped program in the thread of the
    // last event: the words go on the stack below its stack pointer, the
    // call returns to trap (a breakpoint for the call's time) and every
    // register is put back afterwards. False when the program is not
    // stopped or the call did not come back to the trap (a fault, the end).
    bool callFunction(uint32_t func, const uint32_t* args, uint32_t nArgs, uint32_t trap, uint32_t& result,
                      uint32_t timeoutMs = 3000);
    // Suspend counts per thread (0: the main thread); the previous count is
    // answered, as by the system.
    uint32_t suspendThread(uint32_t tid = 0) { return suspendCounts_[tid ? tid : mainTid_]++; }
    uint32_t resumeThread(uint32_t tid = 0) {
        uint32_t& n = suspendCounts_[tid ? tid : mainTid_];
        return n ? n-- : 0;
    }
    // Makes the debuggee stop once it runs: a first-chance access violation
    // {0, EIP}. A debuggee waiting for its continue stops right after it.
    bool debugBreak();
    // Ends the debuggee; its exit event carries the code.
    bool terminate(uint32_t exitCode);

    uint32_t pid() const { return pid_; }
    // The process's first thread; the thread of the last event.
    uint32_t mainThread() const { return mainTid_; }
    uint32_t eventThread() const { return tid_; }
    // Threads of the program held still while it is stopped (the emulator
    // itself stops only the thread it reports).
    size_t heldThreads() const { return freezer_.Held(); }
    bool exited() const { return exited_; }
    // Whether a wait could give an event now: the program runs, or events
    // made at its last stop are still to be handed out.
    bool mayReport() const {
        return !exited_ && (pendingCreate_ || running_ || (!waitingContinue_ && !queued_.empty()));
    }
    const std::map<uint32_t, uint8_t>& plantedBreaks() const { return breaks_; }
    // The dynamic loader's debug hook (0: a static program, no library events).
    uint32_t loaderHook() const { return loaderBreak_; }
    gdb::GdbRemote& stub() { return *gdb_; }

private:
    Debuggee() = default;
    bool fetchRegs();
    void exceptionEvent(DebugEvent& ev, uint32_t code, uint32_t address, uint32_t firstChance);
    void faultEvent(DebugEvent& ev, int signal);
    bool exitEvent(DebugEvent& ev, uint32_t code);
    void findLoaderHook(const std::string& interpreter, uint32_t interpBase);
    // Compares the loader's module list with the last one; queues the events.
    void libraryEvents(const DebugEvent& like);
    bool nextQueued(DebugEvent& ev);
    bool resumeProgram(bool step, int signal);
    // Hands out a reported stop after the thread events found at it.
    bool report(DebugEvent& ev, bool queueIt);
    static void toRegs(const uint32_t* raw, DbkRegs& r);

    std::unique_ptr<gdb::GdbRemote> gdb_;
    uint32_t pid_ = 0, tid_ = 0;
    uint32_t regs_[gdb::kRegCount] = {};
    bool haveRegs_ = false;
    bool pendingCreate_ = true;
    bool waitingContinue_ = false;
    bool running_ = false;
    bool stepping_ = false;
    bool breakRequested_ = false;
    bool terminating_ = false;
    uint32_t terminateCode_ = 0;
    bool exited_ = false;
    int lastSignal_ = 0;
    // A stub breakpoint reported as an int3: EIP is shown one further until
    // the context is written.
    bool int3Adjust_ = false;
    uint32_t virtualFlags_ = 0;    // the trace flag as the kernel set it
    std::map<uint32_t, uint32_t> suspendCounts_;
    uint32_t mainTid_ = 0;
    // Holds the other threads while the program is stopped; let go before
    // every resume (a single step of the emulator waits for all threads).
    mutable platform::ThreadFreezer freezer_;
    void holdOtherThreads();
    uint32_t entry_ = 0, base_ = 0;
    std::map<uint32_t, uint8_t> breaks_;   // planted int3: address -> byte under it
    // The loader's hook: its stub breakpoint is the layer's own and stays
    // when the kernel plants or removes an int3 there.
    uint32_t loaderBreak_ = 0, rDebug_ = 0;
    bool overLoaderBreak_ = false;         // stepping off the hook with its breakpoint out
    std::map<uint32_t, uint32_t> libraries_;  // loader record -> load bias
    std::deque<DebugEvent> queued_;        // made events, handed out one per continue
    std::set<uint32_t> threads_;           // threads the stub listed at the last reported stop
};

}  // namespace dbk::w32
