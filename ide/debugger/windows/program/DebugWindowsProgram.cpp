/*
 * Joins the debugger's windows to the program through a single TDebugWindows object, which
 * registers itself as the sink for process, thread, view and breakpoint events. A stop is posted
 * to the main dispatcher, then ShowStop refreshes the process's context manager before the panes,
 * context window and inspectors that read from it. Windows recognise their process by comparing
 * manager addresses, so each process keeps one TProcessContext at a fixed address. Popups in the
 * trees come back through IContextTreeHost, and main window commands enter through Command. The
 * free functions at the end wire up the editors' value tip and give outside code access to the
 * windows.
 */
#include "ide/debugger/windows/program/DebugWindowsProgram.h"

#include <algorithm>
#include <map>
#include <memory>

#include "ide/debugger/windows/AddWatch.h"
#include "ide/debugger/windows/BreakpointList.h"
#include "ide/debugger/windows/BreakpointOptions.h"
#include "ide/debugger/windows/ContextManager.h"
#include "ide/debugger/windows/DebugContext.h"
#include "ide/debugger/windows/EvalMod.h"
#include "ide/debugger/windows/Inspector.h"
#include "ide/debugger/windows/LoadedClasses.h"
#include "ide/debugger/windows/ValueTip.h"
#include "ide/debugger/windows/program/DebugViewTabs.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/BrowserTab.h"
#include "ide/views/StockEditor.h"
#include "platform/Dispatcher.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

namespace {

// What a context manager asks of a debug process.
class TProcessContext : public IContextOwner {
public:
    // The manager gets this object as its owner and asks it for threads, the variable cache and
    // options through IContextOwner.
    explicit TProcessContext(TDebugProcess* p) : process_(p), manager(this) {}
    TDebugThreadList* GetThreads() override {
        // Without a back end there is no thread list, so the manager must cope with null here.
        return process_->BackEnd() ? process_->BackEnd()->getThreadIdList() : nullptr;
    }
    void FreeThreads(TDebugThreadList* list) override {
        // A list goes back to the back end that handed it out; once that has gone there is nothing
        // to give it back to.
        if (process_->BackEnd()) process_->BackEnd()->freeThreadList(list);
    }
    ITDebugThread* GetCurrentThread() override { return process_->GetCurrentThread(); }
    TVarCache* VarCache() override { return &cache_; }
    // The controller's option (kept in the environment's ini file).
    bool ShowHexValues() override { return showHexValues; }
    void SetShowHexValues(bool hex) override { showHexValues = hex; }
    bool AllThreads() override {
        // Entry 0 holds the settings of the Debug tab's top tree, whose kCtAllThreads flag decides
        // for the whole process. With no settings stored, all threads are shown.
        const auto& trees = process_->ContextTreeSettings();
        return trees[0] ? (trees[0]->flags & kCtAllThreads) != 0 : true;
    }

private:
    TDebugProcess* process_;
    TVarCache cache_;

public:
    // Declared last so that it is built after process_ and cache_, which its owner calls may
    // reach, and is destroyed before them.
    TContextManager manager;
};

class TDebugWindows : public IDebugWindowsSink, public IEvalModHost, public IContextTreeHost, public IDebugViewWindows {
public:
    TDebugWindows() { SetDebugWindowsSink(this); }
    ~TDebugWindows() override { SetDebugWindowsSink(nullptr); }

