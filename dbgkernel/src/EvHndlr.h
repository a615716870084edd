// The event-handler engine: every debuggee event is handled on the IDE
// thread by the chain of handlers of its process. A handler stands for a
// command in progress (run, step, stop, terminate) or a standing duty (the
// default handler, the run handler, an address break). Handlers never
// continue the debuggee themselves: they record a continue value
// (IProc::resumeFromEvent), which the event thread applies once the event is
// handled.
#pragma once

#include <cstdint>
#include <vector>

#include "CircList.h"
#include "DbkRecords.h"

namespace dbk {

class IDbk;
class IProc;
class IThread;
class DbgEvThread;
class EvHndlr;

// Source kind of an event; also the bits of a handler's event mask.
enum DbgEvKind : uint32_t {
    DbgEv_WIN16 = 1, DbgEv_WIN32 = 2, DbgEv_REDUCE = 8, DbgEv_ADVANCE = 0x10, DbgEv_JAVA = 0x20, DbgEv_ORB = 0x40,
};

// Why an event is reduced to a handler or advanced.
enum ReduceVal : uint32_t {
    RV_NONE = 0, RV_PROTECT_FAULT = 1, RV_STEP_OVER_ABH = 2, RV_STMT_FOUND = 3, RV_INSTR_STEP = 4, RV_AT_BKPT = 5,
    RV_PROTECT_ERR = 6, RV_ALL_RUNNING = 7, RV_THREAD_EXIT = 8, RV_THREAD_CREATE = 9, RV_ANY_STOPPED = 10,
    RV_DATA_BKPT_FAULT = 11, RV_OLE_RPC_EVENT = 12,
};

enum EvHndlrOp : uint32_t {
    EVH_DEFAULT = 0, EVH_RUN = 1, EVH_ADDR_BREAK = 2, EVH_RUN_CMD = 3, EVH_INSTR_STEP_INTO_CMD = 4,
    EVH_INSTR_STEP_OVER_CMD = 5, EVH_RETURN_FROM_FUNCTION_CMD = 6, EVH_STMT_STEP_CMD = 7, EVH_TERMINATE = 8,
    EVH_STOP = 9, EVH_FCALL = 10, EVH_DATA_BREAKPOINT = 11, EVH_STMT_STEP_JV = 20,
    EVH_TOGGLE_OLE_TRACING = 22, EVH_OLE_RPC = 23, EVH_TOGGLE_ORB_TRACING = 24, EVH_ORB_RPC = 25,
};
const char* evHndlrOpName(uint32_t op);

enum EvHndlrState : uint32_t { EVS_UNINITIALIZED = 0, EVS_ACTIVE = 1, EVS_CANCELLED = 2, EVS_COMPLETED = 3 };
enum AdvRet : uint32_t { ADV_NOT_HANDLED = 0, ADV_HANDLED = 1, ADV_REDUCED = 2 };

// Completion error number of a handler that was cancelled or whose thread exited.
inline constexpr uint32_t kErrCancelled = 21;

// One instance of a REDUCE event: the handler that is to see it and why.
struct ReduceInstance {
    uint32_t data;
    EvHndlr* hndlr;
    uint32_t val;
};

// The event of an event thread, as the handlers see it. For a native event
// the process and thread are found by the OS ids; a REDUCE or ADVANCE event
// carries them.
class DbgEvent {
public:
    IDbk* session = nullptr;
    uint32_t osPid = 0, osTid = 0;
    uint32_t kind = DbgEv_WIN32;
    // The native debug event and its code (the native layer's record).
    const void* win32 = nullptr;
    uint32_t win32Code = 0;
    // REDUCE: the instances, advanced in the order they were added.
    std::vector<ReduceInstance> instances;
    // ADVANCE: the target handler and the value.
    EvHndlr* advTarget = nullptr;
    uint32_t advVal = RV_NONE;

    IProc* proc();
    IThread* thread();
    // Turns the event into a REDUCE event (the first time) and appends an instance.
    void reduceTo(uint32_t data, EvHndlr* h, uint32_t val, IProc* p, IThread* t);
    void setAdvance(EvHndlr* h, uint32_t val, IProc* p, IThread* t);
    // Drops the first instance; false when none is left.
    bool nextInstance();
    EvHndlr* firstHndlr() const { return instances.empty() ? nullptr : instances.front().hndlr; }
    uint32_t firstVal() const { return instances.empty() ? uint32_t(RV_NONE) : instances.front().val; }
    uint32_t firstData() const { return instances.empty() ? 0u : instances.front().data; }
    // Thread census and the skip of an exit of an unknown thread; false:
    // the event is consumed.
    bool preface();
    // Back to a fresh native event.
    void resetWin32(uint32_t pid, uint32_t tid, const void* ev, uint32_t code);

private:
    IProc* proc_ = nullptr;
    IThread* thread_ = nullptr;
};

class EvHndlr : public ListLink {
public:
    // owned: the list deletes the handler when it is removed.
    EvHndlr(uint32_t op, IProc* proc, bool owned);
    virtual ~EvHndlr();
    virtual void print();
    virtual IThread* thread() { return nullptr; }
    virtual uint32_t advance(DbgEvent& ev) = 0;
    virtual void cancel() = 0;
    virtual uint32_t start(DbkRc& rc) = 0;

    void setEventMask(uint32_t m) { mask = m; }
    bool hasEventMask(uint32_t kind) const { return (mask & kind) == kind; }
    // Answers pending under the session's next request number.
    DbkRc pending();
    // Completes with success (err 0) or the completion error.
    void complete(uint32_t err = 0);

    IProc* proc;
    uint32_t mask = 0;
    DbkErrInfo completion;
    uint32_t owned;
    uint32_t doCallBack = 0;
    uint32_t op;
    uint32_t state = EVS_UNINITIALIZED;
};

// The handlers of one process, newest first; the default handler, added
// when the process was made, is asked last.
class EvHndlrs {
public:
    explicit EvHndlrs(IProc* owner) : owner_(owner) {}
    ~EvHndlrs();
    DbkRc addHndlr(EvHndlr* h);
    void delHndlr(EvHndlr* h, bool complete);
    // Dispatches the session's current event (IDE thread, inside the
    // synchronisation window's message).
    void doEvent(DbgEvent& ev, bool blockEvThread);
    // The thread stays stopped for another reason: its run and step-over
    // commands are cancelled.
    void markHndlrsCompleted(IThread* t);
    bool reduceThreadExit(DbgEvent& ev, IThread* t);
    void procGone();
    bool contains(EvHndlr* h) const;
    EvHndlr* findOp(uint32_t op) const;
    bool hasOp(uint32_t op) const { return findOp(op) != nullptr; }
    IProc* owner() const { return owner_; }
    // Removes every completed handler, with completion.
    void reapCompleted();
    void clear();
    void printHndlrs(const char* tag);
    size_t size() const;
    // The handlers listed now, newest first.
    std::vector<EvHndlr*> snapshot() const;

private:
    IProc* owner_;
    CircList list_;
    uint32_t tracing_ = 1;
};

}  // namespace dbk
