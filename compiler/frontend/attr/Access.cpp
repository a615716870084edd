// Access checks and field lookup, and the checks of the using context
// (static boundaries, abstract methods, final variables).
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/ErrorSymbols.h"
#include "compiler/frontend/attr/InterfaceSearch.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

bool real(const Obj* o) { return o != nullptr && o->kind < SymTags::BAD; }

Obj* packageOf(Env* env) { return env && env->toplevel ? env->toplevel->packge : nullptr; }

Obj* ownerOf(Obj* o) { return o ? o->owner : nullptr; }

ClassObj* outermost(Obj* o) { return o ? o->outermostClass() : nullptr; }

bool isArraySite(ClassObj* site) {
    return site != nullptr && ((site->typ != nullptr && site->typ->tag == SymTags::ARRAY) ||
                               (Proj::cur->arrayTyp != nullptr && site == Proj::cur->arrayTyp->obj));
}

}  // namespace

bool Attr::accessible(Env* env, ClassObj* c) {
    if (c == nullptr) return false;
    if ((c->modifiers & PUBLIC) != 0) return true;
    if (env == nullptr) return false;
    Obj* pkg = packageOf(env);
    auto samePackage = [&] { return pkg != nullptr && (pkg == c->owner || pkg == ownerOf(outermost(c))); };
    switch (c->modifiers & AccessMods) {
        case 0: return samePackage();
        case PRIVATE: {
            ClassObj* here = classOf(env);
            return here != nullptr && outermost(here) == outermost(c->owner);
        }
        case PROTECTED: return samePackage() || outerSubclass(env, c->owner, c, true);
        default: return true;
    }
}

bool Attr::privateOfAnother(const Obj* m, const ClassObj* c) {
    return (m->modifiers & PRIVATE) != 0 && m->owner != c;
}

// Reached through a class of another package on the way up from the site,
// a member of package access is no member of the site, wherever the use stands.
bool Attr::inheritedThroughPackage(ClassObj* site, Obj* sym) {
    auto* owner = dynamic_cast<ClassObj*>(sym->owner);
    if (site == nullptr || owner == nullptr || site == owner || site->kind != SymTags::TYP || !site->subclass(owner)) return true;
    Obj* pkg = ownerOf(outermost(sym));
    int32_t steps = 0;
    for (ClassObj* k = site; k != nullptr && k != owner && steps < ClassObj::kMaxHierarchyDepth; k = k->superclass, steps++) {
        if (ownerOf(outermost(k)) != pkg) return false;
    }
    return true;
}

bool Attr::accessible(Env* env, ClassObj* site, Obj* sym) {
    if (sym->name == Basic::initS() && sym->kind == FUN) {
        auto* owner = dynamic_cast<ClassObj*>(sym->owner);
        if (owner == nullptr || site == nullptr || owner->flatname != site->flatname) return false;
    }
    Obj* pkg = packageOf(env);
    auto samePackage = [&] {
        return env != nullptr && pkg != nullptr && (pkg == ownerOf(sym->owner) || pkg == ownerOf(outermost(sym)));
    };
    switch (sym->modifiers & AccessMods) {
        case 0: return samePackage() && inheritedThroughPackage(site, sym);
        case PRIVATE: {
            if (env == nullptr) return false;
            ClassObj* here = classOf(env);
            return here != nullptr && (here == sym->owner || outermost(here) == outermost(sym));
        }
        case PROTECTED:
            // Of Object's protected methods an array has clone() only, made public.
            // A protected member type is reached from anywhere in the body of a
            // subclass, its nested classes included, whatever class it is named
            // through: only fields and methods depend on the qualifying type.
            return samePackage() || (isArraySite(site) && sym->name == Name::fromString("clone")) ||
                   (env != nullptr && env->anonymousSuper && sym->name == Basic::initS()) ||
                   (env != nullptr &&
                    outerSubclass(env, sym->owner, site,
                                  sym->kind == TYP ||
                                      (env->selectSuper && !(env->selectType && (sym->modifiers & STATIC) == 0))));
        default: return accessible(env, site);
    }
}

