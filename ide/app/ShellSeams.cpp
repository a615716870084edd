#include "ide/app/ShellSeams.h"

namespace ide::app {

namespace {

class NoVmHost : public IVmHost {
public:
    std::unique_ptr<IJavaVm> CreateMainVm(const std::string& library, const std::vector<std::string>&,
                                          std::string& error) override {
        // An empty library path is replaced by a placeholder, so the message still reads as a
        // sentence.
        error = "Cannot create the Java VM from " + (library.empty() ? std::string("(no VM library)") : library) +
                ": this program was built without the Java VM hosting";
        return nullptr;
    }
    std::unique_ptr<IJavaVm> CreateCompilerVm(const std::string&, std::string& error) override {
        error = "the compiler VM is not available";
        return nullptr;
    }
};

class NoEditor : public IEditorSubsystem {
public:
    bool EnumEditorFonts(std::string&) override { return true; }
    bool Start(std::string&) override { return true; }
    void LoadOptions(platform::IniFile&) override {}
    void SaveOptions(platform::IniFile&) override {}
    void Stop() override {}
};

class NoBuild : public IBuildEnvironment {
public:
    bool Start(IJavaVm&, IJavaVm*, std::string&) override { return true; }
    // Start succeeds although there is no build service, so callers have to ask here rather than
    // rely on that result.
    bool HasBuildService() const override { return false; }
    void ReleaseBuildServices() override {}
};

class NoDirectories : public IDirectoryManager {
public:
    bool Start(std::string&) override { return true; }
    void Free() override {}
};

class NoAddins : public IAddins {
public:
    void CreateManagers() override {}
    void CreateAndInit() override {}
    void Start() override {}
    bool CloseQuery() override { return true; }
    void Closing() override {}
    void Shutdown() override {}
    void Free() override {}
};

class NoDesktop : public IDesktop {
public:
    // False is the interface's answer for a missing desktop file.
    bool Restore(bool) override { return false; }
    void Save() override {}
    // No browser windows exist here, so closing them all succeeds and cannot hold up an exit.
    bool CloseAllBrowsers() override { return true; }
    void OpenFiles(const std::vector<std::string>&) override {}
    bool RunEnvironmentStarting() override { return false; }
};

}  // namespace

// The instances are static because ShellSeams carries raw pointers: they stay valid after the
// return, and repeated calls share them. Debugger and help are null and makeBuildService is empty,
// so users test those three first.
ShellSeams DefaultShellSeams() {
    static NoVmHost vm;
    static NoEditor editor;
    static NoBuild build;
    static NoDirectories directories;
    static NoAddins addins;
    static NoDesktop desktop;
    return ShellSeams{&vm, &editor, &build, &directories, &addins, nullptr, &desktop, nullptr, {}};
}

// A static inside the function is built on first use, so assigning the hook during another file's
// static initialisation is in order.
std::function<void(bool active)>& AddinActivationHook() {
    static std::function<void(bool)> hook;
    return hook;
}

std::function<void()>& ExternalChangeCheckHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<std::unique_ptr<IBrowserWindow>(const std::string& url)>& BrowserFactoryHook() {
    static std::function<std::unique_ptr<IBrowserWindow>(const std::string& url)> hook;
    return hook;
}

std::function<void(IBrowserWindow&, int page)>& ProjectPropertiesHook() {
    static std::function<void(IBrowserWindow&, int)> hook;
    return hook;
}

std::function<void(IBrowserWindow*)>& FindInFilesHook() {
    static std::function<void(IBrowserWindow*)> hook;
    return hook;
}

std::function<bool(int kind, std::string& name)>& LibraryDialogHook() {
    static std::function<bool(int, std::string&)> hook;
    return hook;
}

}  // namespace ide::app

