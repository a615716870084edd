// throw, try with catch clauses and finally, and synchronized: exception
// checks, reachability, exception tables, finally subroutines (jsr/ret) and
// the monitor release on every exit.
#include <algorithm>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/ExceptionSet.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/stat/StatSupport.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Bits.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

// The type of a catch clause's parameter once the clause is attributed.
Typ* caughtType(FunDef* c) {
    if (c->params.empty()) return Predef::errTyp;
    VarDef* p = c->params[0];
    if (p->obj != nullptr && p->obj->typ != nullptr) return p->obj->typ;
    if (p->typ != nullptr) return p->typ;
    if (p->dcltyp != nullptr && p->dcltyp->typ != nullptr) return p->dcltyp->typ;
    return Predef::errTyp;
}

}  // namespace

// ---- throw

Typ* Throw::attr(Env* e, int32_t, Typ* pt) {
    finalizers = nullptr;
    env = e;
    MethodScratch::clearLater(&env);
    Typ* t = expr->attr(e, SymTags::VAL, Proj::cur->throwableTyp);
    Attr::reportUnhandled(pos, TypSet::incl(nullptr, t), e->reported);
    if (!Attr::isUnchecked(t)) e->thrown->set = TypSet::incl(e->thrown->set, t);
    return typ = pt;
}

int Throw::alive() { return DEAD_THROW; }

Item* Throw::gen() {
    Gen::statBegin(pos);
    expr->genLoad();
    Gen::emitop(Gen::athrow);
    return Item::voidItem();
}

// ---- try

Typ* Try::attr(Env* env, int32_t, Typ* pt) {
    Proj* p = Proj::cur;
    typ = pt;
    // Kept: a catch clause's environment (and its code) reach the try through it.
    Env* tryEnv = make<Env>(env, this);
    // What each catch clause throws is known apart: a finally block that
    // cannot complete discards it as well, and a clause hidden by an earlier
    // one never runs.
    std::vector<TypSet*> catchThrown;
    // A synchronized statement's finalizer is an empty block with nothing to
    // attribute. The finally block comes first: whether it can complete
    // decides what the catch blocks and the body may throw.
    bool hasFinal = finalizer != nullptr && tag != ASTTags::SYNCHRON;
    Typ* finalTyp = hasFinal ? finalizer->attr(env, SymTags::VAL, pt) : nullptr;
    // A finally block that cannot complete normally discards what the catch
    // blocks and the body throw.
    bool finalThrows = hasFinal && finalizer->alive() != ALIVE;
    // Known before the body, the catch blocks and the try statements nested
    // in them are attributed: a nested finally block's reachability is
    // settled then, and a jump there leaves this statement too.
    finalCompletes = !finalThrows;
    if (finalThrows) tryEnv->reported = TypSet::incl(tryEnv->reported, p->throwableTyp);
    bool catchLost = false;
    for (FunDef* c : catchers) {
        tryEnv->thrown = make<ThrownCell>();
        typ = Attr::join(c->pos, typ, c->attr(tryEnv, SymTags::VAL, pt));
        catchThrown.push_back(tryEnv->thrown->set);
        catchLost = catchLost || tryEnv->thrown->lost;
    }
    if (hasFinal) typ = Attr::join(finalizer->pos, typ, finalTyp);
    ExceptionSet reported(tryEnv->reported);
    for (FunDef* c : catchers) reported.include(caughtType(c));
    tryEnv->reported = reported.set();
    tryEnv->thrown = make<ThrownCell>();
    typ = body->attr(tryEnv, SymTags::VAL, pt);
    TypSet* thrown = tryEnv->thrown->set;

    ExceptionSet caught(nullptr);
    for (size_t i = 0; i < catchers.size(); i++) {
        FunDef* c = catchers[i];
        Typ* t = caughtType(c);
        // A parameter that is no Throwable was refused already (354).
        if (t->tag == SymTags::ERRTYP || !t->subtype(p->throwableTyp)) continue;
        if (caught.covers(t)) {
            Report::error(c->pos, CompilerErrors::unreachableCatch);
            catchThrown[i] = nullptr;
            continue;
        }
        bool possible = false;
        for (TypSet* s = thrown; s != nullptr && !possible; s = s->next)
            possible = s->typ->subtype(t) || t->subtype(s->typ);
        possible = possible || p->errorTyp->subtype(t) || t->subtype(p->errorTyp) ||
                   p->runtimeExceptionTyp->subtype(t) || t->subtype(p->runtimeExceptionTyp);
        if (!possible && !tryEnv->thrown->lost) {
            Report::error(c->pos, CompilerErrors::neverThrown, t);
            continue;
        }
        caught.include(t);
    }
    if (!finalThrows && env->thrown != nullptr) {
        env->thrown->lost = env->thrown->lost || tryEnv->thrown->lost || catchLost;
        for (TypSet* set : catchThrown)
            for (TypSet* s = set; s != nullptr; s = s->next) env->thrown->set = TypSet::incl(env->thrown->set, s->typ);
        for (TypSet* s = thrown; s != nullptr; s = s->next)
            if (!caught.covers(s->typ)) env->thrown->set = TypSet::incl(env->thrown->set, s->typ);
    }
    return typ;
}

