// The debug agent vmprobe42: loaded by the VM with -agentpath, it reports the
// program's classes, threads, breakpoints and console output through the
// mailbox and serves the kernel's commands while a thread is stopped.
#include <fcntl.h>
#include <jni.h>
#include <jvmti.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <set>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "AgentMailbox.h"
#include "AgentSupport.h"
#include "AgentTables.h"
#include "AgentValues.h"
#include "Jvmdi.h"
#include "platform/ConsoleTee.h"
#include "platform/HostProcess.h"

using namespace jvmdbk;

// The mailbox record: stub bytes, then zeros. With a kernel the record in the
// control segment takes its place.
extern "C" {
JNIEXPORT uint8_t _JVMDBK_EVENT[kMailboxSize] = {0xCC, 0xC3};
}

namespace vmprobe {

namespace {

// A record's id is its position in classes plus one, and addClass sets the same number as the
// class's JVMTI tag. Removing or reordering records would make the tags and the ids the kernel
// holds point at other classes.
struct JSClass {
    jclass ref = nullptr;  // global reference
    uint32_t id = 0;       // the class reference on the wire
    std::string sig, source;
    // Both prepared and reported go from false to true once and are not cleared. A class that is
    // not prepared yet is skipped by the reports and looked at again by the next one.
    bool prepared = false, reported = false, isInterface = false;
};

// Found by osTid, while id is the number the kernel sees. The thread's end resets the record but
// keeps both numbers, so the slot in the deque lives on.
struct JSThread {
    jthread ref = nullptr;
    uint32_t id = 0;
    std::string name, group;
    bool daemon = false;
    uint32_t osTid = 0;
    bool started = false, ended = false, startReported = false, endReported = false, service = false;
    // The step in progress: single steps in the start frame until a new line
    // begins; a call is run at full speed until its frame pops (step over, or
    // library code during a step into).
    bool stepInProgress = false, stepInto = false;
    // These mirror what switchEvent last set in the VM for this thread, so asking for the state
    // already in force costs no VM call.
    bool singleStepOn = false, methodEntryOn = false, catchOn = false;
    bool waitPop = false;  // a callee of the start frame runs; single step is off
    uint32_t startClass = 0;
    jmethodID startMethod = nullptr;
    // The depths are frame counts that include the current frame: startDepth is taken when the
    // step is armed, popDepth on entry to the callee being waited for. A startLine of -1 means the
    // start method has no line entries.
    int startLine = -1, startDepth = 0, popDepth = 0;
    std::vector<JvmdiLine> startLines;
};

class JVMDIWrapper;
// Declared ahead because a member initialiser of the class calls it, while its body needs
// ValuesHost, which in turn needs the complete class.
std::unique_ptr<AgentValues::Host> makeValuesHost(JVMDIWrapper& a);

// Holds the agent's whole state. The event callbacks further down take lock, store their JNIEnv in
// env, find the thread's record and report through mbx. A report is handed handler, which leads
// the kernel's commands back into execute while the lock is still held. The methods here do not
// take the lock themselves and rely on their caller for it.
class JVMDIWrapper {
public:
    explicit JVMDIWrapper(const AgentOptions& o) : opt(o) {
        if (opt.trace) traceFd = ::open("./js.out", O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
        // The member values is built after mbx, so the hook may only run once construction is
        // complete.
        mbx.onResume = [this] { values.resume(); };
    }
    ~JVMDIWrapper() {
        if (traceFd >= 0) ::close(traceFd);
    }

    platform::CriticalSection lock;
    AgentMailbox mbx{_JVMDBK_EVENT};
    std::unique_ptr<Jvmdi> di;
    AgentOptions opt;
    JNIEnv* env = nullptr;  // the current event's thread's; valid under the lock
    // Adding a class can move the records, so a pointer from addClass holds only until the next
    // addition. Code that needs a class for longer keeps its id.
    std::vector<JSClass> classes;
    std::vector<jmethodID> methodIds;
    std::unordered_map<jmethodID, uint32_t> methodIndex;
    std::deque<JSThread> threads;  // records stay in place while others are added
    // Holds the places where the VM accepted a breakpoint, keyed by method and location. The step
    // callbacks look here to avoid reporting the same stop twice.
    std::set<std::pair<jmethodID, int64_t>> userBreakpoints;
    std::vector<std::string> notifyFiles, ignoredPackages;
    VarTables vars;
    // Prepared classes not yet told to the kernel. A value other than zero makes classesFirst send
    // them before the next stop or exception.
    int unreported = 0;
    // Until the service thread sets this, class prepare events are dropped, and thread events fill
    // records without being reported.
    bool serviceStarted = false;
    jobject serviceThreadObj = nullptr;
    // Separate from lock because the VM's initialising thread waits here while the service thread
    // needs lock to send its first report.
    std::mutex initM;
    std::condition_variable initCv;
    bool initDone = false;
    int traceFd = -1;
    platform::ConsoleTee tee;
    AgentMailbox::CommandHandler handler = [this](uint32_t cmd) { execute(cmd); };
    // Frames, locals, fields, arrays and strings (AgentValues.cpp).
    std::unique_ptr<AgentValues::Host> valuesHost = makeValuesHost(*this);
    // Must stay declared after valuesHost: members are built in declaration order, and this one is
    // given the object valuesHost points to.
    AgentValues values{*valuesHost};

    // A miss adds a record whose id is the new size, so the first thread gets 1. The reference
    // stays good while others are added, because push_back on a deque does not move its elements.
    JSThread& threadRecord(uint32_t tid) {
        for (auto& t : threads)
            if (t.osTid == tid) return t;
        threads.push_back(JSThread{});
        threads.back().osTid = tid;
        threads.back().id = static_cast<uint32_t>(threads.size());
        return threads.back();
    }

    // Does its work once per thread, guarded by started. The breakpoint and exception callbacks
    // call it too, so a thread whose start event was not seen gets its reference and name at its
    // first stop.
    void startThread(JSThread& t, jthread thread) {
        if (t.started) return;
        t.started = true;
        t.ended = t.startReported = t.endReported = false;
        // The event's reference dies when the callback returns, but the record needs one for later
        // suspends and steps. onThreadEnd deletes it.
        if (env && thread) t.ref = env->NewGlobalRef(thread);
        JvmdiThreadInfo info;
        if (di && di->GetThreadInfo(thread, &info) == JVMDI_ERROR_NONE) {
            t.name = info.name ? info.name : "";
            t.daemon = info.daemon;
            di->Deallocate(info.name);
            char* g = nullptr;
            if (info.group && di->GetThreadGroupName(info.group, &g) == JVMDI_ERROR_NONE) t.group = g ? g : "";
            di->Deallocate(g);
            if (env && info.group) env->DeleteLocalRef(info.group);
        }
        // Recognised by name alone. A service thread is left out of thread reports, of lookups by
        // the kernel and of the threads held during a stop.
        t.service = t.name == "dbk thread";
    }

    // Numbers methods from 1 in the order they are first asked for, which leaves 0 for no method.
    // The number is the index in methodIds plus one, so entries must not be removed.
    uint32_t methodId(jmethodID m) {
        auto it = methodIndex.find(m);
        if (it != methodIndex.end()) return it->second;
        methodIds.push_back(m);
        uint32_t id = static_cast<uint32_t>(methodIds.size());
        methodIndex[m] = id;
        return id;
    }

    // For "Ljava/lang/String;" the last slash is at 10, the cut gives "java/lang" and the replace
    // "java.lang". An ignored package "java" matches it through the prefix "java.", but does not
    // match "javax.swing". A class without a package always counts as user code.
    bool isUserClass(const std::string& sig) const {
        std::string pkg;
        size_t slash = sig.rfind('/');
        if (sig.size() > 1 && slash != std::string::npos) pkg = sig.substr(1, slash - 1);
        std::replace(pkg.begin(), pkg.end(), '/', '.');
        for (const auto& p : ignoredPackages)
            if (!pkg.empty() && (pkg == p || pkg.rfind(p + ".", 0) == 0)) return false;
        return true;
    }

    // Asks the VM until the class is prepared and then answers from the record. The interface flag
    // and source name are read at that one moment; a class without a source name keeps an empty
    // one.
    bool refreshPrepared(JSClass& c) {
        if (c.prepared) return true;
        int st = 0;
        if (di->GetClassStatus(c.ref, &st) == JVMDI_ERROR_NONE && (st & JVMTI_CLASS_STATUS_PREPARED)) {
            c.prepared = true;
            bool itf = false;
            di->IsInterface(c.ref, &itf);
            c.isInterface = itf;
            char* src = nullptr;
            if (di->GetSourceFileName(c.ref, &src) == JVMDI_ERROR_NONE && src) c.source = src;
            di->Deallocate(src);
        }
        return c.prepared;
    }

    // Adds a class; answers its record, or null for a class of no interest.
    JSClass* addClass(jclass cls, bool* added) {
        *added = false;
        // The tag finds a known class whichever reference it comes by: tag 3 is classes[2]. Tag 0
        // means the class has not been recorded.
        int64_t tag = 0;
        if (di->GetTag(cls, &tag) == JVMDI_ERROR_NONE && tag > 0 && tag <= static_cast<int64_t>(classes.size()))
            return &classes[tag - 1];
        char* sig = nullptr;
        if (di->GetClassSignature(cls, &sig) != JVMDI_ERROR_NONE) VMPROBE_FAIL("could not obtain class signature");
        std::string s = sig ? sig : "";
        di->Deallocate(sig);
        // Array signatures begin with '[' and primitive ones are a single letter, so just classes
        // and interfaces pass.
        if (s.empty() || s[0] != 'L') return nullptr;
        JSClass c;
        // The global reference also keeps the class from being unloaded, so its id stays good for
        // the rest of the run.
        c.ref = static_cast<jclass>(env->NewGlobalRef(cls));
        c.id = static_cast<uint32_t>(classes.size() + 1);
        c.sig = s;
        di->SetTag(c.ref, c.id);
        classes.push_back(std::move(c));
        // Done on the stored record, since the local one has been moved from.
        refreshPrepared(classes.back());
        *added = true;
        return &classes.back();
    }

    // Answers 0 for null and for a class without a record. Callers treat 0 as unknown, which works
    // because ids start at 1.
    uint32_t classId(jclass cls) {
        int64_t tag = 0;
        if (cls && di->GetTag(cls, &tag) == JVMDI_ERROR_NONE && tag > 0 && tag <= static_cast<int64_t>(classes.size()))
            return static_cast<uint32_t>(tag);
        return 0;
    }

    // The order of the writes is the wire format: flags, id, superclass, signature, source,
    // methods, fields. Writing a method also gives it its number, so the kernel can name it in
    // later commands.
    void writeClass(JSClass& c) {
        JsStreamWriter& s = mbx.stream();
        s.putU8(0);
        s.putU8(c.isInterface ? 1 : 0);
        s.putU32(c.id);
        // Null for interfaces and for java.lang.Object, which then go out with superclass 0, as
        // does a superclass that has no record.
        jclass sup = env ? env->GetSuperclass(c.ref) : nullptr;
        s.putU32(classId(sup));
        if (sup) env->DeleteLocalRef(sup);
        s.putString(c.sig.c_str());
        s.putString(c.source.c_str());
        std::vector<jmethodID> ms;
        di->GetClassMethods(c.ref, ms);
        s.putU32(static_cast<uint32_t>(ms.size()));
        bool user = isUserClass(c.sig);
        for (jmethodID m : ms) {
            JSMethodData md;
            char* name = nullptr;
            char* sig = nullptr;
            di->GetMethodName(c.ref, m, &name, &sig);
            md.name = name;
            md.sig = sig;
            md.id = methodId(m);
            int mods = 0;
            di->GetMethodModifiers(c.ref, m, &mods);
            md.access = static_cast<uint32_t>(mods);
            md.nLines = 0;
            // Line tables are fetched for user classes alone; a method in an ignored package goes
            // out with zero lines.
            if (user) {
                std::vector<JvmdiLine> lines;
                if (di->GetLineNumberTable(c.ref, m, lines) == JVMDI_ERROR_NONE)
                    for (auto& l : lines) md.lines.push_back({static_cast<uint64_t>(l.location), static_cast<uint32_t>(l.line)});
                md.nLines = static_cast<uint32_t>(md.lines.size());
            }
            // Marks the locals as not sent, which differs from a count of zero. The kernel gets
            // them with GET_LOCALS_INFO.
            md.nLocals = kNotLoaded;
            md.write(s);
            di->Deallocate(name);
            di->Deallocate(sig);
        }
        s.putU32(kNotLoaded);  // fields are collected on request
    }

    void writeThread(const JSThread& t) {
        JSThreadData d{t.id, t.name.c_str(), t.group.c_str(), t.daemon ? 1u : 0u, t.osTid};
        d.write(mbx.stream());
    }

    // ---- reports ----

    void reportInit() {
        // Returning before the loops leaves the classes marked as unreported, so nothing is lost
        // for a later report.
        if (!mbx.isActive()) return;
        mbx.announceAndResetStream();
        uint32_t n = 0;
        for (auto& c : classes)
            if (refreshPrepared(c)) {
                writeClass(c);
                c.reported = true;
                ++n;
            }
        // The counts go into the record after the loops because they are known only then, while
        // the entries themselves go to the stream.
        putU32(mbx.record(), mb::Payload, n);
        unreported = 0;
        uint32_t nt = 0;
        // Threads that have ended, were never started or serve the agent are left out, so the
        // kernel's first list holds the program's live threads.
        for (auto& t : threads)
            if (t.started && !t.ended && !t.service) {
                writeThread(t);
                ++nt;
            }
        putU32(mbx.record(), mb::Payload + 4, nt);
        mbx.reportDebugEvent(EV_INTERP_INIT, handler);
    }

    // Goes by each record's flags and not by the counter, so a class that became prepared
    // unnoticed is sent as well.
    void reportClassLoad() {
        if (!mbx.isActive()) return;
        mbx.announceAndResetStream();
        uint32_t n = 0;
        for (auto& c : classes)
            if (refreshPrepared(c) && !c.reported) {
                writeClass(c);
                c.reported = true;
                ++n;
            }
        // The two can differ: a class recorded before it was prepared is not counted by
        // onClassPrepare, yet the loop above finds it. The difference is traced and does no harm.
        if (static_cast<int>(n) != unreported) trace("class load count %u, expected %d", n, unreported);
        unreported = 0;
        putU32(mbx.record(), mb::Payload, n);
        mbx.reportDebugEvent(EV_CLASS_LOAD, handler);
    }

    // A start sends the whole thread record through the stream, an end just the OS thread id in
    // the mailbox record.
    void reportThreadDelta(JSThread& t, bool isStart) {
        if (!mbx.isActive()) return;
        mbx.announceAndResetStream();
        putU32(mbx.record(), mb::Payload, isStart ? 1 : 0);
        if (isStart) writeThread(t);
        else putU32(mbx.record(), mb::EndingOsTid, t.osTid);
        mbx.reportDebugEvent(EV_THREAD_DELTA, handler);
    }

    // Stops and exceptions name classes by id, so the kernel must have received those class
    // records first.
    void classesFirst() {
        if (unreported != 0) reportClassLoad();
    }

    // ---- stepping ----

    JSThread* threadByOsTid(uint32_t tid) {
        // Unlike threadRecord this never adds a record. It answers only threads the kernel may act
        // on, and those have a reference, so callers can use ref without a test.
        for (auto& t : threads)
            if (t.osTid == tid && t.started && !t.ended && t.ref && !t.service) return &t;
        return nullptr;
    }

    bool isUserClassId(uint32_t cid) const { return cid != 0 && cid <= classes.size() && isUserClass(classes[cid - 1].sig); }

    // Answers 0 when the VM cannot name the class or the class has no record. The local reference
    // can go at once because the id comes from the tag.
    uint32_t methodClassId(jmethodID m) {
        jclass cls = nullptr;
        di->GetMethodClass(m, &cls);
        uint32_t cid = classId(cls);
        if (cls && env) env->DeleteLocalRef(cls);
        return cid;
    }

    // The line of the last entry at or before the location (the first entry's
    // line before all, -1 for none); starts is set when an entry is exactly there.
    static int lineAt(const std::vector<JvmdiLine>& lines, int64_t location, bool* starts) {
        int line = -1;
        *starts = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].location == location) {
                *starts = true;
                return lines[i].line;
            }
            // The test on i lets the first entry count even when it lies beyond the location: with
            // entries at 3 and 5, location 1 gets the line of the entry at 3.
            if (lines[i].location > location && i > 0) break;
            line = lines[i].line;
        }
        return line;
    }

