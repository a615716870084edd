/*
 * Turns the front end's types, classes, variables and functions into back-end types and symbols,
 * and remembers the handle of each in one table keyed by object address. The transform overloads
 * look in that table first and otherwise build the handle through BG, calling each other for
 * owners, superclasses, members and parameter types. Because these calls run in circles, a handle
 * is stored before the parts that refer back to it are translated. The environment decides the
 * form a symbol takes: members of the main class are defined, static members of other classes are
 * imported into their owner's unit. init must run before any transform, and again after cleanup,
 * which empties the table. The interface methods rely on class members that already have handles.
 */
#include "compiler/frontend/native/SymTrafo.h"

#include <ostream>
#include <string>
#include <unordered_map>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/native/BG.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/TraceStreams.h"

namespace compiler::native {

using S = SymtabConstants;

// All are 0, the value that also means "no handle", until init fills them.
int32_t SymTrafo::intTyp = 0, SymTrafo::uintTyp = 0, SymTrafo::longTyp = 0, SymTrafo::ulongTyp = 0,
        SymTrafo::floatTyp = 0, SymTrafo::doubleTyp = 0, SymTrafo::byteTyp = 0, SymTrafo::charTyp = 0,
        SymTrafo::shortTyp = 0, SymTrafo::voidTyp = 0, SymTrafo::nullTyp = 0, SymTrafo::booleanTyp = 0,
        SymTrafo::arrayBooleanTyp = 0, SymTrafo::lstringTyp = 0, SymTrafo::dynIndexTyp = 0;
// Name holders for two of the three fields fillInClass gives an array type; the third, the length,
// uses the project's lengthVar.
VarObj* SymTrafo::elemTypeVar = nullptr;
VarObj* SymTrafo::elementsVar = nullptr;

namespace {

// Read afresh from the current project at each call, so Proj::cur must be set before anything here
// traces.
bool verbose() { return Proj::cur->switches->verbose; }

// A progress line on the standard output with -verbose.
void traced(const std::string& line) {
    // std::endl flushes, so the last progress line is out even if the translation then fails.
    if (verbose()) TraceOut() << line << std::endl;
}

// The same, and on the call trace with -printtree.
void dumped(const std::string& line) {
    // With both switches on, the line appears in both streams.
    traced(line);
    if (Proj::cur->switches->printTree) BG::dump() << line << "\n";
}

std::string str(const Object* o) { return o != nullptr ? o->toString() : std::string("null"); }

// Needs a non-null object, whereas isInterface below takes null and answers false.
bool isStatic(const Obj* o) { return (o->modifiers & Obj::STATIC) != 0; }
bool isInterface(const Obj* o) { return o != nullptr && (o->modifiers & Obj::INTERFACE) != 0; }

Name* emptyS() { return Name::fromString(""); }
// Takes the place of Basic::initS() as a symbol name; see genSym.
Name* cInitS() { return Name::fromString("_init_"); }

// Types and symbols share this table, since a Typ and its ClassObj are different objects with a
// handle each. The keys are bare addresses, so an entry is meaningful only while its object lives.
std::unordered_map<const Object*, int32_t>& handles() {
    static std::unordered_map<const Object*, int32_t> table;
    return table;
}

// The classes given a unit symbol in this class translation.
std::vector<ClassObj*>& unitClasses() {
    // Needed because syunit and vmtsy are kept in the ClassObj itself, where clearing the handle
    // table does not reach them.
    static std::vector<ClassObj*> classes;
    return classes;
}

}  // namespace

// Uses find and not operator[], so a question about an unknown object adds no entry. A stored 0
// could not be told from a missing one.
int32_t SymTrafo::handleOf(const Object* o) {
    auto it = handles().find(o);
    return it == handles().end() ? 0 : it->second;
}

// Replaces an earlier handle without complaint.
void SymTrafo::forwardTo(Object* o, int32_t handle) { handles()[o] = handle; }

// The listed classes are written to, so they must still exist when this runs. It also drops the -2
// marks completeType set, which is why init has to follow before the next translation.
void SymTrafo::cleanup() {
    handles().clear();
    for (ClassObj* c : unitClasses()) {
        c->syunit = 0;
        c->vmtsy = 0;
    }
    unitClasses().clear();
}

// An interface entered with slot 0 counts as present.
bool InterfaceSlots::has(ClassObj* i) const {
    for (const auto& e : entries_)
        if (e.first == i) return true;
    return false;
}

// A known interface gets the new slot at its old position; an unknown one goes to the end. The
// entries so keep the order in which they were first put.
void InterfaceSlots::put(ClassObj* i, int32_t slot) {
    for (auto& e : entries_) {
        if (e.first == i) {
            e.second = slot;
            return;
        }
    }
    entries_.emplace_back(i, slot);
}

// Symbols and types

void SymTrafo::init() {
    Proj* p = Proj::cur;
    // Later calls take earlier handles as base types: the order is fixed.
    intTyp = completeType(p->intTyp, BG::genOrdType(S::TF_INT, 4, 0, INT32_MIN, INT32_MAX, S::R_LONGINT));
    // Shares the project's int type with intTyp; it differs in its base type and in its range,
    // which starts at 0.
    uintTyp = completeType(p->intTyp, BG::genOrdType(S::TF_INT, 4, intTyp, 0, INT32_MAX, S::R_LONGINT));
    longTyp = completeType(p->longTyp, BG::genOrdType(S::TF_LONG, 8, 0, -1, 1, S::R_INT64));
    ulongTyp = completeType(p->longTyp, BG::genOrdType(S::TF_LONG, 8, longTyp, 0, 1, S::R_INT64));
    floatTyp = completeType(p->floatTyp, BG::genRealType(4, S::RST_SINGLE));
    doubleTyp = completeType(p->doubleTyp, BG::genRealType(8, S::RST_DOUBLE));
    byteTyp = completeType(p->byteTyp, BG::genOrdType(S::TF_INT, 1, intTyp, -128, 127, S::R_SHORTINT));
    charTyp = completeType(p->charTyp, BG::genOrdType(S::TF_WCHAR, 2, 0, 0, 65535, S::R_WORD));
    shortTyp = completeType(p->shortTyp, BG::genOrdType(S::TF_INT, 2, intTyp, -32768, 32767, S::R_INT));
    voidTyp = completeType(p->voidTyp, BG::genVoidType());
    // Points to voidTyp, so the line above must come first.
    nullTyp = completeType(p->nullTyp, BG::genPointerType(voidTyp));
    // A boolean variable takes 4 bytes, a boolean array element 1, hence two types with the same
    // range 0 to 1.
    booleanTyp = completeType(p->booleanTyp, BG::genOrdType(S::TF_BOOL, 4, 0, 0, 1, S::R_LONGINT));
    arrayBooleanTyp = completeType(p->arrayBooleanTyp, BG::genOrdType(S::TF_BOOL, 1, 0, 0, 1, S::R_BYTE));
    lstringTyp = BG::genLStringType();
    // Array indices use the int type without negative values, 0 to INT32_MAX.
    dynIndexTyp = uintTyp;
    // Made with the translation's zone, which outlives every use of them.
    elemTypeVar = make<VarObj>(0, Name::fromString("elemType"), nullptr, nullptr);
    elementsVar = make<VarObj>(0, Name::fromString("elements"), nullptr, nullptr);
}

// Marks the class object of a built-in type with -2. As that is not 0, transform1 returns at once
// and makes no class symbol for it. The handle itself is passed through; the type's own table
// entry is made when transform first meets it.
int32_t SymTrafo::completeType(Typ* t, int32_t handle) {
    if (t != nullptr && t->obj != nullptr) forwardTo(t->obj, -2);
    return handle;
}

// A class met here merely as a type gets an object type and a unit, but its members are not filled
// in unless it is the main class. That happens when its class symbol is asked for, so naming a
// class in a signature does not pull in its whole content.
int32_t SymTrafo::transform(Typ* t, Tenv* env) {
    if (t == nullptr) return 0;
    if (handleOf(t) != 0) return handleOf(t);
    switch (t->tag) {
    case Typ::BYTE: forwardTo(t, byteTyp); break;
    case Typ::CHAR: forwardTo(t, charTyp); break;
    case Typ::SHORT: forwardTo(t, shortTyp); break;
    case Typ::INT: forwardTo(t, intTyp); break;
    case Typ::LONG: forwardTo(t, longTyp); break;
    case Typ::FLOAT: forwardTo(t, floatTyp); break;
    case Typ::DOUBLE: forwardTo(t, doubleTyp); break;
    case Typ::BOOLEAN: forwardTo(t, booleanTyp); break;
    case Typ::VOID: forwardTo(t, voidTyp); break;
    case Typ::NULLTYP: forwardTo(t, nullTyp); break;
    case Typ::ARRAY_BOOLEAN: forwardTo(t, arrayBooleanTyp); break;
    case Typ::ANYTYP: forwardTo(t, nullTyp); break;
    case Typ::CLASS: {
        // A string constant's type stands for its class's type: one object
        // type per class and translation.
        if (t->isConstant() && t->obj != nullptr && t->obj->typ != t) {
            forwardTo(t, transform(t->obj->typ, env));
            break;
        }
        int32_t u = makeUnit(t);
        // Stored before the type symbol is made, which asks for the type again.
        forwardTo(t, BG::genObjectType(u, classFlags(t->obj)));
        addSym(t, env);
        break;
    }
    // Unlike a class, an array type gets no unit of its own, and its fields are filled in at once
    // through addSym.
    case Typ::ARRAY:
        // An array type is an object type of the unit being built.
        forwardTo(t, BG::genObjectType(env->unit, 0));
        addSym(t, env);
        break;
    default: throw CompilerError("bad transform type: " + t->toString());
    }
    return handleOf(t);
}

// Makes the class its own enclosing class for this call, so transform1 does not treat it as
// imported.
void SymTrafo::addSym(Typ* t, Tenv* env) {
    ClassObj* c = t->obj;
    traced("add sym: " + str(c));
    Tenv* e = make<Tenv>(env);
    e->enclClass = c;
    int32_t s = transform(static_cast<Obj*>(c), e);
    // transform1 has already set the symbol for the main class and for arrays; the other classes
    // get theirs here.
    if (BG::symbol(handleOf(t)) == 0) BG::setSymbol(handleOf(t), s);
}

int32_t SymTrafo::classFlags(Obj* c) {
    int32_t f = 0;
    if ((c->modifiers & Obj::ABSTRACT) != 0) f |= S::OF_ABSTRACT;
    if ((c->modifiers & Obj::INTERFACE) != 0) f |= S::OF_INTERFACE;
    return f;
}

// The default of 2, that is 4 bytes, covers int, float, boolean and references alike. For example,
// a long gives 3 and size makes 1 << 3 = 8 of it.
int32_t SymTrafo::logSize(const Typ* t) {
    switch (t->tag) {
    case Typ::BYTE: return 0;
    case Typ::CHAR:
    case Typ::SHORT: return 1;
    case Typ::LONG:
    case Typ::DOUBLE: return 3;
    default: return 2;
    }
}

int32_t SymTrafo::size(const Typ* t) { return 1 << logSize(t); }

int32_t SymTrafo::elemLogSize(const Typ* t) {
    // A boolean array element takes one byte.
    if (t->tag == Typ::BOOLEAN || t->tag == Typ::ARRAY_BOOLEAN) return 0;
    return logSize(t);
}

// Differs from size for booleans: elemSize gives 1 << 0 = 1 where size gives 1 << 2 = 4.
int32_t SymTrafo::elemSize(const Typ* t) { return 1 << elemLogSize(t); }

// An int constant is returned as the value itself, a long or double as what BG makes for it, and a
// float goes the way of a double. Of the references only null has a value here, 0; string
// constants do not arrive, since transform1 sends constants of class type elsewhere.
int32_t SymTrafo::transformValue(ConstTyp* c) {
    int32_t code = Gen::typecode(c);
    switch (code) {
    case 0: return c->intValue();
    case 1: return BG::genLong(c->longValue());
    case 2:
    case 3: return BG::genDouble(c->doubleValue());
    case 4:
        if (c->tag == Typ::NULLTYP) return 0;
        throw InternalError();
    default: throw CompilerError("bad code " + std::to_string(code));
    }
}

int32_t SymTrafo::genSym(int32_t kind, int32_t flags, int32_t level, int32_t index, int32_t type, int32_t value,
                         Obj* obj) {
    Name* n = obj == nullptr ? emptyS() : obj->name;
    // Names are compared by address, which relies on equal names being one Name object.
    if (n == Basic::initS()) n = cInitS();
    return genSym(kind, flags, level, index, type, value, obj, n);
}

int32_t SymTrafo::genSym(int32_t kind, int32_t flags, int32_t level, int32_t index, int32_t type, int32_t value,
                         Obj* obj, Name* name) {
    return BG::genSym(kind, flags, level, index, type, value, obj, name->toUTF(), name->len);
}

// Null gives 0, like the overload for types.
int32_t SymTrafo::transform(Obj* s, Tenv* env) {
    if (s == nullptr) return 0;
    traced("transforming " + str(s));
    switch (s->kind) {
    case Obj::TYP: return transform1(static_cast<ClassObj*>(s), env);
    case Obj::VAR: return transform1(static_cast<VarObj*>(s), env);
    case Obj::FUN: return transform1(static_cast<FunObj*>(s), env);
    default: throw CompilerError("bad transform kind: " + s->toString());
    }
}

// For members a, b, c the chain reads c, b, a and is walked backwards, so addresses and slots are
// handed out for a first. complete() may return another object than the entry holds, so its result
// is the one translated.
void SymTrafo::transformAll(ScopeEntry* first, Tenv* env) {
    // The chain is newest first: translate in the order of entry.
    std::vector<ScopeEntry*> chain;
    for (ScopeEntry* e = first; e != nullptr; e = e->sibling) chain.push_back(e);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Obj* s = (*it)->obj->complete();
        transform(s, env);
    }
}

