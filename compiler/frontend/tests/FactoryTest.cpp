// Tree lists, the factory's description of the last node, flat names of
// class declarations, and the dependency scanner's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "TestSupport.h"
#include "compiler/frontend/JavaMakerAST.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymTags.h"

namespace compiler::test {
namespace {

// The tests compare Name pointers directly, so they rely on Name::fromString giving the same
// pointer for equal text.
Name* N(const char* s) { return Name::fromString(s); }

TEST(ASTS, GrowthShrinkAndRecycling) {
    FrontendFixture fx;
    AST* t = make<Ident>(0, N("x"));
    ASTS* l = ASTS::make();
    // 33 elements is one more than 32, and the room expected next is 64, so the list grows in
    // larger steps than a single element.
    for (int i = 0; i < 33; i++) l->append(t);
    EXPECT_EQ(l->capacity(), 64);
    EXPECT_EQ(l->shrink().size(), 33u);
    // A list that grew gives its room back and is used again.
    EXPECT_EQ(l->capacity(), ASTS::MIN_LENGTH);
    EXPECT_EQ(ASTS::freeList(), l);
    // shrink() puts the list at the head of the free list and make() takes it from there, so a
    // list must not be used through an old pointer once it has been shrunk.
    EXPECT_EQ(ASTS::make(), l);

    ASTS* five = ASTS::make();
    for (int i = 0; i < 5; i++) five->append(t);
    EXPECT_EQ(five->shrink().size(), 5u);
    EXPECT_EQ(ASTS::freeList(), five);
    ASTS* again = ASTS::make();
    EXPECT_EQ(again, five);
    // A recycled list must come back empty, or the five elements of its earlier use would show up
    // in the next tree.
    EXPECT_EQ(again->length, 0);

    AST* u = make<Ident>(0, N("y"));
    ASTS* full = make<ASTS>(t, u);
    EXPECT_EQ(full->shrink(), (ASTArray{t, u}));

    // Wrapping an empty array still leaves room for one element, so the first append fits without
    // growth.
    ASTS* wrapped = make<ASTS>(ASTArray{});
    EXPECT_EQ(wrapped->capacity(), 1);
    wrapped->append(t);
    EXPECT_EQ(wrapped->capacity(), 1);
}

std::vector<AST*> elemsOf(const ASTArray& l) { return {l.begin(), l.end()}; }

TEST(TreeList, BehavesAsAVectorWithCopiesOfTheirOwn) {
    FrontendFixture fx;
    AST* a = make<Ident>(0, N("a"));
    AST* b = make<Ident>(0, N("b"));
    AST* c = make<Ident>(0, N("c"));
    ASTArray l{a, b};
    ASTArray copy = l;
    // Both a replaced element and an added one are tried on the copy; if the two lists shared
    // room, l would no longer read a, b.
    copy[0] = c;
    copy.push_back(a);
    EXPECT_EQ(elemsOf(l), (std::vector<AST*>{a, b}));
    EXPECT_EQ(elemsOf(copy), (std::vector<AST*>{c, b, a}));

    // Growth one element at a time keeps every element, in order.
    ASTArray grown;
    std::vector<AST*> expected;
    for (int i = 0; i < 1000; i++) {
        // Cycling through three different nodes makes an element lost or moved during growth show
        // up as a mismatch.
        AST* t = i % 3 == 0 ? a : i % 3 == 1 ? b : c;
        grown.push_back(t);
        expected.push_back(t);
    }
    EXPECT_EQ(elemsOf(grown), expected);

    ASTArray edited{a, b};
    edited.insert(edited.begin(), c);
    // The first two entries of expected are a and b, so c, a, b becomes c, a, b, a, b; erasing
    // index 1 then leaves four elements, and at(4) is the first index out of range.
    edited.insert(edited.end(), expected.begin(), expected.begin() + 2);
    EXPECT_EQ(elemsOf(edited), (std::vector<AST*>{c, a, b, a, b}));
    edited.erase(edited.begin() + 1);
    EXPECT_EQ(elemsOf(edited), (std::vector<AST*>{c, b, a, b}));
    EXPECT_THROW(edited.at(4), std::out_of_range);

    // Taking fewer elements reuses the list's own room.
    const AST* const* room = edited.data();
    edited = std::vector<AST*>{b};
    EXPECT_EQ(edited.data(), room);
    EXPECT_EQ(elemsOf(edited), (std::vector<AST*>{b}));

    ASTArray moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), 3u);
}

