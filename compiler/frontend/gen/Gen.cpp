#include "compiler/frontend/gen/Gen.h"

#include <cstdlib>
#include <string>

#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Pool.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Bits.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

namespace compiler {

// JVM stack effects in words, with the generator's exceptions: jsr and jsr_w
// count 0 (the caller's stack is unchanged after the subroutine returns), the
// returns and athrow end the block, and field access, calls and
// multianewarray take their effect from the caller.
const int32_t Gen::stackdiff[ByteCodeCount] = {
    0,                                    // nop
    1,                                    // aconst_null
    1, 1, 1, 1, 1, 1, 1,                  // iconst_m1 .. iconst_5
    2, 2,                                 // lconst_0, lconst_1
    1, 1, 1,                              // fconst_0 .. fconst_2
    2, 2,                                 // dconst_0, dconst_1
    1, 1,                                 // bipush, sipush
    1, 1, 2,                              // ldc1, ldc2, ldc2w
    1, 2, 1, 2, 1,                        // iload, lload, fload, dload, aload
    1, 1, 1, 1, 2, 2, 2, 2,               // iload_n, lload_n
    1, 1, 1, 1, 2, 2, 2, 2,               // fload_n, dload_n
    1, 1, 1, 1,                           // aload_n
    -1, 0, -1, 0, -1, -1, -1, -1,         // iaload .. saload
    -1, -2, -1, -2, -1,                   // istore .. astore
    -1, -1, -1, -1, -2, -2, -2, -2,       // istore_n, lstore_n
    -1, -1, -1, -1, -2, -2, -2, -2,       // fstore_n, dstore_n
    -1, -1, -1, -1,                       // astore_n
    -3, -4, -3, -4, -3, -3, -3, -3,       // iastore .. sastore
    -1, -2,                               // pop, pop2
    1, 1, 1, 2, 2, 2,                     // dup .. dup2_x2
    0,                                    // swap
    -1, -2, -1, -2,                       // add
    -1, -2, -1, -2,                       // sub
    -1, -2, -1, -2,                       // mul
    -1, -2, -1, -2,                       // div
    -1, -2, -1, -2,                       // rem
    0, 0, 0, 0,                           // neg
    -1, -1, -1, -1, -1, -1,               // ishl, lshl, ishr, lshr, iushr, lushr
    -1, -2, -1, -2, -1, -2,               // iand, land, ior, lor, ixor, lxor
    0,                                    // iinc
    1, 0, 1,                              // i2l, i2f, i2d
    -1, -1, 0,                            // l2i, l2f, l2d
    0, 1, 1,                              // f2i, f2l, f2d
    -1, 0, -1,                            // d2i, d2l, d2f
    0, 0, 0,                              // int2byte, int2char, int2short
    -3, -1, -1, -3, -3,                   // lcmp, fcmpl, fcmpg, dcmpl, dcmpg
    -1, -1, -1, -1, -1, -1,               // ifeq .. ifle
    -2, -2, -2, -2, -2, -2, -2, -2,       // if_icmpeq .. if_acmpne
    0, 0, 0,                              // goto_, jsr, ret
    -1, -1,                               // tableswitch, lookupswitch
    -1001, -1002, -1001, -1002, -1001,    // ireturn .. areturn
    -1000,                                // return_
    -999, -999, -999, -999,               // getstatic, putstatic, getfield, putfield
    -999, -999, -999, -999,               // invokevirtual .. invokeinterface
    0,                                    // newfromname
    1, 0, 0, 0,                           // new_, newarray, anewarray, arraylength
    -1001,                                // athrow
    0, 0,                                 // checkcast, instanceof
    -1, -1,                               // monitorenter, monitorexit
    0,                                    // wide
    -999,                                 // multianewarray
    -1, -1,                               // if_acmp_null, if_acmp_nonnull
    0, 0,                                 // goto_w, jsr_w
    0,                                    // breakpoint
};

namespace {
const int32_t stackdiffEntries = sizeof(Gen::stackdiff) / sizeof(Gen::stackdiff[0]);
static_assert(sizeof(Gen::stackdiff) / sizeof(Gen::stackdiff[0]) == ByteCodeTags::ByteCodeCount);
}  // namespace

void Gen::reset() {
    code = nullptr;
    pool = nullptr;
    alive = false;
    fixedPc = false;
    stacksize = 0;
    statPos = 0;
    loop = nullptr;
    unreachedDepth = 0;
    discarding = 0;
    assignedIn = nullptr;
    uninits = nullptr;
    inits = nullptr;
    locals.clear();
    startPcs.clear();
    endPcs.clear();
}

// Discarded code has no place in the method's local-variable table.
bool Gen::debugInfo() { return discarding == 0 && Proj::cur != nullptr && Proj::cur->switches->debugInfo; }

Bits* Gen::copy(const Bits* b) { return temp<Bits>(b->bits); }

void Gen::emptySet(Bits* b) {
    // A short set is only cleared: most jumps meet a handful of variables.
    if (b->bits.capacity() <= 8) b->clear();
    else std::vector<int32_t>(1, 0).swap(b->bits);
}

Gen::ClassScope::ClassScope() : previous_(classZone) { classZone = &zone_; }

Gen::ClassScope::~ClassScope() {
    // The static state points into the zone that goes now.
    reset();
    classZone = previous_;
}

Pool* Gen::newPool(bool kept) {
    pool = kept ? make<Pool>() : temp<Pool>();
    return pool;
}

Code* Gen::newCode(Obj* owner, bool isStatic, bool fatCode) {
    code = temp<Code>(owner, isStatic, fatCode);
    uninits = temp<Bits>();
    inits = temp<Bits>();
    loop = nullptr;
    unreachedDepth = 0;
    discarding = 0;
    assignedIn = nullptr;
    alive = true;
    fixedPc = false;
    stacksize = 0;
    locals.assign(64, nullptr);
    startPcs.assign(64, -1);
    endPcs.assign(64, -1);
    return code;
}

bool Gen::checkCodeSize(int32_t pos) {
    if (code == nullptr || code->cp <= maxCodeSize) return true;
    Obj* method = code->owner;
    Obj* cls = method != nullptr ? method->owner : nullptr;
    std::string what = "code too large";
    if (method != nullptr) what += " in " + method->toString();
    Report::error(pos, CompilerErrors::writeError, MessageArg(cls), MessageArg(what));
    return false;
}

bool Gen::checkDimensions(int32_t pos, int32_t dims) {
    if (dims <= maxDimensions) return true;
    Obj* method = code != nullptr ? code->owner : nullptr;
    Obj* cls = method != nullptr ? method->owner : nullptr;
    Report::error(pos, CompilerErrors::writeError, MessageArg(cls), MessageArg(std::string("number of array dimensions exceeded")));
    return false;
}

bool Gen::checkDimensions(int32_t pos, const Typ* t) {
    int32_t n = 0;
    for (; t != nullptr && t->tag == ARRAY; t = t->elemTyp()) n++;
    return checkDimensions(pos, n);
}

int32_t Gen::curPc() {
    fixedPc = true;
    return code->cp;
}

void Gen::emit1(int32_t b) {
    Basic::assertTrue(0 <= b && b <= 255, "gen159");
    if (alive) code->addCode(static_cast<int8_t>(static_cast<uint8_t>(b)));
}

void Gen::emit2(int32_t w) {
    if (!alive) return;
    uint32_t u = static_cast<uint32_t>(w);
    code->addCode(static_cast<int8_t>(static_cast<uint8_t>(u >> 8)));
    code->addCode(static_cast<int8_t>(static_cast<uint8_t>(u)));
}

void Gen::emit4(int32_t w) {
    uint32_t u = static_cast<uint32_t>(w);
    emit1(static_cast<int32_t>((u >> 24) & 255));
    emit1(static_cast<int32_t>((u >> 16) & 255));
    emit1(static_cast<int32_t>((u >> 8) & 255));
    emit1(static_cast<int32_t>(u & 255));
}

namespace {
// The returns and athrow end the block; their effect is -1000 less the words
// they take. Only they are marked so: the effect a caller gives for a call
// of a thousand argument words or more is just as low.
bool endsBlock(int32_t op) { return (op >= ByteCodeTags::ireturn && op <= ByteCodeTags::return_) || op == ByteCodeTags::athrow; }
}  // namespace

void Gen::emitop(int32_t op, int32_t diff) {
    bool ends = endsBlock(op) && diff <= -1000;
    if (!alive) {
        // Unreached code that ends here leaves no assignment behind.
        if (ends) markDead();
        return;
    }
    emit1(op);
    if (ends) {
        Basic::assertTrue(stacksize + 1000 + diff == 0, "gen200");
        markDead();
    } else {
        stacksize += diff;
        if (stacksize > code->max_stack) code->max_stack = stacksize;
        Basic::assertTrue(stacksize >= 0, "gen205");
    }
}

void Gen::emitop(int32_t op) {
    Basic::assertTrue(op >= 0 && op < stackdiffEntries && stackdiff[op] != -999, "gen-op");
    emitop(op, stackdiff[op]);
}

void Gen::emitop1(int32_t op, int32_t operand) {
    emitop(op);
    emit1(operand);
}

void Gen::emitop2(int32_t op, int32_t operand) {
    emitop(op);
    emit2(operand);
}

void Gen::emitop4(int32_t op, int32_t operand) {
    emitop(op);
    emit4(operand);
}

void Gen::emitop1w(int32_t op, int32_t reg) {
    if (reg > 255) {
        emit1(wide);
        emitop2(op, reg);
    } else {
        emitop1(op, reg);
    }
}

void Gen::put1(int32_t pc, int32_t b) { code->code.at(pc) = static_cast<int8_t>(static_cast<uint8_t>(b)); }

void Gen::put2(int32_t pc, int32_t w) {
    put1(pc, static_cast<int32_t>((static_cast<uint32_t>(w) >> 8) & 255));
    put1(pc + 1, w & 255);
}

void Gen::put4(int32_t pc, int32_t w) {
    uint32_t u = static_cast<uint32_t>(w);
    put1(pc, static_cast<int32_t>(u >> 24));
    put1(pc + 1, static_cast<int32_t>((u >> 16) & 255));
    put1(pc + 2, static_cast<int32_t>((u >> 8) & 255));
    put1(pc + 3, static_cast<int32_t>(u & 255));
}

int32_t Gen::get1(int32_t pc) { return static_cast<uint8_t>(code->code.at(pc)); }

int32_t Gen::get4(int32_t pc) {
    uint32_t u = (static_cast<uint32_t>(get1(pc)) << 24) | (static_cast<uint32_t>(get1(pc + 1)) << 16) |
                 (static_cast<uint32_t>(get1(pc + 2)) << 8) | static_cast<uint32_t>(get1(pc + 3));
    return static_cast<int32_t>(u);
}

void Gen::align(int32_t n) {
    if (!alive) return;
    while (code->cp % n != 0) emit1(0);
}

int32_t Gen::newLocal(const Typ* t) {
    int32_t adr = code->nextadr++;
    int32_t w = width(t);
    int32_t reg = code->nextreg;
    code->nextreg += w;
    if (code->nextreg > code->max_locals) code->max_locals = code->nextreg;
    while (static_cast<size_t>(adr) >= code->adrmap.size()) code->adrmap.resize(code->adrmap.size() * 2, 0);
    code->adrmap[adr] = w == 2 ? -reg : reg;
    return adr;
}

void Gen::newRegSegment() { code->nextreg = code->max_locals; }

int32_t Gen::nextLocal() { return code->nextadr; }

int32_t Gen::regOf(int32_t adr) {
    Basic::assertTrue(adr >= 0 && static_cast<size_t>(adr) < code->adrmap.size(), "gen-adr");
    return std::abs(code->adrmap[adr]);
}

void Gen::endScopes(int32_t first) {
    if (first >= code->nextadr) return;
    if (debugInfo()) {
        for (int32_t a = first; a < code->nextadr; a++) endScope(a);
    }
    code->nextreg = regOf(first);
}

void Gen::statBegin(int32_t pos) {
    if (!alive) return;
    statPos = pos;
    Basic::assertTrue(stacksize == 0, "gen435");
    // The class file holds line numbers of 16 bits: a statement on a later
    // line of a huge source gets no entry rather than failing the class.
    int32_t line = Position::line(pos);
    if (line <= 0xFFFF) code->addLineNumber(code->cp, line);
}

int32_t Gen::mkref(Typ* t, int32_t pos) {
    int32_t index = t->tag == CLASS ? pool->put(t->obj) : pool->put(t);
    if (Proj::cur != nullptr && Proj::cur->switches->genLineNumbers) pool->addLine(index, Position::line(pos));
    return index;
}

int32_t Gen::mkref(Typ* t) { return mkref(t, statPos); }

int32_t Gen::mkref(Obj* sym) {
    int32_t index = pool->put(sym);
    if (Proj::cur != nullptr && Proj::cur->switches->genLineNumbers) pool->addLine(index, Position::line(statPos));
    return index;
}

int32_t Gen::longTypecode(const Typ* t) {
    switch (t->tag) {
        case BYTE:
        case BOOLEAN:
        case ARRAY_BOOLEAN:
            return BYTEcode;
        case CHAR:
            return CHARcode;
        case SHORT:
            return SHORTcode;
        case INT:
            return INTcode;
        case LONG:
            return LONGcode;
        case FLOAT:
            return FLOATcode;
        case DOUBLE:
            return DOUBLEcode;
        case CLASS:
        case ARRAY:
        case NULLTYP:
        case ERRTYP:
            return OBJECTcode;
        default:
            throw CompilerError("typecode");
    }
}

int32_t Gen::truncateCode(int32_t tc) {
    switch (tc) {
        case BYTEcode:
        case CHARcode:
        case SHORTcode:
            return INTcode;
        default:
            return tc;
    }
}

int32_t Gen::typecode(const Typ* t) { return truncateCode(longTypecode(t)); }

int32_t Gen::width(const Typ* t) {
    switch (t->tag) {
        case LONG:
        case DOUBLE:
            return 2;
        case VOID:
            return 0;
        default:
            return 1;
    }
}

int32_t Gen::width(const std::vector<Typ*>& ts) {
    int32_t w = 0;
    for (const Typ* t : ts) w += width(t);
    return w;
}

int32_t Gen::zero(int32_t tc) {
    switch (tc) {
        case INTcode:
            return iconst_0;
        case LONGcode:
            return lconst_0;
        case FLOATcode:
            return fconst_0;
        case DOUBLEcode:
            return dconst_0;
        default:
            throw CompilerError("zero");
    }
}

void Gen::emitMinusOne(int32_t tc) {
    if (tc == INTcode) {
        emitop(iconst_m1);
    } else {
        Basic::assertTrue(tc == LONGcode, "gen608");
        emitop(lconst_0);
        emitop(lconst_1);
        emitop(lsub);
    }
}

void Gen::noteTypeUse(Typ* t, int32_t pos) {
    if (Proj::cur->switches->genXref && (t->tag == SymTags::CLASS || t->tag == SymTags::ARRAY))
        localTypeRefs.emplace_back(t, pos);
}

}  // namespace compiler
