#include "compiler/frontend/tool/StdClassFile.h"

#include "compiler/symtab/Obj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

void StdClassFile::completeClass(ClassObj* c, int32_t pos) {
    try {
        openClass(c);
    } catch (const IOError& e) {
        Report::error(pos, CompilerErrors::cannotAccessGivenClass, c, e.what());
    }
}

void StdClassFile::writeClass(ClassObj* c, int32_t flags, Storage* store) {
    ClassFile::writeClass(c, flags, store);
    classesWritten++;
}

void StdClassFile::outClassNotify(Storage*, ClassObj*, Storage*) { classesWritten++; }

}  // namespace compiler
