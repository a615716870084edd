// The symbol of a predefined operator at one combination of operand types.
#pragma once

#include <cstdint>

#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Predef.h"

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
    // This operator's place in OperatorSlots while it lives.
    const uint16_t slot;

    // Public static, owned by the current context's root class.
    OperatorObj(Name* name, Typ* type, int32_t opcode);
    ~OperatorObj() override;
    OperatorObj* asOperator() override { return this; }
    OperatorObj(const OperatorObj&) = delete;
    OperatorObj& operator=(const OperatorObj&) = delete;
};

// The symbols that operator trees name, by a 16-bit slot: a syntax tree's
// header has room for a slot where a pointer would make every operator node
// 8 bytes larger. Slot 0 names nothing, slot 1 the error symbol (that of the
// context current when it is read); each operator takes a slot while it
// lives, any other symbol one for the rest of the process.
namespace OperatorSlots {
// The slot of a symbol that is no operator.
uint16_t ofOther(Obj* symbol);
inline uint16_t of(Obj* symbol) {
    if (symbol == nullptr) return 0;
    if (OperatorObj* op = symbol->asOperator()) return op->slot;
    return ofOther(symbol);
}
// The symbols by slot (slot 1 stands for the error symbol); read on every
// look at an operator, hence inline.
extern Obj** table;
inline Obj* at(uint16_t slot) { return slot == 1 ? Predef::errObj : table[slot]; }
}  // namespace OperatorSlots

}  // namespace compiler