int32_t SymTrafo::transform1(VarObj* v, Tenv* env) {
    if (handleOf(v) != 0) return handleOf(v);
    Obj* owner = v->owner;
    if (owner != nullptr && owner->kind == Obj::TYP) {
        transform(owner, env);
        // Filling in the owner translates its members, possibly this one; without the second look
        // the variable would get two symbols.
        if (handleOf(v) != 0) return handleOf(v);
    }
    // Must come before the type is read, as the branches below depend on whether it is constant.
    Attr::evalInit(v);
    bool foreign = owner != env->enclClass;
    int32_t t = transform(v->typ, env);
    int32_t s = 0;
    // A constant gets no storage, even as an instance field: the value goes into the symbol.
    if (v->typ->isConstant() && v->typ->tag != Typ::CLASS) {
        s = genSym(S::SY_CONST, S::SF_CONST, 0, 0, t, transformValue(static_cast<ConstTyp*>(v->typ)), v);
        forwardTo(v, s);
        if (owner == env->mainClass) reflectField(v, 0, s);
    } else if (v->typ->tag == Typ::NULLTYP) {
        s = genSym(S::SY_CONST, S::SF_CONST, 0, 0, t, 0, v);
        forwardTo(v, s);
    } else if (owner != nullptr && owner->kind == Obj::TYP && !isStatic(v)) {
        // The address is reserved in the owner's object type and becomes the symbol's value. The
        // size is that of a variable, so a boolean field takes 4 bytes.
        int32_t a = BG::newAdr(transform(owner->typ, env), size(v->typ));
        s = genSym(S::SY_FIELD, S::SF_ASSIGNABLE, 0, 0, t, a, v);
        forwardTo(v, s);
        if (owner == env->mainClass) reflectField(v, a, 0);
    } else if (owner != nullptr && owner->kind == Obj::TYP && foreign) {
        // Level -1 marks a symbol from another class, level 0 one of the main class and level 1 a
        // parameter or local.
        s = genSym(S::SY_VAR, S::SF_ASSIGNABLE, -1, 0, t, 0, v);
        forwardTo(v, s);
        BG::addImportedSymbol(static_cast<ClassObj*>(owner)->syunit, s);
    } else if (owner != nullptr && owner->kind == Obj::TYP && owner == env->mainClass) {
        s = genSym(S::SY_VAR, S::SF_EXPORTED | S::SF_ASSIGNABLE, 0, 0, t, 0, v);
        forwardTo(v, s);
        reflectField(v, S::STATIC_METHOD_INDEX, s);
    } else if (owner != nullptr && owner->kind == Obj::TYP) {
        // A static field of a class translated only as an environment's
        // enclosing class: no symbol.
        return 0;
    } else if (owner != nullptr && owner->kind == Obj::FUN) {
        s = genSym((v->modifiers & Obj::PARAM) != 0 ? S::SY_PAR : S::SY_VAR, S::SF_ASSIGNABLE, 1, 0, t, 0, v);
        forwardTo(v, s);
    } else {
        throw CompilerError();
    }
    return s;
}

