// Protected members and constructors of another package's class, used from
// its subclasses and their inner, local and anonymous classes: which uses the
// compiler accepts, and what the accepted ones print when they run with
// -Xverify:all (the JVM's own protected check sees a wrong qualifying type or
// a missing access method).
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using FilesReject = rules::FilesReject;
using FilesRuns = rules::FilesRuns;

class ProtectedAccessRulesTest : public rules::RuleTableTest {};

// Instance and static members side by side, overloads of both kinds.
constexpr const char* kBase =
    "package p1;\n"
    "public class C {\n"
    "    protected int f = 1;\n"
    "    protected static int sf = 2;\n"
    "    protected int m() { return 3; }\n"
    "    protected static int sm() { return 4; }\n"
    "    protected int o(int x) { return 5; }\n"
    "    protected static int o(long x) { return 6; }\n"
    "    protected static int q(int x) { return 7; }\n"
    "    protected int q(long x) { return 8; }\n"
    "}\n";

// Through a type name, a protected instance member of another package is
// reached only where the named type is the using class or a subclass of it,
// as through an expression; its static overload then serves the call.
TEST_F(ProtectedAccessRulesTest, InstanceMembersThroughATypeName) {
    check(FilesRuns{"the static overload is chosen through the superclass's name",
                    {{"p1/C.java", kBase},
                     {"A.java",
                      "public class A extends p1.C {\n"
                      "    int g() { return p1.C.o(1) * 10 + C2.o(2); }\n"
                      "    class In { int k() { return A.sm() + p1.C.o(6); } }\n"
                      "    public static void main(String[] a) {\n"
                      "        A x = new A();\n"
                      "        System.out.println(x.g() + \" \" + new B().h() + \" \" + x.new In().k());\n"
                      "    }\n"
                      "}\n"
                      "class B extends A { int h() { return A.o(3) * 100 + p1.C.q(4) * 10 + A.q(5); } }\n"
                      "class C2 extends p1.C { }\n"}},
                    "66 677 10\n"});
    check(FilesReject{"no static member beside it",
                      {{"p1/C.java", kBase},
                       {"A.java",
                        "public class A extends p1.C {\n"
                        "    int g() { return p1.C.m() + p1.C.f; }\n"
                        "    static int h() { return C2.m(); }\n"
                        "    int k() { return A.m() + A.f + A.o(1); }\n"
                        "    static class B extends A { int n() { return A.m() + B.q(1L); } }\n"
                        "}\n"
                        "class C2 extends p1.C { int n() { return A.m() + A.q(1L) + C2.m(); } }\n"}},
                      "306 method m() has protected access in class p1.C @2\n"
                      "306 variable f has protected access in class p1.C @2\n"
                      "306 method m() has protected access in class p1.C @3\n"
                      "308 non-static method m() cannot be referenced from a static context @4\n"
                      "312 cannot make a static reference to non-static variable f @4\n"
                      "308 non-static method o(int) cannot be referenced from a static context @4\n"
                      "308 non-static method m() cannot be referenced from a static context @5\n"
                      "308 non-static method q(long) cannot be referenced from a static context @5\n"
                      "306 method m() has protected access in class p1.C @7\n"
                      "306 method q(long) has protected access in class p1.C @7\n"
                      "308 non-static method m() cannot be referenced from a static context @7\n"});
}

}  // namespace
}  // namespace compiler::test
