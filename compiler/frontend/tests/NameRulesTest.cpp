// Rules of names, members and modifiers checked through the compiler tool,
// one table per kind of rule: programs it must refuse (message numbers and
// lines), programs it must accept, and programs whose run (with
// -Xverify:all) must print what the rule says.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;
using Reject = rules::FilesReject;
using Accept = rules::FilesAccept;
using Runs = rules::SourceRuns;

class NameRulesTest : public rules::RuleTableTest {};

// strictfp asks for strict evaluation of a body: a method without one
// (abstract, native, or any interface method) must not carry it. A class,
// abstract or not, may.
TEST_F(NameRulesTest, StrictfpNeedsABody) {
    const Reject rejects[] = {
        {"strictfp abstract", {{"A.java", "abstract class A {\n strictfp abstract void m(); }"}},
         "216 illegal combination of modifiers: abstract and strictfp @2\n"},
        {"abstract strictfp", {{"A.java", "abstract class A {\n abstract strictfp void m(); }"}},
         "216 illegal combination of modifiers: abstract and strictfp @2\n"},
        {"native strictfp", {{"A.java", "class A {\n native strictfp void m(); }"}},
         "216 illegal combination of modifiers: native and strictfp @2\n"},
        {"strictfp interface method", {{"A.java", "interface A {\n strictfp void m(); }"}},
         "217 modifier strictfp not allowed here @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"strictfp abstract class and method with a body",
         {{"A.java", "strictfp abstract class A { strictfp void m() {} abstract void n(); }"}}},
        {"strictfp interface", {{"A.java", "strictfp interface A { void m(); }"}}},
    };
    for (const Accept& c : accepts) check(c);
}

// A method is more specific than another only if its parameters convert to
// the other's and its declaring type converts to the other's declaring type
// (JLS 15.11.2.2 of the first edition). Methods of one signature inherited
// from unrelated supertypes are alike when all are abstract (the call may
// throw only what each throws clause allows); one with a body implements
// the others.
TEST_F(NameRulesTest, MostSpecificMethod) {
    const Reject rejects[] = {
        {"class method and unrelated interface method",
         {{"A.java", "interface I { void foo(String s); }\nabstract class A implements I {\n void foo(Object o) {}\n"
                     " void m() { foo(\"\"); } }"}},
         "304 reference to foo is ambiguous; both method foo(java.lang.String) in interface I and method "
         "foo(java.lang.Object) in class A match @4\n"},
        {"methods of two unrelated interfaces",
         {{"A.java", "interface I { void foo(String s); }\ninterface J { void foo(Object o); }\n"
                     "abstract class A implements I, J {\n void m() { foo(\"\"); } }"}},
         "304 reference to foo is ambiguous; both method foo(java.lang.Object) in interface J and method "
         "foo(java.lang.String) in interface I match @4\n"},
        {"through an interface type",
         {{"A.java", "interface I { void foo(String s); }\ninterface J { void foo(Object o); }\n"
                     "interface K extends I, J {}\nclass A {\n void m(K k) { k.foo(\"\"); } }"}},
         "304 reference to foo is ambiguous; both method foo(java.lang.Object) in interface J and method "
         "foo(java.lang.String) in interface I match @5\n"},
        {"an exception that only one throws clause allows",
         {{"A.java", "class E1 extends Exception {}\nclass E2 extends Exception {}\nclass E3 extends Exception {}\n"
                     "abstract class S { public abstract void m() throws E1, E2; }\ninterface I { void m() throws E2, E3; }\n"
                     "abstract class A extends S implements I {\n void n() { try { m(); } catch (E1 e) { } catch (E2 e) { } } }"}},
         "556 exception E1 is never thrown in the corresponding try block @7\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"one abstract signature from a class and an interface",
         {{"A.java", "abstract class S { public abstract void m(); }\ninterface I { void m(); }\n"
                     "abstract class A extends S implements I { void n() { m(); } }"}}},
        {"throws clauses merged",
         {{"A.java", "class E1 extends Exception {}\nclass E2 extends E1 {}\nclass E3 extends Exception {}\n"
                     "class E4 extends E3 {}\nabstract class S { public abstract void m() throws E1, E4; }\n"
                     "interface I { void m() throws E2, E3; }\n"
                     "abstract class A extends S implements I { void n() { try { m(); } catch (E2 e) { } catch (E4 e) { } } }"}}},
        {"unrelated abstract methods need not agree on throws",
         {{"A.java", "class E1 extends Exception {}\nabstract class S { public abstract void m() throws E1; }\n"
                     "interface I { void m(); }\nabstract class A extends S implements I { }"}}},
        {"the subclass's method when the interface's is less specific",
         {{"A.java", "interface I { void foo(Object o); }\nabstract class A implements I {\n void foo(String s) {}\n"
                     " void m() { foo(\"\"); } }"}}},
    };
    for (const Accept& c : accepts) check(c);

    const Runs runs[] = {
        {"a superclass method implements the interface's for a call in an abstract subclass",
         "interface I { String m(); }\nclass S { public String m() { return \"S\"; } }\n"
         "abstract class B extends S implements I { String n() { return m(); } }\n"
         "public class A extends B { public static void main(String[] a) { System.out.print(new A().n()); } }",
         "S"},
        {"merged abstract methods call the implementation",
         "class E1 extends Exception {}\nabstract class S { public abstract String m() throws E1; }\n"
         "interface I { String m(); }\nabstract class B extends S implements I { String n() { return m(); } }\n"
         "public class A extends B { public String m() { return \"A\"; }\n"
         " public static void main(String[] a) { System.out.print(new A().n()); } }",
         "A"},
    };
    for (const Runs& c : runs) check(c);
}

