/*
 * Completes a class by opening its class file under the position of use, and turns an IOError into
 * a reported error there; other exceptions pass through.
 */
#include "compiler/frontend/tool/StdClassFile.h"

#include "compiler/symtab/Obj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

void StdClassFile::completeClass(ClassObj* c, int32_t pos) {
    pos = posOfUse(pos);
    UsePos use(this, pos);
    try {
        openClass(c);
    } catch (const IOError& e) {
        Report::error(pos, CompilerErrors::cannotAccessGivenClass, c, e.what());
    }
}

}  // namespace compiler