// The last two arguments tell the cases apart: an instance field passes its address and 0, a
// constant 0 and its symbol, a static field STATIC_METHOD_INDEX and its symbol.
void SymTrafo::reflectField(VarObj* v, int32_t a, int32_t b) {
    ByteArray sig = Typ::typeSig(v->typ)->toUTF();
    ByteArray name = v->name->toUTF();
    BG::reflectField(sig, static_cast<int32_t>(sig.size()), name, static_cast<int32_t>(name.size()),
                     v->typ->typecode(), v->modifiers, a, b);
}

// Units, classes, interfaces and procedures

int32_t SymTrafo::makeUnit(Typ* t) {
    ClassObj* c = t->obj;
    int32_t u = BG::genUnit();
    unitClasses().push_back(c);
    c->syunit = genSym(S::SY_UNIT, 0, 0, 0, 0, u, c, c->linkName(true));
    BG::setUnitSymbol(u, c->syunit);
    return u;
}

int32_t SymTrafo::transform1(ClassObj* c, Tenv* env) {
    if (handleOf(c) != 0) return handleOf(c);
    int32_t t = transform(c->typ, env);
    // Translating the type may have come back here through addSym and finished the class, as it
    // does for the main class and for arrays.
    if (handleOf(c) != 0) return handleOf(c);
    Attr::fixupScope(0, c);
    // Arrays are left out because they have no syunit to import into.
    bool foreign = c != env->enclClass && c->typ->tag == Typ::CLASS;
    int32_t s = genSym(S::SY_TYPE, foreign ? S::SF_TYPE_COPY : 0, foreign ? -1 : 0, 0, t, 0, c, c->linkName(true));
    // In the remaining case, a class that is just its own enclosing class, the symbol is returned
    // but not recorded. A later request from another class then still finds no handle and does the
    // import.
    if (c == env->mainClass || foreign || c->typ->tag == Typ::ARRAY) {
        // Must precede fillInClass: each member asks for its owner first, and without this entry
        // that would start the class over without end.
        forwardTo(c, s);
        if (BG::symbol(t) == 0) BG::setSymbol(t, s);
        fillInClass(c, env);
        BG::addVMT(t);
        if (foreign) {
            dumped("importing " + str(c));
            BG::addImportedSymbol(c->syunit, s);
            BG::addUsedUnit(env->unit, c->syunit);
        }
    }
    return s;
}

