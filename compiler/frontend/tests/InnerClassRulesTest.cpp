// Inner, local and anonymous classes checked through the compiler tool: what
// their declarations may say, and what their code prints when it runs with
// -Xverify:all (captured variables, enclosing instances, access methods).
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class InnerClassRulesTest : public rules::RuleTableTest {};

// A member class of a local or anonymous class is a member: it may be
// private, protected or public, as members of any other class may. No
// member class of an inner class may be static.
TEST_F(InnerClassRulesTest, MembersOfLocalClassesTakeMemberModifiers) {
    check(Runs{"access modifiers on members of local and anonymous classes",
               "class A { int f(final int p) {\n"
               "  class L { private class M { private int x = p; private M() {} }\n"
               "   protected class N { int y = 2; } public class P { class Q { private int z = 3; } }\n"
               "   int g() { return new M().x * 100 + new N().y * 10 + new P().new Q().z; } }\n"
               "  Object o = new Object() { private class R { private int w = 4; }\n"
               "   public String toString() { return \"\" + new R().w; } };\n"
               "  return new L().g() * 10 + Integer.parseInt(o.toString()); }\n"
               " public static void main(String[] a) { System.out.println(new A().f(5)); } }",
               "5234\n"});
    check(Runs{"an anonymous class in an interface's field, a member class of an interface",
               "class A { interface I { int K = 7; class N { int g() { return K; } }\n"
               "  I ANON = new I() { public String toString() { return \"a\" + K; } }; }\n"
               " public static void main(String[] a) { System.out.println(new I.N().g() + \" \" + I.ANON); } }",
               "7 a7\n"});
    const Reject rejects[] = {
        {"a static member class of a local class",
         "class A { void f() {\n class L {\n  static class S {} } } }",
         "485 class A.f.L.S cannot be static in local class L of method f(); only members of interfaces and top-level "
         "classes can be static @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A private member is not inherited: in a subclass nested in the class
// that declares it, its simple name means the enclosing instance's member
// (JLS 8.2, 15.11.1, 15.12.1), in the superclass constructor's arguments
// too; where only a static context encloses the subclass, there is none.
TEST_F(InnerClassRulesTest, PrivateMembersOfAnEnclosingSuperclass) {
    const Runs runs[] = {
        {"a member, a local and an anonymous subclass read and write the enclosing instance's",
         "class A { private int x; private int m() { return x * 10; } A(int x) { this.x = x; }\n"
         " class C extends A { C() { super(5); } String f() { x += 2; return x + \" \" + m() + \" \" + ((A) this).x; } }\n"
         " String g() { class L extends A { L() { super(6); } int h() { return x++ + m(); } }\n"
         "  A an = new A(7) { public String toString() { return \"\" + (m() + x); } };\n"
         "  return new L().h() + \" \" + an + \" \" + x; }\n"
         " public static void main(String[] a) { A o = new A(1); System.out.println(o.new C().f() + \" \" + o.x + \" \" + o.g()); } }",
         "3 30 5 3 43 44 4\n"},
        {"in the superclass constructor's arguments of an inner subclass",
         "class A { private int x = 3; private int m() { return 40; } int v; A(int v) { this.v = v; }\n"
         " class C extends A { C() { super(m() + x); } }\n"
         " public static void main(String[] a) { System.out.println(new A(1).new C().v); } }",
         "43\n"},
    };
    for (const Runs& c : runs) check(c);
    const Reject rejects[] = {
        {"a static member subclass has no enclosing instance",
         "class A { private int x; private int m() { return 2; }\n static class N extends A {\n"
         "  int f() { return m(); }\n  int g() { return x; } } }",
         "308 non-static method m() cannot be referenced from a static context @3\n"
         "308 non-static variable x cannot be referenced from a static context @4\n"},
        {"an anonymous subclass in a static method",
         "class A { private int m() { return 2; }\n"
         " static Object f() { return new A() {\n  int g() { return m(); } }; } }",
         "308 non-static method m() cannot be referenced from a static context @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A member of package access is not inherited through a class of another
// package (JLS 6.6.1, 8.2): in a subclass nested in the declaring class and
// extending such a class, its simple name means the enclosing instance's.
TEST_F(InnerClassRulesTest, PackageMembersNotInheritedThroughAnotherPackage) {
    const char* other = "package q;\npublic class Q extends p.P { public Q(int id) { super(id); } }";
    check(rules::FilesRuns{
        "a nested subclass reads, writes and calls the enclosing instance's",
        {{"p/P.java",
          "package p;\npublic class P { int id; public P(int id) { this.id = id; }\n int m() { return id; }\n"
          " class C extends q.Q { C() { super(7); }\n"
          "  String g() { id += 2; return m() + \" \" + id++ + \" \" + id + \" \" + getId(); }\n"
          "  class D { String h() { return m() + \" \" + id; } } }\n"
          " public int getId() { return id; }\n"
          " public static void main(String[] a) { P o = new P(3); C c = o.new C();\n"
          "  System.out.println(c.g() + \" \" + c.new D().h() + \" \" + o.id); } }"},
         {"q/Q.java", other},
         {"A.java", "class A { public static void main(String[] a) { p.P.main(a); } }"}},
        "5 5 6 7 6 6 6\n"});
    check(rules::FilesReject{"a static nested subclass has no enclosing instance",
                             {{"p/P.java",
                               "package p;\npublic class P { int id; public P(int id) { this.id = id; }\n"
                               " int m() { return id; }\n static class N extends q.Q { N() { super(1); }\n"
                               "  int g() { return m(); }\n  int h() { return id; } } }"},
                              {"q/Q.java", other}},
                             "308 non-static method m() cannot be referenced from a static context @5\n"
                             "308 non-static variable id cannot be referenced from a static context @6\n"});
}

// A top-level class whose name is a nested class's binary name would share
// its class file: the later of the two is refused, whichever kind it is,
// and nothing is written over. Other names with `$` stay plain classes.
TEST_F(InnerClassRulesTest, TopLevelClassNamedLikeANestedOneIsRefused) {
    const Reject rejects[] = {
        {"an anonymous class after a top-level class of its name",
         "class Q$1 { }\nclass Q {\n Object o = new Object() { }; }",
         "451 duplicate definition of class Q$1 @3\n"},
        {"an anonymous class before a top-level class of its name",
         "class Q {\n Object o = new Object() { }; }\nclass Q$1 { }",
         "451 duplicate definition of class Q$1 @2\n"},
        {"a member class before a top-level class of its name",
         "class P {\n class B { } }\nclass P$B { }",
         "451 duplicate definition of class P$B @3\n"},
        {"a local class",
         "class A { void f() {\n class L { } } }\nclass A$1$L { }",
         "451 duplicate definition of class A$1$L @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"names with `$` that no nested class holds",
               "class A { class B { public String toString() { return \"member\"; } }\n"
               " Object o = new Object() { public String toString() { return \"anon\"; } };\n"
               " public static void main(String[] a) { System.out.println(new A().new B() + \" \" + new A().o + \" \" + new A$C() + \" \" + new A$2()); } }\n"
               "class A$C { public String toString() { return \"A$C\"; } }\n"
               "class A$2 { public String toString() { return \"A$2\"; } }",
               "member anon A$C A$2\n"});
}

// A qualified anonymous creation names its superclass by the class itself;
// a member class of an anonymous class is named by its simple name, as the
// anonymous class has none to qualify it with.
TEST_F(InnerClassRulesTest, QualifiedAnonymousSubclassOfAMemberOfAnAnonymousClass) {
    const Runs runs[] = {
        {"the anonymous class in a field's initialiser",
         "class A { int v = 1; Object f = new Object() { int w = 2;\n"
         "  class M { int m = 3; class N { int n = 4; public String toString() { return \"\" + v + w + m + n; } }\n"
         "   Object g = M.this.new N() { public String toString() { return \"g\" + super.toString() + m; } }; }\n"
         "  public String toString() { return new M().g.toString(); } };\n"
         " public static void main(String[] a) { System.out.println(new A().f); } }",
         "g12343\n"},
        {"the anonymous class in a local class's field, its superclass's outer instance another object",
         "class A { public static void main(String[] a) { final int k = 5;\n"
         "  class L { Object f = new Object() {\n"
         "   class M { int m; M(int m) { this.m = m; } class N { public String toString() { return \"\" + m + k; } } }\n"
         "   public String toString() { M o = new M(7); return \"\" + o.new N() { public String toString() { return \"q\" + super.toString(); } }; } }; }\n"
         "  System.out.println(new L().f); } }",
         "q75\n"},
    };
    for (const Runs& c : runs) check(c);
}

// An anonymous class's superclass, and the parameter and thrown types of its
// constructor, are the types chosen where it is created, whatever their
// names mean there or inside its body: a class out of scope, hidden by a
// member of the anonymous class, by a local class, by an inherited member
// class, or a package hidden by a member class. Nor need they be
// accessible there: the class only passes on what its arguments are.
TEST_F(InnerClassRulesTest, AnonymousClassTypesWhoseNamesAreHiddenOrOutOfScope) {
    const Runs runs[] = {
        {"a member of a member class of another anonymous class, with a parameter type out of scope too",
         "class A { public static void main(String[] a) { System.out.println(new Object() {\n"
         "  class P { } class M { int m = 3; class N { N(P p) { } public String toString() { return \"N\" + m; } } }\n"
         "  M mk() { return new M(); } }.mk().new N(null) { public String toString() { return \"a\" + super.toString(); } }); } }",
         "aN3\n"},
        {"the qualifier's class hidden by a member of an enclosing anonymous class",
         "class L { class N { public String toString() { return \"N\"; } } }\n"
         "class A { public static void main(String[] a) { final L l = new L();\n"
         "  System.out.println(new Object() { class L { }\n"
         "   public String toString() { return \"\" + l.new N() { public String toString() { return \"a\" + super.toString(); } }; } }); } }",
         "aN\n"},
        {"the qualifier's class hidden by a local class, two anonymous classes deep",
         "class L { class N { public String toString() { return \"N\"; } } }\n"
         "class A { public static void main(String[] a) { final L l = new L(); class K { }\n"
         "  System.out.println(new Object() { public String toString() { return \"\" + new Object() { class K { } class L { }\n"
         "   public String toString() { return \"\" + l.new N() { class N { } public String toString() { return \"b\" + super.toString(); } }; } }; } }); } }",
         "bN\n"},
        {"the enclosing class hidden by an inherited member class where the outer instance is implicit",
         "class Base { static class A { } Base(Object o) { System.out.println(o); } }\n"
         "class A { String v = \"v\"; class T { public String toString() { return \"T\" + v; } }\n"
         " class B extends Base { B() { super(new T() { public String toString() { return \"a\" + super.toString(); } }); } }\n"
         " public static void main(String[] a) { new A().new B(); } }",
         "aTv\n"},
        {"the superclass constructor's parameter and thrown types hidden by members of the anonymous class",
         "class X { } class E extends Exception { }\n"
         "class S { String s; S(X x) throws E { s = \"X\"; } S(Object o) { s = \"O\"; } S(X[][] x, int i) { s = \"A\" + i; } }\n"
         "class A { public static void main(String[] a) throws E {\n"
         "  S s = new S(new X()) { class X { } class E { } class S { } };\n"
         "  try { s = new S(new X()) { class E { } }; } catch (E e) { }\n"
         "  System.out.println(s.s + new S(null) { class X { } }.s + new S(new X[1][], 'c') { class X { } }.s); } }",
         "XXA99\n"},
    };
    for (const Runs& c : runs) check(c);
    check(rules::FilesRuns{
        "a package hidden by a member class of the anonymous class and of the enclosing one",
        {{"q/P.java", "package q;\npublic class P { }"},
         {"q/E.java", "package q;\npublic class E extends Exception { }"},
         {"q/Lib.java",
          "package q;\npublic class Lib { public class T { public String s = \"\"; public T(P p) throws E { s = \"T\"; } } }"},
         {"A.java",
          "class A { public static void main(String[] a) throws Exception { final q.Lib o = new q.Lib(); final q.P p = new q.P();\n"
          "  System.out.println(o.new T(p) { class q { } }.s + new Object() { class q { } class Lib { } class T { }\n"
          "   public String toString() { try { return o.new T(p) { }.s; } catch (Exception e) { return \"x\"; } } }); } }"}},
        "TT\n"});
    check(rules::FilesRuns{
        "the superclass constructor's parameter type not accessible where the class is created",
        {{"p/S.java",
          "package p;\npublic class S { static class Hidden { public String toString() { return \"H\"; } }\n"
          " public static Hidden h() { return new Hidden(); } public String s; public S(Hidden h) { s = \"S\" + h; }\n"
          " public class T { public String t; public T(Hidden h) { t = \"T\" + h; } } }"},
         {"A.java",
          "class A { public static void main(String[] a) { p.S o = new p.S(p.S.h()) { };\n"
          "  System.out.println(o.s + o.new T(p.S.h()) { }.t); } }"}},
        "SHTH\n"});
}

// The signature class of access constructors is no member of the outermost
// class, and its InnerClasses entry says so: the JVM's reflection accepts it.
TEST_F(InnerClassRulesTest, SignatureClassPassesReflection) {
    check(Runs{"reflection on the signature class",
               "class A { private A() {} static class N { A make() { return new A(); } }\n"
               " public static void main(String[] a) throws Exception { new N().make();\n"
               "  Class c = Class.forName(\"A$1\");\n"
               "  System.out.println(c.getSimpleName() + \" \" + c.getDeclaringClass() + \" \" + c.getEnclosingClass()\n"
               "   + \" \" + c.isMemberClass() + \" \" + c.isInterface() + \" \" + A.class.getDeclaredClasses().length); } }",
               "A$1 null null false true 1\n"});
}


// An inner class of another unit takes its outer instance as a hidden first
// constructor parameter, both when it was compiled earlier in the run and
// when it is read from its class file; messages name its constructors with
// the declared parameters only.
TEST_F(InnerClassRulesTest, ConstructorsOfAnotherUnitsInnerClassAreNamedAsDeclared) {
    const rules::Files lib = {
        {"p/P.java",
         "package p;\npublic class P { public class B { private B(int x) { }\n"
         " public B(String s, Object o) { } public B(Object o, String s) { } } }"},
    };
    const char* user =
        "class A {\n void m(p.P o) {\n  o.new B(1);\n  o.new B(true);\n  o.new B(null, null);\n }\n}\n"
        "class S extends p.P.B { S(p.P o) { o.super(false); } }";
    const char* expected =
        "306 constructor B(int) has private access in class p.P.B @3\n"
        "300 constructor B(boolean) not found in class p.P.B @4\n"
        "304 reference to B is ambiguous; both constructor B(java.lang.String, java.lang.Object) in class p.P.B "
        "and constructor B(java.lang.Object, java.lang.String) in class p.P.B match @5\n"
        "300 constructor B(boolean) not found in class p.P.B @8\n";
    rules::Files files = lib;
    files.push_back({"A.java", user});
    check(rules::FilesReject{"compiled before the user in the same run", files, expected});
    rules::expectRejectedFromClassFiles("from class files", lib, user, expected);
}
}  // namespace
}  // namespace compiler::test
