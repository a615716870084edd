/*
 * Evaluates Java operators and primitive casts on constant operands, giving the results the JVM
 * instructions would give. The two-operand fold switches on the opcode, reads both operands in the
 * width that opcode works on, and wraps the answer in a new constant carrying restype's tag. An
 * opcode of 512 or more packs two steps, so that fold calls itself for the first and the
 * one-operand fold for the second. Callers tell success from failure by asking whether the
 * returned type is constant. Conversion between primitive types is separate, in coerce, which
 * picks the conversion from the target's tag. No state is kept between calls.
 */
#include "compiler/frontend/expr/Fold.h"

#include <cmath>
#include <limits>

#include "compiler/frontend/gen/ByteCodeTags.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Proj.h"

namespace compiler {

namespace {

using B = ByteCodeTags;

// Java's wrapping integer arithmetic, computed through the unsigned types.
int32_t iwrap(uint32_t v) { return static_cast<int32_t>(v); }
// The unsigned detour matters because signed overflow is undefined in C++, while Java defines it
// to wrap.
int64_t lwrap(uint64_t v) { return static_cast<int64_t>(v); }

int32_t cmp3(bool less, bool equal) { return less ? -1 : equal ? 0 : 1; }

// The remainder with the JVM's one NaN.
template <typename F>
F ieeeRem(F a, F b) {
    // fmod may hand back a NaN with another sign or payload; replacing it gives one bit pattern
    // for a NaN remainder.
    F r = std::fmod(a, b);
    return std::isnan(r) ? std::numeric_limits<F>::quiet_NaN() : r;
}

// IEEE division with the zero divisor spelled out (no reliance on the
// floating-point environment or the sanitizers' view of it).
template <typename F>
F ieeeDiv(F a, F b) {
    // Negative zero also compares equal to F(0), so both zeros come here. A NaN divisor compares
    // unequal and falls through to the plain division, which yields NaN.
    if (b == F(0)) {
        if (a == F(0) || std::isnan(a)) return std::numeric_limits<F>::quiet_NaN();
        // The sign bits are compared, not the values, because -0.0 < 0 is false: 1.0 / -0.0 must
        // give negative infinity.
        bool negative = std::signbit(a) != std::signbit(b);
        return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
    }
    return a / b;
}

// fcmpl/dcmpl answer -1 for NaN operands, fcmpg/dcmpg 1.
template <typename F>
int32_t fcmp(F a, F b, bool nanIsGreater) {
    // This test must come before cmp3: a NaN is neither less nor equal, so cmp3 would answer 1
    // whatever nanIsGreater says.
    if (std::isnan(a) || std::isnan(b)) return nanIsGreater ? 1 : -1;
    return cmp3(a < b, a == b);
}

// Only restype's tag goes into the constant, so a comparison folded with a boolean restype gives a
// boolean constant holding 0 or 1.
Typ* intResult(Typ* restype, int32_t v) { return IntConst::make(restype->tag, v); }
Typ* longResult(Typ* restype, int64_t v) { return LongConst::make(restype->tag, v); }
Typ* floatResult(Typ* restype, float v) { return FloatConst::make(restype->tag, v); }
Typ* doubleResult(Typ* restype, double v) { return DoubleConst::make(restype->tag, v); }

}  // namespace

Typ* ConstantFolder::fold(int32_t pos, ConstTyp* l, ConstTyp* r, int32_t opcode, Typ* restype) {
    if (opcode >= 512) {
        // The high part runs first and leaves an int; the low nine bits are then applied to that
        // int as a one-operand opcode. With lcmp followed by iflt, 3L < 5L gives -1 from lcmp, and
        // iflt turns -1 into 1, which is true.
        Typ* t = fold(pos, l, r, opcode >> OperatorObj::preShift, Proj::cur->intTyp);
        if (!t->isConstant()) return t;
        return fold(pos, static_cast<ConstTyp*>(t), opcode & 0x1ff, restype);
    }
    switch (opcode) {
        // 2147483647 + 1 comes out as -2147483648.
        case B::iadd: return intResult(restype, iwrap(uint32_t(l->intValue()) + uint32_t(r->intValue())));
        case B::isub: return intResult(restype, iwrap(uint32_t(l->intValue()) - uint32_t(r->intValue())));
        case B::imul: return intResult(restype, iwrap(uint32_t(l->intValue()) * uint32_t(r->intValue())));
        case B::idiv:
        case B::imod: {
            int32_t a = l->intValue(), b = r->intValue();
            if (b == 0) return restype;  // fails at run time
            // The most negative int divided by -1 overflows in C++ and can trap, for % as well as
            // for /. Negating through unsigned returns that same most negative int, as Java
            // requires, and the remainder by -1 is 0 for any dividend.
            if (b == -1) return intResult(restype, opcode == B::idiv ? iwrap(0u - uint32_t(a)) : 0);
            return intResult(restype, opcode == B::idiv ? a / b : a % b);
        }
        // Booleans are held as 0 or 1, so the bitwise operation also serves the logical one.
        case B::iand:
        case OperatorObj::bool_and: return intResult(restype, l->intValue() & r->intValue());
        case B::ior:
        case OperatorObj::bool_or: return intResult(restype, l->intValue() | r->intValue());
        case B::ixor: return intResult(restype, l->intValue() ^ r->intValue());
        // Java uses the low five bits of an int shift count, so a shift by 33 is a shift by 1; in
        // C++ a count of 32 or more would be undefined.
        case B::ishl: return intResult(restype, iwrap(uint32_t(l->intValue()) << (r->intValue() & 31)));
        case B::ishr: {
            int32_t a = l->intValue(), n = r->intValue() & 31;
            // Complementing a negative value first keeps the shifted operand non-negative, and
            // complementing back restores the sign fill. For -5 >> 1: ~-5 is 4, 4 >> 1 is 2, and
            // ~2 is -3.
            return intResult(restype, a >= 0 ? (a >> n) : ~(~a >> n));
        }
        // Shifting as unsigned fills with zeros: -1 >>> 28 is 15.
        case B::iushr: return intResult(restype, iwrap(uint32_t(l->intValue()) >> (r->intValue() & 31)));
        case B::if_icmpeq: return intResult(restype, b2i(l->intValue() == r->intValue()));
        case B::if_icmpne: return intResult(restype, b2i(l->intValue() != r->intValue()));
        case B::if_icmplt: return intResult(restype, b2i(l->intValue() < r->intValue()));
        case B::if_icmpge: return intResult(restype, b2i(l->intValue() >= r->intValue()));
        case B::if_icmpgt: return intResult(restype, b2i(l->intValue() > r->intValue()));
        case B::if_icmple: return intResult(restype, b2i(l->intValue() <= r->intValue()));
        case B::ladd: return longResult(restype, lwrap(uint64_t(l->longValue()) + uint64_t(r->longValue())));
        case B::lsub: return longResult(restype, lwrap(uint64_t(l->longValue()) - uint64_t(r->longValue())));
        case B::lmul: return longResult(restype, lwrap(uint64_t(l->longValue()) * uint64_t(r->longValue())));
        case B::ldiv:
        case B::lmod: {
            int64_t a = l->longValue(), b = r->longValue();
            if (b == 0) return restype;
            if (b == -1) return longResult(restype, opcode == B::ldiv ? lwrap(0u - uint64_t(a)) : 0);
            return longResult(restype, opcode == B::ldiv ? a / b : a % b);
        }
        case B::land: return longResult(restype, l->longValue() & r->longValue());
        case B::lor: return longResult(restype, l->longValue() | r->longValue());
        case B::lxor: return longResult(restype, l->longValue() ^ r->longValue());
        // The count of a long shift is read as an int, and six bits of it count, so a shift by 65
        // is a shift by 1.
        case B::lshl: return longResult(restype, lwrap(uint64_t(l->longValue()) << (r->intValue() & 63)));
        case B::lshr: {
            int64_t a = l->longValue();
            int32_t n = r->intValue() & 63;
            return longResult(restype, a >= 0 ? (a >> n) : ~(~a >> n));
        }
        case B::lushr: return longResult(restype, lwrap(uint64_t(l->longValue()) >> (r->intValue() & 63)));
        case B::lcmp: {
            int64_t a = l->longValue(), b = r->longValue();
            return intResult(restype, cmp3(a < b, a == b));
        }
        case B::fadd: return floatResult(restype, l->floatValue() + r->floatValue());
        case B::fsub: return floatResult(restype, l->floatValue() - r->floatValue());
        case B::fmul: return floatResult(restype, l->floatValue() * r->floatValue());
        case B::fdiv: return floatResult(restype, ieeeDiv(l->floatValue(), r->floatValue()));
        // Java's remainder truncates like C's fmod, which is exact; NaN,
        // infinities and signed zeros come out as frem and drem give them.
        case B::fmod: return floatResult(restype, ieeeRem(l->floatValue(), r->floatValue()));
        // The two variants differ only for NaN. A less-than test that uses fcmpg before iflt sees
        // 1 for NaN and so comes out false.
        case B::fcmpl: return intResult(restype, fcmp(l->floatValue(), r->floatValue(), false));
        case B::fcmpg: return intResult(restype, fcmp(l->floatValue(), r->floatValue(), true));
        case B::dadd: return doubleResult(restype, l->doubleValue() + r->doubleValue());
        case B::dsub: return doubleResult(restype, l->doubleValue() - r->doubleValue());
        case B::dmul: return doubleResult(restype, l->doubleValue() * r->doubleValue());
        case B::ddiv: return doubleResult(restype, ieeeDiv(l->doubleValue(), r->doubleValue()));
        case B::dmod: return doubleResult(restype, ieeeRem(l->doubleValue(), r->doubleValue()));
        case B::dcmpl: return intResult(restype, fcmp(l->doubleValue(), r->doubleValue(), false));
        case B::dcmpg: return intResult(restype, fcmp(l->doubleValue(), r->doubleValue(), true));
        case B::if_acmpeq:
        case B::if_acmpne: {
            bool same = l == r || l->equals(r);
            return intResult(restype, b2i(opcode == B::if_acmpeq ? same : !same));
        }
        case OperatorObj::string_add: return StringConst::make(restype->tag, l->stringRepr() + r->stringRepr());
        default: return restype;
    }
}

// Besides the operators written with one operand, this handles the comparisons with zero that end
// a two-step opcode. An opcode not listed gives back restype, which leaves the operation unfolded.
Typ* ConstantFolder::fold(int32_t, ConstTyp* c, int32_t opcode, Typ* restype) {
    switch (opcode) {
        // No computation is needed, but up to int the constant is made again under restype's tag,
        // so a char operand with an int result becomes an int constant. Wider constants are
        // returned as they are.
        case B::nop: return restype->tag <= INT ? intResult(restype, c->intValue()) : c;
        case B::ineg: return intResult(restype, iwrap(0u - uint32_t(c->intValue())));
        case B::lneg: return longResult(restype, lwrap(0u - uint64_t(c->longValue())));
        // Negating directly, instead of subtracting from zero, turns 0.0 into -0.0, as Java does.
        case B::fneg: return floatResult(restype, -c->floatValue());
        case B::dneg: return doubleResult(restype, -c->doubleValue());
        // With one operand this opcode means the bitwise complement, that is, exclusive or with
        // -1: ~5 is -6.
        case B::ixor: return intResult(restype, ~c->intValue());
        case B::lxor: return longResult(restype, ~c->longValue());
        // Maps 0 to 1 and 1 to 0.
        case OperatorObj::bool_not: return intResult(restype, (1 - c->intValue()) & 1);
        case B::ifeq: return intResult(restype, b2i(c->intValue() == 0));
        case B::ifne: return intResult(restype, b2i(c->intValue() != 0));
        case B::iflt: return intResult(restype, b2i(c->intValue() < 0));
        case B::ifge: return intResult(restype, b2i(c->intValue() >= 0));
        case B::ifgt: return intResult(restype, b2i(c->intValue() > 0));
        case B::ifle: return intResult(restype, b2i(c->intValue() <= 0));
        default: return restype;
    }
}

// When the tags differ and the target is a numeric primitive, etype must be a constant, since the
// cast to ConstTyp is unchecked and its value is read below.
Typ* ConstantFolder::coerce(Typ* etype, Typ* target) {
    ConstTyp* c = static_cast<ConstTyp*>(etype);
    if (etype->tag == target->tag) {
        // A string constant stays one only when cast to String; a cast to
        // Object must keep the Object type for overload resolution.
        return etype->tag != CLASS || target->obj == Proj::cur->stringClass ? etype : target;
    }
    switch (target->tag) {
        // Keeps the low eight bits and reads them as signed: 200 becomes -56. Byte, char and short
        // all start from the int value, so a wider constant is narrowed in two steps.
        case BYTE: return IntConst::make(BYTE, static_cast<int8_t>(static_cast<uint8_t>(c->intValue())));
        // The low sixteen bits are read as unsigned, so -1 becomes 65535.
        case CHAR: return IntConst::make(CHAR, static_cast<uint16_t>(c->intValue()));
        // The same sixteen bits read as signed: 40000 becomes -25536.
        case SHORT: return IntConst::make(SHORT, static_cast<int16_t>(static_cast<uint16_t>(c->intValue())));
        case INT: return IntConst::make(INT, c->intValue());
        case LONG: return LongConst::make(LONG, c->longValue());
        case FLOAT: return FloatConst::make(FLOAT, c->floatValue());
        case DOUBLE: return DoubleConst::make(DOUBLE, c->doubleValue());
        // Reached for targets such as boolean, classes and arrays when the tags differ; the value
        // is dropped and the plain type remains.
        default: return target;
    }
}

}  // namespace compiler
