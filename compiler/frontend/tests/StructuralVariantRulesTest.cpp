// Rules that must hold wherever a declaration stands: in a top-level class,
// a member, local or anonymous class, or a class nested in those, and
// whether its pieces come from one source or from class files compiled
// first. Rejects give message numbers and lines; runs use -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Accept = rules::SourceAccept;
using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class StructuralVariantRulesTest : public rules::RuleTableTest {};

// A blank final field is assigned by its own class's initialisers, also when
// that class is local or anonymous and so sits inside a method of another
// class. Its methods, and classes nested in it, still may not assign it.
TEST_F(StructuralVariantRulesTest, ALocalClassesInitialisersAssignItsBlankFinals) {
    check(Runs{"initialisers of local and anonymous classes, and of their member classes",
               "public class A {\n"
               " static String m(final int k) {\n"
               "  class L { final int i; final int j; { i = k; this.j = 2 * k; } }\n"
               "  Object o = new Object() { final int i; int j = i = k + 1;\n"
               "   class T { final int n; { n = i * 10; } }\n"
               "   public String toString() { return i + \"/\" + new T().n; } };\n"
               "  L l = new L();\n"
               "  return l.i + \" \" + l.j + \" \" + o;\n"
               " }\n"
               " String n() { return new Object() { final String s; { s = \"inst\"; }\n"
               "  public String toString() { return s; } }.toString(); }\n"
               " public static void main(String[] a) { System.out.println(m(3) + \" \" + new A().n()); } }",
               "3 6 4/40 inst\n"});
    check(Accept{"in a constructor's local class and a static method's anonymous class",
                 "class A { A() { class L { final int i; { i = 1; } } }\n"
                 " static void m() { new Object() { final int i; { i = 1; } }; } }"});
    check(Accept{"in an anonymous class of a constructor that calls this(...)",
                 "class A { A(Object o) { } A() { this(null); new Object() { final int i; { i = 1; } }; } }"});
    const Reject rejects[] = {
        {"assigned by an initialiser and a constructor",
         "class A { void m() { class L { final int i; { i = 1; } L() { i = 2; } } } }",
         "554 final variable i might already have been assigned to @1\n"},
        {"never assigned", "class A { void m() { class L { final int i; } } }",
         "553 variable i might not have been initialized @1\n"},
        {"assigned by a method of the local class",
         "class A { void m() { class L { final int i; { i = 0; } void q() { i = 1; } } } }",
         "350 variable i is declared final; cannot be assigned @1\n"},
        {"assigned by a class nested in the local class",
         "class A { void m() { class L { final int i; { new Object() { { i = 1; } }; } } } }",
         "350 variable i is declared final; cannot be assigned @1\n"},
        {"an enclosing class's blank final, from an anonymous class in its constructor",
         "class A { final int f; A() { new Object() { { f = 1; } }; f = 2; } }",
         "350 variable f is declared final; cannot be assigned @1\n"},
        {"an initialised final", "class A { void m() { class L { final int i = 3; { i = 1; } } } }",
         "350 variable i is declared final; cannot be assigned @1\n"},
        {"incremented", "class A { void m() { class L { final int i; { i = 1; i++; } } } }",
         "350 variable i is declared final; cannot be assigned @1\n"},
    };
    for (const Reject& c : rejects) check(c);
}

}  // namespace
}  // namespace compiler::test
