// while, do and for loops, labels, break, continue, return and expression
// statements: attribution, reachability and code.
#include <unordered_set>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/stat/StatSupport.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Bits.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

using stat::genStat;

namespace {

// Loops that a `continue` met during the reachability pass: their
// condition is reachable even when the body cannot complete.
std::unordered_set<JumpTarget*>& continued() {
    static std::unordered_set<JumpTarget*> loops;
    return loops;
}

bool isConstTrue(AST* t) { return t != nullptr && t->typ != nullptr && t->typ->isConstant() && t->typ->isTrue(); }
bool isConstFalse(AST* t) { return t != nullptr && t->typ != nullptr && t->typ->isConstant() && t->typ->isFalse(); }

bool isLoop(const AST* t) {
    return t->tag == ASTTags::FORLOOP || t->tag == ASTTags::WHILELOOP || t->tag == ASTTags::DOLOOP;
}

// A prefix form for an increment whose value is discarded.
void discardValue(AST* e) {
    if (e == nullptr) return;
    if (e->tag == ASTTags::POSTINC) e->tag = ASTTags::PREINC;
    else if (e->tag == ASTTags::POSTDEC) e->tag = ASTTags::PREDEC;
}

}  // namespace

namespace stat {

int aliveStats(const ASTArray& stats) {
    int live = AST::ALIVE;
    for (AST* s : stats) {
        if (live != AST::ALIVE) {
            Attr::reportUnreachable(s->pos);
            return AST::ALIVE;
        }
        live = s->alive();
    }
    return live;
}

void genUnreached(AST* s) {
    Gen::Unreached u = Gen::beginUnreached();
    genStat(s);
    Gen::endUnreached(u);
}

bool constantFalse(const CondItem* c) { return c->trueJumps == nullptr && c->opcode == Gen::dontgoto; }

}  // namespace stat

// ---- while

Typ* WhileLoop::attr(Env* env, int32_t, Typ* pt) {
    cond->attr(env, SymTags::VAL, Proj::cur->booleanTyp);
    Env* loopEnv = MethodScratch::env(env, this);
    typ = body->attr(loopEnv, SymTags::VAL, pt);
    return typ;
}

int WhileLoop::alive() {
    if (isConstFalse(cond)) {
        Attr::reportUnreachable(body->pos);
    } else {
        body->alive();
    }
    return isConstTrue(cond) && !exited ? DEAD_OTHER : ALIVE;
}

Item* WhileLoop::gen() {
    exit = cont = nullptr;
    Gen::statBegin(pos);
    int32_t start = Gen::curPc();
    Gen::LoopFrame* frame = Gen::enterLoop();
    CondItem* c = cond->gen()->mkCond();
    // In code that never runs, a condition true only by way of a part that
    // never runs either (false && b) does not enter the body.
    bool never = stat::constantFalse(c) || (!Gen::alive && c->opcode == Gen::dontgoto);
    Label* trueJumps = c->trueJumps;
    exit = c->jumpFalse();
    if (!never) {
        Gen::resolve(trueJumps);
        genStat(body);
        Gen::resolve(cont);
        Gen::loopBack(frame);
        Gen::resolve(Gen::branch(Gen::goto_), start);
    } else {
        stat::genUnreached(body);
    }
    Gen::resolve(exit);
    Gen::exitLoop(frame);
    return Item::voidItem();
}

// ---- do

Typ* DoLoop::attr(Env* env, int32_t, Typ* pt) {
    Env* loopEnv = MethodScratch::env(env, this);
    typ = body->attr(loopEnv, SymTags::VAL, pt);
    cond->attr(env, SymTags::VAL, Proj::cur->booleanTyp);
    return typ;
}

int DoLoop::alive() {
    continued().erase(this);
    int live = body->alive();
    bool reachesCond = continued().erase(this) > 0;
    if (exited) return ALIVE;
    if (isConstTrue(cond)) return DEAD_OTHER;
    // A continue reaches the condition, which may end the loop.
    if (reachesCond) return ALIVE;
    return live;
}