    // The flag changes only after the VM has accepted the switch, so it keeps matching the VM's
    // state.
    void switchEvent(JSThread& t, jvmtiEvent kind, bool& flag, bool on) {
        if (flag == on) return;
        int rc = on ? di->enableEvent(kind, t.ref) : di->disableEvent(kind, t.ref);
        VMPROBE_ASSERT(rc == JVMDI_ERROR_NONE);
        flag = on;
    }
    void singleStep(JSThread& t, bool on) { switchEvent(t, JVMTI_EVENT_SINGLE_STEP, t.singleStepOn, on); }
    void methodEntry(JSThread& t, bool on) { switchEvent(t, JVMTI_EVENT_METHOD_ENTRY, t.methodEntryOn, on); }
    void exceptionCatch(JSThread& t, bool on) { switchEvent(t, JVMTI_EVENT_EXCEPTION_CATCH, t.catchOn, on); }

    // Brings the thread back to full speed. It must run before a stop is reported: the kernel may
    // ask for the next step from within that report, and armStep refuses while stepInProgress is
    // set.
    void stepEndCleanup(JSThread& t) {
        singleStep(t, false);
        methodEntry(t, false);
        exceptionCatch(t, false);
        t.waitPop = false;
        t.stepInProgress = false;
        t.startLines.clear();
        t.startLines.shrink_to_fit();
    }

