/*
 * Exercises the compiler's symbols: how classes, methods and variables are named and printed, how
 * they override and inherit, and how they are completed, cloned and created. The fixture supplies
 * a context, package p with class A and a few library classes, and each test hangs further symbols
 * on these. Many answers come from walking owners, superclasses, interfaces or scopes, so a test
 * has to enter members and link scopes before it asks. Some calls also use up numbers or set
 * flags, which makes their order part of the expected result.
 */
#include "compiler/symtab/Obj.h"

#include "SymtabFixture.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/util/Errors.h"

namespace compiler {
namespace {

class ObjTest : public SymtabTest {
protected:
    // Makes a void method and also enters it in the owner's scope, newest first. Tests that want a
    // symbol no scope knows about call make directly.
    FunObj* method(const char* name, ClassObj* owner, std::vector<Typ*> args, int32_t mods = PUBLIC) {
        FunObj* m = make<FunObj>(mods, n(name), FunTyp::make(args, proj->voidTyp, nullptr), owner);
        owner->locals->enter(m);
        return m;
    }
};

TEST_F(ObjTest, ModifierNames) {
    // The answer is the position of the lowest set bit, and 11 when none is set. For 0x18, bits 3
    // and 4 are set, so it is 3.
    EXPECT_EQ(Obj::firstMod(0), 11);
    EXPECT_EQ(Obj::firstMod(0x800), 11);
    EXPECT_EQ(Obj::firstMod(0x18), 3);
    EXPECT_EQ(Obj::modName(11), "strictfp");
    // Every name is followed by a space, so the result can be put straight in front of a
    // declaration.
    EXPECT_EQ(Obj::modNames(0x801), "public strictfp ");
    EXPECT_EQ(Obj::modNames(0x19), "public static final ");
    // Bits above 11 have no printed name and are skipped; 0x10000 is bit 16.
    EXPECT_EQ(Obj::modNames(0x10019), Obj::modNames(0x19));
    EXPECT_EQ(Obj::modNames(0), "");
    try {
        Obj::modName(12);
        FAIL();
    } catch (const CompilerError& e) {
        EXPECT_STREQ(e.what(), "modName 12");
    }
}

TEST_F(ObjTest, FullNames) {
    // Neither the root package nor a missing owner adds a prefix or a dot.
    EXPECT_EQ(Obj::formFullName(n("X"), proj->rootPackage), n("X"));
    EXPECT_EQ(Obj::formFullName(n("X"), nullptr), n("X"));
    EXPECT_EQ(object->fullname, n("java.lang.Object"));
    EXPECT_EQ(ioException->fullName(), n("java.io.IOException"));
    ClassObj* b = cls("B", a, object);
    EXPECT_EQ(b->fullname, n("p.A.B"));
    // The fixture leaves the flat name in dotted form. The form with a dollar sign has to be asked
    // for through formFlatName.
    EXPECT_EQ(b->flatname, n("p.A.B"));
    VarObj* f = make<VarObj>(0, n("f"), proj->intTyp, a);
    EXPECT_EQ(f->fullName(), n("p.A.f"));
    EXPECT_EQ(f->fullyQualifiedName(), n("p.A.f"));
    EXPECT_TRUE(object->isRoot());
    EXPECT_FALSE(a->isRoot());
    EXPECT_EQ(proj->rootPackage->name, Obj::EmptyS());
}

TEST_F(ObjTest, FlatAndAnonymousNames) {
    // A class owner joins with a dollar sign and a package owner with a dot; the root package adds
    // nothing.
    EXPECT_EQ(a->formFlatName(n("B")), n("p.A$B"));
    EXPECT_EQ(pkgP->formFlatName(n("C")), n("p.C"));
    EXPECT_EQ(proj->rootPackage->formFlatName(n("C")), n("C"));
    // Each call takes the next number from the class. formSigName draws on the same counter, which
    // is why it answers $3 after two anonymous names.
    Name* first = a->formAnonName();
    EXPECT_EQ(first, n("1"));
    EXPECT_EQ(a->formFlatName(first), n("p.A$1"));
    EXPECT_EQ(a->formAnonName(), n("2"));
    EXPECT_EQ(a->formSigName(), n("$3"));
    ClassObj* b = cls("B", a, object);
    // The result follows the chain of owners and not b's flatname, which is still p.A.B here.
    EXPECT_EQ(b->formFlatName(n("C")), n("p.A$B$C"));
    // Local classes share one numbering per outermost class.
    FunObj* m1 = method("m1", a, {});
    FunObj* m2 = method("m2", b, {});
    EXPECT_EQ(m1->formFlatName(n("L")), n("p.A$1$L"));
    // B does not appear in the name: classes local to a method are named after the outermost
    // class, A, with the next number from its counter.
    EXPECT_EQ(m2->formFlatName(n("M")), n("p.A$2$M"));
    ClassObj* local = cls("L", m1, object);
    // The name of L is formed afresh here and uses up number 3. Asking twice for a local class's
    // flat name therefore gives two different names, so a caller must keep the first answer.
    EXPECT_EQ(local->formFlatName(n("Inner")), n("p.A$3$L$Inner"));
    EXPECT_EQ(local->outermostClass(), a);
    EXPECT_TRUE(local->isLocal());
    // A class is its own enclosing class, while a method answers the class that owns it.
    EXPECT_EQ(local->enclClass(), local);
    EXPECT_EQ(m1->enclClass(), a);
}

TEST_F(ObjTest, LinkNames) {
    ClassObj* b = cls("B", a, object);
    // Set by hand because the full link name is built from flatname, with both dots and dollar
    // signs turned into underscores.
    b->flatname = n("p.A$B");
    EXPECT_EQ(b->linkName(true), n("p_A_B"));
    EXPECT_EQ(b->linkName(false), n("B"));
    EXPECT_EQ(ArrayTyp::make(proj->intTyp)->obj->linkName(true), n("jint1Array"));
}

TEST_F(ObjTest, TextForms) {
    FunObj* m = make<FunObj>(0, n("m"), FunTyp::make({proj->intTyp, a->typ}, proj->voidTyp, nullptr), a);
    EXPECT_EQ(m->toString(), "method m(int, p.A)");
    // A method without a name or type must still print, since messages may mention half-built
    // symbols.
    EXPECT_EQ(make<FunObj>(0, nullptr, nullptr, a)->toString(), "<method>");
    // A constructor prints the name of its class in place of its own internal name.
    EXPECT_EQ(make<FunObj>(0, Basic::initS(), FunTyp::make({}, proj->voidTyp, nullptr), a)->toString(),
              "constructor A()");
    EXPECT_EQ(make<FunObj>(BLOCKFUN, n("<clinit>"), nullptr, a)->toString(), "body of class p.A");
    EXPECT_EQ(make<VarObj>(0, n("v"), proj->intTyp, m)->toString(), "variable v");
    EXPECT_EQ(make<Obj>(0, VAR, nullptr, nullptr, nullptr)->toString(), " ");
    EXPECT_EQ(pkgP->toString(), "package p");
    EXPECT_EQ(cloneable->toString(), "interface java.lang.Cloneable");
    EXPECT_EQ(a->toString(), "class p.A");
    // Inside a method, a class named by a number is described as anonymous and one with an
    // ordinary name as local.
    ClassObj* anon = cls("1", m, object);
    EXPECT_EQ(anon->toString(), "anonymous class of method m(int, p.A)");
    ClassObj* local = cls("L", m, object);
    EXPECT_EQ(local->toString(), "local class L of method m(int, p.A)");
    VarObj* f = make<VarObj>(0, n("f"), proj->intTyp, a);
    // The text begins with a space so that it can be appended to a message. A package directly
    // under the root has no location to report.
    EXPECT_EQ(f->location(), " in class p.A");
    EXPECT_EQ(a->location(), " in package p");
    EXPECT_EQ(pkgP->location(), "");
}

TEST_F(ObjTest, Overriding) {
    ClassObj* b = cls("B", pkgP, a);
    Typ* i = proj->intTyp;
    FunObj* base = method("m", a, {i});
    FunObj* sub = method("m", b, {i});
    EXPECT_TRUE(sub->overrides(base));
    // A method does not override itself, although name and arguments agree.
    EXPECT_FALSE(sub->overrides(sub));
    // A different argument type makes this an overload.
    EXPECT_FALSE(sub->overrides(method("m", a, {proj->longTyp})));
    EXPECT_FALSE(sub->overrides(method("p", a, {i}, PRIVATE)));
    EXPECT_FALSE(sub->overrides(make<FunObj>(STATIC, Basic::clinitS(), FunTyp::make({i}, proj->voidTyp, nullptr), a)));
    FunObj* ctor = make<FunObj>(PUBLIC, Basic::initS(), FunTyp::make({i}, proj->voidTyp, nullptr), b);
    EXPECT_FALSE(ctor->overrides(base));
    EXPECT_TRUE(ctor->isConstructor());
    EXPECT_FALSE(ctor->declareVirtual());
    // Package-private methods are overridden only within their package.
    ClassObj* q = cls("Q", pkg("q", proj->rootPackage), a);
    FunObj* pkgPrivate = method("k", a, {}, 0);
    FunObj* samePackage = method("k", b, {}, 0);
    FunObj* otherPackage = method("k", q, {}, 0);
    EXPECT_TRUE(samePackage->overrides(pkgPrivate));
    EXPECT_FALSE(otherPackage->overrides(pkgPrivate));
    EXPECT_TRUE(method("k2", q, {})->overrides(method("k2", a, {}, PROTECTED)));

    EXPECT_TRUE(base->declareVirtual());
    EXPECT_TRUE(base->callVirtual());
    // Being final settles how a method is called, not how it is declared: it is still declared
    // virtual, but calls to it need no dispatch.
    EXPECT_FALSE(method("f", a, {}, FINAL)->callVirtual());
    EXPECT_TRUE(method("f2", a, {}, FINAL)->declareVirtual());
}

TEST_F(ObjTest, OverriddenFindsTheInheritedMethod) {
    ClassObj* b = cls("B", pkgP, a);
    Typ* i = proj->intTyp;
    FunObj* base = method("m", a, {i});
    // Entered after base, so a search of A's scope meets this overload first and must go on past
    // it by comparing argument types.
    method("m", a, {proj->longTyp});
    // Lets lookups in B's scope continue into A's. The inherited method is found through the
    // scopes, so this link must exist before overridden() is asked.
    b->locals->baseOn(a->locals);
    FunObj* sub = method("m", b, {i});
    EXPECT_EQ(sub->overridden(), base);
    EXPECT_EQ(method("fresh", b, {})->overridden(), nullptr);
}

TEST_F(ObjTest, SubclassAndInner) {
    // This interface has no superclass, and S does not name it either. The link is made on A, so
    // the walk has to look at the interfaces of superclasses too.
    ClassObj* iface = cls("I", pkgP, nullptr, PUBLIC | INTERFACE);
    ClassObj* sub = cls("S", pkgP, a);
    a->interfaces = {iface};
    EXPECT_TRUE(sub->subclass(iface));
    EXPECT_TRUE(sub->subclass(object));
    EXPECT_FALSE(object->subclass(sub));
    ClassObj* notIface = cls("N", pkgP, object);
    a->interfaces = {iface, notIface};
    EXPECT_FALSE(sub->subclass(notIface));  // only interfaces are looked for among interfaces
    // A variable is not a class, so the question is answered with false even for its own owner.
    EXPECT_FALSE(make<VarObj>(0, n("v"), proj->intTyp, a)->subclass(a));
    ClassObj* member = cls("M", a, object);
    ClassObj* nested = cls("N", a, object, PUBLIC | STATIC);
    // Only a class that needs an enclosing instance counts as inner: static N and top-level A do
    // not, and M is a member, hence not local.
    EXPECT_TRUE(member->isInner());
    EXPECT_FALSE(nested->isInner());
    EXPECT_FALSE(a->isInner());
    EXPECT_FALSE(member->isLocal());
}

TEST_F(ObjTest, MembersCanBeEnumeratedTwice) {
    VarObj* f = make<VarObj>(0, n("f"), proj->intTyp, a);
    FunObj* m = make<FunObj>(0, n("f"), FunTyp::make({}, proj->voidTyp, nullptr), a);
    a->locals->enter(f);
    a->locals->enter(m);
    // The second round shows that enumerating does not use up or reorder the scope. Members come
    // newest first, so m precedes f.
    for (int round = 0; round < 2; round++) {
        Enumeration* e = a->members();
        EXPECT_EQ(e->nextElement(), m);
        EXPECT_EQ(e->nextElement(), f);
        EXPECT_FALSE(e->hasMoreElements());
    }
    EXPECT_EQ(a->locals->elems->obj, m);
    Enumeration* funs = a->members(n("f"), FUN);
    EXPECT_EQ(funs->nextElement(), m);
    // Running past the end gives null, not an exception.
    EXPECT_EQ(funs->nextElement(), nullptr);
    Enumeration* vars = a->members(n("f"), VAR);
    EXPECT_EQ(vars->nextElement(), f);
    EXPECT_FALSE(vars->hasMoreElements());
    // ANY is no wildcard here: the kind is compared as it stands, and no member has that kind.
    EXPECT_FALSE(a->members(n("f"), ANY)->hasMoreElements());
    EXPECT_FALSE(f->members()->hasMoreElements());
    // The unfiltered form gives an empty enumeration for a variable, but the filtered form gives
    // null, so callers must check for it.
    EXPECT_EQ(f->members(n("f"), VAR), nullptr);
    EXPECT_FALSE(a->references()->hasMoreElements());  // no pool
    EXPECT_EQ(a->references(n("f"), VAR), nullptr);
}

TEST_F(ObjTest, CompletionGoesThroughTheClassFileHandler) {
    // Static, because the hook below is a lambda without captures and could not reach ordinary
    // locals.
    static ClassObj* completed;
    static int32_t where;
    completed = nullptr;
    Proj::completeClassHook = [](ClassFile*, ClassObj* c, int32_t pos) {
        completed = c;
        where = pos;
        // The hook has to clear the flag itself. A class left incomplete would be handed to the
        // hook again on the next request.
        c->modifiers &= ~SymTags::INCOMPLETE;
        c->superclass = static_cast<ClassObj*>(Proj::cur->objectClass);
    };
    ClassObj* loaded = make<ClassObj>(INCOMPLETE | PUBLIC, TYP, n("Lazy"), nullptr, pkgP);
    loaded->typ = Typ::newClassTyp(CLASS, loaded);
    pkgP->locals->enter(loaded);
    // Reading the field directly does not load the class; getSuperclass() is the call to use when
    // it may still be incomplete.
    EXPECT_EQ(loaded->superclass, nullptr);
    EXPECT_FALSE(loaded->subclass(object));  // no implicit completion
    // Looking a name up with a position completes what is found, and the position travels on to
    // the hook.
    EXPECT_EQ(pkgP->locals->lookup(n("Lazy"), 3077)->obj, loaded);
    EXPECT_EQ(completed, loaded);
    EXPECT_EQ(where, 3077);
    EXPECT_EQ(loaded->getSuperclass(), object);
    // Packages and placeholders are left alone.
    completed = nullptr;
    ClassObj* placeholder = ClassObj::newImport(n("Other"), pkgP);
    placeholder->complete(5);
    EXPECT_EQ(completed, nullptr);
    EXPECT_NE(placeholder->modifiers & INCOMPLETE, 0);
    // Members clear their flag and complete their type.
    VarObj* field = make<VarObj>(INCOMPLETE, n("g"), loaded->typ, a);
    // The flag is set again so that completing the field has an unfinished type to finish.
    // completed was cleared above, so the last check proves a second call.
    loaded->modifiers |= INCOMPLETE;
    field->complete(9);
    EXPECT_EQ(field->modifiers & INCOMPLETE, 0);
    EXPECT_EQ(completed, loaded);
}

// The final variables a class declares itself, newest first, follow every
// entry added and every change of scope; other fields, methods and another
// class's finals entered there are not among them.
TEST_F(ObjTest, OwnFinalVarsFollowTheScope) {
    EXPECT_TRUE(a->ownFinalVars().empty());
    VarObj* x = make<VarObj>(FINAL, n("x"), proj->intTyp, a);
    a->locals->enter(x);
    method("m", a, {});
    EXPECT_EQ(a->ownFinalVars(), std::vector<VarObj*>{x});
    a->locals->enter(make<VarObj>(0, n("z"), proj->intTyp, a));
    // Final and entered in A's scope, but owned by B, so it must be left out.
    a->locals->enter(make<VarObj>(FINAL, n("w"), proj->intTyp, cls("B", a, object)));
    VarObj* y = make<VarObj>(FINAL, n("y"), proj->intTyp, a);
    a->locals->enter(y);
    EXPECT_EQ(a->ownFinalVars(), (std::vector<VarObj*>{y, x}));
    // Swapping the scope must change the answer at once, and putting the old one back must bring
    // the old list back, so a remembered list cannot be tied to the class alone.
    Scope* before = a->locals;
    a->locals = make<Scope>(nullptr, a);
    EXPECT_TRUE(a->ownFinalVars().empty());
    a->locals = before;
    EXPECT_EQ(a->ownFinalVars(), (std::vector<VarObj*>{y, x}));
}

TEST_F(ObjTest, CloningAndFinals) {
    a->nextanonnum = 4;
    a->nextlocalnum = 7;
    a->syunit = 3;
    ClassObj* copy = a->cloneClass();
    EXPECT_EQ(copy->fullname, a->fullname);
    // The clone shares the scope object itself, so a member entered through either class shows up
    // in both.
    EXPECT_EQ(copy->locals, a->locals);
    EXPECT_EQ(copy->nextanonnum, 4);
    // Numbering of anonymous classes carries on in the copy, while the local counter and syunit
    // start afresh.
    EXPECT_EQ(copy->nextlocalnum, 1);
    EXPECT_EQ(copy->syunit, 0);
    FunObj* m = method("m", a, {});
    VarObj* v = make<VarObj>(FINAL, n("v"), proj->intTyp, m);
    ClassObj* local = cls("L", m, object);
    local->refFinal(v);
    // A repeated reference adds no second entry, as the sentinel right after the first one shows.
    // The variable also keeps its owner m although the class's scope now lists it.
    local->refFinal(v);
    ASSERT_NE(local->usedFinals, nullptr);
    EXPECT_EQ(local->usedFinals->lookup(n("v"))->obj, v);
    EXPECT_EQ(local->usedFinals->lookup(n("v"))->next(), Scope::sentinel());
    EXPECT_EQ(v->owner, m);
    // Forwarding registers the class for cleanup, which is how syunit and vmtsy, set directly
    // below, get cleared as well.
    local->forwardTo(5);
    local->syunit = 2;
    local->vmtsy = 2;
    Forwardable::cleanup();
    EXPECT_EQ(local->forward, 0);
    EXPECT_EQ(local->syunit, 0);
    EXPECT_EQ(local->vmtsy, 0);
}

TEST_F(ObjTest, Factories) {
    ClassObj* c = ClassObj::newClass(PUBLIC, n("C"), pkgP);
    EXPECT_EQ(c->kind, TYP);
    // New classes start on one shared empty scope, so a class needs a scope of its own before
    // members are entered.
    EXPECT_EQ(c->locals, proj->emptyScope);
    EXPECT_EQ(c->typ->tag, CLASS);
    EXPECT_EQ(c->typ->obj, c);
    EXPECT_TRUE(c->interfaces.empty());
    EXPECT_EQ(c->nextanonnum, 1);
    ClassObj* p = ClassObj::newPackage(n("q"), proj->rootPackage);
    EXPECT_EQ(p->kind, PCK);
    EXPECT_EQ(p->typ->tag, PACKAGETYP);
    EXPECT_EQ(p->locals, nullptr);
    ClassObj* i = ClassObj::newImport(n("I"), p);
    EXPECT_EQ(i->kind, IMP);
    EXPECT_EQ(i->modifiers, INCOMPLETE);
    EXPECT_EQ(i->typ, nullptr);
    VarObj* v = make<VarObj>(0, n("v"), proj->intTyp, nullptr);
    EXPECT_EQ(v->adr, VarObj::UNSEEN);
    EXPECT_EQ(v->kind, VAR);
    v->pos = 3077;
    EXPECT_EQ(v->line(), 3);
}

}  // namespace
}  // namespace compiler

