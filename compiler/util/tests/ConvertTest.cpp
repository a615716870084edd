/*
 * Checks conversions between escaped source bytes, modified UTF-8, UTF-16 strings and ordinary
 * UTF-8, mostly as input and expected bytes. Some conversions write into static buffers of Convert
 * and return a length, so a result has to be copied out before the next such call. The edge cases
 * are cut-off sequences, zero characters, and backslashes that do not start an escape.
 */
#include "compiler/util/Convert.h"

#include <gtest/gtest.h>

namespace compiler {
namespace {

// Takes ints so that values such as 0xE9 can be written plainly; the cast turns that one into the
// signed byte -23.
ByteArray bytes(std::initializer_list<int> list) {
    ByteArray b;
    for (int v : list) b.push_back(static_cast<int8_t>(v));
    return b;
}

// Copies just the first n bytes, because the shared buffer can be longer than the result.
ByteArray decode(const ByteArray& in) {
    int32_t n = Convert::source2ascii_inplace(in, 0, static_cast<int32_t>(in.size()));
    return ByteArray(Convert::ascii.begin(), Convert::ascii.begin() + n);
}

// A complete escape becomes its character's modified UTF-8, so 5C 75 30 30 65 39 gives C3 A9, and
// extra u's are accepted. In an incomplete or unknown escape only the backslash is dropped, while
// one at the very end stays. Character zero becomes C0 80, which keeps zero bytes out of the
// result.
TEST(Convert, SourceToModifiedUtf8) {
    struct Case { ByteArray in, out; };
    Case cases[] = {
        {bytes({0x5C, 0x75, 0x30, 0x30, 0x34, 0x31}), bytes({0x41})},
        {bytes({0x5C, 0x75, 0x75, 0x30, 0x30, 0x34, 0x31}), bytes({0x41})},
        {bytes({0x5C, 0x75, 0x30, 0x30, 0x65, 0x39}), bytes({0xC3, 0xA9})},
        {bytes({0x5C, 0x75, 0x30, 0x30, 0x30, 0x30}), bytes({0xC0, 0x80})},
        {bytes({0x5C, 0x75, 0x32, 0x30, 0x41, 0x43}), bytes({0xE2, 0x82, 0xAC})},
        {bytes({0x5C, 0x71}), bytes({0x71})},
        {bytes({0x5C, 0x5C}), bytes({0x5C})},
        {bytes({0x61, 0x5C}), bytes({0x61, 0x5C})},
        {bytes({0x5C, 0x75, 0x31, 0x32}), bytes({0x75, 0x31, 0x32})},
        {bytes({0x5C, 0x75, 0x30, 0x30, 0x34, 0x67}), bytes({0x75, 0x30, 0x30, 0x34, 0x67})},
        {bytes({0xE9}), bytes({0xC3, 0xA9})},
        {bytes({0x00}), bytes({0xC0, 0x80})},
        {bytes({0x5C, 0x6E, 0x5C, 0x74, 0x5C, 0x62, 0x5C, 0x66, 0x5C, 0x72}), bytes({10, 9, 8, 12, 13})},
        {bytes({0x5C, 0x30}), bytes({0x30})},  // no octal escapes
        {bytes({0x5C, 0x5C, 0x75, 0x30, 0x30, 0x34, 0x31}), bytes({0x5C, 0x75, 0x30, 0x30, 0x34, 0x31})},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.in), c.out);
}

TEST(Convert, SourceDecodingRespectsTheRange) {
    ByteArray in = bytes({0x78, 0x5C, 0x75, 0x30, 0x30, 0x34, 0x31, 0x79});
    // A range that cuts the escape short does not read past it.
    int32_t n = Convert::source2ascii_inplace(in, 1, 4);
    // The last argument is a length: four bytes from offset 1 are 5C 75 30 30, an escape lacking
    // two digits, so the backslash goes and the rest stays.
    EXPECT_EQ(ByteArray(Convert::ascii.begin(), Convert::ascii.begin() + n), bytes({0x75, 0x30, 0x30}));
    EXPECT_EQ(Convert::source2string(in, 0, 8), u"xAy");
}

TEST(Convert, ModifiedUtf8ToString) {
    EXPECT_EQ(Convert::ascii2string(bytes({0xC3, 0xA9}), 0, 2), u"\u00e9");
    EXPECT_EQ(Convert::ascii2string(bytes({0xC0, 0x80}), 0, 2), std::u16string(1, u'\0'));
    EXPECT_EQ(Convert::ascii2string(bytes({0xE2, 0x82, 0xAC}), 0, 3), u"\u20ac");
    // A lone continuation byte is taken as the character with its own value.
    EXPECT_EQ(Convert::ascii2string(bytes({0x85}), 0, 1), u"\u0085");
    // A sequence cut off by the range end stays inside the range.
    EXPECT_EQ(Convert::ascii2string(bytes({0x41, 0xE2, 0x82}), 0, 2).size(), 2u);
}

TEST(Convert, StringToSource) {
    EXPECT_EQ(Convert::string2source(u"a\nb"), bytes({0x61, 0x5C, 0x6E, 0x62}));
    // The escape is written with upper-case hex digits: E9 ends in 45 39.
    EXPECT_EQ(Convert::string2source(u"\u00e9"), bytes({0x5C, 0x75, 0x30, 0x30, 0x45, 0x39}));
    EXPECT_EQ(Convert::string2source(u"\\\t\r\b\f\x7f"),
              bytes({0x5C, 0x5C, 0x5C, 0x74, 0x5C, 0x72, 0x5C, 0x62, 0x5C, 0x66, 0x7F}));
    // This variant leaves a backslash single and writes a newline as a unicode escape rather than
    // as backslash and n.
    EXPECT_EQ(Convert::string2source_noescape(u"\\"), bytes({0x5C}));
    EXPECT_EQ(Convert::string2source_noescape(u"\n"), bytes({0x5C, 0x75, 0x30, 0x30, 0x30, 0x41}));
}

TEST(Convert, StringToModifiedUtf8AndEscape) {
    // The explicit length 4 is needed because the text contains a zero character, where a plain
    // literal would end.
    EXPECT_EQ(Convert::string2ascii(std::u16string(u"A\0\u00e9\u20ac", 4)),
              bytes({0x41, 0xC0, 0x80, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    // A literal backslash-u in the text is not taken for an escape.
    EXPECT_EQ(Convert::string2ascii(u"\\u0041"), bytes({0x5C, 0x75, 0x30, 0x30, 0x34, 0x31}));
    // The result is a string with one character per modified UTF-8 byte, here C3 and A9.
    EXPECT_EQ(Convert::escape(u'\u00e9'), u"\u00c3\u00a9");
    std::u16string round = u"x\u1234\n\\y";
    ByteArray m = Convert::string2ascii(round);
    EXPECT_EQ(Convert::ascii2string(m, 0, static_cast<int32_t>(m.size())), round);
}

TEST(Convert, Digits) {
    EXPECT_EQ(Convert::digit2int('7', 8), 7);
    // A digit outside the radix gives -1: 8 is no octal digit, just as g is no hexadecimal one.
    EXPECT_EQ(Convert::digit2int('8', 8), -1);
    EXPECT_EQ(Convert::digit2int('f', 16), 15);
    EXPECT_EQ(Convert::digit2int('F', 16), 15);
    EXPECT_EQ(Convert::digit2int('g', 16), -1);
    EXPECT_EQ(Convert::digit2int('z', 36), 35);
    EXPECT_EQ(Convert::int2digit(11), 'B');
    EXPECT_EQ(Convert::int2digit(3), '3');
}

TEST(Convert, BuffersGrowToTheNeedAndAreReused) {
    // The buffers are static and may have been grown by earlier tests, so the sizes below need a
    // known start.
    Convert::resetBuffers();
    Convert::string2source_inplace(std::u16string(200, u'x'));
    // A unicode escape takes six bytes, so 200 characters need room for 200 * 6 = 1200 even though
    // x takes one.
    EXPECT_GE(Convert::source.size(), 1200u);
    size_t grown = Convert::source.size();
    Convert::string2source_inplace(u"ab");
    // A shorter text keeps the larger buffer; only the reset brings it back to 1024.
    EXPECT_EQ(Convert::source.size(), grown);
    Convert::resetBuffers();
    EXPECT_EQ(Convert::source.size(), 1024u);
}

TEST(Convert, Utf8ForPeople) {
    EXPECT_EQ(Convert::utf8(u"a\u00e9\u20ac"), "a\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(Convert::utf16("a\xc3\xa9\xe2\x82\xac"), u"a\u00e9\u20ac");
    // A character above U+FFFF becomes a surrogate pair, two units in the result.
    EXPECT_EQ(Convert::utf16("\xf0\x9f\x98\x80"), u"\U0001F600");
    // The cut-off sequence gives one replacement character for each of its two bytes, not one for
    // the whole.
    EXPECT_EQ(Convert::utf16("\xe2\x82"), u"\ufffd\ufffd");
}

}  // namespace
}  // namespace compiler
