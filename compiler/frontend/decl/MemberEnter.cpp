// Entering methods, constructors, catch clauses and variables: their
// symbols, types and modifiers, with the duplicate and shadowing checks.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/LineRuns.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/ScopeChanges.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

bool FunDef::isInitialConstructor() const {
    if (name == Basic::clinitS()) return true;
    if (!isConstructor()) return false;
    return nextConstructor == nullptr || obj == nullptr || nextConstructor->owner != obj->owner;
}

int32_t FunDef::protection(int32_t mods) {
    switch (mods & SymTags::AccessMods) {
        case SymTags::PUBLIC: return 0;
        case SymTags::PROTECTED: return 1;
        case 0: return 2;
        case SymTags::PRIVATE | SymTags::PROTECTED: return 3;
        case SymTags::PRIVATE: return 4;
        default: throw CompilerError("protection");
    }
}

void FunDef::enterFields(Env* env) {
    if (tag == ASTTags::ERROR) {
        obj = Predef::errObj;
        return;
    }
    int32_t allowed = isConstructor() ? SymTags::ConstrMods : SymTags::MethMods;
    int32_t m = Attr::completeMods(pos, mods, env, allowed, SymTags::InterfaceMethMods);
    Obj* owner = env->enclClass ? env->enclClass->obj : env->scope->owner;
    // A strictfp class makes its methods' code strict; an abstract method
    // has none, and a class file may not mark it so.
    if (owner != nullptr && (owner->modifiers & SymTags::STRICTFP) != 0 && (m & SymTags::ABSTRACT) == 0) {
        m |= SymTags::STRICTFP;
    }
    auto* f = make<FunObj>(m, name, nullptr, owner);
    f->pos = pos;
    obj = f;
    localEnv = make<Env>(env, this);
    localEnv->enclFun = this;
    localEnv->isStatic = env->isStatic || (m & SymTags::STATIC) != 0;
    if (tag == ASTTags::CATCH) enterCatch(env, f);
    else enterFun(env, f);
}

void FunDef::enterFun(Env* env, FunObj* f) {
    Scope* base = env->enclClass ? env->enclClass->localScope : nullptr;
    if (base == nullptr) base = make<Scope>(nullptr, f);
    base->owner = f;
    localEnv->scope = base->duplicate();
    localEnv->enclMeth = this;
    Typs args;
    for (VarDef* p : params) {
        if (p == nullptr) continue;
        p->enterFields(localEnv);
        args.push_back(p->obj && p->obj->typ ? p->obj->typ : Predef::errTyp);
        if (p->obj != nullptr && p->obj != Predef::errObj) p->obj->modifiers |= SymTags::PARAM;
    }
    localEnv->scope->leave();
    // The result and throws clause of a deprecated method are its own code:
    // deprecated things named there are not warned.
    Env* sigEnv = (mods & SymTags::SELF_DEPRECATED) != 0 ? make<Env>(env, this) : env;
    Typ* res;
    if (isConstructor()) res = Proj::cur->voidTyp;
    else if (dcltyp == nullptr) res = Predef::anyTyp;
    else res = Attr::attribType(dcltyp, sigEnv);
    // Each type once, as TypSet::inclWithEquals keeps it, asked of a set of
    // those taken in rather than of the list.
    TypSet* thrown = nullptr;
    std::unordered_set<Typ*> listed;
    for (AST* t : thrownlist) {
        if (t == nullptr) continue;
        Typ* typ = Attr::attribType(t, sigEnv);
        if (listed.insert(typ).second) thrown = make<TypSet>(typ, thrown);
    }
    f->typ = FunTyp::make(args, res, thrown);
    localEnv->reported = thrown;
    localEnv->thrown = make<ThrownCell>();
    if (name != nullptr) {
        if (Attr::checkUnique(pos, f, env->scope)) env->scope->enter(f);
        else obj = Predef::errObj;
    }
}