    // THREAD_STEP: answers 1 when the step is armed, 0 when it is refused.
    uint32_t armStep(uint32_t osTid, uint32_t cls, uint32_t m, uint64_t location, bool into) {
        // Each refusal comes before the first change to the record, so a refused step leaves the
        // thread as it was.
        JSThread* t = threadByOsTid(osTid);
        if (!t) {
            trace("step of unknown thread %u", osTid);
            return 0;
        }
        if (t->stepInProgress) {
            trace("step while a step is in progress on %u", osTid);
            return 0;
        }
        if (cls == 0 || cls > classes.size() || m == 0 || m > methodIds.size()) return 0;
        if (!isUserClassId(cls)) return 0;
        jmethodID method = methodIds[m - 1];
        // The kernel sends class and method separately. A pair that does not belong together would
        // fetch the line table with the wrong class.
        if (methodClassId(method) != cls) return 0;
        int depth = 0;
        if (di->GetFrameCount(t->ref, &depth) != JVMDI_ERROR_NONE || depth <= 0) return 0;
        t->startLines.clear();
        // Without a line table the step still runs, but cannot end inside the start frame, since
        // lineAt never sets starts. It then ends in other user code, at a breakpoint or by an
        // exception.
        if (di->GetLineNumberTable(classes[cls - 1].ref, method, t->startLines) != JVMDI_ERROR_NONE)
            t->startLines.clear();
        bool starts = false;
        t->startClass = cls;
        t->startMethod = method;
        t->startLine = lineAt(t->startLines, static_cast<int64_t>(location), &starts);
        t->startDepth = depth;
        t->stepInto = into;
        t->waitPop = false;
        t->stepInProgress = true;
        // Single steps find new lines, method entries find calls to run at full speed, and catches
        // find a frame left or resumed by an exception.
        singleStep(*t, true);
        methodEntry(*t, true);
        exceptionCatch(*t, true);
        return 1;
    }

