// Class and interface declarations (member, local and anonymous ones too).
#pragma once

#include <string>
#include <unordered_set>

#include "compiler/frontend/AST.h"

namespace compiler {

class Block;
class Scope;
class FunObj;
class ClassObj;
class Hashtable;
class FunDef;
class Storage;

class ClassDef : public Def {
public:
    ClassDef(int32_t pos, Name* name, int32_t mods, AST* extending, ASTS* implementing, Block* body)
        : Def(pos, ASTTags::CLASSDEF, name, mods), extending(extending), implementing(shrinkList(implementing)), body(body) {}
    Name* flatname = nullptr;  // given by the tree factory
    AST* extending;
    ASTArray implementing;  // for an interface: its extends list
    Block* body;
    Scope* localScope = nullptr;
    FunObj* clinit = nullptr;
    void print(int32_t prec) override;
    using AST::print;

    // Classes entered whose members are not entered yet: class symbol -> ClassDef.
    static Hashtable* todo();
    void enter(Env* env) override;
    void enterFields(Env* env) override;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Name* fullName() override;
    static void enterFields(ClassObj* c);
    static void enterFields(Name* sourcePath);
    static ClassObj* classRef(Env* env, AST* tree, bool iface);
    void ensureConstructor();
    // Enters the members, once the class's member scope is based on its superclass's.
    void enterMembers();
    void implementInterfaceMethods(ClassObj* c);
    void makeInterfaceStubs();
    void addAbstractMethod(FunObj* f);
    static AST* toAST(int32_t pos, Name* n);
    static AST* toAST(int32_t pos, Typ* t);
    void checkInterfaceFields(ClassObj* c);
    void checkNoDuplicate(ClassObj* c);
    static bool fatallyFlawed(ClassObj* c);
    // Records the classes that qualify the supertype names and reports a
    // class that depends on itself through them (`class T implements T.I`).
    void checkQualifierCycle(ClassObj* c);

    // Attribution and normalisation.
    // The first abstract method that c leaves undefined, or null.
    static FunObj* firstUndef(ClassObj* c, Scope* s);
    // Whether class c inherits the method m of one of its superclasses (or
    // declares it): a private one is not inherited, nor one of package
    // access past a class of another package.
    static bool inherits(ClassObj* c, Obj* m);
    static FunObj* firstUndef(ClassObj* c, ClassObj* d);
    static FunObj* firstUndef(ClassObj* c, ClassObj* d, std::unordered_set<ClassObj*>& seen);
    // Checks this class's implementations of the methods of d's interfaces.
    void checkInterfaceMethods(ClassObj* d);
    virtual void checkConstructorsNonCyclic(const ASTArray& defs);
    // Moves field initialisers and initialiser blocks into the constructors
    // and the class initialiser; runs once, from gen.
    virtual void normalize();

    // Generation and output: `out` is the output directory, or null to write
    // each class file beside its source.
    using AST::gen;
    virtual Item* gen(Storage* out);
    virtual Storage* outStore(Storage* out, ClassObj* c);
    // Creates the package directories of flatName below dir and the class file.
    static Storage* openFull(Storage* dir, const std::string& flatName);

private:
    Env* enclEnv_ = nullptr;  // the environment the declaration was entered in
    std::unordered_set<FunObj*> stubs_;  // abstract stubs made for interface methods
    bool interfacesClash_ = false;       // 487 was reported for the implemented interfaces
    void checkInterfaceMethods(ClassObj* d, std::unordered_set<ClassObj*>& seen);
};

}  // namespace compiler
