// Class and interface declarations (member, local and anonymous ones too).
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class Block;
class Scope;
class FunObj;

class ClassDef : public Def {
public:
    ClassDef(int32_t pos, Name* name, int32_t mods, AST* extending, ASTS* implementing, Block* body)
        : Def(pos, ASTTags::CLASSDEF, name, mods), extending(extending), implementing(shrinkList(implementing)), body(body) {}
    Name* flatname = nullptr;  // given by the tree factory
    AST* extending;
    ASTArray implementing;  // for an interface: its extends list
    Block* body;
    Scope* localScope = nullptr;
    FunObj* clinit = nullptr;
    void print(int32_t prec) override;
    using AST::print;
};

}  // namespace compiler
