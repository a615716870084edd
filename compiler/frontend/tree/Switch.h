// Switch statements and their case groups.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class Case : public AST {
public:
    Case(int32_t pos, AST* pat, ASTS* stats) : AST(pos, ASTTags::CASE), pat(pat), stats(shrinkList(stats)) {}
    AST* pat;  // absent for default
    ASTArray stats;
    int32_t val = 0;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Case> = true;

class Switch : public JumpTarget {
public:
    Switch(int32_t pos, AST* sel, ASTS* cases);
    AST* sel;
    TreeList<Case*> cases;
    bool hasDefault = false;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Switch> = true;

}  // namespace compiler
