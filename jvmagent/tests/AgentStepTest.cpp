// Stops and steps of a real JVM 17 under the agent: a breakpoint, step over
// (a concatenation, a loop, a recursive call), step into, leaving a method, a caught and an
// uncaught exception, and refused steps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "JavaEvaluator12.h"
#include "JavaProc.h"

using namespace jvmdbk;

namespace {

// Sets up a started session and a process on it; tests add their evaluator to proc, which owns it
// from then on.
struct Host {
    Host() {
        session->start(nullptr);
        proc = new JavaProc(session, 1, nullptr);
    }
    // The process is let go before the session it belongs to.
    ~Host() {
        proc->DbkRelease();
        dbk::DbkRc rc;
        session->destruct(&rc);
        session->Release();
    }
    dbk::IDbk* session = new dbk::IDbk;
    JavaProc* proc;
};

const std::string kClasses = TW_JAVA_TEST_CLASSES;

// The line of Stepper.java whose comment is exactly the marker.
int markedLine(const std::string& marker) {
    // The rest of the line after the first "// " must equal the marker. A plain search would not
    // do, since GREET is also the start of GREET RETURN. Gives -1 when nothing matches.
    std::ifstream in(std::string(TW_JAVA_SOURCE_DIR) + "/Stepper.java");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        size_t p = line.find("// ");
        if (p != std::string::npos && line.substr(p + 3) == marker) return n;
    }
    return -1;
}

// A copy of what a class record told about one method, kept because the record itself is gone
// after its report.
struct Method {
    std::string name;
    uint32_t id = 0;
    std::vector<JSLineEntry> lines;
    int lineAt(uint64_t loc) const {
        int line = -1;
        for (auto& l : lines)
            if (l.location <= loc) line = static_cast<int>(l.line);
        return line;
    }
};

// Filled by position from the mailbox, so the order of the fields must stay that of the
// initializer in the loop. Text and catchClass have a meaning for exceptions only.
struct Stop {
    uint32_t kind, thread, cls, method;
    uint64_t location;
    std::string text;
    uint32_t catchClass;
};

}  // namespace

