// Attribution, reachability and code of if statements and ?: expressions;
// casts and instanceof.
#include <algorithm>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/expr/ExprGen.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/gen/Label.h"
#include "compiler/frontend/expr/Fold.h"
#include "compiler/frontend/tree/Conditionals.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/util/Bits.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {
// Whether a constant arm takes the other arm's type: a numeric constant only
// when it is an int that fits the other's byte, short or char (otherwise
// the arms are promoted); other constants (strings, null) when assignable.
bool narrowsTo(Typ* constant, Typ* other) {
    if (constant->tag > SymTags::DOUBLE || other->tag > SymTags::DOUBLE) return constant->assignable(other);
    if (constant->tag == other->tag) return true;
    return constant->tag == SymTags::INT && other->tag >= SymTags::BYTE && other->tag < SymTags::INT &&
           constant->assignable(other);
}
}  // namespace

Typ* Conditional::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, SymTags::VAL, kind)) return typ = Predef::errTyp;
    Typ* ct = Attr::attribTree(cond, env, SymTags::VAL, Proj::cur->booleanTyp);
    bool isExpr = tag == ASTTags::CONDEXPR;
    Typ* armpt = isExpr ? Predef::anyTyp : pt;
    Typ* tt = Attr::attribTree(thenpart, env, SymTags::VAL, armpt);
    Typ* t = Attr::join(thenpart->pos, armpt, tt);
    if (elsepart != nullptr) {
        Typ* et = Attr::attribTree(elsepart, env, SymTags::VAL, armpt);
        // Arms that do not join are a fault of the pair: reported where the
        // arms begin.
        t = Attr::join(isExpr ? startPos(thenpart) : elsepart->pos, t, et);
        if (tt->isConstant() && et->isConstant()) {
            // Two constant arms: an int constant that fits the other arm's
            // byte, short or char gives that type, otherwise the joined one.
            Typ* armTyp = t;
            if (t->tag != SymTags::ERRTYP && t->tag <= SymTags::DOUBLE) {
                if (tt->tag == SymTags::INT && et->tag >= SymTags::BYTE && et->tag < SymTags::INT && tt->assignable(et)) armTyp = Proj::cur->typOfTag[et->tag];
                else if (et->tag == SymTags::INT && tt->tag >= SymTags::BYTE && tt->tag < SymTags::INT && et->assignable(tt)) armTyp = Proj::cur->typOfTag[tt->tag];
            }
            t = armTyp;
            // A constant condition makes the chosen arm, converted to that
            // type, the value of the whole expression; arms that do not join
            // (a number and a string, reported) fold to the error type.
            if (ct->isConstant() && armTyp->tag != SymTags::ERRTYP) {
                Typ* chosen = static_cast<ConstTyp*>(ct)->intValue() == 1 ? tt : et;
                bool numeric = armTyp->tag <= SymTags::DOUBLE;
                bool converts = numeric == (chosen->tag <= SymTags::DOUBLE) &&
                                (armTyp->tag == SymTags::BOOLEAN) == (chosen->tag == SymTags::BOOLEAN);
                t = !converts ? Predef::errTyp : numeric ? ConstantFolder::coerce(chosen, armTyp) : chosen;
            }
        } else if (tt->isConstant() && !et->isConstant() && narrowsTo(tt, et)) {
            t = et;
        } else if (et->isConstant() && !tt->isConstant() && narrowsTo(et, tt)) {
            t = tt;
        }
    }
    // Only a constant condition with constant arms makes a constant; a join
    // of a constant arm with null or another constant is the plain type.
    bool constant = elsepart != nullptr && ct->isConstant() && tt->isConstant() && elsepart->typ != nullptr &&
                    elsepart->typ->isConstant();
    if (!constant && t->isConstant()) {
        t = t->tag == SymTags::CLASS ? Proj::cur->stringTyp : Proj::cur->typOfTag[t->tag];
    }
    if (isExpr) t = Attr::checkTyp(pos, t, pt);
    return typ = t;
}

