#include "ide/app/MainWindow.h"
#include "ide/editor/completion/engine/Kenwiseful.h"
#include "ide/editor/widgets/completion/CompletionCommands.h"

#include <cstdlib>
#include <stdexcept>

#include "ide/ants/AntHill.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/app/About.h"
#include "ide/app/EncodingList.h"
#include "ide/app/EnvDialog.h"
#include "ide/app/LibraryDlg.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/Highlighters.h"
#include "ide/app/HelpTopics.h"
#include "ide/app/Splash.h"
#include "ide/common/MainWindow.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/HostEnvironment.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/StdCtrls.h"

namespace ide::app {

namespace {
TTarnwick* g_mainWindow = nullptr;
// The message of a failing step; the caller shows it.
struct EStartupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

TTarnwick* MainWindow() { return g_mainWindow; }

// ---- the dispatcher over WM_USER+0x100 ---------------------------------------------------------

TMainWindowDispatcher::~TMainWindowDispatcher() = default;

void TMainWindowDispatcher::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    ui::PostMessage(window_, WM_SYNC, 0, 0);
}

void TMainWindowDispatcher::WakeForSent() { ui::PostMessage(window_, WM_SYNC, 1, 0); }

void TMainWindowDispatcher::Handle(uintptr_t wParam) {
    if (wParam == 1) {
        ServeSent();
        return;
    }
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (posted_.empty()) return;
        fn = std::move(posted_.front());
        posted_.pop_front();
    }
    fn();
}

// ---- construction and the creation handler -------------------------------------------------

TTarnwick::TTarnwick(TStartupContext& context) : ctx_(context) {
    g_mainWindow = this;
    dispatcher_ = std::make_unique<TMainWindowDispatcher>(*this);
    receiver_ = std::make_unique<ui::MessageReceiver>(*this, [this](ui::Message& m) { return HandleMessage(m); });
    ui::SetCloseQuery(*this, [this] {
        bool allowed = CloseQuery();
        if (allowed) ui::QuitApplication();
        return allowed;
    });
    try {
        CreationHandler();
    } catch (const std::exception& e) {
        // Any error of the creation handler: the splash goes, the message is
        // shown, and the program ends (nothing is saved: start-up is not over).
        StopSplash();
        ui::HandleException(e);
        startupFailed_ = true;
    }
    if (ctx_.instance && !startupFailed_) {
        ctx_.instance->SetTargets(InstanceTargets{[this](const std::string& d) { CopyData(d); },
                                                  [this] { ui::SendMessage(*this, WM_RESTORE_WINDOW); },
                                                  [this](const std::string& c) { DdeExecute(c); }});
    }
}

void TTarnwick::Trace(const std::string& step) {
    if (ctx_.trace) ctx_.trace->push_back(step);
}

