#include "compiler/util/LocalConvert.h"

#include <gtest/gtest.h>

#include "compiler/util/SystemProperties.h"

namespace compiler {
namespace {

ByteArray bytes(const std::string& s) { return ByteArray(s.begin(), s.end()); }
std::string text(const ByteArray& b) { return std::string(b.begin(), b.end()); }

class LocalConvertTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* key : {"tarnwick.compiler.file.encoding", "tarnwick.compiler.file.encoding.write", "file.encoding"})
            SystemProperties::clear(key);
        LocalConvert::resetDefaults();
    }
};

TEST_F(LocalConvertTest, EncodingNamesKeepTheirMeanings) {
    SystemProperties::set("file.encoding", "8859_1");
    LocalConvert::resetDefaults();
    EXPECT_EQ(LocalConvert::getEncoding("default"), "");
    EXPECT_EQ(LocalConvert::getEncoding("null"), "");
    EXPECT_EQ(LocalConvert::getEncoding(""), "");
    EXPECT_EQ(LocalConvert::getEncoding("NoSuchCharset"), "NoSuchCharset");

    SystemProperties::set("tarnwick.compiler.file.encoding", "Cp1252");
    LocalConvert::resetDefaults();
    EXPECT_EQ(LocalConvert::getEncoding("default"), "Cp1252");
    EXPECT_EQ(LocalConvert::getDefaultWriteEncoding(), "Cp1252");
    SystemProperties::set("tarnwick.compiler.file.encoding.write", "UTF8");
    LocalConvert::resetDefaults();
    EXPECT_EQ(LocalConvert::getDefaultWriteEncoding(), "UTF8");

    // Unset settings: the platform's default text encoding, UTF-8.
    SystemProperties::clear("tarnwick.compiler.file.encoding");
    SystemProperties::clear("file.encoding");
    LocalConvert::resetDefaults();
    EXPECT_EQ(LocalConvert::getDefaultReadEncoding(), "UTF-8");
}

TEST_F(LocalConvertTest, Local2sourceEscapesAndTerminates) {
    ByteArray latin = bytes("A\xe9" "B");
    int32_t length = 3;
    ByteArray out = LocalConvert::local2source(latin, &length, "8859_1", 0x1A);
    EXPECT_EQ(text(out), "A\\u00e9B\x1a");
    EXPECT_EQ(length, 9);
    EXPECT_EQ(text(LocalConvert::local2source(latin, "8859_1")), "A\\u00e9B");
    // Only the first holder-many bytes are converted.
    length = 1;
    EXPECT_EQ(text(LocalConvert::local2source(latin, &length, "8859_1", 0x20)), "A");
    EXPECT_EQ(length, 1);
    // Plain ASCII in an encoding that reads it as itself: cut, terminated, counted.
    length = 3;
    EXPECT_EQ(text(LocalConvert::local2source(bytes("AB CD"), &length, "UTF-8", 0x1A)), "AB \x1a");
    EXPECT_EQ(length, 4);
    // A character written as an escape after an odd run of backslashes: the
    // run's last one is written as an escape too, so the escape still is one.
    EXPECT_EQ(text(LocalConvert::local2source(bytes("\\\xe9 \\\\\xe9 \\\\\\\xe9 \\u"), "8859_1")),
              "\\u005c\\u00e9 \\\\\\u00e9 \\\\\\u005c\\u00e9 \\u");
    // No encoding: the bytes unchanged, the holder untouched.
    length = 77;
    EXPECT_EQ(LocalConvert::local2source(latin, &length, "", 0x1A), latin);
    EXPECT_EQ(length, 77);
}

