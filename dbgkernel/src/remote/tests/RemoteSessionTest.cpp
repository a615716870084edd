// The connection against our loopback server, which serves a real kernel
// session in a process of its own: connecting by "host:port", the session's
// callbacks served while a call waits, the server killed by its pid in the
// middle of a call, and host specifications.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <string>

#include <platform/Process.h>
#include <platform/Sync.h>
#include <platform/TcpSocket.h>

#include "IDbk.h"
#include "IdeDouble.h"
#include "RDbgClnt.h"

using namespace dbk;
using namespace dbk::remote;

namespace {

struct ServerProc {
    std::unique_ptr<platform::Process> proc;
    uint16_t port = 0;
    ServerProc() {
        platform::ProcessOptions o;
        o.program = DBK_REMOTE_TESTSRV;
        o.stdoutMode = platform::StreamMode::Pipe;
        std::string err;
        proc = platform::Process::Start(o, err);
        EXPECT_TRUE(proc) << err;
        if (!proc) return;
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos &&
               proc->Read(platform::ProcessStream::Stdout, &c, 1, 10000) == 1)
            line += c;
        if (line.rfind("port ", 0) == 0) port = uint16_t(std::stoi(line.substr(5)));
        EXPECT_NE(port, 0) << line;
    }
    std::string spec() const { return "127.0.0.1:" + std::to_string(port); }
    ~ServerProc() {
        if (proc && !proc->Wait(5000)) {
            proc->Terminate();
            proc->Wait(5000);
        }
    }
};

}  // namespace

TEST(RemoteSession, HostSpecifications) {
    struct Row { const char* spec; bool ok; const char* host; uint16_t port; };
    const Row rows[] = {
        {"dbghost", true, "dbghost", 8000}, {"dbghost:9001", true, "dbghost", 9001},
        {"127.0.0.1:1", true, "127.0.0.1", 1}, {"h:65535", true, "h", 65535},
        {"h:0", false, "", 0}, {"h:65536", false, "", 0}, {"h:", false, "", 0},
        {"h:80x", false, "", 0}, {":8000", false, "", 0}, {"", false, "", 0},
    };
    for (const Row& r : rows) {
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(RDbgClnt::parseHost(r.spec, host, port), r.ok) << r.spec;
        if (r.ok) {
            EXPECT_EQ(host, r.host);
            EXPECT_EQ(port, r.port);
        }
    }
}

// The server's kernel lists its processes; each arrives as a callback while
// the client waits for the list's reply, and reaches the IDE's osProcIter.
TEST(RemoteSession, ProcessListServedThroughCallbacks) {
    ServerProc srv;
    ASSERT_NE(srv.port, 0);
    dbktest::IdeLog log;
    dbktest::SessionOps ide(log);
    DbkRc rc;
    std::string err;
    {
        RDbgClnt c(srv.spec(), &ide, RDbgClnt::Options{}, rc, err);
        ASSERT_TRUE(rc.isOk()) << err;
        uint32_t count = 0;
        DbkRc erc;
        c.enumerateOSProcs(&count, &erc);
        EXPECT_TRUE(erc.isOk());
        EXPECT_GT(count, 0u);
        EXPECT_EQ(ide.procs.size(), count);
        bool sawServer = false;
        for (auto& [pid, name] : ide.procs)
            if (int(pid) == srv.proc->Pid()) sawServer = true;
        EXPECT_TRUE(sawServer);
    }
    // The destructor deregistered the session: the server ends by itself.
    auto st = srv.proc->Wait(5000);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->Code(), 0);
}

// The server is killed by its pid while the client waits inside a call: the
// call answers the broken-connection result, the close handling runs once,
// and later calls answer at once.
TEST(RemoteSession, ServerKilledMidCall) {
    ServerProc srv;
    ASSERT_NE(srv.port, 0);
    dbktest::IdeLog log;
    struct KillingOps : dbktest::SessionOps {
        using SessionOps::SessionOps;
        platform::Process* victim = nullptr;
        HRESULT osProcIter(const char* name, uint32_t pid, uint32_t* cont) override {
            if (victim) {
                victim->Terminate(9);
                victim->Wait(5000);
                victim = nullptr;
            }
            return SessionOps::osProcIter(name, pid, cont);
        }
    } ide(log);
    ide.victim = srv.proc.get();
    DbkRc rc;
    std::string err;
    RDbgClnt c(srv.spec(), &ide, RDbgClnt::Options{}, rc, err);
    ASSERT_TRUE(rc.isOk()) << err;
    int closes = 0;
    c.setOnClosed([&] { ++closes; });
    uint32_t count = 0;
    DbkRc erc;
    c.enumerateOSProcs(&count, &erc);
    EXPECT_EQ(erc, DbkRc::error(DBKERR_REMOTE_CONNECT));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(c.transport().closed());
    EXPECT_FALSE(c.transport().lostReason().empty());
    c.enumerateOSProcs(&count, &erc);
    EXPECT_EQ(erc, DbkRc::error(DBKERR_REMOTE_CONNECT));
    EXPECT_EQ(closes, 1);
}

