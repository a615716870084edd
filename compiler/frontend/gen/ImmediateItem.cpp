/*
 * Turns compile-time constants into instructions as late as possible. An item wraps a ConstTyp:
 * coerce folds a conversion into an item around the new constant, mkCond yields a condition
 * without emitting code, and load finally pushes the value. For that it prefers a one-byte opcode,
 * then an inline operand where the type has one, then a constant pool entry.
 */
#include "compiler/frontend/gen/ImmediateItem.h"

#include <cstring>

#include "compiler/frontend/gen/Gen.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Pool.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/Errors.h"

namespace compiler {

namespace {

// Compares bits because -0.0f == 0.0f holds, while fconst_0 pushes positive zero; a negative zero
// must come from the pool to keep its sign.
bool isPositiveZero(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits == 0;
}

bool isPositiveZero(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits == 0;
}

}  // namespace

ImmediateItem* ImmediateItem::make(ConstTyp* value) {
    ImmediateItem* item = items.take();
    item->value = value;
    // A recycled item may still hold the pending reads of its previous use.
    item->valueReads = nullptr;
    item->checkValueReads = nullptr;
    return item;
}

void ImmediateItem::loadIntConst(int32_t n) { make(IntConst::make(INT, n))->load(Proj::cur->intTyp); }

void ImmediateItem::ldc(int32_t index) {
    if (index <= 255) Gen::emitop1(ldc1, index);
    else Gen::emitop2(ldc2, index);
}

void ImmediateItem::load(Typ* t) {
    if (checkValueReads != nullptr) {
        void (*check)(AST*) = checkValueReads;
        // Cleared before the call, so the check runs once even if the item is loaded again.
        checkValueReads = nullptr;
        check(valueReads);
    }
    switch (t->tag) {
        case BYTE:
        case CHAR:
        case SHORT:
        case INT:
        case BOOLEAN: {
            int32_t v = value->intValue();
            // For example, 5 becomes iconst_5, -2 becomes bipush with operand byte 254, 200
            // becomes sipush, and 40000 needs a pool entry.
            if (-1 <= v && v <= 5) Gen::emitop(iconst_0 + v);
            else if (-128 <= v && v <= 127) Gen::emitop1(bipush, v & 255);
            else if (-32768 <= v && v <= 32767) Gen::emitop2(sipush, v & 65535);
            else ldc(Gen::pool->put(value));
            break;
        }
        case LONG: {
            int64_t v = value->longValue();
            if (v == 0 || v == 1) Gen::emitop(lconst_0 + static_cast<int32_t>(v));
            else Gen::emitop2(ldc2w, Gen::pool->put(value));
            break;
        }
        case FLOAT: {
            float f = value->floatValue();
            if (isPositiveZero(f)) Gen::emitop(fconst_0);
            else if (f == 1.0f) Gen::emitop(fconst_1);
            else if (f == 2.0f) Gen::emitop(fconst_2);
            else ldc(Gen::pool->put(value));
            break;
        }
        case DOUBLE: {
            double d = value->doubleValue();
            if (isPositiveZero(d)) Gen::emitop(dconst_0);
            else if (d == 1.0) Gen::emitop(dconst_1);
            else Gen::emitop2(ldc2w, Gen::pool->put(value));
            break;
        }
        case CLASS:
            // Equal strings share one pool entry.
            ldc(Gen::pool->putHashed(value));
            break;
        default:
            throw CompilerError("load");
    }
}

Item* ImmediateItem::coerce(Typ* t, int32_t fromcode, int32_t tocode) {
    if (fromcode == tocode) return this;
    // A constant type brings its own value, which takes precedence over the item's.
    const ConstTyp* k = t->isConstant() ? static_cast<const ConstTyp*>(t) : value;
    switch (tocode) {
        case INTcode:
            if (t->tag == INT || t->tag == BYTE || t->tag == CHAR || t->tag == SHORT) return this;
            return make(IntConst::make(INT, k->intValue()));
        case LONGcode:
            return make(LongConst::make(LONG, k->longValue()));
        case FLOATcode:
            return make(FloatConst::make(FLOAT, k->floatValue()));
        case DOUBLEcode:
            return make(DoubleConst::make(DOUBLE, k->doubleValue()));
        case BYTEcode:
            // Narrowing keeps the low bits and sign-extends them: 200 becomes -56 here and 40000
            // becomes -25536 as a short, whereas a char is zero-extended, so -1 becomes 65535.
            return make(IntConst::make(INT, static_cast<int8_t>(static_cast<uint32_t>(k->intValue()) & 0xFF)));
        case CHARcode:
            return make(IntConst::make(INT, static_cast<int32_t>(static_cast<uint32_t>(k->intValue()) & 0xFFFF)));
        case SHORTcode:
            return make(IntConst::make(INT, static_cast<int16_t>(static_cast<uint32_t>(k->intValue()) & 0xFFFF)));
        default:
            return Item::coerce(t, fromcode, tocode);
    }
}

// Gen::branch later makes a plain goto of a nonzero value and returns no label for zero.
CondItem* ImmediateItem::mkCond() { return CondItem::make(value->intValue() != 0 ? goto_ : Gen::dontgoto); }

}  // namespace compiler