int Conditional::alive() {
    if (tag != ASTTags::CONDSTAT) return ALIVE;
    // The then part is visited even without an else part: a break inside it
    // lets the enclosing loop complete, and its own dead code is reported.
    int thenLive = thenpart->alive();
    if (elsepart == nullptr) return ALIVE;
    return std::max(thenLive, elsepart->alive());
}

namespace {

// One arm: a statement's value is dropped, an expression's converted to the
// conditional's type and loaded.
void genArm(AST* arm, bool isExpr, Typ* t) {
    if (isExpr) arm->gen()->coerce(arm->typ, t)->load(t);
    else arm->genDrop();
}

// An arm that a constant condition never takes, generated as unreached code
// where the arms join: what it assigns is possibly assigned there.
void genUnreachedArm(AST* arm) {
    if (arm == nullptr) return;
    Gen::Unreached u = Gen::beginUnreached();
    arm->genDrop();
    Gen::endUnreached(u);
}

// The jumps of a chain that carry an assignment; the others join nothing.
Label* assigningOnly(Label* chain) {
    Label* kept = nullptr;
    for (Label* l = chain; l != nullptr; l = l->next)
        if (l->inits != nullptr && !l->inits->isEmpty())
            kept = Gen::mergeLabels(kept, Gen::temp<Label>(Label::deadCode, nullptr, l->stacksize,
                                                           Gen::temp<Bits>(), l->inits));
    return kept;
}

}  // namespace

namespace expr {

UnreachedOutcomes genUnreachedCond(AST* arm) {
    Gen::Unreached u = Gen::beginUnreached();
    CondItem* c = arm->gen()->mkCond();
    Label* whenTrue = c->jumpTrue();
    Label* whenFalse = c->jumpFalse();
    // Nothing joins where the code stands: each outcome has its own jumps.
    Gen::endUnreached(u, false);
    return {assigningOnly(whenTrue), assigningOnly(whenFalse)};
}

}  // namespace expr

Item* Conditional::gen() {
    bool isExpr = tag == ASTTags::CONDEXPR;
    if (isExpr && typ->isConstant()) return Ident::genConstant(this);
    if (cond->typ->isConstant() && elsepart != nullptr) {
        bool takesThen = static_cast<ConstTyp*>(cond->typ)->intValue() == 1;
        AST* chosen = takesThen ? thenpart : elsepart;
        if (isExpr) {
            Item* value = chosen->gen()->coerce(chosen->typ, typ);
            // An assignment stores when its value is used: it is stored
            // first, so that what the other arm assigns does not count
            // before it (the code is the same either way).
            if (value->mode == Item::ASSIGNmode) {
                value->load(chosen->typ);
                value = Item::stackItem();
            }
            AST* other = takesThen ? elsepart : thenpart;
            if (typ->tag != SymTags::BOOLEAN) {
                genUnreachedArm(other);
                return value;
            }
            // A boolean value whose other arm assigns becomes a pair of jump
            // chains: each outcome also carries what that arm assigns on the
            // way to it, as the arm could have given it.
            expr::UnreachedOutcomes o = expr::genUnreachedCond(other);
            if (o.whenTrue == nullptr && o.whenFalse == nullptr) return value;
            CondItem* ci = value->mkCond();
            return CondItem::make(ci->opcode, Gen::mergeLabels(ci->trueJumps, o.whenTrue),
                                  Gen::mergeLabels(ci->falseJumps, o.whenFalse));
        }
        chosen->genDrop();
        genUnreachedArm(takesThen ? elsepart : thenpart);
        return Item::voidItem();
    }
    if (isExpr && typ->tag == SymTags::BOOLEAN) return genCond();
    if (!isExpr) Gen::statBegin(pos);
    CondItem* c = cond->gen()->mkCond();
    Label* falseJumps = c->jumpFalse();
    Label* thenExit = nullptr;
    AST* unreached = nullptr;
    if (!(c->trueJumps == nullptr && c->opcode == Gen::dontgoto)) {
        Gen::resolve(c->trueJumps);
        genArm(thenpart, isExpr, typ);
        thenExit = Gen::branch(ByteCodeTags::goto_);
    } else {
        unreached = thenpart;
    }
    if (elsepart != nullptr) {
        if (falseJumps != nullptr) {
            Gen::resolve(falseJumps);
            genArm(elsepart, isExpr, typ);
        } else {
            unreached = elsepart;
        }
        Gen::resolve(thenExit);
    } else {
        Gen::resolve(thenExit);
        Gen::resolve(falseJumps);
    }
    genUnreachedArm(unreached);
    return isExpr ? Item::stackItem() : Item::voidItem();
}

