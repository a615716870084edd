/*
 * Tests how calls from worker threads reach the thread that owns a LoopDispatcher. Send waits
 * until its call has run there, while Post only queues it. The owner runs sent calls inside
 * WaitServing, and posted ones too in Run or ProcessPending. The waits have generous limits, so
 * that a lost wakeup shows up as a failed check.
 */
#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Time.h"

using namespace platform;

TEST(Dispatcher, WorkerSendsWhileMainWaitsServingForIt) {
    LoopDispatcher d;
    Event workerDone(true, false);
    std::thread::id ranOn;
    int result = 0;
    std::thread worker([&] {
        // The main thread is (or soon will be) inside WaitServing for this worker.
        SleepMs(20);
        d.Send([&] {
            ranOn = std::this_thread::get_id();
            result = 42;
        });
        EXPECT_EQ(result, 42);  // Send returned after the call ran
        workerDone.Set();
    });
    // Must come before the join: the worker cannot finish until this thread has run its call.
    EXPECT_TRUE(d.WaitServing(workerDone, 10000));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(result, 42);
}

TEST(Dispatcher, ManyWorkersSendManyCallsDuringOneWait) {
    LoopDispatcher d;
    constexpr int kWorkers = 4, kCalls = 200;
    std::atomic<int> left{kWorkers};
    Event allDone(true, false);
    int total = 0;  // touched only on the main thread
    const auto mainId = std::this_thread::get_id();
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i)
                d.Send([&] {
                    EXPECT_EQ(std::this_thread::get_id(), mainId);
                    ++total;
                });
            // The atomic decrement reaches 0 in one worker only, the last, so the event is set
            // after every Send has returned.
            if (--left == 0) allDone.Set();
        });
    EXPECT_TRUE(d.WaitServing(allDone, 20000));
    for (auto& t : workers) t.join();
    EXPECT_EQ(total, kWorkers * kCalls);
}

// Code that waits must not be surprised by unrelated posted work, so such calls stay queued until
// the loop runs them.
TEST(Dispatcher, WaitServingTimesOutAndDoesNotRunPostedCalls) {
    LoopDispatcher d;
    Event never(true, false);
    bool posted = false;
    d.Post([&] { posted = true; });
    uint64_t t0 = MonotonicMs();
    EXPECT_FALSE(d.WaitServing(never, 50));
    // A little under the 50 ms asked for, to allow for rounding of the clock.
    EXPECT_GE(MonotonicMs() - t0, 45u);
    EXPECT_FALSE(posted);
    EXPECT_EQ(d.ProcessPending(), 1u);
    EXPECT_TRUE(posted);
}

TEST(Dispatcher, SendOnTheMainThreadRunsDirectly) {
    LoopDispatcher d;
    EXPECT_TRUE(d.IsMainThread());
    bool ran = false;
    // Queuing would hang here, as this thread is the one that would have to serve the call.
    d.Send([&] { ran = true; });
    EXPECT_TRUE(ran);
    bool other = true;
    std::thread([&] { other = d.IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(Dispatcher, ExceptionsReachTheSender) {
    LoopDispatcher d;
    Event done(true, false);
    std::string caught;
    std::thread worker([&] {
        try {
            // Thrown on the main thread, carried over and thrown again in the worker; WaitServing
            // itself goes on undisturbed.
            d.Send([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done.Set();
    });
    EXPECT_TRUE(d.WaitServing(done, 10000));
    worker.join();
    EXPECT_EQ(caught, "from the main thread");
    // On the main thread the exception simply propagates.
    EXPECT_THROW(d.Send([] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(Dispatcher, NestedWaitInsideASentCall) {
    // A sent call waits (serving) for a second worker, which Sends too.
    LoopDispatcher d;
    Event firstDone(true, false), secondDone(true, false);
    std::vector<int> order;
    std::thread second;
    std::thread first([&] {
        d.Send([&] {
            order.push_back(1);
            second = std::thread([&] {
                d.Send([&] { order.push_back(2); });
                secondDone.Set();
            });
            // The outer wait is still on the stack. This inner one must serve the second worker's
            // call, or neither wait would end: 1 is pushed, then 2 from in here, then 3.
            EXPECT_TRUE(d.WaitServing(secondDone, 10000));
            order.push_back(3);
        });
        firstDone.Set();
    });
    EXPECT_TRUE(d.WaitServing(firstDone, 10000));
    first.join();
    // The thread was started inside the first sent call, which has ended by now, so it can be
    // joined.
    second.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(LoopDispatcher, RunsPostedAndSentCallsUntilQuit) {
    LoopDispatcher d;
    SetMainDispatcher(&d);
    EXPECT_EQ(MainDispatcher(), &d);
    std::vector<int> seen;
    std::thread worker([&] {
        // i is captured by value, since the loop has moved on by the time the call runs.
        for (int i = 0; i < 100; ++i) MainDispatcher()->Post([&, i] { seen.push_back(i); });
        int sentValue = 0;
        MainDispatcher()->Send([&] { sentValue = 7; });
        EXPECT_EQ(sentValue, 7);
        // Posted last, so it runs after the 100 calls before it.
        MainDispatcher()->Post([&] { d.Quit(); });
    });
    d.Run();
    worker.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);  // posted calls keep their order
    // The dispatcher is a local object; the global pointer must not outlive it.
    SetMainDispatcher(nullptr);
}

TEST(LoopDispatcher, QuitFromAnotherThreadAndRunFor) {
    LoopDispatcher d;
    uint64_t t0 = MonotonicMs();
    std::thread quitter([&] {
        SleepMs(30);
        d.Quit();
    });
    d.Run();
    EXPECT_GE(MonotonicMs() - t0, 25u);
    quitter.join();

    t0 = MonotonicMs();
    // Also shows that the earlier Quit was used up by Run.
    EXPECT_FALSE(d.RunFor(40));  // nothing to do: times out
    EXPECT_GE(MonotonicMs() - t0, 35u);
    d.Quit();
    EXPECT_TRUE(d.RunFor(5000));  // a Quit before RunFor returns at once
}

namespace {
// Tells when a Send has queued its call and woken the loop; from then on the
// sender touches only its own call record, so the dispatcher may go.
class WakeTrackingDispatcher : public LoopDispatcher {
public:
    std::atomic<bool> woken{false};

protected:
    // Called on the sending thread, hence the atomic flag. The base version is not needed, as no
    // loop is running in this test.
    void WakeForSent() override { woken.store(true); }
};
}  // namespace

TEST(Dispatcher, DestroyedDispatcherFailsWaitingSenders) {
    auto d = std::make_unique<WakeTrackingDispatcher>();
    // The worker uses a plain pointer because d itself is changed by the reset below.
    WakeTrackingDispatcher* raw = d.get();
    std::atomic<bool> threw{false};
    std::thread worker([&] {
        try {
            raw->Send([] {});
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    while (!raw->woken.load()) SleepMs(1);
    // Only after the flag is set: destroying it earlier could let the worker call Send on a dead
    // object.
    d.reset();
    worker.join();
    EXPECT_TRUE(threw.load());
}