Item* DoLoop::gen() {
    exit = cont = nullptr;
    int32_t start = Gen::curPc();
    Gen::LoopFrame* frame = Gen::enterLoop();
    genStat(body);
    Gen::resolve(cont);
    Gen::statBegin(cond->pos);
    bool condReached = Gen::alive;
    CondItem* c = cond->gen()->mkCond();
    // What code that never runs assigns before a condition that is not
    // false repeats as well; its jumps are not written. There a condition
    // true only by way of a part that never runs (false && b) repeats nothing.
    bool repeats = condReached || c->opcode != Gen::dontgoto;
    if (!condReached && repeats) Gen::loopBack(frame);
    Label* falseJumps = c->falseJumps;
    Label* again = c->jumpTrue();
    if (repeats) Gen::loopBack(frame, again);
    Gen::resolve(again, start);
    Gen::resolve(falseJumps);
    Gen::resolve(exit);
    Gen::exitLoop(frame);
    return Item::voidItem();
}

// ---- for

Typ* ForLoop::attr(Env* env, int32_t, Typ* pt) {
    forEnv = MethodScratch::env(env, env->parent, MethodScratch::duplicate(env->scope));
    MethodScratch::clearLater(&forEnv);
    for (AST* e : e1) e->attr(forEnv, SymTags::VAL, Predef::anyTyp);
    if (e2 != nullptr) e2->attr(forEnv, SymTags::VAL, Proj::cur->booleanTyp);
    forEnv->parent = this;
    for (AST* e : e3) {
        e->attr(forEnv, SymTags::VAL, Predef::anyTyp);
        discardValue(e);
    }
    typ = body->attr(forEnv, SymTags::VAL, pt);
    forEnv->scope->leave();
    return typ;
}

int ForLoop::alive() {
    if (isConstFalse(e2)) {
        Attr::reportUnreachable(body->pos);
    } else {
        body->alive();
    }
    if (exited) return ALIVE;
    return e2 == nullptr || isConstTrue(e2) ? DEAD_OTHER : ALIVE;
}

Item* ForLoop::gen() {
    exit = cont = nullptr;
    int32_t limit = Gen::nextLocal();
    if (!e1.empty()) {
        Gen::statBegin(e1[0]->pos);
        for (AST* e : e1) genStat(e);
    }
    int32_t start = Gen::curPc();
    Gen::LoopFrame* frame = Gen::enterLoop();
    CondItem* c;
    if (e2 != nullptr) {
        Gen::statBegin(e2->pos);
        c = e2->gen()->mkCond();
    } else {
        Gen::statBegin(pos);
        c = CondItem::make(Gen::goto_);
    }
    // In code that never runs, a condition true only by way of a part that
    // never runs either (false && b) does not enter the body.
    bool never = stat::constantFalse(c) || (!Gen::alive && c->opcode == Gen::dontgoto);
    Label* trueJumps = c->trueJumps;
    exit = c->jumpFalse();
    if (!never) {
        Gen::resolve(trueJumps);
        genStat(body);
        Gen::resolve(cont);
        if (!e3.empty()) {
            Gen::statBegin(e3[0]->pos);
            for (AST* e : e3) genStat(e);
        }
        Gen::loopBack(frame);
        Gen::resolve(Gen::branch(Gen::goto_), start);
    } else {
        stat::genUnreached(body);
    }
    Gen::resolve(exit);
    Gen::exitLoop(frame);
    Gen::endScopes(limit);
    return Item::voidItem();
}

// ---- labels

Typ* Labelled::attr(Env* env, int32_t kind, Typ* pt) {
    // Declarations are no statements: they take no label.
    if (stat->tag == ASTTags::VARDEF || stat->tag == ASTTags::CLASSDEF)
        Report::error(pos, CompilerErrors::misplacedLabel, label);
    for (Env* e = env; e != nullptr; e = e->next) {
        if (e->parent != nullptr && e->parent->tag == ASTTags::LABELLED &&
            static_cast<Labelled*>(e->parent)->label == label)
            Report::error(pos, CompilerErrors::duplicateLabel, label);
    }
    typ = stat->attr(MethodScratch::env(env, this), kind, pt);
    return typ;
}

int Labelled::alive() {
    int live = stat->alive();
    return exited ? ALIVE : live;
}

Item* Labelled::gen() {
    exit = cont = nullptr;
    genStat(stat);
    Gen::resolve(exit);
    return Item::voidItem();
}

// ---- jumps

