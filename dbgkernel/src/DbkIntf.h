// The kernel's interfaces as the IDE sees them: the session and its auxiliary
// face, processes, threads, thread contexts, evaluators, link units,
// inspectors and disassembler cursors. Slot order is the interface's method
// order; every method answers 0 and reports through a DbkRc out-parameter.
#pragma once

#include <cstdint>

#include "DbkClntOps.h"

namespace platform {
// Declared by name only: a Dispatcher is passed here as a pointer, so its full definition is not
// needed.
class Dispatcher;
}

namespace dbk {

// The interfaces refer to each other by pointer in both directions: a process hands out threads,
// and a thread answers its process. The names must therefore be known before the definitions.
struct IDbkThread;
struct IDbkTContext;
struct IDbkEvaluator;
struct IDbkLinkUnit;
struct IDbkInspect;
// The disassembler cursor face (disasm/Disassembler.h).
struct IDbkDisasm;
// Breakpoint faces; their methods belong to the breakpoint objects.
struct IDbkBkPt;
struct IDbkAddrBkPt;
struct IDbkSREvBkPt;
struct IDbkXEvBkPt;
struct IDbkOrbEvBkPt;
struct IDbkSrcBkPt;

using DbkProcId_t = uint32_t;
using DbkThreadId_t = uint32_t;
using DbkHostId_t = uint32_t;

// Register record of a 32-bit x86 thread context (174 bytes).
#pragma pack(push, 1)
struct DbkFloatSave {
    // Seven 32-bit words, then 80 bytes for eight x87 registers of 10 bytes each, then one more
    // word: 28 + 80 + 4 = 112 bytes. The order is that of the floating-point save area in a
    // Windows x86 thread context.
    uint32_t ControlWord, StatusWord, TagWord, ErrorOffset, ErrorSelector, DataOffset, DataSelector;
    uint8_t RegisterArea[80];
    uint32_t Cr0NpxState;
};
// One-byte packing matters here: ST0 ends at byte 62, and with natural alignment FloatSave would
// move to 64 and the record would grow from 174 to 176 bytes.
struct DbkRegs {
    uint32_t EAX, EBX, ECX, EDX, ESI, EDI, EBP, ESP, EIP, EFLAGS;
    uint16_t CS, DS, SS, ES, FS, GS;
    // A separate 10-byte value, the size of one x87 register, beside the eight in
    // FloatSave.RegisterArea.
    uint8_t ST0[10];
    DbkFloatSave FloatSave;
};
#pragma pack(pop)
static_assert(sizeof(DbkFloatSave) == 112);
// Ten 32-bit registers (40), six 16-bit selectors (12), ST0 (10) and FloatSave (112) add up to
// 174.
static_assert(sizeof(DbkRegs) == 174);
// Each offset follows from the fields before it: EIP has eight words ahead of it (8 * 4 = 32), CS
// ten (40), GS five more selectors (40 + 5 * 2 = 50), ST0 starts at 52 and FloatSave at 62. The
// build stops when a change moves one of them.
static_assert(offsetof(DbkRegs, EIP) == 32 && offsetof(DbkRegs, CS) == 40 &&
              offsetof(DbkRegs, GS) == 50 && offsetof(DbkRegs, ST0) == 52 &&
              offsetof(DbkRegs, FloatSave) == 62);

// Process states (procState) and types (procType).
enum : uint32_t { DbkPState_NOT_ALIVE = 0, DbkPState_ALIVE = 1 };
// The types after UNKNOWN are single bits, not a running count: 3 would read as GUI and CONSOLE
// together.
enum : uint32_t { DbkPType_UNKNOWN = 0, DbkPType_GUI = 1, DbkPType_CONSOLE = 2, DbkPType_ORB = 4 };
// Values for the second answer of IDbkProc::procType. Neither is 0, so a word left at 0 means
// neither of them.
enum : uint32_t { DbkPHow_CREATED = 1, DbkPHow_ATTACHED = 2 };

// Thread types and states.
enum : uint32_t { DbkTType_WIN32 = 0, DbkTType_JAVA = 2, DbkTType_REMOTE = 3, DbkTType_ORB = 4 };
// STOPPED is 0, so a zero test on the state asks whether the thread is stopped, not whether it
// still exists; a finished thread has its own value, 3.
enum : uint32_t { DbkTState_STOPPED = 0, DbkTState_RUNNABLE = 1, DbkTState_BLOCKED = 2, DbkTState_EXITED = 3 };

// Why-stopped mask bits.
enum : uint32_t {
    // Single bits from 0x1 to 0x8000, so several reasons fit in one mask: 0x6 is STEP_DONE and
    // AT_BP together. Test a reason with a bit mask, not with an equality check. NOT_STOPPED is a
    // bit of its own, so a thread that is not stopped need not show as 0.
    DbkTStop_TINIT = 0x1, DbkTStop_STEP_DONE = 0x2, DbkTStop_AT_BP = 0x4, DbkTStop_FAULT = 0x8,
    DbkTStop_NOT_STOPPED = 0x10, DbkTStop_RES_FAULT = 0x20, DbkTStop_UNKNOWN = 0x40,
    DbkTStop_SR_EVENT = 0x80, DbkTStop_1STCHANCE = 0x100, DbkTStop_XEV = 0x200,
    DbkTStop_DLL_LOAD = 0x400, DbkTStop_DLL_UNLOAD = 0x800, DbkTStop_FCALL_RETURN = 0x1000,
    DbkTStop_INTERP_EVENT = 0x2000, DbkTStop_THREAD_EXIT = 0x4000, DbkTStop_ORB_EVENT = 0x8000,
};

// Evaluator kinds.
enum : uint32_t {
    // The kinds run from 0 to 6 without a gap. 0 is a real kind, so it cannot stand for "no
    // evaluator".
    DbkEval_VANTOR = 0, DbkEval_QCC = 1, DbkEval_MS_C = 2, DbkEval_JAVA = 3, DbkEval_ASM = 4,
    DbkEval_CONSTANT = 5, DbkEval_JAVA12 = 6,
};

// The entry face of the kernel: processes are created or attached here and then reached by id
// through getProc. Slots 0 to 2 are the three IUnknown methods, so the first method here is slot
// 3. Callers reach a method by its slot, so adding, removing or reordering one shifts those after
// it, and an IDE built against the old order would call the wrong method.
struct IDbkSession : IInterface {
    // QueryInterface picks a face by this id. Each interface defined here has its own, even where
    // the slots are the same. A changed slot order needs a new id, or an old caller would still be
    // matched with it.
    static constexpr Guid IID = {0xD0A074B5, 0xD28E, 0x11D2, {0x88, 0x5D, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // Takes the session's callbacks. apiComplete is among them, so this is where the IDE learns
    // the end of a request that was answered as pending.
    virtual HRESULT start(IDbkSessionClntOps* ops) = 0;                                      // 3
    // The kernel's id for the new process comes back through id, and ops is the IDE's callback
    // object for that process. host has the id type that connectToHost hands out.
    virtual HRESULT createProcess(DbkProcId_t* id, IDbkProcClntOps* ops, DbkHostId_t host,
                                  const char* exe, const char* args, const char* env,
                                  const char* dir, DbkRc* rc) = 0;                           // 4
    // osPid is the operating system's number and must not be mixed up with the kernel's own id,
    // which comes back through id. takenOverEvent is pointer-sized, so a handle passes through
    // whole in a 64-bit build too.
    virtual HRESULT attachProcess(DbkProcId_t* id, IDbkProcClntOps* ops, DbkHostId_t host,
                                  uint32_t osPid, uintptr_t takenOverEvent, DbkRc* rc) = 0;  // 5
    virtual HRESULT destroyProcess(DbkProcId_t id, DbkRc* rc) = 0;                           // 6
    // The caller supplies the array and its room in len; the number answered comes back separately
    // in count. The list holds ids, and getProc turns one of them into an interface pointer.
    virtual HRESULT getProcIds(DbkProcId_t* ids, uint32_t len, uint32_t* count, DbkRc* rc) = 0; // 7
    virtual HRESULT getProc(DbkProcId_t id, IDbkProc** proc, DbkRc* rc) = 0;                 // 8
    // The function of the same name in DbkApi.cpp works on the same record and result word: it
    // needs dbkErrInfoStructSize filled in by the caller beforehand and otherwise answers
    // DBKERR_INVALID.
    virtual HRESULT getLastErrInfo(DbkErrInfo* info, DbkRc* rc) = 0;                         // 9
    virtual HRESULT destruct(DbkRc* rc) = 0;                                                 // 10
    virtual HRESULT evaluate(const char* expr, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                             uint32_t v5, uint32_t v6, uint32_t v7, uint32_t* result, DbkRc* rc) = 0; // 11
    // The record describes itself by its size field, which dbkCheckOptRecord tests, so the caller
    // must set the size even when it only wants to read the options.
    virtual HRESULT getOpt(DbkOpt* opt, DbkRc* rc) = 0;                                      // 12
    virtual HRESULT setOpt(DbkOpt* opt, DbkRc* rc) = 0;                                      // 13
    // The waiting way to receive callbacks, bounded by timeoutMs. An IDE that attached its event
    // loop through IDbkAux::attachDispatcher gets them without polling.
    virtual HRESULT waitForNextCallback(uint32_t timeoutMs, uint32_t* made) = 0;             // 14
    virtual HRESULT connectToHost(const char* host, const char* clientText, DbkHostId_t* id, DbkRc* rc) = 0; // 15
    virtual HRESULT getConnectionInfo(DbkHostId_t id, const char** hostName, DbkRc* rc) = 0; // 16
    virtual HRESULT enumerateOSProcs(DbkHostId_t host, uint32_t* count, DbkRc* rc) = 0;      // 17
};

// A second face of the session with an id and slot order of its own, so a change here leaves the
// slots of IDbkSession alone. Its methods return nothing and take no DbkRc, so a caller gets no
// sign of success or failure.
struct IDbkAux : IInterface {
    static constexpr Guid IID = {0xAFF684AE, 0x4DCD, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual void setBlockProcEvents(uint32_t block) = 0;
    // The IDE's event loop, woken for every kernel message, so that the
    // kernel's callbacks arrive on the IDE thread without polling (null: none).
    virtual void attachDispatcher(platform::Dispatcher* dispatcher) = 0;
};

// Breakpoints: the family's common slots, and the address breakpoint's.
struct IDbkBkPt : IInterface {
    // Slots 3 to 7 are shared by the breakpoint faces, so code that needs no more can hold any of
    // them as IDbkBkPt. From slot 8 on they differ: occurInfo takes three words in IDbkAddrBkPt, a
    // thread and a record in IDbkXEvBkPt, and a record alone in IDbkOrbEvBkPt. A pointer cast to
    // the wrong face would call slot 8 with the wrong arguments; QueryInterface with the IID of
    // the wanted face avoids that.
    static constexpr Guid IID = {0x76A9829E, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) = 0;             // 3
    virtual HRESULT setOpt(uint32_t bits, DbkRc* rc) = 0;                                    // 4
    virtual HRESULT setEnable(uint32_t enable, DbkRc* rc) = 0;                               // 5
    // This and isInvalid are two separate answers, matching the two words of onVerified in the
    // breakpoint callbacks: the IDE can ask here or be told there.
    virtual HRESULT isVerified(uint32_t* verified) = 0;                                      // 6
    virtual HRESULT isInvalid(uint32_t* invalid) = 0;                                        // 7
};

struct IDbkAddrBkPt : IDbkBkPt {
    static constexpr Guid IID = {0x771BF37E, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // There is no DbkRc here, so valid is the only word that can tell the caller whether the other
    // two mean anything.
    virtual HRESULT occurInfo(uint32_t* effAddr, uint32_t* write, uint32_t* valid) = 0;      // 8
};

struct IDbkSrcBkPt : IDbkBkPt {
    static constexpr Guid IID = {0x76E2BB0E, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // One source line can lead to several code addresses, so the count is asked here and the
    // addresses are fetched with getLocs into an array of that size.
    virtual HRESULT nLocations(uint32_t* count) = 0;                                         // 8
    // Capacity and count are signed here, unlike the array methods of the session and the process,
    // so watch the comparison with the unsigned count of nLocations.
    virtual HRESULT getLocs(uint32_t* addrs, int32_t capacity, int32_t* count) = 0;           // 9
};

// The process's one exception-event breakpoint. occurInfo fills the record
// of the exception the thread stopped for: a 32-bit kind (9 a Java exception
// without a catch, 10 with one, 0 none), for Java the dotted class name at
// offset 4 (256 bytes, zero-terminated); at least 268 bytes.
struct IDbkXEvBkPt : IDbkBkPt {
    static constexpr Guid IID = {0x77388FB6, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // The thread is passed in because the breakpoint belongs to the process, while the exception
    // belongs to the thread that stopped. record is untyped and carries no size, so the caller
    // must provide the full room itself.
    virtual HRESULT occurInfo(IDbkThread* thread, void* record, DbkRc* rc) = 0;              // 8
};

// The memory checker's event breakpoint: slots 3-7 as IDbkBkPt, no more.
struct IDbkSREvBkPt : IDbkBkPt {
    // The id is all this face adds. It lets QueryInterface tell this breakpoint from the others,
    // although the slots are the same as in IDbkBkPt.
    static constexpr Guid IID = {0x77552BEE, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
};

// The IDbkOrbEvBkPt face (slots 3-7 as IDbkBkPt, 8 occurInfo).
struct IDbkOrbEvBkPt : IDbkBkPt {
    static constexpr Guid IID = {0x9FDDDBEC, 0x6495, 0x11D2, {0xAD, 0x15, 0x00, 0xC0, 0x4F, 0xB1, 0x73, 0x19}};
    // Copies the ten words of the stopped thread's ORB event (text fields as
    // 0: their texts are in the event log); error 9 when there is none.
    virtual HRESULT occurInfo(void* record, DbkRc* rc) = 0;  // 8
};

// One debugged process. Threads, evaluators, link units and breakpoints are reached from here.
// Addresses in its methods are 32 bits wide, matching the 32-bit register record, whatever the
// width of the kernel itself.
struct IDbkProc : IInterface {
    static constexpr Guid IID = {0xF707F61E, 0x8493, 0x11D2, {0x88, 0x35, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT procType(uint32_t* type, uint32_t* how) = 0;                             // 3
    virtual HRESULT procState(uint32_t* state) = 0;                                          // 4
    virtual HRESULT dbkProcId(DbkProcId_t* id) = 0;                                          // 5
    virtual HRESULT dbkHostId(DbkHostId_t* id) = 0;                                          // 6
    virtual HRESULT procOsInfo(uint32_t* hProcess, uint32_t* osPid, uint32_t* imageBase, DbkRc* rc) = 0; // 7
    virtual HRESULT getThreadIds(DbkThreadId_t* ids, uint32_t len, uint32_t* count, DbkRc* rc) = 0; // 8
    // Without a DbkRc, and with a method result of 0 in any case, the out-pointer is the only
    // place where an unknown id can show. Check it before use.
    virtual HRESULT getThread(DbkThreadId_t id, IDbkThread** thread) = 0;                    // 9
    virtual HRESULT stop(DbkRc* rc) = 0;                                                     // 10
    virtual HRESULT run(DbkRc* rc) = 0;                                                      // 11
    virtual HRESULT runToFirstSource(DbkRc* rc) = 0;                                         // 12
    virtual HRESULT terminate(uint32_t flag, DbkRc* rc) = 0;                                 // 13
    virtual HRESULT reStart(const char* args, DbkRc* rc) = 0;                                // 14
    // n is a number of bytes, and buf must have room for all of them. done is reported apart from
    // the result word, so compare it with n before relying on the whole block.
    virtual HRESULT getMem(uint32_t addr, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) = 0;       // 15
    virtual HRESULT setMem(uint32_t addr, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) = 0; // 16
    // The address travels as two words, offset and kind, the 8-byte wire form of a DbkAddr, where
    // getMem takes a plain 32-bit address.
    virtual HRESULT getMemPAddr(uint32_t addrOffset, uint32_t addrKind, uint32_t n, void* buf,
                                uint32_t* done, DbkRc* rc) = 0;                              // 17
    virtual HRESULT setMemPAddr(uint32_t addrOffset, uint32_t addrKind, uint32_t n, const void* buf,
                                uint32_t* done, DbkRc* rc) = 0;                              // 18
    // The three words are the fields of a CodePos: file index, line and link-unit id. The answer
    // can be more than one address, which is what findLineCodesIter in the process callbacks takes
    // one at a time.
    virtual HRESULT findLineCodes(uint32_t f, uint32_t l, uint32_t s, uint32_t* result) = 0; // 19
    // The way back from an address to a CodePos. With f = 2, l = 40 and s = 5, getLinkUnit(5)
    // gives the link unit, its getFileName(2) the file, and the line is 40.
    virtual HRESULT findSourceLine(uint32_t addr, uint32_t v1, uint32_t v2, CodePos* pos) = 0; // 20
    // cookie has its counterpart in getSrcLinesIter, so the IDE can tell which request a delivered
    // line belongs to.
    virtual HRESULT getSrcLines(uint32_t f, uint32_t l, uint32_t s, uint32_t cookie, uint32_t* result) = 0; // 21
    // The text goes into the caller's buffer, so size must be the real room in buf.
    virtual HRESULT getNearestSymName(uint32_t addr, char* buf, uint32_t size, uint32_t* result) = 0; // 22
    virtual HRESULT getLinkName(uint32_t addr, char* buf, uint32_t size, uint32_t* result) = 0; // 23
    virtual HRESULT getDisasm(IDbkDisasm** disasm) = 0;                                      // 24
    virtual HRESULT disasmAt(uint32_t addrOffset, uint32_t addrKind, uint32_t* len, uint32_t* flags,
                             char* buf, uint32_t size, uint32_t value, DbkRc* rc) = 0;      // 25
    virtual HRESULT getOpt(DbkOpt* opt, DbkRc* rc) = 0;                                      // 26
    virtual HRESULT setOpt(DbkOpt* opt, DbkRc* rc) = 0;                                      // 27
    virtual HRESULT getEvaluatorIds(uint32_t* ids, uint32_t capacity, uint32_t* count, DbkRc* rc) = 0; // 28
    // kind is one of the DbkEval values. A miss can show only in the out-pointer, as there is no
    // DbkRc.
    virtual HRESULT getEvaluator(uint32_t kind, IDbkEvaluator** eval) = 0;                   // 29
    virtual HRESULT getLinkUnit(uint32_t id, IDbkLinkUnit** unit) = 0;                       // 30
    // No file or line is passed: IDbkSrcBkPtClntOps has getFn and getLn, through which the kernel
    // can ask the IDE for them. ops must therefore be able to answer for this breakpoint.
    virtual HRESULT newSrcBkPt(IDbkSrcBkPtClntOps* ops, uint32_t createDisabled, IDbkSrcBkPt** bp) = 0; // 31
    // The watched place is an address in wire form plus a length and an access word, so this also
    // describes a range of data, not just one code address.
    virtual HRESULT newAddrBkPt(IDbkBkPtClntOps* ops, uint32_t addrOffset, uint32_t addrKind,
                                uint32_t length, uint32_t access, IDbkAddrBkPt** bp) = 0;  // 32
    virtual HRESULT setSREvBkPt(IDbkBkPtClntOps* ops, IDbkSREvBkPt** bp) = 0;                // 33
    virtual HRESULT setXEvBkPt(IDbkBkPtClntOps* ops, IDbkXEvBkPt** bp) = 0;                  // 34
    virtual HRESULT setOrbEvBkPt(IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** bp) = 0;              // 35
    // Takes the base interface, so one method serves all the breakpoint faces, although they share
    // no more than IDbkBkPt.
    virtual HRESULT delBkPt(IInterface* bp) = 0;                                             // 36
    virtual HRESULT delAllBkPts() = 0;                                                       // 37
    // Hands over one event per call, with got telling whether there was one. ntfyNewEventLogData
    // carries no data, so on that notice the IDE calls this until got is 0.
    virtual HRESULT getNextEvent(DbkLogEvent* ev, uint32_t* got) = 0;                        // 38
    virtual HRESULT clearPendingLogEvents() = 0;                                             // 39
    virtual HRESULT isEvaluatorBusy(uint32_t* busyBits) = 0;                                 // 40
    virtual HRESULT addrOfEnclosingProcedure(uint32_t addr, uint32_t* start) = 0;            // 41
    // Replaces the callback object after the process exists; createProcess and attachProcess take
    // one at the start.
    virtual HRESULT setClntOps(IDbkProcClntOps* ops) = 0;                                    // 42
};

// One thread of a debugged process: its state, stepping, call frames, evaluation and inspectors.
// The methods with a DbkRc can report an error there; the others have only their out-parameters to
// speak through.
struct IDbkThread : IInterface {
    static constexpr Guid IID = {0x77E43906, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT threadType(uint32_t* type) = 0;                                          // 3
    virtual HRESULT threadState(uint32_t* state) = 0;                                        // 4
    virtual HRESULT dbkThreadId(DbkThreadId_t* id) = 0;                                      // 5
    // A combination of DbkTStop bits, so more than one reason can be set at the same stop.
    virtual HRESULT whyStoppedMask(uint32_t* mask) = 0;                                      // 6
    // The text comes back as a pointer instead of being copied into a buffer, as getCallHeader
    // does; copy it if it must be kept.
    virtual HRESULT faultString(const char** text) = 0;                                      // 7
    virtual HRESULT threadOsInfo(void* record, DbkRc* rc) = 0;                               // 8
    virtual HRESULT ourProc(IDbkProc** proc) = 0;                                            // 9
    virtual HRESULT run(DbkRc* rc) = 0;                                                      // 10
    virtual HRESULT stop(DbkRc* rc) = 0;                                                     // 11
    virtual HRESULT stmtStep(uint32_t runToFirstSource, DbkRc* rc) = 0;                      // 12
    virtual HRESULT stmtStepOver(uint32_t runToFirstSource, DbkRc* rc) = 0;                  // 13
    virtual HRESULT instrStep(DbkRc* rc) = 0;                                                // 14
    virtual HRESULT instrStepOver(DbkRc* rc) = 0;                                            // 15
    virtual HRESULT returnFromFunction(DbkRc* rc) = 0;                                       // 16
    // The registers are not read through the thread itself but through the IDbkTContext handed out
    // here.
    virtual HRESULT getContext(IDbkTContext** ctx) = 0;                                      // 17
    virtual HRESULT getDisasm(IDbkDisasm** disasm) = 0;                                      // 18
    virtual HRESULT getEvaluator(IDbkEvaluator** eval) = 0;                                  // 19
    virtual HRESULT setEvaluator(IDbkEvaluator* eval, DbkRc* rc) = 0;                        // 20
    // buf and size take the text of the result, and f, l and s are the fields of a CodePos, passed
    // as separate words. The three extra out-words come before the DbkRc, so keep the argument
    // order exact: they all have the same type, and the compiler would not notice a swap.
    virtual HRESULT evaluate(const char* expr, char* buf, uint32_t size, uint32_t* result,
                             uint32_t value, uint32_t f, uint32_t l, uint32_t s, uint32_t value2,
                             uint32_t* out1, uint32_t* out2, uint32_t* out3, DbkRc* rc) = 0; // 21
    virtual HRESULT modify(const char* expr, char* buf, uint32_t size, uint32_t* result, DbkRc* rc) = 0; // 22
    virtual HRESULT evalCondition(const char* cond, const char* text2, uint32_t value, uint32_t* result,
                                  DbkRc* rc) = 0;                                            // 23
    // Gives the number of frames, which goes with the frame argument of getCallHeader and
    // getCallPos.
    virtual HRESULT getCallCount(uint32_t* count) = 0;                                       // 24
    virtual HRESULT getCallHeader(uint32_t frame, char* buf, uint32_t size) = 0;             // 25
    // Answers both the bounds of the function and the source position of one frame; pos uses the
    // same f, l and s meaning as the breakpoint and line methods.
    virtual HRESULT getCallPos(uint32_t frame, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value,
                               CodePos* pos) = 0;                                            // 26
    // Inspectors are made by the thread and given back to it through delInsp, so each one obtained
    // here or from subInsp and newInspLocals needs its matching delInsp.
    virtual HRESULT newInsp(const char* expr, const CodePos* pos, uint32_t value, IDbkInspect** insp) = 0; // 27
    virtual HRESULT subInsp(IDbkInspect* parent, uint32_t v1, uint32_t v2, IDbkInspect** insp) = 0; // 28
    virtual HRESULT delInsp(IDbkInspect* insp) = 0;                                          // 29
    // The scopes arrive through scopeIter in the thread callbacks, with a cookie to match them to
    // the request. A DbkScopeRec lives only during that call, so the IDE must keep its scopeId for
    // a later getVariableInfo.
    virtual HRESULT getScopes(uint32_t f, uint32_t l, uint32_t s, uint32_t v1, uint32_t v2, uint32_t cookie,
                              uint32_t* result) = 0;                                         // 30
    // The second step after getScopes: the scopeId kept from there goes in, and the variables come
    // out through varInfoIter. Their texts live only for that call and must be copied to be kept.
    virtual HRESULT getVariableInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t cookie,
                                    uint32_t* result) = 0;                                   // 31
    virtual HRESULT getInterpThread(IDbkThread** thread) = 0;                                // 32
    virtual HRESULT getInterpHostThread(IDbkThread** thread) = 0;                            // 33
    // Like newInsp but without an expression. It stands in the last slot: placed beside newInsp it
    // would shift slots 28 to 33.
    virtual HRESULT newInspLocals(const CodePos* pos, uint32_t value, IDbkInspect** insp) = 0; // 34
};

struct IDbkTContext : IInterface {
    static constexpr Guid IID = {0x77C79CCE, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // Answers a pointer to a record, not a copy into the caller's own. The layout is fixed by the
    // checks on DbkRegs, with EIP at byte 32, for example.
    virtual HRESULT regs(DbkRegs** regs) = 0;                                                // 3
    virtual HRESULT faultNo(uint32_t* number) = 0;                                           // 4
    virtual HRESULT faultCode(uint32_t* code) = 0;                                           // 5
    virtual HRESULT currAddr(uint32_t* addr) = 0;                                            // 6
};

struct IDbkEvaluator : IInterface {
    static constexpr Guid IID = {0xD26230B8, 0x8493, 0x11D2, {0x88, 0x35, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // The answer is one of the DbkEval values, the same numbers that IDbkProc::getEvaluator takes.
    virtual HRESULT evalTy(uint32_t* kind) = 0;                                              // 3
    // Each id listed here can be passed to IDbkProc::getLinkUnit, and the same ids appear in the s
    // field of a CodePos.
    virtual HRESULT getLinkUnitIds(uint32_t* ids, uint32_t len, uint32_t* count) = 0;        // 4
    virtual HRESULT isClassDerived(uint32_t first, uint32_t second, uint32_t* result) = 0;   // 5
};

// One loaded module as an evaluator sees it. Its id and file indexes are what a CodePos refers to,
// so they give meaning to positions answered by the process and its threads.
struct IDbkLinkUnit : IInterface {
    static constexpr Guid IID = {0x768CE666, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT linkunitId(uint32_t* id) = 0;                                            // 3
    virtual HRESULT entryPoint(uint32_t* addr) = 0;                                          // 4
    virtual HRESULT baseAddress(uint32_t* addr) = 0;                                         // 5
    virtual HRESULT moduleName(const char** text) = 0;                                       // 6
    virtual HRESULT pathName(const char** text, uint32_t* modTime) = 0;                      // 7
    virtual HRESULT hasDbgInfo(uint32_t* value) = 0;                                         // 8
    // Needed for the streamed answers: entry points and compilation units are delivered one by one
    // to this callback object, not returned by the methods that ask for them.
    virtual HRESULT setClntOps(IDbkLinkUnitClntOps* ops) = 0;                                // 9
    virtual HRESULT getFuncEntryPoints(uint32_t* result) = 0;                                // 10
    virtual HRESULT getFileCnt(uint32_t* count) = 0;                                         // 11
    // index is the f field of a CodePos and counts within this link unit only. The same index in
    // another link unit names another file.
    virtual HRESULT getFileName(uint32_t index, const char** text) = 0;                      // 12
    virtual HRESULT setFileName(uint32_t index, const char* name, DbkRc* rc) = 0;            // 13
    // The reverse of getFileName: it gives the f value needed to build a CodePos from a file name.
    virtual HRESULT getFileIndex(const char* name, uint32_t* index) = 0;                     // 14
    virtual HRESULT getCompUnitCnt(uint32_t* count, DbkRc* rc) = 0;                          // 15
    // The names go out through compUnitInfo, whose first value is the name; result is only a word
    // about the request.
    virtual HRESULT getCompUnitNames(uint32_t value, uint32_t* result) = 0;                  // 16
    virtual HRESULT getCompUnitEntryPoints(uint32_t value, uint32_t* result) = 0;            // 17
};

// The view of one expression or value, made by newInsp, subInsp or newInspLocals. It has separate
// counts for members, properties and methods, and each count goes with its own getter.
struct IDbkInspect : IInterface {
    static constexpr Guid IID = {0x781D7176, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // Lets the caller ask whether there is something to read before it goes on to the counts and
    // texts.
    virtual HRESULT resultsAvailable(DbkRc* rc) = 0;                                         // 3
    virtual HRESULT inspkind(uint32_t* kind) = 0;                                            // 4
    virtual HRESULT flags(uint32_t* flags) = 0;                                              // 5
    virtual HRESULT memberCount(uint32_t* count) = 0;                                        // 6
    virtual HRESULT propertyCount(uint32_t* count) = 0;                                      // 7
    virtual HRESULT methodCount(uint32_t* count) = 0;                                        // 8
    virtual HRESULT titleLine(const char** text) = 0;                                        // 9
    virtual HRESULT typeName(const char** text) = 0;                                         // 10
    virtual HRESULT address(uint32_t* addr) = 0;                                             // 11
    virtual HRESULT value(const char** text) = 0;                                            // 12
    virtual HRESULT originalString(const char** text) = 0;                                   // 13
    virtual HRESULT errStr(const char** text) = 0;                                           // 14
    // Limits the view to count entries from first on, so a large array need not be read as a
    // whole; inspectRangeStartIndex tells where the range begins.
    virtual HRESULT setInspectRange(uint32_t first, uint32_t count) = 0;                     // 15
    virtual HRESULT inspectRangeStartIndex(uint32_t* index) = 0;                             // 16
    virtual HRESULT objectSourcePos(CodePos* pos) = 0;                                       // 17
    // Answers one member in pieces: three texts, three words and a status beside the DbkRc.
    // getProperty has one word where this has three, so the two calls cannot share an argument
    // list.
    virtual HRESULT getMember(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w1,
                              uint32_t* w2, uint32_t* w3, uint32_t* status, DbkRc* rc) = 0; // 18
    virtual HRESULT getProperty(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w,
                                uint32_t* status, DbkRc* rc) = 0;                            // 19
    virtual HRESULT getMeth(uint32_t n, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                            uint32_t* result) = 0;                                           // 20
    virtual HRESULT inspRc(uint32_t* value) = 0;                                             // 21
    virtual HRESULT refreshInspector(uint32_t* status) = 0;                                  // 22
    virtual HRESULT verifyInspector(uint32_t* result) = 0;                                   // 23
    // The new value is given as text, and both a status and a DbkRc come back; look at both before
    // showing the change as done.
    virtual HRESULT changeInspectValue(uint32_t value, const char* text, uint32_t* status, DbkRc* rc) = 0; // 24
    virtual HRESULT changePropertyValue(uint32_t value, const char* text, uint32_t* status, DbkRc* rc) = 0; // 25
    virtual HRESULT setOptions(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t* result) = 0; // 26
    virtual HRESULT setDisplayFlags(uint32_t flags, uint32_t* result) = 0;                   // 27
};


}  // namespace dbk