int Try::alive() {
    int finalLive = finalizer != nullptr ? finalizer->alive() : ALIVE;
    finalCompletes = finalLive == ALIVE;
    int live = body->alive();
    for (FunDef* c : catchers) live = std::max(live, c->body != nullptr ? c->body->alive() : ALIVE);
    return std::min(live, finalLive);
}

void Try::finalisation() {
    if (finalizer == nullptr) return;
    if (!Gen::alive) {
        // Code that never runs calls nothing, but a jump there is stopped
        // all the same: it carries no assignments past such a block.
        if (!finalCompletes) Gen::markDead();
        return;
    }
    finalLabel = Gen::temp<Label>(Gen::code->cp, finalLabel, 1, Gen::uninitSet(), Gen::initSet());
    Gen::emitJump(finalLabel, Gen::jsr);
    if (Gen::discarding > 0) finalLabel->pc = -1;
    // A finally block that cannot complete never returns here: what the jump
    // or exit that called it would do next does not happen.
    if (!finalCompletes) Gen::markDead();
}

void Try::genFinal() { stat::genStat(finalizer); }

void Try::passThrough(ASTList* list, Label* jump) {
    for (ASTList* l = list; l != nullptr; l = l->tail) {
        auto* t = static_cast<Try*>(l->head);
        if (t->tag == ASTTags::TRY && t->finalizer != nullptr) t->passing.push_back(jump);
    }
}

void Try::registerCatches(int32_t start, int32_t end, int32_t handler, int32_t type) const {
    int32_t from = start;
    for (const auto& gap : gaps) {
        if (gap.second <= from || gap.first >= end) continue;
        if (gap.first > from) Gen::registerCatch(from, gap.first, handler, type);
        from = std::max(from, gap.second);
    }
    if (from < end) Gen::registerCatch(from, end, handler, type);
}

void Try::genProtected() {
    uninitsBegin = Gen::uninitSet();
    Bits* initsBegin = Gen::initSet();
    startPc = Gen::curPc();
    Bits* outer = Gen::beginCollect();
    stat::genStat(body);
    Bits* assigned = Gen::endCollect(outer);
    uninitsEnd = Gen::uninitSet();
    // A handler may be entered from any point of the block, not only from
    // its end: what the block may assign anywhere is possibly assigned there,
    // and so is what was before it, also where the block cannot complete.
    initsEnd = Gen::initSet()->orSet(assigned)->orSet(initsBegin);
    endPc = Gen::curPc();
}

void Try::genCatcher(FunDef* c) {
    VarDef* param = c->params[0];
    auto* v = static_cast<VarObj*>(param->obj);
    Typ* t = caughtType(c);
    int32_t limit = Gen::nextLocal();
    v->adr = Gen::newLocal(t);
    Gen::enterLocal(v);
    // The thrown object is the parameter's first value, whether the handler
    // is reached or not.
    LocalItem::make(param->pos, v->adr)->storeInitial(t);
    if (c->body != nullptr) stat::genStat(c->body);
    Gen::endScopes(limit);
}

