// Typed node lists (catch clauses, cases, parameters) seen as plain tree
// lists, for the passes here that walk sibling trees.
#pragma once

#include <vector>

namespace compiler {

class AST;

template <typename List>
std::vector<AST*> asTrees(const List& v) {
    return std::vector<AST*>(v.begin(), v.end());
}

}  // namespace compiler
