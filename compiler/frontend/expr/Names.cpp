// Attribution of simple names and member selections.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Self.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

using S = SymTags;

const Typs* argsOf(Typ* pt) { return pt != nullptr ? pt->argTyps() : nullptr; }

bool isClass(Obj* o) { return o != nullptr && o->kind == S::TYP; }

// A constant's plain type, without the value.
Typ* plainType(Typ* t) {
    if (!t->isConstant()) return t;
    return t->tag == S::CLASS ? Proj::cur->stringTyp : Proj::cur->typOfTag[t->tag];
}

// The symbol a name or selection tree stands for, when it has one.
Obj* symOf(AST* tree) {
    if (tree->tag == ASTTags::IDENT || tree->tag == ASTTags::SELECT) return static_cast<IdRef*>(tree)->obj;
    return nullptr;
}

// Records the use of another class's compile-time constant (inlined) for
// dependency tracking.
void recordConstantUse(Env* env, Obj* v) {
    if (!Proj::cur->switches->genXref || !v->typ->isConstant()) return;
    ClassObj* here = Attr::classOf(env);
    if (!isClass(v->owner) || v->owner == Proj::cur->rootClass || v->owner == here || here == nullptr) return;
    here->refFinal(v);
}

}  // namespace

Typ* Ident::attr(Env* env, int32_t kind, Typ* pt) {
    Obj* sym = Predef::errObj;
    if (tag != ASTTags::ERROR) {
        sym = Attr::resolveIdent(pos, name, env, kind, argsOf(pt));
        if ((sym->modifiers & S::STATIC) == 0 && isClass(sym->owner) && sym->kind < S::BAD) {
            if (Attr::existsStatic(env, sym->owner)) {
                sym = Attr::checkStatic(pos, sym);
            } else if (env->isSelfCall) {
                Report::error(pos, CompilerErrors::referenceBeforeSuper, sym);
            }
        }
        if ((sym->modifiers & S::DEPRECATED) != 0) Attr::warnDeprecated(pos, sym, CompilerErrors::isDeprecatedWarning);
        if (sym->kind == S::VAR) {
            auto* v = static_cast<VarObj*>(sym);
            Scope* sc = env->scope;
            if (v->adr == VarObj::UNSEEN && env->enclMeth == nullptr && sc != nullptr && sc->owner != nullptr &&
                v->owner == sc->owner->enclClass() && ((v->modifiers & S::STATIC) != 0) == env->isStatic) {
                Report::error(pos, CompilerErrors::illegalForwardRef);
            }
            Attr::evalInit(v);
            if ((v->modifiers & S::FINAL) != 0 && kind == S::VAR && Attr::frozen(env, v)) {
                Report::error(pos, CompilerErrors::finalCannotBeAssigned, v);
            } else {
                recordConstantUse(env, v);
            }
            if (v->owner != nullptr && v->owner->kind != S::TYP && sc != nullptr && v->owner != sc->owner &&
                (v->modifiers & S::CAPTURED) == 0) {
                v->modifiers |= S::CAPTURED;
                if ((v->modifiers & S::FINAL) == 0) Report::error(pos, CompilerErrors::needsToBeFinal, v);
            }
        }
    }
    obj = sym;
    return typ = Attr::checkTyp(pos, sym->typ != nullptr ? sym->typ : Predef::errTyp, pt);
}

Typ* Select::attr(Env* env, int32_t kind, Typ* pt) {
    typ = nullptr;
    Obj* sym = Predef::errObj;
    Typ* vartyp = nullptr;
    if (tag == ASTTags::ERROR) {
        obj = sym;
        return typ = Attr::checkTyp(pos, Predef::errTyp, pt);
    }
    if (name->toString() == "class") {
        Typ* qt = Attr::attribTree(struc, env, S::TYP, Predef::anyTyp);
        ClassObj* owner = qt->obj != nullptr ? qt->obj : Proj::cur->rootClass;
        obj = make<VarObj>(S::PUBLIC | S::STATIC, name, Proj::cur->classTyp, owner);
        return typ = Attr::checkTyp(pos, Proj::cur->classTyp, pt);
    }
    int32_t skind = 0;
    if ((kind & S::PCK) != 0) skind |= S::PCK;
    if ((kind & S::TYP) != 0) skind |= S::TYP | S::PCK;
    if ((kind & ~(S::TYP | S::PCK)) != 0) skind |= S::VAL | S::TYP;
    Typ* st = Attr::attribTree(struc, env, skind, Predef::anyTyp);
    Obj* ssym = symOf(struc);
    bool throughType = isClass(ssym);
    switch (st->tag) {
        case S::CLASS:
        case S::ARRAY: {
            ClassObj* c = st->obj;
            c->complete(pos);
            Attr::fixupScope(pos, c);
            if (throughType || struc->tag == ASTTags::SUPER) env->selectSuper = true;
            sym = Attr::resolveSelectFromType(pos, c, name, env, kind, argsOf(pt));
            if (sym->kind >= S::BAD) sym = Attr::access(sym, pos, c, name, argsOf(pt));
            break;
        }
        case S::NULLTYP:
            Report::error(pos, CompilerErrors::nullDeref);
            break;
        case S::PACKAGETYP:
            sym = Attr::resolveSelectFromPackage(pos, st->obj, name, env, kind);
            if (sym->kind >= S::BAD) sym = Attr::access(sym, pos, Obj::formFullName(name, st->obj));
            break;
        case S::ERRTYP:
            break;
        default:
            Attr::checkObjectTyp(pos, st);
            break;
    }
    if (env->selectSuper) {
        if ((sym->modifiers & S::STATIC) == 0 && sym->kind < S::BAD) {
            if (struc->tag == ASTTags::SUPER) {
                sym = Attr::checkNonAbstract(pos, sym);
            } else if (sym->kind == S::VAR && !env->isStatic) {
                Report::error(pos, CompilerErrors::staticRef, sym);
                sym = Predef::errObj;
            } else {
                sym = Attr::checkStatic(pos, sym);
            }
        }
        env->selectSuper = false;
    }
    if (sym->kind == S::VAR) {
        auto* v = static_cast<VarObj*>(sym);
        if (!throughType) vartyp = plainType(v->typ);
        Attr::evalInit(v);
        bool failed = false;
        if ((v->modifiers & S::FINAL) != 0 && kind == S::VAR) {
            bool named = struc->tag == ASTTags::IDENT || struc->tag == ASTTags::SELECT;
            if (struc->tag != ASTTags::THIS && (!named || throughType)) {
                failed = true;
            } else {
                failed = Attr::frozen(env, v);
            }
            if (failed) Report::error(pos, CompilerErrors::finalCannotBeAssigned, v);
        }
        if (!failed) recordConstantUse(env, v);
    }
    obj = sym;
    if ((sym->modifiers & S::DEPRECATED) != 0) Attr::warnDeprecated(pos, sym, CompilerErrors::isDeprecatedWarning);
    Typ* t = vartyp != nullptr ? vartyp : sym->typ != nullptr ? sym->typ : Predef::errTyp;
    return typ = Attr::checkTyp(pos, t, pt);
}

}  // namespace compiler
