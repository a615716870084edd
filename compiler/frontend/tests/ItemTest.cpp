/*
 * Checks the bytecode that operand items emit by comparing it with hand-written instruction
 * sequences. A test opens a method with begin, makes items and tells them to load, store, coerce
 * or invoke, then reads the result with bytes or straight from Gen::code. The code buffer, the
 * constant pool and the simulated stack depth are shared state of the generator, so operands have
 * to be pushed in the order the instructions consume them. The code is inspected and not run,
 * which is why aconst_null can stand in for an array or a receiver.
 */
#include <cmath>
#include <limits>

#include "compiler/frontend/tests/GenTestSupport.h"
#include "compiler/util/Errors.h"

namespace compiler::gentest {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ItemTest : public GenTest {
protected:
    // The bytes a callback emits into a fresh method.
    template <class F>
    std::vector<int> emitted(F f) {
        // A new method starts with an empty code buffer, so bytes returns just what f emits; read
        // earlier code before calling this.
        begin("m", {}, proj->voidTyp);
        f();
        return bytes();
    }
};

TEST_F(ItemTest, ConstantsLoadWithTheShortestInstruction) {
    struct Case {
        ConstTyp* value;
        Typ* as;
        std::vector<int> code;  // -1: a one-byte pool index, -2: a two-byte one
    };
    // The values sit on the borders between encodings. -128 still fits a signed byte, so bipush
    // takes it as 0x80, while 128 needs sipush with 0x00, 0x80, and 32768 exceeds 16 signed bits
    // and goes to the pool. -0.0f compares equal to 0.0f, yet fconst_0 would lose its sign. The
    // instruction set has no one-byte form for long -1 or double 2.0, so these use ldc2w.
    const Case cases[] = {
        {IntConst::make(INT, -1), proj->intTyp, {iconst_m1}},
        {IntConst::make(INT, 5), proj->intTyp, {iconst_5}},
        {IntConst::make(INT, 6), proj->intTyp, {bipush, 6}},
        {IntConst::make(INT, -128), proj->intTyp, {bipush, 0x80}},
        {IntConst::make(INT, 128), proj->intTyp, {sipush, 0x00, 0x80}},
        {IntConst::make(INT, -32768), proj->intTyp, {sipush, 0x80, 0x00}},
        {IntConst::make(INT, 32768), proj->intTyp, {ldc1, -1}},
        {IntConst::make(CHAR, 'A'), proj->intTyp, {bipush, 65}},
        {IntConst::make(BOOLEAN, 1), proj->booleanTyp, {iconst_1}},
        {LongConst::make(LONG, 1), proj->longTyp, {lconst_1}},
        {LongConst::make(LONG, 2), proj->longTyp, {ldc2w, -2}},
        {LongConst::make(LONG, -1), proj->longTyp, {ldc2w, -2}},
        {FloatConst::make(FLOAT, 0.0f), proj->floatTyp, {fconst_0}},
        {FloatConst::make(FLOAT, -0.0f), proj->floatTyp, {ldc1, -1}},
        {FloatConst::make(FLOAT, 2.0f), proj->floatTyp, {fconst_2}},
        {FloatConst::make(FLOAT, 3.0f), proj->floatTyp, {ldc1, -1}},
        {FloatConst::make(FLOAT, std::numeric_limits<float>::quiet_NaN()), proj->floatTyp, {ldc1, -1}},
        {DoubleConst::make(DOUBLE, 1.0), proj->doubleTyp, {dconst_1}},
        {DoubleConst::make(DOUBLE, 2.0), proj->doubleTyp, {ldc2w, -2}},
        {DoubleConst::make(DOUBLE, -0.0), proj->doubleTyp, {ldc2w, -2}},
        {StringConst::make(CLASS, u"s"), proj->stringTyp, {ldc1, -1}},
    };
    for (const Case& c : cases) {
        begin("m", {}, proj->voidTyp);
        ImmediateItem::make(c.value)->load(c.as);
        std::vector<int> want;
        // A pool index depends on what the pool already holds, so a placeholder is replaced by the
        // byte or bytes really emitted. {ldc1, -1} thus checks opcode and length, not the index.
        for (int b : c.code) {
            if (b >= 0) want.push_back(b);
            else if (b == -1) want.push_back(Gen::code->code[1] & 0xFF);
            else want.insert(want.end(), {Gen::code->code[1] & 0xFF, Gen::code->code[2] & 0xFF});
        }
        EXPECT_EQ(bytes(), want) << c.value->stringRepr().size() << " as tag " << c.as->tag;
        EXPECT_EQ(Gen::stackSize(), Gen::width(c.as));
    }
}

TEST_F(ItemTest, PoolIndexesAbove255UseLdc2AndEqualStringsShareOneEntry) {
    begin("m", {}, proj->voidTyp);
    int32_t first = Gen::pool->putHashed(StringConst::make(CLASS, u"same"));
    ImmediateItem::make(StringConst::make(CLASS, u"same"))->load(proj->stringTyp);
    EXPECT_THAT(bytes(), ElementsAre(ldc1, first));
    while (Gen::pool->pp <= 256) Gen::pool->put(IntConst::make(INT, 100000 + Gen::pool->pp));
    Gen::emitop(pop);
    int32_t at = Gen::code->cp;
    // The loop above has moved pp past 256, using a different int each time because pp is part of
    // the value. 1 << 20 is too big for sipush and larger than those fillers, so it needs a new
    // entry, with an index that no longer fits ldc1's single byte.
    ImmediateItem::make(IntConst::make(INT, 1 << 20))->load(proj->intTyp);
    EXPECT_EQ(Gen::get1(at), ldc2);
    EXPECT_GT(Gen::get1(at + 1) << 8 | Gen::get1(at + 2), 255);
}

TEST_F(ItemTest, ConversionsOfConstantsFoldWithoutCode) {
    struct Case {
        ConstTyp* value;
        int32_t from, to;
        int32_t tag;
        int64_t bits;
    };
    // Results follow Java's narrowing rules, and byte, char and short results stay INT constants.
    // 200 as a byte is 200 - 256 = -56; 4294967296 is 2^32, whose low 32 bits are 0; 300.5f first
    // becomes int 300 and then 300 - 256 = 44; 1e300 is clamped to the largest int.
    const Case cases[] = {
        {IntConst::make(INT, 200), INTcode, BYTEcode, INT, -56},
        {IntConst::make(INT, -1), INTcode, CHARcode, INT, 65535},
        {IntConst::make(INT, 65535), INTcode, SHORTcode, INT, -1},
        {LongConst::make(LONG, 4294967296LL), LONGcode, INTcode, INT, 0},
        {FloatConst::make(FLOAT, 300.5f), FLOATcode, BYTEcode, INT, 44},
        {IntConst::make(INT, 7), INTcode, LONGcode, LONG, 7},
        {DoubleConst::make(DOUBLE, 1e300), DOUBLEcode, INTcode, INT, 2147483647},
    };
    for (const Case& c : cases) {
        begin("m", {}, proj->voidTyp);
        Item* r = ImmediateItem::make(c.value)->coerce(c.value, c.from, c.to);
        ASSERT_EQ(r->mode, IMMEDIATEmode);
        auto* k = static_cast<ImmediateItem*>(r)->value;
        EXPECT_EQ(k->tag, c.tag);
        EXPECT_EQ(k->longValue(), c.bits);
        EXPECT_EQ(Gen::code->cp, 0);
    }
    // A char constant widened to int is the item itself.
    ImmediateItem* ch = ImmediateItem::make(IntConst::make(CHAR, 'x'));
    EXPECT_EQ(ch->coerce(ch->value, CHARcode, INTcode), ch);
}

TEST_F(ItemTest, ConstantConditionsJumpAlwaysOrNever) {
    EXPECT_EQ(ImmediateItem::make(IntConst::make(BOOLEAN, 1))->mkCond()->opcode, goto_);
    EXPECT_EQ(ImmediateItem::make(IntConst::make(BOOLEAN, 0))->mkCond()->opcode, Gen::dontgoto);
    // As values they are just iconst_1 and iconst_0.
    EXPECT_THAT(emitted([&] { CondItem::make(goto_)->load(proj->booleanTyp); }), ElementsAre(iconst_1));
    EXPECT_THAT(emitted([&] { CondItem::make(Gen::dontgoto)->load(proj->booleanTyp); }), ElementsAre(iconst_0));
    // if (false): no jump at all for its condition.
    EXPECT_TRUE(emitted([&] { EXPECT_EQ(CondItem::make(Gen::dontgoto)->jumpTrue(), nullptr); }).empty());
}

TEST_F(ItemTest, AComparisonLoadedAsAValue) {
    begin("less", {proj->intTyp, proj->intTyp}, proj->booleanTyp);
    LocalItem::make(0, params[0]->adr)->load(proj->intTyp);
    LocalItem::make(0, params[1]->adr)->load(proj->intTyp);
    // The operands are already pushed, so the item only names the comparison. Loading it jumps on
    // the opposite test: if_icmpge at 2 plus 7 reaches iconst_0 at 9, and goto_ at 6 plus 4
    // reaches 10, the end. One arm runs, so one word remains.
    CondItem::make(if_icmplt)->load(proj->booleanTyp);
    EXPECT_THAT(bytes(), ElementsAre(iload_0, iload_1, if_icmpge, 0, 7, iconst_1, goto_, 0, 4, iconst_0));
    EXPECT_EQ(Gen::stackSize(), 1);
    EXPECT_EQ(Gen::code->max_stack, 2);
}

TEST_F(ItemTest, LocalsLoadAndStoreInTheirShortestFormsAndIncrementWide) {
    begin("m", {}, proj->voidTyp);
    std::vector<VarObj*> v;
    for (int i = 0; i < 301; i++) v.push_back(local(("v" + std::to_string(i)).c_str(), proj->intTyp));
    // 3 is the last register with one-byte instructions, 4 the first to need an operand byte, and
    // 256 the first that needs wide and two bytes, 1 and 0.
    for (int i : {3, 4, 256}) {
        ImmediateItem::loadIntConst(0);
        LocalItem::make(0, v[i]->adr)->store(proj->intTyp);
        LocalItem::make(0, v[i]->adr)->load(proj->intTyp);
        Gen::emitop(pop);
    }
    // -1 fits iinc's signed byte as 0xFF. The increment 100 would fit too, but register 300 does
    // not, and wide extends both operands: 1, 44 is 256 + 44, then 0, 100.
    LocalItem::make(0, v[5]->adr)->incr(-1);
    LocalItem::make(0, v[300]->adr)->incr(100);
    EXPECT_THAT(bytes(), ElementsAreArray({iconst_0, istore_3, iload_3, pop,                           //
                                           iconst_0, istore, 4, iload, 4, pop,                         //
                                           iconst_0, wide, istore, 1, 0, wide, iload, 1, 0, pop,      //
                                           iinc, 5, 0xFF,                                              //
                                           wide, iinc, 1, 44, 0, 100}));
    // Booleans are ints on the stack and bytes in arrays.
    begin("b", {}, proj->voidTyp);
    VarObj* b = local("b", proj->booleanTyp);
    ImmediateItem::loadIntConst(1);
    LocalItem::make(0, b->adr)->store(proj->booleanTyp);
    Gen::emitop(aconst_null);
    Gen::emitop(iconst_0);
    Item::stackItem()->index()->load(proj->booleanTyp);
    EXPECT_THAT(bytes(), ElementsAre(iconst_1, istore_0, aconst_null, iconst_0, baload));
}

TEST_F(ItemTest, AssignmentsStashTheirValueOnlyWhenItIsUsed) {
    begin("m", {}, proj->voidTyp);
    VarObj* x = local("x", proj->intTyp);  // register 0
    VarObj* y = local("y", proj->intTyp);  // register 1
    // x = y = 5
    ImmediateItem::loadIntConst(5);
    // Loading an assignment stores the value and keeps a copy for the outer assignment, hence the
    // dup. Dropping one stores without a copy, so it comes last.
    AssignItem::make(LocalItem::make(0, y->adr))->load(proj->intTyp);
    AssignItem::make(LocalItem::make(0, x->adr))->drop(proj->intTyp);
    EXPECT_THAT(bytes(), ElementsAre(iconst_5, dup, istore_1, istore_0));

    // a[i] = v as a value, for one- and two-word elements.
    EXPECT_THAT(emitted([&] {
                    // The copy has to lie below array and index, out of reach of the store that
                    // consumes them. That takes dup_x2 for an int and dup2_x2 for a two-word long.
                    Gen::emitop(aconst_null), Gen::emitop(iconst_0), Gen::emitop(iconst_1);
                    AssignItem::make(Item::indexeditem())->load(proj->intTyp);
                }),
                ElementsAre(aconst_null, iconst_0, iconst_1, dup_x2, iastore));
    EXPECT_THAT(emitted([&] {
                    Gen::emitop(aconst_null), Gen::emitop(iconst_0), Gen::emitop(lconst_1);
                    AssignItem::make(Item::indexeditem())->load(proj->longTyp);
                }),
                ElementsAre(aconst_null, iconst_0, lconst_1, dup2_x2, lastore));
}

TEST_F(ItemTest, FieldsAndCallsChooseTheirInstructions) {
    auto* f = make<VarObj>(0, n("f"), proj->longTyp, self);
    auto* s = make<VarObj>(STATIC, n("s"), proj->intTyp, self);
    FunObj* priv = method(self, "p", PRIVATE, {proj->intTyp}, proj->longTyp);
    FunObj* virt = method(self, "v", PUBLIC, {}, proj->voidTyp);
    ClassObj* iface = cls("", "I", nullptr, PUBLIC | INTERFACE | ABSTRACT);
    FunObj* imeth = method(iface, "i", PUBLIC | ABSTRACT, {proj->longTyp, proj->intTyp}, proj->intTyp);

    begin("m", {}, proj->voidTyp, false, PUBLIC);
    VarObj* thisv = local("this", self->typ);
    Gen::letInit(thisv->adr);
    // this.f = 1L as a value: dup2_x1 below the base.
    Item* fi = Item::thisItem()->select(0, f);
    EXPECT_EQ(static_cast<BasedItem*>(fi)->mods, BasedItem::SELF_REF);
    ImmediateItem::make(LongConst::make(LONG, 1))->load(proj->longTyp);
    AssignItem::make(fi)->load(proj->longTyp);
    EXPECT_EQ(Gen::stackSize(), 2);
    Gen::emitop(pop2);
    // A static field through a local base: the base is not loaded.
    Item* si = LocalItem::make(0, thisv->adr)->select(0, s);
    si->load(proj->intTyp);
    Gen::emitop(pop);
    int32_t calls = Gen::code->cp;
    Item* pi = Item::thisItem()->select(0, priv);
    // select has already loaded the receiver, so the argument must be pushed between select and
    // invoke. The call then replaces receiver and int by a long, which leaves a depth of 2.
    ImmediateItem::loadIntConst(2);
    pi->invoke();
    EXPECT_EQ(Gen::stackSize(), 2);
    Gen::emitop(pop2);
    Item::superItem()->select(0, virt)->invoke();
    Item::thisItem()->select(0, virt)->invoke();
    Gen::emitop(aconst_null);
    ImmediateItem::make(LongConst::make(LONG, 0))->load(proj->longTyp);
    ImmediateItem::loadIntConst(0);
    BasedItem::make(0, imeth)->invoke();
    EXPECT_EQ(Gen::stackSize(), 1);

    std::vector<int> b = bytes();
    EXPECT_THAT(std::vector<int>(b.begin(), b.begin() + 4), ElementsAre(aload_0, lconst_1, dup2_x1, putfield));
    EXPECT_EQ(b[6], pop2);
    EXPECT_EQ(b[7], getstatic);
    std::vector<int> ops;
    // The offsets skip pool index bytes, whose values depend on the pool. invokeinterface takes
    // five bytes: the opcode at 17, its index at 18 and 19, the count 4 (receiver 1, long 2, int
    // 1) and a 0, which ends the calls at 22 bytes.
    for (int i : {0, 1, 2, 5, 6, 7, 10, 11, 14, 15, 16, 17, 20, 21}) ops.push_back(b[calls + i]);
    EXPECT_THAT(ops, ElementsAre(aload_0, iconst_2, invokenonvirtual, pop2, aload_0, invokenonvirtual, aload_0,
                                 invokevirtual, aconst_null, lconst_0, iconst_0, invokeinterface, 4, 0));
    EXPECT_EQ(static_cast<int32_t>(b.size()), calls + 22);
}

TEST_F(ItemTest, ReferenceCastsCheckOnlyWhenNeededAndPrimitivesConvert) {
    ClassObj* sub = cls("", "Sub", self);
    EXPECT_TRUE(emitted([&] { Item::stackItem()->coerce(sub->typ, self->typ); }).empty());
    std::vector<int> cast = emitted([&] {
        Gen::emitop(aconst_null);
        Item::stackItem()->coerce(self->typ, sub->typ);
    });
    EXPECT_EQ(cast[1], checkcast);
    EXPECT_THAT(emitted([&] {
                    Gen::emitop(lconst_0);
                    // The JVM has no direct long to byte instruction, so the conversion goes
                    // through int. A char is already an int on the stack, so the later coerce can
                    // start from int.
                    Item::stackItem()->coerce(proj->longTyp, proj->byteTyp);
                    Gen::emitop(iconst_0);
                    Item::stackItem()->coerce(proj->intTyp, proj->charTyp);
                    Item::stackItem()->coerce(proj->intTyp, proj->longTyp);
                    Item::stackItem()->coerce(proj->intTyp, proj->intTyp);
                }),
                ElementsAre(lconst_0, l2i, int2byte, iconst_0, int2char, i2l));
    EXPECT_THROW(Item::stackItem()->coerce(proj->intTyp, self->typ), CompilerError);  // itm185
    EXPECT_THROW(Item::voidItem()->invoke(), CompilerError);
    EXPECT_THROW(CondItem::make(ifeq)->stash(proj->intTyp, 1), CompilerError);
}

TEST_F(ItemTest, ReleaseRecyclesPooledItems) {
    LocalItem* a = LocalItem::make(1, 2);
    // After release the next make reuses a's object and overwrites its fields, so an item pointer
    // must not be relied on across a release. Without one, the next make gives another object.
    Item::release();
    LocalItem* b = LocalItem::make(3, 4);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->pos, 3);
    EXPECT_EQ(b->disp, 4);
    EXPECT_NE(LocalItem::make(5, 6), b);
}

}  // namespace compiler::gentest

namespace compiler::gentest {

TEST_F(ItemTest, UnderEvalExprLocalsAndThisGoToTheEvaluator) {
    proj->switches->evalExpr = true;
    // Without a name, and with no hook installed yet, create still returns a plain local but
    // reports 801.
    LocalItem* plain = LocalItem::create(33, 0);
    EXPECT_EQ(plain->mode, LOCALmode);
    EXPECT_EQ(errors(), std::vector<int32_t>{801});
    // The lambda captures nothing, so the item it returns and the name it records have to be
    // static.
    static Item remote(STACKmode);
    static Name* asked = nullptr;
    Item::evalHooks.remoteLocal = [](int32_t, Name* name) -> Item* {
        asked = name;
        return &remote;
    };
    EXPECT_EQ(Item::thisItem(), &remote);
    EXPECT_EQ(asked, Basic::thisS());
    EXPECT_EQ(LocalItem::create(0, 0, n("x")), &remote);
    EXPECT_EQ(asked, n("x"));
    // The hooks are static and would stay installed after this test, so they are cleared along
    // with the switch.
    Item::evalHooks = {};
    proj->switches->evalExpr = false;
    EXPECT_EQ(Item::thisItem(), Item::thisitem());
}

}  // namespace compiler::gentest
