// Attribution of class declarations: the class initialiser symbol, the search
// for undefined abstract methods, the checks of implemented interface
// methods, the members with their reachability, cycles of this(...) calls,
// and the normalisation of the body before code generation.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Log.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/FunTyp.h"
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

bool isMethod(const Obj* o) { return o != nullptr && o->kind == SymTags::FUN; }

// Members are attributed in the unit's source; a local class may be met while
// another source is current only through entering on demand, so keep it.
struct SourceGuard {
    Storage* previous;
    explicit SourceGuard(Storage* s) : previous(s != nullptr ? Report::useSource(s) : Report::source) {}
    ~SourceGuard() { Report::useSource(previous); }
};

}  // namespace

Typ* ClassDef::attr(Env* env, int32_t, Typ* pt) {
    MethodScratch::keep();
    bool done = tag == ASTTags::ERROR || (localEnv != nullptr && localScope == nullptr);
    if (!done && localEnv == nullptr) {
        // A local or anonymous class met during attribution.
        enter(env);
        enterFields(env);
    }
    auto* c = dynamic_cast<ClassObj*>(obj);
    if (!done && c != nullptr && obj != Predef::errObj && !fatallyFlawed(c)) {
        Proj* proj = Proj::cur;
        SourceGuard guard(localEnv && localEnv->toplevel ? localEnv->toplevel->source : nullptr);
        int32_t cm = SymTags::STATIC | (c->modifiers & SymTags::STRICTFP);
        clinit = make<FunObj>(cm, Basic::clinitS(), FunTyp::make({}, proj->voidTyp, nullptr), c);
        clinit->pos = body != nullptr ? body->pos : pos;

        if ((c->modifiers & (SymTags::INTERFACE | SymTags::ABSTRACT)) == 0) {
            c->modifiers |= SymTags::ABSTRACT;
            FunObj* undef = nullptr;
            try {
                undef = firstUndef(c, c);
            } catch (...) {
                c->modifiers &= ~SymTags::ABSTRACT;
                throw;
            }
            c->modifiers &= ~SymTags::ABSTRACT;
            if (undef != nullptr) Report::error(pos, CompilerErrors::shouldBeAbstract, c, undef, undef->location());
        }
        if ((c->modifiers & SymTags::INTERFACE) == 0) checkInterfaceMethods(c);

        if (body != nullptr) {
            body->typ = proj->voidTyp;
            std::vector<AST*> members(body->stats.begin(), body->stats.end());
            for (AST* m : members) {
                if (m == nullptr) continue;
                // A stub stands for interface methods the class inherits and
                // does not declare: it overrides nothing of its own (its checks
                // are the interfaces' clash, 487, and the merged throws of a call).
                if (m->tag == ASTTags::FUNDEF) {
                    Obj* o = static_cast<FunDef*>(m)->obj;
                    if (o != nullptr && o->kind == SymTags::FUN && stubs_.count(static_cast<FunObj*>(o)) != 0) continue;
                }
                QuietIfFaulty quiet(m);
                int32_t errorsBefore = Report::errorCount();
                int32_t unreportedBefore = Attr::unreportedCount;
                int32_t unreachableBefore = Attr::unreachableCount;
                m->attr(localEnv, SymTags::VAL, proj->voidTyp);
                // Of the static fields of a local or anonymous class in a
                // static context, only constants are allowed (the other static
                // members were refused when the class was entered).
                constexpr int32_t staticLocal = SymTags::LOCAL_CLASS | SymTags::STATIC;
                if (m->tag == ASTTags::VARDEF && (mods & staticLocal) == staticLocal) {
                    Obj* v = static_cast<VarDef*>(m)->obj;
                    if (v != nullptr && (v->modifiers & SymTags::STATIC) != 0 && (v->typ == nullptr || !v->typ->isConstant()))
                        Report::error(m->pos, CompilerErrors::cannotBeStatic, v, c);
                }
                // An initialiser runs inside every constructor or the class
                // initialisation: it must be able to complete normally. (Not
                // after its own errors: a refused jump cannot complete either.
                // An unreported exception is no such error: the throw is a
                // jump all the same; nor is an unreachable statement, after
                // which the check goes on.)
                if (m->alive() != AST::ALIVE && m->tag == ASTTags::BLOCK &&
                    (Report::log == nullptr ||
                     Report::log->nerrors() - errorsBefore ==
                         (Attr::unreportedCount - unreportedBefore) + (Attr::unreachableCount - unreachableBefore)))
                    Report::error(m->pos, CompilerErrors::initializerCompletes);
            }
            checkConstructorsNonCyclic(body->stats);
        }
        if (c->owner != nullptr && c->owner->kind != SymTags::PCK && localEnv->toplevel != nullptr)
            localEnv->toplevel->nestedClasses = true;
        localScope = nullptr;
    }
    return typ = pt;
}

