/*
 * Holds the set of debug processes and the one that is current, and steers what the editor, the
 * Run commands and the project model ask of them. A start goes from StartProcess to
 * StartDebugProcess, which builds the debuggee's environment, starts the current process and
 * installs its handlers. Files opened before a process exists wait in one list, files shown later
 * sit in another, and SetCurrentProcess hands both on when the current process appears or changes.
 * Per-project settings live in a store keyed by project URL and main file, which loading fills, a
 * save renumbers and a process can take entries from. Nodes and browsers are held as plain
 * pointers, so the close hooks must run before a node goes away.
 */
#include "ide/debugger/DebugGlobal.h"

#include <algorithm>
#include <cctype>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/JavaSettings.h"
#include "ide/debugger/api/DebugBackEnds.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"

namespace ide::debugger {

// Kept outside the controller, yet loaded and saved with its options.
bool showHexValues = false;

namespace {
// Set by the constructor and cleared by the destructor only if it still points at that object, so
// a newer instance is not unregistered by an older one.
TDebugGlobal* gInstance = nullptr;

std::string FileOf(ants::TAnt* node) { return node ? node->ParsedURL()->GetLastTokenValue() : std::string(); }

std::string BaseName(const std::string& path) {
    size_t s = path.find_last_of("\\/");
    return s == std::string::npos ? path : path.substr(s + 1);
}

// Compares byte by byte, ignoring case. The casts are needed because tolower is undefined for
// negative char values, which bytes above 127 can be.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Strips every byte up to and including the space, so tabs and line ends go too. The unsigned
// casts keep bytes above 127 from counting as blanks.
std::string TrimText(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Blank pieces are dropped and the rest trimmed: "a., ,b." gives "a." and "b.", and an empty
// string gives an empty list.
std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t c = s.find(',', start);
        std::string piece = TrimText(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (!piece.empty()) out.push_back(piece);
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out;
}
}  // namespace

TDebugGlobal* TDebugGlobal::Instance() { return gInstance; }

TDebugGlobal::TDebugGlobal(IDebugHost& host) : host_(host) {
    factory_ = [](uint8_t kind, ITDebugProcCallback* cb, const char* program, const char* args,
                  std::unique_ptr<std::vector<std::string>> env, const char* wd, const std::string& jdk,
                  const std::string& remote) {
        return CreateDebugProcApi(kind, cb, program, args, std::move(env), wd, jdk, remote);
    };
    // These defaults hold until LoadOptions finds a stored list or SetNoStepPackages replaces
    // them.
    noStep_ = SplitComma(kDefaultNoStepPackages);
    gInstance = this;
}

// Ends the runs first, while the list and the current process are still in place. Cleanup is for a
// process that is still active after Reset.
TDebugGlobal::~TDebugGlobal() {
    for (size_t i = processes_.size(); i-- > 0;) {
        TDebugProcess* p = processes_[i];
        if (p->IsActive()) p->Reset();
        if (p->IsActive()) p->Cleanup();
    }
    // The list is emptied and the current process cleared before the deletes, so a call that comes
    // back here from a process destructor meets no half-deleted process. The back ends are freed
    // last, after the processes that use them.
    std::vector<TDebugProcess*> all = std::move(processes_);
    current_ = nullptr;
    for (TDebugProcess* p : all) delete p;
    store_.clear();
    if (gInstance == this) gInstance = nullptr;
    FreeDebuggerBackEnds();
}

// Gives null for an empty URL, for a node that is not a project, and when the lookup throws, so
// callers need only a null check.
ants::TAnt_Project* TDebugGlobal::ProjectOfUrl(const std::string& url) {
    if (url.empty() || !Hill()) return nullptr;
    try {
        return dynamic_cast<ants::TAnt_Project*>(Hill()->Factory().FindAnt(url));
    } catch (...) {
        return nullptr;
    }
}

// ---- debug processes ----

TDebugProcess* TDebugGlobal::NewProcess(IDebugBrowser* browser, ants::TAnt_Project* project) {
    TDebugStartupInfo info;
    info.browser = browser;
    // The browser's node is recorded only when there is no project; with one, the project's URL
    // and default runnable describe the run instead.
    if (!project && browser && browser->CurrentNode()) info.nodeUrl = browser->CurrentNode()->URL();
    if (project) {
        info.projectUrl = project->URL();
        info.runTarget = project->GetDefaultRunnablePath();
    }
    auto* p = new TDebugProcess(*this, info);
    if (project) p->SetRemoteHost(project->GetSetting("RemoteDebugHost"));
    processes_.push_back(p);
    // The new process is listed before it becomes current. Callers rely on this step: they ignore
    // the return value and read current_ afterwards.
    SetCurrentProcess(p, browser);
    return p;
}

// Ignores a process that is not listed, so a second call does no harm. The process leaves the list
// before the current one is cleared, and Release comes last because p may be gone after it.
void TDebugGlobal::RemoveProcess(TDebugProcess* p) {
    auto it = std::find(processes_.begin(), processes_.end(), p);
    if (it == processes_.end()) return;
    p->UnlinkAll();
    processes_.erase(it);
    if (current_ == p) SetCurrentProcess(nullptr, host_.ActiveBrowser());
    p->Release();
}

// Handles three changes: none to one, one to another, and one to none. The same process again
// returns at once, without a refresh.
void TDebugGlobal::SetCurrentProcess(TDebugProcess* s, IDebugBrowser* browser) {
    if (s == current_) return;
    if (!current_ && s) {
        current_ = s;
        std::vector<ants::TAnt*> pending = std::move(pendingOpen_);
        // A moved-from vector has no guaranteed content, so it is cleared before FileOpened runs.
        pendingOpen_.clear();
        for (ants::TAnt* f : pending) s->FileOpened(f);
        if (browser && browser->CurrentNode()) s->FileOpened(browser->CurrentNode());
    } else if (current_ && s) {
        // The old process stays current while its files are closed; only then does the new one get
        // them. With A in use and B not, A is closed on the old process and opened on the new one,
        // and B drops out of the list.
        std::vector<ants::TAnt*> kept;
        for (ants::TAnt* f : shownFiles_)
            if (f->IsInUse()) {
                current_->FileClosed(f);
                kept.push_back(f);
            }
        shownFiles_ = kept;
        current_ = s;
        for (ants::TAnt* f : shownFiles_) s->FileOpened(f);
    } else {
        current_ = nullptr;
    }
    RefreshBreakpoints();
    if (browser && !host_.IsCompiling() && current_) browser->ShowStatus(GetProcessName(current_));
}

// Despite the name, a process that is already running passes; only a terminating process or a
// closing browser fails the test. A null browser does not count as closing.
bool TDebugGlobal::HasIdleProcess(IDebugBrowser* browser) const {
    return current_ && !current_->IsTerminating() && !(browser && browser->Closing());
}

// Finds an active process whose run target equals the file in question. A match also becomes the
// current process, so this is more than a query.
bool TDebugGlobal::IsTargetRunning(bool fromProject) {
    bool anyActive = current_ && current_->IsActive();
    for (TDebugProcess* p : processes_) anyActive = anyActive || p->IsActive();
    if (!anyActive) return false;
    IDebugBrowser* b = host_.ActiveBrowser();
    if (!b) return false;
    std::string target;
    // Without fromProject the project's default runnable is the target, with the active project's
    // runnable node as fallback when that path is empty. Otherwise, or when the browser has no
    // project, an open debug or watch tab wins over the editor's node.
    if (!fromProject && b->Project()) {
        target = b->Project()->GetDefaultRunnablePath();
        if (target.empty() && Hill())
            if (ants::TAnt_Project* ap = Hill()->ProjectList().ActiveProject())
                if (ants::TAnt* n = ap->GetDefaultRunnable()) target = FileOf(n);
    } else if (b->DebugOrWatchTabActive() && b->Process()) {
        target = b->Process()->GetProgram();
    } else if (ants::TAnt* n = b->CurrentNode(); n && n->isRunnable()) {
        target = FileOf(n);
    }
    for (TDebugProcess* p : processes_)
        if (p->IsActive() && p->GetRunTarget() == target) {
            SetCurrentProcess(p, b);
            return true;
        }
    return false;
}

// True when the editor shows a runnable file that is not the project's default one. Without a
// project, any runnable node counts as another target.
bool TDebugGlobal::IsOtherTarget() {
    IDebugBrowser* b = host_.ActiveBrowser();
    if (!b || b->DebugOrWatchTabActive()) return false;
    ants::TAnt* n = b->CurrentNode();
    if (!n || !n->isRunnable()) return false;
    if (!b->Project()) return true;
    return FileOf(n) != b->Project()->GetDefaultRunnablePath();
}

// Makes the runnable file in the editor the project's default when the current process has another
// target. If the process runs A.java and the editor shows B.java, B.java becomes the default and
// the browser is told to select the current process.
void TDebugGlobal::SyncRunTarget() {
    IDebugBrowser* b = host_.ActiveBrowser();
    if (!b || !b->Project()) return;
    ants::TAnt* n = b->CurrentNode();
    if (!n || !n->isRunnable()) return;
    std::string file = FileOf(n);
    if (current_ && file != current_->GetRunTarget()) {
        b->Project()->SetDefaultRunnablePath(file);
        b->SelectProcess(current_);
    }
}

// Fills the record that the next StartDebugProcess hands to the process and then discards. A start
// turned down at its first check leaves the record waiting.
void TDebugGlobal::SetStartupInfo(IDebugBrowser* browser, ants::TAnt_Project* project, ants::TAnt* node) {
    if (!pending_) pending_ = std::make_unique<TDebugStartupInfo>();
    pending_->browser = browser;
    pending_->nodeUrl = node ? node->URL() : std::string();
    pending_->projectUrl = project ? project->URL() : std::string();
    pending_->runTarget = project ? project->GetDefaultRunnablePath() : std::string();
}

std::string TDebugGlobal::GetProcessName(TDebugProcess* p) const {
    return p ? BaseName(p->GetRunTarget()) : std::string();
}

std::string TDebugGlobal::GetCurrentRunTarget() const { return GetProcessName(current_); }

TDebugProcess* TDebugGlobal::StartDebugProcess(const std::string& program, const std::vector<std::string>* classSources,
                                               std::function<void()> ended,
                                               std::function<void(TDebugProcess*)> handler) {
    IDebugBrowser* browser = host_.ActiveBrowser();
    if (!HasIdleProcess(browser)) return nullptr;
    SyncRunTarget();
    // Read after the sync, so that a switch made while the browser selects a process is picked up.
    TDebugProcess* s = current_;
    // The debuggee gets its own environment: the IDE's is never changed.
    platform::Environment env = host_.ChildEnvironment();
    if (Hill()) {
        auto settings = ants::TJavaSettings::Create(*Hill());
        std::string out = settings->GetOutPath();
        std::string cp = settings->GetClassPath();
        // The stub archive is taken out of the debuggee's class path; all other entries keep their
        // order.
        if (!ants::JdkStubArchive().empty()) {
            std::vector<std::string> entries;
            SplitPathToStrings(cp, false, entries, false);
            std::erase(entries, ants::JdkStubArchive());
            cp = JoinPathList(entries);
        }
        // The output folder goes in front unless the path already begins with it, so freshly
        // compiled classes are found first: out "bin" and path "lib.jar" give "bin;lib.jar". An
        // empty path becomes just the output folder, with no stray semicolon.
        if (!out.empty() && !cp.starts_with(out)) cp = cp.empty() ? out : out + ";" + cp;
        env.Set("CLASSPATH", ants::NativeClassPath(cp));
    }
    bool ok = false;
    bool java = false;
    if (!pending_) pending_ = std::make_unique<TDebugStartupInfo>();
    pending_->logTab = program;
    host_.OpenLogTab(program);
    // Stays false for the whole start and is set again on the way out, after success and failure
    // alike. A new early return between the two lines would leave it off.
    mayAskToStop_ = false;
    java = s->ResetBackEndKind();
    // Checked after ResetBackEndKind, which settles the kind. Without a kind nothing is started
    // and the failure branch below runs.
    if (s->HasBackEndKind()) {
        if (java) {
            env.Unset("JAVA_COMPILER");
            env.Unset("java_compiler");
        }
        // The environment and the startup record must be in place before Start.
        s->SetChildEnvironment(std::make_unique<std::vector<std::string>>(env.ToStrings()));
        s->TakeStartupInfo(*pending_);
        ok = s->Start(program, classSources);
        // Installed after Start has returned, so Start itself runs without these two handlers.
        s->SetEndedHandler(std::move(ended));
        s->SetProcessHandler(std::move(handler));
    }
    pending_.reset();
    s->DropRetiredBackEnd();
    TDebugProcess* result = nullptr;
    if (!ok) {
        if (s->IsActive()) s->Cleanup();
        // A run ended inside the start (or never began) needs no handlers.
        s->SetEndedHandler(nullptr);
    } else {
        // The view and the breakpoint refresh come before Run, so they are done before a Java
        // debuggee is told to go on. For other kinds this method issues no Run.
        s->NewView(s->GetFirstThreadId(), false);
        RefreshBreakpoints();
        result = s;
        if (java) s->Run();
    }
    mayAskToStop_ = true;
    return result;
}

// Entry point of the project model: it makes a process when none is current and returns null after
// logging a failed start. The parameter list is not used.
ants::IDebugProcess* TDebugGlobal::StartProcess(const std::string& program, const std::vector<std::string>&,
                                                ants::TAntRunEnv* env) {
    if (!current_) {
        IDebugBrowser* b = host_.ActiveBrowser();
        // A browser decides the project, even if it has none; the active project of the hill is
        // asked only when there is no browser at all.
        NewProcess(b, b ? b->Project() : Hill() ? Hill()->ProjectList().ActiveProject() : nullptr);
    }
    if (current_ && env && env->Node()) {
        // The run target is the node the environment runs.
        std::string file = FileOf(env->Node());
        // Only an empty run target is filled, so a target chosen earlier survives.
        if (current_->GetRunTarget().empty()) current_->SetRunTarget(file);
    }
    // The handler keeps a bare pointer to env, so env has to live until the run has ended or the
    // handler is replaced.
    TDebugProcess* p = StartDebugProcess(program, nullptr, env ? std::function<void()>([env] { env->ProcessEnded(); })
                                                               : std::function<void()>(),
                                         nullptr);
    if (!p) {
        host_.LogNotStarted(program);
        return nullptr;
    }
    // The caller owns this reference and has to release it; the process list keeps its own.
    p->AddRef();  // the run environment's reference
    return p;
}

// Starts nothing itself. It makes sure a process is current and marks it to stop at the first
// line, which the start that follows acts on.
void TDebugGlobal::PrepareStep() {
    SyncRunTarget();
    if (!current_) {
        IDebugBrowser* b = host_.ActiveBrowser();
        NewProcess(b, b ? b->Project() : Hill() ? Hill()->ProjectList().ActiveProject() : nullptr);
    }
    if (current_) current_->StopAtFirstLine();
}

// Unlike the destructor, it runs no Cleanup and removes nothing from the list.
void TDebugGlobal::ResetAll() {
    for (size_t i = processes_.size(); i-- > 0;) processes_[i]->Reset();
}

// ---- commands ----

void TDebugGlobal::StepOver() {
    if (auto* p = GetActiveProcess()) p->StepOver();
}
void TDebugGlobal::TraceInto() {
    if (auto* p = GetActiveProcess()) p->TraceInto();
}
void TDebugGlobal::RunToCursor() {
    if (auto* p = GetActiveProcess()) p->RunToCursor();
}
void TDebugGlobal::RunToEndOfMethod() {
    if (auto* p = GetActiveProcess()) p->RunToEndOfMethod();
}
bool TDebugGlobal::CanRunToEndOfMethod() {
    auto* p = GetActiveProcess();
    return p && p->CanRunToEndOfMethod();
}
void TDebugGlobal::ShowExecutionPoint() {
    if (auto* p = GetActiveProcess()) p->ShowExecutionPoint();
}
void TDebugGlobal::Pause() {
    if (auto* p = GetActiveProcess()) p->Pause();
}
void TDebugGlobal::Reset() {
    if (auto* p = GetActiveProcess()) p->Reset();
}
// Goes to the current process even when it is not running, unlike the stepping commands, which
// need an active one.
void TDebugGlobal::ToggleBreakpoint() {
    if (current_) current_->ToggleBreakpointAtCursor();
}

void TDebugGlobal::AddBreakpoint() {
    std::string file;
    int line = 0;
    if (!GetCursorLocation(file, line)) return;
    if (!current_) return;
    current_->AddSourceBreakpoint(file, line, true, false, true);
    // The file is remembered as shown, so a later switch of the current process opens it on the
    // new one as well.
    if (IDebugBrowser* b = host_.ActiveBrowser())
        if (ants::TAnt* n = b->CurrentNode())
            if (std::find(shownFiles_.begin(), shownFiles_.end(), n) == shownFiles_.end()) shownFiles_.push_back(n);
}

bool TDebugGlobal::GetCursorLocation(std::string& file, int& line) {
    IDebugBrowser* b = host_.ActiveBrowser();
    return b && b->CursorLocation(file, line) && line > 0;
}

std::string TDebugGlobal::GetCursorWord() {
    IDebugBrowser* b = host_.ActiveBrowser();
    return b && GetActiveProcess() ? b->CursorWord() : std::string();
}

// ---- editor, project and browser hooks ----

void TDebugGlobal::FileOpened(ants::TAnt* node) {
    if (!node) return;
    // With a current process, the node is listed if the process accepts it or the browser has no
    // process of its own. Without one, a node in use waits in pendingOpen_ until SetCurrentProcess
    // delivers it. Neither list takes a node twice.
    if (current_) {
        IDebugBrowser* b = host_.ActiveBrowser();
        if (current_->FileOpened(node) || (b && !b->Process()))
            if (std::find(shownFiles_.begin(), shownFiles_.end(), node) == shownFiles_.end()) shownFiles_.push_back(node);
    } else if (node->IsInProjectUse() || node->IsInUse()) {
        if (std::find(pendingOpen_.begin(), pendingOpen_.end(), node) == pendingOpen_.end()) pendingOpen_.push_back(node);
    }
}

// Both lists hold bare node pointers, so a closed node has to leave them here.
void TDebugGlobal::FileClosed(ants::TAnt* node) {
    if (current_) current_->FileClosed(node);
    std::erase(shownFiles_, node);
    std::erase(pendingOpen_, node);
}

void TDebugGlobal::SourceChanged(ants::TAnt* node) {
    if (!IsDebugSourceNode(node)) return;
    // An editor shown or activated tells this too: only changed text makes the debuggee stale.
    if (node->isModified()) SetSourceModified(true);
    // Code lines are redrawn only for processes that are active and stopped. The usage count is
    // raised around the call so the node stays in use throughout.
    for (TDebugProcess* p : processes_)
        if (p->IsActive() && p->IsStopped()) {
            node->IncUsage();
            p->ShowCodeLines(node);
            node->DecUsage();
        }
}

// Adding may create a process, through AddBreakpointAt; removing without a current process does
// nothing.
void TDebugGlobal::SyncBreakpoint(ants::TAnt* node, int line, bool add) {
    if (add) {
        AddBreakpointAt(node, line, true);
    } else if (current_) {
        std::string file = FileOf(node);
        current_->RemoveBreakpointAt(file, line, true, true);
        current_->ForwardRemoveBreakpoint(file, line, true);
    }
}

void TDebugGlobal::AddBreakpointAt(ants::TAnt* node, int line, bool enabled) {
    if (!current_) {
        // The gutter of a file works before any run: the active browser's
        // debug process keeps the breakpoint.
        IDebugBrowser* b = host_.ActiveBrowser();
        NewProcess(b, b ? b->Project() : Hill() ? Hill()->ProjectList().ActiveProject() : nullptr);
    }
    if (!current_ || !node) return;
    std::string file = FileOf(node);
    int index = 0;
    // A breakpoint already on the line is left as it is, even if the enabled value asked for
    // differs.
    if (current_->FindBreakpoint(file, line, 0, index)) return;
    current_->AddSourceBreakpoint(file, line, enabled, true, true);
    current_->ForwardAddBreakpoint(file, line, enabled, true);
    if (std::find(shownFiles_.begin(), shownFiles_.end(), node) == shownFiles_.end()) shownFiles_.push_back(node);
}

// Takes the breakpoint off the given line with the same two calls as SyncBreakpoint, but with
// false as their third argument. Nothing is set at a new line here.
void TDebugGlobal::MoveBreakpoint(ants::TAnt* node, int line) {
    if (!current_ || !node) return;
    std::string file = FileOf(node);
    current_->RemoveBreakpointAt(file, line, false, true);
    current_->ForwardRemoveBreakpoint(file, line, false);
    if (std::find(shownFiles_.begin(), shownFiles_.end(), node) == shownFiles_.end()) shownFiles_.push_back(node);
}

// The first target wins; a later call has an effect only after FileRemoved has emptied it.
void TDebugGlobal::SetRunTarget(const std::string& file) {
    if (current_ && current_->GetRunTarget().empty()) current_->SetRunTarget(file);
}

// A file still used by a project stays in the shown list. The run target is emptied when it names
// this file, ignoring case, or when the URL no longer leads to a node and there is no name to
// compare.
void TDebugGlobal::FileRemoved(const std::string& nodeUrl) {
    ants::TAnt* node = Hill() ? Hill()->Factory().FindAnt(nodeUrl) : nullptr;
    if (node && !node->IsInProjectUse()) std::erase(shownFiles_, node);
    if (current_ && (!node || SameText(FileOf(node), current_->GetRunTarget()))) current_->SetRunTarget("");
}

// Files waiting to be opened are dropped for all projects, while shown files go only if no project
// uses them any more.
void TDebugGlobal::ProjectClosed(const std::string& projectUrl) {
    store_.erase(projectUrl);
    pendingOpen_.clear();
    std::erase_if(shownFiles_, [](ants::TAnt* f) { return !f || !f->IsInProjectUse(); });
}

void TDebugGlobal::EndProjectSessions(const std::string& projectUrl) {
    // Works on a copy, because ending a run may change the process list during the loop.
    std::vector<TDebugProcess*> all = processes_;
    for (TDebugProcess* p : all) {
        if (p->StartupInfo().projectUrl != projectUrl) continue;
        if (p->IsActive()) p->Reset();
        if (p->IsActive()) p->Cleanup();
    }
}

// The pointer belongs to the store and is good until the entry is taken, erased or replaced by a
// load.
TDebugProjectSetting* TDebugGlobal::FindSetting(const std::string& projectUrl, const std::string& mainFile) {
    auto p = store_.find(projectUrl);
    if (p == store_.end()) return nullptr;
    auto s = p->second.find(mainFile);
    return s == p->second.end() ? nullptr : s->second.get();
}

TDebugProjectSetting* TDebugGlobal::EnsureSetting(const std::string& projectUrl, const std::string& mainFile) {
    if (TDebugProjectSetting* s = FindSetting(projectUrl, mainFile)) return s;
    auto& slot = store_[projectUrl][mainFile];
    slot = std::make_unique<TDebugProjectSetting>();
    return slot.get();
}

// Moves the entry out, so ownership passes to the caller and FindSetting returns null for it until
// a new one is made.
std::unique_ptr<TDebugProjectSetting> TDebugGlobal::TakeSetting(const std::string& projectUrl,
                                                                const std::string& mainFile) {
    auto p = store_.find(projectUrl);
    if (p == store_.end()) return nullptr;
    auto s = p->second.find(mainFile);
    if (s == p->second.end()) return nullptr;
    auto out = std::move(s->second);
    p->second.erase(s);
    return out;
}

// Rebuilds the active project's entries from the "#" lines, then lets that project's processes
// write their settings. Entries whose main file no longer has a line are dropped.
void TDebugGlobal::SaveDebugSettings(std::vector<std::string>& lines) {
    ants::TAnt_Project* project = Hill() ? Hill()->ProjectList().ActiveProject() : nullptr;
    if (!project) return;
    const std::string url = project->URL();
    // Renumbering: a main file keeps its state under the number its "#" line has now.
    auto old = store_.find(url);
    TProjectDebugSettings fresh;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] != '#') continue;
        size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        std::string name = TrimText(l.substr(eq + 1));
        int number = 0;
        try {
            // For "#3=Main.java" the equals sign is at index 2, so the number text is "3" and the
            // name "Main.java". A line without a leading number makes stoi throw and is passed
            // over.
            number = std::stoi(TrimText(l.substr(1, eq - 1)));
        } catch (...) {
            continue;
        }
        // The first line of a name wins. This also matters for ownership: the old entry has been
        // moved out by then, and a second pass would replace it with a blank one.
        if (fresh.count(name)) continue;
        std::unique_ptr<TDebugProjectSetting> s;
        if (old != store_.end()) {
            auto it = old->second.find(name);
            if (it != old->second.end()) s = std::move(it->second);
        }
        // A name with no stored entry, such as one handed out by TakeSetting, still gets an entry
        // to carry its number.
        if (!s) s = std::make_unique<TDebugProjectSetting>();
        s->nodeNumber = number;
        fresh[name] = std::move(s);
    }
    if (fresh.empty())
        store_.erase(url);
    else
        store_[url] = std::move(fresh);
    // Runs after the loop because SaveSettings may add to lines, which would invalidate the loop's
    // iterators, and after the store has its new numbers.
    for (TDebugProcess* p : processes_)
        if (p->StartupInfo().projectUrl == url) p->SaveSettings(lines);
}

