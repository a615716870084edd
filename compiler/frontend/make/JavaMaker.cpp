// Construction, accessors and the make sequence of the make engine.
#include "compiler/frontend/make/JavaMaker.h"

#include <chrono>
#include <iostream>
#include <new>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/MakerClassFile.h"
#include "compiler/frontend/native/TreeTrafo.h"
#include "compiler/interfaces/Log.h"
#include "compiler/frontend/tool/StdClassFile.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"
#include "compiler/util/Report.h"
#include "compiler/util/TraceStreams.h"
#include "platform/FileTime.h"

namespace compiler {

namespace {

StaticName unnamedPackage_(".");
StaticName innerClassSeparator_("$");

}  // namespace

const char* const JavaMaker::PackageFileExtString = ".dependency";
const char* const JavaMaker::UnnamedPackageFileNameString = "UnnamedPackage.dependency";

Name* JavaMaker::UnnamedPackage() { return unnamedPackage_(); }
Name* JavaMaker::InnerClassSeparator() { return innerClassSeparator_(); }

// The store is made on the first call and shared by every engine in the process. It must stay a
// separate object from the one in `invalidOutDir`, since callers tell the markers apart by address
// alone.
Storage* JavaMaker::nullStore() {
    static NullStore store;
    return &store;
}

Storage* JavaMaker::invalidOutDir() {
    static NullStore store;
    return &store;
}

// The order counts: the class-file reader is given this engine to call back, and the project is
// built on that reader. No log is set here, and `makeThem` asserts one, so the host must call
// `curLog` before the first make.
JavaMaker::JavaMaker(IdeEnv* ide, JavaCompiler* compiler)
    : ide(ide), jc(compiler), classes(997), sources(997), packages(101), buf(BUF_SIZE, 0) {
    makerClassFile = make<MakerClassFile>(this);
    proj = make<Proj>(makerClassFile);
    proj->switches->verbose = false;
    proj->switches->quiet = true;
    // The make's "-native" switch hands each compiled unit to the native path.
    FrontEndServices::nativeTransform = &native::TreeTrafo::transformUnit;
}

// The new engine takes nothing over from this one: paths, log, output directory and nodes all
// start empty.
ClassGraph* JavaMaker::newGraph(IdeEnv* host, JavaCompiler* compiler) { return make<JavaMaker>(host, compiler); }

// Reads through `proj`, which `closeGraph` sets to null, so callers must know that a project
// exists.
Switches* JavaMaker::sw() const { return proj->switches; }

// The path is kept twice: the project's copy serves the makes, the engine's own copy is what
// `compileExpression` hands to its separate project.
void JavaMaker::classPath(const std::vector<Storage*>& path) {
    classPath_ = path;
    if (proj != nullptr) proj->classPath = path;
}

// Runs once per make or marking, not once per pass. `startSession` therefore stays the same
// through all passes and restarts, and tells what happened within this make from what happened
// before it.
void JavaMaker::beginSession() {
    session += sessionInc;
    startSession = session;
    // A file's time comes from a coarser clock than this one and may lag
    // it by a tick: the unit of a moment a little earlier is taken.
    auto now = std::chrono::system_clock::now().time_since_epoch() - std::chrono::milliseconds(100);
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    // With units that begin on even seconds, a make started at 10:00:04.050 steps back to
    // 10:00:03.950 and so takes the unit of 10:00:02. A source stamped 10:00:02 then counts as
    // unsettled, one stamped 10:00:00 as settled.
    settledBefore_ = Host::ticksToTimeStamp(Host::unixToLocalTicks(ns / 1000000000, ns % 1000000000));
    canonicalDirs_.clear();
    plainEntries_.clear();
    outDirEntries_.clear();
    typePrints_.clear();
    memberViews_.clear();
    newClasses_.clear();
    newClassList_.clear();
    newestClass_.clear();
    memberClasses_.clear();
    // `memberList_` holds pointers to member-class records of the kind just cleared; the new count
    // makes it be built again before its next use.
    memberClassesEpoch_++;
    goneClasses_.clear();
    writtenSources_.clear();
}

void JavaMaker::makeSources(const StorageList& s, const StorageList& ps, const NameList& pp, bool r) {
    makeThem(s, std::nullopt, std::nullopt, std::nullopt, ps, pp, r);
}

void JavaMaker::makeClasses(const NameList& c, const StorageList& ps, const NameList& pp, bool r) {
    makeThem(std::nullopt, c, std::nullopt, std::nullopt, ps, pp, r);
}

void JavaMaker::makePackages(const NameList& p, const StorageList& ps, const NameList& pp, bool r) {
    makeThem(std::nullopt, std::nullopt, p, std::nullopt, ps, pp, r);
}

// The sources go in as input sources, not as roots: they are compiled outright, without asking
// whether they are up to date, and `makeThem` runs no passes over roots for them.
void JavaMaker::compileSources(const StorageList& s, const StorageList& ps, const NameList& pp) {
    makeThem(std::nullopt, std::nullopt, std::nullopt, s, ps, pp, false);
}

// A null `e` stands for a thrown value that is no `std::exception` and so has no text of its own.
void JavaMaker::reportEscaped(const std::exception* e) {
    // A failure outside the engine's own reporting ends the make with a
    // counted error, never as a silent success.
    std::string text = e != nullptr ? e->what() : "unknown failure";
    TraceErr() << text << std::endl;
    Report::useSource(nullptr);
    Report::error(0, CompilerErrors::internalCompilerError, text);
}

// A failed step returns to the caller like a finished one, so the cleanup after it still runs. A
// step that must tell the two apart sets a flag as its last act, as `finished` does in `makeThem`.
void JavaMaker::guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const DeepError&) {
        // What caused these was reported already, or is a cancel.
    } catch (const DeepMakeError&) {
    } catch (const DeepMakeLoadError&) {
    } catch (const std::bad_alloc&) {
        // The error belongs to no source, so the current one is taken away first; otherwise the
        // message could be put down to whichever file was last in use.
        Report::useSource(nullptr);
        Report::error(0, CompilerErrors::outOfMemory);
    } catch (const std::exception& e) {
        reportEscaped(&e);
    } catch (...) {
        reportEscaped(nullptr);
    }
}

