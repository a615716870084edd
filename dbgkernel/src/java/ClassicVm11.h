// The classic (JDK 1.1) VM as the kernel sees it from outside: the offsets of
// the records it keeps in the debuggee's memory, the limits the kernel puts on
// every count it reads there, and the memory access the readers go through.
// Everything read from the VM is untrusted: a count is capped before it is
// multiplied, a pointer is followed only when it is not null, and every
// structure is read whole or not used.
#pragma once

#include <cstdint>
#include <string>

namespace jvmdbk {

// Reads and writes the debuggee's memory; answers the bytes transferred.
class VmMemory11 {
public:
    virtual ~VmMemory11() = default;
    virtual uint32_t read(uint32_t addr, void* buf, uint32_t n) = 0;
    virtual uint32_t write(uint32_t addr, const void* buf, uint32_t n) = 0;

    bool readDword(uint32_t addr, uint32_t& value);
    // Zero-terminated 8-bit text of at most max bytes; false when nothing
    // could be read (a null address included). Text cut at max is kept.
    bool readString(uint32_t addr, std::string& out, uint32_t max);
};

namespace cvm {

// Record sizes.
constexpr uint32_t kClassBodySize = 100, kMethodBlockSize = 92, kFieldBlockSize = 24;
constexpr uint32_t kLineEntrySize = 8, kLocalVarEntrySize = 16, kSysThreadSize = 48;
constexpr uint32_t kThreadObjectSize = 44, kExecEnvSize = 32, kJavaFrameSize = 44;
constexpr uint32_t kEventRecordSize = 28;

// Class body.
constexpr uint32_t kClassName = 0x04, kClassSource = 0x0C, kClassSuper = 0x10, kClassHandle = 0x14,
                   kClassConstPool = 0x20, kClassMethods = 0x24, kClassFields = 0x28, kClassInterfaces = 0x2C,
                   kClassMethodCount = 0x4A, kClassFieldCount = 0x4C, kClassInterfaceCount = 0x4E,
                   kClassAccess = 0x56, kClassFlags = 0x58;
constexpr uint16_t kAccInterface = 0x200, kUserClassFlag = 0x80;

// Method block.
constexpr uint32_t kMethodName = 0x08, kMethodCode = 0x18, kMethodLines = 0x20, kMethodLocals = 0x24,
                   kMethodLineCount = 0x30, kMethodLocalCount = 0x34;

// System thread record, thread object, execution environment, frame.
constexpr uint32_t kSysThreadObject = 0x00, kSysThreadOsId = 0x08, kSysThreadWord = 0x10, kSysThreadNext = 0x2C;
constexpr uint32_t kThreadName = 0x00, kThreadSys = 0x0C, kThreadExecEnv = 0x10, kThreadStep = 0x14,
                   kThreadGroup = 0x24;
constexpr uint32_t kExecEnvFrame = 0x04;
constexpr uint32_t kFrameLocals = 0x0C, kFramePrev = 0x10, kFrameLastPc = 0x18, kFrameMethod = 0x1C;

// Event record.
constexpr uint32_t kEventActive = 0x00, kEventStub = 0x04, kEventKind = 0x08, kEventArgs = 0x0C;
enum EventKind : uint32_t {
    JVMEvent_INIT = 0, JVMEvent_THREAD_DELTA = 1, JVMEvent_CLASS_DELTA = 2, JVMEvent_BREAK = 3,
    JVMEvent_STEP_COMPLETED = 4, JVMEvent_EXCEPTION = 5, JVMEvent_OPCODE_CHANGE = 6, JVMEvent_OUTPUT = 7,
};

// Caps on what the kernel believes of the VM. A class file has at most
// 65535 methods; a method's code at most 65535 bytes, so no line or local
// table is longer; the others bound walks of chains the VM links.
constexpr uint32_t kMaxMethods = 65535;
constexpr uint32_t kMaxLineEntries = 65535;
constexpr uint32_t kMaxLocalEntries = 65535;
constexpr uint32_t kMaxInitClasses = 65536;
constexpr uint32_t kMaxThreads = 4096;
constexpr uint32_t kMaxFrames = 65536;
constexpr uint32_t kMaxOutput = 1u << 20;
constexpr uint32_t kMaxClassName = 253, kMaxMethodName = 254, kMaxPath = 511;

// Whether a loaded module is the VM library: its Windows name or the file
// name the stand-in has on Linux, through this one table.
bool isVmLibraryModule(const std::string& moduleName);

}  // namespace cvm
}  // namespace jvmdbk
