// Base of every debuggee process the kernel hands to the IDE (IDbkProc): ids,
// state, thread list, options, the blocking-event stack and the suspension
// bookkeeping that debug events drive. The native, Java and remote processes
// derive from it and implement the abstract slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <platform/Sync.h>

#include "pshelp/PsHelper.h"
#include "CircList.h"
#include "CodePosMap.h"
#include "DbkCom.h"
#include "DbkIntf.h"
#include "Disassembler.h"
#include "EventBuf.h"
#include "EvHndlr.h"

namespace dbk {

class IDbk;
class IThread;
class IEvaluator;
class IInspect;
class ILinkUnit;
class DbgEvThread;
class StackSource;
class IAddrBkPt;
struct OrbEvent;

// Continue values of resumeFromEvent.
enum : uint32_t { CONT_CONTINUE = 0, CONT_EXCPT_CONTINUE = 1, CONT_NO_CONTINUE = 2, CONT_NOT_SET = 3 };

// Process option ids.
enum : uint32_t {
    DbkProcOpt_STOP_ON_DLL_UNLOAD = 4, DbkProcOpt_STOP_ON_DLL_LOAD = 5, DbkProcOpt_1STCHANCE_EXCPT = 6,
    DbkProcOpt_ON_RESUME_SET_HANDLED = 7, DbkProcOpt_TRACED_EVENTS_MASK = 8,
    DbkProcOpt_VARIABLE_VIEW_MASK = 9, DbkProcOpt_EVALUATOR_OPTION = 10,
    DbkProcOpt_DISASM_HEX_CONST_OPTION = 11, DbkProcOpt_13 = 13, DbkProcOpt_14 = 14,
    DbkProcOpt_NO_EVAL_CREATION = 15, DbkProcOpt_STOP_ON_THREAD_EXIT = 16,
};
inline constexpr uint32_t kMaxBlockingEvents = 5;
inline constexpr uint32_t kEvaluatorOptionKinds = 2;

struct ProcOptions {
    uint32_t stopOnDllUnload = 0;
    uint32_t stopOnDllLoad = 0;
    std::vector<std::pair<uint32_t, uint32_t>> firstChanceRanges;
    uint32_t onResumeSetHandled = 0;
    uint32_t tracedEventsMask = 0x1F3FF;
    uint32_t variableViewMask = 0;
    bool hasHexConst = false;
    std::string hexConst;
    uint32_t noEvalCreation = 0;
    uint32_t stopOnThreadExit = 0;
};

class IProc : public IDbkProc, public DbkCom, public ListLink, public DisasmProcess {
public:
    IProc(IDbk* session, DbkProcId_t id, IDbkProcClntOps* ops);
    ~IProc() override;
    DBK_COM_FORWARD

    // Base slots.
    HRESULT procType(uint32_t* type, uint32_t* how) override;
    HRESULT procState(uint32_t* state) override;
    HRESULT dbkProcId(DbkProcId_t* id) override;
    HRESULT dbkHostId(DbkHostId_t* id) override;
    HRESULT getThreadIds(DbkThreadId_t* ids, uint32_t len, uint32_t* count, DbkRc* rc) override;
    HRESULT getThread(DbkThreadId_t id, IDbkThread** thread) override;
    HRESULT getDisasm(IDbkDisasm** disasm) override;
    HRESULT getOpt(DbkOpt* opt, DbkRc* rc) override;
    HRESULT setOpt(DbkOpt* opt, DbkRc* rc) override;
    HRESULT getLinkUnit(uint32_t id, IDbkLinkUnit** unit) override;
    HRESULT newAddrBkPt(IDbkBkPtClntOps* ops, uint32_t addrOffset, uint32_t addrKind, uint32_t length,
                        uint32_t access, IDbkAddrBkPt** bp) override;
    HRESULT setSREvBkPt(IDbkBkPtClntOps* ops, IDbkSREvBkPt** bp) override;
    HRESULT delBkPt(IInterface* bp) override;
    HRESULT delAllBkPts() override;
    HRESULT getNextEvent(DbkLogEvent* ev, uint32_t* got) override;
    HRESULT clearPendingLogEvents() override;
    HRESULT setClntOps(IDbkProcClntOps* ops) override;