// Drives the program through a fixed script: the number of stops so far picks the next command,
// and each stop is logged as kind, method and line. At the end the log must equal the expected
// list, so one extra or missing stop shifts everything after it.
TEST(AgentStep, StopsAndStepsOfARealProgram) {
    Host host;
    std::string err;
    JavaLaunchOptions opts;
    opts.agentPath = TW_AGENT_PATH;
    JavaEvaluator12* ev = JavaEvaluator12::create(host.proc, opts, err);
    ASSERT_TRUE(ev) << err;
    host.proc->addEvaluator(ev);
    JavaLaunch launch;
    ASSERT_TRUE(ev->checkPathArgs(kClasses + "/Stepper.class", "", launch, err)) << err;
    platform::ProcessOptions base;
    base.environment = platform::Environment::Current();
    base.environment->Set("CLASSPATH", kClasses);
    std::string preload = TW_SANITIZER_PRELOAD;
    if (!preload.empty()) {
        base.environment->Set("LD_PRELOAD", preload);
        base.environment->Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    base.stdinMode = platform::StreamMode::Null;
    base.stdoutMode = platform::StreamMode::Pipe;
    base.stderrMode = platform::StreamMode::Pipe;
    ASSERT_TRUE(ev->start(launch, base, err)) << err;
    ASSERT_TRUE(ev->waitOnLoad(60000, err)) << err;
    AgentSegment& seg = *ev->segment();
    CallJVMDIApi& api = *ev->channel();
    // Exceptions that are caught stay silent until stop 11 turns them on.
    ev->setReportCaught(false);

    // Zero means not reported yet; the loop waits for stepperClass to change before it sets the
    // breakpoint.
    uint32_t stepperClass = 0, libraryClass = 0, libraryMethod = 0;
    std::map<uint32_t, Method> methods;  // of Stepper, by id
    std::map<uint32_t, uint32_t> osTidOf;  // thread reference -> OS thread id
    std::map<uint32_t, std::string> threadNames;
    // An unknown name gives a shared empty Method with id 0 and no lines, so the returned
    // reference is valid either way.
    auto methodNamed = [&](const std::string& n) -> const Method& {
        for (auto& [id, m] : methods)
            if (m.name == n) return m;
        static Method none;
        return none;
    };
    // Takes the first entry of the line, as a line can have several. All ones means that the
    // method or line is unknown.
    auto locationOf = [&](const std::string& method, int line) -> uint64_t {
        for (auto& l : methodNamed(method).lines)
            if (static_cast<int>(l.line) == line) return l.location;
        return ~0ull;
    };
    // Takes in the records of a report: classes first, then threads, as they lie in the stream. It
    // must run before the report is answered.
    auto readReport = [&](uint8_t* m, uint32_t kind) {
        JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
        ASSERT_TRUE(r) << err;
        // A thread delta has no classes; its first payload word is the thread count, so reading it
        // as a class count would misread the stream.
        uint32_t nClasses = kind == EV_THREAD_DELTA ? 0 : getU32(m, mb::Payload);
        for (uint32_t i = 0; i < nClasses; ++i) {
            JSClassData c;
            ASSERT_TRUE(c.read(*r)) << r->error();
            // Remembers some method of a library class, for the step that must be refused at the
            // first stop.
            if (std::string(c.sig) == "Ljava/lang/Thread;" && !c.methods.empty()) {
                libraryClass = c.classRef;
                libraryMethod = c.methods.front().id;
            }
            if (std::string(c.sig) != "LStepper;") continue;
            stepperClass = c.classRef;
            for (auto& md : c.methods) methods[md.id] = Method{md.name, md.id, md.lines};
        }
        uint32_t nThreads = kind == EV_INTERP_INIT ? getU32(m, mb::Payload + 4)
                            : kind == EV_THREAD_DELTA ? getU32(m, mb::Payload) : 0;
        for (uint32_t i = 0; i < nThreads; ++i) {
            JavaThread12* t = ev->newThread(*r, err);
            ASSERT_TRUE(t) << err;
            // Reports name threads by reference while the commands take OS thread ids, so this map
            // joins the two.
            osTidOf[t->threadRef] = t->osThreadId();
            threadNames[t->threadRef] = t->name;
        }
    };

    // The script: what to do at each stop, in order.
    std::vector<Stop> stops;
    std::vector<std::string> log;
    const int start = markedLine("BP START"), concat = markedLine("CONCAT"), loop = markedLine("LOOP"),
              body = markedLine("BODY"), call = markedLine("CALL"), greet = markedLine("GREET"),
              greetReturn = markedLine("GREET RETURN"), boomLine = markedLine("BOOM");
    ASSERT_GT(start, 0);
    bool breakpointSet = false;
    // Arms a step for the stopped thread from exactly the place it reported. It must run after the
    // answer and setReady, and before the threads are resumed.
    auto step = [&](const Stop& at, bool into) {
        bool armed = false;
        // Two results: the return value says that the command was carried out and answered, armed
        // says whether the agent accepted the step.
        ASSERT_TRUE(api.threadStep(osTidOf[at.thread], at.cls, at.method, at.location, into, armed)) << api.lastError();
        EXPECT_TRUE(armed);
        // A second step on the same thread is refused, not fatal.
        bool again = true;
        ASSERT_TRUE(api.threadStep(osTidOf[at.thread], at.cls, at.method, at.location, into, again));
        EXPECT_FALSE(again) << "a step while a step is in progress";
    };
    for (;;) {
        auto w = seg.waitReport(120000);
        if (w == AgentSegment::Wait::PeerGone) break;
        ASSERT_EQ(w, AgentSegment::Wait::Report) << "no report from the agent";
        uint8_t* m = seg.mailbox();
        const uint32_t kind = getU32(m, mb::Kind);
        if (kind == EV_INTERP_INIT || kind == EV_CLASS_LOAD || kind == EV_THREAD_DELTA) {
            readReport(m, kind);
            // The packages and the source file are named while the VM is still held at its start,
            // so they already count for the classes loaded later.
            if (kind == EV_INTERP_INIT) {
                seg.answer(CMD_NONE);
                api.setReady(true);
                EXPECT_TRUE(api.ignorePackage("java")) << api.lastError();
                EXPECT_TRUE(api.ignorePackage("jdk")) << api.lastError();
                EXPECT_TRUE(api.ignorePackage("sun")) << api.lastError();
                EXPECT_TRUE(api.ntyIfFileLoaded("Stepper.java"));
                ev->resumeBlockedThreads();
            } else if (stepperClass && !breakpointSet) {
                breakpointSet = true;
                seg.answer(CMD_NONE);
                api.setReady(true);
                EXPECT_TRUE(api.setBreakpoint(stepperClass, methodNamed("main").id, locationOf("main", start)));
                // The agent's answer decides: a place the VM refuses is no breakpoint.
                EXPECT_FALSE(api.setBreakpoint(stepperClass, methodNamed("main").id, 0xFFFFFF));
                // Each refusal spoils one argument and leaves the others good: first the location,
                // then the method id, then the class id.
                EXPECT_FALSE(api.setBreakpoint(stepperClass, 99999, 0));
                EXPECT_FALSE(api.setBreakpoint(99999, methodNamed("main").id, 0));
                // Unknown ids are refused with an answer, never fatal.
                bool armed = true;
                // armed starts as true, so the false seen afterwards must come from the agent's
                // answer.
                EXPECT_TRUE(api.threadStep(0x7FFFFFF0, stepperClass, methodNamed("main").id, 0, false, armed));
                EXPECT_FALSE(armed);
                EXPECT_TRUE(api.threadStep(osTidOf.begin()->second, 99999, 99999, 0, false, armed));
                EXPECT_FALSE(armed);
                EXPECT_TRUE(api.clearThreadStep(0x7FFFFFF0));
                ev->resumeBlockedThreads();
            } else {
                seg.answer(CMD_NONE_ANSWER);
            }
            continue;
        }
        if (kind == EV_STD_OUTPUT || kind == EV_ERR_OUTPUT) {
            seg.answer(CMD_NONE_ANSWER);
            continue;
        }
        ASSERT_TRUE(kind == EV_BREAK || kind == EV_STEP_COMPLETED || kind == EV_EXCEPTION) << kind;
        // The exception text is read for exceptions only; in other reports that part of the
        // mailbox has no meaning. Everything is copied here because the commands below use the
        // same mailbox.
        Stop s{kind, getU32(m, mb::Payload), getU32(m, mb::Payload + 4), getU32(m, mb::Payload + 8),
               getU64(m, mb::Payload + 0x10), kind == EV_EXCEPTION ? reinterpret_cast<char*>(m + mb::ExcText) : "",
               getU32(m, mb::ExcCatchClass)};
        stops.push_back(s);
        const Method& in = methods[s.method];
        // An entry reads like 6:greet:12. Kind 5 is a BREAK, 6 a completed step and 7 an
        // exception. A method outside Stepper shows as an empty name with line -1.
        log.push_back(std::to_string(kind) + ":" + in.name + ":" + std::to_string(in.lineAt(s.location)));
        // The script has 13 stops; the limit ends a run that keeps stopping in a circle.
        ASSERT_LT(stops.size(), 20u) << ::testing::PrintToString(log);
        seg.answer(CMD_NONE);
        api.setReady(true);
        if (stops.size() == 1) {
            // The stopped thread's frames, top first; the spinner is held
            // where it was while the program is stopped.
            uint32_t n = 0;
            // Starts at a value that is no success, so the 0 below must have come from the agent.
            int32_t rc = -1;
            ASSERT_TRUE(api.getFrames(osTidOf[s.thread], n, rc)) << api.lastError();
            EXPECT_EQ(rc, 0);
            ASSERT_EQ(n, 1u) << "main alone";
            // The frames come back through the stream, which is therefore attached again after
            // each getFrames.
            JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
            ASSERT_TRUE(r) << err;
            JSFrameData top;
            ASSERT_TRUE(top.read(*r));
            // The top frame must name the same place as the stop report.
            EXPECT_EQ(top.classRef, stepperClass);
            EXPECT_EQ(top.method, s.method);
            EXPECT_EQ(top.location, s.location);
            uint32_t spinner = 0;
            for (auto& [ref, tid] : osTidOf)
                if (tid != osTidOf[s.thread] && threadNames[ref] == "spinner") spinner = tid;
            ASSERT_NE(spinner, 0u) << "the spinner thread was reported";
            std::vector<uint64_t> seen;  // the top location and the depth
            // Four samples, 50 ms apart. Each packs the location above 16 bits of depth, so
            // location 5 at depth 2 gives 5 * 65536 + 2 = 327682. A thread still running would
            // sooner or later change one or the other.
            for (int i = 0; i < 4; ++i) {
                ASSERT_TRUE(api.getFrames(spinner, n, rc));
                ASSERT_EQ(rc, 0);
                ASSERT_GE(n, 1u);
                JsStreamReader* sr = ev->attachStream(getU32(m, mb::Stream), err);
                ASSERT_TRUE(sr) << err;
                std::vector<JSFrameData> frames(n);
                for (auto& f : frames) ASSERT_TRUE(f.read(*sr));
                EXPECT_TRUE(sr->isEmpty());
                seen.push_back(frames[0].location << 16 | n);
                usleep(50000);
            }
            EXPECT_EQ(seen, std::vector<uint64_t>(4, seen[0])) << "the spinner ran on while main was stopped";
            // Library code is not stepped: the step is ignored.
            ASSERT_NE(libraryClass, 0u);
            bool armed = true;
            ASSERT_TRUE(api.threadStep(osTidOf[s.thread], libraryClass, libraryMethod, 0, false, armed));
            EXPECT_FALSE(armed);
            // The command itself succeeds and the error travels in rc: 10 is JVMDI's code for an
            // invalid thread. n still held the spinner's depth, so the 0 shows that it was
            // written.
            ASSERT_TRUE(api.getFrames(0x7FFFFFF0, n, rc));
            EXPECT_EQ(rc, 10) << "an unknown thread";
            EXPECT_EQ(n, 0u);
        }
        // The current stop is already counted, so case 1 belongs to the first expected entry.
        // Adding a stop means renumbering the cases after it and extending the expected list at
        // the same place.
        switch (stops.size()) {
        case 1:  // at the breakpoint: over the line
        case 2:  // over the concatenation
        case 3:  // over the loop's head into its body
        case 4:  // over the body, back to the head
            step(s, false);
            break;
        // No step is armed here: the thread runs freely until the new breakpoint, so the remaining
        // rounds of the loop cause no stops.
        case 5:  // into greet: over the loop's last rounds by a breakpoint at the call
            EXPECT_TRUE(api.setBreakpoint(stepperClass, methodNamed("main").id, locationOf("main", call)));
            break;
        case 6:
            step(s, true);
            break;
        // Stop 7 steps to the return line. The step from stop 8 leaves greet and gives stop 9,
        // back in main at the call.
        case 7:  // over greet's lines and out of it
        case 8:
            step(s, false);
            break;
        case 9:  // a breakpoint in a recursive method
            EXPECT_TRUE(api.setBreakpoint(stepperClass, methodNamed("depth").id,
                                          locationOf("depth", markedLine("DEPTH CALL"))));
            break;
        // The breakpoint is cleared before the step; left in place, it would stop the inner calls,
        // which pass the same line.
        case 10:  // over the recursive call: the inner activations run through
            EXPECT_TRUE(api.clearBreakpoint(stepperClass, methodNamed("depth").id,
                                            locationOf("depth", markedLine("DEPTH CALL"))));
            step(s, false);
            break;
        case 11: {  // back in the outermost activation; caught exceptions reported from here on
            uint32_t n = 0;
            int32_t rc = -1;
            ASSERT_TRUE(api.getFrames(osTidOf[s.thread], n, rc));
            // The depth tells the activations apart, which the line can't: a stop in an inner call
            // would show three frames or more.
            EXPECT_EQ(n, 2u) << "main and the outermost depth";
            JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
            ASSERT_TRUE(r) << err;
            for (uint32_t k = 0; k < n; ++k) {
                JSFrameData f;
                ASSERT_TRUE(f.read(*r));
            }
            // Switched on before the resume, so the caught exception that follows becomes stop 12
            // and the uncaught one stop 13.
            ev->setReportCaught(true);
            break;
        }
        // The two exception stops need no command, only the resume.
        default:
            break;
        }
        ev->resumeBlockedThreads();
    }
    auto status = ev->vmProcess()->Wait(60000);
    ASSERT_TRUE(status);
    std::string errText = ev->vmProcess()->ReadAll(platform::ProcessStream::Stderr);
    // Java ends with code 1 when main's thread dies of an uncaught exception.
    EXPECT_EQ(status->Code(), 1) << "the uncaught exception ends the program: " << errText;
    // The VM prints these words when it breaks down itself, which the exit code alone might not
    // make clear.
    EXPECT_EQ(errText.find("Internal Error"), std::string::npos) << errText;

    auto mainLine = [&](int line) { return "5:main:" + std::to_string(line); };
    std::vector<std::string> want = {
        "5:main:" + std::to_string(start),
        "6:main:" + std::to_string(concat),
        "6:main:" + std::to_string(loop),
        "6:main:" + std::to_string(body),
        "6:main:" + std::to_string(loop),
        mainLine(call),
        "6:greet:" + std::to_string(greet),
        "6:greet:" + std::to_string(greetReturn),
        // Leaving greet stops in the caller, as a BREAK.
        "5:main:" + std::to_string(call),
        "5:depth:" + std::to_string(markedLine("DEPTH CALL")),
        "6:depth:" + std::to_string(markedLine("DEPTH RETURN")),
        // Asked for, the caught exception is reported with its catch; the
        // uncaught one always.
        "7:boom:" + std::to_string(boomLine),
        "7:boom:" + std::to_string(boomLine),
    };
    EXPECT_EQ(log, want);
    ASSERT_EQ(stops.size(), want.size());
    // The last two entries are the same throw site seen twice: the caught exception names Stepper
    // as the catching class, the uncaught one has class 0.
    for (size_t i : {want.size() - 2, want.size() - 1})
        EXPECT_EQ(stops[i].text, "Ljava/lang/IllegalStateException;");
    EXPECT_EQ(stops[want.size() - 2].catchClass, stepperClass);
    EXPECT_EQ(stops.back().catchClass, 0u);
}

// Two threads stop at their own breakpoints, one report at a time, each
// naming its thread; the program then runs to its exit code.
TEST(AgentStep, TwoThreadsStopAtTheirOwnBreakpoints) {
    // One loop serves both threads: a stop is noted, answered and resumed before the next report
    // is taken.
    Host host;
    std::string err;
    JavaLaunchOptions opts;
    opts.agentPath = TW_AGENT_PATH;
    // With console reports off, the loop need not handle output, and such a report would fail the
    // kind check below.
    opts.reportConsole = false;
    JavaEvaluator12* ev = JavaEvaluator12::create(host.proc, opts, err);
    ASSERT_TRUE(ev) << err;
    host.proc->addEvaluator(ev);
    JavaLaunch launch;
    ASSERT_TRUE(ev->checkPathArgs(kClasses + "/TwoStops.class", "", launch, err)) << err;
    platform::ProcessOptions base;
    base.environment = platform::Environment::Current();
    base.environment->Set("CLASSPATH", kClasses);
    std::string preload = TW_SANITIZER_PRELOAD;
    if (!preload.empty()) {
        base.environment->Set("LD_PRELOAD", preload);
        base.environment->Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    base.stdinMode = platform::StreamMode::Null;
    base.stderrMode = platform::StreamMode::Pipe;
    ASSERT_TRUE(ev->start(launch, base, err)) << err;
    ASSERT_TRUE(ev->waitOnLoad(60000, err)) << err;
    AgentSegment& seg = *ev->segment();
    CallJVMDIApi& api = *ev->channel();

    std::ifstream src(std::string(TW_JAVA_SOURCE_DIR) + "/TwoStops.java");
    std::map<std::string, int> marks;
    std::string text;
    // Maps each marker to its line number. Both must be found, or the breakpoints below would have
    // no place to go.
    for (int n = 1; std::getline(src, text); ++n)
        for (const char* mk : {"FIRST", "SECOND"})
            if (text.find(std::string("// ") + mk) != std::string::npos) marks[mk] = n;
    ASSERT_EQ(marks.size(), 2u);

    std::map<uint32_t, std::string> methodName;
    std::map<uint32_t, std::string> threadName;
    std::vector<std::pair<std::string, std::string>> stops;  // thread, method
    bool set = false;
    for (;;) {
        auto w = seg.waitReport(120000);
        if (w == AgentSegment::Wait::PeerGone) break;
        ASSERT_EQ(w, AgentSegment::Wait::Report);
        uint8_t* m = seg.mailbox();
        const uint32_t kind = getU32(m, mb::Kind);
        if (kind == EV_BREAK) {
            // References are turned into names at once. This relies on the thread and class
            // reports having come before the stop that names them.
            stops.push_back({threadName[getU32(m, mb::Payload)], methodName[getU32(m, mb::Payload + 8)]});
            seg.answer(CMD_NONE);
            api.setReady(true);
            ev->resumeBlockedThreads();
            continue;
        }
        ASSERT_TRUE(kind == EV_INTERP_INIT || kind == EV_CLASS_LOAD || kind == EV_THREAD_DELTA) << kind;
        JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
        ASSERT_TRUE(r) << err;
        // Both are local to one report: the breakpoints are set in the same report that brings the
        // class, while its loading thread is held.
        std::vector<std::pair<uint32_t, uint64_t>> places;
        uint32_t cls = 0;
        for (uint32_t i = 0, n = kind == EV_THREAD_DELTA ? 0 : getU32(m, mb::Payload); i < n; ++i) {
            JSClassData c;
            ASSERT_TRUE(c.read(*r));
            if (std::string(c.sig) != "LTwoStops;") continue;
            cls = c.classRef;
            for (auto& md : c.methods) {
                methodName[md.id] = md.name;
                for (auto& l : md.lines)
                    if (static_cast<int>(l.line) == marks["FIRST"] || static_cast<int>(l.line) == marks["SECOND"])
                        places.push_back({md.id, l.location});
            }
        }
        uint32_t nThreads = kind == EV_INTERP_INIT ? getU32(m, mb::Payload + 4)
                            : kind == EV_THREAD_DELTA ? getU32(m, mb::Payload) : 0;
        for (uint32_t i = 0; i < nThreads; ++i) {
            JavaThread12* t = ev->newThread(*r, err);
            ASSERT_TRUE(t) << err;
            threadName[t->threadRef] = t->name;
        }
        // Commands are needed just twice, at the start and when the class first appears; other
        // reports are answered and run on.
        if (kind == EV_INTERP_INIT || (cls && !set)) {
            seg.answer(CMD_NONE);
            api.setReady(true);
            if (kind == EV_INTERP_INIT) {
                EXPECT_TRUE(api.ignorePackage("java"));
                EXPECT_TRUE(api.ntyIfFileLoaded("TwoStops.java"));
            } else {
                set = true;
                // Expects one table entry per marked line; a line with two entries would set an
                // extra breakpoint.
                ASSERT_EQ(places.size(), 2u);
                for (auto& [method, loc] : places) EXPECT_TRUE(api.setBreakpoint(cls, method, loc)) << api.lastError();
            }
            ev->resumeBlockedThreads();
        } else {
            seg.answer(CMD_NONE_ANSWER);
        }
    }
    auto status = ev->vmProcess()->Wait(60000);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Code(), 3) << ev->vmProcess()->ReadAll(platform::ProcessStream::Stderr);
    // Which thread stops first is up to the scheduler, so the pairs are sorted before they are
    // compared.
    std::sort(stops.begin(), stops.end());
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, std::string>>{{"one", "first"}, {"two", "second"}}));
}