void TDebugGlobal::LoadDebugSettings(const std::vector<std::string>& lines,
                                     const std::vector<std::pair<int, std::string>>& groups,
                                     const std::string& projectUrl) {
    if (groups.empty()) return;
    TDebugLines debugLines(lines);
    TProjectDebugSettings fresh;
    for (const auto& [number, name] : groups) {
        if (!(name.ends_with(".java") || name.ends_with(".html"))) continue;
        if (fresh.count(name)) continue;
        fresh[name] = ReadProjectSetting(debugLines, number);
    }
    if (!fresh.empty()) store_[projectUrl] = std::move(fresh);
}

// ---- log and options ----

void TDebugGlobal::WriteLog(const std::string& tab, const std::string& line) {
    // Debuggee output still waiting is fetched first, so it lands in the log ahead of this line.
    RefreshOutput();
    host_.WriteLog(tab, line);
}

void TDebugGlobal::RefreshOutput() {
    // Fetching output can lead back here through WriteLog; the flag ends that recursion at the
    // second level.
    if (refreshing_) return;
    refreshing_ = true;
    std::vector<TDebugProcess*> all = processes_;
    for (TDebugProcess* p : all)
        if (!p->IsTerminating()) p->FetchOutput();
    refreshing_ = false;
}

void TDebugGlobal::SetLogOptions(uint16_t options) {
    logOptions_ = options;
    for (TDebugProcess* p : processes_) p->ApplyLogOptions();
}