TEST(TreeList, ElementsLiveInTheZoneCurrentWhenFilled) {
    AST* t = AST::error();
    std::vector<AST*> many(600, t);
    for (int round = 0; round < 3; round++) {
        // Each round a fresh zone, often at the same address: a list must
        // never be placed in the slab of a zone already reset (the address
        // sanitizer reports that as a use after free).
        Zone zone;
        // setCurrent returns the zone it replaces. That one is put back before the reset, so no
        // later allocation goes to a zone about to be destroyed.
        Zone* previous = Zone::setCurrent(&zone);
        ASTArray small{t, t, t};
        ASTArray large(many);
        EXPECT_TRUE(zone.owns(small.data()));
        EXPECT_EQ(std::count(large.begin(), large.end(), t), 600);
        Zone::setCurrent(previous);
        // Both lists are still in scope here and are destroyed after the reset, so their
        // destructors must not touch the elements.
        zone.reset();
    }
}

TEST(TreeFactory, FlagsDescribeTheLastNode) {
    FrontendFixture fx;
    // The flags and last position are state of the factory that the next node overwrites, so each
    // check has to come before another node is made.
    MakeAST f;
    AST* id = f.newIdent(5, N("a"));
    EXPECT_TRUE(f.isExpr && f.isType);
    f.newSelect(7, id, N("b"));
    EXPECT_TRUE(f.isExpr && f.isType);
    EXPECT_EQ(f.lastTag, ASTTags::SELECT);
    EXPECT_EQ(f.lastPos, 7);
    // A subscript clears isType but must leave isExpr as it found it, here true from the select
    // before it.
    bool exprBefore = f.isExpr;
    f.newSubscript(9, id, id);
    EXPECT_FALSE(f.isType);
    EXPECT_EQ(f.isExpr, exprBefore);
    f.newTypeIdent(1, N("int"));
    EXPECT_TRUE(!f.isExpr && f.isType);
    // The same call builds a statement or an expression, and the tag decides which; the statement
    // may have a null else part.
    f.newConditional(2, ASTTags::CONDSTAT, id, id, nullptr);
    EXPECT_FALSE(f.isExpr);
    f.newConditional(2, ASTTags::CONDEXPR, id, id, id);
    EXPECT_TRUE(f.isExpr);
    // Two elements give null even when both are the same node; the count matters, not whether they
    // differ.
    EXPECT_EQ(f.onlyElement(make<ASTS>(id, id)), nullptr);
    EXPECT_EQ(f.onlyElement(make<ASTS>(id)), id);
    // An identifier made with the error name is an error tree.
    EXPECT_EQ(f.newIdent(3, Basic::errorS())->tag, ASTTags::ERROR);
}

TEST(TreeFactory, StringLiteralsOfOneTextShareTheirConstant) {
    FrontendFixture fx;
    MakeAST f;
    ConstTyp* ab = f.newStringConst(SymTags::CLASS, u"ab");
    // A second factory finds the same constant, so the sharing is not kept per factory object.
    EXPECT_EQ(MakeAST().newStringConst(SymTags::CLASS, u"ab"), ab);
    EXPECT_NE(f.newStringConst(SymTags::CLASS, u"abc"), ab);
    EXPECT_EQ(static_cast<StringConst*>(ab)->value, u"ab");
    // A later compile in a zone of its own makes its constants there: none
    // is taken from a zone already reset.
    for (int round = 0; round < 2; round++) {
        Zone zone;
        Zone* previous = Zone::setCurrent(&zone);
        // This is the same factory that made ab, and the text is equal, yet the constant must
        // belong to the new zone; handing out ab here would tie this compile to another zone's
        // memory.
        ConstTyp* again = f.newStringConst(SymTags::CLASS, u"ab");
        EXPECT_TRUE(zone.owns(again));
        EXPECT_EQ(static_cast<StringConst*>(again)->value, u"ab");
        Zone::setCurrent(previous);
    }
}

// Collects flat names in preorder, a class before the classes inside it, with "?" for a class that
// has no flat name. It descends just through the node kinds tested below, so a class inside, say,
// a return expression is not listed.
std::vector<std::string> flatNames(const std::vector<AST*>& trees) {
    std::vector<std::string> out;
    std::function<void(AST*)> walk = [&](AST* t) {
        // Initialisers and class bodies of creations can be absent, so the walk accepts null
        // instead of having each caller test for it.
        if (!t) return;
        if (auto* c = dynamic_cast<ClassDef*>(t)) {
            out.push_back(c->flatname ? c->flatname->toString() : "?");
            for (AST* m : c->body->stats) walk(m);
        } else if (auto* f = dynamic_cast<FunDef*>(t)) {
            if (f->body) walk(f->body);
        } else if (auto* b = dynamic_cast<Block*>(t)) {
            for (AST* s : b->stats) walk(s);
        } else if (auto* e = dynamic_cast<Exec*>(t)) {
            walk(e->expr);
        } else if (auto* n = dynamic_cast<NewClass*>(t)) {
            walk(n->def);
        } else if (auto* v = dynamic_cast<VarDef*>(t)) {
            walk(v->init);
        }
    };
    for (AST* t : trees) walk(t);
    return out;
}