void FunDef::enterCatch(Env* env, FunObj* f) {
    Basic::assertTrue(params.size() == 1, "dfs984");
    localEnv->scope = env->scope->duplicate();
    VarDef* p = params[0];
    p->enterFields(localEnv);
    if (p->obj != nullptr && p->obj != Predef::errObj) p->obj->modifiers |= SymTags::PARAM;
    Typ* t = p->obj && p->obj->typ ? p->obj->typ : Predef::errTyp;
    // A parameter that is no Throwable is a fault of its type: the message
    // stands at the type, as for a type in a throws clause.
    int32_t at = p->dcltyp != nullptr ? p->dcltyp->pos : p->pos;
    Attr::checkTyp(at, t, Proj::cur->throwableTyp ? Proj::cur->throwableTyp : Predef::errTyp);
    f->typ = FunTyp::make({t}, Predef::anyTyp, nullptr);
    localEnv->scope->leave();
}

void VarDef::enterFields(Env* env) {
    localEnv = env;
    MethodScratch::clearLater(&localEnv);
    if (tag == ASTTags::ERROR) {
        obj = Predef::errObj;
        return;
    }
    Obj* owner = env->scope->owner;
    bool field = owner != nullptr && owner->kind == SymTags::TYP;
    int32_t m = Attr::completeMods(pos, mods, env, field ? SymTags::VarMods : SymTags::LocalVarMods,
                                   SymTags::InterfaceVarMods);
    // A deprecated field's type is its own code, as its initialiser is.
    Env* typEnv = (mods & SymTags::SELF_DEPRECATED) != 0 ? make<Env>(env, this) : env;
    Typ* t = Attr::checkNonVoid(dcltyp ? dcltyp->pos : pos, env, Attr::attribType(dcltyp, typEnv));
    auto* v = make<VarObj>(m, name, t, owner);
    v->pos = pos;
    if ((m & SymTags::FINAL) != 0 && init != nullptr) {
        v->initializer = this;
        v->modifiers |= SymTags::INITIALISED;
    }
    obj = v;
    if (Attr::checkUnique(pos, v, env->scope)) {
        env->scope->enter(v);
        checkUnshadowed(env->scope);
    }
    if (field && name == Basic::this0S()) {
        auto* c = static_cast<ClassObj*>(owner);
        if (c->owner != nullptr && c->owner->kind != SymTags::PCK && (c->modifiers & SymTags::STATIC) == 0)
            Report::error(pos, CompilerErrors::noThis0Allowed);
    }
}

bool VarDef::checkUnshadowed(Scope* s) {
    for (ScopeEntry* e = s->lookup(name); e->scope != nullptr; e = e->next()) {
        if (e->scope->owner != nullptr && e->scope->owner->kind == SymTags::TYP) break;
        // A local class of the name is no clash: types and variables are apart.
        if (e->obj != obj && e->obj->kind == SymTags::VAR) {
            Report::error(pos, CompilerErrors::alreadyDefined, e->obj, e->obj->location());
            return false;
        }
    }
    return true;
}

}  // namespace compiler