// Tests one bit, and in the given set too if there is one. With the default 770 (512 + 256 + 2),
// bit 1 gives mask 2 and is on, while bit 4 gives mask 16 and is off. Bits outside 0 to 15 are
// false, since the mask has 16 bits.
bool TDebugGlobal::HasLogOption(int bit, const uint16_t* set) const {
    if (bit < 0 || bit > 15) return false;
    uint16_t m = uint16_t(1u << bit);
    return (logOptions_ & m) && (!set || (*set & m));
}

// A missing key keeps the present value, except for "breakpoints", which falls back to false.
void TDebugGlobal::LoadOptions(const platform::IniFile& ini) {
    const char* s = "Debugger";
    if (ini.KeyExists(s, "logOptions"))
        logOptions_ = LogOptionsFromStored(uint32_t(ini.ReadInteger(s, "logOptions", long(StoredLogOptions(logOptions_)))));
    // The order of these keys fixes the meaning of the four array slots and must match the list in
    // SaveOptions.
    const char* bounds[4] = {"classesLeft", "classesTop", "classesWidth", "classesHeight"};
    for (int i = 0; i < 4; ++i) classesBounds_[i] = int32_t(ini.ReadInteger(s, bounds[i], classesBounds_[i]));
    classesVisible_ = ini.ReadBool(s, "classes", classesVisible_);
    if (ini.KeyExists(s, "classesNoSource")) noStep_ = SplitComma(ini.ReadString(s, "classesNoSource"));
    logWordWrap_ = ini.ReadBool(s, "logWordWrap", logWordWrap_);
    showHexValues = ini.ReadBool(s, "showHexValues", showHexValues);
    logVisible_ = ini.ReadBool(s, "log", logVisible_);
    breakpointsVisible_ = ini.ReadBool(s, "breakpoints", false);
}

void TDebugGlobal::SaveOptions(platform::IniFile& ini) const {
    const char* s = "Debugger";
    ini.WriteInteger(s, "logOptions", long(StoredLogOptions(logOptions_)));
    const char* bounds[4] = {"classesLeft", "classesTop", "classesWidth", "classesHeight"};
    for (int i = 0; i < 4; ++i) ini.WriteInteger(s, bounds[i], classesBounds_[i]);
    ini.WriteBool(s, "classes", classesVisible_);
    std::string ns;
    // Joined with commas and no blanks, the form SplitComma reads back. A name containing a comma
    // would return as two.
    for (const std::string& p : noStep_) ns += (ns.empty() ? "" : ",") + p;
    ini.WriteString(s, "classesNoSource", ns);
    ini.WriteBool(s, "logWordWrap", logWordWrap_);
    ini.WriteBool(s, "showHexValues", showHexValues);
    ini.WriteBool(s, "log", logVisible_);
    ini.WriteBool(s, "breakpoints", breakpointsVisible_);
}

}  // namespace ide::debugger
