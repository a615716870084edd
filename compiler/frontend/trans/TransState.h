// Tables shared by the lowering's source files (not part of its interface).
#pragma once

#include <unordered_map>
#include <utility>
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

// Class -> (protected member of a class of another package -> the stand-in
// of that member owned by the class), for members its inner classes use:
// the JVM lets only the subclass itself touch them, so they go through
// access methods of the subclass.
inline std::unordered_map<const Obj*, std::vector<std::pair<Obj*, Obj*>>>& protectedStandIns() {
    static std::unordered_map<const Obj*, std::vector<std::pair<Obj*, Obj*>>> table;
    return table;
}

// Class declared in a method -> the constant locals of that method which
// its body (or a class in it) reads as values: inlined, they are never
// captured, yet they must be definitely assigned where the class is
// declared, as captured locals must.
inline std::unordered_map<const Obj*, std::vector<VarObj*>>& constantReads() {
    static std::unordered_map<const Obj*, std::vector<VarObj*>> table;
    return table;
}

}  // namespace trans
}  // namespace compiler
