// Data breakpoints of a real -m32 program, watched through page protection:
// the write that changes a global stops it, writes beside it or of the same
// value do not; swapped bytes count as a change; a read breakpoint on a page
// that was read-only still sees reads; ranges are validated.
#include <gtest/gtest.h>

#include <fstream>

#include "DataBkPt.h"
#include "ElfImage.h"
#include "IBkPt.h"
#include "NativeEvaluator.h"
#include "NativeSession.h"
#include "W32Thread.h"

using namespace dbk;
using namespace dbktest;

namespace {

uint32_t lineOf(const char* marker) {
    std::ifstream in(std::string(DBK_SOURCE_DIR) + "/tests/debuggees/watched.c");
    std::string l;
    for (uint32_t n = 1; std::getline(in, l); ++n)
        if (l.find(marker) != std::string::npos) return n;
    return 0;
}

class DataBkPtTest : public NativeSession {
public:
    uint32_t sym(const char* name) {
        std::string err;
        auto elf = ElfImage::Read(debuggee("watched"), err);
        const ElfImage::Symbol* s = elf ? elf->find(name) : nullptr;
        EXPECT_NE(s, nullptr) << name << err;
        return s ? s->value : 0;
    }
    uint32_t lineNow(W32Proc* p) {
        auto* t = static_cast<W32Thread*>(p->threads.first());
        return p->nativeEvaluator()->findSourceLine(t->context()->eip() - 1, nullptr, nullptr).l;
    }
    bool runToStop(W32Proc* p) {
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        EXPECT_TRUE(accepted(rc)) << rc.code();
        return waitForStop();
    }
    IDbkAddrBkPt* watch(W32Proc* p, uint32_t addr, uint32_t len, uint32_t access) {
        IDbkAddrBkPt* bp = nullptr;
        p->newAddrBkPt(&ide.bkpt, addr, DbkAddr::FLAT32, len, access, &bp);
        return bp;
    }
};

TEST_F(DataBkPtTest, AWriteBreakpointStopsOnTheWritesThatChangeTheWatchedBytes) {
    W32Proc* p = create("watched");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    IDbkAddrBkPt* w = watch(p, sym("watched"), 4, AddrBkPt_WRITE);
    IDbkAddrBkPt* pr = watch(p, sym("pair"), 2, AddrBkPt_WRITE);
    uint32_t v = 0;
    w->isVerified(&v);
    ASSERT_EQ(v, 1u);
    ASSERT_EQ(p->dataBkPts()->pages().size(), 1u);
    // Stops after the write that changed it, not at the neighbour's writes
    // or the write of the same value.
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(ide.log.count("whenOccurs(0x"), 1u);
    EXPECT_EQ(lineNow(p), lineOf("changes watched"));
    uint32_t eff = 0, write = 0, valid = 0;
    w->occurInfo(&eff, &write, &valid);
    EXPECT_EQ(valid, 0u);   // told only while the IDE is asked
    int value = 0;
    uint32_t n = 0;
    DbkRc rc;
    p->getMem(sym("watched"), 4, &value, &n, &rc);
    EXPECT_EQ(value, 8);
    // Two bytes swapped: the copy sees it (an XOR of the bytes would not).
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(lineNow(p), lineOf("swaps pair"));
    p->delBkPt(w);
    p->delBkPt(pr);
    EXPECT_TRUE(p->dataBkPts()->pages().empty());
    w->Release();
    pr->Release();
    runToExit(p, 11);
    p->Release();
}

TEST_F(DataBkPtTest, AReadBreakpointOnAReadOnlyPageStillSeesReads) {
    W32Proc* p = create("watched");
    ASSERT_TRUE(waitForStop());
    IDbkAddrBkPt* w = watch(p, sym("pair"), 2, AddrBkPt_WRITE);
    ASSERT_EQ(p->dataBkPts()->pages().begin()->second.prot, 1u);   // read-only for the write breakpoint
    IDbkAddrBkPt* r = watch(p, sym("watched"), 4, AddrBkPt_READ);
    uint32_t v = 0;
    r->isVerified(&v);
    ASSERT_EQ(v, 1u);
    EXPECT_EQ(p->dataBkPts()->pages().begin()->second.prot, 0u);   // no access: reads fault too
    // The first access to watched is the write of the same value: a read
    // breakpoint sees every access in its range.
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(ide.log.count("whenOccurs(0x"), 1u);
    auto* t = static_cast<W32Thread*>(p->threads.first());
    EXPECT_EQ(p->nativeEvaluator()->findSourceLine(t->context()->eip(), nullptr, nullptr).l, lineOf("    watched = 7;"));
    // And on to the read of it in the program's last statements.
    ASSERT_TRUE(runToStop(p));
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(p->nativeEvaluator()->findSourceLine(t->context()->eip(), nullptr, nullptr).l, lineOf("reads watched"));
    p->delBkPt(w);
    p->delBkPt(r);
    w->Release();
    r->Release();
    runToExit(p, 11);
    p->Release();
}

TEST_F(DataBkPtTest, RangesAreValidated) {
    W32Proc* p = create("watched");
    ASSERT_TRUE(waitForStop());
    const uint32_t at = sym("watched");
    struct Case {
        uint32_t addr, len;
        uint32_t verified;
    } cases[] = {{at, 3, 0}, {at + 1, 2, 0}, {at + 2, 4, 0}, {at, 0, 0}, {at, 8, 0}, {0x10, 4, 0}, {at + 2, 2, 1},
                 {at + 3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr - at);
        SCOPED_TRACE(c.len);
        IDbkAddrBkPt* bp = watch(p, c.addr, c.len, AddrBkPt_WRITE);
        uint32_t v = 9;
        bp->isVerified(&v);
        EXPECT_EQ(v, c.verified);
        p->delBkPt(bp);
        bp->Release();
    }
    EXPECT_TRUE(p->dataBkPts()->pages().empty());
    // A write breakpoint on code is a code breakpoint.
    IDbkAddrBkPt* code = watch(p, sym("main"), 4, AddrBkPt_WRITE);
    uint32_t v = 0;
    code->isVerified(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(static_cast<IAddrBkPt*>(code)->access, uint32_t(AddrBkPt_EXEC));
    p->delBkPt(code);
    code->Release();
    runToExit(p, 11);
    p->Release();
}

TEST_F(DataBkPtTest, ABreakpointMadeBeforeTheFirstInstructionIsPlantedThere) {
    W32Proc* p = create("watched");
    IDbkAddrBkPt* w = watch(p, sym("watched"), 4, AddrBkPt_WRITE);
    uint32_t v = 9;
    w->isVerified(&v);
    EXPECT_EQ(v, 0u);
    ASSERT_TRUE(waitForStop());
    w->isVerified(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ide.log.count("onVerified(1,0)"), 1u);
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(lineNow(p), lineOf("changes watched"));
    p->delBkPt(w);
    w->Release();
    runToExit(p, 11);
    p->Release();
}

}  // namespace
