// Bookkeeping of the inner-class lowering: queued trees with their
// environments, the locals a class captures, one record per class that needs
// fixing, and the registry of access methods. Everything here lives for one
// compilation unit; the lowering empties it at the start and at the end of
// every translation.
//
// The tables are keyed by symbol identity. Queue cells belong to their queue
// (not to a zone), so recycled cells never outlive the memory they point into:
// a cleared cell holds nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "compiler/symtab/SymTags.h"
#include "compiler/util/Object.h"

namespace compiler {

class AST;
class Env;
class Name;
class Obj;
class ClassObj;
class FunObj;
class VarObj;
class Typ;
class ClassDef;

// A queued tree and the environment in which it was met.
class TreeAndEnv {
public:
    AST* tree;
    Env* env;
    TreeAndEnv* tail;
    TreeAndEnv(AST* tree, Env* env, TreeAndEnv* tail) : tree(tree), env(env), tail(tail) {}
    static int32_t length(const TreeAndEnv* l);
};

// First-in first-out queue of (tree, env) cells that reuses the cells freed by `clear`.
class TreeQueue {
public:
    TreeAndEnv* elems = nullptr;
    TreeAndEnv* last = nullptr;
    TreeAndEnv* recycled = nullptr;

    TreeQueue() = default;
    TreeQueue(const TreeQueue&) = delete;
    TreeQueue& operator=(const TreeQueue&) = delete;

    bool isEmpty() const { return elems == nullptr; }
    int32_t length() const { return TreeAndEnv::length(elems); }
    void append(AST* tree, Env* env);
    // Empties every cell and moves the whole list to the recycle chain.
    void clear();
    // Number of cells ever made (for checking reuse).
    size_t cellsMade() const { return cells_.size(); }

private:
    std::vector<std::unique_ptr<TreeAndEnv>> cells_;
};

// One captured local of one capturing class, with the field holding its copy.
class FreeVars : public Object {
public:
    VarObj* oldvar;
    VarObj* newvar;
    FreeVars* next;
    // Cells made since the last reset.
    static inline int32_t totalNum = 0;

    FreeVars(VarObj* oldvar, ClassObj* c, FreeVars* next);
    int32_t length() const;

    static VarObj* makeVarObj(VarObj* v, ClassObj* c);
    // "val$" + v's name, with "$" + i appended while c already has a member of that name.
    static Name* freevarName(VarObj* v, ClassObj* c);
    // v's type, or the plain type of the same kind for a constant type.
    static Typ* freevarType(VarObj* v);
};

// What the lowering knows of one class it has to fix.
class InnerClassInfo : public Object {
public:
    ClassDef* tree = nullptr;
    FreeVars* freevars = nullptr;        // most recently captured first
    // Pairs (bridge, super method), taken from `superAccNext` on; a vector
    // rather than a deque, which would allocate for every nested class.
    std::vector<Obj*> superAccObjs;
    size_t superAccNext = 0;

    static InnerClassInfo* enterIfAbsent(ClassObj* c);
    static ClassDef* getClassDef(ClassObj* c);
    static void putClassDef(ClassObj* c, ClassDef* def);
    static TreeAndEnv* getAllClassDefs();
    static Name* getFullName(ClassObj* c);
    static Name* getShortName(ClassObj* c);
    static FreeVars* getFreeVars(ClassObj* c);
    static VarObj* getFreeVarObj(VarObj* v, ClassObj* c);
    static void putSuperAccessObj(ClassObj* c, Obj* superMethod, Obj* bridge);
    static Obj* getSuperAccessObj(ClassObj* c);
    static void reset();

    static TreeQueue& classdefs();

private:
    static std::unordered_map<const Obj*, InnerClassInfo*>& pool();
};

// The registry of access methods, access constructors, super bridges and
// signature classes of one unit.
class AccessMethods : public Object, public SymTags {
public:
    // Slot code - 49 holds the access method for access code `code` (49..78).
    std::array<FunObj*, 30> methods{};
    // Compound assignments whose right operand's type is not the variable's
    // type (i += 1.5, s += 1) take a value of the right operand's type, one
    // access method per code and type: (code, value type, method).
    struct Typed {
        int32_t code;
        Typ* valueType;
        FunObj* method;
    };
    std::vector<Typed> typed;

    static inline int32_t accessCount = 0;

    // The access method of a member for an access code (made on first use).
    static FunObj* getAccessMethodObj(Obj* sym, int32_t code, Typ* valueType = nullptr);
    // The record of a variable, or null.
    static AccessMethods* getAccessMethods(VarObj* v);
    // The access method or constructor of a method or constructor, or null;
    // an access constructor's type is recomputed first.
    static FunObj* getAccessMethods(FunObj* f);
    // The method or constructor whose access method or constructor am is, or null.
    static const Obj* accessTarget(const FunObj* am);
    static Name* accessName(ClassObj* c);
    static void newTopLevelClass() { accessCount = 0; }
    static void reset();
    static ClassObj* hasSignatureClass(ClassObj* c);
    static ClassObj* getSignatureClass(ClassObj* c);
    static std::vector<Typ*> prepend(Typ* t, const std::vector<Typ*>& ts);
    static std::vector<Typ*> append(Typ* t, const std::vector<Typ*>& ts);

    FunObj* incl(Obj* sym, int32_t code, Typ* valueType = nullptr);
    // The type a compound assignment's value parameter gets: null when the
    // variable's own type serves.
    static Typ* valueTypeFor(Obj* var, int32_t code, Typ* rightType);

private:
    static FunObj* makeFunObj(Obj* sym, int32_t code, Typ* valueType);
    static Typ* accessType(Obj* sym, int32_t code, Typ* valueType);
    static std::unordered_map<const Obj*, AccessMethods*>& varRecords();
    static std::unordered_map<const Obj*, FunObj*>& funEntries();
    static std::unordered_map<const Obj*, ClassObj*>& signatureClasses();
};

}  // namespace compiler
