/*
 * Checks how a memory-mapped view of a file is opened, sized, terminated with a NUL and released.
 * One temporary directory serves the whole test: two small files are written first, mapped through
 * their internal-form paths, and measured again on disk once the views are gone. The error cases
 * and the creating mode come last, so the size checks see the files as the mapping blocks left
 * them.
 */
#include "ide/util/MemMapFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ide/util/PathForm.h"
#include "platform/testing/TempDir.h"

using namespace ide;
namespace tf = platform::testfiles;

TEST(MemMapFile, MapsFilesAndTerminatesThemOnRequest) {
    tf::TempDir d("tw_mmf");
    tf::WriteFile(d / "a.txt", "hello");
    tf::WriteFile(d / "empty.txt", "");
    std::string a = ToInternalPath((d / "a.txt").string());
    std::string empty = ToInternalPath((d / "empty.txt").string());
    {
        TMemMapFile m(a, true, false, 0, 0);
        ASSERT_NE(m.Data(), nullptr);
        EXPECT_EQ(std::string(m.Data(), m.MappedSize()), "hello");
        m.Unmap();
        EXPECT_EQ(m.Data(), nullptr);
    }
    {
        // An empty file is no error: nothing is mapped.
        TMemMapFile m(empty, true, false, 0, 0);
        EXPECT_EQ(m.MappedSize(), 0u);
        EXPECT_EQ(m.Data(), nullptr);
    }
    {
        TMemMapFile m(empty, true, true, 0, 2);
        ASSERT_EQ(m.MappedSize(), 1u);
        EXPECT_EQ(m.Data()[0], '\0');
    }
    {
        TMemMapFile m(a, true, true, 0, 2);
        // Five bytes of text and one terminator make 6, just as the empty file above gives 0 + 1 =
        // 1.
        ASSERT_EQ(m.MappedSize(), 6u);
        EXPECT_STREQ(m.Data(), "hello");
    }
    // The file keeps its length once the terminated view is gone.
    EXPECT_EQ(std::filesystem::file_size(d / "a.txt"), 5u);
    EXPECT_EQ(std::filesystem::file_size(d / "empty.txt"), 0u);

    struct Case {
        std::string file;
        bool nul;
        size_t size;
        unsigned mode;
        const char* error;
    };
    for (const Case& c : {Case{a, true, 0, 0, "Must open in fmOpenReadWrite mode to create null terminator"},
                          Case{a + "x", false, 0, 0, "Failed to open or crate file"},
                          Case{a, false, 100, 0, "Failed to create file mapping"}}) {
        try {
            TMemMapFile m(c.file, true, c.nul, c.size, c.mode);
            // Without this line a constructor that throws nothing would skip the handler, and the
            // case would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const EMMFError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    std::string created = ToInternalPath((d / "new.bin").string());
    TMemMapFile n(created, false, false, 0, TMemMapFile::kCreateMode);
    EXPECT_TRUE(std::filesystem::exists(d / "new.bin"));
}
