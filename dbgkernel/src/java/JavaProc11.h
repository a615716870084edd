// A JDK 1.1 program in the kernel session: the VM host runs as an ordinary
// native debuggee (W32Proc) and JavaSessionEvaluator11 is that process's
// evaluator of kind 3. When the VM library loads, the evaluator finds the
// library's event record, starts its event handler and keeps an address
// break of the process on the record's stub; each hit is one VM event,
// handled on the IDE thread inside the process's event handling.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EvHndlr.h"
#include "IEvaluator.h"
#include "JavaBase.h"
#include "JavaEvaluator11.h"

namespace dbk {
class W32Proc;
}

namespace jvmdbk {

class JavaSessionEvaluator11;
class JavaInspector11;

// The whole Java program towards the IDE: its files are the source files, its
// compilation units the loaded classes, each class's entry points its methods.
class JavaLinkUnit11 : public JavaLinkUnit {
public:
    explicit JavaLinkUnit11(JavaSessionEvaluator11* ev);
    dbk::HRESULT moduleName(const char** text) override;
    dbk::HRESULT getFuncEntryPoints(uint32_t* result) override;
    dbk::HRESULT getFileCnt(uint32_t* count) override;
    dbk::HRESULT getFileName(uint32_t index, const char** text) override;
    dbk::HRESULT setFileName(uint32_t index, const char* name, dbk::DbkRc* rc) override;
    dbk::HRESULT getCompUnitCnt(uint32_t* count, dbk::DbkRc* rc) override;
    dbk::HRESULT getCompUnitNames(uint32_t first, uint32_t* count) override;
    dbk::HRESULT getCompUnitEntryPoints(uint32_t unit, uint32_t* count) override;

private:
    JavaEvaluator11& core();
    JavaSessionEvaluator11* ev_;
};

// The process's handler of the VM's events: an address break on the event
// record's stub reduces each hit to it (AT_BKPT); it reads the event, moves
// the thread behind the stub's first byte, and either lets the program go on
// (waiting on the run handler until all threads run) or keeps it stopped.
class JavaEvHndlr11 : public dbk::EvHndlr {
public:
    static constexpr uint32_t kOp = 21;  // JAVA_EVENT
    JavaEvHndlr11(JavaSessionEvaluator11& ev, dbk::W32Proc* proc, uint32_t eventRecordAddr);
    ~JavaEvHndlr11() override;
    uint32_t start(dbk::DbkRc& rc) override;
    uint32_t advance(dbk::DbgEvent& ev) override;
    // The VM's events go on for the process's whole life.
    void cancel() override;
    JavaEvReader11& reader() { return reader_; }

private:
    static uint32_t addrBreakCallBack(uint32_t addr, uintptr_t self, dbk::IProc* proc, dbk::IThread* thread);
    bool handleEvent(dbk::IThread* thread);

