// Attribution of class, method and variable declarations: the messages of
// undefined abstract methods, implemented interface methods, constructor
// cycles, method bodies, redeclared locals, unreachable statements and
// initialiser exceptions, each as a small source; and the trees that
// attribution and normalisation leave behind.
#include "AttrTestSupport.h"
#include "TestSupport.h"

namespace compiler::test {

using Case = MessageCase;

// Small Java sources are entered and attributed, and then either the log text or the resulting
// tree is compared with what is expected. Each test goes in through attribute(), where an empty
// result means that the source was accepted without a message. The tree tests then fetch a class
// with classDef() and pick its members by index. Two of them also call normalize() by hand, since
// attribute() stops before that step. Indices have to be read with this in mind, because
// normalisation can remove and add members.
class DeclAttrTest : public AttrFixture {
protected:
    // Returns the whole log, so messages from entering show up next to those from attribution. All
    // files are entered before the first unit is attributed, which lets a class refer to one in a
    // later file.
    std::string attribute(const Files& files) {
        enter(files);
        for (TopLevel* u : units) u->attr();
        return join(log.lines);
    }
    // The index counts a unit's definitions, a package declaration among them: the first class is
    // at 1 in a source that opens with one and at 0 otherwise. The result is null if the
    // definition there is not a class.
    ClassDef* classDef(size_t unit, size_t index) { return dynamic_cast<ClassDef*>(units[unit]->defs[index]); }
};

// An empty list of expected lines means that the source must pass in silence. Positions are
// line:column, counted from 1. In the constructor cycle row, C() and C(int) call each other while
// C(long) merely leads into them; one message is expected, at 3:2, the name of C(int). In the
// first unreachable row two assignments follow the return, and just the earlier one is reported.
TEST_F(DeclAttrTest, MessageTable) {
    const Case cases[] = {
        {"undefined abstract", {{"A.java", "abstract class A { abstract void f(); abstract int g(); }\nclass C extends A { int g() { return 0; } }"}},
         {"454 class C should be declared abstract; it does not define method f() in class A @2:1"}},
        {"undefined interface method", {{"A.java", "interface I { void run(int x); }\nclass C implements I {}"}},
         {"454 class C should be declared abstract; it does not define method run(int) in interface I @2:1"}},
        {"library superclass", {{"A.java", "class C extends java.util.AbstractList {}"}}, {"454 class C should be declared abstract; it does not define method get(int) in class java.util.AbstractList @1:1"}},
        {"library superclass implemented", {{"A.java", "class C extends java.util.AbstractList { public int size() { return 0; } public Object get(int i) { return null; } }"}}, {}},
        {"implemented through concrete superclass", {{"A.java", "interface I { void f(); }\nclass B { public void f() {} }\nclass C extends B implements I {}"}}, {}},
        {"abstract chain stops at a concrete class", {{"A.java", "abstract class A { abstract void f(); }\nclass B extends A { void f() {} }\nabstract class D extends B {}\nclass C extends D {}"}}, {}},
        {"inherited implementation weaker", {{"A.java", "interface I { void f(); }\nclass B { void f() {} }\nclass C extends B implements I {}"}},
         {"459 method f() in class B cannot implement method f() in interface I with weaker access privileges, was public @3:1"}},
        {"inherited implementation along two paths", {{"A.java", "interface J { void f(); }\ninterface I1 extends J {}\ninterface I2 extends J {}\nclass B { void f() {} }\nclass C extends B implements I1, I2 {}"}},
         {"459 method f() in class B cannot implement method f() in interface J with weaker access privileges, was public @5:1"}},
        {"inherited implementation other result", {{"A.java", "interface I { int f(); }\nclass B { public long f() { return 0; } }\nclass C extends B implements I {}"}},
         {"461 method f() in class B cannot implement method f() in interface I with different return type, was int @3:1"}},
        {"implemented through a superinterface", {{"A.java", "interface J { void f(); }\ninterface I extends J {}\nclass C implements I { void f() {} }"}},
         {"459 method f() in class C cannot implement method f() in interface J with weaker access privileges, was public @3:29"}},
        {"implemented along two paths", {{"A.java", "interface J { void f(); }\ninterface I1 extends J {}\ninterface I2 extends J {}\nclass C implements I1, I2 { void f() {} }"}},
         {"459 method f() in class C cannot implement method f() in interface J with weaker access privileges, was public @4:34"}},
        {"constructor cycle", {{"A.java", "class C {\n C() { this(1); }\n C(int i) { this(); }\n C(long l) { this(); } }"}},
         {"366 cyclic `this' constructor calls involving constructor C(int) @3:2"}},
        {"self call", {{"A.java", "class C { C() { this(); } }"}}, {"366 cyclic `this' constructor calls involving constructor C() @1:11"}},
        {"this chain without cycle", {{"A.java", "class C { C() { this(1); } C(int i) { super(); } }"}}, {}},
        {"missing body", {{"A.java", "class A { void m(); }"}}, {"464 missing method body, or declare as abstract @1:16"}},
        {"abstract with body", {{"A.java", "abstract class A { abstract void m() {} }"}}, {"465 abstract methods cannot have body @1:34"}},
        {"interface method with body", {{"I.java", "interface I { void m() {} }"}}, {"465 interface methods cannot have body @1:20"}},
        {"native with body", {{"A.java", "class A { native void m() {} }"}}, {"465 native methods cannot have body @1:23"}},
        {"abstract and native without body", {{"A.java", "abstract class A { abstract void m(); native void n(); }"}}, {}},
        {"parameter redeclared", {{"A.java", "class A { void m(int a) { int a; } }"}}, {"469 variable a is already defined in method m(int) @1:31"}},
        {"local redeclared in nested block", {{"A.java", "class A { void m() { int i = 0; { long i; } } }"}}, {"469 variable i is already defined in method m() @1:40"}},
        {"field shadowed", {{"A.java", "class A { int x; void m() { int x = 1; } }"}}, {}},
        {"sibling blocks", {{"A.java", "class A { void m() { { int i; } { int i; } } }"}}, {}},
        {"unreachable once", {{"A.java", "class A { int x, y;\n void m() { return;\n x = 1;\n y = 2; } }"}}, {"550 statement not reachable @3:2"}},
        {"unreachable in initialiser", {{"A.java", "class A { static int x;\n static { while (true) {}\n x = 1; } }"}}, {"550 statement not reachable @3:2"}},
        {"void local", {{"A.java", "class A { void m() { void v; } }"}}, {"358 'void' type not allowed here @1:22"}},
        {"initialiser throws what every constructor declares",
         {{"A.java", "class A { static void f() throws java.io.IOException {}\n { f(); }\n A() throws java.io.IOException {}\n A(int i) throws Exception {} }"}}, {}},
        {"initialiser throws what one constructor lacks",
         {{"A.java", "class A { static void f() throws java.io.IOException {}\n { f(); }\n A() throws java.io.IOException {}\n A(int i) {} }"}},
         {"360 unreported exception: java.io.IOException; must be caught or declared to be thrown @2:5"}},
        {"field initialiser type", {{"A.java", "class A { int x = \"s\"; }"}}, {"354 incompatible types; found: java.lang.String, required: int @1:19"}},
        {"throws a non-throwable", {{"A.java", "class A { void f() throws String {} }"}},
         {"354 incompatible types; found: java.lang.String, required: java.lang.Throwable @1:27"}},
        {"return in initialiser", {{"A.java", "class A { { return; } }"}}, {"406 static initializer cannot return @1:13"}},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp() before the body, so each row first takes that
        // state down and builds it again. Otherwise the log of one row would run into the next
        // comparison, and the many rows that declare a class A would share one context.
        TearDown();
        SetUp();
        std::string got = attribute(c.files);
        EXPECT_EQ(got, join(c.expected)) << c.name;
    }
}

// The three constructors begin with this(1), with super() and with no call at all. The tree is
// examined twice: after attribution for these calls, and after normalize() for the places the
// initialisers moved to.
TEST_F(DeclAttrTest, ConstructorsGetSuperCallAndNormalisedInitialisers) {
    ASSERT_EQ(attribute({{"A.java",
                          "class A {\n int x = f();\n static int k = 3;\n static final int K = 3;\n { x = 2; }\n"
                          " A() { this(1); }\n A(int i) { super(); x = i; }\n A(long l) { x = 9; }\n"
                          " static int f() { return 1; } }"}}),
              "");
    ClassDef* a = classDef(0, 0);
    ASSERT_NE(a, nullptr);
    // Every constructor starts with its call; A(long) got super().
    auto* ctorLong = dynamic_cast<FunDef*>(a->body->stats[6]);
    // Before normalisation the block { x = 2; } is still a member, at 3, so the constructors are
    // at 4, 5 and 6.
    ASSERT_NE(ctorLong, nullptr);
    ASSERT_TRUE(FunDef::isSelfCall(ctorLong->body->stats[0]));
    // The inserted call has no source text of its own, so it takes the position of its
    // constructor.
    EXPECT_EQ(ctorLong->body->stats[0]->pos, ctorLong->pos);
    EXPECT_EQ(printTree(ctorLong->body->stats[0]), "super()");
    // A constructor that starts with super() is initial; A(), which hands over to A(int), is not.
    // The difference decides who receives the field initialisers: if A() had them too, they would
    // run twice for one object.
    EXPECT_TRUE(ctorLong->isInitialConstructor());
    EXPECT_FALSE(dynamic_cast<FunDef*>(a->body->stats[4])->isInitialConstructor());

    // Indices shift from here on: the block disappears into the constructors, which move to 3, 4
    // and 5, f moves to 6, and the new class initialiser is at 7.
    a->normalize();
    // Fields and methods stay in order; <clinit> comes last.
    std::vector<std::string> names;
    // The unchecked cast needs each member to be a named definition, which holds once the block is
    // gone from the list.
    for (AST* m : a->body->stats) names.push_back(static_cast<Def*>(m)->name->toString());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "k", "K", "<init>", "<init>", "<init>", "f", "<clinit>"}));
    EXPECT_EQ(static_cast<VarDef*>(a->body->stats[0])->init, nullptr);
    EXPECT_NE(static_cast<VarDef*>(a->body->stats[2])->init, nullptr);  // a constant keeps it
    auto stats = [](AST* m) {
        std::string s;
        for (AST* t : static_cast<FunDef*>(m)->body->stats) s += printTree(t) + ";";
        return s;
    };
    EXPECT_EQ(stats(a->body->stats[3]), "this(1);");
    // The order is the super call, then field initialisers and blocks as they stand in the source,
    // then the constructor's own statements. In A(int), x is therefore set to f(), then to 2, and
    // finally to i.
    EXPECT_EQ(stats(a->body->stats[4]), "super();x = f();{\n   x = 2;\n};x = i;");
    EXPECT_EQ(stats(a->body->stats[5]), "super();x = f();{\n   x = 2;\n};x = 9;");
    EXPECT_EQ(stats(a->body->stats[7]), "k = 3;");
    EXPECT_EQ(static_cast<FunDef*>(a->body->stats[7])->obj, a->clinit);
}

