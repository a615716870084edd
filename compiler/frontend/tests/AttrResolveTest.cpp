// Method and field resolution, access, type and exception checks, run on
// classes entered from small sources over the stub library.
#include "AttrTestSupport.h"
#include "compiler/frontend/attr/ErrorSymbols.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"

namespace compiler::test {

// Enters small Java sources and then calls the static functions of Attr directly, with symbols,
// types and environments picked from the entered classes, instead of attributing whole method
// bodies. Results are compared by identity or by their printed text. Diagnostics gather in the
// shared log until take() empties it, so a test has to call take() after the steps whose messages
// it wants to tell apart. Position 0 is passed throughout, which is why the expected messages end
// in @0:0.
class AttrResolveTest : public AttrFixture {
protected:
    // Looks at the top-level classes and one level of member classes, so "I" finds A.I but a class
    // nested deeper is not found. The first match in unit order wins, so names should be unique
    // within a test. The helpers env() and sym() use the answer without a null test: the class
    // must have been entered before.
    ClassDef* def(const char* name) {
        for (TopLevel* u : units) {
            for (AST* d : u->defs) {
                auto* c = dynamic_cast<ClassDef*>(d);
                if (c == nullptr) continue;
                if (c->name == n(name)) return c;
                for (AST* m : c->body->stats) {
                    auto* mc = dynamic_cast<ClassDef*>(m);
                    if (mc != nullptr && mc->name == n(name)) return mc;
                }
            }
        }
        return nullptr;
    }
    Env* env(const char* name) { return def(name)->localEnv; }
    ClassObj* sym(const char* name) { return static_cast<ClassObj*>(def(name)->obj); }
    Typ* cls(const char* flat, int) { return Attr::loadClass(0, nullptr, n(flat))->typ; }

