/*
 * Runs one compile of the command-line tool. main turns the arguments into switches on a fresh
 * Proj, a list of source files and an output directory, wraps the class path and the current
 * directory in SmartDir, and makes a single compile call; ToolOptions::finish then turns the log's
 * counts into the exit status. Options are shared out: ToolOptions::readCommon sees each argument
 * first, and the loop here handles what it declines. A run leaves static state behind, such as
 * SmartDir::compiler, so a process that compiles again has to call resetAfterRun in between.
 */
#include "compiler/frontend/tool/Main.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/frontend/tool/StdClassFile.h"
#include "compiler/frontend/tool/ToolOptions.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"
#include "compiler/util/TraceStreams.h"

namespace compiler {

void Main::printCount(const std::string& singular, const std::string& plural, int32_t count) {
    if (count == 0) return;
    std::cout << count << ' ' << (count == 1 ? singular : plural) << std::endl;
}

// main comes here only when it has nothing to compile, whether or not an option failed. The build
// line appears only when its system property is set.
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

// Wraps entry by entry and keeps the order, so the class path is searched in the same sequence as
// before.
std::vector<Storage*> Main::makeSmart(const std::vector<Storage*>& s) {
    std::vector<Storage*> r(s.size(), nullptr);
    for (size_t i = 0; i < s.size(); i++) r[i] = makeSmart(s[i]);
    return r;
}

int Main::main(const std::vector<std::string>& args) {
    // Taken before the options are read, so the total time shown by -verbose covers the whole run
    // and not just the compile.
    auto started = std::chrono::steady_clock::now();
    try {
        auto* compiler = make<JavaCompiler>();
        auto* classfile = make<StdClassFile>();
        Proj* p = make<Proj>(classfile);
        // The facade's own path and directory are kept here and put back once the compile has
        // returned.
        std::vector<Storage*> savedClassPath = compiler->classPath();
        Storage* savedDir = compiler->currentDir();
        Switches* sw = p->switches;
        // -nowarn drops warnings in the reporting front.
        Report::nowarn = [] { return Proj::cur != nullptr && Proj::cur->switches->nowarn; };

        std::vector<Storage*> sources;
        sources.reserve(args.size());
        ToolOptions options;
        Storage* outDir = nullptr;

        // The loop ends at the first option error. The index also moves inside the body: for "-d
        // out A.java", value() steps i from 0 to 1, and the loop then goes on with A.java at 2.
        for (size_t i = 0; i < args.size() && !options.error; i++) {
            const std::string& a = args[i];
            std::string v;
            // A common option counts as taken even when its value is missing; options.error is
            // then set and the loop condition ends the reading.
            if (options.readCommon(args, i, p)) continue;
            if (a == "-d") {
                if (!options.value(args, i, v)) continue;
                if (v.empty()) {
                    // An empty path names no directory; the class files must
                    // not silently land in the current one.
                    std::cout << CompilerErrors::substitute(CompilerErrors::msgOutputDirectoryIsNotWriteable, v)
                              << std::endl;
                    options.error = true;
                } else {
                    // The error_code forms report failure without throwing, so outDir is set
                    // whether or not the directory could be made. Only the last level is created:
                    // for "a/b", "a" has to exist already.
                    std::error_code ec;
                    if (!std::filesystem::exists(v, ec)) std::filesystem::create_directory(v, ec);
                    outDir = make<PlainFile>(v);
                }
            } else if (a == "-n") {
                if (options.value(args, i, v)) p->nativeOutdir = Name::fromString(std::string_view(v));
            } else if (nativeBackend && a == "-native") {
                // While nativeBackend is false, this and the other guarded options match no branch
                // of their own and reach the "-" test further down, which makes them option
                // errors.
                sw->nativ = true;
            } else if (a == "-include") {
                // A static member, unlike the switches set through sw, so it is not tied to this
                // run's Proj. It also turns off the background writes below.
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
                // Has to stay behind every named option, since it takes whatever still begins with
                // "-". An empty argument passes it by and is tried as a source file.
                options.unrecognized(a);
            } else if (Storage* f = options.sourceFile(a)) {
                sources.push_back(f);
            }
        }
        // An option error, as opposed to a run without sources: the usage
        // follows either way, but a failed command line must not end with 0.
        if (options.error) sources.clear();
        if (sources.empty()) {
            printBanner();
            return options.error ? 1 : 0;
        }

        // "-printtree" traces the native path's back-end calls on "dump.xxx" in
        // the native output directory, or on the standard output when that
        // file cannot be made.
        if (sw->printTree) {
            // With "-n out" the trace goes to out/dump.xxx; without -n, or with an empty name, to
            // ./dump.xxx.
            std::string dir = p->nativeOutdir != nullptr ? p->nativeOutdir->toString() : std::string(".");
            OpenNativeTrace((std::filesystem::path(dir.empty() ? "." : dir) / "dump.xxx").string());
        }
        std::vector<Storage*> classPath = options.classPath(p);
        // Set before the compile starts: from here on, a source opened through a wrapped directory
        // is handed to this compiler.
        SmartDir::compiler = compiler;
        compiler->classPath(makeSmart(classPath));
        if (savedDir != nullptr) compiler->currentDir(makeSmart(savedDir));

        // Made only after the option loop, because -encoding may have changed p->encoding.
        auto* log = make<SystemLog>(p->encoding);
        if (sw->verbose) log->println(CompilerErrors::substitute(CompilerErrors::msgEncoding, p->encoding));

        // Class files are written by a second thread while the compile goes
        // on; its failures are reported before the counts. -verbose names
        // each file as it is written, so it writes them at once, as do the
        // C headers of -include.
        bool background = !sw->verbose && !Switches::genInclude;
        if (background) PlainFile::startBackgroundWrites();
        // The tool reads no unit symbols, nor the environments of blocks
        // once their method is attributed: neither is kept.
        bool unitSymbols = compiler->unitSymbols;
        bool scratch = MethodScratch::enabled;
        compiler->unitSymbols = false;
        MethodScratch::enabled = true;
        try {
            // outDir is still null here when no -d was given.
            compiler->compile(sources, outDir, log);
        } catch (...) {
            // The switches are static or belong to the facade, so both ways out of the compile
            // have to put them back by hand. The writer is ended here as well, before the
            // exception travels on.
            compiler->unitSymbols = unitSymbols;
            MethodScratch::enabled = scratch;
            PlainFile::finishBackgroundWrites(false);
            throw;
        }
        compiler->unitSymbols = unitSymbols;
        MethodScratch::enabled = scratch;
        // Must come before ToolOptions::finish, which reads the log's counts for the last lines
        // and the exit status.
        if (background) PlainFile::finishBackgroundWrites();

        compiler->classPath(savedClassPath);
        compiler->currentDir(savedDir);

        return ToolOptions::finish(log, sw->verbose, started);
    } catch (...) {
        // Announces what escaped and rethrows it, so no exit status is made up for such a run.
        std::cout << CompilerErrors::msgCompilerInternalError.getMessage() << std::endl;
        throw;
    }
}

// Undoes the static state a run sets: the report target, the native trace, the compiler that
// SmartDir feeds, the -prompt flag and the Proj hooks. Without it a later run would, for instance,
// still prompt on errors although -prompt was not given.
void Main::resetAfterRun() {
    Report::init(nullptr);
    OpenNativeTrace("");
    SmartDir::compiler = nullptr;
    SystemLog::promptOnError = false;
    Proj::completeClassHook = nullptr;
    Proj::initHook = nullptr;
    resetCompilerState();
}

}  // namespace compiler
