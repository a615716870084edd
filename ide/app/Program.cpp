#include "ide/app/Program.h"

#include <memory>

#include "ide/app/CommandLine.h"
#include "ide/app/ConsoleWindow.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/LogWindow.h"
#include "ide/app/MainWindow.h"
#include "ide/app/SingleInstance.h"
#include "ide/app/Splash.h"
#include "ide/controls/GuiTestHook.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/Dispatcher.h"
#include "platform/HostEnvironment.h"
#include "platform/HostProcess.h"
#include "platform/TerminationSignals.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"
#include "ui/Dialog.h"

namespace ide::app {

namespace {
std::string ProgramDirectoryOf(const std::string& programPath) {
    size_t slash = programPath.rfind('/');
    return slash == std::string::npos ? std::string("/") : programPath.substr(0, slash + 1);
}

// Relative file names are made absolute here: the first instance has another working directory.
std::vector<std::string> AbsoluteFiles(const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (const std::string& f : files) out.push_back(ToNativePath(ExpandFileName(ToInternalPath(f))));
    return out;
}
}  // namespace

int RunTarnwick(ProgramOptions po) {
    std::vector<std::string>& args = po.args;
    // The single-instance check comes before any window: a second instance
    // only hands its files over.
    TCommandLine switches = ParseSwitches(args);
    std::unique_ptr<TInstanceServer> instance;
    std::string socketPath, error;
    if (InstanceSocketPath(socketPath, error)) {
        instance = std::make_unique<TInstanceServer>();
        bool another = false;
        if (!instance->Start(socketPath, another, error)) {
            instance.reset();
            if (another && !switches.multi) {
                // A second instance hands its files over and ends, whether or not it got through.
                HandOverToFirstInstance(socketPath, AbsoluteFiles(CollectFileArguments(args)), error);
                return 0;
            }
        }
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ui::InitApplication(static_cast<int>(argv.size()), argv.data());
    ui::QtDispatcher dispatcher;
    platform::SetMainDispatcher(&dispatcher);
    struct ClearDispatcher {
        ~ClearDispatcher() { platform::SetMainDispatcher(nullptr); }
    } clearDispatcher;
    ui::SetApplicationTitle("Tarnwick");
    StartSplash(args);
    // The environment options object and its file.
    std::string programPath = platform::HostProgramPath();
    if (programPath.empty() && !args.empty()) programPath = args[0];
    std::string configDir;
    if (!platform::UserConfigDirectory(configDir, error)) {
        StopSplash();
        ui::ShowErrorMessage(error);
        return 1;
    }
    TEnvOpts::ShowMessage = [](const std::string& caption, const std::string& text) { ui::ShowErrorBox(caption, text); };
    TEnvOpts options({AddTrailingBackslash(ToInternalPath(ProgramDirectoryOf(programPath))),
                      AddTrailingBackslash(ToInternalPath(configDir))});
    SetEnvOpts(&options);

    // Outside test tools reach the controls only when asked for: the socket
    // is the user's own, in the private runtime directory, and the request
    // file lives beside the options file (the program's own directory may be
    // shared and read-only).
    ide::GuiTestHook guiTest;
    if (switches.guiTest) {
        ide::GuiTestHookOptions hook;
        hook.dataDirectory = configDir;
        if (!guiTest.Start(hook, error)) {
            StopSplash();
            ui::ShowErrorMessage(error);
            return 1;
        }
    }

    TStartupContext context;
    context.args = args;
    context.options = &options;
    context.seams = po.seams;
    context.instance = instance.get();
    context.trace = po.trace;
    int code = 0;
    // Programs run without the execution log get console windows of the IDE;
    // with it, their lines go to the log window (the IDE's own while no
    // debugger front end gives one).
    InstallConsoleWindows();
    InstallExecutionLog();
    {
        auto window = std::make_unique<TTarnwick>(context);
        if (window->StartupFailed()) {
            code = 1;
        } else {
            // A termination signal closes the main window as File Exit does,
            // on the main thread; its handlers come after the Java VM's, which
            // would otherwise end the process from one of its own threads.
            auto alive = std::make_shared<bool>(true);
            TTarnwick* w = window.get();
            std::string signalError;
            auto signals = platform::TerminationSignals::Install(
                [alive, w](int) {
                    if (*alive) w->Exit();
                },
                signalError);
            ui::RunApplication();
            *alive = false;
        }
    }
    CloseConsoleWindows();
    RemoveExecutionLog();
    StopSplash();
    SetEnvOpts(nullptr);
    return code;
}

}  // namespace ide::app
