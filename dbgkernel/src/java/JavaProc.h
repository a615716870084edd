// A Java debuggee of the session: the process that runs the VM with the
// debug agent. The session's Java start path makes it; it owns the JDK 1.2
// evaluator, keeps the VM's native threads (made as the agent names them:
// the kernel never traces a JVM) and hands the agent's reports, which the
// Java event thread receives, to the IDE thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "DbgEvThread.h"
#include "IDbk.h"
#include "IProc.h"
#include "JavaEvaluator12.h"
#include "JavaXEvBkPt12.h"

namespace jvmdbk {

// Makes the session start Java programs (".class" paths) under the agent at
// `agentPath` (absolute).
void dbkInstallJavaDebuggee(const std::string& agentPath);
// The starter of programs the session debugs on the classic VM (option 3).
void dbkSetJava11Starter(dbk::LocalCreateFn create);

// The packages of the ignored-packages option ("java.*;sun.*"): the pieces
// between ';', each trimmed of blanks and tabs and of a final ".*" (the agent
// matches package names); empty pieces are left out.
std::vector<std::string> ignoredPackagePieces(const std::string& option);

// The source file the agent is asked to announce: the main class's simple
// name (after the last '.') with ".java".
std::string mainSourceFileName(const std::string& dottedMainClass);

// A native thread of the VM; it runs at most one Java thread.
class JvmThread : public VmThread {
public:
    JvmThread(dbk::IProc* proc, uint32_t osTid) : VmThread(proc, dbk::DbkTType_WIN32), osTid_(osTid) {}
    uint32_t osThreadId() override { return osTid_; }
    // Fills a DbkThreadOsInfo with the thread's OS id.
    dbk::HRESULT threadOsInfo(void* record, dbk::DbkRc* rc) override;
    dbk::IThread* interpThread() override { return interp_; }
    void setInterp(JavaThread* t);
    void DbkRelease() override;

private:
    uint32_t osTid_;
    JavaThread* interp_ = nullptr;
};

class JavaProc : public dbk::IProc, public JavaHostProcess, public JavaXEvHost {
public:
    JavaProc(dbk::IDbk* session, dbk::DbkProcId_t id, dbk::IDbkProcClntOps* ops);
    ~JavaProc() override;

    // The start path, on the IDE thread: the evaluator, the VM's arguments,
    // then the VM started by the Java event thread (waitOnInit) up to the
    // agent's ONLOAD report.
    dbk::DbkRc initCreate(const char* exe, const char* args, const char* env, const char* dir,
                          const std::string& agentPath);
    // On the Java event thread: starts the VM and waits for ONLOAD; 0 or the
    // creation error. Sets the init event.
    uint32_t doInit();
    // On the IDE thread: the agent's report now in the mailbox; the VM's end.
    void handleReport();
    // The commands that follow INTERP_INIT: the ignored packages, the main source file.
    void sendStartCommands();
    // A stop of the VM in `t`: the agent waits for commands, the IDE is told.
    void stopIn(JavaThread12* t, uint32_t why);
    JavaThread12* javaThreadByRef(uint32_t threadRef);
    dbk::DbkRc startStatementStep(JavaThread* t, bool into) override;
    JavaSrcBkPt12* createSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops, bool disabled) override;
    // The Java thread the VM stopped in, or null while it runs.
    JavaThread12* stoppedThread() const { return stopped_; }
    // The Java code address of the last stop.
    uint32_t stopAddress() const { return stopAddr_; }
    void handleVmGone();
    // THREAD_DELTA of an ending thread (its OS id).
    void javaThreadEnds(uint32_t osTid);

    JavaEvaluator12* javaEvaluator() { return eval_; }
    // The exception breakpoint (null when the IDE set none).
    JavaXEvBkPt12* xevBkPt() const { return xev_; }
    void xevOptionsChanged() override;
    void xevGone(JavaXEvBkPt12* bp) override;
    bool xevOccurrence(dbk::IDbkThread* thread, void* record) override;
    bool hasJavaEvaluator() const override { return eval_ != nullptr; }
    AgentSegment::Wait waitReport(uint32_t ms);
    const std::string& createErrorText() const { return createErrorText_; }
    int exitCode() const { return exitCode_; }

    // JavaHostProcess.
    dbk::IProc* proc() override { return this; }
    // The process's thread, or a new one when the VM has a thread of that id.
    JavaHostThread* findThreadByOsThread(uint32_t osTid) override;
    void setInterpThread(JavaHostThread* host, JavaThread* t) override;
    bool terminating() const override { return terminating_; }

