// A compilation unit and its package and import declarations.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class Storage;
class ClassObj;
class Scope;
class ScopeEntry;
class Hashtable;

class TopLevel : public AST {
public:
    TopLevel(ASTS* defs, Storage* source) : AST(0, ASTTags::TOPLEVEL), defs(shrinkList(defs)), source(source) {}
    ASTArray defs;
    Storage* source;
    ClassObj* packge = nullptr;
    Env* env = nullptr;
    Scope* starImportScope = nullptr;
    Scope* namedImportScope = nullptr;
    bool compiledAlso = false;
    bool nestedClasses = false;
    void print(int32_t prec) override;
    using AST::print;

    // The units entered whose members are not entered yet, by source path.
    static Hashtable* toplevels();
    using AST::attr;
    using AST::enter;
    void enter();
    void enterFields(Env* env) override;
    void enterFields();
    void attr();
    bool flatten();
    // Writes the class files of every class definition of the unit.
    Item* gen(Storage* out);
    using AST::gen;
    static void includeClass(int32_t pos, Scope* scope, ClassObj* c);
    static void includeInnerClasses(int32_t pos, Scope* scope, ClassObj* c);
    static void includeDir(int32_t pos, Scope* scope, ClassObj* p);
    // Imports java.lang on demand into `scope`: through the one scope of its
    // classes that the compile shares between units.
    static void includeLang(int32_t pos, Scope* scope, ClassObj* lang);
    // Whether an entry met looking a name up in `scope` was imported there
    // (the java.lang scope's entries count for the unit's on-demand imports).
    static bool importedHere(const ScopeEntry* e, const Scope* scope);
};
template <>
inline constexpr bool zoneSkipsDestructor<TopLevel> = true;

class Package : public AST {
public:
    Package(int32_t pos, IdRef* pid) : AST(pos, ASTTags::PACKAGE), pid(pid) {}
    IdRef* pid;
    void print(int32_t prec) override;
    using AST::print;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Package> = true;

class Import : public AST {
public:
    Import(int32_t pos, IdRef* pid) : AST(pos, ASTTags::IMPORT), pid(pid) {}
    IdRef* pid;  // its last name is "*" for an import on demand
    void print(int32_t prec) override;
    using AST::print;
    void enterFields(Env* env) override;
    void enterImport(Env* env);
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Import> = true;

}  // namespace compiler
