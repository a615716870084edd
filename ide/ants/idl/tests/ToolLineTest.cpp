// The line matcher's pattern language and the folder walk over a real tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/ants/idl/ToolLine.h"
#include "ide/util/PathForm.h"

using namespace ide::ants;
namespace fs = std::filesystem;

TEST(MatchToolLine, Patterns) {
    struct Case {
        const char* text;
        const char* pattern;
        int32_t expected;
    } cases[] = {
        {"Bank.idl: 12: syntax error", "*: #:*", 12},
        {"Bank.idl: 12: syntax error", "*:*:#:*", -1},  // the second ":" is not followed by a number
        {"abc: 3", "#:*", -1},                          // starts with letters: nothing captured
        {"42: bad", "#:*", 42},
        {"Bank.idl: 12: x at column 5", "* at column #*", 5},
        {"3 errors", "# error*", 3},
        {"abc", "abc*", -1},            // matches, but no number captured
        {"abcdef", "abc*", -1},
        {"abcdef", "abc", -1},          // a literal at the end with text left and no wildcard
        {"xabc", "abc", -1},            // a literal not at the current place without a wildcard
        {"x.idl", "*.idl", -1},
        {"a", "a#", -1},                // text ends first: a remaining "#" succeeds, captures nothing
        {"a", "a:", -1},                // text ends first: a remaining literal fails
        {"\"Bank.idl\":7: Syntax error", "\"*\":#: *", 7},
        {"\"B9.idl\":7: Syntax error", "\"*\":#: *", 7},
        {"line 1 and 22", "*#*#*", 22},  // the last number captured
        {"at line 99999999999, column 2", "*at line #, column *", -1},  // too large for 32 bits
        {"", "*", -1},
        {"", "x", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchToolLine(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
}

class WalkFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tw-walk-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "a" / "b");
        fs::create_directories(root / "empty");
        std::ofstream(root / "a" / "f1.txt") << "1";
        std::ofstream(root / "a" / "b" / "f2.txt") << "2";
        // A link back to the top: a walk that followed it would never end.
        fs::create_directory_symlink(root, root / "a" / "b" / "up");
        fs::create_symlink(root / "a" / "f1.txt", root / "a" / "link.txt");
    }
    void TearDown() override { fs::remove_all(root); }
    std::string In(const std::string& rel) { return ide::ToInternalPath((root / rel).string()); }
    fs::path root;
};

TEST_F(WalkFolderTest, VisitsEveryEntryOnceAndNeverFollowsLinks) {
    for (bool foldersFirst : {true, false}) {
        std::vector<std::pair<std::string, bool>> seen;
        WalkFolder(In("a"), foldersFirst, [&](const std::string& p, bool f) { seen.emplace_back(p, f); }, {}, nullptr);
        ASSERT_EQ(seen.size(), 6u) << foldersFirst;
        auto pos = [&](const std::string& p) {
            for (size_t i = 0; i < seen.size(); ++i)
                if (seen[i].first == p) return static_cast<int>(i);
            return -1;
        };
        for (const char* f : {"a/f1.txt", "a/link.txt", "a/b/f2.txt", "a/b/up"}) {
            ASSERT_GE(pos(In(f)), 0) << f;
            EXPECT_FALSE(seen[pos(In(f))].second) << f;
        }
        ASSERT_GE(pos(In("a/b")), 0);
        EXPECT_TRUE(seen[pos(In("a/b"))].second);
        if (foldersFirst) {
            EXPECT_EQ(seen.front(), std::make_pair(In("a"), true));
            EXPECT_LT(pos(In("a/b")), pos(In("a/b/f2.txt")));
        } else {
            EXPECT_EQ(seen.back(), std::make_pair(In("a"), true));
            EXPECT_GT(pos(In("a/b")), pos(In("a/b/f2.txt")));
        }
    }
}

TEST_F(WalkFolderTest, EmptyFolderReportsOnlyItselfAndTheMethodGetsTheNode) {
    std::vector<std::string> seen;
    int calls = 0;
    WalkFolder(In("empty"), true, {}, [&](TAnt* n, const std::string& p, bool f) {
        EXPECT_EQ(n, nullptr);
        EXPECT_TRUE(f);
        seen.push_back(p);
        ++calls;
    }, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, std::vector<std::string>{In("empty")});
}
