/*
 * Runs a debugging session: it creates a back end, hands it the breakpoints and reacts to the
 * events that come back through TDebugProcCallback. Breakpoints and context trees outlive a run,
 * while views, class lists and back-end handles are dropped when it ends. Start resets the per-run
 * state, commands that resume the debuggee pass through ReadyToRun first, and a stop returns
 * through onThreadStop to Stopped. When the debuggee ends, ProcessGone flushes its output and
 * calls Cleanup, which parks the back end in a second slot because the call can arrive from inside
 * that back end. Breakpoints on one location share one gutter entry, which keeps the editor's mark
 * in step with them.
 */
#include "ide/debugger/DebugProcess.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/api/DebugBackEnds.h"
#include "ide/editor/EditBuffer.h"
#include "ide/util/FileSystem.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "ide/ants/Url.h"

namespace ide::debugger {

namespace {

// Shared by all debug processes and null until SetDebugWindowsSink is called, so each use tests it
// first. It is not owned here.
IDebugWindowsSink* g_windowsSink = nullptr;
// Null until SetExpressionEvaluator is called; evaluateExpr then answers 0.
IExpressionEvaluator* g_evaluator = nullptr;
// One flag for all processes. Start clears it, and so does the first SourceModifiedCheck that sees
// it, so one modification leads to one question.
bool gSourceModified = false;

// Compares byte by byte without regard to case. The casts matter: tolower is undefined for a
// negative char, which a byte above 127 can be.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Model paths are internal; a back end reports native ones.
std::string Internal(const std::string& path) {
    // A leading slash marks a native path; anything else, the empty string included, passes
    // through unchanged.
    return !path.empty() && path[0] == '/' ? ToInternalPath(path) : path;
}

// Both separators are accepted because native and internal paths reach this code. A path without
// one is returned whole, and one that ends in a separator gives an empty name.
std::string FileNameOf(const std::string& path) {
    size_t s = path.find_last_of("\\/");
    return s == std::string::npos ? path : path.substr(s + 1);
}

// Turns a failed lookup, even one that throws, into null, so callers have a single case to test.
ants::TAnt* NodeOfPath(ants::TAntHill* hill, const std::string& path) {
    if (!hill || path.empty()) return nullptr;
    try {
        return hill->Factory().FindFileAnt(Internal(path));
    } catch (...) {
        return nullptr;
    }
}

// The model's gutter state of one line: enabled and valid as the entry's breakpoints are.
void SetModelState(ants::TAntHill* hill, ants::TAnt* node, int line, bool enabled, bool valid) {
    if (!hill || !node) return;
    // Matching is by editor line. The fields are set before markBreakpoint, so the node is told
    // once the new state is in place.
    for (ants::TAntBreakPoint* b : hill->BreakPoints().GetNodeBreakpoints(node))
        if (b->Line == line) {
            b->Enabled = enabled;
            b->Valid = valid;
            node->markBreakpoint(b, false);
        }
}

// Null means the node is no text file or has no buffer; callers take that as "not open in an
// editor" and use line numbers unmapped.
editor::TEditBuffer* OpenBuffer(ants::TAnt* node) {
    auto* text = dynamic_cast<ants::TAnt_TextFile*>(node);
    return text ? text->Buffer() : nullptr;
}
}  // namespace

void SetSourceModified(bool modified) { gSourceModified = modified; }
bool SourceModified() { return gSourceModified; }

// ---- views ----

TDebugView::TDebugView(TDebugProcess* process, IDebugBrowser* browser, int32_t threadId)
    : process_(process), browser_(browser), threadId_(threadId) {
    // NewView constructs the view before inserting it, so the sink hears of it while the process's
    // list does not hold it yet.
    if (g_windowsSink) g_windowsSink->ViewCreated(*this);
}

// ClearMark reaches the hill through process_, so a view must be destroyed while its process still
// exists. The sink is told last, when the mark is already gone.
TDebugView::~TDebugView() {
    ClearMark();
    if (g_windowsSink) g_windowsSink->ViewGone(*this);
}

void TDebugView::ClearMark() {
    if (markedFile_.empty()) return;
    ants::TAntHill* hill = process_->Global().Hill();
    if (ants::TAnt* node = NodeOfPath(hill, markedFile_)) hill->BreakPoints().ShowExecutionPoint(node, 0, 0, true, 0);
    markedFile_.clear();
    markedLine_ = 0;
}

// Tries several sources for the position in turn, where unitId 0 means "unknown". If all of them
// fail, ShowLocation returns at once and an earlier mark stays as it was.
void TDebugView::ShowStopLocation() {
    ITDebugThread* t = process_->GetThread(threadId_);
    if (!t || !(t->getState() & kThreadSuspended)) return;
    TDebugCodePos pos = t->getCodePos();
    if (pos.unitId == 0) {
        int32_t frame = 0;
        // The thread's own position has no unit, so the entry at call index 1 is tried instead.
        pos = t->getCallPos(1, nullptr, nullptr, frame);
    }
    // A back end that knows no frames still told where its breakpoint stopped.
    if (pos.unitId == 0) pos = process_->StopPosition(threadId_);
    ShowLocation(pos);
}

// Finds a node for the file by asking the sink, then the view's browser, then the model, and puts
// the execution mark on it. Marked file and line are stored so that ClearMark and SourcePosition
// can use them later.
void TDebugView::ShowLocation(const TDebugCodePos& pos) {
    if (pos.unitId == 0 || pos.line <= 0) return;
    std::string file = Internal(process_->GetSourceName(pos));
    if (file.empty()) return;
    ants::TAntHill* hill = process_->Global().Hill();
    ants::TAnt* node = g_windowsSink ? g_windowsSink->ShowViewSource(*this, file, pos.line) : nullptr;
    if (!node && browser_) node = browser_->ShowSourceLine(file, pos.line);
    if (!node) node = NodeOfPath(hill, file);
    if (!node || !hill) return;
    // The back end counts lines of the text as compiled; the editor's may have moved.
    int line = pos.line;
    if (editor::TEditBuffer* b = OpenBuffer(node)) {
        int current = editor::GetCurrentLine(b, pos.line);
        if (current > 0) line = current;
    }
    // Only a mark in another file is cleared here; within the same file the ShowExecutionPoint
    // call below moves it.
    if (!markedFile_.empty() && !(markedFile_ == file)) ClearMark();
    markedFile_ = file;
    markedLine_ = line;
    hill->BreakPoints().ShowExecutionPoint(node, line, 0, true, threadId_);
}

// Returns false and leaves both outputs untouched when nothing is marked. The line is the
// editor's, not the compiled one.
bool TDebugView::SourcePosition(std::string& fileName, int& line) const {
    if (markedFile_.empty()) return false;
    fileName = markedFile_;
    line = markedLine_;
    return true;
}

void TDebugView::StepOver() {
    if (!process_->IsActive() || !process_->IsStopped()) return;
    ITDebugThread* t = process_->GetThread(threadId_);
    // The thread is looked up before ReadyToRun because ReadyToRun already clears the marks and
    // the stopped state. In the other order a missing thread would leave the process looking as if
    // it ran.
    if (!t || !process_->ReadyToRun()) return;
    t->stepOver();
}

void TDebugView::TraceInto() {
    if (!process_->IsActive() || !process_->IsStopped()) return;
    ITDebugThread* t = process_->GetThread(threadId_);
    // Same order as in StepOver: once ReadyToRun has succeeded, the resume must follow.
    if (!t || !process_->ReadyToRun()) return;
    t->traceInto();
}

// Called for each view by ReadyToRun before the debuggee resumes, and again when termination
// begins, since the stop location no longer holds.
void TDebugView::Running() {
    ClearMark();
    if (g_windowsSink) g_windowsSink->ViewRunning(*this);
}

// ---- the debug process ----

TDebugProcess::TDebugProcess(TDebugGlobal& global, const TDebugStartupInfo& info) : global_(global) {
    // The log tab is not taken here; it arrives through TakeStartupInfo.
    info_.browser = info.browser;
    info_.nodeUrl = info.nodeUrl;
    info_.projectUrl = info.projectUrl;
    info_.runTarget = info.runTarget;
    // MainFileKey reads the project URL and run target, so this lookup must come after the
    // assignments above.
    if (TDebugProjectSetting* s = global_.FindSetting(info_.projectUrl, MainFileKey())) {
        // Ownership moves from the saved setting to this process: each breakpoint is released into
        // a raw pointer that the process deletes, and the setting is left empty.
        for (auto& b : s->breakpoints) {
            b->owner = this;
            breakpoints_.push_back(b.release());
        }
        s->breakpoints.clear();
        for (size_t i = 0; i < 4; ++i) trees_[i] = std::move(s->contextTrees[i]);
        for (auto& f : s->floaters) floaters_.push_back(std::move(f));
        s->floaters.clear();
    }
    // The built-in breakpoint: every unhandled exception, logged, never stopping by itself.
    TBreakpointLocation ex;
    ex.kind = kBpException;
    ex.throwKind = kThrowUnhandled;
    ex.handling = kHandleAllHandled;
    auto* builtIn = new MyBreakpoint(ex, this, true, true);
    builtIn->actions = 0;
    // Appended on each construction, which is why SaveSettings leaves built-in breakpoints out; a
    // saved one would come back as a second copy.
    breakpoints_.push_back(builtIn);
    // Defaults apply only when no tree was restored. A partly restored set is kept as it is, and
    // SaveSettings skips the empty slots.
    if (!trees_[0] && !trees_[1] && !trees_[2] && !trees_[3]) {
        const int32_t heights[4] = {-2, -2, -1, 0};
        const uint16_t flags[4] = {1475, 516, 8, 8};
        for (size_t i = 0; i < 4; ++i) {
            trees_[i] = std::make_unique<TContextTreeSettings>();
            trees_[i]->height = heights[i];
            trees_[i]->flags = flags[i];
        }
    }
}

TDebugProcess::~TDebugProcess() {
    // A live back end is cleaned up first. It was given the breakpoints' addresses as tags, so
    // DropRetiredBackEnd is also called before any breakpoint is deleted.
    if (backEnd_) Cleanup();
    if (g_evaluator) g_evaluator->ProcessEnded(*this);
    DropRetiredBackEnd();
    if (global_.Hill())
        RemoveAllBreakpoints(false, false);
    // Finds something only when there was no hill and the removal above was skipped. Clearing the
    // owner first keeps the breakpoint from reaching back into this half-destroyed process.
    for (MyBreakpoint* b : breakpoints_) {
        b->owner = nullptr;
        delete b;
    }
    breakpoints_.clear();
}

// The last reference deletes the object, so a caller must not touch any member afterwards.
void TDebugProcess::Release() {
    if (--refs_ == 0) delete this;
}

ants::TAnt_Project* TDebugProcess::Project() const { return global_.ProjectOfUrl(info_.projectUrl); }

// Key under which the settings of this run target are kept: the target's path relative to the
// project directory. Without a project or a target, the target itself is the key, possibly empty.
std::string TDebugProcess::MainFileKey() const {
    ants::TAnt_Project* p = Project();
    if (!p || info_.runTarget.empty()) return info_.runTarget;
    return MakePathRelative(AddTrailingBackslash(p->ProjectDir()), info_.runTarget);
}

void TDebugProcess::SetProjectModified(bool modified) {
    ants::TAnt_Project* p = Project();
    // The setter is called only on a real change, so repeated breakpoint edits do not set the same
    // value again.
    if (p && p->isModified() != modified) p->setModified(modified);
}

// Refreshes what can differ between starts of the same process; browser, project and run target
// stay.
void TDebugProcess::TakeStartupInfo(const TDebugStartupInfo& info) {
    info_.nodeUrl = info.nodeUrl;
    info_.logTab = info.logTab;
}

void TDebugProcess::SetRunTarget(const std::string& file) {
    // The target must be stored first, because MainFileKey derives the key from it.
    info_.runTarget = file;
    if (!file.empty()) global_.EnsureSetting(info_.projectUrl, MainFileKey());
}

// Decides which back end suits the project's JDK and remembers the answer; 0 means undecided. It
// also sets jdkName_, which Start passes on and ShowFailure quotes.
uint8_t TDebugProcess::GetBackEndKind() {
    if (kind_) return kind_;
    ants::TAnt_Project* p = Project();
    ants::TAntHill* hill = global_.Hill();
    // The project's JDK comes first, then the hill's default, then an empty name, which ends in
    // the lookup below like any other name.
    jdkName_ = p ? p->Paths().Jdk : hill ? hill->Defaults().DefaultJdk : std::string();
    bool remoteDebugging = p && p->GetSetting("UseRemoteDebugging") == "1";
    ants::TJdk* jdk = ants::FindJdk(jdkName_);
    if (!jdk) {
        // No definition of that name: the debuggee runs on the installed JDK
        // (17), a VM of 1.2 or later, which the kernel debugs when local.
        kind_ = remoteDebugging ? 0 : kBackEndKernel;
        return kind_;
    }
    bool jdk12 = (jdk->Features & ants::lfJdk12) != 0;
    bool older = (jdk->Features & ants::lfJdkOlder) != 0;
    // A JDK without lfJdk12 gets the Java back end. One with it gets the kernel back end when
    // debugging is local, and the Java one when it is remote, unless lfJdkOlder is set too.
    if (!jdk12 || (remoteDebugging && !older)) {
        std::string vm = ants::ExtractFilePath(jdk->JavaExe) + (older ? "java_g" : "java");
        // Failing here leaves kind_ at 0, so the next call decides again and shows the message
        // again if the file is still missing.
        if (!ants::FileExists(vm)) {
            global_.Host().ShowError("Cannot find " + ToNativePath(vm) + ".  Stopping debugging session.");
            return 0;
        }
        kind_ = kBackEndJava;
    } else {
        kind_ = kBackEndKernel;
    }
    return kind_;
}

bool TDebugProcess::ResetBackEndKind() {
    // Forgets the remembered kind so that a changed JDK or remote setting takes effect. The result
    // is also true when no back end could be chosen, since 0 is not the kernel kind either.
    kind_ = 0;
    return GetBackEndKind() != kBackEndKernel;
}

// Works out from the project setting and the run parameters whether to attach to a remote program.
// The project setting wins and leaves host and name as they are.
void TDebugProcess::DecideRemote(const std::string& r) {
    ants::TAnt_Project* p = Project();
    if (p && p->GetSetting("UseRemoteDebugging") == "1") {
        remote_ = true;
        return;
    }
    if (!r.empty() && r[0] == '-' && r.find(',') != std::string::npos) {
        // The form is "-host,name": "-box,Main" gives host "box" and name "Main". With "-box," the
        // name is empty and the session is local.
        size_t c = r.find(',');
        remoteHost_ = r.substr(1, c - 1);
        remoteName_ = r.substr(c + 1);
        remote_ = !remoteHost_.empty() && !remoteName_.empty();
        return;
    }
    if (!r.empty() && r[0] == '-') {
        // A leading dash without a comma names no new target, so the session is remote only if
        // host and name are both known from before.
        remote_ = !remoteHost_.empty() && !remoteName_.empty();
        return;
    }
    remote_ = false;
}

// Codes without a case, such as Start's 2 for "no back end", show no box; when the VM file is
// missing, GetBackEndKind has already shown one. Code 5 reads the program name from the back end,
// so the call must come while it still exists.
void TDebugProcess::ShowFailure(int code, const std::string& text) {
    std::string m;
    switch (code) {
        case 3: m = "Unable to debug because void main(String argv[]) is not defined."; break;
        case 4: m = "Unable to debug " + text; break;
        case 5:
            if (!text.empty()) m = "Unable to debug remote class \n" + (backEnd_ ? backEnd_->getProgramName() : "") + "\n" + text;
            break;
        case 6: m = "Cannot use modified \"" + jdkName_ + "\" for remote debugging."; break;
        default: break;
    }
    if (!m.empty()) global_.Host().ShowError(m);
}

// Returns true only when the debuggee is up and the process holds a reference for the run. Per-run
// state is reset before the back end exists, because its callbacks can fill that state while it is
// still starting.
bool TDebugProcess::Start(const std::string& program, const std::vector<std::string>* classSources) {
    static const char* kReasons =
        "Possible reasons: \r  -- Remote debug server had problems starting\r  -- Remote program classpath was not "
        "correct\r  -- While connecting to remote program, it completed \r     (breakpoint set too early in program)";
    IDebugHost& host = global_.Host();
    // Cleanup of an earlier run left its back end in retired_; it is dropped before a new one is
    // made.
    DropRetiredBackEnd();
    pendingOutput_.clear();
    SetSourceModified(false);
    SetWarnNoDebugInfo(true);
    program_ = program;
    ended_ = nullptr;
    processHandler_ = nullptr;
    started_ = false;
    // Counts as stopped until it really runs, so a view opened meanwhile asks for a stop location.
    stopped_ = true;
    terminating_ = false;
    outContinues_ = errContinues_ = false;
    classesChanged_ = false;
    views_.clear();
    loadedClasses_.clear();
    codeLineFiles_.clear();
    classMapNames_.clear();
    classMapIndex_.clear();
    sourceList_.clear();
    verdicts_.clear();
    // Hit counts belong to a run, while the breakpoints themselves live on.
    for (MyBreakpoint* b : breakpoints_) b->hits = 0;
    if (classSources) {
        std::vector<std::pair<std::string, int>> map;
        for (const std::string& l : *classSources) {
            // Each entry reads "class=source". One without "=" gets an empty source, which
            // onClassLoad treats as unknown. The source part is cut at 8192 characters.
            size_t eq = l.find('=');
            std::string cls = eq == std::string::npos ? l : l.substr(0, eq);
            std::string src = eq == std::string::npos ? std::string() : l.substr(eq + 1, 8192);
            sourceList_.push_back(src);
            map.emplace_back(cls, int(sourceList_.size() - 1));
        }
        // onClassLoad searches the names with lower_bound, so they must be sorted. sourceList_
        // keeps its input order and the index links the two: for "b.X=P" and "a.Y=Q" the names
        // become a.Y, b.X and the indexes 1, 0.
        std::sort(map.begin(), map.end());
        for (auto& [c, i] : map) {
            classMapNames_.push_back(c);
            classMapIndex_.push_back(i);
        }
    }
    ants::TAnt_Project* project = Project();
    std::string runParams = project ? project->GetRunParameters() : std::string();
    std::string vmParams = project ? project->GetJavaVmParameters() : std::string();
    displayName_ = runParams.empty() ? program : program + " " + runParams;
    DecideRemote(runParams);
    int failure = 0;
    std::string failureText;
    // The temporary strings behind these c_str() pointers live only until this statement ends, so
    // the factory has to copy what it wants to keep.
    backEnd_ = global_.BackEndFactory()(GetBackEndKind(), &callback_, ToNativePath(program).c_str(), runParams.c_str(),
                                  std::move(childEnv_), ToNativePath(host.WorkingDirectory()).c_str(), jdkName_,
                                  remoteHost_);
    bool ok = false;
    if (!backEnd_) {
        failure = 2;
    } else if (backEnd_->creationFailed()) {
        failure = remote_ ? 5 : 4;
        failureText = remote_ ? kReasons : displayName_;
    } else {
        host.ShowStatus("Debugging", "Starting debug process...");
        // Reset just before the launch; onClassLoad sets it, and the check after the launch uses
        // it to tell a program that never got going from one that ran and finished.
        classLoaded_ = false;
        // Done before attaching or preparing, so that breakpoints hit early in the program are
        // already known to the back end.
        for (MyBreakpoint* b : breakpoints_) b->SetInBackEnd();
        uint8_t code;
        if (remote_) {
            code = backEnd_->attachProcess(remoteHost_, remoteName_);
        } else {
            backEnd_->setVMParam(vmParams.c_str());
            std::string packages;
            // Joined with semicolons and no trailing one. onClassLoad applies the same list when
            // it judges a class.
            for (const std::string& p : global_.NoStepPackages()) {
                if (!packages.empty()) packages += ';';
                packages += p;
            }
            backEnd_->setIgnoredPackages(packages.c_str());
            backEnd_->setVMOptions(global_.LogOptions());
            code = backEnd_->prepareToRun(stopAtFirstLine_);
        }
        if (code == kRunOk) {
            // The debuggee can end inside the launch call, and ProcessGone has then already run
            // and taken backEnd_ away. That is an error only if no class was ever loaded; a short
            // program that simply finished is not reported.
            if (terminating_ || !backEnd_) {
                if (!classLoaded_) host.ShowError("Unable to debug " + displayName_);
            } else {
                ok = true;
                // Reference for the run; ProcessGone gives it back when it finds started_ set. The
                // two must stay paired.
                AddRef();
                started_ = true;
                if (IsJavaBackEnd()) stopped_ = false;
            }
        } else if (code == kRunNoMain || code == kRunModifiedVm) {
            // These result codes are handed to ShowFailure unchanged, so their values and its case
            // numbers must agree.
            failure = code;
        } else if (code != kRunProcessGone) {
            failure = remote_ ? 5 : 4;
            failureText = remote_ ? kReasons : displayName_;
        }
    }
    if (failure) ShowFailure(failure, failureText);
    // Holds for one start only; the next one must ask for it again.
    stopAtFirstLine_ = false;
    host.ShowStatus("", "");
    return ok;
}

void SetDebugWindowsSink(IDebugWindowsSink* sink) { g_windowsSink = sink; }

void SetExpressionEvaluator(IExpressionEvaluator* evaluator) { g_evaluator = evaluator; }

void NotifyBreakpointsChanged() {
    if (g_windowsSink) g_windowsSink->BreakpointsChanged();
}

// Winds up a run whose debuggee has ended. Returns true if a live back end was cleaned up by this
// call.
bool TDebugProcess::ProcessGone() {
    // While this is set, ShowCodeLines does nothing and QueryStopDebugging agrees without asking.
    terminating_ = true;
    // What the debuggee wrote last (and its exit) still reaches the log.
    FetchOutput();
    global_.SetCurrentProcess(this, info_.browser ? info_.browser : global_.Host().ActiveBrowser());
    if (remote_ && backEnd_) backEnd_->cleanUpRemoteProcess();
    while (!views_.empty()) views_.pop_back();
    // Hiding and showing again rebuilds the gutter entries. The handles belonged to the back end
    // and mean nothing once it is gone.
    for (MyBreakpoint* b : breakpoints_) {
        b->HideGlyph();
        b->ShowGlyph();
        b->handle = nullptr;
    }
    if (ended_) {
        // Moved out and cleared before the call, so the handler runs once and a handler set during
        // the call is not lost.
        auto e = std::move(ended_);
        ended_ = nullptr;
        e();
    }
    // Read after the handler, which may have changed the state, and kept in a local because
    // Release below can delete this object.
    bool active = IsActive();
    if (active) Cleanup();
    terminating_ = false;
    // The reference the start took for the run goes with the run.
    if (started_) {
        started_ = false;
        Release();
    }
    return active;
}

// Ends the session's data but keeps the breakpoints, whose handles are reset for the next run.
void TDebugProcess::Cleanup() {
    // Views go first: their destructors take the execution marks off the editors and still need
    // the process.
    views_.clear();
    ants::TAntHill* hill = global_.Hill();
    // Must precede the clearing of codeLineFiles_, the only record of which nodes carry code-line
    // marks.
    if (hill)
        for (const std::string& f : codeLineFiles_)
            if (ants::TAnt* n = NodeOfPath(hill, f)) hill->BreakPoints().ClearNodeMarks(n);
    classMapNames_.clear();
    classMapIndex_.clear();
    sourceList_.clear();
    loadedClasses_.clear();
    codeLineFiles_.clear();
    verdicts_.clear();
    unitSources_.clear();
    stopPositions_.clear();
    for (MyBreakpoint* b : breakpoints_) b->handle = nullptr;
    if (g_windowsSink) g_windowsSink->ProcessEnding(this);
    if (g_evaluator) g_evaluator->ProcessEnded(*this);
    // Kept alive rather than destroyed, because this can run inside one of the back end's own
    // callbacks; destroying it there would pull the object from under its caller.
    retired_ = std::move(backEnd_);
}

void TDebugProcess::Run() {
    if (!backEnd_) return;
    if (!ReadyToRun()) return;
    backEnd_->run();
}

void TDebugProcess::Reset() {
    // Forced end: with the permission off, QueryStopDebugging returns false without asking while
    // the back end terminates.
    global_.SetMayAskToStop(false);
    if (backEnd_) backEnd_->terminate();
    // terminate can lead through ProcessGone to Cleanup, which retires the back end; that one is
    // dropped here, once the call has returned.
    DropRetiredBackEnd();
    global_.SetMayAskToStop(true);
}

void TDebugProcess::Pause() {
    // Only a request. stopped_ changes later, when the back end reports through onThreadStop.
    if (backEnd_) backEnd_->stop();
}

void TDebugProcess::StepOver() {
    if (TDebugView* v = GetCurrentView()) v->StepOver();
}

void TDebugProcess::TraceInto() {
    if (TDebugView* v = GetCurrentView()) v->TraceInto();
}

void TDebugProcess::RunToCursor() {
    TDebugView* v = GetCurrentView();
    if (!v || !backEnd_) return;
    std::string file;
    int line = 0;
    IDebugBrowser* b = v->Browser() ? v->Browser() : global_.Host().ActiveBrowser();
    // The cursor is read before ReadyToRun, so a missing editor or line leaves the stopped state
    // and the marks alone.
    if (!b || !b->CursorLocation(file, line) || line <= 0) return;
    if (!ReadyToRun()) return;
    backEnd_->runToCursor({ToNativePath(file), line});
}

void TDebugProcess::RunToEndOfMethod() {}

bool TDebugProcess::CanRunToEndOfMethod() { return backEnd_ && backEnd_->canRunToEndOfMethod(); }

void TDebugProcess::ShowExecutionPoint() {
    if (!SourceModifiedCheck()) return;
    if (TDebugView* v = GetCurrentView()) v->ShowStopLocation();
}

// True means the caller may go on. It is false only after the user chose to recompile, when the
// restart message has been posted and the debuggee must not be resumed.
bool TDebugProcess::SourceModifiedCheck() {
    if (!gSourceModified) return true;
    gSourceModified = false;
    if (!global_.Host().AskYesNo("Source has been modified. Recompile?")) return true;
    global_.Host().PostRecompile(info_.nodeUrl);
    return false;
}

// Gate before each resume. Once it returns true the process counts as running, with marks and stop
// positions gone, so the caller must really resume the debuggee.
bool TDebugProcess::ReadyToRun() {
    if (!SourceModifiedCheck()) return false;
    stopped_ = false;
    stopPositions_.clear();
    for (auto& v : views_) v->Running();
    return true;
}

// Puts the new view at the front of the list, the place that GetCurrentThread reads.
void TDebugProcess::NewView(int32_t threadId, bool newBrowser) {
    if (!backEnd_) return;
    UpdateLoadedClasses();
    IDebugBrowser* b = info_.browser ? info_.browser : global_.Host().ActiveBrowser();
    if (newBrowser && b && b->Project()) {
        // If the host opens no window, the view stays with the browser already found.
        if (IDebugBrowser* nb = global_.Host().OpenBrowser(b->Project()->URL())) b = nb;
    }
    views_.insert(views_.begin(), std::make_unique<TDebugView>(this, b, threadId));
    if (stopped_) views_.front()->ShowStopLocation();
}

bool TDebugProcess::ShowThreadView(int32_t threadId) {
    for (size_t i = 0; i < views_.size(); ++i)
        if (views_[i]->ThreadId() == threadId) {
            // Brings the view to the front and keeps the order of the others: [A, B, C] with a
            // match at index 2 becomes [C, A, B].
            std::rotate(views_.begin(), views_.begin() + long(i), views_.begin() + long(i) + 1);
            return true;
        }
    return false;
}

void TDebugProcess::CloseAllViews() { views_.clear(); }

// Asks only when a single view is left, as closing it would end the session. With several views,
// or when already terminating, it agrees at once.
bool TDebugProcess::QueryStopDebugging() {
    if (!global_.MayAskToStop()) return false;
    if (terminating_ || views_.size() != 1) return true;
    return global_.Host().AskYesNo("Do you want to stop debugging " + FileNameOf(info_.runTarget) + "?");
}

bool TDebugProcess::Stopped() {
    // A stop reported while Start is still launching does not yet select the process in the
    // browser.
    if (started_) {
        IDebugBrowser* b = info_.browser ? info_.browser : global_.Host().ActiveBrowser();
        if (b) b->SelectProcess(this);
        global_.SetCurrentProcess(this, b);
    }
    global_.RefreshOutput();
    // onThreadStop has already refreshed the breakpoints for newly loaded classes by calling
    // UpdateLoadedClasses; clearing the flag earlier would lose that refresh.
    classesChanged_ = false;
    for (auto& v : views_) v->ShowStopLocation();
    if (g_windowsSink) g_windowsSink->ProcessStopped(this);
    return true;
}

int32_t TDebugProcess::GetFirstThreadId() {
    if (!backEnd_) return 0;
    ITDebugThread* t = backEnd_->getFirstThread();
    return t ? t->getId() : 0;
}

ITDebugThread* TDebugProcess::GetThread(int32_t id) { return backEnd_ ? backEnd_->getThreadById(id) : nullptr; }

ITDebugThread* TDebugProcess::GetCurrentThread() {
    if (!backEnd_) return nullptr;
    // The front view decides. Without views, the thread that stopped last is used, with 0 standing
    // for none.
    int32_t id = views_.empty() ? lastStoppedThread_ : views_.front()->ThreadId();
    return id ? GetThread(id) : nullptr;
}

void TDebugProcess::ShowLocationInViews(int32_t threadId, const TDebugCodePos& pos) {
    for (auto& v : views_)
        if (v->ThreadId() == threadId) v->ShowLocation(pos);
}

// The name may be native, from the back end, or the file name of a breakpoint, so ShowLocation
// converts it before use.
std::string TDebugProcess::GetSourceName(const TDebugCodePos& pos) {
    std::string name = backEnd_ ? backEnd_->getSourceName(pos) : std::string();
    if (name.empty()) {
        // A unit whose source the back end cannot name is known from the
        // breakpoints that stopped in it.
        auto it = unitSources_.find(pos.unitId);
        if (it != unitSources_.end()) name = it->second;
    }
    return name;
}

bool TDebugProcess::IsClassDerived(const std::string& a, const std::string& b) {
    return backEnd_ && backEnd_->isClassDerived(a.c_str(), b.c_str());
}

void TDebugProcess::ApplyLogOptions() {
    if (backEnd_) backEnd_->setVMOptions(global_.LogOptions());
}

void TDebugProcess::UpdateLoadedClasses() {
    // The flag stays set until the next stop clears it in Stopped.
    if (classesChanged_) global_.RefreshBreakpoints();
}

// Marks the lines that have code, once per file and run. codeLineFiles_ remembers the file for
// that and for Cleanup, and onClassLoad takes it out again so that a newly loaded class is asked
// afresh.
void TDebugProcess::ShowCodeLines(ants::TAnt* node) {
    if (terminating_ || !backEnd_ || !node) return;
    std::string file = node->ParsedURL()->GetLastTokenValue();
    if (std::find(codeLineFiles_.begin(), codeLineFiles_.end(), file) != codeLineFiles_.end()) return;
    // The class is taken from the file name: Foo.java asks for the lines of "Foo".
    std::string cls = FileNameOf(file);
    if (size_t dot = cls.rfind('.'); dot != std::string::npos) cls.resize(dot);
    TDebugLineList* lines = backEnd_->getSourceLines(cls);
    // The file is not recorded in this case, so a later call asks again.
    if (!lines) return;
    codeLineFiles_.push_back(file);
    editor::TEditBuffer* b = OpenBuffer(node);
    for (int32_t l : *lines) {
        // Compiled lines are mapped to the editor's text; a line without a counterpart keeps its
        // compiled number.
        int current = b ? editor::GetCurrentLine(b, l) : l;
        global_.Hill()->BreakPoints().MarkNode(node, current > 0 ? current : l);
    }
    // The list belongs to the back end and goes back to it after use.
    backEnd_->freeSourceLines(lines);
}

void TDebugProcess::WriteLog(const std::string& line) {
    global_.WriteLog(info_.logTab.empty() ? program_ : info_.logTab, line);
}

// ---- output ----

void TDebugProcess::WriteLines(const std::string& format, const std::string& text, bool& lineState) {
    // Line breaks become CR LF pairs, then the text is cut at each pair.
    std::string x;
    // A lone CR, a lone LF and a CR LF pair each count as one break, so "a\rb\nc\r\n" gives three
    // lines.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            x += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            x += "\r\n";
        } else {
            x += c;
        }
    }
    size_t start = 0;
    bool first = true;
    // If the previous text ended without a break, a break at the start of this one only finishes
    // that line. After "abc", the text "\ndef\n" therefore logs "def" without an empty line before
    // it.
    bool skipEmptyFirst = lineState;
    for (;;) {
        size_t br = x.find("\r\n", start);
        if (br == std::string::npos) break;
        std::string piece = x.substr(start, br - start);
        if (!(first && skipEmptyFirst && piece.empty())) WriteLog(format + piece);
        first = false;
        start = br + 2;
    }
    if (start < x.size()) WriteLog(format + x.substr(start));
    // Carried over to the next call for the same stream; output and error output each have their
    // own flag.
    lineState = x.empty() || !x.ends_with("\r\n");
}

