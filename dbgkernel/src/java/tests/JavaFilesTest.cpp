// The class and source-file tables, the Java link unit and the binding of
// source breakpoints, fed with class records as the agent streams them (no
// VM: the records are written by the stream writer the agent uses).
#include <gtest/gtest.h>

#include "JavaEvaluator12.h"
#include "JavaProc.h"
#include "KernelFixture.h"

using namespace jvmdbk;
using dbktest::fmt;

namespace {

using Lines = std::vector<std::pair<uint64_t, uint32_t>>;

JSMethodData method(const char* name, uint32_t id, const Lines& lines) {
    JSMethodData m;
    m.name = name;
    m.sig = "()V";
    m.id = id;
    for (auto [loc, line] : lines) m.lines.push_back({loc, line});
    m.nLines = static_cast<uint32_t>(m.lines.size());
    return m;
}

struct Rec {
    const char* sig;
    const char* source;
    uint32_t ref;
    uint32_t super = 0;
    bool itf = false;
    std::vector<JSMethodData> methods = {};
};

class JavaFiles : public dbktest::KernelFixture {
protected:
    void SetUp() override {
        KernelFixture::SetUp();
        jp = new JavaProc(s, 2, &ide.proc);
        jp->procType_ = dbk::DbkPType_CONSOLE;
        std::string err;
        JavaLaunchOptions o;
        o.launcherPath = "/usr/bin/java";
        ev = JavaEvaluator12::create(jp, o, err);
        ASSERT_TRUE(ev) << err;
        jp->addEvaluator(ev);
        ide.proc.ntfyEvaluatorDelta(6, 1, &ev->clntOps);
        ASSERT_TRUE(ev->agentLoaded());
        reader.setStringCallback([this](const char* t, uint32_t) { return ev->namePool().intern(t); });
    }
    void TearDown() override {
        jp->DbkRelease();
        KernelFixture::TearDown();
    }
    // Registers the records as one load report would bring them.
    void load(const std::vector<Rec>& recs) {
        jvmdbk::MemoryViewStore store;
        JsStreamWriter w(store);
        for (const Rec& r : recs) {
            JSClassData d;
            d.sig = r.sig;
            d.source = r.source;
            d.classRef = r.ref;
            d.superRef = r.super;
            d.isInterface = r.itf ? 1 : 0;
            d.methods = r.methods;
            d.write(w);
        }
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < w.viewCount(); ++i)
            bytes.insert(bytes.end(), w.viewData(i), w.viewData(i) + w.viewUsed(i));
        reader.attachBytes(bytes);
        for (size_t i = 0; i < recs.size(); ++i) ASSERT_TRUE(ev->files().addClass(reader)) << recs[i].sig;
    }
    JavaFiles12& files() { return ev->files(); }

    JavaProc* jp = nullptr;
    JavaEvaluator12* ev = nullptr;
    JsStreamReader reader;
};

}  // namespace

TEST_F(JavaFiles, ClassesFilesAndPackagesFromTheRecords) {
    ASSERT_NO_FATAL_FAILURE(load({
        {"LMain;", "Main.java", 1},
        {"Lpkg/Outer;", "Outer.java", 2},
        {"Lpkg/Outer$Inner;", "Outer.java", 3, 2},
        {"Lpkg/Itf;", "Itf.java", 4, 0, true},
        {"Lpkg/sub/A;", "", 5},
        {"Lpkg/sub/B;", "", 6},
    }));
    JavaClass12* main = files().findClassByName("Main");
    ASSERT_TRUE(main);
    EXPECT_STREQ(main->file->path, "Main.java");
    EXPECT_STREQ(main->file->name, "Main.java");
    EXPECT_STREQ(main->file->package, "");

    JavaClass12* outer = files().findClassByRef(2);
    JavaClass12* inner = files().findClassByName("pkg.Outer.Inner");
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(inner->file, outer->file) << "one source file";
    EXPECT_STREQ(inner->file->path, "pkg\\Outer.java");
    EXPECT_STREQ(inner->file->package, "pkg");
    EXPECT_EQ(inner->file->firstClass, inner) << "the newer class first";
    EXPECT_EQ(inner->nextInFile, outer);
    EXPECT_EQ(inner->superclass(), outer);

    // An interface is registered but not announced to the IDE.
    ASSERT_TRUE(files().findClassByName("pkg.Itf"));
    EXPECT_EQ(files().findClassByRef(4), files().findClassByName("pkg.Itf"));
    EXPECT_TRUE(ide.log.has("ntfyCompUnitDelta(1,Main,1)"));
    EXPECT_TRUE(ide.log.has("ntfyCompUnitDelta(3,pkg.Outer.Inner,1)"));
    EXPECT_EQ(ide.log.count("ntfyCompUnitDelta("), 5u);
    EXPECT_EQ(main->debuggable, 1u) << "the IDE's answer is kept";

    // Without source information the classes of a package share one file.
    JavaClass12* a = files().findClassByName("pkg.sub.A");
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->file->path, "pkg\\sub\\");
    EXPECT_EQ(files().findClassByName("pkg.sub.B")->file, a->file);
    EXPECT_EQ(files().fileCount(), 4u);

    // A reference registered again: the later registration is found.
    ASSERT_NO_FATAL_FAILURE(load({{"LMain;", "Main.java", 1}}));
    EXPECT_NE(files().findClassByRef(1), main);
    EXPECT_EQ(files().findClassByRef(1)->file->firstClass, files().findClassByRef(1));
    EXPECT_EQ(files().findClassByRef(999), nullptr);
    EXPECT_EQ(files().findClassByName("never.Seen"), nullptr);
}

