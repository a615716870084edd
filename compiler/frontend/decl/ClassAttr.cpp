// Attribution of class declarations. For now this completes the entering of
// the class and attributes its member classes; method bodies and field
// initialisers are attributed once the expression and statement passes are
// in place.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

Typ* ClassDef::attr(Env* env, int32_t, Typ*) {
    if (tag == ASTTags::ERROR || obj == nullptr || obj == Predef::errObj) return typ = Predef::errTyp;
    auto* c = static_cast<ClassObj*>(obj);
    enterFields(c);
    if (c->owner != nullptr && c->owner->kind != SymTags::PCK && env != nullptr && env->toplevel != nullptr)
        env->toplevel->nestedClasses = true;
    if (body != nullptr && !fatallyFlawed(c)) {
        for (AST* m : body->stats) {
            if (m == nullptr) continue;
            if (m->tag == ASTTags::CLASSDEF) m->attr(localEnv, SymTags::TYP, Predef::anyTyp);
            else if (m->tag == ASTTags::FUNDEF && !static_cast<FunDef*>(m)->isConstructor())
                static_cast<FunDef*>(m)->checkAllOverridden(c);
        }
    }
    localScope = nullptr;
    return typ = c->typ;
}

}  // namespace compiler
