// A referenced symbol with the source lines of its references.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/symtab/JavaSym.h"
#include "compiler/util/Object.h"

namespace compiler {

class Obj;
class IntBlockList;

class ObjRef : public Object, public JavaRef {
public:
    Obj* obj;
    const std::vector<int32_t>* lines;  // the first block's array, or absent

    ObjRef(Obj* obj, IntBlockList* lineList);
    JavaSym* symbol() override;
    const std::vector<int32_t>* getLines() override { return lines; }
};

}  // namespace compiler
