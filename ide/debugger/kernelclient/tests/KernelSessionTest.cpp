// The kernel client over the real kernel module (registered into the test's
// registry store) and the real debug agent, on the sample program built by
// twcomp and run by JDK 17.
#include <filesystem>
#include <fstream>
#include <map>

#include "ClientFixture.h"

using namespace kctest;

namespace {

const std::string kClasses = TW_SAMPLE_CLASSES;

std::unique_ptr<TDebugEnvironment> DebuggeeEnvironment() {
    auto env = std::make_unique<TDebugEnvironment>();
    for (const std::string& line : platform::CurrentEnvironmentLines()) {
        if (line.rfind("CLASSPATH=", 0) == 0 || line.rfind("LD_PRELOAD=", 0) == 0 || line.rfind("ASAN_OPTIONS=", 0) == 0)
            continue;
        env->push_back(line);
    }
    env->push_back("CLASSPATH=" + kClasses);
    // The agent built with the sanitizers needs their run-times in the VM.
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env->push_back("LD_PRELOAD=" + std::string(TW_SANITIZER_PRELOAD));
        env->push_back("ASAN_OPTIONS=detect_leaks=0:handle_segv=0");
    }
    return env;
}

class KernelSession : public ClientFixture {
protected:
    TMyDbkProcess* start(const char* cls, const char* args) {
        const std::string program = kClasses + "/" + cls;
        process_ = CreateDebugProcApi(kBackEndKernel, &ide_, program.c_str(), args, DebuggeeEnvironment(),
                                      dir_.c_str(), "", "");
        return static_cast<TMyDbkProcess*>(process_.get());
    }
    std::vector<TDebugEvent> events() {
        std::vector<TDebugEvent> all;
        TDebugEvent e;
        while (process_ && process_->getNextEvent(e)) all.push_back(e);
        return all;
    }
    static std::string joined(const std::vector<TDebugEvent>& all, uint16_t kind) {
        std::string text;
        for (const auto& e : all)
            if (e.kind == kind) text += e.text;
        return text;
    }
};

TEST_F(KernelSession, RunsTheSampleToItsEndWithStartExitAndOutputEvents) {
    TMyDbkProcess* p = start("sample/calc/Main.class", "1+2*3");
    p->setVMOptions(LogOption(kLogProcessStart) | LogOption(kLogProcessExit) | LogOption(kLogOutput) |
                    LogOption(kLogErrorOutput));
    ASSERT_EQ(p->prepareToRun(false), kRunOk);
    // The debuggee stopped once at its start and was let run on.
    EXPECT_EQ(ide_.stops, 1);
    ASSERT_NE(p->getFirstThread(), nullptr);
    EXPECT_TRUE(ide_.has("onThreadCreate(java)"));
    EXPECT_EQ(p->prepareToRun(false), kRunOk) << "a second start changes nothing";
    ASSERT_TRUE(runUntil([&] { return ide_.gone; })) << testing::PrintToString(ide_.log);
    const auto all = events();
    EXPECT_EQ(joined(all, kEventOutput).rfind("[ 1] 1+2*3\n     (1 + (2 * 3)) => 7\n", 0), 0u)
        << joined(all, kEventOutput);
    int starts = 0, exits = 0;
    for (const auto& e : all) {
        if (e.kind == kEventProcessStart) {
            ++starts;
            EXPECT_EQ(e.text, "sample.calc.Main");
        }
        if (e.kind == kEventProcessExit) {
            ++exits;
            EXPECT_EQ(e.text, "sample.calc.Main, exit code 0");
        }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(ide_.has("onThreadGone(java)"));
    // Nothing of the old systems' repair step is written beside the program.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::HostProgramPath()).parent_path() /
                                         "InitCC32.exe"));
}

