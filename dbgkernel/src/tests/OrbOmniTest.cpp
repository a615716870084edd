// ORB request debugging of two real omniORB programs on 127.0.0.1: a server
// serving Calc::add (its object an Abacus, derived from Calc) and a client
// calling it as a Calc, both carrying our interceptors, which report to the
// kernel through our listener library with the object's real interface. The kernel holds
// the server at its request with an ORB event breakpoint; the client's call
// stays held until the IDE runs the server, and then returns the right sum.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "IDbk.h"
#include "IdeDouble.h"
#include "TraceFixture.h"
#include "orb/OrbEvThread.h"
#include "orb/OrbFormat.h"
#include "orb/OrbProc.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostProcess.h"
#include "platform/Process.h"

namespace dbktest {
namespace {

using namespace dbk;
namespace fs = std::filesystem;

// Breakpoint callback that stops the server at a request and lets its other ORB events pass. It
// judges by the header text of call 1, as the formatted event begins with the event's name.
struct StopAtServerRequest : Counted<IDbkBkPtClntOps> {
    explicit StopAtServerRequest(IdeLog& log) : log(log) {}
    HRESULT whenOccurs(uint32_t, IDbkThread* t, uint32_t* stop) override {
        // Zeroed so that a null thread leaves an empty text, which fails the comparison and gives
        // stop 0. The 20 characters compared are the whole of "ServerReceiveRequest"; the request
        // number and operation after it do not matter.
        char text[256] = {};
        if (t) t->getCallHeader(1, text, sizeof text);
        *stop = std::strncmp(text, "ServerReceiveRequest", 20) == 0 ? 1 : 0;
        return 0;
    }
    HRESULT onVerified(uint32_t v, uint32_t i) override {
        log.add(fmt("onVerified(%u,%u)", v, i));
        return 0;
    }
    IdeLog& log;
};

class OrbOmni : public TraceDir {
protected:
    IdeDouble ide;
    // Members are built in this order, and both spawn and bpOps take ide.log by reference, so ide
    // has to stay declared before them.
    SpawnSession spawn{ide.log, ide.proc};
    StopAtServerRequest bpOps{ide.log};
    IDbk* s = nullptr;
    OrbEvThread* orb = nullptr;
    // The test's own handle on the library that orb runs. The port and key read through it are
    // those of orb's listener only because both use the same path and so share one loaded copy.
    std::unique_ptr<platform::DynamicLibrary> lib;
    std::unique_ptr<platform::Process> server;
    fs::path iorFile;
    int port = 0;
    std::string key;

