// Our agent against JDWP on the same program (BenchTarget): breakpoint hits
// per second with automatic resume, and the median latency of a statement
// step over. The JDWP figures come from JdiBench (JDK 17's JDI client), run
// in the same process tree right after ours. The last line gives the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "JavaEvaluator12.h"
#include "JavaProc.h"
#include "platform/Process.h"

using namespace jvmdbk;
using Clock = std::chrono::steady_clock;

namespace {

// Goes to BenchTarget as its program argument and to JdiBench on its command line, so both runs
// are measured over the same number of hits.
constexpr int kHits = 10000;
constexpr int kSteps = 200;

// Gives the 1-based number of the first source line holding "// " and the marker, so the target
// can be edited without changing numbers here; -1 when the file cannot be read or has no such
// line.
int markedLine(const std::string& marker) {
    std::ifstream in(std::string(TW_BENCH_SOURCE_DIR) + "/BenchTarget.java");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find("// " + marker) != std::string::npos) return n;
    return -1;
}

// Hits per second, and microseconds for a step: a high rate and a low time are the good ones.
struct Figures {
    double breakRate = 0, stepUs = 0;
};

// Plays the kernel's part by hand: it launches the VM and answers each report of the agent until
// the agent's side is gone. Hits in the method hit are counted and resumed at once; the stop in
// main starts a chain of steps, each armed when the one before is reported complete. The figures
// are filled in only after a complete run.
bool runOurs(int hitLine, int bodyLine, Figures& f, std::string& err) {
    dbk::IDbk* session = new dbk::IDbk;
    session->start(nullptr);
    auto* proc = new JavaProc(session, 1, nullptr);
    bool ok = false;
    {
        JavaLaunchOptions opts;
        opts.agentPath = TW_AGENT_PATH;
        opts.reportConsole = false;
        JavaEvaluator12* ev = JavaEvaluator12::create(proc, opts, err);
        if (!ev) return false;
        proc->addEvaluator(ev);
        JavaLaunch launch;
        if (!ev->checkPathArgs(std::string(TW_BENCH_CLASSES) + "/BenchTarget.class", std::to_string(kHits), launch,
                               err))
            return false;
        platform::ProcessOptions base;
        base.environment = platform::Environment::Current();
        base.environment->Set("CLASSPATH", TW_BENCH_CLASSES);
        // A tree built with the sanitizers: the VM needs their run-times.
        if (std::string(TW_SANITIZER_PRELOAD).size()) {
            base.environment->Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
            base.environment->Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
        }
        base.stdinMode = platform::StreamMode::Null;
        if (!ev->start(launch, base, err) || !ev->waitOnLoad(60000, err)) return false;
        AgentSegment& seg = *ev->segment();
        CallJVMDIApi& api = *ev->channel();
        // These stay 0 until the class record of BenchTarget has been read from the stream.
        uint32_t cls = 0, hitMethod = 0, mainMethod = 0, mainTid = 0;
        uint64_t hitLoc = 0, bodyLoc = 0;
        int hits = 0;
        Clock::time_point first, last, stepStart;
        std::vector<double> lat;
        for (;;) {
            auto w = seg.waitReport(120000);
            // The normal way out: the program has run to its end and the agent with it.
            if (w == AgentSegment::Wait::PeerGone) break;
            if (w != AgentSegment::Wait::Report) {
                err = "no report";
                break;
            }
            uint8_t* m = seg.mailbox();
            const uint32_t kind = getU32(m, mb::Kind);
            // Both breakpoints arrive as EV_BREAK; the method id in the report tells the one in
            // hit from the one in main.
            if (kind == EV_BREAK && getU32(m, mb::Payload + 8) == hitMethod) {
                // The clock starts at the first hit, not at the launch, so the start of the VM is
                // not measured.
                if (++hits == 1) first = Clock::now();
                if (hits < kHits) {
                    seg.answer(CMD_NONE_ANSWER);  // automatic resume
                    continue;
                }
                last = Clock::now();
                // Wherever CMD_NONE is the answer, the calls to the agent come next and
                // resumeBlockedThreads lets the program go on after them.
                seg.answer(CMD_NONE);
                api.setReady(true);
                // The last hit takes its breakpoint away: one more report would raise hits past
                // kHits, and the check at the end wants the exact count.
                api.clearBreakpoint(cls, hitMethod, hitLoc);
                ev->resumeBlockedThreads();
                continue;
            }
            if (kind == EV_BREAK || kind == EV_STEP_COMPLETED) {
                // The latency runs from just before threadStep to the arrival of this report, so
                // arming and resuming are part of it. The clock is read before the answer, which
                // keeps the handling of this report out.
                if (kind == EV_STEP_COMPLETED)
                    lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - stepStart).count());
                seg.answer(CMD_NONE);
                api.setReady(true);
                // This breakpoint only serves to stop main once. Left in place, a later hit would
                // reset stepStart in the middle of a step.
                if (kind == EV_BREAK) api.clearBreakpoint(cls, mainMethod, bodyLoc);
                // The break arms the first step with no sample taken yet; the completion that
                // brings the 200th sample arms none, and the program runs on freely.
                if (static_cast<int>(lat.size()) < kSteps) {
                    bool armed = false;
                    stepStart = Clock::now();
                    api.threadStep(mainTid, getU32(m, mb::Payload + 4), getU32(m, mb::Payload + 8),
                                   getU64(m, mb::Payload + 0x10), false, armed);
                    if (!armed) {
                        err = "step refused";
                        break;
                    }
                }
                ev->resumeBlockedThreads();
                continue;
            }
            // Other reports need no work here and are answered at once, so that they do not hold
            // up the program.
            if (kind != EV_INTERP_INIT && kind != EV_CLASS_LOAD && kind != EV_THREAD_DELTA) {
                seg.answer(CMD_NONE_ANSWER);
                continue;
            }
            JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
            if (!r) break;
            bool found = false;
            // The first payload word counts classes, except in a thread delta, where it counts
            // threads; a delta therefore skips this loop.
            for (uint32_t i = 0, n = kind == EV_THREAD_DELTA ? 0 : getU32(m, mb::Payload); i < n; ++i) {
                JSClassData c;
                if (!c.read(*r)) break;
                // The record has been read whole before it is passed over, which leaves the reader
                // at the start of the next one.
                if (std::string(c.sig) != "LBenchTarget;") continue;
                cls = c.classRef;
                found = true;
                for (auto& md : c.methods)
                    for (auto& l : md.lines) {
                        // Turns the source line into the method id and code location that
                        // setBreakpoint takes. When a line has several entries in the table, the
                        // last one wins.
                        if (static_cast<int>(l.line) == hitLine && std::string(md.name) == "hit") {
                            hitMethod = md.id;
                            hitLoc = l.location;
                        }
                        if (static_cast<int>(l.line) == bodyLine && std::string(md.name) == "main") {
                            mainMethod = md.id;
                            bodyLoc = l.location;
                        }
                    }
            }
            // Thread records follow the class records in the stream, so they can be read only
            // after the loop above. With payload words 450 and 12, the initial report holds 450
            // classes and then 12 threads.
            uint32_t nThreads = kind == EV_INTERP_INIT ? getU32(m, mb::Payload + 4)
                                : kind == EV_THREAD_DELTA ? getU32(m, mb::Payload) : 0;
            for (uint32_t i = 0; i < nThreads; ++i)
                if (JavaThread12* t = ev->newThread(*r, err); t && t->name == "main") mainTid = t->osThreadId();
            // The program is held only when there is something to set up: the settings at the
            // start, or the breakpoints once the ids of BenchTarget are known.
            if (kind == EV_INTERP_INIT || found) {
                seg.answer(CMD_NONE);
                api.setReady(true);
                if (kind == EV_INTERP_INIT) {
                    for (const char* p : {"java", "jdk", "sun"}) api.ignorePackage(p);
                    api.ntyIfFileLoaded("BenchTarget.java");
                } else {
                    api.setBreakpoint(cls, hitMethod, hitLoc);
                    api.setBreakpoint(cls, mainMethod, bodyLoc);
                }
                ev->resumeBlockedThreads();
            } else {
                seg.answer(CMD_NONE_ANSWER);
            }
        }
        if (ev->vmProcess()) ev->vmProcess()->Wait(60000);
        if (hits == kHits && static_cast<int>(lat.size()) == kSteps) {
            // 10000 hits enclose 9999 intervals; half a second between the first and the last
            // gives 19998 hits/s.
            f.breakRate = (kHits - 1) / std::chrono::duration<double>(last - first).count();
            std::sort(lat.begin(), lat.end());
            // Of 200 sorted samples this is index 100, the upper of the two in the middle.
            f.stepUs = lat[lat.size() / 2];
            ok = true;
        } else if (err.empty()) {
            err = "hits " + std::to_string(hits) + ", steps " + std::to_string(lat.size());
        }
    }
    proc->DbkRelease();
    dbk::DbkRc rc;
    session->destruct(&rc);
    session->Release();
    return ok;
}