FunObj* ClassDef::firstUndef(ClassObj* c, ClassObj* d) {
    std::unordered_set<ClassObj*> seen;
    return firstUndef(c, d, seen);
}

// Each supertype is searched once: a malformed hierarchy (a class named in
// an implements clause that extends the class) may be cyclic.
FunObj* ClassDef::firstUndef(ClassObj* c, ClassObj* d, std::unordered_set<ClassObj*>& seen) {
    if (d == nullptr || !seen.insert(d).second) return nullptr;
    d->complete(c->pos);  // a class from a class file may not be read yet
    if ((d->modifiers & (SymTags::INTERFACE | SymTags::ABSTRACT)) == 0) return nullptr;
    FunObj* undef = d->locals != nullptr ? firstUndef(c, d->locals) : nullptr;
    // An interface's superclass is Object, which has no abstract methods.
    if (undef == nullptr && (d->modifiers & SymTags::INTERFACE) == 0 && d->superclass != nullptr && d->superclass != d)
        undef = firstUndef(c, d->superclass, seen);
    for (size_t i = 0; undef == nullptr && i < d->interfaces.size(); i++) {
        if (d->interfaces[i] != d) undef = firstUndef(c, d->interfaces[i], seen);
    }
    return undef;
}

bool ClassDef::inherits(ClassObj* c, Obj* m) {
    if (m->owner == c) return true;
    if ((m->modifiers & SymTags::PRIVATE) != 0) return false;
    if ((m->modifiers & (SymTags::PUBLIC | SymTags::PROTECTED)) != 0) return true;
    return Attr::inheritedThroughPackage(c, m);
}

FunObj* ClassDef::firstUndef(ClassObj* c, Scope* s) {
    for (ScopeEntry* e = s->elems; e != nullptr; e = e->sibling) {
        Obj* m = e->obj;
        if (!isMethod(m) || (m->modifiers & SymTags::ABSTRACT) == 0) continue;
        m->complete(c->pos);
        auto* absFun = static_cast<FunObj*>(m);
        bool defined = false;
        auto defines = [&](Obj* o) {
            o->complete(c->pos);
            return isMethod(o) && (o->modifiers & SymTags::ABSTRACT) == 0 && static_cast<FunObj*>(o)->overrides(absFun) &&
                   inherits(c, o);
        };
        if (NameChain* ch = c->locals->chain(m->name)) {
            // Of thousands of overloads, those of the abstract method's
            // parameter types, above the first entry of s.
            int32_t ofScope = ch->highest(ch->ofScope, s, [s](ScopeEntry* e) { return e->scope == s; });
            for (int32_t i : ch->withParamsOf(absFun)) {
                if (i <= ofScope) break;
                if (defines(ch->entries[static_cast<size_t>(i)]->obj)) {
                    defined = true;
                    break;
                }
            }
        } else {
            for (ScopeEntry* x = c->locals->lookup(m->name, c->pos); x->scope != nullptr; x = x->next(c->pos)) {
                if (x->scope == s) break;
                if (defines(x->obj)) {
                    defined = true;
                    break;
                }
            }
        }
        if (!defined) return absFun;
    }
    return nullptr;
}

void ClassDef::checkInterfaceMethods(ClassObj* d) {
    std::unordered_set<ClassObj*> seen;
    checkInterfaceMethods(d, seen);
}

void ClassDef::checkInterfaceMethods(ClassObj* d, std::unordered_set<ClassObj*>& seen) {
    auto* self = static_cast<ClassObj*>(obj);
    for (ClassObj* i : d->interfaces) {
        // An interface reached along two paths is checked once.
        if (i == nullptr || i == d || i->locals == nullptr || !seen.insert(i).second) continue;
        for (ScopeEntry* e = i->locals->elems; e != nullptr; e = e->sibling) {
            Obj* m = e->obj;
            m->complete(pos);
            if (!isMethod(m)) continue;
            auto* g = static_cast<FunObj*>(m);
            // A superclass's method that the class does not inherit
            // implements nothing. A method of this class is checked by its
            // own attribution, at its position; here only inherited
            // implementations.
            auto implementation = [&](Obj* o) {
                o->complete(pos);
                if (!isMethod(o) || !static_cast<FunObj*>(o)->overrides(g) || !inherits(self, o)) return false;
                if (o->owner != self)
                    FunDef::checkOverridden(pos, static_cast<FunObj*>(o), g, (o->modifiers & SymTags::ABSTRACT) == 0);
                return true;
            };
            if (NameChain* ch = self->locals->chain(g->name)) {
                // Of thousands of overloads, those of g's parameter types.
                for (int32_t i : ch->withParamsOf(g))
                    if (implementation(ch->entries[static_cast<size_t>(i)]->obj)) break;
                continue;
            }
            for (ScopeEntry* x = self->locals->lookup(g->name, pos); x->scope != nullptr; x = x->next(pos))
                if (implementation(x->obj)) break;
        }
        checkInterfaceMethods(i, seen);
    }
}