    // The context is made on first use. It lives behind a unique_ptr, so the manager's address
    // stays the same as the map grows; windows hold that address and are matched by it.
    TProcessContext& Context(TDebugProcess* p) {
        auto& c = contexts_[p];
        if (!c) c = std::make_unique<TProcessContext>(p);
        return *c;
    }
    // The stop is reported from inside the back end's callback, where the
    // back end cannot answer yet: the windows read the stop afterwards.
    void ProcessStopped(TDebugProcess* p) override {
        // Only the pointer travels with the posted call, and the process may be gone when it runs;
        // ShowStop therefore checks it again. With no main dispatcher the stop is shown at once.
        if (platform::Dispatcher* d = platform::MainDispatcher()) d->Post([this, p] { ShowStop(p, true); });
        else ShowStop(p, true);
    }
    // atStop: the debuggee stopped (not a refresh after a changed value).
    void ShowStop(TDebugProcess* p, bool atStop = false) {
        // The order matters: Known must accept p before anything is called on it, since a posted
        // stop can arrive after the process has left the list. A process that has run on in the
        // meantime is skipped too.
        if (!global_ || !Known(p) || !p->IsActive() || !p->IsStopped()) return;
        // The manager reads the stop first, because the panes, context window and inspectors below
        // rebuild from its records.
        Context(p).manager.Refresh();
        for (auto& [view, panes] : panes_)
            if (view->Process() == p) panes->Refresh();
        // The browser of the view that follows the stopped thread comes forward.
        if (TDebugViewPanes* front = FrontPanes(p);
            atStop && front && front->View().ThreadId() == p->LastStoppedThread())
            front->BringToFront();
        // There is one context window for all processes, so a stop in a process other than the
        // current one must not take it over.
        if (context_ && global_->GetCurrentDebugProcess() == p) ShowIn(p);
        for (auto& i : inspectors_)
            if (i->Manager() == &Context(p).manager) i->Rebuild();
        // A hidden class window is left alone; the ShowLoadedClasses command adds the classes when
        // it opens the window.
        if (classes_ && classes_->Visible()) classes_->AddNewClasses(p->LoadedClasses());
        BreakpointsChanged();
    }
    // Compares addresses and never follows p, so it may be asked about a process that no longer
    // exists. global_ must be set before the call.
    bool Known(TDebugProcess* p) const {
        const auto& all = global_->Processes();
        return std::find(all.begin(), all.end(), p) != all.end();
    }
    // The context window and inspectors end their session before the manager drops its records, so
    // none of them is still showing a record when it goes. The context itself stays in the map.
    void ProcessEnding(TDebugProcess* p) override {
        if (context_ && context_->Manager() == &Context(p).manager) context_->SessionEnded();
        for (auto& i : inspectors_)
            if (i->Manager() == &Context(p).manager) i->SessionEnded();
        Context(p).manager.Clear();
        BreakpointsChanged();
    }
    // Inside the back end's report, while the thread's object still answers:
    // the thread's inspectors close, the manager lets go of its record and
    // the trees of its watches and rows.
    void ThreadGone(TDebugProcess* p, int32_t threadId) override {
        // Looked up with find instead of Context(), so that a thread's end does not create a
        // manager for a process that never had one.
        auto it = contexts_.find(p);
        if (it == contexts_.end()) return;
        TContextManager& m = it->second->manager;
        // The index moves on only when nothing was erased. With inspectors 0, 1 and 2 where 1
        // matches, erasing it moves the old 2 into place 1, and i stays at 1 to examine it.
        for (size_t i = 0; i < inspectors_.size();) {
            if (inspectors_[i]->Manager() == &m && inspectors_[i]->ThreadId() == threadId) {
                // Its records go now, the window once this report has returned
                // (a handler of its own may be below on the stack).
                inspectors_[i]->SessionEnded();
                inspectors_[i]->Hide();
                // Window and host leave their vectors together, keeping the two lists paired by
                // index. Shared pointers are used because a lambda that captures a unique_ptr
                // cannot be copied.
                std::shared_ptr<TFormInspector> window(std::move(inspectors_[i]));
                std::shared_ptr<TInspectorHost> host(std::move(inspectorHosts_[i]));
                inspectors_.erase(inspectors_.begin() + long(i));
                inspectorHosts_.erase(inspectorHosts_.begin() + long(i));
                // The posted call does nothing itself; its captures keep the window and its host
                // alive until the dispatcher has finished with it. Without a dispatcher both are
                // freed at the end of this block.
                if (platform::Dispatcher* d = platform::MainDispatcher()) d->Post([window, host] {});
            } else {
                ++i;
            }
        }
        m.RemoveThread(threadId);
        // The views' and the context window's trees let go of what showed that thread.
        for (auto& [view, panes] : panes_)
            if (view->Process() == p && panes->Form()) panes->RemoveThreadWatches(threadId);
        if (context_ && context_->Manager() == &m) context_->RemoveThreadWatches(threadId);
    }
    void BreakpointsChanged() override {
        // A hidden list is not kept up to date; ShowBreakpoints refills it each time it is opened.
        if (breakpoints_ && breakpoints_->Visible()) breakpoints_->Refill();
    }
    bool EditBreakpointOptions(TDebugProcess* p, MyBreakpoint& bp) override { return ShowBreakpointOptions(bp, p); }

