// A compilation unit and its package and import declarations.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class Storage;
class ClassObj;
class Scope;

class TopLevel : public AST {
public:
    TopLevel(ASTS* defs, Storage* source) : AST(0, ASTTags::TOPLEVEL), defs(shrinkList(defs)), source(source) {}
    ASTArray defs;
    Storage* source;
    ClassObj* packge = nullptr;
    Env* env = nullptr;
    Scope* starImportScope = nullptr;
    Scope* namedImportScope = nullptr;
    bool compiledAlso = false;
    bool nestedClasses = false;
    void print(int32_t prec) override;
    using AST::print;
};

class Package : public AST {
public:
    Package(int32_t pos, IdRef* pid) : AST(pos, ASTTags::PACKAGE), pid(pid) {}
    IdRef* pid;
    void print(int32_t prec) override;
    using AST::print;
};

class Import : public AST {
public:
    Import(int32_t pos, IdRef* pid) : AST(pos, ASTTags::IMPORT), pid(pid) {}
    IdRef* pid;  // its last name is "*" for an import on demand
    void print(int32_t prec) override;
    using AST::print;
};

}  // namespace compiler
