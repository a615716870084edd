/*
 * Checks MappedFile against real files in a temporary directory that each test makes for itself.
 * Open and Create answer an object that tests as true, or an empty one with the reason in error.
 * The write tests read the file back through ordinary file calls, and do so after the scope
 * holding the mappings has closed.
 */
#include "platform/MappedFile.h"

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;
using platform::testfiles::ReadFile;
using platform::testfiles::TempDir;


TEST(MappedFile, ReadOnlySeesTheBytes) {
    TempDir dir("platform-mapped");
    const std::string file = dir.path + "/data.bin";
    std::string content(100000, '\0');
    // The cast keeps the low eight bits, so i = 37 gives 259, stored as 3. Neighbouring bytes
    // differ, and a mapping shifted by one byte would fail the comparison.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    std::ofstream(file, std::ios::binary) << content;
    std::string error;
    auto m = MappedFile::Open(file, MappedFile::Access::ReadOnly, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->Size(), content.size());
    EXPECT_EQ(std::memcmp(m->Data(), content.data(), content.size()), 0);
    EXPECT_EQ(m->MutableData(), nullptr);
    EXPECT_EQ(m->Path(), file);
}

TEST(MappedFile, ReadWriteStoresReachTheFile) {
    TempDir dir("platform-mapped");
    const std::string file = dir.path + "/rw.bin";
    std::ofstream(file, std::ios::binary) << "hello world";
    std::string error;
    {
        auto m = MappedFile::Open(file, MappedFile::Access::ReadWrite, error);
        ASSERT_TRUE(m) << error;
        ASSERT_NE(m->MutableData(), nullptr);
        std::memcpy(m->MutableData(), "HELLO", 5);
        EXPECT_TRUE(m->Flush(error)) << error;
        // A second mapping of the same file sees the store at once.
        auto r = MappedFile::Open(file, MappedFile::Access::ReadOnly, error);
        ASSERT_TRUE(r);
        // Mapped bytes carry no terminating zero, so the string takes its length from Size(): 11
        // bytes, of which the store changed the first 5.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->Data()), r->Size()), "HELLO world");
    }
    EXPECT_EQ(ReadFile(file), "HELLO world");
}

TEST(MappedFile, CreateAndEmptyFiles) {
    TempDir dir("platform-mapped");
    std::string error;
    const std::string file = dir.path + "/new.bin";
    {
        auto m = MappedFile::Create(file, 8192, error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->Size(), 8192u);
        EXPECT_EQ(m->Data()[100], 0);
        // 8191 is the last valid index of this mapping. No Flush follows: the store must reach the
        // file by the time the scope ends.
        m->MutableData()[8191] = 'z';
    }
    EXPECT_EQ(fs::file_size(file), 8192u);
    EXPECT_EQ(ReadFile(file)[8191], 'z');

    const std::string empty = dir.path + "/empty.bin";
    std::ofstream(empty).close();
    // mmap refuses a length of zero, so an empty file is a case of its own: Open succeeds, but
    // Data() is null and must not be dereferenced.
    auto e = MappedFile::Open(empty, MappedFile::Access::ReadOnly, error);
    ASSERT_TRUE(e) << error;
    EXPECT_EQ(e->Size(), 0u);
    EXPECT_EQ(e->Data(), nullptr);
}

TEST(MappedFile, ClearErrors) {
    TempDir dir("platform-mapped");
    std::string error;
    EXPECT_FALSE(MappedFile::Open(dir.path + "/missing", MappedFile::Access::ReadOnly, error));
    EXPECT_EQ(error, "cannot open '" + dir.path + "/missing': No such file or directory");
    EXPECT_FALSE(MappedFile::Open(dir.path, MappedFile::Access::ReadOnly, error));
    EXPECT_EQ(error, "cannot map '" + dir.path + "': not a regular file");
    EXPECT_FALSE(MappedFile::Create(dir.path + "/no/such/dir/file", 10, error));
    EXPECT_EQ(error, "cannot create '" + dir.path + "/no/such/dir/file': No such file or directory");
}
