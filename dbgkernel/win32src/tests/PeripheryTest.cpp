// The native debuggee's side of the periphery: the window-message hooks a
// resume asks for, the RPC tracing options, the guest view of the process
// lists, and ORB request debugging over a small ORB runtime of ours (the
// ORB lies outside the system): the load flag switched on, the notify
// breakpoint, the ORB event breakpoint holding a server and with it its
// client's call, and statement steps followed from a client into its
// server and back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "NativeEvaluator.h"
#include "NativeSession.h"
#include "StmtStep.h"
#include "W32OrbRpc.h"
#include "W32Thread.h"
#include "orb/OrbEvThread.h"
#include "orb/OrbFormat.h"
#include "orb/omni/OrbWire.h"
#include "platform/Process.h"

using namespace dbk;
using namespace dbktest;

namespace {

namespace fs = std::filesystem;

uint32_t lineOf(const char* file, const char* marker) {
    std::ifstream in(std::string(DBK_SOURCE_DIR) + "/tests/debuggees/orb/" + file);
    std::string l;
    for (uint32_t n = 1; std::getline(in, l); ++n)
        if (l.find(marker) != std::string::npos) return n;
    return 0;
}

class NativePeriphery : public NativeSession {
public:
    void setOpt(W32Proc* p, uint32_t id, uint32_t value) {
        DbkOpt o;
        o.id = id;
        o.value = value;
        DbkRc rc;
        p->setOpt(&o, &rc);
        EXPECT_TRUE(rc.isOk()) << id;
    }
    W32Thread* mainThread(W32Proc* p) { return static_cast<W32Thread*>(p->threads.first()); }
};

TEST_F(NativePeriphery, ResumesAskForTheHooksTheMaskWantsAndCountNoUser) {
    W32Proc* p = create("counter");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    setOpt(p, DbkProcOpt_TRACED_EVENTS_MASK, 0x1F3FF | 0xC00);
    // The resume asks for both hooks; none can be had here: reported once
    // each, no user counted, the thread holds none.
    runToExit(p, 5);
    EXPECT_EQ(s->wmHooks.sentUsers + s->wmHooks.postedUsers, 0u);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[0].find("could not set SENTHOOKPROC"), std::string::npos);
    EXPECT_NE(boxes()[1].find("could not set POSTEDHOOKPROC"), std::string::npos);
    p->Release();
}

TEST_F(NativePeriphery, TracingOptionsKeepTheWantedFlagsAndGuestViewNamesTheProgram) {
    W32Proc* p = create("counter");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    for (uint32_t v : {1u, 1u, 0u, 7u}) {
        setOpt(p, DbkProcOpt_13, v);
        setOpt(p, DbkProcOpt_14, v);
        EXPECT_EQ(p->oleTrace.wanted, v ? 1 : 0);
        EXPECT_EQ(p->orbTrace.wanted, v ? 1 : 0);
    }
    // No ORB runtime in this program: nothing is switched.
    EXPECT_FALSE(p->evHndlrs.hasOp(EVH_TOGGLE_ORB_TRACING));
    EXPECT_FALSE(p->orbTrace.found);
    // The process lists name the guest program, with libc among its modules.
    std::string program;
    std::vector<PsModule> mods;
    ASSERT_TRUE(s->guestView.guestImage(p->osPid(), program, mods));
    EXPECT_EQ(program, debuggee("counter"));
    ASSERT_FALSE(mods.empty());
    EXPECT_EQ(mods[0].path, debuggee("counter"));
    bool libc = false;
    for (const PsModule& m : mods)
        if (m.path.find("libc.so") != std::string::npos && m.size) libc = true;
    EXPECT_TRUE(libc);
    // ... as the session's process list shows it, not the emulator.
    ASSERT_TRUE(s->psHelper->refresh());
    auto it = s->psHelper->findProc(p->osPid());
    ASSERT_NE(it, nullptr);
    char exe[512] = {};
    it->exeName(exe, sizeof exe);
    EXPECT_EQ(std::string(exe), debuggee("counter"));
    runToExit(p, 5);
    EXPECT_FALSE(s->guestView.guestImage(p->osPid(), program, mods));
    p->Release();
}

// Stops a server at the request events the IDE asks for, by kind.
struct StopAtKind : Counted<IDbkBkPtClntOps> {
    explicit StopAtKind(IdeLog& log) : log(log) {}
    HRESULT whenOccurs(uint32_t, IDbkThread*, uint32_t* stop) override {
        uint32_t rec[10] = {};
        DbkRc rc;
        if (bp) bp->occurInfo(rec, &rc);
        log.add(fmt("orb.whenOccurs kind %u", rec[0]));
        *stop = rc.isOk() && rec[0] == kind ? 1 : 0;
        return 0;
    }
    HRESULT onVerified(uint32_t v, uint32_t i) override {
        log.add(fmt("orb.onVerified(%u,%u)", v, i));
        return 0;
    }
    IdeLog& log;
    IDbkOrbEvBkPt* bp = nullptr;
    uint32_t kind = ORBEV_ServerReceiveRequest;
};

