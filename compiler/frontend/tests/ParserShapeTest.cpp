// Tree shapes and positions for the grammar's edge cases, and the printer's
// parenthesisation and indentation.
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "compiler/frontend/Pretty.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/util/Position.h"

namespace compiler::test {
namespace {

TEST(ParserShape, Expressions) {
    FrontendFixture fx;
    struct {
        const char* text;
        const char* printed;
    } cases[] = {
        {"a = b = c", "a = (b = c)"},
        {"a - b - c", "a - b - c"},
        {"a - (b - c)", "a - (b - c)"},
        {"a || b && c", "a || b && c"},
        {"(a || b) && c", "(a || b) && c"},
        {"a == b instanceof C", "a == b instanceof C"},
        {"\"\" + 1 instanceof String", "\"\" + 1 instanceof String"},
        {"a + (b instanceof C)", "a + (b instanceof C)"},
        {"a < b instanceof C", "a < b instanceof C"},
        {"(a instanceof B) instanceof C", "a instanceof B instanceof C"},
        {"(int) -1", "(int)(- 1)"},
        {"(a) -1", "a - 1"},
        {"(a) (b)", "(a)b"},
        {"(String) \"x\"", "(String)\"x\""},
        {"int.class", "int.class"},
        {"int[].class", "int[].class"},
        {"Outer.this", "Outer.this"},
        {"Outer.super.m()", "Outer.super.m()"},
        {"o.new Inner()", "o.new Inner()"},
        {"new int[3][]", "new int[3][]"},
        {"new int[][] {{1}, {}}", "new int[][] {{1}, {}}"},
        {"c ? a : b ? d : e", "c ? a : b ? d : e"},
        {"(c ? a : b) ? d : e", "(c ? a : b) ? d : e"},
        {"-2147483648", "- 0x80000000"},
        {"'\\n' + \"\\u00e9\\\"\"", "'\\n' + \"\\u00e9\\\"\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        AST* t = fx.parseExpr(c.text);
        EXPECT_EQ(printTree(t), c.printed);
        AST* again = fx.parseExpr(printTree(t));
        EXPECT_EQ(dump(again), dump(t));
    }
    EXPECT_EQ(fx.log.summary(), "");
}

TEST(ParserShape, OperatorPositions) {
    FrontendFixture fx;
    // Every node made while reducing carries the position of its own operator.
    auto* plus = static_cast<Binop*>(fx.parseExpr("a + b * c"));
    EXPECT_EQ(plus->tag, ASTTags::PLUS);
    EXPECT_EQ(Position::column(plus->pos), 3);
    EXPECT_EQ(Position::column(plus->right->pos), 7);
    auto* call = fx.parseExpr("f.g(x)");
    EXPECT_EQ(Position::column(call->pos), 4);
    auto* cast = fx.parseExpr("(T) x");
    EXPECT_EQ(cast->tag, ASTTags::CAST);
    EXPECT_EQ(Position::column(cast->pos), 1);
}

TEST(ParserShape, Statements) {
    FrontendFixture fx;
    auto body = [&](const std::string& s) {
        auto trees = fx.parseUnitTrees("class A { void f() { " + s + " } }");
        auto* f = static_cast<FunDef*>(static_cast<ClassDef*>(trees.at(0))->body->stats.at(0));
        return f->body->stats;
    };
    auto* ifs = static_cast<Conditional*>(body("if (c) x = 1;").at(0));
    ASSERT_EQ(ifs->thenpart->tag, ASTTags::BLOCK);
    EXPECT_EQ(static_cast<Block*>(ifs->thenpart)->stats.at(0)->tag, ASTTags::EXEC);
    auto* lab = static_cast<Labelled*>(body("label: x++;").at(0));
    EXPECT_EQ(lab->stat->tag, ASTTags::EXEC);
    auto decl = body("a.b c;");
    ASSERT_EQ(decl.at(0)->tag, ASTTags::VARDEF);
    EXPECT_EQ(static_cast<VarDef*>(decl[0])->dcltyp->tag, ASTTags::SELECT);
    auto* tr = static_cast<Try*>(body("try { } catch (final IOException e) { }").at(0));
    EXPECT_EQ(tr->catchers.at(0)->params.at(0)->mods, SymTags::FINAL);
    auto two = body("int a[], b;");
    EXPECT_EQ(static_cast<VarDef*>(two.at(0))->dcltyp->tag, ASTTags::ARRAYTYPE);
    EXPECT_EQ(static_cast<VarDef*>(two.at(1))->dcltyp->tag, ASTTags::IDENT);
    EXPECT_EQ(fx.log.summary(), "");
}

TEST(ParserShape, Declarations) {
    FrontendFixture fx;
    auto trees = fx.parseUnitTrees(
        "package p; import java.util.*;\n"
        "class A { A() { } void A() { } static { } { } int f()[] { return null; }\n"
        "  /** @deprecated */ int old;\n"
        "  void m() { class L { class M { } } Object o = new Object() { }; } }\n");
    EXPECT_EQ(fx.log.summary(), "");
    ASSERT_EQ(trees.size(), 3u);
    auto* imp = static_cast<Import*>(trees[1]);
    EXPECT_EQ(imp->pid->name, Name::fromString("*"));
    auto& members = static_cast<ClassDef*>(trees[2])->body->stats;
    auto* ctor = static_cast<FunDef*>(members[0]);
    EXPECT_EQ(ctor->name, Name::fromString("<init>"));
    EXPECT_EQ(ctor->dcltyp, nullptr);
    EXPECT_EQ(static_cast<FunDef*>(members[1])->name, Name::fromString("A"));
    EXPECT_EQ(static_cast<Block*>(members[2])->mods, SymTags::STATIC);
    EXPECT_EQ(static_cast<Block*>(members[3])->mods, 0);
    EXPECT_EQ(static_cast<FunDef*>(members[4])->dcltyp->tag, ASTTags::ARRAYTYPE);
    EXPECT_TRUE(static_cast<VarDef*>(members[5])->mods & SymTags::SELF_DEPRECATED);
    auto* m = static_cast<FunDef*>(members[6]);
    auto* local = static_cast<ClassDef*>(m->body->stats[0]);
    EXPECT_TRUE(local->mods & SymTags::LOCAL_CLASS);
    EXPECT_FALSE(static_cast<ClassDef*>(local->body->stats[0])->mods & SymTags::LOCAL_CLASS);
    auto* anon = static_cast<NewClass*>(static_cast<VarDef*>(m->body->stats[1])->init);
    EXPECT_TRUE(static_cast<ClassDef*>(anon->def)->mods & SymTags::LOCAL_CLASS);

    trees = fx.parseUnitTrees("package p; import a.b;");
    EXPECT_EQ(trees.size(), 2u);
}

TEST(Pretty, ParenthesesAndIndentation) {
    std::ostringstream out;
    std::ostream* old = Pretty::setOut(&out);
    Pretty::open(SyntaxConstants::mulPrec, SyntaxConstants::addPrec);
    Pretty::open(SyntaxConstants::addPrec, SyntaxConstants::addPrec);
    EXPECT_EQ(out.str(), "(");
    out.str("");
    Pretty::indent();
    Pretty::indent();
    Pretty::undent();
    Pretty::align();
    EXPECT_EQ(out.str(), "   ");
    out.str("");
    {
        FrontendFixture fx;
        AST* a = fx.parseExpr("a");
        AST* b = fx.parseExpr("b");
        AST::printStats({a, b});
        EXPECT_EQ(out.str(), "   a;\n   b;\n");
        out.str("");
        AST::printSeq({a, b, a});
        EXPECT_EQ(out.str(), "a, b, a");
    }
    Pretty::undent();
    Pretty::setOut(old);
    EXPECT_EQ(Pretty::lmargin, 0);
}

}  // namespace
}  // namespace compiler::test
