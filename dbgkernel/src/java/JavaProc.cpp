/*
 * Runs a Java VM that carries the debugging agent as a debuggee of the session. JavaProc starts
 * the VM, turns the agent's reports into stops, log events and IDE callbacks, and answers the
 * IDE's calls, many of which have no meaning for a VM and are refused. JavaEvThread starts the VM
 * and waits for reports on its own thread, but posts each one to the IDE thread and waits until it
 * is handled before it looks for another. The agent is held at a report until it is answered, and
 * its threads stay blocked until they are resumed. The fields stopped_, stepping_ and stopAsked_
 * carry the run state from one report or call to the next.
 */
#include "JavaProc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DbkApi.h"
#include "DbkClntOps.h"
#include "DbkSynchWnd.h"
#include "DbkTrace.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

namespace {

// Set from the module's load-time constructor, so it must not wait for the
// static initialisation of this unit.
std::string& agentPath() {
    static std::string path;
    return path;
}

// How long the VM may take from its start to the agent's ONLOAD report.
constexpr uint32_t kOnLoadWaitMs = 60000;

// What the Java event thread hands to the IDE thread.
enum : uintptr_t { kReport = 0, kVmGone = 1 };

// The JDK 1.1 path's starter, when one is installed.
dbk::LocalCreateFn& java11Starter() {
    static dbk::LocalCreateFn fn = nullptr;
    return fn;
}

DbkRc javaCreate(dbk::IDbk* s, dbk::DbkProcId_t id, dbk::IDbkProcClntOps* ops, const char* exe, const char* args,
                 const char* env, const char* dir, bool java, dbk::IProc** out) {
    // The session's Java back-end option: 3 debugs on the classic VM.
    if (s && s->javaEvaluatorKind == dbk::DbkEval_JAVA && java11Starter())
        return java11Starter()(s, id, ops, exe, args, env, dir, java, out);
    // The object is handed out before initCreate runs, so the caller has it also when the answer
    // is an error.
    auto* p = new JavaProc(s, id, ops);
    *out = p;
    return p->initCreate(exe, args, env, dir, agentPath());
}

// The error goes into rc, and the HRESULT stays 0 as in the calls that succeed.
HRESULT answerError(dbk::IDbk* s, const char* method, DbkRc* rc, uint32_t code) {
    dbk::DbkApiGuard g(s, method);
    *rc = DbkRc::error(code);
    return 0;
}

// A Win32 environment block: "NAME=value\0...\0\0".
std::vector<std::string> environmentLines(const char* env) {
    std::vector<std::string> lines;
    // The empty string after the last entry ends the walk. The search for = starts at the second
    // character, so an entry such as =C:=C:\work is kept for its second =, while a bare word
    // without one is dropped.
    for (const char* p = env; *p; p += std::strlen(p) + 1)
        if (std::strchr(p + 1, '=')) lines.emplace_back(p);
    return lines;
}

}  // namespace

void dbkSetJava11Starter(dbk::LocalCreateFn create) {
    java11Starter() = create;
    // javaCreate serves both ways of starting, so it is registered as soon as there is an agent
    // path or a starter. It chooses between them at each creation.
    if (!agentPath().empty() || create) dbk::dbkSetJavaStarter(javaCreate);
}

void dbkInstallJavaDebuggee(const std::string& path) {
    jvmdbk::agentPath() = path;
    dbk::dbkSetJavaStarter(javaCreate);
}

// ---- the VM's native threads --------------------------------------------------

void JvmThread::setInterp(JavaThread* t) {
    // Takes over the caller's reference to t and gives up the one held so far; null just detaches
    // the Java thread.
    if (interp_) interp_->DbkRelease();
    interp_ = t;
}

dbk::HRESULT JvmThread::threadOsInfo(void* record, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JvmThread::threadOsInfo");
    if (!record) {
        *rc = DbkRc::error(dbk::DBKERR_OS_CALL);
        return 0;
    }
    auto* info = static_cast<dbk::DbkThreadOsInfo*>(record);
    *info = dbk::DbkThreadOsInfo{};
    info->osThreadId = osTid_;
    *rc = DbkRc::ok();
    return 0;
}

void JvmThread::DbkRelease() {
    // Comes before the base's release, after which this object may be gone.
    setInterp(nullptr);
    IThread::DbkRelease();
}

// ---- process ------------------------------------------------------------------

JavaProc::JavaProc(dbk::IDbk* session, dbk::DbkProcId_t id, dbk::IDbkProcClntOps* ops) : IProc(session, id, ops) {}

JavaProc::~JavaProc() {
    // The event thread keeps plain pointers to its processes, so they must be taken out before
    // this object dies.
    if (auto* t = dynamic_cast<JavaEvThread*>(evThread)) t->forget(this);
}

uint32_t JavaProc::osPid() {
    platform::Process* vm = eval_ ? eval_->vmProcess() : nullptr;
    return vm ? uint32_t(vm->Pid()) : 0;
}

bool JavaProc::addEvaluator(dbk::IEvaluator* eval) {
    // The first JavaEvaluator12 becomes the one this process works with; further evaluators just
    // join the list.
    if (!eval_) eval_ = dynamic_cast<JavaEvaluator12*>(eval);
    return IProc::addEvaluator(eval);
}

