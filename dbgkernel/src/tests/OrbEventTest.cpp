// ORB request debugging over a listener library of ours (the outside
// listener's stand-in, tests/orblistener): the events of a client's call and
// the server's answer reach the IDE as two ORB processes with their event
// logs; an ORB event breakpoint holds the server, and with it the client's
// call, until the IDE runs the server; the call then returns the right value.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>

#include "IDbk.h"
#include "IdeDouble.h"
#include "TraceFixture.h"
#include "orb/OrbEvThread.h"
#include "orb/OrbFormat.h"
#include "orb/OrbProc.h"
#include "platform/DynamicLibrary.h"

namespace dbktest {
namespace {

using namespace dbk;

// Stops where the server receives a request, as a user's condition on the
// event text would.
struct StopAtServerRequest : Counted<IDbkBkPtClntOps> {
    explicit StopAtServerRequest(IdeLog& log) : log(log) {}
    HRESULT whenOccurs(uint32_t, IDbkThread* t, uint32_t* stop) override {
        char text[256] = {};
        if (t) t->getCallHeader(1, text, sizeof text);
        log.add(std::string("whenOccurs ") + text);
        *stop = std::strncmp(text, "ServerReceiveRequest", 20) == 0 ? 1 : 0;
        return 0;
    }
    HRESULT onVerified(uint32_t v, uint32_t i) override {
        log.add(fmt("onVerified(%u,%u)", v, i));
        return 0;
    }
    IdeLog& log;
};

class OrbEvents : public TraceDir {
protected:
    IdeDouble ide;
    SpawnSession spawn{ide.log, ide.proc};
    StopAtServerRequest bpOps{ide.log};
    IDbk* s = nullptr;
    OrbEvThread* orb = nullptr;
    std::unique_ptr<platform::DynamicLibrary> lib;
    void (*call)(int, int) = nullptr;
    int (*results)(int*) = nullptr;

