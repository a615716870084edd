/*
 * Drives the background worker through its global functions and checks the order in which actions
 * run, that they are freed, and how waits, flushes and refused posts behave. The worker starts out
 * held, so a test can queue its actions first and release them with WorkerEndUpdate. Actions write
 * to a shared log, and the named ones also count their destruction; tests read both after an idle
 * wait or a polling loop. The fixture resets log and counter before a test and shuts the worker
 * down after it.
 */
#include "ide/util/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/Dispatcher.h"
#include "platform/Time.h"

using namespace ide;

namespace {

std::mutex g_logMutex;
std::string g_log;
std::atomic<int> g_destroyed{0};

void Log(const std::string& s) {
    std::lock_guard<std::mutex> g(g_logMutex);
    g_log += s;
}
std::string TakeLog() {
    std::lock_guard<std::mutex> g(g_logMutex);
    // Taking the log also empties it, so the next check sees just what was written since this one.
    return std::exchange(g_log, {});
}

// An action known by its name: two with the same name count as equal when the worker looks for
// duplicates, even if their bodies differ.
struct Rec : WorkerAction {
    std::string name;
    std::function<void()> body;
    explicit Rec(std::string n, std::function<void()> b = {}) : name(std::move(n)), body(std::move(b)) {}
    ~Rec() override { ++g_destroyed; }
    bool SameAs(const WorkerAction* o) const override {
        auto* r = dynamic_cast<const Rec*>(o);
        return r && r->name == name;
    }
    void Execute() override {
        // The name is logged before the body runs, so a test that sees it knows the action has
        // begun, not that it has finished.
        Log(name);
        if (body) body();
    }
};

struct Parse : WorkerParseRequest {
    std::atomic<bool>* ready;
    Parse(const void* node, std::atomic<bool>* r) : WorkerParseRequest(node), ready(r) {}
    bool IsReady() override { return ready->load(); }
    // Logs "P" only if the worker names this request's node as its current file during the run.
    void Execute() override { Log(WorkerCurrentFile() == Node() ? "P" : "p?"); }
};

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TakeLog();
        g_destroyed = 0;
    }
    void TearDown() override {
        WorkerShutdown();
        platform::SetMainDispatcher(nullptr);
    }
};

}  // namespace

TEST_F(WorkerTest, QueueKindsAndPriorities) {
    WorkerPost(new Rec("A"), kQueue1Front, false);
    WorkerPost(new Rec("B"), kQueue1Append, false);
    WorkerPost(new Rec("C"), kQueue1Front, false);
    WorkerPost(new Rec("Y"), kQueue2Append, false);
    WorkerPost(new Rec("W"), kQueue2Front, false);
    WorkerPost(new Rec("X"), kQueue0Append, false);
    EXPECT_EQ(WorkerQueueLength(1), 3);
    // Nothing posted so far has run; releasing the worker here lets the whole queue order be
    // settled first.
    WorkerEndUpdate();
    WorkerWaitIdle(true, true, false);
    // Queue 0 goes first with X. In queue 1, B is appended behind A and C goes in front, giving C,
    // A, B; in queue 2, W goes in front of Y.
    EXPECT_EQ(TakeLog(), "XCABWY");
    EXPECT_EQ(g_destroyed.load(), 6);
}

TEST_F(WorkerTest, RemoveEqualMovesTheActionItself) {
    auto* a = new Rec("A");
    WorkerPost(a, kQueue2Append, false);
    WorkerPost(new Rec("B"), kQueue2Append, false);
    WorkerPost(new Rec("A"), kQueue1Append, false);  // an equal one elsewhere
    WorkerPost(a, kQueue1Front, true);               // re-posted: moved, the equal one freed
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ(WorkerQueueLength(1), 1);
    EXPECT_EQ(WorkerQueueLength(2), 1);
    WorkerEndUpdate();
    WorkerWaitIdle(true, true, false);
    EXPECT_EQ(TakeLog(), "AB");
}

