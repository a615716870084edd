// Rules of class members checked through the compiler tool over programs of
// several classes and packages: which declarations a member hides, whether a
// site may reach it, and what a run (with -Xverify:all) of the accepted
// programs prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;
using rules::expectRejectedFromClassFiles;
using Reject = rules::FilesReject;
using Accept = rules::FilesAccept;
using RunsFiles = rules::FilesRuns;

class MemberRulesTest : public rules::RuleTableTest {};

// A field or member type a class declares hides every one of its name in the
// superclasses and superinterfaces, also where the site cannot access it: the
// interface's field is then no member of the class, and the use is an access
// error. One the class does not declare (a private one of a superclass, or
// one a superclass declares above an interface the class itself implements)
// leaves the interface's member reachable.
TEST_F(MemberRulesTest, AnInaccessibleMemberStillHidesThoseOfTheInterfaces) {
    const Files lib = {
        {"p/I.java", "package p; public interface I { int f = 56; int g = 57; int h = 58;\n"
                     " class M { public String toString() { return \"I.M\"; } } }"},
        {"p/V.java", "package p; public class V implements I { private String f = \"V\"; protected int g = 4; int h = 3;\n"
                     " static class M { } }"},
        {"p/W.java", "package p; public class W extends V { }"},
        {"p/S.java", "package p; public class S implements I { private int f = 1; private static class M { } }"},
        {"p/T.java", "package p; public class T extends S { }"},
        {"p/B.java", "package p; public class B { private int f = 1; protected int g = 2; int h = 3;\n"
                     " private static class M { } }"},
        {"p/U.java", "package p; public class U extends B implements I { }"},
    };
    auto with = [&](const char* main) {
        Files files = lib;
        files.push_back({"A.java", main});
        return files;
    };
    const Reject rejects[] = {
        {"a private field of the class itself", with("class A { Object x = new p.V().f; }"),
         "306 variable f has private access in class p.V @1\n"},
        {"a protected one", with("class A { int x = new p.V().g; }"), "306 variable g has protected access in class p.V @1\n"},
        {"a package one", with("class A { int x = new p.V().h; }"),
         "307 variable h is not public in class p.V; cannot be accessed from outside package @1\n"},
        {"a subclass inherits the hiding field, not the interface's",
         with("class A { int x = new p.W().g + p.W.h; }"),
         "306 variable g has protected access in class p.V @1\n"
         "307 variable h is not public in class p.V; cannot be accessed from outside package @1\n"},
        {"a private field hides the interface it stands beside for subclasses",
         with("class A { int x = new p.T().f; }"), "306 variable f has private access in class p.S @1\n"},
        {"a member class of package access", with("class A { Object x = new p.V.M(); Object y = new p.W.M(); }"),
         "307 class p.V.M is not public in class p.V; cannot be accessed from outside package @1\n"
         "307 class p.V.M is not public in class p.V; cannot be accessed from outside package @1\n"},
        {"a private member class", with("class A { Object x = new p.T.M(); }"),
         "306 class p.S.M has private access in class p.S @1\n"},
        {"a private member class hides its superclass's one from subclasses",
         {{"A.java", "class B { static class M { } }\nclass C extends B { private static class M { } }\n"
                     "class A extends C { Object m = new A.M(); }"}},
         "306 class C.M has private access in class C @3\n"},
        {"a protected field through the superclass's type in a subclass",
         with("class A extends p.V { int y(p.V v) { return v.g; } }"), "306 variable g has protected access in class p.V @1\n"},
        {"simple names in a subclass", with("class A extends p.V { int x = h; Object y = new M(); }"),
         "307 variable h is not public in class p.V; cannot be accessed from outside package @1\n"
         "307 class p.V.M is not public in class p.V; cannot be accessed from outside package @1\n"},
    };
    for (const Reject& c : rejects) check(c);
    expectRejectedFromClassFiles("from class files", lib,
                                 "class A { Object x = new p.V().f; int y = new p.W().g; Object z = new p.W.M(); }",
                                 "306 variable f has private access in class p.V @1\n"
                                 "306 variable g has protected access in class p.V @1\n"
                                 "307 class p.V.M is not public in class p.V; cannot be accessed from outside package @1\n");

    check(RunsFiles{"an interface below the declaring class keeps its members",
                    with("class A { public static void main(String[] a) {\n"
                         "  p.U u = new p.U();\n"
                         "  System.out.println(u.f + \" \" + u.g + \" \" + p.U.h + \" \" + new p.U.M());\n"
                         "  p.V v = new p.W(); System.out.println(((p.I) v).g + \" \" + new X().y(new X())); } }\n"
                         "class X extends p.V { int y(X x) { return x.g; } }"),
                    "56 57 58 I.M\n57 4\n"});
}

// A field inherited from a superclass and one of an interface that a class
// below it implements are both members, ambiguous where the name is used:
// from sources and from class files alike.
TEST_F(MemberRulesTest, AFieldInheritedFromAClassAndAnInterfaceIsAmbiguous) {
    const Files lib = {
        {"p/I.java", "package p; public interface I { int f = 9; }"},
        {"p/S.java", "package p; public class S { public static int f = 1; protected int g = 2; }"},
        {"p/C.java", "package p; public class C extends S implements I { }"},
        {"p/D.java", "package p; public class D extends C { }"},
    };
    const char* user = "class A extends p.D { int x = p.D.f; int y = f; }";
    const char* expected =
        "304 reference to f is ambiguous; both variable f in class p.S and variable f in interface p.I match @1\n"
        "304 reference to f is ambiguous; both variable f in class p.S and variable f in interface p.I match @1\n";
    Files files = lib;
    files.push_back({"A.java", user});
    check(Reject{"from sources", files, expected});
    expectRejectedFromClassFiles("from class files", lib, user, expected);
}

