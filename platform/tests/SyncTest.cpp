#include "platform/Sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Time.h"

using namespace platform;

TEST(CriticalSection, IsRecursiveForItsOwner) {
    CriticalSection cs;
    cs.Enter();
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());
    // Another thread cannot enter while we hold it (three times).
    bool otherGot = true;
    std::thread([&] { otherGot = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGot);
    cs.Leave();
    cs.Leave();
    std::thread([&] { otherGot = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGot);  // still held once
    cs.Leave();
    std::thread([&] {
        otherGot = cs.TryEnter();
        if (otherGot) cs.Leave();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(CriticalSection, ExcludesUnderConcurrency) {
    CriticalSection cs;
    long counter = 0;  // not atomic: the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CriticalSectionLocker outer(cs);
                CriticalSectionLocker inner(cs);  // recursion inside the locked region
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 20000);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    Event ev(false, false);
    EXPECT_FALSE(ev.Wait(0));
    uint64_t t0 = MonotonicMs();
    EXPECT_FALSE(ev.Wait(50));
    EXPECT_GE(MonotonicMs() - t0, 45u);

    ev.Set();
    EXPECT_TRUE(ev.IsSet());
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.IsSet());  // consumed
    EXPECT_FALSE(ev.Wait(10));

    // Four waiters, four Sets: each Set releases exactly one.
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(5000)) ++released;
        });
    SleepMs(50);
    EXPECT_EQ(released.load(), 0);
    for (int i = 1; i <= 4; ++i) {
        ev.Set();
        uint64_t until = MonotonicMs() + 2000;
        while (released.load() < i && MonotonicMs() < until) SleepMs(1);
        SleepMs(20);
        EXPECT_EQ(released.load(), i);
    }
    for (auto& t : waiters) t.join();
    EXPECT_FALSE(ev.IsSet());
}

TEST(Event, ManualResetReleasesAllUntilReset) {
    Event ev(true, false);
    EXPECT_FALSE(ev.Wait(20));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(5000)) ++released;
        });
    SleepMs(30);
    ev.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 4);
    EXPECT_TRUE(ev.IsSet());
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_TRUE(ev.Wait(0));  // not consumed
    ev.Reset();
    EXPECT_FALSE(ev.Wait(20));

    Event initially(true, true);
    EXPECT_TRUE(initially.Wait(0));
}

TEST(Event, WaitForAnyAnswersTheIndexOrTimeout) {
    Event a(false, false), b(true, false), c(false, false);
    Event* events[] = {&a, &b, &c};
    EXPECT_EQ(WaitForAny(events, 0), -1);
    uint64_t t0 = MonotonicMs();
    EXPECT_EQ(WaitForAny(events, 40), -1);
    EXPECT_GE(MonotonicMs() - t0, 35u);

    std::thread setter([&] {
        SleepMs(30);
        c.Set();
    });
    EXPECT_EQ(WaitForAny(events, 5000), 2);
    setter.join();
    EXPECT_FALSE(c.IsSet());  // auto-reset consumed

    b.Set();
    EXPECT_EQ(WaitForAny(events, 0), 1);
    EXPECT_EQ(WaitForAny(events, 0), 1);  // manual reset stays set
    a.Set();
    EXPECT_EQ(WaitForAny(events, 0), 0);  // lowest index first
    b.Reset();
}

TEST(Event, WaitForAnyUnderConcurrencyLosesNoSet) {
    // Producers Set auto-reset events; consumers WaitForAny on all of them. Every
    // consumed signal is counted; no wait may hang.
    Event e1(false, false), e2(false, false);
    Event* events[] = {&e1, &e2};
    std::atomic<int> consumed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 3; ++i)
        consumers.emplace_back([&] {
            while (!stop.load()) {
                if (WaitForAny(events, 20) >= 0) ++consumed;
            }
        });
    for (int i = 0; i < 2000; ++i) {
        (i % 2 ? e1 : e2).Set();
        // Wait until it is consumed, so that Sets never merge.
        uint64_t until = MonotonicMs() + 2000;
        while (consumed.load() <= i && MonotonicMs() < until) std::this_thread::yield();
        ASSERT_EQ(consumed.load(), i + 1);
    }
    stop = true;
    for (auto& t : consumers) t.join();
}

TEST(NamedSemaphore, TwoHandlesShareOneCount) {
    const std::string name = "platform test/sem " + std::to_string(::getpid());
    NamedSemaphore::Unlink(name);
    bool existed = true;
    std::string error;
    auto first = NamedSemaphore::Open(name, 0, existed, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(existed);
    auto second = NamedSemaphore::Open(name, 5, existed, error);
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(existed);
    EXPECT_EQ(first->Name(), second->Name());
    EXPECT_EQ(first->Name().find('/', 1), std::string::npos);  // made safe
    EXPECT_NE(first->Name().find(std::to_string(::getuid())), std::string::npos);  // per user

    // The initial count of the second Open is ignored: the count is 0.
    EXPECT_FALSE(second->Wait(0));
    uint64_t t0 = MonotonicMs();
    EXPECT_FALSE(second->Wait(50));
    EXPECT_GE(MonotonicMs() - t0, 45u);

    // A thread waits on one handle, the other handle releases.
    std::atomic<int> got{0};
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i)
            if (second->Wait(5000)) ++got;
    });
    SleepMs(20);
    EXPECT_TRUE(first->Release(2));
    EXPECT_TRUE(first->Release());
    waiter.join();
    EXPECT_EQ(got.load(), 3);
    EXPECT_FALSE(first->Wait(0));

    EXPECT_TRUE(NamedSemaphore::Unlink(name));
    EXPECT_FALSE(NamedSemaphore::Unlink(name));
    // Handles stay usable after the name is gone.
    EXPECT_TRUE(first->Release());
    EXPECT_TRUE(second->Wait(0));
}
