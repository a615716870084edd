// The make engine: a dependency graph of packages, sources and classes that
// brings root sources, classes and packages up to date. It finds what changed
// since the last build, compiles exactly the sources that must be compiled
// through the compiler facade, and records the result per package in a
// dependency file, so that the next build decides without compiling.
//
// Files: JavaMaker.cpp (construction, accessors, the make sequence),
// MakeDecide.cpp (recompile decisions and fingerprints), MakeCompile.cpp
// (compile batches, graph updates, lazy records), MakeScan.cpp (node lookup,
// validation, package scanning), MakeDepFile.cpp (dependency files),
// MakeDump.cpp (dumps and trace lines).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/make/ClassGraph.h"
#include "compiler/frontend/make/MakeRecords.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/util/Object.h"

namespace compiler {

class ClassObj;
class JavaCompiler;
class Log;
class MakerClassFile;
class Name;
class Obj;
class Proj;
class Switches;
class Typ;

class JavaMaker : public Object, public ClassGraph {
public:
    // Session stamps: a pass advances `session` by sessionInc; a class node's
    // state is session + 0 checked, + beingMade, + compiled, + upToDate.
    static constexpr int32_t sessionInc = 4;
    static constexpr int32_t beingMade = 1;
    static constexpr int32_t compiled = 2;
    static constexpr int32_t upToDate = 3;

    static constexpr int32_t MOD_MASK = 0x0E5F;
    static constexpr int32_t K = 0x19660D;
    static constexpr int8_t FORMAT_VERSION = 4;
    static constexpr int32_t BUF_SIZE = 65536;
    // The print of a used member that has no definition record; no
    // definition's print is ever this value.
    static constexpr int32_t UndefinedPrint = INT32_MIN;

    // Reason codes; negative ones keep the class file, 0..9 compile.
    static constexpr int32_t ReasonNoCheckStable = -4;
    static constexpr int32_t ReasonClassDateChangeNoSource = -3;
    static constexpr int32_t ReasonFirstBuildNoSource = -2;
    static constexpr int32_t ReasonNoChange = -1;
    static constexpr int32_t ReasonRebuild = 0;
    static constexpr int32_t ReasonFirstBuild = 1;
    static constexpr int32_t ReasonNoClass = 2;
    static constexpr int32_t ReasonSourceNameChange = 3;
    static constexpr int32_t ReasonSourceDateChange = 4;
    static constexpr int32_t ReasonClassDateChange = 5;
    static constexpr int32_t ReasonSuperChange = 6;
    static constexpr int32_t ReasonInterfaceChange = 7;
    static constexpr int32_t ReasonImportChange = 8;
    static constexpr int32_t ReasonAborted = 9;

    static const char* const PackageFileExtString;          // ".dependency"
    static const char* const UnnamedPackageFileNameString;  // "UnnamedPackage.dependency"

    // The name "." of the unnamed package (also the package separator).
    static Name* UnnamedPackage();
    static Name* InnerClassSeparator();
    // Two distinct empty storages used only as markers (compared by identity).
    static Storage* nullStore();
    static Storage* invalidOutDir();

    JavaMaker(IdeEnv* ide, JavaCompiler* compiler);