    // A view's panes go into the browser window current at its creation.
    void ViewCreated(TDebugView& view) override {
        // The sink is registered before any controller is known, so the first view or the first
        // command supplies it. Until then ShowStop does nothing.
        if (!global_) global_ = &view.Process()->Global();
        auto& host = browser::BrowserHost();
        browser::TBrowseForm* form = host.currentBrowser ? host.currentBrowser() : nullptr;
        // With no usable browser window the view gets no panes, and PanesOf answers null for it
        // from then on.
        if (!form || form->IsClosing()) return;
        auto& panes = panes_[&view];
        panes = std::make_unique<TDebugViewPanes>(view, Context(view.Process()).manager, *form, *this);
        // A view made at a stop shows it at once.
        if (view.Process()->IsActive() && view.Process()->IsStopped()) panes->Refresh();
    }
    void ViewGone(TDebugView& view) override { panes_.erase(&view); }
    ants::TAnt* ShowViewSource(TDebugView& view, const std::string& file, int line) override {
        // The false leaves the caret where it is: following a stop only shows the line.
        TDebugViewPanes* p = PanesOf(&view);
        return p ? p->ShowSource(file, line, false) : nullptr;
    }
    // The debuggee runs on: the trees grey and offer no popup until the next
    // stop, the floating windows' as well as the view's.
    void ViewRunning(TDebugView& view) override {
        if (TDebugViewPanes* p = PanesOf(&view)) p->RefreshState();
        // A process without a context has no context window or inspector bound to it, so there is
        // nothing more to grey.
        auto it = contexts_.find(view.Process());
        if (it == contexts_.end()) return;
        TContextManager& m = it->second->manager;
        if (context_ && context_->Manager() == &m) context_->SetStopped(false);
        for (auto& i : inspectors_)
            if (i->Manager() == &m) i->Tree().SetStopped(false);
    }
    // Null for a view without panes, and also for one whose browser window has gone: that entry
    // stays in the map until ViewGone, but its Form() is null. Callers need only the one null
    // check.
    TDebugViewPanes* PanesOf(const TDebugView* view) {
        auto it = panes_.find(view);
        return it == panes_.end() || !it->second->Form() ? nullptr : it->second.get();
    }
    // Whether the control is the editor of a view's source pane.
    bool InSourcePane(const ui::Control& control) const {
        for (const auto& [view, panes] : panes_) {
            if (!panes->Form()) continue;
            for (int kind : {TDebugViewPanes::kDebug, TDebugViewPanes::kWatch})
                if (browser::TBrowserTab* t = panes->Tab(kind))
                    if (views::TStockEditor* e = t->Editor(); e && e->Editor() == &control) return true;
        }
        return false;
    }
    // A process without a current view gives null as well, since panes_ is keyed by the addresses
    // of real views and a null key finds nothing.
    TDebugViewPanes* FrontPanes(TDebugProcess* p) { return p ? PanesOf(p->GetCurrentView()) : nullptr; }
    // IDebugViewWindows
    void OpenInspector(TDebugProcess* p, int32_t threadId, const std::string& expression, TcmgrVar* v) override {
        // Requests from the panes and from inspectors' popups pass this check, then go to the
        // overload that takes a context and builds the window.
        if (p && p->IsStopped() && !expression.empty()) OpenInspector(Context(p), threadId, expression, v);
    }
    void RefreshProcess(TDebugProcess* p) override { ShowStop(p); }
    void ShowIn(TDebugProcess* p) {
        TProcessContext& c = Context(p);
        if (!context_) {
            context_ = std::make_unique<TFormDebugContext>();
            context_->SetHost(this);
        }
        // The process's current thread is preferred; the last stopped one stands in when there is
        // no current thread.
        int32_t id = p->LastStoppedThread();
        if (ITDebugThread* t = p->GetCurrentThread()) id = t->getId();
        if (p->IsActive() && p->IsStopped()) c.manager.Refresh();
        // The window's trees stand for the Debug tab's two and the Watch tab's first.
        const auto& saved = p->ContextTreeSettings();
        // An entry is null where the process has no settings stored for that tree.
        const TContextTreeSettings* settings[3] = {saved[0].get(), saved[1].get(), saved[2].get()};
        context_->Bind(&c.manager, id, settings);
        context_->SetStopped(p->IsStopped());
        context_->Rebuild();
    }
    // Rebinds only when the window is missing or shows another process, so a window already on p
    // keeps the thread selected in it. The result always exists, because ShowIn creates the
    // window.
    TFormDebugContext& ContextWindow(TDebugProcess* p) {
        if (!context_ || context_->Manager() != &Context(p).manager) ShowIn(p);
        return *context_;
    }