    // While a thread stops, the program's other threads are held.
    std::vector<jthread> suspendOthers(const JSThread& self) {
        // The stopping thread must stay out of the list, as it carries the report and serves the
        // commands. The service thread stays out because it answers the kernel's interrupts.
        std::vector<jthread> list;
        for (auto& t : threads)
            if (&t != &self && t.started && !t.ended && t.ref && !t.service) list.push_back(t.ref);
        std::vector<int> results;
        di->SuspendThreads(list, results);
        std::vector<jthread> held;
        // Keeps the threads this call really suspended. One that the program had already suspended
        // gives an error here and so is not resumed by resumeOthers.
        for (size_t i = 0; i < list.size(); ++i)
            if (results[i] == JVMDI_ERROR_NONE) held.push_back(list[i]);
        return held;
    }
    void resumeOthers(const std::vector<jthread>& held) {
        for (jthread t : held) di->ResumeThread(t);
    }

    // The order matters: first the classes the stop refers to, then the hold, then the report,
    // during which the handler serves commands. The others run again when the report returns.
    void reportStop(JSThread& t, uint32_t kind, uint32_t cid, jmethodID method, int64_t location) {
        classesFirst();
        std::vector<jthread> held = suspendOthers(t);
        mbx.reportBreak(kind, t.id, cid, methodId(method), static_cast<uint64_t>(location), handler);
        resumeOthers(held);
    }

    // GET_FRAMES: one record per frame, top first. A frame is named by its
    // depth + 1 on its thread. An unknown thread answers "invalid thread".
    int getFrames(uint32_t osTid, uint32_t* count) {
        // The stream is reset before the thread is checked, so a refusal leaves no records of an
        // earlier command behind.
        mbx.announceAndResetStream();
        *count = 0;
        JSThread* t = threadByOsTid(osTid);
        if (!t) return JVMDI_ERROR_INVALID_THREAD;
        int n = 0;
        int rc = di->GetFrameCount(t->ref, &n);
        if (rc != JVMDI_ERROR_NONE) return rc;
        for (int depth = 0; depth < n; ++depth) {
            jmethodID m = nullptr;
            int64_t loc = 0;
            rc = di->GetFrameLocation(t->ref, depth, &m, &loc);
            // A stack that proves shorter than the count is taken as complete, with the frames
            // written so far.
            if (rc == JVMTI_ERROR_NO_MORE_FRAMES) return JVMDI_ERROR_NONE;
            // The count keeps the frames already in the stream, even though the command answers an
            // error.
            if (rc != JVMDI_ERROR_NONE) return rc;
            JSFrameData f{values.frameHandle(t->ref, depth, m), methodClassId(m), methodId(m), static_cast<uint64_t>(loc)};
            f.write(mbx.stream());
            ++*count;
        }
        return JVMDI_ERROR_NONE;
    }

    // ---- commands ----

    static void addOnce(std::vector<std::string>& list, std::string name) {
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
    }

    // The wire's class and method numbers; 0 for one the agent never gave out.
    jclass knownClass(uint32_t cls) const { return cls == 0 || cls > classes.size() ? nullptr : classes[cls - 1].ref; }
    jmethodID knownMethod(uint32_t cls, uint32_t m) {
        if (m == 0 || m > methodIds.size() || methodClassId(methodIds[m - 1]) != cls) return nullptr;
        return methodIds[m - 1];
    }

    // GET_FIELDS_INFO, GET_LOCALS_INFO, GET_INTERFACES: the count and rc words
    // follow the arguments; the records go to the stream. Unknown classes and
    // methods answer their codes with no records.
    void tableCommand(uint32_t cmd, uint8_t* r) {
        mbx.announceAndResetStream();
        const uint32_t cls = getU32(r, 0);
        // GET_LOCALS_INFO has two argument words, class and method, so its count is at 8 and its
        // code at 12. The other two commands have one, which puts them at 4 and 8.
        const uint32_t countAt = cmd == CMD_GET_LOCALS_INFO ? 8 : 4;
        uint32_t count = 0;
        int rc = JVMDI_ERROR_NONE;
        jclass c = knownClass(cls);
        if (!c) {
            rc = JVMDI_ERROR_INVALID_CLASS;
        } else if (cmd == CMD_GET_FIELDS_INFO) {
            const std::vector<AgentVar>* fields = nullptr;
            // The list belongs to vars and is only read here. The pointer stays null when there is
            // none to give, hence the test before the loop.
            rc = vars.fields(*di, cls, c, &fields);
            if (fields)
                for (const AgentVar& v : *fields) {
                    v.write(mbx.stream());
                    ++count;
                }
        } else if (cmd == CMD_GET_LOCALS_INFO) {
            const uint32_t m = getU32(r, 4);
            jmethodID method = knownMethod(cls, m);
            const std::vector<AgentVar>* locals = nullptr;
            rc = method ? vars.locals(*di, m, method, &locals) : JVMDI_ERROR_INVALID_METHODID;
            if (locals)
                for (const AgentVar& v : *locals) {
                    v.write(mbx.stream());
                    ++count;
                }
        } else {
            std::vector<jclass> itfs;
            rc = di->GetImplementedInterfaces(c, itfs);
            for (jclass i : itfs) {
                // An interface the agent has not seen loaded is left out.
                if (uint32_t id = classId(i)) {
                    mbx.stream().putU32(id);
                    ++count;
                }
                if (env) env->DeleteLocalRef(i);
            }
        }
        putU32(r, countAt, count);
        putU32(r, countAt + 4, static_cast<uint32_t>(rc));
    }

