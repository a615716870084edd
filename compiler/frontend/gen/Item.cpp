/*
 * Implements the operations by which expression code is emitted lazily: an item records where a
 * value is, and load, store, drop or invoke emit the instructions once the use is known. The base
 * class switches on mode for values described by the stack alone, while the subclasses add a
 * register, member, jump chains or assignment target. select and index turn one item into the
 * next, and operations that push a result commonly return the shared stack item. Emission order
 * matters throughout, because each item assumes its own words are already on the stack. With
 * evalExpr on, installed hooks replace some items with the evaluator's.
 */
#include "compiler/frontend/gen/Item.h"

#include <string>

#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

// ---- Item: the base behaviour by mode ----

Item* Item::voidItem() {
    // One instance serves all uses, since it carries nothing but its mode; callers must not change
    // it.
    static Item item(VOIDmode);
    return &item;
}
Item* Item::stackItem() {
    static Item item(STACKmode);
    return &item;
}
Item* Item::classItem() {
    static ClassItem item;
    return &item;
}
Item* Item::thisitem() {
    static Item item(THISmode);
    return &item;
}
Item* Item::superitem() {
    static Item item(SUPERmode);
    return &item;
}
Item* Item::indexeditem() {
    static Item item(INDEXEDmode);
    return &item;
}

bool Item::evalExpr() { return Proj::cur != nullptr && Proj::cur->switches->evalExpr; }

// The evaluator looks up `this` by name as a local of the debuggee; without the hook, register 0
// is used as in ordinary code.
Item* Item::thisItem() {
    if (evalExpr() && evalHooks.remoteLocal != nullptr) return evalHooks.remoteLocal(0, Basic::thisS());
    return thisitem();
}

Item* Item::superItem() {
    if (evalExpr() && evalHooks.remoteLocal != nullptr) return evalHooks.remoteLocal(0, Basic::thisS());
    return superitem();
}

Item* Item::outerThisItem(int32_t pos, Obj* cls, bool exact) {
    if (evalExpr() && evalHooks.outerInstance != nullptr) return evalHooks.outerInstance(pos, cls, exact);
    return thisItem();
}

Item* Item::capturedItem(int32_t pos, Obj* var) {
    return evalExpr() && evalHooks.capturedLocal != nullptr ? evalHooks.capturedLocal(pos, var) : nullptr;
}

// Items are only moved to the free lists, not reset, so each make has to overwrite the fields it
// relies on. A new pooled class must be added here, or its busy list grows without end.
void Item::release() {
    LocalItem::items.release();
    BasedItem::items.release();
    CondItem::items.release();
    AssignItem::items.release();
    ImmediateItem::items.release();
}

void Item::load(Typ* t) {
    switch (mode) {
        case VOIDmode:
        case STACKmode:
            break;
        case INDEXEDmode:
            // The array load opcodes follow iaload in type code order, so the code serves as an
            // offset; the store opcodes in store work the same way.
            Gen::emitop(iaload + Gen::longTypecode(t));
            break;
        case THISmode:
        case SUPERmode:
            Gen::emitop(aload_0);
            break;
        default:
            throw CompilerError("load " + std::to_string(mode));
    }
}

void Item::store(Typ* t) {
    if (mode != INDEXEDmode) throw CompilerError("store " + std::to_string(mode));
    Gen::emitop(iastore + Gen::longTypecode(t));
}

void Item::duplicate(Typ* t) {
    if (mode == STACKmode) {
        Basic::assertTrue(t->tag != VOID, "itm94");
        Gen::emitop(Gen::width(t) == 2 ? dup2 : dup);
    } else if (mode == INDEXEDmode) {
        // The array reference and the index are copied together, so an element can be read and
        // then written without evaluating either again.
        Gen::emitop(dup2);
    }
}

void Item::drop(Typ* t) {
    if (mode == STACKmode) {
        Basic::assertTrue(t->tag != VOID, "itm111");
        Gen::emitop(Gen::width(t) == 2 ? pop2 : pop);
    } else if (mode == INDEXEDmode) {
        Gen::emitop(pop2);
    }
}

void Item::stash(Typ* t, int32_t n) {
    // The dup opcodes lie in two rows of three, dup, dup_x1, dup_x2 and then dup2, dup2_x1,
    // dup2_x2. Adding 3 for n = 2 therefore moves to the two-word row at the same depth; n must be
    // 1 or 2.
    int32_t extra = 3 * (n - 1);
    if (mode == STACKmode) {
        Basic::assertTrue(t->tag != VOID, "itm128");
        Gen::emitop((Gen::width(t) == 2 ? dup_x2 : dup_x1) + extra);
    } else if (mode == INDEXEDmode) {
        Gen::emitop(dup_x2 + extra);
    } else {
        Gen::emitop(dup + extra);
    }
}