void Jump::finalisation() { finalisation(finalizers); }

// A jump reaches its target only when every finally block it passes can
// complete normally.
bool Jump::reachesTarget() const {
    for (ASTList* l = finalizers; l != nullptr; l = l->tail)
        if (!static_cast<Try*>(l->head)->finalCompletes) return false;
    return true;
}

namespace {

// The code from `from` to here left the statements in `list`: none of them
// protects it.
void leaveGap(ASTList* list, int32_t from) {
    // Discarded code has no place in any statement's ranges.
    if (Gen::discarding > 0) return;
    int32_t to = Gen::curPc();
    if (to <= from) return;
    for (ASTList* l = list; l != nullptr; l = l->tail) static_cast<Try*>(l->head)->gaps.emplace_back(from, to);
}

// The code of a break or continue: the finalizers of the statements it
// leaves, then the jump (answered for the target's chain), all outside the
// exception ranges of those statements.
Label* branchOut(Jump* jump) {
    Gen::statBegin(jump->pos);
    int32_t from = Gen::curPc();
    jump->finalisation();
    Label* branch = Gen::branch(Gen::goto_);
    if (branch != nullptr) Try::passThrough(jump->finalizers, branch);
    leaveGap(jump->finalizers, from);
    return branch;
}

}  // namespace

void Jump::finalisation(ASTList* list) {
    if (list == nullptr) return;
    finalisation(list->tail);
    static_cast<Try*>(list->head)->finalisation();
}

JumpTarget* Jump::findTarget(Env* env, Name* label) {
    bool crossed = false;
    for (Env* e = env; e != nullptr; e = e->next) {
        AST* p = e->parent;
        if (p == nullptr) continue;
        if (p->tag == ASTTags::TRY || p->tag == ASTTags::SYNCHRON) {
            finalizers = make<ASTList>(p, finalizers);
        } else if (p->tag == ASTTags::FUNDEF || p->tag == ASTTags::CLASSDEF) {
            // A method's body, or an initialiser of a local or anonymous
            // class: no jump leaves it.
            crossed = true;
        }
        bool found = label != nullptr
                         ? p->tag == ASTTags::LABELLED && static_cast<Labelled*>(p)->label == label
                         : isLoop(p) || (tag == ASTTags::BREAK && p->tag == ASTTags::SWITCH);
        if (found) {
            if (crossed) {
                Report::error(pos, CompilerErrors::controlTransferOutOfMethod);
                return nullptr;
            }
            return static_cast<JumpTarget*>(p);
        }
    }
    if (label != nullptr) Report::error(pos, CompilerErrors::undefLabel, label);
    else if (tag == ASTTags::BREAK) Report::error(pos, CompilerErrors::breakOutside);
    else Report::error(pos, CompilerErrors::continueOutside);
    return nullptr;
}

Typ* Break::attr(Env* env, int32_t, Typ* pt) {
    finalizers = nullptr;
    target = findTarget(env, label);
    return typ = pt;
}

int Break::alive() {
    if (target != nullptr && reachesTarget()) target->exited = true;
    return DEAD_OTHER;
}

Item* Break::gen() {
    target->exit = Gen::mergeLabels(target->exit, branchOut(this));
    return Item::voidItem();
}

Typ* Continue::attr(Env* env, int32_t, Typ* pt) {
    finalizers = nullptr;
    target = findTarget(env, label);
    if (target != nullptr && target->tag == ASTTags::LABELLED) {
        AST* s = static_cast<Labelled*>(target)->stat;
        while (s->tag == ASTTags::LABELLED) s = static_cast<Labelled*>(s)->stat;
        if (isLoop(s)) target = static_cast<JumpTarget*>(s);
        else Report::error(pos, CompilerErrors::notLoopLabel, label);
    }
    return typ = pt;
}

int Continue::alive() {
    if (target != nullptr && target->tag == ASTTags::DOLOOP && reachesTarget()) continued().insert(target);
    return DEAD_OTHER;
}

Item* Continue::gen() {
    target->cont = Gen::mergeLabels(target->cont, branchOut(this));
    return Item::voidItem();
}