    void SetUp() override {
        TraceDir::SetUp();
        s = new IDbk;
        s->start(&spawn);
        std::string err;
        lib = platform::DynamicLibrary::Load(ORB_LISTENER_DOUBLE, err);
        ASSERT_TRUE(lib) << err;
        call = lib->Function<void(int, int)>("orbDoubleCall", err);
        results = lib->Function<int(int*)>("orbDoubleResults", err);
        ASSERT_TRUE(call && results);
        orb = new OrbEvThread(s, ORB_LISTENER_DOUBLE);
    }
    void TearDown() override {
        delete orb;
        DbkRc rc;
        s->destruct(&rc);
        s->Release();
        EXPECT_EQ(dbkLiveObjects().load(), 0);
        TraceDir::TearDown();
    }
    // The IDE's loop: handles the kernel's messages until done() or 5 s.
    template <class F>
    bool serveUntil(F done, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            s->synchWnd->dispatchOne(20);
        }
        return true;
    }
    OrbProc* orbProc(uint32_t pid) {
        CircList::Iter it(s->procs);
        while (ListLink* l = it.next()) {
            auto* p = static_cast<IProc*>(l);
            if (p->procType_ == DbkPType_ORB && p->osPid() == pid) return static_cast<OrbProc*>(p);
        }
        return nullptr;
    }
    // The texts of the process's event log, as the IDE fetches them.
    std::vector<std::string> logTexts(OrbProc* p) {
        std::vector<std::string> out;
        DbkLogEvent rec;
        uint32_t got = 0;
        while (p->getNextEvent(&rec, &got) == 0 && got) {
            uint32_t words[10];
            std::memcpy(words, reinterpret_cast<const uint8_t*>(&rec) + 16, sizeof words);
            EXPECT_EQ(rec.kind, kLogOrbEvent);
            // Text fields name their copies by offset from the record's start.
            OrbEvent ev;
            ev.kind = words[0];
            ev.pid = words[1];
            ev.tid = words[2];
            const auto* base = reinterpret_cast<const char*>(&rec);
            ev.machine = words[3] ? base + words[3] : "";
            for (int n = 5; n <= 10; ++n) {
                if ((orbEvTextFields(ev.kind) >> (n - 5)) & 1) ev.field(n).str = base + words[n - 1];
                else ev.field(n).num = words[n - 1];
            }
            char line[256];
            out.push_back(formatOrbEvent(ev, line, sizeof line));
        }
        return out;
    }
};

TEST_F(OrbEvents, ServerHeldAtItsRequestHoldsTheClientsCallUntilRun) {
    // The client's first event makes its process known to the IDE.
    call(20, 22);
    OrbProc* client = nullptr;
    ASSERT_TRUE(serveUntil([&] { return (client = orbProc(4101)) != nullptr; }));
    OrbProc* server = nullptr;
    ASSERT_TRUE(serveUntil([&] { return (server = orbProc(4102)) != nullptr; }));
    // Without a breakpoint the first call runs through.
    int value = 0;
    ASSERT_TRUE(serveUntil([&] { return results(&value) == 1; }));
    EXPECT_EQ(value, 42);

    // The server's ORB event breakpoint: verified at once, one per process.
    IDbkOrbEvBkPt* bp = nullptr;
    server->setOrbEvBkPt(&bpOps, &bp);
    ASSERT_TRUE(bp);
    IDbkOrbEvBkPt* again = nullptr;
    server->setOrbEvBkPt(&bpOps, &again);
    EXPECT_EQ(again, bp);
    again->Release();
    EXPECT_TRUE(ide.log.has("onVerified(1,0)"));

    call(1000, 234);
    ASSERT_TRUE(serveUntil([&] { return server->currOrbThread && server->currOrbThread->whyStopped & DbkTStop_AT_BP; }));
    EXPECT_TRUE(ide.log.has("ntfyThread(2)"));  // the IDE was told the thread stopped
    char header[256];
    server->currOrbThread->getCallHeader(1, header, sizeof header);
    EXPECT_STREQ(header, "ServerReceiveRequest: request: 2, operation add, interface: IDL:Calc:1.0, object: calc"
                         ", machine: 127.0.0.1, process: 4102, thread: 7002");
    uint32_t rec[10] = {};
    DbkRc rc;
    bp->occurInfo(rec, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(rec[0], uint32_t(ORBEV_ServerReceiveRequest));
    EXPECT_EQ(rec[6], 2u);  // the request id
    // Held: the client's call does not return while the server is held.
    serveUntil([] { return false; }, 300);
    EXPECT_EQ(results(&value), 1);

    server->run(&rc);
    EXPECT_TRUE(rc.isOk());
    ASSERT_TRUE(serveUntil([&] { return results(&value) == 2; }));
    EXPECT_EQ(value, 1234);

    // Each side's log holds its events of both calls, in order.
    const std::vector<std::string> clientLog = {
        "ClientSendRequest: request: 1, operation add, interface: IDL:Calc:1.0, object: calc, machine: 127.0.0.1, process: 4101, thread: 7001",
        "ClientRecieveREply: interface: IDL:Calc:1.0, object: calc, reply: 0, machine: 127.0.0.1, process: 4101, thread: 7001",
        "ClientSendRequest: request: 2, operation add, interface: IDL:Calc:1.0, object: calc, machine: 127.0.0.1, process: 4101, thread: 7001",
        "ClientRecieveREply: interface: IDL:Calc:1.0, object: calc, reply: 0, machine: 127.0.0.1, process: 4101, thread: 7001",
    };
    ASSERT_TRUE(serveUntil([&] { return client->eventLog.isEmpty() == false; }));
    EXPECT_EQ(logTexts(client), clientLog);
    const std::vector<std::string> serverLog = {
        "ServerReceiveRequest: request: 1, operation add, interface: IDL:Calc:1.0, object: calc, machine: 127.0.0.1, process: 4102, thread: 7002",
        "ServerSendReply: request: 1, operation add, interface: IDL:Calc:1.0, object: calc, reply: 0, machine: 127.0.0.1, process: 4102, thread: 7002",
        "ServerReceiveRequest: request: 2, operation add, interface: IDL:Calc:1.0, object: calc, machine: 127.0.0.1, process: 4102, thread: 7002",
        "ServerSendReply: request: 2, operation add, interface: IDL:Calc:1.0, object: calc, reply: 0, machine: 127.0.0.1, process: 4102, thread: 7002",
    };
    EXPECT_EQ(logTexts(server), serverLog);
    // One server thread per listener thread.
    EXPECT_EQ(orb->serverThreadCount(), 2u);
    ReleaseDbkIntf(bp);
}

// A step from where the breakpoint held the server goes to its next event
// and stops there; the next step lets the reply out; at the breakpoint the
// step ends, and a run goes on freely.
TEST_F(OrbEvents, StepGoesFromEventToEventRunEndsIt) {
    call(20, 22);
    int value = 0;
    ASSERT_TRUE(serveUntil([&] { return results(&value) == 1; }));
    OrbProc* server = orbProc(4102);
    ASSERT_TRUE(server);
    IDbkOrbEvBkPt* bp = nullptr;
    server->setOrbEvBkPt(&bpOps, &bp);
    auto stoppedFor = [&](uint32_t why) {
        return server->currOrbThread && (server->currOrbThread->whyStopped & why) && server->currOrbThread->state == DbkTState_STOPPED;
    };
    auto header = [&] {
        char text[256] = {};
        server->currOrbThread->getCallHeader(1, text, sizeof text);
        std::string t = text;
        return t.substr(0, t.find(','));
    };

    call(1, 2);
    ASSERT_TRUE(serveUntil([&] { return stoppedFor(DbkTStop_AT_BP); }));
    EXPECT_EQ(header(), "ServerReceiveRequest: request: 2");
    DbkRc rc;
    server->currOrbThread->stmtStep(0, &rc);
    ASSERT_TRUE(rc.isOk());
    ASSERT_TRUE(serveUntil([&] { return stoppedFor(DbkTStop_STEP_DONE); }));
    EXPECT_EQ(header(), "ServerSendReply: request: 2");
    serveUntil([] { return false; }, 200);
    EXPECT_EQ(results(&value), 1);  // the reply is not out yet
    server->currOrbThread->stmtStep(0, &rc);
    ASSERT_TRUE(rc.isOk());
    ASSERT_TRUE(serveUntil([&] { return results(&value) == 2; }));
    EXPECT_EQ(value, 3);

    // The next request: the breakpoint stops it and ends the step.
    call(5, 6);
    ASSERT_TRUE(serveUntil([&] { return stoppedFor(DbkTStop_AT_BP); }));
    EXPECT_EQ(header(), "ServerReceiveRequest: request: 3");
    EXPECT_EQ(server->orbRpcHndlr->stepHndlr, nullptr);
    server->run(&rc);
    ASSERT_TRUE(serveUntil([&] { return results(&value) == 3; }));
    EXPECT_EQ(value, 11);
    EXPECT_FALSE(server->currOrbThread->whyStopped & DbkTStop_STEP_DONE);
    ReleaseDbkIntf(bp);
}

TEST(OrbStepChain, DefaultHandlerHoldsTheLastEventAndCountsThroughParents) {
    OrbDefaultStepHndlr root(nullptr, nullptr);
    OrbEvent a;
    a.kind = ORBEV_ServerReceiveRequest;
    a.field(7).num = 9;
    EXPECT_EQ(root.advanceStep(a, 1), &root);
    EXPECT_EQ(root.eventCount(), 1);
    OrbDefaultStepHndlr child(nullptr, &root);
    OrbEvent b;
    b.kind = ORBEV_ServerSendReply;
    child.advanceStep(b, 1);
    EXPECT_EQ(child.eventCount(), 2);
    OrbEvent out;
    child.event(1, &out, false);  // past its own: the parent's
    EXPECT_EQ(out.kind, uint32_t(ORBEV_ServerReceiveRequest));
    EXPECT_EQ(out.field(7).num, 9u);
    child.event(0, &out, false);
    EXPECT_EQ(out.kind, uint32_t(ORBEV_ServerSendReply));
    EXPECT_EQ(orbStepCreator(25), nullptr);
}

// The session going while the server is held lets every reporter go on: the
// listener library's calls end and its listen returns.
TEST_F(OrbEvents, ShutdownWhileHeldReleasesTheListener) {
    call(1, 2);
    OrbProc* server = nullptr;
    ASSERT_TRUE(serveUntil([&] { return (server = orbProc(4102)) != nullptr; }));
    int value = 0;
    ASSERT_TRUE(serveUntil([&] { return results(&value) == 1; }));
    IDbkOrbEvBkPt* bp = nullptr;
    server->setOrbEvBkPt(&bpOps, &bp);
    call(3, 4);
    ASSERT_TRUE(serveUntil([&] { return server->currOrbThread->whyStopped & DbkTStop_AT_BP; }));
    ReleaseDbkIntf(bp);
    const auto t0 = std::chrono::steady_clock::now();
    delete orb;  // returns only once the listener's listen has returned
    orb = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // A message still queued for the thread that went finds nothing to do.
    s->postMessage(DBK_EV_ORB_MESSAGE, 1, 0);
    s->synchWnd->dispatchPending();
}

std::atomic<int> gOrbBoxes{0};
std::mutex gOrbBoxLock;
std::string gOrbBoxText;
int orbBox(const char* text, const char*, uint32_t) {
    std::lock_guard<std::mutex> g(gOrbBoxLock);
    gOrbBoxText = text;
    ++gOrbBoxes;
    return DBK_IDYES;
}

TEST(OrbEvThread, MissingListenerLibraryIsReported) {
    setDbkBoxHandler(orbBox);
    gOrbBoxes = 0;
    {
        OrbEvThread t(nullptr, "/nonexistent/kernorb42.so");
        for (int i = 0; i < 200 && gOrbBoxes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setDbkBoxHandler(nullptr);
    ASSERT_EQ(gOrbBoxes.load(), 1);
    std::lock_guard<std::mutex> g(gOrbBoxLock);
    EXPECT_NE(gOrbBoxText.find("This->hOrbEvDll"), std::string::npos);
}

}  // namespace
}  // namespace dbktest