namespace compiler {

namespace {

// Whether interface i declares a method f overrides whose throws clause
// allows other exceptions than the stub's: the stub was made from one
// interface method of the signature and does not answer for that one.
bool throwsOtherThanStub(ClassObj* i, FunObj* f, FunObj* stub) {
    if (i->locals == nullptr || stub->typ == nullptr) return false;
    for (ScopeEntry* e = i->locals->lookup(f->name); e->scope != nullptr; e = e->next()) {
        auto* g = dynamic_cast<FunObj*>(e->obj);
        if (g == nullptr || g->owner != i || g->typ == nullptr || !f->overrides(g)) continue;
        if (Attr::unHandled(g->typ->thrownExcs(), stub->typ->thrownExcs()) != nullptr ||
            Attr::unHandled(stub->typ->thrownExcs(), g->typ->thrownExcs()) != nullptr)
            return true;
    }
    return false;
}

// Marks the interfaces above the stub's class that the stub answers for as
// searched.
void markInterfacesSeen(ClassObj* c, FunObj* f, FunObj* stub, std::unordered_set<ClassObj*>& seen,
                        std::unordered_set<ClassObj*>& walked) {
    if (c == nullptr) return;
    for (ClassObj* i : c->interfaces) {
        if (i == nullptr || i == c || !walked.insert(i).second) continue;
        if (!throwsOtherThanStub(i, f, stub)) seen.insert(i);
        markInterfacesSeen(i, f, stub, seen, walked);
    }
}

// The stamp of the state of the compile that a method's mark of a clean
// line of overrides holds for.
uint64_t cleanLineStamp() { return LineRuns::stamp(); }

// Whether f's walk up its superclasses may end at g, a method it overrides:
// g met no fault against any method above it, f meets none against g, and
// both are of one package, so f overrides just the methods above that g
// does (their parameter types are f's, their access the same from either),
// and each check passes from g to f (a final, a static or an instance
// method, a narrower access, another result or an exception not allowed
// above would have been a fault of g's or is one of f's against g).
bool endsLine(FunObj* f, FunObj* g, uint64_t stamp) {
    if (g->chainCleanIn != stamp || (g->modifiers & (SymTags::PRIVATE | SymTags::INTERFACE_STUB)) != 0) return false;
    if (g->owner == nullptr || (g->owner->modifiers & SymTags::INTERFACE) != 0) return false;
    ClassObj* mine = f->outermostClass();
    ClassObj* theirs = g->outermostClass();
    if (mine == nullptr || theirs == nullptr || mine->owner != theirs->owner) return false;
    return !FunDef::checkOverridden(0, f, g, true, true, false);
}

bool checkOverriddenAt(int32_t pos, FunObj* f, ClassObj* c, std::unordered_set<ClassObj*>& seen) {
    std::vector<FunObj*> overridden;
    // A method of an interface overrides no protected method of Object.
    bool inInterface = f->owner != nullptr && (f->owner->modifiers & SymTags::INTERFACE) != 0;
    auto take = [f, inInterface, &overridden](Obj* o) {
        if (o->kind != SymTags::FUN) return;
        auto* g = dynamic_cast<FunObj*>(o);
        if (g != nullptr && f->overrides(g) && !(inInterface && Attr::noInterfaceMember(g))) overridden.push_back(g);
    };
    const std::vector<Typ*>* params = f->typ != nullptr ? f->typ->argTyps() : nullptr;
    // The walk along f's own class and its superclasses may mark f clean
    // for the methods below it, and end at a method so marked.
    const bool lineWalk = c == f->owner && (c->modifiers & SymTags::INTERFACE) == 0 &&
                          (f->modifiers & SymTags::PRIVATE) == 0 && f->typ != nullptr;
    bool walkedAll = false;
    bool endedAtClean = false;
    if (NameChain* ch = params != nullptr ? c->locals->chain(f->name) : nullptr) {
        // Only methods of f's parameter types (and entries of none) may be
        // overridden by f: among thousands of overloads, those are asked.
        for (int32_t i : ch->withParamsOf(f)) take(ch->entries[static_cast<size_t>(i)]->obj);
    } else {
        const uint64_t stamp = lineWalk ? cleanLineStamp() : 0;
        size_t taken = 0;
        walkedAll = true;
        // Answers whether the walk ends at o.
        auto visit = [&](Obj* o) {
            take(o);
            if (!lineWalk || overridden.size() == taken) return false;
            taken = overridden.size();
            if (!endsLine(f, overridden.back(), stamp)) return false;
            endedAtClean = true;
            walkedAll = false;
            return true;
        };
        // Past the first entries, where the walk enters another class's
        // entries, the rest of a long line is walked run by run.
        size_t visited = 0;
        bool runsTried = !lineWalk || params == nullptr;
        const Scope::Table* last = nullptr;
        for (ScopeEntry* e = c->locals->lookup(f->name); e->scope != nullptr; e = e->next()) {
            if (!runsTried && visited >= LineRuns::kWalkedFirst && e->scope->hashtable != last) {
                runsTried = true;
                if (LineRuns::walk(e, f->name, *params, visit)) break;
            }
            last = e->scope->hashtable;
            visited++;
            if (visit(e->obj)) break;
        }
    }
    // A class file may override a method with a narrower result type (the
    // later class library does, keeping a bridge of the old result for the
    // JVM): f answers for its result to that nearer method only.
    auto fromClassFile = [](const FunObj* m) {
        auto* k = dynamic_cast<ClassObj*>(m->owner);
        return k != nullptr && k->version != 0;
    };
    // Only methods of class files narrow one another: along a long chain of
    // source classes, each overriding the one above, no pair is compared.
    std::vector<FunObj*> ofClassFiles;
    for (FunObj* g : overridden)
        if (fromClassFile(g)) ofClassFiles.push_back(g);
    // A stub stands for the interface methods of its signature in its
    // abstract class's interfaces that throw what it throws: those
    // interfaces are not searched again for f, and a method below that class that f overrides too answers for
    // it (it was checked against the stub itself), so one fault is one message.
    auto isStub = [](const FunObj* m) { return (m->modifiers & SymTags::INTERFACE_STUB) != 0; };
    for (FunObj* g : overridden) {
        std::unordered_set<ClassObj*> walked;
        if (isStub(g)) markInterfacesSeen(static_cast<ClassObj*>(g->owner), f, g, seen, walked);
    }
    bool faulty = false;
    for (FunObj* g : overridden) {
        if (isStub(g) && std::any_of(overridden.begin(), overridden.end(), [&](const FunObj* h) {
                return !isStub(h) && h->owner != g->owner && h->owner->subclass(g->owner);
            }))
            continue;
        bool narrowedBelow = false;
        if (fromClassFile(g)) {
            for (FunObj* h : ofClassFiles)
                if (h != g && h->owner != g->owner && h->owner->subclass(g->owner) && h->typ != nullptr &&
                    g->typ != nullptr && h->typ->resTyp() != g->typ->resTyp())
                    narrowedBelow = true;
        }
        if (FunDef::checkOverridden(pos, f, g, true, !narrowedBelow)) faulty = true;
    }
    if (lineWalk && (walkedAll || endedAtClean) && !faulty && ofClassFiles.empty() &&
        std::none_of(overridden.begin(), overridden.end(), isStub))
        f->chainCleanIn = cleanLineStamp();
    return !overridden.empty();
}

// An interface reached along two paths is checked once, so that one fault
// gives one message.
// Answers whether a method of c's classes (not of its interfaces) is overridden.
bool checkAllOverriddenIn(int32_t pos, FunObj* f, ClassObj* c, std::unordered_set<ClassObj*>& seen) {
    if (c == nullptr || c->locals == nullptr || !seen.insert(c).second) return false;
    bool found = checkOverriddenAt(pos, f, c, seen);
    for (ClassObj* i : c->interfaces) {
        if (i != c) checkAllOverriddenIn(pos, f, i, seen);
    }
    return found;
}

// The interfaces above a class as the walk above meets them, each once.
struct InterfacesAbove {
    ClassObj* of = nullptr;
    std::vector<ClassObj*> order;
    std::unordered_map<ClassObj*, size_t> at;
    bool allInterfaces = true;
};

// Which interfaces above a class may hold a method of a name: those whose
// scope has an entry of it. An interface stands higher than every one
// above it (its height is one more than theirs, 0 with none), so one of
// the name lower than the class is needed for any to be above it; those
// that are are visited in the walk's order without the walk. Names found
// through scopes the interfaces' scopes are based on are had by all, and
// are left to the walk. Kept while no interface's members, no scope's base
// and no class's supertypes change.
class InterfaceNames {
public:
    static InterfaceNames& current() {
        static InterfaceNames names;
        if (names.proj_ != Proj::cur || names.changes_ != ScopeChanges::members ||
            names.epoch_ != ClassObj::supertypesEpoch) {
            names.nodes_.clear();
            names.byName_.clear();
            names.shared_.clear();
            names.above_.reset();
            names.proj_ = Proj::cur;
            names.changes_ = ScopeChanges::members;
            names.epoch_ = ClassObj::supertypesEpoch;
        }
        return names;
    }

