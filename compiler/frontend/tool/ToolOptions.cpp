/*
 * Reads the shared part of a command line and closes a run. Failures while reading are not thrown:
 * they set the error flag, which the caller must test, since a taken option and a taken option
 * without its value both answer true from readCommon. Path texts are only stored while reading and
 * become storages in classPath(), once all options are known.
 */
#include "compiler/frontend/tool/ToolOptions.h"

#include <iostream>

#include "compiler/frontend/tool/Main.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {

// On success i rests on the value, so the caller's own increment goes on to the argument after it.
// On failure neither i nor v changes. The value is not inspected: in "-classpath -g", "-g" becomes
// the path.
bool ToolOptions::value(const std::vector<std::string>& args, size_t& i, std::string& v) {
    if (i + 1 >= args.size()) {
        error = true;
        return false;
    }
    v = args[++i];
    return true;
}

bool ToolOptions::readCommon(const std::vector<std::string>& args, size_t& i, Proj* p) {
    const std::string& a = args[i];
    Switches* sw = p->switches;
    std::string v;
    if (a == "-classpath") {
        // A repeated option replaces the earlier text, so the last one counts.
        if (value(args, i, v)) classPathText = v;
    } else if (a == "-bootclasspath") {
        if (value(args, i, v)) bootClassPathText = v;
    } else if (a == "-encoding") {
        if (value(args, i, v)) p->encoding = LocalConvert::getEncoding(v);
    } else if (a == "-exclude") {
        if (value(args, i, v)) sw->excludeClass = Name::fromString(std::string_view(v));
    } else if (a == "-verbose") {
        sw->verbose = true;
    } else if (a == "-quiet") {
        sw->quiet = true;
    } else if (a == "-nowarn") {
        sw->nowarn = true;
    } else if (a == "-obfuscate") {
        sw->obfuscate = true;
    } else if (a == "-deprecation") {
        sw->deprecation = true;
    } else if (a == "-g") {
        sw->debugInfo = true;
    } else if (a == "-printtree") {
        sw->printTree = true;
    } else if (a == "-printsearch") {
        sw->printSearch = true;
    } else if (a == "-O") {
        sw->optimize = true;
    } else if (a == "-prompt") {
        // Static state, not a switch of p: it outlasts the run until Main::resetAfterRun clears
        // it.
        SystemLog::promptOnError = true;
    } else {
        return false;
    }
    return true;
}

void ToolOptions::unrecognized(const std::string& arg) {
    std::cout << CompilerErrors::msgUnrecognizedOption.getMessage() << arg << std::endl;
    error = true;
}

Storage* ToolOptions::sourceFile(const std::string& arg) {
    auto* f = make<PlainFile>(arg);
    if (f->exists()) return f;
    std::cout << CompilerErrors::substitute(CompilerErrors::msgSourceDoesNotExist, arg) << std::endl;
    error = true;
    return nullptr;
}

// The fallback to "java.class.path" serves two cases: no -classpath at all, and a -classpath text
// from which makeClassPath gets no path. When both give nothing, the result is an empty list, not
// a failure.
std::vector<Storage*> ToolOptions::classPath(Proj* p, const std::vector<Storage*>& opened) const {
    if (bootClassPathText) p->bootClassPath = *bootClassPathText;
    std::optional<std::vector<Storage*>> path;
    if (classPathText) path = ClassFile::makeClassPath(classPathText, opened);
    if (!path) path = ClassFile::makeClassPath(SystemProperties::get("java.class.path"), opened);
    return path ? *path : std::vector<Storage*>();
}

// Only errors decide the status: 3 warnings and no errors print one count line and answer 0, while
// 1 error or 200 answer 1.
int ToolOptions::finish(SystemLog* log, bool verbose, std::chrono::steady_clock::time_point started) {
    if (verbose) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        log->println(CompilerErrors::substitute(CompilerErrors::msgTotal, static_cast<int64_t>(ms.count())));
    }
    Main::printCount(CompilerErrors::msgError.getMessage(), CompilerErrors::msgErrors.getMessage(), log->nerrors());
    Main::printCount(CompilerErrors::msgWarning.getMessage(), CompilerErrors::msgWarnings.getMessage(),
                     log->nwarnings());
    return log->nerrors() > 0 ? 1 : 0;
}

}  // namespace compiler
