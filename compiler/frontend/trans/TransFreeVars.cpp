// Enclosing instances and captured locals: the synthetic `this$0` and
// `val$<name>` fields and parameters, the search for values a class must
// pass on, and the splicing of fields, parameters, initializations and
// arguments into the trees.
#include <algorithm>
#include <string>

#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/trans/TransInner.h"
#include "compiler/frontend/trans/TransState.h"
#include "compiler/frontend/tree/Trees.h"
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

using trans::M;

namespace {

ClassObj* envClass(Env* env) {
    return env != nullptr && env->enclClass != nullptr ? dynamic_cast<ClassObj*>(env->enclClass->obj) : nullptr;
}

// The class whose code encloses c's declaration (for a local class the
// class of its method).
ClassObj* outerClassOf(Obj* c) {
    return c->owner != nullptr ? dynamic_cast<ClassObj*>(c->owner->enclClass()) : nullptr;
}

// Captured variables of c in capture order (oldest first).
std::vector<FreeVars*> capturesOldestFirst(ClassObj* c) {
    std::vector<FreeVars*> r;
    for (FreeVars* f = InnerClassInfo::getFreeVars(c); f != nullptr; f = f->next) r.push_back(f);
    std::reverse(r.begin(), r.end());
    return r;
}

class OwnerScope {
public:
    explicit OwnerScope(Obj* o) : old_(M().setOwner(o)) {}
    ~OwnerScope() { M().setOwner(old_); }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    Obj* old_;
};

}  // namespace

VarObj* TransInner::getThis0Obj(ClassObj* c) {
    auto& cache = trans::this0Cache();
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    ClassObj* outer = outerClassOf(c);
    auto* v = compiler::make<VarObj>(SYNTHETIC | FINAL, TransUtil::this0S(), outer != nullptr ? outer->typ : nullptr, c);
    v->adr = VarObj::SEEN;
    cache.emplace(c, v);
    c->modifiers |= THIS0FIRST;
    return v;
}

VarObj* TransInner::getThis0Formal(FunObj* k) {
    auto& cache = trans::this0Cache();
    auto it = cache.find(k);
    VarObj* v;
    if (it != cache.end()) {
        v = it->second;
    } else {
        ClassObj* outer = outerClassOf(k->owner);
        v = compiler::make<VarObj>(0, TransUtil::thisPar(), outer != nullptr ? outer->typ : nullptr, k);
        v->adr = VarObj::SEEN;
        cache.emplace(k, v);
        k->owner->modifiers |= THIS0FIRST;
    }
    v->modifiers |= CAPTURED;
    return v;
}

compiler::VarDef* TransInner::this0VarDef(ClassObj* c, Env* env) {
    VarObj* f = getThis0Obj(c);
    compiler::VarDef* d = M().VarDef(f, nullptr, env);
    d->dcltyp = QualType(outerClassOf(c));
    return d;
}

VarObj* TransInner::addFreeVar(int32_t pos, VarObj* v, ClassObj* c) {
    if ((v->modifiers & FINAL) == 0 && pos != 0) Report::error(pos, CompilerErrors::nonFinalFree, v);
    return InnerClassInfo::getFreeVarObj(v, c);
}