// Prepares the launch on the calling thread, then lets the event thread start the VM through
// doInit and waits for the outcome. A failure leaves its text in createErrorText_, and the error
// code tells a bad path or program from a VM that did not start.
DbkRc JavaProc::initCreate(const char* exe, const char* args, const char* env, const char* dir,
                           const std::string& agentPath) {
    howObtained = dbk::DbkPHow_CREATED;
    procType_ = dbk::DbkPType_CONSOLE;
    JavaLaunchOptions o;
    o.launcherPath = session->javaLauncherPath;
    o.vmParams = session->javaVmParams;
    o.agentPath = agentPath;
    // The mask joins 0x8000 and 0x10000, the two log kinds handleReport uses for the program's
    // output and error text. Either one is enough to have the console reported.
    o.reportConsole = (opts.tracedEventsMask & 0x18000) != 0;
    std::string err;
    JavaEvaluator12* ev = JavaEvaluator12::create(this, o, err);
    if (!ev) {
        DBK_LOG("ERROR JavaProc::initCreate: %s", err.c_str());
        createErrorText_ = err;
        return DbkRc::error(dbk::DBKERR_JAVA_PATH);
    }
    // Must come before checkPathArgs, since eval_ is set in addEvaluator.
    addEvaluator(ev);
    if (!eval_->checkPathArgs(exe ? exe : "", args ? args : "", launch_, err)) {
        DBK_LOG("ERROR JavaProc::initCreate: %s", err.c_str());
        createErrorText_ = err.empty() ? "not a Java program" : err;
        return DbkRc::error(dbk::DBKERR_JAVA_PATH);
    }
    if (env) base_.environmentLines = environmentLines(env);
    if (dir) base_.workingDirectory = dir;
    if (clntOps) clntOps->ntfyEvaluatorDelta(dbk::DbkEval_JAVA12, 1, &eval_->clntOps);

    evThread = JavaEvThread::of(session);
    if (!evThread) return DbkRc::error(dbk::DBKERR_OS_PROCESS);
    session->waitOnInit(this);
    // doInit writes createError on the event thread, so it is read after the wait and not before.
    if (createError) {
        session->lastErr.clear();
        session->lastErr.kind = DbkRc::ERROR;
        session->lastErr.errCode = dbk::DBKERR_OS_PROCESS;
        session->lastErr.infoTy = dbk::ERRINFO_OS_ERR;
        session->lastErr.details[0] = createError;
        return DbkRc::error(dbk::DBKERR_OS_PROCESS, true);
    }
    // From here on new breakpoints are verified when they are made; before, they wait in the
    // unverified list.
    alive = 1;
    // The program's start and (in handleVmGone) its end are log events, as
    // for every debuggee: the program's class.
    logText(0x4, 0, launch_.mainClassName, false);
    // The agent is in the VM: the Java link unit, which the IDE hears of.
    eval_->agentLoaded();
    return DbkRc::ok();
}

uint32_t JavaProc::doInit() {
    DBK_LOG("JavaProc::doInit %s", launch_.mainClassName.c_str());
    std::string err;
    // The wait for the agent begins only if the VM was started; either failure leaves its reason
    // in err and ends the VM below.
    if (eval_->start(launch_, base_, err) && eval_->waitOnLoad(kOnLoadWaitMs, err)) {
        createError = 0;
    } else {
        DBK_LOG("ERROR JavaProc::doInit: %s", err.c_str());
        createError = 2;  // the VM could not be started with the agent
        createErrorText_ = err;
        eval_->endVm();
    }
    // Set on failure too and after createError is written, so whoever waits for it wakes in both
    // cases and finds the result.
    initEvent.Set();
    return createError;
}

AgentSegment::Wait JavaProc::waitReport(uint32_t ms) {
    AgentSegment* seg = eval_ ? eval_->segment() : nullptr;
    // Without a segment no report can come, so the answer is the same as for a VM that has gone
    // and the event loop stops waiting for it.
    return seg ? seg->waitReport(ms) : AgentSegment::Wait::PeerGone;
}

JavaHostThread* JavaProc::findThreadByOsThread(uint32_t osTid) {
    if (dbk::IThread* t = IProc::findThreadByOsThread(osTid)) return t;
    // A thread unknown to the kernel is taken in when first asked for, provided the VM really has
    // it. Linux lists a live thread 815 of process 812 as /proc/812/task/815; a thread that has
    // ended or belongs to another process is not found there.
    const uint32_t pid = osPid();
    if (!pid || osTid == 0) return nullptr;
    // A thread the VM has, seen here for the first time.
    std::error_code ec;
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(osTid);
    if (!std::filesystem::exists(task, ec)) return nullptr;
    auto* t = new JvmThread(this, osTid);
    // The number is given before the thread joins the list, where others can find it.
    t->dbkThreadId_ = session->nextThreadId();
    addThread(t);
    return t;
}

void JavaProc::setInterpThread(JavaHostThread* host, JavaThread* t) {
    // The reference to t is used up either way: a JvmThread keeps it, and with any other host it
    // is released here.
    if (auto* h = dynamic_cast<JvmThread*>(host)) h->setInterp(t);
    else if (t) t->DbkRelease();
}

