// The kernel's side of the agent's control segment: it creates the segment
// before it starts the VM, hands its name to the agent through the agent
// options, and then receives the agent's reports from the mailbox in place
// of catching a breakpoint at the mailbox address.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"
#include "stream/JsStream.h"
#include "stream/JvmDbkWire.h"

namespace jvmdbk {

class AgentSegment {
public:
    // Creates a segment with an unpredictable name (mode 0600, exclusive), the
    // mailbox initialised (stub bytes, the three event numbers, isActive).
    static std::unique_ptr<AgentSegment> Create(bool active, std::string& error);
    ~AgentSegment();
    AgentSegment(const AgentSegment&) = delete;
    AgentSegment& operator=(const AgentSegment&) = delete;

    const std::string& name() const { return region_->Name(); }
    // The text after "=" of -agentpath: the option letters, then the segment.
    std::string agentOptions(const std::string& letters) const { return letters + ",mailbox=" + name(); }
    // Removes the segment's name once the agent has opened it.
    void unlinkName();

    uint8_t* mailbox() { return region_->Data(); }
    uint8_t* data() { return region_->Data(); }
    platform::SharedEvent& event(EventWord w) { return events_[w]; }

    // Watches the VM process: waits end when it has gone.
    bool watchPeer(pid_t pid, std::string& error);
    const platform::PeerWatch* peer() const { return peer_.get(); }

    enum class Wait { Report, TimedOut, PeerGone };
    // Waits for the agent's next report; the record is then readable in
    // mailbox() until answer().
    Wait waitReport(uint32_t timeoutMs);
    // Answers the report: writes cmd and lets the agent go on.
    void answer(uint32_t cmd);

    // Attaches `reader` to the stream the agent announced with `token`
    // (the mailbox's stream word). False with error for a wrong token or a
    // bad view table.
    bool attachStream(uint32_t token, JsStreamReader& reader, std::string& error);

private:
    AgentSegment() = default;
    std::unique_ptr<platform::SharedRegion> region_;
    std::array<platform::SharedEvent, kEventCount> events_;
    std::unique_ptr<platform::PeerWatch> peer_;
    std::unique_ptr<SharedViewSource> views_;
    bool unlinked_ = false;
};

}  // namespace jvmdbk
