// A Java program debugged through our loopback server: the server's kernel
// starts a JDK 17 VM under the debug agent; the IDE here sees its thread stop
// at main, lets it run and hears it end.
#include <gtest/gtest.h>

#include <string>

#include <platform/Process.h>

#include "IDbk.h"
#include "IdeDouble.h"

using namespace dbk;

#ifdef TW_AGENT_PATH
namespace {

// Builds the block as one string with embedded zero bytes: each entry is closed by its own zero
// and the whole by one more, so entries A=1 and B=2 become A=1\0B=2\0\0. It starts from this
// process's environment and replaces only what the VM needs.
std::string environmentBlock() {
    platform::Environment env = platform::Environment::Current();
    env.Set("CLASSPATH", TW_JAVA_TEST_CLASSES);
    // An empty macro leaves the preload out. With a sanitizer, handle_segv=0 matters because the
    // Java VM raises and handles SIGSEGV itself in normal running.
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
        env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    std::string block;
    for (const std::string& line : env.ToStrings()) block += line + '\0';
    return block + '\0';
}

}  // namespace

TEST(RemoteJava, StopsAtMainRunsAndEnds) {
    platform::ProcessOptions o;
    o.program = DBK_REMOTE_TESTSRV;
    o.arguments = {"0", TW_AGENT_PATH};
    o.stdoutMode = platform::StreamMode::Pipe;
    std::string err;
    auto server = platform::Process::Start(o, err);
    ASSERT_TRUE(server) << err;
    std::string line;
    char c;
    // Reads byte by byte up to the newline; a result other than 1 ends the loop early, and the
    // check below then shows whatever had arrived.
    while (line.find('\n') == std::string::npos && server->Read(platform::ProcessStream::Stdout, &c, 1, 10000) == 1)
        line += c;
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    // For "port 4711\n", 10 characters, this takes 4 characters from position 5: the digits
    // without the newline.
    const std::string spec = "127.0.0.1:" + line.substr(5, line.size() - 6);

    dbktest::IdeDouble ide;
    auto* s = new IDbk;
    s->start(&ide.session);
    DbkHostId_t host = 0;
    DbkRc rc;
    s->connectToHost(spec.c_str(), "ide", &host, &rc);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    // Callbacks are served inside waitForNextCallback, so the log grows only while this pumps:
    // 1500 rounds of 20 ms, about 30 s. The log is never cleared here, so a text already logged
    // returns at once.
    auto waitFor = [&](const std::string& text) {
        for (int i = 0; i < 1500 && !ide.log.count(text); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(20, &made);
        }
        return ide.log.count(text) != 0;
    };

    const std::string env = environmentBlock();
    const std::string cls = std::string(TW_JAVA_TEST_CLASSES) + "/Debuggee.class";
    DbkProcId_t id = 0;
    s->createProcess(&id, &ide.proc, host, cls.c_str(), "5", env.c_str(), nullptr, &rc);
    ASSERT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);

    // The VM's main thread reaches the IDE and stops at main.
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_GE(ide.log.count("ntfyNewThread("), 1u);
    uint32_t osPid = 0, h = 0, base = 0;
    p->procOsInfo(&h, &osPid, &base, &rc);
    EXPECT_NE(osPid, 0u);

    // A Java thread's record carries its names (the layout its sixth word names).
    DbkThreadId_t tids[16] = {};
    uint32_t n = 0;
    p->getThreadIds(tids, 16, &n, &rc);
    ASSERT_GE(n, 1u);
    bool sawMain = false;
    // The count is bounded by the array too, since n is not checked against 16.
    for (uint32_t i = 0; i < n && i < 16; ++i) {
        IDbkThread* t = nullptr;
        p->getThread(tids[i], &t);
        if (!t) continue;
        DbkThreadOsInfo info;
        DbkRc irc;
        // Only Java threads are held to having names; sawMain keeps the loop from passing when
        // none matched.
        if (t->threadOsInfo(&info, &irc) == 0 && irc.isOk() && info.javaThread == 1) {
            ASSERT_NE(info.threadName, nullptr);
            ASSERT_NE(info.groupName, nullptr);
            if (std::string(info.threadName) == "main") {
                sawMain = true;
                EXPECT_STREQ(info.groupName, "main");
                EXPECT_NE(info.osThreadId, 0u);
            }
        }
        t->Release();
    }
    EXPECT_TRUE(sawMain);

    p->run(&rc);
    EXPECT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    // The object's deletion is the last notification, so the two checks after it need no wait of
    // their own.
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_TRUE(ide.log.has("ntfyProcGone"));
    EXPECT_GE(ide.log.count("ntfyThreadGone("), 1u);
    p->Release();

    s->destruct(&rc);
    s->Release();
    // The server ends by itself only after the session's destruct. One that hangs is killed and
    // collected, but st stays empty, so the test still fails.
    auto st = server->Wait(15000);
    if (!st) {
        server->Terminate(9);
        server->Wait(5000);
    }
    ASSERT_TRUE(st);
    EXPECT_EQ(st->Code(), 0);
}
#endif
