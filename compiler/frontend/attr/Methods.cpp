// Method resolution (methods, constructors and predefined operators alike)
// and the type checks of expressions.
#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/ErrorSymbols.h"
#include "compiler/frontend/attr/LineRuns.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/ScopeChanges.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

bool real(const Obj* o) { return o != nullptr && o->kind < SymTags::BAD; }

const Typs& params(Obj* m) {
    static const Typs none;
    const Typs* a = m->typ ? m->typ->argTyps() : nullptr;
    return a ? *a : none;
}

bool isMethod(Obj* o) {
    return o->kind == SymTags::FUN && (o->modifiers & (SymTags::SYNTHETIC | SymTags::INTERFACE_STUB)) == 0;
}

std::string setText(TypSet* s) {
    std::string t;
    for (; s != nullptr; s = s->next) {
        if (!t.empty()) t += ", ";
        t += s->typ->toString();
    }
    return t;
}


// A method that another method of c's member scope overrides or hides is no
// member of c: a call never reaches it past the method that overrides it,
// also where that one is inaccessible from the site. Constructors override
// nothing, so a superclass's constructors met in the scope need no search.
bool overriderOf(ClassObj* c, Obj* m, Obj* o) {
    auto* f = dynamic_cast<FunObj*>(o);
    if (f == nullptr || f == m || !isMethod(f) || f->owner == m->owner || f->owner == nullptr) return false;
    // The parameter types first: along a long line of overloads they tell
    // most apart, where whether one class is below another costs more.
    if (!f->overrides(m) || Attr::privateOfAnother(f, c)) return false;
    return f->owner->subclass(m->owner);
}

bool overriddenIn(ClassObj* c, Obj* m, int32_t pos) {
    if ((m->modifiers & SymTags::PRIVATE) != 0 || m->owner == c || m->owner == nullptr) return false;
    if (m->name == Basic::initS()) return false;
    // Only a method of m's parameter types overrides it.
    if (NameChain* ch = c->locals->chain(m->name)) {
        for (int32_t i : ch->withParamsOf(m))
            if (overriderOf(c, m, ch->entries[static_cast<size_t>(i)]->obj)) return true;
        return false;
    }
    // A scope's chain holds its class's entries before those of the classes
    // above: past m itself are those of m's class and above it, of which
    // none overrides m. Past its first entries, the rest of a long line is
    // walked run by run, visiting only the methods of m's parameter types.
    const std::vector<Typ*>* params = m->typ != nullptr ? m->typ->argTyps() : nullptr;
    size_t visited = 0;
    const Scope::Table* last = nullptr;
    for (ScopeEntry* x = c->locals->lookup(m->name, pos); x->scope != nullptr && x->obj != m; x = x->next(pos)) {
        if (params != nullptr && visited >= LineRuns::kWalkedFirst && x->scope->hashtable != last) {
            bool found = false;
            auto visit = [&](Obj* o) {
                if (o == m) return true;
                found = overriderOf(c, m, o);
                return found;
            };
            if (LineRuns::walk(x, m->name, *params, visit)) return found;
            params = nullptr;
        }
        last = x->scope->hashtable;
        visited++;
        if (overriderOf(c, m, x->obj)) return true;
    }
    return false;
}