void SymTrafo::fillInClass(ClassObj* c, Tenv* env) {
    Proj* p = Proj::cur;
    // The type must have its handle by now; transform1 sees to it.
    int32_t T = handleOf(c->typ);
    dumped("filling in: " + str(c));
    // The superclass goes first, so that overriding methods find the slots they take over. An
    // interface gets no ancestor even if it has a superclass.
    if (c->superclass != nullptr && !isInterface(c)) {
        transform(static_cast<Obj*>(c->superclass), env);
        BG::setAncestor(T, transform(c->superclass->typ, env));
    }
    for (ClassObj* i : c->interfaces) transform(static_cast<Obj*>(i), env);
    Tenv* e2 = make<Tenv>(env);
    // Makes the members count as the class's own. For an imported class its static members thus
    // get no handle here; each is imported when some other class refers to it.
    e2->enclClass = c;
    if (c->typ->tag == Typ::CLASS) {
        ScopeEntry* first = c->locals != nullptr ? c->locals->elems : nullptr;
        // Addresses and slots are given in the order of entry...
        transformAll(first, e2);
        // ...and the members appended newest first.
        for (ScopeEntry* e = first; e != nullptr; e = e->sibling) {
            Obj* m = e->obj->complete();
            if (m->kind == Obj::VAR) Attr::evalInit(static_cast<VarObj*>(m));
            if (isStatic(m)) continue;
            // Leaves out what transform1 turned into SY_CONST symbols, as these have no place in
            // the object.
            bool field = m->kind == Obj::VAR && !m->typ->isConstant() && m->typ->tag != Typ::NULLTYP;
            if (m->kind != Obj::FUN && !field) continue;
            BG::addField(T, handleOf(m));
            if (field && p->switches->checkVMT) BG::vmtLog(T, handleOf(m));
        }
    } else if (c->typ->tag == Typ::ARRAY) {
        // Boolean elements take one byte: their handle is the element boolean's.
        Typ* elem = c->typ->elemTyp();
        int32_t et = elem != nullptr && elem->tag == Typ::BOOLEAN ? arrayBooleanTyp : transform(elem, env);
        int32_t s = genSym(S::SY_FIELD, S::SF_ASSIGNABLE, 0, 0, intTyp, BG::newAdr(T, 4), p->lengthVar);
        BG::addField(T, s);
        int32_t classType = transform(p->classTyp, env);
        s = genSym(S::SY_FIELD, S::SF_ASSIGNABLE, 0, 0, classType, BG::newAdr(T, 4), elemTypeVar);
        BG::addField(T, s);
        // The elements lie in the object itself, after length and elemType. Whatever the element
        // type, 4 bytes are reserved for them.
        int32_t elements = BG::genArrayType(arraySize, dynIndexTyp, et);
        s = genSym(S::SY_FIELD, S::SF_ASSIGNABLE, 0, 0, elements, BG::newAdr(T, 4), elementsVar);
        BG::addField(T, s);
    }
}