bool TransInner::noteConstantReads(AST* t, Env* env) {
    int32_t tag = t->tag;
    if (auto* id = dynamic_cast<compiler::Ident*>(t)) {
        auto* v = dynamic_cast<VarObj*>(id->obj);
        if (v == nullptr || v->owner == nullptr || v->owner->kind != FUN) return false;
        // The outermost class around the read that is inside v's method.
        Obj* home = v->owner->enclClass();
        ClassObj* reader = nullptr;
        for (Env* e = env; e != nullptr && envClass(e) != nullptr && envClass(e) != home; e = e->outer) reader = envClass(e);
        if (reader == nullptr) return true;
        std::vector<VarObj*>& reads = trans::constantReads()[reader];
        if (std::find(reads.begin(), reads.end(), v) == reads.end()) reads.push_back(v);
        return false;
    }
    if (auto* b = dynamic_cast<Binop*>(t)) {
        // Operands of && and || are conditions, and so is that of !.
        if (tag == ASTTags::AND || tag == ASTTags::OR) return false;
        bool own = noteConstantReads(b->left, env);
        return noteConstantReads(b->right, env) || own;
    }
    if (auto* u = dynamic_cast<compiler::Unop*>(t)) return tag != ASTTags::NOT && noteConstantReads(u->operand, env);
    if (auto* c = dynamic_cast<Conditional*>(t); c != nullptr && tag == ASTTags::CONDEXPR) {
        // Both arms: a local a class body uses is required however the
        // body's own code runs; boolean arms are conditions.
        if (c->thenpart->typ != nullptr && c->thenpart->typ->tag == BOOLEAN) return false;
        bool own = noteConstantReads(c->thenpart, env);
        return noteConstantReads(c->elsepart, env) || own;
    }
    if (auto* o = dynamic_cast<Typeop*>(t)) return noteConstantReads(o->expr, env);
    return false;
}

AST* TransInner::accessFreeVar(int32_t pos, VarObj* v, Env* env) {
    Obj* home = v->owner != nullptr ? v->owner->enclClass() : nullptr;
    Env* last = nullptr;
    for (Env* e = env; e != nullptr && envClass(e) != nullptr && envClass(e) != home; e = e->outer) {
        last = e;
        // A class without an enclosing instance (one created in the arguments
        // of this(...) or super(...)) keeps the value itself.
        if ((envClass(e)->modifiers & STATIC) != 0) break;
    }
    if (last == nullptr) return M().Ident(static_cast<Obj*>(v));
    ClassObj* c = envClass(last);
    VarObj* f = addFreeVar(pos, v, c);
    // Only code of c's constructor itself reads the value from its parameter;
    // a class declared in that constructor (an anonymous class's initialiser
    // keeps the constructor as its method) reaches c's field.
    if (enclConstr != nullptr && enclConstr->owner == c && envClass(env) == c) {
        compiler::Ident* id = M().Ident(static_cast<Obj*>(v));
        trans::localFreeVarCache()[enclConstr].push_back(id);
        return id;
    }
    compiler::Select* s = M().Select(makeThis(pos, c), static_cast<Obj*>(f));
    f->modifiers |= CAPTURED;
    return accessMember(s, env);
}

void TransInner::findMissingFreeVars() {
    int32_t last = -1;
    std::vector<ClassObj*> visited;
    while (last < FreeVars::totalNum) {
        last = FreeVars::totalNum;
        visited.clear();
        for (TreeAndEnv* l = InnerClassInfo::getAllClassDefs(); l != nullptr; l = l->tail) {
            auto* d = static_cast<compiler::ClassDef*>(l->tree);
            auto* c = static_cast<ClassObj*>(d->obj);
            if (std::find(visited.begin(), visited.end(), c) == visited.end()) findMissingFreeVars(c, d->localEnv, visited);
        }
        for (TreeAndEnv* l = freevarsNodes().elems; l != nullptr; l = l->tail) {
            auto* n = static_cast<NewClass*>(l->tree);
            if (n->constructor == nullptr) continue;
            auto* nc = static_cast<ClassObj*>(n->constructor->owner);
            OwnerScope o(envClass(l->env));
            for (FreeVars* f : capturesOldestFirst(nc)) accessFreeVar(0, f->oldvar, l->env);
        }
    }
}

void TransInner::findMissingFreeVars(ClassObj* c, Env* env, std::vector<ClassObj*>& visited) {
    visited.push_back(c);
    ClassObj* sup = c->superclass;
    if (sup == nullptr) return;
    if (std::find(visited.begin(), visited.end(), sup) == visited.end()) {
        if (compiler::ClassDef* sd = InnerClassInfo::getClassDef(sup)) findMissingFreeVars(sup, sd->localEnv, visited);
    }
    OwnerScope o(c);
    for (FreeVars* f : capturesOldestFirst(sup)) accessFreeVar(0, f->oldvar, env);
}

