/*
 * Turns a command line into one run of the make engine and an exit status. main creates the maker
 * first, because options are written straight into the switches of the maker's project while
 * sources, classes and packages collect in lists. After a check that the request makes sense, it
 * sets the class path, source path, output directory and log on the maker, in that order, and then
 * either dumps one package or makes the targets and closes the graph. The status comes from the
 * log, unless the global clash flag overrides it.
 */
#include "compiler/frontend/make/Make.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/frontend/make/MakeEnv.h"
#include "compiler/frontend/native/BG.h"
#include "compiler/frontend/tool/Main.h"
#include "compiler/frontend/tool/ToolOptions.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"
#include "platform/FileTime.h"

namespace compiler {

namespace {
// A named source. One look at the entry itself tells a plain file that is no
// link, and its time goes to the engine, whose first look at the path would
// be the same look; anything else takes the options' check and its message.
Storage* namedSource(ToolOptions& options, JavaMaker* maker, const std::string& arg) {
    bool link = false, regular = false;
    int64_t seconds = 0, nanoseconds = 0;
    // The regular and link flags count only when the call succeeds, so they are tested after it.
    if (platform::EntryModTime(arg, link, regular, seconds, nanoseconds) && regular && !link) {
        maker->knownSourceEntry(arg, seconds, nanoseconds);
        return make<PlainFile>(arg);
    }
    // A null result adds nothing to the caller's source list.
    return options.sourceFile(arg);
}
}  // namespace

void Make::printCount(const std::string& singular, const std::string& plural, int32_t count) {
    Main::printCount(singular, plural, count);
}

void Make::printBanner() {
    std::cout << "Corvane Make 1.2.006";
    // The suffix joins the version without a space: "1.2.006n for Java".
    if (native::BE::nativeBackend) std::cout << "n";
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
    // The flag is global and read again at the end, so it is cleared here to keep an earlier run
    // in the same process from deciding this run's status.
    native::BG::vmtClashed = false;
    try {
        auto* env = make<MakeEnv>();
        auto* compiler = make<JavaCompiler>();
        auto* maker = make<JavaMaker>(env, compiler);
        Proj* p = maker->proj;
        Switches* sw = p->switches;
        // Set before the arguments are read, so that an option can still change it.
        sw->quiet = false;
        // -nowarn drops warnings in the reporting front.
        Report::nowarn = [] { return Proj::cur != nullptr && Proj::cur->switches->nowarn; };

        std::vector<Storage*> sources;
        sources.reserve(args.size());
        std::vector<std::string> classes;
        std::vector<std::string> packages;
        // The mode holds until the next -s, -c or -p. "A.java -c p.B p.C -s D.java" gives the
        // sources A.java and D.java and the classes p.B and p.C.
        enum class Mode { sources, classes, packages } mode = Mode::sources;
        ToolOptions options;
        std::optional<std::string> sourcePathText;
        Storage* outDir = nullptr;
        bool rebuild = false;
        std::optional<std::string> printPackage;

        for (size_t i = 0; i < args.size() && !options.error; i++) {
            const std::string& a = args[i];
            std::string v;
            // The shared options go first; an argument taken here never reaches the chain below.
            if (options.readCommon(args, i, p)) continue;
            if (a == "-sourcepath") {
                if (options.value(args, i, v)) sourcePathText = v;
            } else if (a == "-d") {
                if (options.value(args, i, v)) {
                    std::error_code ec;
                    // Only the last directory level is created. For "out/classes" without an
                    // existing "out" this fails without throwing, and the is_directory test below
                    // then reports it.
                    if (!std::filesystem::exists(v, ec)) std::filesystem::create_directory(v, ec);
                    if (!std::filesystem::is_directory(v, ec) || !JavaMaker::writableDir(v)) {
                        std::cout << CompilerErrors::substitute(CompilerErrors::msgOutputDirectoryIsNotWriteable, v)
                                  << std::endl;
                        // Ends the argument loop; the usage follows and the status is 1.
                        options.error = true;
                    } else {
                        outDir = make<PlainFile>(v);
                    }
                }
            } else if (a == "-printdependency") {
                if (options.value(args, i, v)) printPackage = v;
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
            } else if (a == "-native") {
                sw->nativ = true;
            } else if (a == "-unsafe") {
                sw->unsafeOpts = true;
            } else if (a == "-sync") {
                sw->syncOutdir = true;
            } else if (a == "-checkvmt") {
                sw->checkVMT = true;
            } else if (!a.empty() && a[0] == '-') {
                // Tested before the mode, so a name with a leading dash is never taken as a
                // target, whichever mode is on.
                options.unrecognized(a);
            } else if (mode == Mode::classes) {
                classes.push_back(a);
            } else if (mode == Mode::packages) {
                packages.push_back(a);
            } else if (Storage* f = namedSource(options, maker, a)) {
                sources.push_back(f);
            }
        }
        bool targets = !sources.empty() || !classes.empty() || !packages.empty();
        // Exactly one of targets and -printdependency must be present. With neither, as for
        // "-rebuild" alone, both sides are false and the usage is shown with 0; with both, as for
        // "-printdependency p A.java", both are true and the status is 1.
        if (options.error || targets == printPackage.has_value()) {
            printBanner();
            // A wrong command line is a failure; only a run that asks for
            // nothing shows the usage with success.
            return options.error || targets ? 1 : 0;
        }

        // The source path is made before -bootclasspath takes effect, as when
        // it was read; the class path then shares the archives it opened.
        std::optional<std::vector<Storage*>> sourcePath;
        if (sourcePathText) sourcePath = ClassFile::makeClassPath(sourcePathText);
        std::vector<Storage*> cp = options.classPath(p, sourcePath ? *sourcePath : std::vector<Storage*>());
        maker->classPath(cp);
        // Without -sourcepath, sources are looked for along the class path.
        maker->sourcePath(sourcePath ? *sourcePath : cp);
        // Null when no -d was given; with several, the last one counts.
        maker->outDir(outDir);
        // Made after the options are read, because it takes the project's encoding.
        auto* log = make<SystemLog>(p->encoding);
        maker->curLog(log);

        if (printPackage) {
            // The dump runs outside makeThem, so the reporter and the current project are set up
            // by hand around it.
            Report::init(log);
            Proj::cur = p;
            maker->dumpPackage(*printPackage);
            Proj::cur = nullptr;
        } else {
            // An empty list becomes nullopt, so the maker can tell "none named" from a list; a
            // filled one is copied.
            auto some = [](auto& list) {
                return list.empty() ? std::nullopt : std::make_optional(list);
            };
            maker->makeThem(some(sources), some(classes), some(packages), std::nullopt, std::nullopt, std::nullopt,
                            rebuild);
            // Reached only when makeThem returns; an exception goes straight to the handler below,
            // and no counts are printed.
            maker->closeGraph(std::nullopt, std::nullopt);
        }

        int status = ToolOptions::finish(log, sw->verbose, started);
        // A type whose fields changed since the earlier native run ends the
        // tool as a clash, after the counts.
        return native::BG::vmtClashed ? -1 : status;
    } catch (...) {
        std::cout << CompilerErrors::msgCompilerInternalError.getMessage() << std::endl;
        throw;
    }
}

}  // namespace compiler
