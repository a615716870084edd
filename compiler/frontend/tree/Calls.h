// Method calls (also explicit constructor calls) and instance creations.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class ClassObj;

class Apply : public AST {
public:
    Apply(int32_t pos, AST* fn, ASTS* args) : AST(pos, ASTTags::APPLY), fn(fn), args(shrinkList(args)) {}
    // A call built already typed.
    Apply(int32_t pos, AST* fn, ASTS* args, Typ* type) : Apply(pos, fn, args) { typ = type; }
    AST* fn;
    ASTArray args;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    // Generates each argument converted to the parameter type of mt.
    // The argument at `checked` (an outer instance given by an expression)
    // is checked against null once loaded.
    static void loadArgs(Typ* mt, const ASTArray& args, int32_t checked = -1);
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<Apply> = true;

class NewClass : public AST {
public:
    NewClass(int32_t pos, AST* encl, AST* clazz, ASTS* args, AST* def)
        : AST(pos, ASTTags::NEWCLASS), encl(encl), clazz(clazz), args(shrinkList(args)), def(def) {}
    AST* encl;
    AST* clazz;
    ASTArray args;
    AST* def;  // the ClassDef of an anonymous body, or absent
    Obj* constructor = nullptr;
    // The argument that is an outer instance given by an expression, or -1:
    // the creation throws NullPointerException when it is null.
    int32_t checkedArg = -1;
    // After lowering, what an anonymous body requires where it is created
    // (a node that generates no code), or absent.
    AST* mark = nullptr;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    // The member class `name` of the outer instance's class (after outer.new).
    virtual Typ* attrClassName(Env* env, Typ* outerTyp, Name* name);
    // The checks and the constructor choice shared by plain and anonymous
    // creation; outerTyp is the explicit outer instance's type, or null.
    void attribNewClass(Env* env, Typ* outerTyp, ClassObj* c, std::vector<Typ*> argtypes);

private:
    // Builds, enters and attributes the anonymous class of `def`.
    // `this` (or `Outer.this`) of the innermost enclosing class that can be
    // c's outer instance, attributed; null when there is none.
    AST* implicitOuter(Env* env, ClassObj* c);
    void attribAnonymous(Env* env, Typ* outerTyp, Typ* t, std::vector<Typ*> argtypes);
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<NewClass> = true;

}  // namespace compiler