    // ClassGraph
    ClassGraph* newGraph(IdeEnv* host, JavaCompiler* compiler) override;
    std::vector<Storage*> classPath() override { return classPath_; }
    void classPath(const std::vector<Storage*>& path) override;
    std::vector<Storage*> sourcePath() override { return sourcePath_; }
    void sourcePath(const std::vector<Storage*>& path) override;
    Storage* outDir() override { return outdir; }
    void outDir(Storage* dir) override { outdir = dir; }
    // A directory name as the output directory: one missing level is made;
    // a directory that cannot be made or written becomes `invalidOutDir`.
    void outDir(const std::string& name);
    // The directory's owner may write to it.
    static bool writableDir(const std::string& path);
    // A named source that its caller found, by one look at the entry itself,
    // to be a plain file and no link, with that look's modification time:
    // the next make's first look at the path takes it instead of looking
    // again. Later looks, and later makes, look at the file.
    void knownSourceEntry(const std::string& path, int64_t seconds, int64_t nanoseconds);
    Log* curLog() override { return log; }
    void curLog(Log* l) override { log = l; }
    void makeSources(const StorageList& sources, const StorageList& projectSources, const NameList& projectPackages,
                     bool rebuild) override;
    void makeClasses(const NameList& classes, const StorageList& projectSources, const NameList& projectPackages,
                     bool rebuild) override;
    void makePackages(const NameList& packages, const StorageList& projectSources, const NameList& projectPackages,
                      bool rebuild) override;
    void compileSources(const StorageList& sources, const StorageList& projectSources,
                        const NameList& projectPackages) override;
    void makeThem(const StorageList& rootSources, const NameList& rootClasses, const NameList& rootPackages,
                  const StorageList& inputSources, const StorageList& projectSources, const NameList& projectPackages,
                  bool rebuild) override;
    void markDirty(const StorageList& sources, const NameList& packages) override;
    void closeGraph(const StorageList& sources, const NameList& packages) override;
    std::optional<std::string> compileExpression(const std::string& packageName, const std::string& className,
                                                 const std::string& expression, Storage* source, int32_t line,
                                                 Storage* out) override;

    // Callbacks of the class-file reader.
    bool classListChanged(Name* packageName);
    std::vector<Name*> listClasses(Name* packageName, bool& found);
    bool classChanged(Name* className);
    Storage* classStore(Name* className);
    void outClassNotify(Storage* out, ClassObj* cls, Storage* source);
    void cloneClassNotify(ClassObj* from, ClassObj* clone);
    void classLoadedNotify(ClassObj* cls, bool keepPool);
    [[noreturn]] void incompleteClass(Name* className, const std::string& why);

    // Trace lines and dumps (standard output).
    static void print(const std::string& text);
    static void print(Name* name, const std::string& text);
    static void print(ClassNode* node, const std::string& text);
    static void print(PackageNode* node, const std::string& text);
    static bool excluded(Name*) { return false; }
    static bool excluded(const std::string&) { return false; }
    static void prompt(const std::string& text);
    std::vector<Object*> nodes();
    std::string nodeName(Object* node);
    int32_t nodeState(Object* node);
    bool isUpToDate(Object* node);
    void dumpPackage(const std::string& name);
    void dumpPackage(Name* name);
    void dumpPackage(PackageNode* p);
    void dumpSourceInfo(SourceNode* s);
    void dumpSymInfo(const SymTable* table, const std::string& indent);
    void dumpClassInfo(ClassNode* c);
    void dumpClassNode(const std::string& name);
    void dumpClassNode(Name* name);
    void dumpClassNode(ClassNode* c);

    // The text of a reason code, with its arguments.
    std::string recompileReason(ClassNode* cn, Imp* imp, Sym* sym);

    // State, public for the hosts, the reader and tests.
    Proj* proj = nullptr;
    MakerClassFile* makerClassFile = nullptr;
    IdeEnv* ide = nullptr;
    JavaCompiler* jc = nullptr;
    std::vector<Storage*> classPath_;
    std::vector<Storage*> sourcePath_;
    std::vector<std::string> sourceCanonicalPath;
    Storage* outdir = nullptr;
    Log* log = nullptr;
    int32_t compileCount = 0;
    int32_t maxCompileCount = -1;
    OrderedTable<Name*, ClassNode*> classes;
    OrderedTable<Name*, SourceNode*> sources;
    OrderedTable<Name*, PackageNode*> packages;
    std::vector<ClassNode*>* toBeUpdated = nullptr;
    // The sources whose classes the running compile wrote.
    std::vector<SourceNode*> writtenSources_;
    int32_t session = 0;
    int32_t startSession = 0;
    bool compiling = false;
    bool loading = false;
    bool rebuilding = false;
    bool compileOccured = false;
    bool remake = false;
    ByteArray buf;
    int32_t bp = 0;
    int32_t bufLen = 0;  // bytes of the file being read

    // Lookup (public for the reader and the tests).
    // `package`, when given, is the package the class is expected in: its name
    // is taken as it is when the class's name begins with it.
    ClassNode* classNode(Name* name, Name* package = nullptr);
    SourceNode* sourceNode(Name* path);
    PackageNode* packageNode(Name* name) { return packageNode(name, false); }
    PackageNode* packageNode(Name* name, bool reload);
    static std::string toLowerDrive(const std::string& s);
    Storage* findClassStore(const std::string& className);
    Storage* findPackageStore(const std::string& packageName);
    Storage* searchClassPath(const std::string& what, const std::string& rel);

