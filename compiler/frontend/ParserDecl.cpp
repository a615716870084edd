// Compilation units, class and interface declarations, members, modifiers,
// parameters and variable declarators.
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/TreeFactory.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

using namespace Symbols;

namespace {
StaticName starN("*");
}  // namespace

// The clauses are taken in a fixed order: an import that follows a type declaration is no longer
// looked for and ends in addTopDef as an error.
ASTS* Parser::compilationUnit() {
    ASTS* list = F->newASTS();
    if (S->sym == PackageSy) {
        int32_t p = S->pos;
        S->nextsym();
        AST* pid = qualident(0);
        accept(Semicolon);
        F->append(list, F->newPackage(p, pid));
    }
    while (S->sym == ImportSy) F->append(list, importClause());
    while (S->sym != EofSy) list = addTopDef(list);
    return list;
}

// Builds the name leftwards: a.b.* becomes a select of * from the select of b from a, each select
// placed at the name after its dot. A star ends the name, so anything but a semicolon after it is
// an error.
AST* Parser::importClause() {
    int32_t p = S->pos;
    S->nextsym();
    int32_t ip = S->pos;
    Name* n = ident();
    AST* t = F->newIdent(ip, n);
    while (S->sym == Period) {
        S->nextsym();
        if (S->sym == Star) {
            t = F->newSelect(S->pos, t, starN());
            S->nextsym();
            break;
        }
        ip = S->pos;
        n = ident();
        t = F->newSelect(ip, t, n);
    }
    accept(Semicolon);
    return F->newImport(p, t);
}

ASTS* Parser::addTopDef(ASTS* list) {
    // Still standing where the last error left off means that no token was consumed since. Moving
    // on to the next class or interface keeps the loop in compilationUnit from repeating the same
    // error forever.
    if (S->pos == S->errPos) {
        while (S->sym != ClassSy && S->sym != InterfaceSy && S->sym != EofSy) S->nextsym();
        if (S->sym == EofSy) return list;
    }
    if (S->sym == Semicolon) {
        S->nextsym();
        return list;
    }
    int32_t mods = modifiers();
    if (S->sym == ClassSy || S->sym == InterfaceSy) return addClassOrInterfaceDef(mods, list);
    // Recovery stops in front of an unmatched closing brace without consuming it, so surplus
    // braces at top level are dropped here and the modifiers of a following class are still read.
    syntaxError(CompilerErrors::classOrInterfaceExpected);
    while (S->sym == Rbrace) S->nextsym();
    return list;
}

// `mods`: the modifiers already read, with the mark of a documentation
// comment before the first of them.
ASTS* Parser::addClassOrInterfaceDef(int32_t mods, ASTS* list) {
    // localDef is true while addDef parses a member's code, so a class declared in a method body
    // gets the flag and a member class does not.
    if (localDef) mods |= SymTags::LOCAL_CLASS;
    if (S->sym == ClassSy) F->append(list, classDef(mods));
    else if (S->sym == InterfaceSy) F->append(list, interfaceDef(mods));
    return list;
}

// The header is parsed before classBlock calls beginClassDef, and newClassDef comes after the
// body. Classes nested in the body therefore begin and end inside this one, an order the factory
// needs to track the enclosing classes.
AST* Parser::classDef(int32_t mods) {
    int32_t p = S->pos;
    S->nextsym();
    Name* n = ident();
    AST* ext = nullptr;
    if (S->sym == ExtendsSy) {
        S->nextsym();
        ext = type();
    }
    ASTS* impl = F->newASTS();
    if (S->sym == ImplementsSy) {
        S->nextsym();
        F->append(impl, type());
        while (S->sym == Comma) {
            S->nextsym();
            F->append(impl, type());
        }
    }
    AST* body = classBlock(n, false);
    return F->newClassDef(p, n, mods, ext, impl, body);
}

// The extended interfaces go into the list that holds a class's implemented ones, and the
// superclass stays null; the INTERFACE flag tells the two cases apart.
AST* Parser::interfaceDef(int32_t mods) {
    int32_t p = S->pos;
    S->nextsym();
    Name* n = ident();
    ASTS* impl = F->newASTS();
    if (S->sym == ExtendsSy) {
        S->nextsym();
        F->append(impl, type());
        while (S->sym == Comma) {
            S->nextsym();
            F->append(impl, type());
        }
    }
    AST* body = classBlock(n, true);
    return F->newClassDef(p, n, mods | SymTags::INTERFACE, nullptr, impl, body);
}

