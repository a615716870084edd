// The agent's side of the mailbox: the exported record, the control segment
// the kernel created, the report routines and the command loop. Nothing here
// needs the VM, so the reports can be driven by tests in one process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"
#include "platform/Sync.h"
#include "stream/JsRecords.h"
#include "stream/JvmDbkWire.h"

namespace vmprobe {

class AgentMailbox {
public:
    // Starts on `fallback` (the exported record) until attach() succeeds;
    // without a kernel isActive stays 0 and every report but ONLOAD is dropped.
    explicit AgentMailbox(uint8_t* fallback) : mb_(fallback) {}
    ~AgentMailbox();

    // Opens the kernel's control segment; false with error when it is not one.
    bool attach(const std::string& segmentName, std::string& error);
    bool attached() const { return region_ != nullptr; }
    // True once the kernel has gone: the agent then runs on without it.
    bool detached() const { return detached_; }

    uint8_t* record() { return mb_; }
    bool isActive() const { return !detached_ && jvmdbk::getU32(mb_, jvmdbk::mb::IsActive) != 0; }
    bool reportCaught() const { return jvmdbk::getU32(mb_, jvmdbk::mb::ReportCaught) != 0; }

    // ONLOAD: takes the three event numbers from the record and clears them.
    void takeHandles();

    // The stream of this agent (its views live in shared memory).
    jvmdbk::JsStreamWriter& stream() { return *stream_; }
    // Resets the stream and announces it in the record.
    void announceAndResetStream();
    // Publishes what was written (before a stop or a command's completion).
    void publishStream();

    // Executes one command (kinds 3..20); the loop sets kind 11 and signals.
    using CommandHandler = std::function<void(uint32_t cmd)>;
    // The report: fill the record first, then call this. Stops until the
    // kernel answered; when the answer is a command, serves commands until
    // RESUME. Answers false when the kernel has gone.
    bool reportDebugEvent(uint32_t kind, const CommandHandler& handler);

    // Report routines (the caller holds the agent lock).
    void reportOnLoad();
    void reportConsoleOutput(bool isErr, const char* text, size_t length, const CommandHandler& h);
    void reportBreak(uint32_t kind, uint32_t thread, uint32_t cls, uint32_t method, uint64_t location,
                     const CommandHandler& h);
    void reportException(uint32_t thread, uint32_t cls, uint32_t method, uint64_t location, const char* text,
                         uint32_t catchClass, uint32_t catchMethod, uint64_t catchLocation, const CommandHandler& h);

    // The interrupt event (the service thread waits on it).
    platform::SharedEvent::WaitResult waitInterrupt();
    void resetInterrupt();

    // Called after the loop ended with RESUME (array caches are released there).
    std::function<void()> onResume;

private:
    platform::SharedEvent& ev(jvmdbk::EventWord w) { return events_[w]; }
    void completeCommand(uint32_t cmd);
    void detach();

    uint8_t* mb_;
    std::unique_ptr<platform::SharedRegion> region_;
    std::array<platform::SharedEvent, jvmdbk::kEventCount> events_;
    std::unique_ptr<platform::PeerWatch> kernel_;
    std::unique_ptr<jvmdbk::JsViewStore> views_;
    std::unique_ptr<jvmdbk::JsStreamWriter> stream_;
    uint32_t handles_[3] = {};
    bool detached_ = false;
};

}  // namespace vmprobe
