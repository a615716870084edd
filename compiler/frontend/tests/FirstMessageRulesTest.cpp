// Which messages a refused program draws: every independent fault is
// reported, each once, and a fault reported once draws no second message
// from what it left unknown. Faults are spread over lines so that each
// message's line names the construct it is about.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;

class FirstMessageRulesTest : public rules::RuleTableTest {};

// A final variable declared with an initialiser is never blank: every
// assignment of it is refused as an assignment of a final variable, whatever
// the initialiser is, and next to any other fault of the same method.
TEST_F(FirstMessageRulesTest, FinalsDeclaredWithAValueAreNeverAssigned) {
    const Reject rejects[] = {
        {"locals and fields with a constant and a non-constant value, side by side",
         "class A {\n"
         " final int val = 0;\n"
         " final String str = null;\n"
         " A() {\n"
         "  val = 1 + val;\n"
         "  str =\n"
         "   \"foo\" + str;\n"
         "  this.str = null;\n"
         " }\n"
         " void m() {\n"
         "  final int i = 0;\n"
         "  final Object o = new Object();\n"
         "  i = 2;\n"
         "  o = null;\n"
         " }\n"
         "}",
         "350 variable val is declared final; cannot be assigned @5\n"
         "350 variable str is declared final; cannot be assigned @6\n"
         "350 variable str is declared final; cannot be assigned @8\n"
         "350 variable i is declared final; cannot be assigned @13\n"
         "350 variable o is declared final; cannot be assigned @14\n"},
        {"a non-constant local alone, in a loop and in a local class's initialiser",
         "class A {\n"
         " void m(String[] a) {\n"
         "  final String s = a[0];\n"
         "  for (int k = 0; k < 2; k++) {\n"
         "   s = \"b\";\n"
         "  }\n"
         "  class L { final Object f = s; { f = null; } }\n"
         " }\n"
         "}",
         "350 variable s is declared final; cannot be assigned @5\n"
         "350 variable f is declared final; cannot be assigned @7\n"},
        // A blank final keeps the definite-unassignment rule and its message.
        {"a blank final assigned twice", "class A {\n void m() {\n  final String s;\n  s = null;\n  s = null;\n }\n}",
         "554 final variable s might already have been assigned to @5\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// An operator whose operand was already reported (a name not found, a value
// where a variable is required) has no known result: the declaration or
// assignment around it draws no second message of incompatible types.
TEST_F(FirstMessageRulesTest, NoSecondMessageFromAFaultyOperand) {
    const Reject rejects[] = {
        {"increments and decrements of values",
         "class A {\n"
         " Object m() { return null; }\n"
         " Object a = --(new Object());\n"
         " Object b = (new Object())\n"
         "  --;\n"
         " String c = \"a\"++;\n"
         " Object d = ++m();\n"
         "}",
         "361 variable required, but value found @3\n"
         "361 variable required, but value found @4\n"
         "361 variable required, but value found @6\n"
         "361 variable required, but value found @7\n"},
        {"unary, binary and compound operators of an unknown name",
         "class A {\n"
         " void n(Object p) {\n"
         "  Object a = -zz;\n"
         "  Object b = zz\n"
         "   + 1;\n"
         "  String c = 2 * zz;\n"
         "  Object d = !zz;\n"
         "  Object e = zz == 1;\n"
         "  p += zz;\n"
         "  String f = zz++;\n"
         " }\n"
         "}",
         "300 variable zz not found in class A @3\n"
         "300 variable zz not found in class A @4\n"
         "300 variable zz not found in class A @6\n"
         "300 variable zz not found in class A @7\n"
         "300 variable zz not found in class A @8\n"
         "300 variable zz not found in class A @9\n"
         "300 variable zz not found in class A @10\n"},
        // A cast's type is known whatever its operand is: its own fault stays.
        {"a cast of an unknown name to a primitive type", "class A {\n Object o =\n  (int) zz;\n}",
         "300 variable zz not found in class A @3\n"
         "354 incompatible types; found: int, required: java.lang.Object @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Arms of a conditional that do not join are one fault: the conditional's
// type is unknown, and the variable it initialises draws no second message.
TEST_F(FirstMessageRulesTest, ArmsThatDoNotJoinAreOneFault) {
    const Reject rejects[] = {
        {"a string and a number, in a declaration, an assignment and an argument",
         "class A {\n"
         " void f(int i) {}\n"
         " void m(boolean b, int j) {\n"
         "  int k = b\n"
         "   ? \"a\" : 1;\n"
         "  j = b ? 2 : \"c\";\n"
         "  f(b ? new Object() : 3);\n"
         " }\n"
         "}",
         "354 incompatible types; found: int, required: java.lang.String @5\n"
         "354 incompatible types; found: java.lang.String, required: int @6\n"
         "354 incompatible types; found: int, required: java.lang.Object @7\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Where a message about an expression stands: a class instance creation at
// its `new`, an array access at its bracket, and a parenthesised literal is
// no cast of what follows it.
TEST_F(FirstMessageRulesTest, ExpressionsStandWhereTheyBegin) {
    const Reject rejects[] = {
        {"creations and array accesses spread over lines",
         "class A {\n"
         " abstract static class Ab {}\n"
         " Object o = new\n"
         "  Ab(\n"
         "  );\n"
         " Object p = new Object\n"
         "  ()--;\n"
         " void m(int i) {\n"
         "  int x = i\n"
         "   [\n"
         "   0];\n"
         "  new A\n"
         "   (1);\n"
         " }\n"
         "}",
         "353 class A.Ab is abstract; cannot be instantiated @3\n"
         "361 variable required, but value found @6\n"
         "367 array type required for [] but int found @10\n"
         "300 constructor A(int) not found in class A @12\n"},
        {"null, true and false in parentheses before another term",
         "class A {\n Object n = (null\n ) null;\n}", "200 ';' expected @3\n"},
        {"a parenthesised boolean before a name", "class A {\n boolean t;\n boolean b = (true)\n  t;\n}",
         "200 ';' expected @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

}  // namespace
}  // namespace compiler::test