// Roots are checked and compiled only where needed; input sources are compiled in any case. The
// node lists stand outside the loop, so a restart takes up the nodes found by the first run
// instead of validating the sources again.
void JavaMaker::makeThem(const StorageList& rootSources, const NameList& rootClasses, const NameList& rootPackages,
                         const StorageList& inputSources, const StorageList& projectSources,
                         const NameList& projectPackages, bool rebuild) {
    // This trace comes before the assertion on `proj`, so it has to test for a project itself.
    // Path entries may be null and are shown as such.
    if (proj != nullptr && sw()->verbose) {
        TraceOut() << CompilerErrors::msgClasspath.getMessage() << std::endl;
        for (Storage* s : classPath_)
            TraceOut() << CompilerErrors::msgSpaces.getMessage() << (s ? s->getCanonicalPath() : "null") << std::endl;
        TraceOut() << CompilerErrors::msgSourcepath.getMessage() << std::endl;
        if (sourcePath_ == classPath_) {
            TraceOut() << CompilerErrors::msgSameAsClasspath.getMessage() << std::endl;
        } else {
            for (Storage* s : sourcePath_)
                TraceOut() << CompilerErrors::msgSpaces.getMessage() << (s ? s->getCanonicalPath() : "null")
                          << std::endl;
        }
        TraceOut() << CompilerErrors::msgOutdir.getMessage() << CompilerErrors::msgSpaces.getMessage()
                  << (outdir == nullptr ? CompilerErrors::msgDefault.getMessage() : outdir->getCanonicalPath())
                  << std::endl;
    }
    beginSession();
    remake = false;
    std::vector<SourceNode*> rootSourceNodes;
    std::vector<ClassNode*> rootClassNodes;
    std::vector<PackageNode*> rootClassPackages;
    std::vector<PackageNode*> rootPackageNodes;
    std::vector<SourceNode*> inputNodes;
    // The input sources are compiled as a source asked for one of its classes
    // is: their classes are being made by this compile, and classes read
    // before below them are read again.
    auto compileInputs = [&] {
        std::vector<Name*> made;
        for (SourceNode* sn : inputNodes) {
            if (sn == nullptr) continue;
            bool marked = false;
            // One class that already has the marker store is enough to pass the source over, so
            // that its classes are not flushed twice or listed twice in `made`.
            for (Name* n : sn->classDefs) marked |= classNode(n)->store == nullStore();
            if (marked) continue;  // a source named twice
            markBeingMade(sn, ReasonRebuild, nullptr, nullptr);
            made.insert(made.end(), sn->classDefs.begin(), sn->classDefs.end());
        }
        // Comes after all inputs are marked and before the compile starts, so that the compile
        // cannot work with subclasses loaded on top of the old versions.
        forgetSubclasses(made);
        // The compiler gets the storages just as the caller gave them, including those that
        // yielded no node; the loop above only prepares the nodes.
        compileClasses(*inputSources);
    };
    int32_t errorsBefore = 0;

    // Each turn is a full run, repeated only when `remake` was set on the way. The setup is done
    // anew each time because `finishMake` clears `Proj::cur`.
    while (true) {
        Basic::assertTrue(log != nullptr, "jmk340");
        Basic::assertTrue(proj != nullptr, "jmk341");
        Basic::assertTrue(!compiling, "jmk342");
        Basic::assertTrue(!loading, "jmk343");
        Report::init(log);
        // The marker is recognized by address. This return and the next leave before `Proj::cur`
        // is set, so `finishMake` has nothing to undo for them.
        if (outdir == invalidOutDir()) {
            Report::useSource(nullptr);
            Report::error(0, CompilerErrors::invalidOutputDirectory);
            return;
        }
        if (outdir == nullptr && sw()->syncOutdir) {
            Report::useSource(nullptr);
            Report::error(0, CompilerErrors::missingOutputDirectory);
            return;
        }
        Proj::cur = proj;
        // Set anew in each turn, so a host's own values for these three switches do not last
        // through a make.
        sw()->loadXref = false;
        sw()->genXref = true;
        sw()->genLineNumbers = false;
        bool finished = false;
        guarded([&] {
            rebuilding = rebuild;
            if (!remake) {
                if (rootSources) {
                    for (Storage* s : *rootSources) {
                        SourceNode* sn = validateSource(s, nullptr, true, true);
                        rootSourceNodes.push_back(sn);
                        if (sn == nullptr) continue;
                        PackageNode* pn = packageNode(sn->packageName, true);
                        verifySourcePath(sn, pn, projectSources);
                    }
                }
                if (rootClasses) {
                    for (const std::string& c : *rootClasses) {
                        ClassNode* cn = classNode(Name::fromString(std::string_view(c)));
                        rootClassNodes.push_back(cn);
                        // Stands at the same index as its class node; the passes below pair the
                        // two lists by position.
                        rootClassPackages.push_back(packageNode(cn->packageName, true));
                    }
                }
                if (rootPackages) {
                    for (const std::string& p : *rootPackages) {
                        PackageNode* pn = packageNode(Name::fromString(std::string_view(p)), true);
                        pn->makeAllCl = true;
                        rootPackageNodes.push_back(pn);
                    }
                }
                if (inputSources) {
                    for (Storage* s : *inputSources) inputNodes.push_back(validateSource(s, nullptr, true, true));
                }
                // A rebuild applies to the roots and inputs validated above. Project sources and
                // packages are only brought into the graph, so they are validated without it.
                rebuilding = false;
                if (projectSources) {
                    for (Storage* s : *projectSources) {
                        if (SourceNode* sn = validateSource(s, nullptr, true, false)) packageNode(sn->packageName, true);
                    }
                }
                if (projectPackages) {
                    for (const std::string& p : *projectPackages) packageNode(Name::fromString(std::string_view(p)), true);
                }
                if (inputSources) {
                    // Counted after validation, so that only errors of the compile itself keep a
                    // given-up compile from running again.
                    errorsBefore = log->nerrors();
                    compileInputs();
                    finished = true;
                    return;
                }
                // Takes back one step because the loop below adds it again: the first pass then
                // runs in the session the validation used. With `startSession` 8, `session` drops
                // to 4, the first pass runs at 8 and the second at 12. A restart skips this and so
                // gets a fresh number.
                session -= sessionInc;
            } else {
                remake = false;
                if (inputSources) {
                    // The compile was given up to restart (a stable package
                    // turned out changed): it runs again in a new pass.
                    session += sessionInc;
                    errorsBefore = log->nerrors();
                    compileInputs();
                    finished = true;
                    return;
                }
            }
            bool again = rebuild;
            do {
                rebuilding = again;
                // A compile can change a class that was already checked in this pass, so passes
                // repeat until one compiles nothing. If the first two passes compile, at least a
                // third runs.
                compileOccured = false;
                session += sessionInc;
                for (SourceNode* sn : rootSourceNodes) {
                    if (sn != nullptr) makeSourceRefs(sn);
                }
                for (SourceNode* sn : rootSourceNodes) {
                    if (sn != nullptr) makeSourceDefs(sn);
                }
                for (size_t i = 0; i < rootClassNodes.size(); i++) makeClass(rootClassNodes[i], rootClassPackages[i]);
                for (PackageNode* pn : rootPackageNodes) makePackage(pn);
                // Only the first pass may rebuild. If later ones did too, each would compile
                // again, set `compileOccured`, and the loop would not end.
                again = false;
            } while (compileOccured);
            // It looks for packages this make did not reach, which can be told only once all
            // passes are done; a make about to restart has not got that far.
            if (!remake) syncLeftPackages();
        });
        finishMake(rootPackageNodes);
        // An input compile that was cut short leaves `finished` false, so `remake` alone decides
        // whether to run again. A failure that did not ask for a restart ends the make here.
        if (finished || !remake) return;
        // A compile that said errors before it was given up is not run again.
        if (inputSources && log->nerrors() > errorsBefore) return;
    }
}