    JavaSessionEvaluator11& ev_;
    dbk::W32Proc* w32_;
    JavaEvReader11 reader_;
    bool armed_ = false;
};

class JavaThread11;

// A statement step of a Java thread: the thread's step word asks the VM to
// report the next line it reaches (into calls, or over them); a report on the
// line the step began on lets the program go on, any other completes the step.
class StmtStepJvHndlr11 : public dbk::EvHndlr {
public:
    StmtStepJvHndlr11(JavaThread11* thread, bool into);
    uint32_t start(dbk::DbkRc& rc) override;
    uint32_t advance(dbk::DbgEvent& ev) override;
    void cancel() override;
    dbk::IThread* thread() override;

private:
    void finish();
    JavaThread11* t_;
    bool into_;
    uint32_t startAddr_ = 0;
};

// The context of a Java thread: no machine registers; the record's EIP word
// holds the Java code address of the innermost frame, read while the thread
// is stopped.
class JavaTContext11 : public JavaTContext {
public:
    explicit JavaTContext11(JavaThread11* t);
    dbk::HRESULT regs(dbk::DbkRegs** r) override;
    dbk::HRESULT faultNo(uint32_t* n) override;
    dbk::HRESULT currAddr(uint32_t* a) override;

private:
    JavaThread11* jt_;
    dbk::DbkRegs regs_{};
};

// A Java thread of the VM shown to the IDE: a kernel thread of type Java on
// the host thread the VM runs it on; its name and group come from the VM.
class JavaThread11 : public JavaThread {
public:
    // Holds a reference on its host thread, so that the host outlives it.
    JavaThread11(dbk::IProc* proc, dbk::IThread* host, JavaThreadRec11* rec);
    ~JavaThread11() override;
    void DbkRelease() override;
    dbk::ITContext* context() override { return ctx11_; }
    JavaThreadRec11* record() const { return rec_; }
    void forgetRecord() { rec_ = nullptr; }
    // The host thread's record with the thread's name and group and the Java mark.
    dbk::HRESULT threadOsInfo(void* record, dbk::DbkRc* rc) override;
    // The host thread's run state: the process runs and stops the program.
    dbk::HRESULT threadState(uint32_t* state) override;
    dbk::HRESULT getCallCount(uint32_t* count) override;
    dbk::HRESULT getCallHeader(uint32_t frame, char* buf, uint32_t size) override;
    dbk::HRESULT getCallPos(uint32_t frame, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* recursion,
                            dbk::CodePos* pos) override;
    // A name or an access path (a.b[2].c) is resolved in the frame of the
    // position (the innermost frame without one) and leaves an inspector for
    // modify; any other expression goes to the IDE's evaluator.
    dbk::HRESULT evaluate(const char* expr, char* buf, uint32_t size, uint32_t* modifiable, uint32_t, uint32_t f,
                          uint32_t l, uint32_t s, uint32_t, uint32_t*, uint32_t*, uint32_t* errCol,
                          dbk::DbkRc* rc) override;
    // Gives the variable of the last evaluated name the value of an
    // expression; error 12 without one or when the value is refused.
    dbk::HRESULT modify(const char* text, char* buf, uint32_t size, uint32_t* errCol, dbk::DbkRc* rc) override;
    // -1 when the condition evaluates to "true".
    dbk::HRESULT evalCondition(const char* cond, const char*, uint32_t, uint32_t* result, dbk::DbkRc* rc) override;
    dbk::HRESULT newInsp(const char* expr, const dbk::CodePos* pos, uint32_t recursion,
                         dbk::IDbkInspect** insp) override;
    dbk::HRESULT subInsp(dbk::IDbkInspect* parent, uint32_t, uint32_t index, dbk::IDbkInspect** insp) override;
    dbk::HRESULT delInsp(dbk::IDbkInspect* insp) override;
    // The method scope and the class scope of a position.
    dbk::HRESULT getScopes(uint32_t f, uint32_t l, uint32_t s, uint32_t, uint32_t, uint32_t cookie,
                           uint32_t* result) override;
    // The variables of a scope from the 1-based `first` on, in the
    // activation `recursion` of a method scope.
    dbk::HRESULT getVariableInfo(uint32_t scope, uint32_t recursion, uint32_t first, uint32_t display, uint32_t cookie,
                                 uint32_t* result) override;

    // The program ran: the scratch inspector goes and inspectors re-bind.
    void programRan();
    uint32_t generation() const { return generation_; }
    // The frame that runs `method`: for n <= 0 the outermost such frame, else
    // counting from the outermost inwards the (n+1)-th; null when none.
    static const JavaFrame11* frameOfMethod(const std::vector<JavaFrame11>& frames, const JavaMethod11* method,
                                            int32_t n);
    // The position of the innermost frame; false when it is not known.
    bool innermostPosition(JavaSourcePos11& pos, int32_t* recursion = nullptr);
    // The inspector of a name or a path at pos (kernel numbering), activation n.
    JavaInspector11* newInspInternal(const std::string& name, JavaSourcePos11& pos, int32_t n);
    JavaInspector11* compoundNewInsp(const std::string& path, JavaSourcePos11& pos, int32_t n);
    void releaseScratchInspector();
    JavaInspector11* scratchInspector() const { return scratch_; }
    dbk::HRESULT stmtStep(uint32_t, dbk::DbkRc* rc) override;
    dbk::HRESULT stmtStepOver(uint32_t, dbk::DbkRc* rc) override;
    // A Java thread runs and stops with its process, and steps only by
    // statements: these answer success and do nothing else.
    dbk::HRESULT run(dbk::DbkRc* rc) override;
    dbk::HRESULT stop(dbk::DbkRc* rc) override;
    dbk::HRESULT instrStep(dbk::DbkRc* rc) override;
    dbk::HRESULT instrStepOver(dbk::DbkRc* rc) override;
    dbk::HRESULT returnFromFunction(dbk::DbkRc* rc) override;

