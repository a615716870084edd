// Method and constructor declarations; catch clauses (tag CATCH) share the class.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class VarDef;
class Block;

class FunDef : public Def {
public:
    FunDef(int32_t pos, int32_t tag, Name* name, int32_t mods, AST* dcltyp, ASTS* params, ASTS* thrown, AST* body);
    AST* dcltyp;  // result type, or absent (constructors, catch clauses)
    std::vector<VarDef*> params;
    ASTArray thrownlist;
    Block* body;  // absent for abstract and native methods
    Obj* nextConstructor = nullptr;
    Obj* thisCalled = nullptr;
    bool isConstructor() const;
    void print(int32_t prec) override;
    using AST::print;
};

}  // namespace compiler
