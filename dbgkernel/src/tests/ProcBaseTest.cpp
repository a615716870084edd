// The process, thread and context bases: thread lists, options, the
// blocking-event stack and the suspension tables that debug events drive.
#include <gtest/gtest.h>

#include "KernelFixture.h"

using namespace dbk;
using namespace dbktest;

namespace {

class ProcBaseTest : public KernelFixture {
protected:
    // Looks for a part of the text in the message boxes, which is how a failed kernel assertion
    // shows itself here. It does not tell how often or when the box came up.
    bool boxed(const std::string& text) {
        for (auto& b : boxes())
            if (b.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ProcBaseTest, ThreadIdsAndLookup) {
    for (uint32_t t = 100; t < 105; ++t) p->addFakeThread(t);
    // Room for two ids although five threads exist: n must still answer the full count, with only
    // the first two ids filled in.
    DbkThreadId_t ids[2] = {};
    uint32_t n = 0;
    DbkRc rc;
    p->getThreadIds(ids, 2, &n, &rc);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
    // The first thread added becomes the suspending one, which the deletion below relies on.
    EXPECT_EQ(p->suspendingThread, p->findThreadByOsThread(100));

    // A Java thread hosted by a native thread is found by its own id.
    auto* host = static_cast<FakeThread*>(p->findThreadByOsThread(102));
    // Not added to the process's list: it can be reached only through its host's interp pointer.
    // The test holds its own reference and gives it back at the end, after unlinking it from the
    // host.
    auto* java = new FakeThread(p, 900);
    java->dbkThreadId_ = 50;
    host->interp = java;
    IDbkThread* got = nullptr;
    p->getThread(50, &got);
    EXPECT_EQ(got, static_cast<IDbkThread*>(java));
    got->Release();
    host->interp = nullptr;
    p->getThread(77, &got);
    EXPECT_EQ(got, nullptr);

    // The duplicate raises the assertion but is added all the same: five threads plus one, less
    // the one deleted below, leaves the five counted afterwards.
    p->addFakeThread(101);  // the same OS thread twice
    EXPECT_TRUE(boxed("t->osThreadId() != ip->osThreadId()"));
    p->delThread(p->findThreadByOsThread(100));
    EXPECT_EQ(p->suspendingThread, nullptr);
    p->getThreadIds(ids, 2, &n, &rc);
    EXPECT_EQ(n, 5u);
    // Ids are not renumbered after a deletion, so the list now starts at 2.
    EXPECT_EQ(ids[0], 2u);
    java->Release();
}

TEST_F(ProcBaseTest, Options) {
    // One record serves the whole test, so fields not set again carry over from the step before.
    DbkOpt o;
    DbkRc rc;
    o.id = DbkProcOpt_TRACED_EVENTS_MASK;
    p->getOpt(&o, &rc);
    EXPECT_EQ(o.value, 0x1F3FFu);

    char hex[] = "0x";
    o.id = DbkProcOpt_DISASM_HEX_CONST_OPTION;
    o.text = hex;
    p->setOpt(&o, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_STREQ(p->hexConstOption(), "0x");
    p->getOpt(&o, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OPT_RECORD);  // set only

    o.id = DbkProcOpt_EVALUATOR_OPTION;
    o.value = 1;
    p->getOpt(&o, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OPT_RECORD);  // never set
    o.value = 2;
    p->getOpt(&o, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OPT_RECORD);
    EXPECT_TRUE(boxed("eo.kind >= EOK_SEARCH_PATH"));
    // The same kind is set twice, first with 11 and then with 22. The second replaces the first,
    // leaving one stored option.
    for (uint32_t v : {11u, 22u}) {
        o.value = 0;
        o.count = v;
        p->setOpt(&o, &rc);
    }
    o.value = 0;
    // Cleared so that the 22 checked below must come from getOpt and not from the loop above.
    o.count = 0;
    p->getOpt(&o, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(o.count, 22u);
    EXPECT_EQ(p->evaluatorOptions.size(), 1u);

    // Each range takes two words, so count 2 covers all four.
    uint32_t ranges[4] = {0xC0000005, 0xC0000005, 0x80000001, 0x80000002};
    o.id = DbkProcOpt_1STCHANCE_EXCPT;
    o.count = 2;
    o.ranges = ranges;
    p->setOpt(&o, &rc);
    uint32_t back[2] = {};
    // With room for one range, getOpt fills in just that one and answers the full number, 2, in
    // value.
    o.count = 1;
    o.ranges = back;
    p->getOpt(&o, &rc);
    EXPECT_EQ(o.value, 2u);
    EXPECT_EQ(back[0], 0xC0000005u);

    for (uint32_t id : {13u, 14u}) {
        o.id = id;
        p->setOpt(&o, &rc);
        EXPECT_TRUE(rc.isOk());
    }
    o.id = 99;
    p->setOpt(&o, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OPT_RECORD);
    // Until now size was left as DbkOpt set it. A size of 20 is refused with the same code as an
    // unknown id, so the code alone does not tell the two apart.
    o.size = 20;
    o.id = DbkProcOpt_STOP_ON_DLL_LOAD;
    p->setOpt(&o, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OPT_RECORD);
}

TEST_F(ProcBaseTest, BlockingEventStackHoldsFive) {
    for (uint32_t i = 1; i <= 5; ++i) p->pushBlockingThread(i);
    EXPECT_EQ(p->topBlockingThread(), 5u);
    // Checked before the sixth push, so the box found after it is known to come from that push.
    EXPECT_FALSE(boxed("MAX_BLOCKING_EVENTS"));
    p->pushBlockingThread(6);
    EXPECT_TRUE(boxed("( _nBlockEventThreadIds <= MAX_BLOCKING_EVENTS )"));
    // The sixth id was dropped, not stored over the fifth. Five pops therefore empty the stack,
    // and the one after them raises the underflow assertion.
    EXPECT_EQ(p->topBlockingThread(), 5u);
    for (int i = 0; i < 5; ++i) p->popBlockingThread();
    p->popBlockingThread();
    EXPECT_TRUE(boxed("( _nBlockEventThreadIds > 0 )"));
}

TEST_F(ProcBaseTest, WhySuspendedAndMarkSuspendedTable) {
    FakeThread* t = p->addFakeThread(100);
    t->clntOps = &ide.thread;
    // The pointer was stored by hand, so the reference that goes with it is taken by hand too.
    ide.thread.AddRef();
    struct Row { uint32_t setting; uint32_t state; uint32_t why; };
    const Row rows[] = {
        {TSUSP_BLOCKED, DbkTState_BLOCKED, DbkTStop_UNKNOWN},
        {TSUSP_NOT_SUSPENDED, DbkTState_RUNNABLE, DbkTStop_NOT_STOPPED},
        {TSUSP_SUSPENDED, DbkTState_STOPPED, DbkTStop_UNKNOWN},
        {TSUSP_EVENT_REPORTED, DbkTState_STOPPED, DbkTStop_UNKNOWN},
    };
    t->whyStopped = DbkTStop_UNKNOWN;
    // One thread goes through the rows in order, each starting from the state the last one left.
    // The third row thus shows whyStopped going from NOT_STOPPED back to UNKNOWN.
    for (const Row& r : rows) {
        t->setFaultString("fault %d", 1);
        t->markSuspended(r.setting);
        EXPECT_EQ(t->state, r.state) << r.setting;
        EXPECT_EQ(t->whyStopped, r.why) << r.setting;
        if (r.setting == TSUSP_BLOCKED || r.setting == TSUSP_NOT_SUSPENDED) {
            EXPECT_STREQ(t->fault, "");
        }
    }
    // A pending notification is given when the thread runs again.
    t->pendingNotification = 1;
    t->markSuspended(TSUSP_NOT_SUSPENDED);
    EXPECT_TRUE(ide.log.has("ntfyThread(3)"));
    EXPECT_EQ(t->pendingNotification, 0u);
}

// When one thread reports an event, the others are marked as stopped in sympathy. A thread that
// was already suspended keeps that in its new value, and one that already carries an event mark is
// unchanged.
TEST_F(ProcBaseTest, SuspendedByEventTable) {
    const std::pair<uint32_t, uint32_t> table[] = {
        {TSUSP_SUSPENDED, TSUSP_EVENTSYMPATHY_AND_SUSPENDED},
        {TSUSP_NOT_SUSPENDED, TSUSP_EVENT_SYMPATHY},
        {TSUSP_EVENT_REPORTED, TSUSP_EVENT_REPORTED},
        {TSUSP_EVENT_SYMPATHY, TSUSP_EVENT_SYMPATHY},
        {TSUSP_EVREPORTED_AND_SUSPENDED, TSUSP_EVREPORTED_AND_SUSPENDED},
        {TSUSP_EVENTSYMPATHY_AND_SUSPENDED, TSUSP_EVENTSYMPATHY_AND_SUSPENDED},
    };
    FakeThread* ev = p->addFakeThread(1);
    uint32_t tid = 10;
    for (auto [before, after] : table) {
        FakeThread* t = p->addFakeThread(tid++);
        t->whySuspend = before;
    }
    FakeThread* bad = p->addFakeThread(99);
    // BLOCKED has no row in the table, so this thread brings up the invalid state box.
    bad->whySuspend = TSUSP_BLOCKED;
    // Set beforehand to show that the event drops the registers held for the thread, which may
    // have changed since they were read.
    static_cast<FakeContext*>(ev->context())->haveRegs = true;
    p->suspendedByEvent(1);
    EXPECT_EQ(ev->whySuspend, TSUSP_EVENT_REPORTED);
    EXPECT_FALSE(ev->context()->haveRegs);
    // Starts again at 10 so that each thread is matched with the row it was made from.
    tid = 10;
    for (auto [before, after] : table) EXPECT_EQ(p->findThreadByOsThread(tid++)->whySuspend, after) << before;
    EXPECT_TRUE(boxed("invalid thread suspend state"));
    EXPECT_EQ(p->blockedOnEvent, 1u);
}

// Resuming frees threads stopped in sympathy, but one that reported an event only if it is on top
// of the blocking stack. EVREPORTED_AND_SUSPENDED on top falls back to SUSPENDED, not to running.
TEST_F(ProcBaseTest, ResumeFromEventTable) {
    struct Row { uint32_t state; uint32_t before; bool onTop; uint32_t after; };
    const Row rows[] = {
        {DbkTState_STOPPED, TSUSP_EVENT_SYMPATHY, false, TSUSP_NOT_SUSPENDED},
        {DbkTState_STOPPED, TSUSP_EVENT_REPORTED, true, TSUSP_NOT_SUSPENDED},
        {DbkTState_STOPPED, TSUSP_EVREPORTED_AND_SUSPENDED, true, TSUSP_SUSPENDED},
        {DbkTState_STOPPED, TSUSP_EVENT_REPORTED, false, TSUSP_EVENT_REPORTED},
        {DbkTState_STOPPED, TSUSP_EVREPORTED_AND_SUSPENDED, false, TSUSP_EVREPORTED_AND_SUSPENDED},
        {DbkTState_STOPPED, TSUSP_SUSPENDED, false, TSUSP_SUSPENDED},
        {DbkTState_RUNNABLE, TSUSP_EVENT_SYMPATHY, false, TSUSP_EVENT_SYMPATHY},
    };
    for (const Row& r : rows) {
        // A new process for each row, since resuming changes the thread, the stack and the event
        // count.
        auto* pp = new FakeProc(s, 2, nullptr);
        FakeProc& proc = *pp;
        FakeThread* other = proc.addFakeThread(7);
        FakeThread* t = proc.addFakeThread(8);
        other->whySuspend = TSUSP_NOT_SUSPENDED;
        other->state = DbkTState_RUNNABLE;
        t->state = r.state;
        t->whySuspend = r.before;
        proc.pushBlockingThread(r.onTop ? 8 : 7);
        proc.blockedOnEvent = 1;
        proc.resumeFromEvent(CONT_CONTINUE);
        EXPECT_EQ(t->whySuspend, r.after) << r.before << " top " << r.onTop;
        EXPECT_EQ(proc.blockedOnEvent, 0u);
        ContinueParms::Entry e{};
        // The session shares this list among its processes, so each row takes its entry off before
        // the next. The RUNNABLE row records one too, although its thread is left as it was.
        ASSERT_TRUE(s->continueParms.pop(e));  // a thread was suspended: the value is recorded
        EXPECT_EQ(e.proc, pp);
        EXPECT_EQ(e.cont, CONT_CONTINUE);
        pp->DbkRelease();
    }
    // Nothing suspended: nothing to continue with; NO_CONTINUE keeps the process stopped.
    FakeThread* t = p->addFakeThread(5);
    t->whySuspend = TSUSP_NOT_SUSPENDED;
    p->resumeFromEvent(CONT_EXCPT_CONTINUE, t);
    ContinueParms::Entry e{};
    EXPECT_FALSE(s->continueParms.pop(e));
    p->resumeFromEvent(CONT_NO_CONTINUE, t);
    ASSERT_TRUE(s->continueParms.pop(e));
    EXPECT_EQ(e.cont, CONT_NO_CONTINUE);
    EXPECT_EQ(e.thread, t);
}

TEST_F(ProcBaseTest, CallStackOfARunningThreadIsEmpty) {
    FakeThread* t = p->addFakeThread(3);
    t->state = DbkTState_RUNNABLE;
    // The results start with values that cannot pass for the expected ones, so the checks show
    // that the calls wrote to them.
    uint32_t n = 9, fs = 0, fe = 0, v = 0;
    t->getCallCount(&n);
    EXPECT_EQ(n, 0u);
    CodePos pos{1, 2, 3};
    t->getCallPos(1, &fs, &fe, &v, &pos);
    EXPECT_EQ(pos.f, 0xFFFFFFFAu);
    EXPECT_EQ(pos.l, 0u);
    EXPECT_EQ(pos.s, 0u);
    char buf[8] = "junk";
    t->getCallHeader(1, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    t->getCallHeader(1, nullptr, 0);
    EXPECT_TRUE(boxed("hdr != 0 && hdrSize > 0"));
}

TEST_F(ProcBaseTest, DisassemblerRegistersAndSymbols) {
    FakeThread* t = p->addFakeThread(3);
    DbkRegs* r = t->context()->registers();
    r->EAX = 0x11223344;
    r->EDX = 0xAABBCCDD;
    r->ES = 0x2B;
    struct Row { int n; uint32_t v; };
    // From EAX 0x11223344, number 1 gives the low byte 0x44, 5 the next byte 0x33 and 9 the low
    // half 0x3344. Numbers 19 and 27 both give the whole of EDX.
    const Row rows[] = {{1, 0x44}, {5, 0x33}, {9, 0x3344}, {19, 0xAABBCCDD}, {27, 0xAABBCCDD},
                        {33, 0}, {41, 0x2B}, {47, 0}};
    for (const Row& row : rows) EXPECT_EQ(t->registerValue(row.n), row.v) << row.n;

    char buf[32] = {};
    DbkAddr seg;
    seg.kind = DbkAddr::SEG16;
    EXPECT_FALSE(p->addrToString(seg, buf, sizeof buf));
    // A segmented address is refused without asking the IDE at all.
    EXPECT_EQ(ide.log.count("addrToString"), 0u);
    DbkAddr flat;
    flat.kind = DbkAddr::FLAT32;
    flat.offset = 0x1000;
    ide.proc.symbolText = "main";
    EXPECT_TRUE(p->addrToString(flat, buf, sizeof buf));
    EXPECT_STREQ(buf, "main");
    EXPECT_TRUE(p->nearestSymbol(0x2000, buf, sizeof buf));
    // The buffer still held "main" from the call before, so this name was written by
    // nearestSymbol, and it does not come from symbolText.
    EXPECT_STREQ(buf, "target");
}

}  // namespace
