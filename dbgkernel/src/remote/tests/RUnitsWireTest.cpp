// Evaluator and link-unit deltas on the wire, with a peer of ours in the
// server's place: reported while the server still creates the process (no
// server ids known yet), the link unit's callbacks served, its server id
// asked for on first use, and a short "not implemented" answer read as the
// error it is.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "IDbk.h"
#include "IdeDouble.h"
#include "LoopbackPeer.h"

using namespace dbk;
using namespace dbk::remote;

namespace {

// A request of the peer's with its words from offset 44; answers the
// client's reply. Requests the client sends meanwhile go to serve, whose
// replies are written back (none given: nothing is expected).
RPacket ask(Peer& peer, uint32_t kind, uint32_t id, uint32_t code, std::vector<uint32_t> words, uint32_t seq,
            const char* text = nullptr, const std::function<RPacket(RPacket&)>& serve = nullptr) {
    RPacket rq = RPacket::request(kind, code, id, 44 + 4 * uint32_t(words.size()));
    for (size_t i = 0; i < words.size(); ++i) rq.setWord(44 + 4 * uint32_t(i), words[i]);
    if (text) rq.pushString(44, text);
    rq.setSeq(seq);
    peer.write(rq);
    for (;;) {
        RPacket m = peer.next();
        if (m.empty() || !m.isRequest() || !serve) return m;
        RPacket r = serve(m);
        peer.write(r);
    }
}

}  // namespace

TEST(RemoteUnitsWire, DeltasBeforeTheProcessIdThenIdsOnFirstUse) {
    Peer peer;
    std::vector<std::pair<uint32_t, uint32_t>> asked;  // (code, object id) of the client's requests
    uint32_t evalReceiver = 0, unitReceiver = 0, entryReply = 0, entryCont = 0;
    std::thread srv([&] {
        peer.accept();
        for (;;) {
            RPacket rq = peer.next();
            if (rq.empty()) return;
            asked.emplace_back(rq.code(), rq.objId());
            RPacket r;
            switch (rq.code()) {
            case RT_SESSION_START: r = RPacket::replyTo(rq, 48); break;
            case RT_SESSION_CREATEPROCESS: {
                // The server's kernel reports the evaluator and its link unit
                // while it makes the process.
                const uint32_t procClnt = rq.word(44);
                RPacket e = ask(peer, RO_PROCCLNT, procClnt, RT_PROCCLNT_NTFYEVALUATORDELTA, {6, 1}, 1000);
                evalReceiver = e.word(44);
                RPacket u = ask(peer, RO_EVALUATORCLNT, evalReceiver, RT_EVALUATORCLNT_NTFYLINKUNITDELTA,
                                {0x80000001, 1, 1}, 1001);
                unitReceiver = u.word(44);
                RPacket ep = ask(peer, RO_LINKUNITCLNT, unitReceiver, RT_LINKUNITCLNT_ENTRYPOINTINFO,
                                 {0, 0x1000, 2, 3}, 1002, "main");
                entryCont = ep.word(44);
                entryReply = ep.fixedSize();
                r = RPacket::replyTo(rq, 56);
                r.setWord(44, 1);
                break;
            }
            case RT_SESSION_GETPROC: r = RPacket::replyTo(rq, 56); r.setWord(44, 4); break;
            case RT_PROC_GETLINKUNIT: r = RPacket::replyTo(rq, 52); r.setWord(44, 9); break;
            case RT_LINKUNIT_MODULENAME: r = RPacket::replyTo(rq, 52); r.pushString(44, "JVM_SYMBOL_TABLE"); break;
            case RT_LINKUNIT_HASDBGINFO:
                // What a server answers for what it does not do.
                r = RPacket::replyTo(rq, 48);
                r.setWord(44, uint32_t(platform::E_NOTIMPL));
                break;
            default: r = RPacket::replyTo(rq, 52); break;
            }
            peer.write(r);
            if (rq.code() == RT_SESSION_DESTRUCT) return;
        }
    });
    dbktest::IdeDouble ide;
    auto* s = new IDbk;
    s->start(&ide.session);
    DbkHostId_t host = 0;
    DbkRc rc;
    s->connectToHost(("127.0.0.1:" + std::to_string(peer.listener->Port())).c_str(), "ide", &host, &rc);
    ASSERT_TRUE(rc.isOk());
    DbkProcId_t id = 0;
    s->createProcess(&id, &ide.proc, host, "/remote/Prog.class", "", nullptr, nullptr, &rc);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);
    // The IDE heard of both; the link unit's callback reached its callbacks.
    EXPECT_TRUE(ide.log.has("ntfyEvaluatorDelta(6,1)"));
    EXPECT_TRUE(ide.log.has("ntfyLinkUnitDelta(0x80000001,1,1)"));
    EXPECT_TRUE(ide.log.has("entryPointInfo(main,4096,2,3)"));
    EXPECT_NE(evalReceiver, 0u);
    EXPECT_NE(unitReceiver, 0u);
    EXPECT_EQ(entryReply, 52u);
    EXPECT_EQ(entryCont, 1u);
    // Nothing was sent for them while the process's id was unknown.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].first, uint32_t(RT_SESSION_GETPROC));

    IDbkLinkUnit* u = nullptr;
    p->getLinkUnit(0x80000001, &u);
    ASSERT_NE(u, nullptr);
    const char* name = nullptr;
    u->moduleName(&name);
    EXPECT_STREQ(name, "JVM_SYMBOL_TABLE");
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ(asked[3], std::make_pair(uint32_t(RT_PROC_GETLINKUNIT), 4u));
    EXPECT_EQ(asked[4], std::make_pair(uint32_t(RT_LINKUNIT_MODULENAME), 9u));
    uint32_t dbg = 7;
    EXPECT_EQ(u->hasDbgInfo(&dbg), platform::E_NOTIMPL);
    EXPECT_EQ(dbg, 0u);
    u->Release();
    p->Release();
    s->destruct(&rc);
    s->Release();
    srv.join();
}