void TDebugProcess::ProcessEvent(uint16_t kind, const std::string& text, const std::string& recordText) {
    uint16_t opts = global_.LogOptions();
    // The event must carry the bit and the log options must have it switched on. Only the first
    // matching branch below writes.
    auto on = [&](int bit) { return (kind & (1u << bit)) && (opts & (1u << bit)); };
    if (on(kLogProcessStart))
        WriteLog("Process Start:\t" + recordText);
    else if (on(kLogProcessExit))
        WriteLog("Process Exit:\t" + recordText);
    else if (on(kLogOutput))
        WriteLines("System Output:\t", text, outContinues_);
    else if (on(kLogErrorOutput))
        WriteLines("System Error:\t", recordText, errContinues_);
}

void TDebugProcess::FetchOutput() {
    // Guards against re-entry: logging or a callback during the loop can ask for output again, and
    // a nested run would mix up pendingOutput_.
    if (!backEnd_ || fetching_) return;
    fetching_ = true;
    TDebugEvent e;
    // Bounded: a back end that keeps answering cannot hold the IDE here.
    for (int n = 0; n < 100000 && backEnd_ && backEnd_->getNextEvent(e); ++n) {
        std::string text = e.text.substr(0, 256);
        // Pieces are collected until one brings a line break, so "Hel" followed by "lo\n" is
        // logged as the single line "Hello".
        if (e.kind & kEventOutput) {
            pendingOutput_ += text;
            if (text.find('\r') != std::string::npos || text.find('\n') != std::string::npos) {
                ProcessEvent(kEventOutput, pendingOutput_, text);
                pendingOutput_.clear();
            }
        } else {
            pendingOutput_ += text;
            ProcessEvent(e.kind, pendingOutput_, text);
            pendingOutput_.clear();
        }
    }
    // Text still without a line break is written now instead of waiting for the next fetch, so a
    // prompt shows up in the log.
    if (!pendingOutput_.empty() && (global_.LogOptions() & LogOption(kLogOutput)))
        WriteLines("System Output:\t", pendingOutput_, outContinues_);
    pendingOutput_.clear();
    fetching_ = false;
}

