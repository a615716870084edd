// Constant folding against the JVM. The expected texts are what OpenJDK 17
// prints for String.valueOf of each expression (a small generated Java
// program); "runtime" marks an ArithmeticException, i.e. an expression that
// must stay unfolded. The expressions are parsed and folded through a small
// operator table that picks the opcodes the predefined operators carry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TestSupport.h"
#include "compiler/frontend/expr/Fold.h"
#include "compiler/frontend/gen/ByteCodeTags.h"
#include "compiler/frontend/tree/Arrays.h"
#include "compiler/frontend/tree/Conditionals.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Operators.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Proj.h"

namespace compiler::test {
namespace {

using B = ByteCodeTags;
namespace T = ASTTags;

// One case of the table: expr is parsed and folded, and expected is compared with the UTF-16 text
// of the resulting constant. The type of the result is not part of the comparison, so "1 << 33"
// and "1L << 65" both just expect "2".
struct Row {
    const char* expr;
    const char16_t* expected;  // null: left to run time
};

// Integer results wrap, shift distances are masked and narrowing keeps the low bits. 1 << 33 is 2
// because an int shift uses 33 & 31 = 1, while 1L << 65 uses 65 & 63 = 1. (byte) 300 is 300 - 256
// = 44. (byte) 1.0e10 is -1 because the double first saturates to the int 2147483647, whose low
// byte is 0xFF.
const Row oracle[] = {
    {"2147483647 + 1", u"-2147483648"},
    {"-2147483648 - 1", u"2147483647"},
    {"65536 * 65536", u"0"},
    {"-2147483648 / -1", u"-2147483648"},
    {"-2147483648 % -1", u"0"},
    {"-7 / 2", u"-3"},
    {"-7 % 2", u"-1"},
    {"7 % -2", u"1"},
    {"1 / 0", nullptr},
    {"1 % 0", nullptr},
    {"1L / 0L", nullptr},
    {"1L % 0L", nullptr},
    {"9223372036854775807L + 1L", u"-9223372036854775808"},
    {"-9223372036854775808L / -1L", u"-9223372036854775808"},
    {"-9223372036854775808L % -1L", u"0"},
    {"-7L / 2L", u"-3"},
    {"-7L % 2L", u"-1"},
    {"4294967296L * 4294967296L", u"0"},
    {"1 << 33", u"2"},
    {"1 << -1", u"-2147483648"},
    {"-1 >>> 28", u"15"},
    {"-1 >> 28", u"-1"},
    {"-8 >> 1", u"-4"},
    {"1L << 65", u"2"},
    {"1L << -1", u"-9223372036854775808"},
    {"-1L >>> 60", u"15"},
    {"-1L >> 63", u"-1"},
    {"6 & 3", u"2"},
    {"6 | 3", u"7"},
    {"6 ^ 3", u"5"},
    {"12L & 10L", u"8"},
    {"12L | 10L", u"14"},
    {"12L ^ 10L", u"6"},
    {"~5", u"-6"},
    {"~5L", u"-6"},
    {"-(-2147483648)", u"-2147483648"},
    {"-(-9223372036854775808L)", u"-9223372036854775808"},
    {"-(0.0f)", u"-0.0"},
    {"-(0.0)", u"-0.0"},
    {"1.0 / 0.0", u"Infinity"},
    {"-1.0 / 0.0", u"-Infinity"},
    {"0.0 / 0.0", u"NaN"},
    {"1.0f / 0.0f", u"Infinity"},
    {"1.0f / -0.0f", u"-Infinity"},
    {"0.1f + 0.2f", u"0.3"},
    {"0.1 + 0.2", u"0.30000000000000004"},
    {"1e20f * 1e20f", u"Infinity"},
    {"1e300 * 1e300", u"Infinity"},
    {"3.0f - 0.5f", u"2.5"},
    {"1.0 / 3.0", u"0.3333333333333333"},
    {"1.0f / 3.0f", u"0.33333334"},
    {"100.0f", u"100.0"},
    {"1.0E7f", u"1.0E7"},
    {"1.0E-4f", u"1.0E-4"},
    {"123456789.0", u"1.23456789E8"},
    {"0.001", u"0.001"},
    {"1 < 2", u"true"},
    {"2L < 1L", u"false"},
    {"3L == 3L", u"true"},
    {"0.0f/0.0f < 1.0f", u"false"},
    {"0.0f/0.0f > 1.0f", u"false"},
    {"0.0f/0.0f <= 1.0f", u"false"},
    {"0.0f/0.0f >= 1.0f", u"false"},
    {"0.0f/0.0f == 0.0f/0.0f", u"false"},
    {"0.0f/0.0f != 0.0f/0.0f", u"true"},
    {"0.0/0.0 < 1.0", u"false"},
    {"0.0/0.0 >= 1.0", u"false"},
    {"0.0/0.0 != 1.0", u"true"},
    {"1.5 > 1.0", u"true"},
    {"-0.0 == 0.0", u"true"},
    {"\"a\" + 1", u"a1"},
    {"\"a\" + 1L", u"a1"},
    {"\"a\" + 1.0f", u"a1.0"},
    {"\"a\" + 1.0", u"a1.0"},
    {"\"a\" + 1e10", u"a1.0E10"},
    {"\"a\" + 'c'", u"ac"},
    {"\"a\" + true", u"atrue"},
    {"\"a\" + 0.1f", u"a0.1"},
    {"\"a\" + 1.0E-5", u"a1.0E-5"},
    {"1 + \"b\" + 2", u"1b2"},
    {"\"a\" == \"a\"", u"true"},
    {"\"a\" != \"b\"", u"true"},
    {"true & false", u"false"},
    {"true | false", u"true"},
    {"true ^ true", u"false"},
    {"!true", u"false"},
    {"(byte) 300", u"44"},
    {"(char) 65", u"A"},
    {"(short) 70000", u"4464"},
    {"(int) 3.7", u"3"},
    {"(int) -3.7", u"-3"},
    {"(int) 1e20", u"2147483647"},
    {"(int) (0.0/0.0)", u"0"},
    {"(long) 1e30", u"9223372036854775807"},
    {"(long) -2.5f", u"-2"},
    {"(byte) 200L", u"-56"},
    {"(char) -1", u"\uFFFF"},
    {"(float) 16777217", u"1.6777216E7"},
    {"(double) 9007199254740993L", u"9.007199254740992E15"},
    {"(float) 1e40", u"Infinity"},
    {"(int) 'A'", u"65"},
    {"(byte) 1.0e10", u"-1"},
};

// GoogleTest builds a new instance for each test, so fx and p are not carried from one test to the
// next. Deriving from SymTags lets the type tags such as INT and CLASS be written unqualified.
class FoldTest : public ::testing::Test, public SymTags {
protected:
    FrontendFixture fx;
    // Members are initialized in declaration order, so Proj::cur is read only after fx has been
    // constructed. Keep p below fx.
    Proj* p = Proj::cur;

