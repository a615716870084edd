// Variable declarations (fields, locals, parameters) and blocks.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class TypSet;

class Scope;

class VarDef : public Def {
public:
    VarDef(int32_t pos, Name* name, int32_t mods, AST* dcltyp, AST* init)
        : Def(pos, ASTTags::VARDEF, name, mods), dcltyp(dcltyp), init(init) {}
    AST* dcltyp;
    AST* init;
    void print(int32_t prec) override;
    using AST::print;

    void enterFields(Env* env) override;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    bool checkUnshadowed(Scope* s);
    int alive() override;
    Item* gen() override;
    // name = init; as a ready-attributed expression statement.
    AST* initialAssignment();
};
template <>
inline constexpr bool zoneSkipsDestructor<VarDef> = true;

class Block : public AST {
public:
    // End position = the last statement's position (pos for no statements).
    Block(int32_t pos, ASTS* stats);
    Block(int32_t pos, int32_t endpos, ASTS* stats);
    ASTArray stats;
    int32_t endpos = 0;
    int32_t mods = 0;  // STATIC for a static initialiser
    Env* localEnv = nullptr;
    bool nonEmpty() override;
    void print(int32_t prec) override;
    using AST::print;

    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    // The block rule over a statement sequence: 550 once at the first
    // statement that cannot be reached.
    static int alive(const ASTArray& stats);
    Item* gen() override;
    virtual bool isExpr();
    virtual bool hasConstructors();
    virtual void pushStat(AST* t);
};
template <>
inline constexpr bool zoneSkipsDestructor<Block> = true;

}  // namespace compiler
