// The compilation context: predefined symbols, switches, class path, class
// and package tables and the class-file handler. `Proj::cur` is the one in
// force; making a context makes it current.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/symtab/ClassTable.h"
#include "compiler/symtab/Predef.h"

namespace compiler {

class ClassFile;
class ClassObj;
class Enumeration;
class Storage;
class Hashtable;
class Name;
class Scope;
class ScopeEntry;

class Switches : public Object {
public:
    bool verbose = false;
    bool quiet = false;
    bool nowarn = false;
    bool obfuscate = false;
    bool deprecation = false;
    bool deprecated = false;
    bool nativ = false;
    bool printTree = false;
    bool dumpNodes = false;
    bool dumpAST = false;
    bool dumpOPT = false;
    bool dumpTC = false;
    bool dumpCG = false;
    bool printSearch = false;
    bool debugInfo = false;
    bool genXref = false;
    bool genLineNumbers = false;
    bool loadXref = false;
    bool optimize = false;
    bool unsafeOpts = false;
    bool outputAsm = false;
    bool threadSafe = true;
    bool jni = false;
    Name* excludeClass = nullptr;
    bool evalExpr = false;
    bool classesNest = true;
    bool checkVMT = false;
    bool noCompile = false;
    bool noCheckStable = false;
    bool noMakeStable = false;
    bool syncOutdir = false;

    static bool genInclude;
    static constexpr bool checks = true;
    static constexpr bool measures = false;
    static constexpr bool checkAttributes = false;
    static constexpr bool debug = false;
};

class Proj : public Predef {
public:
    static Proj* cur;

    Switches* switches;
    std::string encoding;
    std::optional<std::vector<Storage*>> classPath;  // absent until a driver sets it
    std::string bootClassPath;
    Storage* dir = nullptr;  // the current directory store, set by the storage layer or the driver
    Name* nativeOutdir;
    ClassTable* classes;
    Hashtable* packages;
    Hashtable* compiled;
    ClassFile* classfile;

    // The classes of java.lang, which every unit imports on demand, entered
    // once in a scope of their own that each unit's on-demand imports are
    // based on. It stands while the package's member list is the one it was
    // made from (`langMembers` and its newest entry `langNewest`).
    // The units entered but not yet given their fields, by source path
    // (made by the front end on first use).
    Hashtable* pendingUnits = nullptr;
    // Copies of fields as named through a subclass (made by the code generator).
    Object* qualifiedFields = nullptr;
    // The predefined operators chosen for primitive and String operands
    // (made by attribution).
    Object* operatorChoices = nullptr;
    // The classes being entered, and those whose supertypes were reset after
    // a cycle (each reported once), by class (made by the front end).
    Hashtable* classesEntering = nullptr;
    Hashtable* cyclesRepaired = nullptr;
    // The classes entered from source in this compilation, by binary name:
    // a top-level class and a nested one must not share a class file.
    Hashtable* sourceClasses;
    // A compilation ends or begins: the classes it entered from source, top-level
    // (`compiled`) and all (`sourceClasses`), are forgotten.
    void forgetSourceClasses() {
        compiled->clear();
        sourceClasses->clear();
    }
    Scope* langImports = nullptr;
    Scope* langMembers = nullptr;
    ScopeEntry* langNewest = nullptr;

    // Makes the context current, enters the predefined symbols, sets the fields.
    explicit Proj(ClassFile* classfile);

    // The symbol layer reaches the class-file handler, whose classes are built
    // on top of it, through these entries; the handler installs them when it
    // is made. Unset, incomplete classes stay as they are.
    static inline void (*completeClassHook)(ClassFile* handler, ClassObj* c, int32_t pos) = nullptr;
    // Called at the end of every context's construction: the class-path and
    // storage layers fill `bootClassPath` and `dir` here.
    static inline void (*initHook)(Proj* context) = nullptr;
};

}  // namespace compiler