// Splits the option at semicolons, trims blanks and tabs and cuts a trailing .* from each piece.
// From "java.*; sun.misc ;;com.acme.*" come java, sun.misc and com.acme. A piece that is empty, or
// nothing but .*, is dropped.
std::vector<std::string> ignoredPackagePieces(const std::string& option) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // The <= lets the last piece through although no semicolon follows it; start then becomes size
    // + 1 and the loop ends.
    while (start <= option.size()) {
        size_t end = option.find(';', start);
        if (end == std::string::npos) end = option.size();
        std::string piece = option.substr(start, end - start);
        const size_t first = piece.find_first_not_of(" \t");
        const size_t last = piece.find_last_not_of(" \t");
        piece = first == std::string::npos ? std::string() : piece.substr(first, last - first + 1);
        if (piece.size() >= 2 && piece.compare(piece.size() - 2, 2, ".*") == 0) piece.resize(piece.size() - 2);
        if (!piece.empty()) pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

// Gives the source file by the Java convention that a top-level class shares its name with its
// file: com.acme.Main becomes Main.java, and so does a plain Main.
std::string mainSourceFileName(const std::string& dottedMainClass) {
    const size_t dot = dottedMainClass.rfind('.');
    return (dot == std::string::npos ? dottedMainClass : dottedMainClass.substr(dot + 1)) + ".java";
}

// Must run while the agent takes commands, as it does between serve() and finishReport() in the
// EV_INTERP_INIT report. A command that fails is logged and the others are still sent.
void JavaProc::sendStartCommands() {
    CallJVMDIApi* api = eval_->channel();
    for (const std::string& p : ignoredPackagePieces(session->javaIgnoredPackages))
        if (!api->ignorePackage(p.c_str())) DBK_LOG("ERROR ignorePackage %s: %s", p.c_str(), api->lastError().c_str());
    if (!eval_->mainClassName().empty()) {
        const std::string file = mainSourceFileName(eval_->mainClassName());
        if (!api->ntyIfFileLoaded(file.c_str())) DBK_LOG("ERROR ntyIfFileLoaded %s", file.c_str());
    }
}

// Reads count class records and returns the reader standing behind them, because at EV_INTERP_INIT
// the thread records follow in the same stream. Null means that the stream could not be attached.
JsStreamReader* JavaProc::addClasses(uint32_t count) {
    std::string err;
    JsStreamReader* r = eval_->attachStream(getU32(eval_->segment()->mailbox(), mb::Stream), err);
    if (!r) {
        DBK_LOG("ERROR class records: %s", err.c_str());
        return nullptr;
    }
    DBK_LOG(" streaming in %d classes", int(count));
    // Records follow one another without a gap, so after a bad one the start of the next is not
    // known and reading ends.
    for (uint32_t i = 0; i < count && !r->failed(); ++i) {
        JavaSourceFile12* f = eval_->files().addClass(*r);
        if (!f) {
            DBK_LOG("ERROR class record: %s", r->error().c_str());
            break;
        }
        f->notifyRequested = 0;
    }
    return r;
}

// Runs on the IDE thread, called by handleOnIdeThread. A report ends in one of two ways:
// CMD_NONE_ANSWER lets the agent go on at once, while serve() keeps it taking commands until
// finishReport() resumes the threads or stops the program. Each branch must do one of these, or
// the agent stays held.
void JavaProc::handleReport() {
    AgentSegment* seg = eval_->segment();
    uint8_t* m = seg->mailbox();
    const uint32_t kind = getU32(m, mb::Kind);
    DBK_LOG("JavaProc::handleReport kind %u", kind);
    std::string err;
    CallJVMDIApi* api = eval_->channel();
    // The agent waits for commands until it is resumed.
    auto serve = [&] {
        // The agent must have its answer before setReady opens the channel, since until then it
        // waits at the report and not for commands.
        seg->answer(CMD_NONE);
        api->setReady(true);
    };
    switch (kind) {
    case EV_INTERP_INIT: {
        // The classes loaded so far, then the VM's threads.
        const uint32_t nClasses = getU32(m, mb::Payload), nThreads = getU32(m, mb::Payload + 4);
        serve();
        // Classes and threads are read before the first command goes out, because commands use the
        // same mailbox; topFrame finds the stream of its answer there.
        if (JsStreamReader* r = addClasses(nClasses)) {
            for (uint32_t i = 0; i < nThreads && !r->failed(); ++i)
                if (!eval_->newThread(*r, err)) DBK_LOG("ERROR INTERP_INIT thread: %s", err.c_str());
        } else {
            DBK_LOG("ERROR INTERP_INIT stream: %s", err.c_str());
        }
        sendStartCommands();
        verifyBkPts();
        // With no thread to stop in, this sends the queued breakpoint changes and resumes the VM's
        // threads.
        finishReport(nullptr, false, 0);
        session->noteCallbackMade();
        break;
    }
    case EV_STD_OUTPUT:
    case EV_ERR_OUTPUT: {
        // Console text never stops the program: it becomes a log event.
        const char* text = reinterpret_cast<const char*>(m + mb::Payload);
        // The text need not end in a zero, so its length is bounded. It is copied before the
        // answer below, after which the agent may write the mailbox again.
        const std::string line(text, strnlen(text, mb::OutputMax + 1));
        DBK_LOG("JVMEvent_CONOUT %s", line.c_str());
        seg->answer(CMD_NONE_ANSWER);
        logText(kind == EV_STD_OUTPUT ? 0x8000 : 0x10000, 0, line, true);
        session->noteCallbackMade();
        break;
    }
    case EV_THREAD_DELTA:
        // A payload of 1 announces a new thread, whose record is in the stream; other values
        // announce an end, for which the native thread's number is enough.
        if (getU32(m, mb::Payload) == 1) {
            if (JsStreamReader* r = eval_->attachStream(getU32(m, mb::Stream), err)) {
                if (eval_->newThread(*r, err)) session->noteCallbackMade();
            }
            if (!err.empty()) DBK_LOG("ERROR THREAD_DELTA: %s", err.c_str());
        } else {
            javaThreadEnds(getU32(m, mb::EndingOsTid));
        }
        // The answer comes last, since the record and the thread number belong to the agent's
        // report and are read first.
        seg->answer(CMD_NONE_ANSWER);
        break;
    case EV_CLASS_LOAD:
        DBK_LOG("JVMEvent_CLASS_LOAD %d classes", int(getU32(m, mb::Payload)));
        serve();
        addClasses(getU32(m, mb::Payload));
        // Breakpoints waiting for these classes bind now.
        verifyBkPts();
        finishReport(nullptr, false, 0);
        session->noteCallbackMade();
        break;
    case EV_DBK_INTERRUPT: {
        // The agent came for queued breakpoints or for a stop the IDE asked;
        // those waiting for a file are verified again, so that the agent is
        // asked to report its load.
        serve();
        verifyBkPts();
        JavaThread12* t = nullptr;
        // A stop asked for just before the program is terminated is not carried out; the threads
        // are then resumed like after an ordinary interrupt.
        if (stopAsked_ && !terminating_) {
            JSFrameData top{};
            t = threadToStopIn(top);
            if (t) {
                JavaClass12* cls = eval_->files().findClassByRef(top.classRef);
                stopAddr_ = eval_->encodeJavaAddr(cls, cls ? cls->findMethodById(top.method) : nullptr, top.location);
            }
            DBK_LOG("stop asked: thread %s", t ? t->name.c_str() : "none");
            // A statement step still on its way ends with the stop.
            if (t && stepping_) {
                DBK_LOG("canceling step of thread 0x%x", stepping_->osThreadId());
                // Otherwise the agent would still hold the step and could report its end after the
                // program has been resumed for another reason.
                api->clearThreadStep(stepping_->osThreadId());
                stepping_ = nullptr;
            }
        }
        // The request is used up by this report even if no thread could be found to stop in.
        stopAsked_ = false;
        finishReport(t, t != nullptr, dbk::DbkTStop_STEP_DONE);
        break;
    }
    case EV_BREAK:
    case EV_STEP_COMPLETED:
    case EV_EXCEPTION: {
        JavaThread12* t = javaThreadByRef(getU32(m, mb::Payload));
        const uint32_t clsRef = getU32(m, mb::Payload + 4), method = getU32(m, mb::Payload + 8);
        const uint64_t location = getU64(m, mb::Payload + 0x10);
        JavaClass12* cls = eval_->files().findClassByRef(clsRef);
        JavaMethod12* meth = cls ? cls->findMethodById(method) : nullptr;
        const uint32_t addr = eval_->encodeJavaAddr(cls, meth, location);
        // Reports on the way while the VM is being ended, or from a thread the kernel does not
        // know, are let through.
        if (terminating_ || !t) {
            seg->answer(CMD_NONE_ANSWER);
            break;
        }
        bool stop = true;
        uint32_t why = 0;
        if (kind == EV_EXCEPTION) {
            // The exception's class from its signature: Lpkg/Outer$Inner; is pkg.Outer.Inner.
            const char* sig = reinterpret_cast<const char*>(m + mb::ExcText);
            std::string name(sig, strnlen(sig, 255));
            // For Lcom/acme/Outer$Inner; the L goes first, then $ and / become dots and the
            // closing semicolon is cut, leaving com.acme.Outer.Inner.
            if (!name.empty()) name.erase(0, 1);
            if (name.size() > 255) name.resize(255);
            std::replace(name.begin(), name.end(), '$', '.');
            std::replace(name.begin(), name.end(), '/', '.');
            if (!name.empty() && name.back() == ';') name.pop_back();
            DBK_LOG("JVMEvent_EXCEPTION %s", name.c_str());
            std::snprintf(t->exception.className, sizeof t->exception.className, "%s", name.c_str());
            t->exception.codeAddress = addr;
            t->exception.caught = getU32(m, mb::ExcCatchClass) != 0;
            // Without a working exception breakpoint an uncaught exception still stops the
            // program, since stop keeps its initial true.
            if (!xev_ || !xev_->verified || !xev_->enabled) {
                if (xev_ && xev_->enabled) DBK_ASSERT_TEXT("( xEvBkPt->bkPtIsVerified() )");
                // Without an exception breakpoint a caught exception never stops.
                if (t->exception.caught) {
                    seg->answer(CMD_NONE_ANSWER);
                    break;
                }
                serve();
            } else {
                // The IDE decides; a caught exception thrown outside the
                // user's classes is offered as one to pass.
                serve();
                const bool user = cls && cls->debuggable != 0;
                // This is the answer offered to the IDE: 0, pass, for a caught exception outside
                // debuggable classes, otherwise 1, stop. It stands if the IDE does not change it
                // or there are no callbacks.
                uint32_t answer = t->exception.caught && !user ? 0 : 1;
                if (dbk::IThread* h = t->hostThread()) h->changeWhyStopped(h->whyStopped | dbk::DbkTStop_INTERP_EVENT);
                // Set before the callback, because the IDE may ask for the exception from inside
                // it and exceptionInfo answers only for a thread with this flag.
                t->changeWhyStopped(dbk::DbkTStop_XEV);
                if (clntOps && xev_->callbacks) xev_->callbacks->whenOccurs(addr, t, &answer);
                DBK_LOG("xEvBkPt whenOccurs shouldStop %d isUserClass %d catch 0x%x", int(answer), int(user),
                        getU32(m, mb::ExcCatchClass));
                session->noteCallbackMade();
                stop = answer == 1;
            }
            if (stop && stepping_ == t) {
                // The agent ends its step at an uncaught exception itself.
                DBK_LOG("canceling step of thread 0x%x", t->osThreadId());
                api->clearThreadStep(t->osThreadId());
                stepping_ = nullptr;
            }
            why = dbk::DbkTStop_XEV;
        } else if (kind == EV_STEP_COMPLETED) {
            why = dbk::DbkTStop_STEP_DONE;
            serve();
        } else {
            serve();
            // A step can end at a breakpoint; the thread that was stepping then reports both
            // reasons.
            stop = breakStops(t, clsRef, method, location, addr);
            why = dbk::DbkTStop_AT_BP;
            if (stepping_ == t) why |= dbk::DbkTStop_STEP_DONE;
        }
        DBK_LOG("JVMEvent %u stop %d", kind, int(stop));
        // Kept for real stops alone, so an event that is passed over leaves the address of the
        // last stop in place.
        if (stop) stopAddr_ = addr;
        finishReport(t, stop, why);
        break;
    }
    default:
        // An unknown report needs its answer too, or the agent would go on waiting.
        seg->answer(CMD_NONE_ANSWER);
        break;
    }
}

// Decides whether a break reported by the VM stops the program. The first break asks
// stopOnFirstAddr and then the breakpoints at the place; a break of the stepping thread stops at
// once; other breaks go by the first matching breakpoint. A break with no matching breakpoint
// stops, unless its clear is still queued.
bool JavaProc::breakStops(JavaThread12* t, uint32_t cls, uint32_t method, uint64_t location, uint32_t addr) {
    bool stop = true;
    const bool first = eval_->takeFirstBreak();
    if (first) {
        if (clntOps) {
            DBK_LOG("stopOnFirstAddr callback at addr 0x%x thread %s", addr, t->name.c_str());
            uint32_t answer = 1;
            clntOps->stopOnFirstAddr(addr, t, &answer);
            stop = answer == 1;
        }
        // Breakpoints set before the program ran are bound and sent now, before the search below,
        // so that one at this very place takes part in the decision.
        verifyBkPts();
        if (!eval_->pending().empty()) eval_->pending().apply(eval_);
    } else if (stepping_ == t) {
        // The step ends at a breakpoint; the stop stands.
        return true;
    }
    // The breakpoints at that place, in list order: on the first break each
    // decides anew (the last one wins), later the first one decides.
    std::vector<JavaSrcBkPt12*> matching;
    // The matches are gathered before any is asked, because deleting the internal breakpoint or a
    // callback into the IDE can change these lists during the walk. Both lists are searched, since
    // isAt goes by the place alone.
    for (dbk::CircList* list : {&verifiedList, &unverifiedList}) {
        dbk::CircList::Iter it(*list);
        while (dbk::ListLink* l = it.next())
            if (auto* bp = dynamic_cast<JavaSrcBkPt12*>(static_cast<dbk::IBkPt*>(l)))
                if (!bp->invalid && bp->isAt(cls, method, location)) matching.push_back(bp);
    }
    if (!first && matching.size() > 1) matching.resize(1);
    // A hit of a breakpoint the IDE took away while the program ran: the VM
    // still has it until the agent takes the queued clear.
    if (!first && matching.empty() && eval_->pending().clearing(cls, method, location)) {
        DBK_LOG("break at a breakpoint being cleared: runs on");
        return false;
    }
    for (JavaSrcBkPt12* bp : matching) {
        if (InternalJavaSrcBkPt12* rec = bp->internal) {
            stop = true;
            // The stop at main is made once.
            if (rec == eval_->mainBkPt()) eval_->delInternalBkPt(rec);
            continue;
        }
        // A breakpoint without callbacks leaves this at 0 and so does not stop the program.
        uint32_t answer = 0;
        if (clntOps && bp->clnt) {
            // The thread is held at the breakpoint while the IDE decides: a
            // condition reads its frames (the resume drops what was read).
            const uint32_t was = t->whySuspend;
            t->setSuspendSetting(dbk::TSUSP_BLOCKED);
            bp->clnt->whenOccurs(addr, t, &answer);
            t->setSuspendSetting(was);
        }
        stop = answer == 1;
    }
    return stop;
}

// Ends a report for which serve() was called: the program either stops in t or all blocked threads
// are resumed.
void JavaProc::finishReport(JavaThread12* t, bool stop, uint32_t why) {
    // Queued changes must go out now, while the agent takes commands; after the resume they would
    // wait for another report.
    if (!eval_->pending().empty() && eval_->channel()->canCall()) eval_->pending().apply(eval_);
    if (!stop || !t) {
        eval_->resumeBlockedThreads();
        return;
    }
    if (stepping_ == t) stepping_ = nullptr;
    // Whatever stops the program meets a stop the IDE asked.
    stopAsked_ = false;
    stopIn(t, why);
}

JavaSrcBkPt12* JavaProc::createSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops, bool disabled) {
    const char* fn = nullptr;
    // getFn is asked for the source file first, and a breakpoint without one is refused with null.
    if (!ops || !eval_ || (ops->getFn(&fn), !fn)) return nullptr;
    JavaSrcBkPt12* bp = eval_->newSrcBkPt(ops);
    bp->AddRef();  // the caller's, beside the kernel's
    unverifiedList.append(bp);
    if (disabled) bp->IBkPt::setEnable(0);
    // Before the VM runs the breakpoint stays unverified until the EV_INTERP_INIT report verifies
    // the list.
    if (alive && !disabled) verifyBkPts();
    return bp;
}

