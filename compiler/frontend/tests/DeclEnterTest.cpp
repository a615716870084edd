// Entering classes and members: the messages of class entering, modifiers,
// duplicates, imports and cycles, each as a small source.
#include "AttrTestSupport.h"

namespace compiler::test {

using Case = MessageCase;

// These tests check what entering leaves behind: the messages it logs, the symbols and generated
// members it makes, and the tie between pending units and their context. The message table
// compares the lines that enter() returns, while the overriding table also attributes the units
// and reads the log after both phases. Both tables rebuild the fixture for every row, so that each
// row stands on its own. The last test has no fixture and builds its contexts by hand, because it
// needs two of them at the same address.
class DeclEnterTest : public AttrFixture {};

TEST_F(DeclEnterTest, MessageTable) {
    const Case cases[] = {
        {"clean", {{"A.java", "class A { int x; void m(int a) {} }"}}, {}},
{"unresolved superclass", {{"A.java", "class A extends Nope {}"}}, {"300 class Nope not found in class A @1:17"}},
{"cycle", {{"A.java", "class A extends B {}\nclass B extends A {}"}}, {"362 cyclic inheritance involving class A @1:1"}},
{"own member interface", {{"A.java", "class A implements A.I { interface I {} }"}}, {"362 cyclic inheritance involving class A @1:1"}},
{"interface cycle via member", {{"J.java", "interface J extends J.K { interface K {} }"}}, {"362 cyclic inheritance involving interface J @1:1"}},
{"repeated", {{"C.java", "interface I {}\nclass C implements I, I {}"}}, {"472 interface I repeated @2:23"}},
{"extends interface", {{"C.java", "interface I {}\nclass C extends I {}"}}, {"452 no interface allowed here @2:17"}},
{"implements class", {{"C.java", "class D {}\nclass C implements D {}"}}, {"453 not an interface @2:20"}},
{"final super", {{"C.java", "final class F {}\nclass C extends F {}"}}, {"351 can't inherit from final class F @2:17"}},
{"public wrong file", {{"Y.java", "public class X {}"}}, {"475 class X is public; must be declared in a file named X.java @1:8"}},
{"duplicate class same unit", {{"A.java", "class A {}\nclass A {}"}}, {"451 duplicate definition of class A @2:1"}},
{"duplicate class two units", {{"A.java", "package p; class A {}"}, {"B.java", "package p; class A {}"}}, {"451 duplicate definition of class p.A @1:12"}},
{"inner name clash", {{"A.java", "class A { class B { class A {} } }"}}, {"474 class A is already defined as a class enclosing this scope @1:21"}},
{"inner statics", {{"O.java", "class O { class I {\n static final int K = 1;\n static {}\n interface J {} } }"}}, {"485 variable K cannot be static in class O.I; only members of interfaces and top-level classes can be static @2:19", "476 inner classes cannot have static members @3:9", "484 member interfaces can only occur in interfaces and top-level classes @4:2"}},
{"incompatible interfaces", {{"C.java", "interface I1 { int f(); }\ninterface I2 { long f(); }\nabstract class C implements I1, I2 {}"}}, {"487 method f() inherited from interface I2 is incompatible with the method of the same signature inherited from interface I1; they must have the same return type @3:33"}},
{"clash with import", {{"Vector.java", "import java.util.Vector;\nclass Vector {}"}}, {"471 class Vector clashes with imported class java.util.Vector @2:1"}},
{"abstract final", {{"A.java", "abstract final class A {}"}}, {"216 illegal combination of modifiers: abstract and final @1:16"}},
{"public private field", {{"A.java", "class A { public private int x; }"}}, {"216 illegal combination of modifiers: public and private @1:30"}},
{"private member class of an interface", {{"I.java", "interface I { private class C {} }"}}, {"216 illegal combination of modifiers: public and private @1:23"}},
{"public protected member class", {{"A.java", "class A { public protected class C {} }"}}, {"216 illegal combination of modifiers: public and protected @1:28"}},
{"private protected field", {{"A.java", "class A { private protected int x; }"}}, {"W219 obsolete syntax: `private protected' no longer supported, assuming `protected' instead @1:33"}},
{"abstract static method", {{"A.java", "abstract class A { abstract static void m(); }"}}, {"216 illegal combination of modifiers: abstract and static @1:41"}},
{"synchronized interface method", {{"I.java", "interface I { synchronized void m(); }"}}, {"217 modifier synchronized not allowed here @1:33"}},
{"private top-level", {{"A.java", "private class A {}"}}, {"217 modifier private not allowed here @1:9"}},
{"transient method", {{"A.java", "class A { transient void m() {} }"}}, {"217 modifier transient not allowed here @1:26"}},
{"abstract static member class", {{"A.java", "class A { abstract static class M {} }"}}, {}},
{"duplicate method", {{"A.java", "class A { void m(int x) {}\n void m(int y) {} }"}}, {"450 duplicate definition of method m(int) in class A @2:7"}},
{"overload", {{"A.java", "class A { void m(int x) {}\n void m(long y) {} }"}}, {}},
{"duplicate field", {{"A.java", "class A { int x;\n String x; }"}}, {"450 duplicate definition of variable x in class A @2:9"}},
{"duplicate parameter", {{"A.java", "class A { void m(int x, long x) {} }"}}, {"450 duplicate definition of variable x in method m @1:30"}},
{"double import", {{"A.java", "import java.util.Vector;\nimport p.Vector;\nclass A {}"}, {"Vector.java", "package p; public class Vector {}"}}, {"467 double import: Vector @2:1"}},
{"same import twice", {{"A.java", "import java.util.Vector;\nimport java.util.Vector;\nimport java.util.*;\nimport java.util.*;\nclass A extends Vector {}"}}, {}},
{"bare import", {{"A.java", "import Nope;\nclass A {}"}}, {"361 class required, but identifier found @1:1"}},
{"missing import", {{"A.java", "import java.util.Nope;\nclass A {}"}}, {"302 cannot access class Nope; file java/util/Nope.class not found @1:18"}},
{"ambiguous star imports", {{"C.java", "import p1.*;\nimport p2.*;\nclass C extends X {}"}, {"p1/X.java", "package p1; public class X {}"}, {"p2/X.java", "package p2; public class X {}"}}, {"304 reference to X is ambiguous; both class p2.X in package p2 and class p1.X in package p1 match @3:17"}},
{"package access", {{"H.java", "package p; class Hidden {}"}, {"C.java", "package q;\nclass C extends p.Hidden {}"}}, {"307 class p.Hidden is not public in package p; cannot be accessed from outside package @2:19"}},
{"private member class", {{"A.java", "class A { private static class P {} }\nclass B extends A.P {}"}}, {"306 class A.P has private access in class A @2:19"}},
{"void field", {{"A.java", "class A { void x; }"}}, {"358 'void' type not allowed here @1:11"}},
{"this0", {{"A.java", "class A { class B { int this$0; } }"}}, {"486 this$0 is a reserved variable name for inner classes @1:25"}},
{"class and package", {{"A.java", "import p.q.*;\nclass A {}"}, {"q.java", "package p; public class q {}"}, {"R.java", "package p.q; public class R {}"}}, {"481 package and class have same name: p.q @1:10", "319 ambiguous name: p.q is both a class and a package @1:10"}},
    };
    // The expected lines carry no file name, so in a row with several files the line and column
    // alone say where the message stands. For the class A declared in two files, 1:12 is the class
    // keyword after the package declaration, in either file.
    for (const Case& c : cases) {
        // The framework's own SetUp() is undone first and its final TearDown() matches the last
        // SetUp() here, so the calls stay paired. A shared context would let the class A of one
        // row meet the class A of the next.
        TearDown();
        SetUp();
        // Attribution is left out on purpose of the table: the lines compared are those that
        // entering alone produces.
        std::string got = join(enter(c.files));
        EXPECT_EQ(got, join(c.expected)) << c.name;
        // With DUMP set in the environment the actual text of each row is printed, whether it
        // matches or not, which helps when many expected lines change together.
        if (getenv("DUMP")) printf("== %s\n%s", c.name, got.c_str());
    }
}

}  // namespace compiler::test

