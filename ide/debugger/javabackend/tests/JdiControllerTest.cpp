// The debugger controller with a JDK whose back-end kind is the Java back
// end: the sample (built by twcomp) is debugged through our server over
// JDI. A gutter breakpoint stops it with the execution mark, Step Over moves
// the mark, Run ends it with its output in the log; a server that dies ends
// the run with a message in the log.
#include <signal.h>

#include "ide/bridge/JniVM.h"
#include "ide/debugger/javabackend/JavaBackEnd.h"
#include "ide/debugger/tests/ControllerRun.h"
#include "ui/Application.h"

using namespace ctlrun;

namespace {

const std::string kJdk = "JDK (jdi back end)";

std::string InstalledJava() {
    std::error_code ec;
    if (const char* home = std::getenv("JAVA_HOME"); home && fs::exists(fs::path(home) / "bin/java", ec))
        return fs::canonical(fs::path(home) / "bin/java", ec).string();
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (size_t s = 0; s <= path.size();) {
        size_t e = path.find(':', s);
        if (e == std::string::npos) e = path.size();
        fs::path p = fs::path(path.substr(s, e - s)) / "java";
        if (fs::exists(p, ec)) return fs::canonical(p, ec).string();
        s = e + 1;
    }
    return {};
}

class JdiRun : public KernelRun {
public:
    void SetUp() override {
        KernelRun::SetUp();
        ui::InitApplication();
        bridge::StartMainVM({});
        // A JDK definition that is not a 1.2 one: its programs are debugged by the Java back end.
        auto jdk = std::make_unique<ide::ants::TJdk>();
        jdk->Name = kJdk;
        jdk->JavaExe = ide::ToInternalPath(InstalledJava());
        ide::ants::Jdks().push_back(std::move(jdk));
        hill->Defaults().DefaultJdk = kJdk;
    }
};

TEST_F(JdiRun, ABreakpointStopsWithTheMarkStepOverMovesItRunEnds) {
    ASSERT_FALSE(InstalledJava().empty());
    // The status line while the session starts and the process connects to it.
    FreeDebuggerBackEnds();
    std::vector<std::string> status;
    hill->Hooks().ShowStatus = [&](const std::string& label, const std::string& text) {
        status.push_back(label + "|" + text);
    };
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    EXPECT_EQ(p->GetBackEndKind(), kBackEndJava);
    auto at = [&](const std::string& s) { return std::find(status.begin(), status.end(), s) - status.begin(); };
    EXPECT_LT(at("Debugging|Initializing new jdk debug session..."),
              at("Debugging|Connecting to \"" + kJdk + "\" debug session...")) << testing::PrintToString(status);
    EXPECT_LT(at("Debugging|Connecting to \"" + kJdk + "\" debug session..."), long(status.size()));
    EXPECT_EQ(status.back(), "|");
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }))
        << testing::PrintToString(host.log) << testing::PrintToString(host.errors);
    ASSERT_FALSE(ended) << testing::PrintToString(host.log);
    EXPECT_EQ(main->Buffer()->LineFlags(47) & ide::editor::kMarkExecPoint, ide::editor::kMarkExecPoint);
    // The locals of the stop, as the back end gives them to the debugger's views.
    ITDebugThread* t = p->GetThread(p->LastStoppedThread());
    ASSERT_NE(t, nullptr);
    TDebugScopeList* scopes = t->getScopeList(t->getCodePos());
    std::vector<std::string> names;
    for (TDebugScope* s : *scopes)
        for (int32_t v = 1; v <= s->variableCount; ++v) {
            TDebugVarInfo info;
            if (t->getVariableInfo(*s, 1, v, info)) names.push_back(info.name + "=" + info.value);
        }
    t->freeScopeList(scopes);
    EXPECT_NE(std::find(names.begin(), names.end(), "args=java.lang.String[0]"), names.end())
        << testing::PrintToString(names);

    int stops = p->StopCount();
    global->StepOver();
    ASSERT_TRUE(RunUntil([&] { return p->StopCount() > stops || ended; }));
    EXPECT_EQ(Mark(main), 48);

    global->SyncBreakpoint(main, 47, false);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return ended; })) << testing::PrintToString(host.log);
    EXPECT_TRUE(host.Contains("System Output:\t[ 1] 1 + 2 * 3")) << testing::PrintToString(host.log);
    EXPECT_TRUE(host.Contains("Process Exit:\tsample.calc.Main, exit code 0")) << testing::PrintToString(host.log);
    EXPECT_FALSE(p->IsActive());
    EXPECT_EQ(Mark(main), 0);
    EXPECT_TRUE(host.errors.empty()) << testing::PrintToString(host.errors);
}

TEST_F(JdiRun, AnExceptionBreakpointStopsWhereTheProgramThrows) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }));
    // Any exception the program catches.
    TBreakpointLocation where;
    where.kind = kBpException;
    where.throwKind = kThrowHandled;
    where.handling = kHandleAllHandled;
    ASSERT_TRUE(p->AddBreakpoint(new MyBreakpoint(where, p, false, true), nullptr, true, true, false));
    global->SyncBreakpoint(main, 47, false);
    const int stops = p->StopCount();
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return p->StopCount() > stops || ended; })) << testing::PrintToString(host.log);
    ASSERT_FALSE(ended) << testing::PrintToString(host.log);
    ITDebugThread* t = p->GetThread(p->LastStoppedThread());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getState(), kThreadAtException);
    // The first one the session's lines raise: fact(21) overflows, caught by the program.
    EXPECT_EQ(ide::ToNativePath(p->GetSourceName(t->getCodePos())), kSources + "/sample/eval/Builtins.java");
    EXPECT_TRUE(host.Contains("sample.eval.EvalError thrown (handled).")) << testing::PrintToString(host.log);
    p->Reset();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
}

TEST_F(JdiRun, AServerThatDiesEndsTheRunWithAMessage) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }));
    const pid_t server = JavaBackEndServerPid(kJdk);
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(RunUntil([&] { return ended; }, 20000));
    EXPECT_TRUE(host.Contains("The debugger back end ended unexpectedly."))
        << testing::PrintToString(std::vector<std::string>(host.log.end() - std::min<size_t>(host.log.size(), 6), host.log.end()));
    EXPECT_FALSE(p->IsActive());
    EXPECT_EQ(Mark(main), 0);
}

}  // namespace
