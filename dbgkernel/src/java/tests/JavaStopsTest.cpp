// A Java program debugged through the session the way the IDE does it, on
// class files from javac and from twcomp: source breakpoints set before the
// program starts (one in a class loaded later, verified when it loads), the
// stop at main, steps over, into and out, a thread held while stopped, two
// threads at their own breakpoints, a caught and an uncaught exception,
// console lines and the exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "JavaProc.h"
#include "KernelFixture.h"
#include "platform/Process.h"

using namespace jvmdbk;
using dbktest::fmt;

namespace {

const std::string kSources = std::string(TW_JAVA_SOURCE_DIR) + "/stops";

// The line of the source line whose comment ends with the marker.
uint32_t markerLine(const std::string& file, const std::string& marker) {
    std::ifstream in(kSources + "/" + file);
    std::string text;
    for (uint32_t n = 1; std::getline(in, text); ++n) {
        const size_t at = text.find("// " + marker);
        if (at != std::string::npos && text.size() == at + 3 + marker.size()) return n;
    }
    ADD_FAILURE() << "no marker " << marker << " in " << file;
    return 0;
}

std::string environmentBlock(const std::string& classPath) {
    platform::Environment env = platform::Environment::Current();
    env.Set("CLASSPATH", classPath);
#ifdef TW_SANITIZER_PRELOAD
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
        env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
#endif
    std::string block;
    for (const std::string& line : env.ToStrings()) block += line + '\0';
    return block + '\0';
}

[[maybe_unused]] std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Build {
    const char* name;
    std::string classes;
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

std::vector<Build> builds() {
    std::vector<Build> b = {{"javac", TW_JAVA_TEST_CLASSES}};
#ifdef TW_JAVA_TW_CLASSES
    b.push_back({"twcomp", TW_JAVA_TW_CLASSES});
#endif
    return b;
}

class JavaStops : public dbktest::KernelFixture, public ::testing::WithParamInterface<Build> {
protected:
    void SetUp() override {
#ifndef TW_AGENT_PATH
        GTEST_SKIP() << "the debug agent is not built";
#else
        KernelFixture::SetUp();
        dbkInstallJavaDebuggee(TW_AGENT_PATH);
        s->javaIgnoredPackages = "java.*;jdk.*;sun.*";
#endif
    }
    void TearDown() override {
#ifdef TW_AGENT_PATH
        if (face) face->Release();
        dbk::dbkSetJavaStarter(nullptr);
        KernelFixture::TearDown();
#endif
    }

    void start(const std::string& args, const std::string& program = "Stops") {
        const std::string env = environmentBlock(GetParam().classes);
        dbk::DbkProcId_t id = 0;
        dbk::DbkRc rc;
        s->createProcess(&id, &ide.proc, 0, (GetParam().classes + "/stops/" + program + ".class").c_str(), args.c_str(),
                         env.c_str(), nullptr, &rc);
        ASSERT_TRUE(rc.isOk()) << "code " << rc.code();
        s->getProc(id, &face, &rc);
        proc = dynamic_cast<JavaProc*>(face);
        ASSERT_TRUE(proc);
    }

    // Lets the IDE thread handle kernel messages until `done` holds (bounded).
    bool pumpUntil(const std::function<bool()>& done, int maxMs = 120000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (!done() && std::chrono::steady_clock::now() < end) {
            uint32_t made = 0;
            s->waitForNextCallback(50, &made);
        }
        return done();
    }
    // The next stop of the program: the stopped thread.
    JavaThread12* nextStop() {
        const size_t before = ide.log.count("ntfyThread(2)");
        if (!pumpUntil([&] { return ide.log.count("ntfyThread(2)") > before || ide.log.has("ntfyProcGone"); }))
            return nullptr;
        return proc->stoppedThread();
    }
    uint32_t stopLine() const { return javaAddressLine(proc->stopAddress()); }
    std::string stopFile() const {
        const char* name = proc->javaEvaluator()->getFileName(javaAddressFile(proc->stopAddress()));
        return name ? name : "";
    }
    JavaThread12* run() {
        dbk::DbkRc rc;
        proc->run(&rc);
        EXPECT_TRUE(rc.isOk());
        return nextStop();
    }
    JavaThread12* step(JavaThread12* t, bool into) {
        dbk::DbkRc rc;
        if (into) t->stmtStep(0, &rc);
        else t->stmtStepOver(0, &rc);
        EXPECT_TRUE(rc.isOk()) << "code " << rc.code();
        return nextStop();
    }
    dbk::IDbkSrcBkPt* breakpoint(dbktest::SrcBkPtOps& ops, const std::string& file, uint32_t line) {
        ops.file = file;
        ops.line = line;
        dbk::IDbkSrcBkPt* bp = nullptr;
        proc->newSrcBkPt(&ops, 0, &bp);
        EXPECT_TRUE(bp);
        return bp;
    }
    size_t indexOf(const std::string& entry) {
        auto log = ide.log.entries();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == entry) return i;
        return log.size();
    }

    dbk::IDbkProc* face = nullptr;
    JavaProc* proc = nullptr;
};

}  // namespace