TEST_F(KernelSession, StaysAtStartStepsOverAndIntoThenRunsToTheEnd) {
    TMyDbkProcess* p = start("sample/calc/Main.class", "x=6*7");
    ASSERT_EQ(p->prepareToRun(true), kRunOk);
    ITDebugThread* main = p->getFirstThread();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(ide_.stops, 1);
    EXPECT_EQ(main->getState(), kThreadAtBreakpoint);
    EXPECT_NE(main->getId(), 0);
    ASSERT_NE(p->getThreadIdList(), nullptr);
    EXPECT_NE(std::find(p->getThreadIdList()->begin(), p->getThreadIdList()->end(), main),
              p->getThreadIdList()->end());
    EXPECT_EQ(p->getThreadById(main->getId()), main);
    const TDebugThreadInfo info = main->getInfo();
    EXPECT_EQ(info.state, kThreadAtBreakpoint);
    // The kernel names the Java thread and its group.
    ASSERT_NE(info.threadName, nullptr);
    ASSERT_NE(info.groupName, nullptr);
    EXPECT_STREQ(info.threadName, "main");
    EXPECT_STREQ(info.groupName, "main");
    EXPECT_EQ(info.detailState, kDetailSuspended);
    // Each step ends in a stop of the same thread.
    for (int i = 0; i < 3; ++i) {
        const int before = ide_.stops;
        if (i < 2) main->stepOver();
        else main->traceInto();
        if (i == 1) {
            // The IDE's own loop alone: the kernel's messages wake it.
            for (int k = 0; k < 6000 && ide_.stops == before && !ide_.gone; ++k) loop_.RunFor(10);
            ASSERT_GT(ide_.stops, before) << "the stop did not reach the IDE's loop";
        } else {
            ASSERT_TRUE(runUntil([&] { return ide_.stops > before || ide_.gone; })) << "step " << i;
        }
        ASSERT_FALSE(ide_.gone) << "step " << i;
        EXPECT_EQ(ide_.lastStopped, main);
        EXPECT_EQ(main->getState(), kThreadStepDone) << "step " << i;
    }
    // Not ready to run: the debug process holds the debuggee.
    ide_.ready = false;
    const int held = ide_.stops;
    main->stepOver();
    p->run();
    for (int i = 0; i < 20; ++i) loop_.RunFor(5), KernelClientIfAny()->Pump(&ide_);
    EXPECT_EQ(ide_.stops, held);
    EXPECT_FALSE(ide_.gone);
    ide_.ready = true;
    p->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_NE(joined(events(), kEventOutput).find("=> 42"), std::string::npos);
}

