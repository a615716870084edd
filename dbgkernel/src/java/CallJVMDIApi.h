// The command channel to the agent: a command and its argument record go
// into the mailbox, the block event releases the agent, and the kernel waits
// (at most the time-out) for command complete. Every command carries a
// sequence number; the agent echoes it when it is done, so a completion that
// arrives late is never taken for the completion of a later command. A time-
// out is an error and leaves the channel broken until the agent has caught up
// with the command that timed out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "AgentSegment.h"

namespace jvmdbk {

class CallJVMDIApi {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 10000;

    explicit CallJVMDIApi(AgentSegment& segment, uint32_t timeoutMs = kDefaultTimeoutMs)
        : seg_(segment), timeoutMs_(timeoutMs) {}

    // Ready: set when the kernel starts handling a stop the agent reported,
    // cleared at resume and at process exit.
    void setReady(bool ready) { ready_ = ready; }
    bool ready() const { return ready_; }
    void setTerminating(bool t) { terminating_ = t; }
    // The last command timed out and the agent has not finished it yet.
    bool broken();
    bool canCall();

    // The argument area's offset in the mailbox for kinds 3..20; 0 otherwise.
    static uint32_t setCmdAddr(uint32_t kind);
    // Writes kind, sequence number and record; false for a kind outside 3..20
    // or a record larger than the area.
    bool sendCmd(uint32_t kind, const void* record, uint32_t size);
    // Releases the agent for the command just sent and waits for its
    // completion; then currEvent() holds the mailbox with the results.
    bool waitForCmd();
    void readArgs(void* buffer, uint32_t size) const;
    // Wakes the agent's service thread while the program runs.
    void signalInterrupt();

    const uint8_t* currEvent() const { return curr_.data(); }
    uint32_t result32(uint32_t offset) const { return getU32(curr_.data(), mb::CmdRecord + offset); }
    const std::string& lastError() const { return error_; }
    uint32_t sequence() const { return seq_; }

    // One operation per command kind; false (lastError set) when the command
    // could not be sent or did not complete. Results as the agent left them.
    bool ignorePackage(const char* name);
    bool setBreakpoint(uint32_t cls, uint32_t method, uint64_t location);
    bool clearBreakpoint(uint32_t cls, uint32_t method, uint64_t location);
    bool threadStep(uint32_t osTid, uint32_t cls, uint32_t method, uint64_t location, bool into, bool& started);
    bool clearThreadStep(uint32_t osTid);
    bool getFrames(uint32_t osTid, uint32_t& count, int32_t& rc);
    bool getLocals(uint32_t osTid, uint32_t frame, uint32_t method, uint32_t cls, uint32_t& count, int32_t& rc);
    bool getFields(uint32_t osTid, uint32_t object, uint32_t cls, uint32_t& count, int32_t& rc);
    // False also when the agent left the preset length 0xECEFECEC (no answer).
    bool getArrayLength(uint32_t array, uint32_t& length, int32_t& rc);
    // `arraySig` is the array's signature; its second character is sent.
    bool getArrayElements(uint32_t array, const char* arraySig, uint32_t first, uint32_t end, uint32_t& count,
                          int32_t& rc);
    bool getStringValue(uint32_t string, int32_t& rc);
    bool ntyIfFileLoaded(const char* fileName);
    bool getStaticFields(uint32_t osTid, uint32_t cls, uint32_t& count, int32_t& rc);
    bool setLocal(uint32_t frame, uint32_t method, uint32_t cls, uint32_t slot, uint64_t value, int32_t& rc);
    bool setField(uint32_t object, uint32_t cls, uint32_t field, uint64_t value, int32_t& rc);
    bool setArrayElement(uint32_t array, const char* arraySig, uint32_t index, uint64_t value, int32_t& rc);
    bool getFieldsInfo(uint32_t cls, uint32_t& count, int32_t& rc);
    bool getLocalsInfo(uint32_t cls, uint32_t method, uint32_t& count, int32_t& rc);
    bool getInterfaces(uint32_t cls, uint32_t& count, int32_t& rc);

    static constexpr uint32_t kArrayLengthPreset = 0xECEFECECu;

private:
    // Sends and waits: the common path of every command.
    bool call(uint32_t kind, const uint8_t* record, uint32_t size);
    bool nameCommand(uint32_t kind, const char* name, bool countNul);
    uint32_t doneSeq() const;

    AgentSegment& seg_;
    uint32_t timeoutMs_;
    bool ready_ = false;
    bool terminating_ = false;
    bool broken_ = false;
    uint32_t seq_ = 0;
    std::array<uint8_t, kMailboxSize> curr_{};
    std::string error_;
};

}  // namespace jvmdbk