    // Resolves a method and reports as a call would; answers the symbol's text.
    std::string call(const char* site, const char* name, Typs args) {
        // The search reports nothing itself; it answers a symbol that may stand for a failure, and
        // access() turns such a symbol into a message and errObj. The location adds the " in class
        // A" part of the expected texts.
        Obj* r = Attr::access(Attr::findMethod(env(site), sym(site), n(name), &args, 0), 0, sym(site), n(name), &args);
        return r == Predef::errObj ? "error" : r->toString() + r->location();
    }
    // Clears the log as well, so the next call shows only newer messages and an empty answer
    // proves that nothing was reported in between.
    std::string take() {
        std::string s = join(log.lines);
        log.lines.clear();
        return s;
    }
};

TEST_F(AttrResolveTest, MethodResolution) {
    enter({{"A.java",
            "class A {\n"
            "  void m(int a, long b) {}\n  void m(long a, int b) {}\n"
            "  void o(Object x) {}\n  void o(String x) {}\n"
            "  void g(int x) {}\n"
            "  class I { void o() {} }\n"
            "}\n"
            "class B extends A { void g(int x) {} }\n"}});
    // Makes sure the sources themselves entered without a message, so that later ones come from
    // the calls under test.
    ASSERT_EQ(take(), "");
    Typ* i = proj->intTyp;
    // Both methods accept (int, int) by widening one argument to long, but each is narrower in a
    // different parameter, so neither is more specific.
    EXPECT_EQ(call("A", "m", {i, i}), "error");
    EXPECT_EQ(take(),
              "304 reference to m is ambiguous; both method m(int, long) in class A and method m(long, int) in class A "
              "match @0:0\n");
    // The error type is accepted as the second argument without a message, so one faulty argument
    // does not cause a second report. The exact text expected after "nope" below would reveal one.
    EXPECT_EQ(call("A", "m", {i, Predef::errTyp}), "method m(int, long) in class A");  // no ambiguity reported
    EXPECT_EQ(call("A", "o", {proj->stringTyp}), "method o(java.lang.String) in class A");
    // The null type suits both Object and String; String wins as the more specific parameter.
    EXPECT_EQ(call("A", "o", {proj->nullTyp}), "method o(java.lang.String) in class A");
    EXPECT_EQ(call("B", "g", {i}), "method g(int) in class B");
    EXPECT_EQ(call("A", "nope", {i}), "error");
    EXPECT_EQ(take(), "300 method nope(int) not found in class A @0:0\n");
    // An inner class's method name hides the outer ones, applicable or not.
    Typs args{proj->stringTyp};
    // I.o() takes no arguments while A.o(String) would fit, yet the search does not go on to A.
    EXPECT_EQ(Attr::access(Attr::findFun(env("I"), n("o"), &args, 0), 0, sym("I"), n("o"), &args), Predef::errObj);
    EXPECT_EQ(take(), "300 method o(java.lang.String) not found in class A.I @0:0\n");
    Typs one{i};
    EXPECT_EQ(Attr::resolveConstructor(0, sym("A"), env("B"), &one), Predef::errObj);
    EXPECT_EQ(take(), "300 constructor A(int) not found in class A @0:0\n");
    Typs none;
    // Class A declares no constructor, so it has just the default one without parameters.
    // Comparing the owner shows that it is A's own and not one of its superclass.
    EXPECT_EQ(Attr::resolveConstructor(0, sym("A"), env("B"), &none)->owner, sym("A"));
}

// A search asked again answers as the first did, also where the site or a
// method entered since decides otherwise.
TEST_F(AttrResolveTest, RepeatedSearchesFollowSitesAndNewMethods) {
    enter({{"p/P.java",
            "package p;\npublic class P {\n"
            "  public void m(Object x) {}\n  void m(String x) {}\n"
            "  public void k(Object x) {}\n"
            "}\n"
            "class Here { }\n"},
           {"q/Q.java", "package q;\nclass Q { }\n"}});
    ASSERT_EQ(take(), "");
    Typs str{proj->stringTyp};
    // A constant's type is an object of its own, distinct from the plain String type, but must
    // lead to the same method.
    Typs lit{StringConst::make(SymTags::CLASS, u"s")};
    ClassObj* p = static_cast<ClassObj*>(Attr::loadClass(0, nullptr, n("p.P")));
    // Leaves out access(), so a failed search gives "none" and logs nothing.
    auto found = [&](const char* site, const char* name, Typs& args) {
        Obj* r = Attr::findMethod(env(site), p, n(name), &args, 0);
        return r->kind == SymTags::FUN ? r->toString() : std::string("none");
    };
    // The package method is the better one inside its package only; outside
    // it the public one is found.
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(found("Here", "m", str), "method m(java.lang.String)");
        EXPECT_EQ(found("Q", "m", str), "method m(java.lang.Object)");
        EXPECT_EQ(found("Here", "m", lit), "method m(java.lang.String)");
    }
    // These searches must precede the entry of k(String), or there would be no earlier answer for
    // it to replace.
    EXPECT_EQ(found("Q", "k", str), "method k(java.lang.Object)");
    EXPECT_EQ(found("Q", "k", lit), "method k(java.lang.Object)");
    // A method entered since the last search is found by the next.
    auto* k = make<FunObj>(SymTags::PUBLIC, n("k"), FunTyp::make(str, proj->voidTyp, nullptr), p);
    // The new method is public, so Q finds it from outside the package, and String is more
    // specific than Object.
    p->locals->enter(k);
    EXPECT_EQ(found("Q", "k", str), "method k(java.lang.String)");
    EXPECT_EQ(found("Q", "k", lit), "method k(java.lang.String)");
    EXPECT_EQ(take(), "");
}

