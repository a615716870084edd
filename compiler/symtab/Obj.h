// Symbols: packages, classes and interfaces (ClassObj), methods and
// constructors (FunObj), fields, locals and parameters (VarObj). All are zone
// objects made with make<T>(); class symbols are completed lazily through the
// context's class-file handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/JavaSym.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"

namespace compiler {

class Typ;
class Scope;
class ScopeEntry;
class VarObj;
class Pool;
class Code;
class ClassObj;
class OperatorObj;

class Obj : public Forwardable, public JavaSym, public SymTags {
public:
    int32_t modifiers;
    int32_t kind;
    Name* name;
    Typ* typ;
    Obj* owner;
    int32_t pos = 0;

    static Name* PeriodS();
    static Name* EmptyS();
    // An empty enumeration (a fresh one per call).
    static Enumeration* noMembers();

    Obj(int32_t modifiers, int32_t kind, Name* name, Typ* typ, Obj* owner)
        : modifiers(modifiers), kind(kind), name(name), typ(typ), owner(owner) {}

    std::string toString() const override;

    virtual Obj* complete(int32_t pos);
    Obj* complete() { return complete(0); }
    virtual bool isRoot() const { return false; }
    // This symbol as a predefined operator, or nullptr.
    virtual OperatorObj* asOperator() { return nullptr; }
    virtual bool isLocal() const;
    virtual bool subclass(const Obj* c) const { return false; }
    virtual std::string location() const;
    virtual Name* linkName(bool flat);
    virtual Name* fullName() const;
    virtual Name* flatName() const { return fullName(); }
    virtual Obj* enclClass();
    virtual ClassObj* outermostClass();

    // JavaSym
    int32_t getKind() override { return kind; }
    int32_t getModifiers() override { return modifiers; }
    JavaName* getName() override { return name; }
    JavaName* fullyQualifiedName() override { return fullName(); }
    int32_t line() override;
    JavaTyp* getTyp() override;
    JavaSym* getOwner() override { return owner; }
    JavaSym* getSuperclass() override { return nullptr; }
    Enumeration* getInterfaces() override { return nullptr; }
    Enumeration* members() override;
    Enumeration* members(JavaName* name, int32_t kind) override { return nullptr; }
    Enumeration* references() override;
    Enumeration* references(JavaName* name, int32_t kind) override { return nullptr; }

    // Names for classes owned by this symbol.
    virtual Name* formFlatName(Name* n);
    virtual Name* formAnonName();
    virtual Name* formSigName();

    static int32_t firstMod(int32_t bits);
    static std::string modName(int32_t i);
    static std::string modNames(int32_t bits);
    static Name* formFullName(Name* name, Obj* owner);
};

// Reference lists of a class with a pool; the pool installs these when it is
// made (the pool is built on top of the symbols).
struct ClassPoolHooks {
    Enumeration* (*references)(ClassObj* c) = nullptr;
    Enumeration* (*referencesNamed)(ClassObj* c, Name* fullname, int32_t kind) = nullptr;
};

class ClassObj : public Obj {
public:
    static inline ClassPoolHooks poolHooks;

    Name* fullname;
    Name* flatname;
    ClassObj* superclass = nullptr;
    std::vector<ClassObj*> interfaces;
    // Classes named as qualifiers in the supertype names of a class entered
    // from source (`Q` in `extends Q.Inner`): a class depends on them too.
    std::vector<ClassObj*> supertypeQualifiers;
    // Set to `supertypesEpoch` once the class was found on no cycle of its
    // supertypes (and their qualifiers) with every class above it entered:
    // a later search for a cycle need not go above it. Whatever replaces the
    // supertypes of a class already entered moves the epoch on.
    uint64_t acyclicIn = 0;
    // The nearest superclass above this class that names an interface (null
    // for none) with every class between complete, kept for the
    // `supertypesEpoch` in `interfacesAboveIn`: a method's search of the
    // interfaces of its class's superclasses skips the classes between.
    ClassObj* interfacesAbove = nullptr;
    uint64_t interfacesAboveIn = 0;
    static inline uint64_t supertypesEpoch = 1;
    static void supertypesReplaced() { supertypesEpoch++; }
    // The place of the class in its line of superclasses, kept for the
    // `supertypesEpoch` in `lineIn` once every class of the line is settled
    // (a class file's once read, a source class's once found on no cycle):
    // the count of classes above it, a class above it to jump to (each jump
    // spans a run of classes such that any class above is reached in a
    // number of steps that grows with the logarithm of the depth), and
    // whether an unknown class is among them. So whether a class is a
    // subclass of another costs no walk of a long line.
    mutable ClassObj* lineSuper = nullptr;
    mutable ClassObj* lineJump = nullptr;
    mutable uint64_t lineIn = 0;
    mutable int32_t lineDepth = 0;
    mutable bool lineUnknown = false;
    // Set while a cycle of supertypes through other classes is cut at this
    // class (it extends Object instead): the members it would inherit
    // through the cycle are unknown, so a name missing from it gives no
    // follow-on message.
    bool cycleCut = false;
    Scope* locals = nullptr;
    Name* sourceName = nullptr;
    Name* sourcePath = nullptr;
    Pool* pool = nullptr;
    int32_t nextanonnum = 1;
    int32_t nextlocalnum = 1;
    int32_t syunit = 0;
    int32_t vmtsy = 0;
    int32_t nextslot = 0;
    int32_t nextadr = 0;
    // What the class's code uses that its class file does not name, for the
    // make's records: inlined constants, and classes named only on the way
    // to a member class they inherit.
    Scope* usedFinals = nullptr;
    int32_t makerSession = 0;
    bool readCode = false;
    // Set for a class whose class file was missing or could not be read:
    // whether it is a class or an interface, final or abstract, is unknown.
    bool unreadable = false;
    int32_t version = 0;

