// The lowering on attributed trees: lifted classes and their names, the
// synthetic this$0 / val$ fields and parameters, access methods and their
// numbering, constructor parameters first, and a clean state between units.
#include "TransTestSupport.h"

namespace compiler::test {

class TransInnerTest : public TransFixture {};

TEST_F(TransInnerTest, UnitWithoutNestedClassesIsNotLowered) {
    ClassDef* a = top("A");
    constructor(a);
    unit->nestedClasses = false;
    EXPECT_FALSE(unit->flatten());
    EXPECT_EQ(1u, unit->defs.size());
    EXPECT_EQ(0, sym(a)->modifiers & THIS0FIRST);
}

TEST_F(TransInnerTest, MemberClassUsesOuterInstanceAndPrivateField) {
    ClassDef* outer = top("Outer");
    VarObj* secret = field(outer, "secret", proj->intTyp, PRIVATE);
    VarObj* plain = field(outer, "plain", proj->intTyp);
    constructor(outer);
    ClassDef* inner = member(outer, "Outer$Inner", PROTECTED);
    FunDef* ik = constructor(inner);
    FunDef* get = method(inner, "get", proj->intTyp);
    auto* sum = make<Binop>(0, ASTTags::PLUS, id(secret), id(plain));
    sum->typ = proj->intTyp;
    get->body->stats.push_back(make<Return>(0, sum));
    FunDef* set = method(inner, "set", proj->voidTyp);
    auto* as = b.Assign(id(secret), b.Literal(IntConst::make(INT, 5)));
    as->typ = proj->intTyp;
    set->body->stats.push_back(stat(as));
    FunDef* mk = method(outer, "make", proj->voidTyp);
    NewClass* creation = newObj(sym(inner), sym(ik), {}, thisOf(outer));
    mk->body->stats.push_back(stat(creation));

    lower();
    EXPECT_EQ((std::vector<std::string>{"Outer", "Outer$Inner"}), defNames());
    ClassObj* ic = sym(inner);
    EXPECT_EQ(PUBLIC, inner->mods);
    EXPECT_NE(0, ic->modifiers & THIS0FIRST);
    auto* this0 = dynamic_cast<VarObj*>(memberNamed(ic, "this$0"));
    ASSERT_NE(nullptr, this0);
    EXPECT_EQ(SYNTHETIC | FINAL, this0->modifiers & (SYNTHETIC | FINAL | PRIVATE));
    EXPECT_EQ(sym(outer)->typ, this0->typ);

    // The outer instance comes first and is stored right before the super
    // call, so that methods the superclass constructor calls see it.
    EXPECT_EQ((std::vector<std::string>{"this$0"}), paramNames(ik));
    ASSERT_EQ(2u, ik->body->stats.size());
    EXPECT_EQ("this.this$0 = this$0", text(ik->body->stats[0]));
    EXPECT_EQ("super()", text(ik->body->stats[1]));
    EXPECT_EQ(sym(outer)->typ, (*sym(ik)->typ->argTyps())[0]);

    // A private field read and written from the inner class: two access
    // methods numbered in the order of first use; a plain field goes
    // through this$0.
    EXPECT_EQ("return Outer.access$0(this$0) + this$0.plain", text(get->body->stats[0]));
    EXPECT_EQ("Outer.access$1(this$0, 5)", text(set->body->stats[0]));
    auto* a0 = dynamic_cast<FunObj*>(memberNamed(sym(outer), "access$0"));
    auto* a1 = dynamic_cast<FunObj*>(memberNamed(sym(outer), "access$1"));
    ASSERT_NE(nullptr, a0);
    ASSERT_NE(nullptr, a1);
    EXPECT_EQ(SYNTHETIC | STATIC, a0->modifiers);
    EXPECT_EQ((std::vector<Typ*>{sym(outer)->typ}), *a0->typ->argTyps());
    EXPECT_EQ((std::vector<Typ*>{sym(outer)->typ, proj->intTyp}), *a1->typ->argTyps());
    EXPECT_NE(0, secret->modifiers & CAPTURED);
    std::string outerText = text(outer);
    EXPECT_NE(std::string::npos, outerText.find("return x$0.secret")) << outerText;
    EXPECT_NE(std::string::npos, outerText.find("return x$0.secret = x$1")) << outerText;

    // The creation passes the outer instance.
    EXPECT_EQ("new Outer$Inner(this)", text(creation));
    EXPECT_EQ(nullptr, creation->encl);
}

TEST_F(TransInnerTest, CapturedLocalsBecomeFieldsAndParameters) {
    ClassDef* a = top("A");
    constructor(a);
    FunDef* m = method(a, "m", proj->voidTyp, {proj->intTyp});
    VarObj* x = localVar(m, "x", proj->intTyp, id(m->params[0]->obj));

    // L reads x in a method and already has a field val$x.
    ClassDef* l = local(m, "A$1$L");
    m->body->stats.push_back(l);
    field(l, "val$x", proj->intTyp);
    FunDef* lk = constructor(l);
    FunDef* f = method(l, "f", proj->intTyp);
    f->body->stats.push_back(make<Return>(0, use(x)));

    // K uses x only in its constructor.
    ClassDef* k = local(m, "A$1$K");
    m->body->stats.push_back(k);
    VarObj* y = field(k, "y", proj->intTyp);
    FunDef* kk = constructor(k);
    auto* as = b.Assign(id(y), use(x));
    as->typ = proj->intTyp;
    kk->body->stats.push_back(stat(as));

    NewClass* nl = newObj(sym(l), sym(lk));
    NewClass* nk = newObj(sym(k), sym(kk));
    m->body->stats.push_back(stat(nl));
    m->body->stats.push_back(stat(nk));

    lower();
    EXPECT_EQ((std::vector<std::string>{"A", "A$1$L", "A$1$K"}), defNames());
    // The local class definitions left the method body.
    for (AST* s : m->body->stats) EXPECT_NE(ASTTags::CLASSDEF, s->tag);
    EXPECT_NE(0, sym(l)->modifiers & LOCAL_CLASS);
    EXPECT_EQ(sym(a), sym(l)->owner);

    // The clash form, declared, stored before the super call, read as a field.
    auto* copy = dynamic_cast<VarObj*>(memberNamed(sym(l), "val$x$1"));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(SYNTHETIC | FINAL | PRIVATE, copy->modifiers & (SYNTHETIC | FINAL | PRIVATE));
    EXPECT_EQ((std::vector<std::string>{"val$x$1"}), paramNames(lk));
    EXPECT_EQ("this.val$x$1 = val$x$1", text(lk->body->stats.at(0)));
    EXPECT_EQ("return this.val$x$1", text(f->body->stats[0]));
    // No enclosing instance is used: no this$0 anywhere.
    EXPECT_EQ(nullptr, memberNamed(sym(l), "this$0"));

    // Used only in the constructor: a parameter, no field, no assignment.
    EXPECT_EQ((std::vector<std::string>{"val$x"}), paramNames(kk));
    EXPECT_EQ(nullptr, memberNamed(sym(k), "val$x"));
    ASSERT_EQ(2u, kk->body->stats.size());
    EXPECT_EQ("y = val$x", text(kk->body->stats[1]));
    auto* rhs = static_cast<Ident*>(static_cast<Assignop*>(static_cast<Exec*>(kk->body->stats[1])->expr)->right);
    EXPECT_EQ(kk->params[0]->obj, rhs->obj);

    // The method passes its own local.
    EXPECT_EQ("new A$1$L(x)", text(nl));
    EXPECT_EQ(x, static_cast<Ident*>(nl->args[0])->obj);
    EXPECT_EQ("new A$1$K(x)", text(nk));
    EXPECT_EQ((std::vector<Typ*>{proj->intTyp}), *sym(kk)->typ->argTyps());
}

// A local class made inside another local class's constructor gets the
// captured value from that constructor's parameter, not from the local of
// the enclosing method nor from a field not yet assigned.
TEST_F(TransInnerTest, CreationInsideLocalConstructorUsesItsParameter) {
    ClassDef* a = top("A");
    constructor(a);
    FunDef* m = method(a, "m", proj->voidTyp, {proj->intTyp});
    VarObj* x = localVar(m, "x", proj->intTyp, id(m->params[0]->obj));
    ClassDef* p = local(m, "A$1$P");
    m->body->stats.push_back(p);
    FunDef* pk = constructor(p);
    FunDef* g = method(p, "g", proj->intTyp);
    g->body->stats.push_back(make<Return>(0, use(x)));
    ClassDef* q = local(m, "A$1$Q");
    m->body->stats.push_back(q);
    FunDef* qk = constructor(q);
    NewClass* inner = newObj(sym(p), sym(pk));
    qk->body->stats.push_back(stat(inner));
    NewClass* outer = newObj(sym(q), sym(qk));
    m->body->stats.push_back(stat(outer));

    lower();
    EXPECT_EQ((std::vector<std::string>{"val$x"}), paramNames(qk));
    ASSERT_EQ(1u, inner->args.size());
    ASSERT_EQ(ASTTags::IDENT, inner->args[0]->tag) << text(inner);
    EXPECT_EQ(qk->params[0]->obj, static_cast<Ident*>(inner->args[0])->obj);
    EXPECT_EQ("new A$1$P(val$x)", text(inner));
    EXPECT_EQ("new A$1$Q(x)", text(outer));
}

TEST_F(TransInnerTest, AccessNumbersSkipExistingNamesAndRestartPerUnit) {
    auto build = [this](bool existing) {
        ClassDef* outer = top("Outer");
        VarObj* s = field(outer, "s", proj->intTyp, PRIVATE | STATIC);
        if (existing) method(outer, "access$0", proj->voidTyp, {}, STATIC);
        constructor(outer);
        ClassDef* nested = member(outer, "Outer$N", STATIC | PRIVATE);
        constructor(nested);
        FunDef* f = method(nested, "f", proj->intTyp);
        f->body->stats.push_back(make<Return>(0, id(s)));
        return f;
    };
    FunDef* f = build(true);
    lower();
    EXPECT_EQ("return Outer.access$1()", text(f->body->stats[0]));
    ClassDef* nested = static_cast<ClassDef*>(unit->defs[1]);
    EXPECT_EQ(0, nested->mods);  // neither private nor static in the class file

    // A later unit starts over at access$0.
    newUnit();
    FunDef* g = build(false);
    lower();
    EXPECT_EQ("return Outer.access$0()", text(g->body->stats[0]));
}

TEST_F(TransInnerTest, InternalErrorLeavesNoStateForTheNextUnit) {
    ClassDef* bad = top("Bad");
    constructor(bad);
    ClassDef* bi = member(bad, "Bad$I");
    FunDef* bik = constructor(bi);
    FunDef* bm = method(bad, "m", proj->voidTyp);
    bm->body->stats.push_back(stat(newObj(sym(bi), sym(bik), {}, thisOf(bad))));
    bm->body->stats.push_back(stat(make<Case>(0, nullptr, nullptr)));  // no expression
    unit->nestedClasses = true;
    try {
        unit->flatten();
        ADD_FAILURE() << "no internal error";
    } catch (const CompilerError& e) {
        EXPECT_EQ(std::string("transExpr ") + std::to_string(ASTTags::CASE), e.what());
    }
    EXPECT_TRUE(TransInner::fixupNodes().isEmpty());
    EXPECT_TRUE(TransInner::topdefs().empty());
    EXPECT_EQ(nullptr, TransInner::enclConstr);
    EXPECT_EQ(0, FreeVars::totalNum);

    newUnit();
    ClassDef* outer = top("Outer");
    constructor(outer);
    ClassDef* inner = member(outer, "Outer$I");
    FunDef* ik = constructor(inner);
    lower();
    EXPECT_EQ((std::vector<std::string>{"Outer", "Outer$I"}), defNames());
    EXPECT_EQ((std::vector<std::string>{"this$0"}), paramNames(ik));
    // Nothing of the failed unit was fixed along with this one.
    EXPECT_TRUE(bik->params.empty());
}

TEST_F(TransInnerTest, LiftedClassesOrderNamesModifiersAndImports) {
    ClassDef* outer = top("Outer");
    constructor(outer);
    ClassDef* mid = member(outer, "Outer$Mid", PROTECTED);
    member(mid, "Outer$Mid$Deep", PRIVATE | STATIC);
    top("Other", PUBLIC);
    // import Outer.Mid; (a member class through its enclosing class) and import java.util.Vector;
    Ident* q = b.Ident(static_cast<Obj*>(sym(outer)));
    auto* memberImport = make<Import>(0, b.Select(q, n("Mid")));
    auto* classImport = make<Import>(0, b.Select(b.Select(b.Ident(n("java")), n("util")), n("Vector")));
    unit->defs.insert(unit->defs.begin(), {memberImport, classImport});
    lower();
    // Top-level classes in source order, then the lifted ones innermost first.
    EXPECT_EQ((std::vector<std::string>{"Outer", "Other", "Outer$Mid$Deep", "Outer$Mid"}), defNames());
    ASSERT_EQ(ASTTags::IMPORT, unit->defs[0]->tag);
    EXPECT_EQ(classImport, unit->defs[0]);
    EXPECT_EQ(ASTTags::CLASSDEF, unit->defs[1]->tag);
    EXPECT_EQ(PUBLIC, mid->mods);
    EXPECT_EQ(0, static_cast<ClassDef*>(unit->defs[3])->mods & (PRIVATE | STATIC | PROTECTED));
    EXPECT_TRUE(outer->body->stats.size() == 1);  // only its constructor is left
}

TEST_F(TransInnerTest, OuterThisChainsUseParameterInConstructorAndFieldElsewhere) {
    ClassDef* o = top("O");
    constructor(o);
    ClassDef* a = member(o, "O$A");
    constructor(a);
    ClassDef* bb = member(a, "O$A$B");
    auto outerThis = [&]() {
        compiler::Self* t = b.Self(ASTTags::THIS, b.Ident(static_cast<Obj*>(sym(o))));
        t->cobj = sym(o);
        t->typ = sym(o)->typ;
        return t;
    };
    FunDef* bk = constructor(bb);
    VarObj* keep = field(bb, "keep", sym(o)->typ);
    auto* init = b.Assign(id(keep), outerThis());
    init->typ = sym(o)->typ;
    bk->body->stats.push_back(stat(init));
    FunDef* m = method(bb, "m", sym(o)->typ);
    m->body->stats.push_back(make<Return>(0, outerThis()));
    lower();

    auto* inCtor = static_cast<Assignop*>(static_cast<Exec*>(bk->body->stats.back())->expr)->right;
    EXPECT_EQ("this$0.this$0", text(inCtor));
    auto* first = static_cast<Ident*>(static_cast<Select*>(inCtor)->struc);
    EXPECT_EQ(sym(bk), first->obj->owner);  // the constructor's parameter
    EXPECT_EQ(memberNamed(sym(a), "this$0"), static_cast<Select*>(inCtor)->obj);
    auto* inMethod = static_cast<Return*>(m->body->stats[0])->expr;
    EXPECT_EQ("this$0.this$0", text(inMethod));
    EXPECT_EQ(memberNamed(sym(bb), "this$0"), static_cast<Ident*>(static_cast<Select*>(inMethod)->struc)->obj);
    // The parameter comes first and initializes the field before the super call.
    EXPECT_EQ("this$0", paramNames(bk).at(0));
    EXPECT_EQ("this.this$0 = this$0", text(bk->body->stats.at(0)));
}

TEST_F(TransInnerTest, QualifiedSuperCallGoesThroughBridgeAndAccessMethod) {
    ClassDef* base = top("Base");
    constructor(base);
    FunDef* bm = method(base, "m", proj->intTyp, {proj->intTyp});
    ClassDef* o = cls("O", 0, pkg, unit->env, sym(base));
    unit->defs.push_back(o);
    constructor(o);
    ClassDef* inner = member(o, "O$I");
    constructor(inner);
    FunDef* f = method(inner, "f", proj->intTyp);
    compiler::Self* sup = b.Self(ASTTags::SUPER, b.Ident(static_cast<Obj*>(sym(o))));
    sup->cobj = sym(base);
    sup->typ = sym(base)->typ;
    Select* sel = b.Select(sup, static_cast<Obj*>(sym(bm)));
    f->body->stats.push_back(make<Return>(0, call(sel, {b.Literal(IntConst::make(INT, 4))}, proj->intTyp)));
    lower();

    EXPECT_EQ("return O.access$1(this$0, 4)", text(f->body->stats[0]));
    auto* bridge = dynamic_cast<FunObj*>(memberNamed(sym(o), "access$0"));
    ASSERT_NE(nullptr, bridge);
    EXPECT_EQ(SYNTHETIC | PRIVATE, bridge->modifiers & (SYNTHETIC | PRIVATE | STATIC));
    auto* acc = dynamic_cast<FunObj*>(memberNamed(sym(o), "access$1"));
    ASSERT_NE(nullptr, acc);
    EXPECT_EQ((std::vector<Typ*>{sym(o)->typ, proj->intTyp}), *acc->typ->argTyps());
    std::string body = text(o);
    EXPECT_NE(std::string::npos, body.find("return super.m(x$0)")) << body;
    EXPECT_NE(std::string::npos, body.find("return x$0.access$0(x$1)")) << body;
}

TEST_F(TransInnerTest, NonFinalCaptureIsReportedPerUseAndStillCopied) {
    ClassDef* a = top("A");
    constructor(a);
    FunDef* m = method(a, "m", proj->voidTyp, {proj->intTyp});
    VarObj* x = localVar(m, "x", proj->intTyp, id(m->params[0]->obj), 0);
    ClassDef* l = local(m, "A$1$L");
    m->body->stats.push_back(l);
    FunDef* lk = constructor(l);
    FunDef* f = method(l, "f", proj->intTyp);
    Ident* u1 = use(x);
    Ident* u2 = use(x);
    u1->pos = (4 << 10) | 30;
    u2->pos = (4 << 10) | 34;
    auto* sum = make<Binop>(0, ASTTags::PLUS, u1, u2);
    sum->typ = proj->intTyp;
    f->body->stats.push_back(make<Return>(0, sum));
    m->body->stats.push_back(stat(newObj(sym(l), sym(lk))));
    lower();
    EXPECT_EQ("555 variable x is not final, cannot be accessed from an inner class @4:30\n"
              "555 variable x is not final, cannot be accessed from an inner class @4:34\n",
              join(log.lines));
    EXPECT_EQ("return this.val$x + this.val$x", text(f->body->stats[0]));
    EXPECT_EQ((std::vector<std::string>{"val$x"}), paramNames(lk));
}

TEST_F(TransInnerTest, LocalSubclassPassesCapturesToItsSuperclass) {
    ClassDef* a = top("A");
    constructor(a);
    FunDef* m = method(a, "m", proj->voidTyp, {proj->intTyp});
    VarObj* x = localVar(m, "x", proj->intTyp, id(m->params[0]->obj));
    ClassDef* base = local(m, "A$1$Base");
    m->body->stats.push_back(base);
    FunDef* bk = constructor(base);
    FunDef* g = method(base, "g", proj->intTyp);
    g->body->stats.push_back(make<Return>(0, use(x)));
    ClassDef* d = local(m, "A$1$D", sym(base));
    m->body->stats.push_back(d);
    FunDef* dk = constructor(d);
    NewClass* nd = newObj(sym(d), sym(dk));
    m->body->stats.push_back(stat(nd));
    (void)bk;
    lower();
    // D captures x only to hand it to Base's constructor.
    EXPECT_EQ((std::vector<std::string>{"val$x"}), paramNames(dk));
    AST* superCall = dk->body->stats.back();
    EXPECT_EQ("super(val$x)", text(superCall));
    auto* arg = static_cast<Apply*>(static_cast<Exec*>(superCall)->expr)->args.at(0);
    EXPECT_EQ(dk->params[0]->obj, static_cast<Ident*>(arg)->obj);
    EXPECT_EQ("new A$1$D(x)", text(nd));
    // The super call's callee carries the extended constructor type.
    auto* callee = static_cast<Self*>(static_cast<Apply*>(static_cast<Exec*>(superCall)->expr)->fn);
    EXPECT_EQ(sym(bk)->typ, callee->typ);
    EXPECT_EQ(1u, callee->typ->argTyps()->size());
}

TEST_F(TransInnerTest, CapturedCopiesNamesTypesAndIdentity) {
    ClassDef* a = top("A");
    FunDef* m = method(a, "m", proj->voidTyp);
    ClassObj* l1 = sym(local(m, "A$1$L1"));
    ClassObj* l2 = sym(local(m, "A$1$L2"));
    auto* i = make<VarObj>(FINAL, n("i"), proj->intTyp, m->obj);
    auto* k = make<VarObj>(FINAL, n("k"), IntConst::make(INT, 3), m->obj);
    auto* s = make<VarObj>(FINAL, n("s"), StringConst::make(CLASS, u"c"), m->obj);
    l1->locals->enter(make<VarObj>(0, n("val$i"), proj->intTyp, l1));
    l1->locals->enter(make<VarObj>(0, n("val$i$1"), proj->intTyp, l1));

    VarObj* fi = InnerClassInfo::getFreeVarObj(i, l1);
    EXPECT_EQ(n("val$i$2"), fi->name);
    EXPECT_EQ(fi, InnerClassInfo::getFreeVarObj(i, l1));
    VarObj* other = InnerClassInfo::getFreeVarObj(i, l2);
    EXPECT_NE(fi, other);
    EXPECT_EQ(n("val$i"), other->name);
    EXPECT_EQ(l2, other->owner);
    EXPECT_EQ(VarObj::SEEN, other->adr);
    // Constants are copied with their plain type.
    EXPECT_EQ(proj->intTyp, InnerClassInfo::getFreeVarObj(k, l1)->typ);
    EXPECT_EQ(proj->stringTyp, InnerClassInfo::getFreeVarObj(s, l1)->typ);
    // Newest first.
    EXPECT_EQ(s, InnerClassInfo::getFreeVars(l1)->oldvar);
    EXPECT_EQ(3, InnerClassInfo::getFreeVars(l1)->length());
    EXPECT_EQ(4, FreeVars::totalNum);
    EXPECT_EQ(nullptr, InnerClassInfo::getClassDef(sym(a)));
    TransInner::resetState();
    EXPECT_EQ(nullptr, InnerClassInfo::getFreeVars(l1));
    EXPECT_EQ(0, FreeVars::totalNum);
}

TEST(TransRecordsTest, TreeQueueReusesClearedCellsInOrder) {
    TreeQueue q;
    AST* t[3] = {AST::error(), AST::error(), AST::error()};
    for (AST* x : t) q.append(x, nullptr);
    TreeAndEnv* first = q.elems;
    TreeAndEnv* second = first->tail;
    q.clear();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(nullptr, first->tree);
    q.append(t[0], nullptr);
    q.append(t[1], nullptr);
    EXPECT_EQ(first, q.elems);
    EXPECT_EQ(second, q.elems->tail);
    EXPECT_EQ(2, q.length());
    EXPECT_EQ(3u, q.cellsMade());
    q.clear();
    for (int i = 0; i < 4; i++) q.append(t[0], nullptr);
    EXPECT_EQ(4u, q.cellsMade());
    EXPECT_EQ(4, q.length());
}

}  // namespace compiler::test