    // The text is read from offset 4 whatever lenOffset is; both callers have the length at 0.
    // With countsNul a length of 5 for "java" and its zero becomes 4.
    std::string nameArg(uint32_t lenOffset, bool countsNul) {
        const uint8_t* r = mbx.record() + mb::CmdRecord;
        uint32_t len = getU32(r, lenOffset);
        if (countsNul && len > 0) --len;
        // The length comes from the mailbox, so it is capped before the read, and strnlen then
        // ends the name at an earlier zero byte.
        len = std::min<uint32_t>(len, 259);
        const char* p = reinterpret_cast<const char*>(r + 4);
        return std::string(p, strnlen(p, len));
    }

    // Runs on the thread that made the report, with the lock held. Arguments are read from the
    // command record and the answers are written back into the same record at fixed offsets.
    void execute(uint32_t cmd) {
        uint8_t* r = mbx.record() + mb::CmdRecord;
        switch (cmd) {
        case CMD_IGNORE_PACKAGE:
            addOnce(ignoredPackages, nameArg(0, true));
            break;
        case CMD_SET_BREAKPOINT: {
            // The record has class at 0, method at 4, location at 8 and the set flag at 0x10; the
            // result code goes to 0x14.
            uint32_t cls = getU32(r, 0), m = getU32(r, 4);
            uint64_t loc = getU64(r, 8);
            bool set = getU32(r, 0x10) != 0;
            // Unknown ids from the kernel are refused with a code, not fatal.
            int rc = JVMDI_ERROR_NONE;
            if (cls == 0 || cls > classes.size()) {
                rc = JVMDI_ERROR_INVALID_CLASS;
            } else if (m == 0 || m > methodIds.size() || methodClassId(methodIds[m - 1]) != cls) {
                rc = JVMDI_ERROR_INVALID_METHODID;
            } else {
                jclass c = classes[cls - 1].ref;
                jmethodID method = methodIds[m - 1];
                const auto key = std::make_pair(method, static_cast<int64_t>(loc));
                if (set && userBreakpoints.count(key)) {
                    rc = JVMDI_ERROR_NONE;  // one VM breakpoint per place
                } else if (set) {
                    rc = di->SetBreakpoint(c, method, static_cast<int64_t>(loc));
                    // Kept only when the VM took it, so a refused place can be tried again and
                    // does not hide the end of a step there.
                    if (rc == JVMDI_ERROR_NONE) userBreakpoints.insert(key);
                } else if (userBreakpoints.erase(key)) {
                    // Reached only for a place that was in the set. Clearing one that was never
                    // set answers success without asking the VM.
                    rc = di->ClearBreakpoint(c, method, static_cast<int64_t>(loc));
                }
            }
            trace("breakpoint rc %d", rc);
            putU32(r, 0x14, static_cast<uint32_t>(rc));
            break;
        }
        case CMD_THREAD_STEP:
            // The words are OS thread id, class and method, then the location at 0x10 and the
            // step-into byte at 0x18. The answer at 0x1C is 1 or 0.
            putU32(r, 0x1C, armStep(getU32(r, 0), getU32(r, 4), getU32(r, 8), getU64(r, 0x10), r[0x18] != 0));
            break;
        case CMD_GET_FRAMES: {
            uint32_t count = 0;
            putU32(r, 8, static_cast<uint32_t>(getFrames(getU32(r, 0), &count)));
            // Must follow the call above, which fills count.
            putU32(r, 4, count);
            break;
        }
        case CMD_CLEAR_THREAD_STEP:
            // A request that comes after the step has already ended does nothing.
            if (JSThread* t = threadByOsTid(getU32(r, 0)); t && t->stepInProgress) stepEndCleanup(*t);
            break;
        case CMD_NOTIFY_IF_FILE_LOADED:
            // Asked again at every verification until the file's class loads.
            addOnce(notifyFiles, nameArg(0, false));
            break;
        case CMD_GET_FIELDS_INFO:
        case CMD_GET_LOCALS_INFO:
        case CMD_GET_INTERFACES:
            tableCommand(cmd, r);
            break;
        default:
            if (values.execute(cmd, r)) break;
            trace("command %u not served", cmd);
            break;
        }
    }
};

// What the value commands take of the agent object.
class ValuesHost : public AgentValues::Host {
public:
    explicit ValuesHost(JVMDIWrapper& a) : a_(a) {}
    // Null when the agent was loaded without JVMTI or when its set-up failed.
    jvmtiEnv* jvmti() override { return a_.di ? a_.di->jvmti() : nullptr; }
    JNIEnv* jni() override { return a_.env; }
    JsStreamWriter& resetStream() override {
        a_.mbx.announceAndResetStream();
        return a_.mbx.stream();
    }
    jclass classOf(uint32_t ref) override { return ref && ref <= a_.classes.size() ? a_.classes[ref - 1].ref : nullptr; }
    uint32_t classRefOf(jclass cls) override { return a_.classId(cls); }
    // Checks the number's range only; whether the method belongs to a given class is checked by
    // knownMethod, not here.
    jmethodID methodOf(uint32_t id) override { return id && id <= a_.methodIds.size() ? a_.methodIds[id - 1] : nullptr; }
    jthread threadOf(uint32_t osTid) override {
        JSThread* t = a_.threadByOsTid(osTid);
        return t ? t->ref : nullptr;
    }
    int fieldsOf(uint32_t classRef, jclass cls, const std::vector<AgentVar>** out) override {
        return a_.vars.fields(*a_.di, classRef, cls, out);
    }
    int localsOf(uint32_t methodId, jmethodID m, const std::vector<AgentVar>** out) override {
        return a_.vars.locals(*a_.di, methodId, m, out);
    }

private:
    JVMDIWrapper& a_;
};

std::unique_ptr<AgentValues::Host> makeValuesHost(JVMDIWrapper& a) { return std::make_unique<ValuesHost>(a); }