namespace compiler::test {

// One source brings together an abstract class that leaves an interface method open, two classes
// that extend each other, and an interface whose members have no modifiers written. The cycle is
// an error, yet entering has to carry on and leave usable symbols for the classes around it and
// for the two in it.
TEST_F(DeclEnterTest, SymbolsAfterEntering) {
    enter({{"A.java",
            "abstract class A implements Runnable { int f; }\n"
            "class B extends C {} class C extends B {}\n"
            "interface I { int K = 1; void m(); }\n"
            "class D { static void s() {} }"}});
    // A cycle is reported once, at B, and not again for C. The line break at the end comes from
    // join(), which closes each line with one.
    EXPECT_EQ(join(log.lines), "362 cyclic inheritance involving class B @2:1\n");
    ClassObj* a = cls("A");
    ASSERT_NE(a, nullptr);
    // A names interfaces but no superclass, so it gets Object.
    EXPECT_EQ(a->superclass, proj->objectClass);
    // One default constructor with the class's access, placed first; a stub for run().
    auto* def = dynamic_cast<ClassDef*>(units[0]->defs[0]);
    ASSERT_NE(def, nullptr);
    // The source gives A just the field f; the stub and the constructor are added in front of it,
    // which makes three. The size is asserted because indices 0 and 1 are used next.
    ASSERT_GE(def->body->stats.size(), 3u);
    auto* stub = dynamic_cast<FunDef*>(def->body->stats[0]);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->name, n("run"));
    // Comparing the masked value with both bits demands that both are set, while other modifiers
    // of the stub are ignored.
    EXPECT_EQ(stub->obj->modifiers & (PUBLIC | ABSTRACT), PUBLIC | ABSTRACT);
    auto* ctor = dynamic_cast<FunDef*>(def->body->stats[1]);
    ASSERT_NE(ctor, nullptr);
    EXPECT_TRUE(ctor->isConstructor());
    // A is declared without an access modifier, so its constructor must have none of the access
    // bits either.
    EXPECT_EQ(ctor->mods & AccessMods, 0);
    // Both classes of the cycle end with a superclass.
    EXPECT_EQ(cls("B")->superclass, proj->objectClass);
    EXPECT_EQ(cls("C")->superclass, cls("B"));
    // Interface members get the implied modifiers.
    ClassObj* i = cls("I");
    Obj* k = i->locals->lookup(n("K"))->obj;
    // K is written as a plain int. The mask keeps the low 16 bits, so flags stored above them do
    // not disturb the comparison, while within those bits the modifiers must match exactly.
    EXPECT_EQ(k->modifiers & 0xFFFF, InterfaceVarMods);
    Obj* m = i->locals->lookup(n("m"))->obj;
    EXPECT_EQ(m->modifiers & 0xFFFF, InterfaceMethMods);
    // An interface gets no constructor of its own. A failed lookup gives an entry with a null
    // scope, not a null pointer, and a successful one may have reached an inherited constructor.
    // The check therefore accepts either a miss or an entry whose owner is not I.
    EXPECT_TRUE(i->locals->lookup(n("<init>"))->scope == nullptr || i->locals->lookup(n("<init>"))->obj->owner != i);
    // Inherited members are visible through the member scope.
    EXPECT_EQ(a->locals->lookup(n("hashCode"))->obj->owner, proj->objectClass);
}

}  // namespace compiler::test

