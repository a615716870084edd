// The kernel <-> agent contact: the 600-byte mailbox record JVMDBKEvent and
// the control segment that holds it. Both sides include this header, so one
// definition fixes every offset.
//
// The control segment is a named shared-memory object created by the kernel
// before it starts the VM; its name reaches the agent in the agent options
// ("N,mailbox=/tw.<uid>.jvmdbk.<token>"). It holds, at fixed offsets:
//   0x000  the mailbox (600 bytes, the exact JVMDBKEvent layout)
//   0x260  the control header (event words, sequence words, peer ids)
//   0x300  the agent's jsStream object (36 bytes)
//   0x340  the stream's view table (kMaxViews entries of 20 bytes)
// The agent's report is no breakpoint at the mailbox: it sets the report
// event and waits for the answer event; the kernel reads the record in place.
// Stream views are named objects "<segment name>.v<view id>", so the only
// thing the agent hands over for a view is its 32-bit id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jvmdbk {

inline constexpr std::size_t kMailboxSize = 600;

// Mailbox offsets.
namespace mb {
inline constexpr std::size_t StubOpcode = 0x000;     // 0xCC
inline constexpr std::size_t StubReturn = 0x001;     // 0xC3
inline constexpr std::size_t IsActive = 0x004;       // kernel: nonzero once it wants events
inline constexpr std::size_t BlockEv = 0x008;        // kernel writes the event word numbers here,
inline constexpr std::size_t CmdCompleteEv = 0x00C;  // the agent takes them at ONLOAD and clears
inline constexpr std::size_t InterruptEv = 0x010;    // the three fields
inline constexpr std::size_t Kind = 0x014;           // agent: JVMDBKEvKind
inline constexpr std::size_t Cmd = 0x018;            // kernel: JVMDBKCmdTy
inline constexpr std::size_t CmdSeq = 0x01C;         // kernel: sequence number of the command in Cmd
inline constexpr std::size_t ReportCaught = 0x020;   // kernel: report caught exceptions too
inline constexpr std::size_t Stream = 0x024;         // agent: stream token (the object's segment offset)
inline constexpr std::size_t Payload = 0x028;
// THREAD_DELTA of an ending thread: its OS thread id, which no debug event
// carries here (the report reaches the kernel through the shared events).
inline constexpr std::size_t EndingOsTid = 0x02C;
inline constexpr std::size_t ExcText = 0x040;        // 256 bytes, byte 0x13F forced to 0
inline constexpr std::size_t ExcCatchClass = 0x140;
inline constexpr std::size_t ExcCatchMethod = 0x144;
inline constexpr std::size_t ExcCatchLocation = 0x148;
inline constexpr std::size_t CmdRecord = 0x150;
inline constexpr std::size_t CmdRecordSize = 264;
inline constexpr std::size_t OutputMax = 254;        // characters of one output line
}  // namespace mb

enum EvKind : uint32_t {
    EV_ONLOAD = 0,
    EV_INTERP_INIT = 1,
    EV_THREAD_DELTA = 2,
    EV_CLASS_LOAD = 3,
    EV_CLASS_UNLOAD = 4,
    EV_BREAK = 5,
    EV_STEP_COMPLETED = 6,
    EV_EXCEPTION = 7,
    EV_STD_OUTPUT = 8,
    EV_ERR_OUTPUT = 9,
    EV_DBK_INTERRUPT = 10,
    EV_CMD_COMPLETE = 11,
};

