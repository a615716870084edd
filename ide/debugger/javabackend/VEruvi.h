// The Java back end's objects: the root and its sessions (TMyVEruvi,
// TMyVEruviSession), and a debuggee's process, threads, inspectors and the
// callback object the Java side calls (TMyVEruviProcess, TMyVEruviThread,
// TMyVEruviInspector, TMyVEruviProcCallback).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ide/bridge/generated/Bridges.h"
#include "ide/debugger/javabackend/JavaBackEnd.h"
#include "platform/Process.h"

namespace ide::debugger::veruvi {

using bridge::ComPtr;

class TMyVEruviSession;

class TMyVEruvi {
public:
    static TMyVEruvi& Root();  // created on first use
    static TMyVEruvi* IfAny();
    static void Free();
    ~TMyVEruvi();

    // The session of that JDK text (reused; a session whose server has gone
    // is dropped first), or null when a new one could not start.
    TMyVEruviSession* GetSession(const std::string& jdk, const std::string& host);
    bool StartRmiRegistry(const std::string& javaProgram);
    // The directory agent for sessions over the agent (started at most once, kept until the root goes).
    bool StartOrbAgent(int32_t agentPort);

    std::vector<std::unique_ptr<TMyVEruviSession>> sessions;
    bool registryRunning = false;
    int32_t registryPort = -1;
    bool agentStarted = false;  // at most once per IDE run
    // The agent this root started: a session that failed must not take it from the next one.
    std::unique_ptr<platform::Process> agent;
    std::unique_ptr<platform::Process> registry;  // ended by its own handle, never by a bare pid
};

class TMyVEruviSession : public ITDebugApi {
public:
    TMyVEruviSession(TMyVEruvi& root, const std::string& jdk, const std::string& host);
    ~TMyVEruviSession() override;

    int32_t newProcess(int32_t processId) override;
    int32_t makeCurrent() override;
    bool shutdown() override;
    std::string getJdkName() override { return jdkName_; }
    bool startFailed() override { return startFailed_; }
    bool isRemote() override { return remote_; }
    void connectToDebugServer(const std::string& host) override;
    bool orbAgentPortChanged() override;
    bool remoteSettingChanged() override;
    bool orbSettingChanged() override;
    bool usesOrbAgent() override { return usesAgent_; }
    bool hostChanged(const char* host) override;

    bool ServerRunning();
    pid_t ServerPid() const { return server_ ? server_->Pid() : -1; }
    // The class path of a program run by the remote server (the project's remote class path), or "".
    std::string RemoteClassPath() const;
    // The project's Java VM parameters (a remote run gets them here: the IDE passes them only to local runs).
    std::string ProjectVmParameters() const;

private:
    bool StartBackEndVm(const std::string& argument);
    bool StartRemote(const std::string& jdk);
    // The host the session talks to: the one given, else the project's remote host.
    std::string EffectiveHost(const std::string& host) const;
    // The host text for the Java side: the host and, on a line of its own, where the copied keys are.
    std::string HostText() const;

    TMyVEruvi& root_;
    ComPtr<bridge::Jni_ITVEruvi> java_;
    std::string jdkName_, host_, javaProgram_, key_;
    std::unique_ptr<platform::Process> server_;
    bool remote_ = false, startFailed_ = false, usesAgent_ = false, down_ = false;
    int32_t agentPort_ = 0;
};

class TMyVEruviProcess;

// The object the Java side calls. Calls arriving off the main thread are
// carried to it and wait there; a callback after its process went does nothing.
class TMyVEruviProcCallback final : public platform::ComObject<bridge::Jni_ITDebugProcCallback> {
public:
    TMyVEruviProcCallback(ITDebugProcCallback* ide, TMyVEruviProcess* process) : ide_(ide), process_(process) {}
    void Detach() {
        std::lock_guard<std::mutex> l(m_);
        ide_ = nullptr;
        process_ = nullptr;
    }

