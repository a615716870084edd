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

}  // namespace
}  // namespace compiler::test