enum CmdTy : uint32_t {
    CMD_NONE_ANSWER = 0,  // answer to a report: go on
    CMD_RESUME = 1,
    CMD_NONE = 2,
    CMD_IGNORE_PACKAGE = 3,
    CMD_SET_BREAKPOINT = 4,
    CMD_THREAD_STEP = 5,
    CMD_CLEAR_THREAD_STEP = 6,
    CMD_GET_FRAMES = 7,
    CMD_GET_LOCALS = 8,
    CMD_GET_FIELDS = 9,
    CMD_GET_ARRAY_LENGTH = 10,
    CMD_GET_ARRAY_ELEMENTS = 11,
    CMD_GET_STRING_VALUE = 12,
    CMD_NOTIFY_IF_FILE_LOADED = 13,
    CMD_GET_STATIC_FIELDS = 14,
    CMD_SET_LOCAL = 15,
    CMD_SET_FIELD = 16,
    CMD_SET_ARRAY_ELEMENT = 17,
    CMD_GET_FIELDS_INFO = 18,
    CMD_GET_LOCALS_INFO = 19,
    CMD_GET_INTERFACES = 20,
};

// True for the commands after which the agent leaves the event kind as it was.
inline bool cmdKeepsKind(uint32_t cmd) {
    return cmd == CMD_IGNORE_PACKAGE || cmd == CMD_THREAD_STEP || cmd == CMD_CLEAR_THREAD_STEP ||
           cmd == CMD_NOTIFY_IF_FILE_LOADED;
}

// Control segment.
namespace seg {
inline constexpr std::size_t Header = 0x260;
inline constexpr std::size_t Magic = Header + 0x00;       // kMagic
inline constexpr std::size_t Version = Header + 0x04;     // kVersion
inline constexpr std::size_t KernelPid = Header + 0x08;   // the agent watches it while it waits
inline constexpr std::size_t AgentPid = Header + 0x0C;    // written by the agent when it attaches
inline constexpr std::size_t Events = Header + 0x10;      // kEventCount futex words
inline constexpr std::size_t CmdDoneSeq = Header + 0x24;  // agent: sequence number of the last command done
inline constexpr std::size_t AgentState = Header + 0x28;  // agent: 1 attached, 2 detached (kernel gone)
inline constexpr std::size_t StreamObject = 0x300;        // 36 bytes
inline constexpr std::size_t ViewTable = 0x340;
inline constexpr std::size_t Size = 0x340 + 20 * 1024;
inline constexpr uint32_t kMagic = 0x4B42444A;  // "JDBK"
inline constexpr uint32_t kVersion = 1;
}  // namespace seg

inline constexpr uint32_t kMaxViews = 1024;
inline constexpr uint32_t kMaxViewSize = 256u << 20;  // a view larger than this is refused
inline constexpr uint32_t kMinViewSize = 65536;

// Event words of the control segment; the mailbox's three handle fields carry
// the numbers of block, command complete and interrupt.
enum EventWord : uint32_t {
    EVW_REPORT = 0,     // agent: a report is in the mailbox
    EVW_ANSWER = 1,     // kernel: the report is answered (cmd written)
    EVW_BLOCK = 2,      // kernel: take one command
    EVW_CMD_DONE = 3,   // agent: the command is done
    EVW_INTERRUPT = 4,  // kernel: interrupt the running VM
    kEventCount = 5,
};

// Little-endian field access at byte offsets (the record has no alignment).
inline uint32_t getU32(const uint8_t* p, std::size_t off) {
    uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}
inline uint64_t getU64(const uint8_t* p, std::size_t off) {
    uint64_t v;
    std::memcpy(&v, p + off, 8);
    return v;
}
inline void putU32(uint8_t* p, std::size_t off, uint32_t v) { std::memcpy(p + off, &v, 4); }
inline void putU64(uint8_t* p, std::size_t off, uint64_t v) { std::memcpy(p + off, &v, 8); }

// The name of a stream view in shared memory.
inline void viewName(char* out, std::size_t cap, const char* segmentName, uint32_t viewId);

}  // namespace jvmdbk

#include <cstdio>

inline void jvmdbk::viewName(char* out, std::size_t cap, const char* segmentName, uint32_t viewId) {
    std::snprintf(out, cap, "%s.v%u", segmentName, viewId);
}
