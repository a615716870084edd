/*
 * Builds the shared memory through which the kernel and the agent in the Java VM talk, and runs
 * the kernel's half of the exchange. Create fills the mailbox and header and binds the events to
 * words inside the segment. After that, waitReport blocks until the agent reports or its process
 * ends, and answer stores the reply and lets the agent go on. The segment's name can be removed
 * early; otherwise the destructor does it.
 */
#include "AgentSegment.h"

#include <unistd.h>

#include <algorithm>

namespace jvmdbk {

std::unique_ptr<AgentSegment> AgentSegment::Create(bool active, std::string& error) {
    std::unique_ptr<AgentSegment> s(new AgentSegment);
    s->region_ = platform::SharedRegion::Create(platform::SharedRegion::UniqueName("jvmdbk"), seg::Size, error);
    if (!s->region_) return nullptr;
    uint8_t* d = s->region_->Data();
    d[mb::StubOpcode] = 0xCC;
    d[mb::StubReturn] = 0xC3;
    putU32(d, mb::IsActive, active ? 1 : 0);
    // Event numbers are stored one higher than their index, so 0 never names an event.
    putU32(d, mb::BlockEv, EVW_BLOCK + 1);
    putU32(d, mb::CmdCompleteEv, EVW_CMD_DONE + 1);
    putU32(d, mb::InterruptEv, EVW_INTERRUPT + 1);
    putU32(d, seg::Magic, seg::kMagic);
    putU32(d, seg::Version, seg::kVersion);
    putU32(d, seg::KernelPid, static_cast<uint32_t>(::getpid()));
    for (uint32_t i = 0; i < kEventCount; ++i)
        s->events_[i].Bind(reinterpret_cast<uint32_t*>(d + seg::Events + 4 * i));
    s->views_ = std::make_unique<SharedViewSource>(s->region_->Name());
    return s;
}

AgentSegment::~AgentSegment() {
    // Views of an agent that ended without releasing them are named in the
    // last table it published.
    if (region_) {
        const uint8_t* d = region_->Data();
        // The count comes from shared memory, so it is capped to keep the loop inside the table of
        // 20-byte entries.
        uint32_t n = std::min<uint32_t>(getU32(d + seg::StreamObject, so::ViewCount), kMaxViews);
        for (uint32_t i = 0; i < n; ++i) {
            char name[256];
            viewName(name, sizeof name, region_->Name().c_str(), getU32(d + seg::ViewTable + 20 * i, so::VeId));
            platform::SharedRegion::Unlink(name);
        }
    }
    unlinkName();
}

void AgentSegment::unlinkName() {
    if (!unlinked_ && region_) platform::SharedRegion::Unlink(region_->Name());
    unlinked_ = true;
}

bool AgentSegment::watchPeer(pid_t pid, std::string& error) {
    peer_ = platform::PeerWatch::Open(pid, error);
    return peer_ != nullptr;
}

AgentSegment::Wait AgentSegment::waitReport(uint32_t timeoutMs) {
    switch (events_[EVW_REPORT].Wait(timeoutMs, peer_.get())) {
    case platform::SharedEvent::WaitResult::Set:
        // Cleared here so that the next wait blocks until a new report.
        events_[EVW_REPORT].Reset();
        return Wait::Report;
    case platform::SharedEvent::WaitResult::TimedOut:
        return Wait::TimedOut;
    case platform::SharedEvent::WaitResult::PeerGone:
        break;
    }
    // A report set just before the peer ended is still a report.
    if (events_[EVW_REPORT].IsSet()) {
        events_[EVW_REPORT].Reset();
        return Wait::Report;
    }
    return Wait::PeerGone;
}

void AgentSegment::answer(uint32_t cmd) {
    // The reply must be in place before the event wakes the agent.
    putU32(mailbox(), mb::Cmd, cmd);
    events_[EVW_ANSWER].Set();
}

bool AgentSegment::attachStream(uint32_t token, JsStreamReader& reader, std::string& error) {
    // The token is only compared with the one known offset, never used to form an address.
    if (token != seg::StreamObject) {
        error = "the agent announced an unknown stream (token " + std::to_string(token) + ")";
        return false;
    }
    const uint8_t* d = region_->Data();
    return reader.attach(d + seg::StreamObject, d + seg::ViewTable, kMaxViews, *views_, error);
}

}  // namespace jvmdbk
