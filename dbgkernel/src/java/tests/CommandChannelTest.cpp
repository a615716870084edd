/*
 * Drives CallJVMDIApi, the kernel's sending half of the command channel, against an agent played
 * by a second thread on the same control segment. A test first queues the result words, then calls
 * the api; the thread copies the argument record, writes the results over it in the mailbox,
 * echoes the sequence number and signals completion. The test then compares what the caller got
 * back with the record as the agent found it. Results have to be queued before the call, because
 * the thread picks them up while the caller is still waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "CallJVMDIApi.h"

using namespace jvmdbk;

namespace {

// A scripted agent on a thread of its own: it serves commands exactly as the
// agent's command loop does (block, command, results, kind 11, sequence
// echo, command complete) and records the argument records it was sent.
class FakeAgent {
public:
    explicit FakeAgent(AgentSegment& s) : seg_(s) {
        // Started in the body, not in the initializer list: thread_ is declared ahead of the
        // mutex, the condition variable and the flags, and run() uses them at once.
        thread_ = std::thread([this] { run(); });
    }
    ~FakeAgent() {
        // Set before the event, so that the woken thread is sure to see it. The release() below
        // frees a thread still held in a stall; it finishes that command, finds the block word set
        // again and leaves, and only then can join() return.
        stop_ = true;
        seg_.event(EVW_BLOCK).Set();
        release();
        thread_.join();
    }
    // Results the agent writes for the next command: (offset, value) words.
    void answerWith(std::vector<std::pair<uint32_t, uint32_t>> words) {
        // Replaces whatever was queued. Offsets count from the start of the command record, so {4,
        // 3} puts 3 at mailbox offset 0x154.
        std::lock_guard<std::mutex> l(m_);
        results_ = std::move(words);
    }
    // The next command waits until release() before it completes.
    void stallNext() { stall_ = true; }
    void release() {
        std::lock_guard<std::mutex> l(m_);
        // The flag stays set until a stall uses it up, so a release that comes before the agent
        // has reached its wait is not lost.
        released_ = true;
        cv_.notify_all();
    }
    // Counts commands completed since construction. An api call can return before the count goes
    // up, since the agent signals completion first.
    void waitServed(uint32_t n) {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return served_ >= n; });
    }
    // Returns a copy of the record as it stood before the results were written, so presets of
    // result words can still be checked after the call.
    std::vector<uint8_t> lastRecord() {
        std::lock_guard<std::mutex> l(m_);
        return record_;
    }
    uint32_t lastKind() const { return lastKind_; }

private:
    void run() {
        uint8_t* m = seg_.mailbox();
        for (;;) {
            seg_.event(EVW_BLOCK).Wait();
            // Reset comes before the look at stop_. If it wipes out the destructor's signal, stop_
            // is already true and the thread still leaves.
            seg_.event(EVW_BLOCK).Reset();
            if (stop_) return;
            uint32_t cmd = getU32(m, mb::Cmd);
            uint32_t seq = getU32(m, mb::CmdSeq);
            {
                std::lock_guard<std::mutex> l(m_);
                record_.assign(m + mb::CmdRecord, m + mb::CmdRecord + mb::CmdRecordSize);
                lastKind_ = cmd;
            }
            // The exchange makes the stall good for one command. By now the arguments are
            // recorded, but neither results nor sequence number have been written, so the kernel
            // sees a command that is taken and unfinished.
            if (stall_.exchange(false)) {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [&] { return released_; });
                released_ = false;
            }
            std::vector<std::pair<uint32_t, uint32_t>> results;
            {
                std::lock_guard<std::mutex> l(m_);
                // The swap leaves the queue empty, so results serve one command only. It happens
                // after the stall, so a stalled command gets what is queued at the time of its
                // release.
                results.swap(results_);
            }
            for (auto [off, v] : results) putU32(m, mb::CmdRecord + off, v);
            if (!cmdKeepsKind(cmd)) putU32(m, mb::Kind, EV_CMD_COMPLETE);
            // Results, kind and sequence number are all in place before the event is set, because
            // the kernel may read them as soon as it wakes.
            putU32(seg_.data(), seg::CmdDoneSeq, seq);
            seg_.event(EVW_CMD_DONE).Set();
            std::lock_guard<std::mutex> l(m_);
            ++served_;
            cv_.notify_all();
        }
    }

    AgentSegment& seg_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, stall_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
    uint32_t served_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> results_;
    std::vector<uint8_t> record_;
    std::atomic<uint32_t> lastKind_{0};
};

struct Fixture {
    Fixture() {
        std::string err;
        seg = AgentSegment::Create(true, err);
        EXPECT_TRUE(seg) << err;
        api = std::make_unique<CallJVMDIApi>(*seg, 2000);
        api->setReady(true);
        agent = std::make_unique<FakeAgent>(*seg);
    }
    // The order matters: members are destroyed in reverse, so the agent's thread is joined while
    // the segment it works on still exists.
    std::unique_ptr<AgentSegment> seg;
    std::unique_ptr<CallJVMDIApi> api;
    std::unique_ptr<FakeAgent> agent;
};

// Offsets are relative to the copied command record, not to the mailbox.
uint32_t word(const std::vector<uint8_t>& rec, uint32_t off) { return getU32(rec.data(), off); }
uint64_t word64(const std::vector<uint8_t>& rec, uint32_t off) { return getU64(rec.data(), off); }

}  // namespace

// Every command kind: the argument record the agent receives (with the
// presets of the result words) and the results the caller gets back.
TEST(CommandChannel, EveryKindRoundTrips) {
    Fixture f;
    struct Row {
        uint32_t kind;
        std::vector<std::pair<uint32_t, uint32_t>> results;
        std::function<bool(CallJVMDIApi&)> call;
        std::function<void(const std::vector<uint8_t>&)> checkArgs;
    };
    // The rows' lambdas hold references to these three, so they must outlive the table.
    uint32_t n = 0;
    int32_t rc = 0;
    bool started = false;
    // For kind 9 the agent finds 0 at 0xC and 0xFFFFFFFF at 0x10, writes 4 and 0 there, and the
    // caller gets n = 4 and rc = 0. A nonzero code need not fail the call: kind 15 returns true
    // with rc = 35, while setBreakpoint, which has no rc, answers false on 23. The counts before
    // names differ: "java" is sent as 5, with the NUL, "Main.java" as 9, without it.
    std::vector<Row> rows = {
        {3, {}, [&](CallJVMDIApi& a) { return a.ignorePackage("java"); },
         [](auto& r) { EXPECT_EQ(word(r, 0), 5u); EXPECT_STREQ(reinterpret_cast<const char*>(&r[4]), "java"); }},
        {4, {{0x14, 0}}, [&](CallJVMDIApi& a) { return a.setBreakpoint(7, 0x11, 0x1234567890ull); },
         [](auto& r) { EXPECT_EQ(word(r, 0), 7u); EXPECT_EQ(word(r, 4), 0x11u); EXPECT_EQ(word64(r, 8), 0x1234567890ull); EXPECT_EQ(word(r, 0x10), 1u); }},
        {4, {{0x14, 0}}, [&](CallJVMDIApi& a) { return a.clearBreakpoint(7, 0x11, 3); },
         [](auto& r) { EXPECT_EQ(word(r, 0x10), 0u); }},
        // The agent's answer decides: a refused breakpoint is not set.
        {4, {{0x14, 23}}, [&](CallJVMDIApi& a) { return !a.setBreakpoint(7, 0x11, 3); }, [](auto&) {}},
        {5, {{0x1C, 1}}, [&](CallJVMDIApi& a) { return a.threadStep(99, 7, 0x11, 8, true, started) && started; },
         [](auto& r) { EXPECT_EQ(word(r, 0), 99u); EXPECT_EQ(word64(r, 0x10), 8u); EXPECT_EQ(r[0x18], 1); }},
        {5, {{0x1C, 0}}, [&](CallJVMDIApi& a) { return a.threadStep(99, 7, 0x11, 8, false, started) && !started; },
         [](auto& r) { EXPECT_EQ(r[0x18], 0); }},
        {6, {}, [&](CallJVMDIApi& a) { return a.clearThreadStep(99); }, [](auto& r) { EXPECT_EQ(word(r, 0), 99u); }},
        {7, {{4, 3}, {8, 0}}, [&](CallJVMDIApi& a) { return a.getFrames(99, n, rc) && n == 3 && rc == 0; },
         [](auto& r) { EXPECT_EQ(word(r, 0), 99u); }},
        {8, {{0x10, 2}, {0x14, 0}}, [&](CallJVMDIApi& a) { return a.getLocals(99, 1, 0x11, 7, n, rc) && n == 2; },
         [](auto& r) { EXPECT_EQ(word(r, 4), 1u); EXPECT_EQ(word(r, 8), 0x11u); EXPECT_EQ(word(r, 0xC), 7u); EXPECT_EQ(word(r, 0x14), 0u); }},
        {9, {{0xC, 4}, {0x10, 0}}, [&](CallJVMDIApi& a) { return a.getFields(99, 40, 7, n, rc) && n == 4 && rc == 0; },
         [](auto& r) { EXPECT_EQ(word(r, 4), 40u); EXPECT_EQ(word(r, 0xC), 0u); EXPECT_EQ(word(r, 0x10), 0xFFFFFFFFu); }},
        {10, {{4, 260}, {8, 0}}, [&](CallJVMDIApi& a) { return a.getArrayLength(41, n, rc) && n == 260; },
         [](auto& r) { EXPECT_EQ(word(r, 4), CallJVMDIApi::kArrayLengthPreset); }},
        {11, {{0x10, 100}, {0x14, 0}}, [&](CallJVMDIApi& a) { return a.getArrayElements(41, "[I", 100, 200, n, rc) && n == 100; },
         [](auto& r) { EXPECT_EQ(r[4], 'I'); EXPECT_EQ(word(r, 8), 100u); EXPECT_EQ(word(r, 0xC), 200u); }},
        {12, {{4, 0}}, [&](CallJVMDIApi& a) { return a.getStringValue(42, rc) && rc == 0; },
         [](auto& r) { EXPECT_EQ(word(r, 0), 42u); EXPECT_EQ(word(r, 4), 0xFFFFFFFFu); }},
        {13, {}, [&](CallJVMDIApi& a) { return a.ntyIfFileLoaded("Main.java"); },
         [](auto& r) { EXPECT_EQ(word(r, 0), 9u); EXPECT_STREQ(reinterpret_cast<const char*>(&r[4]), "Main.java"); }},
        {14, {{8, 1}, {0xC, 0}}, [&](CallJVMDIApi& a) { return a.getStaticFields(99, 7, n, rc) && n == 1 && rc == 0; },
         [](auto& r) { EXPECT_EQ(word(r, 4), 7u); EXPECT_EQ(word(r, 0xC), 0xFFFFFFFFu); }},
        {15, {{0x18, 35}}, [&](CallJVMDIApi& a) { return a.setLocal(1, 0x11, 7, 2, 0x8000000000000001ull, rc) && rc == 35; },
         [](auto& r) { EXPECT_EQ(word(r, 0xC), 2u); EXPECT_EQ(word64(r, 0x10), 0x8000000000000001ull); }},
        {16, {{0x18, 0}}, [&](CallJVMDIApi& a) { return a.setField(40, 7, 0x21, 5, rc) && rc == 0; },
         [](auto& r) { EXPECT_EQ(word(r, 8), 0x21u); EXPECT_EQ(word64(r, 0x10), 5u); }},
        {17, {{0x18, 0}}, [&](CallJVMDIApi& a) { return a.setArrayElement(41, "[J", 3, 6, rc) && rc == 0; },
         [](auto& r) { EXPECT_EQ(r[4], 'J'); EXPECT_EQ(word(r, 8), 3u); }},
        {18, {{4, 6}, {8, 0}}, [&](CallJVMDIApi& a) { return a.getFieldsInfo(7, n, rc) && n == 6; },
         [](auto& r) { EXPECT_EQ(word(r, 0), 7u); }},
        {19, {{8, 3}, {0xC, 0}}, [&](CallJVMDIApi& a) { return a.getLocalsInfo(7, 0x11, n, rc) && n == 3; },
         [](auto& r) { EXPECT_EQ(word(r, 4), 0x11u); }},
        {20, {{4, 2}, {8, 0}}, [&](CallJVMDIApi& a) { return a.getInterfaces(7, n, rc) && n == 2; },
         [](auto& r) { EXPECT_EQ(word(r, 0), 7u); }},
    };
    for (auto& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind));
        // Starts from a kind other than EV_CMD_COMPLETE, so the last check of the loop can tell a
        // kind left alone from one the agent overwrote.
        putU32(f.seg->mailbox(), mb::Kind, EV_BREAK);
        f.agent->answerWith(row.results);
        ASSERT_TRUE(row.call(*f.api)) << f.api->lastError();
        EXPECT_EQ(f.agent->lastKind(), row.kind);
        row.checkArgs(f.agent->lastRecord());
        EXPECT_EQ(getU32(f.api->currEvent(), mb::Kind), cmdKeepsKind(row.kind) ? EV_BREAK : EV_CMD_COMPLETE);
    }
}

TEST(CommandChannel, NamesAreCutTo259Characters) {
    Fixture f;
    std::string longName(300, 'n');
    ASSERT_TRUE(f.api->ntyIfFileLoaded(longName.c_str()));
    auto r = f.agent->lastRecord();
    // The 4-byte count, 259 characters and the NUL come to 264 bytes, exactly the size of the
    // command record. ignorePackage counts the NUL as well, hence 260 below for the same cut.
    EXPECT_EQ(word(r, 0), 259u);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&r[4])), 259u);
    ASSERT_TRUE(f.api->ignorePackage(longName.c_str()));
    EXPECT_EQ(word(f.agent->lastRecord(), 0), 260u);
}

TEST(CommandChannel, RefusedWhenNotStoppedOrForBadKinds) {
    Fixture f;
    f.api->setReady(false);
    uint32_t n = 0;
    int32_t rc = 0;
    EXPECT_FALSE(f.api->getFrames(1, n, rc));
    f.api->setReady(true);
    // Ready is still true here, so terminating must refuse the command by itself.
    f.api->setTerminating(true);
    EXPECT_FALSE(f.api->getFrames(1, n, rc));
    f.api->setTerminating(false);
    uint8_t rec[4] = {};
    // The numbers just outside the range of sendable commands, 3 to 20.
    for (uint32_t k : {0u, 1u, 2u, 21u}) EXPECT_FALSE(f.api->sendCmd(k, rec, 4)) << k;
    // An unanswered array length keeps its preset and counts as no answer.
    f.agent->answerWith({});
    EXPECT_FALSE(f.api->getArrayLength(5, n, rc));
}

// A command that times out is an error and the channel is broken; the late
// completion does not answer the next command, and once the agent has caught
// up the channel works again with the right answers.
TEST(CommandChannel, TimeOutBreaksTheChannelAndALateReplyAnswersNothing) {
    std::string err;
    auto seg = AgentSegment::Create(true, err);
    ASSERT_TRUE(seg) << err;
    // Built by hand with 100 in place of the Fixture's 2000, as this test has to sit through the
    // time limit.
    CallJVMDIApi api(*seg, 100);
    api.setReady(true);
    FakeAgent agent(*seg);
    uint32_t n = 0;
    int32_t rc = 0;

    agent.stallNext();
    agent.answerWith({{4, 111}, {8, 0}});  // the late answer of command 1
    EXPECT_FALSE(api.getFrames(1, n, rc));
    EXPECT_NE(api.lastError().find("timed out"), std::string::npos) << api.lastError();
    EXPECT_TRUE(api.broken());
    EXPECT_FALSE(api.getFrames(2, n, rc)) << "nothing is sent while the agent is behind";
    EXPECT_NE(api.lastError().find("has not finished"), std::string::npos) << api.lastError();

    agent.release();
    // Waits until the late completion is fully written. Queuing the next results earlier could
    // replace the 111 before the stalled command has taken it.
    agent.waitServed(1);
    EXPECT_FALSE(api.broken());
    agent.answerWith({{4, 222}, {8, 0}});
    ASSERT_TRUE(api.getFrames(3, n, rc)) << api.lastError();
    EXPECT_EQ(n, 222u) << "the answer is the new command's, not the late one's";
    // The record holds thread 3, the argument of the call just made.
    EXPECT_EQ(word(agent.lastRecord(), 0), 3u);
}

TEST(CommandChannel, InterruptAndResumeWords) {
    Fixture f;
    EXPECT_FALSE(f.seg->event(EVW_INTERRUPT).IsSet());
    f.api->signalInterrupt();
    // The fake agent neither waits for this word nor resets it, so the signal is still there to be
    // seen.
    EXPECT_TRUE(f.seg->event(EVW_INTERRUPT).IsSet());
    // The first and the last sendable kind share one record address.
    EXPECT_EQ(CallJVMDIApi::setCmdAddr(3), mb::CmdRecord);
    EXPECT_EQ(CallJVMDIApi::setCmdAddr(20), mb::CmdRecord);
}
