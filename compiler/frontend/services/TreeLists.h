// Typed node lists (catch clauses, cases, parameters) seen as plain tree
// lists, for the passes here that walk sibling trees.
#pragma once

#include <vector>

namespace compiler {

class AST;

template <typename T>
std::vector<AST*> asTrees(const std::vector<T*>& v) {
    return std::vector<AST*>(v.begin(), v.end());
}

}  // namespace compiler