#ifdef DBK_HAVE_ORB_LISTENER
class NativeOrb : public NativePeriphery {
public:
    void SetUp() override {
        NativePeriphery::SetUp();
        if (IsSkipped()) return;
        // The session's own choice: the listener beside the program that
        // holds the kernel, as beside crvdbk42.so in an installation.
        const std::string host = platform::HostProgramPath();
        ASSERT_EQ(s->orbListenerLibrary, host.substr(0, host.rfind('/')) + "/" + kOrbListenerFile);
        portFile = fs::temp_directory_path() / ("orbport-" + std::to_string(platform::CurrentProcessId()));
        fs::remove(portFile);
    }
    void TearDown() override {
        if (client) {
            client->Terminate(9);
            client->Wait(5000);
        }
        fs::remove(portFile);
        NativePeriphery::TearDown();
    }
    // A server under the kernel with ORB tracing wanted, running.
    W32Proc* startServer(int requests) {
        W32Proc* p = create("orbserver", portFile.string() + " " + std::to_string(requests));
        EXPECT_TRUE(waitForStop());
        setOpt(p, DbkProcOpt_14, 1);
        return p;
    }
    bool runTo(W32Proc* p, std::function<bool()> done) {
        DbkRc rc;
        p->run(&rc);
        EXPECT_TRUE(accepted(rc)) << rc.code();
        return serve(done);
    }
    std::vector<std::string> logTexts(IProc* p) {
        std::vector<std::string> out;
        DbkLogEvent rec;
        uint32_t got = 0;
        while (p->getNextEvent(&rec, &got) == 0 && got) {
            if (rec.kind != kLogOrbEvent) continue;
            uint32_t w[10];
            std::memcpy(w, reinterpret_cast<const uint8_t*>(&rec) + 16, sizeof w);
            OrbEvent ev;
            ev.kind = w[0];
            const auto* base = reinterpret_cast<const char*>(&rec);
            ev.machine = base + w[3];
            for (int n = 5; n <= 10; ++n) {
                if ((orbEvTextFields(ev.kind) >> (n - 5)) & 1) ev.field(n).str = base + w[n - 1];
                else ev.field(n).num = w[n - 1];
            }
            char line[256];
            formatOrbEvent(ev, line, sizeof line);
            std::string text = line;
            out.push_back(text.substr(0, text.find(", machine: ")));
        }
        return out;
    }
    fs::path portFile;
    std::unique_ptr<platform::Process> client;
};

