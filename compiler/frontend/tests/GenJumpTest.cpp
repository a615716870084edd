#include "compiler/frontend/tests/GenTestSupport.h"
#include "compiler/util/Errors.h"

namespace compiler::gentest {

using ::testing::ElementsAre;

class GenJumpTest : public GenTest {};

TEST_F(GenJumpTest, NegationPairsEveryConditionWithItsOpposite) {
    const int32_t pairs[][2] = {{ifeq, ifne},           {iflt, ifge},           {ifgt, ifle},
                                {if_icmpeq, if_icmpne}, {if_icmplt, if_icmpge}, {if_icmpgt, if_icmple},
                                {if_acmpeq, if_acmpne}, {if_acmp_null, if_acmp_nonnull}, {goto_, Gen::dontgoto}};
    for (const auto& p : pairs) {
        EXPECT_EQ(Gen::negate(p[0]), p[1]) << p[0];
        EXPECT_EQ(Gen::negate(p[1]), p[0]) << p[1];
    }
}

TEST_F(GenJumpTest, AGotoToTheNextInstructionIsTakenBackUnlessTheOffsetWasPinned) {
    begin("m", {}, proj->voidTyp);
    Gen::emitop(iconst_0);
    Gen::emitop(pop);
    Label* l = Gen::branch(goto_);
    EXPECT_FALSE(Gen::alive);
    Gen::resolve(l);
    EXPECT_TRUE(Gen::alive);
    EXPECT_THAT(bytes(), ElementsAre(iconst_0, pop));

    // Pinned by curPc in between: kept and patched with offset 3.
    Label* k = Gen::branch(goto_);
    int32_t pc = Gen::curPc();
    Gen::resolve(k);
    EXPECT_EQ(pc, 5);
    EXPECT_THAT(bytes(), ElementsAre(iconst_0, pop, goto_, 0, 3));

    // Another chain resolved first at that offset pins it too.
    Gen::emitop(iconst_0);
    Label* c = Gen::branch(ifeq);
    Label* g = Gen::branch(goto_);
    Gen::resolve(c);
    Gen::resolve(g);
    EXPECT_THAT(bytes(), ElementsAre(iconst_0, pop, goto_, 0, 3, iconst_0, ifeq, 0, 6, goto_, 0, 3));
}

TEST_F(GenJumpTest, NeverJumpsEmitNothingAndJoinsTakeTheLabelsState) {
    begin("m", {}, proj->intTyp);
    EXPECT_EQ(Gen::branch(Gen::dontgoto), nullptr);
    VarObj* x = local("x", proj->intTyp);
    Gen::letUninit(x->adr);
    Gen::emitop(iconst_1);
    Label* l = Gen::branch(ifne);  // x unassigned on this path
    ImmediateItem::loadIntConst(1);
    LocalItem::make(0, x->adr)->store(proj->intTyp);
    Gen::emitop(iconst_2);
    Label* e = Gen::branch(goto_);  // depth 1, x assigned
    EXPECT_FALSE(Gen::alive);
    Gen::resolve(l);  // code was dead: alive with exactly the label's state
    EXPECT_TRUE(Gen::alive);
    EXPECT_EQ(Gen::stackSize(), 0);
    EXPECT_TRUE(Gen::uninits->member(x->adr));
    Gen::emitop(iconst_3);
    Gen::resolve(e);
    EXPECT_EQ(Gen::stackSize(), 1);
    EXPECT_TRUE(Gen::uninits->member(x->adr));  // unassigned on one incoming path
    EXPECT_TRUE(Gen::inits->member(x->adr));    // assigned on the other
}

TEST_F(GenJumpTest, MergedChainsMustAgreeOnDepthAndEmptyCatchRangesAreDropped) {
    begin("m", {}, proj->voidTyp);
    Gen::emitop(iconst_0);
    Label* a = Gen::branch(ifeq);
    Gen::emitop(iconst_0);
    Gen::emitop(iconst_0);
    Label* b = Gen::branch(ifeq);  // depth 1 at its target
    try {
        Gen::mergeLabels(a, b);
        ADD_FAILURE() << "no gen710";
    } catch (const CompilerError& e) {
        EXPECT_STREQ(e.what(), "assertion failed: gen710");
    }
    Label* m = Gen::mergeLabels(a, nullptr);
    EXPECT_EQ(m, a);
    Gen::registerCatch(4, 4, 9, 0);
    EXPECT_EQ(Gen::code->ncatches, 0);
    Gen::registerCatch(0, 4, 9, 0);
    EXPECT_EQ(Gen::code->ncatches, 1);
}

TEST_F(GenJumpTest, AnEntryPointWithAnotherLiveDepthIsAnInternalError) {
    begin("m", {}, proj->voidTyp);
    Gen::emitop(iconst_0);
    EXPECT_THROW(Gen::entryPoint(0), CompilerError);
    Gen::entryPoint(1);
    Gen::markDead();
    Gen::entryPoint(1);  // dead code takes any depth
    EXPECT_EQ(Gen::code->max_stack, 1);
}

// A forward jump over 40000 bytes does not fit 16 bits: the first pass
// flags the method, the second emits the long forms.
TEST_F(GenJumpTest, FarJumpsSwitchTheMethodToFatCode) {
    auto body = [&](bool fat) {
        begin("far", {proj->intTyp}, proj->voidTyp, fat);
        LocalItem::make(0, params[0]->adr)->load(proj->intTyp);
        Label* skip = Gen::branch(ifeq);
        for (int i = 0; i < 13334; i++) LocalItem::make(0, params[0]->adr)->incr(1);
        Label* end = Gen::branch(goto_);
        Gen::resolve(skip);
        Gen::resolve(end);
        Gen::emitop(return_);
        Item::release();
        return Gen::code;
    };
    Code* first = body(false);
    EXPECT_TRUE(first->fatCode);
    Code* second = body(true);
    EXPECT_TRUE(second->fatCode);
    // iload_0; ifne +8; goto_w to the end of the increments ...
    EXPECT_EQ(Gen::get1(0), iload_0);
    EXPECT_EQ(Gen::get1(1), ifne);
    EXPECT_EQ(Gen::get1(2) << 8 | Gen::get1(3), 8);
    EXPECT_EQ(Gen::get1(4), goto_w);
    int32_t incs = 9 + 3 * 13334;
    EXPECT_EQ(Gen::get4(5), incs + 5 - 4);
    // ... and a goto_w of 5 bytes that jumps over nothing but stays.
    EXPECT_EQ(Gen::get1(incs), goto_w);
    EXPECT_EQ(Gen::get4(incs + 1), 5);
    EXPECT_EQ(Gen::get1(incs + 5), return_);
}

}  // namespace compiler::gentest