CondItem* Item::mkCond() {
    load(Proj::cur->booleanTyp);
    return CondItem::make(ifne);
}

Item* Item::coerce(Typ* t, int32_t fromcode, int32_t tocode) {
    if (fromcode == tocode) return this;
    // Loaded under its source type, before the conversion that works on the stack.
    load(t);
    int32_t f = Gen::truncateCode(fromcode);
    int32_t g = Gen::truncateCode(tocode);
    // Each source type has three conversion opcodes from i2l on, with no slot for converting to
    // itself, hence g - 1 when the target lies above the source. From long (1) to double (3) the
    // offset is 3 + 2 = 5, which is l2d. A pair with equal truncated codes, such as int and byte,
    // needs no opcode here.
    if (f != g) Gen::emitop(i2l + 3 * f + (g > f ? g - 1 : g));
    // Narrow targets are reached through int, so double to byte takes d2i first and int2byte
    // second.
    if (tocode == BYTEcode || tocode == CHARcode || tocode == SHORTcode) Gen::emitop(int2byte + tocode - BYTEcode);
    return stackItem();
}

Item* Item::coerce(Typ* from, Typ* to) {
    int32_t fc = Gen::longTypecode(from);
    int32_t tc = Gen::longTypecode(to);
    if (fc == OBJECTcode && tc == OBJECTcode) {
        // A widening reference conversion needs no code and leaves the item unloaded.
        if (from->subtype(to)) return this;
        load(from);
        Gen::emitop2(checkcast, Gen::mkref(to));
        return stackItem();
    }
    Basic::assertTrue(fc != OBJECTcode && tc != OBJECTcode, "itm185");
    // Dispatches to the subclass, which lets a constant be converted without emitting code.
    return coerce(from, fc, tc);
}

void Item::invoke() { throw CompilerError("invoke"); }

Item* Item::select(int32_t pos, Obj* member) {
    Typ* base = member->owner->typ;
    if ((member->modifiers & STATIC) != 0) {
        // The qualifying expression is evaluated, exceptions and all, and its
        // value discarded: an element or a field is read before it is dropped.
        if (mode == INDEXEDmode || mode == FIELDmode) {
            load(base);
            Gen::emitop(pop);
        } else {
            drop(base);
        }
    } else {
        load(base);
    }
    // The flag outlives this item: NON_VIRTUAL makes invoke bypass overriding, and SELF_REF makes
    // a store to a final field subject to the assignment check.
    int32_t flags = mode == SUPERmode ? BasedItem::NON_VIRTUAL : mode == THISmode ? BasedItem::SELF_REF : 0;
    return BasedItem::make(pos, member, flags);
}

// The caller must already have pushed the array reference and then the index.
Item* Item::index() { return indexeditem(); }

Item* Item::length(int32_t, Typ* arrayTyp) {
    load(arrayTyp);
    Gen::emitop(arraylength);
    return stackItem();
}

// ---- LocalItem ----

LocalItem* LocalItem::make(int32_t pos, int32_t adr) {
    LocalItem* item = items.take();
    item->pos = pos;
    item->disp = adr;
    return item;
}

Item* LocalItem::create(int32_t pos, int32_t adr, Name* name) {
    if (evalExpr() && evalHooks.remoteLocal != nullptr) return evalHooks.remoteLocal(pos, name);
    return make(pos, adr);
}

LocalItem* LocalItem::create(int32_t pos, int32_t adr) {
    // An item is still returned after the error, so generation can go on.
    if (evalExpr()) Report::error(pos, CompilerErrors::cannotEvaluate);
    return make(pos, adr);
}

void LocalItem::load(Typ* t) {
    Gen::checkInit(pos, disp);
    int32_t r = Gen::regOf(disp);
    int32_t c = Gen::typecode(t);
    // Registers 0 to 3 have one-byte opcodes, four per type code: a float (2) in register 3 gives
    // iload_0 + 11, which is fload_3.
    if (r <= 3) Gen::emitop(iload_0 + 4 * c + r);
    else Gen::emitop1w(iload + c, r);
}

void LocalItem::store(Typ* t) {
    VarObj* v = Gen::localAt(disp);
    if (v != nullptr && (v->modifiers & FINAL) != 0) Gen::checkUninit(pos, disp);
    storeInitial(t);
}

