#include "compiler/frontend/attr/Env.h"

#include <iostream>
#include <string>

#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Scope.h"

namespace compiler {

Env::Env(TopLevel* unit, Obj* owner)
    : parent(unit), toplevel(unit), scope(make<Scope>(nullptr, owner)), thrown(make<ThrownCell>()) {}

Env::Env(Env* encl, AST* parent)
    : next(encl),
      outer(encl->outer),
      parent(parent),
      toplevel(encl->toplevel),
      enclFun(encl->enclFun),
      enclMeth(encl->enclMeth),
      enclClass(encl->enclClass),
      scope(encl->scope),
      globalScope(encl->globalScope),
      reported(encl->reported),
      thrown(encl->thrown),
      isStatic(encl->isStatic),
      isSelfCall(encl->isSelfCall),
      selectSuper(encl->selectSuper),
      evalInit(encl->evalInit) {}

Env::Env(Env* encl, AST* parent, Scope* scope) : Env(encl, parent) { this->scope = scope; }

bool Env::isInterface() const {
    return parent != nullptr && parent->tag == ASTTags::CLASSDEF && enclClass != nullptr &&
           (enclClass->mods & SymTags::INTERFACE) != 0;
}

void Env::printscopes() const {
    for (const Env* e = this; e != nullptr && e->outer != nullptr; e = e->outer) {
        std::cout << std::string(30, '-') << '\n';
        for (Scope* s = e->scope; s != nullptr; s = s->next == s ? nullptr : s->next) {
            if (s->owner != nullptr) std::cout << s->owner->toString() << ": ";
            for (ScopeEntry* x = s->elems; x != nullptr; x = x->sibling) std::cout << x->obj->toString() << ' ';
            std::cout << '\n';
        }
    }
}

Tenv::Tenv(Tenv* encl)
    : next(encl),
      tag(encl->tag),
      unit(encl->unit),
      mainClass(encl->mainClass),
      enclClass(encl->enclClass),
      enclFun(encl->enclFun),
      enclLoop(encl->enclLoop),
      locals(encl->locals),
      thisSym(encl->thisSym),
      entryLabel(encl->entryLabel),
      exitLabel(encl->exitLabel) {}

Tenv* Tenv::newEnv(int32_t t) {
    Tenv* e = make<Tenv>(this);
    e->tag = t;
    return e;
}

Tenv* Tenv::newLoopEnv(int32_t loop, int32_t t) {
    Tenv* e = newEnv(t);
    e->enclLoop = loop;
    return e;
}

}  // namespace compiler
