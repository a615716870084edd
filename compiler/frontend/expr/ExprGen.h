// Shared by the expression nodes: the lowering's tree builder used for the
// trees attribution adds (implicit outer instances, anonymous constructors).
#pragma once

#include <cstdint>

#include "compiler/frontend/AST.h"
#include "compiler/frontend/gen/Item.h"

namespace compiler {

class TopLevel;
class TransUtil;

namespace expr {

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

}  // namespace expr
}  // namespace compiler