    // Dependency files.
    bool loadPackage(PackageNode* p, Storage* file, bool reload);
    void storePackage(PackageNode* p);
    // Writes p's record into buf (bp ends after it).
    void encodePackage(PackageNode* p);
    // The output directory's file of p when it holds p's record already
    // (all but the written stamp, and read back without an offset); then
    // `encoded` says whether buf holds the record. Null otherwise.
    Storage* unchangedPackageFile(PackageNode* p, bool& encoded);
    Storage* createPackageFile(PackageNode* p);
    // The directory of p's file below the output directory, made when
    // `create` is set, and the file's name.
    Storage* packageFileDir(PackageNode* p, bool create, std::string& fileName);

private:
    Switches* sw() const;
    void finishMake(const std::vector<PackageNode*>& rootPackages);
    void reportEscaped(const std::exception* e);
    // Runs one step of a make: the unwinding errors end it silently, any
    // other failure is reported (900, 2301).
    void guarded(const std::function<void()>& step);

    // Decisions.
    void makePackage(PackageNode* pn);
    void makeSourceRefs(SourceNode* sn);
    void makeSourceDefs(SourceNode* sn);
    void makeClass(Name* name);
    // makeClass for a class the user's record names.
    void makeUsedClass(ClassNode* user, ClassNode* cn, PackageNode* pn);
    void makeClass(ClassNode* cn, PackageNode* pn);
    // A class of a checked package that has neither class file nor source.
    bool classGone(ClassNode* cn, PackageNode* pn);
    // The first direct supertype the class's record names that is gone.
    Imp* goneSupertype(ClassNode* cn);
    bool classChanged(ClassNode* cn, PackageNode* pn);
    Storage* classStore(ClassNode* cn, PackageNode* pn);
    // The node of an import's class, found once per import.
    ClassNode* importNode(Imp* imp) {
        if (imp->node == nullptr) imp->node = classNode(imp->name);
        return imp->node;
    }
    Sym* strictCheckRefs(ClassNode* c, Imp* i, ClassNode* ic);
    // The print of a member name as a user sees it through class `c`: the
    // definitions of that name in `c` and in every class and interface above
    // it, each with the name of its class. A call binds among all methods of
    // the name the class has, declared or inherited (an overload in a
    // superclass, a method of Object a class declares later), and a field
    // of the class hides those above it: a change of any of them can bind
    // the user elsewhere.
    int32_t memberView(ClassNode* c, bool field, Name* name);
    Sym* looseCheckRefs(ClassNode* c, Imp* i, ClassNode* ic);
    void cacheDefs(ClassNode* cn);
    int32_t memberPrint(Object* member, int32_t classMods);
    uint32_t typePrint(const Typ* t);

    // Compiles and updates.
    Storage* compileClass(ClassNode* cn) { return compileClass(cn, nullptr, nullptr); }
    Storage* compileClass(ClassNode* cn, Imp* imp, Sym* sym);
    void compileClasses(const std::vector<Storage*>& sources);
    void updateClass(ClassNode* cn);
    ClassObj* loadClass(ClassNode* cn, bool withPool);
    void cacheImps(ClassNode* cn);
    void cacheRefs(ClassNode* cn);
    void cacheLooseRefs(ClassNode* cn);
    void flushClass(ClassNode* cn) { flushClass(cn, nullptr, nullptr); }
    void flushClass(ClassNode* cn, Imp* imp, Sym* sym);
    void closeNodes(bool restarting);
    void closePackage(PackageNode* pn);
    void listUpdatedNodes();
    [[noreturn]] void uncheckedClass(ClassNode* cn, const std::string& why);
    void dropClassObjIfDone(ClassNode* cn);
    // Every field or method the class's constant pool refers to, with the
    // import of its owner; `check` names the internal check of an owner
    // that is neither imported nor the class itself.
    void forEachMemberRef(ClassNode* cn, const char* check, const std::function<void(Obj*, Imp*)>& visit);
    std::unique_ptr<SymTable> refTable(const SymTable* defs);

