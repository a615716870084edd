// Names in expressions: simple names, simple names standing for types, and
// qualified names or member selections (including T.class and a.length).
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class Ident : public IdRef {
public:
    Ident(int32_t pos, Name* name) : IdRef(pos, ASTTags::IDENT, name) {}
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    void print(int32_t prec) override;
    using AST::print;
};

// Carries the tag IDENT and behaves like an Ident.
class TypeIdent : public Ident {
public:
    TypeIdent(int32_t pos, Name* name) : Ident(pos, name) {}
};

class Select : public IdRef {
public:
    Select(int32_t pos, AST* struc, Name* name) : IdRef(pos, ASTTags::SELECT, name), struc(struc) {}
    AST* struc;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    void print(int32_t prec) override;
    using AST::print;
    // The dotted name, or absent when the qualifier has none.
    Name* fullName() override;
};

}  // namespace compiler
