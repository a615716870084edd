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

std::string readFile(const std::filesystem::path& p) {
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
    for (dbk::IDbkSrcBkPt* bp : {bpLater, bpConcat, bpOne, bpTwo}) {
        proc->delBkPt(bp);
        bp->Release();
    }
    for (dbktest::SrcBkPtOps* o : {&later, &concat, &one, &two}) EXPECT_EQ(o->refs, 1u) << o->tag;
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

    std::ofstream(stopFile) << "stop";
    ASSERT_TRUE(pumpUntil([&] { return ide.log.has("ntfyProcGone"); }));
    EXPECT_EQ(proc->exitCode(), 0);
    proc->delBkPt(bp);
    bp->Release();
    EXPECT_EQ(pass.refs, 1u);
}

INSTANTIATE_TEST_SUITE_P(Compilers, JavaStops, ::testing::ValuesIn(builds()),
                         [](const ::testing::TestParamInfo<Build>& i) { return std::string(i.param.name); });
