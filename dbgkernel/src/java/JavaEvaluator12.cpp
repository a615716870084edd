/*
 * Launches a Java program for debugging and drives its VM from the debugger's side. A class file
 * path becomes a launch description in checkPathArgs, start turns that into a child process
 * carrying the agent option, and waitOnLoad takes the agent's first report through the shared
 * segment, so the three are called in that order. From then on agent records are read through
 * streams whose strings land in one of two pools, a lasting one and a temporary one emptied at
 * resume. Threads built from those records hand their statement steps to the host process, and
 * resumeBlockedThreads ends a stop by writing a command to the mailbox and setting an event.
 */
#include "JavaEvaluator12.h"
#include "JavaValues12.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "DbkApi.h"
#include "DbkClntOps.h"
#include "DbkHooks.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "JavaClassFile.h"

namespace jvmdbk {

namespace {

// Takes the first regular, executable file in PATH order, or an empty string when PATH is unset or
// has no match. Empty and relative entries are skipped, so the result is an absolute path and does
// not depend on the current directory.
std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string full = dir + "/" + name;
            struct stat st {};
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
                return full;
        }
        // The last entry has end equal to p.size(), so start becomes size + 1 and the loop ends.
        // With PATH "/bin", end is 4 and start becomes 5.
        start = end + 1;
    }
    return {};
}

bool endsWithNoCase(const std::string& s, const char* ext) {
    size_t n = std::strlen(ext);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, ext, n) == 0;
}

}  // namespace

