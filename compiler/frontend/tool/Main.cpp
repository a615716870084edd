#include "compiler/frontend/tool/Main.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/frontend/tool/StdClassFile.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {

void Main::printCount(const std::string& singular, const std::string& plural, int32_t count) {
    if (count == 0) return;
    std::cout << count << ' ' << (count == 1 ? singular : plural) << std::endl;
}

void Main::printBanner() {
    std::cout << "Corvane Compiler 1.2.006";
    if (nativeBackend) std::cout << "n";
    std::cout << " for Java" << std::endl;
    if (auto date = SystemProperties::get("tarnwick.build.date")) std::cout << "Build " << *date << std::endl;
    std::cout << "Copyright (c) Corvane. All rights reserved." << std::endl;
    std::cout << CompilerErrors::msgUsage.getMessage()
              << " twcomp [-g][-verbose][-quiet][-nowarn][-obfuscate][-encoding name][-d dir][-classpath path]"
                 "[-bootclasspath path] {file.java}"
              << std::endl;
}

Storage* Main::makeSmart(Storage* s) { return make<SmartDir>(s); }

std::vector<Storage*> Main::makeSmart(const std::vector<Storage*>& s) {
    std::vector<Storage*> r(s.size(), nullptr);
    for (size_t i = 0; i < s.size(); i++) r[i] = makeSmart(s[i]);
    return r;
}

int Main::main(const std::vector<std::string>& args) {
    auto started = std::chrono::steady_clock::now();
    try {
        auto* compiler = make<JavaCompiler>();
        auto* classfile = make<StdClassFile>();
        Proj* p = make<Proj>(classfile);
        std::vector<Storage*> savedClassPath = compiler->classPath();
        Storage* savedDir = compiler->currentDir();
        Switches* sw = p->switches;
        // -nowarn drops warnings in the reporting front.
        Report::nowarn = [] { return Proj::cur != nullptr && Proj::cur->switches->nowarn; };

        std::vector<Storage*> sources;
        sources.reserve(args.size());
        std::optional<std::string> classPathText;
        std::optional<std::string> bootClassPathText;
        Storage* outDir = nullptr;
        bool usage = false;
        // An option error, as opposed to a run without sources: the usage
        // follows either way, but a failed command line must not end with 0.
        bool optionError = false;

        for (size_t i = 0; i < args.size() && !usage; i++) {
            const std::string& a = args[i];
            // The value of an option that takes one; none ends the reading.
            auto value = [&](std::string& v) {
                if (i + 1 >= args.size()) {
                    usage = true;
                    return false;
                }
                v = args[++i];
                return true;
            };
            std::string v;
            if (a == "-classpath") {
                if (value(v)) classPathText = v;
            } else if (a == "-bootclasspath") {
                if (value(v)) bootClassPathText = v;
            } else if (a == "-encoding") {
                if (value(v)) p->encoding = LocalConvert::getEncoding(v);
            } else if (a == "-d") {
                if (value(v)) {
                    std::error_code ec;
                    if (!std::filesystem::exists(v, ec)) std::filesystem::create_directory(v, ec);
                    outDir = make<PlainFile>(v);
                }
            } else if (a == "-exclude") {
                if (value(v)) sw->excludeClass = Name::fromString(std::string_view(v));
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
                SystemLog::promptOnError = true;
            } else if (a == "-n") {
                if (value(v)) p->nativeOutdir = Name::fromString(std::string_view(v));
            } else if (nativeBackend && a == "-native") {
                sw->nativ = true;
            } else if (a == "-include") {
                Switches::genInclude = true;
            } else if (nativeBackend && a == "-unsafe") {
                sw->unsafeOpts = true;
            } else if (nativeBackend && a == "-nothread") {
                sw->threadSafe = false;
            } else if (nativeBackend && a == "-dumpNodes") {
                sw->dumpNodes = true;
            } else if (nativeBackend && a == "-dumpAST") {
                sw->dumpAST = true;
            } else if (nativeBackend && a == "-dumpOPT") {
                sw->dumpOPT = true;
            } else if (nativeBackend && a == "-dumpTC") {
                sw->dumpTC = true;
            } else if (nativeBackend && a == "-dumpCG") {
                sw->dumpCG = true;
            } else if (nativeBackend && a == "-checkvmt") {
                sw->checkVMT = true;
            } else if (a == "-jni") {
                sw->jni = true;
            } else if (nativeBackend && a == "-S") {
                sw->outputAsm = true;
            } else if (!a.empty() && a[0] == '-') {
                std::cout << CompilerErrors::msgUnrecognizedOption.getMessage() << a << std::endl;
                usage = true;
            } else {
                auto* f = make<PlainFile>(a);
                if (!f->exists()) {
                    std::cout << CompilerErrors::substitute(CompilerErrors::msgSourceDoesNotExist, a) << std::endl;
                    usage = true;
                } else {
                    sources.push_back(f);
                }
            }
        }
        if (usage) {
            sources.clear();
            optionError = true;
        }
        if (sources.empty()) {
            printBanner();
            return optionError ? 1 : 0;
        }

        if (bootClassPathText) p->bootClassPath = *bootClassPathText;
        std::optional<std::vector<Storage*>> classPath;
        if (classPathText) classPath = ClassFile::makeClassPath(classPathText);
        if (!classPath) classPath = ClassFile::makeClassPath(SystemProperties::get("java.class.path"));

        SmartDir::compiler = compiler;
        compiler->classPath(makeSmart(classPath ? *classPath : std::vector<Storage*>()));
        if (savedDir != nullptr) compiler->currentDir(makeSmart(savedDir));

        auto* log = make<SystemLog>(p->encoding);
        if (sw->verbose) log->println(CompilerErrors::substitute(CompilerErrors::msgEncoding, p->encoding));

        compiler->compile(sources, outDir, log);

        compiler->classPath(savedClassPath);
        compiler->currentDir(savedDir);

        if (sw->verbose) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            log->println(CompilerErrors::substitute(CompilerErrors::msgTotal, static_cast<int64_t>(ms.count())));
        }
        printCount(CompilerErrors::msgError.getMessage(), CompilerErrors::msgErrors.getMessage(), log->nerrors());
        printCount(CompilerErrors::msgWarning.getMessage(), CompilerErrors::msgWarnings.getMessage(),
                   log->nwarnings());
        return log->nerrors() > 0 ? 1 : 0;
    } catch (...) {
        std::cout << CompilerErrors::msgCompilerInternalError.getMessage() << std::endl;
        throw;
    }
}

}  // namespace compiler