// The ORB event breakpoint (the server's kernel has one on its ORB
// processes): made once per process, its binding and its hits reported to
// the IDE through the breakpoint, its occurrence record read word by word.
TEST(RemoteUnitsWire, OrbEventBreakpointOnePerProcess) {
    Peer peer;
    std::vector<uint32_t> codes, deleted;
    std::thread srv([&] {
        peer.accept();
        uint32_t bpClnt = 0;
        for (;;) {
            RPacket rq = peer.next();
            if (rq.empty()) return;
            codes.push_back(rq.code());
            RPacket r;
            switch (rq.code()) {
            case RT_SESSION_START: r = RPacket::replyTo(rq, 48); break;
            case RT_SESSION_CREATEPROCESS: r = RPacket::replyTo(rq, 56); r.setWord(44, 1); break;
            case RT_SESSION_GETPROC: r = RPacket::replyTo(rq, 56); r.setWord(44, 4); break;
            case RT_PROC_SETORBEVBKPT:
                bpClnt = rq.word(44);
                ask(peer, RO_ORBEVBKPTCLNT, bpClnt, RT_BKPTCLNT_ONVERIFIED, {1, 0}, 2000);
                r = RPacket::replyTo(rq, 52);
                r.setWord(44, 12);
                break;
            case RT_ORBEVBKPT_GETFLAGS: {
                // An event while the IDE waits: the IDE decides.
                RPacket w = ask(peer, RO_ORBEVBKPTCLNT, bpClnt, RT_BKPTCLNT_WHENOCCURS, {0x4711, uint32_t(-1)}, 2001);
                r = RPacket::replyTo(rq, 60);
                r.setWord(44, 3);
                r.setWord(48, w.word(44));  // what the IDE answered, as the options word
                break;
            }
            case RT_ORBEVBKPT_OCCURINFO:
                r = RPacket::replyTo(rq, 92);
                for (uint32_t i = 0; i < 10; ++i) r.setWord(44 + 4 * i, 100 + i);
                break;
            case RT_PROC_DELBKPT:
                deleted.push_back(rq.word(44));
                r = RPacket::replyTo(rq, 48);
                break;
            default: r = RPacket::replyTo(rq, 52); break;
            }
            peer.write(r);
            if (rq.code() == RT_SESSION_DESTRUCT) return;
        }
    });
    dbktest::IdeDouble ide;
    auto* s = new IDbk;
    s->start(&ide.session);
    DbkHostId_t host = 0;
    DbkRc rc;
    s->connectToHost(("127.0.0.1:" + std::to_string(peer.listener->Port())).c_str(), "ide", &host, &rc);
    ASSERT_TRUE(rc.isOk());
    DbkProcId_t id = 0;
    s->createProcess(&id, &ide.proc, host, "/remote/orbserver", "", nullptr, nullptr, &rc);
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);

    IDbkOrbEvBkPt* bp = nullptr;
    EXPECT_EQ(p->setOrbEvBkPt(&ide.bkpt, &bp), 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(ide.log.has("onVerified(1,0)"));
    const size_t sent = codes.size();
    IDbkOrbEvBkPt* again = nullptr;
    EXPECT_EQ(p->setOrbEvBkPt(&ide.bkpt, &again), 0);
    EXPECT_EQ(again, bp);
    EXPECT_EQ(codes.size(), sent);  // nothing sent for the second
    again->Release();

    uint32_t flags = 0, options = 9;
    bp->getFlags(&flags, &options, &rc);
    EXPECT_EQ(flags, 3u);
    EXPECT_TRUE(ide.log.has("whenOccurs(0x4711)"));
    EXPECT_EQ(options, 1u);  // the IDE's stop answer went back
    uint32_t record[10] = {};
    bp->occurInfo(record, &rc);
    EXPECT_EQ(record[0], 100u);
    EXPECT_EQ(record[9], 109u);
    EXPECT_EQ(p->delBkPt(bp), 0);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0], 12u);  // by its server id
    bp->Release();
    // A new one after the delete is a new breakpoint on the server.
    IDbkOrbEvBkPt* fresh = nullptr;
    p->setOrbEvBkPt(&ide.bkpt, &fresh);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(codes.size(), sent);
    p->delBkPt(fresh);
    fresh->Release();
    p->Release();
    s->destruct(&rc);
    s->Release();
    srv.join();
}