void TTarnwick::CreationHandler() {
    TEnvOpts& options = *ctx_.options;
    const ShellSeams& s = ctx_.seams;
    SetCaption("Tarnwick");
    // 2. The application's handlers.
    ui::SetIdleHandler([this] { Idle(); });
    ui::SetExceptionHandler([this](const std::exception& e) {
        std::string text = e.what();
        if (!text.empty() && text.back() != '.') text += ".";
        ui::ShowErrorMessage(text);
    });
    // Activation: the add-ins' IDE events and the check for files changed on
    // disk join here; quiet while starting up and while closing.
    ui::SetActivationHandlers(
        [this] {
            if (startingUp_ || closing_) return;
            if (auto& addins = AddinActivationHook()) addins(true);
            if (auto& check = ExternalChangeCheckHook()) check();
        },
        [this] {
            if (startingUp_ || closing_) return;
            if (auto& addins = AddinActivationHook()) addins(false);
        });
    // 3. The display.
    if (ui::ScreenColorDepth() <= 4) throw EStartupError("Tarnwick requires at least 256 colors.");
    // 5., 6. Starting up; the switches.
    startingUp_ = true;
    switches_ = ParseSwitches(ctx_.args);
    // 7. The add-ins' managers.
    addinEventsGate_ = true;
    if (!switches_.noAddins) {
        s.addins->CreateManagers();
        Trace("addin managers");
    }
    // 8. The editor's fonts.
    std::string error;
    if (!s.editor->EnumEditorFonts(error)) throw EStartupError(error);
    // 9. The Java home of the caller does not reach the IDE's children.
    options.ChildEnvironment.Unset("JAVA_HOME");
    // 11. The environment options; without them the IDE does not start.
    options.ToolBarWidthInButtons = 7;
    Trace("options");
    if (!options.Load()) {
        startupFailed_ = true;
        StopSplash();
        return;
    }
    // 13. Standard output and error: a missing one goes to the log file.
    hasStandardOutput_ = false;
    if (!options.LogConsole) {
        bool out = platform::StandardStreamOpen(1), err = platform::StandardStreamOpen(2);
        hasStandardOutput_ = out || err;
        std::string log = options.TraceLogPath();
        if (!out) openedStdout_ = platform::RedirectStandardStream(1, log, error);
        if (!err) openedStderr_ = platform::RedirectStandardStream(2, log, error);
    }
    Trace("log");
    // The strip: menus, tool bar and status line over the actions.
    TFrameHooks hooks;
    hooks.exit = [this] { Exit(); };
    hooks.postReset = [this] { ui::PostMessage(*this, WM_RESET_DEBUG); };
    hooks.help = [this](int context) { HelpRequest(context); };
    hooks.about = [this] {
        TAboutTarnwick about(ToNativePath(ctx_.options->ProgramDirectory));
        ui::ShowModal(about);
    };
    hooks.options = [this](const std::string& title, int mask) { ShowOptionsDialog(title, mask); };
    hooks.findInFiles = [this] {
        if (auto& find = FindInFilesHook()) find(frame_ ? frame_->CurrentBrowser() : nullptr);
    };
    // The library and JDK dialog: "Library.INI" in the program directory.
    LibraryDialogHook() = [this](int kind, std::string& name) {
        return ExecuteLibraryDialog(RemoveTrailingBackslash(ctx_.options->ProgramDirectory), kind, name);
    };
    if (ProjectPropertiesHook()) hooks.projectProperties = [this](int page) {
        if (auto& show = ProjectPropertiesHook(); show && frame_ && frame_->CurrentBrowser())
            show(*frame_->CurrentBrowser(), page);
    };
    hooks.createBrowser = BrowserFactoryHook();
    hooks.reopen = [this](const TReOpenBase& item) {
        if (item.group <= 1 && ctx_.seams.desktop) ctx_.seams.desktop->OpenFiles({item.entry});
    };
    TShellCommands::BindHooks(hooks, [this] { return shell_.get(); });
    frame_ = std::make_unique<TMainFrame>(*this, options, !switches_.noAddins, std::move(hooks));
    if (s.debugger) frame_->SetDebugger(s.debugger->Control());
    TShellCommandSeams shellSeams;
    shellSeams.openProjects = [this](const std::vector<std::string>& files) { ctx_.seams.desktop->OpenFiles(files); };
    shellSeams.makeBuildService = ctx_.seams.makeBuildService;
    shellSeams.mainVm = [this] { return mainVm_.get(); };
    shellSeams.stubArchive = ants::JdkStubArchive().empty()
                                 ? ToNativePath(options.ProgramDirectory + "..\\lib\\jdkstubs.jar")
                                 : ToNativePath(ants::JdkStubArchive());
    // Code completion finds library classes in the same archive when the project's paths do not.
    editor::completion::GetKenwiseful().FallbackArchive = ToInternalPath(shellSeams.stubArchive);
    // The code-completion options as the options file gives them.
    editor::completion::GetKenwiseful().PreResearch = options.PreResearch;
    ApplyCompletionOptions();
    shell_ = std::make_unique<TShellCommands>(*frame_, *dispatcher_, std::move(shellSeams));
    placement_ = std::make_unique<TDesktopForm>(*this, "MainWindow");
    frame_->OnPlacementChanged = [this] { placement_->PlacementChanged(); };
    SetImmediateDesktop(switches_.showAtOnce);
    OnDeactivate = [this](ui::Form&) {
        if (frame_) frame_->Deactivated();
    };
    // 14.
    if (switches_.optit) {
        options.ChildEnvironment.Set("DISABLE_CLASS_GC", "1");
        options.ChildEnvironment.Unset("JAVA_COMPILER");
    }
    // 15. The main VM.
    std::string vmLibrary = options.JavaVM.empty() ? std::string()
                                                   : ToNativePath(ExpandFileName(options.JavaVM, options.RootDirectory));
    mainVm_ = s.vmHost->CreateMainVm(vmLibrary, options.VMOptions(), error);
    if (!mainVm_) throw EStartupError(error);
    Trace("vm");
    if (switches_.optit) mainVm_->CreateObject("enable.optimizeit", error);
    // 16. The editor layer; the main window holds its reference until it goes.
    if (!s.editor->Start(error)) throw EStartupError(error);
    editorStarted_ = true;
    Trace("editor");
    // The JDK and library definitions the projects name ("Library.INI"; none when missing).
    if (ants::Jdks().empty() && ants::JavaLibraries().empty()) {
        std::string libraryError;
        ants::LoadLibraryDefinitions(RemoveTrailingBackslash(options.ProgramDirectory), libraryError);
    }
    // 17. History lists and the option groups.
    ClearHistoryTable();
    LoadHistoryLists(options.OptionsFile().Ini());
    environmentOptions_ = std::make_unique<TEnvironmentOptions>(s.editor, s.debugger);
    environmentOptions_->LoadFromIni(&options.OptionsFile().Ini());
    Trace("history and option groups");
    // 18.-20. The build environment, in the main VM or the compiler's own.
    if (options.FastCompiler) compilerVm_ = s.vmHost->CreateCompilerVm(options.ClassPath, error);
    if (!options.FastCompiler || compilerVm_) {
        if (!s.build->Start(*mainVm_, compilerVm_.get(), error)) throw EStartupError(error);
    }
    Trace("build environment");
    // 21. The directory manager.
    if (!s.directories->Start(error)) throw EStartupError(error);
    Trace("directory manager");
    // 22. The add-in manager.
    s.addins->CreateAndInit();
    Trace("addin manager");
    // 25. Start-up is over; the rest runs from the message queue.
    startingUp_ = false;
    ide::SetMainWindowDispatcher(dispatcher_.get());
    Trace("post WM_USER+0x107");
    ui::PostMessage(*this, WM_STARTUP_STEP);
}

