// throw, try (with catch clauses and finally) and synchronized.
#pragma once

#include <utility>
#include <vector>

#include "compiler/frontend/AST.h"
#include "compiler/frontend/tree/Loops.h"

namespace compiler {

class Bits;

class Throw : public Jump {
public:
    Throw(int32_t pos, AST* expr) : Jump(pos, ASTTags::THROW), expr(expr) {}
    AST* expr;
    Env* env = nullptr;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Throw> = true;

class Try : public AST {
public:
    Try(int32_t pos, AST* body, ASTS* catchers, AST* finalizer);
    AST* body;
    TreeList<FunDef*> catchers;  // catch clauses: FunDef nodes tagged CATCH
    AST* finalizer;
    // False when the finally block cannot complete normally: a break or
    // continue inside the body then never reaches its target.
    bool finalCompletes = true;
    int32_t startPc = 0;
    int32_t endPc = 0;
    Label* finalLabel = nullptr;
    Bits* uninitsBegin = nullptr;
    Bits* uninitsEnd = nullptr;
    Bits* initsEnd = nullptr;
    Bits* captured = nullptr;  // made empty by the generator's passes when needed
    // Code of jumps out of this statement (their finally calls and the jump
    // itself), left out of its exception ranges: the finally blocks run
    // there are no part of the protected code, and the old verifier would
    // otherwise merge states from outside a subroutine into it.
    std::vector<std::pair<int32_t, int32_t>> gaps;
    // Jumps out of this statement through its finally block: they carry the
    // assignment state from before the block, which the block's own
    // assignments complete once it is generated. Returns that must find the
    // method's blank finals assigned wait here (in the outermost such
    // statement) until every finally block they pass is known.
    std::vector<Label*> passing;
    std::vector<std::pair<Label*, FunDef*>> returnChecks;
    // Records a jump that runs the finally blocks of `list` (outermost first).
    static void passThrough(ASTList* list, Label* jump);
    // Registers a handler for [start, end) less the gaps.
    void registerCatches(int32_t start, int32_t end, int32_t handler, int32_t type) const;
    // Generates the protected body, recording its code range and the
    // assignment states at its start and end.
    void genProtected();
    // One catch clause, entered with the exception on the stack.
    void genCatcher(FunDef* c);
    // The catch blocks of an empty protected body, checked as reached code
    // whose bytes are dropped.
    void genDiscardedCatchers();
    // Completes the jumps through the finally block just generated (entered
    // with these sets) with what it assigns, and checks the returns waiting
    // for it. Answers what the block may assign.
    Bits* completeFinally(const Bits* uninitsEntry, const Bits* initsEntry);
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
    // Runs the finally block from here: a jsr to its subroutine.
    virtual void finalisation();
    virtual void genFinal();
};

// A Try without catch clauses whose finalizer is an empty block.
class Synchronized : public Try {
public:
    Synchronized(int32_t pos, AST* lock, AST* body);
    AST* lock;
    int32_t lockVarDisp = 0;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    int alive() override;
    Item* gen() override;
    // Releases the lock.
    void finalisation() override;
};

}  // namespace compiler