void Try::genDiscardedCatchers() {
    if (!Gen::alive) {
        // In code that never runs each catch block is still entered from
        // the state before the try, and the statement ends in the join of
        // the block's end and theirs; what they assign anywhere is possibly
        // assigned where the finally block is entered.
        Bits* uninitsAfter = Gen::uninitSet();
        Bits* initsAfter = Gen::initSet();
        Bits* inCatchers = Gen::copy(initsEnd);
        for (FunDef* c : catchers) {
            Gen::uninits = Gen::copy(uninitsBegin);
            Gen::inits = Gen::copy(initsEnd);
            Bits* outer = Gen::beginCollect();
            genCatcher(c);
            inCatchers->orSet(Gen::endCollect(outer));
            uninitsAfter->orSet(Gen::uninits);
            initsAfter->orSet(Gen::inits);
        }
        Gen::uninits = uninitsAfter;
        Gen::inits = initsAfter;
        initsEnd = inCatchers;
        return;
    }
    for (FunDef* c : catchers) {
        // Entered, as a handler is, with the exception on the stack.
        Gen::Discarded d = Gen::beginDiscarded(1);
        genCatcher(c);
        Gen::endDiscarded(d);
    }
}

Bits* Try::completeFinally(const Bits* uninitsEntry, const Bits* initsEntry) {
    // What the finally block assigns on every path, and on some path.
    Bits* assigned = Gen::copy(uninitsEntry);
    Bits* mayAssign = Gen::initSet();
    const Bits* uninitsFinal = Gen::uninits;
    for (size_t w = 0; w < assigned->bits.size(); w++)
        assigned->bits[w] &= w < uninitsFinal->bits.size() ? ~uninitsFinal->bits[w] : -1;
    for (size_t w = 0; w < mayAssign->bits.size(); w++)
        mayAssign->bits[w] &= w < initsEntry->bits.size() ? ~initsEntry->bits[w] : -1;
    for (Label* l : passing) {
        Bits* u = Gen::copy(l->uninits);
        for (size_t w = 0; w < u->bits.size() && w < assigned->bits.size(); w++) u->bits[w] &= ~assigned->bits[w];
        l->uninits = u;
        l->inits = Gen::copy(l->inits)->orSet(mayAssign);
    }
    for (auto& [l, method] : returnChecks) method->checkFinalsInit(l->uninits);
    return mayAssign;
}

