// Access methods and super bridges: which kind of access a use needs, and
// the definitions written into the classes once the unit is lowered.
#include <string>

#include "compiler/frontend/attr/Attr.h"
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

namespace compiler {

using trans::M;

// Finds the access method that stands in for one use of sym. The parent node tells how a variable
// is used: as the left side of an assignment or the operand of an increment or decrement it needs
// a method that does that operation, and otherwise one that reads it. In "x += 1" the use of x
// takes the tag of the assignment; in "y = x" it is the right side and stays a read.
FunObj* TransInner::accessMethod(Obj* sym, AST* tree, Env* env) {
    // makeAccessible later picks out private members by this mark; without it the method would be
    // called but never defined.
    sym->modifiers |= CAPTURED;
    int32_t code = ASTTags::POS;
    Typ* valueType = nullptr;
    AST* parent = env != nullptr ? env->parent : nullptr;
    if (sym->kind == VAR && parent != nullptr) {
        if (parent->tag >= ASTTags::ASSIGN && parent->tag <= ASTTags::AMOD &&
            static_cast<compiler::Assignop*>(parent)->left == tree) {
            code = parent->tag;
            AST* right = static_cast<compiler::Assignop*>(parent)->right;
            valueType = AccessMethods::valueTypeFor(sym, code, right != nullptr ? right->typ : nullptr);
        }
        else if (parent->tag >= ASTTags::PREINC && parent->tag <= ASTTags::POSTDEC &&
                 static_cast<compiler::Unop*>(parent)->operand == tree)
            code = parent->tag;
    }
    return AccessMethods::getAccessMethodObj(sym, code, valueType);
}

// Covers only the classes directly in the unit, and makeAccessible does not go down into nested
// ones, so it has to run once the lowering has moved classes to the top level.
void TransInner::makeAllAccessible(TopLevel* tl) {
    for (AST* d : tl->defs)
        if (d != nullptr && d->tag == ASTTags::CLASSDEF) makeAccessible(static_cast<compiler::ClassDef*>(d));
}

// Writes into one class the definitions of the access methods and super bridges that uses
// elsewhere have asked for. It must run after those uses are lowered, since it reads the marks and
// tables they leave.
void TransInner::makeAccessible(compiler::ClassDef* cd) {
    auto* c = static_cast<ClassObj*>(cd->obj);
    // The tree maker's owner and position are shared state: set for this class while its
    // definitions are built, and put back at the end.
    Obj* savedOwner = M().setOwner(c);
    int32_t savedPos = M().setPos(cd->pos);
    Env* env = cd->localEnv;
    std::vector<AST*> defs;
    std::vector<Obj*> used;
    for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling) {
        if ((e->obj->modifiers & PRIVATE) != 0 && (e->obj->modifiers & CAPTURED) != 0) used.push_back(e->obj);
    }
    auto standIns = trans::protectedStandIns().find(c);
    if (standIns != trans::protectedStandIns().end())
        for (const auto& member : standIns->second) used.push_back(member.second);
    for (Obj* sym : used) addAccessDefs(sym, cd, defs);
    // Each turn takes two results from the class's list: first the bridge to define, then the
    // superclass method it calls. The order and the pairing matter; a null in the first place ends
    // the loop.
    while (Obj* bridge = InnerClassInfo::getSuperAccessObj(c)) {
        Obj* m = InnerClassInfo::getSuperAccessObj(c);
        defs.push_back(superBridgeDef(static_cast<FunObj*>(m), static_cast<FunObj*>(bridge), env));
        // A bridge may itself be used through an access method, which marks it like any other
        // member.
        if ((bridge->modifiers & CAPTURED) != 0) addAccessDefs(bridge, cd, defs);
    }
    // The new definitions go behind the existing ones, in one step, after all of them are built.
    if (cd->body != nullptr) cd->body->stats.insert(cd->body->stats.end(), defs.begin(), defs.end());
    M().setPos(savedPos);
    M().setOwner(savedOwner);
}

void TransInner::addAccessDefs(Obj* sym, compiler::ClassDef* cd, std::vector<AST*>& out) {
    Env* env = cd->localEnv;
    if (sym->kind == VAR) {
        AccessMethods* r = AccessMethods::getAccessMethods(static_cast<VarObj*>(sym));
        if (r == nullptr) return;
        // The slot is the code less 49, so code 49 is in slot 0 and code 78 in slot 29. The bounds
        // here have to match the size of the methods table.
        for (int32_t code = 49; code <= 78; code++) {
            FunObj* am = r->methods[static_cast<size_t>(code - 49)];
            if (am != nullptr) out.push_back(accessDef(sym, am, code, env));
        }
        // Access methods that also depend on the type of the assigned value are held in a list of
        // their own, with their code beside them.
        for (const AccessMethods::Typed& t : r->typed) out.push_back(accessDef(sym, t.method, t.code, env));
    } else if (sym->kind == FUN) {
        FunObj* am = AccessMethods::getAccessMethods(static_cast<FunObj*>(sym));
        // The code has no effect for a method or constructor: accessDef decides those by the kind
        // and name of sym before it looks at the code.
        if (am != nullptr) out.push_back(accessDef(sym, am, 71, env));
    }
}

