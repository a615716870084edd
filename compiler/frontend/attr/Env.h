// Attribution environments: where in the source a tree stands (unit, class,
// method), which scope is visible, which exceptions may be thrown there and
// which have been thrown so far. `Tenv` is the small context record of the
// native translation path.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

class AST;
class TopLevel;
class FunDef;
class ClassDef;
class Scope;
class TypSet;
class Obj;
class ClassObj;
class FunObj;
class Name;

// The cell holding the checked exceptions thrown so far in a region; nested
// environments share it.
class ThrownCell : public Object {
public:
    TypSet* set = nullptr;
};

class Env : public Object {
public:
    Env* next = nullptr;
    Env* outer = nullptr;
    AST* parent = nullptr;
    TopLevel* toplevel = nullptr;
    FunDef* enclFun = nullptr;
    FunDef* enclMeth = nullptr;
    ClassDef* enclClass = nullptr;
    Scope* scope = nullptr;
    Scope* globalScope = nullptr;
    TypSet* reported = nullptr;
    ThrownCell* thrown = nullptr;
    bool isStatic = false;
    bool isSelfCall = false;
    bool selectSuper = false;
    bool evalInit = false;
    // Names of an import: no type is in scope there, so a simple name that
    // names a known package is that package.
    bool inImport = false;

    // The root environment of a unit: a fresh scope owned by `owner`.
    Env(TopLevel* unit, Obj* owner);
    // A nested environment copying everything from `encl`.
    Env(Env* encl, AST* parent);
    Env(Env* encl, AST* parent, Scope* scope);

    // Whether this is the body environment of an interface.
    virtual bool isInterface() const;

    // Debug dump of the scopes along `outer` to standard output.
    void printscopes() const;
};

// A stack of translated locals shared by derived Tenvs.
class TenvStack : public Object {
public:
    std::vector<Obj*> elems;
};

class Tenv : public Object {
public:
    Tenv* next = nullptr;
    int32_t tag = 0;
    int32_t unit = 0;
    ClassObj* mainClass = nullptr;
    ClassObj* enclClass = nullptr;
    FunObj* enclFun = nullptr;
    int32_t enclLoop = 0;
    TenvStack* locals = nullptr;
    int32_t thisSym = 0;
    int32_t entryLabel = 0;
    int32_t exitLabel = 0;
    Name* javaLabel = nullptr;

    Tenv() = default;
    explicit Tenv(Tenv* encl);

    virtual Tenv* newEnv(int32_t tag);
    virtual Tenv* newLoopEnv(int32_t loop, int32_t tag);
};

}  // namespace compiler
