// Process options and a process callback of a remote process on the wire, with a peer of ours in
// the server's place: the range array and the text travel as nested entries
// of the option record, the evaluator option is reported and sent without
// its value.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "IdeDouble.h"
#include "LoopbackPeer.h"

using namespace dbk;
using namespace dbk::remote;

namespace {
// The box handler is a plain function without a context argument, so the test's vector reaches it
// through this pointer, null outside the test.
std::vector<std::string>* g_boxes = nullptr;
// Keeps the text and answers yes at once, so no box waits for a user.
int recordBox(const char* text, const char*, uint32_t) {
    if (g_boxes) g_boxes->push_back(text);
    return DBK_IDYES;
}
// Reads a little-endian word byte by byte, whatever the alignment: 05 00 00 C0 gives 0xC0000005.
uint32_t rd(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

TEST(RemoteOption, SetOptCarriesNestedRangesAndText) {
    std::vector<std::string> boxes;
    g_boxes = &boxes;
    setDbkBoxHandler(recordBox);
    Peer peer;
    std::vector<RPacket> setOpts;
    std::thread srv([&] {
        peer.accept();
        for (;;) {
            RPacket rq = peer.next();
            // An empty packet ends the thread, as does the answer to destruct below; the join at
            // the end needs one of the two.
            if (rq.empty()) return;
            RPacket r;
            switch (rq.code()) {
            case RT_SESSION_START: r = RPacket::replyTo(rq, 48); break;
            // Results start at byte 44 of a reply: here the new process's id, and in the next case
            // the process object's number.
            case RT_SESSION_CREATEPROCESS: r = RPacket::replyTo(rq, 56); r.setWord(44, 1); break;
            case RT_SESSION_GETPROC: r = RPacket::replyTo(rq, 56); r.setWord(44, 4); break;
            // The request is stored before its reply is written, so the test can look at setOpts
            // as soon as the last setOpt has been answered.
            case RT_PROC_SETOPT: setOpts.push_back(rq); r = RPacket::replyTo(rq, 52); break;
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
    s->createProcess(&id, &ide.proc, host, "/remote/prog", "", nullptr, nullptr, &rc);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);

    // Two low and high pairs: the first covers a single code, the second runs from 0x80000003 to
    // 0x80000004. The option's count is therefore 2, not 4.
    uint32_t pairs[4] = {0xC0000005, 0xC0000005, 0x80000003, 0x80000004};
    DbkOpt o6;
    o6.id = DbkProcOpt_1STCHANCE_EXCPT;
    o6.count = 2;
    o6.ranges = pairs;
    p->setOpt(&o6, &rc);
    EXPECT_TRUE(rc.isOk()) << rc.code();
    DbkOpt o11;
    o11.id = DbkProcOpt_DISASM_HEX_CONST_OPTION;
    o11.value = 1;
    char hex[] = "0x%X";
    o11.text = hex;
    p->setOpt(&o11, &rc);
    DbkOpt o10;
    o10.id = DbkProcOpt_EVALUATOR_OPTION;
    o10.value = 1;
    o10.count = 7;
    p->setOpt(&o10, &rc);

    ASSERT_EQ(setOpts.size(), 3u);
    size_t len = 0;
    const uint8_t* rec = setOpts[0].buf(44, len);
    ASSERT_NE(rec, nullptr);
    ASSERT_GE(len, 20u);
    // The record is five words and starts with its own length, 20; the id is at byte 4, the text
    // at 8, the count at 12 and the ranges at 16.
    EXPECT_EQ(rd(rec), 20u);
    EXPECT_EQ(rd(rec + 4), DbkProcOpt_1STCHANCE_EXCPT);
    EXPECT_EQ(rd(rec + 12), 2u);
    // The nested pointer field (the record's fifth word) resolves to the pairs.
    size_t alen = 0;
    // The record itself starts at byte 68 of the packet (48 + 16 + 4), so its ranges field is at
    // 84. The array behind it is 2 pairs of two 4-byte words, 16 bytes, and the word at 12 is the
    // last upper bound.
    const uint8_t* arr = setOpts[0].buf(48 + 16 + 4 + 16, alen);
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(alen, 16u);
    EXPECT_EQ(rd(arr), 0xC0000005u);
    EXPECT_EQ(rd(arr + 12), 0x80000004u);

    // The same record start plus 8, byte 76, is the text field.
    EXPECT_STREQ(setOpts[1].str(48 + 16 + 4 + 8), "0x%X");

    rec = setOpts[2].buf(44, len);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rd(rec + 4), DbkProcOpt_EVALUATOR_OPTION);
    bool reported = false;
    // Searches for a part of the message, since the box may say more around it.
    for (auto& b : boxes)
        if (b.find("DbkProcOpt_EVALUATOR_OPTION is not marshalled") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);

    p->Release();
    s->destruct(&rc);
    s->Release();
    // The peer thread leaves after answering destruct, so the join must follow it. The handler and
    // pointer are reset before boxes goes out of scope.
    srv.join();
    setDbkBoxHandler(nullptr);
    g_boxes = nullptr;
}

// The server asks the IDE for an address's text: the IDE writes into a
// buffer of the size given (a one-byte buffer for size 0) and the reply
// carries what it wrote.
TEST(RemoteOption, AddrToStringRepliesWithTheIdesText) {
    Peer peer;
    uint32_t procReceiver = 0;
    // Filled by the peer thread and read by the test only after the join, so it needs no lock.
    std::vector<RPacket> replies;
    std::thread srv([&] {
        peer.accept();
        for (;;) {
            RPacket rq = peer.next();
            if (rq.empty()) return;
            RPacket r;
            switch (rq.code()) {
            case RT_SESSION_START: r = RPacket::replyTo(rq, 48); break;
            case RT_SESSION_CREATEPROCESS:
                // The create request names the receiver for the process's callbacks; the peer
                // keeps it to address its own requests below.
                procReceiver = rq.word(44);
                r = RPacket::replyTo(rq, 56);
                r.setWord(44, 1);
                break;
            case RT_SESSION_GETPROC: {
                r = RPacket::replyTo(rq, 56);
                r.setWord(44, 4);
                // Then two callbacks; the first in the same write as the
                // reply, so the client reads it along with the reply.
                uint32_t seq = 500;
                bool first = true;
                // The sizes are an ordinary buffer and the edge case of none. Each callback waits
                // for its answer before the next is sent, so the sequence numbers 501 and 502 are
                // answered in order.
                for (uint32_t size : {16u, 0u}) {
                    RPacket cb = RPacket::request(RO_PROCCLNT, RT_PROCCLNT_ADDRTOSTRING, procReceiver, 60);
                    cb.setSeq(++seq);
                    cb.setWord(44, 0x401000);
                    cb.setWord(48, 2);
                    cb.setWord(56, size);
                    std::vector<uint8_t> bytes = cb.wire();
                    if (first) {
                        std::vector<uint8_t> both = r.wire();
                        both.insert(both.end(), bytes.begin(), bytes.end());
                        bytes = both;
                        first = false;
                    }
                    peer.conn->Send(bytes.data(), bytes.size());
                    replies.push_back(peer.next());
                }
                // The reply to this request already went out in front of the first callback; going
                // on to the write below would send it twice.
                continue;
            }
            default: r = RPacket::replyTo(rq, 52); break;
            }
            peer.write(r);
            if (rq.code() == RT_SESSION_DESTRUCT) return;
        }
    });
    struct TextOps : dbktest::ProcOps {
        using ProcOps::ProcOps;
        std::vector<uint32_t> sizes;
        HRESULT addrToString(uint32_t, uint32_t, uint32_t, char* buf, uint32_t size, uint32_t* answered) override {
            sizes.push_back(size);
            // The buffer has one byte more than size. With 16 the 9 characters of the text fit
            // whole; with 0 there is room for the terminator only, so the text becomes empty.
            std::snprintf(buf, size_t(size) + 1, "main+0x10");
            *answered = 1;
            return 0;
        }
    };
    dbktest::IdeDouble ide;
    TextOps ops(ide.log, ide.thread, ide.evaluator);
    auto* s = new IDbk;
    s->start(&ide.session);
    DbkHostId_t host = 0;
    DbkRc rc;
    s->connectToHost(("127.0.0.1:" + std::to_string(peer.listener->Port())).c_str(), "ide", &host, &rc);
    ASSERT_TRUE(rc.isOk());
    DbkProcId_t id = 0;
    s->createProcess(&id, &ops, host, "/remote/prog", "", nullptr, nullptr, &rc);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    // Serves callbacks until both have come, for at most 200 rounds of 20 ms, about 4 s. Destruct
    // must not be sent earlier, because the peer would take that request for a callback's answer.
    for (int i = 0; i < 200 && ops.sizes.size() < 2; ++i) {
        uint32_t made = 0;
        s->waitForNextCallback(20, &made);
    }
    EXPECT_EQ(ops.sizes, (std::vector<uint32_t>{16, 0}));
    s->destruct(&rc);
    s->Release();
    srv.join();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_STREQ(replies[0].str(44), "main+0x10");
    // Word 48 brings back the answered flag that addrToString set, beside the text at 44.
    EXPECT_EQ(replies[0].word(48), 1u);
    // An empty text must still travel as a text: a null here would mean that the reply carried
    // none.
    ASSERT_NE(replies[1].str(44), nullptr);
    EXPECT_STREQ(replies[1].str(44), "");
}
