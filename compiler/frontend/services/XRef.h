// Cross-reference lookup: the symbol that attribution stored in the name
// (identifier or selection) under a source position of an attributed unit.
// Stateless; a declaration does not answer for its own declared name.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace compiler {

class AST;
class Obj;
class TopLevel;

class XRef {
public:
    // The symbol under `pos` in one tree, or nullptr.
    static Obj* idat(AST* tree, int32_t pos);
    // The symbol under `pos` in sibling trees that appear in source order.
    static Obj* idat(std::span<AST* const> trees, int32_t pos);
    // The facade's entry point.
    static Obj* idatUnit(TopLevel* unit, int32_t pos);
};

}  // namespace compiler