void TransInner::passAdditionalParams() {
    passAdditionalParams(InnerClassInfo::getAllClassDefs());
    passAdditionalParams(fixupNodes().elems);
    passAdditionalParams(freevarsNodes().elems);
    retargetQueues();
}

void TransInner::passAdditionalParams(TreeAndEnv* list) {
    for (TreeAndEnv* l = list; l != nullptr; l = l->tail) {
        int32_t oldPos = M().setPos(l->tree->pos);
        OwnerScope o(envClass(l->env));
        switch (l->tree->tag) {
            case ASTTags::APPLY: passApply(static_cast<compiler::Apply*>(l->tree), l->env); break;
            case ASTTags::NEWCLASS: passNewClass(static_cast<NewClass*>(l->tree), l->env); break;
            case ASTTags::CLASSDEF: passClassDef(static_cast<compiler::ClassDef*>(l->tree), l->env); break;
            case ASTTags::FUNDEF: passFunDef(static_cast<compiler::FunDef*>(l->tree), l->env); break;
            default: M().setPos(oldPos); throw CompilerError();
        }
        M().setPos(oldPos);
    }
}

void TransInner::passClassDef(compiler::ClassDef* d, Env* env) {
    auto* c = static_cast<ClassObj*>(d->obj);
    VarDefArray defs = additionalDefs(c, env);
    if (d->body != nullptr && !defs.empty()) {
        ASTArray stats(defs.begin(), defs.end());
        stats.insert(stats.end(), d->body->stats.begin(), d->body->stats.end());
        d->body->stats = stats;
    }
    if (c->owner != nullptr && c->owner->kind == TYP && (c->modifiers & LOCAL_CLASS) == 0) c->modifiers |= THIS0FIRST;
    if (c->owner != nullptr) c->owner = c->owner->enclClass();
}

VarDefArray TransInner::additionalDefs(ClassObj* c, Env* env) {
    VarDefArray r;
    if (firstArgIsThis0(c) && trans::this0Cache().count(c) != 0) r.push_back(this0VarDef(c, env));
    for (FreeVars* f : capturesOldestFirst(c)) {
        if ((f->newvar->modifiers & CAPTURED) != 0) r.push_back(M().VarDef(f->newvar, nullptr, env));
    }
    return r;
}