// Accepts main(String[]) but not main(String[][]), whose element type is an array, nor
// main(Object[]), whose element class is another one.
bool SymTrafo::isMainEntry(FunObj* f) {
    const std::vector<Typ*>* args = f->typ != nullptr ? f->typ->argTyps() : nullptr;
    if (f->name != Basic::mainS() || !isStatic(f) || (f->modifiers & Obj::PUBLIC) == 0) return false;
    if (args == nullptr || args->size() != 1 || f->typ->resTyp() == nullptr || f->typ->resTyp()->tag != Typ::VOID)
        return false;
    Typ* a = (*args)[0];
    Typ* el = a->tag == Typ::ARRAY ? a->elemTyp() : nullptr;
    return el != nullptr && el->tag == Typ::CLASS && el->obj == Proj::cur->stringClass;
}

int32_t SymTrafo::transform1(FunObj* f, Tenv* env) {
    if (handleOf(f) != 0) return handleOf(f);
    auto* owner = static_cast<ClassObj*>(f->owner);
    transform(static_cast<Obj*>(owner), env);
    if (handleOf(f) != 0) return handleOf(f);
    int32_t pf = S::SF_VIRT_VIRTUAL;
    if ((f->modifiers & Obj::PUBLIC) != 0) pf |= S::SF_PUBLIC;
    if ((f->modifiers & Obj::PROTECTED) != 0) pf |= S::SF_PROTECTED;
    int32_t p = genProc(f, env, pf);
    // An instance method has two symbols: the procedure p, and a method symbol with p as its value
    // and the slot as its index. The method symbol becomes the handle, so BG::val must be used to
    // get at the procedure. A static method's handle is p itself.
    if (!isStatic(f)) {
        int32_t m;
        int32_t slot;
        if (f->declareVirtual()) {
            m = S::SF_VIRT_VIRTUAL;
            Obj* o = f->overridden();
            // Only a method overridden from class to class keeps its slot: if A.f has slot 7, B.f
            // gets 7 too. A method that merely implements an interface method gets a new one.
            if (o != nullptr && !isInterface(owner) && !isInterface(o->owner)) {
                transform(o, env);
                slot = BG::info(handleOf(o));
                traced("override: " + str(f) + " at " + std::to_string(slot));
            } else {
                slot = BG::newSlot(transform(owner->typ, env));
            }
        } else {
            m = 0;
            slot = S::STATIC_METHOD_INDEX;
        }
        if (isInterface(owner)) m += S::SF_VIRT_DYNAMIC;
        int32_t s = genSym(S::SY_METHOD, m, 0, slot, BG::type(p), p, f);
        forwardTo(f, s);
        traced("genSym(" + str(f) + "::" + str(owner) + ", " + std::to_string(slot) + ", " + BG::hex(p) + ", " +
               Basic::ADDR(f));
    } else if (owner != env->enclClass) {
        forwardTo(f, p);
        traced("importing " + f->name->toString() + " from " + owner->name->toString());
        BG::addImportedSymbol(owner->syunit, p);
    } else if (owner == env->mainClass) {
        forwardTo(f, p);
        // The program's entry is the one the JVM starts: public static void main(String[]).
        if (isMainEntry(f)) BG::makeMain(p);
    }
    // Gives 0 for a static method of a class that is its own enclosing class but not the main one.
    return handleOf(f);
}

