// Source breakpoints and statement steps on real -m32 programs with DWARF
// line tables: a breakpoint by file and line, one whose condition the IDE
// evaluates through the thread, one set before its library is loaded (bound
// at the load, unbound at the unload), run to the first source line, and
// statement steps into a function, over a recursive call and out of a line.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>
#include <string>

#include "AddrBreak.h"
#include "NativeEvaluator.h"
#include "NativeSession.h"
#include "W32SrcBkPt.h"
#include "W32Thread.h"

using namespace dbk;
using namespace dbktest;

namespace {

std::string sourceOf(const char* name) { return std::string(DBK_SOURCE_DIR) + "/tests/debuggees/" + name; }

uint32_t lineOf(const char* file, const char* marker) {
    std::ifstream in(sourceOf(file));
    std::string l;
    for (uint32_t n = 1; std::getline(in, l); ++n)
        if (l.find(marker) != std::string::npos) return n;
    return 0;
}

// The IDE's breakpoint whose condition it evaluates in the stopped thread.
struct CondBkPtOps : SrcBkPtOps {
    using SrcBkPtOps::SrcBkPtOps;
    HRESULT whenOccurs(uint32_t addr, IDbkThread* t, uint32_t* stop) override {
        uint32_t r = 0;
        DbkRc rc;
        t->evalCondition(condition.c_str(), nullptr, 0, &r, &rc);
        log.add(fmt("%s.whenOccurs(0x%x) cond %u ok %u", tag.c_str(), addr, r, rc.isOk() ? 1u : 0u));
        *stop = rc.isOk() && r == 1 ? 1 : 0;
        return 0;
    }
    std::string condition;
};

class SourceStepTest : public NativeSession {
public:
    W32Thread* mainThread(W32Proc* p) { return static_cast<W32Thread*>(p->threads.first()); }
    CodePos posOf(W32Proc* p, W32Thread* t) {
        auto* ne = p->nativeEvaluator();
        return ne ? ne->findSourceLine(t->context()->eip(), nullptr, nullptr) : CodePos{};
    }
    uint32_t lineNow(W32Proc* p) { return posOf(p, mainThread(p)).l; }
    // Runs the stopped program to its next stop.
    bool runToStop(W32Proc* p) {
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        EXPECT_TRUE(accepted(rc)) << rc.code();
        return waitForStop();
    }
    // One statement step of the main thread, waited for.
    bool step(W32Proc* p, bool into) {
        ide.log.clear();
        DbkRc rc;
        W32Thread* t = mainThread(p);
        if (into) t->stmtStep(0, &rc);
        else t->stmtStepOver(0, &rc);
        EXPECT_TRUE(rc.isPending()) << rc.code();
        return waitForStop();
    }
    SrcBkPtOps* srcOps(const char* file, uint32_t line, const char* tag) {
        auto* o = new SrcBkPtOps(ide.log, tag);
        o->file = sourceOf(file);
        o->line = line;
        owned.emplace_back(o);
        return o;
    }
    std::vector<std::unique_ptr<SrcBkPtOps>> owned;
};

TEST_F(SourceStepTest, ABreakpointByFileAndLineStopsThereAndListsItsLocations) {
    const uint32_t line = lineOf("srclines.c", "twice body");
    ASSERT_GT(line, 0u);
    W32Proc* p = create("srclines");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    SrcBkPtOps* ops = srcOps("srclines.c", line, "twice");
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(ops, 0, &bp);
    ASSERT_NE(bp, nullptr);
    uint32_t v = 0, n = 0;
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    bp->nLocations(&n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(ide.log.count("twice.onVerified(1,0)"), 1u);
    uint32_t addrs[1] = {};
    int32_t count = 0;
    bp->getLocs(addrs, 1, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(bp->getLocs(nullptr, 4, &count), 0);
    EXPECT_EQ(count, 0);

    // A line without code anywhere makes a breakpoint invalid.
    SrcBkPtOps* none = srcOps("srclines.c", 1, "none");
    IDbkSrcBkPt* bad = nullptr;
    p->newSrcBkPt(none, 0, &bad);
    bad->isVerified(&v);
    EXPECT_EQ(v, 0u);
    bad->isInvalid(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ide.log.count("none.onVerified(0,1)"), 1u);

    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(mainThread(p)->context()->eip(), addrs[0]);
    EXPECT_EQ(lineNow(p), line);
    EXPECT_EQ(ide.log.count("twice.whenOccurs(0x"), 1u);
    // Disabled: the int3 goes, and the program runs to its end.
    DbkRc rc;
    bp->setEnable(0, &rc);
    EXPECT_EQ(p->breaks().find(addrs[0]), nullptr);
    runToExit(p, 45);
    p->delBkPt(bp);
    p->delBkPt(bad);
    bp->Release();
    bad->Release();
    p->Release();
}

TEST_F(SourceStepTest, AConditionEvaluatedInTheThreadStopsOnlyOnTheFourthPass) {
    const uint32_t line = lineOf("srclines.c", "pass line");
    W32Proc* p = create("srclines");
    ASSERT_TRUE(waitForStop());
    auto* ops = new CondBkPtOps(ide.log, "cond");
    owned.emplace_back(ops);
    ops->file = sourceOf("srclines.c");
    ops->line = line + 1;   // the call line, after passes was written
    ops->condition = "passes == 4";
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(ops, 0, &bp);
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(ide.log.count("cond.whenOccurs(0x"), 4u);
    size_t falses = 0, trues = 0;
    for (const auto& e : ide.log.entries()) {
        falses += e.find("cond 0 ok 1") != std::string::npos;
        trues += e.find("cond 1 ok 1") != std::string::npos;
    }
    EXPECT_EQ(falses, 3u);
    EXPECT_EQ(trues, 1u);
    char buf[64] = {};
    uint32_t r = 0, o1 = 0, o2 = 0, o3 = 0;
    DbkRc rc;
    mainThread(p)->evaluate("i", buf, sizeof buf, &r, 0, 0, 0, 0, 0, &o1, &o2, &o3, &rc);
    EXPECT_STREQ(buf, "4");
    p->delBkPt(bp);
    bp->Release();
    runToExit(p, 45);
    p->Release();
}

TEST_F(SourceStepTest, RunToTheFirstSourceLineStopsAtMain) {
    W32Proc* p = create("srclines");
    ASSERT_TRUE(waitForStop());
    ide.log.clear();
    DbkRc rc;
    p->runToFirstSource(&rc);
    ASSERT_TRUE(rc.isPending()) << rc.code();
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(lineNow(p), lineOf("srclines.c", "int main(void)"));
    EXPECT_EQ(p->runHndlr().sourceTraps(), 0u);   // the traps are gone again
    // A program without line tables has no source to run to.
    runToExit(p, 45);
    p->Release();
}

TEST_F(SourceStepTest, StatementStepsIntoAFunctionOverARecursiveCallAndOn) {
    const uint32_t callLine = lineOf("srclines.c", "call line");
    W32Proc* p = create("srclines");
    ASSERT_TRUE(waitForStop());
    SrcBkPtOps* ops = srcOps("srclines.c", callLine, "call");
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(ops, 0, &bp);
    ASSERT_TRUE(runToStop(p));
    ASSERT_EQ(lineNow(p), callLine);
    // A second step of the same thread while one is under way is refused.
    ide.log.clear();
    DbkRc first, second;
    mainThread(p)->stmtStep(0, &first);
    mainThread(p)->stmtStepOver(0, &second);
    EXPECT_TRUE(first.isPending());
    EXPECT_EQ(second.code(), uint32_t(DBKERR_RUN_CMD));
    // Into the call: the first line of twice.
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(lineNow(p), lineOf("srclines.c", "int twice"));
    ASSERT_TRUE(step(p, false));
    EXPECT_EQ(lineNow(p), lineOf("srclines.c", "twice body"));
    ASSERT_TRUE(step(p, false));
    ASSERT_TRUE(step(p, false));
    // Out of twice, back in the caller's statement, which goes on to the
    // loop's next line.
    ASSERT_TRUE(step(p, false));
    uint32_t l = lineNow(p);
    EXPECT_TRUE(l == callLine || l == lineOf("srclines.c", "for (i = 1")) << l;
    p->delBkPt(bp);
    bp->Release();

    // Over the recursive call: the next line, with depth's whole recursion done.
    const uint32_t recLine = lineOf("srclines.c", "recursion line");
    SrcBkPtOps* rops = srcOps("srclines.c", recLine, "rec");
    IDbkSrcBkPt* rbp = nullptr;
    p->newSrcBkPt(rops, 0, &rbp);
    ASSERT_TRUE(runToStop(p));
    ASSERT_EQ(lineNow(p), recLine);
    ASSERT_TRUE(step(p, false));
    EXPECT_EQ(lineNow(p), lineOf("srclines.c", "after recursion"));
    uint32_t counter = 0, n = 0;
    DbkRc rc;
    char buf[64] = {};
    uint32_t r = 0, o1 = 0, o2 = 0, o3 = 0;
    mainThread(p)->evaluate("counter", buf, sizeof buf, &r, 0, 0, 0, 0, 0, &o1, &o2, &o3, &rc);
    EXPECT_STREQ(buf, "3");
    (void)counter;
    (void)n;
    p->delBkPt(rbp);
    rbp->Release();
    runToExit(p, 45);
    p->Release();
}

TEST_F(SourceStepTest, ABreakpointInALibraryBindsAtItsLoadAndUnbindsAtItsUnload) {
    const uint32_t line = lineOf("libsrc.c", "library line");
    W32Proc* p = create("loader", debuggee("libsrc.so"));
    ASSERT_TRUE(waitForStop());
    SrcBkPtOps* ops = srcOps("libsrc.c", line, "lib");
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(ops, 0, &bp);
    uint32_t v = 9;
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u);   // no module knows the file yet
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(ide.log.count("lib.onVerified(1,0)"), 1u);
    EXPECT_EQ(ide.log.count("lib.whenOccurs(0x"), 1u);
    EXPECT_EQ(lineNow(p), line);
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    uint32_t at = 0;
    int32_t count = 0;
    bp->getLocs(&at, 1, &count);
    ASSERT_EQ(count, 1);
    // At the unload the location goes: unverified, ready to bind again, and
    // no int3 of ours is left in the memory the library had.
    ide.log.clear();
    p->opts.stopOnDllUnload = 1;
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(ide.log.count("lib.onVerified(0,0)"), 1u);
    EXPECT_EQ(p->breaks().find(at), nullptr);
    EXPECT_EQ(p->debuggee()->plantedBreaks().count(at), 0u);
    p->opts.stopOnDllUnload = 0;
    runToExit(p, 36);
    bp->isVerified(&v);
    EXPECT_EQ(v, 0u);
    bp->nLocations(&v);
    EXPECT_EQ(v, 0u);
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

TEST_F(SourceStepTest, ABreakpointWhoseInt3CannotBeWrittenIsNotVerified) {
    const uint32_t line = lineOf("srclines.c", "twice body");
    W32Proc* p = create("srclines");
    ASSERT_TRUE(waitForStop());
    // The emulator goes away under the stopped program: the line's address
    // is found, but no int3 can be written there.
    ASSERT_EQ(::kill(pid_t(p->osPid()), SIGKILL), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SrcBkPtOps* ops = srcOps("srclines.c", line, "dead");
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(ops, 0, &bp);
    uint32_t v = 9, n = 9;
    bp->isVerified(&v);
    bp->nLocations(&n);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ide.log.count("dead.onVerified(1,"), 0u);
    p->delBkPt(bp);
    bp->Release();
    DbkRc rc;
    p->terminate(0, &rc);
    serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; });
    p->Release();
}

TEST_F(SourceStepTest, AStepOverEndedByABreakpointInTheCalleeLeavesNothingBehind) {
    const uint32_t callLine = lineOf("srclines.c", "call line");
    W32Proc* p = create("srclines");
    ASSERT_TRUE(waitForStop());
    IDbkSrcBkPt* atCall = nullptr;
    IDbkSrcBkPt* inTwice = nullptr;
    p->newSrcBkPt(srcOps("srclines.c", callLine, "call"), 0, &atCall);
    p->newSrcBkPt(srcOps("srclines.c", lineOf("srclines.c", "twice body"), "twice"), 0, &inTwice);
    ASSERT_TRUE(runToStop(p));
    ASSERT_EQ(lineNow(p), callLine);
    // The step over the call stops at the breakpoint inside it instead.
    ASSERT_TRUE(step(p, false));
    EXPECT_EQ(lineNow(p), lineOf("srclines.c", "twice body"));
    EXPECT_TRUE(mainThread(p)->whyStopped & DbkTStop_AT_BP);
    p->delBkPt(inTwice);
    inTwice->Release();
    // The step's return breakpoint went with it: the next stop is the
    // breakpoint at the start of the call line, not the return address.
    ASSERT_TRUE(runToStop(p));
    uint32_t at = 0;
    int32_t n = 0;
    atCall->getLocs(&at, 1, &n);
    EXPECT_EQ(mainThread(p)->context()->eip(), at);
    p->delBkPt(atCall);
    atCall->Release();
    runToExit(p, 45);
    p->Release();
}

TEST_F(SourceStepTest, AStepIntoAFunctionWithoutSourceComesBackToTheNextLine) {
    const uint32_t libcLine = lineOf("srclines.c", "libc call");
    for (uint32_t toSource : {1u, 0u}) {
        SCOPED_TRACE(toSource);
        ide.log.clear();
        W32Proc* p = create("srclines");
        ASSERT_TRUE(waitForStop());
        IDbkSrcBkPt* bp = nullptr;
        p->newSrcBkPt(srcOps("srclines.c", libcLine, "libc"), 0, &bp);
        ASSERT_TRUE(runToStop(p));
        ASSERT_EQ(lineNow(p), libcLine);
        ide.log.clear();
        DbkRc rc;
        mainThread(p)->stmtStep(toSource, &rc);
        ASSERT_TRUE(rc.isPending());
        ASSERT_TRUE(waitForStop());
        EXPECT_EQ(lineNow(p), libcLine + 1);
        EXPECT_EQ(p->runHndlr().sourceTraps(), 0u);
        p->delBkPt(bp);
        bp->Release();
        runToExit(p, 45);
        p->Release();
    }
}

}  // namespace
