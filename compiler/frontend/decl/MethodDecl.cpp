// Method, constructor and catch-clause declarations: attribution of the body
// (with the implicit super() call and the body checks), reachability, the
// instance initialisers moved into constructors, blank final fields, and code
// generation with the wide-jump retry.
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Bits.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

using S = SymTags;

bool erroneous(const Obj* o) {
    return o == nullptr || o == Predef::errObj || o->typ == nullptr || o->typ->tag == S::ERRTYP;
}

// The fields of the method's class that blank-final tracking looks at.
template <class F>
void eachFinalField(Obj* method, F f) {
    auto* c = method != nullptr ? dynamic_cast<ClassObj*>(method->owner) : nullptr;
    if (c == nullptr || c->locals == nullptr) return;
    for (VarObj* v : c->ownFinalVars()) {
        if (v->owner == c && (v->modifiers & S::FINAL) != 0) f(v);
    }
}

// The fields of the method's class that blank-final tracking may have
// entered: its constants are never, so a method's returns of a class of
// thousands of constants visit none of them.
template <class F>
void eachTrackedFinal(Obj* method, F f) {
    auto* c = method != nullptr ? dynamic_cast<ClassObj*>(method->owner) : nullptr;
    if (c == nullptr || c->locals == nullptr) return;
    for (VarObj* v : c->trackedFinals) {
        if (v->owner == c) f(v);
    }
}

}  // namespace

// ---- attribution

Typ* FunDef::attr(Env* env, int32_t, Typ* pt) {
    if (obj == nullptr) enterFields(env);
    if (erroneous(obj)) return typ;
    Proj* proj = Proj::cur;
    for (AST* t : thrownlist) {
        if (t != nullptr && t->typ != nullptr) Attr::checkTyp(t->pos, t->typ, proj->throwableTyp);
    }
    if (tag == ASTTags::FUNDEF && name != nullptr) checkAllOverridden(static_cast<ClassObj*>(obj->owner));
    typ = pt;
    if (body == nullptr) {
        if (!env->isInterface() && (mods & (S::ABSTRACT | S::NATIVE)) == 0)
            Report::error(pos, CompilerErrors::missingBody);
        return typ;
    }
    const ErrorInfo* refused = nullptr;
    if (env->isInterface()) refused = &CompilerErrors::interfaceMethodsString;
    else if ((mods & S::ABSTRACT) != 0) refused = &CompilerErrors::abstractMethodsString;
    else if ((mods & S::NATIVE) != 0) refused = &CompilerErrors::nativeMethodsString;
    if (refused != nullptr) {
        Report::error(pos, CompilerErrors::cannotHaveBody, refused->getMessage());
        body = nullptr;
        return typ;
    }
    // An internal error thrown from inside abandons the compile; the scope
    // is then left as it is.
    localEnv->scope->restore();
    std::optional<MethodScratch::Open> scratch;
    if (tag == ASTTags::FUNDEF) scratch.emplace();
    if (tag == ASTTags::FUNDEF) attrFun();
    else typ = body->attr(localEnv, S::VAL, pt);
    localEnv->scope->leave();
    return typ;
}

void FunDef::attrFun() {
    auto* f = static_cast<FunObj*>(obj);
    size_t first = 0;
    if (isConstructor() && f->owner != nullptr && !f->owner->isRoot()) {
        attrConstructorCall();
        first = 1;
    }
    Typ* res = f->typ->resTyp();
    body->typ = res;
    // The body's declarations go into a scope nested in the parameters' one,
    // so that a local redeclaring a parameter is reported as such (469).
    Scope* params = localEnv->scope;
    localEnv->scope = MethodScratch::duplicate(params);
    for (size_t i = first; i < body->stats.size(); i++) {
        AST* s = body->stats[i];
        if (s == nullptr) continue;
        QuietIfFaulty quiet(s);
        Typ* t = s->attr(localEnv, S::VAL, res);
        body->typ = Attr::join(s->pos, body->typ, t);
    }
    // Kept for the debugger's expression compiler, which looks for the
    // locals in effect at a line of the body.
    body->localEnv = MethodScratch::env(localEnv, body, localEnv->scope);
    MethodScratch::clearLater(&body->localEnv);
    localEnv->scope->leave();
    localEnv->scope = params;
}