    void processMessages() override;
    void onProcessGone() override;
    void onTerminate() override;
    void onThreadStop(int32_t threadId) override;
    void onThreadGone(int32_t threadId) override;
    void onThreadCreate(int32_t threadId) override;
    std::optional<std::vector<std::string>> onClassLoad(const std::string& className) override;
    void onClassUnload(const std::string& className) override;
    bool onExceptionRaised(int32_t unitId, int32_t line, int32_t moduleId, int32_t threadId, int32_t kind,
                           const std::string& text) override;
    bool onBkptHit(int32_t tag, int32_t unitId, int32_t line, int32_t moduleId, int32_t threadId) override;
    void onBkptVerify(int32_t tag, uint8_t invalid) override;
    std::string evaluateExpr(const std::string& expr, int32_t threadId, int32_t unitId, int32_t line,
                             int32_t moduleId) override;
    std::string formFullName(const std::string& className, const std::string& fileName) override;
    bool readyToRun() override;

    // Runs fn on the main thread (directly when already there); nothing after Detach.
    void OnMain(const std::function<void(ITDebugProcCallback&, TMyVEruviProcess&)>& fn);

private:
    std::mutex m_;
    ITDebugProcCallback* ide_;
    TMyVEruviProcess* process_;
};

class TMyVEruviThread : public ITDebugThread {
public:
    TMyVEruviThread(TMyVEruviProcess* process, int32_t id);
    void AddRef() { ++refs_; }
    void Release() {
        if (--refs_ == 0) delete this;
    }

    void stepOver() override { Step(false); }
    void traceInto() override { Step(true); }
    int32_t getId() override { return id_; }
    uint8_t getState() override;
    TDebugThreadInfo getInfo() override;
    bool evaluate(const TDebugCodePos& pos, const char* expr, uint8_t& modifiable, char* result, int32_t size,
                  int32_t& errorPos) override;
    bool modify(const char* newValue, char* result, int32_t size, int32_t& errorPos) override;
    bool evalCondition(const char* condition) override;
    ITDebugInspect* newInspect(const char* expr, TDebugCodePos& pos, int32_t frame) override;
    int32_t getCallCount() override;
    void getCallHeader(int32_t frame, char* buffer, int32_t size) override;
    TDebugCodePos getCallPos(int32_t frame, TDebugCodePos* methodStart, TDebugCodePos* methodEnd,
                             int32_t& frameHandle) override;
    TDebugCodePos getCodePos() override;
    TDebugScopeList* getScopeList(const TDebugCodePos& pos) override;
    void freeScopeList(TDebugScopeList* list) override;
    bool getVariableInfo(const TDebugScope& scope, int32_t frame, int32_t variable, TDebugVarInfo& info) override;
    ITDebugInspect* getVariableInfoEx(const TDebugScope& scope, int32_t frame, int32_t variable,
                                      TDebugVarInfo& info) override;

    void StepOnMain(bool into);
    bridge::Jni_ITDebugThread* Java() const { return java_.Get(); }
    void ForgetProcess() { process_ = nullptr; }

private:
    ~TMyVEruviThread() override = default;
    void Step(bool into);

    int32_t refs_ = 1;
    int32_t id_;
    TMyVEruviProcess* process_;
    ComPtr<bridge::Jni_ITDebugThread> java_;
    std::string lastExpression_, name_, group_;
};

class TMyVEruviInspector : public ITDebugInspect {
public:
    TMyVEruviInspector(ComPtr<bridge::Jni_ITDebugInspector> java, std::string expr);
    bool isValid() override { return !invalid_; }
    std::string getExpr() override { return expr_; }
    std::string getTitleLine() override;
    std::string getTypeName() override;
    uint16_t getVarType() override;
    int32_t getMethodCount() override;
    uint8_t getFlags() override;
    int32_t getMemberCount() override;
    const char* getValue() override;
    int32_t getRangeStartIndex() override;
    bool getMember(int32_t member, TDebugVarInfo& info) override;
    ITDebugInspect* getMemberInspect(int32_t member, TDebugVarInfo& info) override;
    ITDebugInspect* getSubInspect(int32_t member) override;
    bool changeValue(const char* newValue) override;
    bool refresh() override;
    void setOptions(bool decimal) override;
    void setRange(int32_t first, int32_t count) override;
    void deleteInspect() override;