// Arms a step at the top frame's place and lets the program run; its end comes back as
// EV_STEP_COMPLETED or as a break. The run state changes after the last possible refusal, so an
// error leaves the program stopped where it was. Code 3 means that this thread cannot step now, 15
// that the step could not be armed.
dbk::DbkRc JavaProc::startStatementStep(JavaThread* jt, bool into) {
    auto* t = dynamic_cast<JavaThread12*>(jt);
    // Only the thread the program stopped in steps, one step at a time.
    if (!t || t != stopped_ || !eval_ || !eval_->segment()) return DbkRc::error(3);
    CallJVMDIApi* api = eval_->channel();
    const uint32_t osTid = t->osThreadId();
    JSFrameData top{};
    if (!topFrame(t, top)) return DbkRc::error(15);
    bool armed = false;
    // The call and the arming are told apart: a command that went through may still have set no
    // step.
    if (!api->threadStep(osTid, top.classRef, top.method, top.location, into, armed) || !armed)
        return DbkRc::error(15);
    stopped_ = nullptr;
    stepping_ = t;
    t->state = dbk::DbkTState_RUNNABLE;
    eval_->resumeBlockedThreads();
    if (t->clntOps && clntOps) t->clntOps->ntfyThread(dbk::ThreadEv_RUNS);
    return DbkRc::ok();
}