Item* Try::gen() {
    Proj* p = Proj::cur;
    finalLabel = nullptr;
    gaps.clear();
    passing.clear();
    returnChecks.clear();
    genProtected();
    if (startPc == endPc) {
        // Nothing in an empty block throws, so no handler is written; the
        // catch blocks are checked all the same, from the state before the
        // try, and their code is dropped. The finally block runs inline.
        bool neverRuns = !Gen::alive;
        genDiscardedCatchers();
        if (finalizer != nullptr) {
            // In code that never runs the block's jumps and exits go through
            // the finally block unwritten: a local unassigned before the try
            // is unassigned there, and assigned after the statement only if
            // so where the block and catch blocks complete or after the
            // finally block. What they assign anywhere, also on a path that
            // leaves them, is possibly assigned there, as in reached code.
            Bits* uninitsJoined = Gen::uninitSet();
            if (neverRuns) {
                Gen::uninits->orSet(uninitsBegin);
                Gen::inits->orSet(initsEnd);
            }
            Bits* uninitsEntry = Gen::uninitSet();
            Bits* initsEntry = Gen::initSet();
            genFinal();
            // A jump that leaves the block through it takes what it assigns,
            // in code that never runs as in reached code.
            if (neverRuns && finalCompletes) completeFinally(uninitsEntry, initsEntry);
            if (neverRuns) Gen::andUninits(uninitsJoined);
            if (Gen::alive) completeFinally(uninitsEntry, initsEntry);
        }
        return Item::voidItem();
    }
    finalisation();
    Label* exits = Gen::branch(Gen::goto_);

    // The catch-all handler covers the catch blocks too.
    Bits* inCatchers = Gen::temp<Bits>();
    // The jumps from the ends of the catch blocks are resolved together
    // after the statement, where the states they carry are joined, each
    // variable marked once: the reached ones share one pair of sets, the
    // union of theirs, so that a try with thousands of catch blocks keeps
    // no copy of the sets per block.
    Label* firstExit = nullptr;
    for (FunDef* c : catchers) {
        registerCatches(startPc, endPc, Gen::curPc(), Gen::mkref(caughtType(c), c->pos));
        Gen::entryPoint(1, uninitsBegin, initsEnd);
        Bits* outer = Gen::beginCollect();
        genCatcher(c);
        Bits* collected = Gen::endCollect(outer);
        inCatchers->orSet(collected);
        Gen::emptySet(collected);
        finalisation();
        Label* exit = Gen::branch(Gen::goto_);
        if (exit != nullptr && exit->pc != Label::deadCode) {
            if (firstExit == nullptr) {
                firstExit = exit;
            } else {
                firstExit->uninits->orSet(exit->uninits);
                firstExit->inits->orSet(exit->inits);
                Gen::emptySet(exit->uninits);
                Gen::emptySet(exit->inits);
                exit->uninits = firstExit->uninits;
                exit->inits = firstExit->inits;
            }
        }
        exits = Gen::mergeLabels(exits, exit);
    }
    initsEnd->orSet(inCatchers);

    if (finalizer == nullptr) {
        Gen::resolve(exits);
        return Item::voidItem();
    }

    // The catch-all handler runs the finally block and rethrows.
    Gen::newRegSegment();
    Gen::entryPoint(1, uninitsBegin, initsEnd);
    int32_t handler = Gen::curPc();
    registerCatches(startPc, handler, handler, 0);
    LocalItem* exc = LocalItem::create(pos, Gen::newLocal(p->objectTyp));
    exc->store(p->objectTyp);
    finalisation();
    exc->load(p->objectTyp);
    Gen::emitop(Gen::athrow);

    // The subroutine; every jsr to it precedes it.
    Gen::entryPoint(1);
    Gen::resolve(finalLabel);
    int32_t retAdr = Gen::newLocal(p->objectTyp);
    LocalItem::create(pos, retAdr)->store(p->objectTyp);
    Bits* uninitsEntry = Gen::uninitSet();
    Bits* initsEntry = Gen::initSet();
    genFinal();
    if (Gen::alive) {
        Bits* uninitsFinal = Gen::uninitSet();
        // Entered from every jump, return and exit through it: a variable is
        // unassigned after the try statement only if it is so here, even
        // where the statement cannot complete normally.
        Bits* initsFinal = Gen::initSet();
        Bits* mayAssign = completeFinally(uninitsEntry, initsEntry);
        Gen::emitop1w(Gen::ret, Gen::regOf(retAdr));
        Gen::markDead();
        Gen::resolve(exits);
        Gen::andUninits(uninitsFinal);
        Gen::inits->orSet(mayAssign);
        Gen::inits->orSet(initsFinal);
    }
    return Item::voidItem();
}

// ---- synchronized

Typ* Synchronized::attr(Env* env, int32_t kind, Typ* pt) {
    Typ* t = lock->attr(env, SymTags::VAL, Predef::anyTyp);
    // The lock is an object: the null literal names none.
    if (t->tag == SymTags::NULLTYP) Report::error(lock->pos, CompilerErrors::objectRequired, t);
    else Attr::checkObjectTyp(lock->pos, t);
    return Try::attr(env, kind, pt);
}

int Synchronized::alive() { return body->alive(); }

void Synchronized::finalisation() {
    if (!Gen::alive) return;
    LocalItem::create(pos, lockVarDisp)->load(lock->typ);
    Gen::emitop(Gen::monitorexit);
}

Item* Synchronized::gen() {
    finalLabel = nullptr;
    gaps.clear();
    Gen::statBegin(pos);
    lockVarDisp = Gen::newLocal(lock->typ);
    LocalItem* l = LocalItem::create(pos, lockVarDisp);
    lock->genLoad();
    l->store(lock->typ);
    l->load(lock->typ);
    Gen::emitop(Gen::monitorenter);
    genProtected();
    // After the statement a variable is possibly assigned as it is where the
    // body completes; what the body assigns on paths that leave it (a jump,
    // a throw) goes with those paths, and only the handler is entered from
    // anywhere in it.
    Bits* initsAfter = Gen::initSet();
    finalisation();
    if (startPc != endPc) {
        Label* done = Gen::branch(Gen::goto_);
        Gen::newRegSegment();
        Gen::entryPoint(1, uninitsBegin, initsEnd);
        registerCatches(startPc, endPc, Gen::curPc(), 0);
        finalisation();
        Gen::emitop(Gen::athrow);
        Gen::resolve(done);
    }
    if (Gen::alive) Gen::entryPoint(Gen::stacksize, uninitsEnd, initsAfter);
    return Item::voidItem();
}

}  // namespace compiler
