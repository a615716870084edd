// Attribution services shared by every tree node: name resolution, access
// checks and member lookup, method resolution and type checks, and the
// exception, modifier and declaration checks. All static; lookups never
// report but answer an error symbol that `access` reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/symtab/SymTags.h"

namespace compiler {

class AST;
class Env;
class Name;
class Obj;
class ClassObj;
class FunObj;
class VarObj;
class Typ;
class TypSet;
class Scope;
class ErrorInfo;
class Hashtable;
class ThrownCell;

using Typs = std::vector<Typ*>;

class Attr : public SymTags {
public:
    // Kind texts for messages.
    static std::string kindName(int32_t kind);
    static std::string idName(int32_t kind);
    static std::string kindNames(int32_t mask);

    // Name resolution.
    static Obj* resolveIdent(int32_t pos, Name* name, Env* env, int32_t kind, const Typs* argtypes);
    static Obj* resolveSelectFromPackage(int32_t pos, ClassObj* pkg, Name* name, Env* env, int32_t kind);
    static Obj* resolveSelectFromType(int32_t pos, ClassObj* c, Name* name, Env* env, int32_t kind,
                                      const Typs* argtypes);
    static Obj* resolvePackage(int32_t pos, Name* fullname, Env* env);
    static Obj* resolveClass(int32_t pos, Name* fullname, Env* env);
    static Obj* findVar(Env* env, Name* name, int32_t pos);
    static Obj* findFun(Env* env, Name* name, const Typs* argtypes, int32_t pos);
    static Obj* findType(Env* env, Name* name, int32_t pos);
    static Obj* findMemberType(Env* env, ClassObj* c, Name* name, int32_t pos);
    // A member type named `name` that c inherits from an interface below the
    // owner of `inherited`, other than `inherited` itself; nullptr if none.
    static Obj* memberTypeOfInterfaces(Env* env, ClassObj* site, ClassObj* c, Obj* inherited, Name* name,
                                       int32_t pos);
    static Obj* findMemberType(Env* env, ClassObj* site, ClassObj* c, Name* name, int32_t pos);
    static Obj* findImportedType(Env* env, Scope* s, Name* name, int32_t pos);
    static Obj* loadClass(int32_t pos, Env* env, Name* fullname);
    static Obj* loadPackage(int32_t pos, Env* env, Name* fullname);
    static void checkNoClash(int32_t pos, Name* name, Hashtable* first, Hashtable* second);
    static Obj* access(Obj* sym, int32_t pos, ClassObj* site, Name* name, const Typs* argtypes);
    static Obj* access(Obj* sym, int32_t pos, Name* name);
    // False while the class waits for a supertype still being entered.
    static bool fixupScope(int32_t pos, ClassObj* c);

    // Access checks and member lookup.
    static bool accessible(Env* env, ClassObj* c);
    static bool accessible(Env* env, ClassObj* site, Obj* sym);
    static bool outerSubclass(Env* env, Obj* owner, ClassObj* site, bool selectSuper);
    // A member of package access is inherited only by subclasses in its
    // package: false when the way up from site to the member's class passes
    // a class of another package.
    static bool inheritedThroughPackage(ClassObj* site, Obj* sym);
    // A member private to a class other than c: c's scope holds it, but it is
    // no member of c (not even in one outermost class).
    static bool privateOfAnother(const Obj* m, const ClassObj* c);
    static Obj* findField(Env* env, ClassObj* site, ClassObj* c, Name* name, int32_t pos);
    static Obj* checkNotInterfaceField(Env* env, ClassObj* site, ClassObj* c, Obj* sym, int32_t pos);
    static Obj* findIn(ClassObj* c, Name* name);
    // Whether a static class or context lies between env and the class that
    // has c (or, given, the field or method) as a member.
    static bool existsStatic(Env* env, Obj* c, Obj* member = nullptr);
    // Whether class k has the field or method as a member; a superclass's
    // private one is none.
    static bool hasMember(Obj* k, Obj* member);
    // Whether the field is a member of class c: declared there, or inherited
    // (neither private nor hidden by a field of its name on the way up, nor
    // of package access and reached through a class of another package).
    static bool hasField(const Obj* c, const Obj* field);
    static Obj* checkStatic(int32_t pos, Obj* sym);
    static Obj* checkNonAbstract(int32_t pos, Obj* sym);
    static bool frozen(Env* env, Obj* v);
    // How many unreported exceptions were reported so far: faults of what
    // is thrown, not of how the code around the throw completes.
    static inline int32_t unreportedCount = 0;
    // How many unreachable statements were reported so far (message 550):
    // the code around such a statement is checked on as if it completed.
    static inline int32_t unreachableCount = 0;
    static void reportUnreachable(int32_t pos);

