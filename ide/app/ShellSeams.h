// The steps of the start-up and shutdown that other subsystems carry out: the
// Java VMs, the editor layer, the build environment, the directory manager,
// the add-ins, the debugger front end and the windows of the desktop. Each is
// one small interface; the defaults here stand in until the subsystem joins
// (a default either does nothing or reports its step as not available).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/app/BrowserSeam.h"
#include "platform/IniFile.h"

namespace ide::app {

class IBuildService;

// A hosted Java VM (the main VM, or the compiler's second VM).
class IJavaVm {
public:
    virtual ~IJavaVm() = default;
    // Creates a Java object by class name; the names "enable.optimizeit" and
    // "dump.threads.and.monitors" are commands. False with error.
    virtual bool CreateObject(const std::string& className, std::string& error) = 0;
    // Charset.isSupported(name) in this VM.
    virtual bool IsCharsetSupported(const std::string& name) = 0;
    // Makes one object of the class (JNI name, "a/b/C") through its (int)
    // constructor on the calling thread, attached for the call when it was
    // not; false when the class or the constructor is missing.
    virtual bool ConstructWithInt(const std::string&, int32_t) { return false; }
    virtual void ShutdownPortal() = 0;
};

class IVmHost {
public:
    virtual ~IVmHost() = default;
    // The main VM from the VM library (absolute, native) with one option per
    // VM property; null with error when it cannot be created.
    virtual std::unique_ptr<IJavaVm> CreateMainVm(const std::string& library, const std::vector<std::string>& options,
                                                  std::string& error) = 0;
    // The compiler's own VM (option FastCompiler); null when it cannot be made.
    virtual std::unique_ptr<IJavaVm> CreateCompilerVm(const std::string& classPath, std::string& error) = 0;
};

class IEditorSubsystem {
public:
    virtual ~IEditorSubsystem() = default;
    // The fixed-pitch screen fonts; false with the editor's error when there is none.
    virtual bool EnumEditorFonts(std::string& error) = 0;
    // EditorsAddRef with the open-module list and the keyboard engine's menu
    // registration; false with error.
    virtual bool Start(std::string& error) = 0;
    virtual void LoadOptions(platform::IniFile& ini) = 0;  // Highlight and Editor groups
    virtual void SaveOptions(platform::IniFile& ini) = 0;
    virtual void Stop() = 0;  // FreeModuleList, EditorsRelease
};

// The environment object, the build service (in the main VM or the compiler's
// VM), the parse lock and the IDL structure service.
class IBuildEnvironment {
public:
    virtual ~IBuildEnvironment() = default;
    // compilerVm is null when the build service runs in the main VM. False
    // with error only for a failure that ends start-up.
    virtual bool Start(IJavaVm& mainVm, IJavaVm* compilerVm, std::string& error) = 0;
    virtual bool HasBuildService() const = 0;
    virtual void ReleaseBuildServices() = 0;  // each on its own, errors ignored
};

class IDirectoryManager {
public:
    virtual ~IDirectoryManager() = default;
    // Creates the manager, connects it to the Java zip service and reads the
    // directories of the default paths.
    virtual bool Start(std::string& error) = 0;
    virtual void Free() = 0;
};

class IAddins {
public:
    virtual ~IAddins() = default;
    virtual void CreateManagers() = 0;       // menu and event managers (not with "/noaddins")
    virtual void CreateAndInit() = 0;        // the add-in manager
    virtual void Start() = 0;                // on the loader thread; may raise
    virtual bool CloseQuery() = 0;           // the add-ins may refuse
    virtual void Closing() = 0;
    virtual void Shutdown() = 0;
    virtual void Free() = 0;
};

class IDebugControl;

class IDebuggerFrontEnd {
public:
    virtual ~IDebuggerFrontEnd() = default;
    // What the main window's commands ask of the debugger (null: none).
    virtual IDebugControl* Control() { return nullptr; }
    virtual void LoadOptions(platform::IniFile& ini) = 0;  // section Debugger
    virtual void SaveOptions(platform::IniFile& ini) = 0;
    virtual void Reset() = 0;
    virtual void RestoreWindows() = 0;
    virtual void Free() = 0;  // FreeDebugGlobal
};

// The desktop and the browser windows of the main window.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    // Restores "Tarnwick.DSK"; browser windows only when reopenBrowsers. False
    // when there is no desktop file.
    virtual bool Restore(bool reopenBrowsers) = 0;
    virtual void Save() = 0;
    // WindowCloseAll; true when every browser window closed.
    virtual bool CloseAllBrowsers() = 0;
    // Opens files in the current browser (not added to a project).
    virtual void OpenFiles(const std::vector<std::string>& files) = 0;
    virtual bool RunEnvironmentStarting() = 0;  // TAntRunEnvList.IsIdle false
};

// The help system of the Java side (created in the main VM with the option
// HelpBase and the product key "tarnwick").
class IHelpSystem {
public:
    virtual ~IHelpSystem() = default;
    virtual void ShowPage(const std::string& relativePath) = 0;
};

// Everything the main window reaches through the seams.
struct ShellSeams {
    IVmHost* vmHost = nullptr;
    IEditorSubsystem* editor = nullptr;
    IBuildEnvironment* build = nullptr;
    IDirectoryManager* directories = nullptr;
    IAddins* addins = nullptr;
    IDebuggerFrontEnd* debugger = nullptr;  // may be absent
    IDesktop* desktop = nullptr;
    IHelpSystem* help = nullptr;  // none: help pages are not shown
    // Makes the make road's build service on the first make (empty: none).
    std::function<std::unique_ptr<IBuildService>(std::string& error)> makeBuildService;
};

// The program's maker of browser windows on a URL; while it is empty no
// browser opens.
std::function<std::unique_ptr<IBrowserWindow>(const std::string& url)>& BrowserFactoryHook();
// Shows the project properties of the browser's project on a page (-1: the
// page shown last); set by the browsers' program part (empty: none).
std::function<void(IBrowserWindow&, int page)>& ProjectPropertiesHook();
// Find in Source Path over the current browser (null: none yet); set by the
// browsers' program part (empty: none).
std::function<void(IBrowserWindow* current)>& FindInFilesHook();
// The library and JDK dialog (kind 0 JDKs, 1 libraries, 2 pick a library)
// starting at a name; true after OK, with the chosen name (empty: none).
std::function<bool(int kind, std::string& name)>& LibraryDialogHook();
// Run when the program becomes active again: the check for open files
// changed on disk (set by the browsers' program part; empty: none).
std::function<void()>& ExternalChangeCheckHook();
// The program became active (true) or inactive: add-in events 100 and 101
// (set by the add-in host; empty: none).
std::function<void(bool active)>& AddinActivationHook();

// The defaults: no VM hosting (its step fails with a clear error), an editor
// layer, build environment, directory manager, add-ins and desktop that do
// nothing, no debugger front end.
ShellSeams DefaultShellSeams();

}  // namespace ide::app
