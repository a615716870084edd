// A debug process: one run or debug of one program as a browser shows it. It
// owns the back end of a run (made by the factory), the breakpoints of the
// program with their gutter entries, the views that show where the debuggee
// stopped, and the settings of its context trees; it outlives a run. The
// back end reports through TDebugProcCallback.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/ants/RunEnv.h"
#include "ide/debugger/Breakpoints.h"
#include "ide/debugger/DebugSettings.h"
#include "ide/debugger/api/DebugApi.h"

namespace ide::debugger {

class IDebugBrowser;
class TDebugGlobal;
class TDebugProcess;

// A file whose lines take breakpoints and show the execution point: a Java
// source, or a C source of a native program.
bool IsDebugSourceNode(const ants::TAnt* node);

// What a debug process is started with.
struct TDebugStartupInfo {
    IDebugBrowser* browser = nullptr;
    std::string nodeUrl;
    std::string projectUrl;
    std::string runTarget;  // the main file (internal path)
    std::string logTab;     // the program whose log page the run writes to
};

// The back end's events, turned into work on the debug process.
class TDebugProcCallback : public ITDebugProcCallback {
public:
    explicit TDebugProcCallback(TDebugProcess* process) : d_(process) {}
    void processMessages() override;
    int32_t onProcessGone() override;
    int32_t onTerminate() override;
    int32_t onThreadStop(ITDebugThread* thread) override;
    void onThreadGone(ITDebugThread* thread, bool javaThread) override;
    void onThreadCreate(ITDebugThread* thread, bool javaThread) override;
    bool onClassLoad(const std::string& className, std::string& fullSourceName) override;
    void onClassUnload(const std::string& className) override;
    bool onExceptionRaised(const TDebugCodePos& pos, ITDebugThread* thread, uint8_t kind,
                           const std::string& description, bool stopWanted) override;
    bool onBkptHit(TBreakpointTag tag, const TDebugCodePos& pos, ITDebugThread* thread) override;
    void onBkptVerify(TBreakpointTag tag, bool invalid) override;
    int32_t evaluateExpr(const char* expr, ITDebugThread* thread, const TDebugCodePos& pos, char* result,
                         int32_t size) override;
    std::string formFullName(const std::string& className, const std::string& fileName) override;
    bool readyToRun() override;

private:
    TDebugProcess* d_;
};

// A view of one thread of a stopped debuggee: it shows the stop location in
// the browser's editor with the execution mark and steps its thread.
class TDebugView {
public:
    TDebugView(TDebugProcess* process, IDebugBrowser* browser, int32_t threadId);
    ~TDebugView();
    TDebugProcess* Process() const { return process_; }
    int32_t ThreadId() const { return threadId_; }
    void SetThread(int32_t id) { threadId_ = id; }
    IDebugBrowser* Browser() const { return browser_; }
    // Shows the thread's current position (the top frame).
    void ShowStopLocation();
    void ShowLocation(const TDebugCodePos& pos);
    void StepOver();
    void TraceInto();
    // The debuggee runs or ended: the execution mark goes.
    void Running();
    // The shown file and its editor line of the execution mark.
    bool SourcePosition(std::string& fileName, int& line) const;

private:
    void ClearMark();
    TDebugProcess* process_;
    IDebugBrowser* browser_;
    int32_t threadId_;
    ants::TAnt* markedNode_ = nullptr;
    std::string markedFile_;
    int markedLine_ = 0;
};

// The debugger's windows hear of every stop and of the end of a run, before
// the back end goes (what they hold of it must go first).
class IDebugWindowsSink {
public:
    virtual ~IDebugWindowsSink() = default;
    virtual void ProcessStopped(TDebugProcess* process) = 0;
    virtual void ProcessEnding(TDebugProcess* process) = 0;
    // A breakpoint was added, changed or removed.
    virtual void BreakpointsChanged() = 0;
    // The options dialog for a breakpoint about to be added or changed: true
    // for OK, after which bp holds what the user chose.
    virtual bool EditBreakpointOptions(TDebugProcess* process, MyBreakpoint& bp) = 0;
    // A view came or goes: its panes in the browser with it.
    virtual void ViewCreated(TDebugView& /*view*/) {}
    virtual void ViewGone(TDebugView& /*view*/) {}
    // The view's own source pane shows the file at the line; its node, or
    // null when the view has no pane (the browser's editor shows it then).
    virtual ants::TAnt* ShowViewSource(TDebugView& /*view*/, const std::string& /*file*/, int /*line*/) {
        return nullptr;
    }
    // The view's debuggee runs on.
    virtual void ViewRunning(TDebugView& /*view*/) {}
    // A thread of the debuggee ended (its back-end object is still valid):
    // what the windows hold of it goes, its inspectors close.
    virtual void ThreadGone(TDebugProcess* /*process*/, int32_t /*threadId*/) {}
};
void SetDebugWindowsSink(IDebugWindowsSink* sink);
void NotifyBreakpointsChanged();

// The IDE's evaluator of the Java expressions a back end cannot evaluate
// itself (compiled by the build service, run in the IDE's VM). Without one
// such an expression has no value.
class IExpressionEvaluator {
public:
    virtual ~IExpressionEvaluator() = default;
    // True when result holds a value; result always receives the text (a
    // value or an error), cut to size.
    virtual bool EvaluateExpr(TDebugProcess& process, const char* expr, ITDebugThread* thread,
                              const TDebugCodePos& pos, char* result, int32_t size) = 0;
    // The run of the process ended (or the process goes): what was compiled for it goes.
    virtual void ProcessEnded(TDebugProcess& process) = 0;
};
void SetExpressionEvaluator(IExpressionEvaluator* evaluator);

// The source-modified flag: every Java source edit sets it, every start clears it.
void SetSourceModified(bool modified);
bool SourceModified();

class TDebugProcess : public ants::IDebugProcess {
public:
    TDebugProcess(TDebugGlobal& global, const TDebugStartupInfo& info);
    ~TDebugProcess() override;

