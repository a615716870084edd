/*
 * Answers the make engine's requests to parse or compile a source from the current project's
 * switches, tracing as it goes.
 */
#include "compiler/frontend/make/MakeEnv.h"

#include <iostream>

#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/TraceStreams.h"

namespace compiler {

bool MakeEnv::authorizeParsing(ClassGraph*, Storage* source) {
    if (Proj::cur != nullptr && Proj::cur->switches->verbose)
        TraceOut() << CompilerErrors::substitute(CompilerErrors::msgParsing2, source) << std::endl;
    return true;
}

bool MakeEnv::authorizeCompile(ClassGraph*, Storage* source, const std::string& reason) {
    // Without a current project nothing is traced and the compile is allowed.
    Switches* sw = Proj::cur != nullptr ? Proj::cur->switches : nullptr;
    // noCompile traces even without verbose, so a refusal comes with its reason.
    if (sw != nullptr && (sw->verbose || sw->noCompile))
        TraceOut() << CompilerErrors::substitute(CompilerErrors::msgNeedsToBeCompiled, source, reason) << std::endl;
    return sw == nullptr || !sw->noCompile;
}

}  // namespace compiler
