/*
 * Tests the lowest layer of the generator: operand encoding, register allocation, stack depth,
 * alignment, line numbers and the code size limit. Each test opens a method with begin, emits
 * instructions through Gen's static state and reads back the bytes or counters. Broken internal
 * rules surface as CompilerError, whereas an oversized method is logged as an ordinary error.
 */
#include "compiler/frontend/tests/GenTestSupport.h"
#include "compiler/util/Errors.h"

namespace compiler::gentest {

using ::testing::ElementsAre;

class GenEmitTest : public GenTest {};

TEST_F(GenEmitTest, RegisterOperandsTakeTheWidePrefixAbove255) {
    begin("m", {}, proj->voidTyp);
    Gen::emitop1w(iload, 255);
    EXPECT_THAT(bytes(), ElementsAre(iload, 255));
    Gen::emitop(pop);
    int32_t at = Gen::code->cp;
    Gen::emitop1w(iload, 256);
    EXPECT_EQ(Gen::code->cp - at, 4);
    std::vector<int> b = bytes();
    // The wide form has a two-byte index, high byte first: 256 is 1, 0.
    EXPECT_THAT(std::vector<int>(b.begin() + at, b.end()), ElementsAre(wide, iload, 1, 0));
}

TEST_F(GenEmitTest, LongLocalsTakeTwoRegistersAndBlocksReuseRegistersNotAddresses) {
    begin("m", {proj->intTyp}, proj->voidTyp);  // register 0
    int32_t block = Gen::nextLocal();
    int32_t a = Gen::newLocal(proj->longTyp);
    int32_t b = Gen::newLocal(proj->longTyp);
    // Addresses count variables, registers count words: a takes registers 1 and 2, so b starts at
    // 3 while its address is just one higher.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Gen::regOf(a), 1);
    EXPECT_EQ(Gen::regOf(b), 3);
    EXPECT_EQ(Gen::code->adrmap[a], -1);  // two-word locals are stored negated
    Gen::endScopes(block);
    int32_t c = Gen::newLocal(proj->intTyp);
    // Ending the block frees registers 1 to 4 but not the addresses, so c gets a new address and
    // register 1 again.
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(Gen::regOf(c), 1);
    EXPECT_EQ(Gen::code->max_locals, 5);
    // A new segment starts above every register used so far.
    Gen::newRegSegment();
    // Only register 1 is in use by now, but the segment starts at the maximum reached, 5.
    EXPECT_EQ(Gen::regOf(Gen::newLocal(proj->intTyp)), 5);
}

TEST_F(GenEmitTest, DeadEndsConsumeTheWholeStackAndStopEmission) {
    begin("m", {proj->longTyp}, proj->longTyp);
    LocalItem::make(0, params[0]->adr)->load(proj->longTyp);
    Gen::emitop(lreturn);
    EXPECT_FALSE(Gen::alive);
    EXPECT_EQ(Gen::code->max_stack, 2);
    int32_t cp = Gen::code->cp;
    // In dead code each of these calls must leave both the code and the line table untouched.
    Gen::emitop(iconst_1);
    Gen::emit2(7);
    Gen::align(4);
    Gen::statBegin(Position::pos(9, 1));
    EXPECT_EQ(Gen::code->cp, cp);
    EXPECT_EQ(Gen::code->nlines, 0);

    begin("n", {}, proj->voidTyp);
    Gen::emitop(iconst_1);
    EXPECT_THROW(Gen::emitop(return_), CompilerError);  // gen200: a word left on the stack
}

TEST_F(GenEmitTest, InternalChecksStopWithCompilerError) {
    begin("m", {}, proj->voidTyp);
    auto message = [](auto f) {
        try {
            f();
        } catch (const CompilerError& e) {
            return std::string(e.what());
        }
        // An empty string means that nothing was thrown, which then fails the comparison.
        return std::string();
    };
    EXPECT_EQ(message([] { Gen::emit1(256); }), "assertion failed: gen159");
    EXPECT_EQ(message([] { Gen::emitop(pop); }), "assertion failed: gen205");
    // A new method, so the failed pop does not affect the stack depth seen by the checks below.
    begin("n", {}, proj->voidTyp);
    EXPECT_EQ(message([] { Gen::emitMinusOne(FLOATcode); }), "assertion failed: gen608");
    EXPECT_EQ(message([&] { Gen::zero(OBJECTcode); }), "zero");
    EXPECT_EQ(message([&] { Gen::longTypecode(proj->voidTyp); }), "typecode");
    Gen::emitop(iconst_0);
    EXPECT_EQ(message([] { Gen::statBegin(Position::pos(1, 1)); }), "assertion failed: gen435");
}

TEST_F(GenEmitTest, TypeCodesWidthsAndMinusOne) {
    EXPECT_EQ(Gen::longTypecode(proj->booleanTyp), BYTEcode);
    EXPECT_EQ(Gen::typecode(proj->booleanTyp), INTcode);
    EXPECT_EQ(Gen::typecode(proj->charTyp), INTcode);
    EXPECT_EQ(Gen::longTypecode(proj->charTyp), CHARcode);
    EXPECT_EQ(Gen::typecode(proj->nullTyp), OBJECTcode);
    // Two words each for long and double, one for int, none for void.
    EXPECT_EQ(Gen::width(std::vector<Typ*>{proj->longTyp, proj->intTyp, proj->doubleTyp, proj->voidTyp}), 5);
    EXPECT_EQ(Gen::one(DOUBLEcode), dconst_1);

    begin("m", {}, proj->voidTyp);
    Gen::emitop(iconst_0);
    Gen::emitMinusOne(LONGcode);
    // There is no instruction that pushes a long -1, so it is computed as 0 - 1. The depth goes 1,
    // 3, 5 and back to 3.
    EXPECT_THAT(bytes(), ElementsAre(iconst_0, lconst_0, lconst_1, lsub));
    EXPECT_EQ(Gen::code->max_stack, 5);
    EXPECT_EQ(Gen::stackSize(), 3);
}

TEST_F(GenEmitTest, AlignPadsToTheBoundaryAndLinesReplaceAtOneOffset) {
    begin("m", {}, proj->voidTyp);
    for (int i = 0; i < 13; i++) Gen::emit1(nop);
    Gen::align(4);
    // 13 bytes need 3 of padding; at 16 a second align adds nothing.
    EXPECT_EQ(Gen::code->cp, 16);
    Gen::align(4);
    EXPECT_EQ(Gen::code->cp, 16);
    Gen::statBegin(Position::pos(3, 5));
    Gen::statBegin(Position::pos(4, 5));
    EXPECT_EQ(Gen::code->nlines, 1);
    EXPECT_EQ(Gen::code->line_number[0], 4);
    EXPECT_EQ(Gen::code->line_start_pc[0], 16);
}

TEST_F(GenEmitTest, CodeBeyond65535BytesIsReported) {
    begin("big", {}, proj->voidTyp);
    // 65535 bytes is the most a method may have; the return below is the byte that exceeds it.
    for (int i = 0; i < 65535; i++) Gen::emit1(nop);
    EXPECT_TRUE(Gen::checkCodeSize(7));
    Gen::emitop(return_);
    EXPECT_FALSE(Gen::checkCodeSize(7));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].number, 701);
    EXPECT_EQ(log.entries[0].pos, 7);
    // The writer refuses such a method too: no class file.
    EXPECT_THROW(write(), LoadError);
}

}  // namespace compiler::gentest