int32_t SymTrafo::genProc(FunObj* f, Tenv* env, int32_t symFlags) {
    auto* owner = static_cast<ClassObj*>(f->owner);
    const std::vector<Typ*>* args = f->typ->argTyps();
    // A constructor's procedure type has the class as its result, yet PF_FUNC is not set for it.
    Typ* result = f->isConstructor() ? owner->typ : f->typ->resTyp();
    int32_t flags = 0;
    if (!f->isConstructor() && result != nullptr && result->tag != Typ::VOID) flags |= S::PF_FUNC;
    if (!isStatic(f)) flags |= S::PF_METHOD;
    // Counts declared parameters; an instance method without any has this flag although it
    // receives "this".
    if (args == nullptr || args->empty()) flags |= S::PF_NO_ARGS;
    if ((f->modifiers & Obj::ABSTRACT) != 0 || isInterface(owner)) flags |= S::PF_ABSTRACT;
    int32_t pt = BG::genProcedureType(transform(result, env), 0, flags);
    transformParams(f, pt, env);
    // A native method is an external procedure unless the jni switch is on, which makes it an
    // ordinary one.
    int32_t kind = (f->modifiers & Obj::NATIVE) != 0 && !Proj::cur->switches->jni ? S::SY_EXTPROC : S::SY_PROC;
    int32_t level = owner == env->mainClass ? 0 : -1;
    return genSym(kind, symFlags, level, 0, pt, 0, f);
}

