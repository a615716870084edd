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
    // Written in parentheses: `(this).f` is no assignment of f through this.
    bool parenthesised = false;
    // A constructor call whose first argument is an outer instance given by
    // an expression (`o.super()`): it throws NullPointerException when null.
    bool checkOuter = false;
    const char* ownname() const { return tag == ASTTags::THIS ? "this" : "super"; }
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    // The class named by the qualifier of a qualified this or super.
    virtual Typ* attrEncl(Env* env, AST* qualifier);
    virtual void attrQualifier(AST* prefix, Obj* owner);
    // The outer instance of an explicit constructor call: checks the one
    // given (outerTyp), or builds and attributes the implicit one, whose type
    // it answers (else the error type).
    virtual Typ* completeEncl(Env* env, Typ* outerTyp);
    Item* gen() override;
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<Self> = true;

}  // namespace compiler
