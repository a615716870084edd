// Tokens, literal values and lexical errors of the scanner.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/util/Position.h"

namespace compiler::test {
namespace {

using namespace Symbols;

struct Tok {
    int32_t sym;
    int64_t intVal;
    double floatVal;
    std::string text;  // name or string value (UTF-8)
    int32_t line, column;
};

std::vector<Tok> scanAll(const std::string& text) {
    Scanner s(bytesOf(text), "");
    std::vector<Tok> out;
    for (int guard = 0; guard < 10000; guard++) {
        Tok t{s.sym, s.intVal, s.floatVal, "", Position::line(s.pos), Position::column(s.pos)};
        if (s.sym == Id || (s.sym >= Plus && s.sym <= StrictfpSy)) t.text = s.name ? s.name->toString() : "";
        if (s.sym == StringLit) t.text = Convert::utf8(s.strVal);
        out.push_back(t);
        if (s.sym == EofSy) break;
        s.nextsym();
    }
    return out;
}

std::vector<int32_t> syms(const std::string& text) {
    std::vector<int32_t> r;
    for (const Tok& t : scanAll(text)) r.push_back(t.sym);
    return r;
}

TEST(Scanner, TokenCodesAndMaximalMunch) {
    FrontendFixture fx;
    EXPECT_EQ(syms("!=="), (std::vector<int32_t>{BangEquals, Equals, EofSy}));
    EXPECT_EQ(syms(">>>= >>= >> >"), (std::vector<int32_t>{GreaterGreaterGreaterEquals, GreaterGreaterEquals,
                                                           GreaterGreater, Greater, EofSy}));
    EXPECT_EQ(syms("->"), (std::vector<int32_t>{Minus, Greater, EofSy}));
    EXPECT_EQ(syms("a.b"), (std::vector<int32_t>{Id, Period, Id, EofSy}));
    EXPECT_EQ(syms(".5"), (std::vector<int32_t>{DoubleLit, EofSy}));
    EXPECT_EQ(syms("/ /= /**/ // x"), (std::vector<int32_t>{Slash, SlashEquals, EofSy}));
    EXPECT_EQ(syms("const goto strictfp"), (std::vector<int32_t>{ConstSy, GotoSy, StrictfpSy, EofSy}));
    EXPECT_EQ(syms("\\u0063lass"), (std::vector<int32_t>{ClassSy, EofSy}));
    // A SUB is ignored as the last character only (raw or escaped).
    EXPECT_EQ(syms("a \x1a"), (std::vector<int32_t>{Id, EofSy}));
    EXPECT_EQ(syms("a \\u001a"), (std::vector<int32_t>{Id, EofSy}));
    // Elsewhere it is a character: inside comments and literals, and a part of
    // an identifier like the other ignorable control characters.
    EXPECT_EQ(syms("a\x1a" "b /* \x1a */ // \x1a\n \"\x1a\" '\x1a' c\x01" "d"),
              (std::vector<int32_t>{Id, StringLit, CharLit, Id, EofSy}));
    // Escapes are translated before operators form.
    EXPECT_EQ(syms("a\\u002d\\u002db"), (std::vector<int32_t>{Id, MinusMinus, Id, EofSy}));
    EXPECT_EQ(syms("\\u002d- -\\u003d - \\u002d"),
              (std::vector<int32_t>{MinusMinus, MinusEquals, Minus, Minus, EofSy}));
    EXPECT_EQ(syms("x // comment to the end"), (std::vector<int32_t>{Id, EofSy}));
    EXPECT_EQ(fx.log.summary(), "");
    Scanner s(bytesOf(""), "");
    EXPECT_EQ(s.sym2string(Semicolon), "';'");
    EXPECT_EQ(s.sym2string(Id), "<identifier>");
    EXPECT_EQ(s.sym2string(EofSy), "<end of input>");
    EXPECT_EQ(s.sym2string(ClassSy), "class");
    EXPECT_EQ(s.sym2string(GreaterGreaterGreaterEquals), ">>>=");
}

TEST(Scanner, LiteralValues) {
    FrontendFixture fx;
    auto t = scanAll("0xFFFFFFFF 037777777777 0xFFFFFFFFFFFFFFFFL 09.5 0 0L 'a' '\\n' '\\377' '\\u00e9'");
    EXPECT_EQ(t[0].sym, IntLit);
    EXPECT_EQ(t[0].intVal, -1);
    EXPECT_EQ(t[1].intVal, -1);
    EXPECT_EQ(t[2].sym, LongLit);
    EXPECT_EQ(t[2].intVal, -1);
    EXPECT_EQ(t[3].sym, DoubleLit);
    EXPECT_EQ(t[3].floatVal, 9.5);
    EXPECT_EQ(t[4].intVal, 0);
    EXPECT_EQ(t[5].sym, LongLit);
    EXPECT_EQ(t[6].sym, CharLit);
    EXPECT_EQ(t[6].intVal, 'a');
    EXPECT_EQ(t[7].intVal, '\n');
    EXPECT_EQ(t[8].intVal, 255);
    EXPECT_EQ(t[9].intVal, 0xE9);
    // a, two backslashes, u0041: the first backslash escapes the second, so no Unicode escape forms.
    t = scanAll("\"a\\\\u0041\"");
    EXPECT_EQ(t[0].sym, StringLit);
    EXPECT_EQ(t[0].text, "a\\u0041");
    t = scanAll("\"\\101\\7\\u20ac\\\"\"");
    EXPECT_EQ(t[0].text, "A\x07\xE2\x82\xAC\"");
    // Three octal digits only from a first digit 0-3: a value always fits a byte.
    t = scanAll("\"\\477\\400\\3770\\78\"");
    EXPECT_EQ(t[0].text, "'7 0\xC3\xBF" "0\x07" "8");
    EXPECT_EQ(fx.log.summary(), "");
}

TEST(Scanner, EscapedAndLatin1IdentifiersAreOneName) {
    FrontendFixture fx;
    auto a = scanAll("caf\\u00e9");
    auto b = scanAll(std::string("caf\xE9"));
    ASSERT_EQ(a[0].sym, Id);
    ASSERT_EQ(b[0].sym, Id);
    EXPECT_EQ(a[0].text, b[0].text);
    EXPECT_EQ(a[0].text, "caf\xC3\xA9");
    EXPECT_EQ(fx.log.summary(), "");
}

TEST(Scanner, PositionsAndLines) {
    FrontendFixture fx;
    // Lines end at CR, LF and CR LF, each of them written as it is or as a
    // Unicode escape, in code and in comments of every form; a form feed is
    // white space.
    auto t = scanAll("a\fb /* \f */ c\r\nd\re\nf");
    EXPECT_EQ(t[1].line, 1);
    EXPECT_EQ(t[2].line, 1);
    EXPECT_EQ(t[3].line, 2);
    EXPECT_EQ(t[4].line, 3);
    EXPECT_EQ(t[5].line, 4);
    EXPECT_EQ(t[5].column, 1);
    const struct {
        const char* text;
        int32_t line;  // of the token x
    } lines[] = {
        {"a\\u000d\\u000ax", 2},        {"a\r\\u000ax", 2},           {"a\\u000d\nx", 2},
        {"a\\u000a\\u000ax", 3},        {"a\\u000d\\u000dx", 3},     {"a\\uuu000a x", 2},
        {"a\r\\\\u000a x", 2},          {"// c\\u000a x", 2},           {"// c\\u000d\\u000a x", 2},
        {"// c\\u000d\n x", 2},          {"// c\r\n x", 2},              {"/* \\u000d\\u000a */ x", 2},
        {"/* \r\\u000a */ x", 2},        {"/** a\r * b\r */\rx", 4},     {"/* a\r\n b\r c\n */\nx", 5},
        {"a\r\r\nx", 3},                {"a\n\rx", 3},                  {"a\f\nx", 2},
    };
    for (const auto& c : lines) {
        auto toks = scanAll(c.text);
        ASSERT_FALSE(toks.empty()) << c.text;
        const Tok* x = nullptr;
        for (const Tok& k : toks)
            if (k.text == "x") x = &k;
        ASSERT_NE(x, nullptr) << c.text;
        EXPECT_EQ(x->line, c.line) << c.text;
    }
    // Columns wrap within their 10 bits: column 1030 of line 5.
    std::string text = "\n\n\n\n" + std::string(1029, ' ') + "x";
    Scanner s(bytesOf(text), "");
    EXPECT_EQ(s.pos, 5 * 1024 + 6);
}

TEST(Scanner, DeprecationInDocumentationComments) {
    FrontendFixture fx;
    auto flag = [](const std::string& text) {
        Scanner s(bytesOf(text + " x"), "");
        return s.deprecatedFlag;
    };
    EXPECT_TRUE(flag("/** @deprecated */"));
    EXPECT_TRUE(flag("/**\n * text\n  * @deprecated since 1.1\n */"));
    EXPECT_FALSE(flag("/**\n * text @deprecated\n */"));
    EXPECT_FALSE(flag("/* @deprecated */"));
    EXPECT_FALSE(flag("// @deprecated"));
    // The test never reads past the end of the source.
    EXPECT_FALSE(flag("/**\n@deprecat"));
}

struct LexCase {
    const char* source;
    const char* messages;
};

TEST(Scanner, LexicalErrorTable) {
    const LexCase cases[] = {
        {"#", "100 illegal character at 1:1\n"},
        {"a \x1a b", "100 illegal character at 1:3\n"},
        {"a \x1a\x1a", "100 illegal character at 1:3\n"},
        {"a \\u001a\x1a", "100 illegal character at 1:3\n"},
        {"a \x1a\\u001a", "100 illegal character at 1:3\n"},
        {"a \\u0300b", "100 illegal character at 1:3\n"},
        {"\"a\\qb\"", "101 invalid escape character at 1:4\n"},
        {"\"\\u00g1\"", "101 invalid escape character at 1:6\n"},
        {"a \\ b", "101 invalid escape character at 1:3\n"},
        // "\40" and '0': two characters, so the literal is not closed where it should be.
        {"'\\400'", "106 unclosed character literal at 1:1\n106 unclosed character literal at 1:6\n"},
        {"1e", "102 malformed floating point number at 1:1\n"},
        {"1e+", "102 malformed floating point number at 1:1\n"},
        {"09", "103 malformed integer number at 1:1\n"},
        {"0x", "103 malformed integer number at 1:1\n"},
        {"0xL", "103 malformed integer number at 1:1\n"},
        {"2147483648", "104 integer number too large at 1:1\n"},
        {"9223372036854775808L", "104 integer number too large at 1:1\n"},
        {"0x100000000", "104 integer number too large at 1:1\n"},
        {"0x10000000000000000L", "104 integer number too large at 1:1\n"},
        {"x /* open", "105 unclosed comment at 1:3\n"},
        {"\"open\nx", "106 unclosed character literal at 1:1\n"},
        {"'a", "106 unclosed character literal at 1:1\n"},
        {"'\\u000a'", "106 unclosed character literal at 1:1\n106 unclosed character literal at 2:1\n"},
        {"1e39f", "108 numeric overflow at 1:1\n"},
        {"1e309", "108 numeric overflow at 1:1\n"},
        {"1e-50f", "109 numeric underflow at 1:1\n"},
        {"1e-400", "109 numeric underflow at 1:1\n"},
        {"0e-999 0.0f 0.0 1.4e-45f 4.9e-324", ""},
        {"''", "110 empty character literal at 1:1\n"},
        {"'\\u0027'", "110 empty character literal at 1:1\n106 unclosed character literal at 1:8\n"},
    };
    for (const LexCase& c : cases) {
        SCOPED_TRACE(c.source);
        FrontendFixture fx;
        scanAll(c.source);
        EXPECT_EQ(fx.log.summary(), c.messages);
    }
}

TEST(Scanner, IntegerLimitsFollowThePrefixMinus) {
    FrontendFixture fx;
    AST* t = fx.parseExpr("-2147483648");
    EXPECT_EQ(dump(t), "(72(90 -2147483648))");
    t = fx.parseExpr("-9223372036854775808L");
    EXPECT_EQ(dump(t), "(72(91 -9223372036854775808))");
    EXPECT_EQ(fx.log.summary(), "");
    fx.parseExpr("x - 2147483648");
    fx.parseExpr("-0x100000000");
    fx.parseExpr("-(2147483648)");
    EXPECT_EQ(fx.log.summary(),
              "104 integer number too large at 1:5\n104 integer number too large at 1:2\n"
              "104 integer number too large at 1:3\n");
}

}  // namespace
}  // namespace compiler::test
