// Tree builders of the inner-class lowering. Every tree gets the builder's
// current position `pos`. Name-based builders leave `typ` and `obj` unset
// (unless stated); symbol-based builders fill them in, and for definitions
// also the environments and scopes code generation reads, so the trees need
// no further attribution.
//
// Inside this class the builder names (VarDef, Block, Select, ...) hide the
// node classes of the same names; the node classes are spelled with their
// namespace here and in the definitions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compiler/frontend/AST.h"
#include "compiler/symtab/SymTags.h"

namespace compiler {

class TopLevel;
class VarDef;
class FunDef;
class ClassDef;
class Block;
class Exec;
class Return;
class Assignop;
class Unop;
class Apply;
class Select;
class Ident;
class TypeIdent;
class Self;
class Typeop;
class Array;
class Literal;
class Obj;
class ClassObj;
class FunObj;
class VarObj;
class Typ;
class TypSet;
class ConstTyp;
class Queue;
class Env;
class Name;

using VarDefArray = std::vector<compiler::VarDef*>;
using TypArray = std::vector<Typ*>;

class TransUtil : public SymTags {
public:
    // The unit whose trees are built (read by unqualifiable).
    TopLevel* toplevel = nullptr;
    // The class whose code is built or rewritten.
    Obj* owner = nullptr;
    // Packed source position given to every tree built.
    int32_t pos = 0;

    // The shared builder of the lowering (position 0, no unit, no owner at start).
    static TransUtil* const make;

    static Name* initS();
    static Name* thisS();
    static Name* this0S();
    static Name* thisPar();
    static Name* valDS();

    constexpr TransUtil() = default;
    constexpr explicit TransUtil(int32_t pos) : pos(pos) {}
    virtual ~TransUtil() = default;
    TransUtil(const TransUtil&) = delete;
    TransUtil& operator=(const TransUtil&) = delete;

    // "x$" followed by i.
    static Name* paramName(int32_t i);

    virtual int32_t setPos(int32_t p);
    virtual Obj* setOwner(Obj* o);
    // Whether a class can be written by its simple name in `toplevel`.
    virtual bool unqualifiable(Obj* sym);

    // Name-based builders.
    virtual compiler::VarDef* VarDef(Name* name, int32_t mods, AST* vartype, AST* init);
    virtual compiler::Exec* Exec(AST* expr);
    virtual compiler::Return* Return(AST* expr);
    virtual compiler::Assignop* Assign(AST* lhs, AST* rhs);
    virtual compiler::Assignop* Assignop(int32_t tag, AST* lhs, AST* rhs);
    virtual compiler::Unop* Unop(int32_t tag, AST* operand);
    virtual compiler::Apply* Apply(AST* fn, const ASTArray& args);
    virtual compiler::FunDef* FunDef(Name* name, int32_t mods, AST* restype, const VarDefArray& params,
                                     const ASTArray& thrown, const ASTArray& body);
    virtual compiler::Block* Block(int32_t mods, const ASTArray& stats);
    virtual compiler::Array* Array(AST* elemtype);
    virtual compiler::Select* Select(AST* qual, Name* name);
    virtual compiler::Ident* Ident(Name* name);
    virtual compiler::TypeIdent* TypeIdent(Name* name);
    virtual compiler::Self* Self(int32_t tag, AST* encl);
    virtual compiler::Self* This();
    virtual compiler::Self* Super();
    virtual AST* Qualid(Name* n);
    virtual AST* ClassName(ClassObj* c);
    virtual AST* JavaType(Typ* t);
    virtual ASTArray JavaTypes(const TypArray& ts);
    virtual ASTArray JavaTypes(TypSet* s);
    virtual compiler::Typeop* cast(AST* e, Typ* t);
    virtual ASTArray Idents(std::span<compiler::VarDef* const> ds);
    virtual VarDefArray JavaParams(const TypArray& ts);
    virtual compiler::Exec* SuperCall(bool qualified, const VarDefArray& params);
    virtual compiler::FunDef* DefaultConstructor(int32_t mods, bool qualified, const TypArray& argtypes);
    virtual AST* Call(AST* call, Typ* restype);

    // Symbol-based builders.
    virtual AST* Type(Typ* t);
    virtual compiler::Typeop* Cast(AST* e, Typ* t);
    virtual ASTArray Types(const TypArray& ts);
    virtual VarDefArray Params(const TypArray& ts, FunObj* owner);
    virtual compiler::ClassDef* ClassDef(ClassObj* c, Env* env);
    virtual compiler::VarDef* VarDef(VarObj* v, AST* init, Env* env);
    virtual compiler::FunDef* FunDef(FunObj* f, const ASTArray& body, Env* env);
    virtual compiler::Self* This(ClassObj* c);
    virtual compiler::Self* This(FunObj* constructor);
    virtual compiler::Self* Super(ClassObj* c);
    virtual compiler::Ident* Null();
    virtual AST* QualIdent(Obj* sym);
    virtual compiler::Ident* Ident(Obj* sym);
    virtual ASTArray Idents(std::span<compiler::VarDef* const> ds, int32_t from, int32_t to);
    virtual compiler::Select* Select(AST* qual, Obj* sym);
    virtual AST* Literal(ConstTyp* c);
    // The tag of the literal node for a constant, or -1 for the constants
    // that are named (true, false, null).
    static int32_t literalTag(const ConstTyp* c);
    virtual compiler::Exec* initField(Obj* field, Obj* param);
    virtual AST* Call(AST* call, compiler::FunDef* encl);

    // Array helpers for splicing definitions, parameters and arguments.
    template <class L>
    static L append(const L& a, const L& b) {
        if (a.empty()) return b;
        if (b.empty()) return a;
        L r;
        r.reserve(a.size() + b.size());
        r.insert(r.end(), a.begin(), a.end());
        r.insert(r.end(), b.begin(), b.end());
        return r;
    }
    template <class L>
    static L append(typename L::value_type x, const L& b) {
        L r;
        r.reserve(b.size() + 1);
        r.push_back(x);
        r.insert(r.end(), b.begin(), b.end());
        return r;
    }
    template <class L>
    static L append(const L& a, typename L::value_type x) {
        L r;
        r.reserve(a.size() + 1);
        r.insert(r.end(), a.begin(), a.end());
        r.push_back(x);
        return r;
    }
    // The queue's elements in queue order (trees only).
    static ASTArray toArray(const Queue* q);

protected:
    // The name a symbol gets in a tree: for a class the last component of its flat name.
    static Name* treeName(Obj* sym);
};

}  // namespace compiler