void TransInner::passFunDef(compiler::FunDef* k, Env* env) {
    auto* ks = static_cast<FunObj*>(k->obj);
    ClassObj* c = envClass(env);
    if (c == nullptr) c = static_cast<ClassObj*>(ks->owner);
    std::vector<FreeVars*> fv = capturesOldestFirst(c);
    bool this0First = firstArgIsThis0(c);
    size_t nparams = fv.size() + (this0First ? 1 : 0);
    bool initThis0 = this0First && trans::this0Cache().count(c) != 0;

    Env* kenv = k->localEnv != nullptr ? k->localEnv : env;
    Scope* scope = kenv->scope;
    bool reopened = false;
    if (scope != nullptr && !scope->valid && !scope->buried) {
        scope->restore();
        reopened = true;
    }
    auto& map = trans::formalMaps()[ks];
    std::vector<Typ*> newTypes(nparams, nullptr);
    VarDefArray newParams(nparams, nullptr);
    ASTArray inits;
    size_t slot = nparams - fv.size();
    for (FreeVars* f : fv) {
        auto* p = compiler::make<VarObj>(0, f->newvar->name, f->newvar->typ, ks);
        map[f->oldvar] = p;
        newTypes[slot] = f->newvar->typ;
        newParams[slot] = M().VarDef(p, nullptr, kenv);
        if ((f->newvar->modifiers & CAPTURED) != 0) inits.push_back(M().initField(f->newvar, p));
        slot++;
    }
    if (this0First) {
        bool had = trans::this0Cache().count(ks) != 0;
        VarObj* t0 = getThis0Formal(ks);
        if (!had) t0->modifiers &= ~CAPTURED;
        newTypes[0] = t0->typ;
        newParams[0] = M().VarDef(t0, nullptr, kenv);
        newParams[0]->dcltyp = QualType(outerClassOf(c));
        if (initThis0) inits.insert(inits.begin(), M().initField(getThis0Obj(c), t0));
    }
    if (reopened) scope->leave();

    // An anonymous class takes the captured values after the declared
    // arguments: they are evaluated first and may assign the captured local
    // (new T(i = 1) { ... i ... }). Its only creation is the one that declares it.
    size_t lead = c->isAnonymous() ? nparams - fv.size() : nparams;
    VarDefArray params(newParams.begin(), newParams.begin() + lead);
    params.insert(params.end(), k->params.begin(), k->params.end());
    params.insert(params.end(), newParams.begin() + lead, newParams.end());
    k->params = params;
    const std::vector<Typ*>* old = ks->typ != nullptr ? ks->typ->argTyps() : nullptr;
    std::vector<Typ*> args(newTypes.begin(), newTypes.begin() + lead);
    if (old != nullptr) args.insert(args.end(), old->begin(), old->end());
    args.insert(args.end(), newTypes.begin() + lead, newTypes.end());
    ks->typ = FunTyp::make(args, ks->typ != nullptr ? ks->typ->resTyp() : Proj::cur->voidTyp,
                           ks->typ != nullptr ? ks->typ->thrownExcs() : nullptr);

    auto q = trans::localFreeVarCache().find(ks);
    if (q != trans::localFreeVarCache().end()) {
        for (compiler::Ident* id : q->second) {
            auto it = map.find(id->obj);
            Basic::assertTrue(it != map.end(), "ti989");
            id->obj = it->second;
            id->name = it->second->name;
        }
        q->second.clear();
    }

    if (!inits.empty() && k->body != nullptr) {
        ASTArray stats;
        auto& old = k->body->stats;
        // The outer instance and the captured values are stored before the
        // superclass's constructor runs: a method it calls that this class
        // overrides already sees them. After this(...) they are stored again.
        bool superCall = !old.empty() && compiler::FunDef::isSelfCall(old[0]) &&
                         static_cast<compiler::Apply*>(static_cast<compiler::Exec*>(old[0])->expr)->fn->tag == ASTTags::SUPER;
        if (superCall) stats.insert(stats.end(), inits.begin(), inits.end());
        if (!old.empty()) stats.push_back(old[0]);
        if (!superCall) stats.insert(stats.end(), inits.begin(), inits.end());
        if (old.size() > 1) stats.insert(stats.end(), old.begin() + 1, old.end());
        k->body->stats = stats;
    }
}

void TransInner::retargetQueues() {
    // Creations and constructor calls met after their constructor was fixed
    // (a local class made inside another local class's constructor) left
    // identifiers that still name the captured local: point them at the
    // constructor's parameters too.
    for (auto& [ks, ids] : trans::localFreeVarCache()) {
        if (ids.empty()) continue;
        auto m = trans::formalMaps().find(ks);
        for (compiler::Ident* id : ids) {
            bool found = m != trans::formalMaps().end() && m->second.count(id->obj) != 0;
            Basic::assertTrue(found, "ti989");
            VarObj* p = m->second.at(id->obj);
            id->obj = p;
            id->name = p->name;
        }
        ids.clear();
    }
}

void TransInner::passNewClass(NewClass* n, Env* env) {
    enclConstr = nullptr;
    if (env != nullptr && env->enclMeth != nullptr && env->enclMeth->isConstructor())
        enclConstr = dynamic_cast<FunObj*>(env->enclMeth->obj);
    auto* ks = static_cast<FunObj*>(n->constructor);
    bool checkOuter = false;
    ASTArray extra = additionalArgs(ks, n->encl, env, checkOuter);
    auto* c = static_cast<ClassObj*>(ks->owner);
    // An anonymous class's constructor takes the captured values last.
    size_t lead = c->isAnonymous() ? extra.size() - capturesOldestFirst(c).size() : extra.size();
    if (n->checkedArg >= 0) n->checkedArg += static_cast<int32_t>(lead);
    if (checkOuter) n->checkedArg = 0;
    ASTArray args(extra.begin(), extra.begin() + lead);
    args.insert(args.end(), n->args.begin(), n->args.end());
    args.insert(args.end(), extra.begin() + lead, extra.end());
    n->args = args;
    n->encl = nullptr;
    enclConstr = nullptr;
}

