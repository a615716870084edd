/*
 * Drives both ends of the shared mailbox inside one process: the test plays the kernel through
 * AgentSegment while AgentMailbox reports as the agent. A report that waits for its answer runs on
 * a second thread; the main thread waits for the report, looks at the record and answers, and only
 * then can it join. One test puts a child process in the kernel's place to see the wait end with
 * no answer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "AgentMailbox.h"
#include "AgentSegment.h"
#include "CallJVMDIApi.h"
#include "platform/Process.h"

using namespace jvmdbk;
using vmprobe::AgentMailbox;

namespace {

struct Pair {
    Pair(bool active = true) {
        std::string err;
        kernel = AgentSegment::Create(active, err);
        EXPECT_TRUE(kernel) << err;
        agent = std::make_unique<AgentMailbox>(fallback);
        EXPECT_TRUE(agent->attach(kernel->name(), err)) << err;
    }
    // Members are destroyed in reverse order, so the agent goes before the segment it is attached
    // to and before this buffer it was built on.
    uint8_t fallback[kMailboxSize] = {0xCC, 0xC3};
    std::unique_ptr<AgentSegment> kernel;
    std::unique_ptr<AgentMailbox> agent;
    AgentMailbox::CommandHandler none = [](uint32_t) {};
};

// Runs a report on an agent thread; the kernel side answers with `cmd`.
uint32_t reportAndAnswer(Pair& p, const std::function<void()>& report, uint32_t cmd = 0) {
    std::thread t(report);
    EXPECT_EQ(p.kernel->waitReport(10000), AgentSegment::Wait::Report);
    // The kind is read before the answer, while the agent is still held in its report.
    uint32_t kind = getU32(p.kernel->mailbox(), mb::Kind);
    p.kernel->answer(cmd);
    t.join();
    return kind;
}

}  // namespace

TEST(Mailbox, OnLoadTakesTheHandlesAndClearsThem) {
    Pair p;
    EXPECT_NE(getU32(p.kernel->mailbox(), mb::BlockEv), 0u);
    EXPECT_EQ(reportAndAnswer(p, [&] { p.agent->reportOnLoad(); }), EV_ONLOAD);
    // Read after the join, so the agent is done with the record; the same fields were shown to be
    // filled before the report.
    for (size_t off : {mb::BlockEv, mb::CmdCompleteEv, mb::InterruptEv}) EXPECT_EQ(getU32(p.kernel->mailbox(), off), 0u);
    // Both ends live in this process, so the pid the agent leaves is the test's own.
    EXPECT_EQ(getU32(p.kernel->data(), seg::AgentPid), static_cast<uint32_t>(::getpid()));
}

TEST(Mailbox, InactiveKernelLeavesTheRecordUntouched) {
    Pair p(false);
    std::vector<uint8_t> before(p.kernel->mailbox(), p.kernel->mailbox() + kMailboxSize);
    // These calls run on the test's own thread with nobody to answer, so a report that waited here
    // would hang the test.
    p.agent->reportConsoleOutput(false, "hello", 5, p.none);
    p.agent->reportBreak(EV_BREAK, 1, 2, 3, 4, p.none);
    p.agent->reportException(1, 2, 3, 4, "x", 0, 0, 0, p.none);
    EXPECT_EQ(std::vector<uint8_t>(p.kernel->mailbox(), p.kernel->mailbox() + kMailboxSize), before);
    EXPECT_FALSE(p.kernel->event(EVW_REPORT).IsSet()) << "no stop";
}

TEST(Mailbox, ConsoleLinesAndExceptionTextsAreCut) {
    Pair p;
    std::string line(300, 'L');
    EXPECT_EQ(reportAndAnswer(p, [&] { p.agent->reportConsoleOutput(true, line.data(), line.size(), p.none); }),
              EV_ERR_OUTPUT);
    const char* text = reinterpret_cast<const char*>(p.kernel->mailbox() + mb::Payload);
    // 300 characters go in; 254 are kept and a newline added, 255 in all before the terminating
    // null.
    EXPECT_EQ(std::string(text), std::string(254, 'L') + "\n");

    std::string exc(300, 'E');
    EXPECT_EQ(reportAndAnswer(p, [&] { p.agent->reportException(1, 2, 3, 9, exc.c_str(), 0, 0, 0, p.none); }),
              EV_EXCEPTION);
    // An exception text gets no newline: of 300 characters, 255 stay before the null.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(p.kernel->mailbox() + mb::ExcText)), 255u);
    EXPECT_EQ(getU64(p.kernel->mailbox(), mb::Payload + 0x10), 9u);
}

TEST(Mailbox, CommandLoopServesCommandsUntilResume) {
    Pair p;
    std::vector<uint32_t> served;
    // The handler runs while reportBreak holds the agent thread. It leaves its results in two
    // places, the command record and the stream, and the test checks each. The test reads the
    // served list only after the join, so it needs no lock.
    AgentMailbox::CommandHandler h = [&](uint32_t cmd) {
        served.push_back(cmd);
        putU32(p.agent->record(), mb::CmdRecord + 4, 3);  // a frame count
        p.agent->stream().putU32(0xF00D);
    };
    std::thread t([&] { p.agent->reportBreak(EV_BREAK, 1, 2, 3, 4, h); });
    ASSERT_EQ(p.kernel->waitReport(10000), AgentSegment::Wait::Report);
    EXPECT_EQ(getU32(p.kernel->mailbox(), mb::Kind), EV_BREAK);
    // This answer releases the report but not the agent thread, which stays in reportBreak to
    // serve the getFrames below.
    p.kernel->answer(CMD_NONE);
    CallJVMDIApi api(*p.kernel);
    api.setReady(true);
    uint32_t n = 0;
    int32_t rc = 0;
    ASSERT_TRUE(api.getFrames(77, n, rc)) << api.lastError();
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(getU32(api.currEvent(), mb::Kind), EV_CMD_COMPLETE);
    JsStreamReader r;
    std::string err;
    ASSERT_TRUE(p.kernel->attachStream(getU32(p.kernel->mailbox(), mb::Stream), r, err)) << err;
    EXPECT_EQ(r.getU32(), 0xF00Du);
    // The command is written before the event is set, so the agent finds it when it wakes. Resume
    // ends the loop without reaching the handler: served holds the one getFrames.
    putU32(p.kernel->mailbox(), mb::Cmd, CMD_RESUME);
    p.kernel->event(EVW_BLOCK).Set();
    t.join();
    EXPECT_EQ(served, (std::vector<uint32_t>{CMD_GET_FRAMES}));
    EXPECT_FALSE(p.agent->detached());
}

// The agent never waits for ever on a kernel that went away: it detaches
// and the program runs on.
TEST(Mailbox, KernelGoneEndsTheWait) {
    std::string err;
    platform::ProcessOptions o;
    o.program = "/bin/sleep";
    o.arguments = {"600"};
    auto fakeKernel = platform::Process::Start(o, err);
    ASSERT_TRUE(fakeKernel) << err;
    auto seg = AgentSegment::Create(true, err);
    ASSERT_TRUE(seg) << err;
    // The segment now names the sleeping child as its kernel, so the test can end that process and
    // live on itself. This comes before attach, so the agent never sees another pid.
    putU32(seg->data(), seg::KernelPid, static_cast<uint32_t>(fakeKernel->Pid()));
    uint8_t fallback[kMailboxSize] = {};
    AgentMailbox agent(fallback);
    ASSERT_TRUE(agent.attach(seg->name(), err)) << err;
    // Starts as true, so the false checked below must come from the report.
    bool answered = true;
    std::thread t([&] { answered = agent.reportDebugEvent(EV_BREAK, [](uint32_t) {}); });
    ASSERT_EQ(seg->waitReport(10000), AgentSegment::Wait::Report);
    fakeKernel->Terminate(9);  // and nobody answers
    t.join();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(agent.detached());
    EXPECT_FALSE(agent.isActive());
    EXPECT_EQ(getU32(seg->data(), seg::AgentState), 2u);
    fakeKernel->Wait();
}
