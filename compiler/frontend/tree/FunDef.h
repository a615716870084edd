// Method and constructor declarations; catch clauses (tag CATCH) share the class.
#pragma once

#include "compiler/frontend/AST.h"

namespace compiler {

class VarDef;
class Block;
class FunObj;
class ClassObj;
class Bits;

class FunDef : public Def {
public:
    FunDef(int32_t pos, int32_t tag, Name* name, int32_t mods, AST* dcltyp, ASTS* params, ASTS* thrown, AST* body);
    AST* dcltyp;  // result type, or absent (constructors, catch clauses)
    TreeList<VarDef*> params;
    ASTArray thrownlist;
    Block* body;  // absent for abstract and native methods
    Obj* nextConstructor = nullptr;
    Obj* thisCalled = nullptr;
    bool isConstructor() const;
    void print(int32_t prec) override;
    using AST::print;

    void enterFields(Env* env) override;
    bool isInitialConstructor() const;
    void enterFun(Env* env, FunObj* f);
    void enterCatch(Env* env, FunObj* f);
    // Access rank, higher is weaker: public 0 .. private 4.
    static int32_t protection(int32_t mods);
    // Checks this method against every method it overrides or implements in c.
    void checkAllOverridden(ClassObj* c);
    // `implements` is false where f and g are both abstract and only inherited
    // together: neither implements the other, so their throws clauses and
    // access need not agree. Answers whether there is a fault; it is
    // reported where `report` is set.
    static bool checkOverridden(int32_t pos, FunObj* f, FunObj* g, bool implements = true, bool sameResult = true,
                                bool report = true);

    Typ* attr(Env* env, int32_t kind, Typ* pt) override;
    void attrFun();
    // Puts super(); in front of a body that does not start with a constructor call.
    void attrConstructorCall();
    // An expression statement calling this(...) or super(...).
    static bool isSelfCall(AST* tree);
    int alive() override;
    // The body can complete normally by the language's rules (set by alive;
    // a constant condition of an if statement does not count there, as it
    // does for the code).
    bool completes = false;

    // Inserts the instance initialisers into a constructor that begins with super(...).
    void normalize(const std::vector<AST*>& inits);
    // this.this$0 = ... or this.val$x = ..., added by the lowering of inner classes.
    static bool isSyntheticInit(AST* tree);

    // Blank final fields of the class, tracked in initial constructors and <clinit>.
    void enterFinals();
    void checkFinalsInit();
    // The same where `unassigned` holds what is not definitely assigned.
    void checkFinalsInit(const Bits* unassigned);
    void endFinals();

    void genTry(bool fat);
    Item* gen() override;
};
template <>
inline constexpr bool zoneSkipsDestructor<FunDef> = true;

}  // namespace compiler