void TransInner::passApply(compiler::Apply* a, Env* env) {
    auto* f = static_cast<compiler::Self*>(a->fn);
    enclConstr = env != nullptr && env->enclMeth != nullptr ? dynamic_cast<FunObj*>(env->enclMeth->obj) : nullptr;
    auto* ks = static_cast<FunObj*>(f->constructor);
    a->args = TransUtil::append(additionalArgs(ks, f->encl, env, f->checkOuter), a->args);
    f->encl = nullptr;
    enclConstr = nullptr;
}

ASTArray TransInner::additionalArgs(FunObj* ks, AST* e, Env* env, bool& checkOuter) {
    auto* c = static_cast<ClassObj*>(ks->owner);
    std::vector<FreeVars*> fv = capturesOldestFirst(c);
    bool outerSlot = e != nullptr && firstArgIsThis0(c);
    checkOuter = false;
    ASTArray r;
    if (outerSlot) {
        // `this` and the outer instances reached from it (this$0 fields and
        // parameters) are never null and may be dropped when unused; any other
        // qualifier (`o.new Inner()`, `o.super()`) is evaluated and checked, as
        // the language has a null one throw NullPointerException.
        Obj* sym = e->tag == ASTTags::IDENT || e->tag == ASTTags::SELECT ? static_cast<IdRef*>(e)->obj : nullptr;
        // An anonymous class's constructor passes on what its creation gave
        // (and checked there).
        bool passedOn = sym != nullptr && sym->kind == VAR && sym->owner != nullptr && sym->owner->kind == FUN &&
                        sym->owner->owner != nullptr && sym->owner->owner->kind == TYP &&
                        static_cast<ClassObj*>(sym->owner->owner)->isAnonymous();
        bool outerOfThis = e->tag == ASTTags::THIS || e->tag == ASTTags::SUPER ||
                           (sym != nullptr && (sym->kind == TYP || (sym->modifiers & SYNTHETIC) != 0 ||
                                               sym->name == TransUtil::this0S() || passedOn));
        auto unused = [](const Obj* k) {
            auto formal = trans::this0Cache().find(k);
            return formal == trans::this0Cache().end() || (formal->second->modifiers & CAPTURED) == 0;
        };
        // An access constructor hands the outer instance on to the private
        // constructor: that constructor's use of it counts too.
        bool unusedFormal = unused(ks);
        if (unusedFormal && (ks->modifiers & SYNTHETIC) != 0)
            if (const Obj* target = AccessMethods::accessTarget(ks)) unusedFormal = unused(target);
        bool useNull = InnerClassInfo::getClassDef(c) != nullptr && trans::this0Cache().count(c) == 0 && unusedFormal &&
                       outerOfThis && (e->tag != ASTTags::SELECT || (sym != nullptr && sym->kind == TYP));
        checkOuter = !outerOfThis;
        r.push_back(useNull ? static_cast<AST*>(M().Null()) : e);
    }
    for (FreeVars* f : fv) r.push_back(accessFreeVar(0, f->oldvar, env));
    return r;
}

void TransInner::fixTypes(TreeAndEnv* list) {
    for (TreeAndEnv* l = list; l != nullptr; l = l->tail) {
        if (l->tree == nullptr || l->tree->tag != ASTTags::APPLY) continue;
        auto* f = dynamic_cast<compiler::Self*>(static_cast<compiler::Apply*>(l->tree)->fn);
        if (f != nullptr && f->constructor != nullptr) f->typ = f->constructor->typ;
    }
}

}  // namespace compiler
