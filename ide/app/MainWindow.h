// The main window TTarnwick as far as start-up, the message channel and
// shutdown need it: its creation handler (the start-up sequence), the private
// messages WM_USER+0x100 to WM_USER+0x10A (Qt events with those numbers), the
// hand-over from a second instance, the close query and the destruction order.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ide/app/CommandLine.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/Desktop.h"
#include "ide/app/EnvironmentOptions.h"
#include "ide/app/MainFrame.h"
#include "ide/app/ShellCommands.h"
#include "ide/app/ShellSeams.h"
#include "ide/app/SingleInstance.h"
#include "ide/util/Event.h"
#include "platform/Dispatcher.h"
#include "ui/Form.h"
#include "ui/Message.h"

namespace ide::app {

constexpr unsigned WM_USER = 0x0400;
enum : unsigned {
    WM_SYNC = WM_USER + 0x100,
    WM_SHOW_AND_LOAD_ADDINS = WM_USER + 0x101,
    WM_RESTART_DEBUG = WM_USER + 0x102,
    WM_RESET_DEBUG = WM_USER + 0x103,
    WM_COMPILE_NODE = WM_USER + 0x104,
    WM_RESTORE_WINDOW = WM_USER + 0x105,
    WM_OPEN_DESKTOP = WM_USER + 0x106,
    WM_STARTUP_STEP = WM_USER + 0x107,
    WM_REALIGN = WM_USER + 0x108,
    WM_OPEN_QUEUED = WM_USER + 0x109,
    WM_GENERAL_EVENT = WM_USER + 0x10A,
};

// What the program hands to the main window.
struct TStartupContext {
    std::vector<std::string> args;     // the program path first
    TEnvOpts* options = nullptr;       // made at unit initialisation
    ShellSeams seams;
    TInstanceServer* instance = nullptr;  // the first instance's socket, when it has one
    std::vector<std::string>* trace = nullptr;  // each start-up and shutdown step, in order
};

class TTarnwick;

// The main window's dispatcher: posted and sent calls travel as WM_USER+0x100.
class TMainWindowDispatcher : public platform::Dispatcher {
public:
    explicit TMainWindowDispatcher(TTarnwick& window) : window_(window) {}
    ~TMainWindowDispatcher() override;
    void Post(std::function<void()> fn) override;
    // The handler of WM_USER+0x100: wParam 1 serves sent calls, 0 runs one posted call.
    void Handle(uintptr_t wParam);

protected:
    void WakeForSent() override;

private:
    TTarnwick& window_;
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
};

class TTarnwick : public ui::Form {
public:
    // Runs the constructor's steps and the creation handler. When start-up
    // fails, StartupFailed() answers true and the program ends.
    explicit TTarnwick(TStartupContext& context);
    // The destruction: close handler, saves, and the services freed in order.
    ~TTarnwick() override;

    bool StartupFailed() const { return startupFailed_; }
    bool StartingUp() const { return startingUp_; }
    bool DesktopOpened() const { return desktopOpened_; }
    // The close query: false when closing is refused.
    bool CloseQuery();
    // FileExit: closes when the close query allows; the event loop then ends.
    void Exit();
    bool Closing() const { return closing_; }

    // The compile state (the make driver sets it).
    bool IsCompiling() const { return compiling_ || (frame_ && frame_->IsCompiling()); }
    void SetCompiling(bool running) { compiling_ = running; }

    // WM_COPYDATA from a second instance: the NUL-separated names, opened at once.
    void CopyData(const std::string& data);
    // WM_DDE_EXECUTE of the topic "OpenFile".
    void DdeExecute(const std::string& command);

    // Fired by WM_USER+0x10A with the main window as sender.
    ide::Event GeneralEvent;
    ide::Event UpdateActionsEvent;

    TMainWindowDispatcher& Dispatcher() { return *dispatcher_; }
    int RealignCount() const { return realigns_; }
    const std::vector<std::string>& OpenQueue() const { return openQueue_; }
    // The application's help request with a help context; true when handled.
    bool HelpRequest(int context);
    // Shows a help text: "#<number>" is a help context, anything else a help page.
    void ShowHelp(const std::string& topic);

    // The caption the idle handler set last.
    std::string IdleCaption() const { return caption_; }
    void Idle();

    ui::Bitmap Grab() { return ui::Form::Grab(); }

    // The strip (menus, tool bar, status line, browser registry) once the
    // options are read; null before.
    TMainFrame* Frame() { return frame_.get(); }
    // File Open, Save All, make and Run; null before the frame.
    TShellCommands* Shell() { return shell_.get(); }
    TDesktopForm* Placement() { return placement_.get(); }
    TEnvOpts& Options() { return *ctx_.options; }

    // The options dialog of a menu command (caption and page mask).
    void ShowOptionsDialog(const std::string& title, int mask);

private:
    // The code-completion options of the options file, in force at once.
    void ApplyCompletionOptions();
    void Trace(const std::string& step);
    void CreationHandler();
    bool HandleMessage(ui::Message& m);
    void StartupStep();      // WM_USER+0x107
    void ShowAndLoadAddins();  // WM_USER+0x101
    void OpenDesktop();      // WM_USER+0x106
    void OpenQueuedRequests();
    void CloseHandler();
    void ShutdownVms();

    TStartupContext& ctx_;
    TCommandLine switches_;
    std::unique_ptr<TMainWindowDispatcher> dispatcher_;
    std::unique_ptr<ui::MessageReceiver> receiver_;
    std::unique_ptr<TEnvironmentOptions> environmentOptions_;
    std::map<uint16_t, uint8_t> rememberedPages_;
    std::unique_ptr<TMainFrame> frame_;
    std::unique_ptr<TDesktopForm> placement_;
    std::unique_ptr<TShellCommands> shell_;
    std::unique_ptr<IJavaVm> mainVm_, compilerVm_;
    std::vector<std::string> openQueue_;
    bool startingUp_ = false;
    bool startupFailed_ = false;
    bool addinEventsGate_ = false;
    std::atomic<bool> addinsLoading_{false};
    bool hasStandardOutput_ = false;
    bool openedStdout_ = false, openedStderr_ = false;
    bool editorStarted_ = false;
    bool desktopOpened_ = false;
    bool queuedOpenWaiting_ = false;
    bool closing_ = false;
    bool compiling_ = false;
    bool stackOverflow_ = false;
    int realigns_ = 0;
    int helpDepth_ = 0;
    std::string caption_;
    std::thread addinLoader_;
};

// The main window while it exists.
TTarnwick* MainWindow();

}  // namespace ide::app
