// Attribution of this and super, their qualified forms, and the callees of
// explicit constructor calls.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/expr/ExprGen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/trans/TransInner.h"
#include "compiler/frontend/trans/TransUtil.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Self.h"
#include "compiler/frontend/tree/TopLevel.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {
using S = SymTags;

// Whether a qualified C.this at env crosses a static context on its way out
// to C itself: C.this is the instance of the enclosing class C, so a
// subclass of C met on the way is no stop, unlike for an inherited member.
bool staticBefore(Env* env, ClassObj* c) {
    if (env->isStatic) return true;
    for (Env* e = env; e->outer != nullptr && e->outer->outer != nullptr; e = e->outer) {
        ClassObj* k = Attr::classOf(e);
        if (k == nullptr) continue;
        if (k == c) return false;
        if ((k->modifiers & S::STATIC) != 0) return true;
    }
    return false;
}
}  // namespace

Typ* Self::attr(Env* env, int32_t kind, Typ* pt) {
    typ = Predef::errTyp;
    constructor = nullptr;
    ClassObj* here = Attr::classOf(env);
    if (encl == nullptr || kind == S::CONSTR) {
        cobj = here;
    } else {
        Typ* t = attrEncl(env, encl);
        cobj = t->tag == S::CLASS ? t->obj : nullptr;
    }
    if (cobj != nullptr && cobj->typ != nullptr && cobj->typ->tag != S::ERRTYP) {
        if (env->isSelfCall && cobj == here) {
            Report::error(pos, CompilerErrors::referenceBeforeSuper, ownname());
        } else {
            bool qualified = encl != nullptr && kind != S::CONSTR;
            if (qualified ? staticBefore(env, cobj) : Attr::existsStatic(env, cobj)) {
                std::string text = ownname();
                if (qualified) text = cobj->fullname->toString() + "." + text;
                Report::error(pos, CompilerErrors::undefThis, text);
            }
            if (tag == ASTTags::SUPER && cobj->superclass != nullptr) cobj = cobj->superclass;
            // Anything but an explicit constructor call needs a value: this(...)
            // or super(...) that is not first in a constructor reports 361.
            if (kind == S::CONSTR) {
                // The qualifier of o.super(...) is evaluated before the
                // superclass constructor runs: like the arguments, it may not
                // use the object under construction.
                Typ* given = nullptr;
                if (encl != nullptr) {
                    Env* qualEnv = make<Env>(env, this);
                    qualEnv->isSelfCall = true;
                    given = Attr::attribTree(encl, qualEnv, S::VAL, Predef::anyTyp);
                }
                Typ* implicit = completeEncl(env, given);
                Typ* outerTyp = given != nullptr ? given : implicit;
                const Typs* args = pt != nullptr ? pt->argTyps() : nullptr;
                Typs argtypes = args != nullptr ? *args : Typs();
                bool this0 = (cobj->modifiers & S::THIS0FIRST) != 0;
                if (this0) argtypes = TransInner::prepend(outerTyp, argtypes);
                constructor = Attr::resolveConstructor(pos, cobj, env, &argtypes);
                Typ* ct = constructor->typ;
                if (this0 && constructor->kind == S::FUN && ct != nullptr) {
                    // The call sees the constructor without its hidden outer-instance parameter.
                    typ = FunTyp::make(TransInner::delfirst(*ct->argTyps()), ct->resTyp(), ct->thrownExcs());
                } else {
                    typ = ct != nullptr ? ct : Predef::errTyp;
                }
            } else if (Attr::checkKind(pos, S::VAL, kind)) {
                typ = Attr::checkTyp(pos, cobj->typ, pt);
            }
        }
    }
    if (encl != nullptr && env->toplevel != nullptr) env->toplevel->nestedClasses = true;
    return typ;
}

Typ* Self::completeEncl(Env* env, Typ* outerTyp) {
    if (cobj->isInner()) {
        Obj* required = cobj->owner->enclClass();
        if (outerTyp == nullptr) {
            ClassObj* here = Attr::classOf(env);
            // The object under construction is no outer instance: start outside it.
            Obj* k = here != nullptr && here->owner != nullptr ? here->owner->enclClass() : nullptr;
            while (k != nullptr && k->kind == S::TYP && !k->subclass(required)) k = k->owner->enclClass();
            if (k != nullptr && k->kind == S::TYP) {
                expr::BuilderAt at(pos, env->toplevel);
                TransUtil* tu = at.tu;
                encl = tu->Self(ASTTags::THIS, tu->ClassName(static_cast<ClassObj*>(k)));
                return Attr::attribTree(encl, env, S::VAL, Predef::anyTyp);
            }
            Report::error(pos, CompilerErrors::enclosingNotInScope, required, cobj);
        } else if (outerTyp->tag != S::ERRTYP && (outerTyp->tag != S::CLASS || !outerTyp->obj->subclass(required))) {
            // The null literal and arrays are no instance of the enclosing class either.
            Report::error(pos, CompilerErrors::incompatibleTypes, outerTyp, required->typ);
        }
    } else if (outerTyp != nullptr && outerTyp->tag != S::ERRTYP) {
        Report::error(pos, CompilerErrors::illegalQualNotInner, cobj);
    }
    return Predef::errTyp;
}

Typ* Self::attrEncl(Env* env, AST* qualifier) {
    if (qualifier->tag != ASTTags::IDENT && qualifier->tag != ASTTags::SELECT) {
        Report::error(qualifier->pos, CompilerErrors::invalidTypeExpression);
        return qualifier->typ = Predef::errTyp;
    }
    auto* q = static_cast<IdRef*>(qualifier);
    for (Env* e = env; e != nullptr; e = e->outer) {
        ClassObj* c = Attr::classOf(e);
        if (c == nullptr) break;
        if (c->name == q->name) {
            q->obj = c;
            if (qualifier->tag == ASTTags::SELECT) attrQualifier(static_cast<Select*>(qualifier)->struc, c->owner);
            return qualifier->typ = c->typ;
        }
    }
    Report::error(qualifier->pos, CompilerErrors::notEnclosingClass, q->name);
    return qualifier->typ = Predef::errTyp;
}

void Self::attrQualifier(AST* prefix, Obj* owner) {
    if (prefix == nullptr) return;
    if (prefix->tag == ASTTags::IDENT || prefix->tag == ASTTags::SELECT) {
        auto* p = static_cast<IdRef*>(prefix);
        if (owner == nullptr || p->name != owner->name) Report::error(prefix->pos, CompilerErrors::notFound, p->name, "");
        p->obj = owner;
    } else {
        Report::error(prefix->pos, CompilerErrors::invalidTypeExpression);
    }
}

Item* Self::gen() {
    // The debugger's expression is not lowered: C.this (or C.super) names
    // the frame's own instance of C or an enclosing one.
    if (encl != nullptr && constructor == nullptr && Proj::cur->switches->evalExpr) {
        Obj* named = encl->typ != nullptr && encl->typ->tag == S::CLASS ? encl->typ->obj : cobj;
        return Item::outerThisItem(pos, named, true);
    }
    // Qualified forms and outer instances are lowered before code generation.
    Basic::assertTrue(encl == nullptr, "xpr1166");
    if (constructor != nullptr) return Item::superItem()->select(pos, constructor);
    return tag == ASTTags::SUPER ? Item::superItem() : Item::thisItem();
}

}  // namespace compiler