    // ants::IDebugProcess (run environments)
    void AddRef() override { ++refs_; }
    void Release() override;
    void Run() override;
    void Reset() override;

    int RefCount() const { return refs_; }
    bool Start(const std::string& program, const std::vector<std::string>* classSources);
    bool ProcessGone();
    void Cleanup();
    // Frees the back end of an ended run (after the call that ended it returned).
    void DropRetiredBackEnd() { retired_.reset(); }
    bool IsActive() const { return backEnd_ != nullptr; }
    bool IsStopped() const { return stopped_; }
    bool IsTerminating() const { return terminating_; }
    bool Started() const { return started_; }
    ITDebugProcApi* BackEnd() const { return backEnd_.get(); }
    TDebugGlobal& Global() { return global_; }

    // Views.
    void NewView(int32_t threadId, bool newBrowser);
    TDebugView* GetCurrentView() const { return views_.empty() ? nullptr : views_.front().get(); }
    const std::vector<std::unique_ptr<TDebugView>>& Views() const { return views_; }
    bool ShowThreadView(int32_t threadId);
    void CloseAllViews();
    bool QueryStopDebugging();

    // Run commands.
    void Pause();
    void StepOver();
    void TraceInto();
    void RunToCursor();
    void RunToEndOfMethod();
    bool CanRunToEndOfMethod();
    void ShowExecutionPoint();
    bool ReadyToRun();
    bool Stopped();
    void StopAtFirstLine() { stopAtFirstLine_ = true; }
    int32_t GetFirstThreadId();
    ITDebugThread* GetThread(int32_t id);
    ITDebugThread* GetCurrentThread();
    int32_t LastStoppedThread() const { return lastStoppedThread_; }
    int StopCount() const { return stopCount_; }  // stops reported in this object's life
    // Where the back end reported the thread's last breakpoint stop (unit 0: unknown).
    TDebugCodePos StopPosition(int32_t threadId) const {
        auto it = stopPositions_.find(threadId);
        return it == stopPositions_.end() ? TDebugCodePos{} : it->second;
    }
    void ShowLocationInViews(int32_t threadId, const TDebugCodePos& pos);
    std::string GetSourceName(const TDebugCodePos& pos);
    bool IsClassDerived(const std::string& a, const std::string& b);
    void ApplyLogOptions();
    void FetchOutput();
    void ShowCodeLines(ants::TAnt* node);
    void UpdateLoadedClasses();

    // Handlers of the run environment.
    void SetEndedHandler(std::function<void()> h) { ended_ = std::move(h); }
    void SetProcessHandler(std::function<void(TDebugProcess*)> h) { processHandler_ = std::move(h); }

    // Start-up information and back-end kind.
    const TDebugStartupInfo& StartupInfo() const { return info_; }
    void TakeStartupInfo(const TDebugStartupInfo& info);
    const std::string& GetRunTarget() const { return info_.runTarget; }
    void SetRunTarget(const std::string& file);
    void SetRemoteHost(const std::string& host) { remoteHost_ = host; }
    void SetProjectURL(const std::string& url) { info_.projectUrl = url; }
    const std::string& GetProgram() const { return program_; }
    uint8_t GetBackEndKind();
    bool ResetBackEndKind();
    bool HasBackEndKind() { return GetBackEndKind() != 0; }
    bool IsJavaBackEnd() { return GetBackEndKind() != 1; }
    // The child's environment for the next start (null: the IDE's own).
    void SetChildEnvironment(std::unique_ptr<std::vector<std::string>> env) { childEnv_ = std::move(env); }
    ants::TAnt_Project* Project() const;
    // The main file's key in the controller's store.
    std::string MainFileKey() const;
    void SetProjectModified(bool modified);
    bool GetWarnNoDebugInfo() const { return warnNoDebugInfo_; }
    void SetWarnNoDebugInfo(bool b) { warnNoDebugInfo_ = b; }
    const std::vector<std::string>& LoadedClasses() const { return loadedClasses_; }
    void SaveSettings(std::vector<std::string>& lines);
    const std::array<std::unique_ptr<TContextTreeSettings>, 4>& ContextTreeSettings() const { return trees_; }
    const std::vector<std::unique_ptr<TContextTreeSettings>>& FloaterSettings() const { return floaters_; }

