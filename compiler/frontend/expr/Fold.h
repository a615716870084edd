// Constant folding: operators applied to constant operands, interpreted by
// the operator's opcode, and conversions of constants for casts. Folding
// never reports; whatever cannot be computed at compile time answers the
// operator's ordinary result type and is left to run time.
#pragma once

#include <cstdint>

#include "compiler/symtab/SymTags.h"

namespace compiler {

class Typ;
class ConstTyp;

class ConstantFolder : public SymTags {
public:
    // A constant of restype's tag, or restype itself when not folded.
    static Typ* fold(int32_t pos, ConstTyp* left, ConstTyp* right, int32_t opcode, Typ* restype);
    static Typ* fold(int32_t pos, ConstTyp* operand, int32_t opcode, Typ* restype);
    // The constant etype converted to target's primitive type; target itself
    // for targets that give no constant.
    static Typ* coerce(Typ* etype, Typ* target);
    static int32_t b2i(bool b) { return b ? 1 : 0; }
};

}  // namespace compiler
