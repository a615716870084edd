// Attribution of method calls, explicit constructor calls and instance
// creations.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Calls.h"
#include "compiler/frontend/tree/TopLevel.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

using S = SymTags;

// A method-type template carrying the call's argument types; resolution
// reads them from the expected type. Made per call: templates must not
// outlive the zone of the compile that made them.
FunTyp* newTemplate(const Typs& args) {
    return make<FunTyp>(Proj::cur->funTyp->obj, 0, args, Predef::anyTyp, Proj::cur->anyTypSet, nullptr);
}

Typs attribArgs(ASTArray& args, Env* env) {
    Typs types;
    for (AST* a : args) types.push_back(Attr::attribTree(a, env, S::VAL, Predef::anyTyp));
    return types;
}

void checkThrown(int32_t pos, Typ* fun, Env* env) {
    if (fun == nullptr || fun->tag != S::FUNCTION) return;
    Attr::checkHandled(pos, fun, env->reported);
    Attr::includeThrown(fun, env->thrown);
}

}  // namespace

Typ* Apply::attr(Env* env, int32_t kind, Typ* pt) {
    Env* argEnv = env;
    if (kind == S::CONSTR) {
        argEnv = make<Env>(env, this);
        argEnv->isSelfCall = true;
    }
    Typs argtypes = attribArgs(args, argEnv);
    FunTyp* tmpl = newTemplate(argtypes);
    Typ* ft = Predef::errTyp;
    if (kind == S::CONSTR) {
        ft = Attr::attribTree(fn, env, S::CONSTR, tmpl);
        if (tmpl->restyp != Predef::anyTyp) throw CompilerError("assertion failed: xpr120");
    } else if (Attr::checkKind(pos, S::VAL, kind)) {
        ft = Attr::attribTree(fn, env, S::FUN, tmpl);
        if (tmpl->restyp != Predef::anyTyp) throw CompilerError("assertion failed: xpr124");
    }
    checkThrown(pos, ft, env);
    if (ft->tag == S::FUNCTION) return typ = Attr::checkTyp(pos, ft->resTyp(), pt);
    return typ = ft;
}

Typ* NewClass::attr(Env* env, int32_t kind, Typ* pt) {
    if (env->evalInit) return typ = Predef::errTyp;
    if (!Attr::checkKind(pos, S::VAL, kind)) return typ = Predef::errTyp;
    if (encl != nullptr || def != nullptr) {
        // Outer instances and anonymous bodies are not supported yet.
        throw CompilerError("qualified or anonymous instance creation");
    }
    Typ* t = Attr::attribType(clazz, env);
    Typs argtypes = attribArgs(args, env);
    if (t->tag != S::CLASS) {
        if (t->tag != S::ERRTYP) Report::error(pos, CompilerErrors::differentKindRequired, "class", t);
        return typ = Predef::errTyp;
    }
    ClassObj* c = t->obj;
    if ((c->modifiers & (S::INTERFACE | S::ABSTRACT)) != 0) {
        Report::error(pos, CompilerErrors::abstractInstantiation, c);
    } else if (c->isInner()) {
        throw CompilerError("creation of an inner class instance");
    } else {
        constructor = Attr::resolveConstructor(clazz->pos, c, env, &argtypes);
        checkThrown(pos, constructor->typ, env);
    }
    return typ = Attr::checkTyp(pos, t, pt);
}

}  // namespace compiler
