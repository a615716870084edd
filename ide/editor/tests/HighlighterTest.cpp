// Source lines to attribute strings (one hex digit per byte) and end states,
// for the four highlighters; and the JDK's own sources scanned line by line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/storage/zip/ZipDir.h"
#include "ide/editor/CodePage.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/Highlighters.h"

using namespace ide::editor;

namespace {

// Checks the attribute bytes and the end states that the Java, IDL, Pascal and SQL scanners give
// for lines of text. The kernel is loaded once and shared by the whole suite, so a test that
// changes the code page or a global switch puts it back before it ends. Check() runs a table of
// unrelated lines, each with its own start state, while the last test threads the state from line
// to line through real sources.
class HighlighterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EdSetLibraryDirectory(TWEDIT_DIR);
        EdKernelLoad();
    }
    static void TearDownTestSuite() { EdKernelUnload(); }
};

// start is the state handed in and end the one expected back. attrs holds one digit per byte of
// text: "08 9L" pairs with "66066", number bytes 6 and the blank 0.
struct Line {
    const char* text;
    uint8_t start;
    const char* attrs;
    uint8_t end;
};

// The mask keeps the low four bits, so values that differ only above them print alike, and a byte
// left at 0xFF prints as f.
std::string Digits(const std::vector<uint8_t>& a) {
    std::string s;
    for (uint8_t v : a) s += "0123456789abcdef"[v & 15];
    return s;
}

// compareScanState: the scan answers the end state too (the Pascal-style
// scan keeps a property declaration open to the end of its line).
template <class Scan>
void Check(const std::vector<Line>& lines, Scan scan, EkEndStateProc endState, bool compareScanState = true) {
    for (const Line& l : lines) {
        std::string t = l.text;
        // Filled with 0xFF because no table expects an f: a byte the scan skips then fails the
        // comparison.
        std::vector<uint8_t> a(t.size(), 0xFF);
        uint8_t st = scan(a.data(), static_cast<uint16_t>(t.size()), t.data(), l.start);
        EXPECT_EQ(Digits(a), l.attrs) << '"' << t << '"';
        EXPECT_EQ(int(endState(static_cast<uint16_t>(t.size()), t.data(), l.start)), int(l.end)) << t;
        if (compareScanState) {
            EXPECT_EQ(int(st), int(l.end)) << "scan state of " << t;
        }
    }
}

// The scan takes its own highlighter as the last argument; the lambda binds it, leaving the four
// arguments Check() passes.
auto Kernel(uint8_t id) {
    EkHighlighter* h = EdHighlighter(id);
    return [h](uint8_t* a, uint16_t n, const char* t, uint8_t s) { return h->scan(a, n, t, s, h); };
}

}  // namespace

TEST_F(HighlighterTest, Java) {
    Check(
        {
            {"int x = 0x1F;", 0, "2220304066664", 0},
            {"0X1F", 0, "6333", 0},
            {"08 9L", 0, "66066", 0},
            {"1.5e-3f", 0, "6666666", 0},
            {"import java.util.*;", 0, "2222220333333333334", 0},
            {"s = \"a\\\"b\";", 0, "30405555554", 0},
            {"c = '\\'';", 0, "304055554", 0},
            {"\"open", 0, "55555", 0},
            {"\f", 0, "c", 0},
            {"a /* b", 0, "301111", 1},
            {"x */ y", 1, "111103", 0},
            {"inside", 1, "111111", 1},
            {"q // c", 0, "301111", 0},
            {"\\u0041|", 0, "4444444", 0},
            {"#@`", 0, "ccc", 0},
            {"Quilo quilo", 0, "22222033333", 0},
            {"\"/*\" x", 0, "555503", 0},
            {"\t y", 7, "003", 0},
        },
        Kernel(kHlJava), JavaEndState);
}

