// The JDK 1.2 evaluator's launch and life cycle: it turns a class file path
// into the VM command line that loads the debug agent, starts the VM with the
// agent's control segment, takes the agent's ONLOAD report, creates the Java
// threads the agent reports, attaches to the agent's stream and lets the VM
// run again after every stop.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AgentSegment.h"
#include "CallJVMDIApi.h"
#include "JavaBase.h"
#include "JavaFiles12.h"
#include "JavaSignatureMap.h"
#include "JavaSrcBkPt12.h"
#include "StringPool.h"
#include "platform/Process.h"
#include "stream/JsRecords.h"

namespace jvmdbk {

struct JavaLaunchOptions {
    std::string launcherPath;  // JAVA_LAUNCHER_PATH; empty: "java" found on PATH
    std::string vmParams;      // JAVA_VM_PARAMS text
    std::string agentPath;     // absolute path of libvmprobe42.so
    bool reportConsole = true; // TRACED_EVENTS_MASK has 0x8000 or 0x10000
};

// What checkPathArgs makes of a program path: the program and its argv.
struct JavaLaunch {
    std::string program;                 // the launcher
    std::vector<std::string> arguments;  // after argv[0]
    std::string mainClassName;           // dotted
    bool hasMain = false;
    bool applet = false;
};

class JavaThread12 : public JavaThread {
public:
    JavaThread12(dbk::IProc* proc, JavaHostThread* host, const JSThreadData& d)
        : JavaThread(proc, host), threadRef(d.threadRef), name(d.name), group(d.group), daemon(d.daemon != 0) {}
    uint32_t threadRef;
    std::string name, group;
    bool daemon;
    // The host thread's DbkThreadOsInfo with the thread's and its group's
    // names; error 5 without a host thread.
    dbk::HRESULT threadOsInfo(void* record, dbk::DbkRc* rc) override;
    // Statement steps go through the process to the agent.
    dbk::HRESULT stmtStep(uint32_t, dbk::DbkRc* rc) override;
    dbk::HRESULT stmtStepOver(uint32_t, dbk::DbkRc* rc) override;
    // A Java thread does not run, stop or step instructions by itself: the
    // program runs and stops through its process. Success with E_NOTIMPL.
    dbk::HRESULT run(dbk::DbkRc* rc) override;
    dbk::HRESULT stop(dbk::DbkRc* rc) override;
    dbk::HRESULT instrStep(dbk::DbkRc* rc) override;
    dbk::HRESULT instrStepOver(dbk::DbkRc* rc) override;
    dbk::HRESULT returnFromFunction(dbk::DbkRc* rc) override;
    // The last exception the agent reported on this thread.
    struct ExceptionRecord {
        char className[256] = {};
        uint32_t codeAddress = 0;
        uint8_t caught = 0;
    } exception;
    // The call stack, evaluation and inspectors (JavaThread12Values.cpp).
    dbk::HRESULT getCallCount(uint32_t* count) override;
    dbk::HRESULT getCallHeader(uint32_t frame, char* buf, uint32_t size) override;
    dbk::HRESULT getCallPos(uint32_t frame, uint32_t* start, uint32_t* end, uint32_t* recursion,
                            dbk::CodePos* pos) override;
    dbk::HRESULT evaluate(const char* expr, char* buf, uint32_t size, uint32_t* modifiable, uint32_t, uint32_t f,
                          uint32_t l, uint32_t s, uint32_t, uint32_t*, uint32_t*, uint32_t* errCol,
                          dbk::DbkRc* rc) override;
    dbk::HRESULT modify(const char* text, char* buf, uint32_t size, uint32_t* errCol, dbk::DbkRc* rc) override;
    dbk::HRESULT evalCondition(const char* cond, const char*, uint32_t, uint32_t* result, dbk::DbkRc* rc) override;
    dbk::HRESULT newInsp(const char* expr, const dbk::CodePos* pos, uint32_t recursion, dbk::IDbkInspect** i) override;
    dbk::HRESULT subInsp(dbk::IDbkInspect* parent, uint32_t, uint32_t index, dbk::IDbkInspect** i) override;
    dbk::HRESULT delInsp(dbk::IDbkInspect* insp) override;
    // Position f/l/s and the frame's activation index; answers the count.
    dbk::HRESULT getScopes(uint32_t f, uint32_t l, uint32_t s, uint32_t recursion, uint32_t, uint32_t cookie,
                           uint32_t* result) override;
    // Scope id, the frame's activation index, the variable (1-based).
    dbk::HRESULT getVariableInfo(uint32_t scopeId, uint32_t recursion, uint32_t variable, uint32_t, uint32_t cookie,
                                 uint32_t* result) override;
};

// The link unit of all classes of a JDK 1.2 VM: its files and compilation
// units are the evaluator's source files and classes.
class JavaLinkUnit12 : public JavaLinkUnit {
public:
    explicit JavaLinkUnit12(class JavaEvaluator12* eval);
    dbk::HRESULT moduleName(const char** text) override;
    dbk::HRESULT getFuncEntryPoints(uint32_t* result) override;
    dbk::HRESULT getFileCnt(uint32_t* count) override;
    dbk::HRESULT getFileName(uint32_t index, const char** text) override;
    dbk::HRESULT setFileName(uint32_t index, const char* name, dbk::DbkRc* rc) override;
    dbk::HRESULT getFileIndex(const char* name, uint32_t* index) override;
    dbk::HRESULT getCompUnitCnt(uint32_t* count, dbk::DbkRc* rc) override;
    dbk::HRESULT getCompUnitNames(uint32_t first, uint32_t* count) override;
    dbk::HRESULT getCompUnitEntryPoints(uint32_t unit, uint32_t* count) override;

private:
    class JavaEvaluator12* jeval_;
};

// The exception information of a stopped thread: 9 uncaught, 10 caught.
struct JavaExceptionInfo {
    uint32_t kind = 0;
    char text[256] = {};
};

// Splits an argument text at blanks; double quotes group.
std::vector<std::string> splitArgumentText(const std::string& text);

class JavaValues12;

class JavaEvaluator12 : public JavaEvaluator {
public:
    // Null with error when no launcher can be found. The new evaluator holds
    // one reference; the process it is added to (IProc::addEvaluator) gives
    // it back with DbkRelease.
    static JavaEvaluator12* create(JavaHostProcess* process, const JavaLaunchOptions& options, std::string& error);
    ~JavaEvaluator12() override;
    void DbkRelease() override;