TEST_P(JavaStops, BreakpointsStepsThreadsAndExceptionsReachTheIde) {
    const auto ticks = dir_ / "ticks";
    ASSERT_NO_FATAL_FAILURE(start(ticks.string()));
    // Set before the program runs. Later.java's class is not loaded: the
    // breakpoint waits unverified and binds when the class loads.
    dbktest::SrcBkPtOps later(ide.log, "later"), concat(ide.log, "concat"), one(ide.log, "one"),
        two(ide.log, "two");
    dbk::IDbkSrcBkPt* bpLater = breakpoint(later, kSources + "/Later.java", markerLine("Later.java", "LATER"));
    dbk::IDbkSrcBkPt* bpConcat = breakpoint(concat, "stops/Stops.java", markerLine("Stops.java", "CONCAT"));
    // A second one at the same place, later in the list, that would let the
    // hit pass: on a break after the first only the first one decides.
    dbktest::SrcBkPtOps concat2(ide.log, "concat2");
    concat2.stopAnswer = 0;
    dbk::IDbkSrcBkPt* bpConcat2 = breakpoint(concat2, "Stops.java", markerLine("Stops.java", "CONCAT"));
    dbk::IDbkSrcBkPt* bpOne = breakpoint(one, "Stops.java", markerLine("Stops.java", "FIRST"));
    dbk::IDbkSrcBkPt* bpTwo = breakpoint(two, "Stops.java", markerLine("Stops.java", "SECOND"));
    uint32_t v = 9;
    bpLater->isVerified(&v);
    EXPECT_EQ(v, 0u);

    // The stop at main, on its first line; the first break is offered once.
    JavaThread12* main = nextStop();
    ASSERT_TRUE(main) << ::testing::PrintToString(ide.log.entries());
    EXPECT_EQ(main->name, "main");
    EXPECT_EQ(stopLine(), markerLine("Stops.java", "MAIN"));
    EXPECT_EQ(stopFile(), "stops\\Stops.java");
    EXPECT_EQ(ide.log.count("stopOnFirstAddr("), 1u);
    bpConcat->isVerified(&v);
    EXPECT_EQ(v, 1u) << "the main class has loaded";
    bpLater->isVerified(&v);
    EXPECT_EQ(v, 0u);

    // Run to the concatenation, then step: over it (javac: invokedynamic),
    // into the loop's call, over its lines, out of it, and round the loop.
    ASSERT_EQ(run(), main);
    EXPECT_EQ(stopLine(), markerLine("Stops.java", "CONCAT"));
    EXPECT_TRUE(ide.log.has(fmt("concat.whenOccurs(0x%x)", proc->stopAddress())));
    EXPECT_EQ(ide.log.count("concat2.whenOccurs("), 0u);
    struct Step {
        bool into;
        const char* marker;
    } steps[] = {{false, "LOOP"},         {false, "BODY"}, {true, "TWICE"}, {false, "TWICE RETURN"},
                 {false, "BODY"},         {false, "LOOP"}, {false, "BODY"}};
    for (const Step& st : steps) {
        ASSERT_EQ(step(main, st.into), main) << st.marker;
        EXPECT_EQ(stopLine(), markerLine("Stops.java", st.marker)) << st.marker;
        EXPECT_TRUE(main->whyStopped & dbk::DbkTStop_STEP_DONE) << st.marker;
    }

    // The class loads, the breakpoint is verified, then hit.
    ASSERT_EQ(run(), main);
    EXPECT_EQ(stopFile(), "stops\\Later.java");
    EXPECT_EQ(stopLine(), markerLine("Later.java", "LATER"));
    const size_t verifiedAt = indexOf("later.onVerified(1,0)");
    EXPECT_LT(verifiedAt, indexOf(fmt("later.whenOccurs(0x%x)", proc->stopAddress())));
    bpLater->isVerified(&v);
    EXPECT_EQ(v, 1u);
    // The program's other threads are held: the ticker writes no more.
    // (The file may be caught between its truncation and its write.)
    ASSERT_TRUE(std::filesystem::exists(ticks));
    const std::string held = readFile(ticks);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(readFile(ticks), held);
    // Fields on every side of the class count: its own, its interface's and
    // superinterface's, its superclass's and theirs.
    JavaClass12* derived = proc->javaEvaluator()->files().findClassByName("stops.Derived");
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->countAllFields(), 6);
    EXPECT_EQ(derived->nInterfaces(), 1);
    EXPECT_STREQ(derived->interfaces()[0]->name, "stops.Consts");
    EXPECT_EQ(derived->getIdentCnt(), 0) << "no static field on the superclass chain";
    // The local variables of the stopped method, as the IDE reads their kinds.
    JavaClass12* laterClass = proc->javaEvaluator()->files().findClassByName("stops.Later");
    ASSERT_TRUE(laterClass);
    JavaMethod12* work = laterClass->findMethodByName("work");
    ASSERT_TRUE(work);
    ASSERT_EQ(work->nLocals(), 3);
    for (const JSVarData& l : work->rec->locals) {
        EXPECT_EQ(l.access & 0x8000400u, 0x8000400u) << l.name;
        EXPECT_EQ((l.access & 0x100) != 0, std::string(l.name) == "this") << l.name;
    }
    // Numbers the agent never gave out are refused with a code.
    CallJVMDIApi* api = proc->javaEvaluator()->channel();
    uint32_t n = 9;
    int32_t code = 0;
    ASSERT_TRUE(api->getFieldsInfo(0xFFFF, n, code));
    EXPECT_EQ(code, 21);
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(api->getLocalsInfo(laterClass->classRef(), 0xFFFFF, n, code));
    EXPECT_EQ(code, 23);
    // Run control belongs to the process: a Java thread answers E_NOTIMPL.
    dbk::DbkRc threadRc;
    EXPECT_EQ(main->run(&threadRc), platform::E_NOTIMPL);
    EXPECT_TRUE(threadRc.isOk());
    EXPECT_EQ(main->instrStep(&threadRc), platform::E_NOTIMPL);

    // The caught exception runs on; two threads stop at their own lines.
    std::vector<std::pair<std::string, uint32_t>> stops;
    for (int i = 0; i < 2; ++i) {
        JavaThread12* t = run();
        ASSERT_TRUE(t);
        stops.push_back({t->name, stopLine()});
    }
    std::sort(stops.begin(), stops.end());
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, uint32_t>>{
                         {"one", markerLine("Stops.java", "FIRST")}, {"two", markerLine("Stops.java", "SECOND")}}));
    EXPECT_EQ(ide.log.count("one.whenOccurs("), 1u);
    EXPECT_EQ(ide.log.count("two.whenOccurs("), 1u);

    // The uncaught exception of a thread stops it.
    JavaThread12* faulty = run();
    ASSERT_TRUE(faulty);
    EXPECT_EQ(faulty->name, "faulty");
    EXPECT_TRUE(faulty->whyStopped & dbk::DbkTStop_XEV);
    EXPECT_EQ(stopLine(), markerLine("Stops.java", "FAULTY"));
    JavaExceptionInfo info;
    proc->javaEvaluator()->exceptionInfo(faulty, &info);
    EXPECT_EQ(info.kind, 9u);
    EXPECT_STREQ(info.text, "java.lang.IllegalArgumentException");

    // To the end: the exit code, and the program's line as a log event.
    dbk::DbkRc rc;
    proc->run(&rc);
    ASSERT_TRUE(pumpUntil([&] { return ide.log.has("ntfyProcGone"); }));
    EXPECT_EQ(proc->exitCode(), 4);
    std::vector<std::string> out;
    for (;;) {
        dbk::DbkLogEvent e;
        uint32_t got = 0;
        proc->getNextEvent(&e, &got);
        if (!got) break;
        if (e.kind == 0x8000) out.push_back(reinterpret_cast<const char*>(e.body));
    }
    EXPECT_EQ(out, (std::vector<std::string>{"n=01 total 16\n"}));
    // Once the program has ended the breakpoints wait unverified again.
    bpLater->isVerified(&v);
    EXPECT_EQ(v, 0u);
    // The IDE deletes them: the kernel gives back the callbacks.
    for (dbk::IDbkSrcBkPt* bp : {bpLater, bpConcat, bpConcat2, bpOne, bpTwo}) {
        proc->delBkPt(bp);
        bp->Release();
    }
    for (dbktest::SrcBkPtOps* o : {&later, &concat, &concat2, &one, &two}) EXPECT_EQ(o->refs, 1u) << o->tag;
}

