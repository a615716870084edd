/*
 * Pairs a symbol with the list's own line array, which must outlive the reference.
 */
#include "compiler/symtab/ObjRef.h"

#include "compiler/symtab/Obj.h"
#include "compiler/util/IntBlockList.h"

namespace compiler {

ObjRef::ObjRef(Obj* obj, IntBlockList* lineList) : obj(obj), lines(lineList ? &lineList->elems : nullptr) {}

JavaSym* ObjRef::symbol() { return obj; }

}  // namespace compiler