bool FunDef::isSelfCall(AST* tree) {
    if (tree == nullptr || tree->tag != ASTTags::EXEC) return false;
    AST* e = static_cast<Exec*>(tree)->expr;
    if (e == nullptr || e->tag != ASTTags::APPLY) return false;
    AST* fn = static_cast<Apply*>(e)->fn;
    return fn != nullptr && (fn->tag == ASTTags::THIS || fn->tag == ASTTags::SUPER);
}

void FunDef::attrConstructorCall() {
    if (body->stats.empty() || !isSelfCall(body->stats[0])) {
        auto* callee = make<Self>(pos, ASTTags::SUPER, nullptr);
        body->pushStat(make<Exec>(pos, make<Apply>(pos, callee, nullptr)));
    }
    AST* first = body->stats[0];
    first->attr(localEnv, S::CONSTR, Proj::cur->voidTyp);
    auto* callee = static_cast<Self*>(static_cast<Apply*>(static_cast<Exec*>(first)->expr)->fn);
    nextConstructor = callee->constructor;
}

int FunDef::alive() {
    if (erroneous(obj) || body == nullptr) return ALIVE;
    int live = body->alive();
    completes = live == ALIVE;
    return live;
}

// ---- instance initialisers

bool FunDef::isSyntheticInit(AST* t) {
    if (t == nullptr || t->tag != ASTTags::EXEC) return false;
    AST* e = static_cast<Exec*>(t)->expr;
    if (e == nullptr || e->tag != ASTTags::ASSIGN) return false;
    AST* lhs = static_cast<Assignop*>(e)->left;
    if (lhs == nullptr || lhs->tag != ASTTags::SELECT) return false;
    auto* sel = static_cast<Select*>(lhs);
    if (sel->struc == nullptr || sel->struc->tag != ASTTags::THIS) return false;
    Obj* v = sel->obj;
    if (v == nullptr || v->kind != S::VAR || (v->modifiers & S::SYNTHETIC) == 0 || v->name == nullptr) return false;
    return v->name == Basic::this0S() || v->name->toString().rfind("val$", 0) == 0;
}

void FunDef::normalize(const std::vector<AST*>& inits) {
    if (!isConstructor() || body == nullptr || body->stats.empty() || obj == nullptr) return;
    if (nextConstructor == nullptr || nextConstructor->owner == obj->owner) return;
    ASTS* list = ASTS::make();
    // The stores of the outer instance and captured values may stand before
    // the superclass constructor's call or after it; initialisers follow both.
    size_t i = 0;
    while (i < body->stats.size() && isSyntheticInit(body->stats[i])) list->append(body->stats[i++]);
    if (i < body->stats.size()) list->append(body->stats[i++]);
    while (i < body->stats.size() && isSyntheticInit(body->stats[i])) list->append(body->stats[i++]);
    for (AST* t : inits) list->append(t);
    for (; i < body->stats.size(); i++) list->append(body->stats[i]);
    auto* b = make<Block>(body->pos, body->endpos, list);
    b->typ = body->typ;
    b->localEnv = body->localEnv;
    body = b;
}

// ---- blank finals

void FunDef::enterFinals() {
    int32_t staticBit = obj->modifiers & S::STATIC;
    auto* c = dynamic_cast<ClassObj*>(obj->owner);
    if (c != nullptr) c->trackedFinals.clear();
    eachFinalField(obj, [staticBit, c](VarObj* v) {
        if (v->typ == nullptr || v->typ->isConstant()) return;
        c->trackedFinals.push_back(v);
        if ((v->modifiers & S::STATIC) != staticBit) return;
        Gen::enterFinal(v);
        Gen::letUninit(v->adr);
    });
}

namespace {
// Blank finals of the method being generated already reported unassigned at
// its end: a return and the end itself report one once.
std::set<VarObj*> finalsReported;
}  // namespace

void FunDef::checkFinalsInit() {
    if (!Gen::alive) return;
    checkFinalsInit(Gen::uninits);
    eachTrackedFinal(obj, [](VarObj* v) {
        if (v->adr >= 0) Gen::uninits->excl(v->adr);
    });
}