// Fetches the frames of a thread and gives the first, the one running now. top is written on
// success only; a thread without frames counts as a failure.
bool JavaProc::topFrame(JavaThread12* t, JSFrameData& top) {
    uint32_t n = 0;
    int32_t frc = -1;
    if (!eval_->channel()->getFrames(t->osThreadId(), n, frc) || frc != 0 || n == 0) return false;
    std::string err;
    JsStreamReader* r = eval_->attachStream(getU32(eval_->segment()->mailbox(), mb::Stream), err);
    // Every record is read: the stream is attached again only when it was.
    std::vector<JSFrameData> frames(r && r->canHold(n, JSFrameData::kMinBytes, "frames") ? n : 0);
    bool read = !frames.empty();
    for (size_t i = 0; read && i < frames.size(); ++i) read = frames[i].read(*r);
    if (!read) {
        DBK_LOG("ERROR frames of thread 0x%x: %s", t->osThreadId(), err.c_str());
        return false;
    }
    top = frames.front();
    return true;
}

// Chooses the thread for a stop the IDE asked: the first ordinary thread that has frames, else the
// first daemon that has. With a daemon Finalizer listed before main, main is chosen. If no thread
// has frames the answer is null and top is empty.
JavaThread12* JavaProc::threadToStopIn(JSFrameData& top) {
    JavaThread12* daemon = nullptr;
    JSFrameData daemonTop{};
    dbk::CircList::Iter it(threads);
    while (dbk::ListLink* l = it.next()) {
        auto* j = dynamic_cast<JavaThread12*>(static_cast<dbk::IThread*>(l)->interpThread());
        // Once a daemon is kept in reserve, further daemons are skipped without the cost of asking
        // for their frames.
        if (!j || (j->daemon && daemon)) continue;
        JSFrameData f{};
        if (!topFrame(j, f)) continue;
        if (!j->daemon) {
            top = f;
            return j;
        }
        daemon = j;
        daemonTop = f;
    }
    top = daemonTop;
    return daemon;
}

JavaThread12* JavaProc::javaThreadByRef(uint32_t threadRef) {
    dbk::CircList::Iter it(threads);
    while (dbk::ListLink* l = it.next())
        if (auto* j = dynamic_cast<JavaThread12*>(static_cast<dbk::IThread*>(l)->interpThread()))
            if (j->threadRef == threadRef) return j;
    return nullptr;
}