// A primary expression qualifies fields and methods, never a member type
// (JLS 6.5.2): `t.Member.i` is no way to the static field of a member class.
TEST_F(NameRulesTest, ExpressionsQualifyNoMemberTypes) {
    const Reject rejects[] = {
        {"through a variable",
         {{"A.java", "class A {\n static class M { static int i; }\n A t;\n int i = t.M.i; }"}},
         "223 invalid type expression @4\n"},
        {"through an instance creation",
         {{"A.java", "class A {\n static class M { static class B { static int i = 1; } }\n int j = new M().B.i; }"}},
         "223 invalid type expression @3\n"},
        {"through this", {{"A.java", "class A {\n static class M { static int i; }\n int k = this.M.i; }"}},
         "223 invalid type expression @3\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"through type names", {{"A.java", "class A { static class M { static class B { static int i = 1; } }\n"
                                           " int k = A.M.B.i + M.B.i; A t; int f = t.f; }"}}},
    };
    for (const Accept& c : accepts) check(c);
}

// A member type inherited from a superclass and another of the name from an
// interface, or from two interfaces, make the name ambiguous, by simple and
// by qualified name (JLS 8.5), also where one supertype holds two of them
// itself; one that cannot be accessed does not count.
// A type named through a member class declared further down is found among
// that class's inherited members.
TEST_F(NameRulesTest, InheritedMemberTypes) {
    const Reject rejects[] = {
        {"superclass and interface, simple name",
         {{"A.java", "class A {\n interface I { class C {} }\n class S { class C {} }\n"
                     " class B extends S implements I {\n C c; } }"}},
         "304 reference to C is ambiguous; both class A.S.C in class A.S and class A.I.C in interface A.I match @5\n"},
        {"superclass and interface, qualified name",
         {{"A.java", "class S { class C {} }\ninterface I { class C {} }\nclass A extends S implements I {\n A.C c; }"}},
         "304 reference to C is ambiguous; both class S.C in class S and class I.C in interface I match @4\n"},
        {"two interfaces",
         {{"A.java", "class A {\n interface I { class C {} }\n interface J { class C {} }\n"
                     " class S implements I, J {\n C c; } }"}},
         "304 reference to C is ambiguous; both class A.I.C in interface A.I and class A.J.C in interface A.J match @5\n"},
        {"superclass and an interface that has two of the name itself",
         {{"A.java", "interface I { class C {} }\ninterface J { class C {} }\ninterface K extends I, J {}\n"
                     "class S { static class C {} }\nclass A extends S implements K {\n Object f() { return new C(); }\n"
                     " Class g() { return A.C.class; } }"}},
         "304 reference to C is ambiguous; both class S.C in class S and class I.C in interface I match @6\n"
         "304 reference to C is ambiguous; both class S.C in class S and class I.C in interface I match @7\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"one interface reached along two paths",
         {{"A.java", "interface I { class C {} }\ninterface J extends I {}\nclass A implements I, J { C c; A.C d; }"}}},
        {"declared here hides the inherited ones",
         {{"A.java", "class S { class C {} }\ninterface I { class C {} }\nclass A extends S implements I { class C {} C c; }"}}},
        {"only the accessible one is inherited",
         {{"p/B.java", "package p;\nclass S { class C {} }\ninterface I { class C {} }\npublic class B extends S implements I {}"},
          {"A.java", "class A extends p.B { C c; A.C d; }"}}},
        {"through a member class declared after the field",
         {{"A.java", "class A {\n Sub.C f;\n Sub.D m(Sub.C p) { return null; }\n static class Sub extends Base implements I {}\n"
                     " static class Base { static class C {} }\n interface I { class D {} } }"}}},
    };
    for (const Accept& c : accepts) check(c);
}

