/*
 * Nulls the static pointers first, then resets the zone whose objects they may point to, so that
 * none of them is left dangling.
 */
#include "compiler/symtab/SymtabReset.h"

#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Predef.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/Convert.h"

namespace compiler {

void resetCompilerState() {
    Forwardable::resetRegister();
    Proj::cur = nullptr;
    Predef::errTyp = nullptr;
    Predef::anyTyp = nullptr;
    Predef::errObj = nullptr;
    Zone::current().reset();
    Name::resetTable();
    Convert::resetBuffers();
}

}  // namespace compiler
