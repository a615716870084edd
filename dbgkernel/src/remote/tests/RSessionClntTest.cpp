// The session's callback receiver and the end of a connection, with a peer
// of ours in the server's place: each callback the server may send, the ones
// this side does not serve, and the order in which a lost connection reports
// the remote processes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <platform/Com.h>

#include "DbkTrace.h"
#include "IdeDouble.h"
#include "LoopbackPeer.h"
#include "RDbgClnt.h"

using namespace dbk;
using namespace dbk::remote;

namespace {

std::vector<std::string>* g_boxes = nullptr;
int recordBox(const char* text, const char*, uint32_t) {
    if (g_boxes) g_boxes->push_back(text);
    return DBK_IDYES;
}

// A remote process as the connection sees it, recording what it was told.
struct FakeRemoteProc : RRemoteProc {
    FakeRemoteProc(uint32_t id, std::vector<std::string>& order) : id(id), order(order) {}
    void handleLostConnection() override { order.push_back("lost " + std::to_string(id)); }
    uint32_t serverProcId() const override { return id; }
    IDbkProc* face() override { return reinterpret_cast<IDbkProc*>(this); }
    uint32_t id;
    std::vector<std::string>& order;
};

struct Recorder : dbktest::SessionOps {
    using SessionOps::SessionOps;
    DbkErrInfo last;
    IDbkProc* deleted = nullptr;
    HRESULT apiComplete(DbkErrInfo* c) override {
        last = *c;
        return 0x21;
    }
    HRESULT ntfyProcObjectDeleted(IDbkProc* p) override {
        deleted = p;
        return 0x22;
    }
};

class SessionClntTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_boxes = &boxes;
        setDbkBoxHandler(recordBox);
        srv = std::thread([this] {
            peer.accept();
            RPacket start = peer.next();
            EXPECT_EQ(start.code(), RT_SESSION_START);
            clientId = start.word(44);
            RPacket r = RPacket::replyTo(start, 48);
            peer.write(r);
        });
        DbkRc rc;
        std::string err;
        clnt = std::make_unique<RDbgClnt>("127.0.0.1:" + std::to_string(peer.listener->Port()), &ide,
                                          RDbgClnt::Options{}, rc, err);
        srv.join();
        ASSERT_TRUE(rc.isOk()) << err;
        EXPECT_EQ(clientId, clnt->sessionProxy()->objId());
    }
    void TearDown() override {
        // Gone without a goodbye: the client does not wait on a closed connection.
        peer.conn->Close();
        clnt.reset();
        setDbkBoxHandler(nullptr);
        g_boxes = nullptr;
    }
    // Sends a callback to the session receiver and serves it; the reply.
    RPacket callback(RPacket rq) {
        rq.setSeq(++seq);
        peer.write(rq);
        for (int i = 0; i < 50 && clnt->transport().inputReady(100); ++i) clnt->handleAsyncInput();
        return peer.next();
    }
    RPacket sessionRq(uint32_t code, uint32_t fixed) {
        return RPacket::request(RO_SESSIONCLNT, code, clientId, fixed);
    }
    Peer peer;
    std::thread srv;
    dbktest::IdeLog log;
    Recorder ide{log};
    std::unique_ptr<RDbgClnt> clnt;
    uint32_t clientId = 99;
    uint32_t seq = 1000;
    std::vector<std::string> boxes;
};

}  // namespace

TEST_F(SessionClntTest, ApiCompleteReachesTheIde) {
    DbkErrInfo info;
    info.kind = 2;
    info.errCode = 11;
    info.infoTy = ERRINFO_EVAL_RESULT;
    info.reqNum = 7;
    info.details[0] = 0x1234;
    RPacket rq = sessionRq(RT_SESSIONCLNT_APICOMPLETE, 48);
    rq.push(44, &info, 1, sizeof info);
    RPacket r = callback(rq);
    EXPECT_EQ(r.word(44), 0x21u);
    EXPECT_EQ(ide.last.reqNum, 7u);
    EXPECT_EQ(ide.last.errCode, 11u);
    EXPECT_EQ(ide.last.details[0], 0x1234u);  // not an inspector result: unchanged

    // An inspector result names the server's inspector, which has no proxy here.
    info.infoTy = ERRINFO_INSPECT_RESULT;
    RPacket rq2 = sessionRq(RT_SESSIONCLNT_APICOMPLETE, 48);
    rq2.push(44, &info, 1, sizeof info);
    callback(rq2);
    EXPECT_EQ(ide.last.details[0], 0u);
}