// Brings the program to a stop in t. The Java threads are all marked blocked, not just t, because
// the agent holds them together and resumeBlockedThreads releases them later.
void JavaProc::stopIn(JavaThread12* t, uint32_t why) {
    dbk::CircList::Iter it(threads);
    while (dbk::ListLink* l = it.next())
        if (auto* j = dynamic_cast<JavaThread*>(static_cast<dbk::IThread*>(l)->interpThread()))
            j->setSuspendSetting(dbk::TSUSP_BLOCKED);
    // The state is complete before the IDE is told below, since its callback may already ask about
    // the thread or let it run.
    stopped_ = t;
    t->state = dbk::DbkTState_STOPPED;
    t->changeWhyStopped(why);
    if (t->clntOps && clntOps) {
        DBK_LOGCAT(dbk::cat::ClntOp, "ntfyThread STOP dbkTid %u", t->dbkThreadId_);
        t->clntOps->ntfyThread(dbk::ThreadEv_STOP);
    }
    session->noteCallbackMade();
}

// The Java thread of the ending native thread ends: the IDE is told, then
// the thread is forgotten (its native host stays until the VM ends).
void JavaProc::javaThreadEnds(uint32_t osTid) {
    // The base's search is named on purpose: JavaProc's own would take in an unknown native thread
    // as a new one, here for a thread that is just ending.
    dbk::IThread* host = osTid ? IProc::findThreadByOsThread(osTid) : nullptr;
    auto* j = host ? dynamic_cast<JavaThread12*>(host->interpThread()) : nullptr;
    DBK_LOG("JVMEvent_THREAD_DELTA end osTid 0x%x%s", osTid, j ? "" : " (no Java thread)");
    if (!j) return;
    // These pointers must go before setInterpThread gives up the reference to the Java thread,
    // which may be the last.
    if (stopped_ == j) stopped_ = nullptr;
    if (stepping_ == j) stepping_ = nullptr;
    if (clntOps) {
        DBK_LOGCAT(dbk::cat::ClntOp | dbk::cat::Thread, "ntfyThreadGone dbkTid:%lu", (unsigned long)j->dbkThreadId_);
        clntOps->ntfyThreadGone(j->dbkThreadId_);
    }
    setInterpThread(host, nullptr);
    session->noteCallbackMade();
}

// Closes the process on the IDE thread after the VM has ended. The IDE hears of each Java thread
// first, then of the process, and only then are the threads deleted, because the notices read
// their numbers.
void JavaProc::handleVmGone() {
    DBK_LOG("JavaProc::handleVmGone");
    alive = 0;
    stopped_ = nullptr;
    stepping_ = nullptr;
    if (platform::Process* vm = eval_->vmProcess())
        if (auto st = vm->Wait(5000)) exitCode_ = st->Code();
    logText(0x8, 0, launch_.mainClassName + ", exit code " + std::to_string(exitCode_), true);
    if (clntOps) {
        dbk::CircList::Iter it(threads);
        while (dbk::ListLink* l = it.next()) {
            auto* t = static_cast<dbk::IThread*>(l);
            t->state = dbk::DbkTState_EXITED;
            if (dbk::IThread* j = t->interpThread()) clntOps->ntfyThreadGone(j->dbkThreadId_);
        }
        DBK_LOGCAT(dbk::cat::ClntOp, "ntfyProcGone");
        clntOps->ntfyProcGone();
    }
    session->noteCallbackMade();
    procExitCleanup();
    // Comes last: the session may let go of this object here, so nothing after it may use a
    // member.
    session->removeProcess(this);
}

void JavaProc::procExitCleanup() {
    // Two rounds: every Java evaluator gets processExit(true) before any gets processExit(false).
    for (bool first : {true, false}) {
        dbk::CircList::Iter e(evaluators);
        while (dbk::ListLink* l = e.next())
            if (auto* j = dynamic_cast<JavaEvaluator*>(static_cast<dbk::IEvaluator*>(l))) j->processExit(first);
    }
    // The breakpoints wait unverified for another run; the IDE is told.
    unVerifyBkPts();
    while (dbk::ListLink* l = threads.first()) delThread(static_cast<dbk::IThread*>(l));
}

// ---- IDbkProc slots -----------------------------------------------------------

HRESULT JavaProc::procOsInfo(uint32_t* hProcess, uint32_t* pid, uint32_t* imageBase, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JavaProc::procOsInfo");
    if (hProcess) *hProcess = 0;
    if (pid) *pid = osPid();
    if (imageBase) *imageBase = 0;
    *rc = DbkRc::ok();
    return 0;
}

// A stop of the running program is asked of the agent: it comes with its
// threads held, and the program stops in one of them. The answer is success
// at once; the stop reaches the IDE as the thread's stop. A second stop while
// the first is still on its way is refused.
HRESULT JavaProc::stop(DbkRc* rc) {
    if (!eval_ || !eval_->segment() || !alive || terminating_)
        return answerError(session, "JavaProc::stop", rc, dbk::DBKERR_JAVA_RUN);
    dbk::DbkApiGuard g(session, "JavaProc::stop");
    if (stopAsked_) {
        *rc = DbkRc::error(3);
        return 0;
    }
    // A program that is already stopped answers success without troubling the agent.
    if (!stopped_) {
        stopAsked_ = true;
        // The agent comes with an EV_DBK_INTERRUPT report, where stopAsked_ makes handleReport
        // choose a thread to stop in.
        eval_->channel()->signalInterrupt();
    }
    *rc = DbkRc::ok();
    return 0;
}
HRESULT JavaProc::run(DbkRc* rc) {
    if (!stopped_ || !eval_ || !eval_->segment()) return answerError(session, "JavaProc::run", rc, dbk::DBKERR_JAVA_RUN);
    dbk::DbkApiGuard g(session, "JavaProc::run");
    // Kept in a local, since stopped_ is cleared before the threads resume and the thread is still
    // needed for the notice.
    JavaThread12* t = stopped_;
    stopped_ = nullptr;
    t->state = dbk::DbkTState_RUNNABLE;
    eval_->resumeBlockedThreads();
    if (t->clntOps && clntOps) t->clntOps->ntfyThread(dbk::ThreadEv_RUNS);
    *rc = DbkRc::ok();
    return 0;
}
HRESULT JavaProc::runToFirstSource(DbkRc* rc) {
    return answerError(session, "JavaProc::runToFirstSource", rc, dbk::DBKERR_JAVA_RUN);
}
HRESULT JavaProc::reStart(const char*, DbkRc* rc) { return answerError(session, "JavaProc::reStart", rc, dbk::DBKERR_JAVA_RUN); }