// Set once by onLoad before the callbacks are installed, and kept for the rest of the process. The
// console write works without it.
JVMDIWrapper* gAgent = nullptr;

// ---- JVMTI callbacks ----

void JNICALL serviceThreadStart(jvmtiEnv*, JNIEnv* jni, void* arg) {
    // Sends the first report, releases the VM's initialising thread and then waits for the
    // kernel's interrupts until the wait ends in another way.
    auto* a = static_cast<JVMDIWrapper*>(arg);
    a->lock.Enter();
    a->env = jni;
    // Filled by hand instead of through startThread, so it has no reference. The lookups and the
    // suspend list pass over it.
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    t.started = true;
    t.service = true;
    t.name = "dbk thread";
    // Set under the lock before the loaded classes are listed. A prepare event that comes during
    // the listing waits for the lock, and a class already recorded is then found by its tag and
    // not added twice.
    a->serviceStarted = true;
    std::vector<jclass> loaded;
    a->di->GetLoadedClasses(loaded);
    for (jclass c : loaded) {
        bool added = false;
        a->addClass(c, &added);
        // addClass took its own global reference. Dropping the local one keeps the table of local
        // references from growing with each loaded class.
        jni->DeleteLocalRef(c);
    }
    a->reportInit();
    a->lock.Leave();
    {
        std::lock_guard<std::mutex> l(a->initM);
        // Set under initM so that the waiting thread cannot miss it between its test and its
        // sleep. This happens even without a kernel, otherwise the VM would never finish starting.
        a->initDone = true;
    }
    a->initCv.notify_all();
    for (;;) {
        if (a->mbx.waitInterrupt() != platform::SharedEvent::WaitResult::Set) return;
        // Reset before the report, so an interrupt raised while this one is served wakes the loop
        // again.
        a->mbx.resetInterrupt();
        platform::CriticalSectionLocker l(a->lock);
        // Other threads' callbacks have replaced env since the last turn, and a JNIEnv is valid
        // only on its own thread.
        a->env = jni;
        if (!a->mbx.isActive()) continue;
        a->classesFirst();
        // The kernel may stop the program here: its threads are held.
        std::vector<jthread> held = a->suspendOthers(a->threadRecord(platform::CurrentThreadId()));
        a->mbx.reportDebugEvent(EV_DBK_INTERRUPT, a->handler);
        a->resumeOthers(held);
    }
}

void JNICALL onVMInit(jvmtiEnv*, JNIEnv* jni, jthread thread) {
    JVMDIWrapper* a = gAgent;
    {
        // The block ends before the wait below. Holding the lock while waiting would block the
        // service thread, which needs it for the report this thread waits for.
        platform::CriticalSectionLocker l(a->lock);
        a->env = jni;
        a->startThread(a->threadRecord(platform::CurrentThreadId()), thread);
        jclass threadClass = jni->FindClass("java/lang/Thread");
        VMPROBE_ASSERT(threadClass);
        jmethodID init = jni->GetMethodID(threadClass, "<init>", "(Ljava/lang/String;)V");
        jstring name = jni->NewStringUTF("dbk thread");
        jobject threadObj = jni->NewObject(threadClass, init, name);
        VMPROBE_ASSERT(threadObj);
        a->serviceThreadObj = jni->NewGlobalRef(threadObj);
        VMPROBE_ASSERT(a->serviceThreadObj);
        int createThreadErr = a->di->RunDebugThread(static_cast<jthread>(a->serviceThreadObj), serviceThreadStart, a,
                                                    JVMTI_THREAD_NORM_PRIORITY);
        VMPROBE_ASSERT(createThreadErr == JVMDI_ERROR_NONE);
    }
    // The VM's initialising thread waits until INTERP_INIT has been reported.
    std::unique_lock<std::mutex> l(a->initM);
    // The predicate covers a service thread that has finished its report before the wait begins.
    a->initCv.wait(l, [&] { return a->initDone; });
}

void JNICALL onThreadStart(jvmtiEnv*, JNIEnv* jni, jthread thread) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    a->startThread(t, thread);
    // Before the service thread runs, the record is just filled, and reportInit lists the thread.
    // Afterwards startReported keeps a start from being told twice.
    if (!a->serviceStarted || t.service || t.startReported) return;
    t.startReported = true;
    a->reportThreadDelta(t, true);
}

void JNICALL onThreadEnd(jvmtiEnv*, JNIEnv* jni, jthread) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    t.ended = true;
    // An end is told only to a kernel that was sent the matching start event.
    if (a->serviceStarted && !t.service && t.startReported && !t.endReported) {
        t.endReported = true;
        a->reportThreadDelta(t, false);
    }
    // Comes after the report and before the reset below, which would lose the reference without
    // releasing it.
    if (t.ref) jni->DeleteGlobalRef(t.ref);
    // The record is reused if the OS reuses the id.
    JSThread fresh;
    // Keeping the id means the record still matches its place in the deque, and a new thread with
    // the same OS id goes to the kernel under the same number.
    fresh.id = t.id;
    fresh.osTid = t.osTid;
    t = std::move(fresh);
}

void JNICALL onClassPrepare(jvmtiEnv*, JNIEnv* jni, jthread, jclass klass) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    if (!a->serviceStarted) return;  // GetLoadedClasses finds it at start-up
    a->env = jni;
    bool added = false;
    JSClass* c = a->addClass(klass, &added);
    // A null record is a class of no interest. A class recorded earlier is left for the next class
    // report to find.
    if (!c || !added) return;
    if (c->prepared) ++a->unreported;
    auto it = std::find(a->notifyFiles.begin(), a->notifyFiles.end(), c->source);
    // The test for an empty source keeps a class without a source name from matching an empty
    // request.
    if (!c->source.empty() && it != a->notifyFiles.end()) {
        a->notifyFiles.erase(it);
        // A request is used up by its first match. Reporting at once, before the class has run any
        // code, lets the kernel set breakpoints in it; other classes wait for the next stop.
        a->reportClassLoad();
    }
}

void JNICALL onBreakpoint(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method, jlocation location) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    a->startThread(t, thread);
    uint32_t classRef = a->methodClassId(method);
    VMPROBE_ASSERT(classRef != 0);  // "jsClass"
    // A breakpoint ends a step in progress and is reported as itself.
    if (t.stepInProgress) a->stepEndCleanup(t);
    // By now the step has been cleaned up, so the kernel can arm a new one on this thread while
    // the stop is being reported.
    a->reportStop(t, EV_BREAK, classRef, method, location);
}

