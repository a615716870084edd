/*
 * Checks the Java scanner by turning text into lists of tokens and comparing their codes, text and
 * positions, then checks the keyword table. Scan drives a reader and scanner up to the end token,
 * and Codes keeps just the codes for tests that need nothing more. Further cases cover long input,
 * which is read in chunks, and double-byte text, for which the code page is switched and put back
 * around the scan.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ide/editor/completion/JavaScanner.h"
#include "ide/editor/completion/TextReader.h"

using namespace ide::editor::completion;

namespace {

// Offsets count from 0, lines and columns from 1. The text is the token's own copy, so it stays
// valid after the scanner moves on.
struct Tok {
    int code;
    std::string text;
    int64_t offset;
    int line, column;
    bool operator==(const Tok& o) const {
        return std::tie(code, text, offset, line, column) == std::tie(o.code, o.text, o.offset, o.line, o.column);
    }
};

std::vector<Tok> Scan(const std::string& text) {
    TTextReader reader(text);
    TJavaScanner s;
    s.Start(&reader);
    std::vector<Tok> out;
    // Start already stands on the first token, so a token is stored before NextToken is called,
    // and the end token is left out. The guard stops the loop should the scanner never reach its
    // end.
    for (int guard = 0; s.Code() != tkEnd && guard < 10000000; ++guard) {
        out.push_back({s.Code(), s.Text(), s.Offset(), s.Line(), s.Column()});
        s.NextToken();
    }
    s.Finish();
    return out;
}

std::vector<int> Codes(const std::string& text) {
    std::vector<int> c;
    for (auto& t : Scan(text)) c.push_back(t.code);
    return c;
}

}  // namespace

TEST(JavaScanner, TokenCodes) {
    struct Case {
        const char* text;
        // The characters ! and # give no token: a != b is name, =, name. A fraction is not one
        // number: 1.5 gives number, full stop, number.
        std::vector<int> codes;
    } cases[] = {
        {"a.class", {tkIdentifier, '.', tkIdentifier}},
        {"class A", {tkClass, tkIdentifier}},
        {"a . class", {tkIdentifier, '.', tkClass}},  // only directly after "."
        {"a != b", {tkIdentifier, '=', tkIdentifier}},
        {"if while", {tkIfWhile, tkIfWhile}},
        {"\\u0069nt x", {tkInt, tkIdentifier}},
        {"float double", {tkFloat, tkDouble}},
        {"public protected private abstract static final volatile transient native synchronized",
         {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"interface class extends implements package throws import void", {16, 17, 18, 19, 20, 21, 22, 24}},
        {"boolean byte short int long char", {25, 26, 27, 28, 29, 30}},
        {"return else new case instanceof try catch finally", {128, 129, 130, 131, 132, 133, 134, 135}},
        {"Int Class", {tkIdentifier, tkIdentifier}},  // keywords are case-sensitive
        {"0x1F 12L 1.5", {tkNumber, tkNumber, tkNumber, '.', tkNumber}},
        {"\"a\\\"b\" 'c'", {tkLiteral, tkLiteral}},
        {"@Override `", {tkOther, tkIdentifier, tkOther}},
        {"a # b", {tkIdentifier, tkIdentifier}},
        {"x/y /* c */ z // d\nw", {tkIdentifier, '/', tkIdentifier, tkIdentifier, tkIdentifier}},
        {"\\x", {'\\', tkIdentifier}},
        {"\\u00 x", {tkOther, tkIdentifier}},
        {"%&()*+,-.:;<=>?[]^{|}~", {'%', '&', '(', ')', '*', '+', ',', '-', '.', ':', ';', '<', '=', '>', '?', '[', ']',
                                     '^', '{', '|', '}', '~'}},
        {"a\\u000ab", {tkIdentifier, tkIdentifier}},
        {"x\\u0041y", {tkIdentifier}},
        {"/* never closed class A", {}},
        {"", {}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Codes(c.text), c.codes) << c.text;
    }
    // A NUL character ends the text.
    EXPECT_EQ(Codes(std::string("a\0b", 3)), std::vector<int>{tkIdentifier});
}

TEST(JavaScanner, EscapedNamesAreNarrowed) {
    auto t = Scan("\\u0069nt x\\u0041y");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "int");
    EXPECT_EQ(t[1].text, "xAy");
    auto w = Scan("\\u00e9t\\u00E9");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].code, tkIdentifier);
    EXPECT_EQ(w[0].text, "\xC3\xA9t\xC3\xA9");  // the code page here is UTF-8
}

TEST(JavaScanner, PositionsAndLineBreaks) {
    auto t = Scan("a\r\nb\n\rc\rd\ne  f");
    // CR LF and LF CR are each one break of two characters: a at 0 is followed by b at 3 and c at
    // 6, while the lone CR puts d at 8. Two spaces after e, at 10, give f offset 13 and column 4.
    std::vector<Tok> want = {
        {tkIdentifier, "a", 0, 1, 1}, {tkIdentifier, "b", 3, 2, 1}, {tkIdentifier, "c", 6, 3, 1},
        {tkIdentifier, "d", 8, 4, 1}, {tkIdentifier, "e", 10, 5, 1}, {tkIdentifier, "f", 13, 5, 4},
    };
    EXPECT_EQ(t, want);
    // Lines inside block comments count; an escaped line break does not.
    auto c = Scan("/* 1\r\n2\n3 */ x \\u000a y");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].line, 3);
}