    int32_t processId = -1;

private:
    ComPtr<bridge::Jni_ITDebugInspector> java_;
    std::string expr_, title_, value_;
    bool invalid_ = true, titleRead_ = false;
    int32_t methods_ = -1, members_ = -1, rangeStart_ = -1, decimal_ = -1;
    uint8_t flags_ = 0;
};

class TMyVEruviProcess : public ITDebugProcApi {
public:
    TMyVEruviProcess(ITDebugProcCallback* callback, const std::string& program, const std::string& arguments,
                     std::unique_ptr<TDebugEnvironment> environment, const std::string& workingDirectory,
                     const std::string& jdk, const std::string& host, uint8_t kind);
    ~TMyVEruviProcess() override;

    uint8_t prepareToRun(bool stayAtStart) override;
    uint8_t attachProcess(const std::string& host, const std::string& second) override;
    void setVMOptions(TLogOptions options) override;
    void setVMParam(const char* params) override;
    void setIgnoredPackages(const char*) override {}
    void run() override;
    void stop() override;
    void terminate() override;
    bool runToCursor(const TDebugSrcLocation& location) override;
    TBreakpointHandle breakpointAdd(const TDebugSrcLocation& location, TBreakpointTag tag) override;
    void breakpointDelete(TBreakpointHandle handle, TBreakpointTag tag) override;
    void breakpointEnable(TBreakpointHandle handle, bool enable) override;
    void exceptionBreakpointAdd(bool) override {}
    void exceptionBreakpointDelete(bool) override {}
    ITDebugThread* getFirstThread() override;
    TDebugThreadList* getThreadIdList() override;
    void freeThreadList(TDebugThreadList* list) override;
    ITDebugThread* getThreadById(int32_t id) override;
    std::string getSourceName(const TDebugCodePos& pos) override;
    TDebugLineList* getSourceLines(const std::string& className) override;
    void freeSourceLines(TDebugLineList* list) override { delete list; }
    bool getNextEvent(TDebugEvent& event) override;
    bool isClassDerived(const char* className, const char* baseName) override;
    std::string getProgramName() override { return programName_; }
    bool creationFailed() override { return creationFailed_; }
    void cleanUpRemoteProcess() override;
    bool canRunToEndOfMethod() override { return false; }

    // Thread objects: with a reference for the caller; made and listed when new.
    TMyVEruviThread* GetJThreadObject(int32_t id);
    void RemoveJThread(TMyVEruviThread* thread);
    // Breakpoint tags cross as small numbers.
    int32_t TagNumber(TBreakpointTag tag);
    TBreakpointTag TagOf(int32_t number) const;

    int32_t processId = -1;
    std::atomic<bool> busy{false};  // a Java call that may call back runs (read off the main thread too)
    bool stepping = false, terminating = false, goneWhileTerminating = false;
    bridge::Jni_ITDebugProcess* Java() const { return java_.Get(); }
    ComPtr<TMyVEruviProcCallback> callbackObject;

private:
    ComPtr<bridge::Jni_ITDebugProcess> java_;
    TMyVEruviThread* firstThread_ = nullptr;
    std::vector<TMyVEruviThread*> threads_;
    std::vector<std::pair<std::string, int32_t>> sourceNames_;
    std::vector<TBreakpointTag> tags_;
    std::string programName_, workingDirectory_;
    bool creationFailed_ = false;
};

// The main window's status line (label, text); nothing without a model.
void ShowStatus(const std::string& label, const std::string& text);

// Makes a Java object of the class in the IDE's VM; throws std::runtime_error(message) when it cannot.
template <class T>
ComPtr<T> MakeJavaObject(const char16_t* className, const char* message);

}  // namespace ide::debugger::veruvi
