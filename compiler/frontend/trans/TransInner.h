// The inner-class lowering: after attribution, every member, local and
// anonymous class of a unit becomes a top-level class. Enclosing instances
// travel in `this$0` fields and constructor parameters, captured locals in
// `val$<name>` fields and parameters, private members used across classes go
// through static `access$<n>` methods (or access constructors), and
// Outer.super.m() through a bridge in Outer.
//
// All state is static and serves one unit at a time; `translate` empties it
// at its start and at its end (also when it fails), so an internal error in
// one unit cannot leak into the next.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compiler/frontend/trans/TransRecords.h"
#include "compiler/frontend/trans/TransUtil.h"

namespace compiler {

class Import;
class LocalClassMark;
class NewClass;

class TransInner : public TransUtil {
public:
    TransInner() = delete;

    // The whole lowering of one unit; rewrites its definition list in place.
    static void translate(TopLevel* tl);

    static AST* transClass(AST* t, Env* env);
    static AST* transClass(compiler::ClassDef* t, Env* env);
    static AST* transClass(Import* t, Env* env);

    static AST* transStat(AST* t, Env* env);
    // The statements lowered, for the list to take back in its own room.
    static std::vector<AST*> transStats(const ASTArray& ts, Env* env);
    static void transVarDefs(TreeList<compiler::VarDef*>& ts, Env* env);
    static void transExprs(ASTArray& ts, Env* env);
    static AST* transExpr(AST* t, Env* env);
    // An expression in a place where it is a condition (a loop's or an
    // if's, an operand of `&&`, `||` or `!`, a conditional's condition and
    // boolean arms): a constant there reads no local.
    static AST* transCond(AST* t, Env* env);

    // The expression that names a class (or package) after lifting.
    static AST* QualType(Obj* c);

    static bool needsFixup(Obj* c);
    static bool isLocalObj(Obj* o);
    static bool firstArgIsThis0(Obj* c);

    // Type-array helpers (also used by attribution for THIS0FIRST classes).
    static std::vector<Typ*> prepend(Typ* t, const std::vector<Typ*>& ts);
    static std::vector<Typ*> prepend(const std::vector<Typ*>& a, const std::vector<Typ*>& b);
    static std::vector<Typ*> append(Typ* t, const std::vector<Typ*>& ts);
    static std::vector<Typ*> delfirst(const std::vector<Typ*>& ts);

    // Outer instances and member accesses.
    static AST* makeThis(int32_t pos, ClassObj* c);
    static AST* makeThisForMembers(int32_t pos, ClassObj* c);
    static AST* accessMember(IdRef* t, Env* env);
    static AST* accessBase(int32_t pos, Obj* sym);
    static ClassObj* staticBase(Obj* sym);

    // Access methods and super bridges.
    static FunObj* accessMethod(Obj* sym, AST* tree, Env* env);
    // The access methods of a variable and of its protected stand-ins
    // before a use of it is lowered.
    struct AccessSnapshot {
        struct Entry {
            Obj* var;
            std::array<FunObj*, 30> methods;
            size_t typed;
        };
        Obj* var = nullptr;
        std::vector<Entry> entries;
    };
    // A compound assignment through access methods whose right operand may
    // change variables, as a read, the operation and a store (the variable
    // is read first); null when the compound access method serves.
    static AST* orderedCompound(compiler::Assignop* a, compiler::Apply* call, const AccessSnapshot& before, Env* env);
    static void makeAllAccessible(TopLevel* tl);
    static void makeAccessible(compiler::ClassDef* cd);

    // Captured locals and synthetic constructor parameters.
    static VarObj* getThis0Obj(ClassObj* c);
    static VarObj* getThis0Formal(FunObj* constructor);
    static compiler::VarDef* this0VarDef(ClassObj* c, Env* env);
    static AST* accessFreeVar(int32_t pos, VarObj* v, Env* env);
    static VarObj* addFreeVar(int32_t pos, VarObj* v, ClassObj* c);
    static void findMissingFreeVars();
    static void passAdditionalParams();
    static VarDefArray additionalDefs(ClassObj* c, Env* env);
    // The outer instance (when c takes one) and the captured values of a
    // creation or constructor call; `checkOuter` tells whether the outer
    // instance is an expression that may be null.
    static ASTArray additionalArgs(FunObj* ks, AST* encl, Env* env, bool& checkOuter);
    static void fixTypes(TreeAndEnv* list);

    // Clears every table and queue of the lowering.
    static void resetState();

    // Lifted classes of the unit being translated, in the order they were finished.
    static std::vector<compiler::ClassDef*>& topdefs();
    // The marks left where local classes were declared.
    static std::vector<LocalClassMark*>& localClassMarks();
    static TreeQueue& fixupNodes();
    static TreeQueue& freevarsNodes();
    static inline FunObj* enclConstr = nullptr;

private:
    // Set by transCond for the transExpr it calls, and taken at its start.
    static inline bool condNext = false;
    // Notes the constant locals of another method that the constant t, used
    // as a value, names: the class declared in that method must find them
    // definitely assigned where it is declared. True when t also names a
    // local of the method it is read in.
    static bool noteConstantReads(AST* t, Env* env);
    static void addAccessDefs(Obj* sym, compiler::ClassDef* cd, std::vector<AST*>& out);
    static AST* accessDef(Obj* sym, FunObj* am, int32_t code, Env* env);
    static AST* superBridgeDef(FunObj* m, FunObj* bridge, Env* env);

    static AST* transFunDef(compiler::FunDef* t, Env* env);
    static AST* transApply(compiler::Apply* a, Env* env);
    static AST* transNewClass(NewClass* n, Env* env);
    static AST* transSelect(compiler::Select* s, Env* env);
    static AST* transIdent(compiler::Ident* t, Env* env);

    static void findMissingFreeVars(ClassObj* c, Env* env, std::vector<ClassObj*>& visited);
    static void passAdditionalParams(TreeAndEnv* list);
    static void passClassDef(compiler::ClassDef* d, Env* env);
    static void passFunDef(compiler::FunDef* k, Env* env);
    static void passNewClass(NewClass* n, Env* env);
    static void passApply(compiler::Apply* a, Env* env);
    static void retargetQueues();
    // With a field: to the innermost instance that has the field as a member.
    static AST* walkThis(int32_t pos, ClassObj* c, bool members, Obj* field = nullptr);
};

}  // namespace compiler
