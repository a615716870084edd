// The standard tree factory: builds every node and gives each class
// declaration its flat name ("p.A$B", "p.A$1", "p.A$1$L").
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/TreeFactory.h"

namespace compiler {

class MakeAST : public TreeFactory {
public:
    MakeAST();

    AST* newAggregate(int32_t pos, ASTS* elems, AST* elemtyp) override;
    AST* newApply(int32_t pos, AST* fn, ASTS* args) override;
    AST* newAssignop(int32_t pos, int32_t tag, AST* left, AST* right) override;
    AST* newBinop(int32_t pos, int32_t tag, AST* left, AST* right) override;
    AST* newBlock(int32_t pos, ASTS* stats) override;
    AST* newBlock(int32_t pos, int32_t endpos, int32_t mods, ASTS* stats) override;
    AST* newBreak(int32_t pos, Name* label) override;
    AST* newCase(int32_t pos, AST* pat, ASTS* stats) override;
    void beginClassDef(int32_t pos, Name* name, bool local) override;
    AST* newClassDef(int32_t pos, Name* name, int32_t mods, AST* extending, ASTS* implementing, AST* body) override;
    AST* newConditional(int32_t pos, int32_t tag, AST* cond, AST* thenpart, AST* elsepart) override;
    AST* newContinue(int32_t pos, Name* label) override;
    AST* newDoLoop(int32_t pos, AST* body, AST* cond) override;
    AST* newExec(int32_t pos, AST* expr) override;
    AST* newForLoop(int32_t pos, ASTS* init, AST* cond, ASTS* step, AST* body) override;
    AST* newFunDef(int32_t pos, int32_t tag, Name* name, int32_t mods, AST* restype, ASTS* params, ASTS* thrown,
                   AST* body) override;
    AST* newIdent(int32_t pos, Name* name) override;
    AST* newImport(int32_t pos, AST* pid) override;
    AST* newLabelled(int32_t pos, Name* label, AST* stat) override;
    AST* newLiteral(int32_t pos, int32_t tag, ConstTyp* value) override;
    AST* newNewClass(int32_t pos, AST* encl, AST* clazz, ASTS* args, AST* def) override;
    AST* newNewArray(int32_t pos, AST* elemtyp, ASTS* dims) override;
    AST* newPackage(int32_t pos, AST* pid) override;
    AST* newReturn(int32_t pos, AST* expr) override;
    AST* newSelect(int32_t pos, AST* struc, Name* name) override;
    AST* newSelf(int32_t pos, int32_t tag, AST* encl) override;
    AST* newSubscript(int32_t pos, AST* struc, AST* index) override;
    AST* newSwitch(int32_t pos, AST* sel, ASTS* cases) override;
    AST* newSynchronized(int32_t pos, AST* lock, AST* body) override;
    AST* newThrow(int32_t pos, AST* expr) override;
    AST* newTopLevel(ASTS* defs, Storage* source) override;
    AST* newTry(int32_t pos, AST* body, ASTS* catchers, AST* finalizer) override;
    AST* newTypeIdent(int32_t pos, Name* name) override;
    AST* newTypeop(int32_t pos, int32_t tag, AST* expr, AST* type) override;
    AST* newUnop(int32_t pos, int32_t tag, AST* operand) override;
    AST* newArray(int32_t pos, AST* elemtyp) override;
    AST* newVarDef(int32_t pos, Name* name, int32_t mods, AST* type, AST* init) override;
    AST* newWhileLoop(int32_t pos, AST* cond, AST* body) override;
    ASTS* newASTS() override;
    void append(ASTS* list, AST* tree) override;
    AST* onlyElement(ASTS* list) override;
    ConstTyp* newStringConst(int32_t tag, const std::u16string& text) override;
    ConstTyp* newIntConst(int32_t tag, int32_t value) override;
    ConstTyp* newLongConst(int32_t tag, int64_t value) override;
    ConstTyp* newFloatConst(int32_t tag, float value) override;
    ConstTyp* newDoubleConst(int32_t tag, double value) override;

    // The enclosing classes of the current point of the parse.
    std::string enclPackage;  // empty: none stated
    bool hasPackage = false;
    std::vector<std::string> enclClasses;  // simple names; empty text for an anonymous class
    std::vector<bool> enclAnonymous;
    std::vector<Name*> flatnames;
    std::vector<bool> localClass;
    int32_t numEncl = 0;
    int32_t nextanonnum = 1;
    std::unordered_set<Name*> classpool;
    // The number last given to a name that repeats in classpool, by the
    // name's text without it: names only join classpool, so every smaller
    // number stays taken and the next search starts above it.
    std::unordered_map<std::string, int32_t> lastNumber;

protected:
    std::string outermostClassname() const;
    // Pops the innermost class and answers its flat name.
    Name* endClassDef();
    void notePackage(AST* pid);
};

}  // namespace compiler