// While the program runs the agent cannot take a command: the set is queued,
// the agent is interrupted to come for it, and the breakpoint counts as
// verified only when the agent has answered. A clear is queued the same way.
TEST_P(JavaStops, ABreakpointSetWhileTheProgramRunsIsVerifiedOnTheAgentsAnswer) {
    const auto stopFile = dir_ / "stop";
    ASSERT_NO_FATAL_FAILURE(start(stopFile.string(), "Spin"));
    JavaThread12* main = nextStop();
    ASSERT_TRUE(main);
    dbk::DbkRc rc;
    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());
    ASSERT_FALSE(proc->stoppedThread());

    dbktest::SrcBkPtOps pass(ide.log, "pass");
    dbk::IDbkSrcBkPt* bp = breakpoint(pass, "Spin.java", markerLine("Spin.java", "PASS"));
    ASSERT_TRUE(bp);
    uint32_t v = 9;
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u) << "queued, not yet answered";
    EXPECT_EQ(proc->javaEvaluator()->pending().size(), 1u);
    EXPECT_FALSE(ide.log.has("pass.onVerified(1,0)"));
    ASSERT_EQ(nextStop(), main);
    EXPECT_EQ(stopLine(), markerLine("Spin.java", "PASS"));
    EXPECT_LT(indexOf("pass.onVerified(1,0)"), indexOf(fmt("pass.whenOccurs(0x%x)", proc->stopAddress())));
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(proc->javaEvaluator()->pending().empty());

    // From now on the IDE lets the hits pass; disabled while the program
    // runs, the breakpoint is cleared in the VM when the agent comes.
    pass.stopAnswer = 0;
    proc->run(&rc);
    ASSERT_TRUE(pumpUntil([&] { return ide.log.count("pass.whenOccurs(") >= 3; }));
    bp->setEnable(0, &rc);
    EXPECT_TRUE(ide.log.has("pass.onVerified(0,0)"));
    ASSERT_TRUE(pumpUntil([&] { return proc->javaEvaluator()->pending().empty(); }));
    const size_t hits = ide.log.count("pass.whenOccurs(");
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(ide.log.count("pass.whenOccurs("), hits) << "the breakpoint is out of the VM";
    EXPECT_FALSE(proc->stoppedThread());

    // A breakpoint in a file no loaded class comes from, set while the
    // program runs: the agent is asked to report that file's first class.
    dbktest::SrcBkPtOps done(ide.log, "done");
    dbk::IDbkSrcBkPt* bpDone = breakpoint(done, "SpinLater.java", markerLine("SpinLater.java", "DONE"));
    ASSERT_TRUE(bpDone);
    pumpUntil([] { return false; }, 300);
    std::ofstream(stopFile) << "stop";
    ASSERT_EQ(nextStop(), main) << ::testing::PrintToString(ide.log.entries());
    EXPECT_EQ(stopLine(), markerLine("SpinLater.java", "DONE"));
    EXPECT_LT(indexOf("done.onVerified(1,0)"), indexOf(fmt("done.whenOccurs(0x%x)", proc->stopAddress())));
    proc->run(&rc);
    ASSERT_TRUE(pumpUntil([&] { return ide.log.has("ntfyProcGone"); }));
    EXPECT_EQ(proc->exitCode(), 0);
    for (dbk::IDbkSrcBkPt* b : {bp, bpDone}) {
        proc->delBkPt(b);
        b->Release();
    }
    EXPECT_EQ(pass.refs, 1u);
    EXPECT_EQ(done.refs, 1u);
}

