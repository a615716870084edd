// Tokenising, joining, path tails and the Java UTF-8 conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "StrUtil.h"

using namespace dbk;

TEST(StrUtil, NextTokenEndsWithEmptyTokens) {
    char text[] = "a,b";
    char* cursor = text;
    // Starts as a character that is no delimiter, so a call that fails to set it shows up.
    char found = 'x';
    EXPECT_STREQ(strNextToken(&cursor, ",", &found), "a");
    EXPECT_EQ(found, ',');
    // The last token is ended by the end of the text, which found reports as zero.
    EXPECT_STREQ(strNextToken(&cursor, ",", &found), "b");
    EXPECT_EQ(found, '\0');
    // Past the end the result is an empty string, not null, so a loop waiting for null would not
    // end; null comes back for a null cursor.
    EXPECT_STREQ(strNextToken(&cursor, ",", &found), "");
    EXPECT_EQ(found, '\0');
    char* none = nullptr;
    EXPECT_EQ(strNextToken(&none, ",", &found), nullptr);
}

TEST(StrUtil, DupAndJoin) {
    // The null argument ends the list. The result is a new array that the caller must free with
    // delete[].
    std::unique_ptr<char[]> j(strJoinArgs("java", "-classic", "Main", nullptr));
    EXPECT_STREQ(j.get(), "java -classic Main");
    std::unique_ptr<char[]> one(strJoinArgs("java", nullptr));
    EXPECT_STREQ(one.get(), "java");
    std::unique_ptr<char[]> d(strDup("x y"));
    EXPECT_STREQ(d.get(), "x y");
    EXPECT_EQ(strDup(nullptr), nullptr);
}

TEST(StrUtil, PathTailEqualScores) {
    struct Case {
        const char* a;
        const char* b;
        int score;
    };
    // The score counts equal characters from the end, terminator included, and stops before the
    // first character of the shorter string. For the first pair that is the terminator plus
    // "avaj." read backwards, 6 in all. In an empty string the terminator is itself the first
    // character, hence 0.
    const Case cases[] = {
        {"src\\A.java", "A.java", 6},       // terminator and five characters
        {"A.java", "B.java", 6},            // the first character is never compared
        {"src\\a.JAVA", "x\\A.java", 8},    // case is ignored
        {"Foo.java", "Bar.java", 6},        // stops at the first difference
        {"", "A.java", 0},
        {"x", "y", 1},                       // only the terminators
    };
    for (const Case& c : cases) EXPECT_EQ(pathTailEqual(c.a, c.b), c.score) << c.a << " " << c.b;
}

TEST(StrUtil, UnicodeToAsciiEscapes) {
    struct Case {
        std::vector<uint16_t> units;
        std::string text;
    };
    // Line breaks and other controls become escapes, as does 0x7F, while units from 0x80 become
    // UTF-8: 0xE9 gives C3 A9, and 0x7FF is the last to fit two bytes, DF BF.
    const Case cases[] = {
        {{0x41, 0x0A, 0x01, 0xE9}, "A\\n\\u0001\xC3\xA9"},
        {{0x09, 0x0D, 0x08, 0x0C, 0x7F}, "\\t\\r\\b\\f\\u007f"},
        {{0x0000}, "\\u0000"},                   // never an embedded zero
        {{0x20AC, 0x7FF}, "\xE2\x82\xAC\xDF\xBF"},
        {{'C', ':', '\\', 't'}, "C:\\\\t"},       // a backslash is doubled
        {{}, ""},
    };
    for (const Case& c : cases) {
        // The length is passed separately because a zero unit is ordinary data and does not end
        // the input.
        std::unique_ptr<char[]> out(unicodeToAscii(c.units.data(), uint32_t(c.units.size())));
        EXPECT_EQ(std::string(out.get()), c.text);
    }
}

