// The compiler facade's work queues: every unit is entered before any is
// attributed, a unit asked for during the compile joins it, a failed join
// abandons the compile and leaves the asking unit's source current, and the
// result holds one package symbol per attributed unit.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AttrTestSupport.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/storage/plain/PlainFile.h"

namespace compiler::test {

namespace fs = std::filesystem;

// Keeps what the log was told to print besides the messages.
class PrintingLog : public MessageLog {
public:
    std::vector<std::string> printed;
    void println(const std::string& text) override { printed.push_back(text); }
};

class FacadeQueueTest : public AttrFixture {
protected:
    fs::path dir;

    void SetUp() override {
        AttrFixture::SetUp();
        if (proj != nullptr) proj->switches->quiet = true;
    }
    void TearDown() override {
        SmartDir::compiler = nullptr;
        AttrFixture::TearDown();
        if (!dir.empty()) fs::remove_all(dir);
    }
    Storage* source(const std::string& name, const std::string& text) {
        auto* s = make<ByteArrayStore>(nullptr, name);
        s->write(ByteArray(text.begin(), text.end()));
        return s;
    }
    // Sources on the class path that a compile pulls in through the class
    // reader, as the command-line compiler finds them.
    void sourcePath(JavaCompiler* jc, const std::vector<std::pair<std::string, std::string>>& files) {
        dir = fs::temp_directory_path() /
              ("tw_facade_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, text] : files) std::ofstream(dir / name) << text;
        SmartDir::compiler = jc;
        proj->classPath->push_back(make<SmartDir>(make<PlainFile>(dir.string())));
    }
    Name* classIn(ClassObj* package, const char* simple) {
        if (package == nullptr || package->locals == nullptr) return nullptr;
        ScopeEntry* e = package->locals->lookup(n(simple));
        return e->obj != nullptr ? e->obj->name : nullptr;
    }
};

TEST_F(FacadeQueueTest, UnitsAreEnteredBeforeAttributionAndYieldPackages) {
    auto* jc = make<JavaCompiler>();
    // B's superclass lives in the second unit: entering on demand makes the order irrelevant.
    std::vector<ClassObj*> r = jc->compile({source("B.java", "package p; class B extends A {}"),
                                            source("A.java", "package p; class A { int x; }")},
                                           make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "");
    ASSERT_EQ(r.size(), 2u);
    ASSERT_NE(r[0], nullptr);
    EXPECT_EQ(r[0]->kind, SymTags::PCK);
    EXPECT_EQ(classIn(r[0], "B"), n("B"));
    EXPECT_EQ(classIn(r[1], "A"), n("A"));
    ClassObj* b = cls("p.B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->superclass->flatname, n("p.A"));
    EXPECT_EQ(jc->toBeEntered, nullptr);  // the queues are gone after the compile
    EXPECT_EQ(jc->current, nullptr);
}

TEST_F(FacadeQueueTest, ErrorsAreCountedAndReportedPerSource) {
    auto* jc = make<JavaCompiler>();
    auto r = jc->compile({source("C.java", "class C extends Missing {}"), source("D.java", "class D {}")},
                         make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "300 class Missing not found in class C @1:17\n");
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(log.nerrors(), 1);
}

TEST_F(FacadeQueueTest, UnreadableSourceLeavesAnAbsentEntry) {
    auto* jc = make<JavaCompiler>();
    auto* unreadable = make<ByteArrayStore>(nullptr, "Gone.java");  // never written: reading fails
    auto r = jc->compile({source("A.java", "class A {}"), unreadable, source("C.java", "class C { A a; }")},
                         make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "700 can't read: " + unreadable->toString() + " @0:0\n");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(classIn(r[0], "A"), n("A"));
    EXPECT_EQ(r[1], nullptr);
    EXPECT_EQ(classIn(r[2], "C"), n("C"));

    // No sources: nothing to do, an empty result and no deprecation note.
    MessageLog other;
    EXPECT_TRUE(jc->compile(std::vector<Storage*>{}, make<NullStore>(), &other).empty());
    EXPECT_EQ(join(other.lines), "");
}

TEST_F(FacadeQueueTest, DeprecationNoteComesLastWithoutPosition) {
    const char* text = "class U { int y() { return new java.util.Date(0).getYear(); } int bad = \"s\"; }";
    auto* jc = make<JavaCompiler>();
    jc->compile(std::vector<Storage*>{source("U.java", text)}, make<NullStore>(), &log);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(),
              "W370 Deprecated APIs are used. Please recompile with the \"deprecation\" option for details @0:0");

    MessageLog again;
    proj->switches->deprecation = true;
    jc->compile(std::vector<Storage*>{source("U.java", text)}, make<NullStore>(), &again);
    ASSERT_FALSE(again.lines.empty());
    EXPECT_EQ(again.lines.back(),
              "W369 There have been deprecation warnings. Please consult the documentation for a better "
              "alternative @0:0");
}

// Records what the queues hold while a unit is attributed.
class WatchingCompiler : public JavaCompiler {
public:
    std::vector<std::string> seen;
    std::vector<const char*> names;
    void attribute(Storage* out, WorkItem* item) override {
        std::string s;
        for (const char* name : names) s += underConstruction(Name::fromString(name)) ? "1" : "0";
        seen.push_back(s);
        JavaCompiler::attribute(out, item);
    }
};

TEST_F(FacadeQueueTest, UnderConstructionCoversQueuedAndCurrentUnits) {
    auto* jc = make<WatchingCompiler>();
    jc->names = {"p.A", "p.B", "p.Z", "A"};
    jc->compile({source("A.java", "package p; class A {}"), source("B.java", "package p; class B {}")},
                make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "");
    // First A is current and B waits; then only B is left.
    EXPECT_EQ(jc->seen, (std::vector<std::string>{"1100", "0100"}));
    EXPECT_FALSE(jc->underConstruction(n("p.A")));  // no compile runs
}

TEST_F(FacadeQueueTest, NeededSourceJoinsTheRunningCompile) {
    auto* jc = make<JavaCompiler>();
    // Needed while B's method is attributed, so A is entered at once and
    // attributed after B; needed while B is entered, E waits its turn.
    sourcePath(jc, {{"A.java", "class A { int x = 1; }"}, {"E.java", "class E {}"}});
    auto r = jc->compile(std::vector<Storage*>{source("B.java", "class B extends E { int f() { return new A().x; } }")},
                         make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "");
    // The one-entry result grew for the units compiled along; each entry is
    // its own unit's, the asking unit's first.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(classIn(r[0], "B"), n("B"));
    EXPECT_EQ(classIn(r[1], "E"), n("E"));
    EXPECT_EQ(classIn(r[2], "A"), n("A"));
    ASSERT_NE(cls("A"), nullptr);
    EXPECT_EQ(cls("B")->superclass, cls("E"));
}

TEST_F(FacadeQueueTest, FailedJoinAbandonsTheCompile) {
    auto* jc = make<JavaCompiler>();
    sourcePath(jc, {{"A.java", "class A { Nowhere n; }"}});
    auto r = jc->compile({source("B.java", "class B { Object f() { return new A(); } }"), source("C.java", "class C {}")},
                         make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "300 class Nowhere not found in class A @1:11\n");
    // B's attribution was abandoned before its entry was stored: every entry is absent.
    EXPECT_EQ(r, (std::vector<ClassObj*>{nullptr, nullptr}));
    EXPECT_EQ(jc->toBeEntered, nullptr);
}

TEST_F(FacadeQueueTest, FailedCompileAlsoRestoresTheSource) {
    auto* jc = make<JavaCompiler>();
    Report::init(&log);
    Storage* asking = source("Asker.java", "class Asker {}");
    Report::useSource(asking);
    EXPECT_THROW(jc->compileAlso(source("Bad.java", "class Bad extends Nowhere {}")), DeepError);
    EXPECT_EQ(Report::source, asking);
    EXPECT_EQ(join(log.lines), "300 class Nowhere not found in class Bad @1:19\n");
    // A join without errors enters the unit at once.
    Report::useSource(asking);
    jc->compileAlso(source("Good.java", "class Good {}"));
    EXPECT_EQ(Report::source, asking);
    EXPECT_NE(proj->classes->get(n("Good")), nullptr);
}

namespace {
std::vector<std::string> translatedUnits;
void recordUnit(TopLevel* unit) { translatedUnits.push_back(unit->source->toString()); }
}  // namespace

TEST_F(FacadeQueueTest, NativeSwitchHandsEveryUnitToTheNativePathAfterGeneration) {
    proj->switches->nativ = true;
    auto* saved = FrontEndServices::nativeTransform;
    FrontEndServices::nativeTransform = &recordUnit;
    translatedUnits.clear();
    auto* jc = make<JavaCompiler>();
    jc->compile({source("A.java", "class A {}"), source("B.java", "class B {}")}, make<NullStore>(), &log);
    ASSERT_EQ(translatedUnits.size(), 2u);
    EXPECT_NE(translatedUnits[0].find("A.java"), std::string::npos);
    EXPECT_NE(translatedUnits[1].find("B.java"), std::string::npos);

    // After an error nothing reaches the back end.
    translatedUnits.clear();
    jc->compile(std::vector<Storage*>{source("C.java", "class C extends Missing {}")}, make<NullStore>(), &log);
    EXPECT_TRUE(translatedUnits.empty());

    // A program without the native path fails the compile instead of
    // passing over the switch.
    FrontEndServices::nativeTransform = nullptr;
    MessageLog fresh;
    EXPECT_THROW(jc->compile(std::vector<Storage*>{source("D.java", "class D {}")}, make<NullStore>(), &fresh),
                 CompilerError);
    FrontEndServices::nativeTransform = saved;
}

TEST_F(FacadeQueueTest, FailedInitialisationLeavesEveryEntryAbsent) {
    // A context whose class path lacks the predefined classes.
    resetCompilerState();
    Report::init(&log);
    proj = make<Proj>(make<StubClassFile>());
    proj->classPath = std::vector<Storage*>{};
    proj->switches->quiet = true;
    auto* jc = make<JavaCompiler>();
    auto r = jc->compile({source("A.java", "class A {}"), source("B.java", "class B {}")}, make<NullStore>(), &log);
    EXPECT_EQ(r, (std::vector<ClassObj*>{nullptr, nullptr}));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().substr(0, 26), "750 initialization error: ");
}

}  // namespace compiler::test