TEST_F(AttrResolveTest, FieldsThroughInterfaces) {
    enter({{"A.java",
            "class S { int x; }\ninterface J { int x = 1; }\n"
            "class T extends S implements J {}\nclass U extends T { int x; }\n"
            "interface J1 { int y = 1; }\ninterface J2 { int y = 2; }\ninterface J3 extends J1 {}\n"
            "class V implements J1, J2 {}\nclass W implements J1, J3 {}\n"}});
    ASSERT_EQ(take(), "");
    auto field = [&](const char* c, const char* f) {
        Obj* r = Attr::findField(env(c), sym(c), sym(c), n(f), 0);
        return r->kind == SymTags::AMBIGUOUS ? std::string("ambiguous") : r->owner->toString();
    };
    // S and J each supply an x and neither hides the other, whereas the x declared in U hides
    // both. W reaches the y of J1 by two paths, directly and through J3, but it is one field and
    // so not ambiguous.
    EXPECT_EQ(field("T", "x"), "ambiguous");
    EXPECT_EQ(field("U", "x"), "class U");
    EXPECT_EQ(field("V", "y"), "ambiguous");
    EXPECT_EQ(field("W", "y"), "interface J1");
    // Only this call reports the ambiguity; the searches above left the log empty.
    Attr::access(Attr::findField(env("T"), sym("T"), sym("T"), n("x"), 0), 0, sym("T"), n("x"), nullptr);
    EXPECT_EQ(take(), "304 reference to x is ambiguous; both variable x in class S and variable x in interface J match @0:0\n");
}

TEST_F(AttrResolveTest, ProtectedAndPackageAccess) {
    enter({{"p/A.java", "package p;\npublic class A { protected void pm() {} protected static void ps() {} int pk; }"},
           {"q/B.java", "package q;\nclass B extends p.A { class In {} }"}});
    ASSERT_EQ(take(), "");
    ClassObj* a = static_cast<ClassObj*>(Attr::loadClass(0, nullptr, n("p.A")));
    Obj* pm = a->locals->lookup(n("pm"))->obj;
    Obj* ps = a->locals->lookup(n("ps"))->obj;
    Obj* pk = a->locals->lookup(n("pk"))->obj;
    Env* e = env("B");
    // B may use a protected member of A only through a site that is B or a subclass, so the site A
    // fails although B extends it.
    EXPECT_FALSE(Attr::accessible(e, a, pm));
    EXPECT_FALSE(Attr::accessible(e, a, ps));  // static too, through an expression of type A
    EXPECT_TRUE(Attr::accessible(e, sym("B"), pm));
    EXPECT_TRUE(Attr::accessible(env("In"), sym("B"), pm));  // from an inner class of the subclass
    // Marks the selection as made through super, which lifts the demand on the site. The flag sits
    // in the environment shared by the later checks, so it must be reset.
    e->selectSuper = true;
    EXPECT_TRUE(Attr::accessible(e, a, ps));
    e->selectSuper = false;
    EXPECT_FALSE(Attr::accessible(e, sym("B"), pk));
    // The same error symbol yields 307 for a package member and 306 for a protected one, chosen by
    // the member it wraps.
    Attr::access(make<AccessError>(pk), 0, sym("B"), pk->name, nullptr);
    Attr::access(make<AccessError>(pm), 0, sym("B"), pm->name, nullptr);
    EXPECT_EQ(take(),
              "307 variable pk is not public in class p.A; cannot be accessed from outside package @0:0\n"
              "306 method pm() has protected access in class p.A @0:0\n");
}