// Quotes group blanks but are themselves dropped, and they may open in the middle of a word:
// -Da="x y" z gives two arguments, -Da=x y and z. There is no escape character, and an unclosed
// quote runs to the end of the text.
std::vector<std::string> splitArgumentText(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    bool inQuotes = false, any = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            // Marks an argument as begun even without characters, so that "" yields an empty
            // argument, while a run of blanks yields none.
            any = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

JavaEvaluator12* JavaEvaluator12::create(JavaHostProcess* process, const JavaLaunchOptions& options,
                                         std::string& error) {
    // A configured launcher path is taken as it is, without the file checks findOnPath makes; a
    // wrong one shows up when start launches it.
    std::string launcher = options.launcherPath.empty() ? findOnPath("java") : options.launcherPath;
    if (launcher.empty()) {
        DBK_COMMON_FAIL("launcherFName");
        error = "cannot debug a Java program: no Java launcher (JAVA_LAUNCHER_PATH is empty and no 'java' is on PATH)";
        return nullptr;
    }
    // The longest path accepted is 519 characters.
    if (launcher.size() >= 520) {
        error = "the Java launcher path is too long";
        return nullptr;
    }
    return new JavaEvaluator12(process, std::move(launcher), options);
}

JavaEvaluator12::JavaEvaluator12(JavaHostProcess* process, std::string launcher, JavaLaunchOptions options)
    : JavaEvaluator(EvaluatorKind::Jdk12, process), launcher_(std::move(launcher)), options_(std::move(options)) {
    // The flag is looked at for each string, not when the callback is set, so setReadingTransient
    // takes effect for the strings read after it.
    stream_.setStringCallback([this](const char* text, uint32_t) {
        return transient_ ? tempPool_.dup(text) : namePool_.intern(text);
    });
    // Strings of the command stream are interned whatever the transient flag says, so they outlive
    // the resume that empties the temporary pool.
    cmdStream_.setStringCallback([this](const char* text, uint32_t) { return namePool_.intern(text); });
    if (dbk::dbkLoggingFlag) dbk::dbkLog("JavaEvaluator12::JavaEvaluator12()");
}

JavaEvaluator12::~JavaEvaluator12() { endVm(); }

// A VM still running when its evaluator goes is ended (by its own pid).
void JavaEvaluator12::endVm() {
    if (vm_ && vm_->IsRunning()) vm_->Terminate(9);
    if (vm_) vm_->Wait();
}

void JavaEvaluator12::DbkRelease() {
    if (dbk::dbkLoggingFlag) dbk::dbkLog("JavaEvaluator12::DbkRelease()");
    if (channel_) channel_->setReady(false);
    // The process has given up its references to the breakpoints; the
    // internal records give up theirs.
    for (InternalJavaSrcBkPt12* r : internal_) {
        if (r->bkpt) {
            // Cleared before the reference is dropped: a breakpoint that someone else still holds
            // must not point at the record deleted below.
            r->bkpt->internal = nullptr;
            r->bkpt->Release();
        }
        delete r;
    }
    internal_.clear();
    mainBkPt_ = nullptr;
    tempPool_.freeAll();
    listeners_.clear();
    linkUnit_ = nullptr;  // freed with the evaluator's link units
    dropUnits(0);
    // Comes last because giving up the reference can end this object; no member may be touched
    // after it.
    IEvaluator::DbkRelease();
}

bool JavaEvaluator12::agentLoaded() {
    // There is one link unit per evaluator, and the pointer doubles as the mark that the agent is
    // already loaded.
    if (linkUnit_) {
        DBK_COMMON_FAIL("(ourLinkUnit == NULL)");
        return false;
    }
    linkUnit_ = new JavaLinkUnit12(this);
    addLinkUnit(linkUnit_);
    return true;
}


// The result has three meanings: true with launch filled, false with an error for a Java program
// that cannot be started, and false with an empty error for a path that is not a Java program at
// all. Callers must look at error to tell the last two apart.
bool JavaEvaluator12::checkPathArgs(const std::string& path, const std::string& args, JavaLaunch& launch,
                                    std::string& error) {
    if (dbk::dbkLoggingFlag) dbk::dbkLog("JavaEvaluator12::checkPathArgs path:%s args:%s", path.c_str(), args.c_str());
    // An old message left here would make a path that is not Java look like a failed Java launch.
    error.clear();
    if (path.empty()) {
        DBK_COMMON_FAIL("path && *path");
        error = "no program to debug";
        return false;
    }
    // The VM parameters lose "-classic": JDK 17 refuses it.
    std::vector<std::string> vmParams;
    for (auto& a : splitArgumentText(options_.vmParams))
        if (a != "-classic") vmParams.push_back(a);

    if (endsWithNoCase(path, ".html") || endsWithNoCase(path, ".htm")) {
        error = "cannot debug the applet page '" + path + "': JDK 17 has no applet viewer (sun.applet.AppletViewer)";
        return false;
    }
    if (!endsWithNoCase(path, ".class")) return false;

    JavaClassFile cf(path);
    if (!cf.loaded()) {
        error = "cannot debug '" + path + "': the class file cannot be read";
        return false;
    }
    if (cf.className().empty()) {
        error = "cannot debug '" + path + "': " + (cf.error().empty() ? "the file names no class" : cf.error());
        return false;
    }
    // Reset only after the checks have passed, so a refused path leaves the caller's launch as it
    // was.
    launch = JavaLaunch{};
    launch.program = launcher_;
    launch.mainClassName = cf.className();
    // Class files name classes with slashes, the launcher expects dots: demo/app/Main becomes
    // demo.app.Main.
    for (char& c : launch.mainClassName)
        if (c == '/') c = '.';
    launch.hasMain = cf.hasMainMethod();
    launch.arguments = {"-Djava.compiler=NONE", "-Xdebug", "-Xnoagent"};
    // Order matters: the java launcher reads options up to the main class name and passes whatever
    // follows to the program. VM parameters therefore go before the name and the program's
    // arguments after it.
    launch.arguments.insert(launch.arguments.end(), vmParams.begin(), vmParams.end());
    launch.arguments.push_back(launch.mainClassName);
    for (auto& a : splitArgumentText(args)) launch.arguments.push_back(a);
    mainClass_ = launch.mainClassName;
    hasMain_ = launch.hasMain;
    applet_ = false;
    return true;
}

bool JavaEvaluator12::start(const JavaLaunch& launch, platform::ProcessOptions base, std::string& error) {
    if (options_.agentPath.empty() || options_.agentPath[0] != '/') {
        error = "the debug agent's path must be absolute";
        return false;
    }
    segment_ = AgentSegment::Create(true, error);
    if (!segment_) return false;
    channel_ = std::make_unique<CallJVMDIApi>(*segment_);
    base.program = launch.program;
    // The caller's base supplies the environment, directory and streams; its program and arguments
    // are replaced.
    base.arguments.clear();
    base.arguments.push_back("-agentpath:" + options_.agentPath + "=" +
                             segment_->agentOptions(launch.applet ? "Nh" : "N") +
                             (options_.reportConsole ? ",console" : ""));
    base.arguments.insert(base.arguments.end(), launch.arguments.begin(), launch.arguments.end());
    vm_ = platform::Process::Start(base, error);
    if (!vm_) return false;
    // Watching needs the pid, so it follows the launch. If it fails, vm_ is already set, and endVm
    // or the destructor ends the process.
    return segment_->watchPeer(vm_->Pid(), error);
}

// Requires a successful start, since the segment is used without a null check. The three failures,
// timeout, VM gone and wrong first report, each set their own error and leave the report
// unanswered.
bool JavaEvaluator12::waitOnLoad(uint32_t timeoutMs, std::string& error) {
    switch (segment_->waitReport(timeoutMs)) {
    case AgentSegment::Wait::Report:
        break;
    case AgentSegment::Wait::TimedOut:
        error = "the debug agent did not report from the Java VM";
        return false;
    case AgentSegment::Wait::PeerGone:
        error = "the Java VM ended before the debug agent reported";
        return false;
    }
    uint32_t kind = getU32(segment_->mailbox(), mb::Kind);
    if (kind != EV_ONLOAD) {
        error = "the debug agent's first report is " + std::to_string(kind) + ", not ONLOAD";
        return false;
    }
    segment_->unlinkName();  // the agent has the segment open
    segment_->answer(CMD_NONE_ANSWER);
    return true;
}

JavaThread12* JavaEvaluator12::newThread(JsStreamReader& stream, std::string& error) {
    JSThreadData d;
    if (!d.read(stream)) {
        error = "bad thread record: " + stream.error();
        return nullptr;
    }
    // The Java thread is attached to a native thread the process already knows, matched by OS
    // thread id; the native thread must have been registered first.
    JavaHostThread* host = this->host()->findThreadByOsThread(d.osTid);
    if (!host) {
        DBK_COMMON_FAIL("hostThread");
        error = "the agent reported a thread unknown to the process (" + std::to_string(d.osTid) + ")";
        return nullptr;
    }
    dbk::IProc* p = process();
    auto* t = new JavaThread12(p, host, d);
    // The id has to be set before the client is notified, because it is what the client receives.
    t->dbkThreadId_ = p->session->nextThreadId();
    this->host()->setInterpThread(host, t);
    t->setSuspendSetting(dbk::TSUSP_EVENT_REPORTED);
    t->changeWhyStopped(dbk::DbkTStop_TINIT);
    if (p->clntOps) {
        dbk::IDbkThreadClntOps* ops = nullptr;
        DBK_LOGCAT(dbk::cat::ClntOp | dbk::cat::Thread, "ntfyNewThread osTid:%lu dbkTid:%lu", (unsigned long)d.osTid,
                   (unsigned long)t->dbkThreadId_);
        // The client may hand back its own callbacks for the thread; the CREATED event goes out
        // only if it does.
        p->clntOps->ntfyNewThread(t->dbkThreadId_, &ops);
        t->clntOps = ops;
        if (ops) ops->ntfyThread(dbk::ThreadEv_CREATED);
    }
    return t;
}

namespace {
// A failed step is reported through rc, with the HRESULT staying 0; a thread whose process is not
// a Java host process gets error 3.
dbk::HRESULT startStep(JavaThread12* t, bool into, dbk::DbkRc* rc) {
    dbk::DbkApiGuard g(t->proc->session, into ? "JavaThread12::stmtStep" : "JavaThread12::stmtStepOver");
    auto* host = dynamic_cast<JavaHostProcess*>(t->proc);
    *rc = host ? host->startStatementStep(t, into) : dbk::DbkRc::error(3);
    return 0;
}

// Here rc says ok and only the HRESULT, E_NOTIMPL, tells the caller that nothing was done.
dbk::HRESULT notByThread(JavaThread12* t, const char* method, dbk::DbkRc* rc) {
    dbk::DbkApiGuard g(t->proc->session, method);
    *rc = dbk::DbkRc::ok();
    return platform::E_NOTIMPL;
}
}  // namespace

dbk::HRESULT JavaThread12::run(dbk::DbkRc* rc) { return notByThread(this, "JavaThread12::run", rc); }
dbk::HRESULT JavaThread12::stop(dbk::DbkRc* rc) { return notByThread(this, "JavaThread12::stop", rc); }
dbk::HRESULT JavaThread12::instrStep(dbk::DbkRc* rc) { return notByThread(this, "JavaThread12::instrStep", rc); }
dbk::HRESULT JavaThread12::instrStepOver(dbk::DbkRc* rc) {
    return notByThread(this, "JavaThread12::instrStepOver", rc);
}
dbk::HRESULT JavaThread12::returnFromFunction(dbk::DbkRc* rc) {
    return notByThread(this, "JavaThread12::returnFromFunction", rc);
}

dbk::HRESULT JavaThread12::threadOsInfo(void* record, dbk::DbkRc* rc) {
    dbk::DbkApiGuard g(proc->session, "JavaThread12::threadOsInfo");
    JavaHostThread* host = hostThread();
    if (!host || !record) {
        *rc = dbk::DbkRc::error(dbk::DBKERR_OS_CALL);
        return 0;
    }
    // The host fills the record first; the Java fields are then written over it, whatever rc it
    // reported.
    host->threadOsInfo(record, rc);
    auto* info = static_cast<dbk::DbkThreadOsInfo*>(record);
    // The record borrows the thread's own strings, so these pointers are good only while the
    // thread exists and its names are unchanged.
    info->threadName = name.c_str();
    info->groupName = group.c_str();
    info->javaThread = 1;
    return 0;
}

dbk::HRESULT JavaThread12::stmtStep(uint32_t, dbk::DbkRc* rc) { return startStep(this, true, rc); }
dbk::HRESULT JavaThread12::stmtStepOver(uint32_t, dbk::DbkRc* rc) { return startStep(this, false, rc); }

JsStreamReader* JavaEvaluator12::attachStream(uint32_t token, std::string& error) {
    if (!segment_) {
        error = "no agent";
        return nullptr;
    }
    if (!segment_->attachStream(token, stream_, error)) return nullptr;
    // Each attach goes back to the lasting pool, so a caller wanting temporary strings must call
    // setReadingTransient(true) after attaching, not before.
    transient_ = false;
    // The same reader object is handed out every time; attaching again changes what an earlier
    // caller's pointer reads.
    return &stream_;
}

void JavaEvaluator12::processExit(bool first) {
    if (first && channel_) channel_->setReady(false);
}

void JavaEvaluator12::resumeBlockedThreads() {
    if (!segment_) return;
    // The channel is marked not ready before the VM is released, so it does not count as usable
    // while the program runs.
    channel_->setReady(false);
    dbk::CircList::Iter it(process()->threads);
    while (dbk::ListLink* l = it.next())
        if (auto* j = dynamic_cast<JavaThread*>(static_cast<dbk::IThread*>(l)->interpThread()))
            j->setSuspendSetting(dbk::TSUSP_NOT_SUSPENDED);
    uint8_t* m = segment_->mailbox();
    // The command and its flag must be in the mailbox before the event is set, since the agent can
    // wake and read them at once.
    putU32(m, mb::Cmd, CMD_RESUME);
    putU32(m, mb::ReportCaught, reportCaught_ ? 1 : 0);
    segment_->event(EVW_BLOCK).Set();
    if (dbk::dbkLoggingFlag) dbk::dbkLog("JavaEvaluator12::resumeBlockedThreads() rc %d", 1);
    // Pointers to strings read in transient mode during this stop are invalid from here on,
    // including for the listeners called next.
    tempPool_.freeAll();
    // A listener may add another while it runs: list iterators stay valid, and the new one, being
    // at the end, is called in this same pass.
    for (auto li = listeners_.begin(); li != listeners_.end();)
        li = (*li)() ? std::next(li) : listeners_.erase(li);
}

}  // namespace jvmdbk