TEST_F(JavaFiles, LineTablesLinesAndLocations) {
    struct Case {
        Lines lines;
        int32_t lowest, highest, min, max;
        uint32_t scattered;
    } cases[] = {
        {{{0, 10}, {5, 11}, {9, 10}}, 10, 10, 10, 11, 0},  // back to the first line at the end: a loop test
        {{{0, 10}, {5, 12}, {7, 11}, {9, 13}}, 10, 13, 10, 13, 1},
        {{}, -1, -1, -1, -1, 0},
        {{{4, 7}, {0, 6}}, 6, 7, 6, 7, 0},
        {{{0, 7}, {2, 5}, {4, 6}}, 7, 6, 5, 7, 1},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(load({{"LT;", "T.java", id, 0, false, {method("m", id, c.lines)}}}));
        JavaMethod12* m = files().findClassByRef(id)->methods[0].get();
        EXPECT_EQ(m->lowestLine, c.lowest) << id;
        EXPECT_EQ(m->highestLine, c.highest) << id;
        EXPECT_EQ(m->minLine, c.min) << id;
        EXPECT_EQ(m->maxLine, c.max) << id;
        EXPECT_EQ(m->scattered, c.scattered) << id;
        ++id;
    }
    ASSERT_NO_FATAL_FAILURE(load({{"LF;", "F.java", 50, 0, false,
                                   {method("f", 1, {{0, 10}, {5, 11}, {9, 12}}), method("<init>", 2, {{0, 3}})}}}));
    JavaClass12* f = files().findClassByRef(50);
    int32_t line = 0;
    for (auto [loc, want] : std::vector<std::pair<uint64_t, int32_t>>{{6, 11}, {0, 10}, {100, 12}}) {
        ASSERT_TRUE(f->methods[0]->findLine(loc, &line));
        EXPECT_EQ(line, want) << loc;
    }
    EXPECT_FALSE(f->methods[0]->findLine(~0ull, &line));
    EXPECT_EQ(f->methods[1]->scattered, 1u) << "constructors always are";
    EXPECT_EQ(f->findMethodById(2), f->methods[1].get());
    EXPECT_EQ(f->findMethodByName("f"), f->methods[0].get());
}

TEST_F(JavaFiles, ALineFindsTheFirstLocationOfTheNewestClass) {
    ASSERT_NO_FATAL_FAILURE(load({
        {"Lq/P;", "P.java", 1, 0, false,
         {method("<init>", 1, {{0, 5}, {4, 9}}), method("<init>", 2, {{0, 5}, {4, 8}}),
          method("run", 3, {{0, 20}, {6, 24}})}},
    }));
    JavaSourceFile12* p = files().findSourceFile("q\\P.java");
    ASSERT_TRUE(p);
    uint64_t loc = 0;
    JavaClass12* cls = nullptr;
    JavaMethod12* m = nullptr;
    bool noCode = false;
    // Line 5 has code in both constructors: the first in method order wins.
    ASSERT_TRUE(p->findLocation(5, &loc, &cls, &m, &noCode));
    EXPECT_EQ(m->id(), 1u);
    EXPECT_EQ(loc, 0u);
    // A line inside a constructor without code: constructors are scattered,
    // so the search goes on, and line 8 is found in the second one.
    ASSERT_TRUE(p->findLocation(8, &loc, &cls, &m, &noCode));
    EXPECT_EQ(m->id(), 2u);
    EXPECT_EQ(loc, 4u);
    // A blank line of a method that is not scattered ends the search.
    EXPECT_FALSE(p->findLocation(22, &loc, &cls, &m, &noCode));
    EXPECT_EQ(m->id(), 3u);
    EXPECT_TRUE(noCode);
    EXPECT_FALSE(p->findLocation(99, &loc, &cls, &m, &noCode));
    EXPECT_EQ(m, nullptr);
    // A newer class of the file is searched first.
    ASSERT_NO_FATAL_FAILURE(load({{"Lq/P$1;", "P.java", 2, 0, false, {method("x", 4, {{0, 5}})}}}));
    ASSERT_TRUE(p->findLocation(5, &loc, &cls, &m, &noCode));
    EXPECT_EQ(cls->classRef(), 2u);
}

