// Syntax errors: message number, text and position; at most one message per
// token position; recovery goes on to the end of the source.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"

namespace compiler::test {
namespace {

struct Case {
    const char* source;
    const char* messages;  // "number text at line:column" lines
};

// Bodies are wrapped into "class A {\n void f() {\n" ... "\n}\n}\n" where
// `member` is false; the statement text then starts on line 3.
std::string inMethod(const std::string& body) { return "class A {\nvoid f() {\n" + body + "\n}\n}\n"; }

TEST(SyntaxErrors, Table) {
    const Case cases[] = {
        // A missing ';' at a line end is reported at the end of that line; the next statement is skipped.
        {"class A { void f() { x = 1\ny = 2; z = 3; } }", "200 ';' expected at 1:27\n"},
        // An illegal character is one message although it is also an unexpected token.
        {"class A { void f() { int x = # ; } }", "100 illegal character at 1:30\n"},
        {"class A { void f() { int x = ); y = 1; } }", "204 illegal start of expression at 1:30\n"},
        // Skipped text draws no message for a literal after a minus that may be a sign.
        {"class A { void f() { int x = ) - -2147483648 - 9223372036854775808L; } }",
         "204 illegal start of expression at 1:30\n"},
        {"class A { void f() { }", "200 '}' expected at 1:23\n"},
        {"foo bar class A { }", "202 'class' or 'interface' expected at 1:1\n"},
        {"class A { void f() { if (c) int x; } }", "222 no declaration allowed here, use '{' at 1:29\n"},
        {"class A { void f() { if (c) int x, y; } }", "222 no declaration allowed here, use '{' at 1:29\n"},
        {"class A { void f() { a.b; } }", "207 not an expression statement at 1:24\n"},
        {"class A { void f() { a.b c; } }", ""},
        {"class A { void f() { a[i] c; } }", "207 not an expression statement at 1:24\n200 ';' expected at 1:27\n"},
        {"class A { void f() { try { } } }", "209 'try' without 'catch' or 'finally' at 1:22\n"},
        // Recovery skips to the ';' after f(), so the case and the last '}' draw messages of their own.
        {"class A { void f() { switch (x) { f(); case 1: } } }",
         "200 '}' expected at 1:35\n213 'case' outside of switch at 1:40\n202 'class' or 'interface' expected at 1:52\n"},
        // The orphaned label's statements are dropped up to the block's '}', which still closes the block.
        {"class A { void f() { x = 1; case 1: y = 2; } }", "213 'case' outside of switch at 1:29\n"},
        {"class A { void f() { for (a.b; ;) { } } }", "207 not an expression statement at 1:29\n"},
        {"class A { void f() { for (final int i = 0; ; ) { } for (int i = 0, j = 1; i < j; i++, j--) { } } }", ""},
        {"class A { void f() { else x = 1; } }", "210 'else' without 'if' at 1:22\n"},
        {"class A { void f() { finally { } } }", "211 'finally' without 'try' at 1:22\n"},
        {"class A { void f() { catch (E e) { } } }", "212 'catch' without 'try' at 1:22\n"},
        {"class A { void f() { abstract int x; } }", "200 'class' expected at 1:31\n"},
        {"class A { void f() { try x = 1; finally { } } }", "218 '{' required here at 1:26\n"},
        {"import a.b.*.c;\nclass A { }", "200 ';' expected at 1:13\n"},
        {"class A { B() { } }", "215 invalid method declaration; return type required at 1:12\n"},
        {"interface I { int X; int Y = 1; }", "214 missing initializer at 1:20\n"},
        {"class A { final { } }", "203 illegal start of type at 1:17\n"},
        {"class A { public public void f() { } }", "208 repeated modifier at 1:18\n"},
        // A parameter takes one optional final: a second one is where its type
        // must start, and recovery skips through the rest of the class body.
        {"class A { void f(final final int a) { x = ; } void g() { y = ); } }", "203 illegal start of type at 1:24\n"},
        {"class A { void f(int d) { ~d = 4; } }", ""},
        {"class A { Object o = new int[]; }", "200 '{' expected at 1:31\n"},
        {"class A { Object o = new T; }", "201 '(' or '[' expected at 1:27\n"},
        {"class A { int n = int.length; }", "220 basic type cannot be dereferenced at 1:19\n"},
        {"class A { void f() { x = int; } }", "203 illegal start of type at 1:26\n"},
        {"class A { void f() { int; } }", "205 malformed declaration at 1:22\n"},
        {"class A { void f() { x + ; } }", "204 illegal start of expression at 1:26\n"},
        {"class A { void f() { Object o = int[]; } }", "204 illegal start of expression at 1:33\n"},
        // true, false and null are literals, no labels.
        {"class A { void f() { true: ; } }", "207 not an expression statement at 1:22\n200 ';' expected at 1:26\n"},
        {"class A { void f() { null: for (;;) break null; } }", "207 not an expression statement at 1:22\n200 ';' expected at 1:26\n"},
        // super only qualifies a member or calls a constructor; alone it names no value.
        {"class A { Object f() { return super; } }", "200 '.' expected at 1:36\n"},
        {"class A { boolean f() { return super == this; } }", "200 '.' expected at 1:38\n"},
        {"class A { Object f() { return (super); } }", "200 '.' expected at 1:37\n"},
        {"class A { class B { Object f() { return A.super; } } }", "200 '.' expected at 1:48\n"},
        {"class A { Object f() { return super.toString() + A.super.hashCode(); } A() { super(); } }", ""},
        // Recovery goes on: one message per faulty member, the rest parses.
        {"class A {\n void f() { x = ; }\n void g() { y = ); }\n int h() { return 1 }\n}",
         "204 illegal start of expression at 2:17\n204 illegal start of expression at 3:17\n"
         "200 ';' expected at 4:21\n"},
        // A lexical error silences the syntax errors of its token.
        {"class A { void f() { x = 1e39f; } }", "108 numeric overflow at 1:26\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        FrontendFixture fx;
        fx.parseUnit(c.source);
        EXPECT_EQ(fx.log.summary(), c.messages);
    }
}

TEST(SyntaxErrors, RecoveredTreesKeepTheirShape) {
    FrontendFixture fx;
    // try without handlers still yields a try node.
    auto trees = fx.parseUnitTrees(inMethod("try { }"));
    auto* cls = static_cast<ClassDef*>(trees.at(0));
    auto* f = static_cast<FunDef*>(cls->body->stats.at(0));
    EXPECT_EQ(f->body->stats.at(0)->tag, ASTTags::TRY);
    // The last class lacking its '}' is still returned.
    trees = fx.parseUnitTrees("class A { } class B { void f() { }");
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(static_cast<ClassDef*>(trees[1])->name, Name::fromString("B"));
    // if (c) int x; keeps the declaration as the then part.
    trees = fx.parseUnitTrees(inMethod("if (c) int x;"));
    f = static_cast<FunDef*>(static_cast<ClassDef*>(trees.at(0))->body->stats.at(0));
    auto* cond = static_cast<Conditional*>(f->body->stats.at(0));
    EXPECT_EQ(cond->thenpart->tag, ASTTags::VARDEF);
    // B() { } becomes a method named B with an error result type.
    trees = fx.parseUnitTrees("class A { B() { } }");
    f = static_cast<FunDef*>(static_cast<ClassDef*>(trees.at(0))->body->stats.at(0));
    EXPECT_EQ(f->name, Name::fromString("B"));
    EXPECT_EQ(f->dcltyp->tag, ASTTags::ERROR);
    // public public keeps PUBLIC.
    trees = fx.parseUnitTrees("class A { public public void f() { } }");
    f = static_cast<FunDef*>(static_cast<ClassDef*>(trees.at(0))->body->stats.at(0));
    EXPECT_EQ(f->mods, SymTags::PUBLIC);
    // for (a.b; ;) drops the initializer.
    trees = fx.parseUnitTrees(inMethod("for (a.b; ;) { }"));
    f = static_cast<FunDef*>(static_cast<ClassDef*>(trees.at(0))->body->stats.at(0));
    EXPECT_TRUE(static_cast<ForLoop*>(f->body->stats.at(0))->e1.empty());
}

TEST(SyntaxErrors, ExpressionStopsBeforeTrailingText) {
    FrontendFixture fx;
    AST* t = fx.parseExpr("a b");
    EXPECT_EQ(dump(t), "(1 a)");
    EXPECT_EQ(fx.log.summary(), "");
}

}  // namespace
}  // namespace compiler::test
