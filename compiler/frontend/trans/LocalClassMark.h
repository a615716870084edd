// What stays of a local class declaration in its block once the lowering
// has made the class top-level: the locals it captures must be definitely
// assigned where it is declared, before its body, whether or not it is ever
// created. An empty block to every other pass; no code.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/frontend/tree/VarDef.h"

namespace compiler {

class ClassObj;
class VarObj;

class LocalClassMark : public Block {
public:
    LocalClassMark(int32_t pos, ClassObj* cls) : Block(pos, nullptr), cls(cls) {}
    ClassObj* cls;
    // Filled once the lowering knows every local the class captures.
    std::vector<VarObj*> captured;
    Item* gen() override;
};

}  // namespace compiler
