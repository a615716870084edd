// Random, truncated and deeply nested input never crashes or hangs the
// scanner or the parser (bounded runs; longer ones use the fuzz target).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "TestSupport.h"
#include "compiler/frontend/JavaMakerAST.h"
#include "compiler/symtab/Name.h"

namespace compiler::test {
namespace {

// Feeds the frontend broken or extreme text and judges it by survival, or by whether message 224
// is logged. The text comes from the concatenated corpus files, from a seeded generator or from
// strings built to nest deeply. The truncation and random tests send each input through parseBoth
// and look at no messages, so reaching their last line is the pass. The nesting test parses once
// per case and inspects the fixture's log.
std::string corpusText() {
    std::string all;
    // Directory iteration order is unspecified, so a seed picks the same corpus slice only where
    // the files are listed in the same order.
    for (auto& e : std::filesystem::directory_iterator(std::string(TW_FRONTEND_TESTDATA) + "/corpus")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

// Parses the text twice through one fixture, first with parseUnit's default second argument, then
// with an explicit JavaMakerAST.
void parseBoth(FrontendFixture& fx, const std::string& text) {
    fx.parseUnit(text);
    fx.parseUnit(text, make<JavaMakerAST>(Name::fromString("<unnamed>")));
}

TEST(Robustness, TruncatedSources) {
    std::string text = corpusText();
    FrontendFixture fx;
    // Cuts at 0, 97, 194 and so on; each prefix is parsed from its start, so a smaller step raises
    // the cost quickly.
    for (size_t n = 0; n < text.size(); n += 97) parseBoth(fx, text.substr(0, n));
    SUCCEED();
}

// TW_FUZZ_SEED and TW_FUZZ_ROUNDS lengthen a run by hand; the default stays short.
unsigned envOr(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    // Only an unset variable gives the fallback; text that doesn't start with a number becomes 0.
    return v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

TEST(Robustness, RandomBytesAndTokenSoup) {
    std::mt19937 rng(envOr("TW_FUZZ_SEED", 12345));
    const unsigned rounds = envOr("TW_FUZZ_ROUNDS", 300);
    std::string text = corpusText();
    const char* pieces[] = {"class", "{", "}", "(", ")", "[", "]", ";", ",", ".", "new", "int", "x", "=", "+",
                            "'", "\"", "\\u", "\\", "/*", "*/", "//", "\n", "0x", "1e", "?", ":", "if", "else",
                            "try", "catch", "case", "default", "@deprecated", "/**", "interface", "final", "\x1a"};
    for (unsigned round = 0; round < rounds; round++) {
        FrontendFixture fx;
        std::string s;
        switch (round % 3) {
        case 0:  // random bytes
            for (int i = 0; i < 200; i++) s += static_cast<char>(rng() & 0xFF);
            break;
        case 1:  // token soup
            for (int i = 0; i < 150; i++) s += std::string(pieces[rng() % (sizeof pieces / sizeof *pieces)]) + " ";
            break;
        default: {  // the corpus with a few bytes changed
            // Needs a corpus longer than 600 bytes: at exactly 600 the modulus would be zero, and
            // below that the unsigned subtraction wraps.
            size_t start = rng() % (text.size() - 600);
            s = text.substr(start, 600);
            // Positions may repeat, so five is the upper limit of changed bytes.
            for (int i = 0; i < 5; i++) s[rng() % s.size()] = static_cast<char>(rng() & 0xFF);
        }
        }
        parseBoth(fx, s);
    }
    SUCCEED();
}

TEST(Robustness, DeepNestingIsBounded) {
    const int n = 20000;
    // One input, and whether message 224 must appear for it.
    struct Deep {
        std::string text;
        bool reported;
    };
    std::vector<Deep> cases = {
        {"class A { int x = " + std::string(n, '(') + "1" + std::string(n, ')') + "; }", true},
        {"class A { int x = " + std::string(n, '-') + "1; }", true},
        {"class A { void f() " + std::string(n, '{') + std::string(n, '}') + " }", true},
        {"class A { int[] x = " + std::string(n, '{') + std::string(n, '}') + "; }", true},
        {std::string(n / 10, ' ') + [] {
             std::string s;
             for (int i = 0; i < 2000; i++) s += "class C" + std::to_string(i) + " { ";
             return s;
         }(),
         true},
        // A chain of binary operators makes a tree as deep as it is long.
        {"class A { int x = 1" + [] {
             std::string s;
             // The lambda can read n without capturing it because n is a constant expression.
             for (int i = 0; i < n; i++) s += " + 1";
             return s;
         }() + "; }",
         true},
        // Chains inside the operands of a chain add up.
        {"class A { int x = " + [] {
             std::string s;
             // No chain has more than 70 operators, but 150 groups make 10,500 in all.
             for (int i = 0; i < 150; i++) {
                 for (int j = 0; j < 70; j++) s += "1 * ";
                 s += "(";
             }
             return s + "1" + std::string(150, ')');
         }() + "; }",
         true},
        // Long flat chains use no recursion at all.
        {"class A { String s = \"a\"" + [] {
             std::string s;
             for (int i = 0; i < 5000; i++) s += " + \"b\"";
             return s;
         }() + "; }",
         false},
    };
    for (const Deep& d : cases) {
        FrontendFixture fx;
        fx.parseUnit(d.text);
        bool deep = false;
        // Other errors may be logged too, so the whole list is searched.
        for (const Message& m : fx.log.errors) deep = deep || m.number == 224;
        EXPECT_EQ(deep, d.reported) << d.text.substr(0, 40) << "\n" << fx.log.summary().substr(0, 400);
        // The flat chain must parse with no message of any kind, not just without 224.
        if (!d.reported) {
            EXPECT_EQ(fx.log.summary(), "");
        }
    }
}

}  // namespace
}  // namespace compiler::test
