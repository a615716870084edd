/*
 * Connects the debugger's controller to the running IDE. The controller reaches the browser
 * window, logs, dialogs and environment through a host object that looks up the current window on
 * each call. In the other direction, the main window drives it through a control seam, the editor
 * gutter through hooks, and runner threads through the services object. JoinDebuggerToProgram must
 * run first: it builds the one front end and installs the hooks. Asking the front end for its
 * control joins the services and the log window, and freeing it detaches both seams before the
 * controller is destroyed. After that, lookups of the controller give null, which the callbacks
 * here check.
 */
#include "ide/debugger/program/DebuggerProgram.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/app/BrowserSeam.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/LogWindow.h"
#include "ide/app/MainWindow.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/BrowserTab.h"
#include "ide/common/DebuggerServices.h"
#include "ide/debugger/WorkingDirectory.h"
#include "ide/debugger/windows/DebugViewLayout.h"
#include "ide/debugger/windows/LogProperties.h"
#include "ide/debugger/windows/ValueDialogs.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/util/PathForm.h"
#include "ide/debugger/windows/program/DebugWindowsProgram.h"
#include "ide/debugger/windows/program/DebugViewTabs.h"
#ifdef TW_HAS_EVALUATOR
#include "ide/debugger/eval/ExprEvaluator.h"
#endif
#include "ide/views/StockEditor.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

namespace {

// The editor hooks come through here with a native path. No hill, an empty name and an exception
// from the lookup all give null, so a hook has one case to test and nothing is thrown into the
// editor.
ants::TAnt* NodeOfNativeFile(const std::string& file) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill || file.empty()) return nullptr;
    try {
        return hill->Factory().FindFileAnt(ToInternalPath(file));
    } catch (...) {
        return nullptr;
    }
}

// The program's current browser window, whichever it is at the time of a call.
class TCurrentBrowser : public IDebugBrowser {
public:
    // Asked afresh on each call and not kept, since the user may switch or close windows between
    // two calls. The callers below must take null for "no window".
    browser::TBrowseForm* Form() {
        auto& h = browser::BrowserHost();
        return h.currentBrowser ? h.currentBrowser() : nullptr;
    }
    ants::TAnt_Project* Project() override {
        browser::TBrowseForm* f = Form();
        return f ? f->GetProject() : nullptr;
    }
    ants::TAnt* CurrentNode() override {
        browser::TBrowseForm* f = Form();
        return f ? f->Intf().GetContextCurrent() : nullptr;
    }
    bool DebugOrWatchTabActive() override {
        browser::TBrowseForm* f = Form();
        return f && f->IsDebugTabActive();
    }
    bool Closing() override {
        browser::TBrowseForm* f = Form();
        return f && f->IsClosing();
    }
    // Brings the file to the front in the current window and puts the caret on the line. Null
    // means there was no window, no hill or no node for the name. A node comes back even when its
    // tab has no editor, so the result does not prove that the caret moved.
    ants::TAnt* ShowSourceLine(const std::string& fileName, int line) override {
        browser::TBrowseForm* b = Form();
        ants::TAntHill* hill = ants::TAntHill::Instance();
        if (!b || !hill) return nullptr;
        ants::TAnt* node = hill->Factory().GetFileAnt(fileName);
        if (!node) return nullptr;
        // Held while tabs are switched, so that closing or replacing a tab cannot drop the node's
        // last use halfway. It is paired with the DecUsage below, with no return in between.
        node->IncUsage();
        browser::TBrowseFormIntf& w = b->Intf();
        std::string url = node->URL();
        if (w.GetContextCurrent() != node) {
            // Three tries, each made only if the one before failed: select with a search of the
            // trees, then a tab already open, then a plain root mode selection. A node that is
            // already current skips them all.
            if (!w.SelectUrl(url, browser::kSelSearchTrees | browser::kSelRootMode, true) && !w.OpenInOpened(url, 0))
                w.SelectUrl(url, browser::kSelRootMode, true);
        }
        // Fetched after the selection, which may have changed the current tab. A line of 0 or less
        // shows the file and leaves the caret where it was.
        browser::TBrowserTab* tab = w.GetCurrentTab();
        if (views::TStockEditor* e = tab ? tab->Editor() : nullptr; e && e->Editor() && line > 0) {
            e->Editor()->GotoPos(line, 1, 128 | 64);
            e->Editor()->UpdateScreen(false);
        }
        node->DecUsage();
        return node;
    }
    // The arguments are written before the line is checked, so a false answer may still have
    // changed them; use them only on true.
    bool CursorLocation(std::string& fileName, int& line) override {
        browser::TBrowseForm* b = Form();
        browser::TBrowserTab* tab = b ? b->Intf().GetCurrentTab() : nullptr;
        views::TStockEditor* e = tab ? tab->Editor() : nullptr;
        if (!e || !e->Buffer() || !e->Editor() || !e->Editor()->KernelView()) return false;
        fileName = ToInternalPath(e->Buffer()->FileName());
        line = e->Editor()->KernelView()->cursorLine;
        return line > 0;
    }
    // The word at the caret of the current tab's editor (the debugger tabs' source pane too).
    std::string CursorWord() override {
        browser::TBrowseForm* b = Form();
        browser::TBrowserTab* tab = b ? b->Intf().GetCurrentTab() : nullptr;
        views::TStockEditor* e = tab ? tab->Editor() : nullptr;
        const int line = e ? e->GetCaretLine() : 0;
        return line > 0 ? WordAt(e->GetLineText(line), e->GetCaretColumn()) : std::string();
    }
    TDebugProcess* Process() override { return process_; }
    void SelectProcess(TDebugProcess* p) override { process_ = p; }
    void ShowStatus(const std::string& text) override {
        if (browser::TBrowseForm* f = Form()) f->SetStatusText(2, text);
    }

private:
    // Not owned. There is one adapter for the whole program, so the selected process is shared by
    // all browser windows and does not change with the current one.
    TDebugProcess* process_ = nullptr;
};

