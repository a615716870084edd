#include "platform/ReadFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// The size comes from the open file and reads go on where the last ended; a
// directory, a pipe, a device or a missing path is an error number, and
// nothing stays open.
TEST(ReadOnlyFile, SizeReadsAndErrors) {
    fs::path d = fs::temp_directory_path() / ("tw_readfile_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "sub");
    std::ofstream(d / "a.txt", std::ios::binary) << "hello, world";
    platform::ReadOnlyFile f;
    ASSERT_EQ(f.Open((d / "a.txt").string()), 0);
    EXPECT_EQ(f.Size(), 12);
    char buf[32] = {};
    int error = -1;
    EXPECT_EQ(f.Read(buf, 5, error), 5u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(f.Read(buf + 5, sizeof buf - 5, error), 7u);  // short at the end of the file
    EXPECT_STREQ(buf, "hello, world");
    EXPECT_EQ(error, 0);

    platform::ReadOnlyFile g;
    EXPECT_EQ(g.Open((d / "sub").string()), EISDIR);
    EXPECT_EQ(g.Open((d / "none").string()), ENOENT);
    // A pipe without a writer is refused at once, not waited for; so is a device.
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(g.Open((d / "pipe").string()), EINVAL);
    EXPECT_EQ(g.Open("/dev/null"), EINVAL);
    EXPECT_EQ(g.Read(buf, 4, error), 0u);
    fs::remove_all(d);
}
