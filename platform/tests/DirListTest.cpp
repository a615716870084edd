/*
 * Checks that a directory's entries, hidden ones and subdirectories included, are listed by bare
 * name, and that a file or a missing path gives false.
 */
#include "platform/DirList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Names that begin with dots are entries like any other; only "." and ".."
// are left out.
TEST(DirList, NamesOfADirectoryAndNoneOfAMissingOne) {
    fs::path d = fs::temp_directory_path() / ("tw_dirlist_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "sub");
    for (const char* n : {".x", "..y", "A.java"}) std::ofstream(d / n) << "x";
    // Must be gone afterwards: the list is replaced, not added to.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(platform::ListDirectory(d.string(), names));
    // A directory has no fixed order of entries, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"..y", ".x", "A.java", "sub"}));
    EXPECT_FALSE(platform::ListDirectory((d / "A.java").string(), names));
    EXPECT_FALSE(platform::ListDirectory((d / "none").string(), names));
    fs::remove_all(d);
}