TEST_F(NativeOrb, ServerHeldAtItsRequestHoldsTheClientsCallUntilRun) {
    writeConfig("[options]\nEnabled=1\n");
    dbkTraceResetForTest((dir_ / "host").string());
    W32Proc* sp = startServer(1);
    ASSERT_NE(sp, nullptr);
    // Switched on: the runtime's flag is set, the listener runs, the notify
    // breakpoint stands and the listener's reference is in the program.
    ASSERT_TRUE(sp->orbTrace.found);
    EXPECT_TRUE(sp->orbTrace.active);
    uint32_t flag = 0, n = 0;
    DbkRc rc;
    sp->getMem(sp->orbTrace.hookAddr, 4, &flag, &n, &rc);
    EXPECT_EQ(flag, 1u);
    ASSERT_NE(sp->orbRpcHndlr, nullptr);
    // Off clears the flag; on again sets it, with the same handler.
    W32OrbRpcHndlr* handler = sp->orbRpcHndlr;
    setOpt(sp, DbkProcOpt_14, 0);
    sp->getMem(sp->orbTrace.hookAddr, 4, &flag, &n, &rc);
    EXPECT_EQ(flag, 0u);
    EXPECT_FALSE(sp->orbTrace.active);
    setOpt(sp, DbkProcOpt_14, 1);
    sp->getMem(sp->orbTrace.hookAddr, 4, &flag, &n, &rc);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(sp->orbRpcHndlr, handler);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_NE(s->orbEvThread, nullptr);
    EXPECT_EQ(sp->orbRpcHndlr->notifyAddr, sp->orbTrace.notifyAddr + 3);
    char ref[64] = {};
    sp->getMem(sp->orbTrace.objRefAddr, sizeof ref - 1, ref, &n, &rc);
    EXPECT_EQ(std::string(ref).rfind("tworb:127.0.0.1:", 0), 0u) << ref;
    // The reference carries the listener's key, which the trace leaves out.
    EXPECT_EQ(std::string(ref), s->orbEvThread->objectRef());
    const std::string key = std::string(ref).substr(std::string(ref).rfind('/') + 1);
    EXPECT_EQ(key.size(), orbwire::kKeyLength) << ref;
    bool named = false;
    for (const std::string& t : traceTexts()) {
        EXPECT_EQ(t.find(key), std::string::npos) << t;
        named = named || t.find("dbkCorbaObjRef written") != std::string::npos;
    }
    EXPECT_TRUE(named);

    StopAtKind ops(ide.log);
    IDbkOrbEvBkPt* bp = nullptr;
    sp->setOrbEvBkPt(&ops, &bp);
    ASSERT_NE(bp, nullptr);
    ops.bp = bp;
    IDbkOrbEvBkPt* again = nullptr;
    sp->setOrbEvBkPt(&ops, &again);
    EXPECT_EQ(again, bp);
    again->Release();
    uint32_t v = 0;
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ide.log.count("orb.onVerified(1,0)"), 1u);

    ASSERT_TRUE(runTo(sp, [&] { return fs::exists(portFile); }));
    // The client runs under the emulator by itself, untraced.
    platform::ProcessOptions o;
    o.program = DBK_QEMU_PATH;
    o.arguments = {debuggee("orbclient"), portFile.string(), "1000", "234"};
    std::string err;
    client = platform::Process::Start(o, err);
    ASSERT_TRUE(client) << err;
    W32Thread* t = mainThread(sp);
    ASSERT_TRUE(serve([&] {
        return ide.log.count("ntfyProcGone") || (t->state == DbkTState_STOPPED && (t->whyStopped & DbkTStop_AT_BP));
    }));
    ASSERT_FALSE(ide.log.count("ntfyProcGone"));
    // Held: the client's call does not come back while the server stands.
    for (int i = 0; i < 20; ++i) {
        uint32_t made = 0;
        s->waitForNextCallback(50, &made);
    }
    EXPECT_FALSE(client->Wait(0).has_value());
    uint32_t rec[10] = {};
    bp->occurInfo(rec, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(rec[0], uint32_t(ORBEV_ServerReceiveRequest));
    const uint32_t trans = rec[6];
    EXPECT_EQ(trans >> 8, uint32_t(client->Pid()));

    ide.log.clear();
    ASSERT_TRUE(runTo(sp, [&] { return client->Wait(0).has_value(); }));
    EXPECT_EQ(client->Wait(0)->Code(), 1234 & 0xFF);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_EQ(sp->exitCode, 0u);
    const std::string req = "request: " + std::to_string(int32_t(trans)) + ", operation add, interface: IDL:OrbQ/Adder:1.0";
    EXPECT_EQ(logTexts(sp), (std::vector<std::string>{
                                "ServerReceiveRequest: " + req + ", object: ",
                                "ServerSendReply: " + req + ", object: , reply: 0",
                            }));
    bp->Release();
    sp->Release();
}

// Without the listener library (none beside the kernel, or the one named is
// gone) tracing stays off with a line in the trace that says why: the
// runtime's flag stays clear and no handler, thread or box is made.
TEST_F(NativeOrb, AMissingListenerLibraryLeavesTracingOffWithATraceLine) {
    EXPECT_EQ(orbListenerIn(dir_.string()), "");
    W32Proc* sp = create("orbserver", portFile.string() + " 1");
    ASSERT_NE(sp, nullptr);
    ASSERT_TRUE(waitForStop());
    writeConfig("[options]\nEnabled=1\n");
    dbkTraceResetForTest((dir_ / "host").string());
    const std::string gone = (dir_ / kOrbListenerFile).string();
    for (const std::string& path : {std::string(), gone}) {
        s->orbListenerLibrary = path;
        setOpt(sp, DbkProcOpt_14, 1);
        EXPECT_TRUE(sp->orbTrace.wanted);
        EXPECT_FALSE(sp->orbTrace.active) << path;
        uint32_t flag = 7, n = 0;
        DbkRc rc;
        sp->getMem(sp->orbTrace.hookAddr, 4, &flag, &n, &rc);
        EXPECT_EQ(flag, 0u) << path;
        EXPECT_EQ(sp->orbRpcHndlr, nullptr);
        EXPECT_EQ(s->orbEvThread, nullptr);
        setOpt(sp, DbkProcOpt_14, 0);
    }
    std::vector<std::string> lines;
    for (const std::string& t : traceTexts())
        if (t.rfind("ORB tracing stays off", 0) == 0) lines.push_back(t);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ORB tracing stays off: no ORB event listener library kernorb42.so (looked for it beside the kernel)",
                         "ORB tracing stays off: no ORB event listener library kernorb42.so (looked for " + gone + ")",
                     }));
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    DbkRc t;
    sp->terminate(0, &t);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    sp->Release();
}