    // IProc.
    uint32_t osPid() override;
    // The process's JDK 1.2 evaluator is the first one added.
    bool addEvaluator(dbk::IEvaluator* eval) override;
    void procExitCleanup() override;
    dbk::HRESULT procOsInfo(uint32_t* hProcess, uint32_t* pid, uint32_t* imageBase, dbk::DbkRc* rc) override;
    dbk::HRESULT stop(dbk::DbkRc* rc) override;
    dbk::HRESULT run(dbk::DbkRc* rc) override;
    dbk::HRESULT runToFirstSource(dbk::DbkRc* rc) override;
    dbk::HRESULT terminate(uint32_t flag, dbk::DbkRc* rc) override;
    dbk::HRESULT reStart(const char* args, dbk::DbkRc* rc) override;
    dbk::HRESULT getMem(uint32_t, uint32_t, void*, uint32_t* done, dbk::DbkRc* rc) override;
    dbk::HRESULT setMem(uint32_t, uint32_t, const void*, uint32_t* done, dbk::DbkRc* rc) override;
    dbk::HRESULT getMemPAddr(uint32_t, uint32_t, uint32_t, void*, uint32_t* done, dbk::DbkRc* rc) override;
    dbk::HRESULT setMemPAddr(uint32_t, uint32_t, uint32_t, const void*, uint32_t* done, dbk::DbkRc* rc) override;
    dbk::HRESULT findLineCodes(uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    dbk::HRESULT findSourceLine(uint32_t, uint32_t, uint32_t, dbk::CodePos* p) override;
    dbk::HRESULT getSrcLines(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    dbk::HRESULT getNearestSymName(uint32_t, char*, uint32_t, uint32_t* r) override;
    dbk::HRESULT getLinkName(uint32_t, char*, uint32_t, uint32_t* r) override;
    dbk::HRESULT disasmAt(uint32_t, uint32_t, uint32_t*, uint32_t*, char*, uint32_t, uint32_t, dbk::DbkRc* rc) override;
    dbk::HRESULT getEvaluatorIds(uint32_t* ids, uint32_t capacity, uint32_t* count, dbk::DbkRc* rc) override;
    dbk::HRESULT getEvaluator(uint32_t kind, dbk::IDbkEvaluator** e) override;
    dbk::HRESULT newSrcBkPt(dbk::IDbkSrcBkPtClntOps*, uint32_t, dbk::IDbkSrcBkPt** b) override;
    dbk::HRESULT setXEvBkPt(dbk::IDbkBkPtClntOps*, dbk::IDbkXEvBkPt** b) override;
    dbk::HRESULT setOrbEvBkPt(dbk::IDbkBkPtClntOps*, dbk::IDbkOrbEvBkPt** b) override;
    dbk::HRESULT isEvaluatorBusy(uint32_t* b) override;
    dbk::HRESULT addrOfEnclosingProcedure(uint32_t, uint32_t* s) override;

private:
    JavaEvaluator12* eval_ = nullptr;
    JavaLaunch launch_;
    platform::ProcessOptions base_;
    std::string createErrorText_;
    bool terminating_ = false;
    int exitCode_ = -1;
    // Reads the announced classes into the evaluator's tables; answers the
    // stream, positioned behind them (null when it could not be read).
    JsStreamReader* addClasses(uint32_t count);
    // A BREAK: whether the breakpoints there stop the program.
    bool breakStops(JavaThread12* t, uint32_t cls, uint32_t method, uint64_t location, uint32_t addr);
    // The end of a report served with commands: queued breakpoints go to the
    // agent, then the program runs on or stops in `t`.
    void finishReport(JavaThread12* t, bool stop, uint32_t why);
    // The innermost frame of `t` as the agent reports it; false without one.
    bool topFrame(JavaThread12* t, JSFrameData& top);
    // The thread a stop asked by the IDE is shown in: the first thread of the
    // program (not a daemon, when one has frames) with frames; null when none.
    JavaThread12* threadToStopIn(JSFrameData& top);
    JavaThread12* stopped_ = nullptr;
    JavaThread12* stepping_ = nullptr;  // the thread whose statement step runs
    JavaXEvBkPt12* xev_ = nullptr;      // the process's one exception breakpoint
    uint32_t stopAddr_ = 0;
    bool stopAsked_ = false;  // the IDE asked the running program to stop
};

// The session's event thread of Java debuggees ("evjava"): starts VMs, waits
// (at most 30 ms at a time) for their agents' reports and hands one at a time
// to the IDE thread, waiting until it was handled.
class JavaEvThread : public dbk::DbgEvThread {
public:
    explicit JavaEvThread(dbk::IDbk* session);
    ~JavaEvThread() override;
    // The session's Java event thread, made on first use; null when the
    // session has no free event-thread slot.
    static JavaEvThread* of(dbk::IDbk* session);
    // Drops a process whose object goes.
    void forget(JavaProc* p);

private:
    static void main(dbk::DbgEvThread* self);
    void loop();
    void handleOnIdeThread(uintptr_t what);

    platform::Event handled_{true, false};
    std::vector<JavaProc*> monitored_;
    JavaProc* current_ = nullptr;
    bool handling_ = false;
};

}  // namespace jvmdbk