// A null className stands for an anonymous class. The name is handed on to addDef, which needs it
// to recognise constructors.
AST* Parser::classBlock(Name* className, bool isInterface) {
    int32_t p = S->pos;
    F->beginClassDef(p, className, localDef);
    ASTS* list = F->newASTS();
    if (enter()) {
        accept(Lbrace);
        while (S->sym != Rbrace && S->sym != EofSy) list = addDef(list, className, isInterface);
    }
    // Needed even when enter() answered false, since it adds to the depth before it tests the
    // limit.
    leave();
    // Made before the closing brace is accepted, while S->pos is still the position of that brace,
    // which becomes the block's end.
    AST* b = F->newBlock(p, S->pos, 0, list);
    accept(Rbrace);
    return b;
}

AST* Parser::optClassBlock() {
    if (S->sym != Lbrace) return nullptr;
    int32_t p = S->pos;
    AST* body = classBlock(nullptr, false);
    return F->newClassDef(p, nullptr, SymTags::LOCAL_CLASS, nullptr, F->newASTS(), body);
}

// Parses one member and appends what it yields: an initializer block, a nested type, a
// constructor, a method, or one node for each declared field. localDef is changed for the member's
// own content and put back at the end.
ASTS* Parser::addDef(ASTS* list, Name* className, bool isInterface) {
    bool saved = localDef;
    if (S->sym == Semicolon) {
        S->nextsym();
        return list;
    }
    // Set up before the modifiers so that their errors count for this member. It holds a reference
    // to list, so on return it sees the list as reassigned below.
    FaultMark mark(this, list);
    int32_t mods = modifiers();
    // A deprecation mark must not keep an initializer block from being recognised, so it is left
    // out of the comparison.
    int32_t plain = mods & ~SymTags::SELF_DEPRECATED;
    if (S->sym == Lbrace && !isInterface && (plain == 0 || plain == SymTags::STATIC)) {
        localDef = true;
        F->append(list, block(plain));
    } else if (S->sym == ClassSy || S->sym == InterfaceSy) {
        localDef = false;
        list = addClassOrInterfaceDef(mods, list);
    } else {
        localDef = true;
        int32_t pos = S->pos;
        // Saved before type() consumes the token, because a constructor's name is first read as a
        // type.
        Name* n = S->name;
        AST* t = type();
        // In class A, "A(" is a constructor: one plain identifier, equal to the class name,
        // directly before the parenthesis. In "A f(" the type is followed by a name, so it goes on
        // below as a method.
        if (S->sym == Lparen && !isInterface && F->lastTag == ASTTags::IDENT && n == className) {
            F->append(list, funDefiner(pos, Basic::initS(), mods, nullptr));
        } else {
            if (S->sym == Lparen && F->isExpr) {
                Report::error(S->pos, CompilerErrors::returnTypeRequired);
                // For "foo(int x)" in class A the name already read stays the method's name and an
                // error identifier stands in for the result type, so parameters and body are still
                // parsed.
                t = make<Ident>(pos, Basic::errorS());
            } else {
                pos = S->pos;
                n = ident();
            }
            if (S->sym == Lparen) {
                F->append(list, funDefiner(pos, n, mods, t));
            } else {
                // Passing isInterface as reqInit makes an initializer compulsory for interface
                // fields.
                list = addVarDefiners(list, pos, n, mods, t, isInterface);
                accept(Semicolon);
            }
        }
    }
    localDef = saved;
    return list;
}

// Serves methods and constructors; a constructor comes with the name initS and a null restype.
AST* Parser::funDefiner(int32_t pos, Name* name, int32_t mods, AST* restype) {
    ASTS* params = formals();
    // Brackets after the parameters belong to a method's result. A
    // constructor has none: report them and read past them, so that the
    // throws clause and the body still parse. (A factory may build no tree
    // for a primitive result type: the name tells a constructor.)
    if (S->sym == Lbrack) {
        if (name != Basic::initS()) {
            restype = brackets(restype);
        } else {
            if (S->pos != S->errPos)
                Report::error(S->pos, CompilerErrors::differentSymbolExpected, MessageArg(S->sym2string(Lbrace)));
            brackets(nullptr);
        }
    }
    ASTS* thrown = throwsDcl();
    AST* body = nullptr;
    // A semicolon leaves the body null whatever the modifiers are; whether they permit that is not
    // checked here.
    if (S->sym == Semicolon) S->nextsym();
    else body = block();
    return F->newFunDef(pos, ASTTags::FUNDEF, name, mods, restype, params, thrown, body);
}