bool Attr::outerSubclass(Env* env, Obj* owner, ClassObj* site, bool selectSuper) {
    // A class's extends and implements clauses are outside its body: the
    // class itself is no subclass there that protected access counts.
    Env* first = env != nullptr && env->inSupertypes ? env->outer : env;
    for (Env* e = first; e != nullptr && e->enclClass != nullptr; e = e->outer) {
        ClassObj* c = classOf(e);
        if (c != nullptr && c->subclass(owner) && (selectSuper || (site != nullptr && site->subclass(c)))) return true;
    }
    return false;
}

namespace {
// The field lookup under way, whose interfaces are searched once each.
InterfaceSearch* fieldSearch = nullptr;

Obj* interfaceField(Env* env, ClassObj* site, ClassObj* i, Name* name, int32_t pos) {
    return InterfaceSearch::answer(fieldSearch, Attr::findField, env, site, i, name, pos);
}
}  // namespace

Obj* Attr::findField(Env* env, ClassObj* site, ClassObj* c, Name* name, int32_t pos) {
    Obj* result = NameError::varNotFound();
    if (c == nullptr) return result;
    InterfaceSearch search(fieldSearch, env, site, name, pos);
    // The class whose field of the name hides the rest: from there up, the
    // interfaces' fields of the name are no members of c either.
    Obj* hider = nullptr;
    if (c->locals != nullptr) {
        for (ScopeEntry* x = c->locals->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
            Obj* f = x->obj;
            if (f->kind != VAR || (f->modifiers & SYNTHETIC) != 0) continue;
            if (privateOfAnother(f, c)) {
                // A private field is no member of a subclass, and it hides the
                // fields of the same name further up.
                if (result->kind > HIDDEN) result = make<AccessError>(f);
                hider = f->owner;
                break;
            }
            if (accessible(env, site, f)) {
                // One inherited from a superclass may meet one of an interface
                // below it. The interfaces are searched for every inherited
                // field, not only those marked POT_AMBI: the mark is made when
                // a source's class is entered, never for a class file's.
                return f->owner != c ? checkNotInterfaceField(env, site, c, f, pos) : f;
            }
            // A field that cannot be accessed here still hides those of its
            // name further up (JLS 8.3): they are not members of c either.
            if (result->kind > HIDDEN) result = make<AccessError>(f);
            hider = f->owner;
            break;
        }
    }
    // The interfaces of every class up to the hider are searched, also once
    // one has the field: a field of an interface of a superclass is inherited
    // beside one of c's own interfaces, and two such fields are ambiguous.
    int32_t steps = 0;
    for (ClassObj* k = c; k != nullptr && k != hider && steps < ClassObj::kMaxHierarchyDepth;
         k = k->superclass, steps++) {
        for (ClassObj* i : k->interfaces) {
            if (i == nullptr || i == c) continue;
            Obj* r = interfaceField(env, site, i, name, pos);
            if (real(result) && real(r) && result->owner != r->owner) return make<AmbiguityError>(result, r);
            if (r->kind == AMBIGUOUS) return r;
            if (r->kind < result->kind) result = r;
        }
    }
    return result;
}

Obj* Attr::checkNotInterfaceField(Env* env, ClassObj* site, ClassObj* c, Obj* sym, int32_t pos) {
    int32_t steps = 0;
    for (ClassObj* k = c; k != nullptr && k != sym->owner && steps < ClassObj::kMaxHierarchyDepth;
         k = k->superclass, steps++) {
        for (ClassObj* i : k->interfaces) {
            if (i == nullptr) continue;
            Obj* r = interfaceField(env, site, i, sym->name, pos);
            if (real(r)) return make<AmbiguityError>(sym, r);
            if (r->kind == AMBIGUOUS) return r;
        }
    }
    return sym;
}

