// One IDE per user: a real second `tarnwick` process hands its files to the
// first and ends with 0; a process of another user is kept out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestSupport.h"
#include "ide/app/CommandLine.h"
#include "ide/app/SingleInstance.h"
#include "platform/Process.h"
#include "ui/Application.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;

class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ::chmod(dir.path().c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved = old;
        hadOld = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        std::string error;
        ASSERT_TRUE(InstanceSocketPath(path, error)) << error;
        bool another = true;
        ASSERT_TRUE(server.Start(path, another, error)) << error;
        EXPECT_FALSE(another);
        server.SetTargets({[this](const std::string& d) { copies.push_back(d); }, [this] { ++restores; }, {}});
    }
    void TearDown() override {
        server.Stop();
        if (hadOld)
            ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Runs a second `tarnwick` with the arguments; answers its exit code.
    int RunSecond(const std::vector<std::string>& args) {
        platform::ProcessOptions o;
        o.program = std::string(TW_BIN_DIR) + "/tarnwick";
        o.arguments = args;
        o.workingDirectory = dir.path().string();
        platform::Environment env = platform::Environment::Current();
        env.Set("XDG_RUNTIME_DIR", dir.path().string());
        env.Set("QT_QPA_PLATFORM", "offscreen");
        o.environment = env;
        std::string error;
        auto p = platform::Process::Start(o, error);
        if (!p) {
            ADD_FAILURE() << error;
            return -1;
        }
        std::optional<platform::ExitStatus> status;
        // The server's requests reach this (main) thread through the event loop.
        EXPECT_TRUE(ui::RunUntil([&] { return (status = p->Wait(0)).has_value(); }, 60000));
        return status ? status->Code() : -1;
    }
    testing::TempDir dir;
    std::string saved, path;
    bool hadOld = false;
    TInstanceServer server;
    std::vector<std::string> copies;
    int restores = 0;
};

TEST_F(Instance, SecondProcessHandsItsFilesOverAndEnds) {
    EXPECT_EQ(RunSecond({"-nologo", "src/A.java", "/p/B.java", " ", "/NOADDINS"}), 0);
    ASSERT_EQ(copies.size(), 1u);
    // Each name and a NUL, then the closing NUL; relative names made absolute.
    std::string expected = (dir.path() / "src/A.java").string() + '\0' + "/p/B.java" + '\0' + '\0';
    EXPECT_EQ(copies[0], expected);
    EXPECT_EQ(restores, 1);
    // Without files: no data, the first window still comes forward.
    EXPECT_EQ(RunSecond({}), 0);
    EXPECT_EQ(copies.size(), 1u);
    EXPECT_EQ(restores, 2);
}

TEST_F(Instance, AfterTheFirstHasGoneTheNextIsAFirstInstance) {
    server.Stop();
    TInstanceServer next;
    bool another = true;
    std::string error;
    EXPECT_TRUE(next.Start(path, another, error)) << error;
    EXPECT_FALSE(another);
    TInstanceServer third;
    EXPECT_FALSE(third.Start(path, another, error));
    EXPECT_TRUE(another);
}

TEST_F(Instance, AProcessOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kNobody = 65534;
    // Let the other user reach the socket file, so that the peer check is what refuses it.
    ::chmod(dir.path().c_str(), 0711);
    ::chmod((dir.path() / "tarnwick").c_str(), 0711);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ::chmod(path.c_str(), 0666);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
        std::string error;
        ::_exit(HandOverToFirstInstance(path, {"/etc/passwd"}, error) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(restores, 0);
    // The server thread counts the refusal; the child may have gone before it did.
    for (int i = 0; i < 5000 && server.RefusedPeers() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(server.RefusedPeers(), 1u);
}

TEST(HandOver, TextIsCutAndSplitAsSpecified) {
    std::vector<std::string> many(3000, "/some/file.java");
    std::string text = HandOverText(many);
    EXPECT_EQ(text.size(), kHandOverLimit + 1);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(HandOverText({}), std::string(1, '\0'));
    EXPECT_EQ(SplitHandOverText(std::string("a\0\0b\0", 5)), std::vector<std::string>{"a"});
    std::string bytes;
    EXPECT_TRUE(HexDecode(HexEncode(std::string("x\0\n\xff", 4)), bytes));
    EXPECT_EQ(bytes, std::string("x\0\n\xff", 4));
    EXPECT_FALSE(HexDecode("zz", bytes));
}

TEST(CommandLine, SwitchesAndFiles) {
    struct Case {
        std::vector<std::string> args;
        bool noAddins, heapMonitor, heapVerify, multi, noLogo, showAtOnce;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"tw", "/NOADDINS", "-nologo"}, true, false, false, false, true, false, {}},
        {{"tw", "-heap", "/UD"}, false, true, true, false, false, true, {}},
        {{"tw", "/heapmonitor", "-Multi", "  A.java  ", "   ", "-x"}, false, true, false, true, false, false, {"A.java"}},
        // An absolute path is a file; only the switch names are switches.
        {{"/usr/bin/tw", "/home/u/B.java", "/heapverify"}, false, false, true, false, false, false, {"/home/u/B.java"}},
    };
    for (const Case& c : cases) {
        TCommandLine cl = ParseSwitches(c.args);
        EXPECT_EQ(cl.noAddins, c.noAddins) << c.args[1];
        EXPECT_EQ(cl.heapMonitor, c.heapMonitor) << c.args[1];
        EXPECT_EQ(cl.heapVerify, c.heapVerify) << c.args[1];
        EXPECT_EQ(cl.multi, c.multi) << c.args[1];
        EXPECT_EQ(cl.noLogo, c.noLogo) << c.args[1];
        EXPECT_EQ(cl.showAtOnce, c.showAtOnce) << c.args[1];
        EXPECT_EQ(CollectFileArguments(c.args), c.files) << c.args[1];
    }
}

}  // namespace
}  // namespace ide::app
