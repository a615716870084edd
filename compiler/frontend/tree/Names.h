// Names in expressions: simple names, simple names standing for types, and
// qualified names or member selections (including T.class and a.length).
#pragma once

#include <vector>

#include "compiler/frontend/AST.h"

namespace compiler {

class Scope;
class VarObj;

class Ident : public IdRef {
public:
    Ident(int32_t pos, Name* name) : IdRef(pos, ASTTags::IDENT, name) {}
    // A name built already resolved: takes the symbol and its type.
    Ident(int32_t pos, Name* name, Obj* sym);
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    // The item of the variable named, without constant substitution.
    virtual Item* genVar();
    // False, after reporting 316 or 318, when sym, inherited, hides a member
    // of the same name and kind declared by the owner of scope s.
    static bool checkNotHiding(int32_t pos, Obj* sym, Scope* s);
    // A constant expression is generated as its value, yet the constant
    // locals it names are read: each must be definitely assigned here (a
    // switch group may skip a declaration). The arm a constant condition
    // does not take is not read, and neither are the parts of a boolean
    // constant, which may be a condition (as one, only what holds when it is
    // true and when it is false counts, and one of the two is in no path).
    // The locals in `unassigned` are not assigned where the constant stands
    // whatever the path (a switch label's reads of the constant locals of
    // the switch's own groups: the label is read before any group runs).
    static void checkConstantReads(AST* e, const std::vector<VarObj*>& unassigned = {});
    // The reads of a constant used as a value, boolean or not: what
    // checkConstantReads checks, and a boolean's operands but those of
    // `&&`, `||` and `!` and the arms of a boolean conditional.
    static void checkValueReads(AST* e);
    // A constant expression's code: its value, after checkConstantReads; a
    // boolean constant's reads are checked only if it is loaded as a value.
    static Item* genConstant(AST* e);
    void print(int32_t prec) override;
    using AST::print;
    // The left side of the plain assignment being attributed: a field
    // assigned there before its declaration is not a forward reference.
    static inline AST* assignedNow = nullptr;
    // The variable of the compound assignment being attributed.
    static inline AST* compoundNow = nullptr;
};
template <>
inline constexpr bool zoneSkipsDestructor<Ident> = true;

// Carries the tag IDENT and behaves like an Ident.
class TypeIdent : public Ident {
public:
    TypeIdent(int32_t pos, Name* name) : Ident(pos, name) {}
};
template <>
inline constexpr bool zoneSkipsDestructor<TypeIdent> = true;

// A type in a declaration the compiler writes itself: it stands for the type
// it was made with, found by no lookup and passed by no access check, since
// the class the declaration is put in may not be able to name that type (a
// class of another package that is not public, a private member class) or
// may name another type by the same text (a member class of its own).
class KnownType : public Ident {
public:
    KnownType(int32_t pos, Name* name, Typ* known) : Ident(pos, name), known(known) {}
    Typ* known;
};
template <>
inline constexpr bool zoneSkipsDestructor<KnownType> = true;

class Select : public IdRef {
public:
    Select(int32_t pos, AST* struc, Name* name) : IdRef(pos, ASTTags::SELECT, name), struc(struc) {}
    AST* struc;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    Item* gen() override;
    // The tree that evaluates the class literal of t: the TYPE field of the
    // wrapper class for a primitive type, else the class of an empty array.
    static AST* genClassOf(int32_t pos, Typ* t);
    void print(int32_t prec) override;
    using AST::print;
    // The dotted name, or absent when the qualifier has none.
    Name* fullName() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<Select> = true;

}  // namespace compiler