class TProgramHost : public IDebugHost {
public:
    ants::TAntHill* Hill() override { return ants::TAntHill::Instance(); }
    // The same object is handed out whichever window is current; only the null answer depends on a
    // window being there.
    IDebugBrowser* ActiveBrowser() override { return browser_.Form() ? &browser_ : nullptr; }
    // A new browser window on the URL, shown and made current (the new view goes there).
    IDebugBrowser* OpenBrowser(const std::string& url) override {
        // The answer is the shared adapter, not a handle to the new window. It reaches that window
        // only while it is the current one, so Show must come before the return.
        app::TTarnwick* w = app::MainWindow();
        app::IBrowserWindow* b = w && w->Frame() ? w->Frame()->OpenBrowser(url, false) : nullptr;
        if (!b) return nullptr;
        b->Window().Show();
        return &browser_;
    }
    bool IsCompiling() override { return app::MainWindow() && app::MainWindow()->IsCompiling(); }
    void WriteLog(const std::string& program, const std::string& line) override {
        if (app::TFormLog* log = app::ExecutionLogWindow()) log->AppendLine(program, line);
    }
    void ShowError(const std::string& text) override { ui::ShowErrorBox("Error", text); }
    bool AskYesNo(const std::string& text) override { return ui::AskYesNo("Confirm", text); }
    // The debuggee is reset and the program debugged again (compiled first,
    // as Debug does), once the call that asked has returned.
    void PostRecompile(const std::string&) override {
        if (platform::Dispatcher* d = platform::MainDispatcher()) d->Post([this] { Restart(); });
    }
    void ShowStatus(const std::string& label, const std::string& text) override {
        if (ants::TAntHill* h = Hill()) h->ShowStatus(label, text);
    }
    void ProcessMessages() override { ui::ProcessEvents(); }
    // Without a main window there are no options to read, and the debuggee gets the IDE's own
    // environment.
    platform::Environment ChildEnvironment() override {
        if (app::MainWindow()) return app::MainWindow()->Options().ChildEnvironment;
        return platform::Environment::Current();
    }
    std::string ResolveClassName(const std::string& name) override {
        ants::TAntHill* h = Hill();
        if (h && h->Hooks().ResolveClassName) return h->Hooks().ResolveClassName(name);
        // The editor's resolver, along the active project's paths.
        return editor::completion::ResolveClassName(name, {}, {}, nullptr);
    }
    std::string WorkingDirectory() override { return DebugWorkingDirectory(*this); }

private:
    // Reset only asks the debuggee to end, so a timer polls for the end instead of blocking the
    // main thread, which may be needed to finish it.
    void Restart() {
        if (TDebugGlobal* g = ProgramDebugger()) g->Reset();
        // The run ends in its own time: Debug once the debuggee is gone.
        restartTries_ = 0;
        // Made on first use and kept to the end (never freed after the event loop).
        if (!restart_) restart_ = new ui::Timer;
        restart_->SetInterval(100);
        restart_->OnTimer = [this] {
            TDebugGlobal* g = ProgramDebugger();
            // Counts only ticks on which a process is still active. Ticks 1 to 99 return and wait;
            // on the 100th, about ten seconds at 100 ms each, the command is issued even if the
            // old process is still there.
            if (g && g->GetActiveProcess() && ++restartTries_ < 100) return;
            // Stopped before the command runs, because the timer repeats and a tick handled during
            // Execute would start the program a second time.
            restart_->SetEnabled(false);
            app::TTarnwick* w = app::MainWindow();
            if (ui::Action* debug = w && w->Frame() ? w->Frame()->Commands().Find("RunDebug") : nullptr)
                debug->Execute();
        };
        restart_->SetEnabled(true);
    }
    TCurrentBrowser browser_;
    ui::Timer* restart_ = nullptr;
    int restartTries_ = 0;
};

