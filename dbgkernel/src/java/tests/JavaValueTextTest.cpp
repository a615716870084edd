// Value texts of the JDK 1.2 path: typed texts read as Java literals with a
// range check per type, display texts, expression kinds, the path splitter
// and bracketed indexes.
#include <gtest/gtest.h>

#include <cstring>

#include "JavaValueText12.h"

using namespace jvmdbk;

namespace {

// Copies the bytes instead of converting the number, so a case compares the exact IEEE pattern a
// double is stored as; a cast to uint64_t would turn 2.5 into 2.
uint64_t dbl(double d) {
    uint64_t w;
    std::memcpy(&w, &d, 8);
    return w;
}
// A float's pattern fills only the low 32 bits and the upper half stays zero: 1.5f gives
// 0x3FC00000.
uint64_t flt(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

}  // namespace

TEST(JavaValueText, TypedTextsFollowTheLiteralGrammar) {
    struct Case {
        const char* text;
        const char* sig;
        bool ok;
        uint64_t bits;
    };
    // Hex digits may fill all 32 bits of an I, while a decimal text must fit the signed range, so
    // 0xFFFFFFFF passes and 2147483648 does not. A suffix sets the literal's own type before it is
    // widened: 5f is taken for D, but 1e39f is refused there because it already overflows float.
    const Case cases[] = {
        {"  12", "I", true, 12},
        {"12  ", "I", true, 12},
        {"12 abc", "I", false, 0},  // text after the literal is refused
        {"12abc", "I", false, 0},
        {"017", "I", true, 15},  // octal
        {"09", "I", false, 0},   // no octal digit
        {"0x1F", "I", true, 31},
        {"-0x10", "I", true, 0xFFFFFFF0},
        {"0xFFFFFFFF", "I", true, 0xFFFFFFFF},
        {"0b101", "I", true, 5},
        {"1_000", "I", true, 1000},
        {"2147483647", "I", true, 0x7FFFFFFF},
        {"-2147483648", "I", true, 0x80000000},
        {"2147483648", "I", false, 0},
        {"5000000000", "I", false, 0},  // no silent wrap
        {"5000000000", "J", true, 5000000000ull},
        {"-9223372036854775808", "J", true, 0x8000000000000000ull},
        {"9223372036854775808", "J", false, 0},
        {"0xFFFFFFFFFFFFFFFFF", "J", false, 0},
        {"12L", "J", true, 12},
        {"12L", "I", false, 0},  // a long is no int
        {"12l", "D", true, dbl(12)},
        {"2.9", "I", false, 0},  // a floating text is no int
        {"1e3", "J", false, 0},
        {"2.5", "D", true, dbl(2.5)},
        {".5", "D", true, dbl(0.5)},
        {"5d", "D", true, dbl(5)},
        {"5f", "F", true, flt(5)},
        {"5f", "D", true, dbl(5)},
        {"1.5", "F", true, flt(1.5f)},
        {"1e39", "F", false, 0},  // beyond float
        {"1e39f", "D", false, 0},
        {"1e400", "D", false, 0},
        {"3", "F", true, flt(3)},
        {"127", "B", true, 127},
        {"-128", "B", true, 0x80},
        {"300", "B", false, 0},
        {"32767", "S", true, 0x7FFF},
        {"-32769", "S", false, 0},
        {"65535", "C", true, 0xFFFF},
        {"-1", "C", false, 0},
        {"'A'", "I", true, 65},
        {"'A'", "C", true, 65},
        {"'\\u00e9'", "C", true, 0xE9},
        {"'\\n'", "C", true, 10},
        {"'\\u00e9'", "B", false, 0},
        {"'AB'", "C", false, 0},
        {"true", "Z", true, 1},
        {"false", "Z", true, 0},
        {"true", "I", true, 1},
        {"1", "Z", true, 1},
        {"2", "Z", false, 0},
        {"null", "D", true, 0},
        {"\"abc\"", "I", false, 0},  // strings cannot be entered
        {"abc", "I", false, 0},
        {"", "I", false, 0},
        {"-", "I", false, 0},
        {"12", "Ljava/lang/String;", false, 0},
        {"12", "[I", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 0xDEAD, so a parse that reports success without storing a value fails,
        // even where the expected bits are 0.
        uint64_t v = 0xDEAD;
        EXPECT_EQ(parseValue(c.text, &v, c.sig), c.ok) << c.text << " for " << c.sig;
        // The bits are compared only for accepted texts; what a refused one leaves in v is not
        // checked.
        if (c.ok && c.ok == parseValue(c.text, &v, c.sig)) EXPECT_EQ(v, c.bits) << c.text << " for " << c.sig;
    }
}

// Recognition is wider than entry: a quoted string counts as a literal here, although parseValue
// refuses one for I.
TEST(JavaValueText, LiteralsAreRecognised) {
    for (const char* t : {"null", "true", "false", "'x'", "\"a b\"", "42", "-7", "0x1F", "1.5e3", "12L", "5f"})
        EXPECT_TRUE(isJavaLiteral(t)) << t;
    for (const char* t : {"x", "a.b", "\"open", "'", "1.2.3", "12 abc", "--1"}) EXPECT_FALSE(isJavaLiteral(t)) << t;
}

TEST(JavaValueText, ValuesAreFormattedAsTheHoldersShowThem) {
    struct Case {
        char key;
        // Raw bits in the type's own width; the key decides how they are read, so 0xFF as B shows
        // as -1 and 0x8000 as S as -32768.
        uint64_t v;
        // The hex form changes integers and characters only; Z, D and F read the same both ways.
        const char *dec, *hex;
    };
    const Case cases[] = {
        {'I', 0xFFFFFFFF, "-1", "0xffffffff"},
        {'B', 0xFF, "-1", "0xff"},
        {'S', 0x8000, "-32768", "0x8000"},
        {'C', 'A', "'A'", "'\\u0041'"},
        {'C', '\n', "'\\n'", "'\\u000A'"},
        {'Z', 1, "true", "true"},
        {'Z', 0, "false", "false"},
        {'J', 0xFFFFFFFFFFFFFFFFull, "-1", "0xffffffffffffffff"},
        {'D', dbl(2.25), "2.25", "2.25"},
        {'F', flt(1.5f), "1.5", "1.5"},
    };
    char buf[64];
    for (const Case& c : cases) {
        formatPrimitive(c.key, c.v, false, buf, sizeof buf);
        EXPECT_STREQ(buf, c.dec) << c.key;
        formatPrimitive(c.key, c.v, true, buf, sizeof buf);
        EXPECT_STREQ(buf, c.hex) << c.key;
    }
    // A small buffer keeps the beginning, terminated.
    char four[4];
    // The result counts the characters stored, without the terminator: 3 for the cut text, not the
    // 5 of "false". A key that is no primitive gives 0.
    EXPECT_EQ(formatPrimitive('Z', 0, false, four, sizeof four), 3u);
    EXPECT_STREQ(four, "fal");
    EXPECT_EQ(formatPrimitive('L', 0, false, four, sizeof four), 0u);
}

TEST(JavaValueText, ExpressionKindsAndPaths) {
    // 0 is a plain name, 1 an access path, and 2 an expression with an operator or a call.
    EXPECT_EQ(exprKind("a.b[2]"), 1);
    EXPECT_EQ(exprKind("count"), 0);
    EXPECT_EQ(exprKind("a.b+1"), 2);
    EXPECT_EQ(exprKind("f(x)"), 2);

    // After each next(), separator() tells which character ended that token, or 0 at the end of
    // the text. An index token keeps its closing bracket, the form parseIndex requires.
    ExprTokenizer t("  a.b[3].c");
    EXPECT_STREQ(t.next(), "a");
    EXPECT_EQ(t.separator(), '.');
    EXPECT_STREQ(t.next(), "b");
    EXPECT_EQ(t.separator(), '[');
    EXPECT_STREQ(t.next(), "3]");
    EXPECT_EQ(t.separator(), '.');
    // Makes the following next() return the same token once more, after which the walk goes on to
    // c.
    t.repeat();
    EXPECT_STREQ(t.next(), "3]");
    EXPECT_STREQ(t.next(), "c");
    EXPECT_EQ(t.separator(), 0);
    EXPECT_EQ(t.next(), nullptr);

    // Blanks before a dot belong to neither token, but two names with only a blank between them
    // fail at the first next().
    ExprTokenizer blank("a .b");
    EXPECT_STREQ(blank.next(), "a");
    EXPECT_EQ(blank.separator(), '.');
    EXPECT_STREQ(blank.next(), "b");
    ExprTokenizer words("a b");
    EXPECT_EQ(words.next(), nullptr) << "no access path";

    int32_t i = -1;
    EXPECT_TRUE(parseIndex("0x10]", &i));
    EXPECT_EQ(i, 16);
    EXPECT_TRUE(parseIndex("010]", &i));
    EXPECT_EQ(i, 8);
    // An index needs its closing bracket as the last character, at least one digit, no minus sign,
    // and a value that fits int32_t.
    for (const char* bad : {"3", "3]x", "]", "-1]", "2147483648]", "a]"}) EXPECT_FALSE(parseIndex(bad, &i)) << bad;
}
