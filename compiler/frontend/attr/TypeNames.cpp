// Attribution of the name and type trees that declarations carry: simple
// names, qualified names and array types. Other trees attribute themselves.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

namespace {

// Attributes a tree in place: the type is stored in the tree and also returned, and for names the
// symbol is stored as well. Qualifiers and array elements are attributed first, by recursion,
// since the outer result depends on them. A symbol without a type yields the error type, so
// declarations can go on after a failed lookup.
Typ* typeOf(Obj* sym) { return sym->typ != nullptr ? sym->typ : Predef::errTyp; }

}  // namespace

Typ* Attr::attribTree(AST* tree, Env* env, int32_t kind, Typ* pt) {
    if (tree == nullptr) return Predef::errTyp;
    if (tree->tag == ASTTags::ERROR) return tree->typ = Predef::errTyp;
    // True when the caller accepts nothing but packages and types. If any other kind is allowed
    // too, names fall through to the tree's own attr at the end.
    bool nameKinds = (kind & ~(PCK | TYP)) == 0;
    if (tree->tag == ASTTags::IDENT && nameKinds) {
        if (auto* k = dynamic_cast<KnownType*>(tree)) {
            k->obj = k->known->obj;
            return tree->typ = k->known;
        }
        auto* id = static_cast<Ident*>(tree);
        Obj* sym = resolveIdent(tree->pos, id->name, env, kind, nullptr);
        id->obj = sym;
        if (sym->kind == TYP) checkDeprecated(tree->pos, sym, env);
        return tree->typ = typeOf(sym);
    }
    if (tree->tag == ASTTags::SELECT && nameKinds) {
        auto* sel = static_cast<Select*>(tree);
        // The qualifier may be a package or a type whatever the caller wants: in a.b.C, a.b is
        // attributed before C is looked up in it.
        Typ* st = attribTree(sel->struc, env, PCK | TYP, Predef::anyTyp);
        // Stays in place when the qualifier is erroneous, in which case no branch below runs and
        // nothing more is reported here.
        Obj* sym = Predef::errObj;
        if (st->tag == PACKAGETYP && st->obj != nullptr) {
            sym = resolveSelectFromPackage(tree->pos, st->obj, sel->name, env, kind);
            sym = access(sym, tree->pos, st->obj, sel->name, nullptr);
        } else if (st->tag == CLASS && st->obj != nullptr) {
            ClassObj* c = st->obj;
            c->complete(tree->pos);
            fixupScope(tree->pos, c);
            // A member type is selected through a type name: a protected one
            // is accessible in a subclass whatever class qualifies it.
            bool selectSuper = env->selectSuper;
            env->selectSuper = true;
            // Masking with TYP drops the package kind, as a class has no packages as members.
            sym = resolveSelectFromType(tree->pos, c, sel->name, env, kind & TYP, nullptr);
            env->selectSuper = selectSuper;
            sym = access(sym, tree->pos, c, sel->name, nullptr);
        } else if (st->tag != ERRTYP) {
            checkKind(tree->pos, TYP, kind);
        }
        sel->obj = sym;
        if (sym->kind == TYP) checkDeprecated(tree->pos, sym, env);
        return tree->typ = typeOf(sym);
    }
    if (tree->tag == ASTTags::ARRAYTYPE) {
        auto* a = static_cast<Array*>(tree);
        Typ* elem = checkNonVoid(a->elemtyp->pos, env, attribType(a->elemtyp, env));
        // An erroneous element makes the whole array erroneous, so no array type is ever built
        // over the error type.
        return tree->typ = elem->tag == ERRTYP ? Predef::errTyp : ArrayTyp::make(elem);
    }
    return tree->attr(env, kind, pt);
}

Typ* Attr::attribType(AST* tree, Env* env) { return attribTree(tree, env, TYP, Predef::anyTyp); }

}  // namespace compiler
