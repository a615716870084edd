// Programs large in one dimension (operands of one expression, statements,
// nesting, members): compiled at a size that is quick once the compiler's
// work grows linearly with that dimension, and checked for the class file or
// the message the rules give. Before each mend these sizes took seconds or
// gigabytes.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceReject;
using rules::SourceRuns;

class InputScalingRulesTest : public rules::RuleTableTest {};

// `count` copies of `operand`, each after " + ".
std::string plusChain(int count, const std::string& operand) {
    std::string s;
    for (int i = 0; i < count; i++) s += " + " + operand;
    return s;
}

// A chain of constant concatenations is a constant expression however long
// it is (JLS 15.27): its text is the operands' string conversions in order,
// a compile-time constant, interned like a literal of that text. The parser
// takes up to 10,000 operators in one expression; at that length the text
// must still fold, where a non-constant operand stops it, and where its
// size passes the class file's limit for one constant (reported at the
// class, whose file cannot be written).
TEST_F(InputScalingRulesTest, LongChainsOfConstantConcatenationsFold) {
    // 9,999 operators: "" + "ab" + 7 + 'c' + ... in a field and in a local.
    std::string mixed;
    for (int i = 0; i < 3333; i++) mixed += " + \"ab\" + 7 + 'c'";
    const std::string folded = "class A {\n static final String K = \"\"" + mixed +
                               ";\n public static void main(String[] a) {\n"
                               "  String s = \"\"" + mixed + ";\n"
                               "  String t = \"ab7c\"; for (int i = 1; i < 3333; i++) t = t + \"ab7c\";\n"
                               "  System.out.println(K.length() + \" \" + (K == s) + \" \" + (K == t.intern()) + \" \" + t.equals(s));\n"
                               " } }";
    // A non-constant operand in the middle: the constant prefix and suffix
    // fold on their own, the whole is concatenated at run time.
    const std::string split = "class A {\n public static void main(String[] a) {\n"
                              "  String x = a.length == 0 ? \"-\" : \"+\";\n"
                              "  String s = \"p\"" + plusChain(4000, "1") + " + x" + plusChain(4000, "2") + ";\n"
                              "  String p = \"p\"" + plusChain(4000, "1") + ";\n"
                              "  System.out.println(s.length() + \" \" + s.startsWith(p + \"-2\") + \" \" + (p == (\"p\"" +
                              plusChain(4000, "1") + ")));\n } }";
    // Numbers first: 1 + 2 adds before the chain turns to strings.
    const std::string numbersFirst = "class A {\n public static void main(String[] a) {\n"
                                     "  String s = 1 + 2 + \"\"" + plusChain(9000, "3") + ";\n"
                                     "  System.out.println(s.length() + \" \" + s.substring(0, 4));\n } }";
    const SourceRuns runs[] = {
        {"a field and a local of 9,999 mixed operators, equal and interned", folded.c_str(), "13332 true true true\n"},
        {"a non-constant operand between two long constant parts", split.c_str(), "8002 true true\n"},
        {"numbers added before the text begins", numbersFirst.c_str(), "9001 3333\n"},
    };
    for (const SourceRuns& c : runs) check(c);

    // 9,999 operands of seven characters: past the 65,535 bytes one string
    // constant may hold in a class file.
    const std::string tooLong = "class A {\n static final String K = \"\"" + plusChain(9999, "\"abcdefg\"") + "; }";
    // A void operand at the end of a long constant chain.
    const std::string voidEnd = "class A {\n static void v() { }\n void m() {\n  String s = \"\"" + plusChain(9000, "\"ab\"") +
                                " + v(); } }";
    // A long constant chain compared with a number.
    const std::string compared = "class A {\n boolean m() {\n  return \"\"" + plusChain(9000, "\"ab\"") + " == 3; } }";
    const SourceReject rejects[] = {
        {"a folded constant past the class file's limit", tooLong.c_str(),
         "701 error writing class A: constant string size exceeded @1\n"},
        {"a void operand after 9,000 constant ones", voidEnd.c_str(), "358 'void' type not allowed here @4\n"},
        {"a long constant chain compared with an int", compared.c_str(),
         "300 method ==(java.lang.String, int) not found in class A @3\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

}  // namespace
}  // namespace compiler::test
