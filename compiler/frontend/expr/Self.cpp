// Attribution of this and super, their qualified forms, and the callees of
// explicit constructor calls.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Self.h"
#include "compiler/frontend/tree/TopLevel.h"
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
}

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
            if (Attr::existsStatic(env, cobj)) {
                std::string text = ownname();
                if (encl != nullptr) text = cobj->fullname->toString() + "." + text;
                Report::error(pos, CompilerErrors::undefThis, text);
            }
            if (tag == ASTTags::SUPER && cobj->superclass != nullptr) cobj = cobj->superclass;
            if (kind == S::CONSTR) {
                // Outer instances of inner superclasses are not supported yet.
                if ((cobj->modifiers & S::THIS0FIRST) != 0 || encl != nullptr) {
                    throw CompilerError("constructor call needing an outer instance");
                }
                const Typs* args = pt != nullptr ? pt->argTyps() : nullptr;
                Typs none;
                constructor = Attr::resolveConstructor(pos, cobj, env, args != nullptr ? args : &none);
                typ = constructor->typ != nullptr ? constructor->typ : Predef::errTyp;
            } else if ((kind & S::VAL) != 0 && Attr::checkKind(pos, S::VAL, kind)) {
                typ = Attr::checkTyp(pos, cobj->typ, pt);
            }
        }
    }
    if (encl != nullptr && env->toplevel != nullptr) env->toplevel->nestedClasses = true;
    return typ;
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

}  // namespace compiler