void TDebugProcess::SaveSettings(std::vector<std::string>& lines) {
    TDebugProjectSetting* s = global_.FindSetting(info_.projectUrl, MainFileKey());
    if (!s) return;
    // With node number 3 each line starts with "debug[3].", which keeps the targets of one project
    // apart.
    std::string prefix = "debug[" + std::to_string(s->nodeNumber) + "].";
    int n = 0;
    // n advances only for breakpoints that are written, so the numbers have no gaps. Trees keep
    // their slot number instead, even when a slot is empty.
    for (MyBreakpoint* b : breakpoints_)
        if (!b->builtIn) WriteBreakpointLines(*b, n++, prefix, lines);
    for (size_t i = 0; i < 4; ++i)
        if (trees_[i]) WriteTreeLines(*trees_[i], "ct" + std::to_string(i), false, prefix, lines);
    for (size_t i = 0; i < floaters_.size(); ++i)
        WriteTreeLines(*floaters_[i], "floater" + std::to_string(i), true, prefix, lines);
}

// ---- breakpoints ----

bool IsDebugSourceNode(const ants::TAnt* node) {
    if (!node) return false;
    return node->Kind() == ants::AntKind::JavaFile || ants::IsNativeSourceNode(node);
}

ants::TAnt* TDebugProcess::NodeOfFile(const std::string& file) const { return NodeOfPath(global_.Hill(), file); }

