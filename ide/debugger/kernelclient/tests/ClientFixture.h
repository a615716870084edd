// The kernel client's tests: a debug process of our own that records what
// the back end tells it (the smallest counterpart of the real one, which
// sits above this library), the registry store in a directory of the test,
// and the main dispatcher the kernel's messages wake.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <platform/Dispatcher.h>
#include <platform/HostProcess.h>
#include <platform/Process.h>
#include <platform/Time.h>

#include "ide/debugger/api/DebugBackEnds.h"
#include "ide/debugger/kernelclient/KernelClient.h"

namespace kctest {

using namespace ide::debugger;

// Callbacks record first and answer afterwards. Hits, verdicts and class names go to their own
// lists; the other recorded calls go to log as text in order of arrival. An answer comes from the
// matching hook when a test has set one, otherwise from a plain field or a fixed default.
class RecordingDebugProcess : public ITDebugProcCallback {
public:
    explicit RecordingDebugProcess(platform::LoopDispatcher& loop) : loop_(loop) {}
    void processMessages() override { loop_.ProcessPending(); }
    int32_t onProcessGone() override {
        log.push_back("onProcessGone");
        gone = true;
        // Comes after gone is set because the hook may destroy the back end that is calling, as a
        // test does by resetting process_.
        if (onGone) onGone();
        return 0;
    }
    int32_t onTerminate() override {
        log.push_back("onTerminate");
        return 0;
    }
    int32_t onThreadStop(ITDebugThread* thread) override {
        log.push_back("onThreadStop");
        ++stops;
        lastStopped = thread;
        // Read before the hook runs, so lastState keeps the state at the stop even if the hook
        // lets the thread run on; a null thread gives 0.
        lastState = thread ? thread->getState() : 0;
        if (onStop) onStop(thread);
        return 0;
    }
    void onThreadGone(ITDebugThread*, bool java) override { log.push_back(java ? "onThreadGone(java)" : "onThreadGone"); }
    void onThreadCreate(ITDebugThread*, bool java) override {
        log.push_back(java ? "onThreadCreate(java)" : "onThreadCreate");
    }
    bool onClassLoad(const std::string& name, std::string& full) override {
        classes.push_back(name);
        full = sourceFor(name);
        return traced;
    }
    void onClassUnload(const std::string& name) override { log.push_back("onClassUnload(" + name + ")"); }
    bool onExceptionRaised(const TDebugCodePos& pos, ITDebugThread* thread, uint8_t kind, const std::string& text,
                           bool stop) override {
        // The kind is written as a number, so kind 2 gives "onExceptionRaised(2)".
        log.push_back("onExceptionRaised(" + std::to_string(kind) + ")");
        return onException ? onException(pos, thread, kind, text) : stop;
    }
    bool onBkptHit(TBreakpointTag tag, const TDebugCodePos& pos, ITDebugThread* thread) override {
        // Recorded before the answer is formed, so a hit that is told to run on still counts in
        // hits while stops stays as it was.
        hits.push_back({tag, pos});
        return onHit ? onHit(thread) : hitAnswer;
    }
    void onBkptVerify(TBreakpointTag tag, bool invalid) override { verdicts.push_back({tag, invalid}); }
    int32_t evaluateExpr(const char* expr, ITDebugThread* t, const TDebugCodePos& pos, char* buf,
                         int32_t size) override {
        return onEvaluate ? onEvaluate(expr, t, pos, buf, size) : 0;
    }
    std::string formFullName(const std::string& className, const std::string& file) override {
        // Both parts are kept as they come: class a.B with file a\B.java gives
        // "/src/a.B/a\B.java".
        return "/src/" + className + "/" + file;
    }
    bool readyToRun() override { return ready; }

    // Compares whole entries, so "onThreadCreate" does not match "onThreadCreate(java)".
    bool has(const std::string& entry) const {
        for (const auto& e : log)
            if (e == entry) return true;
        return false;
    }

    std::vector<std::string> log, classes;
    std::vector<std::pair<TBreakpointTag, TDebugCodePos>> hits;
    std::vector<std::pair<TBreakpointTag, bool>> verdicts;
    std::function<std::string(const std::string&)> sourceFor = [](const std::string&) { return std::string(); };
    std::function<void()> onGone;
    std::function<void(ITDebugThread*)> onStop;
    // Decides a breakpoint hit (none: hitAnswer).
    std::function<bool(ITDebugThread*)> onHit;
    // Decides whether an exception stops (none: as the back end asks).
    std::function<bool(const TDebugCodePos&, ITDebugThread*, uint8_t, const std::string&)> onException;
    // The IDE's evaluator of expressions the kernel hands on (none: no value).
    std::function<int32_t(const char*, ITDebugThread*, const TDebugCodePos&, char*, int32_t)> onEvaluate;
    ITDebugThread* lastStopped = nullptr;
    uint8_t lastState = 0;
    // The stop at the debuggee's start counts too, so a first breakpoint hit makes this 2.
    int stops = 0;
    bool gone = false;
    bool traced = true;
    bool hitAnswer = true;
    bool ready = true;

private:
    platform::LoopDispatcher& loop_;
};

class ClientFixture : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart; tests within one program
        // reuse the name, which is why TearDown removes the directory.
        dir_ = std::filesystem::temp_directory_path() / ("kclient-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        setenv("TW_REGISTRY_FILE", (dir_ / "registry").c_str(), 1);
        platform::SetMainDispatcher(&loop_);
    }
    void TearDown() override {
        // The debug process goes before the back ends, and both go while the dispatcher, the
        // registry path and the directory are still in place.
        process_.reset();
        FreeDebuggerBackEnds();
        platform::SetMainDispatcher(nullptr);
        unsetenv("TW_REGISTRY_FILE");
        std::filesystem::remove_all(dir_);
    }
    // Runs the IDE's turns until the condition holds (bounded).
    bool runUntil(const std::function<bool()>& done, uint32_t ms = 60000) {
        const uint64_t deadline = platform::MonotonicMs() + ms;
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with ms at 0. The deadline is only looked at between turns.
        while (!done()) {
            if (platform::MonotonicMs() >= deadline) return false;
            // Asked anew each turn, since the client may appear or go while waiting; without one,
            // only the loop runs, 5 ms at a time.
            if (TMyDbk* root = KernelClientIfAny()) root->Pump(&ide_);
            else loop_.RunFor(5);
        }
        return true;
    }

    // Declared before ide_, which holds a reference to it and so must be destroyed first.
    platform::LoopDispatcher loop_;
    RecordingDebugProcess ide_{loop_};
    std::unique_ptr<ITDebugProcApi> process_;
    std::filesystem::path dir_;
};

}  // namespace kctest