Typ* Return::attr(Env* env, int32_t, Typ* pt) {
    finalizers = nullptr;
    enclBlock = nullptr;
    Env* e = env;
    for (; e != nullptr; e = e->next) {
        AST* p = e->parent;
        if (p == nullptr) continue;
        // An initialiser of a local or anonymous class is no part of the
        // method around the class.
        if (p->tag == ASTTags::FUNDEF || p->tag == ASTTags::CLASSDEF) break;
        if (p->tag == ASTTags::TRY || p->tag == ASTTags::SYNCHRON) finalizers = make<ASTList>(p, finalizers);
    }
    if (e == nullptr || e->parent->tag != ASTTags::FUNDEF) {
        Report::error(pos, CompilerErrors::returnFromStatic);
        return typ = Predef::errTyp;
    }
    enclBlock = static_cast<FunDef*>(e->parent);
    if (pt->tag == SymTags::VOID) {
        if (expr == nullptr) return typ = pt;
        Report::error(expr->pos, CompilerErrors::returnFromVoid);
        return typ = Predef::errTyp;
    }
    if (expr == nullptr) {
        Report::error(pos, CompilerErrors::missingReturnValue);
        return typ = Predef::errTyp;
    }
    typ = expr->attr(env, SymTags::VAL, pt);
    return typ;
}

int Return::alive() { return DEAD_OTHER; }

// Blank finals must be assigned where the method returns, after the finally
// blocks the return runs (which may assign them): those are checked once the
// outermost of them is generated.
void Return::checkFinalsAssigned() {
    if (enclBlock == nullptr || !Gen::alive) return;
    Try* outermost = nullptr;
    for (ASTList* l = finalizers; l != nullptr && outermost == nullptr; l = l->tail) {
        auto* t = static_cast<Try*>(l->head);
        if (t->tag == ASTTags::TRY && t->finalizer != nullptr) outermost = t;
    }
    if (outermost == nullptr) {
        enclBlock->checkFinalsInit();
        return;
    }
    auto* at = Gen::temp<Label>(-1, nullptr, 0, Gen::uninitSet(), Gen::initSet());
    Try::passThrough(finalizers, at);
    outermost->returnChecks.emplace_back(at, enclBlock);
}

Item* Return::gen() {
    Gen::statBegin(pos);
    if (expr == nullptr) {
        int32_t from = Gen::curPc();
        finalisation();
        checkFinalsAssigned();
        Gen::emitop(Gen::return_);
        leaveGap(finalizers, from);
        return Item::voidItem();
    }
    Obj* f = enclBlock != nullptr && enclBlock->obj != nullptr ? enclBlock->obj : Gen::code->owner;
    Typ* r = f->typ->resTyp();
    Item* value = expr->gen()->coerce(expr->typ, r);
    int32_t from = -1;
    if (finalizers != nullptr) {
        // The value waits in a local while the finally blocks run.
        value->load(r);
        LocalItem* temp = LocalItem::make(pos, Gen::newLocal(r));
        temp->store(r);
        from = Gen::curPc();
        finalisation();
        value = temp;
    }
    checkFinalsAssigned();
    value->load(r);
    Gen::emitop(Gen::ireturn + Gen::typecode(r));
    if (from >= 0) leaveGap(finalizers, from);
    return Item::voidItem();
}

// ---- expression statements

Typ* Exec::attr(Env* env, int32_t kind, Typ* pt) {
    if (kind == SymTags::CONSTR || Attr::checkKind(pos, SymTags::VAL, kind)) {
        expr->attr(env, kind, Predef::anyTyp);
        typ = pt;
    } else {
        typ = Predef::errTyp;
    }
    discardValue(expr);
    return typ;
}

int Exec::alive() { return ALIVE; }

int32_t Exec::procCode() {
    if (expr->tag != ASTTags::APPLY) return 0;
    AST* fn = static_cast<Apply*>(expr)->fn;
    if (fn->tag != ASTTags::IDENT) return 0;
    auto* op = dynamic_cast<OperatorObj*>(static_cast<Ident*>(fn)->obj);
    return op != nullptr ? op->opcode : 0;
}

Item* Exec::gen() {
    Gen::statBegin(pos);
    if (procCode() == 0) {
        expr->genDrop();
    } else if (specialProc != nullptr) {
        genStat(specialProc);
    }
    return Item::voidItem();
}

}  // namespace compiler
