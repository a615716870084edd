// Loops, labels, jumps and expression statements.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

// Statement nodes for loops, labels, jumps and expression statements. Those a jump can leave or
// repeat derive from JumpTarget, and those that transfer control derive from Jump. A break or
// continue keeps the statement it refers to in `target`, while `finalizers` holds the try and
// synchronized statements it must leave on the way. The nodes below Jump and JumpTarget override
// the same four steps: print, attr, alive and gen.
class FunDef;

class WhileLoop : public JumpTarget {
public:
    WhileLoop(int32_t pos, AST* cond, AST* body) : JumpTarget(pos, ASTTags::WHILELOOP), cond(cond), body(body) {}
    AST* cond;
    AST* body;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
// A specialisation names one exact type and is not inherited, so a class derived from this one
// gets the primary template's value until it has its own.
template <>
inline constexpr bool zoneSkipsDestructor<WhileLoop> = true;

class DoLoop : public JumpTarget {
public:
    // The body comes before the condition, as in the source and unlike WhileLoop. Both are AST
    // pointers, so swapped arguments still compile.
    DoLoop(int32_t pos, AST* body, AST* cond) : JumpTarget(pos, ASTTags::DOLOOP), cond(cond), body(body) {}
    AST* cond;
    AST* body;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<DoLoop> = true;

class ForLoop : public JumpTarget {
public:
    // The two lists pass through shrinkList into arrays, while the condition and body are kept as
    // given. For `for (;;)` e2 is null, so code that reads it must test it first.
    ForLoop(int32_t pos, ASTS* e1, AST* e2, ASTS* e3, AST* body)
        : JumpTarget(pos, ASTTags::FORLOOP), e1(shrinkList(e1)), e2(e2), e3(shrinkList(e3)), body(body) {}
    ASTArray e1;  // initialisers
    AST* e2;      // condition, or absent
    ASTArray e3;  // updates
    AST* body;
    Env* forEnv = nullptr;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<ForLoop> = true;

class Labelled : public JumpTarget {
public:
    Labelled(int32_t pos, Name* label, AST* stat) : JumpTarget(pos, ASTTags::LABELLED), label(label), stat(stat) {}
    Name* label;
    AST* stat;
    int32_t labsy = 0;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Labelled> = true;

class Jump : public AST {
public:
    Jump(int32_t pos, int32_t tag) : AST(pos, tag) {}
    ASTList* finalizers = nullptr;  // try/synchronized statements left by the jump, outermost first

    // Leaves the enclosing try and synchronized statements, innermost first.
    virtual void finalisation();
    // A list in the order of `finalizers` starts with the outermost statement, but leaving goes
    // innermost first, so the work has to run against the list order.
    virtual void finalisation(ASTList* list);
    // Whether every finally block the jump passes can complete normally.
    bool reachesTarget() const;
    // The statement a break or continue leaves or repeats; null after an error.
    virtual JumpTarget* findTarget(Env* env, Name* label);
};

class Break : public Jump {
public:
    // The label is null for a plain `break`.
    Break(int32_t pos, Name* label) : Jump(pos, ASTTags::BREAK), label(label) {}
    Name* label;
    // Null until a target is found. findTarget answers null after an error, so null can also mean
    // that the jump had none.
    JumpTarget* target = nullptr;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Break> = true;

class Continue : public Jump {
public:
    Continue(int32_t pos, Name* label) : Jump(pos, ASTTags::CONTINUE), label(label) {}
    Name* label;
    // A Java continue may only repeat a loop, whereas a labelled break may leave any labelled
    // statement.
    JumpTarget* target = nullptr;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Continue> = true;

class Return : public Jump {
public:
    Return(int32_t pos, AST* expr) : Jump(pos, ASTTags::RETURN), expr(expr) {}
    // Null for a plain `return;`.
    AST* expr;
    FunDef* enclBlock = nullptr;
    void checkFinalsAssigned();
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Return> = true;

class Exec : public AST {
public:
    Exec(int32_t pos, AST* expr) : AST(pos, ASTTags::EXEC), expr(expr) {}
    AST* expr;
    AST* specialProc = nullptr;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
    // The opcode of the predefined operator the statement calls, or 0.
    int32_t procCode();
};
template <>
inline constexpr bool zoneSkipsDestructor<Exec> = true;

}  // namespace compiler
