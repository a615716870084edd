// Helpers shared by the statement nodes.
#pragma once

#include "compiler/frontend/AST.h"
#include "compiler/frontend/gen/Item.h"

namespace compiler::stat {

// Generates a statement and drops whatever value it leaves.
inline void genStat(AST* s) { s->gen()->drop(s->typ); }

// Generates a statement that never runs (the body of a loop whose condition
// is never true): no code, but what it assigns still counts.
void genUnreached(AST* s);

// Reachability of a statement sequence: the first statement after one that
// cannot complete normally is reported (once) and the sequence then counts
// as completing; otherwise the last statement's value.
int aliveStats(const ASTArray& stats);

// Whether a condition item never jumps on true and always jumps on false.
bool constantFalse(const CondItem* c);

}  // namespace compiler::stat