    // Scanning and validation.
    SourceNode* validateSource(Storage* s, PackageNode* expected, bool reload, bool reportErrors);
    ClassNode* validateClass(Name* name, PackageNode* pkg, SourceNode* sn);
    ClassNode* validateClass(Name* name, PackageNode* pkg, Storage* classFile);
    bool scanPackage(PackageNode* pn);
    bool isSignatureClass(ClassNode* cn);
    void verifySourcePath(SourceNode* sn, PackageNode* pkg, const StorageList& projectSources);
    bool deleteOrphan(ClassNode* cn);
    // Under -sync: scans the packages of the output directory that no source
    // gives any more and this make did not reach, so that their class files
    // go (a build into a fresh directory has none).
    void syncLeftPackages();
    // Classes that a source compiled without errors no longer gives.
    void dropVanishedClasses(size_t from);
    // Classes a record listed for a source that its compile (without
    // errors) did not give: the record described another file.
    void dropUngivenClasses(size_t from);
    // A new session (a make or a marking of sources dirty): the caches of
    // the one before are dropped.
    void beginSession();
    // Stamps count in two seconds: a source whose stamp is in the unit the
    // session began in, or later, may be written again within that unit
    // after it was read, and its stamp would not tell. Such a stamp is no
    // record of what was read: the source's record keeps none (0), also in
    // memory once the session ends, so that the next make parses the source
    // again (a class moved to another file within the stamp is found).
    bool unsettled(int64_t date) const { return settledBefore_ != 0 && date >= settledBefore_; }
    // A class's record keeps such a stamp of its source when the make read
    // the file (a plain one), the file still has the modification time it
    // had then, to the nanosecond (nothing was written between), and the
    // class file is of the source's stamp or later: a write within the stamp
    // after the class file is told by the class file's time
    // (writtenAfterClassFile), so that the next make compiles the source
    // only when it changed. A class file dated before the source's stamp
    // tells nothing, and the record keeps no stamp.
    void noteReadTime(SourceNode* sn, Storage* s, int64_t date);
    bool readUnchanged(SourceNode* sn) const;
    bool settledSourceDate(ClassNode* cn) const;
    // The source, of the stamp its class file's record names and of the
    // class file's own stamp, was written after the class file (to the
    // nanosecond): a change within the stamp.
    bool writtenAfterClassFile(SourceNode* sn, ClassNode* cn) const;
    void forgetUnsettledDates();
    std::string packageDir(Name* packageName) const;
    // The package a path's place on the source path gives, or nullptr.
    Name* packageOnSourcePath(const std::string& path) const;
    // The storage's canonical path. A plain file that is no link lies in its
    // directory's canonical path, which is resolved once per make. When the
    // look that tells a link also found a regular file, `date` takes its
    // stamp (as modDate gives it), so that the caller needs no second look.
    std::string canonicalPath(Storage* s, std::optional<int64_t>* date = nullptr);
    // A directory's canonical path, once per make: an entry that is no link
    // lies in its parent directory's canonical path.
    const std::string& canonicalDir(const std::string& dir);
    // The stamp of the class file in the node's store. A later pass of the
    // same make takes the one the first pass read: a file the make writes
    // comes with a new store (outClassNotify), which is read again.
    int64_t classFileDate(ClassNode* cn);

    // Dependency-file primitives.
    void need(int32_t n) const;
    int8_t readByte();
    int32_t readChar();
    int32_t readInt();
    int64_t readLong();
    Name* readNameUTF();
    void skipNameUTF();
    // The end of the member list whose count begins at `at`; damage throws.
    int32_t memberListEnd(int32_t at) const;
    Imp* readImpInfo(ClassNode* c, bool withRefs);
    void skipImpInfo(ClassNode* c, bool withRefs);
    ClassNode* readClassInfo(PackageNode* p);
    SourceNode* readSourceInfo(PackageNode* p);
    void doubleBuf();
    // Room for n more bytes in buf, at bp; advanceTo moves bp past what was
    // put there.
    int8_t* room(size_t n);
    void advanceTo(const int8_t* o);
    void writeByte(int32_t b);
    void writeBytes(const ByteArray& bytes, int32_t offset, int32_t length);
    void writeChar(int32_t c);
    void writeInt(int32_t i);
    void writeLong(int64_t l);
    void writeNameUTF(Name* n);
    void writeSymInfo(Sym* y);
    void writeImpInfo(ClassNode* c, Imp* i, int32_t kind);
    void writeClassInfo(ClassNode* c);
    void writeSourceInfo(SourceNode* s);

