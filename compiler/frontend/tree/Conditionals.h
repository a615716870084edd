// If statements and ?: expressions (one class), casts and instanceof tests.
#pragma once

#include <initializer_list>

#include "compiler/frontend/AST.h"

namespace compiler {

class CondItem;
class Label;

class Conditional : public AST {
public:
    Conditional(int32_t pos, int32_t tag, AST* cond, AST* thenpart, AST* elsepart)
        : AST(pos, tag), cond(cond), thenpart(thenpart), elsepart(elsepart) {}
    // Built already typed.
    Conditional(int32_t pos, int32_t tag, AST* cond, AST* thenpart, AST* elsepart, Typ* type)
        : Conditional(pos, tag, cond, thenpart, elsepart) {
        typ = type;
    }
    AST* cond;
    AST* thenpart;
    AST* elsepart;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
    CondItem* genCond();
    // Generates a part a constant never lets run (an arm, or the right
    // operand of && and ||) as unreached code where the parts join; what it
    // assigns is added to the state there and to the given jump chains.
    static void genUnreached(AST* part, std::initializer_list<Label*> chains = {});
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<Conditional> = true;

class Typeop : public AST {
public:
    Typeop(int32_t pos, int32_t tag, AST* expr, AST* dcltyp) : AST(pos, tag), expr(expr), dcltyp(dcltyp) {}
    AST* expr;
    AST* dcltyp;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<Typeop> = true;

}  // namespace compiler
