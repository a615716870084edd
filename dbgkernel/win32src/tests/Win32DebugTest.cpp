// The Win32 debugging calls over the emulator, on real -m32 programs: the
// creation event at the program's entry, an int3 at a function found through
// the ELF symbols, registers and the stack there, a single step, a variable
// changed in memory and seen by the program, the exit code, a faulting write
// reported with its address, break-in and termination.
#include <gtest/gtest.h>

#include "Debuggees.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "ElfImage.h"
#include "Win32Debug.h"

using namespace dbk;
using namespace dbk::w32;

using dbktest::debuggee;

namespace {

struct Started {
    std::unique_ptr<ElfImage> elf;
    std::unique_ptr<Debuggee> d;
    DebugEvent create;
};

Started start(const char* name, platform::StreamMode out = platform::StreamMode::Null) {
    Started s;
    std::string err;
    s.elf = ElfImage::Read(debuggee(name), err);
    EXPECT_TRUE(s.elf) << err;
    CreateOptions o;
    o.path = debuggee(name);
    o.stdoutMode = out;
    s.d = Debuggee::Create(o, err);
    EXPECT_TRUE(s.d) << err;
    if (s.d) {
        EXPECT_TRUE(s.d->waitForDebugEvent(s.create, 0));
    }
    return s;
}

// The next event other than a library load or unload (those are continued).
DebugEvent next(Debuggee& d) {
    DebugEvent ev;
    while (d.waitForDebugEvent(ev, 20000) &&
           (ev.code == LOAD_DLL_DEBUG_EVENT || ev.code == UNLOAD_DLL_DEBUG_EVENT))
        d.continueDebugEvent(DBG_CONTINUE);
    return ev;
}

TEST(Win32DebugTest, BreakpointRegistersStepMemoryAndExitCode) {
    NEED_QEMU();
    Started s = start("counter", platform::StreamMode::Pipe);
    ASSERT_TRUE(s.d);
    Debuggee& d = *s.d;
    EXPECT_EQ(s.create.code, CREATE_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(s.create.create.startAddress, s.elf->entry());
    EXPECT_EQ(s.create.create.imageBase, 0x8048000u);

    const uint32_t add = s.elf->find("add")->value;
    const uint32_t counter = s.elf->find("counter")->value;
    uint8_t orig = 0;
    ASSERT_EQ(d.readMemory(add, &orig, 1), 1u);
    const uint8_t cc = 0xCC;
    ASSERT_TRUE(d.writeMemory(add, &cc, 1));
    uint8_t seen = 0;
    d.readMemory(add, &seen, 1);
    EXPECT_EQ(seen, 0xCC);  // as a real int3 would show

    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    DebugEvent ev = next(d);
    ASSERT_EQ(ev.code, EXCEPTION_DEBUG_EVENT);
    EXPECT_EQ(ev.exception.code, EXC_BREAKPOINT);
    EXPECT_EQ(ev.exception.address, add);
    DbkRegs r{};
    ASSERT_TRUE(d.getContext(r));
    EXPECT_EQ(r.EIP, add + 1);  // after the int3
    uint32_t stack[3] = {};
    ASSERT_EQ(d.readMemory(r.ESP, stack, sizeof stack), sizeof stack);
    const uint32_t mainAddr = s.elf->find("main")->value;
    EXPECT_GT(stack[0], mainAddr);  // the return address into main
    EXPECT_LT(stack[0], mainAddr + s.elf->find("main")->size);
    EXPECT_EQ(stack[1], 5u);        // add(counter, 2)
    EXPECT_EQ(stack[2], 2u);

    // Back over the int3, its byte restored, one instruction with the trace flag.
    r.EIP = add;
    r.EFLAGS |= kTraceFlag;
    ASSERT_TRUE(d.setContext(r));
    ASSERT_TRUE(d.writeMemory(add, &orig, 1));
    EXPECT_TRUE(d.plantedBreaks().empty());
    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    ev = next(d);
    EXPECT_EQ(ev.exception.code, EXC_SINGLE_STEP);
    ASSERT_TRUE(d.getContext(r));
    EXPECT_EQ(r.EIP, add + 1);  // push %ebp
    EXPECT_EQ(r.EFLAGS & kTraceFlag, 0u);

    const uint32_t value = 42;
    ASSERT_TRUE(d.writeMemory(counter, &value, 4));
    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    ev = next(d);
    EXPECT_EQ(ev.code, EXIT_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(ev.exitCode, 42u);
    EXPECT_FALSE(d.continueDebugEvent(DBG_CONTINUE));
    EXPECT_FALSE(d.waitForDebugEvent(ev, 0));
}

TEST(Win32DebugTest, AFaultingWriteIsAnAccessViolationAtItsAddress) {
    NEED_QEMU();
    Started s = start("fault");
    ASSERT_TRUE(s.d);
    Debuggee& d = *s.d;
    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    DebugEvent ev = next(d);
    ASSERT_EQ(ev.code, EXCEPTION_DEBUG_EVENT);
    EXPECT_EQ(ev.exception.code, EXC_ACCESS_VIOLATION);
    EXPECT_EQ(ev.exception.firstChance, 0u);
    EXPECT_EQ(ev.exception.nParams, 2u);
    EXPECT_EQ(ev.exception.info[0], 1u);     // a write
    EXPECT_EQ(ev.exception.info[1], 0x10u);  // the address written to
    const auto* main = s.elf->find("main");
    EXPECT_GE(ev.exception.address, main->value);
    EXPECT_LT(ev.exception.address, main->value + main->size);
    // Not handled: the program dies of it.
    ASSERT_TRUE(d.continueDebugEvent(DBG_EXCEPTION_NOT_HANDLED));
    ev = next(d);
    EXPECT_EQ(ev.code, EXIT_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(ev.exitCode, EXC_ACCESS_VIOLATION);
}

TEST(Win32DebugTest, TerminateAStoppedDebuggeeAndSuspendCounts) {
    NEED_QEMU();
    Started s = start("counter");
    ASSERT_TRUE(s.d);
    Debuggee& d = *s.d;
    EXPECT_EQ(d.suspendThread(), 0u);
    EXPECT_EQ(d.suspendThread(), 1u);
    EXPECT_EQ(d.resumeThread(), 2u);
    EXPECT_EQ(d.resumeThread(), 1u);
    EXPECT_EQ(d.resumeThread(), 0u);
    // Each thread has its own count; no thread is the main thread's.
    EXPECT_EQ(d.suspendThread(d.mainThread()), 0u);
    EXPECT_EQ(d.suspendThread(d.mainThread() + 1), 0u);
    EXPECT_EQ(d.suspendThread(), 1u);
    EXPECT_EQ(d.resumeThread(d.mainThread() + 1), 1u);
    const int pid = d.stub().emulatorPid();
    ASSERT_TRUE(d.terminate(99));
    DebugEvent ev = next(d);
    EXPECT_EQ(ev.code, EXIT_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(ev.exitCode, 99u);
    EXPECT_FALSE(std::ifstream("/proc/" + std::to_string(pid) + "/stat").good());
}

std::string imageName(Debuggee& d, const DebugEvent& ev) {
    uint32_t at = 0;
    std::string name;
    if (d.readMemory(ev.dll.imageName, &at, 4) != 4 || !at) return name;
    char c = 0;
    while (name.size() < 511 && d.readMemory(at + uint32_t(name.size()), &c, 1) == 1 && c) name += c;
    return name;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The loader's own libraries come as loads before the program runs; a
// library it loads later comes with its base (an int3 planted at its function
// is hit there) and its unload with the same base.
TEST(Win32DebugTest, LibraryLoadsAndUnloadsComeFromTheLoader) {
    NEED_QEMU();
    std::string err;
    const std::string lib = debuggee("libshared.so");
    auto libElf = ElfImage::Read(lib, err);
    ASSERT_TRUE(libElf) << err;
    CreateOptions o;
    o.path = debuggee("loader");
    o.arguments = {lib};
    o.stdoutMode = platform::StreamMode::Null;
    auto d = Debuggee::Create(o, err);
    ASSERT_TRUE(d) << err;
    EXPECT_NE(d->loaderHook(), 0u);
    DebugEvent ev;
    ASSERT_TRUE(d->waitForDebugEvent(ev, 0));
    ASSERT_EQ(ev.code, CREATE_PROCESS_DEBUG_EVENT);

    std::vector<std::string> loads;
    uint32_t libBase = 0, square = 0, unloadedBase = 0;
    bool hit = false;
    for (;;) {
        ASSERT_TRUE(d->continueDebugEvent(DBG_CONTINUE));
        ASSERT_TRUE(d->waitForDebugEvent(ev, 20000));
        if (ev.code == EXIT_PROCESS_DEBUG_EVENT) break;
        if (ev.code == LOAD_DLL_DEBUG_EVENT) {
            loads.push_back(imageName(*d, ev));
            if (loads.back() == lib) {
                libBase = ev.dll.base;
                square = libBase + libElf->find("shared_square")->value;
                const uint8_t cc = 0xCC;
                ASSERT_TRUE(d->writeMemory(square, &cc, 1));
            }
        } else if (ev.code == UNLOAD_DLL_DEBUG_EVENT) {
            unloadedBase = ev.dll.base;
        } else {
            ASSERT_EQ(ev.code, EXCEPTION_DEBUG_EVENT);
            ASSERT_EQ(ev.exception.code, EXC_BREAKPOINT);
            EXPECT_EQ(ev.exception.address, square);
            hit = true;
            // Back over the int3 with its byte restored.
            const uint8_t orig = d->plantedBreaks().at(square);
            DbkRegs r{};
            ASSERT_TRUE(d->getContext(r));
            r.EIP = square;
            ASSERT_TRUE(d->setContext(r));
            ASSERT_TRUE(d->writeMemory(square, &orig, 1));
        }
    }
    EXPECT_EQ(ev.exitCode, 36u);
    ASSERT_GE(loads.size(), 3u);
    EXPECT_TRUE(endsWith(loads[0], "libc.so.6")) << loads[0];
    EXPECT_TRUE(std::any_of(loads.begin(), loads.end(), [](auto& n) { return endsWith(n, "ld-linux.so.2"); }));
    EXPECT_EQ(loads.back(), lib);
    EXPECT_TRUE(hit);
    EXPECT_NE(libBase, 0u);
    EXPECT_EQ(unloadedBase, libBase);
}

// A second thread comes as a creation event before its first stop, which
// names it; its registers and the main thread's are told apart (the main
// thread's cannot be written while the emulator runs it on); its end comes
// before the next stop.
TEST(Win32DebugTest, ThreadsComeAndGoAtTheStopsThatSeeThem) {
    NEED_QEMU();
    Started s = start("threads");
    ASSERT_TRUE(s.d);
    Debuggee& d = *s.d;
    const uint32_t main = d.mainThread();
    const uint32_t work = s.elf->find("work")->value, joined = s.elf->find("joined")->value;
    const uint8_t cc = 0xCC;
    ASSERT_TRUE(d.writeMemory(work, &cc, 1));
    ASSERT_TRUE(d.writeMemory(joined, &cc, 1));

    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    DebugEvent ev = next(d);
    ASSERT_EQ(ev.code, CREATE_THREAD_DEBUG_EVENT);
    const uint32_t second = ev.tid;
    EXPECT_NE(second, main);
    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    ev = next(d);
    ASSERT_EQ(ev.code, EXCEPTION_DEBUG_EVENT);
    EXPECT_EQ(ev.exception.address, work);
    EXPECT_EQ(ev.tid, second);
    EXPECT_EQ(d.mainThread(), main);  // the first thread, not the one that stopped
    EXPECT_EQ(d.eventThread(), second);
    DbkRegs r{}, other{};
    ASSERT_TRUE(d.getContext(r));
    EXPECT_EQ(r.EIP, work + 1);
    ASSERT_TRUE(d.getContext(other, main));
    EXPECT_NE(other.EIP, r.EIP);
    EXPECT_FALSE(d.setContext(other, main));
    r.EIP = work;
    ASSERT_TRUE(d.setContext(r, second));
    const uint8_t orig = d.plantedBreaks().at(work);
    ASSERT_TRUE(d.writeMemory(work, &orig, 1));

    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    ev = next(d);
    ASSERT_EQ(ev.code, EXIT_THREAD_DEBUG_EVENT);
    EXPECT_EQ(ev.tid, second);
    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    ev = next(d);
    ASSERT_EQ(ev.code, EXCEPTION_DEBUG_EVENT);
    EXPECT_EQ(ev.exception.address, joined);
    EXPECT_EQ(ev.tid, main);
    ASSERT_TRUE(d.getContext(r));
    r.EIP = joined;
    ASSERT_TRUE(d.setContext(r));
    const uint8_t origJoined = d.plantedBreaks().at(joined);
    ASSERT_TRUE(d.writeMemory(joined, &origJoined, 1));
    ASSERT_TRUE(d.continueDebugEvent(DBG_CONTINUE));
    ev = next(d);
    EXPECT_EQ(ev.code, EXIT_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(ev.exitCode, 7u);
}

TEST(Win32DebugTest, CreateRefusesWhatIsNoI386Program) {
    std::string err;
    CreateOptions o;
    o.path = "/bin/true";
    EXPECT_FALSE(Debuggee::Create(o, err));
    EXPECT_NE(err.find("not a 32-bit x86 ELF file"), std::string::npos);
}

}  // namespace
