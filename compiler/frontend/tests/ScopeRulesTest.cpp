// Rules of scope, names, arrays and class initialisation checked through the
// compiler tool, one table per kind of rule: programs it must refuse (message
// numbers and lines), programs it must accept, and programs whose run (with
// -Xverify:all) must print what the rule says.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;
using Reject = rules::FilesReject;
using Accept = rules::FilesAccept;
using Runs = rules::SourceRuns;
using RunsFiles = rules::FilesRuns;

class ScopeRulesTest : public rules::RuleTableTest {};

// The scope of a member of a class is the class body: the extends and
// implements clauses stand outside it, so a member type of the class, its own
// or inherited, neither hides the type they name nor is found by it. Inside
// the body, a member class's clauses see the enclosing class's members.
TEST_F(ScopeRulesTest, SupertypesAreNamedOutsideTheClassBody) {
    check(Runs{"a member type of the class does not hide its supertype",
               "class Y { int v() { return 1; } }\n"
               "interface I { int w(); }\n"
               "class X extends Y implements I { class Y { } interface I { } public int w() { return 5; } }\n"
               "class O { static class Y { int v() { return 2; } }\n"
               " static class X extends Y { static class Y { int v() { return 3; } } } }\n"
               "class A { static class Y { int v() { return 4; } }\n"
               " public static void main(String[] a) {\n"
               "  class Y extends A.Y { int v() { return 6; } }\n"
               "  class L extends Y { class Y { } }\n"
               "  I i = new X();\n"
               "  System.out.println(new X().v() + \" \" + i.w() + \" \" + new O.X().v() + \" \" + new L().v()); } }",
               "1 5 2 6\n"});

    // Only extends and implements clauses make a cycle: a member class of the
    // superclass may extend the class whose supertypes are being entered.
    check(Runs{"a member of the superclass extends the subclass",
               "class X extends B { }\n"
               "class B { static class C extends X { } class D extends X { } static class E extends C { } }\n"
               "class F extends G { } class G extends H { } class H implements I { } interface I { class K extends F { } }\n"
               "class A { public static void main(String[] a) {\n"
               "  System.out.println((new B.E() instanceof B) + \" \" + (new I.K() instanceof H)); } }",
               "true true\n"});

    check(Runs{"an imported type is not hidden by a member type of the class",
               "import java.util.Vector;\n"
               "class A extends Vector implements Runnable { static class Vector { } interface Runnable { }\n"
               " static class T extends Thread { static class Thread { } } public void run() { }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(A.class.getSuperclass().getName() + \" \" + T.class.getSuperclass().getName()); } }",
               "java.util.Vector java.lang.Thread\n"});

    const Accept accepts[] = {
        {"a member class extends an inherited member class",
         {{"A.java", "class P { class M {} interface J {} }\nclass A extends P { class C extends M implements J {} }"}}},
        {"a member class extends a sibling that a member of its own hides in its body",
         {{"A.java", "class O { class A {} class B extends A { class A {} } }"}}},
        {"a member interface extends one inherited from a superinterface",
         {{"A.java", "interface I { interface J {} }\ninterface A extends I { interface L extends J {} }"}}},
        {"a local class extends an earlier local class that its member hides",
         {{"A.java", "class A { void m() { class L {} class K extends L { class L {} } } }"}}},
    };
    for (const Accept& c : accepts) check(c);

    const Reject rejects[] = {
        {"a class implements its own member interface by its simple name",
         {{"A.java", "class A implements\n I { interface I {} }"}},
         "302 cannot access class I; file I.class not found @2\n"},
        {"a class extends its own member class by its simple name",
         {{"A.java", "class A extends\n M { static class M {} }"}},
         "302 cannot access class M; file M.class not found @2\n"},
        {"a class implements a member interface of its superclass by its simple name",
         {{"A.java", "class P { interface M {} }\nclass A extends P implements\n M {}"}},
         "302 cannot access class M; file M.class not found @3\n"},
        {"an interface extends its own member interface by its simple name",
         {{"A.java", "interface A extends\n K { interface K {} }"}},
         "302 cannot access class K; file K.class not found @2\n"},
        {"an anonymous class of X declaring a class X is reported once",
         {{"A.java", "class X { void f() {\n new X() { class X {} }; } }"}},
         "474 class X is already defined as a class enclosing this scope @2\n"},
        {"a missing superclass is reported for the class that names it",
         {{"A.java", "class A extends\n Nope { }"}},
         "300 class Nope not found in class A @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A package and a class clash only when they share a qualified name: a class
// of the unnamed package may carry the name of a top-level package.
// A local variable may not redeclare another local variable in scope, but a
// local class of its name is no clash: types and variables are apart.
TEST_F(ScopeRulesTest, LocalVariablesAndLocalClassesOfOneName) {
    check(Runs{"a local class and a local variable of one name",
               "class A { public static void main(String[] a) {\n"
               "  class L { public String toString() { return \"L\"; } }\n"
               "  int L = 1; L x = new L(); { int M = 2; class M { } }\n"
               "  System.out.println(x + \" \" + L); } }",
               "L 1\n"});
    check(Reject{"a local variable redeclared in a nested block",
                 {{"A.java", "class A { void m() { class L { } int a;\n { int a; } } }"}},
                 "469 variable a is already defined in method m() @2\n"});
}

TEST_F(ScopeRulesTest, PackagesAndClassesOfOneName) {
    check(Runs{"a class of the unnamed package named like the package java",
               "class java { static String lang = \"field\"; }\n"
               "class A { public static void main(String[] a) { System.out.println(java.lang); } }",
               "field\n"});
    // The class then obscures the package in every name that starts with it.
    check(Reject{"the class java obscures the package java",
                 {{"A.java", "class java { static String lang; }\nclass A {\n java.lang.String s; }"}},
                 "300 class lang not found in class java @3\n"});
    check(Reject{"a class and a subpackage of one package",
                 {{"A.java", "class A {\n p.q x; }"},
                  {"p/q.java", "package p; public class q {}"},
                  {"p/q/R.java", "package p.q; public class R {}"}},
                 "481 package and class have same name: p.q @2\n"});
}

// An array initializer may end in a comma, and an empty one may be that comma
// alone; a comma needs an element before it otherwise.
TEST_F(ScopeRulesTest, ArrayInitializerCommas) {
    check(Runs{"trailing commas",
               "class A { static int[] e = {,}; Object[] n = {null,};\n"
               " public static void main(String[] x) {\n"
               "  int[][] a = new int[][] {{,}, {1,}, {},};\n"
               "  System.out.println(e.length + \" \" + new A().n.length + \" \" + a.length + \" \" + a[0].length + a[1].length); } }",
               "0 1 3 01\n"});
    const Reject rejects[] = {
        {"two commas", {{"A.java", "class A {\n int[] a = {,,}; }"}}, "200 '}' expected @2\n"},
        {"a comma before the first element", {{"A.java", "class A {\n int[] a = {,1}; }"}}, "200 '}' expected @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A public member of a class that another package cannot reach, inherited by
// a public class: the code names the class it is reached by, which the JVM
// lets it resolve, not the declaring class, which it would refuse.
TEST_F(ScopeRulesTest, InheritedPublicMembersOfHiddenClasses) {
    const char* hidden = "package p; class S { public int f = 1; public static int g = 2;\n"
                         " public int m() { return 3; } public static int n() { return 4; } }";
    const char* shown = "package p; public class T extends S { }";
    check(RunsFiles{"through an instance, the class name and a subclass's own calls",
                    {{"p/S.java", hidden},
                     {"p/T.java", shown},
                     {"A.java", "class A extends p.T {\n"
                                " void go() { System.out.println(\"\" + f + m() + super.m() + n() + this.m()); }\n"
                                " public static void main(String[] y) { p.T t = new p.T();\n"
                                "  System.out.println(\"\" + t.f + p.T.g + t.m() + p.T.n()); new A().go(); } }"}},
                    "1234\n13343\n"});
    check(RunsFiles{"statics named by their simple names in an inner and an anonymous class of the subclass",
                    {{"p/S.java", hidden},
                     {"p/T.java", shown},
                     {"A.java", "class A extends p.T {\n"
                                " class I { int h() { return m() + n() + f + g; } }\n"
                                " int k() { return new Object() { int k() { return g + n(); } }.k(); }\n"
                                " public static void main(String[] y) { System.out.println(new A().new I().h() + \" \" + new A().k()); } }"}},
                    "10 6\n"});
    check(RunsFiles{"an interface of the hidden package implemented by a public class",
                    {{"p/I.java", "package p; interface I { int V = 7; void m(); }"},
                     {"p/T.java", "package p; public abstract class T implements I { }"},
                     {"p/U.java", "package p; public class U extends T { public void m() { System.out.println(\"U.m\"); } }"},
                     {"A.java", "class A { public static void main(String[] y) { p.T t = new p.U(); t.m(); System.out.println(p.T.V); } }"}},
                    "U.m\n7\n"});
    check(RunsFiles{"a field of an interface of the hidden package, through a public class and interface",
                    {{"p/I.java", "package p; interface I { Object O = new StringBuffer(\"io\"); }"},
                     {"p/T.java", "package p; public class T implements I { }"},
                     {"p/J.java", "package p; public interface J extends I { }"},
                     {"A.java", "class A extends p.T { class In { Object h() { return O; } }\n"
                                " public static void main(String[] y) { p.T t = new p.T();\n"
                                "  System.out.println(\"\" + t.O + p.T.O + p.J.O + O + new A().new In().h()); } }"}},
                    "ioioioioio\n"});
}

// A class another package hides cannot be used to reach members, its own or
// Object's; an array type is accessible only where its element type is, and
// so are its members (length, clone()).
TEST_F(ScopeRulesTest, HiddenClassesAndTheirArrays) {
    const char* hidden = "package p; class S { }";
    const char* shown = "package p; public class T { public static S[] s = null; public static S[][] t = null;\n"
                        " public static Object o() { return s; } }";
    const Reject rejects[] = {
        {"length", {{"p/S.java", hidden}, {"p/T.java", shown}, {"A.java", "class A {\n int g() { return p.T.s.length; } }"}},
         "311 class p.S is not public, therefore variable length cannot be accessed from outside package @2\n"},
        {"clone() of a row",
         {{"p/S.java", hidden}, {"p/T.java", shown}, {"A.java", "class A {\n Object g() { return p.T.t[0].clone(); } }"}},
         "311 class p.S is not public, therefore method clone() cannot be accessed from outside package @2\n"},
        {"a method of Object through the hidden class",
         {{"p/S.java", hidden},
          {"p/T.java", "package p; public class T { public static S get() { return null; } }"},
          {"A.java", "class A {\n int g() { return p.T.get().hashCode(); } }"}},
         "311 class p.S is not public, therefore method hashCode() cannot be accessed from outside package @2\n"},
        // Of Object's protected methods an array has clone() only, made public.
        {"finalize() of an array", {{"A.java", "class A { void g(int[] a) throws Throwable {\n a.finalize(); } }"}},
         "306 method finalize() has protected access in class java.lang.Object @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"the array as a value, and arrays of reachable classes",
                 {{"p/S.java", hidden},
                  {"p/T.java", shown},
                  {"A.java", "class A { int g() { Object o = p.T.s; Object[] a = (Object[]) p.T.o(); int[] i = {1};\n"
                             " return a.length + i.length + ((int[]) i.clone()).length; } }"}}});
}

// A member of package access is inherited only by subclasses in its
// package: a class of that package that extends it through a class of
// another package does not have it, though it could reach it in A itself.
TEST_F(ScopeRulesTest, PackageMembersAreNotInheritedThroughAnotherPackage) {
    const char* a = "package p; public class A { int f = 3; void m() { } static int s; }";
    const char* b = "package q; public class B extends p.A { }";
    const Reject rejects[] = {
        {"a field by simple name", {{"p/A.java", a}, {"q/B.java", b}, {"p/C.java", "package p; class C extends q.B {\n int g() { return f; } }"}},
         "307 variable f is not public in class p.A; cannot be accessed from outside package @2\n"},
        {"a method by simple name", {{"p/A.java", a}, {"q/B.java", b}, {"p/C.java", "package p; class C extends q.B {\n void g() { m(); } }"}},
         "307 method m() is not public in class p.A; cannot be accessed from outside package @2\n"},
        {"a static field through the other package's class",
         {{"p/A.java", a}, {"q/B.java", b}, {"p/C.java", "package p; class C {\n int g() { return q.B.s; } }"}},
         "307 variable s is not public in class p.A; cannot be accessed from outside package @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"through A itself, and through a subclass of its own package",
                 {{"p/A.java", a}, {"q/B.java", b},
                  {"p/N.java", "package p; public class N extends A { }"},
                  {"p/C.java", "package p; class C extends q.B {\n int g() { ((A) this).m(); return ((A) this).f + A.s + new N().f + N.s; } }"}}});
}

// An abstract class may inherit an abstract method of a superclass and a
// method of an interface with one signature: neither implements the other,
// so their access and throws clauses need not agree, but the subclass that
// implements them answers to both.
TEST_F(ScopeRulesTest, AbstractMethodsInheritedBesideInterfaceMethods) {
    const char* base = "abstract class S { abstract void m() throws java.io.IOException; }\ninterface I { void m(); }\n"
                       "abstract class T extends S implements I { }\n";
    const Accept accepts[] = {
        {"weaker access and other exceptions", {{"A.java", base}}},
        {"a call throws what both methods allow",
         {{"A.java", "abstract class S { abstract void m(); }\ninterface I { void m() throws Exception; }\n"
                     "abstract class A extends S implements I { void t() { m(); } }"}}},
    };
    for (const Accept& c : accepts) check(c);

    const Reject rejects[] = {
        {"the implementation has the superclass method's access", {{"T.java", base}, {"A.java", "class A extends T {\n\n\n\n void m() { } }"}},
         "458 method m() in class A cannot override method m() in class T with weaker access privileges, was public @5\n"},
        {"the implementation throws what only the superclass method allows",
         {{"T.java", base}, {"A.java", "class A extends T {\n\n\n\n public void m() throws java.io.IOException { } }"}},
         "462 method m() in class A cannot override method m() in class T, overridden method does not throw java.io.IOException @5\n"},
        {"a class that implements neither",
         {{"A.java", "abstract class S { abstract void m(); }\ninterface I { void m(); }\nclass A extends S implements I { }"}},
         "454 class A should be declared abstract; it does not define method m() in class S @3\n"},
        {"different results",
         {{"A.java", "abstract class S { abstract int m(); }\ninterface I { void m(); }\nabstract class A extends S implements I { }"}},
         "461 method m() in class S cannot implement method m() in interface I with different return type, was void @3\n"},
    };
    for (const Reject& c : rejects) check(c);

    check(Runs{"one implementation serves both",
               "abstract class S { protected abstract String m(); }\ninterface I { String m(); }\n"
               "abstract class B extends S implements I { }\n"
               "class A extends B { public String m() { return \"a\"; }\n"
               " public static void main(String[] y) { B b = new A(); S s = b; I i = b; System.out.println(b.m() + s.m() + i.m()); } }",
               "aaa\n"});
}

// An inner class inherited from a superclass of another unit, created
// without a qualifier, takes this as its outer instance (this ended the
// compiler with an internal error when the creating unit declared no nested
// class of its own).
TEST_F(ScopeRulesTest, InheritedInnerClassesCreatedWithoutAQualifier) {
    check(RunsFiles{"from another package and from the same one",
                    {{"p/O.java", "package p; public class O { public String n = \"o\";\n"
                                  " public class In { public String g() { return \"In of \" + n; } }\n"
                                  " protected class P { public P() {} public String g() { return \"P of \" + n; } } }"},
                     {"Q.java", "class Q { String n = \"q\"; class In { String g() { return \"In of \" + n; } } }"},
                     {"R.java", "class R extends Q { In i = new In(); R() { n = \"r\"; } }"},
                     {"A.java", "class A extends p.O { Object m() { return new In(); } Object k() { return new P(); }\n"
                                " public static void main(String[] y) { A a = new A(); a.n = \"a\"; R r = new R();\n"
                                "  System.out.println(((p.O.In) a.m()).g() + \", \" + ((p.O.P) a.k()).g() + \", \" + r.i.g() + \", \" + r.new In().g()); } }"}},
                    "In of a, P of a, In of r, In of r\n"});
}

// A protected field of a superclass in another package, reached as
// Outer.super.f from an inner class of the subclass: the subclass reads and
// writes it for the inner class, which the JVM would refuse.
TEST_F(ScopeRulesTest, ProtectedFieldsThroughQualifiedSuper) {
    check(RunsFiles{"reads, assignments and increments",
                    {{"p/S.java", "package p; public class S { protected int f = 1; protected static int g = 5;\n"
                                  " protected int m() { return 3; } }"},
                     {"A.java", "class A extends p.S { protected int m() { return 30; }\n"
                                " class In { int h() { return A.super.f + A.super.g + A.super.m(); }\n"
                                "  void set() { A.super.f = 7; A.super.f++; A.super.f += 2; A.super.g--; } }\n"
                                " public static void main(String[] y) { A a = new A(); In i = a.new In();\n"
                                "  System.out.println(i.h()); i.set(); System.out.println(i.h() + \" \" + a.f); } }"}},
                    "9\n17 10\n"});
}

// A protected member type is accessible in the body of a subclass in another
// package however it is named, through its class's name too; the subclass's
// own extends and implements clauses are outside its body.
TEST_F(ScopeRulesTest, ProtectedMemberTypesThroughTypeNames) {
    const char* outer = "package p; public class O { protected static class P { public P() {} }\n"
                        " protected class Q { } protected interface I { } }";
    check(Accept{"qualified and simple names in the body and in a member class's clauses",
                 {{"p/O.java", outer},
                  {"A.java", "class A extends p.O { p.O.P x; A.P y; P z; p.O.Q q; Q r; I i; p.O.I j;\n"
                             " static class C extends p.O.P implements p.O.I { } Object o = new p.O.P(); }"}}});
    const Reject rejects[] = {
        {"outside a subclass", {{"p/O.java", outer}, {"A.java", "class A {\n p.O.P x; }"}},
         "306 class p.O.P has protected access in class p.O @2\n"},
        {"the subclass's own implements clause",
         {{"p/O.java", outer}, {"A.java", "class A extends p.O implements\n p.O.I { }"}},
         "306 interface p.O.I has protected access in class p.O @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

}  // namespace
}  // namespace compiler::test