// A thread's requests laid out as the message tables say, checked by a peer
// of ours: the thread reported during a run (two requests for its ids
// first), then evaluate, modify and getCallPos with every field at its offset.
TEST(RemoteUnitsWire, ThreadRequestsAtTheirOffsets) {
    Peer peer;
    RPacket evalRq, modifyRq;
    std::vector<uint32_t> order;
    uint32_t procClnt = 0;
    std::function<RPacket(RPacket&)> serve = [&](RPacket& rq) {
        order.push_back(rq.code());
        RPacket r;
        switch (rq.code()) {
        case RT_SESSION_START: r = RPacket::replyTo(rq, 48); break;
        case RT_SESSION_CREATEPROCESS:
            procClnt = rq.word(44);
            r = RPacket::replyTo(rq, 56);
            r.setWord(44, 1);
            break;
        case RT_SESSION_GETPROC: r = RPacket::replyTo(rq, 56); r.setWord(44, 4); break;
        case RT_PROC_RUN: {
            RPacket t = ask(peer, RO_PROCCLNT, procClnt, RT_PROCCLNT_NTFYNEWTHREAD, {5}, 3000, nullptr, serve);
            order.push_back(t.word(44) ? 1 : 0);
            // A thread whose id the server does not answer is refused, not made.
            RPacket u = ask(peer, RO_PROCCLNT, procClnt, RT_PROCCLNT_NTFYNEWTHREAD, {6}, 3001, nullptr, serve);
            order.push_back(u.word(44) == 0 && u.word(48) == uint32_t(platform::E_FAIL) ? 2 : 0);
            r = RPacket::replyTo(rq, 52);
            break;
        }
        case RT_PROC_GETTHREAD:
            if (rq.word(44) == 6) {
                r = RPacket::replyTo(rq, 48);
                r.setWord(44, uint32_t(platform::E_NOTIMPL));
            } else {
                r = RPacket::replyTo(rq, 52);
                r.setWord(44, 20);
            }
            break;
        case RT_THREAD_GETCONTEXT: r = RPacket::replyTo(rq, 52); r.setWord(44, 21); break;
        case RT_THREAD_EVALUATE:
            evalRq = rq;
            r = RPacket::replyTo(rq, 72);
            r.pushString(44, "a long answer");
            for (uint32_t i = 0; i < 5; ++i) r.setWord(48 + 4 * i, 200 + i);
            break;
        case RT_THREAD_MODIFY:
            modifyRq = rq;
            r = RPacket::replyTo(rq, 60);
            r.pushString(44, "5");
            r.setWord(48, 1);
            break;
        case RT_THREAD_GETCALLPOS:
            r = RPacket::replyTo(rq, 88);
            r.setWord(44, 0x1000);
            r.setWord(56, 0x1040);
            r.setWord(68, 7);
            r.setWord(72, 3);
            r.setWord(76, 12);
            r.setWord(80, 1);
            break;
        default: r = RPacket::replyTo(rq, 52); break;
        }
        return r;
    };
    std::thread srv([&] {
        peer.accept();
        for (;;) {
            RPacket rq = peer.next();
            if (rq.empty()) return;
            RPacket r = serve(rq);
            peer.write(r);
            if (rq.code() == RT_SESSION_DESTRUCT) return;
        }
    });
    dbktest::IdeDouble ide;
    auto* s = new IDbk;
    s->start(&ide.session);
    DbkHostId_t host = 0;
    DbkRc rc;
    s->connectToHost(("127.0.0.1:" + std::to_string(peer.listener->Port())).c_str(), "ide", &host, &rc);
    ASSERT_TRUE(rc.isOk());
    DbkProcId_t id = 0;
    s->createProcess(&id, &ide.proc, host, "/remote/prog", "", nullptr, nullptr, &rc);
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);
    p->run(&rc);
    ASSERT_EQ(ide.log.count("ntfyNewThread("), 1u);
    // The thread's and its context's ids were asked for before the IDE heard of it.
    const std::vector<uint32_t> expected = {RT_SESSION_START, RT_SESSION_CREATEPROCESS, RT_SESSION_GETPROC, RT_PROC_RUN,
                                            RT_PROC_GETTHREAD, RT_THREAD_GETCONTEXT, 1, RT_PROC_GETTHREAD, 2};
    EXPECT_EQ(order, expected);
    IDbkThread* t = nullptr;
    DbkThreadId_t tids[2] = {};
    uint32_t n = 0;
    p->getThreadIds(tids, 2, &n, &rc);
    ASSERT_EQ(n, 1u);
    p->getThread(tids[0], &t);
    ASSERT_NE(t, nullptr);

    char buf[7] = {};
    uint32_t result = 0, o1 = 0, o2 = 0, o3 = 0;
    t->evaluate("x+1", buf, sizeof buf, &result, 7, 1, 2, 3, 9, &o1, &o2, &o3, &rc);
    ASSERT_FALSE(evalRq.empty());
    EXPECT_EQ(evalRq.fixedSize(), 72u);
    EXPECT_EQ(evalRq.objId(), 20u);
    EXPECT_STREQ(evalRq.str(44), "x+1");
    const uint32_t in[] = {sizeof buf, 7, 1, 2, 3, 9};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(evalRq.word(48 + 4 * i), in[i]) << "offset " << 48 + 4 * i;
    EXPECT_STREQ(buf, "a long");  // cut to the caller's buffer
    EXPECT_EQ(result, 200u);
    EXPECT_EQ(o1, 201u);
    EXPECT_EQ(o3, 203u);
    EXPECT_EQ(rc.w, 204u);

    char mbuf[16] = {};
    t->modify("x = 5", mbuf, sizeof mbuf, &result, &rc);
    EXPECT_EQ(modifyRq.fixedSize(), 52u);
    EXPECT_STREQ(modifyRq.str(44), "x = 5");
    EXPECT_EQ(modifyRq.word(48), sizeof mbuf);
    EXPECT_STREQ(mbuf, "5");
    EXPECT_EQ(result, 1u);

    uint32_t start = 0, end = 0, value = 0;
    CodePos pos;
    t->getCallPos(2, &start, &end, &value, &pos);
    EXPECT_EQ(start, 0x1000u);
    EXPECT_EQ(end, 0x1040u);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(pos.f, 3u);
    EXPECT_EQ(pos.l, 12u);
    EXPECT_EQ(pos.s, 1u);
    t->Release();
    p->Release();
    s->destruct(&rc);
    s->Release();
    srv.join();
}

