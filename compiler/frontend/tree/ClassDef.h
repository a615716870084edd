// Class and interface declarations (member, local and anonymous ones too).
#pragma once

#include <unordered_set>

#include "compiler/frontend/AST.h"

namespace compiler {

class Block;
class Scope;
class FunObj;
class ClassObj;
class Hashtable;
class FunDef;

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
    void implementInterfaceMethods(ClassObj* c);
    void addAbstractMethod(FunObj* f);
    static AST* toAST(int32_t pos, Name* n);
    static AST* toAST(int32_t pos, Typ* t);
    void checkInterfaceFields(ClassObj* c);
    void checkNoDuplicate(ClassObj* c);
    static bool fatallyFlawed(ClassObj* c);

private:
    Env* enclEnv_ = nullptr;  // the environment the declaration was entered in
    std::unordered_set<FunObj*> stubs_;  // abstract stubs made for interface methods
};

}  // namespace compiler