TEST_F(SessionClntTest, ProcObjectDeletedRemovesExactlyThatProcess) {
    std::vector<std::string> order;
    FakeRemoteProc a(5, order), b(6, order);
    clnt->sessionProxy()->procs = {&a, &b};
    RPacket rq = sessionRq(RT_SESSIONCLNT_NTFYPROCOBJECTDELETED, 48);
    rq.setWord(44, 6);
    RPacket r = callback(rq);
    EXPECT_EQ(r.word(44), 0x22u);
    EXPECT_EQ(ide.deleted, b.face());
    EXPECT_EQ(clnt->sessionProxy()->procs, std::vector<RRemoteProc*>{&a});
    // An id it does not hold is reported, the IDE is not called, and the server gets its answer.
    ide.deleted = nullptr;
    RPacket rq2 = sessionRq(RT_SESSIONCLNT_NTFYPROCOBJECTDELETED, 48);
    rq2.setWord(44, 77);
    RPacket r2 = callback(rq2);
    EXPECT_FALSE(r2.empty());
    EXPECT_EQ(ide.deleted, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("(pp)"), std::string::npos);
    clnt->sessionProxy()->procs.clear();
}

TEST_F(SessionClntTest, OsProcIterAnswersTheIdesValue) {
    ide.procIterContinue = 0;
    RPacket rq = sessionRq(RT_SESSIONCLNT_OSPROCITER, 52);
    rq.pushString(44, "/bin/sh");
    rq.setWord(48, 4321);
    RPacket r = callback(rq);
    ASSERT_EQ(ide.procs.size(), 1u);
    EXPECT_EQ(ide.procs[0].first, 4321u);
    EXPECT_EQ(ide.procs[0].second, "/bin/sh");
    EXPECT_EQ(r.word(44), 0u);
    EXPECT_EQ(r.word(48), 0u);
}

// The callbacks this side does not serve are reported and answered, never left hanging.
TEST_F(SessionClntTest, UnservedSessionCallbacksAreReportedAndAnswered) {
    struct Row { uint32_t code; const char* report; };
    const Row rows[] = {
        {RT_SESSIONCLNT_GETDBEVAL32, "DBK not implemented: DbkClntProxy::getDbEval32_proxy"},
        {RT_SESSIONCLNT_EVALDLLHINST, "DBK not implemented: DbkClntProxy::evalDllHInst_proxy"},
        {RT_SESSIONCLNT_LOGFILEHANDLE, "DBK not implemented: DbkClntProxy::logFileHandle_proxy"},
        {RT_SESSIONCLNT_NTFYHOSTDISCONNECTED, "DBK not implemented: DbkClntProxy::ntfyHostDisconnected_proxy"},
        {RT_PROC_RUN, "SessionClntproxy : unhandled transTy"},
    };
    for (const Row& row : rows) {
        boxes.clear();
        RPacket r = callback(sessionRq(row.code, 44));
        ASSERT_FALSE(r.empty()) << row.report;
        EXPECT_EQ(r.code(), row.code);
        EXPECT_EQ(r.word(44), uint32_t(platform::E_NOTIMPL));
        ASSERT_EQ(boxes.size(), 1u) << row.report;
        EXPECT_NE(boxes[0].find(row.report), std::string::npos) << boxes[0];
    }
}

// A process the server made by itself, with no session to list it: refused
// (no receiver id), never left waiting.
TEST_F(SessionClntTest, ASpawnedProcessWithoutASessionIsRefused) {
    RPacket rq = sessionRq(RT_SESSIONCLNT_PROCSPAWN, 52);
    rq.setWord(44, 7);
    rq.setWord(48, 12);
    RPacket r = callback(rq);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.word(44), 0u);
    EXPECT_EQ(r.word(48), uint32_t(platform::E_FAIL));
}

// A lost connection reports every remote process gone, oldest first, before
// the session hears that the host is gone; a loss seen inside a wait does so
// only once the wait has returned.
TEST_F(SessionClntTest, LostConnectionReportsEveryProcessThenTheHost) {
    std::vector<std::string> order;
    FakeRemoteProc a(1, order), b(2, order);
    clnt->sessionProxy()->procs = {&a, &b};
    clnt->setOnClosed([&] { order.push_back("host gone"); });
    std::thread srv2([&] {
        RPacket rq = peer.next();
        EXPECT_EQ(rq.code(), RT_PROC_RUN);
        peer.conn->Close();
    });
    RPacket rq = RPacket::request(RO_PROC, RT_PROC_RUN, 3, 44);
    RPacket reply = RPacket::replyTo(rq, 52);
    EXPECT_EQ(clnt->transport().call(rq, reply, 48), DbkRc::error(DBKERR_REMOTE_CONNECT).w);
    srv2.join();
    EXPECT_EQ(order, (std::vector<std::string>{"lost 1", "lost 2", "host gone"}));
    EXPECT_TRUE(clnt->sessionProxy()->procs.empty());
}
