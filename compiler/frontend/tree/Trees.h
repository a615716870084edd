// Every syntax-tree node class.
#pragma once

#include "compiler/frontend/AST.h"
#include "compiler/frontend/tree/Arrays.h"
#include "compiler/frontend/tree/Calls.h"
#include "compiler/frontend/tree/ClassDef.h"
#include "compiler/frontend/tree/Conditionals.h"
#include "compiler/frontend/tree/Exceptions.h"
#include "compiler/frontend/tree/FunDef.h"
#include "compiler/frontend/tree/Loops.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Operators.h"
#include "compiler/frontend/tree/Self.h"
#include "compiler/frontend/tree/Switch.h"
#include "compiler/frontend/tree/TopLevel.h"
#include "compiler/frontend/tree/VarDef.h"

namespace compiler {

// Where an expression's text begins, down the left operands of its
// operators: messages about a whole expression that may go on over several
// lines point there.
int32_t startPos(AST* t);

}  // namespace compiler