TEST(MakeAST, FlatNames) {
    FrontendFixture fx;
    auto trees = fx.parseUnitTrees(
        "package p;\n"
        "class A {\n"
        "  class B { Object o = new Object() { }; }\n"
        "  void f() { class L { class M { } } new Object() { class Q { } }; }\n"
        "  void g() { class L { } }\n"
        "}\n"
        "class C { Object o = new Object() { }; }\n");
    EXPECT_EQ(fx.log.summary(), "");
    // Anonymous classes are numbered within the outermost class: the one inside B is p.A$1, not
    // p.A$B$1. The one in f is p.A$2, and the two local classes named L stay apart as p.A$1$L and
    // p.A$2$L. Numbering starts again in C, giving p.C$1.
    std::vector<std::string> expected = {"p.A", "p.A$B", "p.A$1", "p.A$1$L", "p.A$1$L$M", "p.A$2", "p.A$2$Q",
                                         "p.A$2$L", "p.C", "p.C$1"};
    EXPECT_EQ(flatNames(trees), expected);
    // A second parse on the same fixture must not inherit the package or the numbering of the
    // first, so T has no prefix.
    trees = fx.parseUnitTrees("class T { class U { } }");
    EXPECT_EQ(flatNames(trees), (std::vector<std::string>{"T", "T$U"}));
}

TEST(MakeAST, DeepNestingGrowsTheTables) {
    FrontendFixture fx;
    std::string src, close;
    for (int i = 0; i < 9; i++) {
        src += "class K" + std::to_string(i) + " { ";
        close += "}";
    }
    auto trees = fx.parseUnitTrees(src + close);
    auto names = flatNames(trees);
    // This has to be an ASSERT, since names[8] below would read past the end if fewer classes were
    // found.
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names[8], "K0$K1$K2$K3$K4$K5$K6$K7$K8");
}

TEST(JavaMakerAST, RecordsPackageImportsAndClasses) {
    FrontendFixture fx;
    auto* f = make<JavaMakerAST>(N("<unnamed>"));
    fx.parseUnit("package p;\nimport q.r.S;\nimport q.r.*;\nimport T;\n"
                 "class A { class B { Object o = new Object() { }; } int x = 1 + 2; }\n",
                 f);
    EXPECT_EQ(fx.log.summary(), "");
    EXPECT_EQ(f->packageName, N("p"));
    // The import of q.r.S and the one of q.r.* name the same package, which is recorded once; T
    // has no package and adds nothing.
    EXPECT_EQ(f->packageRefs, (std::vector<Name*>{N("q.r")}));
    // Classes are listed as their bodies end, innermost first: the anonymous class, then B, then
    // A.
    EXPECT_EQ(f->classDefs, (std::vector<Name*>{N("p.A$1"), N("p.A$B"), N("p.A")}));
    EXPECT_NE(f->firstClassPos, 0);

    auto* g = make<JavaMakerAST>(N("<unnamed>"));
    // The class without a name is a syntax error and is not recorded, while X before it is kept.
    // With no package clause, the name given to the constructor stays.
    fx.parseUnit("class X { } class { }", g);
    EXPECT_EQ(g->packageName, N("<unnamed>"));
    EXPECT_EQ(g->classDefs, (std::vector<Name*>{N("X")}));
}

// The dependency parse reads a unit as the compiler's parse does: brackets
// after a method's parameters belong to its result also where this factory
// builds no tree for a primitive result type; a constructor takes none.
TEST(JavaMakerAST, MethodDeclaratorsWithBracketsAfterTheParameters) {
    struct Case {
        const char* unit;
        bool refused;
    } cases[] = {
        {"class M { int[] f()[] { return null; } }", false},
        {"class M { int f(int a)[][] throws Exception { return null; } }", false},
        {"interface I { boolean g()[]; }", false},
        {"class M { java.util.Vector v()[] { return null; } }", false},
        {"class M { M()[] { } }", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // Each case gets a fixture of its own, so messages from one unit cannot count against the
        // next.
        FrontendFixture fx;
        auto* f = make<JavaMakerAST>(N("<unnamed>"));
        fx.parseUnit(c.unit, f);
        EXPECT_EQ(fx.log.summary().empty(), !c.refused) << fx.log.summary();
        // The class is recorded in the refused case too, so a fault in a member does not lose the
        // class around it.
        EXPECT_EQ(f->classDefs.size(), 1u);
    }
}

}  // namespace
}  // namespace compiler::test