void TTarnwick::ShowOptionsDialog(const std::string& title, int mask) {
    TEnvDialogContext c;
    c.options = ctx_.options;
    c.groups = environmentOptions_.get();
    c.editor = editor::Binding().editorOptions;
    FillEncodingNames(c.encodings, mainVm_.get());
    c.libraryDialog = LibraryDialogHook();
    // Each caller remembers the page it was left on.
    uint8_t& page = rememberedPages_[static_cast<uint16_t>(mask)];
    if (!ExecuteOnPage(std::move(c), title, static_cast<uint16_t>(mask), page)) return;
    ApplyCompletionOptions();
    // The default paths are the model's Java settings without a project;
    // without an active project they are the ones code completion searches,
    // and it starts again on them.
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (hill && ctx_.options->DefaultPaths) {
        hill->DefaultPaths() = *ctx_.options->DefaultPaths;
        hill->DefaultPaths().Owner = nullptr;
    }
    if (!hill || !hill->ProjectList().ActiveProject()) editor::completion::GetKenwiseful().RefreshEngine();
}

void TTarnwick::ApplyCompletionOptions() {
    const TEnvOpts& o = *ctx_.options;
    editor::SetHighlightErrors(o.HighlightErrors);
    ants::TAnt_TextFile::SetParseDelay(o.ParseDelay);
    editor::TCompletionCommands::Instance().ApplyOptions({o.DropDownEnabled, o.ParamListEnabled, o.KenwiseList},
                                                         o.PreResearch);
}

// ---- the message channel -------------------------------------------------------------------

bool TTarnwick::HandleMessage(ui::Message& m) {
    switch (m.id) {
        case WM_SYNC:
            dispatcher_->Handle(m.wParam);
            return true;
        case WM_SHOW_AND_LOAD_ADDINS:
            Trace("WM_USER+0x101");
            ShowAndLoadAddins();
            return true;
        case WM_RESTART_DEBUG: {
            std::string file = m.lParam ? reinterpret_cast<const char*>(m.lParam) : "";
            Trace("WM_USER+0x102 " + file);
            if (ctx_.seams.debugger) ctx_.seams.debugger->Reset();
            return true;
        }
        case WM_RESET_DEBUG:
            if (ctx_.seams.debugger) ctx_.seams.debugger->Reset();
            return true;
        case WM_COMPILE_NODE:
            m.result = shell_ && shell_->CompileRequest(m.wParam, m.lParam) ? 1 : 0;
            return true;
        case WM_RESTORE_WINDOW:
            if (ui::IsMinimized(*this))
                ui::ShowNormal(*this);
            else
                Activate();
            Trace("WM_USER+0x105");
            return true;
        case WM_OPEN_DESKTOP:
            Trace("WM_USER+0x106");
            OpenDesktop();
            return true;
        case WM_STARTUP_STEP:
            Trace("WM_USER+0x107");
            StartupStep();
            return true;
        case WM_REALIGN:
            ui::RemovePostedMessages(*this, WM_REALIGN);
            ++realigns_;
            if (frame_) frame_->Realign();
            return true;
        case WM_OPEN_QUEUED:
            OpenQueuedRequests();
            return true;
        case WM_GENERAL_EVENT:
            GeneralEvent.Fire(this);
            return true;
        default:
            return false;
    }
}

