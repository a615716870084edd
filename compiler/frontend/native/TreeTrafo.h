// The tree translator of the native path: the compiler's work loop hands it
// each attributed unit once its class files are written, and it describes
// every class of the unit to the back end through the gateway BG: the class
// with its members and reflection records, each method's body as back-end
// statement and expression nodes, the monitors of synchronized code, the
// stubs of native methods, and the class's start-up and close.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/frontend/native/SymTrafo.h"

namespace compiler {
class AST;
class TopLevel;
class ClassDef;
class FunDef;
class Tenv;
class Typ;
class Obj;
class ClassObj;
class FunObj;
class ConstTyp;
class Name;
class Ident;
class Select;
class Self;
class Literal;
class Apply;
class Binop;
class Assignop;
class Unop;
class Conditional;
class Typeop;
class Subscript;
class NewClass;
class NewArray;
class Aggregate;
class VarDef;
class Block;
class Exec;
class WhileLoop;
class DoLoop;
class ForLoop;
class Labelled;
class Break;
class Continue;
class Return;
class Throw;
class Try;
class Switch;
class Synchronized;
}  // namespace compiler

namespace compiler::native {

using ASTList = std::vector<AST*>;

struct TreeTrafo {
    TreeTrafo() = delete;

    // The work loop's entry: one unit with the empty list and a new environment.
    static void transformUnit(TopLevel* unit);

    // Statements: each answers the statement list extended.
    static int32_t transform(AST* tree, int32_t list, Tenv* env);
    static int32_t transform2(TopLevel* unit, int32_t list, Tenv* env);
    static int32_t transform2(ClassDef* tree, int32_t list, Tenv* env);
    static int32_t transform2(FunDef* tree, int32_t list, Tenv* env);
    static int32_t transform2(Exec* tree, int32_t list, Tenv* env);
    static int32_t transform2(Block* tree, int32_t list, Tenv* env);
    static int32_t transform2(VarDef* tree, int32_t list, Tenv* env);
    static int32_t transformIf(AST* tree, int32_t list, Tenv* env);
    static int32_t transform2(WhileLoop* tree, int32_t list, Tenv* env);
    static int32_t transform2(DoLoop* tree, int32_t list, Tenv* env);
    static int32_t transform2(ForLoop* tree, int32_t list, Tenv* env);
    static int32_t transform2(Labelled* tree, int32_t list, Tenv* env);
    static int32_t transform2(Break* tree, int32_t list, Tenv* env);
    static int32_t transform2(Continue* tree, int32_t list, Tenv* env);
    static int32_t transform2(Return* tree, int32_t list, Tenv* env);
    static int32_t transform2(Throw* tree, int32_t list, Tenv* env);
    static int32_t transform2(Try* tree, int32_t list, Tenv* env);
    static int32_t transform2(Switch* tree, int32_t list, Tenv* env);
    static int32_t transform2(Synchronized* tree, int32_t list, Tenv* env);
    static int32_t genContinue(int32_t loop, int32_t list, int32_t line);

    // The handle that stands for a symbol's code.
    static int32_t trueSym(Obj* s);

    // Monitors, native-method stubs and reflection records.
    static int32_t genLockVar(Tenv* env);
    static int32_t genMonitorenter(int32_t obj, int32_t lock);
    static int32_t genMonitorexit(int32_t obj, int32_t lock);
    static int32_t genSynchronizedBlock(int32_t entryObj, int32_t exitObj, int32_t body, int32_t list, Tenv* env);
    static int32_t genJNIType(FunDef* tree, Tenv* env);
    static int32_t genLoadJNISym(int32_t slot, int32_t jniType);
    static int32_t genJNIStubBody(FunDef* tree, int32_t slot, int32_t entryObj, int32_t exitObj, int32_t list,
                                  Tenv* env);
    static int32_t reflectMethod(FunObj* m, int32_t a, int32_t b);
    static void reflectClass(ClassObj* c, const std::vector<int32_t>& nested);