// The positions in an indexed chain of every entry that may be applicable
// to argtypes, highest first: those of the argument count, narrowed by the
// first argument's class and the classes above it where it has one, and
// the entries of no parameter list.
std::vector<int32_t> mayApply(NameChain* ch, const Typs* argtypes) {
    static const Typs none;
    const Typs& args = argtypes ? *argtypes : none;
    std::vector<int32_t> at = ch->untyped;
    auto take = [&at](const std::vector<int32_t>& v) { at.insert(at.end(), v.begin(), v.end()); };
    Typ* first = args.empty() ? nullptr : args[0];
    bool narrowed = first != nullptr && first->tag == SymTags::CLASS && first->obj != nullptr;
    std::vector<ClassObj*> above;
    if (narrowed) {
        // The classes a class type converts to: itself and all above it.
        // Where one is unknown it converts to any class, and nothing narrows.
        narrowed = !first->obj->anySupertypeOrSelf([&above](ClassObj* k) {
            if (k->typ != nullptr && k->typ->tag == SymTags::ERRTYP) return true;
            above.push_back(k);
            return false;
        });
    }
    if (narrowed) {
        take(NameChain::at(ch->byFirstParam, NameChain::firstParamKey(args.size(), nullptr)));
        for (ClassObj* k : above) take(NameChain::at(ch->byFirstParam, NameChain::firstParamKey(args.size(), k)));
    } else {
        take(NameChain::at(ch->byArity, static_cast<int64_t>(args.size())));
    }
    std::sort(at.begin(), at.end(), std::greater<int32_t>());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// Looking up constructors, a class's own come first among the scope's
// entries of the name; those of its superclasses follow but are no members:
// inaccessible at every site, they never win over one of the class's own,
// and where none of those applies the call finds no constructor all the same.
// The search stops at them.
bool pastOwnConstructors(ClassObj* c, Obj* m) { return m->owner != c && m->name == Basic::initS(); }

// The highest position in an indexed chain of c's scope at which a
// superclass's constructor stands, past which a search of c's own stops;
// -1 where none does.
int32_t pastOwnAt(NameChain* ch, ClassObj* c) {
    return ch->highest(ch->pastOwn, c, [c](ScopeEntry* e) { return isMethod(e->obj) && pastOwnConstructors(c, e->obj); });
}

}  // namespace

bool Attr::isApplicable(Obj* m, const Typs* argtypes) {
    static const Typs none;
    return Typ::subtypes(argtypes ? *argtypes : none, params(m));
}

bool Attr::noInterfaceMember(const Obj* m) {
    return (m->modifiers & SymTags::PUBLIC) == 0 && m->owner != nullptr && (m->owner->modifiers & SymTags::INTERFACE) == 0;
}

bool Attr::asGood(Env* env, ClassObj* site, Obj* f1, Obj* f2) {
    if (!accessible(env, site, f2)) return true;
    if (!accessible(env, site, f1)) return false;
    // The declaring type of the more specific method must convert to the
    // other's: a class's method and an unrelated interface's method, or the
    // methods of two unrelated interfaces, are each maximally specific. Every
    // interface converts to Object.
    if ((f1->modifiers & STATIC) == 0 && (f2->modifiers & STATIC) == 0 && f1->owner && f2->owner &&
        f2->owner != Proj::cur->objectClass && !f1->owner->subclass(f2->owner)) {
        // One signature inherited from unrelated supertypes: a method with a
        // body implements the abstract ones, and abstract ones are alike.
        if (!Typ::sametypes(params(f1), params(f2))) return false;
        return (f1->modifiers & ABSTRACT) == 0 || (f2->modifiers & ABSTRACT) != 0;
    }
    return Typ::subtypes(params(f1), params(f2));
}