    // Class nodes filled by the load in progress, reset when it fails.
    std::vector<ClassNode*> loadedNodes_;
    // The bytes of the dependency file being loaded, shared by the member
    // lists that stay undecoded; copied only when a list is kept.
    std::shared_ptr<const ByteArray> loadedBytes_;
    // Directory path -> its canonical path, and the canonical paths of files
    // found to be no links, for the make in progress.
    std::unordered_map<std::string, std::string> canonicalDirs_;
    std::unordered_set<std::string> plainEntries_;
    // The first stamp that is not settled in this session (see unsettled);
    // 0 before the first session.
    int64_t settledBefore_ = 0;
    // knownSourceEntry's paths and times, not yet taken by a make.
    std::unordered_map<std::string, std::pair<int64_t, int64_t>> knownEntries_;
    // The storages of the package directories and files that package scans
    // open, kept from make to make: such a storage holds only its path
    // (stamps and contents are read from the disk at each look), and
    // scanning every package in each make made one per file. Plain ones by
    // path; an archive's package directories (its index is read once) with
    // their listings and the entries opened, by archive and directory.
    std::unordered_map<std::string_view, Storage*> listedFiles_;
    struct ArchiveListing {
        Storage* dir = nullptr;
        std::vector<std::string> names;
        std::unordered_map<std::string, Storage*> files;
    };
    std::map<std::pair<Storage*, std::string>, ArchiveListing> archiveListings_;
    // Class-path entry -> whether it is the output directory, for the make
    // in progress.
    std::unordered_map<Storage*, bool> outDirEntries_;
    // Type -> the print of its signature, for the make in progress.
    std::unordered_map<const Typ*, uint32_t> typePrints_;
    // (class, field?, name) -> memberView, until a class's definitions change.
    struct ViewKey {
        ClassNode* c;
        bool field;
        Name* name;
        bool operator==(const ViewKey&) const = default;
    };
    struct ViewHash {
        size_t operator()(const ViewKey& k) const {
            return std::hash<const void*>()(k.c) * 31u + std::hash<const void*>()(k.name) * 2u + (k.field ? 1u : 0u);
        }
    };
    std::unordered_map<ViewKey, int32_t, ViewHash> memberViews_;
    // Classes this make wrote for the first time. A new class can hide
    // another of its name (an import on demand, an inherited member class,
    // java.lang) or a package of its name from code that did not change, so
    // users that name a class or package of that name where the new class
    // is in scope are compiled; a new class named like a package makes that
    // package's classes, and their users, errors.
    struct NewClass {
        Name* name;
        Name* packageName;
        // After the last '.' or '$'.
        std::string simpleName;
        // The dotted name of a top-level class, which a package may share.
        std::string fullName;
        bool member;
        // Of java.lang, which every source imports.
        bool everywhere;
    };
    std::unordered_set<Name*> newClasses_;
    std::vector<NewClass> newClassList_;
    static std::string simpleName(const std::string& flat);
    void noteNewClass(ClassNode* cn);
    bool mayBeHidden(ClassNode* user, ClassNode* used);
    // Whether the class the last failed load could not check is gone with
    // its source (its users are compiled and report it), its name, and the
    // classes taken so this make.
    bool lastLoadGone_ = false;
    Name* lastGoneName_ = nullptr;
    std::unordered_set<Name*> goneClasses_;
    // Set while a class is checked for a user that may be compiled instead.
    bool userWaiting_ = false;
    // The classes of a source about to be compiled: flushed and marked as
    // being made in this pass, so that a lookup during the compile waits for
    // them instead of compiling the source again.
    void markBeingMade(SourceNode* sn, int32_t why, Imp* imp, Sym* sym);
    // Makes the loaded classes below the given ones be read again.
    void forgetSubclasses(const std::vector<Name*>& recompiled);
    // Marks the classes whose files failed to read as not read yet.
    void rereadUnreadableClasses();
    // The names code may have written as simple names for a class: the first
    // part of its package and each of its class's names (outer classes, the
    // class itself).
    static std::vector<std::string_view> simpleNamesOf(const std::string& flat);
    // Whether a top-level class that is in scope of the user's code (its
    // package, a package it imports, java.lang), that the user does not use
    // and that has the simple name the user's code gives a class it uses, was
    // written after the user: a make that did not check the user (it made
    // other packages only) may have written it, hiding the used class.
    bool hiddenSinceCompiled(ClassNode* user, ClassNode* used);
    // The packages in a user's scope (its own, those its source imports,
    // java.lang, each once, those that exist), kept for the users of one
    // package and imports that come one after another: asked for each class
    // a user uses. Made again when `packages` changes (packagesEpoch_).
    struct UserScope {
        uint64_t epoch = ~uint64_t{0};
        Name* packageName = nullptr;
        std::vector<Name*> refs;
        std::vector<PackageNode*> packages;
    };
    UserScope userScope_;
    uint64_t packagesEpoch_ = 0;
    const std::vector<PackageNode*>& scopeOf(ClassNode* user);
    // Package -> the latest class date it records, for the make in progress;
    // dropped when the package gets a new class file.
    std::unordered_map<PackageNode*, int64_t> newestClass_;
    // Package -> its member classes by simple name, and the latest date any
    // of them had before this make, for the make in progress; dropped when
    // the package gets a new class file.
    struct MemberClasses {
        int64_t newest = 0;
        std::unordered_map<std::string, std::vector<ClassNode*>> byName;
    };
    std::unordered_map<PackageNode*, MemberClasses> memberClasses_;
    MemberClasses& memberClasses(PackageNode* pn);
    // Every package with its member classes, in the order of `packages`:
    // made again once a package's member classes were forgotten or a
    // package came or went (memberClassesEpoch_ counts those changes).
    std::vector<std::pair<PackageNode*, MemberClasses*>> memberList_;
    uint64_t memberClassesEpoch_ = 0;
    uint64_t memberListEpoch_ = ~uint64_t{0};
    size_t memberListSize_ = 0;
    // The latest `newest` of memberList_: no package need be looked at for
    // a user dated after it.
    int64_t memberListNewest_ = 0;
    const std::vector<std::pair<PackageNode*, MemberClasses*>>& memberList();
    // The modifiers the class file in `store` gives class `cn` (those of its
    // own entry among the member classes it lists, for a member class),
    // masked to what users may rely on without a member; -1 when the file
    // cannot be read.
    int32_t classFileModifiers(ClassNode* cn, Storage* store);
    // Keeps the modifiers of the class file a first flush in this make
    // replaces (a make that rebuilds every class needs none).
    void noteModifiersBefore(ClassNode* cn);
    // Whether this make replaced the class's class file with one of other
    // modifiers.
    bool modifiersChanged(ClassNode* cn);
    // Checks the classes that a class about to be compiled used, where their
    // package is stable: one that changed restarts the make before the
    // compile begins.
    void checkStableImports(ClassNode* cn, PackageNode* pn);
    // The date a class had when this make began.
    int64_t dateBeforeMake(const ClassNode* cn) const {
        return cn->writtenSession == startSession ? cn->dateBefore : cn->date;
    }
    // Whether a member class that has a simple name the user's code gives
    // a class it uses, and that the user does not use, was written after the
    // user by a make that did not check it: it may be inherited where the
    // user's simple name meant another class (JLS 8.5), or reached through a
    // subclass of the class the user named it through.
    bool memberHiddenSinceCompiled(ClassNode* user, ClassNode* used);
    // Whether `sub` is `super` or inherits from it; true also where the
    // records cannot tell.
    bool mayInherit(ClassNode* sub, ClassNode* super);
    // The new class named like the package or a package around it, if any.
    Name* packageTakenByNewClass(const std::string& package) const;
    // Copies of import lists for walks that may change the list they walk (a
    // compile drops the class's tables): one per depth of the walk, kept from
    // class to class instead of allocated for each.
    std::deque<std::vector<Imp*>> walkCopies_;
    size_t walkDepth_ = 0;
    class ImportCopy;
};

}  // namespace compiler