    // Method resolution and type checks.
    static bool isApplicable(Obj* m, const Typs* argtypes);
    // A method of a class that is not public (Object's protected clone and
    // finalize): an interface has Object's public methods only as members.
    static bool noInterfaceMember(const Obj* m);
    static bool asGood(Env* env, ClassObj* site, Obj* f1, Obj* f2);
    static Obj* findMethod(Env* env, ClassObj* c, Name* name, const Typs* argtypes, int32_t pos);
    // findMethod's search of a class that is neither abstract nor an
    // interface; siteFree is set where the site played no part in the result.
    static Obj* findConcreteMethod(Env* env, ClassObj* c, Name* name, const Typs* argtypes, int32_t pos, bool& siteFree);
    static Obj* findAbstractMethod(Env* env, ClassObj* c, Obj* best, Name* name, const Typs* argtypes,
                                   ClassObj* site, int32_t pos);
    static Obj* checkBestAbstractMethod(Env* env, ClassObj* c, Obj* best, const Typs* argtypes, ClassObj* site,
                                        int32_t pos);
    // creation: for `new C(...)` of a class that is not anonymous, where a
    // protected constructor of another package cannot be reached.
    static Obj* resolveConstructor(int32_t pos, ClassObj* c, Env* env, const Typs* argtypes, bool creation = false);
    static Obj* findIn(ClassObj* c, Name* name, Typ* argtype);
    static Typ* checkTyp(int32_t pos, Typ* found, Typ* req);
    static Typ* join(int32_t pos, Typ* t1, Typ* t2);
    static bool canCast(Typ* t1, Typ* t2);
    static Obj* incompatibleInterfaces(ClassObj* c1, ClassObj* c2);
    static bool checkKind(int32_t pos, int32_t kind, int32_t required);
    static Obj* checkKind(int32_t pos, Obj* sym, int32_t required);
    static Typ* checkNonVoid(int32_t pos, Env* env, Typ* t);
    static Typ* checkObjectTyp(int32_t pos, Typ* t);

    // Exception, modifier and declaration checks.
    static bool isUnchecked(Typ* t);
    // The checked exceptions an initialiser of the class that env stands in
    // may throw.
    static TypSet* initializerReported(Env* env, bool isStatic);
    static Typ* unHandled(TypSet* thrown, TypSet* handled);
    static void checkHandled(int32_t pos, Typ* fun, TypSet* handled);
    // Reports the first exception of `thrown` that is checked and not in
    // `handled` (message 360), counted in unreportedCount.
    static void reportUnhandled(int32_t pos, TypSet* thrown, TypSet* handled);
    static void includeThrown(Typ* fun, ThrownCell* thrown);
    static int32_t checkMods(int32_t pos, int32_t mods, int32_t allowed, bool forClass);
    static bool checkDisjoint(int32_t pos, int32_t mods, int32_t set1, int32_t set2);
    static int32_t completeMods(int32_t pos, int32_t mods, Env* env, int32_t classAllowed, int32_t interfaceMods);
    static bool checkUnique(int32_t pos, Obj* sym, Scope* s);
    static void checkSourceFile(int32_t pos, ClassObj* c, const ErrorInfo& msg);
    static void warnDeprecated(int32_t pos, Obj* sym, const ErrorInfo& msg);
    // Warns of a use of `sym`, in the code of `env`, when it is deprecated; a
    // class is read first, as its class file says whether it is.
    static void checkDeprecated(int32_t pos, Obj* sym, Env* env);
    static void evalInit(VarObj* v);
    // The type a final variable of type `vt` takes from its initializer's
    // type `init`: the constant itself when the variable is primitive or a
    // String (a constant variable), else `vt` unchanged.
    static Typ* constantVarTyp(Typ* vt, Typ* init);

    // Attribution of a name or type tree (identifier, selection, array type,
    // or any other tree through its own `attr`); answers the tree's type.
    static Typ* attribTree(AST* tree, Env* env, int32_t kind, Typ* pt);
    static Typ* attribType(AST* tree, Env* env);

    // The class through which a simple name is reached from env.
    static ClassObj* siteOf(Env* env);
    static ClassObj* classOf(Env* env);
};

}  // namespace compiler
