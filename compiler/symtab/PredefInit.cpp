// The second half of the predefined symbols: what needs the class files of
// the core library (Object, Class, String and the throwables), the members of
// array types, the constants and the operator table.
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Predef.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Errors.h"

namespace compiler {

namespace {
// JVM opcodes of the operators.
enum Op : int32_t {
    nop = 0,
    // The values count up from the one given, so the order is part of the meaning: iadd is 96,
    // ladd 97, and lxor comes out as 131. Within an arithmetic group the order is int, long,
    // float, double.
    iadd = 96, ladd, fadd, dadd,
    isub, lsub, fsub, dsub,
    imul, lmul, fmul, dmul,
    idiv, ldiv, fdiv, ddiv,
    irem, lrem, frem, drem,
    ineg, lneg, fneg, dneg,
    ishl, lshl, ishr, lshr, iushr, lushr,
    iand, land, ior, lor, ixor, lxor,
    // Counting starts again here; ifeq comes out as 153 and if_acmpne as 166.
    lcmp = 148, fcmpl, fcmpg, dcmpl, dcmpg,
    ifeq, ifne, iflt, ifge, ifgt, ifle,
    if_icmpeq, if_icmpne, if_icmplt, if_icmpge, if_icmpgt, if_icmple, if_acmpeq, if_acmpne,
};

// Long "<" packs lcmp (148) and iflt (155) as 148 * 512 + 155 = 75931. The branch opcodes end at
// 166 and so fit in the nine low bits, which lets preMask and preShift take the two apart again.
constexpr int32_t packed(int32_t compare, int32_t branch) { return (compare << OperatorObj::preShift) + branch; }
}  // namespace

ClassObj* Predef::loadClass(const std::string& name) {
    Proj* p = Proj::cur;
    // Thrown out of init, this leaves initialized false, so a later call tries again.
    if (p == nullptr || p->classfile == nullptr) throw LoadError("no class-file service for " + name);
    return p->classfile->load(Name::fromString(std::string_view(name)));
}

VarObj* Predef::enterConstant(const std::string& name, Typ* type) {
    VarObj* v = make<VarObj>(PUBLIC | STATIC | FINAL, Name::fromString(std::string_view(name)), type, rootClass);
    scope->enter(v);
    return v;
}

// Operators of one name pile up in the scope as overloads, told apart by the parameter types of
// their function type.
void Predef::enterUnop(const std::string& name, Typ* arg, Typ* res, int32_t opcode) {
    scope->enter(make<OperatorObj>(Name::fromString(std::string_view(name)), FunTyp::make({arg}, res, nullptr), opcode));
}

void Predef::enterBinop(const std::string& name, Typ* left, Typ* right, Typ* res, int32_t opcode) {
    scope->enter(
        make<OperatorObj>(Name::fromString(std::string_view(name)), FunTyp::make({left, right}, res, nullptr), opcode));
}

// The class loads, which can fail, come before the array members, constants and operators are
// entered. A failed load therefore leaves none of those behind to be entered twice on a retry.
void Predef::init() {
    if (!initialized) {
        scope = rootClass->locals;
        scope->owner = rootClass;
        // A retry after a failed load finds these entered already.
        for (Typ* t : {byteTyp, shortTyp, charTyp, intTyp, longTyp, floatTyp, doubleTyp, booleanTyp, voidTyp, anyTyp,
                       errTyp})
            scope->enterIfAbsent(t->obj);

        objectClass = loadClass("java.lang.Object");
        objectTyp = objectClass->typ;
        classClass = loadClass("java.lang.Class");
        classTyp = classClass->typ;
        stringClass = loadClass("java.lang.String");
        stringTyp = stringClass->typ;
        typOfTag[CLASS]->obj->superclass = stringClass;
        throwableClass = loadClass("java.lang.Throwable");
        throwableTyp = throwableClass->typ;
        errorClass = loadClass("java.lang.Error");
        errorTyp = errorClass->typ;
        runtimeExceptionClass = loadClass("java.lang.RuntimeException");
        runtimeExceptionTyp = runtimeExceptionClass->typ;

        anyTypSet = make<TypSet>(throwableTyp, nullptr);

        ClassObj* a = arrayTyp->obj;
        a->superclass = objectClass;
        arrayScope->owner = a;
        // Object's members become the tail of the array scope's chains. What is entered below goes
        // to the head and is found first.
        arrayScope->baseOn(objectClass->locals);
        a->locals = arrayScope;
        lengthVar = make<VarObj>(PUBLIC | FINAL, Name::fromString("length"), intTyp, a);
        arrayScope->enter(lengthVar);
        // Object declares clone as protected, while an array's clone is public, so arrays get an
        // entry of their own.
        arrayScope->enter(make<FunObj>(PUBLIC, Name::fromString("clone"), FunTyp::make({}, objectTyp, nullptr), objectClass));
        arrayScope->enter(
            make<FunObj>(PUBLIC, Name::fromString("getClass"), FunTyp::make({}, classTyp, nullptr), objectClass));

        nullConst = enterConstant("null", nullTyp);
        // The value of true and false sits in the type, a boolean constant type holding 1 or 0.
        trueConst = enterConstant("true", IntConst::make(BOOLEAN, 1));
        falseConst = enterConstant("false", IntConst::make(BOOLEAN, 0));

        // The index ties a type to its opcode: k = 1 is long and picks lneg, ladd and so on. The
        // opcode arrays below that are used with num must keep this order.
        Typ* const num[] = {intTyp, longTyp, floatTyp, doubleTyp};
        const int32_t negs[] = {ineg, lneg, fneg, dneg};
        for (int k = 0; k < 4; k++) enterUnop("+", num[k], num[k], nop);
        for (int k = 0; k < 4; k++) enterUnop("-", num[k], num[k], negs[k]);
        // The JVM has no complement instruction. Flipping the bits equals an xor with -1, so that
        // ~5 is 5 ^ -1, or -6.
        enterUnop("~", intTyp, intTyp, ixor);
        enterUnop("~", longTyp, longTyp, lxor);
        Typ* const incr[] = {byteTyp, shortTyp, charTyp, intTyp, longTyp, floatTyp, doubleTyp};
        // The JVM computes byte, short and char values as int, so these share iadd, yet the
        // operator's result type stays that of its operand.
        const int32_t adds[] = {iadd, iadd, iadd, iadd, ladd, fadd, dadd};
        const int32_t subs[] = {isub, isub, isub, isub, lsub, fsub, dsub};
        for (int k = 0; k < 7; k++) enterUnop("++", incr[k], incr[k], adds[k]);
        for (int k = 0; k < 7; k++) enterUnop("--", incr[k], incr[k], subs[k]);
        enterUnop("!", booleanTyp, booleanTyp, OperatorObj::bool_not);

        const int32_t plus[] = {iadd, ladd, fadd, dadd};
        for (int k = 0; k < 4; k++) enterBinop("+", num[k], num[k], num[k], plus[k]);
        // Two strings have an entry of their own, as they would otherwise fit both of the mixed
        // forms that follow.
        enterBinop("+", stringTyp, stringTyp, stringTyp, OperatorObj::string_add);
        enterBinop("+", stringTyp, anyTyp, stringTyp, OperatorObj::string_add);
        enterBinop("+", anyTyp, stringTyp, stringTyp, OperatorObj::string_add);
        struct Arith {
            const char* name;
            int32_t codes[4];
        };
        const Arith arith[] = {{"-", {isub, lsub, fsub, dsub}},
                               {"*", {imul, lmul, fmul, dmul}},
                               {"/", {idiv, ldiv, fdiv, ddiv}},
                               {"%", {irem, lrem, frem, drem}}};
        for (const Arith& op : arith)
            for (int k = 0; k < 4; k++) enterBinop(op.name, num[k], num[k], num[k], op.codes[k]);
        const char* const bitNames[] = {"&", "|", "^"};
        const int32_t bitInt[] = {iand, ior, ixor};
        const int32_t bitLong[] = {land, lor, lxor};
        for (int k = 0; k < 3; k++) {
            enterBinop(bitNames[k], intTyp, intTyp, intTyp, bitInt[k]);
            enterBinop(bitNames[k], longTyp, longTyp, longTyp, bitLong[k]);
        }
        const char* const shiftNames[] = {"<<", ">>", ">>>"};
        const int32_t shiftInt[] = {ishl, ishr, iushr};
        const int32_t shiftLong[] = {lshl, lshr, lushr};
        // The left operand alone decides the opcode and the result type. An int shifted by a long
        // is still an int and uses ishl; a long shifted by an int uses lshl.
        for (int k = 0; k < 3; k++) {
            enterBinop(shiftNames[k], intTyp, intTyp, intTyp, shiftInt[k]);
            enterBinop(shiftNames[k], intTyp, longTyp, intTyp, shiftInt[k]);
            enterBinop(shiftNames[k], longTyp, intTyp, longTyp, shiftLong[k]);
            enterBinop(shiftNames[k], longTyp, longTyp, longTyp, shiftLong[k]);
        }
        struct Compare {
            const char* name;
            int32_t icmp, branch, fcmp, dcmp;
        };
        // The float and double variants are picked so that a NaN operand makes the comparison
        // false. For NaN < 1, fcmpg yields 1 and iflt does not branch; for NaN > 1, fcmpl yields
        // -1 and ifgt does not branch.
        const Compare compares[] = {{"<", if_icmplt, iflt, fcmpg, dcmpg},
                                    {">", if_icmpgt, ifgt, fcmpl, dcmpl},
                                    {"<=", if_icmple, ifle, fcmpg, dcmpg},
                                    {">=", if_icmpge, ifge, fcmpl, dcmpl}};
        for (const Compare& op : compares) {
            enterBinop(op.name, intTyp, intTyp, booleanTyp, op.icmp);
            enterBinop(op.name, longTyp, longTyp, booleanTyp, packed(lcmp, op.branch));
            enterBinop(op.name, floatTyp, floatTyp, booleanTyp, packed(op.fcmp, op.branch));
            enterBinop(op.name, doubleTyp, doubleTyp, booleanTyp, packed(op.dcmp, op.branch));
        }
        struct Equality {
            const char* name;
            int32_t icmp, branch, acmp;
        };
        const Equality equalities[] = {{"==", if_icmpeq, ifeq, if_acmpeq}, {"!=", if_icmpne, ifne, if_acmpne}};
        for (const Equality& op : equalities) {
            enterBinop(op.name, intTyp, intTyp, booleanTyp, op.icmp);
            enterBinop(op.name, longTyp, longTyp, booleanTyp, packed(lcmp, op.branch));
            // Either variant would do here: with NaN both yield a nonzero value, which makes ==
            // false and != true.
            enterBinop(op.name, floatTyp, floatTyp, booleanTyp, packed(fcmpl, op.branch));
            enterBinop(op.name, doubleTyp, doubleTyp, booleanTyp, packed(dcmpl, op.branch));
            // Booleans are ints to the JVM and use the int branch; references need the acmp form.
            enterBinop(op.name, booleanTyp, booleanTyp, booleanTyp, op.icmp);
            enterBinop(op.name, objectTyp, objectTyp, booleanTyp, op.acmp);
        }
        for (int k = 0; k < 3; k++) enterBinop(bitNames[k], booleanTyp, booleanTyp, booleanTyp, bitInt[k]);
        // These get pseudo-opcodes because the right operand is evaluated depending on the left,
        // which takes branches and not a single instruction.
        enterBinop("&&", booleanTyp, booleanTyp, booleanTyp, OperatorObj::bool_and);
        enterBinop("||", booleanTyp, booleanTyp, booleanTyp, OperatorObj::bool_or);
        initialized = true;
    }
    // Stands outside the guard, so that a context whose evalExpr is switched on after the first
    // call still gets the class on a later one.
    Proj* p = Proj::cur;
    if (p != nullptr && p->switches->evalExpr && ievaluatorContextClass == nullptr)
        ievaluatorContextClass = loadClass("com.corvane.compiler.loader.IEvaluatorContext");
}

}  // namespace compiler