// A class depends on the types its extends and implements clauses name and
// on the classes that qualify those names (JLS 8.1.3, 9.1.2): a class that
// depends on itself, even only through a qualifier, is circular. The error is
// reported once, by the class that closes the cycle.
TEST_F(NameRulesTest, SupertypeQualifiersAreDependencies) {
    const Reject rejects[] = {
        {"the class qualifies its own interface", {{"A.java", "\nclass A implements A.I { interface I {} }"}},
         "362 cyclic inheritance involving class A @2\n"},
        {"an outer qualifier two levels up",
         {{"A.java", "class A implements A.B.I {\n static class B { interface I {} } }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"interface qualified by itself", {{"A.java", "interface A extends A.B { interface B {} }"}},
         "362 cyclic inheritance involving interface A @1\n"},
        {"through a member interface of another class",
         {{"A.java", "class A implements B.I { interface J {} }\nclass B { interface I extends A.J {} }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"the same cycle entered from the other end",
         {{"B.java", "class B {\n interface I extends A.J {} }"}, {"A.java", "class A implements B.I { interface J {} }"}},
         "362 cyclic inheritance involving interface B.I @2\n"},
        {"two qualifiers",
         {{"A.java", "class A implements B.I { interface J {} }\nclass B implements A.J { interface I {} }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"qualifier and superclass", {{"A.java", "class A extends B.C {}\nclass B extends A { static class C {} }"}},
         "362 cyclic inheritance involving class A @1\n"},
        {"the qualified supertype is missing (this ended the compiler)",
         {{"A.java", "class A extends B {}\nclass B extends A.C {}"}},
         "300 class C not found in class A @2\n362 cyclic inheritance involving class B @2\n"},
        {"a member class naming itself", {{"A.java", "class A {\n class M extends A.M {} }"}},
         "362 cyclic inheritance involving class A.M @2\n"},
        {"a static member class naming itself beside an interface",
         {{"A.java", "class A {\n static class M extends M implements I {} interface I {} }"}},
         "362 cyclic inheritance involving class A.M @2\n"},
        {"a local class naming itself", {{"A.java", "class A { void m() {\n class L extends L {} } }"}},
         "362 cyclic inheritance involving local class L of method m() @2\n"},
        {"a member of an anonymous class naming itself",
         {{"A.java", "class A { Object o = new Object() {\n class M extends M {} }; }"}},
         "362 cyclic inheritance involving class A.1.M @2\n"},
        {"met again through a nested qualifier",
         {{"A.java", "class A extends A.B.C {\n static class B { static class C {} } }"}},
         "362 cyclic inheritance involving class A @1\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"another class qualifies", {{"A.java", "class A implements B.I {}\nclass B { interface I {} }"}}},
        {"member classes qualified by their outer class",
         {{"A.java", "class A { static class B extends A.C {} static class C {} class D extends A.C {} }"}}},
        {"the qualifier's superclass is unrelated",
         {{"A.java", "class B extends A.Inner {}\nclass A extends S { static class Inner {} }\nclass S {}"}}},
        {"a package qualifies", {{"p/I.java", "package p;\npublic interface I {}"}, {"A.java", "class A implements p.I {}"}}},
    };
    for (const Accept& c : accepts) check(c);
}

// A field that cannot be accessed here still hides the fields of its name in
// the superclasses (JLS 8.3): neither is a member of the subclass.
TEST_F(NameRulesTest, InaccessibleFieldsHide) {
    const Reject rejects[] = {
        {"package field of another package over a public one",
         {{"p/S.java", "package p;\npublic class S {\n public int i;\n class In extends q.B {\n int j = this.i; } }"},
          {"q/B.java", "package q;\npublic class B extends p.S { int i; }"}},
         "307 variable i is not public in class q.B; cannot be accessed from outside package @5\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"the public field where nothing hides it",
         {{"p/S.java", "package p;\npublic class S {\n public int i;\n class In extends q.B {\n int j = this.i; } }"},
          {"q/B.java", "package q;\npublic class B extends p.S { int k; }"}}},
    };
    for (const Accept& c : accepts) check(c);
}

// A class inherits the fields of its own interfaces and, through its
// superclass, those of the superclass's interfaces: two different fields of
// one name so inherited make every simple or qualified use ambiguous (JLS
// 8.3.3.3), also where one interface hides the other's field in itself. One
// field reached along several paths is no ambiguity.
TEST_F(NameRulesTest, FieldsOfTheInterfacesOfSuperclasses) {
    const Files ifs = {
        {"r/I.java", "package r;\npublic interface I { String v = \"I\"; }\n"},
        {"r/J.java", "package r;\npublic interface J { String v = \"J\"; }\n"},
        {"r/K.java", "package r;\npublic interface K extends I { String v = \"K\"; }\n"},
    };
    auto with = [&](const char* a) {
        Files f = ifs;
        f.push_back({"A.java", a});
        return f;
    };
    const Reject rejects[] = {
        {"an interface of the superclass's superclass beside the class's own",
         with("class S implements r.I { }\nclass T extends S { }\nclass A extends T implements r.J {\n"
              " String f() { return v; }\n String g() { return A.v + new A().v; } }\n"),
         "304 reference to v is ambiguous; both variable v in interface r.J and variable v in interface r.I match @4\n"
         "304 reference to v is ambiguous; both variable v in interface r.J and variable v in interface r.I match @5\n"
         "304 reference to v is ambiguous; both variable v in interface r.J and variable v in interface r.I match @5\n"},
        {"the class's interface hides the field in itself only",
         with("class S implements r.I { }\nclass A extends S implements r.K {\n String h() { return this.v; } }\n"),
         "304 reference to v is ambiguous; both variable v in interface r.K and variable v in interface r.I match @3\n"},
        {"the class's interface beside a superclass's field that hides it there",
         with("class T implements r.J { String v = \"T\"; }\nclass A extends T implements r.J {\n String h() { return v; } }\n"),
         "304 reference to v is ambiguous; both variable v in class T and variable v in interface r.J match @3\n"},
    };
    for (const Reject& c : rejects) check(c);

    check(rules::FilesRuns{"one field along several paths; a superclass's field hides those of its interfaces",
                           with("class S implements r.I { }\nclass T extends S implements r.J { String v = \"T\"; }\n"
                                "class W extends T { }\n"
                                "public class A extends S implements r.I {\n"
                                " public static void main(String[] a) { System.out.println(v + A.v + new W().v); } }\n"),
                           "IIT\n"});
}

// `new T() { ... }` has the anonymous class's type: its own members are
// reachable through the expression. A use of a later field inside the
// anonymous class body is no forward reference (JLS 8.3.2.3): the field is
// not the anonymous class's own.
TEST_F(NameRulesTest, AnonymousClassMembers) {
    const Runs runs[] = {
        {"own field and method of an anonymous class, and later fields read before their initialisers",
         "public class A {\n static int i = new Object() { int bar() { return j; } }.bar();\n"
         " int k = new Object() { int q = j2; }.q;\n static int j = 1;\n int j2 = 2;\n"
         " public static void main(String[] a) {\n"
         "  System.out.print(i + \" \" + new A().k + \" \" + (new A() { int z = 5; }).z); } }",
         "0 0 5"},
    };
    for (const Runs& c : runs) check(c);

    const Reject rejects[] = {
        {"a member the anonymous class does not have",
         {{"A.java", "class A {\n int i = new Object() { int j; }.k; }"}},
         "300 variable k not found in anonymous class of class A @2\n"},
        {"a forward reference outside the anonymous class stays one",
         {{"A.java", "class A {\n int i = j + new Object() { int q = 1; }.q;\n int j = 1; }"}},
         "552 illegal forward reference @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// An import names a type by its canonical name: a member type through the
// class that declares it, not one that inherits it (JLS 7.5). No type is in
// scope in an import, so its first name is a package where one is known by
// it, even beside a class of that name. A unit may import its own class.
TEST_F(NameRulesTest, ImportsUseCanonicalNames) {
    const char* declaring = "package p;\npublic class S {\n public static class M { public static class In {} }\n}\n";
    const char* inheriting = "package p;\npublic class B extends S {}\n";
    const Reject rejects[] = {
        {"single-type import through a subclass",
         {{"p/S.java", declaring}, {"p/B.java", inheriting}, {"A.java", "import p.B.M;\nclass A { }"}},
         "300 class M not found in class p.B @1\n"},
        {"import on demand through a subclass",
         {{"p/S.java", declaring}, {"p/B.java", inheriting}, {"A.java", "import p.B.M.*;\nclass A { }"}},
         "300 class M not found in class p.B @1\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"through the declaring class",
         {{"p/S.java", declaring}, {"A.java", "import p.S.M;\nimport p.S.M.*;\nclass A extends M { In i; }"}}},
        {"a package beside a class of its name",
         {{"q/r/C.java", "package q.r;\npublic class C {}\n"},
          {"q/q.java", "package q;\nimport q.r.C;\nimport q.r.*;\npublic class q extends C {}\n"}}},
        {"the unit's own class", {{"p/S.java", "package p;\nimport p.S;\npublic class S {}\n"}}},
        // An on-demand import's qualifier may be a class, of the unnamed package too.
        {"on demand from a class of the unnamed package",
         {{"A.java", "import A.*;\nclass A { static class M {} }\nclass U { M m; }\n"}}},
        // A single-type import may name a class of the unnamed package by its bare name.
        {"a bare class name of the unnamed package",
         {{"B.java", "class B { static class M {} }\n"}, {"A.java", "import B;\nimport B.M;\nclass A { B b; M m; }\n"},
          {"C.java", "import C;\nclass C {}\n"}}},
    };
    for (const Accept& c : accepts) check(c);
}

// A field initialiser runs in every constructor: it may throw a checked
// exception that each constructor declares (JLS 8.3.2). A static initialiser
// or static field runs in none and may throw none (JLS 8.7). An anonymous
// class's field initialisers throw into the creation expression.
TEST_F(NameRulesTest, InitialiserExceptions) {
    const char* m = "static int m() throws ClassNotFoundException { return 1; }\n";
    std::string declared = std::string("class A { ") + m + " int i = m();\n A() throws ClassNotFoundException {}\n"
                           " A(int x) throws Exception {} }";
    std::string undeclared = std::string("class A { ") + m + " int i = m();\n A() throws ClassNotFoundException {}\n"
                             " A(int x) {} }";
    std::string staticField = std::string("class A { ") + m + " static int i = m();\n A() throws Exception {} }";
    std::string staticBlock = std::string("class A { ") + m + " static { m(); }\n A() throws Exception {} }";
    std::string anonymous = std::string("class A { ") + m +
                            " void f() { try { new Object() { int i = m(); }; } catch (ClassNotFoundException e) { } } }";
    const Accept accepts[] = {
        {"every constructor declares it", {{"A.java", declared.c_str()}}},
        {"anonymous class in a try", {{"A.java", anonymous.c_str()}}},
    };
    for (const Accept& c : accepts) check(c);

    const Reject rejects[] = {
        {"one constructor does not declare it", {{"A.java", undeclared.c_str()}},
         "360 unreported exception: java.lang.ClassNotFoundException; must be caught or declared to be thrown @2\n"},
        {"static field", {{"A.java", staticField.c_str()}},
         "360 unreported exception: java.lang.ClassNotFoundException; must be caught or declared to be thrown @2\n"},
        {"static initialiser", {{"A.java", staticBlock.c_str()}},
         "360 unreported exception: java.lang.ClassNotFoundException; must be caught or declared to be thrown @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Every unit imports java.lang on demand, through one scope of its classes
// that the compile shares: a class of another on-demand import with a
// java.lang name is ambiguous in each unit importing both, whichever unit
// came first; importing java.lang again changes nothing.
TEST_F(NameRulesTest, JavaLangImportedOnDemandByEveryUnit) {
    const Files files = {
        {"B.java", "import java.lang.*;\nclass B {\n String s = \"\";\n Math x; Object o; }"},
        {"q/Math.java", "package q; public class Math {}"},
        {"A.java", "import q.*;\nclass A {\n Math m; }"},
        {"C.java", "import q.*;\nimport java.lang.*;\nclass C {\n Math m; }"},
    };
    const Reject rejects[] = {
        {"a java.lang name from another package", files,
         "304 reference to Math is ambiguous; both class q.Math in package q and class java.lang.Math in package "
         "java.lang match @3\n"
         "304 reference to Math is ambiguous; both class q.Math in package q and class java.lang.Math in package "
         "java.lang match @4\n"},
    };
    for (const Reject& c : rejects) check(c);

    const Accept accepts[] = {
        {"java.lang in units with and without the explicit import",
         {{"B.java", "import java.lang.*;\nclass B { String s = Integer.toString(1); }"},
          {"D.java", "import java.util.*;\nclass D { Vector v; String s = Math.abs(-1) + \"\"; Thread t; }"}}},
    };
    for (const Accept& c : accepts) check(c);
}

}  // namespace
}  // namespace compiler::test