    // Internal operations.
    void DbkRelease() override;
    virtual void procExitCleanup() {}
    // Event thread: continues the stopped debuggee (CONTINUE, EXCPT_CONTINUE;
    // NOT_SET continues nothing).
    virtual void applyContinue(uint32_t cont) {}
    // The end of a dispatch that completed handlers: address breaks removed
    // meanwhile may be freed now.
    virtual void sweepBreaks() {}
    // A debuggee run under an emulator: its guest program and the modules its
    // loader reported (program first), for the process lists; false for others.
    virtual bool guestImage(std::string& program, std::vector<PsModule>& modules) { return false; }
    // An ORB event of a native debuggee: kept by its reporting thread until
    // the runtime's notify entry is reached.
    virtual void takeOrbEvent(uint32_t osTid, const OrbEvent& ev) {}
    // A handler leaves the list: it no longer waits on any address break's
    // step over.
    virtual void dropStepOverWaiter(EvHndlr*) {}
    virtual uint32_t osPid() = 0;
    // Offered a new evaluator; false refuses it.
    virtual bool addEvaluator(IEvaluator* eval);
    virtual ILinkUnit* findLinkUnitById(uint32_t id);
    virtual void resetEvaluators() {}
    // Marks the handlers waiting on the thread completed (the handler engine's).
    virtual void completeHandlersOf(IThread* t) { if (t) evHndlrs.markHndlrsCompleted(t); }
    IInterface* findInterface(const Guid& iid) override;

    // Thread bookkeeping.
    void addThread(IThread* t);
    void delThread(IThread* t);
    IThread* findThreadByOsThread(uint32_t osTid);
    IThread* findThreadById(DbkThreadId_t id);
    void pushBlockingThread(uint32_t osTid);
    void popBlockingThread();
    uint32_t topBlockingThread();
    void suspendedByEvent(uint32_t osTid);
    void resumeFromEvent(uint32_t cont, IThread* t = nullptr);
    void invalidateInspectors(IThread* t);

    // Evaluators: the one of a kind, made when create allows it.
    IEvaluator* findEvaluator(uint32_t kind, bool create);
    // Makes an evaluator of a kind (native and assembler evaluators come
    // from the symbol readers); null when the kind cannot be made here.
    virtual IEvaluator* makeEvaluator(uint32_t kind) { return nullptr; }

    // DisasmProcess.
    uint32_t readMemory(const DbkAddr& address, uint8_t* buf, uint32_t count) override;
    bool codeReadable() override { return procType_ != DbkPType_UNKNOWN; }
    bool addrToString(const DbkAddr& address, char* buf, size_t size) override;
    bool nearestSymbol(uint32_t address, char* buf, size_t size) override;
    const char* hexConstOption() override { return opts.hasHexConst ? opts.hexConst.c_str() : nullptr; }

    bool isNative() const { return procType_ == DbkPType_GUI || procType_ == DbkPType_CONSOLE; }

    IDbk* session;
    DbgEvThread* evThread = nullptr;
    DbkHostId_t hostId = 0;
    platform::Event initEvent{true, false};
    CircList evaluators;               // IEvaluator links
    IEvaluator* asmEvaluator = nullptr;
    RefList stackSources;              // StackSource*
    CodePosMap codePosMap;
    uint32_t javaKind = 1;
    IDbkProcClntOps* clntOps = nullptr;
    CircList threads;                  // IThread links
    RefList inspectors;                // IInspect*
    // Breakpoints (IBkPt links): planted now, and the others.
    CircList verifiedList;
    CircList unverifiedList;
    // The verification passes: what is unverified (no link unit), or all
    // after a link unit appeared or before it goes; everything out.
    void verifyBkPts();
    void verifyBkPts(uint32_t linkUnitId, bool added);
    void unVerifyBkPts();
    void postBkptNtfyChanges();
    void prtBkPts();
    // Plants (or takes out) an address breakpoint in the debuggee.
    virtual bool plantAddrBkPt(IAddrBkPt*) { return false; }
    virtual void unplantAddrBkPt(IAddrBkPt*) {}
    // The event log: records in arrival order, fetched oldest first.
    EventBuf eventLog;
    uint32_t eventCount = 0;
    // Writes one log record (the IDE is told when notify).
    void logEvent(uint32_t kind, uint32_t osTid, const void* body, uint32_t bodySize, bool notify);
    void logText(uint32_t kind, uint32_t osTid, const std::string& text, bool notify);
    uint32_t createError = 0;
    // The handler chain, newest first (the default handler last).
    EvHndlrs evHndlrs{this};
    // Kept when its debuggee ends (a restart is under way).
    uint32_t keepAfterExit = 0;
    // The debuggee ended (its exit event was handled).
    uint32_t exited = 0;
    uint32_t procType_ = DbkPType_UNKNOWN;
    uint32_t howObtained = 0;
    uint32_t alive = 0;
    DbkProcId_t dbkProcId_;
    IThread* suspendingThread = nullptr;
    Disassembler* disasm = nullptr;
    uint32_t blockedOnEvent = 0;
    uint32_t blockStack[kMaxBlockingEvents] = {};
    int32_t blockDepth = 0;
    uint32_t threadCount = 0;
    ProcOptions opts;
    std::vector<std::pair<uint32_t, uint32_t>> evaluatorOptions;  // {kind, value}
};

}  // namespace dbk
