// One pending jump: where its opcode is, and the stack depth and
// definite-assignment sets it carries to its target. Jumps to one place form
// a chain through `next`; `Gen::resolve` consumes the chain.
#pragma once

#include <cstdint>

#include "compiler/util/Object.h"

namespace compiler {

class Bits;

class Label : public Object {
public:
    Label* next;
    // Offset of the jump's opcode (its offset operand follows); `noCode`: a
    // jump of discarded code; `deadCode`: a jump of code that never runs,
    // which writes nothing but carries what that code may have assigned.
    int32_t pc;
    static constexpr int32_t noCode = -1;
    static constexpr int32_t deadCode = -2;
    int32_t stacksize;  // depth at the target when reached through this jump
    Bits* uninits;      // not definitely assigned when the jump is taken
    Bits* inits;        // possibly assigned when the jump is taken

    Label(int32_t pc, Label* next, int32_t stacksize, Bits* uninits, Bits* inits)
        : next(next), pc(pc), stacksize(stacksize), uninits(uninits), inits(inits) {}
};

}  // namespace compiler
