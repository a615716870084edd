// Which method or constructor a call chooses, checked through the compiler
// tool: programs are refused with the listed messages, or compile and run
// with -Xverify:all and print which one ran.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::FilesReject;
using rules::FilesRuns;

class MethodInvocationRulesTest : public rules::RuleTableTest {};

// A protected constructor of another package is reached by super(...) and by
// an anonymous subclass, whose constructor calls it, wherever the anonymous
// class stands. `new C(...)` of a class that is not anonymous reaches it only
// inside its package: there the choice passes it by, and when nothing else
// fits it is an access error. (Taking it made a creation the verifier
// refuses, "Bad access to protected data".)
TEST_F(MethodInvocationRulesTest, ProtectedConstructorsOfAnotherPackage) {
    const char* lib =
        "package p; public class S {\n"
        " protected S(int i) { System.out.print(\"S(int) \"); }\n"
        " public S(long l) { System.out.print(\"S(long) \"); } }";
    const char* only = "package p; public class R { protected R() { } }";
    check(FilesRuns{"super(...), anonymous classes in a subclass and elsewhere, new, the same package",
                    {{"p/S.java", lib},
                     {"p/U.java", "package p; public class U { public static void make() { new S(1); } }"},
                     {"A.java",
                      "class T extends p.S { T() { super(1); }\n"
                      " void t() { new p.S(1); new p.S(1) { }; }\n"
                      " class In { void t() { new p.S(1); new p.S((short) 1) { }; } } }\n"
                      "public class A { public static void main(String[] a) {\n"
                      " new T().t(); new T().new In().t(); new p.S(1); new p.S('c') { }; p.U.make();\n"
                      " System.out.println(); } }"}},
                    "S(int) S(long) S(int) S(int) S(long) S(int) S(long) S(int) S(int) \n"});
    check(FilesReject{"new of a class whose only constructor is protected, from a subclass",
                      {{"p/R.java", only},
                       {"A.java",
                        "class A extends p.R { Object f() { return new p.R(); }\n"
                        " Object g() { return new p.R() { }; } }"}},
                      "306 constructor R() has protected access in class p.R @1\n"});
    check(FilesReject{"the default constructor of a protected member class, from a subclass",
                      {{"p/S.java", "package p; public class S { protected static class In { } }"},
                       {"A.java",
                        "class A extends p.S { Object f() { return new In() { }; }\n"
                        " Object g() { return new In(); } }"}},
                      "306 constructor In() has protected access in class p.S.In @2\n"});
}

}  // namespace
}  // namespace compiler::test
