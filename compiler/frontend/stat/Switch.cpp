// switch statements and their case groups: label checks, reachability, and
// code through tableswitch or lookupswitch.
#include <climits>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/stat/StatSupport.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Bits.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

Typ* Case::attr(Env* env, int32_t, Typ* pt) {
    if (pat != nullptr) pat->attr(env, SymTags::VAL, Proj::cur->intTyp);
    typ = pt;
    for (AST* s : stats) {
        QuietIfFaulty quiet(s);
        typ = Attr::join(s->pos, typ, s->attr(env, SymTags::VAL, pt));
    }
    return typ;
}

int Case::alive() { return stat::aliveStats(stats); }

Item* Case::gen() {
    for (AST* s : stats) {
        stat::genStat(s);
        Item::release();
    }
    return Item::voidItem();
}

Typ* Switch::attr(Env* env, int32_t, Typ* pt) {
    Typ* seltyp = sel->attr(env, SymTags::VAL, Proj::cur->intTyp);
    // Labels are checked against the selector's type, not its value when it is a constant.
    if (seltyp->isConstant()) seltyp = Proj::cur->typOfTag[seltyp->tag];
    Env* switchEnv = MethodScratch::env(env, this, MethodScratch::duplicate(env->scope));
    typ = pt;
    hasDefault = false;
    std::unordered_set<int32_t> labels;
    for (Case* c : cases) {
        // A local class declared in a group is in scope in that group only;
        // its local variables are in scope in the later groups too.
        bool declaresClass = false;
        for (AST* st : c->stats) declaresClass = declaresClass || (st != nullptr && st->tag == ASTTags::CLASSDEF);
        if (!declaresClass) {
            typ = Attr::join(c->pos, typ, c->attr(switchEnv, SymTags::VAL, pt));
        } else {
            Env* caseEnv = MethodScratch::env(switchEnv, this, MethodScratch::duplicate(switchEnv->scope));
            typ = Attr::join(c->pos, typ, c->attr(caseEnv, SymTags::VAL, pt));
            std::vector<Obj*> vars;
            for (ScopeEntry* e = caseEnv->scope->elements(); e != nullptr; e = e->sibling)
                if (e->obj->kind == SymTags::VAR) vars.push_back(e->obj);
            caseEnv->scope->leave();
            for (auto it = vars.rbegin(); it != vars.rend(); ++it) switchEnv->scope->enter(*it);
        }
        if (c->pat == nullptr) {
            if (hasDefault) Report::error(c->pos, CompilerErrors::duplicateDefault);
            hasDefault = true;
            continue;
        }
        Typ* lt = c->pat->typ;
        if (lt == nullptr || lt->tag == SymTags::ERRTYP) continue;
        if (!lt->assignable(seltyp)) Report::error(c->pos, CompilerErrors::incompatibleTypes, lt, seltyp);
        if (lt->isConstant()) {
            int32_t v = lt->constValue(SymTags::INT)->intValue();
            if (labels.insert(v).second) c->val = v;
            else Report::error(startPos(c->pat), CompilerErrors::duplicateCase);
        } else {
            Report::error(startPos(c->pat), CompilerErrors::constantRequired);
        }
    }
    switchEnv->scope->leave();
    return typ;
}

int Switch::alive() {
    int live = ALIVE;
    for (Case* c : cases) live = c->alive();
    return exited || !hasDefault ? ALIVE : live;
}