void TDebugProcess::SetBackEndBreakpoint(MyBreakpoint& bp) {
    if (!backEnd_) return;
    if (bp.IsSource()) {
        // The running code is the text as compiled: its line is the load-time
        // line (equal to the editor line until edits move the entry).
        int32_t line = bp.location.loadLine > 0 ? bp.location.loadLine : bp.location.source.line;
        // The address of the breakpoint travels as its tag and returns in onBkptHit and
        // onBkptVerify, so the object must not move.
        bp.handle = backEnd_->breakpointAdd({ToNativePath(bp.location.source.fileName), line}, &bp);
    } else {
        // The flag tells handled from unhandled throws. The back end returns no handle here, so 1
        // serves as a mere "is set" mark and must not be followed as a pointer.
        backEnd_->exceptionBreakpointAdd(bp.location.throwKind != kThrowUnhandled);
        bp.handle = reinterpret_cast<TBreakpointHandle>(1);
    }
}

void TDebugProcess::ClearBackEndBreakpoint(MyBreakpoint& bp) {
    if (!backEnd_) return;
    if (bp.IsSource())
        backEnd_->breakpointDelete(bp.handle, &bp);
    else
        backEnd_->exceptionBreakpointDelete(bp.location.throwKind != kThrowUnhandled);
    bp.handle = nullptr;
}