TEST(JavaScanner, UnterminatedLiteralEndsAtItsLine) {
    for (const char* text : {"s = \"abc\r\nx", "s = \"abc\nx", "s = 'a\r\nx"}) {
        auto t = Scan(text);
        ASSERT_EQ(t.size(), 4u) << text;
        EXPECT_EQ(t[2].code, tkLiteral);
        EXPECT_EQ(t[3].text, "x");
        EXPECT_EQ(t[3].line, 2);
    }
}

TEST(JavaScanner, ChunkSplitGivesTheSameTokens) {
    // Lines of varying length well past one chunk; the chunk is cut after
    // its last line feed, so tokens, offsets, lines and columns must equal
    // those of a text scanned whole (here: computed independently).
    std::string text;
    std::vector<Tok> want;
    int line = 1;
    for (int i = 0; text.size() < 3 * TJavaScanner::kChunkSize; ++i, ++line) {
        std::string pad(static_cast<size_t>(i % 37), ' ');
        std::string name = "name" + std::to_string(i);
        int64_t offset = static_cast<int64_t>(text.size() + pad.size());
        text += pad + name + " /* c */ ;" + (i % 3 == 0 ? "\r\n" : "\n");
        want.push_back({tkIdentifier, name, offset, line, static_cast<int>(pad.size()) + 1});
        // Nine characters lie between the name and the semicolon. On the first line name0 starts
        // at offset 0, so the semicolon is at 0 + 5 + 9 = 14, column 15.
        want.push_back({';', ";", offset + static_cast<int64_t>(name.size()) + 9, line,
                        static_cast<int>(pad.size() + name.size()) + 10});
    }
    EXPECT_EQ(Scan(text), want);
}

TEST(JavaScanner, VeryLongLineAndCommentPastChunks) {
    std::string longName(100000, 'x');
    auto t = Scan(longName + " y");
    ASSERT_GE(t.size(), 2u);  // a line longer than a chunk is split into names
    EXPECT_EQ(t.back().text, "y");
    // 100000 letters and one space come before y, so this shows that splitting the name loses no
    // characters.
    EXPECT_EQ(t.back().offset, 100001);
    auto c = Scan("/*" + std::string(50000, '*') + "\n" + std::string(50000, 'a') + "*/ z");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].text, "z");
    EXPECT_EQ(c[0].line, 2);
    // If a chunk's end also ended the comment, the remaining letters would come out as a name and
    // the count would exceed one.
    auto l = Scan("// " + std::string(70000, 'c') + "\nw");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].line, 2);
}

TEST(KeywordTable, HashAndChains) {
    EXPECT_EQ(TSymbolTable::Bucket("", 0), 0);
    // "a" = 0x61: (0x61 ^ 0x0A) - 1 = 0x6A; low five bits 10.
    EXPECT_EQ(TSymbolTable::Bucket("a", 1), 0x6A & 31);
    const TSymbolTable& kw = JavaKeywords();
    int total = 0, longest = 0;
    for (int b = 0; b < TSymbolTable::kBuckets; ++b) {
        int n = 0;
        for (const TSymbol* s = kw.Head(b); s; s = s->Next, ++n)
            EXPECT_EQ(TSymbolTable::Bucket(s->Name.data(), s->Name.size()), b) << s->Name;
        total += n;
        longest = std::max(longest, n);
    }
    // TokenCodes scans the same number of keywords, with if and while counted apart although they
    // share a code.
    EXPECT_EQ(total, 36);
    EXPECT_LE(longest, 5);
    EXPECT_EQ(JavaKeywordCode("while"), tkIfWhile);
    EXPECT_EQ(JavaKeywordCode("float"), 127);
    EXPECT_EQ(JavaKeywordCode("enum"), tkIdentifier);
    // A new entry goes to the head of its chain.
    TSymbolTable t;
    auto* a = new TSymbol;
    a->Name = "ab";
    auto* b = new TSymbol;
    b->Name = "ba";  // same byte sum, same bucket
    // Both names fall in one bucket, so b, added last, becomes the head, and Find must compare
    // names along the chain to reach a.
    t.Add(a);
    t.Add(b);
    EXPECT_EQ(t.Head(TSymbolTable::Bucket("ab", 2)), b);
    EXPECT_EQ(t.Find("ab", 2), a);
    EXPECT_EQ(t.Find("abc", 3), nullptr);
}

#include "ide/editor/CodePage.h"
#include "ide/editor/completion/JavaSource.h"

TEST(JavaScanner, DoubleByteLeadBytesTakeTheirTrailByte) {
    using ide::editor::CodePage;
    unsigned before = CodePage::Selected();
    JavaSourceShutdown();
    ASSERT_TRUE(CodePage::Select(932));
    JavaSourceStartup();
    // 0x81 0x5C is one character whose trail byte is a backslash; 0x82 0xA0 starts a name.
    auto t = Scan("\"\x81\\\" x \x82\xA0y // \x81\n z");
    // The former code page is restored before the tokens are checked, since a failing ASSERT
    // leaves the test at once and later tests would run under 932.
    JavaSourceShutdown();
    CodePage::Select(before);
    JavaSourceStartup();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].code, tkLiteral);
    EXPECT_EQ(t[0].text, "\"\x81\\\"");
    EXPECT_EQ(t[2].text, "\x82\xA0y");
    EXPECT_EQ(t[3].line, 2);
    // Back in the default code page the same bytes are plain.
    EXPECT_EQ(Scan("\"\x81\\\" x")[0].text, "\"\x81\\\" x");
}