// The runtime's flag cannot be written while the program runs: the switch
// waits for its next stop, and nothing is reported meanwhile.
TEST_F(NativeOrb, ASwitchWhileTheProgramRunsWaitsForItsNextStop) {
    W32Proc* sp = create("orbserver", portFile.string() + " 1");
    ASSERT_NE(sp, nullptr);
    ASSERT_TRUE(waitForStop());
    ASSERT_TRUE(runTo(sp, [&] { return fs::exists(portFile); }));
    setOpt(sp, DbkProcOpt_14, 1);
    EXPECT_TRUE(sp->orbTrace.wanted);
    EXPECT_FALSE(sp->orbTrace.active);
    EXPECT_EQ(sp->orbRpcHndlr, nullptr);
    ide.log.clear();
    DbkRc rc;
    sp->stop(&rc);
    ASSERT_TRUE(accepted(rc)) << rc.code();
    ASSERT_TRUE(waitForStop());
    EXPECT_TRUE(sp->orbTrace.active);
    ASSERT_NE(sp->orbRpcHndlr, nullptr);
    uint32_t flag = 0, n = 0;
    sp->getMem(sp->orbTrace.hookAddr, 4, &flag, &n, &rc);
    EXPECT_EQ(flag, 1u);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    DbkRc t;
    sp->terminate(0, &t);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    sp->Release();
}

