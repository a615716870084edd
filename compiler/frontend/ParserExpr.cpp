// Expression parsing: terms that are expressions, types, or names that can be
// either, by the mode bits TYPE and EXPR.
#include <vector>

#include "compiler/frontend/Parser.h"
#include "compiler/frontend/ParserLimits.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/TreeFactory.h"
#include "compiler/frontend/tree/Self.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

namespace compiler {

using namespace Symbols;

namespace {

// Binary operator precedence by token code; -1 for other tokens.
struct PrecTable {
    // Indexed directly by token code, so the array needs lastSy + 1 slots. A higher number binds
    // tighter, and 0 is a real level (BarBar), which is why -1 marks tokens that are no binary
    // operator.
    int32_t prec[lastSy + 1];
    PrecTable() {
        for (int32_t& p : prec) p = -1;
        prec[BarBar] = 0;
        prec[AmpersandAmpersand] = 1;
        prec[Bar] = 2;
        prec[Uparrow] = 3;
        prec[Ampersand] = 4;
        prec[EqualsEquals] = prec[BangEquals] = 5;
        // instanceof is relational: `"" + 1 instanceof String` tests the sum.
        prec[Less] = prec[Greater] = prec[LessEquals] = prec[GreaterEquals] = prec[InstanceofSy] = 6;
        prec[LessLess] = prec[GreaterGreater] = prec[GreaterGreaterGreater] = 7;
        prec[Plus] = prec[Minus] = 8;
        prec[Star] = prec[Slash] = prec[Percent] = 9;
    }
};
const PrecTable precTable;
// The range check keeps a code outside 0..lastSy from indexing past the table; such a token simply
// ends an operator chain.
int32_t prec(int32_t token) { return token >= 0 && token <= lastSy ? precTable.prec[token] : -1; }

// The operator stacks of term2, shared by nested expressions; each operator
// keeps its own position, so a node built late still points at its operator.
std::vector<int32_t> opstack(160);
std::vector<int32_t> posstack(160);
// One slot longer than the operator stacks, because n stacked operators have n + 1 operands.
std::vector<AST*> odstack(161);
// Index of the next free operator slot. The operator at stacktop - 1 has its left operand at
// odstack[stacktop - 1] and its right one at odstack[stacktop].
int32_t stacktop = 0;

StaticName classN("class");

// Relies on the token codes from BooleanSy to VoidSy being contiguous and holding nothing but
// primitive types and void.
bool isPrimitiveOrVoid(int32_t token) { return token >= BooleanSy && token <= VoidSy; }

}  // namespace

AST* Parser::type() { return term(TYPE); }

// The parentheses here belong to the statement, as in `if (...)`, so this does not go through
// parTerm: no cast is tried, and the tree is not marked as parenthesised.
AST* Parser::parExpr() {
    accept(Lparen);
    AST* t = expr();
    accept(Rparen);
    return t;
}

// Turns one reduced operator of term2 into a node. Instanceof is handled first because its right
// side is a type and it needs a typeop node. Each other token that precTable gives a precedence
// needs a case here, or the parser throws on valid source.
AST* Parser::makeBinop(int32_t pos, int32_t token, AST* l, AST* r) {
    if (token == InstanceofSy) return F->newTypeop(pos, ASTTags::TYPETEST, l, r);
    int32_t tag;
    switch (token) {
    case BarBar: tag = ASTTags::OR; break;
    case AmpersandAmpersand: tag = ASTTags::AND; break;
    case Bar: tag = ASTTags::BITOR; break;
    case Uparrow: tag = ASTTags::BITXOR; break;
    case Ampersand: tag = ASTTags::BITAND; break;
    case EqualsEquals: tag = ASTTags::EQ; break;
    case BangEquals: tag = ASTTags::NE; break;
    case Less: tag = ASTTags::LT; break;
    case Greater: tag = ASTTags::GT; break;
    case LessEquals: tag = ASTTags::LE; break;
    case GreaterEquals: tag = ASTTags::GE; break;
    case LessLess: tag = ASTTags::SL; break;
    case GreaterGreater: tag = ASTTags::SR; break;
    case GreaterGreaterGreater: tag = ASTTags::LSR; break;
    case Plus: tag = ASTTags::PLUS; break;
    case Minus: tag = ASTTags::MINUS; break;
    case Star: tag = ASTTags::TIMES; break;
    case Slash: tag = ASTTags::DIV; break;
    case Percent: tag = ASTTags::MOD; break;
    default: throw CompilerError("makeBinop");
    }
    return F->newBinop(pos, tag, l, r);
}

// term sends Equals and the whole token range PlusEquals to GreaterGreaterGreaterEquals here, so a
// token added within that range needs its own case. Whether the left side can be assigned to is
// not checked here.
AST* Parser::makeAssignment(int32_t pos, int32_t token, AST* l, AST* r) {
    int32_t tag;
    switch (token) {
    case Equals: tag = ASTTags::ASSIGN; break;
    case BarEquals: tag = ASTTags::ABITOR; break;
    case UparrowEquals: tag = ASTTags::ABITXOR; break;
    case AmpersandEquals: tag = ASTTags::ABITAND; break;
    case LessLessEquals: tag = ASTTags::ASL; break;
    case GreaterGreaterEquals: tag = ASTTags::ASR; break;
    case GreaterGreaterGreaterEquals: tag = ASTTags::ALSR; break;
    case PlusEquals: tag = ASTTags::APLUS; break;
    case MinusEquals: tag = ASTTags::AMINUS; break;
    case StarEquals: tag = ASTTags::ATIMES; break;
    case SlashEquals: tag = ASTTags::ADIV; break;
    case PercentEquals: tag = ASTTags::AMOD; break;
    default: throw CompilerError("makeAssignment");
    }
    return F->newAssignop(pos, tag, l, r);
}

// The token list must match the prefix test at the top of term4; a token accepted there without a
// case here ends in the exception.
AST* Parser::makePreop(int32_t pos, int32_t token, AST* t) {
    int32_t tag;
    switch (token) {
    case Plus: tag = ASTTags::POS; break;
    case Minus: tag = ASTTags::NEG; break;
    case Bang: tag = ASTTags::NOT; break;
    case Tilde: tag = ASTTags::COMPL; break;
    case PlusPlus: tag = ASTTags::PREINC; break;
    case MinusMinus: tag = ASTTags::PREDEC; break;
    default: throw CompilerError("makePreop");
    }
    return F->newUnop(pos, tag, t);
}

AST* Parser::makePostop(int32_t pos, int32_t token, AST* t) {
    int32_t tag;
    switch (token) {
    case PlusPlus: tag = ASTTags::POSTINC; break;
    case MinusMinus: tag = ASTTags::POSTDEC; break;
    default: throw CompilerError("makePostop");
    }
    return F->newUnop(pos, tag, t);
}

namespace {
// The shared error tree, described to the parser as an error node.
AST* errorTree(TreeFactory* F) {
    // Both kind flags are set so that neither an expression nor a type context complains about the
    // tree again, and the ERROR tag lets checkExpr and checkExprStat pass it. One fault thus gives
    // one message.
    F->lastTag = ASTTags::ERROR;
    F->isExpr = true;
    F->isType = true;
    return AST::error();
}
}  // namespace

// Parses a full term including assignment. The right side is parsed by a recursive call, which
// makes assignment group to the right: for `a = b = c` the inner call returns `b = c`, which then
// becomes the right side of the outer node. The enter/leave pair bounds this recursion, and
// leave() is due even when enter() refuses.
AST* Parser::term(int32_t mode) {
    if (!enter()) {
        leave();
        return errorTree(F);
    }
    AST* t = term1(mode);
    if ((mode & EXPR) && F->isExpr &&
        (S->sym == Equals || (S->sym >= PlusEquals && S->sym <= GreaterGreaterGreaterEquals))) {
        // Operator and position are saved before nextsym(), which overwrites both in the scanner.
        int32_t op = S->sym;
        int32_t p = S->pos;
        S->nextsym();
        AST* r = term(EXPR);
        t = makeAssignment(p, op, t, r);
    }
    leave();
    return t;
}

// Parses a conditional above the binary operators. The middle part is a full term and may hold an
// assignment, while the last part is only a term1. So `a ? b : c ? d : e` groups as `a ? b : (c ?
// d : e)`, and an `=` after the last part is left to term.
AST* Parser::term1(int32_t mode) {
    AST* t = term2(mode);
    if ((mode & EXPR) && F->isExpr && S->sym == Questionmark) {
        // The part after the colon recurses into term1 without passing through enter(), so the
        // links of a long `? :` chain are counted as operators instead.
        OperatorScope chain(this);
        if (!countOperator()) return errorTree(F);
        int32_t p = S->pos;
        S->nextsym();
        AST* a = term(EXPR);
        accept(Colon);
        AST* b = term1(EXPR);
        return F->newConditional(p, ASTTags::CONDEXPR, t, a, b);
    }
    return t;
}

// Parses binary operators by precedence with explicit stacks rather than one recursion per level.
// For `a + b * c < d`, the `*` (9) is stacked on the `+` (8). At `<` (6) first `b * c` and then
// the sum are reduced, and `<` is stacked with the sum as its left operand. At the end of the
// chain the next token has precedence -1, which reduces everything left.
AST* Parser::term2(int32_t mode) {
    AST* t = term3(mode);
    if (!(prec(S->sym) >= 0 && (mode & EXPR) && F->isExpr)) return t;
    auto grow = [] {
        if (stacktop + 10 > static_cast<int32_t>(opstack.size())) {
            // The order matters: opstack doubles first, and the other two take their sizes from
            // its new size, which keeps odstack one longer. Resizing may move the elements, so the
            // code reaches them by index and holds no reference across an operand.
            opstack.resize(opstack.size() * 2);
            posstack.resize(opstack.size());
            odstack.resize(opstack.size() + 1);
        }
    };
    grow();
    // Slots below base belong to enclosing expressions that are still waiting for an operand. This
    // call works from base upwards and puts stacktop back to it on every return, or the outer
    // reductions would read wrong slots.
    int32_t base = stacktop;
    odstack[static_cast<size_t>(stacktop)] = t;
    int32_t outerOperators = operators_;
    while (prec(S->sym) >= 0) {
        // A flat chain such as `a + b + c` nests its tree one level per operator without deepening
        // the parser's recursion, so operators are counted separately from enter(). The count goes
        // on from the enclosing value and is put back on both ways out.
        if (++operators_ > maxOperators) {
            syntaxError(ParserLimits::nestingTooDeep);
            operators_ = outerOperators;
            stacktop = base;
            return errorTree(F);
        }
        grow();
        opstack[static_cast<size_t>(stacktop)] = S->sym;
        posstack[static_cast<size_t>(stacktop)] = S->pos;
        // Clears the flag that term4 sets for a unary minus. This must come before nextsym(), so
        // that the token after a binary minus is scanned with the flag off.
        if (S->sym == Minus) S->unaryMinusFlag = false;
        // Raised before the operand is parsed: a nested term2 then starts at odstack[stacktop],
        // which is still free, and cannot overwrite this operator or its left operand.
        stacktop++;
        S->nextsym();
        // The right side of instanceof is a type, not an operand.
        AST* operand = opstack[static_cast<size_t>(stacktop - 1)] == InstanceofSy ? type() : term3(EXPR);
        odstack[static_cast<size_t>(stacktop)] = operand;
        // The `>=` makes equal levels group to the left: in `a - b - c` the second minus finds 8
        // >= 8 and reduces `a - b` first. The test against base stops the loop from reducing
        // operators of an enclosing expression.
        while (stacktop > base && prec(opstack[static_cast<size_t>(stacktop - 1)]) >= prec(S->sym)) {
            stacktop--;
            odstack[static_cast<size_t>(stacktop)] =
                makeBinop(posstack[static_cast<size_t>(stacktop)], opstack[static_cast<size_t>(stacktop)],
                          odstack[static_cast<size_t>(stacktop)],
                          odstack[static_cast<size_t>(stacktop + 1)]);
        }
    }
    operators_ = outerOperators;
    stacktop = base;
    // The last token had precedence -1, so all operators above base are reduced and the whole tree
    // sits in this one slot.
    return odstack[static_cast<size_t>(base)];
}

AST* Parser::term3(int32_t mode) { return term4(mode); }

// Expects the scanner to stand on one of the six literal tokens that term4 selects; the default
// branch is therefore the string literal. The token's value must be read before nextsym() moves
// on.
AST* Parser::literal() {
    int32_t p = S->pos;
    AST* t;
    switch (S->sym) {
    case IntLit:
        t = F->newLiteral(p, ASTTags::INTLIT, F->newIntConst(SymTags::INT, static_cast<int32_t>(S->intVal)));
        break;
    case LongLit: t = F->newLiteral(p, ASTTags::LONGLIT, F->newLongConst(SymTags::LONG, S->intVal)); break;
    case FloatLit:
        t = F->newLiteral(p, ASTTags::FLOATLIT, F->newFloatConst(SymTags::FLOAT, static_cast<float>(S->floatVal)));
        break;
    case DoubleLit: t = F->newLiteral(p, ASTTags::DOUBLELIT, F->newDoubleConst(SymTags::DOUBLE, S->floatVal)); break;
    case CharLit:
        // A char constant is stored as an int constant, and the CHAR tag alone keeps it apart from
        // an INT one.
        t = F->newLiteral(p, ASTTags::CHARLIT, F->newIntConst(SymTags::CHAR, static_cast<int32_t>(S->intVal)));
        break;
    default: t = F->newLiteral(p, ASTTags::STRINGLIT, F->newStringConst(SymTags::CLASS, S->strVal)); break;
    }
    S->nextsym();
    return t;
}

// Parses prefix operators, a primary, and then its suffixes in a loop. A prefix operator takes its
// operand by recursion, so suffixes bind tighter: `-a[i]++` becomes the negation of the
// post-increment of `a[i]`. On return F->isExpr and F->isType tell the caller what the term can
// be.
AST* Parser::term4(int32_t mode) {
    if (!enter()) {
        leave();
        return errorTree(F);
    }
    // The many returns below make a guard object necessary; a path that missed leave() would use
    // up nesting depth for the rest of the parse. The failed enter() above returns before the
    // guard exists and so calls leave() itself.
    struct Leave {
        Parser* p;
        ~Leave() { p->leave(); }
    } guard{this};

    int32_t sym = S->sym;
    if ((mode & EXPR) &&
        (sym == Plus || sym == Minus || sym == Bang || sym == Tilde || sym == PlusPlus || sym == MinusMinus)) {
        // Set before nextsym(), so that the flag is already on when the token after the minus is
        // scanned.
        if (sym == Minus) S->unaryMinusFlag = true;
        int32_t p = S->pos;
        S->nextsym();
        AST* operand = term4(EXPR);
        return makePreop(p, sym, operand);
    }
    int32_t pos = S->pos;
    int32_t termPos = pos;
    AST* t;
    // A parenthesised expression is no name: it takes no .this or .super.
    bool parenthesised = false;
    // Kept to tell `(a)(x)` from `(a).f(x)`: once a suffix has wrapped the term, t is a different
    // node and arguments may follow.
    const AST* parenthesisedTerm = nullptr;
    if (sym == Lparen && (mode & EXPR)) {
        t = parTerm(mode);
        // parTerm also returns casts, and for `(T) x` the parentheses belong to the type, not to
        // the expression.
        parenthesised = t != nullptr && t->tag != ASTTags::CAST;
        parenthesisedTerm = t;
    } else if (sym == Id || isPrimitiveOrVoid(sym)) {
        t = qualident(mode);
    } else if (mode & EXPR) {
        switch (sym) {
        case NewSy:
            S->nextsym();
            t = constructor();
            break;
        case ThisSy:
        case SuperSy:
            // A plain this or super has no qualifier, hence the null; the qualified forms are
            // built in qualident and in the suffix loop below.
            t = F->newSelf(pos, sym == ThisSy ? ASTTags::THIS : ASTTags::SUPER, nullptr);
            S->nextsym();
            break;
        case IntLit: case LongLit: case FloatLit: case DoubleLit: case CharLit: case StringLit:
            t = literal();
            break;
        case NullSy:
        case TrueSy:
        case FalseSy:
            t = F->newIdent(pos, S->name);
            // A literal is no type: `(null) x` is no cast.
            F->isType = false;
            S->nextsym();
            break;
        default:
            syntaxError(pos, CompilerErrors::illegalStartOfExpr);
            t = errorTree(F);
            break;
        }
    } else {
        syntaxError(pos, CompilerErrors::illegalStartOfType);
        t = errorTree(F);
    }
    OperatorScope chain(this);
    // Each round wraps t in one more node, so suffixes apply from left to right. qualident has
    // already taken a dotted name such as `a.b.c`; the periods seen here mostly follow calls,
    // subscripts, literals, this or parentheses, as in `f().g`.
    for (;;) {
        // A call's arguments follow the selector that names its method: the
        // pair counts once.
        bool suffix = ((S->sym == Period || S->sym == PlusPlus || S->sym == MinusMinus) && (mode & EXPR) && F->isExpr) ||
                      S->sym == Lbrack;
        if (suffix && !countOperator()) return errorTree(F);
        if (S->sym == Period && (mode & EXPR) && F->isExpr) {
            S->nextsym();
            int32_t p = S->pos;
            if (S->sym == NewSy) {
                S->nextsym();
                // For `o.new Inner()`, the term read so far becomes the enclosing instance of the
                // new object.
                t = innerConstructor(t);
            } else if (S->sym == ThisSy || S->sym == SuperSy) {
                // Qualified this and super name a class; only a superclass
                // constructor call takes any primary, a parenthesised one too.
                int32_t self = S->sym;
                // The scanner moves past this or super first, because the check that follows
                // depends on the next token: `(o).super(...)` is accepted, while `(o).this` is
                // reported.
                S->nextsym();
                if (parenthesised && !(self == SuperSy && S->sym == Lparen)) Report::error(p, CompilerErrors::illegalStartOfExpr);
                t = F->newSelf(p, self == ThisSy ? ASTTags::THIS : ASTTags::SUPER, t);
            } else {
                Name* n = ident();
                t = F->newSelect(p, t, n);
            }
            termPos = p;
        } else if (S->sym == Lbrack) {
            t = bracketSuffix(t, mode, termPos);
            termPos = F->lastPos;
        } else if (S->sym == Lparen && (mode & EXPR) && F->isExpr) {
            int32_t p = S->pos;
            // Arguments follow a method's name, never an expression in
            // parentheses: (this.g)() is no call.
            if (parenthesised && t == parenthesisedTerm) Report::error(p, CompilerErrors::illegalStartOfExpr);
            // Only a superclass constructor call takes a qualifier: o.this(...) is none.
            if (t != nullptr && t->tag == ASTTags::THIS && static_cast<Self*>(t)->encl != nullptr) {
                Report::error(t->pos, CompilerErrors::illegalStartOfExpr);
                t = errorTree(F);
            }
            ASTS* args = argList();
            t = F->newApply(p, t, args);
            termPos = p;
        } else if ((S->sym == PlusPlus || S->sym == MinusMinus) && (mode & EXPR) && F->isExpr) {
            // Position and token are passed on before nextsym() replaces them.
            t = makePostop(S->pos, S->sym, t);
            S->nextsym();
        } else {
            break;
        }
    }
    // super names no value: it only qualifies a member or calls a constructor.
    if (t != nullptr && t->tag == ASTTags::SUPER && (mode & EXPR)) {
        // If the next token is on a later line, the message points at the end of the last token
        // read, where the period is missing, and not at unrelated code below.
        int32_t p = Position::line(S->pos) > Position::line(S->lastpos) ? S->lastpos : S->pos;
        syntaxError(p, CompilerErrors::differentSymbolExpected, S->sym2string(Period));
    }
    return t;
}

// Handles one `[` after a term. An immediate `]` after something that can be a type gives an array
// type, as in `a[]`; anything else is an index, as in `a[i]`. A name can be both until this point,
// so the token after the bracket decides.
AST* Parser::bracketSuffix(AST* t, int32_t mode, int32_t termPos) {
    S->nextsym();
    if (S->sym == Rbrack && F->isType) {
        S->nextsym();
        t = F->newArray(F->lastPos, t);
        t = brackets(t);
        if (mode & EXPR) {
            // In a term that may be an expression, `int[].class` turns the array type back into an
            // expression, so the kind flags are switched over by hand.
            if (S->sym == Period) {
                S->nextsym();
                t = F->newSelect(S->pos, t, classN());
                F->isExpr = true;
                F->isType = false;
                accept(ClassSy);
            } else if (!(mode & TYPE)) {
                Report::error(termPos, CompilerErrors::illegalStartOfExpr);
                // Reported: let the term pass as an expression so that no second message follows.
                F->isExpr = true;
            }
        }
        return t;
    }
    // In pure TYPE mode no index is parsed, so for `T[5]` the accept below meets the 5 and reports
    // the missing bracket.
    if (mode & EXPR) {
        int32_t p = S->pos;
        AST* index = expr();
        t = F->newSubscript(p, t, index);
    }
    accept(Rbrack);
    return t;
}

// Parses a possibly dotted name or a primitive type. With EXPR set it also takes .class, .this,
// .super and .new, which end the name; term4 goes on with whatever suffixes follow. The result is
// checked at the end against what the mode permits.
AST* Parser::qualident(int32_t mode) {
    int32_t pos = S->pos;
    AST* t;
    if (S->sym == Id) {
        Name* n = ident();
        t = F->newIdent(pos, n);
    } else if (isPrimitiveOrVoid(S->sym)) {
        // The primitive's name is read from the scanner before nextsym() replaces it.
        Name* n = S->name;
        S->nextsym();
        t = F->newTypeIdent(pos, n);
    } else if (mode & EXPR) {
        syntaxError(pos, CompilerErrors::illegalStartOfExpr);
        t = F->newIdent(pos, Basic::errorS());
    } else if (mode & TYPE) {
        syntaxError(pos, CompilerErrors::illegalStartOfType);
        t = F->newTypeIdent(pos, Basic::errorS());
    } else {
        Name* n = ident();
        t = F->newIdent(pos, n);
    }
    OperatorScope chain(this);
    while (S->sym == Period) {
        if (!countOperator()) return errorTree(F);
        S->nextsym();
        int32_t p = S->pos;
        if (mode & EXPR) {
            // Tested before the isExpr check below, since a primitive type has no members but does
            // have a class literal: `int.class` is valid, `int.x` is not.
            if (S->sym == ClassSy) {
                t = F->newSelect(p, t, classN());
                F->isExpr = true;
                F->isType = false;
                S->nextsym();
                return t;
            }
            // Returns at once, so in `Outer.this.x` the `.x` is left to the suffix loop of term4.
            if (S->sym == ThisSy || S->sym == SuperSy) {
                t = F->newSelf(p, S->sym == ThisSy ? ASTTags::THIS : ASTTags::SUPER, t);
                S->nextsym();
                return t;
            }
            if (S->sym == NewSy) {
                S->nextsym();
                return innerConstructor(t);
            }
        }
        if (F->isExpr) {
            Name* n = ident();
            t = F->newSelect(p, t, n);
        } else {
            syntaxError(pos, CompilerErrors::basicNoDeref);
        }
    }
    // Without EXPR the bracket stays unread: constructor must see it itself to parse array sizes,
    // and for types the loop in term4 takes it. With EXPR it has to be handled before the checks
    // below, because `int[].class` is an expression only once its suffix is read.
    if (S->sym == Lbrack && (mode & EXPR)) t = bracketSuffix(t, mode, F->lastPos);
    if (!F->isExpr && !(mode & TYPE)) {
        syntaxError(pos, CompilerErrors::illegalStartOfType);
        return F->newIdent(pos, Basic::errorS());
    }
    if (!F->isType && !(mode & EXPR)) {
        syntaxError(pos, CompilerErrors::illegalStartOfExpr);
        return F->newTypeIdent(pos, Basic::errorS());
    }
    return t;
}

// Parses `(...)` and decides between a cast and a parenthesised expression. The content is parsed
// with TYPE added, as it may be either, and then the token after `)` decides. The position of the
// opening parenthesis is used for a cast node.
AST* Parser::parTerm(int32_t mode) {
    int32_t pos = S->pos;
    accept(Lparen);
    AST* t = term(mode | TYPE);
    accept(Rparen);
    if (F->isType && (mode & EXPR)) {
        bool cast = false;
        switch (S->sym) {
        case Id: case CharLit: case StringLit: case IntLit: case LongLit: case FloatLit: case DoubleLit:
        case Lparen: case Bang: case Tilde: case NewSy: case SuperSy: case ThisSy: case NullSy: case TrueSy:
        case FalseSy:
            cast = true;
            break;
        case Plus: case Minus: case PlusPlus: case MinusMinus:
            // Plus and minus can be prefix or binary, so the content settles it: `(int) - b` is a
            // cast because int is no expression, while `(a) - b` is a subtraction because a may be
            // a variable.
            cast = !F->isExpr;
            break;
        default:
            // A class literal of a primitive type or void: `(Object) int.class`.
            cast = isPrimitiveOrVoid(S->sym);
            break;
        }
        if (cast) {
            // The operand is a term4, so a cast binds tighter than any binary operator: `(int) a +
            // b` casts only a.
            AST* operand = term4(EXPR);
            // The factory takes the operand first, then the type, for casts as for instanceof.
            return F->newTypeop(pos, ASTTags::CAST, operand, t);
        }
    }
    // What stands in parentheses is an expression: a type and super are none.
    if (t != nullptr && t->tag != ASTTags::ERROR && !F->isExpr)
        syntaxError(pos, CompilerErrors::illegalStartOfExpr);
    // Once parenthesised, a name can no longer serve as a type. Otherwise `((a)) b` would be taken
    // for a cast by the enclosing parTerm.
    F->isType = false;
    if (auto* self = t != nullptr && t->tag == ASTTags::THIS ? dynamic_cast<Self*>(t) : nullptr; self != nullptr)
        self->parenthesised = true;
    if (t != nullptr && (t->tag == ASTTags::IDENT || t->tag == ASTTags::SELECT)) t->parenthesised = true;
    // Neither a statement expression nor a label.
    F->lastTag = kParenthesised;
    return t;
}

// Parses what follows new, which the caller has already consumed: an array with an initializer, an
// array with sizes, or a class instance with arguments and an optional body. The type is read in
// TYPE mode so that its brackets are still there to be examined.
AST* Parser::constructor() {
    int32_t pos = S->pos;
    AST* t = qualident(TYPE);
    if (S->sym == Lbrack) {
        int32_t b = S->pos;
        S->nextsym();
        if (S->sym == Rbrack) {
            S->nextsym();
            t = F->newArray(b, t);
            t = brackets(t);
            // With empty first brackets the initializer is what gives the array its length, so
            // `new T[]` without a `{` is an error.
            if (S->sym == Lbrace) return aggregate(t);
            syntaxError(S->pos, CompilerErrors::differentSymbolExpected, S->sym2string(Lbrace));
            return errorTree(F);
        }
        ASTS* dims = F->newASTS();
        F->append(dims, expr());
        accept(Rbrack);
        // Sized brackets add to dims, and empty ones wrap the element type. `new int[2][3][]` ends
        // with the sizes 2 and 3 and the element type `int[]`. After the first empty pair,
        // brackets() takes the rest as empty pairs too, so a size behind it is reported by accept.
        while (S->sym == Lbrack) {
            int32_t p = S->pos;
            S->nextsym();
            if (S->sym == Rbrack) {
                S->nextsym();
                t = F->newArray(p, t);
                t = brackets(t);
            } else {
                F->append(dims, expr());
                accept(Rbrack);
            }
        }
        return F->newNewArray(pos, t, dims);
    }
    if (S->sym == Lparen) {
        int32_t p = S->pos;
        ASTS* args = argList();
        AST* body = optClassBlock();
        // The null says that no enclosing instance was written; innerConstructor builds the form
        // that has one.
        return F->newNewClass(p, nullptr, t, args, body);
    }
    syntaxError(CompilerErrors::parenOrBrackExpected);
    return errorTree(F);
}

// Continues after `encl.new`. The class is a single identifier and arguments must follow, so
// neither a dotted name nor an array is accepted here.
AST* Parser::innerConstructor(AST* encl) {
    int32_t pos = S->pos;
    Name* n = ident();
    AST* clazz = F->newIdent(pos, n);
    ASTS* args = argList();
    AST* body = optClassBlock();
    return F->newNewClass(pos, encl, clazz, args, body);
}

// Parses a parenthesised argument list and gives an empty list, not null, for `()`. Unlike
// aggregate it takes no trailing comma: after a comma expr() is called at once, so `f(a,)` draws
// an error at the `)`.
ASTS* Parser::argList() {
    accept(Lparen);
    ASTS* args = F->newASTS();
    if (S->sym != Rparen) {
        F->append(args, expr());
        while (S->sym == Comma) {
            S->nextsym();
            F->append(args, expr());
        }
    }
    accept(Rparen);
    return args;
}

// Parses an array initializer. The scanner must stand on `{`, which is skipped without a check.
// elemtyp is the array type written after new, or null where the braces carry no type of their
// own. Nested braces recurse through initializer, so each level passes enter().
AST* Parser::aggregate(AST* elemtyp) {
    if (!enter()) {
        leave();
        return errorTree(F);
    }
    int32_t pos = S->pos;
    S->nextsym();
    ASTS* elems = F->newASTS();
    // The optional trailing comma may stand alone: `{,}` is an empty initializer.
    if (S->sym == Comma) {
        S->nextsym();
    } else if (S->sym != Rbrace) {
        F->append(elems, initializer());
        while (S->sym == Comma) {
            S->nextsym();
            // A comma directly before `}` ends the list, so `{1, 2,}` has two elements.
            if (S->sym == Rbrace) break;
            F->append(elems, initializer());
        }
    }
    accept(Rbrace);
    leave();
    return F->newAggregate(pos, elems, elemtyp);
}

AST* Parser::initializer() { return S->sym == Lbrace ? aggregate(nullptr) : expr(); }

// Wraps t in one array node per empty `[]` pair and returns it unchanged if there is none. A size
// between the brackets is reported by accept, so callers that allow sizes must read those first.
AST* Parser::brackets(AST* t) {
    while (S->sym == Lbrack) {
        int32_t p = S->pos;
        S->nextsym();
        accept(Rbrack);
        t = F->newArray(p, t);
    }
    return t;
}

}  // namespace compiler