ASTS* Parser::formals() {
    ASTS* params = F->newASTS();
    accept(Lparen);
    if (S->sym != Rparen) {
        for (;;) {
            int32_t mods = optFinal();
            AST* ty = type();
            F->append(params, varDcl(mods, ty));
            if (S->sym != Comma) break;
            S->nextsym();
        }
    }
    accept(Rparen);
    return params;
}

ASTS* Parser::throwsDcl() {
    ASTS* thrown = F->newASTS();
    if (S->sym == ThrowsSy) {
        S->nextsym();
        F->append(thrown, type());
        while (S->sym == Comma) {
            S->nextsym();
            F->append(thrown, type());
        }
    }
    return thrown;
}

// Brackets after the name add to the type, so "int a[]" declares an array just as "int[] a" does.
AST* Parser::varDcl(int32_t mods, AST* ty) {
    int32_t pos = S->pos;
    Name* n = ident();
    AST* t = brackets(ty);
    return F->newVarDef(pos, n, mods, t, nullptr);
}

AST* Parser::varDefiner(int32_t pos, Name* name, int32_t mods, AST* ty, bool reqInit) {
    AST* t = brackets(ty);
    AST* init = nullptr;
    if (S->sym == Equals) {
        S->nextsym();
        init = initializer();
    } else if (reqInit) {
        // The error skips to the end of the declaration. For "int a, b = 1;" in an interface it is
        // raised at the comma and recovery stops at the semicolon, so a gets a node without
        // initializer and b gets none.
        syntaxError(CompilerErrors::missingInitializer);
    }
    return F->newVarDef(pos, name, mods, t, init);
}

// Each declarator starts from the same ty node and reads its own brackets: "int a[], b" makes a an
// array and leaves b a plain int. Code that alters ty in place would affect all the names.
ASTS* Parser::addVarDefiners(ASTS* list, int32_t pos, Name* name, int32_t mods, AST* ty, bool reqInit) {
    F->append(list, varDefiner(pos, name, mods, ty, reqInit));
    while (S->sym == Comma) {
        S->nextsym();
        int32_t p = S->pos;
        Name* n = ident();
        F->append(list, varDefiner(p, n, mods, ty, reqInit));
    }
    return list;
}

// Leaves the token after the last declarator unread, so the caller has to deal with the
// terminator.
ASTS* Parser::varDefs(int32_t mods, AST* ty) {
    int32_t pos = S->pos;
    Name* n = ident();
    return addVarDefiners(F->newASTS(), pos, n, mods, ty, false);
}

int32_t Parser::modifiers() {
    int32_t mods = 0;
    if (S->deprecatedFlag) {
        mods = SymTags::SELF_DEPRECATED;
        // Cleared once taken, or the next declaration would count as deprecated too.
        S->deprecatedFlag = false;
    }
    for (;;) {
        int32_t flag;
        switch (S->sym) {
        case PublicSy: flag = SymTags::PUBLIC; break;
        case PrivateSy: flag = SymTags::PRIVATE; break;
        case ProtectedSy: flag = SymTags::PROTECTED; break;
        case StaticSy: flag = SymTags::STATIC; break;
        case FinalSy: flag = SymTags::FINAL; break;
        case SynchronizedSy: flag = SymTags::SYNCHRONIZED; break;
        case VolatileSy: flag = SymTags::VOLATILE; break;
        case TransientSy: flag = SymTags::TRANSIENT; break;
        case NativeSy: flag = SymTags::NATIVE; break;
        case AbstractSy: flag = SymTags::ABSTRACT; break;
        case StrictfpSy: flag = SymTags::STRICTFP; break;
        default: return mods;
        }
        // Reported without skipping, so parsing goes on and the repeated flag changes nothing in
        // the mask. Only repetition is caught here: "public private" passes with both flags set.
        if (mods & flag) Report::error(S->pos, CompilerErrors::repeatedModifier);
        mods |= flag;
        S->nextsym();
    }
}

// Takes at most one final; any further modifier is left for the type parser to meet.
int32_t Parser::optFinal() {
    if (S->sym == FinalSy) {
        S->nextsym();
        return SymTags::FINAL;
    }
    return 0;
}

}  // namespace compiler