// Runs JdiBench as a child process and takes its figures from the one line of standard output that
// has the expected form.
bool runJdwp(int hitLine, int bodyLine, Figures& f, std::string& err) {
    const std::string cmd = std::string(TW_JAVA_EXECUTABLE) + " -cp " + TW_BENCH_CLASSES + " JdiBench " +
                            TW_BENCH_CLASSES + " " + std::to_string(hitLine) + " " + std::to_string(bodyLine) + " " +
                            std::to_string(kHits) + " " + std::to_string(kSteps);
    FILE* p = ::popen(cmd.c_str(), "r");
    // Null means that the shell could not be started; a missing java only shows later, as output
    // without figures.
    if (!p) {
        err = "cannot run JdiBench";
        return false;
    }
    char line[512];
    bool got = false;
    int hits = 0, steps = 0;
    while (std::fgets(line, sizeof line, p)) {
        // All four values must be converted, and both counts must be those asked for, or the
        // figures do not count.
        if (std::sscanf(line, "jdwp_break_rate=%lf jdwp_step_us=%lf hits=%d steps=%d", &f.breakRate, &f.stepUs, &hits,
                        &steps) == 4)
            got = hits == kHits && steps == kSteps;
        if (std::strncmp(line, "jdwp_error", 10) == 0) err = line;
    }
    ::pclose(p);
    if (!got && err.empty()) err = "JdiBench gave no complete figures";
    return got;
}

}  // namespace

