/*
 * Turns variable accesses in a debugger expression into bytecode that calls the evaluator context.
 * install() records the frame's class and sets the hooks in Item::evalHooks, so it has to run
 * before code is generated for an expression. A RemoteLocalItem carries a name, from which
 * loadThis() pushes a handle; selecting or indexing then gives a RemoteStackItem, which stands for
 * the handle on the stack top. A handle becomes a value, or takes one, in load() and store(),
 * through the getter or setter for the type's kind.
 */
#include "compiler/frontend/services/EvalContext.h"

#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

// The context operation for a value of type t: "get" or "set" + the kind.
std::string valueMember(const char* prefix, Typ* t) {
    const char* kind = "Object";
    // A null type counts as a class, and a tag without a case keeps "Object": "get" with INT gives
    // "getIntValue", with a null type "getObjectValue".
    switch (t != nullptr ? t->tag : SymTags::CLASS) {
        case SymTags::BYTE: kind = "Byte"; break;
        case SymTags::CHAR: kind = "Char"; break;
        case SymTags::SHORT: kind = "Short"; break;
        case SymTags::INT: kind = "Int"; break;
        case SymTags::LONG: kind = "Long"; break;
        case SymTags::FLOAT: kind = "Float"; break;
        case SymTags::DOUBLE: kind = "Double"; break;
        case SymTags::BOOLEAN: kind = "Boolean"; break;
        default: break;
    }
    return std::string(prefix) + kind + "Value";
}

// The class of the frame the expression is compiled for.
ClassObj* frameClass = nullptr;

// Calls a context operation on the handle on the stack top (its operands
// pushed after it).
void call(int32_t pos, Obj* member) { BasedItem::make(pos, member)->invoke(); }

// Selects a context operation on `base`, which loads the handle.
void selectOn(int32_t pos, Item* base, Obj* member) { base->select(pos, member); }

}  // namespace

Obj* EvalContext::lookup(const std::string& name) {
    ClassObj* c = Proj::cur->ievaluatorContextClass;
    if (c != nullptr) c->complete();
    ScopeEntry* e = c != nullptr && c->locals != nullptr ? c->locals->lookup(Name::fromString(std::string_view(name)))
                                                         : nullptr;
    // An entry without a scope or an object counts as not found, like a null one. The search is by
    // name alone, with no regard to parameter types.
    if (e == nullptr || e->scope == nullptr || e->obj == nullptr)
        throw CompilerError("non-existing eval context field: " + name);
    return e->obj;
}

void EvalContext::loadArg(const std::u16string& text) {
    ImmediateItem::make(StringConst::make(SymTags::CLASS, text))->load(Proj::cur->stringTyp);
}

void EvalContext::genGetField(int32_t pos, Item* base, Name* name) {
    // The selection comes before the argument, so that the handle lies under the field name when
    // the call is emitted. The call leaves the field's handle in their place.
    Obj* m = lookup("getField");
    selectOn(pos, base, m);
    loadArg(name->toJavaString());
    call(pos, m);
}

void EvalContext::genGetStatic(int32_t pos, Item* base, Name* className, Name* fieldName) {
    Obj* m = lookup("getStatic");
    selectOn(pos, base, m);
    loadArg(className->toJavaString());
    loadArg(fieldName->toJavaString());
    call(pos, m);
}

void EvalContext::genGetIndexed(int32_t pos, Item* base) {
    Obj* m = lookup("getIndexed");
    // The index is already above the handle: the handle was loaded before it.
    (void)base;
    call(pos, m);
}

Obj* EvalContext::getter(Typ* t) { return lookup(valueMember("get", t)); }

Obj* EvalContext::setter(Typ* t) { return lookup(valueMember("set", t)); }

Item* EvalContext::outerInstance(int32_t pos, Obj* cls, bool exact) {
    Item* item = Item::thisItem();
    // Each step selects "this$0" on the item so far while k moves to the next enclosing class, so
    // both stay in pace. With the frame in Outer.Inner and cls Outer, one step gives this.this$0;
    // with cls Inner there is no step and plain `this` is returned. Without `exact`, a subclass of
    // cls ends the walk too.
    for (Obj* k = frameClass; k != nullptr && k->kind == SymTags::TYP && k != cls && (exact || !k->subclass(cls));
         k = k->owner != nullptr ? k->owner->enclClass() : nullptr) {
        Obj* outer = k->owner != nullptr ? k->owner->enclClass() : nullptr;
        auto* this0 = make<VarObj>(SymTags::SYNTHETIC | SymTags::FINAL, Basic::this0S(),
                                   outer != nullptr ? outer->typ : nullptr, k);
        item = item->select(pos, this0);
    }
    return item;
}

