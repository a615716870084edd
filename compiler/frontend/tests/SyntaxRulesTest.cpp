// Rules of the grammar checked through the compiler tool: sentences it must
// refuse (message numbers and lines) and near neighbours it must accept.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;

class SyntaxRulesTest : public rules::RuleTableTest {};

// Brackets after a method's parameters add dimensions to its result; a
// constructor has no result, so brackets there are an error. The throws
// clause, the body and the members after it still parse.
TEST_F(SyntaxRulesTest, BracketsAfterTheParameters) {
    const Reject rejects[] = {
        {"constructor with brackets", "class A {\n A() [] { } }", "200 '{' expected @2\n"},
        {"two pairs and a throws clause", "class A {\n A() [] [] throws Exception { }\n int x = 1; }",
         "200 '{' expected @2\n"},
        {"without a body", "class A {\n A()[];\n void f() { } }", "200 '{' expected @2\n"},
        {"in a member class", "class A { class B {\n B(int i) [] { } } }", "200 '{' expected @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    const Accept accepts[] = {
        {"method result with brackets",
         "class A { int f()[] { return null; } int[] g() [] [] { return null; } A() throws Exception { } }"},
        {"abstract and interface methods",
         "abstract class A { abstract int f()[]; interface I { int[] g()[]; } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// An argument list follows a method's name or a primary's member; an
// expression in parentheses is neither, however it is written inside.
TEST_F(SyntaxRulesTest, NoCallOfAParenthesisedExpression) {
    const char* head = "class A { int x; A o; int g() { return 0; } static int s() { return 1; }\n";
    const struct {
        const char* name;
        const char* call;
        const char* expected;
    } rejects[] = {
        {"a field access through this", " void f() { x = (this.g)(); } }", "204 illegal start of expression @2\n"},
        {"through a qualified this", " void f() { x = (A.this.g)(); } }", "204 illegal start of expression @2\n"},
        {"through super", " void f() { x = (super.hashCode)(); } }", "204 illegal start of expression @2\n"},
        {"twice parenthesised", " void f() { x = ((this.g))(); } }", "204 illegal start of expression @2\n"},
        {"a qualified name", " void f() { x = (o.g)(); } }", "204 illegal start of expression @2\n"},
        {"a simple name", " void f() { x = (g)(); } }", "204 illegal start of expression @2\n"},
    };
    for (const auto& c : rejects)
        check(Reject{c.name, (std::string(head) + c.call).c_str(), c.expected});
    check(Accept{"members of parenthesised primaries",
                 "class A { int x; A o; int[] a; int g() { return 0; }\n"
                 " void f() { x = (o).g() + (this).g() + (o.o).g() + (a)[0] + (o).x; (x)++; (a)[0]++; } }"});
}

}  // namespace
}  // namespace compiler::test
