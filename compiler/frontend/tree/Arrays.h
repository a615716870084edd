// Array creation, subscripts, literals, array types and array initializers.
#pragma once

#include "compiler/frontend/AST.h"
#include "compiler/symtab/ConstTyp.h"

namespace compiler {

class ConstTyp;

class NewArray : public AST {
public:
    NewArray(int32_t pos, AST* elemtyp, ASTS* dims) : AST(pos, ASTTags::NEWARRAY), elemtyp(elemtyp), dims(shrinkList(dims)) {}
    AST* elemtyp;  // including trailing empty brackets
    ASTArray dims;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    // The newarray type code of an element type tag (0 objects, 1 arrays).
    static int32_t arrayTypeCode(int32_t tag);
    // Creates an array whose n dimension lengths are on the stack.
    static Item* makeNewArray(Typ* arrayType, int32_t n);
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<NewArray> = true;

class Subscript : public AST {
public:
    Subscript(int32_t pos, AST* struc, AST* index) : AST(pos, ASTTags::SUBSCRIPT), struc(struc), index(index) {}
    AST* struc;
    AST* index;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<Subscript> = true;

class Literal : public AST {
public:
    // The constant is the literal's type as well, so it is kept in `typ`
    // alone: a compile makes literals by the hundred thousand.
    Literal(int32_t pos, int32_t tag, ConstTyp* value) : AST(pos, tag) { typ = value; }
    // The literal's constant, also after a failed attribution put the error
    // type in `typ` (the constant is then kept aside until its zone goes).
    ConstTyp* value() const {
        return typ != nullptr && typ->isConstant() ? static_cast<ConstTyp*>(typ) : valueAside();
    }
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    void print(int32_t prec) override;
    using AST::print;

private:
    ConstTyp* valueAside() const;
};
template <>
inline constexpr bool zoneSkipsDestructor<Literal> = true;

// An array type written in the source.
class Array : public AST {
public:
    Array(int32_t pos, AST* elemtyp) : AST(pos, ASTTags::ARRAYTYPE), elemtyp(elemtyp) {}
    AST* elemtyp;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Array> = true;

class Aggregate : public AST {
public:
    Aggregate(int32_t pos, ASTS* elems, AST* dcltyp) : AST(pos, ASTTags::AGGREGATE), elems(shrinkList(elems)), dcltyp(dcltyp) {}
    ASTArray elems;
    AST* dcltyp;  // the array type of `new T[]{...}`, or absent
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Aggregate> = true;

}  // namespace compiler
