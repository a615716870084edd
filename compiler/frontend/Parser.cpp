// Parser framework: state, error reporting and recovery.
#include "compiler/frontend/Parser.h"

#include "compiler/frontend/ParserLimits.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/TreeFactory.h"
#include "compiler/symtab/Basic.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Position.h"
#include "compiler/interfaces/Log.h"
#include "compiler/util/Report.h"

namespace compiler {

using namespace Symbols;

const ErrorInfo ParserLimits::nestingTooDeep(224, "construct nested too deeply", "");

Parser::Parser(Scanner* S, TreeFactory* F) : S(S), F(F) {}

AST* Parser::expr() { return term(EXPR); }

void Parser::accept(int32_t token) {
    if (S->sym == token) {
        S->nextsym();
        return;
    }
    int32_t p = Position::line(S->pos) > Position::line(S->lastpos) ? S->lastpos : S->pos;
    syntaxError(p, CompilerErrors::differentSymbolExpected, S->sym2string(token));
    if (S->sym == token) S->nextsym();
}

Name* Parser::ident() {
    if (S->sym == Id) {
        Name* n = S->name;
        S->nextsym();
        return n;
    }
    accept(Id);
    return Basic::errorS();
}

int32_t Parser::errorCount() { return Report::errorCount(); }

int32_t Parser::lookaheadErrors() const { return S->tokenErrors; }

void Parser::markFaulty(ASTS* list, int32_t from, int32_t errorsBefore, int32_t marksBefore) {
    if (list == nullptr || errorCount() == errorsBefore || faultyMarks != marksBefore) return;
    for (int32_t i = from; i < list->length && i < static_cast<int32_t>(list->elems.size()); i++) {
        AST* t = list->elems[i];
        if (t == nullptr || t->tag == ASTTags::CLASSDEF) continue;
        t->syntaxError = true;
        faultyMarks++;
    }
}

void Parser::syntaxError(const ErrorInfo& message) { syntaxError(S->pos, message); }

void Parser::syntaxError(int32_t pos, const ErrorInfo& message) {
    if (S->pos != S->errPos) Report::error(pos, message);
    skip();
    S->errPos = S->pos;
}

void Parser::syntaxError(int32_t pos, const ErrorInfo& message, const std::string& arg) {
    if (S->pos != S->errPos) Report::error(pos, message, MessageArg(arg));
    skip();
    S->errPos = S->pos;
}

void Parser::skip() {
    int32_t braces = 0, parens = 0;
    int32_t prev = S->lastsym;
    for (;;) {
        int32_t sym = S->sym;
        switch (sym) {
        case Semicolon:
            if (braces == 0 && parens == 0) return;
            break;
        case Rbrace:
            if (braces == 0) return;
            braces--;
            break;
        case ClassSy:
            // A class literal's 'class' (after a dot) or a 'class' inside
            // parentheses starts no declaration: skipping goes on.
            if (prev == Period || (parens > 0 && braces == 0)) break;
            return;
        case InterfaceSy:
        case EofSy:
            return;
        case Lbrace:
            braces++;
            break;
        case Lparen:
            parens++;
            break;
        case Rparen:
            if (parens > 0) parens--;
            break;
        default:
            break;
        }
        prev = sym;
        // Skipped text is not parsed: a minus may be a sign there, and the
        // literal after it is not refused as too large.
        if (sym == Minus) S->unaryMinusFlag = true;
        S->nextsym();
    }
}

bool Parser::countOperator() {
    if (++operators_ <= maxOperators) return true;
    syntaxError(ParserLimits::nestingTooDeep);
    return false;
}

bool Parser::enter(int32_t cost) {
    depth_ += cost;
    if (depth_ <= maxDepth * linksPerLevel) return true;
    // One message for the unit: what is skipped after it (the further links
    // of a chain, the other statements at that depth) is skipped quietly.
    if (tooDeepReported_) {
        skip();
        S->errPos = S->pos;
        return false;
    }
    tooDeepReported_ = true;
    syntaxError(ParserLimits::nestingTooDeep);
    return false;
}

}  // namespace compiler