namespace compiler::test {

TEST_F(DeclEnterTest, OverridingTable) {
    const Case cases[] = {
        {"final", {{"A.java", "class A { final void f() {} }\nclass B extends A { void f() {} }"}}, {"455 final method f() in class A cannot be overridden by method f() in class B @2:26"}},
        {"static overridden", {{"A.java", "class A { static void f() {} }\nclass B extends A { void f() {} }"}}, {"455 static method f() in class A cannot be overridden by method f() in class B @2:26"}},
        {"static overrides", {{"A.java", "class A { void f() {} }\nclass B extends A { static void f() {} }"}}, {"456 static method f() in class B cannot override method f() in class A @2:33"}},
        {"static implements", {{"A.java", "interface I { void f(); }\nclass C implements I { static void f() {} }"}}, {"457 static method f() in class C cannot implement method f() in interface I @2:36"}},
        {"weaker override", {{"A.java", "class A { public void f() {} }\nclass B extends A { void f() {} }"}}, {"458 method f() in class B cannot override method f() in class A with weaker access privileges, was public @2:26"}},
        {"weaker implement", {{"A.java", "interface I { void f(); }\nclass C implements I { void f() {} }"}}, {"459 method f() in class C cannot implement method f() in interface I with weaker access privileges, was public @2:29"}},
        {"weaker than package", {{"A.java", "class A { void f() {} }\nclass B extends A { private void f() {} }"}}, {"458 method f() in class B cannot override method f() in class A with weaker access privileges, was package @2:34"}},
        {"return", {{"A.java", "class A { int f() { return 0; } }\nclass B extends A { long f() { return 0; } }"}}, {"460 method f() in class B cannot override method f() in class A with different return type, was int @2:26"}},
        {"throws", {{"A.java", "class A { void f() {} }\nclass B extends A { void f() throws Exception {} }"}}, {"462 method f() in class B cannot override method f() in class A, overridden method does not throw java.lang.Exception @2:26"}},
        {"throws implement", {{"A.java", "interface I { void f(); }\nclass C implements I { public void f() throws Exception {} }"}}, {"463 method f() in class C cannot implement method f() in interface I, implemented method does not throw java.lang.Exception @2:36"}},
        {"inherited return clash in an abstract class", {{"A.java", "interface I { int f(); }\nclass S { public void f() {} }\nabstract class T extends S implements I {}"}}, {"461 method f() in class S cannot implement method f() in interface I with different return type, was int @3:10"}},
        {"inherited clash through a superinterface reached twice", {{"A.java", "interface I { int f(); } interface J extends I {}\nclass S { public void f() {} }\nabstract class T extends S implements I, J {}"}}, {"461 method f() in class S cannot implement method f() in interface I with different return type, was int @3:10"}},
        {"inherited weaker access in an abstract class", {{"A.java", "interface I { int f(); }\nclass S { void f() {} }\nabstract class T extends S implements I {}"}}, {"459 method f() in class S cannot implement method f() in interface I with weaker access privileges, was public @3:10"}},
        {"own return clash in an abstract class", {{"A.java", "interface I { int f(); }\nabstract class T implements I { public void f() {} }"}}, {"461 method f() in class T cannot implement method f() in interface I with different return type, was int @2:45"}},
        {"weaker than an override below an abstract class that leaves an interface method", {{"A.java", "interface I { void f(); }\nabstract class P implements I {}\nclass B extends P { public void f() {} }\nclass D extends B { void f() {} }"}}, {"458 method f() in class D cannot override method f() in class B with weaker access privileges, was public @4:26"}},
        {"static below such an override", {{"A.java", "interface I { void f(); }\nabstract class P implements I {}\nclass B extends P { public void f() {} }\nclass D extends B { static void f() {} }"}}, {"456 static method f() in class D cannot override method f() in class B @4:33"}},
        {"throws more than such an override", {{"A.java", "class E extends Exception {}\ninterface I { void f(); }\nabstract class P implements I {}\nclass B extends P { public void f() {} }\nclass D extends B { public void f() throws E {} }"}}, {"462 method f() in class D cannot override method f() in class B, overridden method does not throw E @5:33"}},
        {"weaker, the interface named again below the abstract class", {{"A.java", "interface I { void f(); }\nabstract class P implements I {}\nclass B extends P implements I { void f() {} }"}}, {"458 method f() in class B cannot override method f() in class P with weaker access privileges, was public @3:39"}},
        {"weaker, a subinterface named below the abstract class", {{"A.java", "interface I { void f(); }\ninterface J extends I {}\nabstract class P implements I {}\nclass B extends P implements J { protected void f() {} }"}}, {"458 method f() in class B cannot override method f() in class P with weaker access privileges, was public @4:49"}},
        {"fine", {{"A.java", "class A { void f() throws java.io.IOException {} }\nclass B extends A { protected void f() throws java.io.FileNotFoundException, RuntimeException {} }"}}, {}},
    };
    // In the rows with D below B below the abstract P, f() in D has to be measured against the
    // public f() in B, the nearest one, and not against what P took from I. The last row is the
    // permitted case: access widens from package to protected, FileNotFoundException is a subclass
    // of IOException, and RuntimeException is unchecked.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The returned lines are not used here, because the log is read after attribution has had
        // its chance to add to it.
        enter(c.files);
        for (TopLevel* u : units) u->attr();
        std::string got = join(log.lines);
        EXPECT_EQ(got, join(c.expected)) << c.name;
        if (getenv("DUMP")) printf("== %s\n%s", c.name, got.c_str());
    }
}

}  // namespace compiler::test

