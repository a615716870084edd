// Unary, binary and assignment operators.
#pragma once

#include "compiler/frontend/AST.h"
#include "compiler/symtab/OperatorObj.h"

namespace compiler {

class Unop : public AST {
public:
    Unop(int32_t pos, int32_t tag, AST* operand) : AST(pos, tag), operand(operand) {}
    AST* operand;
    // The operator chosen by attribution.
    Obj* unop() const { return OperatorSlots::at(opSlot); }
    void setUnop(Obj* op) { opSlot = OperatorSlots::of(op); }
    static const char* const mnem[8];  // by tag - POS
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    void print(int32_t prec) override;
    using AST::print;

private:
    // ++ and --: iinc on an int local, else load, add or subtract one, narrow, store.
    Item* genIncDec(int32_t opcode);
};
template <>
inline constexpr bool zoneSkipsDestructor<Unop> = true;

class Binop : public AST {
public:
    Binop(int32_t pos, int32_t tag, AST* left, AST* right) : AST(pos, tag), left(left), right(right) {}
    AST* left;
    AST* right;
    // The operator chosen by attribution.
    Obj* binop() const { return OperatorSlots::at(opSlot); }
    void setBinop(Obj* op) { opSlot = OperatorSlots::of(op); }
    static const char* const mnem[19];  // by tag - OR
    static const int32_t opprec[19];
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    // Converts the value on the stack to a string.
    static void mkString(Typ* t);
    Item* gen() override;
    // A non-short-circuit binary operation once the left operand's item exists.
    static Item* completeBinop(int32_t pos, int32_t tag, Obj* op, AST* left, AST* right, Item* l);
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<Binop> = true;

class Assignop : public AST {
public:
    Assignop(int32_t pos, int32_t tag, AST* left, AST* right) : AST(pos, tag), left(left), right(right) {}
    // Already attributed (a variable's initializer turned into an assignment).
    Assignop(int32_t pos, int32_t tag, AST* left, AST* right, Typ* type) : Assignop(pos, tag, left, right) { typ = type; }
    AST* left;
    AST* right;
    // The operator chosen by attribution.
    Obj* binop() const { return OperatorSlots::at(opSlot); }
    void setBinop(Obj* op) { opSlot = OperatorSlots::of(op); }
    static const char* const mnem[12];  // by tag - ASSIGN
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    void print(int32_t prec) override;
    using AST::print;
};
template <>
inline constexpr bool zoneSkipsDestructor<Assignop> = true;

}  // namespace compiler