// Builds the body of one access method: a single statement that performs the operation named by
// code on sym, using the method's own parameters.
AST* TransInner::accessDef(Obj* sym, FunObj* am, int32_t code, Env* env) {
    // A stand-in of a protected field that its host class hides with a field
    // of its own (reached as Host.super.f) names the field through the host's
    // superclass, the qualifying type of Host.super.f: named through the host
    // it would be the host's field, and the declaring class may be one the
    // host's package cannot name.
    if (sym->kind == VAR) {
        auto hosted = trans::protectedStandIns().find(sym->owner);
        if (hosted != trans::protectedStandIns().end())
            for (const auto& member : hosted->second)
                if (member.second == sym && !Attr::hasField(sym->owner, member.first)) {
                    Obj* field = member.first;
                    ClassObj* super = static_cast<ClassObj*>(sym->owner)->superclass;
                    if (super != nullptr && super != field->owner) {
                        // A copy of the field with the superclass as owner, so that the access is
                        // qualified by that class. The capture mark is dropped, as the copy is not
                        // itself reached through an access method.
                        sym = compiler::make<VarObj>(field->modifiers & ~CAPTURED, field->name, field->typ, super);
                        sym->pos = field->pos;
                    } else {
                        // The superclass declares the field itself, or there is none, so the field
                        // can be named as it is.
                        sym = field;
                    }
                    break;
                }
    }
    compiler::FunDef* d = M().FunDef(am, ASTArray(), env);
    const auto& ps = d->params;
    auto n = static_cast<int32_t>(ps.size());
    int32_t i = 0;
    bool constructor = sym->kind == FUN && sym->name == Basic::initS();
    AST* r;
    if (constructor) {
        r = M().This(static_cast<FunObj*>(sym));
    } else if ((sym->modifiers & STATIC) == 0) {
        // For an instance member the first parameter is the receiver, so the arguments proper
        // begin at 1; for static members and constructors they begin at 0.
        r = M().Select(M().Ident(ps.at(0)->obj), sym);
        i = 1;
    } else {
        r = M().Ident(sym);
    }
    Typ* res = am->typ->resTyp();
    AST* stat;
    if (constructor) {
        // Stops one short of the end: the access constructor's last parameter is not handed on to
        // the private constructor.
        compiler::Apply* call = M().Apply(r, M().Idents(ps, i, n - 1));
        call->typ = res;
        stat = M().Exec(call);
        // It only hands on to the private constructor, which assigns the
        // blank finals.
        d->nextConstructor = sym;
    } else if (sym->kind == FUN) {
        compiler::Apply* call = M().Apply(r, M().Idents(ps, i, n));
        call->typ = res;
        stat = M().Call(call, res);
    } else if (code == ASTTags::POS) {
        stat = M().Return(r);
    } else if (code >= ASTTags::PREINC && code <= ASTTags::POSTDEC) {
        compiler::Unop* u = M().Unop(code, r);
        Typs args{r->typ};
        // Operator names are indexed from POS for unary operators and from ASSIGN for assignments;
        // the name is then resolved as a function for the operand types.
        u->setUnop(Attr::resolveIdent(M().pos, Name::fromString(compiler::Unop::mnem[code - ASTTags::POS]), env, FUN, &args));
        u->typ = u->unop() != nullptr && u->unop()->typ != nullptr && u->unop()->typ->resTyp() != nullptr ? u->unop()->typ->resTyp()
                                                                                                   : r->typ;
        stat = M().Return(u);
    } else if (code == ASTTags::ASSIGN) {
        // The new value is the parameter after the receiver, or the first one for a static
        // variable.
        compiler::Assignop* a = M().Assign(r, M().Ident(ps.at(static_cast<size_t>(i))->obj));
        a->typ = r->typ;
        stat = M().Return(a);
    } else {
        AST* value = M().Ident(ps.at(static_cast<size_t>(i))->obj);
        compiler::Assignop* a = M().Assignop(code, r, value);
        Typs args{r->typ, value->typ};
        a->setBinop(Attr::resolveIdent(M().pos, Name::fromString(compiler::Assignop::mnem[code - ASTTags::ASSIGN]),
                                       env, FUN, &args));
        // Typed like attribution types a compound assignment: with the
        // variable's type, which is also the access method's result.
        a->typ = r->typ;
        stat = M().Return(a);
    }
    // Exec, and Call for a method without a result, need not give a return statement, hence the
    // test. A return has to know the definition that encloses it.
    if (stat->tag == ASTTags::RETURN) static_cast<compiler::Return*>(stat)->enclBlock = d;
    d->body->stats.push_back(stat);
    return d;
}

// Defines b as a method that calls m on the superclass with all its parameters unchanged. Code
// outside the class cannot make a super call on its behalf, so it calls the bridge.
AST* TransInner::superBridgeDef(FunObj* m, FunObj* b, Env* env) {
    compiler::FunDef* d = M().FunDef(b, ASTArray(), env);
    auto* owner = static_cast<ClassObj*>(b->owner);
    compiler::Apply* call =
        M().Apply(M().Select(M().Super(owner), static_cast<Obj*>(m)), M().Idents(d->params, 0, static_cast<int32_t>(d->params.size())));
    call->typ = m->typ->resTyp();
    AST* stat = M().Call(call, call->typ);
    if (stat->tag == ASTTags::RETURN) static_cast<compiler::Return*>(stat)->enclBlock = d;
    d->body->stats.push_back(stat);
    return d;
}

}  // namespace compiler
