// Rules of scope, names, arrays and class initialisation checked through the
// compiler tool, one table per kind of rule: programs it must refuse (message
// numbers and lines), programs it must accept, and programs whose run (with
// -Xverify:all) must print what the rule says.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;

struct Reject {
    const char* name;
    Files files;
    const char* expected;  // "N text @line" per message
};

struct Accept {
    const char* name;
    Files files;
};

struct Runs {
    const char* name;
    const char* source;  // class A with a main method, in A.java
    const char* output;
};

class ScopeRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    }

    static void check(const Reject& c) { rules::expectRejected(c.name, c.files, c.expected); }
    static void check(const Accept& c) { rules::expectAccepted(c.name, c.files); }
    static void check(const Runs& c) { rules::expectRuns(c.name, c.source, c.output); }
};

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

}  // namespace
}  // namespace compiler::test
