// Lexical rules as whole programs see them: unicode escapes are translated
// before tokens form, wherever they stand (inside numbers, octal escapes and
// comment delimiters too), a backslash written as an escape starts no other
// escape, identifier characters are those of the language's library of the
// time, and identifiers that differ only in ignorable characters are one.
#include <gtest/gtest.h>

#include "RuleTables.h"
#include "TestSupport.h"
#include "compiler/frontend/Scanner.h"

namespace compiler::test {
namespace {

using Runs = rules::SourceRuns;
using Reject = rules::SourceReject;

class LexicalRulesTest : public rules::RuleTableTest {};

// Each digit, radix mark, point, exponent, sign and suffix written as an
// escape: the literal is the one the translated text spells.
TEST_F(LexicalRulesTest, EscapesInsideNumbers) {
    check(Runs{"escaped digits, points, exponents and suffixes",
               "class A { public static void main(String[] a) {\n"
               "  System.out.println(1\\u0030);\n"                          // 10
               "  System.out.println(0\\u0078FF + 0\\u0058\\u0046);\n"      // 255 + 15
               "  System.out.println(0\\u0037 + 0\\u00301);\n"              // 7 + 1
               "  System.out.println(\\u002e\\u0035 + .\\u0035);\n"         // 1.0
               "  System.out.println(1\\u002e5 + 1\\u002e);\n"              // 2.5
               "  System.out.println(1e\\u002b2 + 1e+\\u0032 + 1\\u0065\\u002d1);\n"
               "  System.out.println(1\\u004C << 40);\n"
               "  System.out.println(1\\u0066 / 3);\n"
               "  System.out.println(2\\u00314748364\\u0037);\n"
               "  System.out.println(-\\u0032147483648);\n"
               "  System.out.println(0x\\u0038\\u0030000000);\n"
               "} }",
               "10\n270\n8\n1.0\n2.5\n200.1\n1099511627776\n0.33333334\n2147483647\n-2147483648\n-2147483648\n"});
    const Reject rejects[] = {
        {"an escaped digit after the int limit", "class A { int x = 214748364\\u0038; }",
         "104 integer number too large @1\n"},
        {"an escaped 8 in an octal literal", "class A { int x = 0\\u0038; }", "103 malformed integer number @1\n"},
        {"two escaped points", "class A { double d = 1\\u002e\\u002e2; }", "200 ';' expected @1\n"},
        {"an escaped x without digits", "class A { int x = 0\\u0078; }", "103 malformed integer number @1\n"},
    };
    for (const Reject& c : rejects) check(c);
}

TEST_F(LexicalRulesTest, EscapesInsideLiteralsAndComments) {
    check(Runs{"octal escapes with escaped digits, comments closed by escapes",
               "class A { public static void main(String[] a) {\n"
               "  System.out.println((int) '\\0\\u00301');\n"                 // \001
               "  System.out.println((int) '\\3\\u0037\\u0037');\n"          // \377
               "  String s = \"\\7\\u0037\\u0037\";\n"                       // \77 then 7
               "  System.out.println((int) s.charAt(0) + \" \" + s.length());\n"
               "  System.out.println(1 /**\\u002f + 2 /*\\u002a/ + 4);\n"   // both comments closed
               "  System.out.println(\"\\u005c\\u005cu0031\".length());\n"  // a backslash and u0031
               "} }",
               "1\n255\n63 2\n7\n6\n"});
}

TEST_F(LexicalRulesTest, AnEscapedBackslashStartsNoEscape) {
    const Reject rejects[] = {
        {"in code", "class A { int x = \\u005cu0031; }", "100 illegal character @1\n"},
        {"in code, two of them", "class A { int x = 1 \\u005c\\u005c; }", "100 illegal character @1\n100 illegal character @1\n"},
        {"in a string", "class A { String s = \"\\u005cu0031\"; }", "101 invalid escape character @1\n"},
        // Backslashes that start no escape, right after a number or a point,
        // are still reported.
        {"two raw backslashes after a number", "class A { int x = 1\\\\; }", "101 invalid escape character @1\n"},
        {"two raw backslashes after a point", "class A { double x = 1.\\\\; }", "101 invalid escape character @1\n"},
    };
    for (const Reject& c : rejects) check(c);
}

// Sources in an encoding: a character above 0x7F after a backslash is that
// character, so in a literal the backslash starts an invalid escape; after
// an escaped backslash it is itself. Shift_JIS reads 0x5C as a backslash.
TEST_F(LexicalRulesTest, EncodedSources) {
    struct Case {
        const char* name;
        const char* encoding;
        const char* literal;
        const char* expected;  // the errors, or what the run prints
    } cases[] = {
        {"after one backslash", "UTF-8", "\"\\\xc3\xa9\"", "101 invalid escape character @1\n"},
        {"after three backslashes", "UTF-8", "\"\\\\\\\xc3\xa9\"", "101 invalid escape character @1\n"},
        {"in a character literal", "ISO-8859-1", "'\\\xe9'", "101 invalid escape character @1\n"},
        {"after an escaped backslash", "UTF-8", "\"\\\\\xc3\xa9\"", "92 233\n"},
        {"after an escaped backslash, one byte", "ISO-8859-1", "\"\\\\\xe9\\u0041\"", "92 233 65\n"},
        {"escapes in Shift_JIS", "SJIS", "\"\\u3042\x82\xa0\\t~\"", "12354 12354 9 126\n"},
    };
    for (const Case& c : cases) {
        JvmProgram prog;
        prog.write("A.java", std::string("class A { public static void main(String[] a) { String s = \"\" + ") +
                                 c.literal +
                                 "; for (int i = 0; i < s.length(); i++) System.out.print((i > 0 ? \" \" : \"\")"
                                 " + (int) s.charAt(i)); System.out.println(); } }");
        std::string out;
        int status = prog.compileWithOurs(out, {"-encoding", c.encoding});
        if (std::string(c.expected).find('@') != std::string::npos) {
            EXPECT_EQ(status, 1) << c.name;
            EXPECT_EQ(toolErrors(out), c.expected) << c.name << "\n" << out;
            continue;
        }
        ASSERT_EQ(status, 0) << c.name << "\n" << out;
        std::string printed;
        EXPECT_EQ(prog.run("ours", "A", printed), 0) << c.name;
        EXPECT_EQ(printed, c.expected) << c.name;
    }
}

// Letters of scripts, connectors and currency begin identifiers; marks and
// digits of scripts only continue them; symbols are none.
TEST_F(LexicalRulesTest, IdentifierCharacters) {
    check(Runs{"starts and parts above Latin-1",
               "class A { public static void main(String[] a) {\n"
               "  int \\u0e32x = 1, \\u093dy = 2, \\u0559z = 3, \\u06e5w = 4, \\ufe4dv = 5;\n"
               "  int x\\u0f18 = 6, y\\u0951 = 7, z\\u0a66 = 8, w\\u20e1 = 9;\n"
               "  System.out.println(\\u0e32x + \\u093dy + \\u0559z + \\u06e5w + \\ufe4dv);\n"
               "  System.out.println(x\\u0f18 + y\\u0951 + z\\u0a66 + w\\u20e1);\n"
               "} }",
               "15\n30\n"});
    const Reject rejects[] = {
        {"a Greek accent", "class A { int \\u1fcdx; }", "100 illegal character @1\n"},
        {"a mark begins none", "class A { int \\u0951x; }", "100 illegal character @1\n"},
        {"a modifier symbol", "class A { int x\\u02c2; }", "100 illegal character @1\n"},
    };
    for (const Reject& c : rejects) check(c);
}

TEST_F(LexicalRulesTest, IgnorableCharactersLeaveTheName) {
    check(Runs{"one variable, and a method whose name the virtual machine would refuse",
               "class A {\n"
               "  static int m\\u001b(int x) { return x * 2; }\n"
               "  public static void main(String[] a) {\n"
               "    int a\\u0000b = 1; ab += 2; a\\u200cb += 4;\n"
               "    System.out.println(ab + \" \" + m(21));\n"
               "} }",
               "7 42\n"});
    check(Reject{"a second declaration", "class A { int a\\u0000b; int ab; }",
                 "450 duplicate definition of variable ab in class A @1\n"});
}

// A documentation comment opened, and its tag spelt, with escapes still
// marks what follows as deprecated.
TEST(LexicalRules, DeprecationTagsWrittenWithEscapes) {
    FrontendFixture fx;
    auto flag = [](const std::string& text) {
        Scanner s(bytesOf(text + " x"), "");
        return s.deprecatedFlag;
    };
    EXPECT_TRUE(flag("/** @deprecat\\u0065d */"));
    EXPECT_TRUE(flag("/**\n * \\u0040deprecated */"));
    EXPECT_TRUE(flag("/*\\u002a @deprecated */"));
    EXPECT_TRUE(flag("\\u002f\\u002a\\u002a @deprecated */"));
    EXPECT_FALSE(flag("/**\\u002f @deprecated */"));  // "/**/" ends before the tag
    EXPECT_FALSE(flag("/** @deprecat\\\\u0065d */"));
    EXPECT_FALSE(flag("/** @deprecated\\u0058 */"));
    // The comment's end right after the tag, either character an escape.
    EXPECT_TRUE(flag("/**\r *@deprecated\\u002a\\u002f"));
    EXPECT_TRUE(flag("/** @deprecated\\u002a/"));
    EXPECT_TRUE(flag("/** @deprecated*\\u002f"));
    EXPECT_FALSE(flag("/** @deprecated\\u002a */"));
}

}  // namespace
}  // namespace compiler::test
