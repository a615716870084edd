// Code of expression nodes: the array-creation instruction per element type
// and the string conversion of concatenation operands.
#include "compiler/frontend/tests/GenTestSupport.h"
#include "compiler/frontend/tree/Arrays.h"
#include "compiler/frontend/tree/Operators.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Predef.h"
#include "compiler/util/Errors.h"

namespace compiler::gentest {
namespace {

using ::testing::ElementsAre;

// Checks the bytecode that tree nodes and their helpers emit, byte by byte. A test opens a method
// with begin(), lets Gen append instructions, and reads them back through bytes() at offsets it
// noted with Gen::curPc(). Types, methods and operators are built by hand, and a call is
// recognised by comparing its two-byte operand with the forward of the expected method.
class ExprGenTest : public GenTest {};

TEST_F(ExprGenTest, ArrayCreationInstructions) {
    ClassObj* str = string;
    begin("m", {}, proj->voidTyp);
    // Each count is a one-byte iconst_2, so the creation instruction for n dimensions starts n
    // bytes after the mark.
    auto dims = [](int n) {
        for (int i = 0; i < n; i++) ImmediateItem::loadIntConst(2);
    };
    dims(1);
    NewArray::makeNewArray(ArrayTyp::make(proj->intTyp), 1);
    Gen::emitop(pop);
    dims(1);
    NewArray::makeNewArray(ArrayTyp::make(proj->booleanTyp), 1);
    Gen::emitop(pop);
    int32_t atStrings = Gen::curPc();
    dims(1);
    NewArray::makeNewArray(ArrayTyp::make(str->typ), 1);
    Gen::emitop(pop);
    int32_t atMulti = Gen::curPc();
    dims(2);
    // With both dimensions given, two iconst_2 precede multianewarray, whose operands are a
    // two-byte pool index and the dimension count, so the count sits at atMulti + 5.
    NewArray::makeNewArray(ArrayTyp::make(ArrayTyp::make(proj->intTyp)), 2);
    EXPECT_EQ(Gen::stackSize(), 1);
    Gen::emitop(pop);
    int32_t atRows = Gen::curPc();
    dims(1);
    // The same type with one dimension given allocates only the outer array, whose elements are
    // int[] references, hence anewarray.
    NewArray::makeNewArray(ArrayTyp::make(ArrayTyp::make(proj->intTyp)), 1);
    Gen::emitop(pop);
    std::vector<int> b = bytes();
    EXPECT_THAT(std::vector<int>(b.begin(), b.begin() + 3), ElementsAre(iconst_2, newarray, 10));
    // The first creation takes four bytes with its pop, so the second begins at 4. Codes 10 and 4
    // are the JVM's array types int and boolean.
    EXPECT_THAT(std::vector<int>(b.begin() + 4, b.begin() + 7), ElementsAre(iconst_2, newarray, 4));
    EXPECT_EQ(b[atStrings + 1], anewarray);
    EXPECT_EQ(b[atMulti + 2], multianewarray);
    EXPECT_EQ(b[atMulti + 5], 2);
    EXPECT_EQ(b[atRows + 1], anewarray);
    EXPECT_THROW(NewArray::arrayTypeCode(VOID), CompilerError);
}

TEST_F(ExprGenTest, CharArrayOperandIsConvertedAsAnObject) {
    Typ* chars = ArrayTyp::make(proj->charTyp);
    FunObj* ofObject = method(string, "valueOf", PUBLIC | STATIC, {proj->objectTyp}, proj->stringTyp);
    // valueOf(char[]) is the closer match and is declared here to be passed over: concatenating a
    // null char[] has to give "null", which valueOf(Object) does and valueOf(char[]) does not.
    FunObj* ofChars = method(string, "valueOf", PUBLIC | STATIC, {chars}, proj->stringTyp);
    FunObj* ofInt = method(string, "valueOf", PUBLIC | STATIC, {proj->intTyp}, proj->stringTyp);
    begin("m", {}, proj->voidTyp);
    // Expects invokestatic at the offset and returns its operand, high byte first, for comparison
    // with a method's forward.
    auto calledAfter = [&](int32_t at) {
        std::vector<int> b = bytes();
        EXPECT_EQ(b[at], invokestatic);
        return (b[at + 1] << 8) | b[at + 2];
    };
    Gen::emitop(aconst_null);
    Binop::mkString(chars);
    EXPECT_EQ(calledAfter(1), ofObject->forward);
    Gen::emitop(pop);
    int32_t at = Gen::curPc();
    Gen::emitop(aconst_null);
    Binop::mkString(proj->nullTyp);
    EXPECT_EQ(calledAfter(at + 1), ofObject->forward);
    Gen::emitop(pop);
    at = Gen::curPc();
    ImmediateItem::loadIntConst(3);
    Binop::mkString(proj->byteTyp);
    EXPECT_EQ(calledAfter(at + 1), ofInt->forward);
    // If both overloads had the same index, the first check would prove nothing.
    EXPECT_NE(ofChars->forward, ofObject->forward);
}

// A literal keeps its constant in its type; an attribution that fails puts
// the error type there, and the constant must still be there for the next
// attribution, for printing and for code.
TEST_F(ExprGenTest, LiteralKeepsItsConstantThroughFailedAttribution) {
    ConstTyp* one = IntConst::make(INT, 1);
    auto* l = make<Literal>(0, ASTTags::INTLIT, one);
    EXPECT_EQ(l->value(), one);
    EXPECT_EQ(l->typ, one);
    EXPECT_EQ(l->attr(nullptr, VAL, proj->booleanTyp), Predef::errTyp);
    EXPECT_EQ(l->typ, Predef::errTyp);
    EXPECT_EQ(l->value(), one);
    EXPECT_EQ(l->attr(nullptr, TYP, proj->intTyp), Predef::errTyp);
    EXPECT_EQ(l->value(), one);
    EXPECT_EQ(errors().size(), 2u);
    EXPECT_EQ(l->attr(nullptr, VAL, proj->intTyp), one);
    EXPECT_EQ(l->typ, one);
    begin("m", {}, proj->voidTyp);
    l->gen()->load(proj->intTyp);
    EXPECT_EQ(bytes()[0], iconst_1);
    EXPECT_EQ(make<Literal>(0, ASTTags::INTLIT, nullptr)->value(), nullptr);
}

TEST_F(ExprGenTest, ConcatenationAndFloatComparison) {
    FunObj* ofObject = method(string, "valueOf", PUBLIC | STATIC, {proj->objectTyp}, proj->stringTyp);
    FunObj* ofInt = method(string, "valueOf", PUBLIC | STATIC, {proj->intTyp}, proj->stringTyp);
    FunObj* concat = method(string, "concat", PUBLIC, {proj->stringTyp}, proj->stringTyp);
    begin("m", {}, proj->voidTyp);
    auto lit = [](int32_t tag, ConstTyp* c) {
        auto* l = make<Literal>(0, tag, c);
        // No attribution runs here, so the type it would set is filled in by hand.
        l->typ = c;
        return l;
    };
    auto* plus = make<Binop>(0, ASTTags::PLUS, lit(ASTTags::STRINGLIT, StringConst::make(CLASS, u"a")),
                             lit(ASTTags::INTLIT, IntConst::make(INT, 1)));
    plus->setBinop(make<OperatorObj>(n("+"), FunTyp::make({proj->stringTyp, proj->intTyp}, proj->stringTyp, nullptr),
                                     OperatorObj::string_add));
    plus->typ = proj->stringTyp;
    plus->gen()->load(proj->stringTyp);
    Gen::emitop(pop);
    std::vector<int> b = bytes();
    // The last index read below is 11. The layout is ldc1 at 0, valueOf(Object) at 2, iconst_1 at
    // 5, valueOf(int) at 6 and concat at 9.
    ASSERT_GE(b.size(), 12u) << ::testing::PrintToString(b);
    EXPECT_EQ(b[0], ldc1);
    EXPECT_EQ(b[2], invokestatic);
    EXPECT_EQ((b[3] << 8) | b[4], ofObject->forward);
    EXPECT_EQ(b[5], iconst_1);
    EXPECT_EQ(b[6], invokestatic);
    EXPECT_EQ((b[7] << 8) | b[8], ofInt->forward);
    EXPECT_EQ(b[9], invokevirtual);
    EXPECT_EQ((b[10] << 8) | b[11], concat->forward);

    int32_t at = Gen::curPc();
    auto* lt = make<Binop>(0, ASTTags::LT, lit(ASTTags::FLOATLIT, FloatConst::make(FLOAT, 1.0f)),
                           lit(ASTTags::FLOATLIT, FloatConst::make(FLOAT, 2.0f)));
    // The opcode packs two instructions, fcmpg shifted up by preShift and iflt below it.
    // Generation emits the first and leaves the second in the CondItem for a later jump. fcmpg
    // pushes 1 on NaN, so a less-than test then fails.
    lt->setBinop(make<OperatorObj>(n("<"), FunTyp::make({proj->floatTyp, proj->floatTyp}, proj->booleanTyp, nullptr),
                                   (fcmpg << OperatorObj::preShift) | iflt));
    lt->typ = proj->booleanTyp;
    CondItem* c = lt->gen()->mkCond();
    EXPECT_EQ(c->opcode, iflt);
    b = bytes();
    EXPECT_THAT(std::vector<int>(b.begin() + at, b.end()), ElementsAre(fconst_1, fconst_2, fcmpg));
}

}  // namespace
}  // namespace compiler::gentest
