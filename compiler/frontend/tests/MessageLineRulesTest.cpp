// The lines messages name: every kind of line end counts once, a line end
// written as a unicode escape counts like a raw one (escapes are translated
// before lines are recognised), and comments and literals keep the count
// across them. Each row holds one fault at a known line.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;

class MessageLineRulesTest : public rules::RuleTableTest {};

TEST_F(MessageLineRulesTest, EveryLineEndCountsOnce) {
    const Reject rejects[] = {
        {"CR, CR LF and LF mixed", "class A {\r void f() {\r\n int x = \"s\";\n } }",
         "354 incompatible types; found: java.lang.String, required: int @3\n"},
        {"escaped LF and CR", "class A {\\u000a void f() {\\u000d int x = \"s\";\n } }",
         "354 incompatible types; found: java.lang.String, required: int @3\n"},
        {"CR LF with either half escaped", "class A {\\u000d\n void f() {\r\\u000a\\u000d\\u000a int x = \"s\"; } }",
         "354 incompatible types; found: java.lang.String, required: int @4\n"},
        {"escape with several u", "class A {\\uuu000A void f() { int x = \"s\"; } }",
         "354 incompatible types; found: java.lang.String, required: int @2\n"},
        {"a form feed ends no line", "class A {\f void f() {\f\t int x = \"s\"; } }",
         "354 incompatible types; found: java.lang.String, required: int @1\n"},
    };
    for (const Reject& c : rejects) check(c);
}

TEST_F(MessageLineRulesTest, CommentsAroundTheFault) {
    const Reject rejects[] = {
        {"an escaped LF ends a line comment", "class A { // c \\u000a int x = true; }",
         "354 incompatible types; found: boolean, required: int @2\n"},
        {"an escaped CR ends a line comment", "class A { // c \\u000d int x = true; }",
         "354 incompatible types; found: boolean, required: int @2\n"},
        {"an escaped backslash starts no escape",
         "class A { // c \\\\u000a \\u005cu000a int x = true;\n int y = true; }",
         "354 incompatible types; found: boolean, required: int @2\n"},
        {"every line end inside a block comment",
         "class A { /* a\r b\r\n c\n d \\u000a e \\u000d\\u000a f */ int x = true;\n /** g\r * @deprecated\r */ }",
         "354 incompatible types; found: boolean, required: int @6\n"},
        {"comment-like texts in a literal", "class A { String s = \"/* // \\u005c\"\"; /* // */ \r int x = true; }",
         "354 incompatible types; found: boolean, required: int @2\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Lexical, syntax and later messages, and those at the end of the text.
TEST_F(MessageLineRulesTest, MessagesOfEveryPhase) {
    const Reject rejects[] = {
        {"a string ended by an escaped LF", "class A {\r String s = \"ab\\u000acd\"; }",
         "106 unclosed character literal @2\n106 unclosed character literal @3\n"},
        {"a comment left open before a last CR", "class A {\n/* never closed\r", "105 unclosed comment @2\n"},
        {"a missing return at the brace after an escaped CR", "class A { int f() {\\u000d}\\u000d}\x1a",
         "466 method does not return a value @2\n"},
        {"definite assignment", "class A { void g() {\r\n int k;\\u000a int y = k; } }",
         "553 variable k might not have been initialized @3\n"},
        {"an unreachable statement", "class A { int f() {\r return 0;\\u000d\\u000a int y = 1;\n } }",
         "550 statement not reachable @3\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Columns count the characters as they stand in the source, an escape's six
// and a tab's one: a message about a character written as an escape points
// at the escape's backslash.
TEST_F(MessageLineRulesTest, ColumnsOfEscapedCharacters) {
    const Reject rejects[] = {
        {"an escape character written as an escape", "class A {\n\tchar c = '\\u005c\\uuu0071';\n}",
         "101 invalid escape character @2:18\n"},
        {"after an escaped backslash", "class A { String s = \"a\\u005c\\u0071\"; }",
         "101 invalid escape character @1:30\n"},
        {"raw", "class A { String s = \"a\\q\"; }", "101 invalid escape character @1:25\n"},
    };
    for (const Reject& c : rejects) {
        JvmProgram prog;
        prog.write("A.java", c.source);
        std::string out;
        EXPECT_EQ(prog.compileWithOurs(out), 1) << c.name;
        EXPECT_EQ(toolErrors(out, true), c.expected) << c.name << "\n" << out;
    }
}

}  // namespace
}  // namespace compiler::test