// A constant and an instance field leave nothing to run when the class is initialised, so the
// first half expects no <clinit>. In the second half the nativ switch is on, and even a class with
// a lone constant gets one.
TEST_F(DeclAttrTest, ClassInitialiserOnlyWhenNeeded) {
    ASSERT_EQ(attribute({{"A.java", "class A { static final int K = 1; int i = 2; }"}}), "");
    ClassDef* a = classDef(0, 0);
    a->normalize();
    for (AST* m : a->body->stats) EXPECT_NE(static_cast<Def*>(m)->name->toString(), "<clinit>");

    // The second source declares A again and needs a new context; the pointer a belongs to the
    // first tree and is fetched anew below.
    TearDown();
    SetUp();
    ASSERT_EQ(attribute({{"A.java", "class A { static final int K = 1; }"}}), "");
    proj->switches->nativ = true;
    a = classDef(0, 0);
    a->normalize();
    auto* clinit = dynamic_cast<FunDef*>(a->body->stats.back());
    ASSERT_NE(clinit, nullptr);
    EXPECT_EQ(clinit->name->toString(), "<clinit>");
    ASSERT_EQ(clinit->body->stats.size(), 1u);
    EXPECT_EQ(clinit->body->stats[0]->tag, ASTTags::RETURN);
    // This return is created after attribution, so its link to the enclosing method has to be
    // filled in when it is made.
    EXPECT_EQ(static_cast<Return*>(clinit->body->stats[0])->enclBlock, clinit);
}