    // True when the path names a Java program (".class" in any case; applet
    // pages are refused with a clear error, JDK 17 has no applet viewer).
    // Fills `launch`; false with error when it is one but cannot be started.
    bool checkPathArgs(const std::string& path, const std::string& args, JavaLaunch& launch, std::string& error);

    // Creates the control segment and starts the VM. `base` gives the child's
    // environment, working directory and streams.
    bool start(const JavaLaunch& launch, platform::ProcessOptions base, std::string& error);
    // Waits for the agent's first report, which must be ONLOAD, and answers it.
    bool waitOnLoad(uint32_t timeoutMs, std::string& error);
    // The agent is loaded into the VM: makes the Java link unit (the IDE
    // hears of it). A second call is refused.
    bool agentLoaded();
    JavaLinkUnit12* linkUnit() const { return linkUnit_; }

    platform::Process* vmProcess() { return vm_.get(); }
    // Ends a VM that still runs (by its own pid) and reaps it.
    void endVm();
    AgentSegment* segment() { return segment_.get(); }
    CallJVMDIApi* channel() { return channel_.get(); }
    const std::string& launcherPath() const { return launcher_; }

    // Reads one JSThreadData and creates its Java thread as the interpreted
    // thread of its native thread; null (error set) when the record is bad or
    // its OS thread is unknown. The IDE hears of the new thread.
    JavaThread12* newThread(JsStreamReader& stream, std::string& error);

    // The reader of the agent's data announced with `token`; null with error.
    JsStreamReader* attachStream(uint32_t token, std::string& error);
    // While set, strings read go to the temporary pool (freed at each resume).
    void setReadingTransient(bool on) { transient_ = on; }
    dbk::StringPool& temporaryPool() { return tempPool_; }
    dbk::HashedStringPool& namePool() { return namePool_; }

    // Resume listeners: told after each resume; false removes the listener.
    void addResumeListener(std::function<bool()> listener) { listeners_.push_back(std::move(listener)); }
    // An exception breakpoint with flag 0x2 turns caught-exception reports off.
    void setReportCaught(bool on) { reportCaught_ = on; }

