// TDebugGlobal: the IDE's one debugger controller. It keeps the debug
// processes with the current one, the debugger's settings ("Debugger" in the
// environment ini file), the per-project debugger state that travels in the
// project file, and forwards the Run commands to the active debug process.
// The project model reaches it as its debug controller.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/ants/RunEnv.h"
#include "ide/debugger/DebugHost.h"
#include "ide/debugger/DebugProcess.h"
#include "ide/debugger/DebugSettings.h"
#include "platform/IniFile.h"

namespace ide::debugger {

// Log option elements besides those of the back-end interface.
enum : int { kLogBreakpoint = 1, kLogThreadStart = 4, kLogThreadExit = 5, kLogClassLoad = 6 };
inline constexpr uint16_t kDefaultLogOptions = 770;  // breakpoints, output, errors

// Makes the back end of a start (the factory of the back-end interface unless
// a test puts its own).
using TBackEndFactory = std::function<std::unique_ptr<ITDebugProcApi>(
    uint8_t kind, ITDebugProcCallback* callback, const char* program, const char* arguments,
    std::unique_ptr<std::vector<std::string>> environment, const char* workingDirectory, const std::string& jdk,
    const std::string& host)>;

class TDebugGlobal : public ants::IDebugController {
public:
    explicit TDebugGlobal(IDebugHost& host);
    ~TDebugGlobal() override;

    IDebugHost& Host() { return host_; }
    void SetBackEndFactory(TBackEndFactory f) { factory_ = std::move(f); }
    const TBackEndFactory& BackEndFactory() const { return factory_; }

    // ---- debug processes ----
    TDebugProcess* NewProcess(IDebugBrowser* browser, ants::TAnt_Project* project);
    void RemoveProcess(TDebugProcess* process);
    void SetCurrentProcess(TDebugProcess* process, IDebugBrowser* browser);
    TDebugProcess* GetCurrentDebugProcess() const { return current_; }
    TDebugProcess* GetActiveProcess() const { return current_ && current_->IsActive() ? current_ : nullptr; }
    bool HasIdleProcess(IDebugBrowser* browser) const;
    bool IsTargetRunning(bool fromProject);
    bool IsOtherTarget();
    void SyncRunTarget();
    void SetStartupInfo(IDebugBrowser* browser, ants::TAnt_Project* project, ants::TAnt* node);
    TDebugProcess* StartDebugProcess(const std::string& program, const std::vector<std::string>* classSources,
                                     std::function<void()> ended, std::function<void(TDebugProcess*)> handler);
    std::string GetProcessName(TDebugProcess* p) const;
    void PrepareStep();
    const std::vector<TDebugProcess*>& Processes() const { return processes_; }
    // Resets every debug process, last first (the main window goes).
    void ResetAll();

    // ---- commands ----
    void StepOver();
    void TraceInto();
    void RunToCursor();
    void RunToEndOfMethod();
    bool CanRunToEndOfMethod();
    void ShowExecutionPoint();
    void Pause();
    void Reset();
    void AddBreakpoint();
    void ToggleBreakpoint();
    bool GetCursorLocation(std::string& file, int& line);
    std::string GetCursorWord();
    std::string GetCurrentRunTarget() const;

    // ---- editor, project and browser hooks (the model's debug controller) ----
    ants::IDebugProcess* GetCurrentProcess() override { return current_; }
    ants::IDebugProcess* StartProcess(const std::string& program, const std::vector<std::string>& parameters,
                                      ants::TAntRunEnv* env) override;
    void FileOpened(ants::TAnt* node) override;
    void FileClosed(ants::TAnt* node) override;
    void SourceChanged(ants::TAnt* node) override;
    void MoveBreakpoint(ants::TAnt* node, int line) override;
    void SyncBreakpoint(ants::TAnt* node, int line, bool isNew) override;
    void SetRunTarget(const std::string& file) override;
    void AddBreakpointAt(ants::TAnt* node, int line, bool enabled);
    void FileRemoved(const std::string& nodeUrl);
    void ProjectClosed(const std::string& projectUrl);
    // The project closed in the IDE: its debuggees end (the settings stay).
    void EndProjectSessions(const std::string& projectUrl);
    void SaveDebugSettings(std::vector<std::string>& lines) override;
    void LoadDebugSettings(const std::vector<std::string>& lines, const std::vector<std::pair<int, std::string>>& groups,
                           const std::string& projectUrl) override;
    // The store entry of (project URL, main file), made when missing.
    TDebugProjectSetting* EnsureSetting(const std::string& projectUrl, const std::string& mainFile);
    // Takes a stored entry out for a new debug process (null when none).
    std::unique_ptr<TDebugProjectSetting> TakeSetting(const std::string& projectUrl, const std::string& mainFile);
    TDebugProjectSetting* FindSetting(const std::string& projectUrl, const std::string& mainFile);

    // ---- log and options ----
    void WriteLog(const std::string& tab, const std::string& line);
    void RefreshOutput();
    void RefreshBreakpoints() { NotifyBreakpointsChanged(); }
    void SetLogOptions(uint16_t options);
    uint16_t LogOptions() const { return logOptions_; }
    bool LogWordWrap() const { return logWordWrap_; }
    void SetLogWordWrap(bool wrap) { logWordWrap_ = wrap; }
    bool HasLogOption(int bit, const uint16_t* set = nullptr) const;
    const std::vector<std::string>& NoStepPackages() const { return noStep_; }
    // The loaded-classes window's changes; a debuggee started later takes them.
    void SetNoStepPackages(std::vector<std::string> names) { noStep_ = std::move(names); }
    bool ClassesVisible() const { return classesVisible_; }
    void LoadOptions(const platform::IniFile& ini);
    void SaveOptions(platform::IniFile& ini) const;
    bool MayAskToStop() const { return mayAskToStop_; }
    void SetMayAskToStop(bool b) { mayAskToStop_ = b; }
    ants::TAntHill* Hill() { return host_.Hill(); }
    ants::TAnt_Project* ProjectOfUrl(const std::string& url);

    // The global instance (null while none exists).
    static TDebugGlobal* Instance();

private:
    IDebugHost& host_;
    TBackEndFactory factory_;
    bool refreshing_ = false;
    TDebugProcess* current_ = nullptr;
    std::vector<ants::TAnt*> pendingOpen_;
    std::vector<ants::TAnt*> shownFiles_;
    std::map<std::string, TProjectDebugSettings> store_;  // by project URL
    bool logVisible_ = false, breakpointsVisible_ = false;
    std::vector<TDebugProcess*> processes_;
    uint16_t logOptions_ = kDefaultLogOptions;
    bool classesVisible_ = false;
    int32_t classesBounds_[4] = {0, 0, 0, 0};
    std::vector<std::string> noStep_;
    bool logWordWrap_ = false;
    bool mayAskToStop_ = true;
    std::unique_ptr<TDebugStartupInfo> pending_;
};

// Whether integral values show in hexadecimal.
extern bool showHexValues;

}  // namespace ide::debugger
