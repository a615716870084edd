// The compiler facade: every unit is entered before any is attributed, a
// unit asked for during the compile joins it, and a failed join leaves the
// asking unit's source current.
#include "AttrTestSupport.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/storage/memory/NullStore.h"

namespace compiler::test {

class FacadeQueueTest : public AttrFixture {
protected:
    Storage* source(const std::string& name, const std::string& text) {
        auto* s = make<ByteArrayStore>(nullptr, name);
        s->write(ByteArray(text.begin(), text.end()));
        return s;
    }
};

TEST_F(FacadeQueueTest, UnitsAreEnteredBeforeAttributionAndYieldPackages) {
    proj->switches->quiet = true;
    auto* jc = make<JavaCompiler>();
    // B's superclass lives in the second unit: entering on demand makes the order irrelevant.
    std::vector<ClassObj*> r = jc->compile({source("B.java", "package p; class B extends A {}"),
                                            source("A.java", "package p; class A { int x; }")},
                                           make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "");
    ASSERT_EQ(r.size(), 2u);
    ASSERT_NE(r[0], nullptr);
    EXPECT_EQ(r[0]->kind, SymTags::PCK);
    EXPECT_EQ(r[0]->locals->lookup(n("B"))->obj->name, n("B"));
    ClassObj* b = dynamic_cast<ClassObj*>(proj->classes->get(n("p.B")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->superclass->flatname, n("p.A"));
    EXPECT_EQ(jc->toBeEntered, nullptr);  // the queues are gone after the compile
}

TEST_F(FacadeQueueTest, ErrorsAreCountedAndReportedPerSource) {
    proj->switches->quiet = true;
    auto* jc = make<JavaCompiler>();
    auto r = jc->compile({source("C.java", "class C extends Missing {}"), source("D.java", "class D {}")},
                         make<NullStore>(), &log);
    EXPECT_EQ(join(log.lines), "300 class Missing not found in class C @1:17\n");
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(log.nerrors(), 1);
}

TEST_F(FacadeQueueTest, FailedCompileAlsoRestoresTheSource) {
    proj->switches->quiet = true;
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

}  // namespace compiler::test
