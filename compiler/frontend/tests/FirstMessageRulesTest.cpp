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

// A parenthesised literal is no type: what follows it is no cast operand.
TEST_F(FirstMessageRulesTest, ParenthesisedLiteralsAreNoCasts) {
    const Reject rejects[] = {
        {"null, true and false in parentheses before another term",
         "class A {\n Object n = (null\n ) null;\n}", "200 ';' expected @3\n"},
        {"a parenthesised boolean before a name", "class A {\n boolean t;\n boolean b = (true)\n  t;\n}",
         "200 ';' expected @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A catch parameter must be of a Throwable class: the fault is the
// parameter's type, and the message stands at the type (its last part when
// qualified), as for a type in a throws clause.
TEST_F(FirstMessageRulesTest, CatchParameterOfNoThrowableType) {
    const Reject rejects[] = {
        {"a class, a qualified class and an array, each apart from its name",
         "class A {\n"
         " void m() {\n"
         "  try {\n"
         "  } catch (String\n"
         "    e) {\n"
         "  }\n"
         "  try {\n"
         "  } catch (java.lang.\n"
         "    Object\n"
         "     o) {\n"
         "  } catch (int[]\n"
         "     a) {\n"
         "  }\n"
         " }\n"
         "}",
         "354 incompatible types; found: java.lang.String, required: java.lang.Throwable @4\n"
         "354 incompatible types; found: java.lang.Object, required: java.lang.Throwable @9\n"
         "354 incompatible types; found: int[], required: java.lang.Throwable @11\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Two parts whose types are both unknown join to an unknown type: neither
// the variable or return around a conditional of two unknown names nor the
// initialiser around an if whose branches both return draws a message of
// its own.
TEST_F(FirstMessageRulesTest, TwoUnknownPartsJoinToAnUnknownType) {
    const Reject rejects[] = {
        {"conditionals of two unknown names and an if of two returns in an initialiser",
         "class A {\n"
         " void m(boolean b) {\n"
         "  String s = b\n"
         "   ? zz : yy;\n"
         "  int i = b ? zz : yy;\n"
         " }\n"
         " Object f(boolean b) {\n"
         "  return b ? zz\n"
         "   : yy;\n"
         " }\n"
         " {\n"
         "  if (f(true) == null) {\n"
         "   return;\n"
         "  } else {\n"
         "   return;\n"
         "  }\n"
         " }\n"
         "}",
         "300 variable zz not found in class A @4\n"
         "300 variable yy not found in class A @4\n"
         "300 variable zz not found in class A @5\n"
         "300 variable yy not found in class A @5\n"
         "300 variable zz not found in class A @8\n"
         "300 variable yy not found in class A @9\n"
         "406 static initializer cannot return @13\n"
         "406 static initializer cannot return @15\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// null, true and false are literals, values like any other: incremented or
// assigned they are "variable required, but value found", once, with no
// message of a final variable and none of the operator around them.
TEST_F(FirstMessageRulesTest, LiteralsWhereAVariableIsRequired) {
    const Reject rejects[] = {
        {"increments, decrements, assignments and compound assignments",
         "class A {\n"
         " void m(Object o) {\n"
         "  o = null--;\n"
         "  boolean b = ++true;\n"
         "  null = o;\n"
         "  false += 1;\n"
         "  true\n"
         "   = b;\n"
         " }\n"
         "}",
         "361 variable required, but value found @3\n"
         "361 variable required, but value found @4\n"
         "361 variable required, but value found @5\n"
         "361 variable required, but value found @6\n"
         "361 variable required, but value found @7\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Recovery from a syntax error skips to where parsing can go on; a class
// literal's 'class' is no class declaration to stop at, and a '}' the
// skipping stopped at closes what encloses the statement. Nothing after the
// error is reported twice or invented, and a later independent fault is
// still reported.
TEST_F(FirstMessageRulesTest, RecoveryFromASyntaxErrorDrawsNoFollowOn) {
    const Reject rejects[] = {
        {"a parenthesised primitive type before .class",
         "class A {\n void m() {\n  Class c = (int).class;\n }\n int x = \"s\";\n}",
         "204 illegal start of expression @3\n"
         "354 incompatible types; found: java.lang.String, required: int @5\n"},
        {"a parenthesised class type before .class",
         "class A {\n void m() {\n  Class c = (String).class;\n }\n int x = \"s\";\n}",
         "200 <identifier> expected @3\n"
         "354 incompatible types; found: java.lang.String, required: int @5\n"},
        {"class in parentheses after a dot",
         "class A {\n void m() {\n  Class c = int.(class);\n }\n int x = \"s\";\n}",
         "220 basic type cannot be dereferenced @3\n"
         "354 incompatible types; found: java.lang.String, required: int @5\n"},
        {"synchronized without parentheses",
         "class A {\n void m() {\n  synchronized \"\" { int z = 1; }\n }\n int x = \"s\";\n}",
         "200 '(' expected @3\n"
         "354 incompatible types; found: java.lang.String, required: int @5\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// An initialiser must be able to complete normally. One that always throws a
// checked exception it does not catch has two independent faults: the
// exception is unreported, and the initialiser cannot complete.
TEST_F(FirstMessageRulesTest, InitialiserThatThrowsAnUnreportedException) {
    const Reject rejects[] = {
        {"instance, static and anonymous class initialisers",
         "class A {\n"
         " {\n"
         "  throw new Exception();\n"
         " }\n"
         " static {\n"
         "  throw new java.io.IOException();\n"
         " }\n"
         " void m() {\n"
         "  new Object() {\n"
         "   {\n"
         "    throw new Exception(\"x\");\n"
         "   }\n"
         "  };\n"
         " }\n"
         "}",
         "360 unreported exception: java.lang.Exception; must be caught or declared to be thrown @3\n"
         "557 initializer must be able to complete normally @2\n"
         "360 unreported exception: java.io.IOException; must be caught or declared to be thrown @6\n"
         "557 initializer must be able to complete normally @5\n"
         "360 unreported exception: java.lang.Exception; must be caught or declared to be thrown @11\n"
         "557 initializer must be able to complete normally @10\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// A call or creation that was not resolved throws what nobody knows: no
// catch clause around it is called useless, also from an outer try. A
// field not found throws nothing, and a sound body keeps the check.
TEST_F(FirstMessageRulesTest, NoUselessCatchAroundAnUnresolvedCall) {
    const Reject rejects[] = {
        {"a method and a creation not found, then a field not found and a sound body",
         "class A {\n"
         " void m() {\n"
         "  try { zz(); }\n"
         "  catch (java.io.IOException e) { }\n"
         "  try { new Nope(); }\n"
         "  catch (java.io.IOException e) { }\n"
         "  try { int k = qq; }\n"
         "  catch (java.io.IOException e) { }\n"
         "  try { int k = 1; }\n"
         "  catch (java.io.IOException e) { }\n"
         " }\n"
         "}",
         "300 method zz() not found in class A @3\n"
         "300 class Nope not found in class A @5\n"
         "300 variable qq not found in class A @7\n"
         "556 exception java.io.IOException is never thrown in the corresponding try block @8\n"
         "556 exception java.io.IOException is never thrown in the corresponding try block @10\n"},
        {"through a nested try, a catch block and an inaccessible method",
         "class B { private static void p() throws java.io.IOException { } }\n"
         "class A {\n"
         " void m() {\n"
         "  try { try { new Nope(1); } finally { } }\n"
         "  catch (java.io.IOException e) { }\n"
         "  try { try { } catch (RuntimeException r) { zz(r); } }\n"
         "  catch (java.io.IOException e) { }\n"
         "  try { B.p(); }\n"
         "  catch (java.io.IOException e) { }\n"
         " }\n"
         "}",
         "300 class Nope not found in class A @4\n"
         "300 method zz(java.lang.RuntimeException) not found in class A @6\n"
         "306 method p() has private access in class B @8\n"},
    };
    for (const Reject& c : rejects) check(c);
}

}  // namespace
}  // namespace compiler::test
