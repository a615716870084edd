// The tree printer: every node prints itself back as Java source text. The
// output parses back to the same tree (positions aside).
#include "compiler/frontend/Pretty.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/symtab/Basic.h"

namespace compiler {

using namespace SyntaxConstants;
using P = Pretty;

namespace {
// Prints trees as Java source through the static functions of Pretty. Expressions receive the
// precedence their surroundings demand and put themselves in parentheses when they bind more
// loosely. Statements mostly leave out their closing ';': printStatList and printSubstat add it
// after asking printsTerminated, which must therefore agree with what the print methods write.
// Pretty::className is shared state that class bodies set and restore, so that constructors print
// under the right name. An absent tree prints as "<null>", so callers test optional parts first.
void pr(AST* t, int32_t prec) {
    if (t) t->print(prec);
    else P::print("<null>");
}
void pr(AST* t) { pr(t, noPrec); }

bool printsTerminated(AST* t);

// Whether a body printed by printSubstat ends its statement by itself (in
// '}' or in the ';' of an empty statement).
bool substatTerminated(AST* t) {
    auto* b = dynamic_cast<Block*>(t);
    // The same test as in printSubstat, and the two must change together, or a ';' goes missing or
    // is doubled. Several statements that open with a declaration print as one declaration without
    // braces, so they are not terminated. Any other block that reaches this line prints its braces
    // and is.
    if (!b || b->mods != 0 || b->stats.size() > 1 || (b->stats.size() == 1 && b->stats[0]->tag == ASTTags::VARDEF))
        return !(b && b->stats.size() > 1 && b->stats[0]->tag == ASTTags::VARDEF) && printsTerminated(t);
    // An empty wrapper prints as ';' and is complete. Otherwise the single statement inside
    // decides: `while (c) f()` still needs its ';'.
    return b->stats.empty() || printsTerminated(b->stats[0]);
}

// Whether a statement's printed text ends the statement, so that no ';'
// follows: another ';' would parse back as an empty statement of its own.
bool printsTerminated(AST* t) {
    if (!t) return false;
    switch (t->tag) {
    case ASTTags::BLOCK:
    case ASTTags::SWITCH:
    case ASTTags::TRY:
    case ASTTags::SYNCHRON:
    case ASTTags::CLASSDEF:
        return true;
    case ASTTags::CONDSTAT: {
        auto* c = static_cast<Conditional*>(t);
        // The part printed last decides, which is the else part if there is one.
        return substatTerminated(c->elsepart ? c->elsepart : c->thenpart);
    }
    case ASTTags::WHILELOOP: return substatTerminated(static_cast<WhileLoop*>(t)->body);
    case ASTTags::FORLOOP: return substatTerminated(static_cast<ForLoop*>(t)->body);
    // A label prints its statement directly, not through printSubstat, so a block below it keeps
    // its braces.
    case ASTTags::LABELLED: return printsTerminated(static_cast<Labelled*>(t)->stat);
    // This includes do loops, whose text ends in the ')' of the condition and needs a ';'.
    default: return false;
    }
}

// Statements one per line, each ended by ';' where its text does not end it.
void printStatList(const ASTArray& stats) {
    for (AST* t : stats) {
        P::align();
        if (t) t->print();
        P::print(printsTerminated(t) ? "\n" : ";\n");
    }
}

// A nested statement list one indentation level deeper, closed by "}".
void printBody(const ASTArray& stats) {
    P::print("{\n");
    P::indent();
    printStatList(stats);
    P::undent();
    P::align();
    P::print("}");
}

// Array types above `base` in a declared type.
int bracketsAbove(AST* t, AST* base) {
    int k = 0;
    while (t && t != base && t->tag == ASTTags::ARRAYTYPE) {
        t = static_cast<Array*>(t)->elemtyp;
        k++;
    }
    // Trees are compared by identity, so two separate trees for `int` do not match. With `int[][]`
    // over its own `int` node the answer is 2, with t itself as base 0, and -1 says that base is
    // not below t.
    return t == base ? k : -1;
}

// Declarators that share one base type print as one declaration: int a = 1, b[].
void printVarDefs(const ASTArray& defs) {
    // Needs a non-empty list that holds nothing but VarDefs: the cast is unchecked and vs[0] is
    // read at once.
    std::vector<VarDef*> vs;
    for (AST* t : defs) vs.push_back(static_cast<VarDef*>(t));
    AST* base = vs[0]->dcltyp;
    // Strips one array level at a time from the first declarator's type until every declarator
    // contains the candidate. For `int a[], b` the type `int[]` fails on b, then `int` fits both,
    // with one bracket pair left for a. For `int[] a, b` sharing one array node, the first
    // candidate already fits.
    for (AST* cand = vs[0]->dcltyp;; cand = static_cast<Array*>(cand)->elemtyp) {
        bool all = true;
        for (VarDef* v : vs) all = all && bracketsAbove(v->dcltyp, cand) >= 0;
        if (all) {
            base = cand;
            break;
        }
        // Must come before the loop's step, which casts the candidate to Array. If nothing is
        // shared, base stays the first declarator's type.
        if (!cand || cand->tag != ASTTags::ARRAYTYPE) break;
    }
    // One declaration has one set of modifiers, so those of the first declarator stand for all.
    P::printMods(vs[0]->mods & ~SymTags::SELF_DEPRECATED);
    pr(base);
    for (size_t i = 0; i < vs.size(); i++) {
        P::print(i == 0 ? " " : ", ");
        P::print(vs[i]->name);
        for (int k = bracketsAbove(vs[i]->dcltyp, base); k > 0; k--) P::print("[]");
        if (vs[i]->init) {
            P::print(" = ");
            pr(vs[i]->init);
        }
    }
}

// The body of if, else, for, while and do: the parser wraps a single statement
// in a block, so the wrapper prints as the statement it holds. `more`: text
// follows on the same statement (an else, or the while of a do).
void printSubstat(AST* t, bool more) {
    auto* b = dynamic_cast<Block*>(t);
    // A lone declaration keeps its braces, because Java does not allow one as the direct body of
    // an if or a loop.
    if (!b || b->mods != 0 || b->stats.size() > 1 || (b->stats.size() == 1 && b->stats[0]->tag == ASTTags::VARDEF)) {
        if (b && b->stats.size() > 1 && b->stats[0]->tag == ASTTags::VARDEF) {
            printVarDefs(b->stats);
            if (more) P::print(";");
            return;
        }
        pr(t);
        // In `if (a) x(); else y();` the ';' after x() has to be written here. When nothing
        // follows, the enclosing statement list adds it.
        if (more && !printsTerminated(t)) P::print(";");
        return;
    }
    if (b->stats.empty()) {
        // This ';' is the whole statement, so it is printed whatever `more` says.
        P::print(";");
        return;
    }
    AST* inner = b->stats[0];
    if (inner->tag == ASTTags::BLOCK && more) {
        pr(inner);
        return;
    }
    pr(inner);
    if (more && !printsTerminated(inner)) P::print(";");
}
}  // namespace

void Ident::print(int32_t) { P::print(name); }

void Select::print(int32_t) {
    // A qualifier that binds more loosely gets parentheses, as in `(a + b).c`.
    pr(struc, postfixPrec);
    P::print(".");
    P::print(name);
}

void Apply::print(int32_t) {
    pr(fn, postfixPrec);
    P::print("(");
    printSeq(args);
    P::print(")");
}

void NewClass::print(int32_t prec) {
    P::open(prec, prefixPrec);
    if (encl) {
        pr(encl, postfixPrec);
        P::print(".");
    }
    P::print("new ");
    pr(clazz);
    P::print("(");
    printSeq(args);
    P::print(")");
    if (def) {
        P::print(" ");
        auto* cd = static_cast<ClassDef*>(def);
        Name* saved = P::className;
        // An anonymous class has no name to lend its constructors, and the enclosing class's name
        // would be wrong for them. The old name is put back for the rest of the outer body.
        P::className = nullptr;
        pr(cd->body);
        P::className = saved;
    }
    P::close(prec, prefixPrec);
}

// Indexed by tag, so the order must follow the tags. The increment signs appear twice, first for
// the prefix and then for the postfix forms.
const char* const Unop::mnem[8] = {"+", "-", "!", "~", "++", "--", "++", "--"};
const char* const Binop::mnem[19] = {"||", "&&", "==", "!=", "<", ">", "<=", ">=", "|", "^",
                                     "&",  "<<", ">>", ">>>", "+", "-", "*", "/", "%"};
// Runs parallel to mnem; a higher number binds tighter, as with `*` at 9 and `+` at 8.
const int32_t Binop::opprec[19] = {0, 1, 5, 5, 6, 6, 6, 6, 2, 3, 4, 7, 7, 7, 8, 8, 9, 9, 9};
// The first entry is empty because print adds the "=" itself: "" gives `=` and "+" gives `+=`.
const char* const Assignop::mnem[12] = {"", "|", "^", "&", "<<", ">>", ">>>", "+", "-", "*", "/", "%"};

void Unop::print(int32_t prec) {
    const char* op = mnem[tag - ASTTags::POS];
    if (tag < ASTTags::POSTINC) {
        P::open(prec, prefixPrec);
        P::print(op);
        // The space keeps a nested sign apart: `- - x` without it would scan as `--x`.
        P::print(" ");
        pr(operand, prefixPrec);
        P::close(prec, prefixPrec);
    } else {
        P::open(prec, postfixPrec);
        pr(operand, postfixPrec);
        P::print(" ");
        P::print(op);
        P::close(prec, postfixPrec);
    }
}

void Binop::print(int32_t prec) {
    // With `-` at level 8, `a - (b - c)` asks its right operand for 9 and keeps the parentheses,
    // while `(a - b) - c` asks its left for 8 and drops them.
    int32_t p = opprec[tag - ASTTags::OR];
    P::open(prec, p);
    pr(left, p);
    P::print(" ");
    P::print(mnem[tag - ASTTags::OR]);
    P::print(" ");
    // Operators associate to the left: a right operand of the same level needs parentheses.
    pr(right, p + 1);
    P::close(prec, p);
}

void Assignop::print(int32_t prec) {
    P::open(prec, noPrec);
    pr(left, assignPrec);
    P::print(" ");
    P::print(mnem[tag - ASTTags::ASSIGN]);
    P::print("= ");
    pr(right, assignPrec);
    P::close(prec, noPrec);
}

void NewArray::print(int32_t prec) {
    P::open(prec, prefixPrec);
    P::print("new ");
    AST* base = elemtyp;
    int empty = 0;
    // Dimensions without a length sit in the element type. For `new int[3][][]` dims holds 3 and
    // elemtyp is `int[][]`, so base becomes `int` and empty 2. Printing elemtyp directly would put
    // the empty brackets before the length.
    while (base && base->tag == ASTTags::ARRAYTYPE) {
        base = static_cast<Array*>(base)->elemtyp;
        empty++;
    }
    pr(base, postfixPrec);
    for (AST* d : dims) {
        P::print("[");
        pr(d);
        P::print("]");
    }
    for (int i = 0; i < empty; i++) P::print("[]");
    P::close(prec, prefixPrec);
}

void Subscript::print(int32_t) {
    pr(struc, postfixPrec);
    P::print("[");
    pr(index);
    P::print("]");
}

void Array::print(int32_t) {
    pr(elemtyp, postfixPrec);
    P::print("[]");
}

void Aggregate::print(int32_t prec) {
    // A nested initialiser such as `{1, 2}` has no type and prints as bare braces, with no need
    // for parentheses.
    if (dcltyp) {
        P::open(prec, prefixPrec);
        P::print("new ");
        pr(dcltyp);
        P::print(" ");
    }
    P::print("{");
    printSeq(elems);
    P::print("}");
    if (dcltyp) P::close(prec, prefixPrec);
}

void Conditional::print(int32_t prec) {
    if (tag == ASTTags::CONDSTAT) {
        P::print("if (");
        pr(cond);
        P::print(") ");
        printSubstat(thenpart, elsepart != nullptr);
        if (elsepart) {
            P::print(" else ");
            printSubstat(elsepart, false);
        }
        return;
    }
    P::open(prec, condPrec);
    // A conditional as the condition needs parentheses: ?: associates to the right.
    pr(cond, orPrec);
    P::print(" ? ");
    pr(thenpart, condPrec);
    P::print(" : ");
    // A conditional in the else arm needs no parentheses: `a ? b : c ? d : e` groups to the right
    // by itself.
    pr(elsepart, condPrec);
    P::close(prec, condPrec);
}

void Typeop::print(int32_t prec) {
    if (tag == ASTTags::CAST) {
        P::open(prec, prefixPrec);
        P::print("(");
        pr(dcltyp, postfixPrec);
        P::print(")");
        // Asks for more than prefix level, so a signed operand is parenthesised: `(A)- x` would
        // parse as a subtraction when A is a class name.
        pr(expr, postfixPrec);
        P::close(prec, prefixPrec);
    } else {
        // instanceof is a relational operator, left-associative.
        P::open(prec, ordPrec);
        pr(expr, ordPrec);
        P::print(" instanceof ");
        pr(dcltyp);
        P::close(prec, ordPrec);
    }
}

void Self::print(int32_t) {
    if (encl) {
        pr(encl, postfixPrec);
        P::print(".");
    }
    P::print(ownname());
}

void WhileLoop::print(int32_t) {
    P::print("while (");
    pr(cond);
    P::print(") ");
    printSubstat(body, false);
}

void DoLoop::print(int32_t) {
    P::print("do ");
    printSubstat(body, true);
    P::print(" while (");
    pr(cond);
    P::print(")");
}

void ForLoop::print(int32_t) {
    P::print("for (");
    // The first element decides for the whole list. A for header has room for just one
    // declaration, so the variables are joined as in `int i = 0, n = 5`.
    if (!e1.empty() && e1[0] && e1[0]->tag == ASTTags::VARDEF) printVarDefs(e1);
    else printSeq(e1);
    P::print("; ");
    // Without the test, a missing condition would print as "<null>".
    if (e2) pr(e2);
    P::print("; ");
    printSeq(e3);
    P::print(") ");
    printSubstat(body, false);
}

void Labelled::print(int32_t) {
    P::print(label);
    P::print(": ");
    pr(stat);
}

void Break::print(int32_t) {
    P::print("break");
    if (label) {
        P::print(" ");
        P::print(label);
    }
}

void Continue::print(int32_t) {
    P::print("continue");
    if (label) {
        P::print(" ");
        P::print(label);
    }
}

void Return::print(int32_t) {
    P::print("return");
    if (expr) {
        P::print(" ");
        pr(expr);
    }
}

// Writes no ';' of its own; whoever prints the statement adds it.
void Exec::print(int32_t) { pr(expr); }

void Case::print(int32_t) {
    if (pat) {
        P::print("case ");
        pr(pat);
    } else {
        P::print("default");
    }
    P::print(":\n");
    P::indent();
    printStatList(stats);
    P::undent();
}

void Switch::print(int32_t) {
    P::print("switch (");
    pr(sel);
    P::print(") {\n");
    for (Case* c : cases) {
        P::align();
        // A case already ends with a line break, so none is added here.
        pr(c);
    }
    P::align();
    P::print("}");
}

void Throw::print(int32_t) {
    P::print("throw ");
    pr(expr);
}

void Try::print(int32_t) {
    P::print("try ");
    pr(body);
    for (FunDef* c : catchers) {
        P::print(" catch (");
        // A catch clause is a FunDef whose first parameter is the exception variable. Its parts
        // are printed one by one, since FunDef::print would write a method header.
        if (!c->params.empty()) pr(c->params[0]);
        P::print(") ");
        pr(c->body);
    }
    if (finalizer) {
        P::print(" finally ");
        pr(finalizer);
    }
}

void Synchronized::print(int32_t) {
    P::print("synchronized (");
    pr(lock);
    P::print(") ");
    pr(body);
}

void ClassDef::print(int32_t) {
    if (mods & SymTags::INTERFACE) {
        // The interface bit is removed because the keyword is written separately. An interface's
        // superinterfaces are kept in `implementing` but follow `extends`.
        P::printMods(mods & ~(SymTags::INTERFACE | SymTags::LOCAL_CLASS));
        P::print("interface ");
        P::print(name);
        if (!implementing.empty()) {
            P::print(" extends ");
            printSeq(implementing);
        }
    } else {
        P::printMods(mods & ~SymTags::LOCAL_CLASS);
        P::print("class ");
        P::print(name);
        if (extending) {
            P::print(" extends ");
            pr(extending);
        }
        if (!implementing.empty()) {
            P::print(" implements ");
            printSeq(implementing);
        }
    }
    P::print(" ");
    // Saved because classes nest: after a member class, the outer class's remaining constructors
    // must print the outer name again.
    Name* saved = P::className;
    P::className = name;
    pr(body);
    P::className = saved;
}

void FunDef::print(int32_t) {
    P::printMods(mods);
    if (dcltyp) {
        pr(dcltyp);
        P::print(" ");
    }
    // A constructor takes the name of the class being printed, and falls back to its own stored
    // name where none is set.
    P::print(isConstructor() && P::className ? P::className : name);
    P::print("(");
    // Copied because the parameters are a list of VarDef pointers, while printSeq is given an
    // array of AST pointers.
    printSeq(ASTArray(params.begin(), params.end()));
    P::print(")");
    if (!thrownlist.empty()) {
        P::print(" throws ");
        printSeq(thrownlist);
    }
    if (body) {
        P::print(" ");
        pr(body);
    } else {
        P::print(";");
    }
}

void VarDef::print(int32_t) {
    P::printMods(mods);
    // A single declarator prints its array brackets with the type, as in `int[] b`, not after the
    // name as printVarDefs may.
    pr(dcltyp);
    P::print(" ");
    P::print(name);
    if (init) {
        P::print(" = ");
        pr(init);
    }
}

void Block::print(int32_t) {
    // Marks a static initialiser; other modifier bits of a block are not printed.
    if (mods & SymTags::STATIC) P::print("static ");
    printBody(stats);
}

void TopLevel::print(int32_t prec) {
    for (AST* t : defs) {
        pr(t, prec);
        // Package and import declarations need their ';' to parse again.
        if (t && (t->tag == ASTTags::PACKAGE || t->tag == ASTTags::IMPORT)) P::print(";");
        P::print("\n");
    }
}

void Package::print(int32_t) {
    P::print("package ");
    pr(pid);
}

void Import::print(int32_t) {
    P::print("import ");
    pr(pid);
}

}  // namespace compiler
