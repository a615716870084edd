// Variable declarations and blocks: reachability and code of locals, the
// assignment that replaces a field initialiser, and the attribution and code
// of blocks (initialiser blocks with a pseudo-method scope of their own).
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/stat/StatSupport.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

namespace {
using S = SymTags;
}  // namespace

// ---- VarDef

int VarDef::alive() { return ALIVE; }

Item* VarDef::gen() {
    auto* v = dynamic_cast<VarObj*>(obj);
    if (v == nullptr || v->owner == nullptr || v->owner->kind != S::FUN || (v->modifiers & S::PARAM) != 0)
        return Item::voidItem();
    // A local's type reaches the class file only in its debugging table,
    // but a type of too many dimensions is refused however it is compiled
    // (an array initialiser reports it itself).
    if (init == nullptr || init->tag != ASTTags::AGGREGATE) Gen::checkDimensions(pos, v->typ);
    v->adr = Gen::newLocal(v->typ);
    Gen::enterLocal(v);
    Gen::letUninit(v->adr);
    // The make records a local's type as used, also where no code names it.
    Gen::noteTypeUse(v->typ, pos);
    if (init != nullptr && !v->typ->isConstant()) {
        Gen::statBegin(pos);
        Item* value = init->gen()->coerce(init->typ, v->typ);
        value->load(v->typ);
        LocalItem::make(pos, v->adr)->storeInitial(v->typ);
    } else if (init != nullptr) {
        Gen::letConstantInit(v->adr);
    }
    return Item::voidItem();
}

AST* VarDef::initialAssignment() {
    auto* id = make<Ident>(pos, name);
    id->obj = obj;
    id->typ = obj->typ;
    auto* assign = make<Assignop>(pos, ASTTags::ASSIGN, id, init);
    assign->typ = obj->typ;
    auto* stat = make<Exec>(pos, assign);
    stat->typ = Proj::cur->voidTyp;
    return stat;
}

// ---- Block

Typ* Block::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, S::VAL, kind)) return typ = Predef::errTyp;
    Attr::checkMods(pos, mods, S::STATIC, false);
    localEnv = MethodScratch::env(env, this);
    MethodScratch::clearLater(&localEnv);
    Obj* owner = env->scope != nullptr ? env->scope->owner : nullptr;
    if (owner != nullptr && owner->kind == S::TYP) {
        // An initialiser: a scope of its own under a pseudo-method.
        Scope* base = env->enclClass != nullptr ? env->enclClass->localScope : nullptr;
        if (base == nullptr) base = make<Scope>(nullptr, owner);
        auto* pseudo = make<FunObj>(mods | S::PUBLIC | S::FINAL, owner->name, nullptr, owner);
        localEnv->scope = base->duplicate();
        localEnv->scope->owner = pseudo;
        localEnv->isStatic = (mods & S::STATIC) != 0;
        // An anonymous class's initialisers throw into its creation
        // expression, where the context's handlers apply, as its variable
        // initialisers do.
        if (!static_cast<ClassObj*>(owner)->isAnonymous()) {
            localEnv->reported = Attr::initializerReported(env, (mods & S::STATIC) != 0);
            localEnv->thrown = make<ThrownCell>();
        }
    } else {
        localEnv->scope = MethodScratch::duplicate(env->scope);
    }
    typ = pt;
    for (AST* s : stats) {
        if (s == nullptr) continue;
        QuietIfFaulty quiet(s);
        Typ* t = s->attr(localEnv, S::VAL, pt);
        typ = Attr::join(s->pos, typ, t);
    }
    localEnv->scope->leave();
    return typ;
}

int Block::alive() { return alive(stats); }

int Block::alive(const ASTArray& stats) { return stat::aliveStats(stats); }

Item* Block::gen() {
    int32_t limit = Gen::nextLocal();
    for (AST* s : stats) {
        if (s == nullptr) continue;
        s->genDrop();
        Item::release();
    }
    Gen::endScopes(limit);
    return Item::voidItem();
}

bool Block::isExpr() { return true; }

bool Block::hasConstructors() {
    for (AST* s : stats) {
        if (s != nullptr && s->tag == ASTTags::FUNDEF && static_cast<FunDef*>(s)->name == Basic::initS()) return true;
    }
    return false;
}

void Block::pushStat(AST* t) { stats.insert(stats.begin(), t); }

}  // namespace compiler