bool TDebugProcess::FileOpened(ants::TAnt* node) {
    if (!node) return false;
    std::string file = node->ParsedURL()->GetLastTokenValue();
    bool any = false;
    // Walks a copy, so a change to the list made by the calls below does not invalidate the loop.
    for (MyBreakpoint* b : std::vector<MyBreakpoint*>(breakpoints_))
        if (b->IsSource() && SameText(b->FileName(), file)) {
            b->SetEnabled(b->enabled, false);
            b->ShowGlyph();
            any = true;
        }
    return any;
}

void TDebugProcess::FileClosed(ants::TAnt* node) {
    if (!node) return;
    std::string file = node->ParsedURL()->GetLastTokenValue();
    // Set for the length of the loop, so HideBreakpointGlyph uses this node instead of looking the
    // closing file up.
    closingFile_ = node;
    for (MyBreakpoint* b : breakpoints_)
        if (b->IsSource() && SameText(b->FileName(), file)) b->HideGlyph();
    closingFile_ = nullptr;
}

// On true the process owns bp; on false the caller still does and has to delete it. With quiet
// set, the options window and the replacing of an edited breakpoint are skipped.
bool TDebugProcess::AddBreakpoint(MyBreakpoint* bp, MyBreakpoint* edited, bool quiet, bool enabled, bool notify) {
    if (!quiet) {
        // Without the debugger's windows (a program without them) the
        // breakpoint is added as given.
        if (g_windowsSink && !g_windowsSink->EditBreakpointOptions(this, *bp)) return false;
        if (edited) {
            // The edited breakpoint took over the new values itself, so bp is not needed and false
            // leaves it to the caller.
            if (edited->UpdateFrom(*bp)) {
                BreakpointsChanged();
                return false;
            }
            int i = -1;
            if (edited->IsSource()) {
                FindBreakpoint(edited->FileName(), edited->Line(), 0, i);
            } else {
                auto it = std::find(breakpoints_.begin(), breakpoints_.end(), edited);
                if (it != breakpoints_.end()) i = int(it - breakpoints_.begin());
            }
            // The old breakpoint makes way for bp, even a built-in one. No notice is sent, as
            // BreakpointsChanged follows below.
            if (i >= 0) RemoveBreakpointIndex(size_t(i), false, true, false);
        }
    }
    breakpoints_.push_back(bp);
    if (notify) {
        bp->SetEnabled(enabled, true);
        bp->ShowGlyph();
    }
    // Comes after the list insertion because onBkptHit and onBkptVerify ignore tags that the list
    // does not hold.
    if (!bp->IsHeld()) bp->SetInBackEnd();
    BreakpointsChanged();
    return true;
}