void ClassDef::checkConstructorsNonCyclic(const ASTArray& defs) {
    // Constructor -> the constructor of the same class it calls first, in the
    // order the calls were met (which decides the constructor named).
    std::unordered_map<Obj*, Obj*> next;
    std::vector<Obj*> order;
    for (AST* d : defs) {
        if (d == nullptr || d->tag != ASTTags::FUNDEF) continue;
        auto* f = static_cast<FunDef*>(d);
        if (f->obj == nullptr || f->nextConstructor == nullptr || f->nextConstructor->owner != f->obj->owner) continue;
        if (next.emplace(f->obj, f->nextConstructor).second) order.push_back(f->obj);
    }
    auto step = [&next](Obj* o) -> Obj* {
        if (o == nullptr) return nullptr;
        auto it = next.find(o);
        return it == next.end() ? nullptr : it->second;
    };
    for (Obj* key : order) {
        Obj* slow = key;
        Obj* fast = step(key);
        while (fast != nullptr && slow != fast) {
            slow = step(slow);
            fast = step(fast);
            if (fast != nullptr) fast = step(fast);
        }
        if (fast != nullptr && slow == fast) {
            Report::error(slow->pos, CompilerErrors::cyclicConstructors, slow);
            return;
        }
    }
}

void ClassDef::normalize() {
    if (body == nullptr) return;
    std::vector<AST*> instanceInits, staticInits, members;
    for (AST* m : body->stats) {
        if (m == nullptr) continue;
        switch (m->tag) {
            case ASTTags::VARDEF: {
                auto* v = static_cast<VarDef*>(m);
                Typ* t = v->obj != nullptr ? v->obj->typ : nullptr;
                bool isStatic = v->obj != nullptr && (v->obj->modifiers & SymTags::STATIC) != 0;
                // A constant static field takes its value from the class file's
                // attribute; the JVM ignores that for an instance field, so each
                // constructor stores it as it stores any other initialiser.
                if (v->init != nullptr && t != nullptr && (!t->isConstant() || !isStatic)) {
                    (isStatic ? staticInits : instanceInits).push_back(v->initialAssignment());
                    v->init = nullptr;
                }
                members.push_back(m);
                break;
            }
            case ASTTags::BLOCK:
                ((static_cast<Block*>(m)->mods & SymTags::STATIC) != 0 ? staticInits : instanceInits).push_back(m);
                break;
            case ASTTags::FUNDEF:
                members.push_back(m);
                break;
            case ASTTags::ERROR:
                break;
            default:
                throw CompilerError("normalize " + std::to_string(m->tag));
        }
    }
    if (!instanceInits.empty()) {
        for (AST* m : members) {
            if (m->tag == ASTTags::FUNDEF) static_cast<FunDef*>(m)->normalize(instanceInits);
        }
    }
    auto* c = dynamic_cast<ClassObj*>(obj);
    if (c != nullptr && clinit != nullptr && staticInits.empty() && !Proj::cur->switches->nativ) {
        // No class initialiser will assign a blank static final: each one is
        // left unassigned, which the initialiser's own check would report.
        for (AST* m : members) {
            if (m->tag != ASTTags::VARDEF) continue;
            auto* v = static_cast<VarDef*>(m);
            constexpr int32_t blankStatic = SymTags::STATIC | SymTags::FINAL;
            if (v->obj != nullptr && (v->obj->modifiers & blankStatic) == blankStatic && v->init == nullptr &&
                v->obj->typ != nullptr && !v->obj->typ->isConstant())
                Report::error(v->pos, CompilerErrors::notInitialized, v->obj);
        }
    }
    if (c != nullptr && clinit != nullptr && (!staticInits.empty() || Proj::cur->switches->nativ)) {
        int32_t at = staticInits.empty() ? body->pos : staticInits.front()->pos;
        int32_t cm = SymTags::STATIC | (c->modifiers & SymTags::STRICTFP);
        auto* def = make<FunDef>(at, ASTTags::FUNDEF, clinit->name, cm, nullptr, nullptr, nullptr, nullptr);
        ASTS* stats = ASTS::make();
        if (staticInits.empty()) {
            auto* ret = make<Return>(at, nullptr);
            ret->enclBlock = def;
            ret->typ = Proj::cur->voidTyp;
            stats->append(ret);
        } else {
            for (AST* s : staticInits) stats->append(s);
        }
        def->body = make<Block>(at, at + 1, stats);
        def->body->typ = Proj::cur->voidTyp;
        def->obj = clinit;
        def->typ = Proj::cur->voidTyp;
        def->localEnv = localEnv;
        if (c->locals != nullptr) c->locals->enter(clinit);
        members.push_back(def);
    }
    body->stats = members;
}

}  // namespace compiler