Obj* Attr::findIn(ClassObj* c, Name* name) { return access(findField(nullptr, c, c, name, 0), 0, c, name, nullptr); }

namespace {
// Whether a member of a class above c is inherited by c: a private one is
// not (the class that has it is the one declaring it), nor one of package
// access reached through a class of another package.
bool inheritedBy(ClassObj* c, Obj* member) {
    return (member->modifiers & SymTags::PRIVATE) == 0 &&
           ((member->modifiers & SymTags::AccessMods) != 0 || Attr::inheritedThroughPackage(c, member));
}
}  // namespace

// Whether the field is a member of class c: declared there, or inherited,
// that is neither private nor hidden by a field of its name on the way up,
// nor of package access and reached through a class of another package.
bool Attr::hasField(const Obj* c, const Obj* field) {
    if (c == nullptr || c->kind != TYP || !c->subclass(field->owner)) return false;
    int32_t steps = 0;
    for (auto* k = static_cast<const ClassObj*>(c); k != nullptr && steps < ClassObj::kMaxHierarchyDepth;
         k = k->superclass, steps++) {
        if (k->locals == nullptr) continue;
        for (ScopeEntry* x = k->locals->lookup(field->name); x->scope != nullptr; x = x->next()) {
            const Obj* f = x->obj;
            if (f->kind != VAR || f->owner != k || (f->modifiers & SYNTHETIC) != 0) continue;
            if (f != field) return false;
            return k == c || inheritedBy(const_cast<ClassObj*>(static_cast<const ClassObj*>(c)), const_cast<Obj*>(f));
        }
        if (k == field->owner) return false;
    }
    return false;
}

bool Attr::hasMember(Obj* k, Obj* member) {
    if (member->kind == VAR) return hasField(k, member);
    if (!k->subclass(member->owner)) return false;
    return member->owner == k || inheritedBy(static_cast<ClassObj*>(k), member);
}

bool Attr::existsStatic(Env* env, Obj* c, Obj* member) {
    if (env->isStatic) return true;
    for (Env* e = env; e->outer != nullptr && e->outer->outer != nullptr; e = e->outer) {
        ClassObj* k = classOf(e);
        if (k == nullptr) continue;
        if (member != nullptr ? hasMember(k, member) : k->subclass(c)) return false;
        if ((k->modifiers & STATIC) != 0) return true;
    }
    return false;
}

Obj* Attr::checkStatic(int32_t pos, Obj* sym) {
    if (sym->kind != TYP && sym->owner != nullptr && sym->owner->kind == TYP && (sym->modifiers & STATIC) == 0) {
        Report::error(pos, CompilerErrors::dynamicRef, sym);
        return Predef::errObj;
    }
    return sym;
}

Obj* Attr::checkNonAbstract(int32_t pos, Obj* sym) {
    if ((sym->modifiers & ABSTRACT) != 0) {
        Report::error(pos, CompilerErrors::accessAbstract, sym);
        return Predef::errObj;
    }
    return sym;
}

bool Attr::frozen(Env* env, Obj* v) {
    if (v->typ != nullptr && v->typ->isConstant()) return true;
    if (v->owner == nullptr || v->owner->kind != TYP) return false;
    if (v->owner != classOf(env)) return true;
    if ((v->modifiers & STATIC) != 0 && !env->isStatic) return true;
    FunDef* m = env->enclMeth;
    if (m == nullptr) return false;
    // The initialisers of a local or anonymous class sit inside a method of
    // another class: there the field's own initialisers are running.
    if (m->obj != nullptr && m->obj->owner != v->owner) return false;
    if (!m->isConstructor()) return true;
    Obj* next = m->nextConstructor;
    bool initial = next == nullptr || m->obj == nullptr || next->owner != m->obj->owner;
    return !initial;
}

}  // namespace compiler
