#include "ide/util/TextConv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ide/util/StringList.h"

using namespace ide;

TEST(TextConv, JavaEscapesRoundTrip) {
    std::u16string w = {0x00E9, u'\\'};
    std::string esc = WideToJavaEscapes(w);
    EXPECT_EQ(esc, "\\u00E9\\\\");
    EXPECT_EQ(JavaEscapesToAnsiCp(CP_1252, esc), std::string("\xE9\\"));
    EXPECT_EQ(WideToJavaEscapes(u"\u20ACa"), "\\u20ACa");
}

TEST(TextConv, EscapeDecodingTable) {
    struct Case {
        const char* in;
        std::u16string out;
    } cases[] = {
        {"\\u0041", u"A"},
        {"\\uu0041", u"A"},
        {"\\\\", u"\\"},
        {"\\q", u"q"},
        {"\\u00e9", u"\u00E9"},
        {"\\n\\t\\r\\b\\f", u"\n\t\r\b\f"},
        {"\\u00g", u"u00g"},        // closed unfinished: letters and digits stay
        {"\\u0u41", u"u0u41"},      // a "u" after the first digit closes it
        {"\\\\u0041", u"\\u0041"},  // an escaped backslash starts no escape
        {"a\\", u"a\\"},            // a backslash at the end stays
        {"\xC3\xA9", u"\u00E9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8JavaEscapesToWide(c.in), c.out) << c.in;
}

TEST(TextConv, AnsiAndUtf8) {
    std::string ascii = "plain text";
    EXPECT_EQ(AnsiCpToUtf8(CP_1252, ascii), ascii);
    EXPECT_EQ(AnsiCpToUtf8(CP_1252, "\xE9"), "\xC3\xA9");
    EXPECT_EQ(AnsiCpToUtf8(CP_1252, "\x80"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(Utf8ToAnsiCp(CP_1252, "\xC3\xA9"), "\xE9");
    EXPECT_EQ(Utf8ToAnsiCp(CP_1252, "\xE4\xB8\xAD"), "?");  // not in the code page
    EXPECT_EQ(AnsiCpToJavaEscapes(CP_1252, "a\\\xE9"), "a\\\\\\u00E9");
    // The system code page is UTF-8: its text passes unchanged.
    EXPECT_EQ(AnsiToUtf8String("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(Utf8ToAnsiString("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_TRUE(IsAscii(""));
    EXPECT_FALSE(IsAscii("\xE9"));
}

TEST(TextConv, SurrogatePairsAreOneCharacter) {
    std::u16string pair = {0xD83D, 0xDE00};  // U+1F600
    EXPECT_EQ(WideToUtf8(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), pair);
    // A lone surrogate is encoded by itself.
    EXPECT_EQ(WideToUtf8(std::u16string{0xD800}), "\xED\xA0\x80");
    EXPECT_EQ(WideToUtf8(u"ab\0cd"), "ab");
}

TEST(TextConv, Utf8ToWideBuffersAndTruncatedSequences) {
    char16_t buf[8];
    buf[0] = 'x';
    EXPECT_EQ(Utf8ToWide("abc", 3, buf, 2), 0u);
    EXPECT_EQ(buf[0], 0);
    buf[0] = 'x';
    EXPECT_EQ(Utf8ToWide("abc", 3, buf, 0), 0u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(Utf8ToWide("abc", 3, buf, 6), 2u);  // room for two units and the NUL

    // A sequence cut by the end of the input: nothing past the end is read
    // (the input is an exact-size heap copy, so ASan would catch an overread).
    for (std::string cut : {std::string("\xE4\xB8"), std::string("\xE4"), std::string("\xC3"), std::string("a\xF0\x9F\x98")}) {
        auto heap = std::make_unique<char[]>(cut.size());
        std::memcpy(heap.get(), cut.data(), cut.size());
        char16_t out[16];
        size_t n = Utf8ToWide(heap.get(), cut.size(), out, sizeof out);
        EXPECT_EQ(n, cut.size()) << "each byte of a cut sequence stays a unit";
        n = Utf8JavaEscapesToWide(heap.get(), cut.size(), out, sizeof out);
        EXPECT_EQ(n, cut.size());
    }
    // A NUL inside a sequence ends the text.
    char16_t out[8];
    EXPECT_EQ(Utf8ToWide("\xE4\0\x80", 3, out, sizeof out), 1u);
    EXPECT_EQ(out[0], 0xE4);
}

TEST(TextConv, StringHelpers) {
    std::string t = "ab\r\ncd";
    EXPECT_EQ(LineAt(t, 5), "cd");
    EXPECT_EQ(LineAt(t, 1), "ab");
    EXPECT_EQ(LineAt(t, 4), "cd");  // on the LF of the pair: the next line
    EXPECT_EQ(LineAt("x", 1), "x");
    EXPECT_EQ(LineAt("a\rb\nc", 3), "a\rb\nc");  // lone CR and LF are text
    EXPECT_EQ(LineAt("\r\n\r\n", 3), "");

    EXPECT_EQ(LastPos("ab", "abcab"), 4u);
    EXPECT_EQ(LastPos("ab", "abc"), 1u);
    EXPECT_EQ(LastPos("", "abc"), 0u);
    EXPECT_EQ(LastPos("abcd", "abc"), 0u);

    EXPECT_EQ(MakeBackupFileName("Main.java"), "Main.~ja");
    EXPECT_EQ(MakeBackupFileName("a.c"), "a.~c");
    EXPECT_EQ(MakeBackupFileName("Makefile"), "Makefile.~");
    EXPECT_EQ(MakeBackupFileName("\\p.d\\x"), "\\p.d\\x.~");

    EXPECT_EQ(AddTrailingBackslash(""), "\\");
    EXPECT_EQ(AddTrailingBackslash("a\\"), "a\\");
    EXPECT_EQ(RemoveTrailingBackslash("a\\\\"), "a\\");
    EXPECT_EQ(RemoveTrailingBackslash(""), "");
    EXPECT_EQ(ChopChars("abcd", 2), "ab");
    EXPECT_EQ(ChopChars("a", 3), "");
}

TEST(TextConv, DelimitedString) {
    DelimitedString d;
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {{"a,,b", {"a", "", "b"}}, {"a,", {"a"}}, {",a", {"", "a"}}, {"", {}}, {" a , b", {" a ", " b"}}};
    for (const auto& c : cases) {
        d.SetText(c.text);
        ASSERT_EQ(d.Count(), static_cast<int>(c.items.size())) << c.text;
        for (int i = 0; i < d.Count(); ++i) EXPECT_EQ(d.GetItem(i), c.items[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(d.GetItem(-1), "");
    EXPECT_EQ(d.GetItem(99), "");
}

TEST(TextConv, SortKeepsCaseVariantsTogether) {
    StringList list;
    for (auto s : {"beta", "Alpha", "alpha", "Beta", "ALPHA", "gamma"}) list.AddObject(s, nullptr);
    Object marker;
    list.PutObject(5, &marker);  // "gamma" carries an object
    SortStringList(list);
    EXPECT_EQ(list.Strings(), (std::vector<std::string>{"alpha", "Alpha", "ALPHA", "beta", "Beta", "gamma"}));
    EXPECT_EQ(list.GetObject(5), &marker);
    EXPECT_LT(CompareTextThenStr("a", "B"), 0);
    EXPECT_LT(CompareTextThenStr("a", "A"), 0);
    EXPECT_EQ(AnsiCompareText("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"), 0);
}
