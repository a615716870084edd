// The kernel's API result word and the records that cross its interface.
// Records that carry a size word are checked against the size here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbk {

// Result word of every kernel API method: bits 0-1 kind, 2-25 value,
// 26-30 error code, bit 31 always 0.
struct DbkRc {
    enum Kind : uint32_t { OK = 0, PENDING = 1, ERROR = 2 };
    static constexpr uint32_t kDetailsRecorded = 0xFFFFFF;

    uint32_t w = 0;

    constexpr uint32_t kind() const { return w & 0x3; }
    constexpr uint32_t value() const { return (w >> 2) & 0xFFFFFF; }
    constexpr uint32_t code() const { return (w >> 26) & 0x1F; }
    constexpr bool isOk() const { return kind() == OK; }
    constexpr bool isPending() const { return kind() == PENDING; }
    constexpr bool isError() const { return kind() == ERROR; }

    static constexpr DbkRc ok() { return DbkRc{}; }
    // Error result; with details the caller recorded them in the session's
    // last-error record.
    static constexpr DbkRc error(uint32_t code, bool details = false) {
        return DbkRc{ERROR | ((details ? kDetailsRecorded : 0u) << 2) | ((code & 0x1F) << 26)};
    }
    static constexpr DbkRc pending(uint32_t requestNumber) {
        return DbkRc{PENDING | ((requestNumber & 0xFFFFFF) << 2)};
    }
    void setError(uint32_t code, bool details = false) { *this = error(code, details); }
    friend constexpr bool operator==(DbkRc a, DbkRc b) { return a.w == b.w; }
};
static_assert(sizeof(DbkRc) == 4);

// Error codes of a DbkRc of kind ERROR.
enum DbkErrCode : uint32_t {
    DBKERR_OS_PROCESS = 1,        // process not created or attached by the OS
    DBKERR_RUN_CMD = 3,           // run or step command cannot start
    DBKERR_MEMORY = 4,            // debuggee memory not readable/writable
    DBKERR_OS_CALL = 5,           // OS call on the debuggee failed
    DBKERR_EVAL_LIB = 6,          // evaluator library not loaded
    DBKERR_EXE_OPEN = 7,          // executable cannot be opened
    DBKERR_NOT_EXE = 8,           // not an executable the kernel can debug
    DBKERR_INVALID = 9,           // invalid argument or operation not available
    DBKERR_EVAL = 11,             // evaluation, modification, condition or inspector failed
    DBKERR_MODIFY_FCALL = 12,     // modification by function call failed
    DBKERR_COND_FCALL = 13,       // condition by function call failed
    DBKERR_JAVA_RUN = 15,         // Java run-control request failed
    DBKERR_TERMINATE = 18,        // terminate handler could not end the debuggee
    DBKERR_OPT_RECORD = 19,       // option record of wrong size or unknown id
    DBKERR_THREAD_STATE = 20,     // not possible in the thread's current state
    DBKERR_JAVA_PATH = 24,        // Java evaluator refused path and arguments
    DBKERR_REMOTE_CONNECT = 25,   // connection to a remote debug server failed
    DBKERR_REMOTE_HOST = 26,      // unknown remote host id
    DBKERR_NOT_SUPPORTED = 28,    // not supported on this operating system
};

// A debuggee address. Wire form: u32 offset, u32 (segment << 16) | kind.
struct DbkAddr {
    enum Kind : uint8_t { EMPTY = 0, OFF16 = 1, FLAT32 = 2, SEG16 = 3, SEG32 = 4 };

    uint32_t offset = 0;
    uint16_t segment = 0;
    uint8_t kind = EMPTY;