TEST_F(DeclAttrTest, LocalClassAttributedOnce) {
    ASSERT_EQ(attribute({{"A.java", "class A { void m() { class L { int f() { return 1; } } } }"}}), "");
    ClassDef* a = classDef(0, 0);
    // The constructor generated for A takes index 0, which puts m at 1.
    auto* m = dynamic_cast<FunDef*>(a->body->stats[1]);
    ASSERT_NE(m, nullptr);
    auto* local = dynamic_cast<ClassDef*>(m->body->stats[0]);
    ASSERT_NE(local, nullptr);
    Obj* first = local->obj;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->modifiers & STATIC, 0);
    // Attributing L a second time must change nothing. If it were entered again, it would get
    // another symbol or a message about a duplicate.
    local->attr(local->localEnv, VAL, proj->voidTyp);
    EXPECT_EQ(local->obj, first);
    EXPECT_EQ(join(log.lines), "");
    EXPECT_TRUE(units[0]->nestedClasses);
}

}  // namespace compiler::test

namespace compiler::test {

// Object has no superclass, so it is the exception to the insertion of super(): the body stays
// empty and no next constructor is recorded.
TEST_F(DeclAttrTest, RootClassConstructorCallsNothing) {
    ASSERT_EQ(attribute({{"Object.java", "package java.lang; public class Object { public Object() {} }"}}), "");
    auto* ctor = dynamic_cast<FunDef*>(classDef(0, 1)->body->stats[0]);
    ASSERT_NE(ctor, nullptr);
    EXPECT_TRUE(ctor->body->stats.empty());
    EXPECT_EQ(ctor->nextConstructor, nullptr);
}

}  // namespace compiler::test
