/*
 * Sends commands to the agent in the stopped Java VM and collects its answers through the shared
 * mailbox. Each request fills a record with fixed offsets and hands it to call, which checks that
 * a command may be sent, writes it under a new sequence number, wakes the agent and waits for
 * completion. The answers then stand at offsets in the same record. One command is in flight at a
 * time: after a timeout, further ones are refused until the agent's done number catches up.
 */
#include "CallJVMDIApi.h"

#include <atomic>
#include <cstring>

#include "DbkHooks.h"
#include "DbkTrace.h"
#include "platform/Time.h"

namespace jvmdbk {

namespace {

// An argument record under construction.
struct Rec {
    // Zero-filled, so fields a request doesn't set go out as 0. The setters don't check offsets;
    // the caller must stay within the record.
    uint8_t b[mb::CmdRecordSize] = {};
    Rec& u32(uint32_t off, uint32_t v) {
        putU32(b, off, v);
        return *this;
    }
    Rec& u64(uint32_t off, uint64_t v) {
        putU64(b, off, v);
        return *this;
    }
};

// The letter after the first bracket: "[I" gives 'I', "[[I" gives '['. A null or empty signature
// gives 0.
uint8_t elementLetter(const char* arraySig) { return arraySig && arraySig[0] ? static_cast<uint8_t>(arraySig[1]) : 0; }

}  // namespace

// The acquire load keeps later reads of the agent's results from moving ahead of the check of this
// number.
uint32_t CallJVMDIApi::doneSeq() const {
    auto* w = reinterpret_cast<uint32_t*>(seg_.data() + seg::CmdDoneSeq);
    return std::atomic_ref<uint32_t>(*w).load(std::memory_order_acquire);
}

bool CallJVMDIApi::broken() {
    // Equal numbers mean the late command is finished. Its event is cleared along with the flag,
    // so that it can't pass for the completion of the next command.
    if (broken_ && doneSeq() == seq_) {
        // The agent finished the command that timed out: in step again.
        seg_.event(EVW_CMD_DONE).Reset();
        broken_ = false;
    }
    return broken_;
}

bool CallJVMDIApi::canCall() { return ready_ && !terminating_ && !broken(); }

// Every valid kind shares the one record address; 0 reports a kind outside the range, and sendCmd
// relies on that.
uint32_t CallJVMDIApi::setCmdAddr(uint32_t kind) {
    if (kind < CMD_IGNORE_PACKAGE || kind > CMD_GET_INTERFACES) {
        DBK_COMMON_FAIL(" invalid cmd argument in CallJVMDIApi::setCmdAddr");
        return 0;
    }
    return static_cast<uint32_t>(mb::CmdRecord);
}

bool CallJVMDIApi::sendCmd(uint32_t kind, const void* record, uint32_t size) {
    uint32_t addr = setCmdAddr(kind);
    if (!addr || size > mb::CmdRecordSize) {
        error_ = "invalid agent command " + std::to_string(kind);
        return false;
    }
    uint8_t* m = seg_.mailbox();
    putU32(m, mb::Cmd, kind);
    std::memcpy(m + addr, record, size);
    auto* seqWord = reinterpret_cast<uint32_t*>(m + mb::CmdSeq);
    // Stored last and with release order, so that an agent which reads the new number with acquire
    // also sees the kind and the record written before it.
    std::atomic_ref<uint32_t>(*seqWord).store(++seq_, std::memory_order_release);
    return true;
}

bool CallJVMDIApi::waitForCmd() {
    if (dbk::dbkLoggingFlag) dbk::dbkLog("CallJVMDIApi::waitForCmd()");
    platform::SharedEvent& done = seg_.event(EVW_CMD_DONE);
    // Cleared before the agent is woken; done afterwards, it could wipe out a quick completion and
    // leave the wait to time out.
    done.Reset();
    seg_.event(EVW_BLOCK).Set();
    const uint32_t seq = seq_;
    uint64_t start = platform::MonotonicMs();
    for (;;) {
        // The time left is worked out anew on each pass, so stale wake-ups don't extend the total.
        // With a limit of 5000 ms and 1200 spent, 3800 remain.
        uint64_t spent = platform::MonotonicMs() - start;
        uint32_t left = spent >= timeoutMs_ ? 0 : static_cast<uint32_t>(timeoutMs_ - spent);
        auto r = done.Wait(left, seg_.peer());
        if (r == platform::SharedEvent::WaitResult::Set) {
            if (doneSeq() == seq) break;
            done.Reset();  // a late completion of an earlier command
            // Checked again because this command may have completed between the first check and
            // the Reset, which would have erased its event.
            if (doneSeq() == seq) break;
            continue;
        }
        // Both a timeout and a lost VM land here. The flag makes call refuse new commands, which
        // would overwrite a record the agent may still be using.
        broken_ = true;
        if (r == platform::SharedEvent::WaitResult::PeerGone) {
            error_ = "the Java VM ended during agent command " + std::to_string(getU32(seg_.mailbox(), mb::Cmd));
        } else {
            error_ = "agent command " + std::to_string(getU32(seg_.mailbox(), mb::Cmd)) + " timed out";
            if (dbk::dbkLoggingFlag) dbk::dbkLog(" command completion timed out");
        }
        return false;
    }
    done.Reset();
    // Keeps a copy of the whole mailbox as it stood at completion.
    std::memcpy(curr_.data(), seg_.mailbox(), kMailboxSize);
    return true;
}

// Reads the live mailbox, not the copy in curr_, so it must run before the next command overwrites
// the record. A buffer larger than the record is filled only in part.
void CallJVMDIApi::readArgs(void* buffer, uint32_t size) const {
    std::memcpy(buffer, seg_.mailbox() + mb::CmdRecord, size < mb::CmdRecordSize ? size : mb::CmdRecordSize);
}

void CallJVMDIApi::signalInterrupt() { seg_.event(EVW_INTERRUPT).Set(); }

bool CallJVMDIApi::call(uint32_t kind, const uint8_t* record, uint32_t size) {
    if (!canCall()) {
        error_ = broken_ ? "the agent has not finished command " + std::to_string(seq_) + ", which timed out"
                         : std::string("the Java VM is not stopped");
        return false;
    }
    // A command that sendCmd rejects is not waited for.
    return sendCmd(kind, record, size) && waitForCmd();
}

// Sends a length word at +0 and the characters from +4, cut to 259. With countNul the length
// includes the terminator: "abc" goes out as 4, otherwise as 3. A null name is sent as an empty
// one.
bool CallJVMDIApi::nameCommand(uint32_t kind, const char* name, bool countNul) {
    Rec r;
    size_t n = name ? std::strlen(name) : 0;
    if (n > 259) n = 259;
    if (n) std::memcpy(r.b + 4, name, n);
    r.u32(0, static_cast<uint32_t>(n + (countNul ? 1 : 0)));
    return call(kind, r.b, mb::CmdRecordSize);
}

bool CallJVMDIApi::ignorePackage(const char* name) { return nameCommand(CMD_IGNORE_PACKAGE, name, true); }

bool CallJVMDIApi::ntyIfFileLoaded(const char* fileName) {
    return nameCommand(CMD_NOTIFY_IF_FILE_LOADED, fileName, false);
}

// The agent answers the VM's code at +0x14 (preset to -1, so that an
// unanswered request never counts as set).
bool CallJVMDIApi::setBreakpoint(uint32_t cls, uint32_t method, uint64_t location) {
    if (dbk::dbkLoggingFlag) dbk::dbkLog("CallJVMDIApi::setBreakpoint( 0x%x 0x%x 0x%x)", cls, method, unsigned(location));
    Rec r;
    // The word at +0x10 tells setting (1) from clearing (0); both use the same command.
    r.u32(0, cls).u32(4, method).u64(8, location).u32(0x10, 1).u32(0x14, 0xFFFFFFFFu);
    if (!call(CMD_SET_BREAKPOINT, r.b, 24)) return false;
    if (const uint32_t rc = result32(0x14); rc != 0) {
        error_ = "the agent refused the breakpoint (" + std::to_string(int32_t(rc)) + ")";
        return false;
    }
    return true;
}

bool CallJVMDIApi::clearBreakpoint(uint32_t cls, uint32_t method, uint64_t location) {
    Rec r;
    // The -1 at +0x14 again makes an unanswered request count as a failure.
    r.u32(0, cls).u32(4, method).u64(8, location).u32(0x10, 0).u32(0x14, 0xFFFFFFFFu);
    if (!call(CMD_SET_BREAKPOINT, r.b, 24)) return false;
    if (const uint32_t rc = result32(0x14); rc != 0) {
        error_ = "the agent could not clear the breakpoint (" + std::to_string(int32_t(rc)) + ")";
        return false;
    }
    return true;
}

// True means only that the command completed; whether the step was set up is in started, which is
// false on every failure. The 64-bit location sits at +0x10, leaving the word at +0xC zero.
bool CallJVMDIApi::threadStep(uint32_t osTid, uint32_t cls, uint32_t method, uint64_t location, bool into,
                              bool& started) {
    Rec r;
    r.u32(0, osTid).u32(4, cls).u32(8, method).u64(0x10, location);
    r.b[0x18] = into ? 1 : 0;
    started = false;
    if (!call(CMD_THREAD_STEP, r.b, 32)) return false;
    started = result32(0x1C) == 1;
    return true;
}

bool CallJVMDIApi::clearThreadStep(uint32_t osTid) {
    Rec r;
    r.u32(0, osTid);
    return call(CMD_CLEAR_THREAD_STEP, r.b, 32);
}

// As in the requests below that hand back rc, true means the command completed, not that the VM
// accepted it. Callers must look at rc before using count.
bool CallJVMDIApi::getFrames(uint32_t osTid, uint32_t& count, int32_t& rc) {
    Rec r;
    r.u32(0, osTid);
    if (!call(CMD_GET_FRAMES, r.b, 16)) return false;
    count = result32(4);
    rc = static_cast<int32_t>(result32(8));
    return true;
}

bool CallJVMDIApi::getLocals(uint32_t osTid, uint32_t frame, uint32_t method, uint32_t cls, uint32_t& count,
                             int32_t& rc) {
    if (dbk::dbkLoggingFlag) dbk::dbkLog("CallJVMDIApi::getLocals( osTid 0x%x frame 0x%x )", osTid, frame);
    Rec r;
    r.u32(0, osTid).u32(4, frame).u32(8, method).u32(0xC, cls).u32(0x10, 0).u32(0x14, 0);
    if (!call(CMD_GET_LOCALS, r.b, 24)) return false;
    count = result32(0x10);
    rc = static_cast<int32_t>(result32(0x14));
    return true;
}

bool CallJVMDIApi::getFields(uint32_t osTid, uint32_t object, uint32_t cls, uint32_t& count, int32_t& rc) {
    Rec r;
    // The result code is preset to -1, so a request the agent leaves unanswered doesn't read as
    // success.
    r.u32(0, osTid).u32(4, object).u32(8, cls).u32(0xC, 0).u32(0x10, 0xFFFFFFFFu);
    if (!call(CMD_GET_FIELDS, r.b, 24)) return false;
    count = result32(0xC);
    rc = static_cast<int32_t>(result32(0x10));
    return true;
}

// The array must not be 0. The length word is preset to a marker, and finding it unchanged means
// no answer came; length and rc have been overwritten by then, so they mean nothing when this
// returns false.
bool CallJVMDIApi::getArrayLength(uint32_t array, uint32_t& length, int32_t& rc) {
    DBK_COMMON_CHECK(array != 0);
    Rec r;
    r.u32(0, array).u32(4, kArrayLengthPreset);
    if (!call(CMD_GET_ARRAY_LENGTH, r.b, 16)) return false;
    length = result32(4);
    rc = static_cast<int32_t>(result32(8));
    if (length == kArrayLengthPreset) {
        error_ = "the agent did not answer the array length";
        return false;
    }
    return true;
}

bool CallJVMDIApi::getArrayElements(uint32_t array, const char* arraySig, uint32_t first, uint32_t end,
                                    uint32_t& count, int32_t& rc) {
    Rec r;
    r.u32(0, array).u32(8, first).u32(0xC, end);
    // Only the lowest byte of the word at +4 carries the element type; the other three stay 0.
    r.b[4] = elementLetter(arraySig);
    if (!call(CMD_GET_ARRAY_ELEMENTS, r.b, 24)) return false;
    count = result32(0x10);
    rc = static_cast<int32_t>(result32(0x14));
    return true;
}

// Hands back only the result code, which replaces the -1 preset at +4; the text itself is not
// returned here.
bool CallJVMDIApi::getStringValue(uint32_t string, int32_t& rc) {
    Rec r;
    r.u32(0, string).u32(4, 0xFFFFFFFFu);
    if (!call(CMD_GET_STRING_VALUE, r.b, 8)) return false;
    rc = static_cast<int32_t>(result32(4));
    return true;
}

// Like getFields but with no object, so the count and the result code each sit 4 bytes earlier, at
// +8 and +0xC.
bool CallJVMDIApi::getStaticFields(uint32_t osTid, uint32_t cls, uint32_t& count, int32_t& rc) {
    Rec r;
    r.u32(0, osTid).u32(4, cls).u32(8, 0).u32(0xC, 0xFFFFFFFFu);
    if (!call(CMD_GET_STATIC_FIELDS, r.b, 16)) return false;
    count = result32(8);
    rc = static_cast<int32_t>(result32(0xC));
    return true;
}

bool CallJVMDIApi::setLocal(uint32_t frame, uint32_t method, uint32_t cls, uint32_t slot, uint64_t value,
                            int32_t& rc) {
    if (dbk::dbkLoggingFlag)
        dbk::dbkLog("CallJVMDIApi::setLocal( frame 0x%08x method 0x%08x class 0x%08x slot %d value 0x%016llx )", frame,
                    method, cls, slot, static_cast<unsigned long long>(value));
    Rec r;
    // The value takes 8 bytes from +0x10, so the result code follows at +0x18.
    r.u32(0, frame).u32(4, method).u32(8, cls).u32(0xC, slot).u64(0x10, value);
    if (!call(CMD_SET_LOCAL, r.b, 32)) return false;
    rc = static_cast<int32_t>(result32(0x18));
    return true;
}

bool CallJVMDIApi::setField(uint32_t object, uint32_t cls, uint32_t field, uint64_t value, int32_t& rc) {
    Rec r;
    // The word at +0xC stays 0, which keeps the value at the same +0x10 as in setLocal.
    r.u32(0, object).u32(4, cls).u32(8, field).u64(0x10, value);
    if (!call(CMD_SET_FIELD, r.b, 32)) return false;
    rc = static_cast<int32_t>(result32(0x18));
    return true;
}

// Array, element letter and index use the same offsets as in getArrayElements; the value takes the
// place of the count and result code there.
bool CallJVMDIApi::setArrayElement(uint32_t array, const char* arraySig, uint32_t index, uint64_t value,
                                   int32_t& rc) {
    Rec r;
    r.u32(0, array).u32(8, index).u64(0x10, value);
    r.b[4] = elementLetter(arraySig);
    if (!call(CMD_SET_ARRAY_ELEMENT, r.b, 32)) return false;
    rc = static_cast<int32_t>(result32(0x18));
    return true;
}

bool CallJVMDIApi::getFieldsInfo(uint32_t cls, uint32_t& count, int32_t& rc) {
    Rec r;
    r.u32(0, cls);
    if (!call(CMD_GET_FIELDS_INFO, r.b, 16)) return false;
    count = result32(4);
    rc = static_cast<int32_t>(result32(8));
    return true;
}

// The method takes the word at +4, so the count and result code come one word later than in
// getFieldsInfo, at +8 and +0xC.
bool CallJVMDIApi::getLocalsInfo(uint32_t cls, uint32_t method, uint32_t& count, int32_t& rc) {
    Rec r;
    r.u32(0, cls).u32(4, method);
    if (!call(CMD_GET_LOCALS_INFO, r.b, 16)) return false;
    count = result32(8);
    rc = static_cast<int32_t>(result32(0xC));
    return true;
}

// Same record layout as getFieldsInfo: the class goes in at +0, the count comes back at +4 and the
// result code at +8.
bool CallJVMDIApi::getInterfaces(uint32_t cls, uint32_t& count, int32_t& rc) {
    Rec r;
    r.u32(0, cls);
    if (!call(CMD_GET_INTERFACES, r.b, 16)) return false;
    count = result32(4);
    rc = static_cast<int32_t>(result32(8));
    return true;
}

}  // namespace jvmdbk
