// Tables shared by the lowering's source files (not part of its interface).
#pragma once

#include <unordered_map>
#include <vector>

#include "compiler/frontend/trans/TransUtil.h"

namespace compiler {

class Obj;
class VarObj;
class FunObj;
class Ident;

namespace trans {

inline TransUtil& M() { return *TransUtil::make; }

// Class -> its this$0 field; constructor -> its this$0 parameter.
inline std::unordered_map<const Obj*, VarObj*>& this0Cache() {
    static std::unordered_map<const Obj*, VarObj*> table;
    return table;
}

// Constructor -> identifiers in it that name captured locals, to be
// retargeted to the constructor's parameters.
inline std::unordered_map<const FunObj*, std::vector<compiler::Ident*>>& localFreeVarCache() {
    static std::unordered_map<const FunObj*, std::vector<compiler::Ident*>> table;
    return table;
}

// Constructor -> (captured local -> the parameter that carries it), kept
// so that identifiers queued after a constructor was fixed still reach
// its parameters.
inline std::unordered_map<const FunObj*, std::unordered_map<const Obj*, VarObj*>>& formalMaps() {
    static std::unordered_map<const FunObj*, std::unordered_map<const Obj*, VarObj*>> table;
    return table;
}

}  // namespace trans
}  // namespace compiler