Item* EvalContext::capturedLocal(int32_t pos, Obj* var) {
    Obj* cls = var->owner != nullptr ? var->owner->enclClass() : nullptr;
    // Null tells the caller that no copy exists to read. Otherwise a local n of an outer method is
    // read as this.val$n.
    if (frameClass == nullptr || cls == nullptr || cls == frameClass) return nullptr;
    Name* copy = Name::fromString("val$" + var->name->toString());
    auto* field = make<VarObj>(SymTags::SYNTHETIC | SymTags::FINAL, copy, var->typ, frameClass);
    return Item::thisItem()->select(pos, field);
}

void EvalContext::install(ClassObj* frame) {
    frameClass = frame;
    Item::evalHooks.remoteLocal = &RemoteLocalItem::make;
    Item::evalHooks.remoteStack = &RemoteStackItem::make;
    Item::evalHooks.genGetStatic = &EvalContext::genGetStatic;
    Item::evalHooks.outerInstance = &EvalContext::outerInstance;
    Item::evalHooks.capturedLocal = &EvalContext::capturedLocal;
}

// ---- RemoteLocalItem ----

Item* RemoteLocalItem::make(int32_t pos, Name* name) {
    auto* item = compiler::make<RemoteLocalItem>();
    item->pos = pos;
    item->disp = 0;
    item->name = name;
    return item;
}

void RemoteLocalItem::loadThis() {
    // Register 1 holds "$context" (register 0 is the evaluation object).
    LocalItem::make(pos, 1)->load(Proj::cur->objectTyp);
    EvalContext::genGetField(pos, stackItem(), name);
}

void RemoteLocalItem::load(Typ* t) {
    loadThis();
    call(pos, EvalContext::getter(t));
}

void RemoteLocalItem::store(Typ* t) {
    loadThis();
    // The value was pushed before the handle, but the setter needs the handle below it. For a
    // long, v v h becomes h v v h by dup_x2 and h v v by pop; a one-slot value needs just the
    // swap, as there is no swap for two-slot values.
    if (Gen::width(t) == 2) {
        Gen::emitop(dup_x2);
        Gen::emitop(pop);
    } else {
        Gen::emitop(swap);
    }
    call(pos, EvalContext::setter(t));
}

void RemoteLocalItem::incr(int32_t n) {
    Typ* i = Proj::cur->intTyp;
    // The handle is fetched twice, once by load() and again by store(), so nothing has to be kept
    // on the stack between them.
    load(i);
    ImmediateItem::loadIntConst(n);
    Gen::emitop(iadd);
    store(i);
}

Item* RemoteLocalItem::select(int32_t p, Obj* member) {
    loadThis();
    return RemoteStackItem::make(p)->select(p, member);
}

Item* RemoteLocalItem::index() {
    // Nothing is loaded here: the handle and the index must already be on the stack. The result is
    // no longer a named local, hence the new item.
    EvalContext::genGetIndexed(pos, stackItem());
    return RemoteStackItem::make(pos);
}

// An array's length is reached as its field "length": the handle holds no array.
Item* RemoteLocalItem::length(int32_t p, Typ*) { return select(p, Proj::cur->lengthVar); }

// ---- RemoteStackItem ----

Item* RemoteStackItem::make(int32_t pos) {
    auto* item = compiler::make<RemoteStackItem>();
    item->pos = pos;
    return item;
}

void RemoteStackItem::load(Typ* t) { call(pos, EvalContext::getter(t)); }

void RemoteStackItem::store(Typ* t) { call(pos, EvalContext::setter(t)); }

void RemoteStackItem::duplicate(Typ*) { Gen::emitop(dup); }

void RemoteStackItem::drop(Typ*) { Gen::emitop(pop); }

// Puts a copy of the value under the handle, so that it survives the setter: h v becomes v h v,
// and the call uses up the upper h v. With n 2 the value fills two slots.
void RemoteStackItem::stash(Typ*, int32_t n) { Gen::emitop(n == 2 ? dup2_x1 : dup_x1); }

void RemoteStackItem::invoke() { Report::error(pos, CompilerErrors::noRemoteCalls); }

Item* RemoteStackItem::select(int32_t p, Obj* member) {
    // A static member needs no instance. The handle is popped first, or it would be left on the
    // operand stack under the result.
    if ((member->modifiers & STATIC) != 0) {
        Gen::emitop(pop);
        return classItem()->select(p, member);
    }
    EvalContext::genGetField(p, stackItem(), member->name);
    return RemoteStackItem::make(p);
}

Item* RemoteStackItem::index() {
    EvalContext::genGetIndexed(pos, stackItem());
    // The element's handle has replaced the array's on the stack top, so the same item still
    // describes it.
    return this;
}

Item* RemoteStackItem::length(int32_t p, Typ*) { return select(p, Proj::cur->lengthVar); }

}  // namespace compiler
