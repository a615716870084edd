// The transport over a real loopback TCP connection. The other end is a
// small peer of ours in the test (the debug server lies outside the system):
// it reads the client's messages with the same reader and writes the
// server's side of each exchange, in chunks where the case asks for it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <platform/Com.h>
#include <platform/TcpSocket.h>

#include "DbkRecords.h"
#include "LoopbackPeer.h"
#include "RPacketTransp.h"

using namespace dbk::remote;
using platform::TcpConnection;
using platform::TcpListener;

namespace {

// A client end point that counts its close handling.
struct Client : RDbgEndPoint {
    int closes = 0;
    void handleClose() override { ++closes; }
};

// A callback receiver of the client: it answers with its own value and,
// when told to, sends a request of its own while it serves.
struct Receiver : ProxyObj {
    Receiver(RDbgEndPoint* ep) : ProxyObj(ep, RO_PROCCLNT) {}
    std::vector<uint32_t> served;
    std::function<void()> whileServing;
    void invoke(RPacket& rq) override {
        served.push_back(rq.code());
        if (rq.code() != RT_PROCCLNT_NTFYNEWEVENTLOGDATA) {
            endPoint()->replyNotImplemented(rq);
            return;
        }
        if (whileServing) whileServing();
        RPacket r = RPacket::replyTo(rq, 48);
        r.setWord(44, 0x5A);
        endPoint()->transport().sendReply(r);
    }
};

bool connect(Client& c, Peer& p) {
    std::string err;
    bool ok = c.transport().clntInit("127.0.0.1", p.listener->Port(), 3000, err);
    EXPECT_TRUE(ok) << err;
    return ok;
}

}  // namespace

// A reply that arrives in three writes is assembled before it is taken.
TEST(RTransport, ReplySplitOverThreeWrites) {
    Peer peer;
    Client c;
    ASSERT_TRUE(connect(c, peer));
    std::thread srv([&] {
        peer.accept();
        RPacket rq = peer.next();
        ASSERT_EQ(rq.code(), RT_PROC_GETMEM);
        RPacket r = RPacket::replyTo(rq, 64);
        r.push(48, "\x01\x02\x03", 3, 1);
        r.setWord(52, 3);
        r.setWord(60, 0);
        auto w = r.wire();
        size_t cut1 = 7, cut2 = 50;
        peer.conn->Send(w.data(), cut1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.conn->Send(w.data() + cut1, cut2 - cut1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.conn->Send(w.data() + cut2, w.size() - cut2);
    });
    RPacket rq = RPacket::request(RO_PROC, RT_PROC_GETMEM, 4, 52);
    rq.setWord(44, 0x1000);
    rq.setWord(48, 3);
    RPacket reply = RPacket::replyTo(rq, 64);
    EXPECT_EQ(c.transport().call(rq, reply, 60), 0u);
    srv.join();
    EXPECT_EQ(reply.word(52), 3u);
    size_t len = 0;
    const uint8_t* d = reply.buf(48, len);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[2], 3);
    EXPECT_EQ(c.closes, 0);
}

// While the client waits for PROC_RUN, the server calls back; the callback
// sends a request of its own, and the server answers PROC_RUN before that
// inner request. The overtaking reply is kept for the outer wait.
TEST(RTransport, NestedCallbackAndOvertakingReply) {
    Peer peer;
    Client c;
    Receiver recv(&c);
    ASSERT_TRUE(connect(c, peer));
    uint32_t innerResult = 0;
    recv.whileServing = [&] {
        RPacket rq = RPacket::request(RO_PROC, RT_PROC_GETOPT, 4, 48);
        RPacket r = RPacket::replyTo(rq, 72);
        innerResult = c.transport().call(rq, r, 68);
    };
    uint32_t callbackAnswer = 0;
    std::thread srv([&] {
        peer.accept();
        RPacket run = peer.next();
        ASSERT_EQ(run.code(), RT_PROC_RUN);
        RPacket cb = RPacket::request(RO_PROCCLNT, RT_PROCCLNT_NTFYNEWEVENTLOGDATA, recv.objId(), 44);
        cb.setSeq(run.seq() + 100);
        peer.write(cb);
        RPacket inner = peer.next();
        ASSERT_EQ(inner.code(), RT_PROC_GETOPT);
        EXPECT_GT(inner.seq(), cb.seq());  // numbered above every number seen from the server
        RPacket runReply = RPacket::replyTo(run, 52);
        runReply.setWord(48, 0x77);
        peer.write(runReply);  // overtakes the inner wait
        RPacket innerReply = RPacket::replyTo(inner, 72);
        innerReply.setWord(68, 0x33);
        peer.write(innerReply);
        RPacket cbReply = peer.next();
        EXPECT_FALSE(cbReply.isRequest());
        EXPECT_EQ(cbReply.seq(), cb.seq());
        callbackAnswer = cbReply.word(44);
    });
    RPacket rq = RPacket::request(RO_PROC, RT_PROC_RUN, 4, 44);
    RPacket reply = RPacket::replyTo(rq, 52);
    EXPECT_EQ(c.transport().call(rq, reply, 48), 0x77u);
    srv.join();
    EXPECT_EQ(innerResult, 0x33u);
    EXPECT_EQ(callbackAnswer, 0x5Au);
    EXPECT_EQ(recv.served, std::vector<uint32_t>{RT_PROCCLNT_NTFYNEWEVENTLOGDATA});
    EXPECT_EQ(c.transport().stashed(), 0u);
}

// Callbacks the client does not serve, or for objects it does not have, are
// answered "not implemented" so the server never waits for ever.
TEST(RTransport, UnservedCallbacksAreAnsweredNotImplemented) {
    Peer peer;
    Client c;
    Receiver recv(&c);
    ASSERT_TRUE(connect(c, peer));
    peer.accept();
    struct Cb { uint32_t kind, code, id; };
    const Cb cbs[] = {
        {RO_PROCCLNT, RT_PROCCLNT_GETSRCLINESITER, recv.objId()},   // served by nobody
        {RO_THREADCLNT, RT_THREADCLNT_SCOPEITER, recv.objId()},     // the id names an object of another kind
        {RO_PROCCLNT, RT_PROCCLNT_NTFYPROCGONE, 999},               // no such object
    };
    uint32_t seq = 1;
    for (const Cb& cb : cbs) {
        RPacket rq = RPacket::request(cb.kind, cb.code, cb.id, 44);
        rq.setSeq(seq++);
        peer.write(rq);
    }
    for (int i = 0; i < 50 && c.transport().inputReady(100); ++i) c.handleAsyncInput();
    for (const Cb& cb : cbs) {
        RPacket r = peer.next();
        ASSERT_FALSE(r.empty());
        EXPECT_FALSE(r.isRequest());
        EXPECT_EQ(r.code(), cb.code);
        EXPECT_EQ(r.word(44), uint32_t(platform::E_NOTIMPL));
    }
    EXPECT_EQ(c.closes, 0);
}

// A silent server: the wait ends at its limit, the call answers the
// broken-connection result, the close handling runs once after the wait and
// every later call answers at once.
TEST(RTransport, SilentServerTimesOut) {
    Peer peer;
    Client c;
    ASSERT_TRUE(connect(c, peer));
    peer.accept();
    c.transport().setReplyTimeout(300);
    RPacket rq = RPacket::request(RO_PROC, RT_PROC_STOP, 4, 44);
    RPacket reply = RPacket::replyTo(rq, 52);
    auto t0 = std::chrono::steady_clock::now();
    uint32_t rc = c.transport().call(rq, reply, 48);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(rc, dbk::DbkRc::error(dbk::DBKERR_REMOTE_CONNECT).w);
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 3000);
    EXPECT_EQ(c.closes, 1);
    EXPECT_NE(c.transport().lostReason().find("no reply"), std::string::npos);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.transport().call(rq, reply, 48), dbk::DbkRc::error(dbk::DBKERR_REMOTE_CONNECT).w);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_EQ(c.closes, 1);
}

