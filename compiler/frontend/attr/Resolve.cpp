// Name resolution: simple names, selections from packages and types, class
// and package loading, scope completion with inherited members, and the
// reports of the error symbols.
#include <algorithm>
#include <typeinfo>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/ErrorSymbols.h"
#include "compiler/frontend/attr/InterfaceSearch.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

// The shared not-found symbols live outside any zone: they are never changed.
NameError* shared(int32_t kind) {
    static NameError* made[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t i = kind - SymTags::OTHER_FUN;
    if (made[i] == nullptr) made[i] = new NameError(kind);
    return made[i];
}

std::string text(const Obj* o) { return o ? o->toString() : std::string("null"); }

// A class that takes its outer instance as a hidden first constructor
// parameter (an inner class read from a class file or already lowered):
// its constructors are looked up with the outer instance's type first.
bool outerFirst(const Obj* c) { return c != nullptr && (c->modifiers & SymTags::THIS0FIRST) != 0; }

// A symbol as messages name it: a constructor of such a class with the
// parameters its declaration shows, without the hidden one.
std::string shown(const Obj* o) {
    if (o == nullptr || o->kind != SymTags::FUN || o->name != Basic::initS() || !outerFirst(o->owner) ||
        o->typ == nullptr || o->typ->tag != SymTags::FUNCTION || o->typ->argTyps()->empty())
        return text(o);
    std::vector<Typ*> params(o->typ->argTyps()->begin() + 1, o->typ->argTyps()->end());
    return "constructor " + (o->owner->name ? o->owner->name->toString() : std::string()) + "(" +
           Basic::toString(params) + ")";
}

bool real(const Obj* o) { return o != nullptr && o->kind < SymTags::BAD; }

Obj* better(Obj* a, Obj* b) { return b->kind < a->kind ? b : a; }

std::string argList(const Typs& args) {
    std::string s = "(";
    for (size_t i = 0; i < args.size(); i++) {
        if (i > 0) s += ", ";
        s += args[i] ? args[i]->toString() : std::string("null");
    }
    return s + ")";
}

// A class whose superclass or interfaces failed to resolve has unknown
// members (its body is not entered): a name missing from it follows from
// that failure, which was reported already.
bool supertypesFailed(const ClassObj* c) {
    if (c == nullptr) return false;
    if (c->superclass != nullptr && c->superclass->typ != nullptr && c->superclass->typ->tag == SymTags::ERRTYP) return true;
    for (const ClassObj* i : c->interfaces) {
        if (i != nullptr && i->typ != nullptr && i->typ->tag == SymTags::ERRTYP) return true;
    }
    return false;
}

// A class inherits unknown members when its own supertypes, or those of a
// class it inherits from, failed to resolve: a field, method or member type
// missing from it may come from the class that was not found.
bool inheritsUnknown(const ClassObj* c) {
    std::vector<const ClassObj*> work{c};
    std::vector<const ClassObj*> seen;
    while (!work.empty() && seen.size() < static_cast<size_t>(ClassObj::kMaxHierarchyDepth)) {
        const ClassObj* k = work.back();
        work.pop_back();
        if (k == nullptr || std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
        seen.push_back(k);
        // A class a cycle was cut at inherits what the cycle held unknown too.
        if (supertypesFailed(k) || k->cycleCut) return true;
        work.push_back(k->superclass);
        for (const ClassObj* i : k->interfaces) work.push_back(i);
    }
    return false;
}

// A constructor is no inherited member: only a class whose own members were
// never entered has unknown ones.
bool unknownThere(const ClassObj* site, const Name* n) {
    return n == Basic::initS() ? supertypesFailed(site) : inheritsUnknown(site);
}

// A simple name is looked up in every enclosing class's members (the
// supertypes of a class are named outside its own body): when one of them
// inherits unknown members, a name found nowhere may be one of those.
bool unknownAround(Env* env) {
    for (Env* e = env != nullptr && env->inSupertypes ? env->outer : env; e != nullptr; e = e->outer) {
        if (ClassObj* c = Attr::classOf(e); c != nullptr && inheritsUnknown(c)) return true;
    }
    return false;
}

}  // namespace

NameError* NameError::otherFunFound() { return shared(OTHER_FUN); }
NameError* NameError::varNotFound() { return shared(ABSENT_VAR); }
NameError* NameError::funNotFound() { return shared(ABSENT_FUN); }
NameError* NameError::typeNotFound() { return shared(ABSENT_TYPE); }

void NameError::report(int32_t pos, ClassObj* site, Name* n, const Typs* argtypes) {
    if (unknownThere(site, n)) return;
    say(pos, site, n, argtypes);
}

void NameError::say(int32_t pos, ClassObj* site, Name* n, const Typs* argtypes) {
    if (n == Basic::errorS()) return;
    std::string word;
    switch (kind) {
        case OTHER_FUN:
        case ABSENT_FUN: word = CompilerErrors::methodString.getMessage(); break;
        case ABSENT_VAR: word = CompilerErrors::variableString.getMessage(); break;
        case ABSENT_TYPE: word = CompilerErrors::classString.getMessage(); break;
        default: word = CompilerErrors::identifierString.getMessage(); break;
    }
    std::string ident = n ? n->toString() : std::string();
    std::string args;
    if (argtypes != nullptr) {
        Typs shownArgs = *argtypes;
        if (n == Basic::initS()) {
            word = CompilerErrors::constructorString.getMessage();
            ident = site && site->name ? site->name->toString() : std::string();
            if (outerFirst(site) && !shownArgs.empty()) shownArgs.erase(shownArgs.begin());
        }
        args = argList(shownArgs);
    }
    std::string where;
    if (site != nullptr && site->name != nullptr && site->name->len > 0)
        where = CompilerErrors::substitute(CompilerErrors::inLocation, site->toString());
    Report::error(pos, CompilerErrors::notFound, word + " " + ident + args, where);
}

void AmbiguityError::report(int32_t pos, ClassObj*, Name*, const Typs*) {
    Name* n = obj1->name;
    if (obj1->kind == FUN && obj1->name == Basic::initS() && obj1->owner) n = obj1->owner->name;
    Report::error(pos, CompilerErrors::ambiguousRef, n ? n->toString() : std::string(), shown(obj1), obj1->location(),
                  shown(obj2), obj2->location());
}

void LoadFailure::report(int32_t pos, ClassObj*, Name* n, const Typs*) {
    Report::error(pos, CompilerErrors::cannotAccessClass, Attr::kindNames(loadKind),
                  n ? n->toString() : (classname ? classname->toString() : std::string()), fault);
}

void AccessError::report(int32_t pos, ClassObj* site, Name* n, const Typs* argtypes) {
    Obj* o = obj;
    if (o->kind == FUN && o->name == Basic::initS() && site != nullptr && o->owner != nullptr &&
        static_cast<ClassObj*>(o->owner)->flatname != site->flatname) {
        NameError::funNotFound()->report(pos, site, n, argtypes);
    } else if ((o->modifiers & PUBLIC) != 0) {
        // The class that cannot be reached is the one the member was looked
        // up in, when that is not public (a public method of Object through
        // a hidden class).
        Obj* hidden = site != nullptr && (site->modifiers & PUBLIC) == 0 ? site : o->owner;
        Report::error(pos, CompilerErrors::accessErrorContaining, text(hidden), shown(o));
    } else if ((o->modifiers & (PRIVATE | PROTECTED)) != 0) {
        Report::error(pos, CompilerErrors::accessError, shown(o), Obj::modNames(o->modifiers & (PRIVATE | PROTECTED)),
                      o->location());
    } else {
        Report::error(pos, CompilerErrors::notPublic, shown(o), o->location());
    }
}

// Message words.

std::string Attr::kindName(int32_t kind) {
    switch (kind) {
        case PCK: return CompilerErrors::packageString.getMessage();
        case TYP: return CompilerErrors::classString.getMessage();
        case VAR: return CompilerErrors::variableString.getMessage();
        case FUN: return CompilerErrors::methodString.getMessage();
        case VAL: return CompilerErrors::valueString.getMessage();
        case CONSTR: return CompilerErrors::constructorString.getMessage();
        default: return CompilerErrors::identifierString.getMessage();
    }
}

std::string Attr::idName(int32_t kind) { return kindName(kind == VAL ? VAR : kind); }

std::string Attr::kindNames(int32_t mask) {
    std::vector<std::string> words;
    if ((mask & VAR) != 0) words.push_back(kindName(VAR));
    if ((mask & FUN) != 0) words.push_back(kindName(FUN));
    if ((mask & TYP) != 0) words.push_back(kindName(TYP));
    if ((mask & PCK) != 0) words.push_back(kindName(PCK));
    if (words.empty()) return kindName(0);
    std::string s;
    for (size_t i = 0; i < words.size(); i++) {
        if (i > 0) s += i + 1 == words.size() ? CompilerErrors::orString.getMessage() : std::string(", ");
        s += words[i];
    }
    return s;
}

ClassObj* Attr::classOf(Env* env) {
    if (env == nullptr || env->enclClass == nullptr) return nullptr;
    return dynamic_cast<ClassObj*>(env->enclClass->obj);
}

ClassObj* Attr::siteOf(Env* env) {
    ClassObj* c = classOf(env);
    return c ? c : Proj::cur->rootClass;
}

// Simple names.

namespace {

// A directory of that name on the class path: a package that only class
// files hold is not entered until something names it.
bool packageOnPath(Name* name) {
    Proj* p = Proj::cur;
    if (!p->classPath) return false;
    std::string dir = ClassFile::externalizeFileName(name);
    for (Storage* element : *p->classPath) {
        Storage* d = element != nullptr ? element->openDir(dir) : nullptr;
        if (d != nullptr && d->isDirectory()) return true;
    }
    return false;
}

}  // namespace

Obj* Attr::resolveIdent(int32_t pos, Name* name, Env* env, int32_t kind, const Typs* argtypes) {
    // The name an import begins with is a package's, not that of a type in
    // scope of the unit, however the package reached the compiler.
    if (env != nullptr && env->inImport && (kind & PCK) != 0 &&
        (Proj::cur->packages->get(name) != nullptr || packageOnPath(name)))
        kind = PCK;
    Obj* sym = NameError::typeNotFound();
    if ((kind & VAR) != 0) sym = findVar(env, name, pos);
    if (!real(sym) && (kind & FUN) != 0) sym = better(sym, findFun(env, name, argtypes, pos));
    if (!real(sym) && (kind & TYP) != 0) sym = better(sym, findType(env, name, pos));
    auto* unreadable = dynamic_cast<LoadFailure*>(sym);
    if (!real(sym) && (kind & PCK) != 0 && (unreadable == nullptr || !unreadable->classFound)) {
        Obj* p = loadPackage(pos, env, name);
        if (real(p)) {
            sym = p;
        } else if ((kind & TYP) != 0 && sym == NameError::typeNotFound()) {
            if (auto* lf = dynamic_cast<LoadFailure*>(p)) {
                auto* n = make<LoadFailure>(lf->fault, 3, name);
                n->faultClass = lf->faultClass;
                sym = n;
            }
        }
    }
    if (!real(sym)) {
        auto* missing = dynamic_cast<NameError*>(sym);
        // A class that is not there (not one whose file cannot be read) may
        // be a member class inherited from where members are unknown.
        auto* absent = dynamic_cast<LoadFailure*>(sym);
        bool absentClass = absent != nullptr && !absent->classFound;
        if (missing != nullptr && typeid(*missing) == typeid(NameError) && name != Basic::initS()) {
            if (!unknownAround(env)) missing->say(pos, siteOf(env), name, argtypes);
            sym = Predef::errObj;
        } else if (absentClass && unknownAround(env)) {
            sym = Predef::errObj;
        } else {
            sym = access(sym, pos, siteOf(env), name, argtypes);
        }
    } else if (sym->kind == TYP && sym->name != name) {
        Report::error(pos, CompilerErrors::invalidNameForClass, name, text(sym));
    }
    return sym;
}

Obj* Attr::findVar(Env* env, Name* name, int32_t pos) {
    Obj* best = NameError::varNotFound();
    for (Env* e = env; e != nullptr;) {
        for (ScopeEntry* x = e->scope->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
            if (x->obj->kind != VAR || (x->obj->modifiers & SYNTHETIC) != 0) continue;
            // A field is looked up as a member of the class below, where the
            // rules of inheritance apply.
            if (x->obj->owner != nullptr && x->obj->owner->kind == TYP && classOf(e) != nullptr) break;
            return x->obj;
        }
        if (ClassObj* c = classOf(e)) {
            Obj* r = findField(e, c, c, name, pos);
            // Two fields the class inherits are both in scope in its body:
            // the name is ambiguous there, whatever encloses the class.
            if (real(r) || r->kind == AMBIGUOUS) return r;
            best = better(best, r);
        }
        e = e->outer;
        if (e == nullptr || e->outer == nullptr) break;
    }
    ScopeEntry* x = Proj::cur->scope->lookup(name, pos);
    if (x->scope != nullptr && x->obj->kind == VAR) return x->obj;
    return best;
}

namespace {

// Whether the methods of that name in c's member scope are all ones c does
// not inherit: a superclass's private method, or one of package access that
// another package declares or that is reached through one. Such a name does
// not make c the class to search for a call by a simple name.
bool onlyNonMembersNamed(ClassObj* c, Name* name, int32_t pos) {
    if (c->locals == nullptr) return false;
    bool any = false;
    for (ScopeEntry* x = c->locals->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
        Obj* m = x->obj;
        if (m->kind != SymTags::FUN) continue;
        bool packageAccess = (m->modifiers & SymTags::AccessMods) == 0;
        bool member = !Attr::privateOfAnother(m, c) &&
                      (!packageAccess || (m->outermostClass()->owner == c->outermostClass()->owner &&
                                          Attr::inheritedThroughPackage(c, m)));
        if (member) return false;
        any = true;
    }
    return any;
}

}  // namespace

Obj* Attr::findFun(Env* env, Name* name, const Typs* argtypes, int32_t pos) {
    // A superclass's private method is no member of the class: an enclosing
    // class's method of that name is the one meant, else the access error.
    Obj* notMember = nullptr;
    for (Env* e = env; e != nullptr && e->outer != nullptr; e = e->outer) {
        ClassObj* c = classOf(e);
        if (c == nullptr) continue;
        Obj* r = findMethod(env, c, name, argtypes, pos);
        if (r->kind == HIDDEN) {
            Obj* m = static_cast<AccessError*>(r)->obj;
            if (m != nullptr && privateOfAnother(m, c)) {
                if (notMember == nullptr) notMember = r;
                continue;
            }
        }
        if (!real(r) && onlyNonMembersNamed(c, name, pos)) {
            if (notMember == nullptr) notMember = r;
            continue;
        }
        if (r->kind <= OTHER_FUN) return r;
    }
    Obj* r = findMethod(env, Proj::cur->rootClass, name, argtypes, pos);
    return notMember != nullptr && !real(r) ? notMember : r;
}

Obj* Attr::findType(Env* env, Name* name, int32_t pos) {
    Obj* best = findMemberType(env, Proj::cur->rootClass, name, pos);
    if (real(best)) return best;
    if (env != nullptr && env->enclClass != nullptr) {
        ClassObj* c0 = classOf(env);
        Obj* hidden = nullptr;  // a real type not accessible through c0
        for (Env* e = env->inSupertypes ? env->outer : env; e != nullptr && e->outer != nullptr; e = e->outer) {
            for (ScopeEntry* x = e->scope->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
                if (x->obj->kind != TYP) continue;
                // A member type is looked up as a member of the class below,
                // where inheritance can make it ambiguous.
                if (x->obj->owner != nullptr && x->obj->owner->kind == TYP && classOf(e) != nullptr) break;
                if (c0 == nullptr || accessible(env, c0, x->obj)) return x->obj;
                best = better(best, make<AccessError>(x->obj));
            }
            if (ClassObj* c = classOf(e)) {
                Obj* r = findMemberType(env, c, name, pos);
                if (r->kind == AMBIGUOUS) return r;
                if (real(r)) {
                    if (c0 == nullptr || accessible(env, c0, r)) return r;
                    if (hidden == nullptr) hidden = r;
                } else {
                    best = better(best, r);
                }
            }
        }
        if (hidden != nullptr) best = hidden;
    }
    if (env == nullptr || env->toplevel == nullptr) return best;
    TopLevel* unit = env->toplevel;
    Scope* scopes[3] = {unit->namedImportScope, unit->packge ? unit->packge->locals : nullptr, unit->starImportScope};
    for (Scope* s : scopes) {
        if (s == nullptr) continue;
        Obj* r = findImportedType(env, s, name, pos);
        if (real(r)) return r;
        if (!real(best)) best = better(best, r);
    }
    return best;
}

Obj* Attr::findMemberType(Env* env, ClassObj* c, Name* name, int32_t pos) {
    return findMemberType(env, c, c, name, pos);
}

namespace {
// The member type lookup under way, whose interfaces are searched once each.
InterfaceSearch* memberTypeSearch = nullptr;

Obj* findMemberTypeIn(Env* env, ClassObj* site, ClassObj* c, Name* name, int32_t pos) {
    return Attr::findMemberType(env, site, c, name, pos);
}

// The member type of the name in interface i, searched once per lookup.
Obj* interfaceMemberType(Env* env, ClassObj* site, ClassObj* i, Name* name, int32_t pos) {
    return InterfaceSearch::answer(memberTypeSearch, findMemberTypeIn, env, site, i, name, pos);
}
}  // namespace

// Access is judged from the site, the type the name was looked up in: a
// public member type of a package-private superinterface is reachable
// through a public subclass.
Obj* Attr::findMemberType(Env* env, ClassObj* site, ClassObj* c, Name* name, int32_t pos) {
    Obj* best = NameError::typeNotFound();
    if (c == nullptr || c->locals == nullptr) return best;
    InterfaceSearch search(memberTypeSearch, env, site, name, pos);
    Obj* hider = nullptr;
    for (ScopeEntry* x = c->locals->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
        if (x->obj->kind != TYP) continue;
        // A superclass's private member type is no member of c (also inside
        // one outermost class), and it still hides those of its name further up.
        if (privateOfAnother(x->obj, c)) {
            if (best->kind > HIDDEN) best = make<AccessError>(x->obj);
            hider = x->obj->owner;
            break;
        }
        if (accessible(env, site, x->obj)) {
            // One inherited from a superclass may meet another of the name
            // inherited from an interface below that superclass.
            if (x->obj->owner != c) {
                if (Obj* other = memberTypeOfInterfaces(env, site, c, x->obj, name, pos))
                    return make<AmbiguityError>(x->obj, other);
            }
            return x->obj;
        }
        // One that cannot be accessed here still hides those of its name
        // further up, in superclasses and in interfaces (JLS 8.5).
        if (best->kind > HIDDEN) best = make<AccessError>(x->obj);
        hider = x->obj->owner;
        break;
    }
    // Member types are inherited from superinterfaces too, which the scope
    // does not chain: search them as fields are searched.
    // (Bounded, as a malformed class path may hold an interface cycle.)
    static int32_t depth = 0;
    if (depth >= ClassObj::kMaxHierarchyDepth) return best;
    struct Depth {
        Depth() { depth++; }
        ~Depth() { depth--; }
    } guard;
    // Two different member types of the name from two interfaces are
    // ambiguous; one reached along two paths is not.
    Obj* found = nullptr;
    int32_t steps = 0;
    for (ClassObj* k = c; k != nullptr && k != hider && steps < ClassObj::kMaxHierarchyDepth; k = k->superclass, steps++) {
        for (ClassObj* i : k->interfaces) {
            if (i == nullptr || i == c) continue;
            Obj* r = interfaceMemberType(env, site, i, name, pos);
            if (r->kind == AMBIGUOUS) return r;
            if (real(r)) {
                if (found != nullptr && found != r) return make<AmbiguityError>(found, r);
                found = r;
            } else if (r->kind < best->kind) {
                best = r;
            }
        }
    }
    return found != nullptr ? found : best;
}

Obj* Attr::memberTypeOfInterfaces(Env* env, ClassObj* site, ClassObj* c, Obj* inherited, Name* name, int32_t pos) {
    int32_t steps = 0;
    for (ClassObj* k = c; k != nullptr && k != inherited->owner && steps < ClassObj::kMaxHierarchyDepth;
         k = k->superclass, steps++) {
        for (ClassObj* i : k->interfaces) {
            if (i == nullptr || i == c) continue;
            Obj* r = interfaceMemberType(env, site, i, name, pos);
            if (real(r) && r != inherited) return r;
            // An interface with two member types of the name gives both to c.
            if (r->kind == AMBIGUOUS) {
                auto* a = static_cast<AmbiguityError*>(r);
                return a->obj1 != inherited ? a->obj1 : a->obj2;
            }
        }
    }
    return nullptr;
}

Obj* Attr::findImportedType(Env* env, Scope* s, Name* name, int32_t pos) {
    Obj* best = NameError::typeNotFound();
    for (ScopeEntry* x = s->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
        auto* c = dynamic_cast<ClassObj*>(x->obj);
        if (c == nullptr) continue;
        Name* flat = c->flatname ? c->flatname : Obj::formFullName(c->name, c->owner);
        Obj* r = loadClass(pos, env, flat);
        if (best->kind == TYP && r->kind == TYP && best != r) return make<AmbiguityError>(best, r);
        if (r->kind < best->kind) best = r;
    }
    return best;
}

// Loading.

void Attr::checkNoClash(int32_t pos, Name* name, Hashtable* first, Hashtable* second) {
    // Only a qualified name can clash: a class of the unnamed package may
    // share its name with a top-level package.
    if (name == nullptr || name->pos('.') >= name->len) return;
    auto* o2 = dynamic_cast<Obj*>(second->get(name));
    if (o2 == nullptr) return;
    auto* o1 = dynamic_cast<Obj*>(first->get(name));
    if (o1 == nullptr || (o1->modifiers & NAMECLASH) == 0) {
        Report::error(pos, CompilerErrors::packageClassConflict, name);
        o2->modifiers |= NAMECLASH;
    }
}

Obj* Attr::loadClass(int32_t pos, Env* env, Name* fullname) {
    Proj* p = Proj::cur;
    checkNoClash(pos, fullname, p->classes, p->packages);
    try {
        // A supertype read along with the class is charged to this use.
        ClassFile::UsePos use(p->classfile, pos);
        ClassObj* c = p->classfile->load(fullname);
        if (c == nullptr) return NameError::typeNotFound();
        c->complete(pos);
        if (accessible(env, c)) return c;
        return make<AccessError>(c);
    } catch (const LoadError& e) {
        auto* f = make<LoadFailure>(e.what(), 2, fullname);
        // A class that is not found is dropped from the table; one whose
        // file cannot be read stays there, known but empty.
        auto* c = dynamic_cast<ClassObj*>(p->classes->get(fullname));
        f->classFound = c != nullptr && c->unreadable;
        return f;
    }
}

Obj* Attr::loadPackage(int32_t pos, Env* env, Name* fullname) {
    Proj* p = Proj::cur;
    checkNoClash(pos, fullname, p->packages, p->classes);
    try {
        ClassObj* pk = p->classfile->loadPackage(fullname);
        if (pk == nullptr) return NameError::typeNotFound();
        return pk;
    } catch (const IOError& e) {
        auto* f = make<LoadFailure>(e.what(), 1, fullname);
        f->faultClass = "IOError";
        return f;
    }
}

// Selections.

Obj* Attr::resolveSelectFromPackage(int32_t pos, ClassObj* pkg, Name* name, Env* env, int32_t kind) {
    Proj* p = Proj::cur;
    Name* fullname = Obj::formFullName(name, pkg);
    Obj* sym;
    if (auto* c = dynamic_cast<Obj*>(p->classes->get(fullname))) {
        sym = c->kind == PCK ? c : loadClass(pos, env, fullname);
    } else if (auto* pk = dynamic_cast<Obj*>(p->packages->get(fullname))) {
        sym = pk;
    } else {
        sym = loadClass(pos, env, fullname);
        if (auto* cf = dynamic_cast<LoadFailure*>(sym); cf != nullptr && !cf->classFound && (kind & PCK) != 0) {
            Obj* pk2 = loadPackage(pos, env, fullname);
            if (auto* pf = dynamic_cast<LoadFailure*>(pk2)) {
                auto* both = make<LoadFailure>(cf->faultClass + ": " + cf->fault + "; " + pf->faultClass + ": " + pf->fault,
                                               3, fullname);
                both->faultClass = "IOError";
                sym = both;
            } else {
                sym = pk2;
            }
        }
    }
    // A simple name taken for a package that is not on the path, beside a
    // class with unknown members, may be a member class of those: what is
    // selected from it is no new fault.
    if (auto* lf = dynamic_cast<LoadFailure*>(sym); lf != nullptr && !lf->classFound && pkg->fullname != nullptr &&
        pkg->fullname->lastPos('.') < 0 && !packageOnPath(pkg->fullname) && unknownAround(env))
        return Predef::errObj;
    if (real(sym)) sym = checkKind(pos, sym, kind);
    return sym;
}

Obj* Attr::resolveSelectFromType(int32_t pos, ClassObj* c, Name* name, Env* env, int32_t kind,
                                 const Typs* argtypes) {
    Obj* sym = NameError::typeNotFound();
    if ((kind & VAR) != 0) sym = findField(env, c, c, name, pos);
    if (!real(sym) && (kind & FUN) != 0) sym = better(sym, findMethod(env, c, name, argtypes, pos));
    if (!real(sym) && (kind & TYP) != 0) {
        // A type named through c (a field of type Sub.C, entered before the
        // member class Sub) may be inherited: c's supertypes come first,
        // unless they are being entered now (a supertype named through the
        // class itself, which the cycle check reports).
        auto* def = dynamic_cast<ClassDef*>(ClassDef::todo()->get(c));
        if (def != nullptr && def->localScope == nullptr) ClassDef::enterFields(c);
        sym = better(sym, findMemberType(env, c, name, pos));
    }
    return sym;
}

Obj* Attr::resolvePackage(int32_t pos, Name* fullname, Env* env) {
    return access(loadPackage(pos, env, fullname), pos, fullname);
}

Obj* Attr::resolveClass(int32_t pos, Name* fullname, Env* env) {
    return access(loadClass(pos, env, fullname), pos, fullname);
}

Obj* Attr::access(Obj* sym, int32_t pos, ClassObj* site, Name* name, const Typs* argtypes) {
    if (real(sym)) return sym;
    if (auto* e = dynamic_cast<NameError*>(sym)) e->report(pos, site, name, argtypes);
    return Predef::errObj;
}

Obj* Attr::access(Obj* sym, int32_t pos, Name* name) { return access(sym, pos, Proj::cur->rootClass, name, nullptr); }

// Inherited members.

bool Attr::fixupScope(int32_t pos, ClassObj* c) {
    Scope* s = c->locals;
    if (s == nullptr) return true;
    if (s->next == nullptr && c->superclass != nullptr) {
        // A scope that another is based on can no longer be based itself, so
        // a supertype's own supertypes must be entered first. A class read
        // from a class file may extend or implement a source class not yet
        // entered (the class file was written by an earlier run): it is
        // entered now. One whose supertypes are being entered at this moment
        // is in a cycle through a qualifier, which it reports; this class is
        // fixed up later, when its own supertypes are entered.
        std::vector<ClassObj*> supers(c->interfaces);
        supers.push_back(c->superclass);
        for (ClassObj* k : supers) {
            auto* def = k != nullptr ? dynamic_cast<ClassDef*>(ClassDef::todo()->get(k)) : nullptr;
            if (def != nullptr && def->localScope == nullptr) ClassDef::enterFields(k);
        }
        for (ClassObj* k : supers) {
            auto* def = k != nullptr ? dynamic_cast<ClassDef*>(ClassDef::todo()->get(k)) : nullptr;
            if (def != nullptr && def->localScope != nullptr) return false;
        }
        if (s->next != nullptr) return true;
        s->next = s;  // in progress
        // A superclass that waits (its own superclass is being entered, as
        // when a cycle was cut further up) is no base yet: this class waits
        // with it, since a scope once based on cannot be based itself.
        bool superReady = fixupScope(pos, c->superclass);
        for (ClassObj* i : c->interfaces) if (i != nullptr) fixupScope(pos, i);
        if (s->next == s) {
            s->next = nullptr;
            if (!superReady) return false;
            // A superclass that failed to resolve has no members to inherit.
            bool failed = c->superclass->typ != nullptr && c->superclass->typ->tag == ERRTYP;
            if (c->superclass->locals != nullptr && !failed) s->baseOn(c->superclass->locals);
        }
    } else if (s->next == s) {
        Report::error(pos, CompilerErrors::cyclicInheritance, text(c));
        s->next = nullptr;
        Proj* p = Proj::cur;
        c->superclass = p->objectClass;
        c->interfaces.clear();
        ClassObj::supertypesReplaced();
        if (p->objectClass != nullptr && p->objectClass->locals != nullptr && p->objectClass != c)
            s->baseOn(p->objectClass->locals);
    }
    return true;
}

}  // namespace compiler