TEST_F(HighlighterTest, JavaErrorNames) {
    SetSymbolKindLookup([](const std::string& n) { return n == "java.nope" ? 2 : 1; });
    std::string t = "import java.nope.*; java.ok";
    std::vector<uint8_t> a(t.size());
    EdHighlighter(kHlJava)->scan(a.data(), static_cast<uint16_t>(t.size()), t.data(), 0, EdHighlighter(kHlJava));
    EXPECT_EQ(Digits(a), "2222220ccccccccccc403333333");
    // With the switch off the lookup no longer matters: the eleven c digits of "java.nope.*"
    // become 3 and the rest stays.
    SetHighlightErrors(false);
    EdHighlighter(kHlJava)->scan(a.data(), static_cast<uint16_t>(t.size()), t.data(), 0, EdHighlighter(kHlJava));
    EXPECT_EQ(Digits(a), "222222033333333333403333333");
    SetHighlightErrors(true);
    SetSymbolKindLookup(nullptr);
}

TEST_F(HighlighterTest, Idl) {
    Check(
        {
            {"  #define X", 0, "00bbbbbbbbb", 0},
            {"a #x", 0, "3043", 0},
            {"#define A \\", 0, "bbbbbbbbbbb", 2},
            {"B /*", 2, "bbbb", 0},
            {"::A A:B", 0, "3330343", 0},
            {"A::B", 0, "3333", 0},
            {"FALSE false", 0, "22222033333", 0},
            {"x /* c", 0, "301111", 1},
            {"*/ #y", 1, "11043", 0},
            {"a|b!", 0, "343c", 0},
        },
        Kernel(kHlIdl), IdlEndState);
}

// State 1 is an open brace comment, 2 an open "(*" comment and 0x40 an asm block, which the word
// "end" closes but "x1end" does not. read and write are keywords only within a property
// declaration. In "(*)" the star is not used twice, so the comment stays open.
TEST_F(HighlighterTest, Pascal) {
    Check(
        {
            {"begin BEGIN", 0, "22222022222", 0},
            {"abcdefghijklmnopqrst begin", 0, "33333333333333333333022222", 0},
            {"property X: Integer read FX write FY;", 0, "2222222203403333333022220330222220334", 0},
            {"procedure P; begin read; end;", 0, "22222222203402222203333402224", 0},
            {"asm", 0, "222", 0x40},
            {"mov eax, 1", 0x40, "ddd0dddd0d", 0x40},
            {"end", 0x40, "222", 0},
            {"1..10", 0, "64466", 0},
            {"$FF #13#10 'a'^M", 0, "6660555555055555", 0},
            {"{ open", 0, "111111", 1},
            {"still } x", 1, "111111103", 0},
            {"(* a", 0, "1111", 2},
            {"b *) c", 2, "111103", 0},
            {"(*)", 0, "111", 2},
            {"x1end y // c", 0x40, "ddddd0d01111", 0x40},
        },
        [](uint8_t* a, uint16_t n, const char* t, uint8_t s) { return PascalScan(a, n, t, s); }, PascalEndState,
        false);
    EXPECT_TRUE(IsPascalKeyword("Begin", 5));
    EXPECT_FALSE(IsPascalKeyword("ABCDEFGHIJKLMNOPQRST", 20));
}

// State 2 is an open comment. Each quote kind closes only with itself, so "it's" is one literal.
// Two dashes are plain symbols here, while // starts a comment.
TEST_F(HighlighterTest, Sql) {
    Check(
        {
            {"select * from T /* a", 0, "22222204022220301111", 2},
            {"b */ SELECT", 2, "11110222222", 0},
            {"\"it's\" 'x\"y'", 0, "555555055555", 0},
            {"password @v 1.5e3", 0, "22222222043066666", 0},
            {"-- x // y", 0, "440301111", 0},
        },
        [](uint8_t* a, uint16_t n, const char* t, uint8_t s) { return SqlScan(a, n, t, s); }, SqlEndState);
}