    void set(const uint32_t wire[2]) {
        offset = wire[0];
        segment = uint16_t(wire[1] >> 16);
        kind = uint8_t(wire[1] & 0xFF);
    }
    void toWire(uint32_t wire[2]) const {
        wire[0] = offset;
        wire[1] = (uint32_t(segment) << 16) | kind;
    }
    uint32_t linear() const {
        switch (kind) {
            case OFF16: case FLAT32: case SEG32: return offset;
            case SEG16: return uint32_t(segment) * 65536u + offset;
            default: return 0;
        }
    }
    // Only flat code addresses are turned into symbol names.
    bool isCode() const { return kind == FLAT32; }
};

// Information types of DbkErrInfo.
enum DbkErrInfoTy : uint32_t {
    ERRINFO_NONE = 0,
    ERRINFO_OS_ERR = 1,
    ERRINFO_EVAL_RESULT = 2,
    ERRINFO_MODIFY_RESUL = 3,
    ERRINFO_EVAL_CONDITION_RESULT = 4,
    ERRINFO_INSPECT_RESULT = 5,
    ERRINFO_INSPECT_MEMBER_RESULT = 6,
    ERRINFO_FCALL_7 = 7,
    ERRINFO_FCALL_8 = 8,
};

// Error information / completion record (an interface format of 48 bytes).
struct DbkErrInfo {
    uint32_t dbkErrInfoStructSize = 48;
    uint32_t kind = 0;
    uint32_t errCode = 0;
    uint32_t infoTy = ERRINFO_NONE;
    uint32_t reqNum = 0;
    uint32_t details[7] = {};

    void clear() { *this = DbkErrInfo{}; }
};
static_assert(sizeof(DbkErrInfo) == 48);
static_assert(offsetof(DbkErrInfo, details) == 20);

// Option record as passed inside the process: the fields of the 20-byte
// interface record in the same order, with pointers at full width. Its size
// word is sizeof(DbkOpt).
struct DbkOpt {
    uint32_t size = sizeof(DbkOpt);
    uint32_t id = 0;
    // Value; for text options the buffer size (getOpt) or non-zero (setOpt);
    // for the evaluator option its kind.
    uint32_t value = 0;
    uint32_t reserved = 0;
    // Text options: the text or buffer; range options: the number of ranges
    // (in count); evaluator option: its value (in count).
    union {
        char* text;
        uintptr_t count;
    };
    // Range options: pairs of u32 low, u32 high.
    uint32_t* ranges = nullptr;

    DbkOpt() : text(nullptr) {}
};
static_assert(sizeof(DbkOpt) == 32);

// The option record as it travels on a wire (remote packets): 20 bytes.
struct DbkOptWire {
    uint32_t size = 20;
    uint32_t id = 0;
    uint32_t value = 0;
    uint32_t ptrOrCount = 0;
    uint32_t ranges = 0;
};
static_assert(sizeof(DbkOptWire) == 20);

// Event-log record handed to the IDE (280 bytes, little-endian).
struct DbkLogEvent {
    uint32_t structSize = 280;
    uint32_t kind = 0;
    uint32_t number = 0;
    uint32_t osThreadId = 0;
    uint8_t body[264] = {};
};
static_assert(sizeof(DbkLogEvent) == 280);
static_assert(offsetof(DbkLogEvent, body) == 16);

// The record threadOsInfo of a VM's thread fills, six pointer-sized words:
// the host thread gives its handle (0: none here) and OS thread id; a Java
// thread adds its name and its group's name and sets the last word to 1.
struct DbkThreadOsInfo {
    uintptr_t handle = 0;
    uintptr_t osThreadId = 0;
    const char* threadName = nullptr;
    const char* groupName = nullptr;
    const void* exceptionInfo = nullptr;
    uintptr_t javaThread = 0;
};
static_assert(sizeof(DbkThreadOsInfo) == 6 * sizeof(void*));

// Size checks of records that cross the interface.
inline bool dbkSizeOk(uint32_t sizeWord, size_t expected) { return sizeWord == expected; }
// Option record check: a wrong size is error 9 for the session's setOpt,
// error 19 for every other option call; a right size gives OK.
DbkRc dbkCheckOptRecord(const DbkOpt* opt, bool sessionSetOpt);

}  // namespace dbk
