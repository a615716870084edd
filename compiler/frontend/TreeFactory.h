// The abstract factory through which the parser makes every node. After each
// node-making call the four public fields describe the node made last; the
// parser reads them (not the returned trees) to choose between alternatives,
// so a factory may answer nullptr for nodes it does not keep.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/frontend/AST.h"

namespace compiler {

// Separates parsing from the form its result takes. Children are made before their parent and
// passed to it as arguments, with newASTS and append building the lists and the constant makers
// supplying the value for newLiteral. The fields that describe a node are shared by all calls, so
// they have to be read before the next node is made.
class ConstTyp;
class Storage;

class TreeFactory : public Object {
public:
    // The two flags are set independently, so a node can count as both an expression and a type,
    // or as neither.
    bool isExpr = false;
    bool isType = false;
    int32_t lastTag = 0;
    int32_t lastPos = 0;

    virtual AST* newAggregate(int32_t pos, ASTS* elems, AST* elemtyp) = 0;
    virtual AST* newApply(int32_t pos, AST* fn, ASTS* args) = 0;
    virtual AST* newAssignop(int32_t pos, int32_t tag, AST* left, AST* right) = 0;
    virtual AST* newBinop(int32_t pos, int32_t tag, AST* left, AST* right) = 0;
    virtual AST* newBlock(int32_t pos, ASTS* stats) = 0;
    virtual AST* newBlock(int32_t pos, int32_t endpos, int32_t mods, ASTS* stats) = 0;
    virtual AST* newBreak(int32_t pos, Name* label) = 0;
    virtual AST* newCase(int32_t pos, AST* pat, ASTS* stats) = 0;
    // Makes no tree. The body is an argument of newClassDef and so exists before that call; this
    // one can announce the class ahead of its members.
    virtual void beginClassDef(int32_t pos, Name* name, bool local) = 0;
    virtual AST* newClassDef(int32_t pos, Name* name, int32_t mods, AST* extending, ASTS* implementing, AST* body) = 0;
    virtual AST* newConditional(int32_t pos, int32_t tag, AST* cond, AST* thenpart, AST* elsepart) = 0;
    virtual AST* newContinue(int32_t pos, Name* label) = 0;
    virtual AST* newDoLoop(int32_t pos, AST* body, AST* cond) = 0;
    virtual AST* newExec(int32_t pos, AST* expr) = 0;
    virtual AST* newForLoop(int32_t pos, ASTS* init, AST* cond, ASTS* step, AST* body) = 0;
    virtual AST* newFunDef(int32_t pos, int32_t tag, Name* name, int32_t mods, AST* restype, ASTS* params,
                           ASTS* thrown, AST* body) = 0;
    virtual AST* newIdent(int32_t pos, Name* name) = 0;
    virtual AST* newImport(int32_t pos, AST* pid) = 0;
    virtual AST* newLabelled(int32_t pos, Name* label, AST* stat) = 0;
    virtual AST* newLiteral(int32_t pos, int32_t tag, ConstTyp* value) = 0;
    virtual AST* newNewClass(int32_t pos, AST* encl, AST* clazz, ASTS* args, AST* def) = 0;
    virtual AST* newNewArray(int32_t pos, AST* elemtyp, ASTS* dims) = 0;
    virtual AST* newPackage(int32_t pos, AST* pid) = 0;
    virtual AST* newReturn(int32_t pos, AST* expr) = 0;
    virtual AST* newSelect(int32_t pos, AST* struc, Name* name) = 0;
    virtual AST* newSelf(int32_t pos, int32_t tag, AST* encl) = 0;
    virtual AST* newSubscript(int32_t pos, AST* struc, AST* index) = 0;
    virtual AST* newSwitch(int32_t pos, AST* sel, ASTS* cases) = 0;
    virtual AST* newSynchronized(int32_t pos, AST* lock, AST* body) = 0;
    virtual AST* newThrow(int32_t pos, AST* expr) = 0;
    virtual AST* newTopLevel(ASTS* defs, Storage* source) = 0;
    virtual AST* newTry(int32_t pos, AST* body, ASTS* catchers, AST* finalizer) = 0;
    virtual AST* newTypeIdent(int32_t pos, Name* name) = 0;
    virtual AST* newTypeop(int32_t pos, int32_t tag, AST* expr, AST* type) = 0;
    virtual AST* newUnop(int32_t pos, int32_t tag, AST* operand) = 0;
    virtual AST* newArray(int32_t pos, AST* elemtyp) = 0;
    virtual AST* newVarDef(int32_t pos, Name* name, int32_t mods, AST* type, AST* init) = 0;
    virtual AST* newWhileLoop(int32_t pos, AST* cond, AST* body) = 0;
    virtual ASTS* newASTS() = 0;
    // Where a factory answers nullptr for nodes it drops, tree can be null here.
    virtual void append(ASTS* list, AST* tree) = 0;
    virtual AST* onlyElement(ASTS* list) = 0;
    virtual ConstTyp* newStringConst(int32_t tag, const std::u16string& text) = 0;
    // Scanner::intVal has 64 bits, so the value is narrowed by the time it arrives: 4294967295
    // would come in as -1.
    virtual ConstTyp* newIntConst(int32_t tag, int32_t value) = 0;
    virtual ConstTyp* newLongConst(int32_t tag, int64_t value) = 0;
    virtual ConstTyp* newFloatConst(int32_t tag, float value) = 0;
    virtual ConstTyp* newDoubleConst(int32_t tag, double value) = 0;

protected:
    // To be called after any nested node-making, or the child's description would replace the
    // parent's. The tag comes before the position here, the reverse of the node-making methods;
    // both are int32_t, so swapped arguments still compile.
    void note(int32_t tag, int32_t pos, bool expr, bool type) {
        lastTag = tag;
        lastPos = pos;
        isExpr = expr;
        isType = type;
    }
};

}  // namespace compiler