bool TDebugProcess::FindBreakpoint(const std::string& file, int line, int from, int& index) const {
    if (file.empty()) return false;
    // A negative start counts as 0. Calling again with the found index plus one walks through
    // several breakpoints on one line; index is left alone when nothing is found.
    for (size_t i = size_t(std::max(from, 0)); i < breakpoints_.size(); ++i) {
        const MyBreakpoint* b = breakpoints_[i];
        if (b->IsSource() && SameText(b->FileName(), file) && b->Line() == line) {
            index = int(i);
            return true;
        }
    }
    return false;
}

void TDebugProcess::AddSourceBreakpoint(const std::string& file, int line, bool enabled, bool quiet, bool notify) {
    if (file.empty() && quiet) return;
    MyBreakpoint* b = nullptr;
    int i = -1;
    if (FindBreakpoint(file, line, 0, i)) {
        // A line that already has a breakpoint gets a second one that starts from the options of
        // the first.
        b = breakpoints_[size_t(i)]->Copy();
    } else {
        ants::TAnt* node = NodeOfFile(file);
        if (!node) return;
        TBreakpointLocation loc;
        editor::TEditBuffer* buf = OpenBuffer(node);
        if (IsDebugSourceNode(node) && buf) {
            loc.source.fileName = file;
            loc.source.line = line;
            loc.loadLine = line > 0 ? editor::GetOriginalLine(buf, line) : 0;
            if (line > 0 && loc.loadLine <= 0) loc.loadLine = line;
        } else if (IsDebugSourceNode(node)) {
            // Not open in an editor: the text as on disk is the text as loaded.
            loc.source.fileName = file;
            loc.source.line = line;
            loc.loadLine = line;
        } else {
            loc.loadLine = 1;
        }
        b = new MyBreakpoint(loc, this, false, enabled);
    }
    // A refused breakpoint was not taken into the list and is still ours.
    if (!AddBreakpoint(b, nullptr, quiet, enabled, notify)) delete b;
}

void TDebugProcess::RemoveBreakpointIndex(size_t i, bool notify, bool hideGlyph, bool keepBuiltIn) {
    if (i >= breakpoints_.size()) return;
    MyBreakpoint* b = breakpoints_[i];
    if (keepBuiltIn && b->builtIn) return;
    // The gutter entry holds a bare pointer to the breakpoint, so it is taken out there before the
    // object is deleted.
    if (hideGlyph) b->HideGlyph();
    breakpoints_.erase(breakpoints_.begin() + long(i));
    delete b;
    if (notify) BreakpointsChanged();
}

bool TDebugProcess::RemoveBreakpointAt(const std::string& file, int line, bool all, bool hideGlyphs) {
    bool found = false;
    for (size_t i = 0; i < breakpoints_.size();) {
        MyBreakpoint* b = breakpoints_[i];
        if (!b->builtIn && b->IsSource() && SameText(b->FileName(), file) && b->Line() == line) {
            found = true;
            // Removal shifts the next breakpoint into slot i, so i advances only when nothing was
            // removed.
            RemoveBreakpointIndex(i, true, hideGlyphs, true);
            if (!all) break;
        } else {
            ++i;
        }
    }
    return found;
}

void TDebugProcess::RemoveFileBreakpoints(const std::string& file) {
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (size_t i = breakpoints_.size(); i-- > 0;) {
        MyBreakpoint* b = breakpoints_[i];
        if (!b->builtIn && b->IsSource() && SameText(b->FileName(), file)) RemoveBreakpointIndex(i, true, true, true);
    }
}

void TDebugProcess::ToggleBreakpointAtCursor() {
    std::string file;
    int line = 0;
    if (!global_.GetCursorLocation(file, line)) return;
    // If the line had breakpoints, all of them go; otherwise a new enabled one is added without
    // asking for options.
    if (!RemoveBreakpointAt(file, line, true, true)) AddSourceBreakpoint(file, line, true, true, true);
}

TMarkedBreakpoint* TDebugProcess::FindGutterEntry(const MyBreakpoint& bp) {
    for (auto& e : gutter_)
        for (MyBreakpoint* b : e->breakpoints)
            if (b == &bp || b->SameLocation(bp)) return e.get();
    return nullptr;
}

// Joins the gutter entry of the location or creates it. The entry's counts of enabled and disabled
// breakpoints decide how the shared mark looks.
void TDebugProcess::ShowBreakpointGlyph(MyBreakpoint& bp) {
    if (!bp.IsSource()) return;
    ants::TAnt* node = NodeOfFile(bp.FileName());
    if (!IsDebugSourceNode(node) || !OpenBuffer(node)) {
        // Not in an editor: the glyph is shown when the file opens.
        bp.glyphShown = false;
        return;
    }
    ants::TAntBreakPointList& list = global_.Hill()->BreakPoints();
    if (TMarkedBreakpoint* e = FindGutterEntry(bp)) {
        if (std::find(e->breakpoints.begin(), e->breakpoints.end(), &bp) != e->breakpoints.end()) return;
        // Breakpoints that share an entry also share the load-time line, taken from the first one.
        bp.location.loadLine = e->breakpoints.front()->location.loadLine;
        e->breakpoints.push_back(&bp);
        if (bp.enabled) {
            // Only the first enabled breakpoint changes the mark; with others enabled before it,
            // the mark already shows that state.
            if (++e->enabledCount == 1) SetModelState(global_.Hill(), node, bp.Line(), true, true);
        } else {
            ++e->disabledCount;
        }
        return;
    }
    if (bp.Line() > 0) {
        int orig = editor::GetOriginalLine(OpenBuffer(node), bp.Line());
        if (orig > 0) bp.location.loadLine = orig;
    }
    auto e = std::make_unique<TMarkedBreakpoint>(this);
    e->breakpoints.push_back(&bp);
    (bp.enabled ? e->enabledCount : e->disabledCount) = 1;
    // gutter_ owns the entry and the model gets a bare pointer. It stays valid while the vector
    // grows because the entry is allocated on its own.
    TMarkedBreakpoint* raw = e.get();
    gutter_.push_back(std::move(e));
    list.AddBreakpoint(node, bp.Line(), raw, bp.name, bp.enabled, bp.enabled ? bp.valid : true);
}