void SymTrafo::transformParams(FunObj* f, int32_t procType, Tenv* env) {
    const std::vector<Typ*>* args = f->typ->argTyps();
    size_t n = args != nullptr ? args->size() : 0;
    // Adds the last parameter first: two parameters give p1, p0 and then "this". The test comes
    // before the decrement, so the unsigned i ends cleanly at 0 and an empty list runs no step.
    for (size_t i = n; i-- > 0;) {
        Name* name = Name::fromString("p" + std::to_string(i));
        BG::addLocalSymbol(procType, transformParam((*args)[i], name, env));
    }
    if (!isStatic(f)) BG::addLocalSymbol(procType, transformParam(f->owner->typ, Basic::thisS(), env));
}

int32_t SymTrafo::transformParam(Typ* t, Name* name, Tenv* env) {
    return genSym(S::SY_PAR, S::SF_ASSIGNABLE, 1, 0, transform(t, env), 0, nullptr, name);
}

// k climbs the superclasses while c stays the class being built, so inherited interfaces get slots
// in c as well.
void SymTrafo::fillInInterfaces(ClassObj* c, ClassObj* k, InterfaceSlots& table) {
    k->complete();
    // The interfaces of the root-most class come first.
    if (k->superclass != nullptr) fillInInterfaces(c, k->superclass, table);
    for (ClassObj* i : k->interfaces) fillInInterface(c, i, table);
}

