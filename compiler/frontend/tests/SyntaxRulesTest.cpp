// Rules of the grammar checked through the compiler tool: sentences it must
// refuse (message numbers and lines) and near neighbours it must accept.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace compiler::test
