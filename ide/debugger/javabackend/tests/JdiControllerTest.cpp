// The debugger controller with a JDK whose back-end kind is the Java back
// end: the sample (built by twcomp) is debugged through our server over
// JDI. A gutter breakpoint stops it with the execution mark, Step Over moves
// the mark, Run ends it with its output in the log; a server that dies ends
// the run with a message in the log.
#include <signal.h>

#include "ide/ants/AntProject.h"
#include "ide/bridge/JniVM.h"
#include "ide/debugger/javabackend/JavaBackEnd.h"
#include "ide/debugger/tests/ControllerRun.h"
#include "platform/PortProbe.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/Time.h"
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

// Remote sessions: the server on the program's machine is started by its user
// (here a separate process on 127.0.0.1, started exactly as the README tells),
// and the project says where it listens or that the directory agent knows.
const std::string kRemoteJdk = "openjdk version \"17\"";

class JdiRemote : public JdiRun {
public:
    void SetUp() override {
        JdiRun::SetUp();
        // A root of its own: the local session of the same JDK text is not reused.
        FreeDebuggerBackEnds();
        config = dir / "config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        hill->Hooks().ShowError = [this](const std::string& text) { messages.push_back(text); };
        fs::copy(fs::path(TW_SAMPLES_DIR), dir / "s", fs::copy_options::recursive);
        project = dynamic_cast<ide::ants::TAnt_Project*>(
            hill->Factory().GetAnt("moxet:project//" + ide::ToInternalPath((dir / "s" / "sample.jpr").string())));
        ASSERT_NE(project, nullptr);
        project->IncUsage();
        held.push_back(project);
        // A definition named as a JDK names itself, with its version: the remote one is compared with it.
        auto jdk = std::make_unique<ide::ants::TJdk>();
        jdk->Name = kRemoteJdk;
        jdk->JavaExe = ide::ToInternalPath(InstalledJava());
        ide::ants::Jdks().push_back(std::move(jdk));
        project->Paths().SetJdk(kRemoteJdk);
        project->Paths().SetOutPath(ide::ToInternalPath(kClasses));
        project->SetSetting("UseRemoteDebugging", "1");
        project->SetSetting("RemoteClassPath", ide::ToInternalPath(kClasses));
        hill->ProjectList().SetActiveProjectQuietly(project);
        browser.project = project;
    }
    void TearDown() override {
        if (TDebugProcess* p = global ? global->GetActiveProcess() : nullptr) p->Reset();
        FreeDebuggerBackEnds();
        hill->ProjectList().SetActiveProjectQuietly(nullptr);
        browser.project = nullptr;
        for (auto& s : servers)
            if (s->IsRunning()) {
                s->Terminate(9);
                s->Wait(5000);
            }
        servers.clear();
        unsetenv("XDG_CONFIG_HOME");
        JdiRun::TearDown();
    }
    // A free port whose next one is free too (the callbacks come back on it).
    static int FreePortPair() {
        // Tests run side by side: each looks from a place of its own.
        static int next = 21000 + int(::getpid() % 400) * 20;
        for (int first = next; first < 30000;) {
            int p = platform::FindFreeLoopbackPort(first, 30000);
            if (p < 0) return -1;
            if (platform::FindFreeLoopbackPort(p + 1, p + 2) == p + 1) {
                next = p + 2;
                return p;
            }
            first = p + 2;
        }
        return -1;
    }
    // java -cp veruvi.jar ...JWMain --remote PORT [--agent [AGENTPORT]]; true once it says it is ready.
    bool StartServer(int port, bool agent, int agentPort = 0) {
        platform::ProcessOptions o;
        o.program = InstalledJava();
        o.arguments = {"-cp", TW_VERUVI_JAR, "com.corvane.tarnwick.debugger.backend.std.JWMain", "--remote",
                       std::to_string(port)};
        if (agent) o.arguments.push_back("--agent");
        if (agent && agentPort) o.arguments.push_back(std::to_string(agentPort));
        platform::Environment env = platform::Environment::Current();
        env.Unset("LD_PRELOAD");
        env.Unset("CLASSPATH");
        o.environment = env;
        o.stdinMode = platform::StreamMode::Null;
        o.stdoutMode = platform::StreamMode::Pipe;
        std::string error;
        auto p = platform::Process::Start(o, error);
        if (!p) return false;
        std::string seen;
        char buf[256];
        const uint64_t end = platform::MonotonicMs() + 30000;
        while (seen.find("ready") == std::string::npos && platform::MonotonicMs() < end) {
            long n = p->Read(platform::ProcessStream::Stdout, buf, sizeof buf, 1000);
            if (n == 0 || n == -1) break;
            if (n > 0) seen.append(buf, size_t(n));
        }
        servers.push_back(std::move(p));
        return seen.find("ready") != std::string::npos;
    }
    // The debug process of the project, as the IDE makes it (it takes the project's remote host).
    TDebugProcess* StartRemote(const std::string& program = kClasses + "/sample/calc/Main.class") {
        if (!global->GetCurrentDebugProcess()) global->NewProcess(&browser, project);
        return global->StartDebugProcess(ide::ToInternalPath(program), nullptr, [this] { ended = true; }, nullptr);
    }
    // The project's remote host changed, as its settings dialog gives it to the debugger.
    void SetHost(const std::string& host) {
        project->SetSetting("RemoteDebugHost", host);
        if (TDebugProcess* p = global->GetCurrentDebugProcess()) p->SetRemoteHost(host);
    }
    fs::path KeyFile(int port) const { return config / "tarnwick" / ("remote-debug-" + std::to_string(port) + ".key"); }
    // Debugs the sample to the breakpoint at line 47, shows its locals, runs it to the end.
    void DebugToTheEnd() {
        auto* main = Source("sample/calc/Main.java");
        global->SyncBreakpoint(main, 47, true);
        ended = false;
        TDebugProcess* p = StartRemote();
        ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors) << testing::PrintToString(messages);
        ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }))
            << testing::PrintToString(host.log);
        ASSERT_FALSE(ended) << testing::PrintToString(std::vector<std::string>(
                                   host.log.end() - std::min<size_t>(host.log.size(), 8), host.log.end()))
                            << testing::PrintToString(host.errors)
                            << testing::PrintToString(messages);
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
        global->SyncBreakpoint(main, 47, false);
        p->Run();
        ASSERT_TRUE(RunUntil([&] { return ended; })) << testing::PrintToString(host.log);
        EXPECT_TRUE(host.Contains("System Output:\t[ 1] 1 + 2 * 3")) << testing::PrintToString(host.log);
    }
    // A start that fails: the reasons of a remote run are shown.
    void StartFails() {
        Source("sample/calc/Main.java");
        host.errors.clear();
        ended = false;
        TDebugProcess* p = StartRemote();
        if (p) RunUntil([&] { return ended; }, 5000);
        EXPECT_TRUE(std::any_of(host.errors.begin(), host.errors.end(),
                                [](const std::string& e) { return e.find("Possible reasons") != std::string::npos; }))
            << testing::PrintToString(host.errors);
    }

    fs::path config;
    ide::ants::TAnt_Project* project = nullptr;
    std::vector<std::string> messages;
    std::vector<std::unique_ptr<platform::Process>> servers;
};