    // The height of c with every interface above it taken in; -1 where a
    // cycle, a class or one not read among them leaves it unknown.
    int32_t height(ClassObj* c) {
        if (Node* n = done(c)) return n->height;
        std::vector<std::pair<ClassObj*, size_t>> stack{{c, 0}};
        nodes_[c].onStack = true;
        while (!stack.empty()) {
            ClassObj* x = stack.back().first;
            size_t next = stack.back().second;
            if (next < x->interfaces.size()) {
                stack.back().second++;
                ClassObj* i = x->interfaces[next];
                if (!walked(x, i)) continue;
                Node& n = nodes_[i];
                if (n.done || n.onStack) continue;
                n.onStack = true;
                stack.emplace_back(i, 0);
                continue;
            }
            int32_t h = 0;
            for (ClassObj* i : x->interfaces) {
                // One not yet read may bring more above it.
                if (i != nullptr && i != x && i->locals == nullptr) h = -1;
                if (!walked(x, i)) continue;
                Node* n = done(i);
                if (n == nullptr || n->height < 0 || (i->modifiers & SymTags::INTERFACE) == 0) h = -1;
                if (h >= 0) h = std::max(h, n->height + 1);
            }
            Node& nx = nodes_[x];
            nx.onStack = false;
            nx.done = true;
            nx.height = h;
            if (h >= 0 && (x->modifiers & SymTags::INTERFACE) != 0) enterNames(x, h);
            stack.pop_back();
        }
        return nodes_[c].height;
    }