// Runs after every turn of `makeThem`, also after one that failed or is to be restarted; warnings,
// the list of updated nodes and the dropping of stamps wait for the last.
void JavaMaker::finishMake(const std::vector<PackageNode*>& rootPackages) {
    // A time taken before this make is not taken by a later one.
    knownEntries_.clear();
    // The finishing step writes dependency files; a failure there is
    // reported like one of the make itself.
    guarded([&] {
        closeNodes(remake);
        if (!remake) {
            for (PackageNode* pn : rootPackages) {
                // Asked after `closeNodes`, when a root package without a node left in the table
                // is reported as empty.
                if (!packages.containsKey(pn->name)) {
                    Report::useSource(nullptr);
                    Report::warning(0, CompilerErrors::emptyPackageWarning, pn->name);
                }
            }
            listUpdatedNodes();
        }
    });
    // Must follow `closeNodes`, which still needs the stamps for the records it writes. A restart
    // goes on in the same session and keeps them.
    if (!remake) forgetUnsettledDates();
    // These resets stand outside the guarded step so that a failure in it cannot skip them; the
    // next turn asserts that `compiling` is false.
    compiling = false;
    delete toBeUpdated;
    toBeUpdated = nullptr;
    Proj::cur = nullptr;
}

// Validates and loads like the start of `makeThem` but compiles nothing. With both lists absent or
// empty it returns before the assertions, so it may then be called without a log.
void JavaMaker::markDirty(const StorageList& sourceList, const NameList& packageList) {
    bool any = (sourceList && !sourceList->empty()) || (packageList && !packageList->empty());
    if (!any) return;
    rebuilding = false;
    Basic::assertTrue(log != nullptr, "jmk520");
    Basic::assertTrue(proj != nullptr, "jmk521");
    Basic::assertTrue(!compiling, "jmk522");
    Basic::assertTrue(!loading, "jmk523");
    Proj::cur = proj;
    beginSession();
    // The destructor clears the current project on every way out, including an exception that none
    // of the handlers below takes.
    struct ClearCur {
        ~ClearCur() { Proj::cur = nullptr; }
    } clearCur;
    try {
        if (sourceList) {
            for (Storage* s : *sourceList) {
                if (SourceNode* sn = validateSource(s, nullptr, true, false)) packageNode(sn->packageName, true);
            }
        }
        if (packageList) {
            for (const std::string& p : *packageList) packageNode(Name::fromString(std::string_view(p)), true);
        }
    } catch (const DeepError&) {
    } catch (const DeepMakeError&) {
    } catch (const DeepMakeLoadError&) {
    } catch (const std::bad_alloc&) {
        Report::useSource(nullptr);
        Report::error(0, CompilerErrors::outOfMemory);
    } catch (const std::exception& e) {
        TraceErr() << e.what() << std::endl;
        Basic::assertTrue(false, "jmk549");
    }
    forgetUnsettledDates();
}

