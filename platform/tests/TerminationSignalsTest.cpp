/*
 * Raises real signals in the test process and runs a dispatcher loop to receive them. The loop
 * must be the main dispatcher before the watcher is installed, and the watcher must go before the
 * old handler is checked.
 */
#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <thread>
#include <vector>

#include "platform/Dispatcher.h"

using namespace platform;

// A signal reaches the callback on the main thread, once per signal; after
// the watcher goes, the handler it replaced is back.
TEST(TerminationSignals, EachSignalRunsTheRequestOnTheMainThreadAndTheOldHandlerComesBack) {
    LoopDispatcher d;
    SetMainDispatcher(&d);
    struct sigaction ignore = {}, before = {};
    // SIG_IGN serves as a recognizable earlier handler; before keeps the process's own for the
    // end.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTERM, &ignore, &before);
    {
        // Declared before t, so they outlive the watcher whose callback refers to them.
        std::vector<int> got;
        std::thread::id ranOn;
        std::string error;
        auto t = TerminationSignals::Install(
            [&](int signal) {
                got.push_back(signal);
                ranOn = std::this_thread::get_id();
                // The second signal ends the loop, well before the 10 seconds run out.
                if (got.size() == 2) d.Quit();
            },
            error);
        ASSERT_TRUE(t) << error;
        std::string second;
        EXPECT_FALSE(TerminationSignals::Install([](int) {}, second)) << "two watchers at once";
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        EXPECT_TRUE(d.RunFor(10000));
        EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGHUP}));
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    }
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGTERM, &before, nullptr);
    SetMainDispatcher(nullptr);
}