    void SetUp() override {
        TraceDir::SetUp();
        s = new IDbk;
        s->start(&spawn);
        // The listener the session found beside the program holding the kernel.
        const std::string host = platform::HostProgramPath();
        ASSERT_EQ(s->orbListenerLibrary, host.substr(0, host.rfind('/')) + "/" + kOrbListenerFile);
        std::string err;
        lib = platform::DynamicLibrary::Load(s->orbListenerLibrary, err);
        ASSERT_TRUE(lib) << err;
        auto* portOf = lib->Function<int()>("orbListenerPort", err);
        auto* keyOf = lib->Function<const char*()>("orbListenerKey", err);
        ASSERT_TRUE(portOf && keyOf);
        orb = new OrbEvThread(s, s->orbListenerLibrary);
        // The port stays 0 until the listener thread is listening. Messages are dispatched between
        // the polls, at most 500 times, so the session keeps working meanwhile.
        for (int i = 0; i < 500 && !(port = portOf()); ++i) s->synchWnd->dispatchOne(10);
        ASSERT_GT(port, 0);
        // Read after the port is known, since the key is empty while nothing listens.
        key = keyOf();
        iorFile = fs::path(testing::TempDir()) / ("calc-" + std::to_string(::getpid()) + ".ior");
        // A file left from an earlier run would satisfy the wait below before this server has
        // written its own reference.
        fs::remove(iorFile);
        server = start(ORB_CALC_SERVER, {iorFile.string()});
        ASSERT_TRUE(server);
        ASSERT_TRUE(serveUntil([&] { return fs::exists(iorFile); }));
    }
    // Runs after a failed SetUp too, so server and orb may still be null. The server ends first,
    // then orb goes while the session it was given still exists, and the session last.
    void TearDown() override {
        if (server) {
            server->Terminate(9);
            server->Wait(5000);
        }
        delete orb;
        DbkRc rc;
        s->destruct(&rc);
        s->Release();
        fs::remove(iorFile);
        TraceDir::TearDown();
    }
    // Starts a program whose interceptors find the listener through the port and key in the
    // environment, so SetUp must have both before the first call. Returns null after a recorded
    // failure; callers assert on it.
    std::unique_ptr<platform::Process> start(const char* program, std::vector<std::string> args) {
        platform::ProcessOptions o;
        o.program = program;
        o.arguments = std::move(args);
        platform::Environment env = platform::Environment::Current();
        env.Set("TW_ORB_LISTENER_PORT", std::to_string(port));
        env.Set("TW_ORB_LISTENER_KEY", key);
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        o.environment = env;
        // clientCall reads the printed sum from this pipe.
        o.stdoutMode = platform::StreamMode::Pipe;
        std::string err;
        auto p = platform::Process::Start(o, err);
        EXPECT_TRUE(p) << err;
        return p;
    }
    // Dispatches the session's messages on the test's thread until done() holds; false means the
    // time ran out. The condition is tested first, so one already true dispatches nothing, and the
    // deadline is looked at only between dispatches.
    template <class F>
    bool serveUntil(F done, int ms = 15000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            s->synchWnd->dispatchOne(20);
        }
        return true;
    }
    // Runs the client while serving the kernel's messages; its printed result.
    std::string clientCall(platform::Process& c) {
        // Wait(0) only polls. A blocking wait here would stop the dispatching that the client's
        // own reported events depend on.
        EXPECT_TRUE(serveUntil([&] { return c.Wait(0).has_value(); }));
        std::string out = c.ReadAll(platform::ProcessStream::Stdout);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    OrbProc* orbProc(uint32_t pid) {
        CircList::Iter it(s->procs);
        while (ListLink* l = it.next()) {
            auto* p = static_cast<IProc*>(l);
            // The type is checked before the cast, because the session's list can hold processes
            // that are not OrbProc.
            if (p->procType_ == DbkPType_ORB && p->osPid() == pid) return static_cast<OrbProc*>(p);
        }
        return nullptr;
    }
    // Takes the process's logged events off one by one and renders each as text. What is read is
    // gone, so a test calls it once, after all the calls it wants to see.
    std::vector<std::string> logTexts(OrbProc* p) {
        std::vector<std::string> out;
        DbkLogEvent rec;
        uint32_t got = 0;
        while (p->getNextEvent(&rec, &got) == 0 && got) {
            uint32_t w[10];
            // Ten words start at byte 16 of the record: kind, pid, tid, the machine's offset, then
            // fields 5 to 10.
            std::memcpy(w, reinterpret_cast<const uint8_t*>(&rec) + 16, sizeof w);
            OrbEvent ev;
            ev.kind = w[0];
            ev.pid = w[1];
            ev.tid = w[2];
            const auto* base = reinterpret_cast<const char*>(&rec);
            ev.machine = base + w[3];
            for (int n = 5; n <= 10; ++n) {
                // Bit n - 5 tells whether field n is text. Field 8, for example, is bit 3 and word
                // w[7]; as text, that word is an offset from the start of the record, otherwise
                // the number itself. The pointers lead into rec, so the line must be formatted
                // before the next event overwrites it.
                if ((orbEvTextFields(ev.kind) >> (n - 5)) & 1) ev.field(n).str = base + w[n - 1];
                else ev.field(n).num = w[n - 1];
            }
            char line[256];
            formatOrbEvent(ev, line, sizeof line);
            // The thread ids are the programs' own: compare the line up to them.
            std::string text = line;
            out.push_back(text.substr(0, text.rfind(", thread: ")));
        }
        return out;
    }
};

TEST_F(OrbOmni, ServerHeldAtItsRequestHoldsTheClientsCallUntilRun) {
    auto c1 = start(ORB_CALC_CLIENT, {iorFile.string(), "20", "22"});
    ASSERT_TRUE(c1);
    // This call runs before any breakpoint is set, so nothing holds it; it also makes the kernel
    // create the ORB processes looked up below.
    EXPECT_EQ(clientCall(*c1), "42");
    const uint32_t serverPid = uint32_t(server->Pid());
    OrbProc* sp = orbProc(serverPid);
    ASSERT_TRUE(sp);
    OrbProc* cp1 = orbProc(uint32_t(c1->Pid()));
    ASSERT_TRUE(cp1);
    const std::string sfxS = ", machine: 127.0.0.1, process: " + std::to_string(serverPid);
    const std::string sfxC = ", machine: 127.0.0.1, process: " + std::to_string(c1->Pid());
    EXPECT_EQ(logTexts(cp1), (std::vector<std::string>{
                                 "ClientSendRequest: request: 1, operation add, interface: IDL:Abacus:1.0, object: " + sfxC,
                                 "ClientRecieveREply: interface: IDL:Abacus:1.0, object: , reply: 0" + sfxC,
                             }));

    IDbkOrbEvBkPt* bp = nullptr;
    sp->setOrbEvBkPt(&bpOps, &bp);
    ASSERT_TRUE(bp);
    auto c2 = start(ORB_CALC_CLIENT, {iorFile.string(), "1000", "234"});
    ASSERT_TRUE(c2);
    ASSERT_TRUE(serveUntil([&] { return sp->currOrbThread && (sp->currOrbThread->whyStopped & DbkTStop_AT_BP); }));
    // Held: the client's call does not come back while the server is held.
    serveUntil([] { return false; }, 500);
    // Half a second of dispatching has passed, so the client is not waiting merely because its
    // messages went unserved.
    EXPECT_FALSE(c2->Wait(0).has_value());
    DbkRc rc;
    sp->run(&rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(clientCall(*c2), "1234");

    // The server's log was not read before, so it holds both calls, as requests 1 and 2.
    EXPECT_EQ(logTexts(sp), (std::vector<std::string>{
                                "ServerReceiveRequest: request: 1, operation add, interface: IDL:Abacus:1.0, object: " + sfxS,
                                "ServerSendReply: request: 1, operation add, interface: IDL:Abacus:1.0, object: , reply: 0" + sfxS,
                                "ServerReceiveRequest: request: 2, operation add, interface: IDL:Abacus:1.0, object: " + sfxS,
                                "ServerSendReply: request: 2, operation add, interface: IDL:Abacus:1.0, object: , reply: 0" + sfxS,
                            }));
    ReleaseDbkIntf(bp);
}

}  // namespace
}  // namespace dbktest
