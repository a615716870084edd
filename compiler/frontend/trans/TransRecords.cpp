/*
 * Hands out the symbols the lowering invents, such as fields for captured locals and access
 * methods, and remembers them so that a repeated request gets the symbol made before. Lookups go
 * by symbol identity through function-local static maps. A captured local runs from getFreeVarObj
 * to a FreeVars cell, whose constructor builds the field symbol; a member used across classes runs
 * from getAccessMethodObj to makeFunObj, which takes name and type from the member and its owner.
 * Symbols alone are made here, no trees. The two reset functions empty the maps and set the
 * counters back to zero, so symbols handed out earlier are no longer found afterwards.
 */
#include "compiler/frontend/trans/TransRecords.h"

#include <string>

#include "compiler/frontend/trans/TransUtil.h"
#include "compiler/frontend/tree/ClassDef.h"
#include "compiler/frontend/tree/TopLevel.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Hashtable.h"

namespace compiler {

namespace {

// Whether c's member scope holds a member of that name.
bool hasMember(ClassObj* c, Name* n) {
    // A class whose scope or hash table is not set up counts as having no members.
    if (c->locals == nullptr || c->locals->hashtable == nullptr) return false;
    // The chain ends at an entry whose scope is null. It can also hold entries of other scopes,
    // hence the test that the entry belongs to c's own scope.
    for (ScopeEntry* e = c->locals->lookup(n); e->scope != nullptr; e = e->next())
        if (e->scope == c->locals) return true;
    return false;
}

}  // namespace

// TreeAndEnv and TreeQueue.

int32_t TreeAndEnv::length(const TreeAndEnv* l) {
    int32_t n = 0;
    for (; l != nullptr; l = l->tail) n++;
    return n;
}

// Prefers a cell left by `clear` over a new allocation. The recycled cell's tail still links to
// the rest of the recycle chain, so the chain head is moved on before the tail is cut; otherwise
// the queue would run on into emptied cells.
void TreeQueue::append(AST* tree, Env* env) {
    TreeAndEnv* cell;
    if (recycled != nullptr) {
        cell = recycled;
        recycled = cell->tail;
        cell->tree = tree;
        cell->env = env;
        cell->tail = nullptr;
    } else {
        cells_.push_back(std::make_unique<TreeAndEnv>(tree, env, nullptr));
        cell = cells_.back().get();
    }
    if (last == nullptr) elems = cell;
    else last->tail = cell;
    last = cell;
}

void TreeQueue::clear() {
    for (TreeAndEnv* l = elems; l != nullptr; l = l->tail) {
        l->tree = nullptr;
        l->env = nullptr;
    }
    // An empty queue has no `last` to link from. For a filled one the whole list moves in one
    // step: after A, B and a clear, the next two appends reuse A's cell and then B's.
    if (elems != nullptr) {
        // Cells on the old recycle chain stay owned by the queue and are
        // appended behind the new chain, so none is lost for reuse.
        last->tail = recycled;
        recycled = elems;
    }
    elems = nullptr;
    last = nullptr;
}

// FreeVars.

FreeVars::FreeVars(VarObj* oldvar, ClassObj* c, FreeVars* next) : oldvar(oldvar), newvar(nullptr), next(next) {
    // Runs before the caller links this record into the class's chain, so the name search sees the
    // earlier captures but not this one.
    newvar = makeVarObj(oldvar, c);
    totalNum++;
}

int32_t FreeVars::length() const {
    int32_t n = 0;
    for (const FreeVars* f = this; f != nullptr; f = f->next) n++;
    return n;
}

VarObj* FreeVars::makeVarObj(VarObj* v, ClassObj* c) {
    // The field is owned by the capturing class c, not by the method that owns v, and freevarType
    // strips a constant value from its type.
    auto* f = make<VarObj>(SymTags::SYNTHETIC | SymTags::FINAL | SymTags::PRIVATE, freevarName(v, c), freevarType(v), c);
    f->adr = VarObj::SEEN;
    return f;
}

Name* FreeVars::freevarName(VarObj* v, ClassObj* c) {
    // The class's own copies are entered in its scope only when they are
    // declared; the ones made so far count as members too.
    auto taken = [c](Name* n) {
        if (hasMember(c, n)) return true;
        for (FreeVars* f = InnerClassInfo::getFreeVars(c); f != nullptr; f = f->next)
            if (f->newvar != nullptr && f->newvar->name == n) return true;
        return false;
    };
    // Names are compared by pointer, which relies on equal texts giving the same Name. If one
    // class captures two different locals called x, the first gets val$x; the second finds that
    // name in the chain and gets val$x$1.
    Name* base = Name::fromString("val$" + v->name->toString());
    if (!taken(base)) return base;
    for (int32_t i = 1;; i++) {
        Name* n = Name::fromString(base->toString() + "$" + std::to_string(i));
        if (!taken(n)) return n;
    }
}

Typ* FreeVars::freevarType(VarObj* v) {
    Typ* t = v->typ;
    // A constant type carries its value, which must not pass to a field that is filled at run
    // time. A missing type is handed back as it is.
    if (t == nullptr || !t->isConstant()) return t;
    Proj* p = Proj::cur;
    switch (t->tag) {
        case SymTags::BYTE: return p->byteTyp;
        case SymTags::CHAR: return p->charTyp;
        case SymTags::SHORT: return p->shortTyp;
        case SymTags::INT: return p->intTyp;
        case SymTags::LONG: return p->longTyp;
        case SymTags::FLOAT: return p->floatTyp;
        case SymTags::DOUBLE: return p->doubleTyp;
        case SymTags::BOOLEAN: return p->booleanTyp;
        default:
            // A string constant has no primitive tag, so it is known by its dynamic type. What is
            // left gets a new type with the same tag and class symbol but without the value.
            if (dynamic_cast<StringConst*>(t) != nullptr) return p->stringTyp;
            return Typ::newClassTyp(t->tag, t->obj);
    }
}

// InnerClassInfo.

std::unordered_map<const Obj*, InnerClassInfo*>& InnerClassInfo::pool() {
    static std::unordered_map<const Obj*, InnerClassInfo*> table;
    return table;
}

TreeQueue& InnerClassInfo::classdefs() {
    static TreeQueue queue;
    return queue;
}

InnerClassInfo* InnerClassInfo::enterIfAbsent(ClassObj* c) {
    auto& p = pool();
    auto it = p.find(c);
    if (it != p.end()) return it->second;
    auto* info = make<InnerClassInfo>();
    p.emplace(c, info);
    return info;
}

// Goes through enterIfAbsent, so asking about an unknown class leaves an empty record behind and
// returns null. getFreeVars and getSuperAccessObj look without creating.
ClassDef* InnerClassInfo::getClassDef(ClassObj* c) { return enterIfAbsent(c)->tree; }

// The environment is read from the tree now, so localEnv has to be set before the call. Putting a
// class twice replaces the tree in its record but queues both trees.
void InnerClassInfo::putClassDef(ClassObj* c, ClassDef* def) {
    enterIfAbsent(c)->tree = def;
    classdefs().append(def, def->localEnv);
}

TreeAndEnv* InnerClassInfo::getAllClassDefs() { return classdefs().elems; }

Name* InnerClassInfo::getFullName(ClassObj* c) { return c->flatname; }

Name* InnerClassInfo::getShortName(ClassObj* c) { return Basic::shortName(c->flatname); }

FreeVars* InnerClassInfo::getFreeVars(ClassObj* c) {
    auto it = pool().find(c);
    return it == pool().end() ? nullptr : it->second->freevars;
}

VarObj* InnerClassInfo::getFreeVarObj(VarObj* v, ClassObj* c) {
    InnerClassInfo* info = enterIfAbsent(c);
    // The match is on the local's identity, not its name, so all uses of one local in c share one
    // field.
    for (FreeVars* f = info->freevars; f != nullptr; f = f->next)
        if (f->oldvar == v) return f->newvar;
    info->freevars = make<FreeVars>(v, c, info->freevars);
    return info->freevars->newvar;
}

// The bridge goes in before the super method, and getSuperAccessObj hands out one symbol per call.
// A reader must therefore call it twice per pair, taking the bridge first.
void InnerClassInfo::putSuperAccessObj(ClassObj* c, Obj* superMethod, Obj* bridge) {
    InnerClassInfo* info = enterIfAbsent(c);
    info->superAccObjs.push_back(bridge);
    info->superAccObjs.push_back(superMethod);
}

Obj* InnerClassInfo::getSuperAccessObj(ClassObj* c) {
    auto it = pool().find(c);
    if (it == pool().end()) return nullptr;
    InnerClassInfo* info = it->second;
    // Also covers a record that has no pairs, where both numbers are 0.
    if (info->superAccNext == info->superAccObjs.size()) return nullptr;
    Obj* o = info->superAccObjs[info->superAccNext++];
    // Once the last symbol is taken, list and index start over, so pairs added later are still
    // delivered, beginning with their bridge.
    if (info->superAccNext == info->superAccObjs.size()) {
        info->superAccObjs.clear();
        info->superAccNext = 0;
    }
    return o;
}

void InnerClassInfo::reset() {
    pool().clear();
    classdefs().clear();
    FreeVars::totalNum = 0;
}

// AccessMethods.

std::unordered_map<const Obj*, AccessMethods*>& AccessMethods::varRecords() {
    static std::unordered_map<const Obj*, AccessMethods*> table;
    return table;
}

std::unordered_map<const Obj*, FunObj*>& AccessMethods::funEntries() {
    static std::unordered_map<const Obj*, FunObj*> table;
    return table;
}

std::unordered_map<const Obj*, ClassObj*>& AccessMethods::signatureClasses() {
    static std::unordered_map<const Obj*, ClassObj*> table;
    return table;
}

FunObj* AccessMethods::incl(Obj* sym, int32_t code, Typ* valueType) {
    // A value type asks for a separate method, found by code and type identity; the slot array is
    // left alone.
    if (valueType != nullptr) {
        for (const Typed& t : typed)
            if (t.code == code && t.valueType == valueType) return t.method;
        FunObj* f = makeFunObj(sym, code, valueType);
        typed.push_back({code, valueType, f});
        return f;
    }
    // Code 49 falls in slot 0 and code 78 in slot 29. `at` throws for a code outside that range,
    // also for a lower one, which turns into a huge index.
    FunObj*& slot = methods.at(static_cast<size_t>(code - 49));
    if (slot == nullptr) slot = makeFunObj(sym, code, nullptr);
    return slot;
}

Typ* AccessMethods::valueTypeFor(Obj* var, int32_t code, Typ* rt) {
    // Codes 50 to 60 alone can need a value type of their own.
    if (code <= 49 || code > 60 || rt == nullptr || var->typ == nullptr) return nullptr;
    Proj* p = Proj::cur;
    // Dropping the constant value lets i += 1.5 and i += 2.5 share one method: both right operands
    // become plain double, which is no subtype of int and so is returned.
    if (rt->isConstant()) rt = rt->tag == CLASS ? p->stringTyp : p->typOfTag[rt->tag];
    if (rt == nullptr || rt->tag == NULLTYP || rt->tag == ERRTYP || rt->subtype(var->typ)) return nullptr;
    return rt;
}

FunObj* AccessMethods::getAccessMethodObj(Obj* sym, int32_t code, Typ* valueType) {
    if (sym->kind == VAR) {
        auto& t = varRecords();
        auto it = t.find(sym);
        AccessMethods* r = it != t.end() ? it->second : t.emplace(sym, make<AccessMethods>()).first->second;
        return r->incl(sym, code, valueType);
    }
    // A method or constructor has one access method whatever the code: `code` and `valueType` are
    // ignored and 71 is used.
    auto& t = funEntries();
    auto it = t.find(sym);
    if (it != t.end()) return it->second;
    FunObj* f = makeFunObj(sym, 71, nullptr);
    t.emplace(sym, f);
    return f;
}

AccessMethods* AccessMethods::getAccessMethods(VarObj* v) {
    auto it = varRecords().find(v);
    return it == varRecords().end() ? nullptr : it->second;
}

FunObj* AccessMethods::getAccessMethods(FunObj* f) {
    auto it = funEntries().find(f);
    if (it == funEntries().end()) return nullptr;
    // The constructor may have gained parameters since its access constructor was made, so the
    // type is derived again from its present one. getAccessMethodObj does not do this and returns
    // the symbol with the type it last had.
    if (f->name == Basic::initS()) it->second->typ = accessType(f, 71, nullptr);
    return it->second;
}

const Obj* AccessMethods::accessTarget(const FunObj* am) {
    // Searches the map by value, so the cost grows with the number of entries. An access method of
    // a variable is not in this map and gives null.
    for (const auto& [target, access] : funEntries())
        if (access == am) return target;
    return nullptr;
}

// The counter is shared by the classes being served, and a number that collides is skipped: if c
// already declares access$0, the first name is access$1. The counter also keeps apart methods that
// are not yet entered in c's scope.
Name* AccessMethods::accessName(ClassObj* c) {
    for (;;) {
        Name* n = Name::fromString("access$" + std::to_string(accessCount++));
        if (!hasMember(c, n)) return n;
    }
}

void AccessMethods::reset() {
    varRecords().clear();
    funEntries().clear();
    signatureClasses().clear();
    accessCount = 0;
}

ClassObj* AccessMethods::hasSignatureClass(ClassObj* c) {
    auto it = signatureClasses().find(c);
    return it == signatureClasses().end() ? nullptr : it->second;
}

ClassObj* AccessMethods::getSignatureClass(ClassObj* cls) {
    // The signature class is kept per outermost class, so all classes nested in one top class
    // share it.
    ClassObj* top = cls->outermostClass();
    if (top == nullptr) top = cls;
    if (ClassObj* sc = hasSignatureClass(top)) return sc;
    ClassObj* sc = ClassObj::newClass(STATIC | INTERFACE, top->formAnonName(), top);
    sc->flatname = top->formFlatName(sc->name);
    sc->fullname = sc->flatname;
    sc->locals = make<Scope>(nullptr, sc);
    sc->pos = top->pos;
    TopLevel* unit = TransUtil::make->toplevel;
    if (unit != nullptr && unit->source != nullptr) {
        sc->sourceName = Name::fromString(unit->source->getName());
        sc->sourcePath = Name::fromString(unit->source->getPath());
    } else {
        sc->sourceName = top->sourceName;
        sc->sourcePath = top->sourcePath;
    }
    sc->superclass = Proj::cur->objectClass;
    // Registered under its flat name so that a search of the class table finds it like a class
    // from source.
    if (Proj::cur->classes != nullptr) Proj::cur->classes->put(sc->flatname, sc);
    signatureClasses().emplace(top, sc);
    return sc;
}

std::vector<Typ*> AccessMethods::prepend(Typ* t, const std::vector<Typ*>& ts) {
    std::vector<Typ*> r;
    r.reserve(ts.size() + 1);
    r.push_back(t);
    r.insert(r.end(), ts.begin(), ts.end());
    return r;
}

std::vector<Typ*> AccessMethods::append(Typ* t, const std::vector<Typ*>& ts) {
    std::vector<Typ*> r(ts);
    r.push_back(t);
    return r;
}

FunObj* AccessMethods::makeFunObj(Obj* sym, int32_t code, Typ* valueType) {
    auto* c = static_cast<ClassObj*>(sym->owner);
    // A constructor cannot be given another name, so its access constructor differs by type alone.
    // Other members get a static method with a fresh name in the class that owns them.
    if (sym->kind == FUN && sym->name == Basic::initS())
        return make<FunObj>(SYNTHETIC, Basic::initS(), accessType(sym, code, nullptr), c);
    return make<FunObj>(SYNTHETIC | STATIC, accessName(c), accessType(sym, code, valueType), c);
}

Typ* AccessMethods::accessType(Obj* sym, int32_t code, Typ* valueType) {
    auto* c = static_cast<ClassObj*>(sym->owner);
    bool isStatic = (sym->modifiers & STATIC) != 0;
    if (sym->kind == FUN) {
        const std::vector<Typ*>& args = *sym->typ->argTyps();
        // The signature class comes last: C(int) gets an access constructor C(int, S), where S is
        // that class, so the two do not clash.
        if (sym->name == Basic::initS())
            return FunTyp::make(append(getSignatureClass(c)->typ, args), sym->typ->resTyp(), sym->typ->thrownExcs());
        // An instance method takes its receiver as first parameter, since the access method is
        // static: m(int) of C becomes (C, int).
        return FunTyp::make(isStatic ? args : prepend(c->typ, args), sym->typ->resTyp(), sym->typ->thrownExcs());
    }
    std::vector<Typ*> args;
    if (!isStatic) args.push_back(c->typ);
    // Code 71 and codes 75 to 78 get no value parameter. For an int field of C, code 71 gives (C)
    // returning int; a compound code with value type double gives (C, double), still returning
    // int.
    bool takesValue = code != 71 && !(code >= 75 && code <= 78);
    if (takesValue) args.push_back(valueType != nullptr ? valueType : sym->typ);
    return FunTyp::make(args, sym->typ, nullptr);
}

}  // namespace compiler