// The server goes away or sends garbage in the middle of a call.
TEST(RTransport, LostOrMalformedMidCall) {
    struct Case { const char* what; bool garbage; };
    for (Case k : {Case{"closed", false}, Case{"malformed", true}}) {
        SCOPED_TRACE(k.what);
        Peer peer;
        Client c;
        ASSERT_TRUE(connect(c, peer));
        std::thread srv([&] {
            peer.accept();
            RPacket rq = peer.next();
            if (k.garbage) {
                RPacket r = RPacket::replyTo(rq, 52);
                auto w = r.wire();
                w[36] = 20;  // a fixed part shorter than the header
                peer.conn->Send(w.data(), w.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            peer.conn->Close();
        });
        RPacket rq = RPacket::request(RO_PROC, RT_PROC_RUN, 4, 44);
        RPacket reply = RPacket::replyTo(rq, 52);
        EXPECT_EQ(c.transport().call(rq, reply, 48), dbk::DbkRc::error(dbk::DBKERR_REMOTE_CONNECT).w);
        srv.join();
        EXPECT_EQ(c.closes, 1);
        EXPECT_TRUE(c.transport().closed());
        if (k.garbage) {
            EXPECT_NE(c.transport().lostReason().find("bad message sizes"), std::string::npos);
        }
    }
}

// Connecting where nobody listens fails within the limit, with a message.
TEST(RTransport, ConnectFailures) {
    uint16_t port;
    {
        Peer p;
        port = p.listener->Port();
    }
    Client c;
    std::string err;
    EXPECT_FALSE(c.transport().clntInit("127.0.0.1", port, 2000, err));
    EXPECT_NE(err.find("connect failed"), std::string::npos);
    EXPECT_FALSE(c.transport().clntInit("no-such-host.invalid", 8000, 2000, err));
    EXPECT_NE(err.find("unknown hostname"), std::string::npos);
    RPacket rq = RPacket::request(RO_SESSION, RT_SESSION_START, 0, 48);
    RPacket reply = RPacket::replyTo(rq, 48);
    EXPECT_FALSE(c.transport().send(rq, reply));
}

TEST(RTransport, ObjectIdsAreDenseAndReused) {
    Client c;
    auto a = std::make_unique<Receiver>(&c);
    auto b = std::make_unique<Receiver>(&c);
    auto d = std::make_unique<Receiver>(&c);
    auto e = std::make_unique<Receiver>(&c);
    EXPECT_EQ(a->objId(), 0u);
    EXPECT_EQ(e->objId(), 3u);
    e.reset();
    auto f = std::make_unique<Receiver>(&c);
    EXPECT_EQ(f->objId(), 3u);
    EXPECT_EQ(c.objects().find(3), f.get());
    EXPECT_EQ(c.objects().find(4), nullptr);
    b.reset();
    EXPECT_EQ(c.objects().find(1), nullptr);
}
