// The lowering's tree builders: shapes of the built trees (printed back as
// Java text), the symbols and types they carry, positions, and when a class
// can be named by its simple name.
#include "AttrTestSupport.h"
#include "TestSupport.h"
#include "compiler/frontend/trans/TransUtil.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/util/Queue.h"

namespace compiler::test {

class TransUtilTest : public AttrFixture {
protected:
    TransUtil b{1234};
    std::string text(AST* t) { return printTree(t); }
};

TEST_F(TransUtilTest, NamesAndQualifiedNames) {
    EXPECT_EQ(ASTTags::IDENT, b.Qualid(n("x"))->tag);
    AST* q = b.Qualid(n("a.b.c"));
    ASSERT_EQ(ASTTags::SELECT, q->tag);
    auto* s = static_cast<Select*>(q);
    EXPECT_EQ(n("c"), s->name);
    ASSERT_EQ(ASTTags::SELECT, s->struc->tag);
    EXPECT_EQ(n("b"), static_cast<Select*>(s->struc)->name);
    EXPECT_EQ(n("a"), static_cast<Ident*>(static_cast<Select*>(s->struc)->struc)->name);
    EXPECT_EQ(1234, q->pos);
    EXPECT_EQ(n("x$0"), TransUtil::paramName(0));
    EXPECT_EQ(n("x$12"), TransUtil::paramName(12));
    EXPECT_EQ(TransUtil::paramName(3), TransUtil::paramName(3));
}

TEST_F(TransUtilTest, ConstructorsBuiltForAnonymousClasses) {
    FunDef* d = b.DefaultConstructor(PUBLIC | FINAL, false, {proj->intTyp});
    EXPECT_EQ(PUBLIC, d->mods);
    EXPECT_EQ(Basic::initS(), d->name);
    EXPECT_EQ(nullptr, d->dcltyp);
    ASSERT_EQ(1u, d->params.size());
    EXPECT_EQ(n("x$0"), d->params[0]->name);
    EXPECT_EQ("int", text(d->params[0]->dcltyp));
    ASSERT_EQ(1u, d->body->stats.size());
    EXPECT_EQ("super(x$0)", text(d->body->stats[0]));

    VarDefArray ps = b.JavaParams({proj->intTyp, proj->longTyp});
    EXPECT_EQ("x$0.super(x$1)", text(b.SuperCall(true, ps)));
    EXPECT_EQ("super(x$0, x$1)", text(b.SuperCall(false, ps)));
    FunDef* q = b.DefaultConstructor(PRIVATE | STATIC, true, {proj->objectTyp, proj->intTyp});
    EXPECT_EQ(PRIVATE, q->mods);
    EXPECT_EQ("x$0.super(x$1)", text(q->body->stats[0]));
}

TEST_F(TransUtilTest, ErrorTypesGiveTheSharedErrorTree) {
    EXPECT_EQ(AST::error(), b.JavaType(Predef::errTyp));
    EXPECT_EQ(AST::error(), b.JavaType(Predef::anyTyp));
    EXPECT_EQ(AST::error(), b.Type(Predef::errTyp));
    EXPECT_EQ(AST::error(), b.Type(Predef::anyTyp));
    Typ* fun = FunTyp::make({}, proj->voidTyp, nullptr);
    try {
        b.JavaType(fun);
        ADD_FAILURE() << "no error";
    } catch (const CompilerError& e) {
        EXPECT_EQ(0, std::string(e.what()).rfind("unexpected type: ", 0));
    }
    EXPECT_THROW(b.Type(proj->nullTyp), CompilerError);
}

TEST_F(TransUtilTest, LiteralsCarryTheirConstant) {
    struct Row {
        ConstTyp* c;
        int tag;
        Obj* ident;  // set when the result is the identifier of a predefined constant
    };
    const Row rows[] = {
        {IntConst::make(INT, 7), ASTTags::INTLIT, nullptr},
        {IntConst::make(BYTE, 7), ASTTags::INTLIT, nullptr},
        {IntConst::make(CHAR, 'a'), ASTTags::CHARLIT, nullptr},
        {LongConst::make(LONG, 1), ASTTags::LONGLIT, nullptr},
        {FloatConst::make(FLOAT, 1.5f), ASTTags::FLOATLIT, nullptr},
        {DoubleConst::make(DOUBLE, 2.5), ASTTags::DOUBLELIT, nullptr},
        {StringConst::make(CLASS, u"s"), ASTTags::STRINGLIT, nullptr},
        {IntConst::make(BOOLEAN, 1), ASTTags::IDENT, proj->trueConst},
        {IntConst::make(BOOLEAN, 0), ASTTags::IDENT, proj->falseConst},
    };
    for (const Row& r : rows) {
        AST* t = b.Literal(r.c);
        EXPECT_EQ(r.tag, t->tag) << r.c->toString();
        EXPECT_EQ(r.c, t->typ);
        EXPECT_EQ(1234, t->pos);
        if (r.ident != nullptr) {
            EXPECT_EQ(r.ident, static_cast<Ident*>(t)->obj);
        }
    }
    EXPECT_EQ(proj->nullConst, b.Null()->obj);
}

TEST_F(TransUtilTest, ClassNamesQualifiedAndUnqualified) {
    enter({{"p/Outer.java", "package p; import java.util.*; import java.awt.*;\n"
                            "public class Outer { class Inner {} void m() { class Loc {} } }"}});
    ASSERT_EQ("", join(log.lines));
    TopLevel* unit = units[0];
    b.toplevel = unit;
    ClassObj* outer = cls("p.Outer");
    ClassObj* inner = cls("p.Outer$Inner");
    ASSERT_NE(nullptr, outer);
    ASSERT_NE(nullptr, inner);

    EXPECT_EQ("Outer.Inner", text(b.ClassName(inner)));
    AST* qi = b.QualIdent(inner);
    EXPECT_EQ("p.Outer$Inner", text(qi));
    EXPECT_EQ(inner, static_cast<Select*>(qi)->obj);
    EXPECT_EQ(inner->typ, qi->typ);

    // Own package first; a name two on-demand imports supply is ambiguous.
    EXPECT_TRUE(b.unqualifiable(outer));
    auto* list = static_cast<ClassObj*>(Attr::loadClass(0, unit->env, n("java.util.List")));
    ASSERT_EQ(TYP, list->kind);
    EXPECT_FALSE(b.unqualifiable(list));
    EXPECT_EQ("java.util.List", text(b.Type(list->typ)));
    EXPECT_EQ("java.util.List", text(b.JavaType(list->typ)));
    auto* vector = static_cast<ClassObj*>(Attr::loadClass(0, unit->env, n("java.util.Vector")));
    EXPECT_TRUE(b.unqualifiable(vector));
    EXPECT_EQ("Vector", text(b.Type(vector->typ)));
    EXPECT_EQ("Vector[]", text(b.Type(ArrayTyp::make(vector->typ))));

    ClassObj* loc = ClassObj::newClass(0, n("Loc"), make<FunObj>(0, n("m"), nullptr, outer));
    EXPECT_TRUE(b.unqualifiable(loc));
    TransUtil unitless;
    EXPECT_FALSE(unitless.unqualifiable(outer));
}

TEST_F(TransUtilTest, SymbolBuildersBindTreesAndPositions) {
    enter({{"A.java", "class A { int f; }"}});
    ClassObj* a = cls("A");
    ASSERT_NE(nullptr, a);
    b.toplevel = units[0];

    Ident* id = make<Ident>(99, n("f"));
    Typeop* c1 = b.cast(id, proj->longTyp);
    Typeop* c2 = b.Cast(id, proj->longTyp);
    EXPECT_EQ(99, c1->pos);
    EXPECT_EQ(99, c2->pos);
    EXPECT_EQ(nullptr, c1->typ);
    EXPECT_EQ(proj->longTyp, c2->typ);

    VarObj* f = make<VarObj>(0, n("f"), proj->intTyp, a);
    VarObj* p = make<VarObj>(0, n("p"), proj->intTyp, nullptr);
    Exec* init = b.initField(f, p);
    EXPECT_EQ("this.f = p", text(init));
    auto* as = static_cast<Assignop*>(init->expr);
    EXPECT_EQ(proj->intTyp, as->typ);
    EXPECT_EQ(f, static_cast<Select*>(as->left)->obj);
    EXPECT_EQ(a, static_cast<Self*>(static_cast<Select*>(as->left)->struc)->cobj);

    FunObj* k = make<FunObj>(0, Basic::initS(), FunTyp::make({proj->intTyp}, proj->voidTyp, nullptr), a);
    Self* th = b.This(k);
    EXPECT_EQ(k, th->constructor);
    EXPECT_EQ(a, th->cobj);
    EXPECT_EQ(k->typ, th->typ);
    Self* su = b.Super(a);
    EXPECT_EQ(proj->objectClass, su->cobj);

    a->pos = 4321;
    ClassObj* sig = ClassObj::newClass(STATIC | INTERFACE, n("1"), a);
    sig->flatname = n("A$1");
    sig->locals = make<Scope>(nullptr, sig);
    sig->pos = 555;
    ClassDef* cd = b.ClassDef(sig, units[0]->env);
    EXPECT_EQ(555, cd->pos);
    EXPECT_EQ(n("A$1"), cd->name);
    EXPECT_EQ(INTERFACE, cd->mods);
    EXPECT_TRUE(cd->body->stats.empty());
    EXPECT_EQ(cd, cd->localEnv->enclClass);
    EXPECT_EQ(sig, cd->clinit->owner);
    EXPECT_TRUE(cd->localEnv->scope->valid && !cd->localEnv->scope->buried);
}

TEST_F(TransUtilTest, MethodDefinitionFromSymbol) {
    enter({{"A.java", "class A { int f; }"}});
    ClassObj* a = cls("A");
    b.toplevel = units[0];
    auto* cd = static_cast<ClassDef*>(units[0]->defs[0]);
    ASSERT_NE(nullptr, cd->localEnv);
    FunObj* m = make<FunObj>(STATIC | SYNTHETIC, n("access$0"),
                             FunTyp::make({a->typ, proj->intTyp}, proj->intTyp, nullptr), a);
    FunDef* d = b.FunDef(m, ASTArray{}, cd->localEnv);
    ASSERT_EQ(2u, d->params.size());
    EXPECT_EQ(n("x$1"), d->params[1]->name);
    EXPECT_EQ(m, d->params[1]->obj->owner);
    EXPECT_EQ(VarObj::SEEN, static_cast<VarObj*>(d->params[1]->obj)->adr);
    EXPECT_EQ(proj->intTyp, d->params[1]->typ);
    EXPECT_EQ("int", text(d->dcltyp));
    EXPECT_TRUE(d->localEnv->isStatic);
    EXPECT_EQ(d, d->localEnv->enclMeth);
    ASSERT_NE(nullptr, d->body->localEnv);
    // Both scopes were left again: the class scope takes entries, and it now holds the method.
    EXPECT_TRUE(a->locals->valid && !a->locals->buried);
    EXPECT_EQ(m, a->locals->lookup(n("access$0"))->obj);
    EXPECT_EQ(a->locals->sentinel(), a->locals->lookup(n("x$0")));

    // A return of a non-void call names its method; a void call is a statement.
    AST* call = b.Apply(b.Ident(static_cast<Obj*>(m)), {});
    call->typ = proj->intTyp;
    AST* r = b.Call(call, d);
    ASSERT_EQ(ASTTags::RETURN, r->tag);
    EXPECT_EQ(d, static_cast<Return*>(r)->enclBlock);
    call->typ = proj->voidTyp;
    EXPECT_EQ(ASTTags::EXEC, b.Call(call, d)->tag);
    EXPECT_EQ(ASTTags::EXEC, b.Call(call, proj->voidTyp)->tag);
    EXPECT_EQ(ASTTags::RETURN, b.Call(call, proj->intTyp)->tag);
}

TEST_F(TransUtilTest, ArrayHelpers) {
    AST* x = b.Ident(n("x"));
    AST* y = b.Ident(n("y"));
    ASTArray none;
    ASTArray one{x};
    EXPECT_EQ(one, TransUtil::append(none, one));
    EXPECT_EQ(one, TransUtil::append(one, none));
    EXPECT_EQ((ASTArray{x, y}), TransUtil::append(one, ASTArray{y}));
    EXPECT_EQ((ASTArray{y, x}), TransUtil::append(y, one));
    EXPECT_EQ((ASTArray{x, y}), TransUtil::append(one, y));
    Queue q;
    q.append(x);
    q.append(y);
    EXPECT_EQ((ASTArray{x, y}), TransUtil::toArray(&q));
}

}  // namespace compiler::test
