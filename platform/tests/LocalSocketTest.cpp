// The per-user local socket: serving lines, refusing other users' processes,
// private directories, stale sockets and stopping while a handler waits for the
// main thread.
#include "platform/LocalSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/Dispatcher.h"
#include "platform/Sync.h"

namespace platform {
namespace {

constexpr uid_t kNobody = 65534;

class LocalSocket : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw_localsock_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        sock = dir + "/s";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static mode_t ModeOf(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
    }
    LocalServer::Options Echo() {
        LocalServer::Options o;
        o.path = sock;
        o.handler = [this](const std::string& line) {
            ++calls;
            return "got " + line + "\n";
        };
        return o;
    }

    std::string dir, sock;
    std::atomic<int> calls{0};
};

TEST_F(LocalSocket, ServesLinesToSeveralClientsOnA0600Socket) {
    LocalServer server;
    std::string error;
    ASSERT_TRUE(server.Start(Echo(), error)) << error;
    EXPECT_EQ(ModeOf(sock), 0600u);

    LocalClient a, b;
    ASSERT_TRUE(a.Connect(sock, error)) << error;
    ASSERT_TRUE(b.Connect(sock, error)) << error;  // a second client while the first stays connected
    std::string line;
    ASSERT_TRUE(b.WriteLine("one\r", error)) << error;  // "\r\n" ends a line too
    ASSERT_TRUE(b.ReadLine(line, 5000, error)) << error;
    EXPECT_EQ(line, "got one");
    ASSERT_TRUE(a.WriteLine("two", error));
    ASSERT_TRUE(a.WriteLine("three", error));
    ASSERT_TRUE(a.ReadLine(line, 5000, error)) << error;
    EXPECT_EQ(line, "got two");
    ASSERT_TRUE(a.ReadLine(line, 5000, error)) << error;
    EXPECT_EQ(line, "got three");
    EXPECT_EQ(server.RefusedPeers(), 0u);

    server.Stop();
    EXPECT_FALSE(std::filesystem::exists(sock));  // the socket file goes with the server
    EXPECT_FALSE(a.ReadLine(line, 5000, error));  // and so do its clients
}

TEST_F(LocalSocket, PeerOfAnotherUserIsRefusedBeforeAnyRequest) {
    // The check against a user id that is not ours: our own connection is then
    // "another user's" and must be dropped unread.
    LocalServer server;
    auto options = Echo();
    options.allowedUid = EffectiveUserId() + 1;
    std::string error, line;
    ASSERT_TRUE(server.Start(options, error)) << error;
    LocalClient c;
    ASSERT_TRUE(c.Connect(sock, error)) << error;
    c.WriteLine("hello", error);
    EXPECT_FALSE(c.ReadLine(line, 5000, error));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(server.RefusedPeers(), 1u);
}

// Runs fn in a child process as user "nobody"; answers the child's exit code.
template <class Fn>
int AsNobody(Fn fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Child side: connects, sends a line, answers 0 when an answer came, 1 when the
// server closed without one, 2 when the connection itself failed.
int TryRequest(const char* path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    if (::send(fd, "hello\n", 6, MSG_NOSIGNAL) != 6) return 1;  // already closed on us
    char c;
    return ::read(fd, &c, 1) == 1 ? 0 : 1;
}

TEST_F(LocalSocket, RealOtherUserIsKeptOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    LocalServer server;
    std::string error;
    ASSERT_TRUE(server.Start(Echo(), error)) << error;
    ::chmod(dir.c_str(), 0711);  // others may pass through the directory, not list it
    std::string path = sock;
    // The socket's mode keeps another user from connecting at all...
    EXPECT_EQ(AsNobody([&] { return TryRequest(path.c_str()); }), 2);
    // ...and when the file would let them in, the peer check still turns them away.
    ASSERT_EQ(::chown(sock.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(AsNobody([&] { return TryRequest(path.c_str()); }), 1);
    EXPECT_EQ(server.RefusedPeers(), 1u);
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(LocalSocket, StaleSocketIsReplacedLiveOneIsNot) {
    {  // a socket file left behind by a server that died
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    LocalServer first, second;
    std::string error;
    ASSERT_TRUE(first.Start(Echo(), error)) << error;
    EXPECT_FALSE(second.Start(Echo(), error));
    EXPECT_NE(error.find("another server is listening"), std::string::npos) << error;

    // A name taken by a plain file is not ours to remove.
    std::string file = dir + "/plain";
    { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
    auto options = Echo();
    options.path = file;
    EXPECT_FALSE(second.Start(options, error));
    EXPECT_TRUE(std::filesystem::exists(file));

    options.path = dir + "/" + std::string(200, 'x');
    EXPECT_FALSE(second.Start(options, error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST_F(LocalSocket, OverlongLineDropsTheClientOnly) {
    LocalServer server;
    auto options = Echo();
    options.maxLineLength = 64;
    std::string error, line;
    ASSERT_TRUE(server.Start(options, error)) << error;
    LocalClient bad, good;
    ASSERT_TRUE(bad.Connect(sock, error));
    bad.WriteLine(std::string(10000, 'a'), error);
    EXPECT_FALSE(bad.ReadLine(line, 5000, error));
    ASSERT_TRUE(good.Connect(sock, error));
    ASSERT_TRUE(good.WriteLine("ok", error));
    ASSERT_TRUE(good.ReadLine(line, 5000, error)) << error;
    EXPECT_EQ(line, "got ok");
}

TEST_F(LocalSocket, StopServesAHandlerThatIsSendingToTheMainThread) {
    LoopDispatcher main;
    SetMainDispatcher(&main);
    Event entered(true, false);
    LocalServer server;
    LocalServer::Options options;
    options.path = sock;
    options.handler = [&](const std::string&) {
        entered.Set();
        std::string answer;
        MainDispatcher()->Send([&] { answer = "from main\n"; });
        return answer;
    };
    std::string error;
    ASSERT_TRUE(server.Start(options, error)) << error;
    LocalClient c;
    ASSERT_TRUE(c.Connect(sock, error));
    ASSERT_TRUE(c.WriteLine("x", error));
    ASSERT_TRUE(entered.Wait(5000));
    server.Stop();  // would hang if it did not serve the pending Send
    EXPECT_FALSE(server.Running());
    SetMainDispatcher(nullptr);
}

TEST_F(LocalSocket, PrivateDirectories) {
    std::string error;
    std::string fresh = dir + "/fresh";
    ASSERT_TRUE(EnsurePrivateDirectory(fresh, error)) << error;
    EXPECT_EQ(ModeOf(fresh), 0700u);
    ::chmod(fresh.c_str(), 0755);
    ASSERT_TRUE(EnsurePrivateDirectory(fresh, error)) << error;  // ours: tightened
    EXPECT_EQ(ModeOf(fresh), 0700u);

    std::string link = dir + "/link";
    ASSERT_EQ(::symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_FALSE(EnsurePrivateDirectory(link, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;

    if (::geteuid() == 0) {
        std::string theirs = dir + "/theirs";
        ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
        EXPECT_FALSE(EnsurePrivateDirectory(theirs, error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
        EXPECT_FALSE(CheckDirectoryNotShared(theirs, error));
    }

    struct Case {
        mode_t mode;
        bool ok;
    } cases[] = {{0700, true}, {0755, true}, {0775, false}, {0757, false}, {01777, false}};
    std::string shared = dir + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    for (const auto& c : cases) {
        ::chmod(shared.c_str(), c.mode);
        EXPECT_EQ(CheckDirectoryNotShared(shared, error), c.ok) << std::oct << c.mode << " " << error;
    }
    EXPECT_FALSE(CheckDirectoryNotShared(dir + "/missing", error));
}

TEST_F(LocalSocket, RuntimeDirectoryFromXdgOnlyWhenPrivate) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    std::string error, got;

    ::chmod(dir.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ASSERT_TRUE(PrivateRuntimeDirectory(got, error)) << error;
    EXPECT_EQ(got, dir + "/tarnwick");
    EXPECT_EQ(ModeOf(got), 0700u);

    ::chmod(dir.c_str(), 0755);  // not private: not trusted
    ASSERT_TRUE(PrivateRuntimeDirectory(got, error)) << error;
    EXPECT_EQ(got, "/tmp/tarnwick-" + std::to_string(::geteuid()));
    EXPECT_EQ(ModeOf(got), 0700u);

    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    ASSERT_TRUE(PrivateRuntimeDirectory(got, error)) << error;
    EXPECT_EQ(got, "/tmp/tarnwick-" + std::to_string(::geteuid()));

    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace platform