    // Writes the thread's step word in the VM: 0 none, 1 into, 2 over (the
    // innermost frame's method); false for another kind or, over, no frame.
    bool setThreadStepping(uint32_t kind);
    // The thread's frames, innermost first; none unless it is stopped.
    std::vector<JavaFrame11> frames();
    // How many frames further out run the same method as frames[i].
    static int32_t recursionIndex(const std::vector<JavaFrame11>& frames, size_t i);
    // The Java code address of the innermost frame (bit 31 alone when unknown).
    uint32_t currentCodeAddr();
    bool isStopped();
    StmtStepJvHndlr11* activeStep = nullptr;
    uint32_t stepping = 0;
    JavaSessionEvaluator11* eval = nullptr;

private:
    dbk::DbkRc evaluateAt(const char* expr, char* buf, uint32_t size, uint32_t* modifiable, dbk::CodePos given,
                          uint32_t* errCol);
    JavaThreadRec11* rec_;
    dbk::IThread* held_;
    JavaTContext11* ctx11_;
    JavaInspector11* scratch_ = nullptr;
    uint32_t generation_ = 0;
    std::string varText_;
    std::string name_, group_;
};

class JavaSessionEvaluator11 : public dbk::IEvaluator, public JavaHost11, private VmMemory11 {
public:
    JavaSessionEvaluator11(dbk::W32Proc* proc, std::string hostPath, std::string vmParams);
    ~JavaSessionEvaluator11() override;

    JavaEvaluator11& core() { return core_; }
    // The event handler, once the VM library loaded and its record was armed.
    JavaEvHndlr11* handler() { return handler_; }
    // Whether the VM's events reach the kernel (the record was found and armed).
    bool eventsActive() const { return active_; }

    JavaLinkUnit11* linkUnit() { return linkUnit_; }
    // The Java thread the IDE knows on a host thread, or null.
    JavaThread11* javaThreadOf(uint32_t osId) const;
    // The Java thread the IDE knows by this id (its host thread does not name it).
    dbk::IThread* threadById(uint32_t dbkThreadId) override;
    // The Java thread that runs on a host thread of the VM.
    dbk::IThread* interpThreadOf(dbk::IThread* host) override;
    // "<class>, exit code <n>", as for a program of the newer VMs.
    std::string exitText(uint32_t exitCode) override;
    // The file and line of a Java code address.
    bool sourceLineAt(uint32_t addr, dbk::CodePos* pos) override;
    // The link unit goes with the evaluator.
    void DbkRelease() override;

    // A breakpoint in a ".java" file becomes a JavaSrcBkPt11.
    bool newSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops, uint32_t createDisabled, dbk::IDbkSrcBkPt** b) override;
    void hideCodePatches(uint32_t addr, uint8_t* buf, uint32_t n) override;
    // A thread stopped by the exception breakpoint: kind 10 for an exception
    // a handler will catch, else 9, and the exception's class name.
    bool exceptionInfo(dbk::IThread* thread, void* record) override;

    // A module was loaded into the host: the VM library arms the events.
    void handleNewPEFile(void* module) override;

    // Set while the IDE's evaluator runs for one of the threads: its calls
    // back into the kernel take no session lock.
    bool evaluating = false;
    // The scopes handed to the IDE, by an id that stays the method's (or the
    // class's) for the whole run.
    struct Scope11 {
        JavaMethod11* method = nullptr;
        JavaClass11* cls = nullptr;
    };
    uint32_t scopeIdOf(JavaMethod11* method, JavaClass11* cls);
    const Scope11* scopeById(uint32_t id) const;

    // JavaHost11
    VmMemory11& memory() override { return *this; }
    bool hasThread(uint32_t osId) override;
    void consoleOutput(bool toStderr, uint32_t osId, const std::string& text) override;

private:
    uint32_t read(uint32_t addr, void* buf, uint32_t n) override;
    uint32_t write(uint32_t addr, const void* buf, uint32_t n) override;
    friend class JavaEvHndlr11;
    // After each VM event: threads the VM reported are told to the IDE,
    // threads that ended are gone.
    void syncThreads();
    void dropThread(uint32_t osId, bool tellIde);
    // A hit of an IDE breakpoint at a byte-code: its whenOccurs decides.
    bool whenOccurs(uint32_t codeAddr, uint32_t osId);
    // An exception on the thread with the process's exception breakpoint:
    // its whenOccurs decides (1 stop, 0 go on); -1 without one.
    int exceptionOccurs(uint32_t osId, bool caught);

    dbk::W32Proc* proc_;
    JavaEvaluator11 core_;
    JavaEvHndlr11* handler_ = nullptr;   // owned by the process's handler list
    bool seenVm_ = false;
    JavaLinkUnit11* linkUnit_ = nullptr;   // held by the evaluator's unit list
    std::map<uint32_t, JavaThread11*> javaThreads_;   // by OS thread id; owned
    std::vector<Scope11> scopes_;
    bool active_ = false;
};

// Makes the Java starter hand programs to the JDK 1.1 path when the session's
// Java back-end option is 3; hostPath is the VM host (crvdbkjv).
void dbkInstallJava11Debuggee(const std::string& hostPath, const std::string& vmParams = "");

}  // namespace jvmdbk