void LocalItem::storeInitial(Typ* t) {
    int32_t r = Gen::regOf(disp);
    int32_t c = Gen::typecode(t);
    if (r <= 3) Gen::emitop(istore_0 + 4 * c + r);
    else Gen::emitop1w(istore + c, r);
    // After the instruction, so that the variable's range starts behind it.
    Gen::letInit(disp);
}

void LocalItem::incr(int32_t n) {
    // The increment reads the variable as well as writing it, so it must be assigned first; a
    // final must also pass the check for being unassigned.
    Gen::checkInit(pos, disp);
    VarObj* v = Gen::localAt(disp);
    if (v != nullptr && (v->modifiers & FINAL) != 0) Gen::checkUninit(pos, disp);
    int32_t r = Gen::regOf(disp);
    Gen::emitop1w(iinc, r);
    // The wide form of iinc, needed for registers above 255, takes a two-byte constant. Otherwise
    // the constant is one signed byte, with -1 written as 255, so n must fit in it.
    if (r > 255) Gen::emit2(n);
    else Gen::emit1(n & 255);
    // A final incremented in place is possibly assigned from here on.
    if (v != nullptr && (v->modifiers & FINAL) != 0) Gen::letInit(disp);
}

Item* LocalItem::select(int32_t pos, Obj* member) {
    // Selecting a static member emits no load of the local, so the check that load would make is
    // done here.
    if ((member->modifiers & STATIC) != 0) Gen::checkInit(pos, disp);
    return Item::select(pos, member);
}

// ---- BasedItem ----

BasedItem* BasedItem::make(int32_t pos, Obj* member, int32_t mods) {
    BasedItem* item = items.take();
    // Set on each use, because a recycled item may have stood for a method before.
    item->mode = member->kind == FUN ? METHmode : FIELDmode;
    item->pos = pos;
    item->field = member;
    item->mods = mods;
    return item;
}

bool BasedItem::isStatic() const { return (field->modifiers & STATIC) != 0; }

int32_t BasedItem::fieldAdr() const {
    auto* v = dynamic_cast<VarObj*>(field);
    return v != nullptr ? v->adr : VarObj::UNSEEN;
}

void BasedItem::load(Typ* t) {
    Basic::assertTrue(mode == FIELDmode, "itm372");
    // A blank final read by its simple name must be assigned.
    if ((mods & UNQUALIFIED) != 0 && (field->modifiers & FINAL) != 0) Gen::checkInit(pos, fieldAdr());
    int32_t w = Gen::width(t);
    // The second argument is the net change in stack words. getfield also pops the object
    // reference, so a long field gives 2 - 1 = 1.
    if (isStatic()) Gen::emitop(getstatic, w);
    else Gen::emitop(getfield, w - 1);
    Gen::emit2(Gen::mkref(field));
}

void BasedItem::store(Typ* t) {
    Basic::assertTrue(mode == FIELDmode, "itm383");
    if ((mods & SELF_REF) != 0 && (field->modifiers & FINAL) != 0) {
        // An assignment by simple name or through plain `this` assigns the
        // blank final: it must be unassigned there.
        Gen::checkUninit(pos, fieldAdr());
        // Must follow the check, which would otherwise see the field as already assigned.
        Gen::letInit(fieldAdr());
    }
    int32_t w = Gen::width(t);
    if (isStatic()) Gen::emitop(putstatic, -w);
    else Gen::emitop(putfield, -w - 1);
    Gen::emit2(Gen::mkref(field));
}

void BasedItem::duplicate(Typ*) {
    if (!isStatic()) Gen::emitop(dup);
}

void BasedItem::drop(Typ*) {
    if (!isStatic()) Gen::emitop(pop);
}

void BasedItem::stash(Typ*, int32_t n) {
    int32_t extra = 3 * (n - 1);
    // An instance field has its object reference on the stack, so the copy goes below that one
    // word; a static field has nothing to go below.
    Gen::emitop((isStatic() ? dup : dup_x1) + extra);
}

void BasedItem::invoke() {
    Typ* mt = field->typ;
    int32_t a = Gen::width(*mt->argTyps());
    // Result words minus argument words, without the receiver. For a method taking a long and an
    // int and returning an int, a is 3 and d is -2; the instance calls below pass d - 1 = -3.
    int32_t d = Gen::width(mt->resTyp()) - a;
    int32_t index = Gen::mkref(field);
    if (isStatic()) {
        Gen::emitop(invokestatic, d);
        Gen::emit2(index);
    } else if (field->owner != nullptr && (field->owner->modifiers & INTERFACE) != 0) {
        Gen::emitop(invokeinterface, d - 1);
        Gen::emit2(index);
        // invokeinterface carries the argument word count including the receiver, followed by a
        // zero byte.
        Gen::emit1(a + 1);
        Gen::emit1(0);
    } else if ((mods & NON_VIRTUAL) != 0 || (field->modifiers & PRIVATE) != 0 || field->name == Basic::initS()) {
        Gen::emitop(invokenonvirtual, d - 1);
        Gen::emit2(index);
    } else {
        Gen::emitop(invokevirtual, d - 1);
        Gen::emit2(index);
    }
}