TEST_F(AttrResolveTest, TypeChecks) {
    Proj* p = proj;
    EXPECT_EQ(Attr::checkTyp(0, p->intTyp, p->byteTyp), Predef::errTyp);
    // The constant 5 fits a byte, and the answer keeps the tag INT instead of taking that of the
    // required type.
    EXPECT_EQ(Attr::checkTyp(0, IntConst::make(SymTags::INT, 5), p->byteTyp)->tag, SymTags::INT);
    EXPECT_EQ(Attr::checkTyp(0, p->stringTyp, p->intTyp), Predef::errTyp);
    // A required error type accepts even void in silence, so the four calls leave two messages.
    EXPECT_EQ(Attr::checkTyp(0, p->voidTyp, Predef::errTyp), Predef::errTyp);
    EXPECT_EQ(take(),
              "355 possible loss of precision: int, required: byte @0:0\n"
              "354 incompatible types; found: java.lang.String, required: int @0:0\n");
    // Neither byte nor char covers the other's range, so they meet at int; byte lies within short.
    EXPECT_EQ(Attr::join(0, p->byteTyp, p->charTyp), p->intTyp);
    EXPECT_EQ(Attr::join(0, p->byteTyp, p->shortTyp), p->shortTyp);
    EXPECT_EQ(Attr::join(0, IntConst::make(SymTags::INT, 1), p->longTyp), p->longTyp);
    // The comparison is by identity: the result must be the plain String type, no longer the
    // constant's.
    EXPECT_EQ(Attr::join(0, StringConst::make(SymTags::CLASS, u"s"), p->nullTyp), p->stringTyp);
    Typ* runnable = cls("java.lang.Runnable", 0);
    Typ* object = p->objectTyp;
    // String is final and does not implement Runnable, so no object could be both; an Object might
    // be one.
    EXPECT_FALSE(Attr::canCast(p->stringTyp, runnable));
    EXPECT_TRUE(Attr::canCast(object, runnable));
    EXPECT_TRUE(Attr::canCast(cls("java.lang.Thread", 0), runnable));
    // Arrays of primitives need equal element types, even though an int by itself converts to
    // long.
    EXPECT_FALSE(Attr::canCast(ArrayTyp::make(p->intTyp), ArrayTyp::make(p->longTyp)));
    EXPECT_TRUE(Attr::canCast(ArrayTyp::make(object), ArrayTyp::make(p->stringTyp)));
    EXPECT_FALSE(Attr::canCast(p->booleanTyp, p->intTyp));
    EXPECT_TRUE(Attr::canCast(p->charTyp, p->doubleTyp));
    EXPECT_EQ(take(), "");
    EXPECT_EQ(Attr::checkObjectTyp(0, p->intTyp), Predef::errTyp);
    EXPECT_FALSE(Attr::checkKind(0, SymTags::VAL, SymTags::VAR));
    EXPECT_EQ(take(),
              "359 object type required, but int found @0:0\n"
              "361 variable required, but value found @0:0\n");
}

TEST_F(AttrResolveTest, IncompatibleInterfacesRejectCast) {
    enter({{"A.java", "interface F1 { int f(); }\ninterface F2 { long f(); }\ninterface F3 { int f(); }"}});
    // Both interfaces declare f() without parameters but with results int and long, so no class
    // could implement the two.
    EXPECT_FALSE(Attr::canCast(sym("F1")->typ, sym("F2")->typ));
    EXPECT_TRUE(Attr::canCast(sym("F1")->typ, sym("F3")->typ));
    EXPECT_EQ((sym("F1")->modifiers & SymTags::INTERFACE), SymTags::INTERFACE);
}

TEST_F(AttrResolveTest, CheckedExceptions) {
    Typ* io = cls("java.io.IOException", 0);
    Typ* fnf = cls("java.io.FileNotFoundException", 0);
    Typ* exc = cls("java.lang.Exception", 0);
    Typ* rte = cls("java.lang.IllegalStateException", 0);
    // The method throws one checked and one unchecked exception; a set is a linked list that ends
    // in null.
    Typ* f = FunTyp::make({}, proj->voidTyp, make<TypSet>(io, make<TypSet>(rte, nullptr)));
    Attr::checkHandled(0, f, make<TypSet>(exc, nullptr));
    EXPECT_EQ(take(), "");
    // Handling a subclass does not cover IOException, while handling Exception above did. The
    // unchecked exception is not reported in either case.
    Attr::checkHandled(0, f, make<TypSet>(fnf, nullptr));
    EXPECT_EQ(take(), "360 unreported exception: java.io.IOException; must be caught or declared to be thrown @0:0\n");
    auto* cell = make<ThrownCell>();
    Attr::includeThrown(f, cell);
    ASSERT_NE(cell->set, nullptr);
    EXPECT_EQ(cell->set->typ, io);
    EXPECT_EQ(cell->set->next, nullptr);  // the unchecked one is not collected
}

}  // namespace compiler::test
