// Address breakpoint objects and the event log of a real -m32 program, as
// the IDE reaches them through IDbkProc: made before the program runs, planted
// at its first instruction, hit (the IDE decides whether to stop), disabled,
// enabled, deleted while the IDE still holds them; the log's records fetched
// oldest first.
#include <gtest/gtest.h>

#include <cstring>

#include "ElfImage.h"
#include "IBkPt.h"
#include "NativeSession.h"
#include "W32Thread.h"

using namespace dbk;
using namespace dbktest;

namespace {

class BreakpointTest : public NativeSession {
public:
    uint32_t sym(const char* program, const char* name) {
        std::string err;
        auto elf = ElfImage::Read(debuggee(program), err);
        const ElfImage::Symbol* s = elf ? elf->find(name) : nullptr;
        EXPECT_NE(s, nullptr) << name << err;
        return s ? s->value : 0;
    }
    uint32_t hitsOf(W32Proc* p) {
        uint32_t v = 0, n = 0;
        DbkRc rc;
        p->getMem(sym("manyhits", "hits"), 4, &v, &n, &rc);
        return v;
    }
};

TEST_F(BreakpointTest, AnAddressBreakpointFromCreationToDeletion) {
    const uint32_t hit = sym("manyhits", "hit");
    W32Proc* p = create("manyhits");
    ASSERT_NE(p, nullptr);
    // Made before the program exists: kept unverified.
    IDbkAddrBkPt* bp = nullptr;
    p->newAddrBkPt(&ide.bkpt, hit, DbkAddr::FLAT32, 1, AddrBkPt_EXEC, &bp);
    ASSERT_NE(bp, nullptr);
    uint32_t v = 9, flags = 9, options = 9;
    DbkRc rc;
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u);
    bp->getFlags(&flags, &options, &rc);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(options, 0u);
    // The same object answers for the family's face.
    IDbkBkPt* base = nullptr;
    ASSERT_EQ(bp->QueryInterface(IDbkBkPt::IID, reinterpret_cast<void**>(&base)), 0);
    EXPECT_EQ(static_cast<IInterface*>(base), static_cast<IInterface*>(bp));
    base->Release();

    // Planted at the first instruction.
    ASSERT_TRUE(waitForStop());
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    bp->getFlags(&flags, &options, &rc);
    EXPECT_EQ(flags, 0u);
    bp->setOpt(2, &rc);
    bp->setOpt(4, &rc);
    bp->getFlags(&flags, &options, &rc);
    EXPECT_EQ(options, 6u);

    // Hit: the IDE says stop.
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(waitForStop());
    EXPECT_TRUE(ide.log.has(fmt("whenOccurs(0x%x)", hit)));
    auto* t = static_cast<W32Thread*>(p->threads.first());
    EXPECT_EQ(t->whyStopped, DbkTStop_AT_BP);
    EXPECT_EQ(t->context()->eip(), hit);
    EXPECT_EQ(hitsOf(p), 0u);
    // The IDE lets the next two hits pass: the thread stops at the third.
    ide.bkpt.passes = 2;
    ide.log.clear();
    p->run(&rc);
    // From the breakpoint: the thread first steps off it alone, and the run
    // completes once every thread runs.
    EXPECT_TRUE(rc.isPending()) << rc.code();
    ASSERT_TRUE(waitForStop());
    EXPECT_TRUE(ide.log.has(fmt("apiComplete(%u,0,0)", rc.value())));
    EXPECT_EQ(ide.log.count("whenOccurs("), 3u);
    EXPECT_EQ(hitsOf(p), 3u);

    // Disabled: out of the program, and the setting itself tells the IDE nothing.
    ide.log.clear();
    bp->setEnable(0, &rc);
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ide.log.count("onVerified("), 0u);
    EXPECT_EQ(p->breaks().find(hit), nullptr);
    bp->setEnable(1, &rc);
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    ASSERT_NE(p->breaks().find(hit), nullptr);

    // Deleted while the IDE holds it: the object stays, planted no more.
    p->delBkPt(bp);
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(p->breaks().find(hit), nullptr);
    EXPECT_TRUE(p->verifiedList.isEmpty());
    EXPECT_TRUE(p->unverifiedList.isEmpty());
    bp->Release();
    runToExit(p, 10u);
    EXPECT_EQ(ide.bkpt.refs, 1u);  // the kernel gave its reference back
    p->Release();
}

// A planted breakpoint still there when the program ends is taken out and
// the IDE told; delAllBkPts deletes what is left.
TEST_F(BreakpointTest, TheEndOfTheProgramUnverifiesAndDelAllDeletes) {
    const uint32_t hit = sym("manyhits", "hit");
    W32Proc* p = create("manyhits");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    IDbkAddrBkPt* bp = nullptr;
    p->newAddrBkPt(&ide.bkpt, hit, DbkAddr::FLAT32, 1, AddrBkPt_EXEC, &bp);
    ide.bkpt.stopAnswer = 0;
    runToExit(p, 10u);
    EXPECT_EQ(ide.log.count(fmt("whenOccurs(0x%x)", hit)), 10u);
    EXPECT_TRUE(ide.log.has("onVerified(0,0)"));
    uint32_t v = 1;
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u);
    p->delAllBkPts();
    EXPECT_TRUE(p->unverifiedList.isEmpty());
    bp->Release();
    EXPECT_EQ(ide.bkpt.refs, 1u);
    p->Release();
}

// The log holds the program's start, its library loads and unloads and its
// end, fetched oldest first, each numbered after the one before; the IDE is
// told of each.
TEST_F(BreakpointTest, TheEventLogIsFetchedOldestFirst) {
    const std::string lib = debuggee("libshared.so");
    W32Proc* p = create("loader", lib);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    runToExit(p, 36u);
    std::vector<DbkLogEvent> got;
    for (;;) {
        DbkLogEvent ev;
        uint32_t flag = 9;
        p->getNextEvent(&ev, &flag);
        if (!flag) break;
        got.push_back(ev);
    }
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got.front().kind, 0x4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.front().body), debuggee("loader").c_str());
    EXPECT_EQ(got.back().kind, 0x8u);
    bool loaded = false, unloaded = false;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].structSize, 280u);
        if (i) EXPECT_EQ(got[i].number, got[i - 1].number + 1);
        const char* path = reinterpret_cast<const char*>(got[i].body);
        if (got[i].kind == 0x40 && lib == path) loaded = true;
        if (got[i].kind == 0x80 && lib == path) unloaded = loaded;
    }
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(unloaded);
    EXPECT_GE(ide.log.count("ntfyNewEventLogData"), 1u);

    // A record of the wrong size is reported and left as it was.
    DbkLogEvent small;
    small.structSize = 276;
    uint32_t flag = 9;
    p->getNextEvent(&small, &flag);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(small.kind, 0u);
    p->Release();
}

}  // namespace