    // Whether the walk from c, with the interfaces above it taken in, needs
    // no more than the interfaces of n's name.
    bool byName(ClassObj* c, const Name* n) { return height(c) >= 0 && shared_.count(n) == 0; }

    // Whether an interface of n's name stands lower than c.
    bool lowerThan(ClassObj* c, const Name* n) {
        auto it = byName_.find(n);
        return it != byName_.end() && it->second.lowest < height(c);
    }

    std::shared_ptr<const InterfacesAbove> above(ClassObj* c) {
        if (above_ != nullptr && above_->of == c) return above_;
        auto a = std::make_shared<InterfacesAbove>();
        a->of = c;
        std::unordered_set<ClassObj*> met{c};
        std::vector<ClassObj*> open(c->interfaces.rbegin(), c->interfaces.rend());
        while (!open.empty()) {
            ClassObj* x = open.back();
            open.pop_back();
            if (x == nullptr || x == c || x->locals == nullptr || !met.insert(x).second) continue;
            a->at.emplace(x, a->order.size());
            a->order.push_back(x);
            if ((x->modifiers & SymTags::INTERFACE) == 0) a->allInterfaces = false;
            for (auto it = x->interfaces.rbegin(); it != x->interfaces.rend(); ++it)
                if (*it != x) open.push_back(*it);
        }
        above_ = a;
        return a;
    }