TEST(StrUtil, Utf8ToUnicodeDecodes) {
    struct Case {
        const char* text;
        std::vector<uint16_t> units;
    };
    // Octal 101 is 64 + 1 = 0x41. Input that cannot be decoded yields 0x80 in place of a
    // character, and decoding then goes on: after the lone lead byte F0, the x is still read.
    const Case cases[] = {
        {"\\u0041", {0x41}},
        {"\\101", {0x41}},
        {"\\n", {0x0A}},
        {"\\x41z", {0x41, 'z'}},
        {"\\u12", {0x12}},             // fewer than four digits
        {"\\u", {0x80}},               // no digit
        {"\\\"", {'"'}},
        {"\\q", {'q'}},                // any other character stands for itself
        {"\\\\n", {'\\', 'n'}},        // a doubled backslash is one backslash
        {"a\\", {'a', '\\'}},          // a trailing backslash
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
        {"\xC3", {0x80}},              // lead byte without continuation
        {"\xE2\x82", {0x80}},          // three-byte lead with one continuation: two bytes
        {"\xF0x", {0x80, 'x'}},
    };
    for (const Case& c : cases) {
        // A nonzero start shows whether the count is really written.
        uint32_t n = 99;
        std::unique_ptr<uint16_t[]> u(utf8ToUnicode(c.text, &n));
        EXPECT_EQ(std::vector<uint16_t>(u.get(), u.get() + n), c.units) << c.text;
    }
    EXPECT_EQ(decodeJavaChar("\x80"), 0x80);  // a lone continuation byte
    // Only the first character is decoded; the quote behind it is ignored.
    EXPECT_EQ(decodeJavaChar("\\t'"), 0x09);
    EXPECT_EQ(decodeJavaChar("x'"), 'x');
}

TEST(StrUtil, TextRoundTripsThroughBothConversions) {
    // The backslash before t must come back as two units, not as a tab, and the final two
    // backslashes before u must not turn into a Unicode escape. This works because unicodeToAscii
    // doubles each backslash.
    const std::vector<uint16_t> units = {'C', ':', '\\', 't', 'e', 'm', 'p', 0, 0x1F, 0xE9, 0xFFFF,
                                         '"', 0x7F, '\\', '\\', 'u'};
    std::unique_ptr<char[]> text(unicodeToAscii(units.data(), uint32_t(units.size())));
    uint32_t n = 0;
    std::unique_ptr<uint16_t[]> back(utf8ToUnicode(text.get(), &n));
    EXPECT_EQ(std::vector<uint16_t>(back.get(), back.get() + n), units);
}

TEST(StrUtil, DecoderNeverReadsPastTheTerminator) {
    // Random byte strings in buffers of exactly their size: the sanitizer
    // catches any read beyond the terminator.
    std::mt19937 rng(1234);
    // Mixes escape letters, digits, lead bytes and continuation bytes, so that cut-off sequences
    // are frequent. The index below leaves out the array's own terminator, so no zero byte lands
    // inside the text.
    const char alphabet[] = "\\ux0178fF\"ntq\xC3\xA9\xE2\x82\x80\xBF\xF0";
    for (int round = 0; round < 3000; ++round) {
        size_t len = rng() % 8;
        std::unique_ptr<char[]> buf(new char[len + 1]);
        for (size_t i = 0; i < len; ++i) buf[i] = alphabet[rng() % (sizeof alphabet - 1)];
        buf[len] = '\0';
        uint32_t n = 0;
        std::unique_ptr<uint16_t[]> u(utf8ToUnicode(buf.get(), &n));
        // Each unit uses up at least one byte, so there can never be more units than bytes.
        ASSERT_LE(n, len);
        uint32_t used = 0;
        if (len) {
            decodeJavaCharAt(buf.get(), &used);
            // Using no bytes would keep a decoding loop in place; using more than len would carry
            // it past the terminator.
            ASSERT_GE(used, 1u);
            ASSERT_LE(used, len);
        }
    }
}

TEST(StrUtil, StrArrayPacksStringsBehindEachOther) {
    const char* a = "first";
    const char* b = "";
    const char* c = "third";
    // Each slot holds the address of a string pointer, which lets strArrayPack redirect a, b and c
    // to the copies.
    StrArraySlot slots[] = {{&a, 0}, {&b, 0}, {&c, 0}};
    EXPECT_EQ(strArrayTotalSize(slots), 6u + 1u + 6u);
    // Exactly the total size, 6 + 1 + 6: the empty string still needs its terminator.
    char dest[13];
    char* end = strArrayPack(slots, dest);
    // The end returned is one past the last terminator, where further data could follow.
    EXPECT_EQ(end, dest + 13);
    EXPECT_EQ(a, dest);
    EXPECT_EQ(b, dest + 6);
    EXPECT_EQ(c, dest + 7);
    EXPECT_STREQ(c, "third");
}