// A boolean conditional stays a pair of jump chains, as its arms are: what
// is assigned when the whole is true or false follows each arm's own chains.
CondItem* Conditional::genCond() {
    CondItem* c = cond->gen()->mkCond();
    Label* falseJumps = c->jumpFalse();
    Label* trueOut = nullptr;
    Label* falseOut = nullptr;
    if (!(c->trueJumps == nullptr && c->opcode == Gen::dontgoto)) {
        Gen::resolve(c->trueJumps);
        CondItem* t = thenpart->gen()->mkCond();
        trueOut = t->jumpTrue();
        falseOut = Gen::mergeLabels(t->falseJumps, Gen::branch(ByteCodeTags::goto_));
    }
    if (falseJumps == nullptr) {
        // Each outcome also carries what the arm that never runs assigns on
        // the way to it.
        expr::UnreachedOutcomes o = expr::genUnreachedCond(elsepart);
        return CondItem::make(Gen::dontgoto, Gen::mergeLabels(trueOut, o.whenTrue),
                              Gen::mergeLabels(falseOut, o.whenFalse));
    }
    Gen::resolve(falseJumps);
    CondItem* e = elsepart->gen()->mkCond();
    Label* trueAll = Gen::mergeLabels(trueOut, e->trueJumps);
    Label* falseAll = Gen::mergeLabels(falseOut, e->falseJumps);
    if (c->trueJumps == nullptr && c->opcode == Gen::dontgoto) {
        expr::UnreachedOutcomes o = expr::genUnreachedCond(thenpart);
        trueAll = Gen::mergeLabels(trueAll, o.whenTrue);
        falseAll = Gen::mergeLabels(falseAll, o.whenFalse);
    }
    return CondItem::make(e->opcode, trueAll, falseAll);
}

Typ* Typeop::attr(Env* env, int32_t kind, Typ* pt) {
    if (!Attr::checkKind(pos, SymTags::VAL, kind)) return typ = Predef::errTyp;
    Typ* et = Attr::attribTree(expr, env, SymTags::VAL, Predef::anyTyp);
    Typ* tt = Attr::checkNonVoid(dcltyp->pos, env, Attr::attribType(dcltyp, env));
    if (tag == ASTTags::CAST) {
        if (Attr::canCast(et, tt)) {
            Typ* t = et->isConstant() ? ConstantFolder::coerce(et, tt) : tt;
            return typ = Attr::checkTyp(pos, t, pt);
        }
        Report::error(pos, CompilerErrors::cannotCast, et, tt);
        return typ = Predef::errTyp;
    }
    if (et->tag == SymTags::ERRTYP || tt->tag == SymTags::ERRTYP) return typ = Predef::errTyp;
    if (Attr::canCast(et, tt) && (tt->tag == SymTags::CLASS || tt->tag == SymTags::ARRAY)) {
        return typ = Attr::checkTyp(pos, Proj::cur->booleanTyp, pt);
    }
    Report::error(pos, CompilerErrors::cannotCompare, et, tt);
    return typ = Predef::errTyp;
}

Item* Typeop::gen() {
    if (typ->isConstant()) return Ident::genConstant(this);
    if (tag == ASTTags::CAST) {
        // A widening cast (of null, or to a supertype) leaves no trace in
        // the code, but its type must still be accessible: the make records
        // it as used.
        Gen::noteTypeUse(dcltyp->typ, pos);
        return expr->gen()->coerce(expr->typ, dcltyp->typ);
    }
    expr->genLoad();
    Gen::emitop2(ByteCodeTags::instanceof, Gen::mkref(dcltyp->typ));
    return Item::stackItem();
}

}  // namespace compiler