// The foundation's runners' view of the front end: log lines go on to the
// execution log registered before it; the working directory of a program is
// the debugger's, worked out on the main thread (runners ask from their own).
class TFrontEndServices : public IDebuggerServices {
public:
    explicit TFrontEndServices(IDebugHost& host) : host_(host) {}
    // The guard matters: a second pass would store this object as its own log_, and PostToLog
    // would then call itself without end.
    void Join() {
        if (joined_) return;
        joined_ = true;
        log_ = DebuggerServices();
        SetDebuggerServices(this);
    }
    // Puts the earlier services back only if this object is still the registered one, so a later
    // registration is not overwritten. Harmless when not joined.
    void Leave() {
        if (!joined_) return;
        joined_ = false;
        if (DebuggerServices() == this) SetDebuggerServices(log_);
        log_ = nullptr;
    }
    // The caller gives up its references to both strings. They go on to the earlier log with the
    // call, or are dropped here, where a true Release marks the last reference and the string is
    // deleted. Returning without either would leak them.
    void PostToLog(IndexedString* tag, IndexedString* line) override {
        if (log_) {
            log_->PostToLog(tag, line);
            return;
        }
        for (IndexedString* s : {tag, line})
            if (s && s->Release()) delete s;
    }
    std::string DebugWorkingDirectory() override {
        platform::Dispatcher* d = platform::MainDispatcher();
        // The main thread must compute directly: posting to itself and then waiting would block
        // the very thread that has to run the post.
        if (!d || d->IsMainThread()) return Compute();
        // A runner's thread: the main thread works it out. Should it not come
        // round soon (it may be waiting for this very runner), the last answer
        // it gave stands.
        struct Answer {
            std::mutex mutex;
            std::condition_variable done;
            bool ready = false;
            std::string directory;
        };
        // Shared with the posted call, which may run after the waiter has timed out and returned.
        // On the waiter's stack, the mutex and condition would be gone by then.
        auto answer = std::make_shared<Answer>();
        d->Post([this, answer] {
            // Worked out before the lock is taken. A waiter whose time is up must get the mutex
            // back before it can return, so computing under the lock would stretch the two
            // seconds.
            std::string directory = Compute();
            std::lock_guard<std::mutex> g(answer->mutex);
            answer->directory = std::move(directory);
            answer->ready = true;
            answer->done.notify_all();
        });
        std::unique_lock<std::mutex> g(answer->mutex);
        // The predicate covers an answer that was ready before the wait began as well as spurious
        // wakeups. On a timeout the result is the last directory computed, or an empty string if
        // there has been none.
        if (answer->done.wait_for(g, std::chrono::seconds(2), [&] { return answer->ready; })) return answer->directory;
        std::lock_guard<std::mutex> l(lastMutex_);
        return last_;
    }

private:
    // Main thread only.
    std::string Compute() {
        std::string directory = debugger::DebugWorkingDirectory(host_);
        std::lock_guard<std::mutex> g(lastMutex_);
        last_ = directory;
        return directory;
    }

    IDebugHost& host_;
    // The services registered before Join, not owned; null when there were none or after Leave.
    IDebuggerServices* log_ = nullptr;
    bool joined_ = false;
    std::mutex lastMutex_;
    std::string last_;
};

