/*
 * Covers the constant pool and the growing tables of a method's code. A pool hands out an index
 * per entry and remembers it on the entry itself, so a repeated put is quick, but that index is
 * good only for the pool that gave it and is cleared by the cleanup between classes. The code
 * tests fill each table to its limit and then add one more entry.
 */
#include "compiler/symtab/Pool.h"

#include "compiler/symtab/Code.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/tests/ClassFileFixture.h"

namespace compiler {

using PoolTest = ClassFileTest;

// Index 0 stays unused. The long takes 2 and 3, leaving slot 3 empty, so the next name gets 4, and
// pp names the next free slot.
TEST_F(PoolTest, IndexesFollowEntryOrderAndWideConstantsTakeTwoSlots) {
    Pool* p = make<Pool>();
    EXPECT_EQ(p->put(n("a")), 1);
    EXPECT_EQ(p->put(LongConst::make(LONG, 7)), 2);
    EXPECT_EQ(p->pool[3], nullptr);
    EXPECT_EQ(p->put(n("b")), 4);
    EXPECT_EQ(p->put(n("a")), 1);
    EXPECT_EQ(p->pp, 5);
}

TEST_F(PoolTest, EqualPairsShareAnIndexOnlyThroughPutHashed) {
    Pool* p = make<Pool>();
    // Two separate objects with equal contents: putHashed compares what they hold, put compares
    // only which object it is.
    auto* x = make<NameAndType>(n("f"), n("I"));
    auto* y = make<NameAndType>(n("f"), n("I"));
    EXPECT_EQ(p->putHashed(x), p->putHashed(y));
    Pool* q = make<Pool>();
    EXPECT_NE(q->put(make<NameAndType>(n("g"), n("I"))), q->put(make<NameAndType>(n("g"), n("I"))));
    EXPECT_EQ(p->putHashed(StringConst::make(CLASS, u"s")), p->putHashed(StringConst::make(CLASS, u"s")));
}

TEST_F(PoolTest, StaleIndexFromAnotherPoolIsNotTrusted) {
    Pool* first = make<Pool>();
    first->put(n("x"));
    Name* y = n("y");
    EXPECT_EQ(first->put(y), 2);
    Pool* second = make<Pool>();
    second->put(n("z"));
    second->put(n("w"));
    // y still carries index 2 from the first pool, where the second has w.
    EXPECT_EQ(second->put(y), 3);
    EXPECT_EQ(second->pool[3], y);
}

TEST_F(PoolTest, ArraysDoubleAtTheSixtyFourthEntryKeepingIndexes) {
    Pool* p = make<Pool>();
    // With slot 0 unused, 63 constants fill the first 64 slots, and the one for index 64 forces
    // the doubling. The lines array must grow along with the pool, as both share the index.
    for (int i = 1; i < 64; i++) EXPECT_EQ(p->put(IntConst::make(INT, i * 1000)), i);
    EXPECT_EQ(p->pool.size(), 64u);
    EXPECT_EQ(p->put(IntConst::make(INT, 64000)), 64);
    EXPECT_EQ(p->pool.size(), 128u);
    EXPECT_EQ(p->lines.size(), 128u);
    EXPECT_EQ(p->put(IntConst::make(INT, 5000)), 5);
}

TEST_F(PoolTest, LinesGoIntoBlocksAndAssembleSortedAndDistinct) {
    Pool* p = make<Pool>();
    ClassObj* c = cf->enterClass(n("p.C"));
    int32_t i = p->put(c);
    // Of these 17 numbers, 10 and 30 come twice. Repeats are kept while adding, since 15 distinct
    // ones would not reach a second block, and are dropped only when the references are assembled.
    const int lines[] = {30, 10, 20, 10, 40, 30, 50, 60, 70, 80, 90, 15, 25, 35, 45, 55, 5};
    for (int l : lines) p->addLine(i, l);
    ASSERT_NE(p->lines[i], nullptr);
    EXPECT_NE(p->lines[i]->next, nullptr);  // the 17th number opened a second block
    p->assembleRefs();
    ASSERT_NE(p->lines[i], nullptr);
    EXPECT_EQ(p->lines[i]->elems, (std::vector<int32_t>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80, 90}));
    EXPECT_EQ(p->lines[i]->next, nullptr);
    // The input is already sorted, which puts equal numbers next to each other.
    EXPECT_EQ(p->mergeDups({1, 1, 2, 3, 3}), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(PoolTest, CleanupResetsIndexesForTheNextClass) {
    Pool* p = make<Pool>();
    Name* a = n("a");
    // The index is kept in the name's forward field, so unless it is cleared it would carry over
    // into the next class's pool.
    p->put(a);
    Forwardable::cleanup();
    EXPECT_EQ(a->forward, 0);
}

TEST(CodeTest, TablesGrowByDoubling) {
    resetCompilerState();
    Code code(nullptr, true, false);
    for (int i = 0; i < 64; i++) code.addCode(static_cast<int8_t>(i));
    EXPECT_EQ(code.code.size(), 64u);
    code.addCode(64);
    EXPECT_EQ(code.code.size(), 128u);
    for (int i = 0; i < 65; i++) EXPECT_EQ(code.code[i], i);
    // Four handlers fill the first tables and the fifth doubles them. The tables run in parallel,
    // so they have to grow together.
    for (int i = 0; i < 4; i++) code.addCatch(i, i + 1, 9, 0);
    EXPECT_EQ(code.exc_start_pc.size(), 4u);
    code.addCatch(4, 5, 9, 0);
    EXPECT_EQ(code.exc_start_pc.size(), 8u);
    EXPECT_EQ(code.exc_catch_type.size(), 8u);
    EXPECT_EQ(code.ncatches, 5);
}

TEST(CodeTest, LastLineForAPcWins) {
    Code a(nullptr, true, false);
    a.addLineNumber(0, 10);
    a.addLineNumber(0, 11);
    EXPECT_EQ(a.nlines, 1);
    EXPECT_EQ(a.line_number[0], 11);
    // The second case puts another pc first, so replacing must also work on an entry that is not
    // the first.
    Code b(nullptr, true, false);
    b.addLineNumber(0, 10);
    b.addLineNumber(3, 11);
    b.addLineNumber(3, 12);
    EXPECT_EQ(b.nlines, 2);
    EXPECT_EQ(b.line_start_pc[1], 3);
    EXPECT_EQ(b.line_number[1], 12);
}

TEST_F(PoolTest, LocalVariableRangesNeedDebugInformation) {
    Code code(nullptr, false, false);
    auto* v = make<VarObj>(0, n("x"), proj->longTyp, nullptr);
    v->adr = 1;
    // The variable's adr is looked up in adrmap, and the recorded register is 5, without the sign.
    code.adrmap[1] = -5;
    code.addLocalVarRange(v, 0, 4);
    EXPECT_EQ(code.nvars, 0);
    // The switch is read on each call, not when the Code object is made, so the same object starts
    // recording now.
    proj->switches->debugInfo = true;
    code.addLocalVarRange(v, 0, 4);
    ASSERT_EQ(code.nvars, 1);
    EXPECT_EQ(code.lvar_reg[0], 5);
    EXPECT_EQ(code.lvar[0], v);
}

}  // namespace compiler