void TDebugProcess::UpdateBreakpointGlyph(MyBreakpoint& bp) {
    TMarkedBreakpoint* e = FindGutterEntry(bp);
    ants::TAnt* node = NodeOfFile(bp.FileName());
    if (!e || !node) return;
    // The counts are rebuilt rather than adjusted, since the breakpoint's flag has already
    // changed. The model is told only when the enabled count moves between zero and non-zero:
    // going from 2 to 1 changes nothing.
    int before = e->enabledCount;
    e->enabledCount = 0;
    e->disabledCount = 0;
    for (MyBreakpoint* b : e->breakpoints) (b->enabled ? e->enabledCount : e->disabledCount)++;
    if ((before == 0) != (e->enabledCount == 0)) SetModelState(global_.Hill(), node, bp.Line(), e->enabledCount > 0, true);
}

void TDebugProcess::HideBreakpointGlyph(MyBreakpoint& bp) {
    if (!bp.IsSource()) return;
    for (size_t i = 0; i < gutter_.size(); ++i) {
        TMarkedBreakpoint* e = gutter_[i].get();
        auto it = std::find(e->breakpoints.begin(), e->breakpoints.end(), &bp);
        if (it == e->breakpoints.end()) continue;
        // The count lowered next is picked by the current enabled flag, so the flag has to agree
        // with what the entry last counted.
        e->breakpoints.erase(it);
        (bp.enabled ? e->enabledCount : e->disabledCount)--;
        ants::TAnt* node = closingFile_ ? closingFile_ : NodeOfFile(bp.FileName());
        ants::TAntHill* hill = global_.Hill();
        if (e->breakpoints.empty()) {
            // The model holds a pointer to the entry, so its mark is removed before the entry is
            // freed.
            if (node && hill) hill->BreakPoints().RemoveBreakpoint(node, bp.Line());
            gutter_.erase(gutter_.begin() + long(i));
        } else if (bp.enabled && e->enabledCount == 0 && node && hill) {
            // Disabled breakpoints remain on the line, so the mark stays but turns disabled.
            SetModelState(hill, node, bp.Line(), false, true);
        }
        return;
    }
}

void TDebugProcess::DropGutterEntry(ants::TBPNotifyClass* entry) {
    for (auto& e : gutter_)
        if (e.get() == entry) {
            // Copied because each RemoveBreakpoint takes itself out of the entry's list, and the
            // last one frees the entry. For the same reason the loop over gutter_ must not
            // continue afterwards.
            std::vector<MyBreakpoint*> bps = e->breakpoints;
            for (MyBreakpoint* b : bps) RemoveBreakpoint(b);
            return;
        }
}

void TDebugProcess::RemoveBreakpoint(MyBreakpoint* bp) {
    auto it = std::find(breakpoints_.begin(), breakpoints_.end(), bp);
    if (it != breakpoints_.end()) RemoveBreakpointIndex(size_t(it - breakpoints_.begin()), true, true, true);
}

void TDebugProcess::RemoveAllBreakpoints(bool keepBuiltIn, bool notify) {
    // Goes from the back so that erasing does not disturb the remaining indexes; a single notice
    // then covers the whole removal.
    for (size_t i = breakpoints_.size(); i-- > 0;) RemoveBreakpointIndex(i, false, true, keepBuiltIn);
    if (notify) BreakpointsChanged();
}

void TDebugProcess::EnableBreakpointsByName(const std::string& name, bool enable) {
    for (MyBreakpoint* b : breakpoints_)
        if (b->name == name) b->SetEnabled(enable, false);
    // One notice covers all the matches and is sent even when there were none.
    BreakpointsChanged();
}

void TDebugProcess::EnableGroup(const std::string& group, bool enable) {
    for (MyBreakpoint* b : breakpoints_)
        if (b->group == group) b->SetEnabled(enable, false);
    BreakpointsChanged();
}

void TDebugProcess::EnableAllBreakpoints(bool enable) {
    // This includes the built-in exception breakpoint.
    for (MyBreakpoint* b : breakpoints_) b->SetEnabled(enable, false);
    BreakpointsChanged();
}

void TDebugProcess::AddLinkedProcess(TDebugProcess* p) {
    if (std::find(linked_.begin(), linked_.end(), p) == linked_.end()) linked_.push_back(p);
}

void TDebugProcess::RemoveLinkedProcess(TDebugProcess* p) { std::erase(linked_, p); }

void TDebugProcess::ForwardRemoveBreakpoint(const std::string& file, int line, bool all) {
    // Calls the linked process's plain removal, not its forwarding one, so two processes linked to
    // each other do not pass the request back and forth.
    for (TDebugProcess* p : linked_) p->RemoveBreakpointAt(file, line, all, false);
}

void TDebugProcess::ForwardAddBreakpoint(const std::string& file, int line, bool enabled, bool quiet) {
    for (TDebugProcess* p : linked_) p->AddSourceBreakpoint(file, line, enabled, quiet, false);
}

void TDebugProcess::UnlinkAll() {
    // Each partner drops its link to this process, so none keeps a pointer to it once it is gone.
    for (TDebugProcess* p : linked_) p->RemoveLinkedProcess(this);
    linked_.clear();
}

// Adds quietly and without showing glyphs. other must be a different process, since adding grows
// the very list that would be walked.
void TDebugProcess::CopyBreakpointsFrom(TDebugProcess& other, const std::string& file) {
    for (MyBreakpoint* b : other.breakpoints_)
        if (b->IsSource() && b->FileName() == file) AddSourceBreakpoint(file, b->Line(), b->enabled, true, false);
}

void TDebugProcess::BreakpointsChanged() {
    global_.RefreshBreakpoints();
    // Breakpoints are saved with the project, so changing them makes it modified.
    SetProjectModified(true);
}

// ---- the back end's events ----

void TDebugProcCallback::processMessages() { d_->global_.Host().ProcessMessages(); }

// The callback object belongs to the process, and ProcessGone may drop the last reference, so
// nothing of either may be read after that call.
int32_t TDebugProcCallback::onProcessGone() { return d_->ProcessGone() ? 1 : 0; }

int32_t TDebugProcCallback::onTerminate() {
    for (auto& v : d_->views_) v->Running();
    return 0;
}

int32_t TDebugProcCallback::onThreadStop(ITDebugThread* t) {
    d_->stopped_ = true;
    ++d_->stopCount_;
    // Has to come before Stopped, which clears the flag this depends on.
    d_->UpdateLoadedClasses();
    if (t) {
        d_->lastStoppedThread_ = t->getId();
        // A view already on the thread comes to the front. Failing that, a lone view switches to
        // the thread, while several views keep the threads they show.
        if (!d_->ShowThreadView(t->getId()) && d_->views_.size() == 1) d_->views_.front()->SetThread(t->getId());
    } else {
        d_->lastStoppedThread_ = 0;
    }
    return d_->Stopped() ? 1 : 0;
}

void TDebugProcCallback::onThreadGone(ITDebugThread* t, bool log) {
    if (!t) return;
    // Without this, GetCurrentThread would ask for a thread that no longer exists.
    if (t->getId() == d_->lastStoppedThread_) d_->lastStoppedThread_ = 0;
    if (g_windowsSink) g_windowsSink->ThreadGone(d_, t->getId());
    if (log && d_->global_.HasLogOption(kLogThreadExit)) d_->WriteLog("Thread Exit:\t" + std::to_string(t->getId()));
    d_->global_.RefreshOutput();
}