    // Breakpoints.
    const std::vector<MyBreakpoint*>& GetBreakpoints() const { return breakpoints_; }
    void SetBackEndBreakpoint(MyBreakpoint& bp);
    void ClearBackEndBreakpoint(MyBreakpoint& bp);
    bool FileOpened(ants::TAnt* node);
    void FileClosed(ants::TAnt* node);
    // Answers whether bp was added; the caller frees it when not.
    bool AddBreakpoint(MyBreakpoint* bp, MyBreakpoint* edited, bool quiet, bool enabled, bool notify);
    bool FindBreakpoint(const std::string& file, int line, int from, int& index) const;
    void AddSourceBreakpoint(const std::string& file, int line, bool enabled, bool quiet, bool notify);
    bool RemoveBreakpointAt(const std::string& file, int line, bool all, bool hideGlyphs);
    void RemoveFileBreakpoints(const std::string& file);
    void ToggleBreakpointAtCursor();
    void ShowBreakpointGlyph(MyBreakpoint& bp);
    void UpdateBreakpointGlyph(MyBreakpoint& bp);
    void HideBreakpointGlyph(MyBreakpoint& bp);
    void RemoveBreakpoint(MyBreakpoint* bp);
    void RemoveAllBreakpoints(bool keepBuiltIn, bool notify);
    void EnableBreakpointsByName(const std::string& name, bool enable);
    void EnableGroup(const std::string& group, bool enable);
    void EnableAllBreakpoints(bool enable);
    void AddLinkedProcess(TDebugProcess* p);
    void RemoveLinkedProcess(TDebugProcess* p);
    void ForwardRemoveBreakpoint(const std::string& file, int line, bool all);
    void ForwardAddBreakpoint(const std::string& file, int line, bool enabled, bool quiet);
    void UnlinkAll();
    void CopyBreakpointsFrom(TDebugProcess& other, const std::string& file);
    // The model breakpoint of a gutter entry was dropped by the editor (its lines deleted).
    void DropGutterEntry(ants::TBPNotifyClass* entry);
    const std::vector<std::unique_ptr<TMarkedBreakpoint>>& GutterEntries() const { return gutter_; }
    void BreakpointsChanged();  // refills the breakpoint window and flags the project
    // The log page of this process.
    void WriteLog(const std::string& line);

private:
    friend class TDebugProcCallback;
    void RemoveBreakpointIndex(size_t i, bool notify, bool hideGlyph, bool keepBuiltIn);
    ants::TAnt* NodeOfFile(const std::string& file) const;
    TMarkedBreakpoint* FindGutterEntry(const MyBreakpoint& bp);
    void ShowFailure(int code, const std::string& text);
    bool SourceModifiedCheck();
    void WriteLines(const std::string& format, const std::string& text, bool& lineState);
    void ProcessEvent(uint16_t kind, const std::string& text, const std::string& recordText);
    void DecideRemote(const std::string& runParams);

    TDebugGlobal& global_;
    int refs_ = 1;
    std::function<void()> ended_;
    std::function<void(TDebugProcess*)> processHandler_;
    std::string program_;
    std::string displayName_;
    bool started_ = false;
    bool stopped_ = false;
    bool terminating_ = false;
    bool outContinues_ = false, errContinues_ = false;
    bool fetching_ = false;  // writing a log line fetches output again
    std::vector<std::unique_ptr<TDebugView>> views_;
    std::vector<std::string> classMapNames_;  // sorted class names
    std::vector<int> classMapIndex_;
    std::vector<std::string> sourceList_;
    std::vector<std::string> loadedClasses_;
    std::vector<std::pair<std::string, int>> verdicts_;
    std::vector<std::string> codeLineFiles_;
    TDebugStartupInfo info_;
    std::string pendingOutput_;
    std::vector<MyBreakpoint*> breakpoints_;  // owned
    std::vector<std::unique_ptr<TMarkedBreakpoint>> gutter_;
    std::vector<TDebugProcess*> linked_;
    TDebugProcCallback callback_{this};
    std::unique_ptr<ITDebugProcApi> backEnd_;
    // A back end whose run ended inside one of its own calls: freed once that
    // call has returned (never under its own feet).
    std::unique_ptr<ITDebugProcApi> retired_;
    bool classesChanged_ = false;
    bool classLoaded_ = false;
    bool stopAtFirstLine_ = false;
    uint8_t kind_ = 0;
    std::string jdkName_;
    std::string remoteHost_, remoteName_;
    bool remote_ = false;
    std::array<std::unique_ptr<TContextTreeSettings>, 4> trees_;
    std::vector<std::unique_ptr<TContextTreeSettings>> floaters_;
    ants::TAnt* closingFile_ = nullptr;
    int32_t lastStoppedThread_ = 0;
    int stopCount_ = 0;
    std::map<int32_t, TDebugCodePos> stopPositions_;
    // unit -> source file; the unit id alone keys source names, as in the back end
    std::map<int32_t, std::string> unitSources_;
    bool warnNoDebugInfo_ = true;
    std::unique_ptr<std::vector<std::string>> childEnv_;
};

}  // namespace ide::debugger