TEST_F(JdiRemote, ANonCorbaProjectDebugsThroughTheServerItsUserStartedAndFollowsItsHost) {
    const int port = FreePortPair();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(StartServer(port, false));
    // The key the server wrote is this user's only.
    ASSERT_TRUE(fs::exists(KeyFile(port)));
    EXPECT_EQ(fs::status(KeyFile(port)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    project->SetSetting("UseNonCorbaRemoteDebugging", "1");
    project->SetSetting("RemoteDebugHost", "127.0.0.1:" + std::to_string(port));
    DebugToTheEnd();
    if (HasFatalFailure()) return;
    // Nothing was started here: no local server, no registry.
    EXPECT_EQ(JavaBackEndServerPid(kRemoteJdk), -1);
    EXPECT_EQ(JavaBackEndRegistryPort(), 0);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);

    // The session is reused; a changed host is followed: nothing listens there.
    const int other = FreePortPair();
    SetHost("127.0.0.1:" + std::to_string(other));
    StartFails();
    // And back: the same server again, still running for its user.
    SetHost("127.0.0.1:" + std::to_string(port));
    SCOPED_TRACE("the host back");
    DebugToTheEnd();
    EXPECT_TRUE(servers.front()->IsRunning());
    // Remote debugging turned off: the program runs here, through a server of the IDE's own.
    project->SetSetting("UseRemoteDebugging", "0");
    SCOPED_TRACE("remote debugging off");
    DebugToTheEnd();
    EXPECT_GT(JavaBackEndServerPid(kRemoteJdk), 0);
}

// The project's Java VM parameters reach the program's VM, here and on the
// server's machine (a quoted parameter stays one).
TEST_F(JdiRemote, TheProjectsVmParametersReachTheProgramHereAndThere) {
    const std::string classes = TW_JAVABACKEND_TEST_CLASSES;
    project->Paths().SetOutPath(ide::ToInternalPath(classes));
    project->SetSetting("RemoteClassPath", ide::ToInternalPath(classes));
    project->SetJavaVmParameters("-Dtw.greeting=hello \"-Dtw.words=two words\"");
    const int port = FreePortPair();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(StartServer(port, false));
    project->SetSetting("UseNonCorbaRemoteDebugging", "1");
    project->SetSetting("RemoteDebugHost", "127.0.0.1:" + std::to_string(port));
    for (const char* remote : {"0", "1"}) {
        SCOPED_TRACE(std::string("remote debugging ") + remote);
        project->SetSetting("UseRemoteDebugging", remote);
        host.log.clear();
        ended = false;
        ASSERT_NE(StartRemote(classes + "/PropertyPrinter.class"), nullptr) << testing::PrintToString(host.errors);
        ASSERT_TRUE(RunUntil([&] { return ended; })) << testing::PrintToString(host.log);
        EXPECT_TRUE(host.Contains("System Output:\tgreeting=hello")) << testing::PrintToString(host.log);
        EXPECT_TRUE(host.Contains("System Output:\twords=two words")) << testing::PrintToString(host.log);
    }
    // The second run was the remote server's: the session of the JDK has no server here.
    EXPECT_EQ(JavaBackEndServerPid(kRemoteJdk), -1);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
}

TEST_F(JdiRemote, AServerWithoutTheCopiedKeyIsRefusedWithAMessage) {
    const int port = FreePortPair();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(StartServer(port, false));
    project->SetSetting("UseNonCorbaRemoteDebugging", "1");
    project->SetSetting("RemoteDebugHost", "127.0.0.1:" + std::to_string(port));
    struct Case {
        const char* key;  // the copy's text; null: no copy
        const char* message;
    } cases[] = {
        {"00112233445566778899aabbccddeeff", "does not hold the session key in"},
        {nullptr, "No session key for the remote debug server at 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        messages.clear();
        fs::remove(KeyFile(port));
        if (c.key) {
            std::ofstream(KeyFile(port)) << c.key << "\n";
        }
        StartFails();
        ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
        EXPECT_EQ(messages[0].rfind("Remote debugging error: ", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
    // No server where the project points: the Part's own text.
    messages.clear();
    const int none = FreePortPair();
    std::ofstream(KeyFile(none)) << "00112233445566778899aabbccddeeff\n";
    SetHost("127.0.0.1:" + std::to_string(none));
    StartFails();
    EXPECT_EQ(messages, std::vector<std::string>{"Remote debugging error: Couldn't find remote debug server."});
}

bool AgentRunning(pid_t* pid = nullptr) {
    for (const platform::ProcessEntry& e : platform::ListProcesses())
        if (e.name == "orbscout") {
            if (pid) *pid = e.pid;
            return true;
        }
    return false;
}

// The directory agent: the IDE starts it from its program directory once (on
// the agent's port 14000), uses one that runs already, and ends the one it started.
TEST_F(JdiRemote, ACorbaProjectFindsTheServerThroughTheDirectoryAgent) {
    if (AgentRunning()) GTEST_SKIP() << "a directory agent of another run holds the agent's port";
    if (platform::FindFreeLoopbackPort(14000, 14001) != 14000) GTEST_SKIP() << "port 14000 is busy";
    hill->SetProgramDirectory(ide::ToInternalPath(TW_PROGRAM_DIR));
    const int port = FreePortPair();
    ASSERT_GT(port, 0);
    project->SetSetting("UseNonCorbaRemoteDebugging", "0");
    // The first session starts the agent, finds no server and fails: the agent stays for the next one.
    StartFails();
    EXPECT_EQ(messages, std::vector<std::string>{"Remote debugging error: Couldn't find remote debug server. \r (Using port 14000)."});
    const pid_t agent = JavaBackEndAgentPid();
    ASSERT_GT(agent, 0);
    // The server registers with the agent.
    ASSERT_TRUE(StartServer(port, true));
    DebugToTheEnd();
    if (HasFatalFailure()) return;
    EXPECT_EQ(JavaBackEndAgentPid(), agent);
    pid_t seen = 0;
    EXPECT_TRUE(AgentRunning(&seen));
    EXPECT_EQ(seen, agent);
    // Reused: not started again.
    DebugToTheEnd();
    EXPECT_EQ(JavaBackEndAgentPid(), agent);
    // Ended with the back ends, by the process the IDE started.
    FreeDebuggerBackEnds();
    EXPECT_FALSE(AgentRunning());

    // One that runs already (another IDE's) is used, none started.
    platform::ProcessOptions o;
    o.program = (fs::path(TW_PROGRAM_DIR) / "orbscout").string();
    std::string error;
    auto theirs = platform::Process::Start(o, error);
    ASSERT_TRUE(theirs) << error;
    ASSERT_TRUE(RunUntil([&] { return platform::FindFreeLoopbackPort(14000, 14001) != 14000; }, 5000));
    DebugToTheEnd();
    EXPECT_EQ(JavaBackEndAgentPid(), -1);
    FreeDebuggerBackEnds();
    EXPECT_TRUE(theirs->IsRunning());
    theirs->Terminate(15);
    theirs->Wait(5000);
}

// An agent on another port than 14000 (the IDE's environment names it) is
// not the IDE's to start: the session finds the server through the one there.
class JdiRemoteOwnAgent : public JdiRemote {
public:
    void SetUp() override {
        agentPort = FreePortPair();
        ASSERT_GT(agentPort, 0);
        // Before the IDE's VM starts: its environment is read then.
        setenv("TW_ORB_AGENT_PORT", std::to_string(agentPort).c_str(), 1);
        JdiRemote::SetUp();
    }
    void TearDown() override {
        JdiRemote::TearDown();
        unsetenv("TW_ORB_AGENT_PORT");
    }
    int agentPort = -1;
};

TEST_F(JdiRemoteOwnAgent, AnAgentOnAnotherPortIsUsedButNeverStarted) {
    hill->SetProgramDirectory(ide::ToInternalPath(TW_PROGRAM_DIR));
    project->SetSetting("UseNonCorbaRemoteDebugging", "0");
    const int port = FreePortPair();
    ASSERT_GT(port, 0);
    // Under another name: a program named like the IDE's agent counts as a running one (for other tests too).
    const fs::path copy = dir / "otherscout";
    fs::copy_file(fs::path(TW_PROGRAM_DIR) / "orbscout", copy);
    platform::ProcessOptions o;
    o.program = copy.string();
    o.arguments = {std::to_string(agentPort)};
    std::string error;
    auto agent = platform::Process::Start(o, error);
    ASSERT_TRUE(agent) << error;
    ASSERT_TRUE(RunUntil([&] { return platform::FindFreeLoopbackPort(agentPort, agentPort + 1) != agentPort; }, 5000));
    // No server has told the agent where it is yet.
    StartFails();
    EXPECT_EQ(messages, std::vector<std::string>{"Remote debugging error: Couldn't find remote debug server. \r (Using port " +
                                                 std::to_string(agentPort) + ")."});
    // The server is told the agent's port as its user would.
    ASSERT_TRUE(StartServer(port, true, agentPort));
    DebugToTheEnd();
    EXPECT_EQ(JavaBackEndAgentPid(), -1);
    agent->Terminate(15);
    agent->Wait(5000);
}

}  // namespace
