// The exception-event breakpoint of a native program: a fault asks the IDE,
// whose answer makes the stop at the fault the breakpoint's or a plain one.
#include <gtest/gtest.h>

#include "IBkPt.h"
#include "NativeSession.h"
#include "W32Thread.h"

using namespace dbk;
using namespace dbktest;

namespace {

class EventBkPtTest : public NativeSession {};

TEST_F(EventBkPtTest, AFaultAsksTheExceptionBreakpointWhoseStopItBecomes) {
    for (uint32_t answer : {1u, 0u}) {
        SCOPED_TRACE(answer);
        ide.log.clear();
        W32Proc* p = create("fault");
        ASSERT_TRUE(waitForStop());
        ide.bkpt.stopAnswer = answer;
        IDbkXEvBkPt* bp = nullptr;
        p->setXEvBkPt(&ide.bkpt, &bp);
        ASSERT_NE(bp, nullptr);
        IDbkXEvBkPt* again = nullptr;
        p->setXEvBkPt(&ide.bkpt, &again);
        EXPECT_EQ(again, bp);   // one per process
        again->Release();
        uint32_t v = 0;
        bp->isVerified(&v);
        EXPECT_EQ(v, 1u);
        EXPECT_EQ(ide.log.count("onVerified(1,0)"), 1u);
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        // The fault stops the thread either way; the stop is the
        // breakpoint's when the IDE says so.
        ASSERT_TRUE(waitForStop());
        EXPECT_EQ(ide.log.count("whenOccurs(0x"), 1u);
        auto* t = static_cast<W32Thread*>(p->threads.first());
        EXPECT_EQ(t->whyStopped, answer ? uint32_t(DbkTStop_FAULT | DbkTStop_XEV) : uint32_t(DbkTStop_FAULT));
        uint8_t record[268] = {1};
        DbkRc orc;
        bp->occurInfo(t, record, &orc);
        EXPECT_EQ(record[0], 0u);   // no C++ event kind for a fault
        EXPECT_EQ(orc.code(), 9u);
        p->terminate(0, &rc);
        ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
        p->delBkPt(bp);
        bp->Release();
        p->Release();
    }
}

TEST_F(EventBkPtTest, TheMemoryCheckersBreakpointIsAcceptedAndStaysInert) {
    W32Proc* p = create("counter");
    ASSERT_TRUE(waitForStop());
    IDbkSREvBkPt* bp = nullptr;
    p->setSREvBkPt(&ide.bkpt, &bp);
    ASSERT_NE(bp, nullptr);
    IDbkSREvBkPt* again = nullptr;
    p->setSREvBkPt(nullptr, &again);
    EXPECT_EQ(again, bp);
    again->Release();
    uint32_t v = 9;
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u);
    bp->isInvalid(&v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ide.log.count("onVerified("), 0u);
    p->delBkPt(bp);
    bp->Release();
    runToExit(p, 5);
    p->Release();
}

}  // namespace