// Commands sent while other threads print in bursts all complete; every
// line still arrives and the program ends with its code.
TEST(AgentStep, CommandsWhileOutputArrivesInBursts) {
    // Mixes a stream of output reports with a run of 50 commands sent during one stop, then counts
    // both to show that neither got lost.
    Host host;
    std::string err;
    JavaLaunchOptions opts;
    opts.agentPath = TW_AGENT_PATH;
    JavaEvaluator12* ev = JavaEvaluator12::create(host.proc, opts, err);
    ASSERT_TRUE(ev) << err;
    host.proc->addEvaluator(ev);
    JavaLaunch launch;
    ASSERT_TRUE(ev->checkPathArgs(kClasses + "/Burst.class", "", launch, err)) << err;
    platform::ProcessOptions base;
    base.environment = platform::Environment::Current();
    base.environment->Set("CLASSPATH", kClasses);
    std::string preload = TW_SANITIZER_PRELOAD;
    if (!preload.empty()) {
        base.environment->Set("LD_PRELOAD", preload);
        base.environment->Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    base.stdinMode = platform::StreamMode::Null;
    // Lines are counted from the agent's reports, so the real output is dropped and no pipe has to
    // be drained.
    base.stdoutMode = platform::StreamMode::Null;
    ASSERT_TRUE(ev->start(launch, base, err)) << err;
    ASSERT_TRUE(ev->waitOnLoad(60000, err)) << err;
    AgentSegment& seg = *ev->segment();
    CallJVMDIApi& api = *ev->channel();

    std::ifstream src(std::string(TW_JAVA_SOURCE_DIR) + "/Burst.java");
    int stopLine = -1;
    std::string text;
    for (int n = 1; std::getline(src, text); ++n)
        if (text.find("// STOP") != std::string::npos) stopLine = n;
    ASSERT_GT(stopLine, 0);
    std::map<uint32_t, uint32_t> osTidOf;
    int lines = 0, breaks = 0, commands = 0;
    for (;;) {
        auto w = seg.waitReport(120000);
        if (w == AgentSegment::Wait::PeerGone) break;
        ASSERT_EQ(w, AgentSegment::Wait::Report);
        uint8_t* m = seg.mailbox();
        const uint32_t kind = getU32(m, mb::Kind);
        // Output is handled ahead of the other kinds because it carries no records: its text is in
        // the mailbox and there is no stream to attach.
        if (kind == EV_STD_OUTPUT || kind == EV_ERR_OUTPUT) {
            // (The VM may warn on standard error on a loaded machine.)
            if (kind == EV_STD_OUTPUT && std::string(reinterpret_cast<char*>(m + mb::Payload)).rfind("burst ", 0) == 0)
                ++lines;
            seg.answer(CMD_NONE_ANSWER);
            continue;
        }
        if (kind == EV_BREAK) {
            ++breaks;
            seg.answer(CMD_NONE);
            api.setReady(true);
            // Each round sends one command and reads all its frames before the next, as the next
            // answer comes through the same stream.
            for (int i = 0; i < 50; ++i) {
                uint32_t n = 0;
                int32_t rc = -1;
                ASSERT_TRUE(api.getFrames(osTidOf[getU32(m, mb::Payload)], n, rc)) << api.lastError();
                JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
                ASSERT_TRUE(r) << err;
                for (uint32_t k = 0; k < n; ++k) {
                    JSFrameData f;
                    ASSERT_TRUE(f.read(*r));
                }
                // Counted only after the frames were read, so a total of 50 means 50 complete
                // answers.
                ++commands;
            }
            ev->resumeBlockedThreads();
            continue;
        }
        ASSERT_TRUE(kind == EV_INTERP_INIT || kind == EV_CLASS_LOAD || kind == EV_THREAD_DELTA) << kind;
        JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
        ASSERT_TRUE(r) << err;
        // Zero unless this report brings the class, so the breakpoint is set in that report and
        // not again in later ones.
        uint32_t cls = 0, method = 0;
        uint64_t loc = 0;
        for (uint32_t i = 0, n = kind == EV_THREAD_DELTA ? 0 : getU32(m, mb::Payload); i < n; ++i) {
            JSClassData c;
            ASSERT_TRUE(c.read(*r));
            if (std::string(c.sig) != "LBurst;") continue;
            cls = c.classRef;
            for (auto& md : c.methods)
                for (auto& l : md.lines)
                    if (static_cast<int>(l.line) == stopLine) {
                        method = md.id;
                        loc = l.location;
                    }
        }
        uint32_t nThreads = kind == EV_INTERP_INIT ? getU32(m, mb::Payload + 4)
                            : kind == EV_THREAD_DELTA ? getU32(m, mb::Payload) : 0;
        for (uint32_t i = 0; i < nThreads; ++i) {
            JavaThread12* t = ev->newThread(*r, err);
            ASSERT_TRUE(t) << err;
            osTidOf[t->threadRef] = t->osThreadId();
        }
        // The start and the arrival of the class are the reports after which commands follow; the
        // rest are answered without holding the program.
        if (kind == EV_INTERP_INIT || cls) {
            seg.answer(CMD_NONE);
            api.setReady(true);
            if (kind == EV_INTERP_INIT) {
                EXPECT_TRUE(api.ntyIfFileLoaded("Burst.java"));
            } else {
                EXPECT_TRUE(api.setBreakpoint(cls, method, loc));
            }
            ev->resumeBlockedThreads();
        } else {
            seg.answer(CMD_NONE_ANSWER);
        }
    }
    auto status = ev->vmProcess()->Wait(60000);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Code(), 3);
    // One stop with its 50 commands, and the 600 lines starting with "burst ", must all be
    // accounted for; warnings on standard error are left out of the count.
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(commands, 50);
    EXPECT_EQ(lines, 600) << "every line of the bursts arrived";
}
