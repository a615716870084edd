// The facade's service entry points, bound to the passes that serve them.
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/services/ExprEval.h"
#include "compiler/frontend/services/XRef.h"

namespace compiler {

Obj* (*FrontEndServices::idat)(TopLevel*, int32_t) = &XRef::idatUnit;
Env* (*FrontEndServices::envat)(TopLevel*, int32_t) = &ExprEval::envatUnit;
std::optional<ByteArray> (*FrontEndServices::genCode)(const std::string&, const std::string&, AST*, Env*) = &ExprEval::genCode;
void (*FrontEndServices::nativeTransform)(TopLevel*) = nullptr;

}  // namespace compiler