    // Expressions: the node of a tree converted to the expected type.
    static int32_t transform(AST* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Ident* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Select* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Self* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Literal* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Apply* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Binop* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Assignop* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Unop* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Conditional* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Typeop* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Subscript* tree, Typ* expected, Tenv* env);
    static int32_t transform1(NewClass* tree, Typ* expected, Tenv* env);
    static int32_t transform1(NewArray* tree, Typ* expected, Tenv* env);
    static int32_t transform1(Aggregate* tree, Typ* expected, Tenv* env);
    static int32_t coerce(int32_t node, int32_t se, Typ* from, Typ* to, Tenv* env);
    static int32_t genOp(int32_t kind, AST* tree, int32_t left, int32_t right, int32_t se, Typ* expected, Tenv* env);
    static int32_t transformArgs(const ASTList& args, const std::vector<Typ*>* types, size_t first, Tenv* env);
    static int32_t getSideEffects(const ASTList& list);
    static int32_t base(AST* fn, Tenv* env);
    static int32_t accessProc(Obj* f, Tenv* env);
    static int32_t opIndex(int32_t typecode);
    static int32_t assignEffect(int32_t se);
    static bool expressionConflict(int32_t a, int32_t b);
    static int32_t bindExp(int32_t temp, int32_t init, int32_t cls, int32_t body, int32_t se, AST* tree,
                           Typ* expected, Tenv* env);
    static int32_t genIntConst(int32_t cls, int32_t v);
    static int32_t genIntConstNode(int32_t v);
    static int32_t transform(Typ* t, Tenv* env);
    static int32_t transform(Obj* s, Tenv* env);
    static int32_t lnum(AST* tree);
    // A tree's side-effect summary, set while it is translated.
    static int32_t sideEffects(AST* tree);
    static void setSideEffects(AST* tree, int32_t se);
    static void clearSideEffects();

    // Constants, strings, allocation and arrays.
    static int32_t genConst(ConstTyp* c, Typ* expected, Tenv* env);
    static int32_t genStringConstRef(Name* text, Tenv* env);
    static int32_t genClassRef(Name* sig, Tenv* env);
    static int32_t genLoadVMT(Typ* t, Tenv* env);
    static int32_t loadVMT(ClassObj* c, Tenv* env);
    static int32_t loadVMT(Typ* t, Tenv* env);
    static void exportBaseClasses(Tenv* env);
    static int32_t mkString(AST* e, Tenv* env);
    // The same for a value already translated, of front-end type t.
    static int32_t mkStringNode(int32_t node, Typ* t, int32_t se, Tenv* env);
    static int32_t genStringConcat(int32_t left, int32_t right, Typ* stringType, Tenv* env);
    static int32_t genAlloc(Typ* classType, Tenv* env);
    static int32_t genConstrCall(NewClass* tree, int32_t obj, Typ* expected, Tenv* env);
    static int32_t genNewArray(NewArray* tree, Typ* elemType, Typ* expected, Tenv* env);
    static int32_t genMultiANewArray(NewArray* tree, Typ* expected, Tenv* env);
    static int32_t transformElems(const ASTList& list, Typ* expected, Tenv* env);
    static int32_t transformInitExpr(Aggregate* tree, int32_t low, int32_t high, int32_t array, Typ* expected,
                                     Tenv* env);
    static int32_t initClass(AST* tree, ClassObj* c, Tenv* env);
    static int32_t initClassStmt(AST* tree, ClassObj* c, Tenv* env);
    static int32_t getHelperFunction(const char* name);

    // Statement lists, conditions and labels.
    static int32_t genStmts(const ASTList& stats, int32_t list, Tenv* env);
    static int32_t genExprs(const ASTList& items, int32_t list, Tenv* env);
    static int32_t genCond(AST* cond, Tenv* env);
    static int32_t nozero(int32_t list);
    static int32_t genLabel(Name* name);
    static int32_t genLabStat();
    static int32_t genJump(int32_t label, int32_t list, int32_t line);
    static int32_t genArg(int32_t value, int32_t rest);

    // The interface slot table of the class translated last.
    static InterfaceSlots lastSlots;
    // Per class: one string-constant symbol per text, one class reference
    // per signature.
    static std::unordered_map<std::u16string, int32_t> stringConsts;
    static std::unordered_map<std::string, int32_t> typeRefs;
};

}  // namespace compiler::native