void FunDef::checkFinalsInit(const Bits* unassigned) {
    int32_t at = body != nullptr ? body->endpos : 0;
    // The class initialiser and a default constructor have no text of their
    // own to point at: their unassigned finals are reported at the field.
    bool atField = name == Basic::clinitS() || (body != nullptr && body->pos == pos);
    std::vector<VarObj*> unset;
    eachTrackedFinal(obj, [&unset, unassigned](VarObj* v) {
        if (v->adr >= 0 && unassigned->member(v->adr) && finalsReported.insert(v).second) unset.push_back(v);
    });
    // At the fields, in the order they are declared.
    if (atField) std::stable_sort(unset.begin(), unset.end(), [](VarObj* a, VarObj* b) { return a->pos < b->pos; });
    for (VarObj* v : unset)
        Report::error(atField && v->pos != 0 ? v->pos : at, CompilerErrors::notInitialized, MessageArg(v));
}

void FunDef::endFinals() {
    eachTrackedFinal(obj, [](VarObj* v) {
        if (v->adr >= 0) v->adr = VarObj::SEEN;
    });
}

// ---- code

void FunDef::genTry(bool fat) {
    auto* f = static_cast<FunObj*>(obj);
    bool isStatic = ((mods | f->modifiers) & S::STATIC) != 0;
    f->code = Gen::newCode(f, isStatic, fat);
    finalsReported.clear();
    Gen::entryPoint(0, Gen::temp<Bits>(), Gen::temp<Bits>());
    if (!isStatic) {
        auto* self = Gen::temp<VarObj>(0, Basic::thisS(), f->owner->typ, f);
        self->adr = Gen::newLocal(self->typ);
        Gen::enterLocal(self);
        Gen::letInit(self->adr);
    }
    for (VarDef* p : params) {
        auto* v = static_cast<VarObj*>(p->obj);
        v->adr = Gen::newLocal(v->typ);
        Gen::enterLocal(v);
        Gen::letInit(v->adr);
    }
    if (isInitialConstructor()) enterFinals();
    for (AST* s : body->stats) {
        if (s == nullptr) continue;
        s->genDrop();
        Item::release();
    }
    checkFinalsInit();
    endFinals();
    if (Gen::alive || completes) {
        if (f->typ->resTyp()->tag != S::VOID) {
            Report::error(body->endpos, CompilerErrors::missingReturn);
            Gen::markDead();
        } else if (Gen::alive) {
            Gen::statBegin(body->endpos);
            Gen::emitop(Gen::return_);
        }
    }
    Gen::endScopes(0);
    if (!fat && f->code->fatCode) {
        bool wasSilent = Report::silent;
        Report::silent = true;
        try {
            genTry(true);
        } catch (...) {
            Report::silent = wasSilent;
            throw;
        }
        Report::silent = wasSilent;
    }
}

Item* FunDef::gen() {
    if (tag == ASTTags::CATCH) {
        auto* tryNode = localEnv && localEnv->next ? dynamic_cast<Try*>(localEnv->next->parent) : nullptr;
        Basic::assertTrue(tryNode != nullptr && params.size() == 1, "dfs984");
        auto* v = static_cast<VarObj*>(params[0]->obj);
        Typ* t = v->typ;
        Gen::registerCatch(tryNode->startPc, tryNode->endPc, Gen::curPc(), Gen::mkref(t, pos));
        Gen::entryPoint(1, tryNode->uninitsBegin, tryNode->initsEnd);
        int32_t limit = Gen::nextLocal();
        v->adr = Gen::newLocal(t);
        Gen::enterLocal(v);
        LocalItem::make(pos, v->adr)->store(t);
        if (body != nullptr) body->genDrop();
        Gen::endScopes(limit);
        return Item::voidItem();
    }
    if (erroneous(obj) || body == nullptr) return Item::voidItem();
    Switches* sw = Proj::cur->switches;
    bool evalExpr = sw->evalExpr;
    if (isConstructor()) sw->evalExpr = false;
    try {
        genTry(false);
    } catch (...) {
        sw->evalExpr = evalExpr;
        throw;
    }
    sw->evalExpr = evalExpr;
    if (sw->debugInfo) Gen::trimRangesAtSubroutines(static_cast<FunObj*>(obj)->code);
    Gen::checkCodeSize(pos);
    return Item::voidItem();
}

}  // namespace compiler
