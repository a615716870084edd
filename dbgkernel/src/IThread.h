// Base of every debuggee thread the kernel hands to the IDE (IDbkThread): ids,
// state, the suspend setting that debug events and run commands move, the
// fault string and the call stack. The native, Java and remote threads derive
// from it and implement the abstract slots.
#pragma once

#include <cstdint>

#include "CircList.h"
#include "DbkCom.h"
#include "DbkIntf.h"
#include "Disassembler.h"
#include "StackComposite.h"
#include "EvHndlr.h"

namespace dbk {

class IDbk;
class IProc;
class ITContext;
class IEvaluator;

// Suspend settings (whySuspend); 2, 3 and 4 count as suspended.
enum : uint32_t {
    TSUSP_EVENT_REPORTED = 0, TSUSP_EVENT_SYMPATHY = 1, TSUSP_SUSPENDED = 2,
    TSUSP_EVREPORTED_AND_SUSPENDED = 3, TSUSP_EVENTSYMPATHY_AND_SUSPENDED = 4,
    TSUSP_NOT_SUSPENDED = 5, TSUSP_BLOCKED = 6,
};
inline bool isSuspendedSetting(uint32_t s) { return s >= 2 && s <= 4; }

// Code position answered for the frames of a thread that is not stopped.
inline constexpr uint32_t kNoFramesFile = 0xFFFFFFFA;

class IThread : public IDbkThread, public DbkCom, public ListLink, public DisasmThread {
public:
    IThread(IProc* proc, uint32_t type);
    ~IThread() override;
    DBK_COM_FORWARD

    // Base slots.
    HRESULT threadType(uint32_t* type) override;
    HRESULT threadState(uint32_t* state) override;
    HRESULT dbkThreadId(DbkThreadId_t* id) override;
    HRESULT whyStoppedMask(uint32_t* mask) override;
    HRESULT faultString(const char** text) override;
    HRESULT ourProc(IDbkProc** proc) override;
    HRESULT getContext(IDbkTContext** ctx) override;
    HRESULT getDisasm(IDbkDisasm** disasm) override;
    HRESULT getEvaluator(IDbkEvaluator** eval) override;
    HRESULT setEvaluator(IDbkEvaluator* eval, DbkRc* rc) override;
    HRESULT getCallCount(uint32_t* count) override;
    HRESULT getCallHeader(uint32_t frame, char* buf, uint32_t size) override;
    HRESULT getCallPos(uint32_t frame, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value,
                       CodePos* pos) override;
    HRESULT getInterpThread(IDbkThread** thread) override;
    HRESULT getInterpHostThread(IDbkThread** thread) override;

    // Internal operations.
    void DbkRelease() override;
    virtual uint32_t osThreadId() = 0;
    void setSuspendSetting(uint32_t s) { whySuspend = s; }
    virtual void suspend() {}
    virtual void resume() {}
    virtual void markSuspended(uint32_t setting);
    virtual ITContext* context() = 0;
    virtual IEvaluator* evaluator() { return evaluator_; }
    virtual void setEvaluatorObj(IEvaluator* e) { evaluator_ = e; }
    virtual IThread* interpThread() { return nullptr; }
    virtual IThread* interpHostThread() { return nullptr; }
    IInterface* findInterface(const Guid& iid) override;

    // Helpers.
    void changeWhyStopped(uint32_t mask);
    bool whyStoppedAll(uint32_t mask) const { return (whyStopped & mask) == mask; }
    void setFaultString(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The thread's current code position (from its instruction pointer).
    CodePos currentCodePos();

    // DisasmThread: register numbers of the decoder.
    uint32_t registerValue(int number) override;

    char fault[255] = {};
    IDbkThreadClntOps* clntOps = nullptr;
    IDbk* session;
    IProc* proc;
    uint32_t type_;
    uint32_t state = DbkTState_RUNNABLE;
    uint32_t whySuspend = TSUSP_NOT_SUSPENDED;
    DbkThreadId_t dbkThreadId_ = 0;
    uint32_t whyStopped = 0;
    Disassembler* disasm = nullptr;
    uint32_t pendingNotification = 0;
    // The handler that owns the thread's current single step, or none.
    EvHndlr* stepOwner = nullptr;
    // The address break the thread last stopped at (0: none).
    uint32_t lastBkPt = 0;
    StackComposite stack;

private:
    IEvaluator* evaluator_ = nullptr;
};

}  // namespace dbk
