/*
 * Exercises the file-system layer from the disk up to a plugged-in replacement. The disk tests
 * create, stamp, rename and delete real files in a temporary directory, while the name tests are
 * plain string work. The stream test follows reference counts by hand, since streams are counted
 * objects that start with one reference. The last test wraps a stub with fixed answers to show
 * that calls are forwarded and that the wrapper owns the stub.
 */
#include "ide/util/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/util/PathForm.h"
#include "platform/FileTime.h"
#include "platform/testing/TempDir.h"

using namespace ide;
namespace fs = std::filesystem;

namespace {
struct TempDir : platform::testfiles::TempDir {
    TempDir() : platform::testfiles::TempDir("tw_fs") {}
    std::string Internal(const std::string& name) const { return ToInternalPath((*this / name).string()); }
};
}  // namespace

TEST(FileSystem, DefaultFileSystemOnDisk) {
    TempDir dir;
    DefaultFileSystem vfs;
    std::string a = dir.Internal("A.java");
    // A missing file has age -1 and does not count as read-only; neither question throws.
    EXPECT_EQ(vfs.FileAge(a), -1);
    EXPECT_FALSE(vfs.IsReadOnly(a));
    EXPECT_FALSE(vfs.FileExists(a));
    EXPECT_TRUE(vfs.IsAvailable());
    EXPECT_EQ(vfs.GetName(), "");
    {
        auto s = vfs.OpenStream(a, platform::file_mode::kCreate);
        s->Write("class A {}", 10);
    }
    EXPECT_TRUE(vfs.FileExists(a));
    {
        auto s = vfs.OpenStream(a, platform::file_mode::kOpenRead | 0x40);
        // The stream's date is unsigned, while the file age is signed to leave room for -1, hence
        // the cast.
        EXPECT_EQ(static_cast<int32_t>(s->GetDate()), vfs.FileAge(a));
        EXPECT_EQ(s->Size(), 10);
        EXPECT_EQ(s->ReadAll(), "class A {}");
        // DOS packing: the high word holds the year since 1980, month and day, the low word hour,
        // minute and halved seconds. The final 3 therefore stands for 6 seconds, and an odd second
        // could not survive the round trip.
        uint32_t dos = (static_cast<uint32_t>((2001 - 1980) << 9 | 2 << 5 | 3) << 16) | (4 << 11 | 5 << 5 | 3);
        s->SetDate(dos);
        EXPECT_EQ(s->GetDate(), dos);
    }
    EXPECT_THROW(vfs.OpenStream(dir.Internal("none"), platform::file_mode::kOpenRead), EFOpenError);

    std::string b = dir.Internal("B.java");
    EXPECT_TRUE(vfs.Rename(a, b));
    EXPECT_FALSE(vfs.FileExists(a));
    fs::permissions(ToNativePath(b), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(vfs.IsReadOnly(b));
    // Write permission comes back first, so the deletion below is tried on an ordinary file.
    fs::permissions(ToNativePath(b), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(vfs.DeleteFile(b));
    // Deleting a file that is already gone returns false instead of throwing.
    EXPECT_FALSE(vfs.DeleteFile(b));
}

TEST(FileSystem, WorkAndBackupNames) {
    DefaultFileSystem vfs;
    EXPECT_EQ(vfs.GetWorkFileName("C:\\p\\A.java"), "C:\\p\\A.$$$");
    // The dot in the folder name is not taken for an extension, so the suffix is appended rather
    // than put in place of "d\Makefile".
    EXPECT_EQ(vfs.GetWorkFileName("\\p.d\\Makefile"), "\\p.d\\Makefile.$$$");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Main.java", "Main.~jav"}, {"Unit.pas", "Unit.~pa"}, {"a.c", "a.~c"}, {"a", "a.~"}, {"\\x.y\\a", "\\x.y\\a.~"}};
    // The new extension is "~" plus at most the first two or three old characters, three
    // characters after "~" at the longest: "java" gives "~jav", "pas" gives "~pa", "c" gives "~c",
    // and no extension gives a bare "~".
    for (const auto& c : cases) EXPECT_EQ(vfs.GetBackupFileName(c.in), c.out);
}

TEST(FileSystem, StreamsCountAndDate) {
    auto* m = new MemoryStream();
    EXPECT_EQ(m->RefCount(), 1u);
    EXPECT_EQ(m->GetVersion(), 2);
    // Zero is set first so that the change made by the write can be seen.
    m->SetDate(0);
    m->Write("abc", 3);
    EXPECT_NE(m->GetDate(), 0u);  // a write moves the date to now
    // The count goes to 2; the VirtualStream gives one back when its scope ends, and the Release
    // after the block drops the last.
    m->AddRef();
    {
        VirtualStream vs(m);  // takes over one reference
        vs.Seek(0, SeekOrigin::Begin);
        EXPECT_EQ(vs.ReadAll(), "abc");
    }
    EXPECT_EQ(m->RefCount(), 1u);
    m->Release();

    std::vector<char> given;
    {
        MemoryStream* g = new MemoryStream(&given);
        g->Write("xy", 2);
        // Drops the only reference, so the buffer is read below after its stream is gone.
        g->Release();
    }
    EXPECT_EQ(std::string(given.begin(), given.end()), "xy");  // the buffer stays the giver's
}

namespace {
struct Outside : IExternalFileSystem {
    bool* destroyed;
    explicit Outside(bool* d) : destroyed(d) {}
    ~Outside() override { *destroyed = true; }
    IStream* OpenStream(const std::string&, unsigned) override {
        auto* m = new MemoryStream();
        m->Write("outside", 7);
        // The write left the position behind the last byte, so a reader needs it moved back.
        m->Seek(0, SeekOrigin::Begin);
        return m;
    }
    int32_t FileAge(const std::string&) override { return 42; }
    bool Rename(const std::string&, const std::string&) override { return true; }
    bool IsReadOnly(const std::string&) override { return true; }
    bool IsAvailable() override { return true; }
    bool DeleteFile(const std::string&) override { return false; }
    bool FileExists(const std::string&) override { return true; }
    std::string GetWorkFileName(const std::string& f) override { return f + ".w"; }
    std::string GetBackupFileName(const std::string& f) override { return f + ".b"; }
    std::string GetName() override { return "moxet"; }
};
}  // namespace

TEST(FileSystem, ExternalFileSystemForwards) {
    bool destroyed = false;
    {
        ExternalFileSystem fs(new Outside(&destroyed));
        EXPECT_EQ(fs.FileAge("x"), 42);
        EXPECT_EQ(fs.GetName(), "moxet");
        EXPECT_EQ(fs.GetBackupFileName("x"), "x.b");
        EXPECT_EQ(fs.OpenStream("x", 0)->ReadAll(), "outside");
    }
    // The flag lives outside the block because the stub is destroyed together with its wrapper.
    EXPECT_TRUE(destroyed);
}