// The main window's view of the controller (none once the front end is freed).
class TDebugControlSeam : public app::IDebugControl {
public:
    explicit TDebugControlSeam(TDebugGlobal& g) : g_(&g) {}
    // The seam itself lives on after the controller, so a main window still holding it gets "no
    // session" answers and commands that do nothing.
    void Detach() { g_ = nullptr; }
    bool SessionActive() override { return g_ && g_->GetActiveProcess() != nullptr; }
    bool SessionStopped() override {
        TDebugProcess* p = g_ ? g_->GetActiveProcess() : nullptr;
        return p && p->IsStopped();
    }
    bool CanRunToEndOfMethod() override { return g_ && g_->CanRunToEndOfMethod(); }
    std::string RunningFile() override {
        TDebugProcess* p = g_ ? g_->GetActiveProcess() : nullptr;
        return p ? ToNativePath(p->GetRunTarget()) : std::string();
    }
    void Command(const std::string& name) override {
        if (g_) RunDebugCommand(*g_, name);
    }
    // True means an existing session was taken up, false that nothing was resumed. A debug request
    // first syncs the run target, so the check that follows sees the current one. A plain run also
    // refuses when the session belongs to another target.
    bool ResumeTarget(bool debug) override {
        TDebugProcess* p = g_ ? g_->GetActiveProcess() : nullptr;
        if (!p) return false;
        if (debug) g_->SyncRunTarget();
        if (!g_->IsTargetRunning(false) || (!debug && g_->IsOtherTarget())) return false;
        if (TDebugProcess* active = g_->GetActiveProcess()) active->Run();
        return true;
    }
    void ProjectClosed(const std::string& projectFile) override {
        // Sessions are matched by project URL, so the native file name is turned into the internal
        // form and prefixed. An empty name is ignored.
        if (g_ && !projectFile.empty()) g_->EndProjectSessions("moxet:project//" + ToInternalPath(projectFile));
    }

private:
    TDebugGlobal* g_;
};

class TFrontEnd : public app::IDebuggerFrontEnd {
public:
    TFrontEnd() : global_(std::make_unique<TDebugGlobal>(host_)), control_(*global_), services_(host_) {
        ants::SetDebugController(global_.get());
    }
    // The main window joins: from now on the front end serves the runners
    // too (the execution log is registered by then).
    app::IDebugControl* Control() override {
        if (!global_) return nullptr;
        services_.Join();
        JoinLogWindow();
        return &control_;
    }
    void LoadOptions(platform::IniFile& ini) override {
        if (global_) global_->LoadOptions(ini);
        // The log window may not exist yet when options are loaded; JoinLogWindow applies the same
        // setting again later.
        if (app::TFormLog* log = app::ExecutionLogWindow(); log && global_) log->SetWordWrap(global_->LogWordWrap());
    }
    // The log window's "&Properties" is "Log Properties"; a page of a program
    // being debugged is not removed.
    void JoinLogWindow() {
        app::TFormLog* log = app::ExecutionLogWindow();
        if (!log) return;
        log->SetWordWrap(global_->LogWordWrap());
        // The handlers capture nothing and look up the debugger and the log window when called.
        // They stay installed after Free, and then find no debugger and do nothing.
        log->OnProperties = [] {
            TDebugGlobal* g = ProgramDebugger();
            if (!g || !ShowLogProperties(*g)) return;
            if (app::TFormLog* l = app::ExecutionLogWindow()) l->SetWordWrap(g->LogWordWrap());
        };
        log->ProgramRunning = [](const std::string& caption) {
            TDebugGlobal* g = ProgramDebugger();
            if (!g) return false;
            // A log page is known only by its caption, so each process's program name is put
            // through the same caption function before comparing. Processes that have ended do not
            // hold their page.
            for (TDebugProcess* p : g->Processes())
                if (p->IsActive() && app::TFormLog::PageCaption(p->GetProgram()) == caption) return true;
            return false;
        };
    }
    void SaveOptions(platform::IniFile& ini) override {
        if (global_) global_->SaveOptions(ini);
    }
    void Reset() override {
        if (global_) global_->Reset();
    }
    void RestoreWindows() override {}
    void Free() override {
        // The main window goes: every debuggee this IDE started ends with it.
        services_.Leave();
        if (!global_) return;
        // Both outside pointers to the controller are cleared before it is destroyed, so nothing
        // can call into it during or after its destructor. A second Free returns above.
        control_.Detach();
        ants::SetDebugController(nullptr);
        global_.reset();
    }
    TDebugGlobal* Global() { return global_.get(); }

private:
    // The order of these members counts: the controller and the services keep references to the
    // host, and the control seam is built from the controller. Members are built from the top down
    // and destroyed in reverse.
    TProgramHost host_;
    std::unique_ptr<TDebugGlobal> global_;
    TDebugControlSeam control_;
    TFrontEndServices services_;
};

// Null until JoinDebuggerToProgram runs. It then points to a static object and is not cleared by
// Free, so callers must also test Global() for null.
TFrontEnd* gFrontEnd = nullptr;