    // Promoted type code of a numeric pair: 0 int, 1 long, 2 float, 3 double.
    static int32_t code(Typ* t) {
        // The result is added to the int form of an opcode and to the INT tag, so both must list
        // int, long, float and double consecutively. Byte, char and short land on 0 by promotion,
        // but so do booleans and strings, which eval therefore has to detect by tag.
        switch (t->tag) {
            case LONG: return 1;
            case FLOAT: return 2;
            case DOUBLE: return 3;
            default: return 0;
        }
    }

    // The cast target must be a plain name, since the tree is cast to IdRef unchecked. An unknown
    // name records a test failure and yields errTyp, so evaluation still gets a type to go on
    // with.
    Typ* primitive(AST* t) {
        std::string n = static_cast<IdRef*>(t)->name->toString();
        for (Typ* c : {p->byteTyp, p->charTyp, p->shortTyp, p->intTyp, p->longTyp, p->floatTyp, p->doubleTyp,
                       p->booleanTyp}) {
            if (c->obj->name->toString() == n) return c;
        }
        ADD_FAILURE() << "type " << n;
        return p->errTyp;
    }

    // Folds the tree as the operator attribution does; a non-constant
    // answer is the operator's plain result type.
    Typ* eval(AST* t) {
        // Operands are evaluated before their operator, and a plain type coming up from below
        // stops folding further up. Whatever passes this switch and the unary range check is
        // treated as a Binop, so a new kind of expression in the table needs its own case first.
        switch (t->tag) {
            case T::INTLIT: case T::LONGLIT: case T::FLOATLIT: case T::DOUBLELIT: case T::CHARLIT:
            case T::STRINGLIT:
                return static_cast<Literal*>(t)->value();
            case T::IDENT: {
                std::string n = static_cast<Ident*>(t)->name->toString();
                // true and false arrive as identifiers here, and every name other than true
                // becomes the constant 0.
                return IntConst::make(BOOLEAN, n == "true" ? 1 : 0);
            }
            case T::CAST: {
                auto* c = static_cast<Typeop*>(t);
                Typ* e = eval(c->expr);
                return e->isConstant() ? ConstantFolder::coerce(e, primitive(c->dcltyp)) : primitive(c->dcltyp);
            }
            default: break;
        }
        if (t->tag >= T::POS && t->tag <= T::COMPL) {
            Typ* e = eval(static_cast<Unop*>(t)->operand);
            // Operands with a tag below INT are promoted to int. The lookup on the next line then
            // swaps a constant's own type for the plain type of the same tag, which is also the
            // answer when the operand is not constant.
            Typ* res = e->tag < INT ? p->intTyp : e;
            res = p->typOfTag[res->tag];
            // Complement has no opcode of its own and borrows the xor one: ~5 is 5 ^ -1 = -6. The
            // unary overload of fold is what tells it apart from a real xor.
            int32_t op = t->tag == T::POS ? B::nop
                         : t->tag == T::NEG ? B::ineg + code(e)
                         : t->tag == T::NOT ? OperatorObj::bool_not
                                            : B::ixor + code(e);
            return e->isConstant() ? ConstantFolder::fold(t->pos, static_cast<ConstTyp*>(e), op, res) : res;
        }
        auto* b = static_cast<Binop*>(t);
        Typ* l = eval(b->left);
        Typ* r = eval(b->right);
        // The wider operand decides the type of the operation: an int with a double gives max(0,
        // 3) = 3, hence INT + 3, the double type, and the double form of the opcode.
        int32_t pc = std::max(code(l), code(r));
        Typ* num = p->typOfTag[INT + pc];
        Typ* res = num;
        int32_t op = 0;
        // code() answers 0 for strings and booleans as it does for int, so these two flags must
        // override the numeric choice below.
        bool strings = l->tag == CLASS || r->tag == CLASS;
        bool bools = l->tag == BOOLEAN;
        // Indexed by the operator's distance from T::EQ, so the entries follow the tree tags'
        // order: ==, !=, <, >, <=, >=.
        static const int32_t branch[] = {B::ifeq, B::ifne, B::iflt, B::ifgt, B::ifle, B::ifge};
        switch (t->tag) {
            case T::PLUS:
                // One string operand is enough. 1 + "b" + 2 groups from the left, so "1b" is
                // folded first and is then the string operand for 2.
                if (strings) { op = OperatorObj::string_add; res = p->strTyp; break; }
                op = B::iadd + pc; break;
            case T::MINUS: op = B::isub + pc; break;
            case T::TIMES: op = B::imul + pc; break;
            case T::DIV: op = B::idiv + pc; break;
            case T::MOD: op = B::imod + pc; break;
            // Booleans share the int opcode, and only the result type differs; it makes true &
            // false print as false instead of 0.
            case T::BITAND: op = B::iand + pc; if (bools) res = p->booleanTyp; break;
            case T::BITOR: op = B::ior + pc; if (bools) res = p->booleanTyp; break;
            case T::BITXOR: op = B::ixor + pc; if (bools) res = p->booleanTyp; break;
            case T::SL: case T::SR: case T::LSR:
                // A shift takes its type from the left operand alone, so a long distance does not
                // widen an int value.
                res = p->typOfTag[INT + code(l)];
                op = (t->tag == T::SL ? B::ishl : t->tag == T::SR ? B::ishr : B::iushr) + code(l);
                break;
            default: {
                res = p->booleanTyp;
                // The JVM orders its int comparisons eq, ne, lt, ge, gt, le, unlike the tree tags,
                // hence the offset table below: > has k = 3 and maps to offset 4, if_icmpgt.
                int32_t k = t->tag - T::EQ;
                if (strings) op = k == 0 ? B::if_acmpeq : B::if_acmpne;
                else if (pc == 0) op = B::if_icmpeq + std::vector<int32_t>{0, 1, 2, 4, 5, 3}[k];
                else {
                    // A NaN operand must make every ordering test false. The g form yields 1 for
                    // NaN, which fails < and <=; the l form yields -1, which fails > and >=.
                    // Either one is nonzero, so == is false and != is true.
                    bool g = t->tag == T::LT || t->tag == T::LE;
                    int32_t cmp = pc == 1 ? B::lcmp : pc == 2 ? (g ? B::fcmpg : B::fcmpl) : (g ? B::dcmpg : B::dcmpl);
                    // Two opcodes travel in one code: the comparison in the high bits and the
                    // branch testing its result against zero in the low bits. For 2L < 1L, lcmp
                    // gives 1 and iflt then fails, so the answer is false.
                    op = (cmp << OperatorObj::preShift) | branch[k];
                }
            }
        }
        // Only int and long division by zero is left to run time; 1.0 / 0.0 uses another opcode
        // and folds to Infinity. The isConstant test must come before the cast to ConstTyp.
        bool zeroDivisor = (op == B::idiv || op == B::ldiv || op == B::imod || op == B::lmod) && r->isConstant() &&
                           static_cast<ConstTyp*>(r)->longValue() == 0;
        if (!l->isConstant() || !r->isConstant() || zeroDivisor) return res;
        return ConstantFolder::fold(t->pos, static_cast<ConstTyp*>(l), static_cast<ConstTyp*>(r), op, res);
    }
};

TEST_F(FoldTest, AgreesWithTheJvm) {
    for (const Row& row : oracle) {
        AST* tree = fx.parseExpr(row.expr);
        // A parse error ends the whole test here, before eval walks the tree. A wrong text below
        // only fails its own row, and the loop goes on.
        ASSERT_EQ(fx.log.nerrors(), 0) << row.expr;
        Typ* t = eval(tree);
        if (row.expected == nullptr) {
            EXPECT_FALSE(t->isConstant()) << row.expr;
        } else {
            // This has to be an ASSERT, because the cast to ConstTyp on the next line is valid
            // only for a constant.
            ASSERT_TRUE(t->isConstant()) << row.expr;
            EXPECT_EQ(static_cast<ConstTyp*>(t)->stringRepr(), std::u16string(row.expected)) << row.expr;
        }
    }
}

TEST_F(FoldTest, ResultTagsComeFromTheResultType) {
    // byte + byte folds to an int; comparisons fold to booleans of 0 or 1.
    Typ* sum = ConstantFolder::fold(0, IntConst::make(BYTE, 100), IntConst::make(BYTE, 100), B::iadd, p->intTyp);
    // Both sides are pointers, so this also requires IntConst::make to return the same object for
    // the same tag and value. The sum stays 200 instead of wrapping to the byte -56.
    EXPECT_EQ(sum, IntConst::make(INT, 200));
    // lcmp of 1 and 2 gives -1, and iflt accepts it, so the result is the boolean constant 1.
    Typ* lt = ConstantFolder::fold(0, LongConst::make(LONG, 1), LongConst::make(LONG, 2),
                                   (B::lcmp << OperatorObj::preShift) | B::iflt, p->booleanTyp);
    EXPECT_EQ(lt, IntConst::make(BOOLEAN, 1));
    // Unary plus keeps the operand's value with the int-sized result tag.
    EXPECT_EQ(ConstantFolder::fold(0, IntConst::make(CHAR, 65), B::nop, p->intTyp), IntConst::make(INT, 65));
    Typ* d = DoubleConst::make(DOUBLE, 2.5);
    EXPECT_EQ(ConstantFolder::fold(0, static_cast<ConstTyp*>(d), B::nop, p->doubleTyp), d);
}

TEST_F(FoldTest, UnfoldedCodesAnswerTheResultType) {
    // Division by zero is an arithmetic failure even when called directly.
    EXPECT_EQ(ConstantFolder::fold(0, IntConst::make(INT, 1), IntConst::make(INT, 0), B::idiv, p->intTyp), p->intTyp);
    EXPECT_EQ(ConstantFolder::fold(0, LongConst::make(LONG, 1), LongConst::make(LONG, 0), B::lmod, p->longTyp),
              p->longTyp);
    // A conversion opcode is not folded by this call, even with a constant operand; the plain
    // result type comes back.
    EXPECT_EQ(ConstantFolder::fold(0, IntConst::make(INT, 1), B::i2l, p->longTyp), p->longTyp);
}

TEST_F(FoldTest, FloatingRemaindersFold) {
    // The remainder truncates and takes the sign of the dividend: -5.5 - (-2 * 2.0) = -1.5. An
    // IEEE remainder, which rounds the quotient to -3, would give 0.5 instead.
    auto* a = DoubleConst::make(DOUBLE, -5.5);
    auto* b = DoubleConst::make(DOUBLE, 2.0);
    EXPECT_EQ(static_cast<ConstTyp*>(ConstantFolder::fold(0, a, b, B::dmod, p->doubleTyp))->doubleValue(), -1.5);
    auto* f = FloatConst::make(FLOAT, 5.5f);
    EXPECT_EQ(static_cast<ConstTyp*>(ConstantFolder::fold(0, f, f, B::fmod, p->floatTyp))->floatValue(), 0.0f);
}

TEST_F(FoldTest, NegationFlipsTheSignOfZero) {
    // Compares raw bits because 0.0f == -0.0f holds, so a float comparison could not see the sign
    // of zero.
    auto bits = [](Typ* t) {
        float v = static_cast<ConstTyp*>(t)->floatValue();
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    // Only the sign bit is set in -0.0f. Negating by subtracting from zero would fail here, as
    // 0.0f - 0.0f is +0.0f.
    EXPECT_EQ(bits(ConstantFolder::fold(0, FloatConst::make(FLOAT, 0.0f), B::fneg, p->floatTyp)), 0x80000000u);
    EXPECT_EQ(bits(ConstantFolder::fold(0, FloatConst::make(FLOAT, -1.5f), B::fneg, p->floatTyp)), 0x3fc00000u);
}

TEST_F(FoldTest, CastsToReferenceTypesAreNotConstant) {
    Typ* s = StringConst::make(CLASS, u"x");
    // Coercing to the type it already has must hand back the very same constant object.
    EXPECT_EQ(ConstantFolder::coerce(s, s), s);
    // No numeric constant converts to boolean, so the plain target type is returned, which eval's
    // callers see as not constant.
    EXPECT_EQ(ConstantFolder::coerce(IntConst::make(INT, 1), p->booleanTyp), p->booleanTyp);
    // A string constant cast to another class keeps that class's type.
    EXPECT_EQ(ConstantFolder::coerce(s, p->arrayTyp), p->arrayTyp);
    EXPECT_EQ(ConstantFolder::b2i(true), 1);
    EXPECT_EQ(ConstantFolder::b2i(false), 0);
}

}  // namespace
}  // namespace compiler::test
