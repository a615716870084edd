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
// environments share it. A plain record, like Env.
class ThrownCell {
public:
    TypSet* set = nullptr;
    // A call or creation of the code was not resolved: what it throws is not
    // known, so no catch clause around it is called useless.
    bool lost = false;
};

// A plain record rather than an Object (no destructor to run, no table of
// virtual functions): a compile makes one for every method, initialiser and
// block, and its zone only gives back their memory.
class Env {
public:
    Env* next = nullptr;
    Env* outer = nullptr;
    AST* parent = nullptr;
    TopLevel* toplevel = nullptr;
    FunDef* enclFun = nullptr;
    FunDef* enclMeth = nullptr;
    ClassDef* enclClass = nullptr;
    Scope* scope = nullptr;
    // Nothing ever sets a global scope, so every environment's is absent:
    // one constant rather than a field in each of the many environments.
    static constexpr Scope* globalScope = nullptr;
    TypSet* reported = nullptr;
    ThrownCell* thrown = nullptr;
    bool isStatic = false;
    bool isSelfCall = false;
    bool selectSuper = false;
    // The member is selected through a type name: a protected instance
    // member of another package is reached there only when the named type is
    // the using class or a subclass of it, as through an expression.
    bool selectType = false;
    // The superclass constructor of an anonymous class is being chosen: the
    // anonymous class is the subclass that calls it, so protected ones pass.
    bool anonymousSuper = false;
    bool evalInit = false;
    // Names of an import: no type is in scope there, so a simple name that
    // names a known package is that package.
    bool inImport = false;
    // The extends and implements clauses of the class of this environment:
    // its own members are not in scope there.
    bool inSupertypes = false;

    // The root environment of a unit: a fresh scope owned by `owner`.
    Env(TopLevel* unit, Obj* owner);
    // A nested environment copying everything from `encl`.
    Env(Env* encl, AST* parent);
    Env(Env* encl, AST* parent, Scope* scope);

    // Whether this is the body environment of an interface.
    bool isInterface() const;

    // Debug dump of the scopes along `outer` to standard output.
    void printscopes() const;
};

// Room for what attributing one method body makes only for its own blocks:
// their environments and scopes (a field initialiser has one as well, for its
// environment and scope). A compile that never looks back at them
// (the command-line tool's) turns it on with `enabled`; each method's room is
// then dropped once the method is attributed, and the fields of trees that
// held those environments are cleared. A local or anonymous class met in the
// method keeps the room for as long as the compile's zone, since its own
// environments reach into it for later attribution and lowering.
class MethodScratch {
public:
    static inline bool enabled = false;

    // Opens a room for the method attributed while it lives; a no-op when
    // not enabled or when a room is open already (a method of a local class).
    // A room left by an escaping error is kept.
    class Open {
    public:
        Open();
        ~Open();
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        bool active_;
        int unwinding_ = 0;
    };

    // A block's environment and scope: in the open room, else the current zone.
    static Env* env(Env* encl, AST* parent);
    static Env* env(Env* encl, AST* parent, Scope* scope);
    static Scope* duplicate(Scope* scope);
    // A tree field that may hold an environment of the room: cleared when
    // the room is dropped, if it does.
    static void clearLater(Env** slot);
    // A class declared inside the method: the room stays.
    static void keep();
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