// A process the server's kernel made by itself (a debuggee's child, an ORB
// process) reaches the IDE through procSpawn: listed with the session, its
// callbacks the IDE's, its requests addressed to the object id the server gave.
TEST(RemoteUnitsWire, AProcessTheServerMadeReachesTheIde) {
    Peer peer;
    uint32_t session = 0, procReceiver = 0, spawnResult = 1, osInfoObj = 0;
    std::thread srv([&] {
        peer.accept();
        for (;;) {
            RPacket rq = peer.next();
            if (rq.empty()) return;
            if (rq.code() == RT_SESSION_START) session = rq.word(44);
            if (rq.code() == RT_PROC_PROCOSINFO) osInfoObj = rq.objId();
            if (rq.code() == RT_SESSION_ENUMERATEOSPROCS) {
                // The server's kernel makes a process while it lists them.
                RPacket sp = ask(peer, RO_SESSIONCLNT, session, RT_SESSIONCLNT_PROCSPAWN, {7, 12}, 2000);
                procReceiver = sp.word(44);
                spawnResult = sp.word(48);
                ask(peer, RO_PROCCLNT, procReceiver, RT_PROCCLNT_NTFYPROCGONE, {}, 2001);
            }
            RPacket r = RPacket::replyTo(rq, 56);
            peer.write(r);
            if (rq.code() == RT_SESSION_DESTRUCT) return;
        }
    });
    dbktest::IdeDouble ide;
    dbktest::SpawnSession spawn{ide.log, ide.proc};
    auto* s = new IDbk;
    s->start(&spawn);
    DbkHostId_t host = 0;
    DbkRc rc;
    s->connectToHost(("127.0.0.1:" + std::to_string(peer.listener->Port())).c_str(), "ide", &host, &rc);
    ASSERT_TRUE(rc.isOk());
    uint32_t listed = 0;
    s->enumerateOSProcs(host, &listed, &rc);
    EXPECT_TRUE(ide.log.has("procSpawn"));
    EXPECT_TRUE(ide.log.has("ntfyProcGone")) << "the process's callbacks are the IDE's";
    EXPECT_NE(procReceiver, 0u);
    EXPECT_EQ(spawnResult, 0u);
    IDbkProc* p = nullptr;
    s->getProc(1, &p, &rc);
    ASSERT_NE(p, nullptr);
    uint32_t h = 0, pid = 0, base = 0;
    p->procOsInfo(&h, &pid, &base, &rc);
    EXPECT_EQ(osInfoObj, 12u);
    p->Release();
    s->destruct(&rc);
    s->Release();
    srv.join();
}

