// The VM host process of a JDK 1.1 program, run as a native 32-bit debuggee
// under the emulator's debug stub (w32::Debuggee): it starts the host with the
// evaluator's rewritten command line, watches its modules for the VM library,
// finds the library's event record by its export, keeps the breakpoint on the
// record's stub and hands every hit to the evaluator's event handler. The
// program's console output goes into the process's event log (records as the
// kernel's process keeps them: kind 0x8000 standard output, 0x10000 standard
// error).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EventBuf.h"
#include "JavaEvaluator11.h"

namespace dbk::w32 {
class Debuggee;
}

namespace jvmdbk {

class JavaVmHost11 : public JavaHost11, private VmMemory11 {
public:
    static constexpr uint32_t kLogStdout = 0x8000, kLogStderr = 0x10000;

    explicit JavaVmHost11(JavaEvaluator11& ev);
    ~JavaVmHost11() override;

    // Starts the host program of the launch; false with error when it cannot.
    bool start(const JavaLaunch& launch, std::string& error);
    // Runs the program until it ends or ms pass; false on time-out.
    bool runToEnd(uint32_t ms);

    // Called after each VM event while its thread is still stopped.
    std::function<void(uint32_t kind, uint32_t osId)> onEvent;

    uint32_t exitCode() const { return exitCode_; }
    bool vmLibraryLoaded() const { return handler_ != nullptr; }
    bool eventsActive() const { return active_; }
    // Kinds of the VM events handled, in order, each with the thread id of the
    // stub's hit.
    struct Seen {
        uint32_t kind, osId;
    };
    const std::vector<Seen>& events() const { return events_; }
    // Events after which the handler asked to keep the program stopped. No
    // IDE is there to resume it: the driver records the stop and goes on.
    const std::vector<Seen>& stops() const { return stops_; }
    // Thread ids the stub reported.
    const std::set<uint32_t>& stubThreads() const { return stubThreads_; }
    dbk::EventBuf& eventLog() { return eventLog_; }
    // The log's console records as {kind, text}.
    std::vector<std::pair<uint32_t, std::string>> consoleLog() const;

    // JavaHost11
    VmMemory11& memory() override { return *this; }
    bool hasThread(uint32_t osId) override { return liveThreads_.count(osId) != 0; }
    void consoleOutput(bool toStderr, uint32_t osId, const std::string& text) override;

private:
    uint32_t read(uint32_t addr, void* buf, uint32_t n) override;
    uint32_t write(uint32_t addr, const void* buf, uint32_t n) override;
    void moduleLoaded(uint32_t base, uint32_t namePtr);

    JavaEvaluator11& ev_;
    std::unique_ptr<dbk::w32::Debuggee> d_;
    std::unique_ptr<JavaEvReader11> handler_;
    bool active_ = false;
    uint32_t exitCode_ = 0;
    std::vector<Seen> events_, stops_;
    std::set<uint32_t> stubThreads_, liveThreads_;
    dbk::EventBuf eventLog_{4096};
    uint32_t eventCount_ = 0;
};

}  // namespace jvmdbk
