/*
 * Collects the package, the flat class names and the packages named by imports while a source is
 * parsed, and builds almost no tree. Most factory methods only hand a tag, a position and two
 * flags to note and answer nullptr. Identifiers and selections become real nodes until a first
 * class has been recorded, because newPackage and newImport read their dotted names from them.
 * newClassDef takes its flat name from endClassDef, so a class must have been begun before it is
 * finished.
 */
#include "compiler/frontend/JavaMakerAST.h"

#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Basic.h"

namespace compiler {

using namespace ASTTags;

JavaMakerAST::JavaMakerAST(Name* unnamedPackage) : packageName(unnamedPackage) {
    packageRefs.reserve(32);
    classDefs.reserve(16);
}

// The signature given must name its position parameter pos, since the expansion uses it. The tag
// may also come from a parameter; subtrees stay unnamed because they are dropped.
#define ONLY_NOTE(sig, tagv, e, t)   \
    AST* JavaMakerAST::sig {         \
        note(tagv, pos, e, t);       \
        return nullptr;              \
    }

ONLY_NOTE(newAggregate(int32_t pos, ASTS*, AST*), AGGREGATE, true, false)
ONLY_NOTE(newApply(int32_t pos, AST*, ASTS*), APPLY, true, false)
ONLY_NOTE(newAssignop(int32_t pos, int32_t tag, AST*, AST*), tag, true, false)
ONLY_NOTE(newBinop(int32_t pos, int32_t tag, AST*, AST*), tag, true, false)
ONLY_NOTE(newBlock(int32_t pos, ASTS*), BLOCK, false, false)
ONLY_NOTE(newBlock(int32_t pos, int32_t, int32_t, ASTS*), BLOCK, false, false)
ONLY_NOTE(newBreak(int32_t pos, Name*), BREAK, false, false)
ONLY_NOTE(newCase(int32_t pos, AST*, ASTS*), CASE, false, false)
ONLY_NOTE(newConditional(int32_t pos, int32_t tag, AST*, AST*, AST*), tag, tag == CONDEXPR, false)
ONLY_NOTE(newContinue(int32_t pos, Name*), CONTINUE, false, false)
ONLY_NOTE(newDoLoop(int32_t pos, AST*, AST*), DOLOOP, false, false)
ONLY_NOTE(newExec(int32_t pos, AST*), EXEC, false, false)
ONLY_NOTE(newForLoop(int32_t pos, ASTS*, AST*, ASTS*, AST*), FORLOOP, false, false)
ONLY_NOTE(newFunDef(int32_t pos, int32_t, Name*, int32_t, AST*, ASTS*, ASTS*, AST*), FUNDEF, false, false)
ONLY_NOTE(newLabelled(int32_t pos, Name*, AST*), LABELLED, false, false)
ONLY_NOTE(newLiteral(int32_t pos, int32_t tag, ConstTyp*), tag, true, false)
ONLY_NOTE(newNewClass(int32_t pos, AST*, AST*, ASTS*, AST*), NEWCLASS, true, false)
ONLY_NOTE(newNewArray(int32_t pos, AST*, ASTS*), NEWARRAY, true, false)
ONLY_NOTE(newReturn(int32_t pos, AST*), RETURN, false, false)
ONLY_NOTE(newSelf(int32_t pos, int32_t tag, AST*), tag, true, false)
ONLY_NOTE(newSubscript(int32_t pos, AST*, AST*), SUBSCRIPT, isExpr, false)
ONLY_NOTE(newSwitch(int32_t pos, AST*, ASTS*), SWITCH, false, false)
ONLY_NOTE(newSynchronized(int32_t pos, AST*, AST*), SYNCHRON, false, false)
ONLY_NOTE(newThrow(int32_t pos, AST*), THROW, false, false)
ONLY_NOTE(newTry(int32_t pos, AST*, ASTS*, AST*), TRY, false, false)
ONLY_NOTE(newTypeIdent(int32_t pos, Name*), IDENT, false, true)
ONLY_NOTE(newTypeop(int32_t pos, int32_t tag, AST*, AST*), tag, true, false)
ONLY_NOTE(newUnop(int32_t pos, int32_t tag, AST*), tag, true, false)
ONLY_NOTE(newArray(int32_t pos, AST*), ARRAYTYPE, false, true)
ONLY_NOTE(newVarDef(int32_t pos, Name*, int32_t, AST*, AST*), VARDEF, false, false)
ONLY_NOTE(newWhileLoop(int32_t pos, AST*, AST*), WHILELOOP, false, false)
#undef ONLY_NOTE

AST* JavaMakerAST::newTopLevel(ASTS*, Storage*) {
    note(TOPLEVEL, lastPos, false, false);
    return nullptr;
}

// The body arrives as an argument, so nested classes finish first: for A containing B, the flat
// name of B is pushed before that of A, and firstClassPos is the position of B.
AST* JavaMakerAST::newClassDef(int32_t pos, Name* name, int32_t, AST*, ASTS*, AST*) {
    note(CLASSDEF, pos, false, false);
    // Taken before the name is tested, so that a class with the error name still leaves the stack
    // of enclosing classes although it is not recorded.
    Name* flat = endClassDef();
    if (name != Basic::errorS() && flat) {
        classDefs.push_back(flat);
        if (firstClassPos == 0) firstClassPos = pos;
    }
    return nullptr;
}

AST* JavaMakerAST::newIdent(int32_t pos, Name* name) {
    note(IDENT, pos, true, true);
    // Names inside the first class are still built, since firstClassPos stays 0 until a class
    // ends.
    return firstClassPos == 0 ? make<Ident>(pos, name) : nullptr;
}

AST* JavaMakerAST::newSelect(int32_t pos, AST* struc, Name* name) {
    note(SELECT, pos, isExpr, isType);
    return firstClassPos == 0 ? make<Select>(pos, struc, name) : nullptr;
}

AST* JavaMakerAST::newPackage(int32_t pos, AST* pid) {
    note(PACKAGE, pos, false, false);
    notePackage(pid);
    // Without a readable name, packageName keeps its earlier value, at first the unnamed package
    // given to the constructor.
    if (Name* full = pid ? pid->fullName() : nullptr) packageName = full;
    return nullptr;
}

AST* JavaMakerAST::newImport(int32_t pos, AST* pid) {
    note(IMPORT, pos, false, false);
    Name* full = pid ? pid->fullName() : nullptr;
    if (!full) return nullptr;
    std::string text = full->toString();
    // Everything before the last dot counts as the package: java.util.List gives java.util. A name
    // without a dot adds nothing.
    size_t dot = text.rfind('.');
    if (dot == std::string::npos) return nullptr;
    Name* pkg = Name::fromString(text.substr(0, dot));
    // Names are compared by pointer, which relies on equal texts giving the same Name.
    for (auto it = packageRefs.rbegin(); it != packageRefs.rend(); ++it)
        if (*it == pkg) return nullptr;
    packageRefs.push_back(pkg);
    return nullptr;
}

// The list and constant methods can answer nullptr because the factory methods here ignore those
// arguments.
ASTS* JavaMakerAST::newASTS() { return nullptr; }
void JavaMakerAST::append(ASTS*, AST*) {}
AST* JavaMakerAST::onlyElement(ASTS*) { return nullptr; }
ConstTyp* JavaMakerAST::newStringConst(int32_t, const std::u16string&) { return nullptr; }
ConstTyp* JavaMakerAST::newIntConst(int32_t, int32_t) { return nullptr; }
ConstTyp* JavaMakerAST::newLongConst(int32_t, int64_t) { return nullptr; }
ConstTyp* JavaMakerAST::newFloatConst(int32_t, float) { return nullptr; }
ConstTyp* JavaMakerAST::newDoubleConst(int32_t, double) { return nullptr; }

}  // namespace compiler
