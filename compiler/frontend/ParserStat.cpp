// Statement parsing: blocks, statements, switch groups and for-loop parts.
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/TreeFactory.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

namespace compiler {

using namespace Symbols;

namespace {
bool isDef(AST* t) { return dynamic_cast<Def*>(t) != nullptr; }
}  // namespace

AST* Parser::block(int32_t mods) {
    int32_t pos = S->pos;
    // Recovery from an earlier error stopped at a '}' it did not open: the
    // block's '{' is missing, and the '}' closes what encloses the block.
    if (S->sym == Rbrace && S->pos == S->errPos) return F->newBlock(pos, S->pos, mods, F->newASTS());
    accept(Lbrace);
    ASTS* list = stats();
    AST* t = F->newBlock(pos, S->pos, mods, list);
    while (S->sym == CaseSy || S->sym == DefaultSy) {
        syntaxError(S->pos, CompilerErrors::orphanedSymbol, S->sym2string(S->sym));
        // Recovery stopped at the end of the label's first statement: the
        // statements up to this block's '}' are parsed and dropped, so that the
        // '}' still closes this block and not the enclosing one.
        if (S->sym != Semicolon) break;
        S->nextsym();
        stats();
    }
    accept(Rbrace);
    return t;
}

AST* Parser::blockStat() {
    if (S->sym == Lbrace) return block();
    Report::error(S->pos, CompilerErrors::blockRequired);
    return stat();
}

AST* Parser::stat() {
    int32_t pos = S->pos;
    ASTS* list = addStat(F->newASTS());
    if (AST* t = F->onlyElement(list)) return t;
    return F->newBlock(pos, list);
}

AST* Parser::substat() {
    int32_t pos = S->pos;
    ASTS* list = addStat(F->newASTS());
    AST* t = F->onlyElement(list);
    if (t && isDef(t)) {
        Report::error(pos, CompilerErrors::statRequired);
        return t;
    }
    // A declaration of several variables gives one definition each; it is
    // no statement either.
    if (list != nullptr && list->length > 1 && isDef(list->elems[0])) Report::error(pos, CompilerErrors::statRequired);
    return F->newBlock(pos, list);
}

ASTS* Parser::stats() {
    ASTS* list = F->newASTS();
    while (S->sym != Rbrace && S->sym != CaseSy && S->sym != DefaultSy && S->sym != EofSy) list = addStat(list);
    return list;
}

ASTS* Parser::addStat(ASTS* list) {
    const int32_t cost = chainLink_ ? 1 : linksPerLevel;
    chainLink_ = false;
    if (!enter(cost)) {
        leave(cost);
        // The statement was skipped up to a semicolon, brace or class; that
        // token goes too, so the statements around it make progress.
        if (S->sym != Rbrace && S->sym != EofSy) S->nextsym();
        // The else parts after it belong to the skipped statement: they go
        // too, so that the rest of a long else-if chain gives no message
        // for each of its links.
        while (S->sym == ElseSy) {
            S->nextsym();
            skip();
            if (S->sym != Rbrace && S->sym != EofSy) S->nextsym();
        }
        return list;
    }
    struct Leave {
        Parser* p;
        int32_t cost;
        ~Leave() { p->leave(cost); }
    } guard{this, cost};
    FaultMark mark(this, list);

    int32_t pos = S->pos;
    switch (S->sym) {
    case Lbrace:
        F->append(list, block());
        break;
    case IfSy: {
        S->nextsym();
        AST* c = parExpr();
        AST* t = substat();
        AST* e = nullptr;
        if (S->sym == ElseSy) {
            S->nextsym();
            chainLink_ = S->sym == IfSy;
            e = substat();
        }
        F->append(list, F->newConditional(pos, ASTTags::CONDSTAT, c, t, e));
        break;
    }
    case ForSy: {
        S->nextsym();
        accept(Lparen);
        ASTS* i = forInit();
        accept(Semicolon);
        AST* c = S->sym == Semicolon ? nullptr : expr();
        accept(Semicolon);
        ASTS* s = forIncr();
        accept(Rparen);
        AST* body = substat();
        F->append(list, F->newForLoop(pos, i, c, s, body));
        break;
    }
    case WhileSy: {
        S->nextsym();
        AST* c = parExpr();
        AST* body = substat();
        F->append(list, F->newWhileLoop(pos, c, body));
        break;
    }
    case DoSy: {
        S->nextsym();
        AST* body = substat();
        accept(WhileSy);
        AST* c = parExpr();
        F->append(list, F->newDoLoop(pos, body, c));
        accept(Semicolon);
        break;
    }
    case TrySy: {
        S->nextsym();
        AST* body = blockStat();
        ASTS* catchers = F->newASTS();
        int32_t ncatch = 0;
        while (S->sym == CatchSy) {
            int32_t cpos = S->pos;
            S->nextsym();
            accept(Lparen);
            ASTS* params = F->newASTS();
            int32_t mods = optFinal();
            AST* ty = type();
            F->append(params, varDcl(mods, ty));
            accept(Rparen);
            AST* handler = blockStat();
            F->append(catchers, F->newFunDef(cpos, ASTTags::CATCH, nullptr, 0, nullptr, params, F->newASTS(), handler));
            ncatch++;
        }
        AST* fin = nullptr;
        // The dependency scanner's factory builds no block, so whether a
        // finally clause was there is kept apart from the tree.
        bool hasFinally = S->sym == FinallySy;
        if (hasFinally) {
            S->nextsym();
            fin = blockStat();
        }
        F->append(list, F->newTry(pos, body, catchers, fin));
        if (ncatch == 0 && !hasFinally) Report::error(pos, CompilerErrors::tryWithoutCatch);
        break;
    }
    case SwitchSy: {
        S->nextsym();
        AST* e = parExpr();
        accept(Lbrace);
        ASTS* cs = cases();
        F->append(list, F->newSwitch(pos, e, cs));
        accept(Rbrace);
        break;
    }
    case SynchronizedSy: {
        S->nextsym();
        AST* e = parExpr();
        AST* body;
        if (S->sym == Lbrace || S->sym == Rbrace || S->sym == EofSy) {
            body = block();
        } else {
            // The body is no block: the missing '{' is reported where accept
            // would report it, and the statement that stands there is parsed
            // as the body, so that no brace of the code around it is taken
            // for the body's end.
            int32_t at = Position::line(S->pos) > Position::line(S->lastpos) ? S->lastpos : S->pos;
            if (S->pos != S->errPos) Report::error(at, CompilerErrors::differentSymbolExpected, MessageArg(S->sym2string(Lbrace)));
            int32_t bpos = S->pos;
            body = F->newBlock(bpos, addStat(F->newASTS()));
        }
        F->append(list, F->newSynchronized(pos, e, body));
        break;
    }
    case ReturnSy: {
        S->nextsym();
        AST* e = S->sym == Semicolon ? nullptr : expr();
        F->append(list, F->newReturn(pos, e));
        accept(Semicolon);
        break;
    }
    case ThrowSy: {
        S->nextsym();
        AST* e = expr();
        F->append(list, F->newThrow(pos, e));
        accept(Semicolon);
        break;
    }
    case BreakSy:
    case ContinueSy: {
        bool isBreak = S->sym == BreakSy;
        S->nextsym();
        Name* label = nullptr;
        if (S->sym == Id) {
            label = S->name;
            S->nextsym();
        }
        F->append(list, isBreak ? F->newBreak(pos, label) : F->newContinue(pos, label));
        accept(Semicolon);
        break;
    }
    case FinalSy: {
        int32_t mods = modifiers();
        if (S->sym == ClassSy || S->sym == InterfaceSy) return addClassOrInterfaceDef(mods, list);
        int32_t tpos = S->pos;
        AST* ty = type();
        Name* n = ident();
        list = addVarDefiners(list, tpos, n, mods, ty, false);
        accept(Semicolon);
        break;
    }
    case AbstractSy:
    case StrictfpSy: {
        int32_t mods = modifiers();
        if (S->sym == ClassSy || S->sym == InterfaceSy) return addClassOrInterfaceDef(mods, list);
        Report::error(S->pos, CompilerErrors::differentSymbolExpected, MessageArg("'class'"));
        break;
    }
    case ClassSy:
    case InterfaceSy:
        return addClassOrInterfaceDef(modifiers(), list);
    case Semicolon:
        // The empty statement is a statement: it can be unreachable.
        F->append(list, F->newBlock(pos, pos, 0, F->newASTS()));
        S->nextsym();
        break;
    case ElseSy:
        syntaxError(CompilerErrors::elseWithoutIf);
        break;
    case FinallySy:
        syntaxError(CompilerErrors::finallyWithoutTry);
        break;
    case CatchSy:
        syntaxError(CompilerErrors::catchWithoutTry);
        break;
    default: {
        Name* label = S->name;
        // Only an identifier labels a statement: true, false and null are literals.
        bool identifier = S->sym == Id;
        int32_t errBefore = S->errPos;
        AST* t = term(EXPR | TYPE);
        if (identifier && F->lastTag == ASTTags::IDENT && F->isExpr && S->sym == Colon) {
            S->nextsym();
            int32_t spos = S->pos;
            ASTS* labelled = addStat(F->newASTS());
            AST* s = F->onlyElement(labelled);
            if (s == nullptr) {
                // A declaration of several variables takes no label either;
                // a single declaration is refused where labels are checked.
                if (labelled != nullptr && labelled->length > 1 && isDef(labelled->elems[0]))
                    Report::error(pos, CompilerErrors::misplacedLabel, label);
                s = F->newBlock(spos, labelled);
            }
            F->append(list, F->newLabelled(pos, label, s));
        } else if (S->sym == Id && F->isType) {
            int32_t p = S->pos;
            Name* n = ident();
            list = addVarDefiners(list, p, n, 0, t, false);
            accept(Semicolon);
        } else {
            // A term that already drew a syntax error is not checked again: one fault, one message.
            if (S->errPos == errBefore) checkExprStat();
            F->append(list, F->newExec(pos, t));
            accept(Semicolon);
        }
        break;
    }
    }
    return list;
}

bool Parser::checkExpr() {
    if (F->isExpr || F->lastTag == ASTTags::ERROR) return true;
    Report::error(F->lastPos, F->isType ? CompilerErrors::malformedDecl : CompilerErrors::malformedExpr);
    return false;
}

bool Parser::checkExprStat() {
    if (!checkExpr()) return false;
    int32_t tag = F->lastTag;
    if ((tag >= ASTTags::ASSIGN && tag <= ASTTags::AMOD) || (tag >= ASTTags::PREINC && tag <= ASTTags::POSTDEC) ||
        tag == ASTTags::APPLY || tag == ASTTags::NEWCLASS || tag == ASTTags::ERROR)
        return true;
    Report::error(F->lastPos, CompilerErrors::notExprStat);
    return false;
}

ASTS* Parser::forInit() {
    if (S->sym == Semicolon) return F->newASTS();
    if (S->sym == FinalSy) {
        S->nextsym();
        AST* ty = type();
        return varDefs(SymTags::FINAL, ty);
    }
    AST* t = term(EXPR | TYPE);
    if (S->sym == Id && F->isType) return varDefs(0, t);
    ASTS* list = F->newASTS();
    if (checkExprStat()) F->append(list, t);
    while (S->sym == Comma) {
        S->nextsym();
        AST* e = expr();
        if (checkExprStat()) F->append(list, e);
    }
    return list;
}

ASTS* Parser::forIncr() {
    ASTS* list = F->newASTS();
    if (S->sym == Rparen) return list;
    AST* e = expr();
    if (checkExprStat()) F->append(list, e);
    while (S->sym == Comma) {
        S->nextsym();
        e = expr();
        if (checkExprStat()) F->append(list, e);
    }
    return list;
}

ASTS* Parser::cases() {
    ASTS* list = F->newASTS();
    while (S->sym == CaseSy || S->sym == DefaultSy) {
        int32_t pos = S->pos;
        bool isCase = S->sym == CaseSy;
        S->nextsym();
        AST* pat = isCase ? expr() : nullptr;
        accept(Colon);
        ASTS* body = stats();
        F->append(list, F->newCase(pos, pat, body));
    }
    return list;
}

}  // namespace compiler
