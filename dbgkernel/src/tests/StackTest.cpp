// Call-stack composites, the code-position map, link units of an evaluator,
// the cross-process step map and the event-thread base, on constructed inputs.
#include <gtest/gtest.h>

#include <atomic>

#include "CrossProcStepMap.h"
#include "DbgEvThread.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IInspect.h"
#include "ILinkUnit.h"
#include "KernelFixture.h"

using namespace dbk;
using namespace dbktest;

namespace {

// A source that reports fixed frames {address, name}.
struct Frames {
    // Kept in the order in which the source reports them. Callers number frames from 1, hence the
    // i - 1 in the accessors, and i must lie between 1 and the count.
    std::vector<std::pair<uint32_t, std::string>> frames;
    uint32_t count(IThread*) { return uint32_t(frames.size()); }
    // An empty name leaves an empty string in the buffer, which marks the frame as unnamed; an
    // address of 0 marks it as unknown. The tests below use both.
    uint32_t header(uint32_t i, char* buf, uint32_t size) {
        std::snprintf(buf, size, "%s", frames[i - 1].second.c_str());
        return frames[i - 1].first;
    }
};

// A stack source that belongs to no evaluator. The tests make it as a local and register it by
// reference, so they must take it out of the process's list before it goes out of scope.
class FakeSource : public StackSource {
public:
    explicit FakeSource(std::vector<std::pair<uint32_t, std::string>> f, const char* n) : f_{std::move(f)}, n_(n) {}
    uint32_t getCallCount(IThread* t) override { return f_.count(t); }
    uint32_t getCallHeader(IThread*, uint32_t i, char* buf, uint32_t size) override { return f_.header(i, buf, size); }
    CodePos getCallPos(IThread*, uint32_t i, uint32_t* s, uint32_t* e, uint32_t*) override {
        *s = *e = f_.frames[i - 1].first;
        // The first field repeats the source's own frame number, so a test can tell which frame
        // was asked for after the composite has reordered them.
        return CodePos{i, 10 * i, 0};
    }
    const char* name() override { return n_; }
    Frames f_;
    const char* n_;
};

// Both an evaluator and a stack source, so one object can be added to the process and also
// contribute frames. The tests never delete it after addEvaluator.
class FakeEvaluator : public IEvaluator, public StackSource {
public:
    FakeEvaluator(IProc* p, std::vector<std::pair<uint32_t, std::string>> f) : IEvaluator(p, DbkEval_QCC), f_{std::move(f)} {}
    uint32_t getCallCount(IThread* t) override { return f_.count(t); }
    uint32_t getCallHeader(IThread*, uint32_t i, char* buf, uint32_t size) override { return f_.header(i, buf, size); }
    CodePos getCallPos(IThread*, uint32_t i, uint32_t* s, uint32_t* e, uint32_t*) override {
        *s = *e = f_.frames[i - 1].first;
        return CodePos{i, i, 0};
    }
    const char* name() override { return "eval"; }
    Frames f_;
};

// A link unit whose only real content is its list of file names; compilation units and entry
// points are reported as empty. The names handed out point into files_, so they last only as long
// as the unit.
class FakeUnit : public ILinkUnit {
public:
    FakeUnit(IEvaluator* e, ModuleRecord* m, uint32_t key, std::vector<std::string> files)
        : ILinkUnit(e, m, key, 1, 0x8048000), files_(std::move(files)) {}
    HRESULT getFuncEntryPoints(uint32_t* r) override { *r = 0; return 0; }
    HRESULT getFileCnt(uint32_t* c) override { *c = uint32_t(files_.size()); return 0; }
    // File numbers start at 1; 0 or a number past the end gives a null name, not an error.
    HRESULT getFileName(uint32_t i, const char** t) override {
        *t = i >= 1 && i <= files_.size() ? files_[i - 1].c_str() : nullptr;
        return 0;
    }
    HRESULT setFileName(uint32_t, const char*, DbkRc* rc) override { *rc = DbkRc::ok(); return 0; }
    HRESULT getCompUnitCnt(uint32_t* c, DbkRc* rc) override { *c = 0; *rc = DbkRc::ok(); return 0; }
    HRESULT getCompUnitNames(uint32_t, uint32_t* r) override { *r = 0; return 0; }
    HRESULT getCompUnitEntryPoints(uint32_t, uint32_t* r) override { *r = 0; return 0; }
    std::vector<std::string> files_;
};

// Adds a stopped thread with id 10 to the process made by the base fixture; the base SetUp must
// run first because it provides p.
class StackTest : public KernelFixture {
protected:
    void SetUp() override {
        KernelFixture::SetUp();
        t = p->addFakeThread(10);
        t->state = DbkTState_STOPPED;
    }
    // Reads the merged list in the composite's own order, so the tests can see whether it was
    // sorted. The list is filled by getCallCount, which has to be called first.
    std::vector<uint32_t> addrs() {
        std::vector<uint32_t> v;
        for (auto& h : t->stack.headers()) v.push_back(h.frameAddr);
        return v;
    }
    FakeThread* t;
};

// Two complete sources are merged and sorted by rising address: 0x120 and 0x100 from the evaluator
// with 0x110 from orb give 0x100, 0x110, 0x120.
TEST_F(StackTest, CompositeMergesSourcesByFrameAddress) {
    auto* eval = new FakeEvaluator(p, {{0x120, "f"}, {0x100, "g"}});
    p->addEvaluator(eval);
    t->setEvaluatorObj(eval);
    FakeSource orb({{0x110, "orb"}}, "orb");
    p->stackSources.appendRef(&orb);
    uint32_t n = 0;
    t->getCallCount(&n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(addrs(), (std::vector<uint32_t>{0x100, 0x110, 0x120}));
    char buf[16];
    // Frame 2 of the merged list is orb's only frame, so the composite has to ask orb for its
    // frame 1.
    t->getCallHeader(2, buf, sizeof buf);
    EXPECT_STREQ(buf, "orb");
    uint32_t fs = 0, fe = 0, v = 0;
    CodePos pos;
    // The composite's frame 1 is address 0x100, which the evaluator reported second; the call must
    // be passed on with the evaluator's number, not the composite's.
    t->getCallPos(1, &fs, &fe, &v, &pos);
    EXPECT_EQ(fs, 0x100u);
    EXPECT_EQ(pos.f, 2u);  // the evaluator's second frame
    // orb is a local, so the process must not keep a pointer to it after the test.
    p->stackSources.removeByPayload(&orb);
}

// Both sources report the same two addresses, and each address may appear once, so four reports
// give two frames. At 0x200 the later report wins because the first has no name; at 0x300 both
// have one and the first stays.
TEST_F(StackTest, DuplicateFramesKeepTheNamedOne) {
    auto* eval = new FakeEvaluator(p, {{0x200, ""}, {0x300, "main"}});
    p->addEvaluator(eval);
    t->setEvaluatorObj(eval);
    FakeSource other({{0x200, "named"}, {0x300, "again"}}, "other");
    p->stackSources.appendRef(&other);
    uint32_t n = 0;
    t->getCallCount(&n);
    EXPECT_EQ(n, 2u);
    const auto& h = t->stack.headers();
    EXPECT_EQ(h[0].src, &other);  // the named report replaced the unnamed one
    // Compared as a StackSource because that is the base through which the composite knows the
    // evaluator.
    EXPECT_EQ(h[1].src, static_cast<StackSource*>(eval));
    p->stackSources.removeByPayload(&other);
}

// Address 0 ends the partial source: 0x400 before it is kept, 0x600 after it is never taken.
TEST_F(StackTest, AnIncompleteSourceStopsAtItsFirstUnknownFrame) {
    auto* eval = new FakeEvaluator(p, {{0x500, "a"}});
    p->addEvaluator(eval);
    t->setEvaluatorObj(eval);
    FakeSource partial({{0x400, "x"}, {0, "lost"}, {0x600, "never"}}, "partial");
    p->stackSources.appendRef(&partial);
    uint32_t n = 0;
    t->getCallCount(&n);
    // Sorting would have put 0x400 first; here the frames stay in the order the sources were
    // asked.
    EXPECT_EQ(addrs(), (std::vector<uint32_t>{0x500, 0x400}));  // one complete contributor: no sort
    p->stackSources.removeByPayload(&partial);
}

TEST_F(StackTest, CodePositionMapIds) {
    CodePosMap m;
    // Made-up pointers that serve only as keys; the map must compare them and never follow them.
    auto* e1 = reinterpret_cast<IEvaluator*>(0x10);
    auto* e2 = reinterpret_cast<IEvaluator*>(0x20);
    // An id stands for the pair of evaluator and source number: the same 7 gets different ids
    // under e1 and e2, and asking again returns the first one. Numbering starts at 0x80000001.
    EXPECT_EQ(m.idFor(e1, 7, true), 0x80000001u);
    EXPECT_EQ(m.idFor(e2, 7, true), 0x80000002u);
    EXPECT_EQ(m.idFor(e1, 7, true), 0x80000001u);
    // With false as last argument nothing is added; an unknown pair gives 0x80000000, which is no
    // valid id.
    EXPECT_EQ(m.idFor(e1, 8, false), 0x80000000u);
    CodePos pos{3, 4, 7};
    // Export replaces the evaluator's number 7 by the map's id within the record, and import puts
    // the 7 back and returns the evaluator it belongs to.
    m.exportCodePos(e2, &pos);
    EXPECT_EQ(pos.s, 0x80000002u);
    EXPECT_EQ(m.importCodePos(&pos), e2);
    EXPECT_EQ(pos.s, 7u);
    // An id never given out yields null and leaves the position unchanged, but it also raises an
    // assertion, which the last check looks for.
    CodePos bogus{1, 2, 0x80000099};
    EXPECT_EQ(m.importCodePos(&bogus), nullptr);
    EXPECT_EQ(bogus.s, 0x80000099u);
    EXPECT_FALSE(boxes().empty());
}

// Follows a link unit from its announcement to the IDE through file lookup and removal to being
// made again for the same module.
TEST_F(StackTest, LinkUnitsOfAnEvaluator) {
    auto* eval = new FakeEvaluator(p, {});
    p->addEvaluator(eval);
    eval->clntOps = &ide.evaluator;
    // clntOps is set directly and not through a call that would take a reference, so the
    // evaluator's reference is added by hand.
    ide.evaluator.AddRef();
    ModuleRecord mod;
    mod.base = 0x8048000;
    mod.fullPath = "/bin/true";
    mod.moduleName = "true";
    auto* u = new FakeUnit(eval, &mod, 42, {"src\\main.c", "other\\util.c", "lib\\deep\\util.c", "UTIL.H"});
    eval->addLinkUnit(u);
    EXPECT_EQ(u->id, 0x80000001u);
    EXPECT_TRUE(ide.log.has("ntfyLinkUnitDelta(0x80000001,1,1)"));
    // The callback object comes from the IDE in reply to the announcement.
    EXPECT_EQ(u->clntOps, &ide.linkUnit);
    EXPECT_EQ(p->findLinkUnitById(0x80000001), u);

    struct Row { const char* name; uint32_t index; };
    const Row rows[] = {{"SRC\\MAIN.C", 1}, {"x\\deep\\util.c", 3}, {"other\\util.c", 2}, {"nothing.c", 0},
                        {"util.h", 4}, {"/abs/deep/util.c", 3}};
    for (const Row& r : rows) {
        uint32_t i = 99;
        u->getFileIndex(r.name, &i);
        EXPECT_EQ(i, r.index) << r.name;
    }
    uint32_t ids[1] = {}, n = 0;
    // With room for none, the count is still reported and the array is not touched.
    eval->getLinkUnitIds(ids, 0, &n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(ids[0], 0u);

    const char* path = nullptr;
    uint32_t mtime = 0;
    u->pathName(&path, &mtime);
    EXPECT_STREQ(path, "/bin/true");
    // The time comes from the file on disk, so the module has to name a file that exists.
    EXPECT_GT(mtime, 0u);
    // The arguments reach the IDE in reverse order, with the name first.
    EXPECT_EQ(u->forwardEntryPoint(1, 2, 3, "four"), 1u);
    EXPECT_TRUE(ide.log.has("entryPointInfo(four,3,2,1)"));

    // A unit made again for the same module gets its old id; null callbacks stay null.
    eval->removeLinkUnit(u);
    EXPECT_TRUE(ide.log.has("ntfyLinkUnitDelta(0x80000001,0,1)"));
    // From here the IDE double offers no callback object for new units, and the unit must then be
    // left with null.
    ide.evaluator.giveLinkUnitOps = false;
    auto* again = new FakeUnit(eval, &mod, 42, {});
    eval->addLinkUnit(again);
    EXPECT_EQ(again->id, 0x80000001u);
    EXPECT_EQ(again->clntOps, nullptr);
    // Must also take the units out of the module's own list, since mod is a local and ends with
    // this test.
    eval->freeAllLinkUnits();
    EXPECT_EQ(eval->linkUnitCount, 0u);
    EXPECT_TRUE(mod.units.isEmpty());
}

TEST_F(StackTest, InspectorsOfAGoneThreadAreUnavailable) {
    // Stubs out the whole interface, as only the base class's resultsAvailable and its
    // invalidation are under test.
    struct Insp : IInspect {
        using IInspect::IInspect;
        HRESULT inspkind(uint32_t*) override { return 0; }
        HRESULT flags(uint32_t*) override { return 0; }
        HRESULT memberCount(uint32_t*) override { return 0; }
        HRESULT propertyCount(uint32_t*) override { return 0; }
        HRESULT methodCount(uint32_t*) override { return 0; }
        HRESULT titleLine(const char**) override { return 0; }
        HRESULT typeName(const char**) override { return 0; }
        HRESULT address(uint32_t*) override { return 0; }
        HRESULT value(const char**) override { return 0; }
        HRESULT originalString(const char**) override { return 0; }
        HRESULT errStr(const char**) override { return 0; }
        HRESULT setInspectRange(uint32_t, uint32_t) override { return 0; }
        HRESULT inspectRangeStartIndex(uint32_t*) override { return 0; }
        HRESULT objectSourcePos(CodePos*) override { return 0; }
        HRESULT getMember(uint32_t, const char**, const char**, const char**, uint32_t*, uint32_t*, uint32_t*,
                          uint32_t*, DbkRc*) override { return 0; }
        HRESULT getProperty(uint32_t, const char**, const char**, const char**, uint32_t*, uint32_t*, DbkRc*) override { return 0; }
        HRESULT getMeth(uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return 0; }
        HRESULT inspRc(uint32_t*) override { return 0; }
        HRESULT refreshInspector(uint32_t*) override { return 0; }
        HRESULT verifyInspector(uint32_t*) override { return 0; }
        HRESULT changeInspectValue(uint32_t, const char*, uint32_t*, DbkRc*) override { return 0; }
        HRESULT changePropertyValue(uint32_t, const char*, uint32_t*, DbkRc*) override { return 0; }
        HRESULT setOptions(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) override { return 0; }
        HRESULT setDisplayFlags(uint32_t, uint32_t*) override { return 0; }
    };
    FakeThread* other = p->addFakeThread(11);
    auto* a = new Insp(t);
    auto* b = new Insp(other);
    // Made from another inspector and not from a thread, so its thread can come only from its
    // parent a.
    auto* sub = new Insp(static_cast<IInspect*>(a));
    DbkRc rc;
    a->resultsAvailable(&rc);
    EXPECT_TRUE(rc.isOk());
    // Makes the inspectors of t unavailable, including the one derived from a; b belongs to thread
    // 11 and keeps its results.
    p->invalidateInspectors(t);
    a->resultsAvailable(&rc);
    EXPECT_EQ(rc.code(), DBKERR_EVAL);
    sub->resultsAvailable(&rc);
    EXPECT_EQ(rc.code(), DBKERR_EVAL);
    b->resultsAvailable(&rc);
    EXPECT_TRUE(rc.isOk());
    // Releasing the last reference also takes an inspector out of the process's list, which must
    // end up empty.
    for (IInspect* i : {a, b, sub}) i->DbkRelease();
    EXPECT_TRUE(p->inspectors.isEmpty());
}

TEST_F(StackTest, CrossProcessStepMap) {
    CrossProcStepMap m;
    // The first transaction number is 0x80000000 and the next ones count up from there.
    EXPECT_EQ(m.newTransaction(), 0x80000000u);
    EXPECT_EQ(m.newTransaction(), 0x80000001u);
    // Items are found by transaction number, so the order in which they are added does not matter.
    m.addItem(p, t, nullptr, 0x80000001);
    m.addItem(p, nullptr, nullptr, 0x80000000);
    ASSERT_NE(m.find(0x80000001), nullptr);
    EXPECT_EQ(m.find(0x80000001)->thread, t);
    EXPECT_TRUE(m.delItem(0x80000001));
    EXPECT_EQ(m.find(0x80000001), nullptr);
    // A second removal finds nothing and reports false, not an error.
    EXPECT_FALSE(m.delItem(0x80000001));

    auto* eval = new FakeEvaluator(p, {});
    p->addEvaluator(eval);
    ModuleRecord mod;
    auto* u = new FakeUnit(eval, &mod, 1, {"idl\\account_c.hh", "gen\\account_s.cpp", "main.c"});
    eval->addLinkUnit(u);
    // File 1 of the unit is account_c.hh. Recognising it stores the whole family derived from the
    // stem "account", client and server files plus mbuf.h, as bare names without a directory.
    EXPECT_TRUE(m.isAGeneratedSourceFile(CodePos{1, 5, u->id}, p));
    EXPECT_EQ(m.generatedFiles(),
              (std::vector<std::string>{"account_c.hh", "account_c.cpp", "account_s.cpp", "mbuf.h"}));
    // File 2 lies in another directory than file 1 but is recognised, since only the bare name
    // counts. main.c is not in the family, and a position with an unknown unit id is answered with
    // false.
    EXPECT_TRUE(m.isAGeneratedSourceFile(CodePos{2, 1, u->id}, p));
    EXPECT_FALSE(m.isAGeneratedSourceFile(CodePos{3, 1, u->id}, p));
    EXPECT_FALSE(m.isAGeneratedSourceFile(CodePos{1, 1, 0x80000077}, p));
    // The lookups in between must not add names again.
    EXPECT_EQ(m.generatedFiles().size(), 4u);
    EXPECT_TRUE(m.isAGeneratedSourceFile("x\\MBUF.H", false, true));
    // The same name is asked for twice, and only the last argument differs: with true the answer
    // is false, with false it is true.
    EXPECT_FALSE(m.isAGeneratedSourceFile("new.c", true, true));
    EXPECT_TRUE(m.isAGeneratedSourceFile("new.c", true, false));
    // Done before mod goes out of scope, because the unit refers to that module record.
    eval->freeAllLinkUnits();
}

// Atomic because the event thread counts while the test thread reads.
std::atomic<int> g_rounds{0};
// A well-behaved thread body: it announces itself through running and then asks keepRunning before
// each round, so a stop request made before it starts leads to no round at all.
void loopUntilStopped(DbgEvThread* self) {
    self->running = 1;
    while (self->keepRunning()) {
        ++g_rounds;
        self->wake.Wait(30);
    }
}
// Never asks keepRunning, so a stop request cannot shorten it.
void ignoresTheToken(DbgEvThread* self) {
    self->running = 1;
    for (int i = 0; i < 30; ++i) self->autoEvent.Wait(30);  // about 900 ms
}

TEST_F(StackTest, EventThreadsEndByThemselves) {
    {
        // Never started: destruction lets it run, its first round ends it.
        g_rounds = 0;
        DbgEvThread never(s, "ev32", 1, loopUntilStopped);
        never.shutdown();
        // No round was counted, so keepRunning already said no at the first question.
        EXPECT_EQ(g_rounds.load(), 0);
        // The body sets running to 1 and never clears it, so the 0 seen here is set by the thread
        // base once the body has returned.
        EXPECT_EQ(never.running.load(), 0u);
        EXPECT_FALSE(never.endedLate);
    }
    {
        DbgEvThread run(s, "ev32", 1, loopUntilStopped);
        // The loop that follows waits for the body to announce itself; without it, shutdown could
        // come first and repeat the case above.
        run.resume();
        while (!run.running.load()) std::this_thread::yield();
        run.shutdown();
        // Each round waits for at most 30, so the stop request is noticed well within the limit.
        EXPECT_FALSE(run.endedLate);
    }
    {
        // One that takes longer than 500 ms is reported and waited for, not killed.
        DbgEvThread slow(s, "slow", 1, ignoresTheToken);
        slow.resume();
        while (!slow.running.load()) std::this_thread::yield();
        // Returns only after the body has finished its roughly 900 ms, so slow can be destroyed
        // without its thread still using it.
        slow.shutdown();
        EXPECT_TRUE(slow.endedLate);
    }
}

}  // namespace