TEST_F(JavaFiles, TheLinkUnitAnswersFromTheTables) {
    ASSERT_NO_FATAL_FAILURE(load({
        {"Lapp/Main;", "Main.java", 1, 0, false, {method("main", 1, {{0, 3}, {4, 4}, {8, 3}}), method("run", 2, {{0, 9}})}},
        {"Llib/Main;", "Main.java", 2, 1},
        {"Llib/deep/Main;", "Main.java", 3, 2},
    }));
    uint32_t index = 99;
    struct Case {
        const char* name;
        uint32_t index;
    } cases[] = {
        {"/home/me/src/lib/Main.java", 2},       // the longest agreement from the end
        {"C:\\work\\app\\Main.java", 1},
        {"LIB\\DEEP\\MAIN.JAVA", 3},              // an equal name, whatever the case
        {"Main.java", 3},                         // among equals the last file
        {"Other.java", 0},
    };
    for (const Case& c : cases) {
        ev->linkUnit()->getFileIndex(c.name, &index);
        EXPECT_EQ(index, c.index) << c.name;
    }
    uint32_t n = 0;
    ev->linkUnit()->getFileCnt(&n);
    EXPECT_EQ(n, 3u);
    const char* name = nullptr;
    ev->linkUnit()->getFileName(2, &name);
    EXPECT_STREQ(name, "lib\\Main.java");

    // The compilation units from a first one on; none outside the range.
    for (uint32_t first : {0u, 4u}) {
        ev->linkUnit()->getCompUnitNames(first, &n);
        EXPECT_EQ(n, 0u) << first;
    }
    ev->linkUnit()->getCompUnitNames(2, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(ide.log.has("compUnitInfo(lib.Main,2,2,2)"));
    EXPECT_TRUE(ide.log.has("compUnitInfo(lib.deep.Main,3,3,3)"));
    ev->linkUnit()->getCompUnitEntryPoints(1, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(ide.log.has("entryPointInfo(main,1,3,3)")) << "lines at the lowest and the highest location";

    // Source lines as often as the tables hold them.
    std::vector<uint32_t> lines;
    EXPECT_EQ(ev->getSrcLines(1, 1, [&](uint32_t l) { lines.push_back(l); return true; }), 4u);
    EXPECT_EQ(lines, (std::vector<uint32_t>{3, 4, 3, 9}));
    EXPECT_EQ(ev->getSrcLines(4, 1, [](uint32_t) { return true; }), 0u);

    // Derivation by superclass chains.
    EXPECT_EQ(ev->isClassDerived("app.Main", "lib.deep.Main"), 2u);
    EXPECT_EQ(ev->isClassDerived("lib.deep.Main", "app.Main"), 1u);
    EXPECT_EQ(ev->isClassDerived("app.Main", "app.Main"), 1u);
    EXPECT_EQ(ev->isClassDerived("no.Such", "app.Main"), 4u);
    EXPECT_EQ(ev->isClassDerived("app.Main", "no.Such"), 8u);
    EXPECT_EQ(ev->isClassDerived("no.Such", "no.Other"), 12u);

    // Code addresses and back.
    JavaClass12* main = files().findClassByRef(1);
    const uint32_t a = ev->encodeJavaAddr(main, main->methods[0].get(), 5);
    EXPECT_EQ(a, 0x80010004u);
    dbk::CodePos pos = ev->findSourceLine(a);
    EXPECT_EQ(pos.f, 1u);
    EXPECT_EQ(pos.l, 4u);
    EXPECT_EQ(pos.s, 1u);
}

// Line and file numbers that do not fit their fields give no address, never
// the address of another line or file.
TEST_F(JavaFiles, NumbersThatDoNotFitTheCodeAddressAreRefused) {
    ASSERT_NO_FATAL_FAILURE(load({{"LBig;", "Big.java", 1, 0, false, {method("m", 1, {{0, 70000}, {3, 65535}})}}}));
    JavaClass12* big = files().findClassByRef(1);
    EXPECT_EQ(ev->encodeJavaAddr(big, big->methods[0].get(), 0), 0u);
    EXPECT_EQ(ev->encodeJavaAddr(big, big->methods[0].get(), 3), 0x8001FFFFu);
    // The 32768th source file has no 15-bit number.
    EXPECT_EQ(JavaEvaluator12::javaAddress(0x8000, 1), 0u);
    EXPECT_EQ(JavaEvaluator12::javaAddress(0x7FFF, 1), 0xFFFF0001u);
    EXPECT_EQ(JavaEvaluator12::javaAddress(0, -1), 0u);
    EXPECT_EQ(JavaEvaluator12::javaAddress(0, 0), 0x80000000u) << "a class without a source file";
}

TEST_F(JavaFiles, BreakpointsBindToTheLinesCode) {
    jp->alive = 1;
    dbktest::SrcBkPtOps early(ide.log, "early");
    early.file = "q/P.java";
    early.line = 8;
    JavaSrcBkPt12* bp = jp->createSrcBkPt(&early, false);
    ASSERT_TRUE(bp);
    EXPECT_FALSE(bp->verified) << "no class of the file yet";
    EXPECT_TRUE(ev->pending().empty());

    ASSERT_NO_FATAL_FAILURE(load({
        {"Lq/P;", "P.java", 7, 0, false,
         {method("<init>", 1, {{0, 5}, {4, 9}}), method("<init>", 2, {{0, 5}, {4, 8}}),
          method("run", 3, {{0, 20}, {6, 24}})}},
    }));
    jp->verifyBkPts();
    // Bound to the second constructor's location; the agent cannot take the
    // set now, so it is queued and the breakpoint waits for the answer.
    EXPECT_EQ(bp->method->id(), 2u);
    EXPECT_EQ(bp->location, 4u);
    EXPECT_FALSE(bp->verified);
    EXPECT_TRUE(bp->awaitingAnswer());
    ASSERT_EQ(ev->pending().size(), 1u);
    EXPECT_TRUE(ev->pending().at(0).set);
    EXPECT_EQ(ev->pending().at(0).classRef, 7u);
    // Disabled before the agent came: the clear goes behind the set.
    dbk::DbkRc rc;
    bp->setEnable(0, &rc);
    ASSERT_EQ(ev->pending().size(), 2u);
    EXPECT_FALSE(ev->pending().at(1).set);
    EXPECT_EQ(ev->pending().at(1).location, 4u);

    // A blank line stays unverified; the file's next load is asked for once.
    dbktest::SrcBkPtOps blank(ide.log, "blank");
    blank.file = "P.java";
    blank.line = 22;
    JavaSrcBkPt12* bpBlank = jp->createSrcBkPt(&blank, false);
    ASSERT_TRUE(bpBlank);
    EXPECT_FALSE(bpBlank->verified);
    EXPECT_EQ(files().findSourceFile("q\\P.java")->notifyRequested, 1u);

    // A class the IDE did not accept: the breakpoint is settled invalid.
    ide.linkUnit.debuggable = 0;
    ASSERT_NO_FATAL_FAILURE(load({{"Lr/R;", "R.java", 8, 0, false, {method("m", 5, {{0, 3}})}}}));
    dbktest::SrcBkPtOps refused(ide.log, "refused");
    refused.file = "R.java";
    refused.line = 3;
    JavaSrcBkPt12* bpRefused = jp->createSrcBkPt(&refused, false);
    ASSERT_TRUE(bpRefused);
    EXPECT_TRUE(bpRefused->verified);
    EXPECT_TRUE(bpRefused->invalid);
    EXPECT_TRUE(ide.log.has("refused.onVerified(1,1)"));

    // No file name: no breakpoint.
    dbktest::SrcBkPtOps nameless(ide.log, "nameless");
    EXPECT_EQ(jp->createSrcBkPt(&nameless, false), nullptr);
    for (JavaSrcBkPt12* b : {bp, bpBlank, bpRefused}) {
        jp->delBkPt(static_cast<dbk::IDbkSrcBkPt*>(b));
        b->Release();
    }
    for (dbktest::SrcBkPtOps* o : {&early, &blank, &refused, &nameless}) EXPECT_EQ(o->refs, 1u) << o->tag;
}
