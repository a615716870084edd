// The expression half of the tree translator: expressions, constants,
// strings, object and array creation and class initialisation.
#include <ostream>
#include <string>
#include <unordered_map>

#include "compiler/frontend/ASTTags.h"
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/native/BG.h"
#include "compiler/frontend/native/ExprConstants.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/frontend/native/TrafoConstants.h"
#include "compiler/frontend/native/TreeTrafo.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Predef.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Position.h"
#include "compiler/util/TraceStreams.h"

namespace compiler::native {

using E = ExprConstants;
using S = SymtabConstants;
namespace T = ASTTags;

namespace {

// Rows of binop are indexed by tag - firstBinop, so the table holds only while the operator tags
// run without gaps from T::OR to T::AMOD in row order: rows 0 to 18 are the plain operators, row
// 19 is =, rows 20 to 30 the compound assignments. An entry of -1 means the operator has no node
// for that operand class; genOp throws on a negative kind. Both right shifts share one kind and
// differ by the signedness of the result type.
constexpr int32_t firstBinop = T::OR;
constexpr int32_t firstUnop = T::NEG;

// Node kinds by operator tag and operand class (ordinal or pointer, long, real).
const int32_t binop[31][3] = {
    {E::NK_OR_BOOL, -1, -1},
    {E::NK_AND_BOOL, -1, -1},
    {E::NK_EQ_ORDPTR, E::NK_EQ_LONG, E::NK_EQ_REAL},
    {E::NK_NE_ORDPTR, E::NK_NE_LONG, E::NK_NE_REAL},
    {E::NK_LT_ORDPTR, E::NK_LT_LONG, E::NK_LT_REAL},
    {E::NK_GT_ORDPTR, E::NK_GT_LONG, E::NK_GT_REAL},
    {E::NK_LE_ORDPTR, E::NK_LE_LONG, E::NK_LE_REAL},
    {E::NK_GE_ORDPTR, E::NK_GE_LONG, E::NK_GE_REAL},
    {E::NK_OR_ORD, E::NK_OR_LONG, -1},
    {E::NK_XOR_ORD, E::NK_XOR_LONG, -1},
    {E::NK_AND_ORD, E::NK_AND_LONG, -1},
    {E::NK_SHL_ORD, E::NK_SHL_LONG, -1},
    {E::NK_SHR_ORD, E::NK_SHR_LONG, -1},
    {E::NK_SHR_ORD, E::NK_SHR_LONG, -1},
    {E::NK_ADD_ORDPTR, E::NK_ADD_LONG, E::NK_ADD_REAL},
    {E::NK_SUB_ORDPTR, E::NK_SUB_LONG, E::NK_SUB_REAL},
    {E::NK_MUL_ORD, E::NK_MUL_LONG, E::NK_MUL_REAL},
    {E::NK_DIV_ORD, E::NK_DIV_LONG, E::NK_DIV_REAL},
    {E::NK_MOD_ORD, E::NK_MOD_LONG, E::NK_MOD_REAL},
    {E::NK_ASG_ORDPTR, E::NK_ASG_LONG, E::NK_ASG_REAL},
    {E::NK_ASG_OR_ORD, E::NK_ASG_OR_LONG, -1},
    {E::NK_ASG_XOR_ORD, E::NK_ASG_XOR_LONG, -1},
    {E::NK_ASG_AND_ORD, E::NK_ASG_AND_LONG, -1},
    {E::NK_ASG_SHL_ORD, E::NK_ASG_SHL_LONG, -1},
    {E::NK_ASG_SHR_ORD, E::NK_ASG_SHR_LONG, -1},
    {E::NK_ASG_SHR_ORD, E::NK_ASG_SHR_LONG, -1},
    {E::NK_ASG_ADD_ORDPTR, E::NK_ASG_ADD_LONG, E::NK_ASG_ADD_REAL},
    {E::NK_ASG_SUB_ORDPTR, E::NK_ASG_SUB_LONG, E::NK_ASG_SUB_REAL},
    {E::NK_ASG_MUL_ORD, E::NK_ASG_MUL_LONG, E::NK_ASG_MUL_REAL},
    {E::NK_ASG_DIV_ORD, E::NK_ASG_DIV_LONG, E::NK_ASG_DIV_REAL},
    // %= on float and double has a kind of its own.
    {E::NK_ASG_MOD_ORD, E::NK_ASG_MOD_LONG, E::NK_ASG_MOD_REAL},
};

// Indexed by tag - firstUnop. Row 1 is empty because logical not uses NK_NOT_BOOL directly. Rows 3
// and 4, pre-increment and pre-decrement, both add; the caller passes 1 or -1. The postfix rows 5
// and 6 have separate kinds and both take 1.
const int32_t unop[7][3] = {
    {E::NK_NEG_ORD, E::NK_NEG_LONG, E::NK_NEG_REAL},
    {-1, -1, -1},
    {E::NK_NOT_ORD, E::NK_NOT_LONG, -1},
    {E::NK_ASG_ADD_ORDPTR, E::NK_ASG_ADD_LONG, E::NK_ASG_ADD_REAL},
    {E::NK_ASG_ADD_ORDPTR, E::NK_ASG_ADD_LONG, E::NK_ASG_ADD_REAL},
    {E::NK_PINC_ORDPTR, E::NK_PINC_LONG, E::NK_PINC_REAL},
    {E::NK_PDEC_ORDPTR, E::NK_PDEC_LONG, E::NK_PDEC_REAL},
};

// Effect sets are kept beside the tree, keyed by node address. An entry is meaningful only while
// its node lives: clearSideEffects must run before freed addresses can be reused by other nodes,
// or a new node would inherit old effects.
std::unordered_map<const AST*, int32_t>& effects() {
    static std::unordered_map<const AST*, int32_t> table;
    return table;
}

Proj* P() { return Proj::cur; }
bool verbose() { return P()->switches->verbose; }
void traced(const std::string& line) {
    if (verbose()) TraceOut() << line << std::endl;
}
bool isStatic(const Obj* o) { return (o->modifiers & Obj::STATIC) != 0; }
int32_t line(AST* t) { return Position::line(t->pos); }

int32_t OP(int32_t kind, int32_t type, int32_t se, int32_t l, int32_t r) {
    return BG::genOpNode(kind, E::NF_NOSTMT, type, se, l, r);
}
int32_t FLD(int32_t kind, int32_t type, int32_t se, int32_t off, int32_t base, int32_t index, int32_t scale) {
    return BG::genFldNode(kind, E::NF_NOSTMT, type, se, off, base, index, scale);
}
// For long, float and double the value is not the number itself but the handle that genLong or
// genDouble returned; see genIntConst.
int32_t CONST(int32_t type, int32_t value) { return BG::genConstNode(E::NK_CONST, 4, type, value); }

int32_t kindOf(const int32_t (*table)[3], int32_t row, int32_t cls) { return table[row][cls]; }

int32_t classOf(const Typ* t) { return TreeTrafo::opIndex(Gen::typecode(t)); }

// An ordinary function rather than the assert macro, so these checks stay active in builds that
// define NDEBUG.
void assertion(bool ok, const char* id) {
    if (!ok) throw CompilerError(std::string("assertion failed: ") + id);
}

// The enclosing method must already have its handle recorded; handleOf answers 0 otherwise and
// there would be no procedure type to attach locals to.
int32_t procTypeOf(Tenv* env) { return BG::type(SymTrafo::handleOf(env->enclFun)); }

// Makes a temporary and enters it among the local symbols of the enclosing procedure, so a caller
// needs no separate registration.
int32_t tempVar(int32_t type, Tenv* env) {
    int32_t t = BG::genTempVar(type);
    BG::addLocalSymbol(procTypeOf(env), t);
    return t;
}

// Yields -1 for a null symbol as well as for one that is not an operator, since dynamic_cast of
// null gives null.
int32_t opcodeOf(Obj* op) {
    auto* o = dynamic_cast<OperatorObj*>(op);
    return o != nullptr ? o->opcode : -1;
}

}  // namespace

// A node without an entry counts as having no effects. Effects are recorded while a node is
// transformed, so asking before the transform gives 0 and can hide a conflict.
int32_t TreeTrafo::sideEffects(AST* tree) {
    auto it = effects().find(tree);
    return it == effects().end() ? 0 : it->second;
}

// Replaces the earlier set instead of merging into it; a caller that accumulates has to or in the
// old value, as transformInitExpr does.
void TreeTrafo::setSideEffects(AST* tree, int32_t se) { effects()[tree] = se; }

int32_t TreeTrafo::transform(Typ* t, Tenv* env) { return SymTrafo::transform(t, env); }
int32_t TreeTrafo::transform(Obj* s, Tenv* env) { return SymTrafo::transform(s, env); }

// Translates one expression and steers the result by the expected type: Predef::anyTyp leaves the
// node unconverted, which assignment targets need, a primitive type makes coerce add a cast where
// the types differ, and void makes genOp build a statement node. A null tree gives handle 0.
int32_t TreeTrafo::transform(AST* tree, Typ* expected, Tenv* env) {
    if (tree == nullptr) return 0;
    int32_t tag = tree->tag;
    switch (tag) {
    case T::IDENT: return transform1(static_cast<Ident*>(tree), expected, env);
    case T::SELECT: return transform1(static_cast<Select*>(tree), expected, env);
    case T::CONDEXPR: return transform1(static_cast<Conditional*>(tree), expected, env);
    case T::APPLY: return transform1(static_cast<Apply*>(tree), expected, env);
    case T::SUBSCRIPT: return transform1(static_cast<Subscript*>(tree), expected, env);
    case T::NEWCLASS: return transform1(static_cast<NewClass*>(tree), expected, env);
    case T::NEWARRAY: return transform1(static_cast<NewArray*>(tree), expected, env);
    case T::AGGREGATE: return transform1(static_cast<Aggregate*>(tree), expected, env);
    case T::TYPETEST:
    case T::CAST: return transform1(static_cast<Typeop*>(tree), expected, env);
    case T::THIS:
    case T::SUPER: return transform1(static_cast<Self*>(tree), expected, env);
    default: break;
    }
    // The range tests rely on the order of the tags: plain binary, assignment, unary and literal
    // tags must each form one unbroken run. A tag outside the runs and the cases above throws.
    if (tag >= T::OR && tag <= T::MOD) return transform1(static_cast<Binop*>(tree), expected, env);
    if (tag >= T::ASSIGN && tag <= T::AMOD) return transform1(static_cast<Assignop*>(tree), expected, env);
    if (tag >= T::POS && tag <= T::POSTDEC) return transform1(static_cast<Unop*>(tree), expected, env);
    if (tag >= T::INTLIT && tag <= T::STRINGLIT) return transform1(static_cast<Literal*>(tree), expected, env);
    throw CompilerError("transform " + std::to_string(tag));
}

int32_t TreeTrafo::coerce(int32_t node, int32_t se, Typ* from, Typ* to, Tenv* env) {
    if (to == nullptr || from == nullptr) return node;
    // References, matching tags and an expected any type need no cast. Constants are skipped
    // because genConst has already built them in the expected type; a cast here would convert
    // twice.
    if (to->tag == Typ::ANYTYP || to->tag > Typ::BOOLEAN || from->tag == to->tag || from->isConstant()) return node;
    // A type narrower than int reaches long in two steps: a byte node becomes CAST(int), and that
    // becomes CAST(long) below. An int node gets the single cast.
    if (to->tag == Typ::LONG && from->tag < Typ::INT) node = coerce(node, se, from, P()->intTyp, env);
    return OP(E::NK_CAST, transform(to, env), se, node, 0);
}

// Builds the node for an operator, call or sequence and fits it to the expected type. With
// expected void the result is a statement node, otherwise an expression node that may be wrapped
// in a cast. The tree supplies the result type, the source line and the recorded effects, so one
// tree may pass through here several times, as bindExp does.
int32_t TreeTrafo::genOp(int32_t kind, AST* tree, int32_t left, int32_t right, int32_t se, Typ* expected, Tenv* env) {
    if (kind < 0) throw CompilerError("assertion failed");
    // Only an assignment stores into a one-byte boolean element; the operands
    // of other nodes (helper procedures among them) are not asked for a type.
    bool assignment = tree->tag >= T::ASSIGN && tree->tag <= T::AMOD && kind != E::NK_CALL && kind != E::NK_SEQ;
    // Subscript gives a boolean element the type arrayBooleanTyp, and this test on the left node
    // finds it. The value is cast down to match the element before it is stored.
    if (assignment && left != 0 && right != 0 && BG::type(left) == SymTrafo::arrayBooleanTyp &&
        BG::type(right) != SymTrafo::arrayBooleanTyp)
        right = OP(E::NK_CAST, SymTrafo::arrayBooleanTyp, sideEffects(static_cast<Assignop*>(tree)->right), right, 0);
    int32_t rt;
    // The shift kind is the same for signed and unsigned, so the unsigned type on the node is what
    // makes >>>= shift in zeros.
    if (tree->tag == T::ALSR) rt = tree->typ->tag <= Typ::INT ? SymTrafo::uintTyp : SymTrafo::ulongTyp;
    else rt = transform(tree->typ, env);
    if (expected != nullptr && expected->tag == Typ::VOID) {
        // A call whose long, float or double result is unused is typed void and wrapped in
        // NK_DROPVALUE; other calls in statement position become statement nodes directly.
        if (kind == E::NK_CALL && tree->typ->tag >= Typ::LONG && tree->typ->tag <= Typ::DOUBLE)
            return BG::genStmtNode(E::NK_DROPVALUE, 0, SymTrafo::voidTyp, OP(E::NK_CALL, SymTrafo::voidTyp, se, left, right),
                                   0, line(tree));
        // An unsigned shift-assign is unsigned by its result type only: a
        // statement keeps that type on the operation and drops its value.
        if (tree->tag == T::ALSR)
            return BG::genStmtNode(E::NK_DROPVALUE, 0, SymTrafo::voidTyp, OP(kind, rt, se, left, right), 0, line(tree));
        return BG::genStmtNode(kind, 0, SymTrafo::voidTyp, left, right, line(tree));
    }
    // The cast takes the effects recorded for the tree, not se, so callers must call
    // setSideEffects before genOp for the cast to carry them.
    return coerce(OP(kind, rt, se, left, right), sideEffects(tree), tree->typ, expected, env);
}

int32_t TreeTrafo::transform1(Ident* tree, Typ* expected, Tenv* env) {
    // Tells apart, in this order, constants, null, fields of the current object, locals and
    // parameters, and static fields. The order matters: a constant field is emitted as its value
    // and no memory is read.
    Obj* v = tree->obj;
    assertion(v != nullptr && v->kind == Obj::VAR, "ttf455");
    int32_t node;
    if (tree->typ->isConstant()) {
        node = genConst(static_cast<ConstTyp*>(tree->typ), expected, env);
    } else if (tree->typ->tag == Typ::NULLTYP) {
        // The null constant takes the type the context expects, or the general nullTyp when the
        // context accepts anything. expected must therefore not be null here.
        node = CONST(expected == Predef::anyTyp || expected->tag == Typ::ANYTYP ? SymTrafo::nullTyp : transform(expected, env), 0);
    } else if (v->owner != nullptr && v->owner->kind == Obj::TYP && !isStatic(v)) {
        setSideEffects(tree, E::SE_RG);
        // An unqualified instance field is read through this: the value of the field's symbol is
        // its byte offset within the object.
        node = FLD(E::NK_INDIR, transform(tree->typ, env), 1, BG::val(transform(v, env)), env->thisSym, 0, 0);
    } else {
        node = transform(v, env);
        if (v->owner != nullptr && v->owner->kind == Obj::FUN) {
            setSideEffects(tree, E::SE_RL);
        } else {
            assertion(isStatic(v), "static field");
            setSideEffects(tree, E::SE_RG);
            // A static field of another class is preceded by a class initialisation call, joined
            // by NK_SEQ so that the call runs first and the field is the result. Passing tree->typ
            // as the expected type keeps genOp from converting; the coerce at the end does that
            // once.
            if (v->owner != env->enclClass)
                node = genOp(E::NK_SEQ, tree, initClass(tree, static_cast<ClassObj*>(v->owner), env), node,
                             sideEffects(tree), tree->typ, env);
        }
    }
    return coerce(node, sideEffects(tree), tree->typ, expected, env);
}

int32_t TreeTrafo::transform1(Select* tree, Typ* expected, Tenv* env) {
    if (tree->name == Basic::classS()) {
        // A class literal is rewritten as an ordinary tree and that tree is translated. If the
        // rewritten tree does not have a class type, the result is 0.
        AST* r = Select::genClassOf(tree->pos, tree->struc->typ);
        if (r != nullptr && r->typ != nullptr && r->typ->tag == Typ::CLASS) return transform(r, expected, env);
        return 0;
    }
    Obj* v = tree->obj;
    assertion(v != nullptr && v->kind == Obj::VAR, "ttf554");
    int32_t node;
    if (tree->typ->isConstant()) {
        node = genConst(static_cast<ConstTyp*>(tree->typ), expected, env);
    } else if (isStatic(v)) {
        setSideEffects(tree, E::SE_RG);
        node = transform(v, env);
        if (v->owner != env->enclClass)
            node = genOp(E::NK_SEQ, tree, initClass(tree, static_cast<ClassObj*>(v->owner), env), node,
                         sideEffects(tree), tree->typ, env);
    } else {
        // The length of an array is at the fixed offset 8 of the array object; other fields take
        // the offset held by their symbol.
        int32_t offset = tree->struc->typ->tag == Typ::ARRAY ? TrafoConstants::LENGTH_OFFSET : BG::val(transform(v, env));
        int32_t b = transform(tree->struc, Predef::anyTyp, env);
        // This has to follow the transform of the qualifier, which is what records the qualifier's
        // effects.
        setSideEffects(tree, E::SE_RG | sideEffects(tree->struc));
        node = FLD(E::NK_INDIR, transform(tree->typ, env), 1, offset, b, 0, 0);
    }
    return coerce(node, sideEffects(tree), tree->typ, expected, env);
}

int32_t TreeTrafo::transform1(Self* tree, Typ* expected, Tenv* env) {
    setSideEffects(tree, E::SE_RG);
    return coerce(env->thisSym, sideEffects(tree), tree->typ, expected, env);
}

int32_t TreeTrafo::transform1(Literal* tree, Typ* expected, Tenv* env) {
    return coerce(genConst(tree->value(), expected, env), sideEffects(tree), tree->typ, expected, env);
}

// Builds the linked argument list by recursion, so a, b, c becomes genArg(a, genArg(b, genArg(c,
// 0))). The local a is computed before the recursive call, so arguments are translated from left
// to right. types needs an entry for each argument, as the index is not checked.
int32_t TreeTrafo::transformArgs(const ASTList& args, const std::vector<Typ*>* types, size_t first, Tenv* env) {
    if (first >= args.size()) return 0;
    int32_t a = transform(args[first], (*types)[first], env);
    return genArg(a, transformArgs(args, types, first + 1, env));
}

// Valid once the list has been transformed; before that the entries are missing and the union is
// 0.
int32_t TreeTrafo::getSideEffects(const ASTList& list) {
    int32_t se = 0;
    for (AST* a : list) se |= sideEffects(a);
    return se;
}

// Finds the receiver of an instance call. A result of 0 is a signal, not a node: the call is
// qualified by super or by a type name, and the Apply translation then uses this as receiver and
// calls the procedure directly.
int32_t TreeTrafo::base(AST* fn, Tenv* env) {
    switch (fn->tag) {
    case T::IDENT:
    case T::THIS:
    case T::SUPER: return env->thisSym;
    case T::SELECT: {
        AST* q = static_cast<Select*>(fn)->struc;
        if (q->tag == T::SUPER) return 0;
        if (q->tag == T::IDENT || q->tag == T::SELECT) {
            Obj* o = static_cast<IdRef*>(q)->obj;
            if (o != nullptr && o->kind == Obj::TYP) return 0;
        }
        ClassObj* c = q->typ != nullptr ? q->typ->obj : nullptr;
        traced("base " + (c != nullptr ? c->toString() : std::string("null")));
        if (c != nullptr && (c->modifiers & Obj::INTERFACE) != 0) transform(static_cast<Obj*>(c), env);
        int32_t r = transform(q, Predef::anyTyp, env);
        // Hands the qualifier's effects to the function node, where the Apply translation picks
        // them up through sideEffects(fn).
        setSideEffects(fn, sideEffects(q));
        return r;
    }
    default: throw CompilerError();
    }
}

// Gives the procedure itself, the value of the method's symbol, for a call that must not go
// through the virtual table. A procedure of another class is also entered as an import of that
// class's unit.
int32_t TreeTrafo::accessProc(Obj* f, Tenv* env) {
    int32_t proc = BG::val(transform(f, env));
    if (f->owner != env->enclClass) {
        traced("importing " + f->name->toString() + " from " + f->owner->name->toString());
        BG::addImportedSymbol(static_cast<ClassObj*>(f->owner)->syunit, proc);
    }
    return proc;
}

int32_t TreeTrafo::transform1(Apply* tree, Typ* expected, Tenv* env) {
    AST* fn = tree->fn;
    // In this(...) and super(...) the function node is a Self, which keeps its target in
    // constructor instead of obj.
    Obj* f = fn->tag == T::THIS || fn->tag == T::SUPER ? static_cast<Self*>(fn)->constructor : static_cast<IdRef*>(fn)->obj;
    assertion(f != nullptr && f->kind == Obj::FUN, "ttf310");
    ASTList args(tree->args.begin(), tree->args.end());
    int32_t a = transformArgs(args, f->typ->argTyps(), 0, env);
    // Starts with the method symbol. It stays in place for static methods and for virtual calls
    // with an explicit or implicit receiver; the two branches below replace it by the procedure.
    int32_t proc = transform(f, env);
    if (!isStatic(f)) {
        int32_t receiver = base(fn, env);
        if (receiver == 0) {
            receiver = env->thisSym;
            proc = accessProc(f, env);
        } else if (!static_cast<FunObj*>(f)->callVirtual()) {
            proc = accessProc(f, env);
        }
        // The receiver travels as the first argument, ahead of the declared ones.
        a = genArg(receiver, a);
    }
    traced("calling " + f->toString() + " of " + f->owner->toString() + " (" + BG::hex(proc) + ")");
    // Comes after base and transformArgs, because both record effects that this union reads.
    setSideEffects(tree, E::SE_CALL | sideEffects(fn) | getSideEffects(args));
    return genOp(E::NK_CALL, tree, proc, a, sideEffects(tree), expected, env);
}

// Maps a type code to a column of binop and unop: 0 and 4 to ordinal or pointer, 1 to long, 2 and
// 3 to real. Other codes have no column and throw.
int32_t TreeTrafo::opIndex(int32_t typecode) {
    switch (typecode) {
    case 0:
    case 4: return 0;
    case 1: return 1;
    case 2:
    case 3: return 2;
    default: throw CompilerError();
    }
}

int32_t TreeTrafo::transform1(Binop* tree, Typ* expected, Tenv* env) {
    if (tree->typ->isConstant()) return genConst(static_cast<ConstTyp*>(tree->typ), expected, env);
    int32_t node;
    if (opcodeOf(tree->binop()) == OperatorObj::string_add) {
        // Both operands go through String.valueOf before concat, so a null reference is turned
        // into the text "null" and concat gets a string on both sides.
        int32_t l = mkString(tree->left, env);
        int32_t r = mkString(tree->right, env);
        node = genStringConcat(l, r, P()->stringTyp, env);
        setSideEffects(tree, sideEffects(tree->left) | sideEffects(tree->right));
    } else {
        // The operand types come from the chosen operator's signature, not from the operands: for
        // int + long the signature is (long, long), so the left int is cast to long before the
        // addition.
        const std::vector<Typ*>* pts = tree->binop()->typ->argTyps();
        int32_t tag = tree->tag;
        int32_t l = transform(tree->left, (*pts)[0], env);
        // A shift count is converted to int even if it was written as a long, which keeps it from
        // influencing the operand class below.
        Typ* rt = tag == T::SL || tag == T::SR || tag == T::LSR ? P()->intTyp : (*pts)[1];
        int32_t r = transform(tree->right, rt, env);
        // The larger code decides the column. For a long shifted by an int the codes are 1 and 0,
        // the maximum is 1, and the long shift is taken.
        int32_t cls = opIndex(std::max(Gen::typecode(tree->left->typ), Gen::typecode(rt)));
        int32_t resType = transform(tree->typ, env);
        // The row for >>> holds the same kind as the row for >>, so the unsigned result type alone
        // marks the zero-filling shift.
        if (tag == T::LSR) resType = tree->typ->tag <= Typ::INT ? SymTrafo::uintTyp : SymTrafo::ulongTyp;
        setSideEffects(tree, sideEffects(tree->left) | sideEffects(tree->right));
        node = OP(kindOf(binop, tag - firstBinop, cls), resType, sideEffects(tree), l, r);
    }
    return coerce(node, sideEffects(tree), tree->typ, expected, env);
}

// Turns the effects of evaluating a target into those of assigning to it: a read of a global or
// local gains the matching write. The read bits stay, so a compound assignment is covered too.
int32_t TreeTrafo::assignEffect(int32_t se) {
    if ((se & E::SE_RG) != 0) se |= E::SE_WG;
    if ((se & E::SE_RL) != 0) se |= E::SE_WL;
    return se;
}

// Decides whether two operands may share one node. Locals and globals are judged apart: a write on
// one side clashes with an access of the same sort on the other, while two reads do not clash. The
// relation is symmetric.
bool TreeTrafo::expressionConflict(int32_t a, int32_t b) {
    if ((a & E::SE_WL) != 0 && (b & E::SE_LOC) != 0) return true;
    if ((b & E::SE_WL) != 0 && (a & E::SE_LOC) != 0) return true;
    if ((a & E::SE_WG) != 0 && (b & E::SE_GLOB) != 0) return true;
    if ((b & E::SE_WG) != 0 && (a & E::SE_GLOB) != 0) return true;
    return false;
}

int32_t TreeTrafo::bindExp(int32_t temp, int32_t init, int32_t cls, int32_t body, int32_t se, AST* tree,
                           Typ* expected, Tenv* env) {
    // Builds the sequence temp = init, body, whose value is that of body. Both nodes get the same
    // expected type, so in statement position the two halves are statements as well.
    int32_t asg = genOp(kindOf(binop, T::ASSIGN - firstBinop, cls), tree, temp, init, E::SE_WL, expected, env);
    return genOp(E::NK_SEQ, tree, asg, body, se | E::SE_WL, expected, env);
}

namespace {

// The target's address in a pointer temporary and its old value in a value
// temporary, so that the target is evaluated once.
struct TargetTemps {
    // Handles of the target's type, the pointer temporary, the address expression and the value
    // temporary. captureTarget sets all four.
    int32_t t = 0, ptmp = 0, adr = 0, vtmp = 0;
};

// Prepares the nodes but emits no assignment. The caller must bind ptmp to adr first and then vtmp
// to the dereferenced pointer, which it does by nesting two bindExp calls with the pointer
// outermost.
TargetTemps captureTarget(AST* target, int32_t l, int32_t lse, Tenv* env) {
    TargetTemps r;
    r.t = TreeTrafo::transform(target->typ, env);
    int32_t pt = BG::genPointerType(r.t);
    r.ptmp = tempVar(pt, env);
    r.adr = OP(E::NK_ADR, pt, lse, l, 0);
    r.vtmp = tempVar(r.t, env);
    return r;
}

// Makes a fresh node for each use, so the read of the old value and the store do not share one
// node.
int32_t deref(const TargetTemps& x) { return FLD(E::NK_INDIR, x.t, 4, 0, x.ptmp, 0, 0); }

}  // namespace

int32_t TreeTrafo::transform1(Assignop* tree, Typ* expected, Tenv* env) {
    AST* target = tree->left;
    int32_t tag = tree->tag;
    if (tag == T::ASSIGN) {
        // Nothing is stored into a variable with a constant or null type: reads of it are emitted
        // as the constant itself, so the variable's memory is not consulted.
        if (target->typ->isConstant() || target->typ->tag == Typ::NULLTYP) return 0;
        // The any type matters here: coerce leaves the node alone, so it remains a memory location
        // that can be stored into, not a cast. The same holds for the other targets below.
        int32_t l = transform(target, Predef::anyTyp, env);
        int32_t r = transform(tree->right, tree->typ, env);
        setSideEffects(tree, assignEffect(sideEffects(target)) | sideEffects(tree->right));
        // With unsafeOpts off, storing into an element of class type goes to the run-time helper
        // with array, index and value instead of a plain store. The helper's arguments are taken
        // out of the node built by the Subscript translation, so that node's shape must not change
        // without this.
        if (!P()->switches->unsafeOpts && tree->typ->tag == Typ::CLASS && target->tag == T::SUBSCRIPT) {
            // The element node's base reads the array's first word; the helper
            // wants the array reference beneath it.
            int32_t args = genArg(BG::base(BG::base(l)), genArg(BG::index(l), genArg(r, 0)));
            return genOp(E::NK_CALL, tree, getHelperFunction("@__aassign"), args, sideEffects(tree), expected, env);
        }
        return genOp(kindOf(binop, T::ASSIGN - firstBinop, classOf(tree->typ)), tree, l, r, sideEffects(tree),
                     expected, env);
    }
    if (opcodeOf(tree->binop()) == OperatorObj::string_add) {
        int32_t l = transform(target, Predef::anyTyp, env);
        int32_t lse = sideEffects(target);
        int32_t asgKind = kindOf(binop, T::ASSIGN - firstBinop, 0);
        if (target->tag == T::IDENT) {
            // A plain variable: reading it again has no effect.
            int32_t rs = mkString(tree->right, env);
            setSideEffects(tree, assignEffect(lse) | sideEffects(tree->right));
            // A second transform of the same variable gives a separate node for the read, next to
            // l for the write.
            int32_t ls = mkString(target, env);
            return genOp(asgKind, tree, l, genStringConcat(ls, rs, P()->stringTyp, env), sideEffects(tree), expected,
                         env);
        }
        // Any other target is evaluated once: its address and old value are
        // kept in temporaries, the old value read before the operand runs.
        TargetTemps x = captureTarget(target, l, lse, env);
        int32_t ls = mkStringNode(x.vtmp, target->typ, E::SE_RL, env);
        int32_t rs = mkString(tree->right, env);
        setSideEffects(tree, assignEffect(lse) | sideEffects(tree->right));
        int32_t store = genOp(asgKind, tree, deref(x), genStringConcat(ls, rs, P()->stringTyp, env), sideEffects(tree),
                              expected, env);
        // Together with the next line this gives ptmp = address, vtmp = *ptmp, *ptmp =
        // concat(vtmp, right). For a[i()] += "x", i() runs once, inside the address. Operand class
        // 0 fits both temporaries, as they hold pointers.
        int32_t inner = bindExp(x.vtmp, deref(x), 0, store, E::SE_RL, tree, expected, env);
        return bindExp(x.ptmp, x.adr, 0, inner, sideEffects(tree), tree, expected, env);
    }
    Typ* vt = tag == T::ASL || tag == T::ASR || tag == T::ALSR ? P()->intTyp : tree->typ;
    int32_t l = transform(target, Predef::anyTyp, env);
    int32_t r = transform(tree->right, vt, env);
    int32_t lse = sideEffects(target), rse = sideEffects(tree->right);
    setSideEffects(tree, assignEffect(lse) | rse);
    int32_t cls = classOf(tree->typ);
    // Without a conflict one compound node does the work. For a local x, x += y only reads on both
    // sides and passes; x += x++ has a write on the right and goes on to the temporaries.
    if (!expressionConflict(lse, rse))
        return genOp(kindOf(binop, tag - firstBinop, cls), tree, l, r, sideEffects(tree), expected, env);
    // The old value must be read before the right side runs. With x = 5, x += x++ saves 5 in vtmp,
    // the right side yields 5 and leaves x at 6, and the store then writes 10.
    TargetTemps x = captureTarget(target, l, lse, env);
    // An unsigned shift keeps its unsigned result type here too.
    int32_t opType = tag != T::ALSR ? x.t : tree->typ->tag <= Typ::INT ? SymTrafo::uintTyp : SymTrafo::ulongTyp;
    // Compound rows lie 12 below their plain operators, starting with |= in row 20 and | in row 8.
    // For += that is row 26 - 12 = 14, the addition. The distance breaks if a row or tag is
    // inserted between them.
    int32_t op = OP(kindOf(binop, tag - 12 - firstBinop, cls), opType, rse | E::SE_RL, x.vtmp, r);
    int32_t store = genOp(kindOf(binop, T::ASSIGN - firstBinop, cls), tree, deref(x), op, sideEffects(tree), expected,
                          env);
    // The value temporary is bound with the class of the target's type; the pointer temporary on
    // the next line uses class 0.
    int32_t inner = bindExp(x.vtmp, deref(x), classOf(target->typ), store, E::SE_RL, tree, expected, env);
    return bindExp(x.ptmp, x.adr, 0, inner, sideEffects(tree), tree, expected, env);
}

// Produces what CONST expects as value: the integer itself for class 0, and a handle to a long or
// double constant for classes 1 and 2. Float shares class 2 with double.
int32_t TreeTrafo::genIntConst(int32_t cls, int32_t v) {
    switch (cls) {
    case 0: return v;
    case 1: return BG::genLong(v);
    case 2: return BG::genDouble(v);
    default: throw CompilerError();
    }
}

int32_t TreeTrafo::genIntConstNode(int32_t v) { return CONST(SymTrafo::intTyp, v); }

int32_t TreeTrafo::transform1(Unop* tree, Typ* expected, Tenv* env) {
    if (tree->typ->isConstant()) return genConst(static_cast<ConstTyp*>(tree->typ), expected, env);
    int32_t tag = tree->tag;
    // For ++ and -- the operand is the target too. The expected type is that of the expression, so
    // with equal tags coerce adds no cast and the node can still be stored into.
    int32_t e = transform(tree->operand, tree->typ, env);
    int32_t cls = classOf(tree->typ);
    setSideEffects(tree, sideEffects(tree->operand));
    switch (tag) {
    case T::POS: return coerce(e, sideEffects(tree), tree->typ, expected, env);
    case T::NEG: return genOp(kindOf(unop, 0, cls), tree, e, 0, sideEffects(tree), expected, env);
    case T::NOT: return genOp(E::NK_NOT_BOOL, tree, e, 0, sideEffects(tree), expected, env);
    case T::COMPL: return genOp(kindOf(unop, 2, cls), tree, e, 0, sideEffects(tree), expected, env);
    case T::PREINC:
    case T::PREDEC:
    case T::POSTINC:
    case T::POSTDEC: {
        setSideEffects(tree, assignEffect(sideEffects(tree)));
        // Pre-decrement is done as adding -1, because its row holds the add-assign kind.
        // Post-decrement has its own subtracting kind and therefore takes 1.
        int32_t v = tag == T::PREDEC ? -1 : 1;
        int32_t one = CONST(transform(tree->typ, env), genIntConst(cls, v));
        return genOp(kindOf(unop, tag - firstUnop, cls), tree, e, one, sideEffects(tree), expected, env);
    }
    default: throw CompilerError("bad tag: " + std::to_string(tag));
    }
}

int32_t TreeTrafo::transform1(Conditional* tree, Typ* expected, Tenv* env) {
    if (tree->typ->isConstant()) return genConst(static_cast<ConstTyp*>(tree->typ), expected, env);
    int32_t c = transform(tree->cond, P()->booleanTyp, env);
    // Both branches are brought to the type of the whole expression, so the node has one result
    // type whichever branch runs; genOp then converts that to the expected type.
    int32_t a = transform(tree->thenpart, tree->typ, env);
    int32_t b = transform(tree->elsepart, tree->typ, env);
    // One branch runs, but which one is not known here, so the effects of both count.
    setSideEffects(tree, sideEffects(tree->cond) | sideEffects(tree->thenpart) | sideEffects(tree->elsepart));
    // The node takes the condition on the left and the two branches as an argument list on the
    // right, the then part first.
    return genOp(E::NK_QUES, tree, c, genArg(a, genArg(b, 0)), sideEffects(tree), expected, env);
}

int32_t TreeTrafo::transform1(Typeop* tree, Typ* expected, Tenv* env) {
    Typ* target = tree->dcltyp->typ;
    if (target->tag == Typ::CLASS || target->tag == Typ::ARRAY) {
        int32_t e = transform(tree->expr, Predef::anyTyp, env);
        setSideEffects(tree, sideEffects(tree->expr));
        int32_t kind = E::NK_IS_CLASS;
        if (tree->tag == T::CAST) {
            // With unsafeOpts a reference cast leaves no node behind: the operand is passed on and
            // the type is not tested at run time. A type test still gets its NK_IS_CLASS node.
            if (P()->switches->unsafeOpts) return coerce(e, sideEffects(tree), tree->expr->typ, expected, env);
            kind = E::NK_AS_CLASS;
        }
        transform(target, env);
        return genOp(kind, tree, e, genLoadVMT(target, env), sideEffects(tree), expected, env);
    }
    // For a primitive target the conversion is made by transforming the operand with the target as
    // its expected type; the coerce below then goes from there to what the context wants.
    int32_t e = transform(tree->expr, target, env);
    setSideEffects(tree, sideEffects(tree->expr));
    return coerce(e, sideEffects(tree), tree->typ, expected, env);
}

int32_t TreeTrafo::transform1(Subscript* tree, Typ* expected, Tenv* env) {
    int32_t at = transform(tree->struc->typ, env);
    int32_t b = transform(tree->struc, Predef::anyTyp, env);
    int32_t i = transform(tree->index, P()->intTyp, env);
    int32_t et = transform(tree->typ, env);
    int32_t scale = SymTrafo::elemLogSize(tree->typ);
    Typ* from = tree->typ;
    // Boolean elements occupy their own one-byte type in arrays. The node and the source type
    // given to coerce both change, so a read is converted from the stored form, and genOp
    // recognises a store by the node's type.
    if (et == SymTrafo::booleanTyp) {
        et = SymTrafo::arrayBooleanTyp;
        from = P()->arrayBooleanTyp;
    }
    setSideEffects(tree, sideEffects(tree->struc) | sideEffects(tree->index));
    // The wrapped index becomes part of the element node, so the store through @__aassign, which
    // takes the index back out with BG::index, passes on the wrapped one.
    if (!P()->switches->unsafeOpts && tree->typ->tag == Typ::CLASS)
        i = OP(E::NK_BOUNDS, SymTrafo::intTyp, sideEffects(tree->index), i, 0);
    // Two nested nodes: the inner one reads the first word of the array object, the outer one
    // indexes from the elements offset. The Assignop translation undoes exactly these two levels
    // to find the array reference b again.
    int32_t array = FLD(E::NK_INDIR, BG::type(BG::firstField(at)), 0, 0, b, 0, 0);
    int32_t node = FLD(E::NK_INDEX, et, sideEffects(tree), TrafoConstants::ELEMENTS_OFFSET, array, i, scale);
    return coerce(node, sideEffects(tree), from, expected, env);
}

// ---- constants, strings, allocation and arrays

int32_t TreeTrafo::getHelperFunction(const char* name) {
    ByteArray b = Name::fromString(name)->toUTF();
    return BG::getHelperFunction(b, static_cast<int32_t>(b.size()));
}

int32_t TreeTrafo::genConst(ConstTyp* c, Typ* expected, Tenv* env) {
    if (c->tag == Typ::CLASS) {
        // A string constant becomes a reference to the interned string, whatever type was
        // expected.
        if (auto* s = dynamic_cast<StringConst*>(c)) return genStringConstRef(Name::fromString(s->value), env);
    }
    // The conversion happens at compile time: an int constant 1 where a long is expected becomes a
    // long constant 1, with no cast node. expected must not be null, since its tag selects the
    // conversion.
    ConstTyp* v = c->constValue(expected->tag);
    return CONST(transform(expected, env), SymTrafo::transformValue(v));
}

int32_t TreeTrafo::genStringConstRef(Name* text, Tenv* env) {
    std::u16string chars = text->toJavaString();
    int32_t s;
    // Equal texts share one symbol, added to the unit on first use. The interning call below is
    // still made for each use. Cached handles belong to the unit they were added to and must not
    // be used for another.
    auto it = stringConsts.find(chars);
    if (it == stringConsts.end()) {
        s = BG::genStringConst(0, chars, static_cast<int32_t>(chars.size()));
        BG::addGlobalSymbol(env->unit, s);
        stringConsts[chars] = s;
    } else {
        s = it->second;
    }
    return OP(E::NK_CALL, transform(P()->stringTyp, env), 0, getHelperFunction("@__internStringConstant"), genArg(s, 0));
}

int32_t TreeTrafo::genClassRef(Name* sig, Tenv* env) {
    std::string key = sig->toString();
    int32_t s;
    // Caches by signature in the same way as the string constants, so a type named several times
    // has one global symbol in the unit.
    auto it = typeRefs.find(key);
    if (it == typeRefs.end()) {
        ByteArray b = sig->toUTF();
        s = BG::genClassRef(b, static_cast<int32_t>(b.size()));
        BG::addGlobalSymbol(env->unit, s);
        typeRefs[key] = s;
    } else {
        s = it->second;
    }
    return OP(E::NK_ADR, SymTrafo::nullTyp, 0, s, 0);
}

// For a class the result is the symbol of its table; for an array type it is a call that looks the
// table up at run time from the type's signature. A primitive type has no table and throws.
int32_t TreeTrafo::genLoadVMT(Typ* t, Tenv* env) {
    if (t->tag == Typ::CLASS) return loadVMT(t, env);
    if (t->tag == Typ::ARRAY)
        return OP(E::NK_CALL, SymTrafo::nullTyp, 0, getHelperFunction("@__loadVMT"), genArg(genClassRef(Typ::typeSig(t), env), 0));
    throw CompilerError("bad tag: " + std::to_string(t->tag));
}

int32_t TreeTrafo::loadVMT(Typ* t, Tenv* env) { return loadVMT(t->obj, env); }

int32_t TreeTrafo::loadVMT(ClassObj* c, Tenv* env) {
    traced("loading VMT of " + c->toString());
    transform(static_cast<Obj*>(c), env);
    // The class being compiled owns its table and uses the symbol from its own type. For another
    // class an external symbol is made by name and imported from that class's unit.
    bool imported = c->typ->tag == Typ::CLASS && c != env->enclClass;
    // The symbol is made once and kept in the class, so import or global entry is not repeated.
    // SymTrafo::cleanup clears it after each class translation, as its handle does not outlive
    // that.
    if (c->vmtsy == 0) {
        if (imported) {
            std::string link = c->linkName(true)->toString();
            // The name must match the one under which the other class's table is linked. A link
            // name a.B$C gives .a_B_C: dots and dollar signs become underscores and a dot goes in
            // front.
            for (char& ch : link)
                if (ch == '.' || ch == '$') ch = '_';
            c->vmtsy = SymTrafo::genSym(S::SY_VMT, 96, -1, 0, BG::type(BG::VMT(transform(c->typ, env))), 0, nullptr,
                                        Name::fromString("." + link));
            BG::addImportedSymbol(c->syunit, c->vmtsy);
        } else {
            c->vmtsy = BG::VMT(transform(c->typ, env));
            BG::addGlobalSymbol(env->unit, c->vmtsy);
        }
    }
    assertion(BG::type(c->vmtsy) != 0, "ttf210");
    return c->vmtsy;
}

void TreeTrafo::exportBaseClasses(Tenv* env) {
    int32_t cls = loadVMT(P()->classClass, env);
    int32_t str = loadVMT(P()->stringClass, env);
    if (cls == 0 || str == 0) throw CompilerError("assertion failed");
    BG::exportBaseClasses(cls, str);
}

int32_t TreeTrafo::mkString(AST* e, Tenv* env) {
    // A bare null is looked up as Object, so that the search for valueOf settles on the Object
    // overload.
    Typ* at = e->typ->tag == Typ::NULLTYP ? P()->objectTyp : e->typ;
    Obj* m = Attr::findIn(P()->stringClass, Name::fromString("valueOf"), at);
    ASTList one{e};
    // Passing the operand through transformArgs converts it to the parameter type of the overload
    // found, for example when a narrow integer goes to a wider parameter.
    int32_t args = transformArgs(one, m->typ->argTyps(), 0, env);
    return OP(E::NK_CALL, transform(P()->stringTyp, env), E::SE_CALL | sideEffects(e), transform(m, env), args);
}

// The counterpart of mkString for a value that already sits in a node, such as the saved old value
// of a target; transforming the tree again would evaluate the target twice.
int32_t TreeTrafo::mkStringNode(int32_t node, Typ* t, int32_t se, Tenv* env) {
    Obj* m = Attr::findIn(P()->stringClass, Name::fromString("valueOf"), t);
    Typ* pt = (*m->typ->argTyps())[0];
    int32_t args = genArg(coerce(node, se, t, pt, env), 0);
    return OP(E::NK_CALL, transform(P()->stringTyp, env), E::SE_CALL | se, transform(m, env), args);
}

int32_t TreeTrafo::genStringConcat(int32_t left, int32_t right, Typ* stringType, Tenv* env) {
    Obj* m = Attr::findIn(P()->stringClass, Name::fromString("concat"), stringType);
    // concat is called with its receiver as first argument. The node carries no effects of its
    // own; the callers record those of the operands on the tree.
    return OP(E::NK_CALL, transform(P()->stringTyp, env), 0, transform(m, env), genArg(left, genArg(right, 0)));
}

int32_t TreeTrafo::genAlloc(Typ* classType, Tenv* env) {
    // Gives an object whose constructor has not yet run; genConstrCall takes this node as the
    // receiver.
    return OP(E::NK_CALL, transform(classType, env), 0, getHelperFunction("@__new"), genArg(genLoadVMT(classType, env), 0));
}

int32_t TreeTrafo::genConstrCall(NewClass* tree, int32_t obj, Typ* expected, Tenv* env) {
    Obj* k = tree->constructor;
    transform(k, env);
    ASTList args(tree->args.begin(), tree->args.end());
    // The allocation is nested in the constructor call as its first argument, and the call is
    // typed as the new object, so its value stands for the whole new expression.
    int32_t a = genArg(obj, transformArgs(args, k->typ->argTyps(), 0, env));
    setSideEffects(tree, E::SE_CALL | getSideEffects(args));
    return genOp(E::NK_CALL, tree, accessProc(k, env), a, sideEffects(tree), expected, env);
}

int32_t TreeTrafo::transform1(NewClass* tree, Typ* expected, Tenv* env) {
    return genConstrCall(tree, genAlloc(tree->typ, env), expected, env);
}

int32_t TreeTrafo::transform1(NewArray* tree, Typ* expected, Tenv* env) {
    // The count is of the dimensions with a given length: new int[3][] has one and is built as an
    // array of three references to int[].
    if (tree->dims.size() > 1) return genMultiANewArray(tree, expected, env);
    return genNewArray(tree, tree->typ->elemTyp(), expected, env);
}

int32_t TreeTrafo::genNewArray(NewArray* tree, Typ* et, Typ* expected, Tenv* env) {
    int32_t helper, first;
    // Elements that are references need the element type's table, primitive elements an array type
    // code, and the two kinds of array have separate helpers.
    if (et->tag == Typ::CLASS || et->tag == Typ::ARRAY) {
        helper = getHelperFunction("@__anewarray");
        first = genLoadVMT(et, env);
    } else {
        helper = getHelperFunction("@__newarray");
        first = genIntConstNode(NewArray::arrayTypeCode(et->tag));
    }
    AST* dim = tree->dims[0];
    int32_t n = transform(dim, P()->intTyp, env);
    setSideEffects(tree, sideEffects(dim));
    return genOp(E::NK_CALL, tree, helper, genArg(first, genArg(n, 0)), sideEffects(tree), expected, env);
}

int32_t TreeTrafo::genMultiANewArray(NewArray* tree, Typ* expected, Tenv* env) {
    loadVMT(tree->typ, env);
    int32_t vmt = genLoadVMT(tree->typ, env);
    ASTList dims(tree->dims.begin(), tree->dims.end());
    // The helper gets the table of the complete array type, the number of dimensions and then the
    // lengths. For new int[2][3][] that is the table of int[][][], 2, 2, 3.
    int32_t args = genArg(vmt, genArg(genIntConstNode(static_cast<int32_t>(dims.size())),
                                      transformElems(dims, P()->intTyp, env)));
    setSideEffects(tree, getSideEffects(dims));
    return genOp(E::NK_CALL, tree, getHelperFunction("___multianewarray"), args, sideEffects(tree), expected, env);
}

// Builds the same list shape as transformArgs, with one expected type for the whole list, but
// translates from the last element to the first.
int32_t TreeTrafo::transformElems(const ASTList& list, Typ* expected, Tenv* env) {
    int32_t r = 0;
    for (size_t i = list.size(); i-- > 0;) r = genArg(transform(list[i], expected, env), r);
    return r;
}

int32_t TreeTrafo::transform1(Aggregate* tree, Typ* expected, Tenv* env) {
    Typ* et = tree->typ->elemTyp();
    // The array's type is taken from the context, so an aggregate has to be transformed with an
    // array type as expected.
    int32_t at = transform(expected, env);
    // The new array is held in a temporary, as each element store needs it and it is also the
    // final value. The result reads tmp = new array, element stores, tmp; with no elements the
    // middle part falls away.
    int32_t tmp = tempVar(at, env);
    int32_t helper, first;
    if (et->tag >= Typ::CLASS) {
        helper = getHelperFunction("@__anewarray");
        first = genLoadVMT(et, env);
    } else {
        helper = getHelperFunction("@__newarray");
        first = genIntConstNode(NewArray::arrayTypeCode(et->tag));
    }
    int32_t n = static_cast<int32_t>(tree->elems.size());
    int32_t init = n > 0 ? genOp(E::NK_SEQ, tree, transformInitExpr(tree, 0, n, tmp, expected, env), tmp,
                                 sideEffects(tree), expected, env)
                         : tmp;
    int32_t call = genOp(E::NK_CALL, tree, helper, genArg(first, genArg(CONST(SymTrafo::intTyp, n), 0)), 0, expected, env);
    int32_t asg = OP(E::NK_ASG_ORDPTR, SymTrafo::voidTyp, E::SE_WL, tmp, call);
    return genOp(E::NK_SEQ, tree, asg, init, sideEffects(tree), expected, env);
}

int32_t TreeTrafo::transformInitExpr(Aggregate* tree, int32_t low, int32_t high, int32_t array, Typ* expected,
                                     Tenv* env) {
    // Halving keeps the nesting of NK_SEQ nodes low: 1000 elements nest about 10 deep instead of
    // 1000. The left half comes first, so elements are still evaluated in source order. The range
    // must not be empty.
    if (high - low >= 2) {
        int32_t mid = low + (high - low) / 2;
        int32_t l = transformInitExpr(tree, low, mid, array, expected, env);
        int32_t r = transformInitExpr(tree, mid, high, array, expected, env);
        return OP(E::NK_SEQ, transform(expected, env), sideEffects(tree), l, r);
    }
    Typ* et = tree->typ->elemTyp();
    // This node is made by OP, not genOp, so the cast for boolean elements is not added there;
    // asking for the element's stored type here brings it in.
    Typ* st = et == P()->booleanTyp ? P()->arrayBooleanTyp : et;
    AST* elem = tree->elems[static_cast<size_t>(low)];
    int32_t v = transform(elem, st, env);
    setSideEffects(tree, sideEffects(tree) | sideEffects(elem));
    // The element's place is known now, so a constant offset replaces index and scale: with 4-byte
    // elements, element 3 lies at 16 + 3 * 4 = 28.
    int32_t slot = FLD(E::NK_INDIR, transform(st, env), 0, TrafoConstants::ELEMENTS_OFFSET + low * SymTrafo::elemSize(et),
                       array, 0, 0);
    return OP(kindOf(binop, T::ASSIGN - firstBinop, classOf(et)), SymTrafo::voidTyp, sideEffects(elem), slot, v);
}

int32_t TreeTrafo::initClass(AST*, ClassObj* c, Tenv* env) {
    // The helper is called with the class's table, and fetching that also imports it if the class
    // is another one. The tree argument is not used.
    return OP(E::NK_CALL, SymTrafo::voidTyp, E::SE_CALL, getHelperFunction("@__initClass"), genArg(genLoadVMT(c->typ, env), 0));
}

int32_t TreeTrafo::initClassStmt(AST* tree, ClassObj* c, Tenv* env) {
    // The same call in statement form; here the tree supplies the source line.
    return BG::genStmtNode(E::NK_DROPVALUE, 0, SymTrafo::voidTyp, initClass(tree, c, env), 0, line(tree));
}

void TreeTrafo::clearSideEffects() { effects().clear(); }

}  // namespace compiler::native
