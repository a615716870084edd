// Messages of the parser that the shared message table does not hold yet.
// (Adapter: to move into CompilerErrors once the table takes it.)
#pragma once

#include "compiler/util/ErrorInfo.h"

namespace compiler {

struct ParserLimits {
    // Reported once where nesting exceeds Parser::maxDepth.
    static const ErrorInfo nestingTooDeep;  // 224
};

}  // namespace compiler
