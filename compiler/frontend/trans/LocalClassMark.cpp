#include "compiler/frontend/trans/LocalClassMark.h"

#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/symtab/Obj.h"

namespace compiler {

Item* LocalClassMark::gen() {
    // Only the generated method's own locals and parameters: a local that
    // an enclosing local class captured reaches this method as a field.
    for (VarObj* v : captured)
        if (Gen::localAt(v->adr) == v) Gen::checkInit(pos, v->adr);
    return Item::voidItem();
}

}  // namespace compiler