HRESULT JavaProc::terminate(uint32_t, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JavaProc::terminate");
    platform::Process* vm = eval_ ? eval_->vmProcess() : nullptr;
    if (!vm || !vm->IsRunning()) {
        *rc = DbkRc::error(dbk::DBKERR_TERMINATE);
        return 0;
    }
    // Set before the VM is killed, so that reports still arriving no longer stop the program.
    terminating_ = true;
    // The VM's end reaches the IDE as ntfyProcGone through the event thread.
    *rc = vm->Terminate(9) ? DbkRc::ok() : DbkRc::error(dbk::DBKERR_TERMINATE);
    return 0;
}

// A VM's memory is not read: the kernel does not trace a JVM.
HRESULT JavaProc::getMem(uint32_t, uint32_t, void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return answerError(session, "JavaProc::getMem", rc, dbk::DBKERR_MEMORY);
}
HRESULT JavaProc::setMem(uint32_t, uint32_t, const void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return answerError(session, "JavaProc::setMem", rc, dbk::DBKERR_MEMORY);
}
HRESULT JavaProc::getMemPAddr(uint32_t, uint32_t, uint32_t, void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return answerError(session, "JavaProc::getMemPAddr", rc, dbk::DBKERR_MEMORY);
}
HRESULT JavaProc::setMemPAddr(uint32_t, uint32_t, uint32_t, const void*, uint32_t* done, DbkRc* rc) {
    *done = 0;
    return answerError(session, "JavaProc::setMemPAddr", rc, dbk::DBKERR_MEMORY);
}
HRESULT JavaProc::findLineCodes(uint32_t, uint32_t, uint32_t, uint32_t* r) {
    return dbk::guardedAnswer(session, "JavaProc::findLineCodes", r, 0);
}
// An address that is not a Java one, or a process without evaluator, gives an empty position.
HRESULT JavaProc::findSourceLine(uint32_t addr, uint32_t, uint32_t, dbk::CodePos* p) {
    dbk::DbkApiGuard g(session, "JavaProc::findSourceLine");
    *p = eval_ && isJavaCodeAddress(addr) ? eval_->findSourceLine(addr) : dbk::CodePos{};
    // The IDE numbers the link unit as every other position it gets does.
    if (eval_ && isJavaCodeAddress(addr)) codePosMap.exportCodePos(eval_, p);
    return 0;
}
HRESULT JavaProc::getSrcLines(uint32_t f, uint32_t l, uint32_t symtab, uint32_t cookie, uint32_t* r) {
    dbk::DbkApiGuard g(session, "JavaProc::getSrcLines");
    DBK_LOG("JavaProc::getSrcLines, file=%u, line=%u, symtab=%u", f, l, symtab);
    *r = 0;
    dbk::CodePos pos{f, l, symtab};
    // Turns the IDE's numbering of the unit back into the evaluator's own, the reverse of the
    // export in findSourceLine. A position that belongs to another evaluator, or to none, has no
    // lines here.
    if (!eval_ || codePosMap.importCodePos(&pos) != eval_) return 0;
    *r = eval_->getSrcLines(pos.f, pos.s, [&](uint32_t line) {
        uint32_t cont = 0;
        if (clntOps) clntOps->getSrcLinesIter(line, cookie, &cont);
        return cont != 0;
    });
    return 0;
}
HRESULT JavaProc::getNearestSymName(uint32_t, char*, uint32_t, uint32_t* r) {
    return dbk::guardedAnswer(session, "JavaProc::getNearestSymName", r, 0);
}
HRESULT JavaProc::getLinkName(uint32_t, char*, uint32_t, uint32_t* r) {
    return dbk::guardedAnswer(session, "JavaProc::getLinkName", r, 0);
}
HRESULT JavaProc::disasmAt(uint32_t, uint32_t, uint32_t*, uint32_t*, char*, uint32_t, uint32_t, DbkRc* rc) {
    return answerError(session, "JavaProc::disasmAt", rc, dbk::DBKERR_MEMORY);
}

HRESULT JavaProc::getEvaluatorIds(uint32_t* ids, uint32_t capacity, uint32_t* count, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JavaProc::getEvaluatorIds");
    uint32_t n = 0;
    dbk::CircList::Iter it(evaluators);
    while (dbk::ListLink* l = it.next()) {
        // Ids beyond the capacity are counted but not written: two evaluators and a capacity of 1
        // fill one id and answer 2. Calling with null ids thus gives the size needed.
        if (ids && n < capacity) ids[n] = static_cast<dbk::IEvaluator*>(l)->kind;
        ++n;
    }
    *count = n;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaProc::getEvaluator(uint32_t kind, dbk::IDbkEvaluator** e) {
    dbk::DbkApiGuard g(session, "JavaProc::getEvaluator");
    dbk::IEvaluator* found = findEvaluator(kind, false);
    // The caller gets a reference of its own and must release it; an unknown kind answers null.
    if (found) found->AddRef();
    *e = found;
    return 0;
}

HRESULT JavaProc::newSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops, uint32_t createDisabled, dbk::IDbkSrcBkPt** b) {
    dbk::DbkApiGuard g(session, "IProc::newSrcBkPt");
    *b = createSrcBkPt(ops, createDisabled != 0);
    return 0;
}
HRESULT JavaProc::setXEvBkPt(dbk::IDbkBkPtClntOps* ops, dbk::IDbkXEvBkPt** b) {
    dbk::DbkApiGuard g(session, "JavaProc::setXEvBkPt");
    if (!b) return 0;
    // One per process; the callbacks of later calls are not used.
    if (!xev_) {
        xev_ = new JavaXEvBkPt12(this, this, ops);
        unverifiedList.append(xev_);
        if (alive) verifyBkPts();
        xevOptionsChanged();
    }
    // Each call hands out one more reference to the same breakpoint, the first call included.
    xev_->AddRef();
    *b = xev_;
    return 0;
}

void JavaProc::xevOptionsChanged() {
    // With no exception breakpoint caught exceptions are reported as well; handleReport then lets
    // them run on.
    if (eval_) eval_->setReportCaught(!xev_ || xev_->reportsCaught());
}

void JavaProc::xevGone(JavaXEvBkPt12* bp) {
    if (xev_ != bp) return;
    // Must be cleared before the options are worked out again, since xevOptionsChanged reads it.
    xev_ = nullptr;
    xevOptionsChanged();
}