void TTarnwick::StartupStep() {
    if (startingUp_) {
        Close();
        return;
    }
    ui::PostMessage(*this, WM_SHOW_AND_LOAD_ADDINS);
}

void TTarnwick::ShowAndLoadAddins() {
    // The code-completion list form: 200 pixels wide at the screen's right
    // edge, its top at the main window's bottom.
    if (ctx_.options->KenwiseList) {
        ui::Rect work = ui::ScreenWorkArea();
        int top = std::min(BoundsRect().bottom, work.bottom - 200);
        editor::TCompletionCommands::Instance().ShowListForm({work.right - 200, top, work.right, work.bottom});
    }
    Show();
    if (switches_.noAddins) {
        OpenDesktop();
        return;
    }
    ShowSplashStatus("Loading addins...");
    addinsLoading_ = true;
    IAddins* addins = ctx_.seams.addins;
    addinLoader_ = std::thread([this, addins] {
        try {
            addins->Start();
        } catch (const std::exception&) {
            // The desktop opens all the same.
        }
        addinsLoading_ = false;
        ui::PostMessage(*this, WM_OPEN_DESKTOP);
    });
}

void TTarnwick::OpenDesktop() {
    if (desktopOpened_) return;
    if (addinLoader_.joinable()) addinLoader_.join();
    IDesktop* desktop = ctx_.seams.desktop;
    try {
        addinEventsGate_ = false;
        std::vector<std::string> files = CollectFileArguments(ctx_.args);
        if (frame_) frame_->LayoutBars();
        if (!desktop->Restore(files.empty())) {
            ui::Rect work = ui::ScreenWorkArea();
            if (frame_) {
                // Maximised, the main window is a strip across the top of the work area.
                SetBounds(work.left, work.top, work.Width(), frame_->HeightNeeded());
                Show();
            } else {
                SetBounds(work.left, work.top, work.Width(), work.Height());
                ui::ShowMaximized(*this);
            }
        }
        Trace("desktop restored");
        if (!files.empty()) {
            Show();
            desktop->OpenFiles(files);
            Trace("files opened");
        }
        // The open-event: queued opens wait for this moment, and all of them go now.
        desktopOpened_ = true;
        if (queuedOpenWaiting_) {
            queuedOpenWaiting_ = false;
            OpenQueuedRequests();
        }
        if (ctx_.seams.debugger) ctx_.seams.debugger->RestoreWindows();
    } catch (...) {
        StopSplash();
        desktopOpened_ = true;
        throw;
    }
    StopSplash();
    Trace("splash stopped");
}

void TTarnwick::CopyData(const std::string& data) {
    std::vector<std::string> names = SplitHandOverText(data);
    Trace("WM_COPYDATA " + std::to_string(names.size()));
    if (!names.empty()) ctx_.seams.desktop->OpenFiles(names);
}

void TTarnwick::DdeExecute(const std::string& command) {
    if (!ui::IsWindowEnabled(*this)) return;  // a modal dialog is up: acknowledged and dropped
    openQueue_.clear();
    openQueue_.push_back(command);
    ui::PostMessage(*this, WM_OPEN_QUEUED);
    Activate();
}

void TTarnwick::OpenQueuedRequests() {
    if (openQueue_.empty()) return;
    if (!desktopOpened_) {
        queuedOpenWaiting_ = true;  // opened when the desktop has been restored
        return;
    }
    std::vector<std::string> names;
    names.swap(openQueue_);  // emptied also when opening raises
    Trace("open queued " + std::to_string(names.size()));
    ctx_.seams.desktop->OpenFiles(names);
}

bool TTarnwick::HelpRequest(int context) {
    if (context == 0) return true;
    ShowHelp(HelpTopicText(context));
    return true;
}

void TTarnwick::ShowHelp(const std::string& topic) {
    if (topic.empty()) return;
    if (topic[0] == '#') {
        char* end = nullptr;
        long n = std::strtol(topic.c_str() + 1, &end, 10);
        if (end == topic.c_str() + 1 || *end != '\0' || n == -1) return;
        // A context whose text is again a context would recurse without end.
        if (helpDepth_ > 0) return;
        ++helpDepth_;
        HelpRequest(static_cast<int>(n));
        --helpDepth_;
        return;
    }
    if (ctx_.seams.help) ctx_.seams.help->ShowPage(topic);
}

