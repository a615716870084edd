// Rules of inheritance, overriding and hiding across classes, interfaces and
// packages, checked through the compiler tool: which methods a class has as
// members, which calls reach them, and what a run (with -Xverify:all) of the
// accepted programs prints.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;
using rules::expectRejectedFromClassFiles;
using Reject = rules::FilesReject;
using RunsFiles = rules::FilesRuns;

class OverrideRulesTest : public rules::RuleTableTest {};

Files with(const Files& lib, const char* path, const char* text) {
    Files files = lib;
    files.push_back({path, text});
    return files;
}

// A method that a subclass overrides (or, static, hides) is no member of the
// subclass and of the classes below it: where the overriding one cannot be
// accessed, the call is an access error and does not fall back to the
// overridden method that the site could access.
TEST_F(OverrideRulesTest, AnInaccessibleOverrideHidesTheMethodItOverrides) {
    const Files lib = {
        {"q/S.java", "package q; public abstract class S { protected String m() { return \"S.m\"; }\n"
                     " protected static String s() { return \"S.s\"; } }"},
        {"p/T.java", "package p; public class T extends q.S { protected String m() { return \"T.m\"; }\n"
                     " protected static String s() { return \"T.s\"; } }"},
        {"p/U.java", "package p; public class U extends T { }"},
        {"p/V.java", "package p; public abstract class V extends T { }"},
    };
    const Reject rejects[] = {
        {"an instance method through the overriding class",
         with(lib, "q/A.java", "package q; class A { Object o = new p.T().m(); }"),
         "306 method m() has protected access in class p.T @1\n"},
        {"through a class below it", with(lib, "q/A.java", "package q; class A { Object o = new p.U().m(); }"),
         "306 method m() has protected access in class p.T @1\n"},
        {"through an abstract class below it",
         with(lib, "q/A.java", "package q; class A { Object f(p.V v) { return v.m(); } }"),
         "306 method m() has protected access in class p.T @1\n"},
        {"a static method it hides", with(lib, "q/A.java", "package q; class A { Object o = p.U.s(); }"),
         "306 method s() has protected access in class p.T @1\n"},
        {"a static method through an abstract class below it",
         with(lib, "q/A.java", "package q; class A { Object o = p.V.s(); }"),
         "306 method s() has protected access in class p.T @1\n"},
        {"through a class below it back in the overridden method's package",
         with(with(lib, "q/W.java", "package q; public class W extends p.T { }"), "q/A.java",
              "package q; class A { Object o = new W().m(); }"),
         "306 method m() has protected access in class p.T @1\n"},
    };
    for (const Reject& c : rejects) check(c);
    expectRejectedFromClassFiles("from class files", lib,
                                 "package q; class A { Object o = new p.U().m(); Object t = p.V.s(); }",
                                 "306 method m() has protected access in class p.T @1\n"
                                 "306 method s() has protected access in class p.T @1\n");
    // Through the superclass's type, or from the subclass's package, the
    // same calls are sound and reach the overriding or hiding method.
    Files runs = with(lib, "q/C.java",
                      "package q; public class C {\n"
                      " public static String run() { S s = new p.U(); return s.m() + \" \" + S.s(); } }");
    runs.push_back({"p/D.java", "package p; public class D {\n"
                                " public static String run() { return new U().m() + \" \" + U.s(); } }"});
    runs.push_back({"A.java", "class A { public static void main(String[] a) {\n"
                              "  System.out.println(q.C.run()); System.out.println(p.D.run()); } }"});
    check(RunsFiles{"through the overridden method's type", runs, "T.m S.s\nT.m T.s\n"});
}

// Where the override of one overload cannot be accessed, the call takes the
// accessible overload that remains, not the overridden method (whose call
// through the subclass the JVM would refuse).
TEST_F(OverrideRulesTest, AnInaccessibleOverrideLeavesTheOtherOverloads) {
    check(RunsFiles{"an int argument widened to the public overload",
                    {{"q/S.java", "package q; public class S {\n"
                                  " public String m(long x) { return \"S.m(long)\"; }\n"
                                  " protected String m(int x) { return \"S.m(int)\"; } }"},
                     {"p/T.java", "package p; public class T extends q.S {\n"
                                  " protected String m(int x) { return \"T.m(int)\"; } }"},
                     {"q/C.java", "package q; public class C { public static String run() {\n"
                                  " S s = new p.T(); return new p.T().m(1) + \" \" + s.m(1); } }"},
                     {"A.java", "class A { public static void main(String[] a) { System.out.println(q.C.run()); } }"}},
                    "S.m(long) T.m(int)\n"});
}

}  // namespace
}  // namespace compiler::test
