// Where an expression may stand, checked through the compiler tool: the
// arguments and the qualifier of an explicit constructor call, static
// contexts, initialisers; runs with -Xverify:all where the program is valid.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class ContextRulesTest : public rules::RuleTableTest {};

// The qualifier of o.super(...) is evaluated before the superclass
// constructor runs, as the arguments are: it may not name a field or method
// of the object under construction, nor this. A static field, a parameter,
// an enclosing instance or a new object may qualify it.
TEST_F(ContextRulesTest, QualifierOfASuperclassConstructorCallIsInTheConstructorPrologue) {
    const Reject rejects[] = {
        {"a field of the object under construction, plain, selected, cast and in a conditional",
         "class O { class D { D(int a) { } } O self() { return this; } }\n"
         "class A extends O.D {\n"
         " O oo; static O so; static boolean t;\n"
         " A() { oo.super(1); }\n"
         " A(int x) { this.oo.super(x); }\n"
         " A(String s) { ((O) oo).super(3); }\n"
         " A(char c) { (t ? so : oo).super(1); } }",
         "310 cannot reference variable oo before superclass constructor has been called @4\n"
         "310 cannot reference this before superclass constructor has been called @5\n"
         "310 cannot reference variable oo before superclass constructor has been called @6\n"
         "310 cannot reference variable oo before superclass constructor has been called @7\n"},
        {"an instance method of the object under construction",
         "class O { class D { } }\n"
         "class A extends O.D {\n"
         " O outer() { return new O(); }\n"
         " A() { outer().super(); } }",
         "310 cannot reference method outer() before superclass constructor has been called @4\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"static fields, parameters, enclosing instances and new objects qualify it",
               "class O { int k; O(int k) { this.k = k; } class D { int v; D(int a) { v = a + k; } }\n"
               " O self() { return this; }\n"
               " class E extends D { E() { O.this.super(100); } } }\n"
               "class A extends O.D {\n"
               " static O so = new O(1);\n"
               " A() { so.super(10); }\n"
               " A(O o) { o.self().super(20); }\n"
               " A(int x) { new O(x).super(30); }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(new A().v + \" \" + new A(new O(2)).v + \" \" + new A(3).v + \" \" +\n"
               "                     new O(4).new E().v); } }",
               "11 22 33 104\n"});
}

// Only a superclass constructor call takes a qualifier: O.this(...) is no
// constructor call and no expression, a syntax error of its own without
// messages about the constructor it seems to call.
TEST_F(ContextRulesTest, AlternateConstructorCallTakesNoQualifier) {
    const Reject rejects[] = {
        {"an enclosing class's this", "class O { class C {\n C() { O.this(); }\n C(int a) { } } }",
         "204 illegal start of expression @2\n"},
        {"the class's own this", "class A {\n A() { A.this(1); }\n A(int a) { } }", "204 illegal start of expression @2\n"},
        {"this.this()", "class A {\n A() { this.this(); } }", "204 illegal start of expression @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Runs{"qualified this and super beside it",
               "class A { int f = 4; class D { int g; D(int a) { g = a + f; } }\n"
               " class C extends D { C() { A.this.super(A.this.f); } C(int a) { this(); } }\n"
               " public static void main(String[] x) { System.out.println(new A().new C(0).g); } }",
               "8\n"});
}

}  // namespace
}  // namespace compiler::test
