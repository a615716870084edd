// this and super, qualified forms, and the callee of this(...) / super(...).
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class ClassObj;

class Self : public AST {
public:
    Self(int32_t pos, int32_t tag, AST* encl) : AST(pos, tag), encl(encl) {}
    AST* encl;
    Obj* constructor = nullptr;
    ClassObj* cobj = nullptr;
    const char* ownname() const { return tag == ASTTags::THIS ? "this" : "super"; }
    void print(int32_t prec) override;
    using AST::print;
};

}  // namespace compiler
