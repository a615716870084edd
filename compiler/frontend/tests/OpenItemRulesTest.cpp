// What a simple name means where a nested class inherits a member and the
// classes around it have one of that name too, which members read from
// class files take part in lookup, and where a constant local may be read.
// Rejects give message numbers and lines; runs use -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;
using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class OpenItemRulesTest : public rules::RuleTableTest {};

// The inner-class rule compares an inherited member with the nearest
// enclosing scope that has its name. A member an enclosing class inherits
// (the same one, another of a superclass, or an interface's) is no
// declaration around: the names further out are hidden by it already.
TEST_F(OpenItemRulesTest, AMemberAnEnclosingClassInheritsHidesNothingFurtherOut) {
    check(Runs{"fields, methods and interface fields inherited by the enclosing class",
               "class S { int y = 1; int f() { return 1; } }\n"
               "class T { int y = 2; static int f() { return 2; } }\n"
               "interface I { int y = 3; }\n"
               "class A { int y = 9; int f() { return 9; }\n"
               " class N extends S { class M extends N { int g() { return y * 10 + f(); } } }\n"
               " static class P extends T { class M extends S { int g() { return y * 10 + f(); } } }\n"
               " class Q implements I { class L { class M extends S { int g() { return y; } } } }\n"
               " int h() { class K extends T { class M extends S { int g() { return y; } } }\n"
               "  return new K().new M().g(); }\n"
               " public static void main(String[] a) { A o = new A();\n"
               "  System.out.println(o.new N().new M().g() + \" \" + new P().new M().g() + \" \"\n"
               "   + o.new Q().new L().new M().g() + \" \" + o.h()); } }",
               "11 11 1 1\n"});
    const Reject rejects[] = {
        {"a field or method the class between declares is still hidden",
         "class S { int y = 1; int f() { return 1; } }\n"
         "class T { int y = 2; int f() { return 2; } }\n"
         "class A { class N extends T { int y = 5; int f() { return 5; }\n"
         "  class M extends S { int g() { return y + f(); } } } }",
         "316 variable y is inherited from class S and hides a variable of the same name in class A.N. "
         "An explicit `this' qualifier must be used to select the desired instance @4\n"
         "316 method f() is inherited from class S and hides a method of the same name in class A.N. "
         "An explicit `this' qualifier must be used to select the desired instance @4\n"},
        {"a superclass's private field is no member of the class between",
         "class S { int y = 1; }\n"
         "class Q { private int y = 2; }\n"
         "class A { int y = 9; class N extends Q { class M extends S { int g() { return y; } } } }",
         "316 variable y is inherited from class S and hides a variable of the same name in class A. "
         "An explicit `this' qualifier must be used to select the desired instance @3\n"},
        {"the search starts where the name is a member: not below a private field of the name",
         "class S { int y = 1; }\n"
         "class Q extends S { private int y = 2; }\n"
         "class A { int y = 9; class N extends S { class M extends Q { int g() { return y; } } } }",
         "316 variable y is inherited from class S and hides a variable of the same name in class A. "
         "An explicit `this' qualifier must be used to select the desired instance @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Two fields or member types of one name that a class inherits (from its
// superclass and an interface) make the simple name ambiguous in its body
// and in classes nested there: a local or member of the name further out is
// not meant instead.
TEST_F(OpenItemRulesTest, TwoInheritedMembersOfOneNameAreAmbiguousBeforeAnythingAround) {
    check(Reject{"a local class's field, a member type seen from a nested class",
                 "class T { int x = 2; static class X { } }\n"
                 "interface I { int x = 3; class X { } }\n"
                 "class A { static class X { }\n"
                 " String h() { final int x = 20;\n"
                 "  class C extends T implements I { String g() { return \"\" + x; } } return new C().g(); }\n"
                 " static class D extends T implements I { class E { Object g() { return new X(); } } } }",
                 "304 reference to x is ambiguous; both variable x in class T and variable x in interface I match @5\n"
                 "304 reference to X is ambiguous; both class T.X in class T and class I.X in interface I match @6\n"});
}

// Later compilers mark the members they make up (access methods, the outer
// instance, captured locals) with the synthetic access flag rather than the
// attribute: such members of a class file take no part in lookup.
TEST_F(OpenItemRulesTest, MembersMarkedSyntheticByTheirFlagAreNotFound) {
    const Files lib = {{"p/L.java",
                        "package p;\n"
                        "public class L { private int p = 1;\n"
                        " public class In { public int g() { return p; } }\n"
                        " public Object anon(final int v) {\n"
                        "  return new Object() { public String toString() { return \"\" + v + p; } }; } }"}};
    {
        JvmProgram prog;
        ASSERT_TRUE(rules::compileLibraryWithJavac(prog, "synthetic", lib));
        std::string out;
        EXPECT_EQ(rules::compileAgainst(prog, "javac",
                                        "class A { int m(p.L l) { return p.L.access$000(l); }\n"
                                        " Object n(p.L.In i) { return i.this$0; } }",
                                        out),
                  1);
        EXPECT_EQ(toolErrors(out),
                  "300 method access$000(p.L) not found in class p.L @1\n"
                  "300 variable this$0 not found in class p.L.In @2\n")
            << out;
    }
    // A subclass's instance method of the synthetic static one's signature
    // overrides nothing.
    rules::expectRunsAgainstJavac(lib,
                                  "class A extends p.L { int access$000(p.L l) { return 7; }\n"
                                  " public static void main(String[] a) {\n"
                                  "  System.out.println(new A().access$000(null) + \" \" + new p.L().anon(4)); } }",
                                  "7 41\n");
}

// A constant local is read where its name is used, though its value is
// inlined: a switch group that skipped its declaration may not use it. A
// boolean constant as a condition, and an arm a constant condition does not
// take, read nothing.
TEST_F(OpenItemRulesTest, AConstantLocalMustBeAssignedWhereItIsRead) {
    check(Reject{"operators, casts, a method's target, a nested switch's label, an array length",
                 "class A { static int f(int i, int j) {\n"
                 "  switch (i) {\n"
                 "   case 1: final int k = 3; final String s = \"s\"; break;\n"
                 "   case 2: return -k;\n"
                 "   case 3: return s.length() + (byte) k;\n"
                 "   case 4: switch (j) { case k: return 1; } break;\n"
                 "   case 5: return new int[k].length;\n"
                 "  } return 0; } }",
                 "553 variable k might not have been initialized @4\n"
                 "553 variable s might not have been initialized @5\n"
                 "553 variable k might not have been initialized @5\n"
                 "553 variable k might not have been initialized @6\n"
                 "553 variable k might not have been initialized @7\n"});
    check(Runs{"its own group, a group it falls into, conditions and arms not taken",
               "class A { static String f(int i) { String r = \"\";\n"
               "  switch (i) {\n"
               "   case 1: final int k = 3; final boolean b = true; r = \"\" + k + (k > 2 ? \"a\" : \"b\");\n"
               "   case 2: if (false) { r += k; } r += true ? \"t\" : \"\" + k;\n"
               "    if (k == 3) r += \"=\"; if (b) r += \"b\";\n"
               "  } return r; }\n"
               " public static void main(String[] a) { System.out.println(f(1) + \" \" + f(2)); } }",
               "3at=b t=b\n"});
}

}  // namespace
}  // namespace compiler::test