    // ---- classes, source files and positions ----
    JavaFiles12& files() { return files_; }
    dbk::JavaSignatureMap& signatures() { return signatures_; }
    // The registry registered a class (unit = its 1-based number): the IDE
    // hears of it, and the main class gets the stop at main.
    void classRegistered(JavaClass12* cls, uint32_t unit);
    JavaClass12* mainClass() const { return mainClassRec_; }
    // The reader of the records the last command left in the stream.
    JsStreamReader* commandStream(std::string& error);
    // The kind word of a field or local as the IDE reads it.
    static uint32_t varKind(const JSVarData& v);
    uint32_t getFileCnt();
    const char* getFileName(uint32_t index);
    uint32_t getCompUnitCnt();
    // The 1-based index of the loaded file `name` names, 0 for none.
    void getFileIndex(const char* name, uint32_t* index);
    // The Java code address of a location; 0 when the file's number or the
    // line does not fit its field (rather than another position).
    uint32_t encodeJavaAddr(JavaClass12* cls, JavaMethod12* method, uint64_t location);
    // The address of a 1-based file index (0: none) and a line; 0 when either
    // does not fit its field.
    static uint32_t javaAddress(uint32_t fileIndex, int32_t line);
    // 2 when class A is a superclass of B, 1 when not; 4 when A is unknown,
    // 8 when B is, 12 when both are.
    uint32_t isClassDerived(const char* a, const char* b);
    void exceptionInfo(JavaThread12* t, JavaExceptionInfo* info);
    dbk::CodePos findSourceLine(uint32_t codeAddr);
    // Calls `lineCb` with every line-table entry of the file's classes; stops
    // when it answers false. Answers the entries visited.
    uint32_t getSrcLines(uint32_t fileIndex, uint32_t symtab, const std::function<bool(uint32_t)>& lineCb);

    // ---- source breakpoints ----
    JavaSrcBkPt12* newSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops);
    PendingBkPts& pending() { return pending_; }
    // Asks the agent to report the next load of a class of the source file
    // `fileName`; while the program runs, interrupts it instead (a later
    // verification asks again).
    void requestFileLoad(const char* fileName);
    InternalJavaSrcBkPt12* addInternalBkPt(JavaSourceFile12* file, uint32_t line);
    void delInternalBkPt(InternalJavaSrcBkPt12* rec);
    InternalJavaSrcBkPt12* mainBkPt() const { return mainBkPt_; }
    void forgetMainBkPt() { mainBkPt_ = nullptr; }
    bool takeFirstBreak() {
        const bool first = firstBreak_;
        firstBreak_ = false;
        return first;
    }
    // The values of the stopped program (made on first use).
    JavaValues12& values();

    void processExit(bool first) override;
    void resumeBlockedThreads() override;
    bool isJavaProgram() const override { return true; }
    bool hasMain() const override { return hasMain_; }
    const std::string& mainClassName() const { return mainClass_; }

private:
    JavaEvaluator12(JavaHostProcess* process, std::string launcher, JavaLaunchOptions options);

    std::string launcher_;
    JavaLaunchOptions options_;
    bool hasMain_ = false;
    bool applet_ = false;
    std::string mainClass_;
    std::unique_ptr<AgentSegment> segment_;
    std::unique_ptr<CallJVMDIApi> channel_;
    std::unique_ptr<platform::Process> vm_;
    JsStreamReader stream_;
    bool transient_ = false;
    dbk::StringPool tempPool_;
    dbk::HashedStringPool namePool_{8191, nullptr};
    JavaLinkUnit12* linkUnit_ = nullptr;
    std::list<std::function<bool()>> listeners_;
    bool reportCaught_ = true;
    dbk::JavaSignatureMap signatures_{&namePool_};
    JavaFiles12 files_{this};
    JsStreamReader cmdStream_;
    PendingBkPts pending_;
    std::list<InternalJavaSrcBkPt12*> internal_;
    InternalJavaSrcBkPt12* mainBkPt_ = nullptr;
    JavaClass12* mainClassRec_ = nullptr;
    bool firstBreak_ = true;
    std::unique_ptr<JavaValues12> values_;
};

}  // namespace jvmdbk
