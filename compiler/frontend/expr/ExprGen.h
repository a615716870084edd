// Shared by the expression nodes: the lowering's tree builder used for the
// trees attribution adds (implicit outer instances, anonymous constructors).
#pragma once

#include <cstdint>

#include "compiler/frontend/AST.h"
#include "compiler/frontend/gen/Item.h"

namespace compiler {

class Obj;
class TopLevel;
class TransUtil;

namespace expr {

// In the debugger's expression, a reference that ?: or an assignment leaves
// is the debuggee's handle held as a plain value, whose elements, length,
// fields and methods no instruction reaches: reports, for the use at pos of
// `member` (null for an element), that the expression cannot be evaluated
// (801), or for a method that it is a remote call (802).
void checkNoPlainHandle(AST* tree, int32_t pos, Obj* member);

// A NullPointerException when the reference on top of the stack is null: its
// getClass() is called and the answer dropped. With keep the reference stays
// on the stack, else it is used up.
void nullCheck(int32_t pos, bool keep);

// The shared tree builder set to a position and unit while in scope.
struct BuilderAt {
    BuilderAt(int32_t pos, TopLevel* unit);
    ~BuilderAt();
    BuilderAt(const BuilderAt&) = delete;
    BuilderAt& operator=(const BuilderAt&) = delete;
    TransUtil* tu;
    int32_t pos;
    TopLevel* unit;
};

// A boolean operand or arm that a constant never lets run (the right
// operand after a constant that decides && or ||, an arm of a boolean
// conditional), generated as a condition in unreached code: each of its
// outcomes carries only what is assigned on the way to it, as jumps of code
// that never runs; none where nothing is.
struct UnreachedOutcomes {
    Label* whenTrue;
    Label* whenFalse;
};
UnreachedOutcomes genUnreachedCond(AST* arm);

}  // namespace expr
}  // namespace compiler
