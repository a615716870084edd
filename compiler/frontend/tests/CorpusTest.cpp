// Valid Java 1.2 sources parse without a message, and the tree printer gives
// text that parses to the same tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "compiler/frontend/tree/TopLevel.h"

namespace compiler::test {
namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(std::string(TW_FRONTEND_TESTDATA) + "/corpus"))
        if (e.path().extension() == ".java") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Corpus, ParsesSilentlyAndPrintsBackToTheSameTree) {
    auto files = corpusFiles();
    ASSERT_GE(files.size(), 3u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        FrontendFixture fx;
        std::vector<AST*> first = fx.parseUnitTrees(readFile(file));
        EXPECT_EQ(fx.log.summary(), "");
        ASSERT_FALSE(first.empty());
        // The unit prints through TopLevel as the compiler's tree dump does.
        ASTS* defs = ASTS::make();
        for (AST* t : first) defs->append(t);
        std::string printed = printTree(make<TopLevel>(defs, nullptr));
        EXPECT_EQ(printed, printUnit(first));
        std::vector<AST*> second = fx.parseUnitTrees(printed);
        EXPECT_EQ(fx.log.summary(), "") << printed;
        EXPECT_EQ(dumpAll(first), dumpAll(second)) << printed;
        // Printing is stable: the reparsed tree prints the same text.
        EXPECT_EQ(printUnit(second), printed);
    }
}

}  // namespace
}  // namespace compiler::test
