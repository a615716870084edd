// The debug-stub client on real 32-bit programs under qemu-i386: stop replies,
// registers, breakpoints, single steps, memory, exits and faults, and the
// emulator ended with the client.
#include <gtest/gtest.h>

#include "Debuggees.h"

#include <csignal>
#include <fstream>

#include "GdbRemote.h"

using namespace dbk::gdb;

using dbktest::debuggee;

namespace {



TEST(GdbRemoteFrameTest, FramesAndStopReplies) {
    // The two hex digits after the hash are the sum of the payload bytes modulo 256: a lone
    // question mark is 0x3f, a lone c is 0x63.
    EXPECT_EQ(GdbRemote::frame("?"), "$?#3f");
    EXPECT_EQ(GdbRemote::frame("c"), "$c#63");
    struct Row { const char* reply; Stop::Kind kind; int signal; int exit; uint32_t thread; };
    // Numbers in a reply are hexadecimal, so T0b is signal 11. In p1f.1f the part after the dot is
    // the thread. S02 names no thread, which leaves 0, and X09 fills the signal, not the exit
    // code.
    const Row rows[] = {{"T05thread:99c;", Stop::SIGNAL, 5, 0, 0x99c},
                        {"T0bthread:p1f.1f;", Stop::SIGNAL, 11, 0, 0x1f},
                        {"S02", Stop::SIGNAL, 2, 0, 0},
                        {"W07", Stop::EXITED, 0, 7, 0},
                        {"X09", Stop::KILLED, 9, 0, 0}};
    for (const Row& r : rows) {
        // Fresh for each row, so a field the reply does not carry is compared with its default and
        // not with the previous row's value.
        Stop s;
        ASSERT_TRUE(GdbRemote::parseStop(r.reply, s)) << r.reply;
        EXPECT_EQ(s.kind, r.kind) << r.reply;
        EXPECT_EQ(s.signal, r.signal) << r.reply;
        EXPECT_EQ(s.exitCode, r.exit) << r.reply;
        EXPECT_EQ(s.thread, r.thread) << r.reply;
    }
    Stop s;
    // Refused are an empty reply, replies of other kinds, a signal that is not hex, and an exit
    // without its status.
    for (const char* bad : {"", "OK", "E14", "Tzz", "W"}) EXPECT_FALSE(GdbRemote::parseStop(bad, s)) << bad;
}

// A failed launch is recorded here but still returns an empty pointer, so each caller asserts the
// result before using it.
std::unique_ptr<GdbRemote> launch(const char* name, platform::StreamMode out = platform::StreamMode::Null) {
    LaunchOptions o;
    o.program = debuggee(name);
    o.stdoutMode = out;
    std::string err;
    auto g = GdbRemote::Launch(o, err);
    EXPECT_TRUE(g) << err;
    return g;
}

TEST(GdbRemoteTest, RunsToABreakpointStepsAndExits) {
    NEED_QEMU();
    auto g = launch("counter", platform::StreamMode::Pipe);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->initialStop().kind, Stop::SIGNAL);
    EXPECT_EQ(g->initialStop().signal, 5);
    uint32_t entry = 0;
    for (auto [t, v] : g->auxv())
        if (t == 9) entry = v;  // AT_ENTRY
    EXPECT_NE(entry, 0u);

    ASSERT_TRUE(g->insertBreak(entry));
    ASSERT_TRUE(g->resume(false));
    Stop s;
    ASSERT_TRUE(g->waitStop(s, 10000));
    uint32_t r[kRegCount];
    ASSERT_TRUE(g->readRegisters(r));
    EXPECT_EQ(r[EIP], entry);
    // Taken out before the step, so that the program's own instruction at the entry runs and eip
    // moves on.
    ASSERT_TRUE(g->removeBreak(entry));
    ASSERT_TRUE(g->resume(true));
    ASSERT_TRUE(g->waitStop(s, 10000));
    ASSERT_TRUE(g->readRegisters(r));
    EXPECT_NE(r[EIP], entry);
    EXPECT_EQ(s.signal, 5);

    // Code pages are not writable through the stub: breakpoints go through Z0.
    uint8_t byte = 0xCC;
    EXPECT_FALSE(g->writeMemory(entry, &byte, 1));
    ASSERT_TRUE(g->writeRegister(EAX, 0x12345678));
    ASSERT_TRUE(g->readRegisters(r));
    EXPECT_EQ(r[EAX], 0x12345678u);
    uint8_t buf[8];
    // The result is the number of bytes read: none at the unmapped address 0, all eight at the
    // entry.
    EXPECT_EQ(g->readMemory(0, buf, sizeof buf), 0u);
    EXPECT_EQ(g->readMemory(entry, buf, sizeof buf), 8u);

    // No breakpoint is left, so the next stop is the program's end.
    ASSERT_TRUE(g->resume(false));
    ASSERT_TRUE(g->waitStop(s, 10000));
    EXPECT_EQ(s.kind, Stop::EXITED);
    EXPECT_EQ(s.exitCode, 5);
}

TEST(GdbRemoteTest, AFaultStopsWithSegv) {
    NEED_QEMU();
    auto g = launch("fault");
    ASSERT_TRUE(g);
    Stop s;
    ASSERT_TRUE(g->resume(false));
    ASSERT_TRUE(g->waitStop(s, 10000));
    EXPECT_EQ(s.kind, Stop::SIGNAL);
    EXPECT_EQ(s.signal, SIGSEGV);
}

TEST(GdbRemoteTest, TheEmulatorEndsWithTheClient) {
    NEED_QEMU();
    auto g = launch("counter");
    ASSERT_TRUE(g);
    // Kept now, because the client is gone by the time the process is looked up.
    const int pid = g->emulatorPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(g->resume(false));
    ASSERT_TRUE(g->interrupt());
    Stop s;
    ASSERT_TRUE(g->waitStop(s, 10000));
    g.reset();
    // A killed process keeps its proc entry until its parent waits for it, so a failed open shows
    // more than that it died.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_FALSE(stat.good());  // reaped
}

TEST(GdbRemoteTest, ANonProgramIsRefused) {
    NEED_QEMU();
    LaunchOptions o;
    o.program = "/nonexistent/program";
    std::string err;
    EXPECT_FALSE(GdbRemote::Launch(o, err));
    EXPECT_FALSE(err.empty());
}

}  // namespace
