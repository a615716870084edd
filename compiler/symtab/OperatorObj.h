// The symbol of a predefined operator at one combination of operand types.
#pragma once

#include <cstdint>

#include "compiler/symtab/Obj.h"

namespace compiler {

class OperatorObj : public FunObj {
public:
    // Pseudo-opcodes above the JVM's range.
    static constexpr int32_t string_add = 256;
    static constexpr int32_t bool_not = 257;
    static constexpr int32_t bool_and = 258;
    static constexpr int32_t bool_or = 259;
    // Composite comparison codes: (compare opcode << preShift) | branch opcode.
    static constexpr int32_t preShift = 9;
    static constexpr int32_t preMask = 0x1FF;

    int32_t opcode;

    // Public static, owned by the current context's root class.
    OperatorObj(Name* name, Typ* type, int32_t opcode);
};

}  // namespace compiler