void JNICALL onSingleStep(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method, jlocation location) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    if (!t.stepInProgress) {
        // An event left over after its step has ended switches itself off. The test on ref matters
        // because JVMTI takes a null thread to mean all threads.
        if (t.ref) a->singleStep(t, false);
        return;
    }
    int depth = 0;
    a->di->GetFrameCount(thread, &depth);
    uint32_t cid = a->methodClassId(method);
    bool user = a->isUserClassId(cid), starts = false, end = false;
    uint32_t kind = EV_STEP_COMPLETED;
    // The depth tells a recursive call of the start method from the start frame itself.
    if (method == t.startMethod && depth == t.startDepth) {
        int line = JVMDIWrapper::lineAt(t.startLines, location, &starts);
        end = starts && line != t.startLine;
    } else if (!user || (!t.stepInto && depth > t.startDepth)) {
        // Ignored packages never end a step here, and deeper frames do so only for a step into.
        end = false;
    } else if (depth < t.startDepth) {
        end = true;  // the start method was left: the caller's user code stops it
        kind = EV_BREAK;
    } else if (cid != t.startClass) {
        // User code of another class ends the step at whatever instruction it is first seen.
        end = true;
    } else {
        // Another method of the start class, or a recursive call, ends the step only where a line
        // begins. Without a line table the step goes on.
        std::vector<JvmdiLine> lines;
        a->di->GetLineNumberTable(a->classes[cid - 1].ref, method, lines);
        JVMDIWrapper::lineAt(lines, location, &starts);
        end = starts;
    }
    if (!end) return;
    // Done even when a breakpoint takes over the stop, so no step is left armed. It comes before
    // the report so that the kernel can arm the next step from there.
    a->stepEndCleanup(t);
    // A user breakpoint here reports the stop itself.
    if (a->userBreakpoints.count({method, location})) return;
    a->reportStop(t, kind, cid, method, location);
}

void JNICALL onMethodEntry(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    if (!t.stepInProgress) return;
    uint32_t cid = a->methodClassId(method);
    bool user = a->isUserClassId(cid);
    if (t.waitPop) {
        // Library code called by the start frame calls user code: a step into
        // stops at its first instruction.
        if (t.stepInto && user) a->singleStep(t, true);
        return;
    }
    int depth = 0;
    // The count includes the method just entered. With a start depth of 3 a call from the start
    // frame shows 4; a count of 3 or less means the start frame has gone, and single steps handle
    // that.
    if (a->di->GetFrameCount(thread, &depth) != JVMDI_ERROR_NONE || depth <= t.startDepth) return;
    if (t.stepInto && user) return;  // the next single step stops in the callee
    // The call runs at full speed until its frame pops.
    if (a->di->NotifyFramePop(thread, 0) != JVMDI_ERROR_NONE) return;
    // Reached only when the VM will announce the pop. If it refuses, single stepping stays on, and
    // onSingleStep passes over the callee more slowly but with the same result.
    t.waitPop = true;
    t.popDepth = depth;
    a->singleStep(t, false);
    // A step over has no use for entries until the pop. A step into keeps them, to notice library
    // code calling back into user code.
    if (!t.stepInto) a->methodEntry(t, false);
}

void JNICALL onFramePop(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID, jboolean) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    if (!t.stepInProgress || !t.waitPop) return;
    int depth = 0;
    // The event comes while the frame is still on the stack, so the count equals the one taken at
    // entry: a callee entered at 4 pops at 4. Any other depth is a frame the step does not wait
    // for.
    if (a->di->GetFrameCount(thread, &depth) != JVMDI_ERROR_NONE || depth != t.popDepth) return;
    t.waitPop = false;
    a->singleStep(t, true);
    a->methodEntry(t, true);
}

// An exception caught in the start frame on another line (or at a line's
// first instruction), or in user code further out, ends a step at its
// handler: the VM need not single-step the handler's first instruction. A
// callee that catches its own runs on.
void JNICALL onExceptionCatch(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method, jlocation location,
                              jobject) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    if (!t.stepInProgress) return;
    int depth = 0;
    // A count above startDepth means that a callee caught the exception itself, so the start frame
    // has not been disturbed.
    if (a->di->GetFrameCount(thread, &depth) != JVMDI_ERROR_NONE || depth > t.startDepth) return;
    uint32_t cid = a->methodClassId(method);
    const bool inStart = method == t.startMethod && depth == t.startDepth;
    bool starts = false;
    // Outside the start frame the line is not used: the tests below go by the user class there.
    const int line = inStart ? JVMDIWrapper::lineAt(t.startLines, location, &starts) : -1;
    if ((!inStart && !a->isUserClassId(cid)) || (inStart && !starts && line == t.startLine)) {
        // Library code catches, or the handler is still on the start line:
        // single steps go on until user code or a new line.
        t.waitPop = false;
        // Single steps may be off for a callee that the exception has cut short, so the wait is
        // dropped and both events are switched on again.
        a->singleStep(t, true);
        a->methodEntry(t, true);
        return;
    }
    a->stepEndCleanup(t);
    if (a->userBreakpoints.count({method, location})) return;
    // The kind matches onSingleStep: a stop in the start frame completes the step, one further out
    // is reported as a break.
    a->reportStop(t, inStart ? EV_STEP_COMPLETED : EV_BREAK, cid, method, location);
}

