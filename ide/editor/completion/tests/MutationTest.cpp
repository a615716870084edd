// Half-typed code: the sample project's sources cut short at random places
// and with random tokens deleted; every parse must end (under ASan: without
// a fault) and still keep what comes before the damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ParserSupport.h"
#include "ide/editor/completion/JavaScanner.h"

using namespace completion_test;

namespace {

std::vector<std::string> SampleSources() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(std::string(TW_SOURCE_DIR) + "/samples"))
        if (e.path().extension() == ".java") {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            out.push_back(ss.str());
        }
    return out;
}

// Token boundaries of a text, from the scanner itself.
std::vector<std::pair<size_t, size_t>> Tokens(const std::string& text) {
    TTextReader reader(text);
    TJavaScanner s;
    s.Start(&reader);
    std::vector<std::pair<size_t, size_t>> out;
    while (s.Code() != tkEnd) {
        size_t at = static_cast<size_t>(s.Offset());
        out.push_back({at, s.Text().size()});
        s.NextToken();
    }
    s.Finish();
    return out;
}

}  // namespace

TEST(HalfTypedCode, RandomTruncationsAndDeletions) {
    std::vector<std::string> sources = SampleSources();
    ASSERT_GE(sources.size(), 20u);
    std::mt19937 rng(4711);
    long parses = 0;
    for (const std::string& src : sources) {
        auto whole = Parse(src);
        ASSERT_GE(whole->MemberCount(), 1);
        auto tokens = Tokens(src);
        ASSERT_FALSE(tokens.empty());
        for (int round = 0; round < 40; ++round) {
            // Cut short anywhere, also inside a token, a comment or a literal.
            size_t cut = std::uniform_int_distribution<size_t>(0, src.size())(rng);
            auto p = Parse(src.substr(0, cut), 1 + round % 6);
            ++parses;
            // What lies before the damage is kept.
            EXPECT_EQ(p->PackageName, cut > src.find(';') ? whole->PackageName : p->PackageName);
            // Delete one to five tokens.
            std::string text = src;
            int n = 1 + round % 5;
            for (int k = 0; k < n; ++k) {
                auto tk = Tokens(text);
                if (tk.empty()) break;
                auto [at, len] = tk[std::uniform_int_distribution<size_t>(0, tk.size() - 1)(rng)];
                text.erase(at, len);
            }
            auto d = Parse(text, 1 + (round + 3) % 6);
            ++parses;
            if (d.reached >= levelTypes) EXPECT_GE(d->MemberCount(), 1);
        }
    }
    std::printf("%ld damaged parses of %zu sample sources\n", parses, sources.size());
}

TEST(HalfTypedCode, ManyFaultsOnManyLines) {
    // Every line of a long file half-typed: messages grow with the text only.
    std::string text = "class A {\n";
    for (int i = 0; i < 5000; ++i) text += "  int f" + std::to_string(i) + " = g(x, new T(;\n  void m" +
                                           std::to_string(i) + "( { if (a) { \n";
    auto p = Parse(text);
    ASSERT_EQ(p->MemberCount(), 1);
    EXPECT_LT(p->Errors.size(), 200000u);
    EXPECT_NE(p->GetMember(0)->FindMember("f0"), nullptr);
}