TEST_F(LocalConvertTest, JavaNamesReachTheSystemsCharacterSets) {
    struct Case {
        const char* encoding;
        std::string in;
        const char* out;
    } cases[] = {
        {"Cp1252", "\x80", "\\u20ac"},
        {"UTF8", "\xe2\x82\xac x", "\\u20ac x"},
        {"UTF-8", "caf\xc3\xa9", "caf\\u00e9"},
        {"8859_15", "\xa4", "\\u20ac"},
        {"ISO8859_1", "\xff", "\\u00ff"},
        {"SJIS", "\x82\xa0", "\\u3042"},
        // Shift_JIS as Java reads it: 0x5C and 0x7E are ASCII, the yen sign
        // and the overline are double-byte characters.
        {"SJIS", "\\u3042 ~ \x81\x8f\x81\x50", "\\u3042 ~ \\uffe5\\uffe3"},
        {"Shift_JIS", "\x82\xa0\\n~", "\\u3042\\n~"},
        {"EUC_JP", "\xa4\xa2", "\\u3042"},
        {"ASCII", "plain \\ text", "plain \\ text"},
        // Bytes below 0x80 are not ASCII in every encoding: still decoded.
        {"UnicodeBigUnmarked", "AB", "\\u4142"},
        // UTF-16 reads a byte-order mark and takes it away; without one it
        // is big-endian on every machine. UnicodeLittle reads a mark too and
        // is little-endian without one; the marked names keep a mark as text.
        {"UTF-16", std::string("\0A\0\xe9", 4), "A\\u00e9"},
        {"UTF-16", std::string("\xfe\xff\0A", 4), "A"},
        {"UTF-16", std::string("\xff\xfe" "A\0", 4), "A"},
        {"Unicode", std::string("\0A", 2), "A"},
        {"UnicodeBig", std::string("\xff\xfe" "A\0", 4), "A"},
        {"UnicodeLittle", std::string("A\0", 2), "A"},
        {"UnicodeLittle", std::string("\xff\xfe" "A\0", 4), "A"},
        {"UnicodeLittle", std::string("\xfe\xff\0A", 4), "A"},
        {"UTF-16LE", std::string("\xff\xfe" "A\0", 4), "\\ufeffA"},
        {"UTF-16BE", std::string("\xfe\xff\0A", 4), "\\ufeffA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(LocalConvert::local2source(bytes(c.in), c.encoding)), c.out) << c.encoding;
}

TEST_F(LocalConvertTest, UndecodableTextAndUnknownEncodingsAreErrorsNeverEmptyText) {
    EXPECT_THROW(LocalConvert::local2source(bytes("ok \xff\xfe bad"), "UTF-8"), MalformedInputError);
    EXPECT_THROW(LocalConvert::local2source(bytes("cut \xe2\x82"), "UTF-8"), MalformedInputError);
    EXPECT_THROW(LocalConvert::local2source(bytes("x"), "NoSuchCharset"), UnsupportedEncodingError);
    EXPECT_THROW(LocalConvert::nativeToString(bytes("x"), 0, 1, ""), UnsupportedEncodingError);
    try {
        LocalConvert::nativeToString(bytes("abc\x80"), 0, 4, "UTF-8");
        FAIL();
    } catch (const MalformedInputError& e) {
        EXPECT_STREQ(e.what(), "UTF-8 at byte 3");
    }
    // An empty source stays an empty source.
    EXPECT_EQ(LocalConvert::local2source(ByteArray(), "UTF-8"), ByteArray());
}

TEST_F(LocalConvertTest, StringToASCIIAndEscapes) {
    EXPECT_EQ(text(LocalConvert::stringToASCII(u"A\u00e9B", 0x1A)), "A\\u00e9B\x1a");
    EXPECT_EQ(LocalConvert::stringToASCII(u"A\u00e9B", 0x20).size(), 8u);
    EXPECT_EQ(text(LocalConvert::stringToASCII(u"\\u0041\x7f", 0x20)), "\\u0041\x7f");
    EXPECT_EQ(text(LocalConvert::toUnicodeEscape(u'\u20ac')), "\\u20ac");
    ByteArray target(8, '.');
    LocalConvert::toUnicodeEscape(u'\uffff', target, 1);
    EXPECT_EQ(text(target), ".\\uffff.");
    EXPECT_EQ(LocalConvert::hexdigit2int(u'g'), -1);
    EXPECT_EQ(LocalConvert::hexdigit2int(u'F'), 15);
    EXPECT_EQ(LocalConvert::hexdigit2int(u'7'), 7);
}

TEST_F(LocalConvertTest, EscapeParsers) {
    struct Case {
        std::u16string in, out;
    } unicode[] = {
        {u"\\uu0041", u"A"}, {u"\\x", u"x"}, {u"a\\", u"a\\"}, {u"\\u00e9t\\u00E9", u"\u00e9t\u00e9"},
        {u"\\u12", u"u12"}, {u"\\uzzzz", u"uzzzz"}, {u"plain", u"plain"},
    };
    for (const Case& c : unicode) EXPECT_EQ(LocalConvert::parseUnicodeEscapes(c.in), c.out);
    Case letters[] = {
        {u"\\\\", u"\\"}, {u"\\n", u"\n"}, {u"\\t\\b\\r\\f", u"\t\b\r\f"}, {u"\\q", u"q"}, {u"end\\", u"end\\"},
    };
    for (const Case& c : letters) EXPECT_EQ(LocalConvert::parseEscapes(c.in), c.out);
}

TEST_F(LocalConvertTest, EncodingBackEscapesWhatTheCharacterSetCannotHold) {
    EXPECT_EQ(text(LocalConvert::stringToNative(u"a\u00e9\u20ac", "8859_1")), "a\xe9\\u20ac");
    EXPECT_EQ(text(LocalConvert::stringToNative(u"\u20ac", "Cp1252")), "\x80");
    EXPECT_EQ(text(LocalConvert::stringToNative(u"x\u3042y", "ASCII")), "x\\u3042y");

    std::u16string chars = u"a\u3042b";
    ByteArray out(16, 0);
    int32_t end = LocalConvert::unicodeToNative(chars, 0, 3, out, 2, 16, "ASCII");
    EXPECT_EQ(end, 10);
    EXPECT_EQ(std::string(out.begin() + 2, out.begin() + end), "a\\u3042b");
    EXPECT_THROW(LocalConvert::unicodeToNative(chars, 0, 3, out, 0, 5, "ASCII"), ConversionBufferFullError);
}

}  // namespace
}  // namespace compiler