TEST_F(WorkerTest, ParseRequestWaitsForItsTime) {
    std::atomic<bool> ready{false};
    int node = 0;
    WorkerQueueParseRequest(new Parse(&node, &ready));
    WorkerQueueParseRequest(new Parse(&node, &ready));  // replaces the pending one
    EXPECT_EQ(WorkerParseRequestCount(), 1);
    WorkerPost(new Rec("Q"), kQueue1Append, false);
    WorkerEndUpdate();
    // The request's IsReady is still false; with the second argument false, the wait returns
    // although that request is pending.
    WorkerWaitIdle(true, false, false);
    EXPECT_EQ(TakeLog(), "Q");
    EXPECT_EQ(WorkerParseRequestCount(), 1);
    // The count can reach 0 while the request is still running, so the loop below also waits until
    // there is no current file before the log is read.
    ready = true;
    while (WorkerParseRequestCount() != 0 || WorkerCurrentFile() != nullptr) platform::SleepMs(1);
    EXPECT_EQ(TakeLog(), "P");

    // Holds the worker again; the request is ready at once and could otherwise run before it is
    // cancelled.
    WorkerBeginUpdate();
    WorkerQueueParseRequest(new Parse(&node, &ready));
    WorkerCancelNode(&node);
    EXPECT_EQ(WorkerParseRequestCount(), 0);
}

TEST_F(WorkerTest, WaitIdleServesSentCallsWithoutDeadlock) {
    platform::LoopDispatcher main;
    platform::SetMainDispatcher(&main);
    std::thread::id ranOn;
    WorkerPost(new Rec("S", [&] { WorkerSetMainThreadCall([&] { ranOn = std::this_thread::get_id(); }); }),
               kQueue1Append, false);
    WorkerEndUpdate();
    // The worker blocks in its main-thread call while we wait for it.
    WorkerWaitIdle(true, true, false);
    EXPECT_EQ(TakeLog(), "S");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(WorkerTest, FlushFromTheWorkerAndWithNoWait) {
    std::atomic<bool> returned{false};
    WorkerPost(new Rec("F", [&] {
                   WorkerFlush(true, true, true);  // on the worker itself: no wait
                   returned = true;
               }),
               kQueue0Append, false);
    WorkerPost(new Rec("dropped1"), kQueue1Append, false);
    WorkerPost(new Rec("dropped2"), kQueue2Append, false);
    WorkerEndUpdate();
    while (!returned) platform::SleepMs(1);
    WorkerWaitIdle(true, true, false);
    EXPECT_EQ(TakeLog(), "F");
    // F itself and the two actions dropped by its flush make three, so dropped actions are freed
    // without being run.
    EXPECT_EQ(g_destroyed.load(), 3);

    // From the main thread with the no-wait flag: returns while an action runs.
    platform::LoopDispatcher main;
    platform::SetMainDispatcher(&main);
    std::atomic<bool> release{false};
    WorkerPost(new Rec("L", [&] {
                   while (!release) platform::SleepMs(1);
               }),
               kQueue1Append, false);
    while (TakeLog() != "L") platform::SleepMs(1);
    WorkerSetMainThreadNoWait(true);
    // The action L spins until release is set, which happens only after this call. A flush that
    // waited for it would hang here.
    WorkerFlush(true, true, true);
    release = true;
    WorkerSetMainThreadNoWait(false);
    // Posting works again: the stopping flag was cleared.
    WorkerPost(new Rec("after"), kQueue1Append, false);
    WorkerWaitIdle(true, true, false);
    EXPECT_EQ(TakeLog(), "after");
}

TEST_F(WorkerTest, PostDuringStoppingWaitIsRefused) {
    std::atomic<bool> waiting{false};
    WorkerPost(new Rec("R", [&] {
                   while (!waiting) platform::SleepMs(1);
                   platform::SleepMs(20);  // the stopping wait is in progress now
                   WorkerPost(new Rec("Z"), kQueue1Append, false);
               }),
               kQueue1Append, false);
    WorkerEndUpdate();
    while (TakeLog() != "R") platform::SleepMs(1);
    // Sets the flag a little later, so that the wait below has begun by then; R then sleeps 20 ms
    // more before it posts Z.
    std::thread t([&] { platform::SleepMs(5); waiting = true; });
    WorkerWaitIdle(false, false, true);
    t.join();
    platform::SleepMs(30);
    EXPECT_EQ(TakeLog(), "");  // Z never ran
    // R was freed after it ran and Z when it was refused, so the poster keeps no ownership of a
    // refused action.
    EXPECT_EQ(g_destroyed.load(), 2);
    EXPECT_EQ(WorkerQueueLength(1), 0);
}

TEST_F(WorkerTest, FailingActionIsDroppedAndTheLoopGoesOn) {
    WorkerPost(new Rec("E", [] { throw std::runtime_error("boom"); }), kQueue1Append, false);
    WorkerPost(new Rec("N"), kQueue1Append, false);
    WorkerEndUpdate();
    WorkerWaitIdle(true, true, false);
    // E logs its name before its body throws, and N still runs after it.
    EXPECT_EQ(TakeLog(), "EN");
    EXPECT_EQ(g_destroyed.load(), 2);
}
