// Debugging the sample through the Java back end, as a user does: the
// project's JDK is a definition of an older kind (not 1.2), so the IDE debugs
// it through our back-end server over JDI instead of its kernel. A click in
// the gutter sets a breakpoint in the loop, the speed bar's Debug stops
// there, the context window shows the locals, F8 steps, Evaluate/Modify
// changes the loop index, and F9 lets the program end printing the line the
// index was set to. F8 with no program running starts it and stays at the
// first line of main. Run parameters "-host,port" attach to a program started
// elsewhere whose VM waits for a debugger.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "RoadHarness.h"
#include "SampleDebug.h"

using namespace road;

namespace {

constexpr int kLoopLine = 50;  // System.out.println("[" + ... + "] " + lines[i]);
constexpr int kFirstLine = 47;  // String[] lines = args.length > 0 ? args : SESSION;
const char* const kJdk = "JDK (jdi back end)";

std::string InstalledJava() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* home = std::getenv("JAVA_HOME"); home && fs::exists(fs::path(home) / "bin/java", ec))
        return fs::canonical(fs::path(home) / "bin/java", ec).string();
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (size_t s = 0; s <= path.size();) {
        size_t e = path.find(':', s);
        if (e == std::string::npos) e = path.size();
        fs::path p = fs::path(path.substr(s, e - s)) / "java";
        if (fs::exists(p, ec)) return fs::canonical(p, ec).string();
        s = e + 1;
    }
    return {};
}

// The sample with debug information, its project on a JDK definition that
// the Java back end debugs (the installed java, the stub classes to compile
// against), in a program folder of the test's own.
SessionOptions JavaBackEndOptions(const std::string& jdk = kJdk) {
    SessionOptions o = SampleDebugOptions(true);
    auto sampleSettings = o.prepare;
    o.prepare = [sampleSettings, jdk](const std::string& sample) {
        sampleSettings(sample);
        Session::WriteFile(sample + "/sample.jpr",
                           Session::ReadFile(sample + "/sample.jpr") + "sys[0].JDK=" + jdk + "\r\n");
    };
    std::string java = InstalledJava();
    for (char& c : java)
        if (c == '/') c = '\\';
    o.libraryIni = std::string("[JDK_") + jdk + "]\r\nClasspath=..\\lib\\jdkstubs.jar\r\nJavaExe=" + java + "\r\n";
    // The debuggee is a plain JDK program here: no sanitizer run-times for it.
    o.env.erase("LD_PRELOAD");
    return o;
}

// Whether a child of the IDE runs our back-end server (the Java back end
// debugs, not the kernel).
bool IdeRunsTheServer(Session& s) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmd = Session::ReadFile("/proc/" + pid + "/cmdline");
        if (cmd.find("com.corvane.tarnwick.debugger.backend.std.JWMain") == std::string::npos) continue;
        // The parent is the fourth field of stat, after the name in parentheses.
        const std::string stat = Session::ReadFile("/proc/" + pid + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == s.IdePid()) return true;
    }
    return false;
}

// The Evaluate/Modify dialog's result once it shows `want`.
bool ResultShows(Session& s, const std::string& want, std::string& seen) {
    return Session::WaitUntil([&] {
        auto result = s.Find({"Evaluate/Modify", "ui::Memo"});
        seen = result ? result->text : "no result";
        return result && result->text == want;
    });
}

}  // namespace