// A callback request written together with the session's first reply (in one
// write): it waits in the reader, where the socket shows nothing, and is
// served all the same.
TEST(RemoteUnitsWire, ACallbackReadWithTheFirstReplyIsServed) {
    Peer peer;
    uint32_t cont = 7, result = 7;
    std::thread srv([&] {
        peer.accept();
        for (;;) {
            RPacket rq = peer.next();
            if (rq.empty()) return;
            RPacket r = RPacket::replyTo(rq, 48);
            if (rq.code() == RT_SESSION_START) {
                RPacket cb = RPacket::request(RO_SESSIONCLNT, RT_SESSIONCLNT_OSPROCITER, rq.word(44), 52);
                cb.pushString(44, "/bin/sh");
                cb.setWord(48, 4321);
                cb.setSeq(3000);
                std::vector<uint8_t> both = r.wire(), more = cb.wire();
                both.insert(both.end(), more.begin(), more.end());
                peer.conn->Send(both.data(), both.size());
                RPacket answer = peer.next();
                cont = answer.word(44);
                result = answer.word(48);
                continue;
            }
            peer.write(r);
            if (rq.code() == RT_SESSION_DESTRUCT) return;
        }
    });
    dbktest::IdeDouble ide;
    auto* s = new IDbk;
    s->start(&ide.session);
    DbkHostId_t host = 0;
    DbkRc rc;
    s->connectToHost(("127.0.0.1:" + std::to_string(peer.listener->Port())).c_str(), "ide", &host, &rc);
    ASSERT_TRUE(rc.isOk());
    for (int i = 0; i < 50 && ide.session.procs.empty(); ++i) {
        uint32_t made = 0;
        s->waitForNextCallback(20, &made);
    }
    ASSERT_EQ(ide.session.procs.size(), 1u) << "served within a second";
    EXPECT_EQ(ide.session.procs[0].second, "/bin/sh");
    s->destruct(&rc);
    s->Release();
    srv.join();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(cont, 1u);
}