// The IDE stops the running program: the agent comes with the program's
// threads held and the stop is shown in its main thread; while it is stopped
// nothing runs, and it runs on from there.
TEST_P(JavaStops, TheIdeStopsTheRunningProgramWithItsThreadsHeld) {
    const auto stopFile = dir_ / "stop";
    ASSERT_NO_FATAL_FAILURE(start(stopFile.string(), "Spin"));
    JavaThread12* main = nextStop();
    ASSERT_TRUE(main);
    dbk::DbkRc rc;
    proc->stop(&rc);
    EXPECT_TRUE(rc.isOk()) << "already stopped: nothing to do";
    // The IDE counts the hits of a breakpoint that lets the program pass.
    dbktest::SrcBkPtOps pass(ide.log, "pass");
    pass.stopAnswer = 0;
    dbk::IDbkSrcBkPt* bp = breakpoint(pass, "Spin.java", markerLine("Spin.java", "PASS"));
    ASSERT_TRUE(bp);
    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());
    ASSERT_TRUE(pumpUntil([&] { return ide.log.count("pass.whenOccurs(") >= 3; }));

    proc->stop(&rc);
    EXPECT_TRUE(rc.isOk()) << "code " << rc.code();
    dbk::DbkRc again;
    proc->stop(&again);
    EXPECT_EQ(again.code(), 3u) << "a stop is already on its way";
    ASSERT_EQ(nextStop(), main) << ::testing::PrintToString(ide.log.entries());
    EXPECT_TRUE(main->whyStopped & dbk::DbkTStop_STEP_DONE);
    EXPECT_NE(proc->stopAddress(), 0u);
    const size_t hits = ide.log.count("pass.whenOccurs(");
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(ide.log.count("pass.whenOccurs("), hits) << "the program is held";
    EXPECT_EQ(proc->stoppedThread(), main);

    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());
    ASSERT_TRUE(pumpUntil([&] { return ide.log.count("pass.whenOccurs(") > hits; }));
    proc->delBkPt(bp);
    bp->Release();
    std::ofstream(stopFile) << "stop";
    ASSERT_TRUE(pumpUntil([&] { return ide.log.has("ntfyProcGone"); }, 20000)) << [&] {
        std::string tail;
        auto log = ide.log.entries();
        for (size_t i = log.size() > 30 ? log.size() - 30 : 0; i < log.size(); ++i) tail += log[i] + "\n";
        return tail;
    }();
    EXPECT_EQ(proc->exitCode(), 0);
    EXPECT_EQ(pass.refs, 1u);
}

