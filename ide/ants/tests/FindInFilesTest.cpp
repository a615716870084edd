// Find in files as the Search tab runs it: the search node over the sample's
// sources on disk, over a real jar of them and over the compiler's stub
// archive; a hit inside an archive is named in the archive form of its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/ants/FolderNodes.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"

using namespace ide::ants;
using treefixture::Tree;

namespace {

class FindInFilesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMainDispatcher(&main); }
    void TearDown() override {
        main.ProcessPending();
        platform::SetMainDispatcher(nullptr);
    }
    // The file names the search found, in the node's order.
    std::vector<std::string> Search(const std::vector<std::string>& entries, const std::string& text) {
        TAnt_Grep grep("moxet:search//road", true, true, entries, text, &hill, nullptr);
        grep.StartSearch();
        for (int i = 0; i < 800 && grep.Searching(); ++i) main.RunFor(25);
        EXPECT_FALSE(grep.Searching());
        EXPECT_EQ(grep.DisplayName(), "Search Complete for \"" + text + "\"");
        std::vector<std::string> names;
        if (auto* children = grep.getChildren())
            for (TAnt* n : *children) names.push_back(n->ParsedURL()->GetLastTokenValue());
        return names;
    }
    platform::LoopDispatcher main;
    Tree t;
    TDirectoryManager dirs;
    TAntHill hill;
};

TEST_F(FindInFilesTest, TheSampleOnDiskAndInAJar) {
    std::string src = std::string(TW_SAMPLES_DIR) + "/src";
    std::string jar = (t / "sample.jar").string();
    treefixture::MakeJar(jar, src);
    auto onDisk = Search({ide::ToInternalPath(src)}, "new Interpreter");
    EXPECT_EQ(onDisk, (std::vector<std::string>{ide::ToInternalPath(src + "/sample/calc/Main.java")}));
    auto inJar = Search({ide::ToInternalPath(jar)}, "new Interpreter");
    ASSERT_EQ(inJar.size(), 1u);
    EXPECT_EQ(inJar[0], "[" + ide::ToInternalPath(jar) + "]\\sample\\calc\\Main.java");
}

TEST_F(FindInFilesTest, TheStubArchiveHoldsNoSources) {
    // The compiler's stub archive carries class files only; the search looks at
    // Java sources, so it completes without a hit.
    ASSERT_TRUE(std::filesystem::exists(TW_JDKSTUBS_JAR));
    EXPECT_TRUE(Search({ide::ToInternalPath(TW_JDKSTUBS_JAR)}, "Object").empty());
}

}  // namespace