TEST_F(KernelSession, TerminateWhileStoppedEndsTheDebuggeeAndReturnsWhenTheBackEndIsGone) {
    TMyDbkProcess* p = start("sample/calc/Main.class", "");
    ASSERT_EQ(p->prepareToRun(true), kRunOk);
    uint32_t handle = 0, pid = 0, base = 0;
    DbkRc rc;
    p->kernel->procOsInfo(&handle, &pid, &base, &rc);
    ASSERT_NE(pid, 0u);
    // As the debug process does: the back end is dropped when the process is gone.
    ide_.onGone = [&] { process_.reset(); };
    p->terminate();
    EXPECT_TRUE(ide_.has("onTerminate"));
    EXPECT_TRUE(ide_.gone);
    EXPECT_EQ(process_, nullptr);
    EXPECT_TRUE(KernelClientIfAny()->processes.empty());
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST_F(KernelSession, RefusedStartsAnswerTheirCodes) {
    std::ofstream(dir_ / "Broken.class") << "not a class file";
    std::ofstream(dir_ / "page.html") << "<applet code=Main.class></applet>";
    struct Case {
        std::string program;
        uint8_t code;
    } cases[] = {
        {(dir_ / "Broken.class").string(), kRunNoMain},
        {(dir_ / "page.html").string(), kRunNoMain},
        {kClasses + "/sample/calc/Missing.class", kRunFailed},
        // The VM starts, finds no main and ends before any stop.
        {kClasses + "/sample/tree/Node.class", kRunProcessGone},
    };
    for (const Case& c : cases) {
        process_ = CreateDebugProcApi(kBackEndKernel, &ide_, c.program.c_str(), "", DebuggeeEnvironment(),
                                      dir_.c_str(), "", "");
        EXPECT_EQ(process_->prepareToRun(false), c.code) << c.program;
        process_.reset();
    }
    EXPECT_TRUE(KernelClientIfAny()->processes.empty());
    EXPECT_TRUE(KernelClientIfAny()->waits.empty());
}

// A breakpoint set before the start binds when its class loads and stops
// the program; the loaded classes reach the debug process.
TEST_F(KernelSession, BreakpointSetBeforeTheStartBindsAtClassLoadAndStops) {
    TMyDbkProcess* p = start("sample/calc/Main.class", "1 + 2");
    int tag = 0;
    // The first statement of Interpreter.run.
    const std::string source = std::string(TW_SAMPLES_DIR) + "/src/sample/calc/Interpreter.java";
    TBreakpointHandle h = p->breakpointAdd({source, 24}, &tag);
    // Steps pass over the library's own code.
    p->setIgnoredPackages("java.*;javax.*;sun.*;jdk.*");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(p->prepareToRun(false), kRunOk);
    ASSERT_TRUE(static_cast<TMyDbkSrcBreakpoint*>(h)->Placed());
    ASSERT_TRUE(runUntil([&] { return ide_.stops >= 2 || ide_.gone; }));
    ASSERT_FALSE(ide_.hits.empty()) << testing::PrintToString(ide_.log);
    EXPECT_EQ(ide_.hits[0].first, &tag);
    ASSERT_FALSE(ide_.verdicts.empty());
    EXPECT_EQ(ide_.verdicts.back(), (std::pair<TBreakpointTag, bool>{&tag, false}));
    EXPECT_NE(std::find(ide_.classes.begin(), ide_.classes.end(), "sample.calc.Interpreter"), ide_.classes.end());
    EXPECT_EQ(ide_.lastState, kThreadAtBreakpoint);
    // The stop's position names the breakpoint's line in a unit whose source
    // the debug process formed from the class and file names.
    const TDebugCodePos at = ide_.hits[0].second;
    EXPECT_EQ(at.line, 24);
    EXPECT_EQ(p->getSourceName(at), "/src/sample.calc.Interpreter/sample\\calc\\Interpreter.java");
    // The lines of the class that carry code.
    TDebugLineList* lines = p->getSourceLines("sample.calc.Interpreter");
    ASSERT_NE(lines, nullptr);
    EXPECT_NE(std::find(lines->begin(), lines->end(), 24), lines->end());
    p->freeSourceLines(lines);
    // The call stack: Interpreter.run called from Main.main.
    ITDebugThread* main = p->getFirstThread();
    ASSERT_GE(main->getCallCount(), 2);
    char header[256];
    main->getCallHeader(1, header, sizeof header);
    EXPECT_EQ(std::string(header).rfind("run() : 24, sample.calc.Interpreter", 0), 0u) << header;
    int32_t frame = 0;
    TDebugCodePos start{}, end{};
    const TDebugCodePos top = main->getCallPos(1, &start, &end, frame);
    EXPECT_EQ(top.unitId, at.unitId);
    EXPECT_EQ(top.line, 24);
    EXPECT_EQ(start.line, 24);
    EXPECT_EQ(end.line, 41);
    EXPECT_EQ(main->getCodePos().line, 24);
    // A local of the stopped frame, as a value and through an inspector.
    char value[1024];
    uint8_t modifiable = 9;
    int32_t errorPos = 0;
    ASSERT_TRUE(main->evaluate(top, "line", modifiable, value, sizeof value, errorPos)) << value;
    EXPECT_STREQ(value, "\"1\"");
    TDebugCodePos where = top;
    ITDebugInspect* inspect = main->newInspect("line", where, frame);
    ASSERT_NE(inspect, nullptr);
    EXPECT_TRUE(inspect->isValid());
    EXPECT_STREQ(inspect->getValue(), "\"1\"");
    EXPECT_EQ(inspect->getExpr(), "line");
    EXPECT_NE(inspect->getFlags(), 0);
    inspect->deleteInspect();
    EXPECT_FALSE(main->evaluate(top, "noSuchName", modifiable, value, sizeof value, errorPos));
    // The frame's scope of locals and its variables, by name and value; one
    // that is not live yet has no value.
    TDebugScopeList* scopes = main->getScopeList(top);
    ASSERT_EQ(scopes->size(), 1u);
    const TDebugScope scope = *scopes->front();
    main->freeScopeList(scopes);
    EXPECT_EQ(scope.kindBits, 1);
    ASSERT_GE(scope.variableCount, 7);
    std::map<std::string, std::string> locals;
    for (int32_t i = 1; i <= scope.variableCount; ++i) {
        TDebugVarInfo info;
        ASSERT_TRUE(main->getVariableInfo(scope, frame, i, info)) << i;
        locals[info.name] = info.value;
        if (info.name == "line") EXPECT_EQ(info.typeName, "java.lang.String");
    }
    EXPECT_EQ(locals["line"], "\"1\"");
    EXPECT_EQ(locals["value"], kUnknownValue);
    EXPECT_TRUE(locals.count("this"));
    TDebugVarInfo none;
    EXPECT_FALSE(main->getVariableInfo(scope, frame, scope.variableCount + 1, none));
    // Step into: the parser's constructor, in its own file.
    main->traceInto();
    ASSERT_TRUE(runUntil([&] { return ide_.stops == 3 || ide_.gone; }));
    EXPECT_EQ(ide_.lastState, kThreadStepDone);
    const TDebugCodePos into = main->getCodePos();
    EXPECT_NE(into.unitId, at.unitId);
    EXPECT_NE(p->getSourceName(into).find("Parser.java"), std::string::npos) << p->getSourceName(into);
    // Later hits whose conditions say no run on: three lines, three hits.
    ide_.hitAnswer = false;
    p->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_EQ(ide_.hits.size(), 3u);
    EXPECT_EQ(ide_.stops, 3);
}

// A breakpoint added while the program runs binds at once (its class is
// loaded) and stops the program when it gets there.
TEST_F(KernelSession, ABreakpointAddedWhileRunningBinds) {
    const std::filesystem::path go = dir_ / "go";
    TMyDbkProcess* p = start("Waiter.class", go.c_str());
    ASSERT_EQ(p->prepareToRun(false), kRunOk);
    EXPECT_EQ(ide_.stops, 1);
    for (int i = 0; i < 20; ++i) loop_.RunFor(5);
    ASSERT_FALSE(ide_.gone);
    int tag = 0;
    const std::string source = std::string(TW_FIXTURE_SOURCES) + "/Waiter.java";
    p->breakpointAdd({source, 14}, &tag);
    ASSERT_TRUE(runUntil([&] { return !ide_.verdicts.empty(); }));
    EXPECT_EQ(ide_.verdicts.back(), (std::pair<TBreakpointTag, bool>{&tag, false}));
    EXPECT_EQ(ide_.stops, 1) << "the program ran on";
    std::ofstream(go.string()) << "";
    ASSERT_TRUE(runUntil([&] { return ide_.stops == 2 || ide_.gone; }));
    ASSERT_EQ(ide_.hits.size(), 1u);
    EXPECT_EQ(ide_.hits[0].second.line, 14);
    EXPECT_EQ(ide_.lastState, kThreadAtBreakpoint);
    p->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_EQ(joined(events(), kEventOutput), "sum 190\n");
}

// The IDE closing during a session: the back ends go, the debuggee the
// kernel started ends, and a program it did not start runs on.
TEST_F(KernelSession, FreeingTheBackEndsEndsTheDebuggeeAndNothingElse) {
    std::string error;
    platform::ProcessOptions other;
    other.program = "/bin/sleep";
    other.arguments = {"30"};
    auto bystander = platform::Process::Start(other, error);
    ASSERT_TRUE(bystander) << error;
    TMyDbkProcess* p = start("Waiter.class", (dir_ / "never").c_str());
    ASSERT_EQ(p->prepareToRun(false), kRunOk);
    uint32_t handle = 0, pid = 0, base = 0;
    DbkRc rc;
    p->kernel->procOsInfo(&handle, &pid, &base, &rc);
    ASSERT_NE(pid, 0u);
    FreeDebuggerBackEnds();
    EXPECT_EQ(KernelClientIfAny(), nullptr);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(bystander->Pid())));
    // The debug process lets its back end go afterwards.
    EXPECT_TRUE(p->released);
    p->run();
    p->terminate();
    process_.reset();
    bystander->Terminate();
}

// An exception nobody catches stops the program with its thread in the
// exception state; run on, the program ends with exit code 1. A caught one
// runs on.
TEST_F(KernelSession, AnUncaughtExceptionStopsTheProgram) {
    TMyDbkProcess* p = start("Thrower.class", "");
    p->setVMOptions(LogOption(kLogProcessExit) | LogOption(kLogOutput));
    ASSERT_EQ(p->prepareToRun(false), kRunOk);
    ASSERT_TRUE(runUntil([&] { return ide_.stops == 2 || ide_.gone; }));
    ASSERT_FALSE(ide_.gone);
    EXPECT_EQ(ide_.lastState, kThreadAtException);
    EXPECT_EQ(ide_.lastStopped, p->getFirstThread());
    p->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    const auto all = events();
    EXPECT_EQ(joined(all, kEventOutput), "caught caught\n");
    EXPECT_EQ(joined(all, kEventProcessExit), "Thrower, exit code 1");
}

}  // namespace