void JavaMaker::forgetUnsettledDates() {
    // The classes first: their test looks at their sources' dates.
    for (const auto& [name, cn] : classes.entries()) {
        if (!settledSourceDate(cn)) cn->sourceDate = 0;
    }
    for (const auto& [path, sn] : sources.entries()) {
        // If the first unsettled stamp is 100, a source dated 99 keeps its date and one dated 100
        // or later gets 0.
        if (unsettled(sn->date)) sn->date = 0;
    }
}

// The old note is wiped first, so each early return leaves the source without one, and
// `readUnchanged` then answers false. A settled date needs no note, which saves a look at the
// disk.
void JavaMaker::noteReadTime(SourceNode* sn, Storage* s, int64_t date) {
    sn->readSession = 0;
    sn->readPath.clear();
    if (!unsettled(date) || dynamic_cast<PlainFile*>(s) == nullptr) return;
    int64_t seconds = 0, nanoseconds = 0;
    if (!platform::FileModTime(s->getPath(), seconds, nanoseconds)) return;
    sn->readSession = startSession;
    sn->readSeconds = seconds;
    sn->readNanoseconds = nanoseconds;
    sn->readPath = s->getPath();
}

bool JavaMaker::readUnchanged(SourceNode* sn) const {
    // A note counts only in the make that took it. The test for 0 keeps a wiped note from matching
    // while `startSession` is itself still 0.
    if (sn->readSession != startSession || sn->readSession == 0 || sn->readPath.empty()) return false;
    int64_t seconds = 0, nanoseconds = 0;
    return platform::FileModTime(sn->readPath, seconds, nanoseconds) && seconds == sn->readSeconds &&
           nanoseconds == sn->readNanoseconds;
}

