// The environment options (TEnvOpts) and the options file "Tarnwick.INI".
//
// The options file lives in the user's configuration directory; paths in it are
// relative to the root directory (the program directory unless RootPath says
// otherwise) in the backslash form of the model, and absolute in memory. One
// IniFile object stays open for the whole run and is shared by the environment
// options, the persistent option groups (TEnvironmentOptions) and the history
// lists; each writer saves it atomically (a new file renamed over the old one),
// so a failed save leaves the old file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ide/ants/JavaLibrary.h"
#include "ide/app/IdlSettings.h"
#include "ide/util/HashTable.h"
#include "platform/IniFile.h"
#include "platform/Process.h"

namespace ide::app {

constexpr const char* kOptionsFileName = "Tarnwick.INI";
constexpr const char* kOptionsTakeOverName = "Quilo.TMP";

// A save of the options file failed; the old file is unchanged.
struct EOptionsSaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct OptionsLocations {
    std::string programDirectory;  // internal form, with a trailing backslash
    std::string optionsDirectory;  // where "Tarnwick.INI" lives; internal form, trailing backslash
};

// The open options file shared by everyone who reads or writes it.
class TOptionsFile {
public:
    explicit TOptionsFile(std::string internalPath);
    platform::IniFile& Ini() { return ini_; }
    const std::string& Path() const { return path_; }  // internal form
    // Reads the file from disk again (a missing file gives an empty one).
    void Reload();
    // Writes the file atomically; raises EOptionsSaveError (the old file stays).
    void Flush();

private:
    std::string path_;
    platform::IniFile ini_;
};

class TEnvOpts {
public:
    // Unit initialisation: the options file object (the file need not exist)
    // and the root directory from RootPath.
    explicit TEnvOpts(const OptionsLocations& where);
    ~TEnvOpts();

    // Reads the whole file; false (after the "Startup Aborted" message) when it
    // does not exist. Ends with Modified set.
    bool Load();
    // Writes the keys the options own; raises EOptionsSaveError.
    void Save();
    // Save with more groups written into the same file before its one
    // atomic write (the options dialog's groups and histories); on failure
    // the old file stays and memory follows it.
    void SaveWith(const std::function<void(platform::IniFile&)>& more);
    void SaveIfModified();
    void MarkModified() { Modified = true; }

    void SetSpeedBar(bool v);
    void SetPalette(bool v);
    void SetSpeedBarWidth(int32_t v);
    void SetStatusBar(bool v);
    void SetServletDirectory(const std::string& v);
    void SetSHTMLDirectory(const std::string& v);
    void SetClassesDirectory(const std::string& v);
    void SetHighlightErrors(bool v);

    TOptionsFile& OptionsFile() { return *file_; }
    std::string OptionsFilePath() const;  // internal form

    // Where messages of the options go (caption, text); the default is a message box.
    static inline std::function<void(const std::string&, const std::string&)> ShowMessage;
    // Repaints the open editor windows (the editor layer sets it).
    static inline std::function<void()> RepaintAllEditWindows;
    // Reads the directories of the default paths again (the directory manager sets it).
    static inline std::function<void()> RefreshDefaultDirectories;
    // The tool bar's width in buttons before the options are read (the main window sets it).
    int32_t ToolBarWidthInButtons = 7;

    // ---- fields, in the order of the file's description ----
    bool Loaded = false;
    bool Modified = false;
    int32_t InspectorStyle = 1;
    bool KenwiseList = false;
    bool HighlightErrors = true;
    bool PreResearch = true;
    int32_t DropDownDelay = 500;
    int32_t ParamListDelay = 500;
    bool DropDownEnabled = true;
    bool ParamListEnabled = true;
    int32_t BrowseViewTabWidth = 0;
    bool SpeedBar = true;
    bool Palette = true;
    int32_t SpeedBarWidth = 0;
    bool StatusBar = true;
    std::string LogFile = "nul";
    bool LogConsole = false;
    // Where the program's diagnostics and traces go: the log file (native
    // path; "nul" is /dev/null), or empty with LogConsole (the streams the
    // program was started with).
    std::string TraceLogPath() const;
    bool FastCompiler = false;
    std::unique_ptr<ants::TJavaPaths> DefaultPaths;
    platform::ComPtr<IStringHashtable> VMProperties;
    std::string ClassPath;
    std::vector<std::string> ClassPathList;
    std::string ToolClassPath;
    std::string HelpBase;
    std::vector<std::string> HelpZips;
    bool CloseConsoleOnExit = true;
    bool ReduceWorkingSetOnRun = false;
    bool CompilerDebugInfo = true;
    bool CompilerWarnings = true;
    std::string CompilerExcludeClass;
    std::string CompilerEncoding = "default";
    bool CheckStable = false;
    bool MakeStable = true;
    bool Obfuscate = false;
    bool Deprecations = false;
    bool SyncOutdir = false;
    bool CompilerSettingsChanged = false;
    std::string Parameters;
    bool UseExecutionLog = false;
    bool CompileOnRun = true;
    bool CompileOnDebug = true;
    std::string JavaVMParameters;
    std::string AppletviewerPolicy;
    bool NonRootReadOnly = false;
    bool DirViewReadOnly = false;
    bool SearchResultReadOnly = false;
    bool ExcludedReadOnly = false;
    std::string JavaVM;  // the VM library (libjvm.so), absolute
    std::string JavaVMExtraParams;
    std::string JavaBinDirectory;
    std::string NativeLibraryPath;
    std::string Welcome;
    bool CommandLine = false;
    bool DisableComCtl32Patch = false;
    bool DualProcessorDisableAtStartup = false;
    bool DualProcessorDisableAlways = false;
    uint32_t ParseDelay = 500;
    bool DetailedExceptions = false;
    uint64_t TotalPhysicalMemory = 0;
    std::unique_ptr<TIDLSettings> IDLSettings;
    std::string SHTMLDirectory;
    std::string ServletDirectory;
    std::string ClassesDirectory;
    bool UseNonCorbaRemoteDebugging = false;
    bool UseRemoteDebugging = false;
    std::string RemoteDebugHost;
    std::string RemoteClassPath;
    std::string ProgramDirectory;  // internal form, trailing backslash
    std::string RootDirectory;     // internal form, trailing backslash

    // The environment the IDE's children get: ours with JAVA_COMPILER, JAVA_BIN
    // and PATH (and CLASSPATH for an options file of the older layout) set as
    // loading derives them. The IDE's own environment is never changed.
    platform::Environment ChildEnvironment;

    // The main VM's start-up options: "-key=value", or "-key" for an empty value.
    std::vector<std::string> VMOptions() const;

private:
    std::string Absolute(const std::string& path) const;       // against the root
    std::string Relative(const std::string& path) const;       // to the root
    void LoadDefaultPaths(platform::IniFile& ini);
    void DeriveEnvironment();
    std::string optionsDirectory_;
    std::unique_ptr<TOptionsFile> file_;
};

// The one environment options object of the IDE (null before it is made).
TEnvOpts* EnvOpts();
void SetEnvOpts(TEnvOpts* options);

// The installed JDK's VM library: $JAVA_HOME/lib/server/libjvm.so, else the
// one beside the `java` on the PATH; empty when there is none.
std::string DefaultJavaVmLibrary();

}  // namespace ide::app