TEST_F(HighlighterTest, DoubleByteLettersAndLiterals) {
    EdKernelUnload();
    CodePage::Select(kCodePage932);
    EdKernelLoad();
    // A lead byte takes its trail byte along, also a trail byte that is a
    // backslash or a quote character inside a literal.
    std::string t = "\x82\x5C" "a \"\x81\x22\" \xB1";
    std::vector<uint8_t> a(t.size());
    EdHighlighter(kHlJava)->scan(a.data(), static_cast<uint16_t>(t.size()), t.data(), 0, EdHighlighter(kHlJava));
    // 82 5C and the letter a give 333. The literal gives 5555, because the 22 after 81 is a trail
    // byte and does not close it, and B1 alone counts as a letter.
    EXPECT_EQ(Digits(a), "333055550" "3");
    EdKernelUnload();
    CodePage::Select(kCodePage1252);
    EdKernelLoad();
}

// Every line of the JDK's java.base sources: the state the scan hands on is
// the end state, so a whole file colours the same as line by line.
TEST_F(HighlighterTest, JdkSourcesScanAgreesWithEndState) {
    std::string zip;
    // The cast gives both list entries the same type, as getenv returns char*. An unset JAVA_HOME
    // is null and is passed over.
    for (const char* home : {static_cast<const char*>(std::getenv("JAVA_HOME")), "/usr/lib/jvm/java-17-openjdk-amd64"})
        if (home && std::filesystem::exists(std::string(home) + "/lib/src.zip")) {
            zip = std::string(home) + "/lib/src.zip";
            break;
        }
    if (zip.empty()) GTEST_SKIP() << "no src.zip";
    compiler::ZipDir dir(zip);
    ASSERT_TRUE(dir.isDirectory());
    EkHighlighter* h = EdHighlighter(kHlJava);
    std::vector<uint8_t> attrs;
    long files = 0, lines = 0, commentLines = 0;
    // Loops over a copy of the names, so opening entries cannot disturb the iteration.
    for (const std::string& name : std::vector<std::string>(dir.filenames)) {
        if (name.rfind("java.base/", 0) != 0 || name.size() < 5 || name.compare(name.size() - 5, 5, ".java") != 0)
            continue;
        compiler::Storage* entry = dir.open(name);  // owned by the compiler's zone
        ASSERT_NE(entry, nullptr) << name;
        compiler::ByteArray bytes = entry->read();
        const char* text = reinterpret_cast<const char*>(bytes.data());
        // The two states are carried separately, each fed from its own previous answer, and
        // compared after each line.
        uint8_t byScan = 0, byEnd = 0;
        size_t at = 0;
        while (at < bytes.size()) {
            size_t nl = at;
            while (nl < bytes.size() && text[nl] != '\n') ++nl;
            size_t len = nl - at;
            if (len && text[at + len - 1] == '\r') --len;
            // The scanners take a 16-bit length, so a longer line is checked on its first 65535
            // bytes.
            len = std::min<size_t>(len, 65535);
            // One spare byte keeps the vector non-empty for a blank line.
            attrs.resize(len + 1);
            uint8_t next = h->scan(attrs.data(), static_cast<uint16_t>(len), text + at, byScan, h);
            byEnd = JavaEndState(static_cast<uint16_t>(len), text + at, byEnd);
            ASSERT_EQ(int(next), int(byEnd)) << name << " line " << lines;
            byScan = next;
            // An open comment is state 1, so adding the state counts the lines that end inside
            // one.
            commentLines += byEnd;
            ++lines;
            // Steps past the newline; after a last line without one, at lands beyond the size and
            // the loop ends.
            at = nl + 1;
        }
        EXPECT_EQ(int(byScan), 0) << name << " ends inside a comment";
        ++files;
    }
    // These floors keep the test from passing on an archive that yields few files or hardly any
    // comments.
    EXPECT_GT(files, 2000);
    EXPECT_GT(commentLines, lines / 10);
}