namespace {

// The methods of c and its supertypes' interfaces with best's name and
// parameter types; false when one of them has a body.
bool sameSignature(ClassObj* c, Obj* best, int32_t pos, std::vector<Obj*>& out, std::unordered_set<ClassObj*>& seen) {
    if (c == nullptr || c->locals == nullptr || !seen.insert(c).second) return true;
    // False where m has a body; m is kept where it is another abstract one.
    bool iface = (c->modifiers & SymTags::INTERFACE) != 0;
    auto same = [best, iface, &out](Obj* m) {
        if (m == best || !isMethod(m) || m->typ == nullptr || !Typ::sametypes(params(m), params(best))) return true;
        if (iface && Attr::noInterfaceMember(m)) return true;
        if ((m->modifiers & SymTags::ABSTRACT) == 0) return false;
        if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
        return true;
    };
    if (NameChain* ch = c->locals->chain(best->name)) {
        for (int32_t i : ch->withParamsOf(best))
            if (!same(ch->entries[static_cast<size_t>(i)]->obj)) return false;
    } else {
        for (ScopeEntry* x = c->locals->lookup(best->name, pos); x->scope != nullptr; x = x->next(pos))
            if (!same(x->obj)) return false;
    }
    int32_t steps = 0;
    for (ClassObj* k = c; k != nullptr && steps < ClassObj::kMaxHierarchyDepth; k = k->superclass, steps++) {
        for (ClassObj* i : k->interfaces)
            if (i != c && !sameSignature(i, best, pos, out, seen)) return false;
    }
    return true;
}

// An abstract method inherited along several paths with one signature and
// no body anywhere: a call may throw only what every one of them declares.
Obj* mergeThrows(ClassObj* c, Obj* best, int32_t pos) {
    if (!real(best) || best->kind != SymTags::FUN || (best->modifiers & SymTags::ABSTRACT) == 0 || best->typ == nullptr)
        return best;
    std::vector<Obj*> others;
    std::unordered_set<ClassObj*> seen;
    if (!sameSignature(c, best, pos, others, seen) || others.empty()) return best;
    TypSet* thrown = best->typ->thrownExcs();
    for (Obj* m : others) {
        TypSet* t = m->typ->thrownExcs();
        TypSet* both = TypSet::intersect(thrown, t);
        for (TypSet* x = TypSet::intersect(t, thrown); x != nullptr; x = x->next) both = TypSet::incl(both, x->typ);
        thrown = both;
    }
    if (TypSet::equals(thrown, best->typ->thrownExcs())) return best;
    auto* merged = make<FunObj>(best->modifiers, best->name, FunTyp::make(params(best), best->typ->resTyp(), thrown),
                                best->owner);
    merged->pos = best->pos;
    return merged;
}

}  // namespace

namespace {
// The methods that searches of concrete public classes found where the site
// played no part: the method found and every other applicable one public.
// The same search again finds the same method (a class's calls of
// StringBuffer.append, String.length and the like are thousands), while no
// method entry of any scope changes, no supertype, no scope base and no
// compilation context. An argument type is taken by identity, a constant's
// by its kind and class: a search asks of a constant only what it asks of
// any value of its type.
class FoundMethods {
public:
    // A search: the class, the name and two words for each argument type
    // (searches of more arguments are not kept).
    struct Key {
        static constexpr size_t kWords = 2 + 2 * 6;
        std::array<uintptr_t, kWords> words{};
        size_t used = 0;
        bool operator==(const Key& o) const {
            return used == o.used && std::equal(words.begin(), words.begin() + used, o.words.begin());
        }
    };

    static FoundMethods& current() {
        static FoundMethods kept;
        const uint64_t now = LineRuns::stamp();
        if (kept.stamp_ != now || kept.methods_ != ScopeChanges::methods) {
            kept.found_.clear();
            kept.stamp_ = now;
            kept.methods_ = ScopeChanges::methods;
        }
        return kept;
    }

    // The key of a search, or false where its argument types have none.
    static bool keyOf(ClassObj* c, Name* name, const Typs* argtypes, Key& key) {
        key.used = 0;
        auto put = [&key](uintptr_t w) { key.words[key.used++] = w; };
        put(reinterpret_cast<uintptr_t>(c));
        put(reinterpret_cast<uintptr_t>(name));
        if (argtypes == nullptr) return true;
        if (argtypes->size() > (Key::kWords - 2) / 2) return false;
        for (Typ* t : *argtypes) {
            if (t == nullptr) return false;
            bool plain = t->tag == SymTags::CLASS || (t->tag >= SymTags::BYTE && t->tag <= SymTags::DOUBLE) ||
                         t->tag == SymTags::BOOLEAN;
            if (!plain) return false;
            if (t->isConstant()) {
                if (t->obj == nullptr) return false;
                put(reinterpret_cast<uintptr_t>(t->obj));
                put(static_cast<uintptr_t>(t->tag) << 1 | 1);
            } else {
                put(reinterpret_cast<uintptr_t>(t));
                put(static_cast<uintptr_t>(t->tag) << 1);
            }
        }
        return true;
    }

    Obj* find(const Key& key, const ClassObj* c) const {
        auto it = found_.find(key);
        if (it == found_.end() || it->second.locals != c->locals || it->second.table != c->locals->hashtable) return nullptr;
        return it->second.found;
    }