    // The dialogs' view of the controller's active debug process.
    ITDebugThread* FrontThread() override {
        // Null unless the active process is stopped, so callers can take a non-null thread as
        // proof of a stop.
        TDebugProcess* p = global_ ? global_->GetActiveProcess() : nullptr;
        return p && p->IsStopped() ? p->GetCurrentThread() : nullptr;
    }
    void WriteLog(const std::string& line) override {
        if (TDebugProcess* p = global_ ? global_->GetActiveProcess() : nullptr) p->WriteLog(line);
    }
    // Needs a process but no stop. The context window is created if necessary and brought up even
    // when the front view has taken the watch too.
    void AddWatch(const std::string& expression) override {
        TDebugProcess* p = global_ ? global_->GetActiveProcess() : nullptr;
        if (!p || expression.empty()) return;
        // The front view's watch tree takes it, and the context window, which shows it at once.
        if (TDebugViewPanes* panes = FrontPanes(p)) panes->AddWatch(expression);
        TFormDebugContext& w = ContextWindow(p);
        w.Watches().AddWatch(expression);
        w.Show();
    }
    // The form used by the dialogs, which name no thread: the current thread of the active process
    // is taken, and no record is shared, so the expression is read anew.
    void Inspect(const std::string& expression) override {
        TDebugProcess* p = global_ ? global_->GetActiveProcess() : nullptr;
        ITDebugThread* t = FrontThread();
        if (!p || !t || expression.empty()) return;
        OpenInspector(Context(p), t->getId(), expression, nullptr);
    }