namespace compiler {
namespace {

// Walks over superclasses and interfaces must end even when the links form a loop. X and Y extend
// each other, and each of I, J and K lists the other two, so a walk that forgot where it had been
// would run forever or grow exponentially. A class on the loop is still found, and one outside it
// gives false.
TEST_F(ObjTest, CyclicHierarchiesEndTheWalk) {
    ClassObj* x = cls("X", pkgP, nullptr);
    ClassObj* y = cls("Y", pkgP, x);
    x->superclass = y;  // as a malformed class path could leave them
    ClassObj* i = cls("I", pkgP, nullptr, PUBLIC | INTERFACE);
    ClassObj* j = cls("J", pkgP, nullptr, PUBLIC | INTERFACE);
    ClassObj* k = cls("K", pkgP, nullptr, PUBLIC | INTERFACE);
    i->interfaces = {j, k};  // a branching cycle: no walk may blow up
    j->interfaces = {i, k};
    k->interfaces = {i, j};
    ClassObj* impl = cls("Impl", pkgP, object);
    impl->interfaces = {i};
    EXPECT_TRUE(impl->subclass(k));
    EXPECT_FALSE(x->subclass(object));
    EXPECT_FALSE(x->typ->subtype(object->typ));
    EXPECT_TRUE(x->subclass(y));
    EXPECT_FALSE(i->subclass(cls("L", pkgP, nullptr, PUBLIC | INTERFACE)));
}

}  // namespace
}  // namespace compiler