TEST(JavaBackendRoad, GutterBreakpointLocalsStepModifyAndRunToTheEnd) {
    ASSERT_FALSE(InstalledJava().empty());
    Session s(JavaBackEndOptions());
    ASSERT_TRUE(s.Started()) << s.Error();
    BreakAndDebug(s, kLoopLine);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Session::WaitUntil([&] { return (LineFlags(s, kLoopLine) & kExecMark) != 0; }));
    EXPECT_TRUE(IdeRunsTheServer(s));

    // The locals of main, as the back end reads them from the stopped frame.
    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
    ASSERT_TRUE(ContextRow(s, "i: int = 0", 20s)) << ContextRows(s) << s.Stderr();
    EXPECT_TRUE(ContextRow(s, "lines: java.lang.String[] = ")) << ContextRows(s);
    EXPECT_TRUE(ContextRow(s, "calc: sample.calc.Interpreter = ")) << ContextRows(s);
    Session::WaitUntil([] { return false; }, 500ms);  // the window painted
    s.Screenshot("javabackend-stopped.png");

    // F8: the next line; F9: the loop's next pass stops at the breakpoint again.
    FocusTheEditor(s);
    s.Key("F8");
    ASSERT_TRUE(Session::WaitUntil([&] { return LineWith(s, kExecMark, kLoopLine, kLoopLine + 3) == kLoopLine + 1; },
                                   30s))
        << LogText(s);
    FocusTheEditor(s);
    s.Key("F9");
    ASSERT_TRUE(ContextRow(s, "i: int = 1", 30s)) << ContextRows(s) << LogText(s);
    EXPECT_EQ(LineWith(s, kExecMark, kLoopLine, kLoopLine + 3), kLoopLine);

    // Evaluate/Modify: the index read, then set to the last line's.
    FocusTheEditor(s);
    ASSERT_TRUE(s.ClickMenu("Run", "Evaluate/Modify..."));
    ASSERT_TRUE(s.WaitFor({"Evaluate/Modify", "ui::Memo"}));
    s.Key("ctrl+a");
    s.Type("i");
    s.Key("Return");
    std::string seen;
    ASSERT_TRUE(ResultShows(s, "1", seen)) << seen;
    auto newValue = s.FindAll({"Evaluate/Modify", "ui::ComboBox"});
    ASSERT_EQ(newValue.size(), 2u);
    s.Click(newValue[0].y > newValue[1].y ? newValue[0] : newValue[1]);
    s.Type("27");
    ASSERT_TRUE(s.ClickOn({"Evaluate/Modify", "", "Modify", "", "", true}));
    ASSERT_TRUE(ResultShows(s, "27", seen)) << seen;
    s.Screenshot("javabackend-modified.png");
    ASSERT_TRUE(s.ClickOn({"Evaluate/Modify", "", "Close", "", "", true}));
    ASSERT_TRUE(s.WaitGone({"Evaluate/Modify", "ui::Memo"}));

    // F9: the program prints the line the index was set to, and ends.
    FocusTheEditor(s);
    s.Key("F9");
    ASSERT_TRUE(Session::WaitUntil([&] { return LogText(s).find("exit code 0") != std::string::npos; }, 90s))
        << LogText(s) << s.Stderr();
    const std::string log = LogText(s);
    EXPECT_NE(log.find("[ 1] 1 + 2 * 3"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ 2] "), std::string::npos) << log;
    EXPECT_NE(log.find("[28] !0 + !x"), std::string::npos) << log;
    // The third line (x = 6 * 7) never ran: the last one finds no x.
    EXPECT_NE(log.find("undefined variable x"), std::string::npos) << log;
    EXPECT_NE(log.find("1 of 28 lines failed"), std::string::npos) << log;
    EXPECT_EQ(LineWith(s, kExecMark), 0);
    s.Screenshot("javabackend-ended.png");
}

TEST(JavaBackendRoad, StepOverWithNothingRunningStaysAtTheFirstLineOfMain) {
    ASSERT_FALSE(InstalledJava().empty());
    Session s(JavaBackEndOptions());
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(Session::WaitUntil([&] { return s.Editor("Main.java").has_value(); }, 30s));
    FocusTheEditor(s);
    s.Key("F8");
    ASSERT_TRUE(Session::WaitUntil([&] { return (LineFlags(s, kFirstLine) & kExecMark) != 0; }, 120s))
        << LogText(s) << s.Stderr();
    EXPECT_TRUE(IdeRunsTheServer(s));
    EXPECT_EQ(LogText(s).find("Stopped at line"), std::string::npos) << LogText(s);
    s.Screenshot("javabackend-first-line.png");
    FocusTheEditor(s);
    s.Key("F9");
    ASSERT_TRUE(Session::WaitUntil([&] { return LogText(s).find("exit code 0") != std::string::npos; }, 90s))
        << LogText(s);
    EXPECT_NE(LogText(s).find("7 of 28 lines failed"), std::string::npos) << LogText(s);
}