namespace compiler::test {

// The units waiting for their fields and the classes being entered belong to
// their context: a context made where an earlier one stood (as repeated
// compiles in one process may place it) starts with none of the earlier one's.
TEST(PendingUnits, BelongToTheirContext) {
    Zone zone;
    // The earlier zone is kept so that it can be put back at the end; otherwise the current zone
    // would be a local variable that is gone when the test returns.
    Zone* previous = Zone::setCurrent(&zone);
    // Drops what tests run earlier in this process left in the compiler's state, so that the
    // lookups below depend on this test alone.
    resetCompilerState();
    // Raw storage with the size and alignment of a Proj. Building both contexts in it guarantees
    // them the same address, which two separate objects would not have.
    alignas(Proj) unsigned char place[sizeof(Proj)];
    // Placement new allocates nothing, so the object is ended by an explicit destructor call and
    // must not be deleted.
    auto* first = new (place) Proj(nullptr);
    Name* key = Name::fromString("/src/A.java");
    TopLevel::toplevels()->put(key, first);
    ClassDef::todo()->put(key, first);
    // Proves that the entry was stored. Without this, a put() that did nothing would also lead to
    // the null results below.
    ASSERT_EQ(TopLevel::toplevels()->get(key), first);
    // The first context has to end before the second is built in the same bytes.
    first->~Proj();
    auto* second = new (place) Proj(nullptr);
    // Constructing a Proj makes it the current one, so the tables asked for next are those of
    // second.
    EXPECT_EQ(Proj::cur, second);
    // The key is the same object as before, so a null result comes from a table without the old
    // entry and not from a key that fails to match.
    EXPECT_EQ(TopLevel::toplevels()->get(key), nullptr);
    EXPECT_EQ(ClassDef::todo()->get(key), nullptr);
    // Taken down in the reverse order of setting up: the context, then the compiler state, and
    // last the zone that was current for both.
    second->~Proj();
    resetCompilerState();
    Zone::setCurrent(previous);
}

}  // namespace compiler::test
