/*
 * Links the agent to the kernel through a shared segment and a set of events, and stops the
 * program at a report until the kernel answers. attach() makes the segment the current record; the
 * report routines fill its payload and hand over to reportDebugEvent(), which publishes the
 * stream, signals the kernel and serves commands until a resume. The waits also watch the kernel
 * process, and its end leads to detach(), after which the program runs on unreported. Without an
 * attached segment, takeHandles() must run before the stream is used, since it creates one in
 * memory.
 */
#include "AgentMailbox.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "AgentSupport.h"
#include "platform/ConsoleTee.h"

namespace vmprobe {

using namespace jvmdbk;


AgentMailbox::~AgentMailbox() {
    // The writer was built on the view store, so it is destroyed before the store.
    stream_.reset();
    views_.reset();
}

bool AgentMailbox::attach(const std::string& segmentName, std::string& error) {
    auto region = platform::SharedRegion::Open(segmentName, platform::SharedRegion::Access::ReadWrite, error);
    if (!region) return false;
    uint8_t* d = region->Data();
    // The size is tested first, so a region too small for the layout is refused before its header
    // words are read.
    if (region->Size() < seg::Size || getU32(d, seg::Magic) != seg::kMagic || getU32(d, seg::Version) != seg::kVersion) {
        error = "'" + segmentName + "' is not a debugger mailbox";
        return false;
    }
    // mb_ still points to the fallback record here, so a failure leaves the agent working on that.
    kernel_ = platform::PeerWatch::Open(static_cast<pid_t>(getU32(d, seg::KernelPid)), error);
    if (!kernel_) return false;
    // The event words lie side by side, 4 bytes each: event 2 is bound 8 bytes after event 0.
    for (uint32_t i = 0; i < kEventCount; ++i)
        events_[i].Bind(reinterpret_cast<uint32_t*>(d + seg::Events + 4 * i));
    putU32(d, seg::AgentPid, static_cast<uint32_t>(::getpid()));
    putU32(d, seg::AgentState, 1);
    // mb_ is a raw pointer into the mapping, so region_ must keep the segment open for as long as
    // mb_ is used.
    mb_ = d;
    region_ = std::move(region);
    auto store = std::make_unique<SharedViewStore>(segmentName);
    // The writer is bound to the store object itself, which stays at its address when ownership
    // moves to views_ below.
    stream_ = std::make_unique<JsStreamWriter>(*store);
    views_ = std::move(store);
    return true;
}

void AgentMailbox::takeHandles() {
    handles_[0] = getU32(mb_, mb::BlockEv);
    handles_[1] = getU32(mb_, mb::CmdCompleteEv);
    handles_[2] = getU32(mb_, mb::InterruptEv);
    putU32(mb_, mb::BlockEv, 0);
    putU32(mb_, mb::CmdCompleteEv, 0);
    putU32(mb_, mb::InterruptEv, 0);
    if (!stream_) {
        views_ = std::make_unique<MemoryViewStore>();
        stream_ = std::make_unique<JsStreamWriter>(*views_);
    }
}

void AgentMailbox::detach() {
    // The command loop and waitInterrupt() can both end here; a repeated call changes nothing.
    if (detached_) return;
    detached_ = true;
    // The segment stays mapped after this, so mb_ can still be read through the accessors.
    if (region_) putU32(mb_, seg::AgentState, 2);
    trace("the debugger has gone; the program runs on");
}

void AgentMailbox::announceAndResetStream() {
    stream_->reset();
    // An offset is stored, not a pointer, because two processes can map the segment at different
    // addresses.
    putU32(mb_, mb::Stream, static_cast<uint32_t>(seg::StreamObject));
}

void AgentMailbox::publishStream() {
    if (!region_) return;
    // A negated string literal is false, so this assertion fires whenever it is reached and the
    // literal becomes part of the error text.
    if (stream_->failed()) VMPROBE_ASSERT(!"mapHandle");
    if (!stream_->publish(mb_ + seg::StreamObject, mb_ + seg::ViewTable, kMaxViews, seg::ViewTable))
        VMPROBE_ASSERT(!"viewBase");
}

// The order matters: results and kind are written first, then the done number, and the signal
// comes last.
void AgentMailbox::completeCommand(uint32_t cmd) {
    publishStream();
    if (!cmdKeepsKind(cmd)) putU32(mb_, mb::Kind, EV_CMD_COMPLETE);
    auto* seq = reinterpret_cast<uint32_t*>(mb_ + mb::CmdSeq);
    auto* done = reinterpret_cast<uint32_t*>(mb_ + seg::CmdDoneSeq);
    // Copies the request number, so request 7 is marked done as 7. The release store makes the
    // earlier writes visible to a reader that acquires this word.
    std::atomic_ref<uint32_t>(*done).store(std::atomic_ref<uint32_t>(*seq).load(), std::memory_order_release);
    ev(EVW_CMD_DONE).Set();
}

bool AgentMailbox::reportDebugEvent(uint32_t kind, const CommandHandler& handler) {
    // With no segment the answer is true at once and the program goes on; after a detach it is
    // false.
    if (!region_ || detached_) return !detached_;
    putU32(mb_, mb::Kind, kind);
    publishStream();
    // The stop: the kernel reads the record in place and writes cmd.
    ev(EVW_ANSWER).Reset();
    // The answer event was cleared before this signal; clearing it afterwards could wipe out a
    // quick answer and leave the wait below hanging.
    ev(EVW_REPORT).Set();
    if (ev(EVW_ANSWER).Wait(platform::kInfinite, kernel_.get()) != platform::SharedEvent::WaitResult::Set) {
        detach();
        return false;
    }
    ev(EVW_ANSWER).Reset();
    uint32_t cmd = getU32(mb_, mb::Cmd);
    // Zero means run on: the command loop and onResume are both skipped.
    if (cmd == 0) return true;

    platform::ConsoleInputMode input;
    input.DisableSignals();
    for (;;) {
        // The command that came with the answer only opened the loop; each one to execute is read
        // again after its block signal.
        if (ev(EVW_BLOCK).Wait(platform::kInfinite, kernel_.get()) != platform::SharedEvent::WaitResult::Set) {
            detach();  // as if resumed: the program goes on
            break;
        }
        // Cleared before the command runs, so a signal arriving during the handler stays set for
        // the next wait.
        ev(EVW_BLOCK).Reset();
        cmd = getU32(mb_, mb::Cmd);
        if (cmd == CMD_RESUME) break;
        if (cmd == CMD_NONE) continue;
        if (cmd > CMD_GET_INTERFACES) VMPROBE_FAIL("unhandled command");
        handler(cmd);
        completeCommand(cmd);
    }
    // Both ways out of the loop lead here, so the hook also runs when the kernel has gone.
    if (onResume) onResume();
    input.Restore();
    return !detached_;
}

void AgentMailbox::reportOnLoad() {
    takeHandles();
    reportDebugEvent(EV_ONLOAD, [](uint32_t) {});
}

void AgentMailbox::reportConsoleOutput(bool isErr, const char* text, size_t length, const CommandHandler& h) {
    if (!isActive()) return;
    // Longer text is cut, not split. The line feed and NUL come on top, so the payload needs room
    // for OutputMax + 2 bytes.
    size_t n = std::min(length, mb::OutputMax);
    std::memcpy(mb_ + mb::Payload, text, n);
    mb_[mb::Payload + n] = '\n';
    mb_[mb::Payload + n + 1] = 0;
    reportDebugEvent(isErr ? EV_ERR_OUTPUT : EV_STD_OUTPUT, h);
}

void AgentMailbox::reportBreak(uint32_t kind, uint32_t thread, uint32_t cls, uint32_t method, uint64_t location,
                               const CommandHandler& h) {
    if (!isActive()) return;
    announceAndResetStream();
    putU32(mb_, mb::Payload, thread);
    putU32(mb_, mb::Payload + 4, cls);
    putU32(mb_, mb::Payload + 8, method);
    // The location starts at 0x10, which leaves the four bytes after the method id unwritten.
    putU64(mb_, mb::Payload + 0x10, location);
    reportDebugEvent(kind, h);
}

void AgentMailbox::reportException(uint32_t thread, uint32_t cls, uint32_t method, uint64_t location,
                                   const char* text, uint32_t catchClass, uint32_t catchMethod,
                                   uint64_t catchLocation, const CommandHandler& h) {
    if (!isActive()) return;
    putU32(mb_, mb::Payload, thread);
    putU32(mb_, mb::Payload + 4, cls);
    putU32(mb_, mb::Payload + 8, method);
    putU64(mb_, mb::Payload + 0x10, location);
    // strncpy fills the rest of the 256 bytes with zeros, so no tail of an earlier, longer text
    // remains.
    std::strncpy(reinterpret_cast<char*>(mb_ + mb::ExcText), text ? text : "", 256);
    mb_[0x13F] = 0;
    putU32(mb_, mb::ExcCatchClass, catchClass);
    putU32(mb_, mb::ExcCatchMethod, catchMethod);
    putU64(mb_, mb::ExcCatchLocation, catchLocation);
    reportDebugEvent(EV_EXCEPTION, h);
}

platform::SharedEvent::WaitResult AgentMailbox::waitInterrupt() {
    // Without a segment there is nothing to wait on, so this returns at once instead of blocking.
    if (!region_) return platform::SharedEvent::WaitResult::PeerGone;
    auto r = ev(EVW_INTERRUPT).Wait(platform::kInfinite, kernel_.get());
    if (r == platform::SharedEvent::WaitResult::PeerGone) detach();
    return r;
}

void AgentMailbox::resetInterrupt() { ev(EVW_INTERRUPT).Reset(); }

}  // namespace vmprobe
