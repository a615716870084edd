#include "compiler/symtab/OperatorObj.h"

#include "compiler/symtab/Proj.h"

namespace compiler {

OperatorObj::OperatorObj(Name* name, Typ* type, int32_t opcode)
    : FunObj(PUBLIC | STATIC, name, type, Proj::cur ? Proj::cur->rootClass : nullptr), opcode(opcode) {}

}  // namespace compiler