void SymTrafo::fillInInterface(ClassObj* c, ClassObj* i, InterfaceSlots& table) {
    // An interface can be reached by several paths, through a superclass or another interface; its
    // methods are added on the first.
    if (table.has(i)) return;
    i->complete();
    for (ClassObj* sup : i->interfaces) fillInInterface(c, sup, table);
    ScopeEntry* first = i->locals != nullptr ? i->locals->elems : nullptr;
    // Every class scope holds its class initialiser; it is no member here.
    bool members = false;
    for (ScopeEntry* e = first; e != nullptr && !members; e = e->sibling) members = e->obj->name != Basic::clinitS();
    if (members) {
        addInterfaceMethods(c, first, table);
    } else {
        Basic::assertTrue(!table.has(i));
        // With no methods there is no first slot to record, so 0 stands for the interface's
        // presence.
        table.put(i, 0);
    }
}

void SymTrafo::addInterfaceMethods(ClassObj* c, ScopeEntry* first, InterfaceSlots& table) {
    std::vector<ScopeEntry*> chain;
    for (ScopeEntry* e = first; e != nullptr; e = e->sibling) chain.push_back(e);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Obj* m = (*it)->obj;
        // Constants and static methods take no slot.
        if (m->kind != Obj::FUN || isStatic(m)) continue;
        m = m->complete();
        addInterfaceMethod(c, static_cast<FunObj*>(m), table);
    }
}

void SymTrafo::addInterfaceMethod(ClassObj* c, FunObj* m, InterfaceSlots& table) {
    FunObj* impl = nullptr;
    // The end of the lookup is an entry whose scope is null, not a null pointer. Overloads share
    // the name, so overrides picks the one that fits.
    for (ScopeEntry* e = c->locals->lookup(m->name); e->scope != nullptr; e = e->next()) {
        if (e->obj->kind == Obj::FUN && static_cast<FunObj*>(e->obj)->overrides(m)) {
            impl = static_cast<FunObj*>(e->obj);
            break;
        }
    }
    // An abstract class need not implement every interface method.
    if (impl == nullptr) return;
    // This slot comes on top of the one the implementation has as a class method.
    int32_t slot = BG::newSlot(handleOf(c->typ));
    dumped("adding interface " + str(m) + " at " + std::to_string(slot) + " to " + str(c));
    auto* iface = static_cast<ClassObj*>(m->owner);
    // Keeps the slot of the interface's first implemented method: if two methods get 12 and 13,
    // the table holds 12.
    if (!table.has(iface)) table.put(iface, slot);
    // An implementation without a symbol would give the slot no procedure.
    if (handleOf(impl) == 0) throw CompilerError("OOPS:" + str(impl) + "::" + str(impl->owner));
    int32_t v = BG::val(handleOf(impl));
    // An inherited implementation lives in its own class's unit, so its procedure must be imported
    // there before the slot refers to it.
    if (impl->owner != c) {
        traced("-->importing " + impl->name->toString() + " from " + impl->owner->name->toString());
        BG::addImportedSymbol(static_cast<ClassObj*>(impl->owner)->syunit, v);
    }
    // The new symbol carries the interface method's name and the implementing procedure. It is not
    // stored in the handle table, so m keeps the handle of its declaration.
    BG::addField(handleOf(c->typ), genSym(S::SY_METHOD, S::SF_VIRT_MESSAGE, 0, slot, BG::type(v), v, m));
}

}  // namespace compiler::native