bool JavaMaker::settledSourceDate(ClassNode* cn) const {
    if (!unsettled(cn->sourceDate)) return true;
    // For a source stamped 100, a class file stamped 99 fails here; one stamped 100 or later goes
    // on to the check that the file is unchanged since it was read.
    if (cn->date < cn->sourceDate || cn->sourceName == nullptr) return false;
    PackageNode* pn = packages.get(cn->packageName);
    SourceNode* sn = pn != nullptr ? pn->sources.get(cn->sourceName) : nullptr;
    return sn != nullptr && sn->date == cn->sourceDate && readUnchanged(sn);
}

bool JavaMaker::writtenAfterClassFile(SourceNode* sn, ClassNode* cn) const {
    // Only equal stamps need the finer look, and only files on disk have a finer time; in all
    // other cases the answer is false.
    if (cn->date != cn->sourceDate || cn->store == nullptr || cn->store == nullStore() ||
        dynamic_cast<PlainFile*>(sn->store) == nullptr)
        return false;
    int64_t s = 0, sns = 0, c = 0, cns = 0;
    if (!platform::FileModTime(sn->store->getPath(), s, sns) || !platform::FileModTime(cn->store->getPath(), c, cns))
        return false;
    // A tie counts as written after, which costs at most a needless compile but misses no change.
    // A class file of 12.3 s gives true for a source of 12.5 s or 12.3 s, and false for one of
    // 12.2 s.
    return s > c || (s == c && sns >= cns);
}

// The order matters: changes are marked while the graph is whole, then records are written, and
// only then are the tables emptied. A second call finds no project and does nothing.
void JavaMaker::closeGraph(const StorageList& sourceList, const NameList& packageList) {
    if (proj == nullptr) return;
    markDirty(sourceList, packageList);
    if (log != nullptr) Report::init(log);
    for (PackageNode* pn : packages.values()) {
        if (pn->stable || pn->classes.empty()) continue;
        // Caught per package, so that one dependency file that cannot be written does not keep the
        // others from being stored.
        try {
            storePackage(pn);
        } catch (const DeepMakeError&) {
        }
    }
    packages.clear();
    // The cached user scope and member list point to nodes of the table just emptied; the new
    // counts keep them from being used again.
    packagesEpoch_++;
    memberClassesEpoch_++;
    classes.clear();
    sources.clear();
    classPath_.clear();
    sourcePath_.clear();
    sourceCanonicalPath.clear();
    listedFiles_.clear();
    archiveListings_.clear();
    outdir = nullptr;
    log = nullptr;
    // With log and project gone, the assertions in `makeThem` fail until both are set again.
    proj = nullptr;
}

// Works on a project of its own, built on the standard class-file reader instead of the one that
// calls back into this graph. It takes over the class path and, if the engine has a project, the
// encoding.
std::optional<std::string> JavaMaker::compileExpression(const std::string& packageName, const std::string& className,
                                                        const std::string& expression, Storage* source, int32_t line,
                                                        Storage* out) {
    Basic::assertTrue(!classPath_.empty(), "jmk584");
    std::string encoding = proj != nullptr ? proj->encoding : std::string();
    Proj* p = make<Proj>(make<StdClassFile>());
    p->classPath = classPath_;
    if (proj != nullptr) p->encoding = encoding;
    std::optional<std::string> result = jc->compileExpression(packageName, className, expression, source, line, out);
    // Leaves no current project behind, as the makes do.
    Proj::cur = nullptr;
    return result;
}

}  // namespace compiler