// A step over a call that throws stops at the next line, whether the callee
// catches its own exception or the stepped method does; the thread tells its
// name and group; every position the IDE is given names the link unit by the
// same id, and the IDE's position lists the file's lines.
TEST_P(JavaStops, StepsOverThrowingCallsStopAtTheNextLine) {
    ASSERT_NO_FATAL_FAILURE(start("", "Guarded"));
    dbktest::SrcBkPtOps at(ide.log, "run");
    dbk::IDbkSrcBkPt* bp = breakpoint(at, "Guarded.java", markerLine("Guarded.java", "RUN"));
    JavaThread12* main = nextStop();
    ASSERT_TRUE(main) << ::testing::PrintToString(ide.log.entries());
    JavaThread12* worker = run();
    ASSERT_TRUE(worker);
    ASSERT_NE(worker, main);
    EXPECT_EQ(stopLine(), markerLine("Guarded.java", "RUN"));

    dbk::DbkThreadOsInfo info;
    dbk::DbkRc rc;
    worker->threadOsInfo(&info, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(info.threadName, "guard worker");
    EXPECT_STREQ(info.groupName, "workers");
    EXPECT_EQ(info.osThreadId, worker->osThreadId());
    EXPECT_EQ(info.javaThread, 1u);
    main->threadOsInfo(&info, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(info.threadName, "main");
    EXPECT_STREQ(info.groupName, "main");

    // The caught exceptions are reported to the kernel and run on; the step
    // goes on to its line.
    for (const char* marker : {"GUARDED", "AFTER", "THROWS", "HANDLER", "RETURN"}) {
        ASSERT_EQ(step(worker, false), worker) << marker << ::testing::PrintToString(ide.log.entries());
        EXPECT_EQ(stopLine(), markerLine("Guarded.java", marker)) << marker;
        EXPECT_TRUE(worker->whyStopped & dbk::DbkTStop_STEP_DONE) << marker;
    }

    // The stop's position, the top frame's and the listing agree on the
    // link unit's id.
    uint32_t linkUnitId = 0;
    proc->javaEvaluator()->linkUnit()->linkunitId(&linkUnitId);
    EXPECT_EQ(linkUnitId, 0x80000001u);
    dbk::CodePos stopPos;
    proc->findSourceLine(proc->stopAddress(), 0, 0, &stopPos);
    uint32_t start[3] = {}, end[3] = {}, recursion = 9;
    dbk::CodePos framePos;
    worker->getCallPos(1, start, end, &recursion, &framePos);
    EXPECT_EQ(stopPos.s, linkUnitId);
    EXPECT_EQ(framePos.s, linkUnitId);
    EXPECT_EQ(framePos.f, stopPos.f);
    EXPECT_EQ(framePos.l, markerLine("Guarded.java", "RETURN"));
    EXPECT_EQ(start[2], linkUnitId);
    uint32_t listed = 0;
    proc->getSrcLines(stopPos.f, 1, stopPos.s, 7, &listed);
    EXPECT_GT(listed, 0u);
    EXPECT_TRUE(ide.log.has(fmt("getSrcLinesIter(%u,7)", markerLine("Guarded.java", "RETURN"))))
        << ::testing::PrintToString(ide.log.entries());

    proc->run(&rc);
    ASSERT_TRUE(pumpUntil([&] { return ide.log.has("ntfyProcGone"); }));
    EXPECT_EQ(proc->exitCode(), 3);
    proc->delBkPt(bp);
    bp->Release();
}

namespace {
// The IDE's side of the exception breakpoint: logs each question about the
// program's own file with the kernel's suggestion and answers from its list
// (then 0); exceptions the VM's library throws and catches pass.
struct XEvOps : dbktest::Counted<dbk::IDbkBkPtClntOps> {
    explicit XEvOps(dbktest::IdeLog& log) : log(log) {}
    dbk::HRESULT whenOccurs(uint32_t addr, dbk::IDbkThread*, uint32_t* stop) override {
        const char* file = eval ? eval->getFileName(javaAddressFile(addr)) : nullptr;
        if (!file || std::string(file) != "stops\\Guarded.java") {
            *stop = 0;
            return 0;
        }
        log.add(fmt("xev.whenOccurs(0x%x,%u)", addr, *stop));
        *stop = answers.empty() ? 0 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return 0;
    }
    dbk::HRESULT onVerified(uint32_t v, uint32_t i) override {
        log.add(fmt("xev.onVerified(%u,%u)", v, i));
        return 0;
    }
    dbktest::IdeLog& log;
    JavaEvaluator12* eval = nullptr;
    std::vector<uint32_t> answers;
};
}  // namespace

// With an exception breakpoint every exception asks the IDE, caught ones
// too; the IDE's answer decides, a stop ends a step on its way, occurInfo
// names the exception, and option 0x2 keeps caught exceptions from being
// reported at all.
TEST_P(JavaStops, TheExceptionBreakpointAsksTheIdeAtEachException) {
    ASSERT_NO_FATAL_FAILURE(start("", "Guarded"));
    XEvOps ops(ide.log);
    ops.eval = proc->javaEvaluator();
    dbk::IDbkXEvBkPt* xev = nullptr;
    proc->setXEvBkPt(&ops, &xev);
    ASSERT_TRUE(xev);
    dbk::IDbkXEvBkPt* again = nullptr;
    proc->setXEvBkPt(nullptr, &again);
    EXPECT_EQ(again, xev) << "one per process";
    again->Release();
    uint32_t v = 0;
    xev->isVerified(&v);
    EXPECT_EQ(v, 1u);
    dbktest::SrcBkPtOps after(ide.log, "after");
    dbk::IDbkSrcBkPt* bp = breakpoint(after, "Guarded.java", markerLine("Guarded.java", "AFTER"));
    JavaThread12* main = nextStop();
    ASSERT_TRUE(main);

    // The first exception, caught in the user's own class: suggested and
    // answered as a stop.
    ops.answers = {1, 1};
    JavaThread12* worker = run();
    ASSERT_TRUE(worker);
    ASSERT_NE(worker, main);
    EXPECT_TRUE(worker->whyStopped & dbk::DbkTStop_XEV);
    EXPECT_EQ(stopLine(), markerLine("Guarded.java", "THROW"));
    EXPECT_EQ(ide.log.count("xev.whenOccurs("), 1u);
    EXPECT_TRUE(ide.log.has(fmt("xev.whenOccurs(0x%x,1)", proc->stopAddress())));
    uint32_t record[72] = {};
    dbk::DbkRc rc;
    xev->occurInfo(worker, record, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_EQ(record[0], 10u) << "caught";
    EXPECT_STREQ(reinterpret_cast<const char*>(&record[1]), "java.lang.ArithmeticException");
    xev->occurInfo(main, record, &rc);
    EXPECT_FALSE(rc.isOk()) << "main did not stop for an exception";
    EXPECT_EQ(record[0], 0u);

    // On to the breakpoint, over a line without exceptions, then over one
    // whose exception the IDE stops at: the step ends there.
    ASSERT_EQ(run(), worker);
    EXPECT_EQ(stopLine(), markerLine("Guarded.java", "AFTER"));
    ASSERT_EQ(step(worker, false), worker);
    EXPECT_EQ(stopLine(), markerLine("Guarded.java", "THROWS"));
    ASSERT_EQ(step(worker, false), worker);
    EXPECT_EQ(stopLine(), markerLine("Guarded.java", "THROW"));
    EXPECT_TRUE(worker->whyStopped & dbk::DbkTStop_XEV);
    EXPECT_FALSE(worker->whyStopped & dbk::DbkTStop_STEP_DONE);
    EXPECT_EQ(ide.log.count("xev.whenOccurs("), 2u);

    // Caught exceptions are no longer reported: main's last one runs on, and
    // the step that was cancelled does not come back.
    xev->setOpt(JavaXEvBkPt12::kNoCaught, &rc);
    const size_t stops = ide.log.count("ntfyThread(2)");
    proc->run(&rc);
    ASSERT_TRUE(pumpUntil([&] { return ide.log.has("ntfyProcGone"); }));
    EXPECT_EQ(ide.log.count("ntfyThread(2)"), stops);
    EXPECT_EQ(ide.log.count("xev.whenOccurs("), 2u);
    EXPECT_EQ(proc->exitCode(), 3);
    proc->delBkPt(xev);
    xev->Release();
    proc->delBkPt(bp);
    bp->Release();
    EXPECT_EQ(ops.refs, 1u) << "the kernel gave its callbacks back";
}

INSTANTIATE_TEST_SUITE_P(Compilers, JavaStops, ::testing::ValuesIn(builds()),
                         [](const ::testing::TestParamInfo<Build>& i) { return std::string(i.param.name); });