bool JavaProc::xevOccurrence(dbk::IDbkThread* thread, void* record) {
    auto* it = static_cast<dbk::IThread*>(thread);
    auto* t = dynamic_cast<JavaThread12*>(it);
    // The caller may pass the Java thread itself or the native thread that carries it.
    if (!t && it) t = dynamic_cast<JavaThread12*>(it->interpThread());
    if (!t || !eval_) return false;
    JavaExceptionInfo info;
    eval_->exceptionInfo(t, &info);
    if (info.kind == 0) return false;
    auto* out = static_cast<uint8_t*>(record);
    // The record is laid out by hand: four bytes of kind, then from offset 4 the zero-ended class
    // name. The caller's buffer must have room for the whole text array, whatever the name's
    // length.
    std::memcpy(out, &info.kind, 4);
    std::memcpy(out + 4, info.text, sizeof info.text);
    return true;
}
HRESULT JavaProc::setOrbEvBkPt(dbk::IDbkBkPtClntOps*, dbk::IDbkOrbEvBkPt** b) {
    return dbk::guardedAnswer(session, "JavaProc::setOrbEvBkPt", b, nullptr);
}
HRESULT JavaProc::isEvaluatorBusy(uint32_t* b) { return dbk::guardedAnswer(session, "JavaProc::isEvaluatorBusy", b, 0); }
HRESULT JavaProc::addrOfEnclosingProcedure(uint32_t, uint32_t* s) {
    return dbk::guardedAnswer(session, "JavaProc::addrOfEnclosingProcedure", s, 0);
}

// ---- the Java event thread ----------------------------------------------------

JavaEvThread::JavaEvThread(dbk::IDbk* session) : DbgEvThread(session, "evjava", 3, main) {}

// The thread is shut down here and not left to the base, because loop() uses members of this class
// that are gone by the time the base's destructor runs.
JavaEvThread::~JavaEvThread() { shutdown(); }

// Gives the session's single Java event thread and makes it in the first free slot at the first
// call. Null means that all slots are taken by others.
JavaEvThread* JavaEvThread::of(dbk::IDbk* s) {
    for (dbk::DbgEvThread* t : s->evThreads)
        if (auto* j = dynamic_cast<JavaEvThread*>(t)) return j;
    for (dbk::DbgEvThread*& slot : s->evThreads) {
        if (slot) continue;
        auto* t = new JavaEvThread(s);
        slot = t;
        s->setMessageHandler(dbk::DBK_EV_JAVA, [t](uintptr_t w, uintptr_t) { t->handleOnIdeThread(w); });
        return t;
    }
    DBK_ASSERT_TEXT("no free event-thread slot");
    return nullptr;
}

void JavaEvThread::main(dbk::DbgEvThread* self) { static_cast<JavaEvThread*>(self)->loop(); }

// Takes the process out under the lock. If a message for it is already posted, current_ is now
// null and handleOnIdeThread drops it.
void JavaEvThread::forget(JavaProc* p) {
    platform::CriticalSectionLocker g(lock1);
    monitored_.erase(std::remove(monitored_.begin(), monitored_.end(), p), monitored_.end());
    if (current_ == p) current_ = nullptr;
}

// Each turn first starts a process that waits for it, then either waits for the IDE thread to
// finish a report or looks for the next one. The waits in the loop are short, so that an end of
// the thread or a new process is noticed soon.
void JavaEvThread::loop() {
    running = 1;
    for (;;) {
        if (!keepRunning()) {
            DBK_LOG("evThreadMain(%s) exiting", name.c_str());
            return;
        }
        // The exchange empties the slot as it reads it, so a process is started once.
        if (dbk::IProc* p = procToInit.exchange(nullptr)) {
            auto* j = static_cast<JavaProc*>(p);
            platform::CriticalSectionLocker g(lock1);
            if (j->doInit() == 0) monitored_.push_back(j);
        }
        // While this is set no mailbox is looked at: the report there belongs to the IDE thread,
        // and a second look would take it for a new one.
        if (handling_) {
            // The IDE thread handles a report; look at the token now and then.
            if (handled_.Wait(30)) {
                handled_.Reset();
                handling_ = false;
            }
            continue;
        }
        platform::CriticalSectionLocker g(lock1);
        if (monitored_.empty()) {
            // The lock is let go during the sleep so that forget() need not wait for it, and taken
            // again because the locker leaves it at the end of the scope.
            lock1.Leave();
            wake.Wait(30);
            wake.Reset();
            lock1.Enter();
            continue;
        }
        // Shares about 30 ms among the processes: 30 for one, 7 for four. With 40 the division
        // gives 0, and the minimum of 1 applies.
        const uint32_t ms = std::max<uint32_t>(1, 30 / uint32_t(monitored_.size()));
        for (auto it = monitored_.begin(); it != monitored_.end(); ++it) {
            JavaProc* j = *it;
            const AgentSegment::Wait w = j->waitReport(ms);
            if (w == AgentSegment::Wait::TimedOut) continue;
            const uintptr_t what = w == AgentSegment::Wait::Report ? kReport : kVmGone;
            // A VM that has gone is reported once, so it leaves the list now. The iterator is
            // invalid after this, and the break below ends the loop before it is used again.
            if (what == kVmGone) monitored_.erase(it);
            current_ = j;
            handling_ = true;
            if (!session->postMessage(dbk::DBK_EV_JAVA, what)) {
                DBK_LOG("PostMessageFailed on synch : %d", 0);
                // No one will set handled_ for a message that was not posted, so the flag must be
                // taken back or the loop would wait for it for ever.
                handling_ = false;
                current_ = nullptr;
            }
            break;
        }
    }
}

void JavaEvThread::handleOnIdeThread(uintptr_t what) {
    JavaProc* p;
    {
        // The lock covers just the copy: handling can take long and can end the process, whose
        // destructor needs the same lock in forget().
        platform::CriticalSectionLocker g(lock1);
        p = current_;
    }
    if (!p || session->findProc(p->dbkProcId_) != p) {
        DBK_LOG("report of an unknown process dropped");
    } else if (what == kReport) {
        p->handleReport();
    } else {
        p->handleVmGone();
    }
    {
        platform::CriticalSectionLocker g(lock1);
        // Cleared before handled_ is set, because from then on the event thread may store the next
        // process here.
        current_ = nullptr;
    }
    // Set also when the report was dropped, since the event thread waits for it in each case.
    handled_.Set();
}

}  // namespace jvmdbk
