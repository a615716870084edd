// The class-file reader of the compiler tool: completes a class from its
// class file and reports a class file that cannot be opened or read as
// error 314, after which the compile goes on.
#pragma once

#include "compiler/symtab/ClassFile.h"

namespace compiler {

class StdClassFile : public ClassFile {
public:
    void completeClass(ClassObj* c, int32_t pos) override;
};

}  // namespace compiler