void JoinEditorHooks() {
    auto& h = editor::EditorHooks();
    h.BreakpointsOfFile = [](const std::string& file) {
        ants::TAntHill* hill = ants::TAntHill::Instance();
        ants::TAnt* node = NodeOfNativeFile(file);
        return hill && node ? hill->BreakPoints().GetNodeBreakpoints(node) : std::vector<ants::TAntBreakPoint*>();
    };
    h.ToggleBreakpoint = [](const std::string& file, int line) {
        ants::TAntHill* hill = ants::TAntHill::Instance();
        ants::TAnt* node = NodeOfNativeFile(file);
        // A negative index means the line has no breakpoint, so the last argument is true to set
        // one; an index of 0 or more gives false and removes it.
        if (hill && node && ants::DebugController())
            ants::DebugController()->SyncBreakpoint(node, line, hill->BreakPoints().IndexOf(node, line) < 0);
    };
    h.DropBreakpoint = [](const std::string&, ants::TAntBreakPoint* bp) {
        TDebugGlobal* g = gFrontEnd ? gFrontEnd->Global() : nullptr;
        if (!g || !bp) return;
        // Goes through all processes, not just the active one, since each keeps gutter entries of
        // its own.
        for (TDebugProcess* p : g->Processes()) p->DropGutterEntry(bp->Owner);
    };
}

}  // namespace

// Maps command names from menus and tool bars to controller calls. "Run" here only resumes a
// process that already exists and does nothing without one. Names not matched are passed on to the
// debugger's windows.
void RunDebugCommand(TDebugGlobal& g, const std::string& c) {
    if (c == "StepOver") g.StepOver();
    else if (c == "TraceInto") g.TraceInto();
    else if (c == "PrepareStep") g.PrepareStep();
    else if (c == "RunToCursor") g.RunToCursor();
    else if (c == "RunToEndOfMethod") g.RunToEndOfMethod();
    else if (c == "ShowExecutionPoint") g.ShowExecutionPoint();
    else if (c == "Pause") g.Pause();
    else if (c == "Reset") g.Reset();
    else if (c == "AddBreakpoint") g.AddBreakpoint();
    else if (c == "ToggleBreakpoint") g.ToggleBreakpoint();
    else if (c == "Run") {
        if (TDebugProcess* p = g.GetActiveProcess()) p->Run();
    } else {
        DebugWindowCommand(g, c);  // the debugger's windows
    }
}

void JoinDebuggerToProgram(app::ShellSeams& seams) {
    // Static, so the addresses given to the seams and to gFrontEnd stay valid until the program
    // ends. A further call reuses the same front end and installs the hooks again.
    static TFrontEnd frontEnd;
    gFrontEnd = &frontEnd;
    seams.debugger = &frontEnd;
    JoinEditorHooks();
    // Passes a function and not the pointer, so the windows see null once the front end is freed.
    JoinDebugWindows([] { return ProgramDebugger(); });
    // The debugger tabs' tool bars run the main window's commands.
    DebugViewActions() = [](const std::string& name) -> ui::Action* {
        app::TTarnwick* w = app::MainWindow();
        return w && w->Frame() ? w->Frame()->Commands().Find(name) : nullptr;
    };
    // The dialogs' "&Help" asks the IDE's help for the dialog's context, as its other help requests do.
    DebugHelpHook() = [](int context) {
        app::TTarnwick* w = app::MainWindow();
        if (w && w->Frame()) w->Frame()->ShowHelpContext(context);
    };
#ifdef TW_HAS_EVALUATOR
    // Expressions are compiled by the main window's build service, with the
    // IDE's own class path (where the evaluator's support classes lie) after
    // the project's.
    JoinExpressionEvaluator([](const std::string& package, const std::string& cls, bridge::ComStorage* storage,
                               int32_t line, const std::string& source, const std::string& expr) -> std::string {
        app::TTarnwick* w = app::MainWindow();
        // A failure travels as the returned text, so a missing service is reported the same way as
        // a compile error.
        if (!w || !w->Shell()) return "No build service is running.";
        std::vector<std::string> extra;
        for (const std::string& e : w->Options().ClassPathList) extra.push_back(ToNativePath(e));
        // Added last, so the configured class path entries are searched before the evaluator's
        // jar.
        extra.push_back(EvaluatorJarPath());
        return w->Shell()->CompileExpression(package, cls, storage, line, ToNativePath(source), expr, extra);
    });
#endif
}

// Null before the join and again after Free; callers must test it each time and not keep the
// result.
TDebugGlobal* ProgramDebugger() { return gFrontEnd ? gFrontEnd->Global() : nullptr; }

}  // namespace ide::debugger