TEST(RemoteSession, NobodyListening) {
    uint16_t port;
    {
        std::string e;
        port = platform::TcpListener::ListenLoopback(0, e)->Port();
    }
    dbktest::IdeLog log;
    dbktest::SessionOps ide(log);
    DbkRc rc;
    std::string err;
    RDbgClnt c("127.0.0.1:" + std::to_string(port), &ide, RDbgClnt::Options{}, rc, err);
    EXPECT_EQ(rc, DbkRc::error(DBKERR_REMOTE_CONNECT));
    EXPECT_NE(err.find("connect failed"), std::string::npos);
    RDbgClnt bad("host:notaport", &ide, RDbgClnt::Options{}, rc, err);
    EXPECT_EQ(rc, DbkRc::error(DBKERR_REMOTE_CONNECT));
}

// Through the session as the IDE reaches it: one host id per server however
// it is named, the list of its processes, callbacks that arrive while the
// IDE is idle (served by the session's message queue on the IDE's thread),
// and the server killed by its pid while idle.
TEST(RemoteSession, SessionConnectsListsAndLosesAHost) {
    ServerProc srv;
    ASSERT_NE(srv.port, 0);
    dbktest::IdeLog log;
    struct ThreadOps : dbktest::SessionOps {
        using SessionOps::SessionOps;
        std::thread::id seen;
        HRESULT osProcIter(const char* name, uint32_t pid, uint32_t* cont) override {
            seen = std::this_thread::get_id();
            return SessionOps::osProcIter(name, pid, cont);
        }
    } ide(log);
    auto* s = new IDbk;
    s->start(&ide);
    DbkHostId_t id = 0, again = 0;
    DbkRc rc;
    s->connectToHost(srv.spec().c_str(), "client", &id, &rc);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    EXPECT_EQ(id, 1u);
    s->connectToHost(("localhost:" + std::to_string(srv.port)).c_str(), "client", &again, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(again, id);
    const char* name = nullptr;
    s->getConnectionInfo(id, &name, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(name, "127.0.0.1");

    uint32_t count = 0;
    s->enumerateOSProcs(id, &count, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_GT(count, 0u);
    EXPECT_EQ(ide.procs.size(), count);

    // Listed after the reply: the callbacks come while nothing waits.
    ide.procs.clear();
    {
        auto* c = s->remoteHosts->find(id);
        ASSERT_NE(c, nullptr);
        RPacket rq = RPacket::request(RO_SESSION, RT_SESSION_ENUMERATEOSPROCS, 0, 48);
        rq.setWord(44, 1);
        RPacket reply = RPacket::replyTo(rq, 56);
        ASSERT_TRUE(c->transport().send(rq, reply));
    }
    EXPECT_TRUE(ide.procs.empty());
    for (int i = 0; i < 200 && ide.procs.empty(); ++i) {
        uint32_t made = 0;
        s->waitForNextCallback(20, &made);
    }
    EXPECT_FALSE(ide.procs.empty());
    EXPECT_EQ(ide.seen, std::this_thread::get_id());

    // Killed while idle: the session notices, drops the host and carries on.
    srv.proc->Terminate(9);
    srv.proc->Wait(5000);
    for (int i = 0; i < 200; ++i) {
        uint32_t made = 0;
        s->waitForNextCallback(20, &made);
        s->getConnectionInfo(id, &name, &rc);
        if (rc.isError()) break;
    }
    EXPECT_EQ(rc, DbkRc::error(DBKERR_REMOTE_HOST));
    s->enumerateOSProcs(id, &count, &rc);
    EXPECT_EQ(rc, DbkRc::error(DBKERR_REMOTE_HOST));
    s->enumerateOSProcs(0, &count, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(s->remoteHosts->size(), 0u);
    s->destruct(&rc);
    s->Release();
}