    // The context window's popups.
    TDebugProcess* ContextProcess() {
        // Works back from the window's manager to its process, since the window may show one that
        // is not the active one. Only listed processes are tried, so an ended one gives null, and
        // count keeps the lookup from adding an empty entry.
        if (!global_ || !context_) return nullptr;
        for (TDebugProcess* p : global_->Processes())
            if (contexts_.count(p) && &contexts_[p]->manager == context_->Manager()) return p;
        return nullptr;
    }
    void ShowFrame(int32_t threadId, int32_t frameNumber) override {
        TDebugProcess* p = ContextProcess();
        if (!p || !p->IsActive() || !p->IsStopped()) return;
        // The front view's source pane shows it, where the view has one.
        if (TDebugViewPanes* panes = FrontPanes(p)) {
            panes->ShowFrame(threadId, frameNumber);
            return;
        }
        // No view panes are available, so the frame's source position is read from the thread
        // itself and shown in a browser.
        for (TcmgrThread* t : Context(p).manager.Threads()) {
            if (t->Id() != threadId) continue;
            ITDebugThread* th = t->Thread();
            // Frame numbers run up to the call count inclusive: with a count of 3, frame 3 is
            // accepted and frame 4 is refused.
            if (!th || th->getCallCount() < frameNumber) return;
            int32_t handle = 0;
            const TDebugCodePos pos = th->getCallPos(frameNumber, nullptr, nullptr, handle);
            const std::string file = p->GetSourceName(pos);
            if (file.empty() || pos.line <= 0) return;
            TDebugView* v = p->GetCurrentView();
            IDebugBrowser* b = v ? v->Browser() : nullptr;
            // The current view's own browser comes first, then whichever browser the host has
            // active.
            if (!b) b = global_->Host().ActiveBrowser();
            if (b) b->ShowSourceLine(file, pos.line);
            return;
        }
    }
    void SelectThread(int32_t threadId) override {
        if (!context_ || !context_->Manager()) return;
        // Same manager, different thread; no saved settings are passed on this path.
        context_->Bind(context_->Manager(), threadId);
        context_->Rebuild();
    }
    std::vector<TmvcContextTree*> FrameTrees() override {
        if (!context_ || !context_->Manager()) return {};
        return {&context_->Data()};
    }
    void Inspect(const std::string& expression, int32_t threadId, TcmgrVar* v) override {
        TDebugProcess* p = ContextProcess();
        if (!p || !p->IsStopped() || expression.empty()) return;
        OpenInspector(Context(p), threadId, expression, v);
    }
    void RefreshAll() override {
        // atStop stays false, so refreshing after a changed value does not pull the browser window
        // to the front.
        if (TDebugProcess* p = ContextProcess()) ShowStop(p);
    }
    void TreeSettingsChanged(TmvcContextTree& tree) override {
        TDebugProcess* p = ContextProcess();
        if (!p || !context_) return;
        // The window's trees stand for the Debug tab's two and the Watch tab's first.
        const int index = &tree == &context_->Threads() ? 0 : &tree == &context_->Data() ? 1 : 2;
        if (const auto& s = p->ContextTreeSettings()[size_t(index)]) {
            const uint16_t* f = tree.GetFilters();
            s->flags = tree.GetOptions();
            s->varTyA = f[0], s->varTyB = f[1], s->varTyC = f[2];
            s->watches = tree.GetWatchList();
            s->shown = false;
        }
        p->SetProjectModified(true);
    }
    // The word in the front view's source pane wins; if it is empty or there are no panes, the
    // controller's cursor word is used.
    std::string WordAtCaret() override {
        TDebugViewPanes* panes = FrontPanes(global_ ? global_->GetActiveProcess() : nullptr);
        std::string word = panes ? panes->GetWordAtCaret() : std::string();
        return word.empty() && global_ ? global_->GetCursorWord() : word;
    }
    // An inspector's tree: its popup reaches the front view's watches and
    // further inspectors; what it changes marks the project only.
    class TInspectorHost : public IContextTreeHost {
    public:
        TInspectorHost(TDebugWindows& w, TDebugProcess* p) : w_(w), p_(p) {}
        void ShowFrame(int32_t threadId, int32_t frame) override {
            if (TDebugViewPanes* v = Live() ? w_.FrontPanes(p_) : nullptr) v->ShowFrame(threadId, frame);
        }
        // An inspector belongs to the thread it was opened for, and ThreadGone finds it by that
        // id, so there is no switching.
        void SelectThread(int32_t) override {}
        std::vector<TmvcContextTree*> FrameTrees() override { return {}; }
        void AddWatch(const std::string& expression) override {
            if (Live()) w_.AddWatch(expression);
        }
        void Inspect(const std::string& expression, int32_t threadId, TcmgrVar* v) override {
            if (Live()) w_.OpenInspector(p_, threadId, expression, v);
        }
        void RefreshAll() override {
            if (Live()) w_.ShowStop(p_);
        }
        void TreeSettingsChanged(TmvcContextTree&) override {
            if (Live()) p_->SetProjectModified(true);
        }
        std::string WordAtCaret() override {
            TDebugViewPanes* v = Live() ? w_.FrontPanes(p_) : nullptr;
            return v ? v->GetWordAtCaret() : std::string();
        }