int main() {
    const int hitLine = markedLine("HIT"), bodyLine = markedLine("BODY");
    Figures ours, jdwp;
    std::string err;
    if (!runOurs(hitLine, bodyLine, ours, err)) {
        std::fprintf(stderr, "our agent: %s\n", err.c_str());
        return 1;
    }
    // A JDI launch now and then loses its program: up to three tries.
    bool jdwpOk = false;
    for (int i = 0; i < 3 && !jdwpOk; ++i) {
        // Each try starts without a message, so what is printed in the end belongs to the last
        // one.
        err.clear();
        jdwpOk = runJdwp(hitLine, bodyLine, jdwp, err);
    }
    if (!jdwpOk) {
        std::fprintf(stderr, "JDWP: %s\n", err.c_str());
        return 1;
    }
    std::printf("vmprobe42: %.0f breakpoint hits/s, step over median %.1f us\n", ours.breakRate, ours.stepUs);
    std::printf("JDWP/JDI:  %.0f breakpoint hits/s, step over median %.1f us\n", jdwp.breakRate, jdwp.stepUs);
    // Both ratios are above 1 when our agent is the better one, which is why the step times are
    // divided the other way round: 300 us for JDWP against 100 us for ours gives 3.00.
    std::printf("break_ratio=%.2f step_ratio=%.2f\n", ours.breakRate / jdwp.breakRate, jdwp.stepUs / ours.stepUs);
    return 0;
}