// A statement step into the client's call goes on at the first line of the
// servant in the server (the runtime, without source, is passed) and ends
// the client's step; a step out of the servant goes on in the client at its
// next line with source once the reply is back.
TEST_F(NativeOrb, AStepIntoTheCallGoesOnInTheServerAndBackInTheClient) {
    W32Proc* sp = startServer(1);
    ASSERT_NE(sp, nullptr);
    ASSERT_TRUE(runTo(sp, [&] { return fs::exists(portFile); }));
    W32Proc* cp = create("orbclient", portFile.string() + " 20 22");
    ASSERT_NE(cp, nullptr);
    // The main thread of a process while it lives, stopped for a reason.
    auto stopped = [&](W32Proc* p, uint32_t why) {
        W32Thread* t = mainThread(p);
        return t && t->state == DbkTState_STOPPED && (t->whyStopped & why) != 0;
    };
    auto lineNow = [&](W32Proc* p) {
        auto* ne = p->nativeEvaluator();
        W32Thread* t = mainThread(p);
        return ne && t ? ne->findSourceLine(t->context()->eip(), nullptr, nullptr).l : 0u;
    };
    ASSERT_TRUE(serve([&] { return stopped(cp, ~0u); }));
    setOpt(cp, DbkProcOpt_14, 1);
    ASSERT_NE(cp->orbRpcHndlr, nullptr);

    SrcBkPtOps ops(ide.log, "call");
    ops.file = std::string(DBK_SOURCE_DIR) + "/tests/debuggees/orb/orbclient.c";
    ops.line = lineOf("orbclient.c", "call line");
    IDbkSrcBkPt* bp = nullptr;
    cp->newSrcBkPt(&ops, 0, &bp);
    ASSERT_NE(bp, nullptr);
    ASSERT_TRUE(runTo(cp, [&] { return stopped(cp, DbkTStop_AT_BP); }));
    ASSERT_EQ(lineNow(cp), ops.line);

    // Into the call: the server stops at its servant's first line.
    ide.log.clear();
    DbkRc rc;
    mainThread(cp)->stmtStep(0, &rc);
    ASSERT_TRUE(rc.isPending()) << rc.code();
    const uint32_t clientStep = rc.value();
    ASSERT_TRUE(serve([&] { return stopped(sp, DbkTStop_STEP_DONE); }));
    EXPECT_EQ(lineNow(sp), lineOf("orbserver.c", "servant line"));
    // The linked step has ended: its item is gone from the session's map.
    const uint32_t trans = (uint32_t(cp->osPid()) << 8) | 1;
    EXPECT_EQ(s->stepMap.find(trans), nullptr);
    EXPECT_EQ(sp->generatedFileSkips, 0u);

    // Out of the servant, statement by statement: the client goes on at its
    // next line with source once the reply is back, and its first step has
    // ended (error 21).
    for (int i = 0; i < 6 && stopped(sp, ~0u); ++i) {
        mainThread(sp)->stmtStep(0, &rc);
        ASSERT_TRUE(rc.isPending()) << rc.code();
        serve([&] { return stopped(sp, ~0u) || !sp->alive || stopped(cp, DbkTStop_STEP_DONE); });
    }
    ASSERT_TRUE(serve([&] { return stopped(cp, DbkTStop_STEP_DONE); }));
    EXPECT_EQ(lineNow(cp), lineOf("orbclient.c", "show line"));
    std::string ended;
    for (const std::string& e : ide.log.entries())
        if (e.rfind(fmt("apiComplete(%u,", clientStep), 0) == 0) ended = e;
    EXPECT_EQ(ended.substr(ended.rfind(',') + 1), "21)") << ended;
    EXPECT_EQ(s->stepMap.find(trans), nullptr);
    EXPECT_EQ(cp->generatedFileSkips, 0u);
    ide.log.clear();
    ASSERT_TRUE(runTo(cp, [&] { return !cp->alive; }));
    EXPECT_EQ(cp->exitCode, 42u);
    const std::string req = "request: " + std::to_string(int32_t(trans)) +
                            ", operation add, interface: IDL:OrbQ/Adder:1.0, object: ";
    EXPECT_EQ(logTexts(cp), (std::vector<std::string>{"ClientSendRequest: " + req,
                                                       "ClientRecieveREply: interface: IDL:OrbQ/Adder:1.0, object: , reply: 0"}));
    EXPECT_EQ(logTexts(sp), (std::vector<std::string>{"ServerReceiveRequest: " + req,
                                                       "ServerSendReply: " + req + ", reply: 0"}));
    bp->Release();
    cp->Release();
    sp->Release();
}
// A runtime that loads its debug interface only when it first reports: the
// notify breakpoint and the listener's reference wait for that library, and
// the request is held at the server as with one loaded at the start.
TEST_F(NativeOrb, ADebugInterfaceLoadedLaterGetsItsBreakpointAndReference) {
    W32Proc* sp = create("orbserver_late", portFile.string() + " 1");
    ASSERT_NE(sp, nullptr);
    ASSERT_TRUE(waitForStop());
    setOpt(sp, DbkProcOpt_14, 1);
    ASSERT_TRUE(sp->orbTrace.found);
    EXPECT_TRUE(sp->orbTrace.active);
    EXPECT_EQ(sp->orbTrace.notifyAddr, 0u);
    ASSERT_NE(sp->orbRpcHndlr, nullptr);
    EXPECT_EQ(sp->orbRpcHndlr->notifyAddr, 0u);
    StopAtKind ops(ide.log);
    IDbkOrbEvBkPt* bp = nullptr;
    sp->setOrbEvBkPt(&ops, &bp);
    ASSERT_NE(bp, nullptr);
    ops.bp = bp;

    ASSERT_TRUE(runTo(sp, [&] { return fs::exists(portFile); }));
    platform::ProcessOptions o;
    o.program = DBK_QEMU_PATH;
    o.arguments = {debuggee("orbclient"), portFile.string(), "100", "110"};
    std::string err;
    client = platform::Process::Start(o, err);
    ASSERT_TRUE(client) << err;
    W32Thread* t = mainThread(sp);
    ASSERT_TRUE(serve([&] {
        return ide.log.count("ntfyProcGone") || (t->state == DbkTState_STOPPED && (t->whyStopped & DbkTStop_AT_BP));
    }));
    ASSERT_FALSE(ide.log.count("ntfyProcGone"));
    ASSERT_NE(sp->orbTrace.notifyAddr, 0u);
    EXPECT_EQ(sp->orbRpcHndlr->notifyAddr, sp->orbTrace.notifyAddr + 3);
    char ref[64] = {};
    uint32_t n = 0;
    DbkRc rc;
    sp->getMem(sp->orbTrace.objRefAddr, sizeof ref - 1, ref, &n, &rc);
    EXPECT_EQ(std::string(ref).rfind("tworb:127.0.0.1:", 0), 0u) << ref;
    uint32_t rec[10] = {};
    bp->occurInfo(rec, &rc);
    EXPECT_EQ(rec[0], uint32_t(ORBEV_ServerReceiveRequest));
    EXPECT_FALSE(client->Wait(0).has_value());

    ASSERT_TRUE(runTo(sp, [&] { return client->Wait(0).has_value(); }));
    EXPECT_EQ(client->Wait(0)->Code(), 210);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_EQ(sp->exitCode, 0u);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    bp->Release();
    sp->Release();
}
#endif

}  // namespace