void TDebugProcCallback::onThreadCreate(ITDebugThread* t, bool log) {
    if (t && log && d_->global_.HasLogOption(kLogThreadStart))
        d_->WriteLog("Thread Start:\t" + std::to_string(t->getId()));
    d_->global_.RefreshOutput();
}

// Returns whether the class counts as the user's own code. fullSourceName is filled in only when
// the class list given to Start names a source.
bool TDebugProcCallback::onClassLoad(const std::string& className, std::string& fullSourceName) {
    d_->classLoaded_ = true;
    d_->classesChanged_ = true;
    auto it = std::lower_bound(d_->classMapNames_.begin(), d_->classMapNames_.end(), className);
    std::string source;
    if (it != d_->classMapNames_.end() && *it == className)
        source = d_->sourceList_[size_t(d_->classMapIndex_[size_t(it - d_->classMapNames_.begin())])];
    if (!source.empty()) {
        fullSourceName = source;
        // The new class may bring other code lines, so ShowCodeLines is allowed to fetch them
        // again for this file.
        std::erase(d_->codeLineFiles_, source);
    }
    if (d_->global_.HasLogOption(kLogClassLoad))
        d_->WriteLog("Class Load:\t" + className);
    else
        d_->global_.RefreshOutput();
    d_->loadedClasses_.push_back(className);
    // A class in (or below) a no-step package is not the user's code.
    int verdict = 1;
    // The character after the prefix must be a dot: package "java" covers java.lang.String but not
    // javax.swing.JButton.
    for (const std::string& p : d_->global_.NoStepPackages())
        if (!p.empty() && className.size() > p.size() && className.compare(0, p.size(), p) == 0 &&
            className[p.size()] == '.')
            verdict = 0;
    d_->verdicts_.emplace_back(className, verdict);
    return verdict != 0;
}

void TDebugProcCallback::onClassUnload(const std::string&) { d_->global_.RefreshOutput(); }

// Lets each matching exception breakpoint count, log and act, and returns true if at least one
// wants to halt and the back end accepts a stop.
bool TDebugProcCallback::onExceptionRaised(const TDebugCodePos& pos, ITDebugThread* thread, uint8_t kind,
                                           const std::string& description, bool stopWanted) {
    bool stop = false;
    for (MyBreakpoint* b : std::vector<MyBreakpoint*>(d_->breakpoints_)) {
        if (!b->IsException() || !b->enabled || b->location.throwKind != kind) continue;
        const std::string& want = b->location.className;
        if (kind == kThrowHandled && b->location.handling == kHandleClass && !SameText(want, description)) {
            std::string simple = description;
            // A wanted name without a package is compared with the last part only, so
            // "IOException" matches java.io.IOException. With a package the full name must match;
            // otherwise a derived class still counts.
            if (want.find('.') == std::string::npos) {
                size_t dot = description.rfind('.');
                if (dot != std::string::npos) simple = description.substr(dot + 1);
            }
            if (!SameText(want, simple) && !d_->IsClassDerived(description, want)) continue;
        }
        std::string src = d_->GetSourceName(pos);
        std::string text = "Exception breakpoint " + b->name + " occurred at line " + std::to_string(pos.line) +
                           " in file " + src + ". : " + description +
                           (kind == kThrowHandled ? " thrown (handled)." : " thrown (unhandled).") +
                           " Do you want to continue running?";
        // Asked before logging and the dialog, so a hit that does not count leaves no trace for
        // the user.
        if (!b->HitTest(thread)) continue;
        if (b->log && d_->global_.HasLogOption(kLogBreakpoint)) d_->WriteLog(text);
        bool halt;
        // With a dialog, No halts at once and skips the actions; Yes runs them, and they may still
        // halt.
        if (b->dialog)
            halt = !d_->global_.Host().AskYesNo(text) || b->RunActions(thread, pos);
        else
            halt = b->RunActions(thread, pos);
        stop = stop || halt;
    }
    if (stop && stopWanted) {
        // Only views of this thread move, and only when the stop really takes place.
        if (thread) d_->ShowLocationInViews(thread->getId(), pos);
        return true;
    }
    return false;
}

bool TDebugProcCallback::onBkptHit(TBreakpointTag tag, const TDebugCodePos& pos, ITDebugThread* thread) {
    auto* b = static_cast<MyBreakpoint*>(tag);
    // The address is compared before it is used, because the back end may report a breakpoint that
    // has since been deleted.
    if (std::find(d_->breakpoints_.begin(), d_->breakpoints_.end(), b) == d_->breakpoints_.end()) return false;
    if (!b->HitTest(thread)) return false;
    std::string text = "Stopped at line " + std::to_string(b->location.loadLine) + " in file " +
                       ToNativePath(b->FileName()) + ". Source breakpoint " + b->name + " occurred.";
    if (b->log && d_->global_.HasLogOption(kLogBreakpoint)) d_->WriteLog(text);
    if (b->dialog) d_->global_.Host().ShowError(text);
    bool halt = b->RunActions(thread, pos);
    // Kept for ShowStopLocation, which falls back on it when the thread itself yields no position.
    // ReadyToRun drops it on the next resume.
    if (halt && thread) d_->stopPositions_[thread->getId()] = pos;
    // Remembered even when execution goes on, so GetSourceName can later name units that the back
    // end cannot.
    if (pos.unitId) d_->unitSources_[pos.unitId] = b->FileName();
    return halt;
}

void TDebugProcCallback::onBkptVerify(TBreakpointTag tag, bool invalid) {
    auto* b = static_cast<MyBreakpoint*>(tag);
    // The same address check as in onBkptHit; a verdict on a deleted breakpoint is ignored.
    if (std::find(d_->breakpoints_.begin(), d_->breakpoints_.end(), b) != d_->breakpoints_.end()) b->Verify(invalid);
}

int32_t TDebugProcCallback::evaluateExpr(const char* expr, ITDebugThread* thread, const TDebugCodePos& pos,
                                         char* result, int32_t size) {
    // The buffer is emptied first, so the caller finds a terminated string even when nothing is
    // evaluated.
    if (result && size > 0) result[0] = 0;
    if (!g_evaluator || !expr || !result || size <= 0) return 0;
    return g_evaluator->EvaluateExpr(*d_, expr, thread, pos, result, size) ? 1 : 0;
}

std::string TDebugProcCallback::formFullName(const std::string& className, const std::string& fileName) {
    IDebugHost& host = d_->global_.Host();
    // The back end may name the file with its package folders: the name counts.
    std::string base = FileNameOf(fileName);
    if (size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    std::string simple = className;
    if (size_t dot = className.rfind('.'); dot != std::string::npos) {
        // Gives the source file the package of the class: a.b.Outer$Inner in x/Outer.java looks
        // for "a.b.Outer", and the simple name becomes "Outer$Inner".
        base = className.substr(0, dot) + "." + base;
        simple = className.substr(dot + 1);
    }
    // The resolver answers "path$$name"; only the path is wanted.
    auto cut = [](std::string r) {
        if (size_t d = r.find("$$"); d != std::string::npos) r.resize(d);
        return r;
    };
    auto isClassFile = [](const std::string& r) {
        return r.size() >= 6 && SameText(r.substr(r.size() - 6), ".class");
    };
    std::string r = cut(host.ResolveClassName(base));
    if (!r.empty() && !isClassFile(r)) return r;
    std::string stem = FileNameOf(r);
    if (size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    // Only a .class file or nothing was found. If its name differs from the class, as for Helper
    // declared in Outer.java, the class's own name is tried.
    if (r.empty() || !SameText(stem, simple)) {
        std::string c = cut(host.ResolveClassName(className));
        if (!c.empty())
            r = c;
        else if (isClassFile(r))
            r.clear();
    }
    return r;
}

bool TDebugProcCallback::readyToRun() { return d_->ReadyToRun(); }

}  // namespace ide::debugger