    // The interfaces of n's name among those above c, in the walk's order.
    std::vector<ClassObj*> named(const InterfacesAbove& a, const Name* n) const {
        std::vector<std::pair<size_t, ClassObj*>> found;
        auto it = byName_.find(n);
        if (it != byName_.end()) {
            for (ClassObj* k : it->second.interfaces) {
                auto at = a.at.find(k);
                if (at != a.at.end()) found.emplace_back(at->second, k);
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<ClassObj*> out;
        for (auto& p : found) out.push_back(p.second);
        return out;
    }

private:
    struct Node {
        int32_t height = -1;
        bool onStack = false;
        bool done = false;
    };
    struct Holders {
        int32_t lowest = 0;
        std::vector<ClassObj*> interfaces;
    };

    static bool walked(ClassObj* x, ClassObj* i) { return i != nullptr && i != x && i->locals != nullptr; }

    Node* done(ClassObj* c) {
        auto it = nodes_.find(c);
        return it != nodes_.end() && it->second.done ? &it->second : nullptr;
    }

    // The names of x's scope: its own entries, and those of the scopes it
    // is based on, which every interface shares.
    void enterNames(ClassObj* x, int32_t h) {
        Scope::Table* own = x->locals->hashtable;
        std::unordered_set<const Name*> met;
        for (ScopeEntry* e : own->buckets) {
            for (; e != nullptr && e->scope != nullptr; e = e->shadowed) {
                if (e->obj == nullptr) continue;
                const Name* n = e->obj->name;
                if (e->scope->hashtable != own) {
                    shared_.insert(n);
                } else if (met.insert(n).second) {
                    auto [it, fresh] = byName_.try_emplace(n);
                    if (fresh || h < it->second.lowest) it->second.lowest = h;
                    it->second.interfaces.push_back(x);
                }
            }
        }
    }

    const Proj* proj_ = nullptr;
    uint64_t changes_ = 0;
    uint64_t epoch_ = 0;
    std::unordered_map<ClassObj*, Node> nodes_;
    std::unordered_map<const Name*, Holders> byName_;
    std::unordered_set<const Name*> shared_;
    std::shared_ptr<const InterfacesAbove> above_;
};

// The walk from c, checking c and the interfaces above it. Where no stub
// of c's classes has marked interfaces searched, only the interfaces that
// may hold f's name are visited, in the walk's order; `skipped` is then
// left with those above c, which the walk would have marked searched, or
// `skippedAbove` with c where none was visited.
bool checkAllOverriddenFrom(int32_t pos, FunObj* f, ClassObj* c, std::unordered_set<ClassObj*>& seen,
                            std::shared_ptr<const InterfacesAbove>& skipped, ClassObj*& skippedAbove) {
    if (c == nullptr || c->locals == nullptr || !seen.insert(c).second) return false;
    bool found = checkOverriddenAt(pos, f, c, seen);
    InterfaceNames& names = InterfaceNames::current();
    if (seen.size() == 1 && names.byName(c, f->name)) {
        if (!names.lowerThan(c, f->name)) {
            skippedAbove = c;
            return found;
        }
        std::shared_ptr<const InterfacesAbove> a = names.above(c);
        if (a->allInterfaces) {
            for (ClassObj* d : names.named(*a, f->name))
                if (seen.insert(d).second) checkOverriddenAt(pos, f, d, seen);
            skipped = a;
            return found;
        }
    }
    for (ClassObj* i : c->interfaces) {
        if (i != c) checkAllOverriddenIn(pos, f, i, seen);
    }
    return found;
}

// The methods f overrides in the interfaces of c's superclasses that the walk
// above did not reach. A superclass stands in for its interfaces' methods by
// an inherited or a declared implementation, or by one stub per signature;
// beside an inherited abstract method, or a second interface's method of the
// signature, there is none, and only such a method is found here.
void superInterfaceMethods(FunObj* f, ClassObj* c, std::unordered_set<ClassObj*>& seen, std::vector<FunObj*>& out) {
    if (c == nullptr || c->locals == nullptr || !seen.insert(c).second) return;
    if ((c->modifiers & SymTags::INTERFACE) != 0) {
        for (ScopeEntry* e = c->locals->lookup(f->name); e->scope != nullptr; e = e->next()) {
            auto* g = dynamic_cast<FunObj*>(e->obj);
            if (g != nullptr && g->owner == c && f->overrides(g)) out.push_back(g);
        }
    }
    for (ClassObj* i : c->interfaces) {
        if (i != c) superInterfaceMethods(f, i, seen, out);
    }
}

// The interfaces that c's superclasses name, each superclass completed
// first; a malformed, cyclic chain ends where it meets a class again.
// Each class walked keeps the nearest class above it that names one, so
// that the walk from a class below passes over the classes between.
std::vector<ClassObj*> superclassInterfaces(int32_t pos, ClassObj* c) {
    std::vector<ClassObj*> out;
    std::unordered_set<ClassObj*> classes{c};
    std::vector<ClassObj*> walked{c};
    auto names = [](ClassObj* s) {
        return std::any_of(s->interfaces.begin(), s->interfaces.end(), [s](ClassObj* i) { return i != s; });
    };
    ClassObj* s = c->superclass;
    for (; s != nullptr && classes.insert(s).second;) {
        s->complete(pos);
        for (ClassObj* i : s->interfaces) {
            if (i != s) out.push_back(i);
        }
        walked.push_back(s);
        bool kept = s->interfacesAboveIn == ClassObj::supertypesEpoch && (s->modifiers & SymTags::INCOMPLETE) == 0;
        s = kept ? s->interfacesAbove : s->superclass;
    }
    // Only a line that ends (no cycle met) is kept.
    if (s == nullptr) {
        ClassObj* above = nullptr;
        for (auto k = walked.rbegin(); k != walked.rend(); ++k) {
            (*k)->interfacesAbove = above;
            (*k)->interfacesAboveIn = ClassObj::supertypesEpoch;
            if (names(*k)) above = *k;
        }
    }
    return out;
}

}  // namespace

void FunDef::checkAllOverridden(ClassObj* c) {
    auto* f = dynamic_cast<FunObj*>(obj);
    // A constructor overrides nothing: the search up the hierarchy would
    // find no method for it.
    if (f == nullptr || f->isConstructor()) return;
    std::unordered_set<ClassObj*> seen;
    std::shared_ptr<const InterfacesAbove> skipped;
    ClassObj* skippedAbove = nullptr;
    // The walks below pass over what the walk from c has searched. Every
    // interface above c was read, so they are the same when taken now.
    auto searched = [&](const std::vector<ClassObj*>& more) {
        if (skippedAbove != nullptr && !more.empty()) skipped = InterfaceNames::current().above(skippedAbove);
        if (skipped != nullptr && !more.empty()) seen.insert(skipped->order.begin(), skipped->order.end());
        return more;
    };
    if (!checkAllOverriddenFrom(pos, f, c, seen, skipped, skippedAbove)) {
        // An abstract superclass read from a class file need not declare the
        // interface methods it leaves to its subclasses (a source one gets
        // stubs for them): f implements those of the superclasses' interfaces.
        for (ClassObj* i : searched(superclassInterfaces(pos, c))) checkAllOverriddenIn(pos, f, i, seen);
        return;
    }
    // An implementation answers to the throws clause of every interface
    // method it implements. Where the methods checked above allow what it
    // throws, the first such method further up that does not is reported.
    if ((f->modifiers & SymTags::STATIC) != 0 || f->typ == nullptr || (c->modifiers & SymTags::INTERFACE) != 0) return;
    std::vector<FunObj*> further;
    for (ClassObj* i : searched(superclassInterfaces(pos, c))) superInterfaceMethods(f, i, seen, further);
    if (further.empty()) return;
    for (ScopeEntry* e = c->locals->lookup(f->name); e->scope != nullptr; e = e->next()) {
        auto* g = dynamic_cast<FunObj*>(e->obj);
        if (g != nullptr && f->overrides(g) && g->typ != nullptr && Attr::unHandled(f->typ->thrownExcs(), g->typ->thrownExcs()) != nullptr)
            return;
    }
    for (FunObj* g : further) {
        if (g->typ == nullptr) continue;
        if (Typ* u = Attr::unHandled(f->typ->thrownExcs(), g->typ->thrownExcs())) {
            Report::error(pos, CompilerErrors::moreThrowsImplement, f, f->location(), g, g->location(), u);
            return;
        }
    }
}

bool FunDef::checkOverridden(int32_t pos, FunObj* f, FunObj* g, bool implements, bool sameResult, bool report) {
    bool impl = g->owner != nullptr && (g->owner->modifiers & SymTags::INTERFACE) != 0;
    auto lowest = [](int32_t bits) {
        for (int32_t i = 0; i <= 11; i++) if ((bits & (1 << i)) != 0) return Obj::modName(i);
        return std::string();
    };
    int32_t fm = f->modifiers;
    int32_t gm = g->modifiers;
    if ((gm & SymTags::FINAL) != 0 || ((gm & SymTags::STATIC) != 0 && (fm & SymTags::STATIC) == 0)) {
        if (report) Report::error(pos, CompilerErrors::cannotBeOverridden, f, f->location(),
                      lowest(gm & (SymTags::STATIC | SymTags::FINAL)), g, g->location());
    } else if ((gm & SymTags::STATIC) == 0 && (fm & SymTags::STATIC) != 0) {
        if (report) Report::error(pos, impl ? CompilerErrors::cannotImplement : CompilerErrors::cannotOverride, f, f->location(), g,
                      g->location());
    } else if (implements && protection(fm) > protection(gm)) {
        std::string access = (gm & SymTags::AccessMods) == 0 ? CompilerErrors::packageString.getMessage()
                                                             : lowest(gm & SymTags::AccessMods);
        if (report) Report::error(pos, impl ? CompilerErrors::weakerAccessImplement : CompilerErrors::weakerAccessOverride, f,
                      f->location(), g, g->location(), access);
    } else if (sameResult && f->typ && g->typ && f->typ->resTyp() != g->typ->resTyp()) {
        if (report) Report::error(pos, impl ? CompilerErrors::differentReturnImplement : CompilerErrors::differentReturnOverride, f,
                      f->location(), g, g->location(), g->typ->resTyp());
    } else if (Typ* u = implements && f->typ && g->typ ? Attr::unHandled(f->typ->thrownExcs(), g->typ->thrownExcs()) : nullptr) {
        if (report) Report::error(pos, impl ? CompilerErrors::moreThrowsImplement : CompilerErrors::moreThrowsOverride, f,
                      f->location(), g, g->location(), u);
    } else {
        return false;
    }
    return true;
}

}  // namespace compiler

namespace compiler {

Typ* VarDef::attr(Env* env, int32_t, Typ* pt) {
    if (obj == nullptr) enterFields(env);
    if (tag == ASTTags::ERROR) return typ = pt;
    auto* v = dynamic_cast<VarObj*>(obj);
    if (v == nullptr) return typ = pt;
    if (init != nullptr) {
        Obj* owner = env->scope->owner;
        bool field = owner != nullptr && owner->kind == SymTags::TYP;
        Env* ienv = env;
        Scope* scope = nullptr;
        // A field's initialiser is attributed in a room of its own, like a
        // method body: its environment and scope serve only while it is.
        std::optional<MethodScratch::Open> scratch;
        if (field) {
            scratch.emplace();
            Scope* base = env->enclClass ? env->enclClass->localScope : nullptr;
            if (base == nullptr) base = make<Scope>(nullptr, owner);
            base->owner = owner;
            scope = MethodScratch::duplicate(base);
            ienv = MethodScratch::env(env, this, scope);
            ienv->isStatic = env->isInterface() || (mods & SymTags::STATIC) != 0;
            // An anonymous class's initialisers throw into its creation
            // expression, where the context's handlers apply.
            if (!static_cast<ClassObj*>(owner)->isAnonymous()) ienv->reported = Attr::initializerReported(env, ienv->isStatic);
        }
        Typ* t = nullptr;
        try {
            t = Attr::attribTree(init, ienv, SymTags::VAL, v->typ);
        } catch (...) {
            if (scope != nullptr) scope->leave();
            throw;
        }
        if (v->initializer != nullptr) {
            v->initializer = nullptr;
            v->typ = Attr::constantVarTyp(v->typ, t);
        }
        if (scope != nullptr) scope->leave();
    }
    v->adr = VarObj::SEEN;
    return typ = pt;
}

}  // namespace compiler
