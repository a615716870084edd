#include "compiler/frontend/make/Make.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/frontend/make/MakeEnv.h"
#include "compiler/frontend/tool/Main.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {

void Make::printCount(const std::string& singular, const std::string& plural, int32_t count) {
    Main::printCount(singular, plural, count);
}

void Make::printBanner() {
    std::cout << "Corvane Make 1.2.006";
    if (nativeBackend) std::cout << "n";
    std::cout << " for Java" << std::endl;
    if (auto date = SystemProperties::get("tarnwick.build.date")) std::cout << "Build " << *date << std::endl;
    std::cout << "Copyright (c) Corvane. All rights reserved." << std::endl;
    std::cout << CompilerErrors::msgUsage.getMessage()
              << " twmake [-g][-verbose][-quiet][-nowarn][-obfuscate][-encoding name][-d dir]"
                 "[-classpath path][-bootclasspath path][-sourcepath path][-rebuild][-nocompile]"
                 "[-nocheckstable][-nomakestable][-sync] {[-s] {source.java} | -p {package} | -c {class}}"
              << std::endl;
}

int Make::main(const std::vector<std::string>& args) {
    auto started = std::chrono::steady_clock::now();
    try {
        auto* env = make<MakeEnv>();
        auto* compiler = make<JavaCompiler>();
        auto* maker = make<JavaMaker>(env, compiler);
        Proj* p = maker->proj;
        Switches* sw = p->switches;
        sw->quiet = false;
        // -nowarn drops warnings in the reporting front.
        Report::nowarn = [] { return Proj::cur != nullptr && Proj::cur->switches->nowarn; };

        std::vector<Storage*> sources;
        sources.reserve(args.size());
        std::vector<std::string> classes;
        std::vector<std::string> packages;
        enum class Mode { sources, classes, packages } mode = Mode::sources;
        std::optional<std::string> classPathText;
        std::optional<std::string> bootClassPathText;
        std::optional<std::vector<Storage*>> sourcePath;
        Storage* outDir = nullptr;
        bool rebuild = false;
        std::optional<std::string> printPackage;
        bool optionError = false;

        for (size_t i = 0; i < args.size() && !optionError; i++) {
            const std::string& a = args[i];
            // The value of an option that takes one; none ends the reading.
            auto value = [&](std::string& v) {
                if (i + 1 >= args.size()) {
                    optionError = true;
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
            } else if (a == "-sourcepath") {
                if (value(v)) sourcePath = ClassFile::makeClassPath(v);
            } else if (a == "-encoding") {
                if (value(v)) p->encoding = LocalConvert::getEncoding(v);
            } else if (a == "-d") {
                if (value(v)) {
                    std::error_code ec;
                    if (!std::filesystem::exists(v, ec)) std::filesystem::create_directory(v, ec);
                    if (!std::filesystem::is_directory(v, ec) || !JavaMaker::writableDir(v)) {
                        std::cout << CompilerErrors::substitute(CompilerErrors::msgOutputDirectoryIsNotWriteable, v)
                                  << std::endl;
                        optionError = true;
                    } else {
                        outDir = make<PlainFile>(v);
                    }
                }
            } else if (a == "-exclude") {
                if (value(v)) sw->excludeClass = Name::fromString(std::string_view(v));
            } else if (a == "-printdependency") {
                if (value(v)) printPackage = v;
            } else if (a == "-s") {
                mode = Mode::sources;
            } else if (a == "-c") {
                mode = Mode::classes;
            } else if (a == "-p") {
                mode = Mode::packages;
            } else if (a == "-rebuild") {
                rebuild = true;
            } else if (a == "-nocompile") {
                sw->noCompile = true;
            } else if (a == "-nocheckstable") {
                sw->noCheckStable = true;
            } else if (a == "-nomakestable") {
                sw->noMakeStable = true;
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
            } else if (a == "-native") {
                sw->nativ = true;
            } else if (a == "-unsafe") {
                sw->unsafeOpts = true;
            } else if (a == "-g") {
                sw->debugInfo = true;
            } else if (a == "-sync") {
                sw->syncOutdir = true;
            } else if (a == "-printtree") {
                sw->printTree = true;
            } else if (a == "-checkvmt") {
                sw->checkVMT = true;
            } else if (a == "-printsearch") {
                sw->printSearch = true;
            } else if (a == "-O") {
                sw->optimize = true;
            } else if (a == "-prompt") {
                SystemLog::promptOnError = true;
            } else if (!a.empty() && a[0] == '-') {
                std::cout << CompilerErrors::msgUnrecognizedOption.getMessage() << a << std::endl;
                optionError = true;
            } else if (mode == Mode::classes) {
                classes.push_back(a);
            } else if (mode == Mode::packages) {
                packages.push_back(a);
            } else {
                auto* f = make<PlainFile>(a);
                if (!f->exists()) {
                    std::cout << CompilerErrors::substitute(CompilerErrors::msgSourceDoesNotExist, a) << std::endl;
                    optionError = true;
                } else {
                    sources.push_back(f);
                }
            }
        }
        bool targets = !sources.empty() || !classes.empty() || !packages.empty();
        if (optionError || targets == printPackage.has_value()) {
            printBanner();
            // A wrong command line is a failure; only a run that asks for
            // nothing shows the usage with success.
            return optionError || targets ? 1 : 0;
        }

        if (bootClassPathText) p->bootClassPath = *bootClassPathText;
        std::optional<std::vector<Storage*>> classPath;
        if (classPathText) classPath = ClassFile::makeClassPath(classPathText);
        if (!classPath) classPath = ClassFile::makeClassPath(SystemProperties::get("java.class.path"));
        std::vector<Storage*> cp = classPath ? *classPath : std::vector<Storage*>();
        maker->classPath(cp);
        maker->sourcePath(sourcePath ? *sourcePath : cp);
        maker->outDir(outDir);
        auto* log = make<SystemLog>(p->encoding);
        maker->curLog(log);

        if (printPackage) {
            Report::init(log);
            Proj::cur = p;
            maker->dumpPackage(*printPackage);
            Proj::cur = nullptr;
        } else {
            auto some = [](auto& list) {
                return list.empty() ? std::nullopt : std::make_optional(list);
            };
            maker->makeThem(some(sources), some(classes), some(packages), std::nullopt, std::nullopt, std::nullopt,
                            rebuild);
            maker->closeGraph(std::nullopt, std::nullopt);
        }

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