Item* Switch::gen() {
    exit = cont = nullptr;
    Gen::statBegin(pos);
    if (cases.empty()) {
        sel->genLoad();
        Gen::emitop(Gen::pop);
        return Item::voidItem();
    }
    if (cases.size() == 1 && cases[0]->pat == nullptr) {
        // The selector is still evaluated: read (and checked as assigned),
        // with its null and index checks.
        sel->genLoad();
        Gen::emitop(Gen::pop);
        stat::genStat(cases[0]);
        Gen::resolve(exit);
        return Item::voidItem();
    }
    sel->genLoad();
    // The labels' constants are read where the switch chooses its group,
    // before any group has declared or assigned its own locals.
    std::vector<VarObj*> declared;
    if (Gen::alive) {
        for (Case* c : cases) {
            for (AST* st : c->stats) {
                if (st->tag != ASTTags::VARDEF) continue;
                if (auto* v = dynamic_cast<VarObj*>(static_cast<VarDef*>(st)->obj)) declared.push_back(v);
            }
        }
    }
    for (Case* c : cases) Ident::checkConstantReads(c->pat, declared);
    const int32_t ncases = static_cast<int32_t>(cases.size());
    std::vector<int32_t> labels(ncases, 0);
    int32_t lo = INT32_MAX, hi = INT32_MIN, n = 0, defaultIndex = -1;
    for (int32_t i = 0; i < ncases; i++) {
        Case* c = cases[i];
        if (c->pat != nullptr) {
            labels[i] = c->val;
            if (c->val < lo) lo = c->val;
            if (c->val > hi) hi = c->val;
            n++;
        } else {
            Basic::assertTrue(defaultIndex == -1, "sts793");
            defaultIndex = i;
        }
    }
    // Space plus three times the time, in words; a tie takes the table.
    int64_t tableSpace = 4 + (n > 0 ? static_cast<int64_t>(hi) - lo + 1 : 0);
    int64_t tableTime = 3;
    int64_t lookupSpace = 3 + 2 * static_cast<int64_t>(n);
    int64_t lookupTime = n;
    int32_t opcode = lookupSpace + 3 * lookupTime < tableSpace + 3 * tableTime ? Gen::lookupswitch : Gen::tableswitch;
    if (!Gen::alive) {
        // A switch that never runs writes no table, but its groups are still
        // checked and carry what they assign to the joins after it: each is
        // entered from the switch or by falling through.
        Bits* deadUninits = Gen::uninitSet();
        Bits* deadInits = Gen::initSet();
        int32_t limit = Gen::nextLocal();
        for (Case* c : cases) {
            Gen::uninits->orSet(deadUninits);
            Gen::inits->orSet(deadInits);
            stat::genStat(c);
            for (int32_t adr = limit; adr < Gen::nextLocal(); adr++) deadUninits->incl(adr);
        }
        Gen::resolve(exit);
        Gen::uninits->orSet(deadUninits);
        Gen::inits->orSet(deadInits);
        return Item::voidItem();
    }

    Bits* startUninits = Gen::uninitSet();
    Bits* startInits = Gen::initSet();
    int32_t startpc = Gen::curPc();
    Gen::emitop(opcode);
    Gen::align(4);
    int32_t tableBase = Gen::curPc();
    Gen::emit4(-1);
    std::vector<int32_t> offsets;
    if (opcode == Gen::tableswitch) {
        Gen::emit4(lo);
        Gen::emit4(hi);
        for (int64_t i = lo; i <= hi; i++) Gen::emit4(-1);
    } else {
        Gen::emit4(n);
        for (int32_t i = 0; i < n; i++) {
            Gen::emit4(-1);
            Gen::emit4(-1);
        }
        offsets.assign(ncases, -1);
    }
    Gen::markDead();

    int32_t limit = Gen::nextLocal();
    for (int32_t i = 0; i < ncases; i++) {
        Case* c = cases[i];
        int32_t offset = Gen::curPc() - startpc;
        if (c->pat == nullptr) Gen::put4(tableBase, offset);
        else if (opcode == Gen::tableswitch) Gen::put4(tableBase + 4 * (c->val - lo + 3), offset);
        else offsets[i] = offset;
        // A group is entered from the switch or by falling through. What the
        // group before assigned reaches this group only by falling through:
        // the switch itself still enters with what held before it, so the
        // assigned-maybe set is joined afresh for each group, never carried.
        startUninits->orSet(Gen::uninits);
        Bits* groupInits = Gen::initSet();
        groupInits->orSet(startInits);
        Gen::entryPoint(0, startUninits, groupInits);
        stat::genStat(c);
        // Locals of this group are unassigned when a later group is entered.
        for (int32_t adr = limit; adr < Gen::nextLocal(); adr++) startUninits->incl(adr);
    }
    Gen::resolve(exit);

    if (Gen::get4(tableBase) == -1) {
        Gen::put4(tableBase, Gen::curPc() - startpc);
        // Without a default the switch also completes where no label
        // matches: joined with what falls out of the last group and breaks.
        startUninits->orSet(Gen::uninits);
        startInits->orSet(Gen::inits);
        Gen::entryPoint(0, startUninits, startInits);
    }
    int32_t defaultOffset = Gen::get4(tableBase);
    if (opcode == Gen::tableswitch) {
        for (int64_t i = lo; i <= hi; i++) {
            int32_t at = tableBase + static_cast<int32_t>(4 * (i - lo + 3));
            if (Gen::get4(at) == -1) Gen::put4(at, defaultOffset);
        }
    } else {
        if (defaultIndex >= 0) {
            labels.erase(labels.begin() + defaultIndex);
            offsets.erase(offsets.begin() + defaultIndex);
        }
        if (n > 1) Basic::sort(labels, offsets, 0, n - 1);
        for (int32_t k = 0; k < n; k++) {
            Gen::put4(tableBase + 8 * (k + 1), labels[k]);
            Gen::put4(tableBase + 8 * (k + 1) + 4, offsets[k]);
        }
    }
    return Item::voidItem();
}

}  // namespace compiler
