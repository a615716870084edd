// Where a declaration's name may be used, checked through the compiler tool:
// forward references in the initialisers of every kind of class, and what a
// simple name means where declarations of one name meet. Rejects give message
// numbers and lines; runs use -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class DeclarationScopeRulesTest : public rules::RuleTableTest {};

// A local or anonymous class's field initialisers and initialiser blocks
// run before its later fields are set, as a member class's do: a simple name
// of a later field there is refused. Its methods, `this.f`, an assignment's
// left side and code of a class nested inside may use the field.
TEST_F(DeclarationScopeRulesTest, ForwardReferencesInLocalAndAnonymousClasses) {
    const Reject rejects[] = {
        {"field initialisers and an initialiser block of local and anonymous classes",
         "class A {\n"
         " void m() {\n"
         "  Object o = new Object() { int a = b + 1; int b = 1; };\n"
         "  class L { int a = b + 1; int b = 1; }\n"
         "  class M { int a; { a = b; } int b = 1; } }\n"
         " static void s() { class L { int a = b + 1; int b = 1; } }\n"
         " A() { class N { int a; { b = 1; b++; } int b; } }\n"
         " { Object o = new Object() { int[] a = new int[b]; int b = 2; }; } }",
         "552 illegal forward reference @3\n"
         "552 illegal forward reference @4\n"
         "552 illegal forward reference @5\n"
         "552 illegal forward reference @6\n"
         "552 illegal forward reference @7\n"
         "552 illegal forward reference @8\n"},
        {"a local class inside a method of a local class",
         "class A { void m() { class L { void g() {\n"
         "  class M { int a = b; int b = 1; } } } } }",
         "552 illegal forward reference @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"uses a local or anonymous class's initialisers may make of its later fields",
               "class A {\n"
               " static String m() {\n"
               "  class L { int a = this.b + 1; int c = (b = 5) + this.b; int d = get(); int b = 2;\n"
               "   int e = new Object() { int h() { return f; } }.h(); int f = 7;\n"
               "   int get() { return b; }\n"
               "   public String toString() { return a + \",\" + c + \",\" + d + \",\" + b + \",\" + e + \",\" + f; } }\n"
               "  Object o = new Object() { { b = 3; } int a = this.b; int b;\n"
               "   public String toString() { return a + \",\" + b; } };\n"
               "  return new L() + \" \" + o; }\n"
               " public static void main(String[] a) { System.out.println(m()); } }",
               "1,10,5,2,0,7 3,3\n"});
}

// A member inherited by a nested class hides nothing when the nearest
// enclosing declaration of its name is that very member.
TEST_F(DeclarationScopeRulesTest, InheritedMemberThatAnEnclosingClassDeclares) {
    check(Reject{"a local of the declaring class's method still meets the inherited field",
                 "class A { static int y;\n"
                 " static class N extends A { static int y;\n"
                 "  void m() { int y = 0; class M extends N { int g() { return y; } } } } }",
                 "316 variable y is inherited from class A.N and hides a variable of the same name in method m(). "
                 "An explicit `this' qualifier must be used to select the desired instance @3\n"});
    check(Runs{"the enclosing class's own field, method and member type",
               "class A { static int y = 1; static int f() { return 1; } static class Q { int v = 1; }\n"
               " static class N extends A { static int y = 2; static int f() { return 2; }\n"
               "  static class Q { int v = 2; }\n"
               "  class M extends N { int g() { y -= 1; return y * 100 + f() * 10 + new Q().v; } } }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(new N().new M().g()); } }",
               "122\n"});
}

}  // namespace
}  // namespace compiler::test