    void add(const Key& key, const ClassObj* c, Obj* found) {
        found_[key] = Found{found, c->locals, c->locals->hashtable};
    }

private:
    struct Found {
        Obj* found;
        const Scope* locals;
        const Scope::Table* table;
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            uint64_t h = 1469598103934665603ull;
            for (size_t i = 0; i < k.used; i++) h = (h ^ k.words[i]) * 1099511628211ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    uint64_t stamp_ = 0;
    uint64_t methods_ = 0;
    std::unordered_map<Key, Found, Hash> found_;
};
}  // namespace

Obj* Attr::findMethod(Env* env, ClassObj* c, Name* name, const Typs* argtypes, int32_t pos) {
    if (c == nullptr || c->locals == nullptr) return NameError::funNotFound();
    if ((c->modifiers & (INTERFACE | ABSTRACT)) != 0) {
        Obj* best = findAbstractMethod(env, c, NameError::funNotFound(), name, argtypes, c, pos);
        if (real(best)) best = checkBestAbstractMethod(env, c, best, argtypes, c, pos);
        return mergeThrows(c, best, pos);
    }
    // A local key: the search may complete classes, and a completion may search.
    FoundMethods::Key key;
    const bool keyed = (c->modifiers & (PUBLIC | INCOMPLETE)) == PUBLIC && FoundMethods::keyOf(c, name, argtypes, key);
    if (keyed) {
        if (Obj* found = FoundMethods::current().find(key, c)) return found;
    }
    const uint64_t stampBefore = LineRuns::stamp();
    const uint64_t methodsBefore = ScopeChanges::methods;
    bool siteFree = false;
    Obj* found = findConcreteMethod(env, c, name, argtypes, pos, siteFree);
    if (keyed && siteFree && LineRuns::stamp() == stampBefore && ScopeChanges::methods == methodsBefore)
        FoundMethods::current().add(key, c, found);
    return found;
}

Obj* Attr::findConcreteMethod(Env* env, ClassObj* c, Name* name, const Typs* argtypes, int32_t pos, bool& siteFree) {
    Obj* m0 = nullptr;
    Obj* best = nullptr;
    // A private method is no member of a subclass (also one nested in the
    // same outermost class): it is found only where no member is.
    Obj* notInherited = nullptr;
    // The applicable members, in the order of the scope: the check that the
    // best one is as good as each of them needs no second pass over every
    // method of the name, of which there may be thousands.
    std::vector<Obj*> applicables;
    NameChain* ch = c->locals->chain(name);
    if (ch != nullptr) {
        // Thousands of methods (or constructors) of the name: the first
        // member found tells whether there is one, and the rest are asked of
        // those that may apply only, in the order of the scope. A
        // superclass's constructors, past the class's own, are never asked.
        const int32_t pastOwn = pastOwnAt(ch, c);
        for (auto i = static_cast<int32_t>(ch->entries.size()); i-- > pastOwn + 1 && m0 == nullptr;) {
            Obj* m = ch->entries[static_cast<size_t>(i)]->obj;
            if (!isMethod(m)) continue;
            if (!privateOfAnother(m, c)) m0 = m;
            else if (notInherited == nullptr) notInherited = m;
        }
        if (m0 != nullptr) {
            best = NameError::otherFunFound();
            for (int32_t i : mayApply(ch, argtypes)) {
                if (i <= pastOwn) break;
                Obj* m = ch->entries[static_cast<size_t>(i)]->obj;
                if (!isMethod(m) || privateOfAnother(m, c) || !isApplicable(m, argtypes) || overriddenIn(c, m, pos)) continue;
                applicables.push_back(m);
                if (best == NameError::otherFunFound() || !asGood(env, c, best, m)) best = m;
            }
        }
    }
    for (ScopeEntry* x = ch != nullptr ? Scope::sentinel() : c->locals->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
        Obj* m = x->obj;
        if (!isMethod(m)) continue;
        if (pastOwnConstructors(c, m)) break;
        if (privateOfAnother(m, c)) {
            if (notInherited == nullptr) notInherited = m;
            continue;
        }
        // Whether a method is overridden below is asked of the applicable
        // ones only: the question walks the name's entries, and a name may
        // have thousands of overloads. One that is not applicable counts
        // only as a method of the name, as its overrider does.
        bool applicable = isApplicable(m, argtypes) && !overriddenIn(c, m, pos);
        if (applicable) applicables.push_back(m);
        if (m0 == nullptr) {
            m0 = m;
            best = applicable ? m : NameError::otherFunFound();
        } else if (applicable) {
            if (best == NameError::otherFunFound() || !asGood(env, c, best, m)) best = m;
        }
    }
    if (m0 == nullptr) return notInherited != nullptr ? make<AccessError>(notInherited) : NameError::funNotFound();
    if (best == NameError::otherFunFound()) return best;
    if (best != m0 && !(argtypes && Typ::isError(*argtypes))) {
        for (Obj* m : applicables) {
            if (m != best && !asGood(env, c, best, m)) return make<AmbiguityError>(best, m);
        }
    }
    if (!accessible(env, c, best)) return make<AccessError>(best);
    // The site decides only which methods are accessible from it.
    siteFree = real(best) && best->kind == FUN && (best->modifiers & PUBLIC) != 0 &&
               std::all_of(applicables.begin(), applicables.end(), [](Obj* m) { return (m->modifiers & PUBLIC) != 0; });
    return best;
}

namespace {
// The interfaces found to hold no method of a name, complete, with every
// interface above them alike: a search of one leaves the method found so
// far as it was, so a search from below passes over it (the operators an
// interface's field initialisers use are looked up in the interface first,
// and a long line of interfaces was searched whole for each). Kept while no
// interface's members, no scope's base and no supertypes change.
class WithoutMethodsOf {
public:
    static WithoutMethodsOf& current() {
        static WithoutMethodsOf kept;
        const uint64_t now = LineRuns::stamp();
        if (kept.stamp_ != now) {
            kept.lacking_.clear();
            kept.stamp_ = now;
        }
        return kept;
    }
    bool has(const ClassObj* i, const Name* name) const {
        auto it = lacking_.find(name);
        return it != lacking_.end() && it->second.count(i) != 0;
    }
    void add(const ClassObj* i, const Name* name) { lacking_[name].insert(i); }

private:
    uint64_t stamp_ = 0;
    std::unordered_map<const Name*, std::unordered_set<const ClassObj*>> lacking_;
};
}  // namespace

Obj* Attr::findAbstractMethod(Env* env, ClassObj* c, Obj* best, Name* name, const Typs* argtypes, ClassObj* site,
                              int32_t pos) {
    if (c == nullptr || c->locals == nullptr) return best;
    const bool iface = (c->modifiers & INTERFACE) != 0;
    if (iface && WithoutMethodsOf::current().has(c, name)) return best;
    // Whether c and every interface above it hold no method of the name.
    bool lacking = iface && (c->modifiers & INCOMPLETE) == 0;
    Obj* notInherited = nullptr;  // a superclass's private method: no member here
    NameChain* ch = c->locals->chain(name);
    if (ch != nullptr) lacking = false;
    if (ch != nullptr) {
        // As the walk below, asking only those that may apply: a method that
        // does not apply turns a best not found yet into one of the name,
        // which the first applicable one replaces all the same.
        const int32_t pastOwn = c == site ? pastOwnAt(ch, c) : -1;
        Obj* incoming = best;
        for (int32_t i : mayApply(ch, argtypes)) {
            if (i <= pastOwn) break;
            Obj* m = ch->entries[static_cast<size_t>(i)]->obj;
            if (!isMethod(m) || privateOfAnother(m, c) || !isApplicable(m, argtypes) || overriddenIn(c, m, pos)) continue;
            if (!real(best) || !asGood(env, site, best, m)) best = m;
        }
        if (best == incoming) {
            bool otherSeen = false;
            for (auto i = static_cast<int32_t>(ch->entries.size()); i-- > pastOwn + 1;) {
                Obj* m = ch->entries[static_cast<size_t>(i)]->obj;
                if (!isMethod(m)) continue;
                if (privateOfAnother(m, c)) {
                    if (notInherited == nullptr) notInherited = m;
                    continue;
                }
                if (!isApplicable(m, argtypes)) {
                    otherSeen = true;
                    if (notInherited != nullptr || best->kind <= OTHER_FUN) break;
                }
            }
            if (otherSeen && best->kind > OTHER_FUN) best = NameError::otherFunFound();
        }
    }
    for (ScopeEntry* x = ch != nullptr ? Scope::sentinel() : c->locals->lookup(name, pos); x->scope != nullptr; x = x->next(pos)) {
        Obj* m = x->obj;
        if ((m->modifiers & INCOMPLETE) != 0) lacking = false;
        if (!isMethod(m)) continue;
        lacking = false;
        if (c == site && pastOwnConstructors(c, m)) break;
        if (privateOfAnother(m, c)) {
            if (notInherited == nullptr) notInherited = m;
            continue;
        }
        if (isApplicable(m, argtypes)) {
            if (overriddenIn(c, m, pos)) continue;
            if (!real(best) || !asGood(env, site, best, m)) best = m;
        } else if (best->kind > OTHER_FUN) {
            best = NameError::otherFunFound();
        }
    }
    int32_t steps = 0;
    ClassObj* k = c;
    for (; k != nullptr && steps < ClassObj::kMaxHierarchyDepth; k = k->superclass, steps++) {
        for (ClassObj* i : k->interfaces) {
            if (i == nullptr || i == c) continue;
            best = findAbstractMethod(env, i, best, name, argtypes, site, pos);
            if (lacking && !WithoutMethodsOf::current().has(i, name)) lacking = false;
        }
    }
    if (lacking && k == nullptr && notInherited == nullptr) WithoutMethodsOf::current().add(c, name);
    if (notInherited != nullptr && best->kind == ABSENT_FUN) return make<AccessError>(notInherited);
    return best;
}

Obj* Attr::checkBestAbstractMethod(Env* env, ClassObj* c, Obj* best, const Typs* argtypes, ClassObj* site,
                                   int32_t pos) {
    if (c != nullptr && c->locals != nullptr) {
        auto worse = [&](Obj* m) {
            if (m == best || !isMethod(m) || !isApplicable(m, argtypes) || asGood(env, site, best, m)) return false;
            return !overriddenIn(c, m, pos) && !(argtypes && Typ::isError(*argtypes));
        };
        if (NameChain* ch = c->locals->chain(best->name)) {
            const int32_t pastOwn = c == site ? pastOwnAt(ch, c) : -1;
            for (int32_t i : mayApply(ch, argtypes)) {
                if (i <= pastOwn) break;
                Obj* m = ch->entries[static_cast<size_t>(i)]->obj;
                if (worse(m)) return make<AmbiguityError>(best, m);
            }
        } else {
            for (ScopeEntry* x = c->locals->lookup(best->name, pos); x->scope != nullptr; x = x->next(pos)) {
                Obj* m = x->obj;
                if (c == site && isMethod(m) && pastOwnConstructors(c, m)) break;
                if (worse(m)) return make<AmbiguityError>(best, m);
            }
        }
        int32_t steps = 0;
        for (ClassObj* k = c; k != nullptr && steps < ClassObj::kMaxHierarchyDepth; k = k->superclass, steps++) {
            for (ClassObj* i : k->interfaces) {
                if (i != nullptr && i != c && best->kind == FUN)
                    best = checkBestAbstractMethod(env, i, best, argtypes, site, pos);
            }
        }
    }
    if (!real(best) || accessible(env, site, best)) return best;
    return make<AccessError>(best);
}

Obj* Attr::resolveConstructor(int32_t pos, ClassObj* c, Env* env, const Typs* argtypes, bool creation) {
    bool saved = env->selectSuper;
    // A protected constructor of another package is reached by super(...)
    // and by an anonymous subclass, never by `new` itself: the JVM refuses
    // such a creation outside the package.
    env->selectSuper = !creation;
    Obj* sym = access(findMethod(env, c, Basic::initS(), argtypes, pos), pos, c, Basic::initS(), argtypes);
    env->selectSuper = saved;
    checkDeprecated(pos, sym, env);
    return sym;
}

Obj* Attr::findIn(ClassObj* c, Name* name, Typ* argtype) {
    Typs args{argtype};
    return access(findMethod(nullptr, c, name, &args, 0), 0, c, name, &args);
}

Typ* Attr::checkTyp(int32_t pos, Typ* found, Typ* req) {
    if (req->tag == ERRTYP) return req;
    if (found->assignable(req)) return found;
    if (found->tag <= DOUBLE && req->tag <= DOUBLE) {
        Report::error(pos, CompilerErrors::lossOfPrecision, found, req);
    } else if (req->tag == FUNCTION && found->tag == FUNCTION) {
        if (Typ::subtypes(*req->argTyps(), *found->argTyps())) {
            if (!found->resTyp()->subtype(req->resTyp()))
                Report::error(pos, CompilerErrors::incompatibleReturnType, found->resTyp(), req->resTyp());
            else
                Report::error(pos, CompilerErrors::incompatibleThrowsList, setText(found->thrownExcs()),
                              setText(req->thrownExcs()));
        } else {
            Report::error(pos, CompilerErrors::incompatibleTypes, found, req);
        }
    } else if (req->tag == FUNCTION) {
        Report::error(pos, CompilerErrors::incompatibleTypes, found, CompilerErrors::methodString.getMessage());
    } else {
        Report::error(pos, CompilerErrors::incompatibleTypes, found, req);
    }
    return Predef::errTyp;
}

Typ* Attr::join(int32_t pos, Typ* t1, Typ* t2) {
    Proj* p = Proj::cur;
    if (t1->tag == ANYTYP) return t2;
    if (t2->tag == ANYTYP) return t1;
    // Two unknown types join to an unknown one: what receives the result
    // draws no second message.
    if (t1->tag == ERRTYP && t2->tag == ERRTYP) return t1;
    if (t1->tag <= DOUBLE && t2->tag <= DOUBLE) {
        Typ* b1 = t1->tag == ERRTYP ? t1 : p->typOfTag[t1->tag];
        Typ* b2 = t2->tag == ERRTYP ? t2 : p->typOfTag[t2->tag];
        for (int32_t tag = std::max(t1->tag, t2->tag); tag <= DOUBLE; tag++) {
            Typ* t = p->typOfTag[tag];
            if (t != nullptr && tag != ERRTYP && b1->assignable(t) && b2->assignable(t)) return t;
        }
        return Predef::errTyp;
    }
    if (t1->tag == BOOLEAN && t2->tag == BOOLEAN) return p->booleanTyp;
    if (t1->subtype(t2)) return t2;
    if (dynamic_cast<StringConst*>(t1) != nullptr) return join(pos, p->stringTyp, t2);
    // Types that do not join are reported once: the result is unknown, so
    // that what receives it draws no second message.
    Typ* t = checkTyp(pos, t2, t1);
    if (t->tag == ERRTYP) return t;
    return join(pos, t, t1);
}

bool Attr::canCast(Typ* t1, Typ* t2) {
    if (t2->tag == ERRTYP) return true;
    // A string constant's class is a stand-in below String that is not final;
    // casts and comparisons judge it as String itself, on either side.
    if (Proj::cur != nullptr && Proj::cur->stringTyp != nullptr) {
        if (t1->tag == CLASS && t1->isConstant()) t1 = Proj::cur->stringTyp;
        if (t2->tag == CLASS && t2->isConstant()) t2 = Proj::cur->stringTyp;
    }
    switch (t1->tag) {
        case ERRTYP: return true;
        case BYTE:
        case CHAR:
        case SHORT:
        case INT:
        case LONG:
        case FLOAT:
        case DOUBLE: return t2->tag <= DOUBLE;
        case BOOLEAN: return t2->tag == BOOLEAN;
        case CLASS:
        case ARRAY:
        case NULLTYP: break;
        default: return false;
    }
    if (t1->subtype(t2) || t2->subtype(t1)) return true;
    if (t1->tag == ARRAY && t2->tag == ARRAY)
        return t1->elemTyp()->tag >= CLASS && canCast(t1->elemTyp(), t2->elemTyp());
    if (t1->tag != ARRAY && t2->tag == CLASS && t1->obj != nullptr && t2->obj != nullptr) {
        ClassObj* c1 = t1->obj;
        ClassObj* c2 = t2->obj;
        bool i1 = (c1->modifiers & INTERFACE) != 0;
        bool i2 = (c2->modifiers & INTERFACE) != 0;
        if (i1 && i2 && incompatibleInterfaces(c1, c2) != nullptr) return false;
        // An anonymous class is final too: no subclass can add the interface.
        auto open = [](ClassObj* c) { return (c->modifiers & FINAL) == 0 && !c->isAnonymous(); };
        return (i1 && open(c2)) || (i2 && open(c1));
    }
    return false;
}

Obj* Attr::incompatibleInterfaces(ClassObj* c1, ClassObj* c2) {
    auto conflicts = [](Obj* m, Scope* s) {
        if (s == nullptr) return false;
        for (ScopeEntry* x = s->lookup(m->name); x->scope != nullptr; x = x->next()) {
            Obj* o = x->obj;
            if (o->kind == FUN && Typ::sametypes(params(o), params(m)) && o->typ && m->typ &&
                o->typ->resTyp() != m->typ->resTyp())
                return true;
        }
        return false;
    };
    // c2 and every interface above it, each once: a method inherited from any depth counts.
    std::vector<ClassObj*> above;
    std::unordered_set<ClassObj*> inAbove;
    if (c2 != nullptr) {
        above.push_back(c2);
        inAbove.insert(c2);
    }
    for (size_t n = 0; n < above.size(); n++) {
        for (ClassObj* i : above[n]->interfaces) {
            if (i != nullptr && inAbove.insert(i).second) above.push_back(i);
        }
    }
    // c1 and the interfaces above it, depth first in the order they are
    // named, each once: interfaces that share superinterfaces (diamonds)
    // would otherwise be searched once per path, as many as 2^depth. What
    // is met again found nothing the first time; in a cyclic hierarchy the
    // search ends there too.
    std::vector<ClassObj*> open{c1};
    std::unordered_set<ClassObj*> searched;
    while (!open.empty()) {
        ClassObj* d = open.back();
        open.pop_back();
        if (d == nullptr || (d->modifiers & INTERFACE) == 0 || d->locals == nullptr || !searched.insert(d).second) continue;
        for (ScopeEntry* e = d->locals->elems; e != nullptr; e = e->sibling) {
            Obj* m = e->obj;
            if (m->kind != FUN) continue;
            for (ClassObj* i : above) if (conflicts(m, i->locals)) return m;
        }
        for (auto it = d->interfaces.rbegin(); it != d->interfaces.rend(); ++it) open.push_back(*it);
    }
    return nullptr;
}

bool Attr::checkKind(int32_t pos, int32_t kind, int32_t required) {
    if ((kind & ~required) != 0) {
        Report::error(pos, CompilerErrors::differentKindRequired, kindName(required), kindName(kind));
        return false;
    }
    return true;
}

Obj* Attr::checkKind(int32_t pos, Obj* sym, int32_t required) {
    if ((sym->kind & required) == 0) {
        Report::error(pos, CompilerErrors::differentKindRequired, kindName(required), idName(sym->kind));
        return Predef::errObj;
    }
    return sym;
}

Typ* Attr::checkNonVoid(int32_t pos, Env*, Typ* t) {
    if (t->tag == VOID) {
        Report::error(pos, CompilerErrors::voidNotAllowed);
        return Predef::errTyp;
    }
    return t;
}

Typ* Attr::checkObjectTyp(int32_t pos, Typ* t) {
    if (t->tag == CLASS || t->tag == ARRAY || t->tag == NULLTYP || t->tag == ERRTYP) return t;
    Report::error(pos, CompilerErrors::objectRequired, t);
    return Predef::errTyp;
}

}  // namespace compiler