namespace {

// A loopback port free at the moment (the kernel's choice for port 0).
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

TEST(JavaBackendRoad, RunParametersOfAHostAndPortAttachToAWaitingProgram) {
    const std::string java = InstalledJava();
    ASSERT_FALSE(java.empty());
    const int port = FreePort();
    ASSERT_GT(port, 0);
    SessionOptions o = JavaBackEndOptions();
    auto settings = o.prepare;
    o.prepare = [settings, port](const std::string& sample) {
        settings(sample);
        Session::WriteFile(sample + "/sample.jpr", Session::ReadFile(sample + "/sample.jpr") +
                                                       "sys[0].RunParameters=-127.0.0.1," + std::to_string(port) +
                                                       "\r\n");
    };
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    // The classes built by the IDE's Make, then the program started apart from it, waiting.
    auto make = s.WaitFor({"Tarnwick", "", "Make"});
    ASSERT_TRUE(make);
    s.Click(*make);
    ASSERT_TRUE(s.WaitFor({"", "", "Compiler:  Successful, with no errors."}, 120s)) << s.Stderr();
    const std::string out = s.WorkDir() + "/attached.out";
    const std::string command = "timeout 180 '" + java + "' -agentlib:jdwp=transport=dt_socket,server=y,suspend=y," +
                                "address=127.0.0.1:" + std::to_string(port) + " -cp '" + s.SampleDir() +
                                "/classes' sample.calc.Main '1 + 2' 3 > '" + out + "' 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(Session::WaitUntil([&] { return Session::ReadFile(out).find("Listening") != std::string::npos; }, 30s))
        << Session::ReadFile(out);

    // Debug: the IDE attaches, the program stops at the gutter breakpoint with its locals.
    BreakAndDebug(s, kLoopLine);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(IdeRunsTheServer(s));
    ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
    ASSERT_TRUE(ContextRow(s, "i: int = 0", 20s)) << ContextRows(s);
    s.Screenshot("javabackend-attached.png");
    // The breakpoint taken away, F9: the program ends where it was started.
    FocusTheEditor(s);
    ToggleInGutter(s, kLoopLine);
    FocusTheEditor(s);
    s.Key("F9");
    EXPECT_TRUE(Session::WaitUntil([&] { return Session::ReadFile(out).find("0 of 2 lines failed") != std::string::npos; },
                                   60s))
        << Session::ReadFile(out);
    EXPECT_NE(Session::ReadFile(out).find("[ 2] 3"), std::string::npos);
    EXPECT_TRUE(Session::WaitUntil([&] { return LineWith(s, kExecMark) == 0; }, 30s));
}

// A project with remote debugging on (non-CORBA, its host the server's
// loopback port): the server is started apart from the IDE, as its user
// starts it on the program's machine (here with a home of its own), and its
// key file copied to the IDE's configuration folder as the user copies it.
// Debug stops at the gutter breakpoint with the locals; F9 runs to the end.
TEST(JavaBackendRoad, ARemoteProjectDebugsThroughTheServerItsUserStarted) {
    namespace fs = std::filesystem;
    const std::string java = InstalledJava();
    ASSERT_FALSE(java.empty());
    int port = -1;
    for (int i = 0; i < 20 && port < 0; ++i) {
        int p = FreePort();
        // The next port takes the IDE's callbacks.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(p + 1));
        if (p > 0 && p < 65535 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = p;
        ::close(fd);
    }
    ASSERT_GT(port, 0);
    // A JDK definition named with its version, as a detected one is: the remote JDK is compared with it.
    SessionOptions o = JavaBackEndOptions("openjdk version \"17\"");
    auto settings = o.prepare;
    o.prepare = [settings, port](const std::string& sample) {
        settings(sample);
        Session::WriteFile(sample + "/sample.jpr",
                           Session::ReadFile(sample + "/sample.jpr") + "sys[0].UseRemoteDebugging=1\r\n" +
                               "sys[0].UseNonCorbaRemoteDebugging=1\r\nsys[0].RemoteDebugHost=127.0.0.1:" +
                               std::to_string(port) + "\r\nsys[0].RemoteClassPath=.\\classes\r\n");
    };
    Session s(o);
    ASSERT_TRUE(s.Started()) << s.Error();
    auto make = s.WaitFor({"Tarnwick", "", "Make"});
    ASSERT_TRUE(make);
    s.Click(*make);
    ASSERT_TRUE(s.WaitFor({"", "", "Compiler:  Successful, with no errors."}, 120s)) << s.Stderr();

    // The "remote" machine's user starts the server.
    const std::string remoteHome = s.WorkDir() + "/remote-home";
    const std::string out = s.WorkDir() + "/server.out", pidFile = s.WorkDir() + "/server.pid";
    const std::string jar = std::string(TW_BIN_DIR) + "/../lib/veruvi.jar";
    const std::string command = "env -u LD_PRELOAD -u CLASSPATH HOME='" + remoteHome + "' XDG_CONFIG_HOME='" + remoteHome + "/.config' timeout 300 '" +
                                java + "' -cp '" + jar + "' com.corvane.tarnwick.debugger.backend.std.JWMain --remote " +
                                std::to_string(port) + " > '" + out + "' 2>&1 & echo $! > '" + pidFile + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(Session::WaitUntil([&] { return Session::ReadFile(out).find("ready") != std::string::npos; }, 30s))
        << Session::ReadFile(out);
    const int serverPid = std::atoi(Session::ReadFile(pidFile).c_str());
    const std::string keyName = "remote-debug-" + std::to_string(port) + ".key";
    const fs::path remoteKey = fs::path(remoteHome) / ".config/tarnwick" / keyName;
    ASSERT_TRUE(fs::exists(remoteKey)) << Session::ReadFile(out);
    // The user copies the key to the IDE's machine.
    const fs::path ideConfig = fs::path(s.WorkDir()) / "home/.config/tarnwick";
    std::error_code ec;
    fs::create_directories(ideConfig, ec);
    fs::copy_file(remoteKey, ideConfig / keyName, fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();

    BreakAndDebug(s, kLoopLine);
    if (!HasFatalFailure()) {
        // No server of the IDE's own: the user's one debugs.
        EXPECT_FALSE(IdeRunsTheServer(s));
        ASSERT_TRUE(s.ClickMenu("View", "Debugger Context Browser"));
        EXPECT_TRUE(ContextRow(s, "i: int = 0", 20s)) << ContextRows(s) << s.Stderr();
        EXPECT_TRUE(ContextRow(s, "lines: java.lang.String[] = ")) << ContextRows(s);
        Session::WaitUntil([] { return false; }, 500ms);  // the window painted
        s.Screenshot("javabackend-remote-stopped.png");
        FocusTheEditor(s);
        ToggleInGutter(s, kLoopLine);
        FocusTheEditor(s);
        s.Key("F9");
        EXPECT_TRUE(Session::WaitUntil([&] { return LogText(s).find("exit code 0") != std::string::npos; }, 90s))
            << LogText(s);
        EXPECT_NE(LogText(s).find("[ 1] 1 + 2 * 3"), std::string::npos) << LogText(s);
    }
    if (serverPid > 0) ::kill(serverPid, SIGTERM);
}