void JNICALL onException(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method, jlocation location,
                         jobject exception, jmethodID catchMethod, jlocation catchLocation) {
    JVMDIWrapper* a = gAgent;
    platform::CriticalSectionLocker l(a->lock);
    if (!a->serviceStarted || !a->mbx.isActive()) return;
    // A caught exception is reported only when the kernel asked for those.
    if (catchMethod && !a->mbx.reportCaught()) return;
    a->env = jni;
    JSThread& t = a->threadRecord(platform::CurrentThreadId());
    a->startThread(t, thread);
    if (t.service) return;
    // Carries the exception's class signature, such as "Ljava/lang/RuntimeException;", not its
    // message. It stays empty when the signature cannot be read.
    std::string text;
    if (exception) {
        jclass ec = jni->GetObjectClass(exception);
        char* sig = nullptr;
        if (ec && a->di->GetClassSignature(ec, &sig) == JVMDI_ERROR_NONE && sig) text = sig;
        a->di->Deallocate(sig);
        if (ec) jni->DeleteLocalRef(ec);
    }
    a->classesFirst();
    uint32_t cid = a->methodClassId(method);
    // Class, method and location of the catch are all 0 for an uncaught exception.
    uint32_t catchCid = catchMethod ? a->methodClassId(catchMethod) : 0;
    // An uncaught exception stops the thread and ends its step. A caught one
    // is only told: the step goes on (its frame pops, or its handler is
    // stepped into), and a kernel that stops there clears it by command.
    if (t.stepInProgress && !catchMethod) a->stepEndCleanup(t);
    std::vector<jthread> held = a->suspendOthers(t);
    a->mbx.reportException(t.id, cid, a->methodId(method), static_cast<uint64_t>(location), text.c_str(), catchCid,
                           catchMethod ? a->methodId(catchMethod) : 0,
                           catchMethod ? static_cast<uint64_t>(catchLocation) : 0, a->handler);
    a->resumeOthers(held);
}

void JNICALL onVMDeath(jvmtiEnv*, JNIEnv*) {
    JVMDIWrapper* a = gAgent;
    // The rest of the output reaches the kernel before the process ends.
    a->tee.Stop();
    // Taken only after the tee has stopped: reportConsole needs this lock, so output delivered
    // from another thread could not get through while it is held here.
    platform::CriticalSectionLocker l(a->lock);
    if (a->traceFd >= 0) ::close(a->traceFd);
    // Keeps the destructor from closing the same descriptor a second time.
    a->traceFd = -1;
}

// Reports console output (the caller's bytes are only read).
void reportConsole(JVMDIWrapper* a, bool isErr, const char* data, size_t n) {
    platform::CriticalSectionLocker l(a->lock);
    // One call can bring several segments. They are reported under a single hold of the lock, so
    // other events do not come between them.
    forEachConsoleSegment(data, n, [&](const char* seg, size_t len) {
        a->mbx.reportConsoleOutput(isErr, seg, len, a->handler);
    });
}

jint onLoad(JavaVM* vm, char* options, bool jvmti) {
    AgentOptions opt = parseOptions(options);
    if (std::string bad = unknownOptionsText(opt); !bad.empty()) platform::WriteAllToFile(2, bad.data(), bad.size());
    auto* a = new JVMDIWrapper(opt);
    gAgent = a;
    setInternalErrorSink([a](const char* text) { a->tee.WriteReal(2, text, std::strlen(text)); });
    if (!opt.mailbox.empty()) {
        std::string err;
        // A failed attach is printed and loading goes on, so the program still runs, only without
        // a kernel.
        if (!a->mbx.attach(opt.mailbox, err)) {
            std::string text = "vmprobe42: " + err + "\n";
            platform::WriteAllToFile(2, text.data(), text.size());
        }
    }
    jvmtiEnv* env = nullptr;
    // Without an interface di stays null and no callbacks are installed; the mailbox and console
    // reporting are set up all the same.
    if (jvmti && vm->GetEnv(reinterpret_cast<void**>(&env), JVMTI_VERSION_11) == JNI_OK && env) {
        a->di = std::make_unique<Jvmdi>(env);
        jvmtiEventCallbacks cb{};
        cb.VMInit = onVMInit;
        cb.VMDeath = onVMDeath;
        cb.ThreadStart = onThreadStart;
        cb.ThreadEnd = onThreadEnd;
        cb.ClassPrepare = onClassPrepare;
        cb.Breakpoint = onBreakpoint;
        cb.SingleStep = onSingleStep;
        cb.MethodEntry = onMethodEntry;
        cb.FramePop = onFramePop;
        cb.Exception = onException;
        cb.ExceptionCatch = onExceptionCatch;
        if (a->di->init(cb) == JVMDI_ERROR_NONE) {
            // Single step and method entry are switched on per thread while a
            // step needs them; frame pops come only for the frames asked for.
            for (jvmtiEvent e : {JVMTI_EVENT_VM_INIT, JVMTI_EVENT_VM_DEATH, JVMTI_EVENT_THREAD_START,
                                 JVMTI_EVENT_THREAD_END, JVMTI_EVENT_CLASS_PREPARE, JVMTI_EVENT_BREAKPOINT,
                                 JVMTI_EVENT_FRAME_POP, JVMTI_EVENT_EXCEPTION})
                a->di->enableEvent(e);
        } else {
            // Leaves di null, the same state as when no interface was given.
            a->di.reset();
        }
    }
    if (opt.console && a->mbx.attached()) {
        std::string err;
        a->tee.Start([a](int stream, const char* data, size_t n) { reportConsole(a, stream == 2, data, n); }, err);
    }
    a->mbx.reportOnLoad();
    // Returned whatever failed above, because any other value would make the VM give up its start.
    return JNI_OK;
}

}  // namespace

}  // namespace vmprobe

extern "C" {

JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* options, void*) { return vmprobe::onLoad(vm, options, true); }

// Loaded with -Xrun the VM gives no debugging interface: the agent only
// reports ONLOAD.
JNIEXPORT jint JNICALL JVM_OnLoad(JavaVM* vm, char* options, void*) { return vmprobe::onLoad(vm, options, false); }

// The console write with reporting: each line of a write to standard output
// or error is reported before the bytes reach the console.
JNIEXPORT int dbkWriteFile(intptr_t handle, const void* buffer, uint32_t count, uint32_t* written, void*) {
    vmprobe::JVMDIWrapper* a = vmprobe::gAgent;
    // The handles 1 and 2 are standard output and standard error. Other handles are written
    // without a report.
    bool console = handle == 1 || handle == 2;
    if (a && console) vmprobe::reportConsole(a, handle == 2, static_cast<const char*>(buffer), count);
    if (a && console) {
        // Goes through the tee's own write, since the bytes have just been reported and are meant
        // for the real console.
        a->tee.WriteReal(static_cast<int>(handle), buffer, count);
    } else {
        platform::WriteAllToFile(static_cast<int>(handle), static_cast<const char*>(buffer), count);
    }
    if (written) *written = count;
    return 1;
}

}  // extern "C"