    private:
        // p_ is a bare pointer that an open inspector can keep longer than the process lives.
        // Every popup action asks this first, and Known only compares the address.
        bool Live() const { return w_.global_ && w_.Known(p_); }
        TDebugWindows& w_;
        TDebugProcess* p_;
    };
    void OpenInspector(TProcessContext& c, int32_t threadId, const std::string& expression, TcmgrVar* variable) {
        // A shared record is current already; a new expression is read in the stop's threads.
        if (!variable) c.manager.Refresh();
        // The inspector's host needs the process, which a context does not expose, so it is found
        // by searching the map for this context.
        TDebugProcess* process = nullptr;
        for (auto& [p, context] : contexts_)
            if (context.get() == &c) process = p;
        // Inspector and host are pushed as a pair because ThreadGone removes both by one index.
        // SetHost takes the raw pointer, which stays valid when the vectors grow since each object
        // has its own allocation.
        inspectors_.push_back(std::make_unique<TFormInspector>(&c.manager, threadId, expression, variable));
        inspectorHosts_.push_back(std::make_unique<TInspectorHost>(*this, process));
        inspectors_.back()->SetHost(inspectorHosts_.back().get());
        inspectors_.back()->Show();
        inspectors_.back()->Activate();
    }
    const std::vector<std::unique_ptr<TFormInspector>>& Inspectors() const { return inspectors_; }

    // True means the name was recognised, even if nothing could be done, for example Inspect while
    // the debuggee runs. False is left for names that are not window commands.
    bool Command(TDebugGlobal& g, const std::string& c) {
        global_ = &g;
        TDebugProcess* p = g.GetActiveProcess();
        if (c == "ShowContext") {
            if (p) {
                ContextWindow(p).Show();
                // ContextWindow leaves a window already on p as it was, so ShowIn runs again to
                // bring it to the process's current thread and state.
                ShowIn(p);
                context_->Activate();
            }
            return true;
        }
        if (c == "ShowBreakpoints") {
            if (!breakpoints_) breakpoints_ = std::make_unique<TFormBreakpoints>(g);
            breakpoints_->Show();
            breakpoints_->Refill();
            breakpoints_->Activate();
            return true;
        }
        if (c == "ShowLoadedClasses") {
            if (!p) return true;
            if (!classes_) {
                classes_ = std::make_unique<TFormLoadedClasses>();
                // Changes made in the window go straight back to the controller, which is where
                // Setup reads the list at the next opening.
                classes_->OnNoTraceChanged = [this](const std::vector<std::string>& names) {
                    if (global_) global_->SetNoStepPackages(names);
                };
            }
            classes_->Setup(g.NoStepPackages());
            classes_->Show();
            classes_->AddNewClasses(p->LoadedClasses());
            classes_->Activate();
            return true;
        }
        if (c == "Inspect") {
            if (!p || !p->IsStopped()) return true;
            // The word at the cursor is the dialog's starting text; Inspect is reached only when
            // the dialog returns true, and it ignores an empty expression.
            std::string text = g.GetCursorWord();
            if (ShowInspectDialog(text)) Inspect(text);
            return true;
        }
        if (c == "EvaluateModify") {
            if (!p || !p->IsStopped()) return true;
            if (!evalMod_) evalMod_ = std::make_unique<TFormEvalMod>(this);
            evalMod_->SetExpression(g.GetCursorWord());
            // The active process is asked for again once the dialog closes, because p may have
            // ended while it was open.
            ui::ShowModal(*evalMod_);
            // A value may have changed: the views show the stop again.
            if (TDebugProcess* still = g.GetActiveProcess()) ShowStop(still);
            return true;
        }
        if (c == "AddWatch") {
            if (!p) return true;
            std::string text = g.GetCursorWord();
            if (ShowAddWatchDialog(text)) AddWatch(text);
            return true;
        }
        return false;
    }
    TFormDebugContext* Window() { return context_.get(); }
    TFormBreakpoints* BreakpointWindow() { return breakpoints_.get(); }

private:
    TDebugGlobal* global_ = nullptr;
    // Entries are never erased, so manager addresses held by windows stay valid after a process
    // has ended.
    std::map<TDebugProcess*, std::unique_ptr<TProcessContext>> contexts_;
    std::unique_ptr<TFormDebugContext> context_;
    std::unique_ptr<TFormEvalMod> evalMod_;
    std::unique_ptr<TFormBreakpoints> breakpoints_;
    std::unique_ptr<TFormLoadedClasses> classes_;
    std::vector<std::unique_ptr<TFormInspector>> inspectors_;
    std::vector<std::unique_ptr<TInspectorHost>> inspectorHosts_;  // one per inspector, never freed before it
    // Keyed by the view's address. An entry can outlast its browser window, which is why users of
    // the panes check Form().
    std::map<const TDebugView*, std::unique_ptr<TDebugViewPanes>> panes_;
};

// Made on first use and kept to the end: its windows must not outlive the
// application's event loop in a destructor at exit.
TDebugWindows& Windows() {
    static TDebugWindows* windows = new TDebugWindows;
    return *windows;
}

}  // namespace

