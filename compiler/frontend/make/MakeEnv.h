// The make tool's host of the make engine: traces parsing and compiling
// under -verbose, and with -nocompile names the first source that needs
// compiling and refuses it, which ends the make there.
#pragma once

#include "compiler/frontend/make/ClassGraph.h"
#include "compiler/util/Object.h"

namespace compiler {

class MakeEnv : public Object, public IdeEnv {
public:
    bool authorizeParsing(ClassGraph* graph, Storage* source) override;
    bool authorizeCompile(ClassGraph* graph, Storage* source, const std::string& reason) override;
    void notifyClassUpToDate(ClassGraph*, const std::string&) override {}
};

}  // namespace compiler
