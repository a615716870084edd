// The recursive-descent parser for Java 1.2 sources. It makes every node
// through a TreeFactory and reads the factory's description of the node made
// last (isExpr, isType, lastTag, lastPos) to choose between alternatives.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/frontend/AST.h"
#include "compiler/util/Object.h"

namespace compiler {

class Scanner;
class TreeFactory;
class ErrorInfo;
class Name;

class Parser : public Object {
public:
    static constexpr int32_t TYPE = 1;
    static constexpr int32_t EXPR = 2;
    // The last tag the factory noted after a term in parentheses: no tree
    // has it, so a parenthesised term is taken for no statement or label.
    static constexpr int32_t kParenthesised = -1;
    // Nesting deeper than this is reported and the construct skipped, so that
    // hostile input cannot exhaust the stack.
    static constexpr int32_t maxDepth = 400;
    // The statement after `else if` is a link of a chain that real code
    // (generated dispatch code above all) makes thousands long; each link
    // costs the later passes about the stack one nested statement costs,
    // and the bound leaves these a wide margin, so a link counts as this
    // fraction of a level: a chain alone may have maxDepth * this links.
    static constexpr int32_t linksPerLevel = 8;
    // A chain of binary operators builds a tree as deep as the chain is long,
    // and every later pass walks it recursively: the operators of the chains
    // open at one point are bounded too. So are the other chains that build
    // trees as deep as they are long: the conditionals nested in each other's
    // last operand, the selectors, calls, subscripts and postfix operators
    // after one primary, and the parts of one qualified name.
    static constexpr int32_t maxOperators = 10000;

    Parser(Scanner* S, TreeFactory* F);

    virtual AST* expr();
    virtual ASTS* compilationUnit();

    Scanner* S;
    TreeFactory* F;
    bool localDef = false;

    // Shared by the grammar routines.
    void accept(int32_t token);
    Name* ident();
    void syntaxError(const ErrorInfo& message);
    void syntaxError(int32_t pos, const ErrorInfo& message);
    void syntaxError(int32_t pos, const ErrorInfo& message, const std::string& arg);
    void skip();

    // Marks the trees appended to `list` from index `from` as faulty when
    // errors were reported since `errorsBefore` and no tree inside them was
    // marked since `marksBefore` (the innermost statement or member that
    // holds the fault takes the mark). Class declarations are never marked.
    void markFaulty(ASTS* list, int32_t from, int32_t errorsBefore, int32_t marksBefore);
    static int32_t errorCount();
    // The errors reported while the current token was scanned.
    int32_t lookaheadErrors() const;
    int32_t faultyMarks = 0;
    // Calls markFaulty when the statement or member being parsed has been
    // appended (on the list `list` names by then).
    struct FaultMark {
        Parser* p;
        ASTS*& list;
        int32_t from, errors, marks;
        // The errors of the token read ahead are counted with the construct
        // that token starts: the current one when it is made, the next one
        // when it ends.
        FaultMark(Parser* p, ASTS*& list)
            : p(p), list(list), from(list != nullptr ? list->length : 0),
              errors(errorCount() - p->lookaheadErrors()), marks(p->faultyMarks) {}
        ~FaultMark() { p->markFaulty(list, from, errors + p->lookaheadErrors(), marks); }
    };

    // Expressions.
    AST* type();
    AST* parExpr();
    AST* term(int32_t mode);
    AST* term1(int32_t mode);
    AST* term2(int32_t mode);
    AST* term3(int32_t mode);
    AST* term4(int32_t mode);
    AST* qualident(int32_t mode);
    AST* parTerm(int32_t mode);
    AST* constructor();
    AST* innerConstructor(AST* encl);
    ASTS* argList();
    AST* aggregate(AST* elemtyp);
    AST* initializer();
    AST* brackets(AST* t);

    // Statements.
    ASTS* addStat(ASTS* list);
    AST* stat();
    AST* substat();
    ASTS* stats();
    AST* block(int32_t mods = 0);
    AST* blockStat();
    ASTS* cases();
    ASTS* forInit();
    ASTS* forIncr();
    bool checkExpr();
    bool checkExprStat();

    // Declarations.
    AST* importClause();
    ASTS* addTopDef(ASTS* list);
    ASTS* addClassOrInterfaceDef(int32_t mods, ASTS* list);
    AST* classDef(int32_t mods);
    AST* interfaceDef(int32_t mods);
    AST* classBlock(Name* className, bool isInterface);
    AST* optClassBlock();
    ASTS* addDef(ASTS* list, Name* className, bool isInterface);
    AST* funDefiner(int32_t pos, Name* name, int32_t mods, AST* restype);
    ASTS* formals();
    ASTS* throwsDcl();
    AST* varDcl(int32_t mods, AST* type);
    AST* varDefiner(int32_t pos, Name* name, int32_t mods, AST* type, bool reqInit);
    ASTS* addVarDefiners(ASTS* list, int32_t pos, Name* name, int32_t mods, AST* type, bool reqInit);
    ASTS* varDefs(int32_t mods, AST* type);
    int32_t modifiers();
    int32_t optFinal();

private:
    AST* makeBinop(int32_t pos, int32_t token, AST* l, AST* r);
    AST* makeAssignment(int32_t pos, int32_t token, AST* l, AST* r);
    AST* makePreop(int32_t pos, int32_t token, AST* t);
    AST* makePostop(int32_t pos, int32_t token, AST* t);
    AST* literal();
    // The '[' selector after a term: an array type (with an optional .class) or a subscript.
    AST* bracketSuffix(AST* t, int32_t mode, int32_t termPos);

    // Depth guard; answers false (after reporting once) when nesting is too deep.
    // Depth is counted in links: a level costs linksPerLevel of them.
    bool enter(int32_t cost = linksPerLevel);
    void leave(int32_t cost = linksPerLevel) { depth_ -= cost; }
    int32_t depth_ = 0;
    bool tooDeepReported_ = false;
    // Set for the statement after `else if`, taken by the addStat it starts.
    bool chainLink_ = false;
    int32_t operators_ = 0;  // operators of the binary chains being parsed
    // Counts one more link of a chain against maxOperators; answers false
    // (after reporting) when the chains open here are too long.
    bool countOperator();
    // Restores the count of operators open where a chain began.
    struct OperatorScope {
        Parser* p;
        int32_t outer;
        explicit OperatorScope(Parser* p) : p(p), outer(p->operators_) {}
        ~OperatorScope() { p->operators_ = outer; }
    };
};

}  // namespace compiler