bool DebugWindowCommand(TDebugGlobal& global, const std::string& command) { return Windows().Command(global, command); }

std::string ValueTipText(TDebugGlobal& global, const std::string& word) {
    TDebugProcess* p = global.GetActiveProcess();
    // Values can be read only at a stop, so while the debuggee runs the tip has no text.
    if (!p || !p->IsStopped() || word.empty()) return {};
    return HoverText(p->GetCurrentThread(), word);
}

std::string ValueTipTextFor(TDebugGlobal& global, const ui::Control& control, const std::string& word) {
    return Windows().InSourcePane(control) ? ValueTipText(global, word) : std::string();
}

void JoinDebugWindows(std::function<TDebugGlobal*()> controller) {
    Windows();  // hears of the controller's stops and views from now on
    // The controller function is copied into the closure and asked at every hover, so the
    // controller may come into being after this call.
    editor::SetValueTipSource([controller](editor::TEditControl& control, const std::string& word) {
        TDebugGlobal* g = controller ? controller() : nullptr;
        return g ? ValueTipTextFor(*g, control, word) : std::string();
    });
    // Every edit control is hooked to the one value tip.
    TFlyOver& tip = TFlyOver::Instance();
    // With a controller, the tip is active only while there is an active debug process; with none,
    // it counts as active.
    tip.active = [controller] {
        TDebugGlobal* g = controller ? controller() : nullptr;
        return !g || g->GetActiveProcess() != nullptr;
    };
    editor::ValueTipHooks& hooks = editor::ValueTip();
    // The cast back to TEditControl holds because this hook attaches nothing but edit controls.
    hooks.attach = [](editor::TEditControl& c) {
        TFlyOver::Instance().Attach(c, [](ui::Control& control, ui::Point p) {
            return static_cast<editor::TEditControl&>(control).ValueTipAt(p);
        });
    };
    hooks.detach = [](editor::TEditControl& c) { TFlyOver::Instance().Detach(c); };
    // One tip serves all editors, so hiding it needs no control.
    hooks.hide = [](editor::TEditControl&) { TFlyOver::Instance().Hide(); };
    hooks.mouseMoved = [](editor::TEditControl& c, ui::Point p) { TFlyOver::Instance().MouseMoved(c, p); };
    // The edit windows hide it when their local menu opens.
    editor::EditWindowHooks().hideValueTip = [] { TFlyOver::Instance().Hide(); };
}

TContextManager* ContextManagerOf(TDebugProcess* process) { return &Windows().Context(process).manager; }

TFormDebugContext* DebugContextWindow() { return Windows().Window(); }

TDebugViewPanes* DebugViewPanesOf(const TDebugView* view) { return Windows().PanesOf(view); }

// The pointers are borrowed: an inspector is destroyed after its thread ends, so the list should
// not be kept across events.
std::vector<TFormInspector*> InspectorWindows() {
    std::vector<TFormInspector*> out;
    for (auto& i : Windows().Inspectors()) out.push_back(i.get());
    return out;
}

// Called for its side effect: the first use creates the object, whose constructor registers it as
// the sink.
void JoinDebugViews() { Windows(); }

}  // namespace ide::debugger
