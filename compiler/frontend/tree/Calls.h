// Method calls (also explicit constructor calls) and instance creations.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class Apply : public AST {
public:
    Apply(int32_t pos, AST* fn, ASTS* args) : AST(pos, ASTTags::APPLY), fn(fn), args(shrinkList(args)) {}
    AST* fn;
    ASTArray args;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    void print(int32_t prec) override;
    using AST::print;
};

class NewClass : public AST {
public:
    NewClass(int32_t pos, AST* encl, AST* clazz, ASTS* args, AST* def)
        : AST(pos, ASTTags::NEWCLASS), encl(encl), clazz(clazz), args(shrinkList(args)), def(def) {}
    AST* encl;
    AST* clazz;
    ASTArray args;
    AST* def;  // the ClassDef of an anonymous body, or absent
    Obj* constructor = nullptr;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    void print(int32_t prec) override;
    using AST::print;
};

}  // namespace compiler