    static Name* objectS();

private:
    std::vector<VarObj*> localVars_;
    Scope* localVarsScope_ = nullptr;
    ScopeEntry* localVarsHead_ = nullptr;

public:

    ClassObj(int32_t modifiers, int32_t kind, Name* name, Typ* typ, Obj* owner);
    PoolKind poolKind() const override { return PoolKind::Class; }

    static ClassObj* newClass(int32_t modifiers, Name* name, Obj* owner);
    static ClassObj* newPackage(Name* name, Obj* owner);
    static ClassObj* newImport(Name* name, Obj* owner);

    std::string toString() const override;
    void terminate() override;
    Obj* complete(int32_t pos) override;
    using Obj::complete;
    bool isRoot() const override;
    bool isLocal() const override;
    bool subclass(const Obj* c) const override;
    Name* fullName() const override { return fullname; }
    Name* flatName() const override { return flatname; }
    JavaSym* getSuperclass() override;
    Enumeration* getInterfaces() override;
    Enumeration* members() override;
    Enumeration* members(JavaName* name, int32_t kind) override;
    Enumeration* references() override;
    Enumeration* references(JavaName* name, int32_t kind) override;

    static constexpr int32_t kMaxHierarchyDepth = 64;
    bool subclass(const Obj* c, int32_t depth) const;
    bool subclassOnGraph(const Obj* c) const;
    // This class with its place in the line kept (see `lineIn`), or null
    // where a class of the line is not settled yet.
    const ClassObj* placeInLine() const;
    // Whether `pred` holds for the class or any class or interface above it,
    // each visited once; for graphs a class file may have left cyclic.
    bool anySupertypeOrSelf(const std::function<bool(ClassObj*)>& pred);

    // The final variables the class declares itself among the entries of
    // `locals`, newest first. Kept until an entry is added, so that walks
    // over a class's blank finals made once per method (and per return)
    // visit neither its methods nor its other fields.
    const std::vector<VarObj*>& ownFinalVars();
    // Those of them that are no constants, in the same order, as the last
    // method to track the class's blank finals found them: every final
    // field that tracking entered is among them.
    std::vector<VarObj*> trackedFinals;

    ClassObj* cloneClass();
    void copyFields(ClassObj* target) const;
    bool isInner() const;
    // Anonymous classes carry a numeric name.
    bool isAnonymous() const;
    void refFinal(Obj* v);
};

class FunObj : public Obj {
public:
    Code* code = nullptr;
    // The stamp of the compile state in which this source method was checked
    // against every method it overrides along its superclasses and met no
    // fault, none of them a stub or a class file's method (0: never); the
    // walk of a method below that overrides it ends here.
    uint64_t chainCleanIn = 0;

    static Name* initS();

    FunObj(int32_t modifiers, Name* name, Typ* typ, Obj* owner) : Obj(modifiers, FUN, name, typ, owner) {}
    PoolKind poolKind() const override { return PoolKind::Method; }

    std::string toString() const override;
    bool isConstructor() const;
    bool declareVirtual() const;
    bool callVirtual() const;
    bool overrides(const Obj* other) const;
    Obj* overridden();
};

class VarObj : public Obj {
public:
    static constexpr int32_t UNSEEN = -2;
    static constexpr int32_t SEEN = -1;

    // First, so that it fills the tail of Obj and the record stays a word shorter.
    int32_t adr = UNSEEN;
    Object* initializer = nullptr;

    VarObj(int32_t modifiers, Name* name, Typ* typ, Obj* owner) : Obj(modifiers, VAR, name, typ, owner) {}
    PoolKind poolKind() const override { return PoolKind::Field; }

    std::string toString() const override;
};

}  // namespace compiler