void TTarnwick::Idle() {
    if (stackOverflow_) {
        stackOverflow_ = false;
        ui::ShowErrorMessage("Stack overflow - save your work and restart Tarnwick");
    }
    std::string caption = ui::ApplicationTitle();
    if (caption != caption_) SetCaption(caption);  // a new title wakes the loop: only on a change
    caption_ = caption;
    if (frame_) frame_->Commands().UpdateAll();
}

// ---- shutdown ------------------------------------------------------------------------------

bool TTarnwick::CloseQuery() {
    if (startingUp_ || startupFailed_) return true;
    if (IsCompiling() || ctx_.seams.desktop->RunEnvironmentStarting()) {
        Trace("close refused");
        return false;
    }
    if (!switches_.noAddins && !ctx_.seams.addins->CloseQuery()) {
        Trace("close refused by add-ins");
        return false;
    }
    ctx_.seams.desktop->Save();
    Trace("desktop saved");
    if (!ctx_.seams.desktop->CloseAllBrowsers()) {
        Trace("close refused by a browser");
        return false;
    }
    return true;
}

void TTarnwick::Exit() { Close(); }

void TTarnwick::CloseHandler() {
    closing_ = true;
    const ShellSeams& s = ctx_.seams;
    bool started = !startingUp_ && !startupFailed_;
    if (started) s.addins->Closing();
    if (s.build) s.build->ReleaseBuildServices();
    if (started) s.addins->Shutdown();
    s.addins->Free();
    Trace("close handler");
}

TTarnwick::~TTarnwick() {
    LibraryDialogHook() = nullptr;
    if (addinLoader_.joinable()) addinLoader_.join();
    ide::SetMainWindowDispatcher(nullptr);
    bool started = !startingUp_ && !startupFailed_;
    TEnvOpts& options = *ctx_.options;
    // 1. The close handler.
    CloseHandler();
    // 3. Another IDE may start as a first instance from now on.
    if (ctx_.instance) {
        ctx_.instance->SetTargets({});
        ctx_.instance->Stop();
    }
    Trace("instance released");
    // 4.-6. History lists, environment options, option groups.
    if (started) {
        bool ok = true;
        try {
            SaveHistoryLists(options.OptionsFile().Ini());
            options.OptionsFile().Flush();
            Trace("history saved");
        } catch (const std::exception& e) {
            ok = false;
            Trace(std::string("history not saved: ") + e.what());
        }
        if (ok) {
            try {
                options.SaveIfModified();
                Trace("options saved");
            } catch (const std::exception& e) {
                ok = false;
                Trace(std::string("options not saved: ") + e.what());
            }
        }
        if (ok && environmentOptions_) {
            try {
                environmentOptions_->SaveToIni(&options.OptionsFile().Ini(), true);
                options.OptionsFile().Flush();
                Trace("option groups saved");
            } catch (const std::exception&) {
            }
        }
    }
    // The compile thread ends and the editor windows close before the
    // services they use go.
    shell_.reset();
    // 7. The debugger front end.
    if (ctx_.seams.debugger) ctx_.seams.debugger->Free();
    // 10. The directory manager.
    ctx_.seams.directories->Free();
    Trace("directory manager freed");
    // 11. The standard streams opened on the log file.
    if (openedStdout_) platform::CloseStandardStream(1);
    if (openedStderr_) platform::CloseStandardStream(2);
    // 13. The editor layer and the history lists.
    if (started) {
        if (editorStarted_) {
            ctx_.seams.editor->Stop();
            Trace("editor released");
        }
        FreeHistoryLists();
    }
    // The exit procedure: the VMs, the compiler's first.
    ShutdownVms();
    placement_.reset();
    frame_.reset();
    receiver_.reset();
    if (g_mainWindow == this) g_mainWindow = nullptr;
    ui::SetIdleHandler({});
    ui::SetActivationHandlers({}, {});
    ui::SetExceptionHandler({});
}

void TTarnwick::ShutdownVms() {
    if (compilerVm_) {
        compilerVm_->ShutdownPortal();
        compilerVm_.reset();
        Trace("compiler vm shut down");
    }
    if (mainVm_) {
        mainVm_->ShutdownPortal();
        mainVm_.reset();
        Trace("vm shut down");
    }
}

}  // namespace ide::app
