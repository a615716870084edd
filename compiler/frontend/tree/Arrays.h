// Array creation, subscripts, literals, array types and array initializers.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class ConstTyp;

class NewArray : public AST {
public:
    NewArray(int32_t pos, AST* elemtyp, ASTS* dims) : AST(pos, ASTTags::NEWARRAY), elemtyp(elemtyp), dims(shrinkList(dims)) {}
    AST* elemtyp;  // including trailing empty brackets
    ASTArray dims;
    void print(int32_t prec) override;
    using AST::print;
};

class Subscript : public AST {
public:
    Subscript(int32_t pos, AST* struc, AST* index) : AST(pos, ASTTags::SUBSCRIPT), struc(struc), index(index) {}
    AST* struc;
    AST* index;
    void print(int32_t prec) override;
    using AST::print;
};

class Literal : public AST {
public:
    Literal(int32_t pos, int32_t tag, ConstTyp* value) : AST(pos, tag), value(value) {}
    ConstTyp* value;  // also the literal's type
    void print(int32_t prec) override;
    using AST::print;
};

// An array type written in the source.
class Array : public AST {
public:
    Array(int32_t pos, AST* elemtyp) : AST(pos, ASTTags::ARRAYTYPE), elemtyp(elemtyp) {}
    AST* elemtyp;
    void print(int32_t prec) override;
    using AST::print;
};

class Aggregate : public AST {
public:
    Aggregate(int32_t pos, ASTS* elems, AST* dcltyp) : AST(pos, ASTTags::AGGREGATE), elems(shrinkList(elems)), dcltyp(dcltyp) {}
    ASTArray elems;
    AST* dcltyp;  // the array type of `new T[]{...}`, or absent
    void print(int32_t prec) override;
    using AST::print;
};

}  // namespace compiler