// A method of package access is inherited only within its package, and a
// private one not at all: a class of another package neither inherits it
// nor lets it implement an interface method, so it is no clash of access or
// of static there, and a concrete class must implement the method itself.
TEST_F(MemberRulesTest, AMethodTheClassDoesNotInheritImplementsNothing) {
    const Files lib = {
        {"p/I.java", "package p; public interface I { void m(); }"},
        {"p/S.java", "package p; public class S { void m() { System.out.println(\"S.m\"); } }"},
        {"p/R.java", "package p; public class R { static void m() { } }"},
        {"q/T.java", "package q; public abstract class T extends p.S { }"},
    };
    auto with = [&](const char* name, const char* text) {
        Files files = lib;
        files.push_back({name, text});
        return files;
    };
    check(RunsFiles{"an abstract class beside a package method of another package",
                    with("A.java", "abstract class B extends p.S implements p.I { }\n"
                                   "abstract class C extends p.R implements p.I { }\n"
                                   "class D extends B { public void m() { System.out.println(\"D.m\"); } }\n"
                                   "class E { private void m() { } }\n"
                                   "abstract class F extends E implements p.I { }\n"
                                   "class A { public static void main(String[] a) {\n"
                                   "  p.I i = new D(); i.m();\n"
                                   "  i = new C() { public void m() { System.out.println(\"C.m\"); } }; i.m();\n"
                                   "  i = new F() { public void m() { System.out.println(\"F.m\"); } }; i.m(); } }"),
                    "D.m\nC.m\nF.m\n"});
    const Reject rejects[] = {
        {"a concrete class of another package", with("A.java", "class A extends p.S implements p.I { }"),
         "454 class A should be declared abstract; it does not define method m() in interface p.I @1\n"},
        {"a subclass of the abstract one", with("A.java", "abstract class B extends p.S implements p.I { } class A extends B { }"),
         "454 class A should be declared abstract; it does not define method m() in class B @1\n"},
        {"a private method of the superclass",
         with("A.java", "class E { private void m() { } } class A extends E implements p.I { }"),
         "454 class A should be declared abstract; it does not define method m() in interface p.I @1\n"},
        {"back in the package past a class of another",
         with("p/A.java", "package p; public class A extends q.T implements I { }"),
         "454 class p.A should be declared abstract; it does not define method m() in interface p.I @1\n"},
    };
    for (const Reject& c : rejects) check(c);
    expectRejectedFromClassFiles("from class files", lib,
                                 "abstract class B extends p.R implements p.I { }\nclass A extends p.S implements p.I { }",
                                 "454 class A should be declared abstract; it does not define method m() in interface p.I @2\n");
}

// A class named after implements (or after an interface's extends) is
// refused and is no superinterface: a class that extends the class naming
// it there makes no cycle that later checks would walk without end.
TEST_F(MemberRulesTest, AClassInAnImplementsClauseIsNoSuperinterface) {
    const Reject rejects[] = {
        {"the implementing class first", {{"A.java", "abstract class A implements C { }\nclass C extends A { }"}},
         "453 not an interface @1\n"},
        {"the extending class first", {{"A.java", "class C extends A { }\nabstract class A implements C { }"}},
         "453 not an interface @2\n"},
        {"an interface extending a class that implements it",
         {{"A.java", "interface A extends C { void m(); }\nabstract class C implements A { }"}}, "453 not an interface @1\n"},
        {"beside a real interface",
         {{"A.java", "class B { }\nclass A extends B implements B, Runnable { public void run() { } }"}},
         "453 not an interface @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Access modifiers that clash are reported once, and the declaration keeps
// one of them: a method so declared that overrides, implements or is
// overridden ends with the messages, not with an internal error.
TEST_F(MemberRulesTest, ClashingAccessModifiersKeepOne) {
    const Reject rejects[] = {
        {"overriding an abstract method",
         {{"A.java", "abstract class B { public abstract void m(); }\nclass A extends B { protected public void m() { } }"}},
         "216 illegal combination of modifiers: public and protected @2\n"},
        {"in an anonymous class",
         {{"A.java", "abstract class B { public abstract void m(); }\n"
                     "class A { Object o = new B() { protected public void m() { } }; }"}},
         "216 illegal combination of modifiers: public and protected @2\n"},
        {"implementing an interface method",
         {{"A.java", "interface I { void m(); }\nclass A implements I { public private void m() { } }"}},
         "216 illegal combination of modifiers: public and private @2\n"},
        {"overridden, keeping public",
         {{"A.java", "class B { public protected void m() { } }\nclass A extends B { void m() { } }"}},
         "216 illegal combination of modifiers: public and protected @1\n"
         "458 method m() in class A cannot override method m() in class B with weaker access privileges, was public @2\n"},
        {"after another fault", {{"A.java", "class B { void m() { } }\nabstract class A extends B { native abstract public private void m(); }"}},
         "216 illegal combination of modifiers: abstract and native @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

}  // namespace
}  // namespace compiler::test
