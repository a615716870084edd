// The callback interfaces the IDE implements and hands to the kernel: one for
// the session, one per process, thread, evaluator and link unit, and one per
// breakpoint. Every method answers a 32-bit value the local kernel ignores;
// out-parameters are preset by the kernel. All calls are made on the IDE's
// thread.
#pragma once

#include <cstdint>

#include <platform/Com.h>

#include "DbkRecords.h"

namespace dbk {

using platform::Guid;
using platform::HRESULT;
using platform::IInterface;

struct IDbkProc;
struct IDbkThread;
struct IDbkThreadClntOps;
struct IDbkEvaluatorClntOps;
struct IDbkLinkUnitClntOps;
struct IDbkProcClntOps;

// A code position: file index in its link unit, line, link-unit id (12 bytes).
struct CodePos {
    uint32_t f = 0;
    uint32_t l = 0;
    uint32_t s = 0;
};
static_assert(sizeof(CodePos) == 12);

// A scope of a frame as getScopes hands it to the IDE: its variable count,
// kind bits (1 locals, 2 and 4 enclosing blocks) and the kernel's identity of
// it, which getVariableInfo takes back.
struct DbkScopeRec {
    uint32_t varCount = 0;
    uint32_t kindBits = 0;
    uint32_t scopeId = 0;
};

struct IDbkSessionClntOps : IInterface {
    static constexpr Guid IID = {0x75FDD94E, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT apiComplete(DbkErrInfo* completion) = 0;                                 // 3
    virtual HRESULT getDbEval32(uint32_t kind, void* evaluator, void** entryTable) = 0;      // 4
    virtual HRESULT evalDllHInst(uint32_t kind, void** module) = 0;                          // 5
    virtual HRESULT procSpawn(IDbkProc* proc, IDbkProcClntOps** ops) = 0;                    // 6
    virtual HRESULT ntfyProcObjectDeleted(IDbkProc* proc) = 0;                               // 7
    virtual HRESULT ntfyHostDisconnected() = 0;                                              // 8
    virtual HRESULT logFileHandle(intptr_t* handle) = 0;                                     // 9
    virtual HRESULT osProcIter(const char* name, uint32_t osPid, uint32_t* cont) = 0;        // 10
};

struct IDbkProcClntOps : IInterface {
    static constexpr Guid IID = {0x7771C826, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT ntfyNewEventLogData() = 0;                                               // 3
    virtual HRESULT ntfyProcGone() = 0;                                                      // 4
    virtual HRESULT ntfyThreadGone(uint32_t dbkThreadId) = 0;                                // 5
    virtual HRESULT ntfyNewThread(uint32_t dbkThreadId, IDbkThreadClntOps** ops) = 0;        // 6
    virtual HRESULT stopOnFirstAddr(uint32_t addr, IDbkThread* thread, uint32_t* answer) = 0; // 7
    // addr: the 8-byte wire form of a DbkAddr.
    virtual HRESULT addrToString(uint32_t addrOffset, uint32_t addrKind, uint32_t value, char* buf,
                                 uint32_t bufSize, uint32_t* answered) = 0;                  // 8
    virtual HRESULT ntfyEvaluatorDelta(uint32_t kind, uint32_t added, IDbkEvaluatorClntOps** ops) = 0; // 9
    virtual HRESULT findLineCodesIter(uint32_t addr, uint32_t* cont) = 0;                   // 10
    virtual HRESULT getSrcLinesIter(uint32_t line, uint32_t cookie, uint32_t* cont) = 0;    // 11
};

// Events of ntfyThread.
enum : uint32_t { ThreadEv_CREATED = 0, ThreadEv_STOP = 2, ThreadEv_RUNS = 3 };

struct IDbkThreadClntOps : IInterface {
    static constexpr Guid IID = {0x77AB0096, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT ntfyThread(uint32_t event) = 0;                                          // 3
    virtual HRESULT ntfy1stChanceException(uint32_t* doStop) = 0;                            // 4
    virtual HRESULT javaEvaluateFcn(const char* expr, IDbkThread* thread, CodePos* pos, char* buf,
                                    uint32_t bufSize, uint32_t* out) = 0;                    // 5
    // One scope of a getScopes request: the record lives only for the call.
    virtual HRESULT scopeIter(const DbkScopeRec* scope, uint32_t cookie, uint32_t* cont) = 0; // 6
    // One variable of a getVariableInfo request; the texts live only for the
    // call. Pointer-sized where the kernel hands names and value texts.
    virtual HRESULT varInfoIter(const char* name, const char* value, const char* typeName, uintptr_t v3,
                                uintptr_t v2, uint32_t attributes, uint32_t v1, uint32_t cookie,
                                uint32_t* cont) = 0;                                         // 7
};

struct IDbkEvaluatorClntOps : IInterface {
    static constexpr Guid IID = {0x76397418, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT ntfyLinkUnitDelta(uint32_t linkUnitId, uint32_t added, uint32_t hasDbgInfo,
                                      IDbkLinkUnitClntOps** ops) = 0;                        // 3
};

struct IDbkLinkUnitClntOps : IInterface {
    static constexpr Guid IID = {0x76704A2E, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    // The first value of a streamed item is its name (a method, class or export).
    virtual HRESULT entryPointInfo(const char* name, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t* cont) = 0; // 3
    virtual HRESULT compUnitInfo(const char* name, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t* cont) = 0;   // 4
    virtual HRESULT compUnitEntryPointInfo() = 0;                                            // 5
    virtual HRESULT ntfyCompUnitDelta(uint32_t index, const char* name, uint32_t added, uint32_t* out) = 0; // 6
};

struct IDbkBkPtClntOps : IInterface {
    static constexpr Guid IID = {0x76C61ED6, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT whenOccurs(uint32_t addr, IDbkThread* thread, uint32_t* stop) = 0;       // 3
    virtual HRESULT onVerified(uint32_t verified, uint32_t invalid) = 0;                     // 4
};

// Slots 3 and 4 (whenOccurs, onVerified) are those of IDbkBkPtClntOps.
struct IDbkSrcBkPtClntOps : IDbkBkPtClntOps {
    static constexpr Guid IID = {0x76FF5746, 0x4DCA, 0x11D2, {0x88, 0x00, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
    virtual HRESULT getFn(const char** fileName) = 0;                                        // 5
    virtual HRESULT getLn(uint32_t* line) = 0;                                               // 6
};

}  // namespace dbk
