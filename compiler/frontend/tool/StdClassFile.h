// The class-file reader of the compiler tool: completes a class from its
// class file and reports a class file that cannot be opened or read as
// error 314, after which the compile goes on.
#pragma once

#include "compiler/symtab/ClassFile.h"

namespace compiler {

class StdClassFile : public ClassFile {
public:
    void completeClass(ClassObj* c, int32_t pos) override;
    // Both count the class files written (a write, or its announcement by
    // the compiler), so that the tool can tell a compile that wrote nothing.
    void writeClass(ClassObj* c, int32_t flags, Storage* store) override;
    void outClassNotify(Storage* out, ClassObj* c, Storage* source) override;

    int32_t classesWritten = 0;
};

}  // namespace compiler