// ---- CondItem ----

CondItem* CondItem::make(int32_t opcode) { return make(opcode, nullptr, nullptr); }

CondItem* CondItem::make(int32_t opcode, Label* trueJumps, Label* falseJumps) {
    CondItem* item = items.take();
    item->opcode = opcode;
    item->trueJumps = trueJumps;
    item->falseJumps = falseJumps;
    return item;
}

// The new jump is put at the head of the chain, where resolve meets it first; only there can a
// goto to the next instruction still be taken back.
Label* CondItem::jumpTrue() { return Gen::mergeLabels(trueJumps, Gen::branch(opcode)); }

Label* CondItem::jumpFalse() { return Gen::mergeLabels(falseJumps, Gen::branch(Gen::negate(opcode))); }

// Emits nothing: swapping the chains and inverting the opcode is enough. A constant condition
// works too, since goto_ and dontgoto are each other's negation.
CondItem* CondItem::negate() { return make(Gen::negate(opcode), falseJumps, trueJumps); }

// Turns the condition into 0 or 1 by emitting the false jumps, pushing 1 on the true path and 0
// where those jumps land. Both arms must leave one word, as resolve checks where they meet. An arm
// that cannot be reached is left out: with dontgoto and no true jumps only the 0 is pushed, and
// without false jumps only the 1.
void CondItem::load(Typ*) {
    Label* f = jumpFalse();
    Label* end = nullptr;
    if (!(trueJumps == nullptr && opcode == Gen::dontgoto)) {
        Gen::resolve(trueJumps);
        Gen::emitop(iconst_1);
        end = Gen::branch(goto_);
    }
    if (f != nullptr) {
        Gen::resolve(f);
        Gen::emitop(iconst_0);
    }
    Gen::resolve(end);
}

void CondItem::duplicate(Typ* t) {
    load(t);
    stackItem()->duplicate(t);
}

void CondItem::drop(Typ* t) {
    load(t);
    stackItem()->drop(t);
}

void CondItem::stash(Typ*, int32_t) { throw CompilerError("stash"); }

// ---- AssignItem ----

AssignItem* AssignItem::make(Item* lhs) {
    AssignItem* item = items.take();
    item->lhs = lhs;
    return item;
}

// Expects the new value on top of the stack, above the words of lhs. For an int array element,
// dup_x2 turns array, index, v into v, array, index, v; iastore then consumes the upper three and
// leaves v as the result.
void AssignItem::load(Typ* t) {
    lhs->stash(t, Gen::width(t));
    lhs->store(t);
}

void AssignItem::duplicate(Typ* t) {
    load(t);
    stackItem()->duplicate(t);
}

// The value is not wanted, so the store consumes it and no copy is stashed.
void AssignItem::drop(Typ* t) { lhs->store(t); }

void AssignItem::stash(Typ*, int32_t) { throw CompilerError("stash"); }

// ---- ClassItem ----

ClassItem* ClassItem::make() { return compiler::make<ClassItem>(); }

Item* ClassItem::select(int32_t pos, Obj* member) {
    // Going through the super item gives the member NON_VIRTUAL in ordinary code, so a method is
    // called without regard to overriding.
    if ((member->modifiers & STATIC) == 0) return superItem()->select(pos, member);
    ClassObj* c = static_cast<ClassObj*>(member->owner);
    if (evalExpr() && evalHooks.genGetStatic != nullptr && evalHooks.remoteStack != nullptr &&
        c->fullName() != Basic::evalSupportS()) {
        // The evaluation context is the generated method's argument in register 1.
        LocalItem::make(pos, 1)->load(Proj::cur->objectTyp);
        // The context was just loaded, so the stack item stands for it.
        evalHooks.genGetStatic(pos, stackItem(), c->fullName(), member->name);
        return evalHooks.remoteStack(pos);
    }
    // No code is needed for the class itself; SELF_REF keeps assignments to its static finals
    // checked.
    return BasedItem::make(pos, member, BasedItem::SELF_REF);
}

}  // namespace compiler
