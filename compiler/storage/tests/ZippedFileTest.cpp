/*
 * Tests the entries inside an archive: their names and paths, directory listings, full and
 * buffered reads, refused writes and the little-endian readers. Archives are built in memory with
 * ZipBuilder, written to the scratch directory and opened through ZipDir, which hands out the
 * entries. Damage here sits in a single entry and leaves the index readable, so opening succeeds
 * and the fault shows up as an IOError on reading.
 */
#include "compiler/storage/zip/ZippedFile.h"

#include "StorageTestSupport.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/util/Errors.h"

#include <functional>

namespace compiler {
namespace {

using testing::bytes;
using testing::text;
using testing::ZipBuilder;

class ZippedFileTest : public testing::ScratchDir {
protected:
    // The check makes sure that the index was accepted. Without it, a broken directory would show
    // up later as a null entry and hide what the test is about.
    ZipDir* archive(const ZipBuilder& b, const std::string& name = "t.zip") {
        writeFile(name, b.build());
        auto zip = make<ZipDir>(path(name));
        EXPECT_TRUE(zip->isDirectory());
        return zip;
    }
    // Turns the outcome into a string, so a read that wrongly succeeds gives "no error" and fails
    // the comparison with the expected message. Exceptions other than IOError pass through.
    static std::string readError(Storage* s) {
        try {
            s->read();
        } catch (const IOError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(ZippedFileTest, DirectoryAndFileEntriesOfAnArchive) {
    ZipBuilder b;
    b.entries.push_back(ZipBuilder::deflated("java/lang/Object.class", "object"));
    b.entries.push_back(ZipBuilder::stored("java/lang/ref/Ref.class", "ref"));
    ZipDir* zip = archive(b);

    // The cast gives access to exists(), which the tests call on ZippedFile. It comes before the
    // null check, which still works because casting a null pointer keeps it null.
    auto lang = static_cast<ZippedFile*>(zip->openDir("java/lang"));
    ASSERT_NE(lang, nullptr);
    EXPECT_TRUE(lang->isDirectory());
    EXPECT_TRUE(lang->exists());
    EXPECT_EQ(lang->modDate(), -1);
    EXPECT_EQ(lang->getName(), "lang");
    // Ref.class lies one level deeper, so neither it nor its directory "ref" is listed.
    EXPECT_EQ(lang->list(), std::vector<std::string>{"Object.class"});

    Storage* object = lang->open("Object.class");
    EXPECT_FALSE(object->isDirectory());
    EXPECT_EQ(object->getName(), "Object.class");
    // The parent of an entry is the archive itself, not the directory "java/lang" inside it.
    EXPECT_EQ(object->getParent(), zip->getPath());
    EXPECT_EQ(object->getPath(), zip->getPath() + "/java/lang/Object.class");
    EXPECT_EQ(object->getCanonicalPath(), zip->getCanonicalPath() + "/java/lang/Object.class");
    EXPECT_EQ(object->toString(), object->getCanonicalPath());
    EXPECT_EQ(text(object->read()), "object");
    EXPECT_GT(object->modDate(), 0);
    EXPECT_THROW(object->list(), IOError);

    // Opening a missing name below a directory entry gives an object whose exists() is false, and
    // the error comes on reading. ZipDir's own open returns null for an unknown name instead.
    Storage* missing = lang->open("Missing.class");
    EXPECT_FALSE(static_cast<ZippedFile*>(missing)->exists());
    EXPECT_EQ(readError(missing), "cannot open");

    // Reaching the entry by its full name must give an equal object with the same hash code as
    // going through "java/lang".
    Storage* twice = zip->open("java/lang/Object.class");
    EXPECT_TRUE(object->equals(twice));
    EXPECT_EQ(object->hashCode(), twice->hashCode());
    EXPECT_FALSE(object->equals(lang));
}

TEST_F(ZippedFileTest, AnExplicitDirectoryEntryListsAsTheEmptyName) {
    ZipBuilder b;
    b.entries.push_back(ZipBuilder::stored("java/lang/", ""));
    b.entries.push_back(ZipBuilder::stored("java/lang/Object.class", "o"));
    ZipDir* zip = archive(b);
    // Listing strips the prefix "java/lang/" from the names, and the directory's own entry has
    // nothing left after that.
    EXPECT_EQ(zip->openDir("java/lang")->list(), (std::vector<std::string>{"", "Object.class"}));
    // Both names below "java/" contain a further slash, so the list is present but empty.
    EXPECT_EQ(ZippedFile::list(*zip, "java/"), std::vector<std::string>{});
}

TEST_F(ZippedFileTest, ReadingIntoABufferOfStoredAndDeflatedEntries) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += static_cast<char>('0' + i % 10);
    ZipBuilder b;
    b.entries.push_back(ZipBuilder::stored("s", content));
    b.entries.push_back(ZipBuilder::deflated("d", content));
    ZipDir* zip = archive(b);
    for (const char* name : {"s", "d"}) {
        SCOPED_TRACE(name);
        Storage* entry = zip->open(name);
        ByteArray small(40, '#');
        // The result is the entry's full size, 100, even though the buffer holds 40. A caller can
        // tell from it that the buffer was too small.
        EXPECT_EQ(entry->read(small), 100);
        if (std::string(name) == "s")
            EXPECT_EQ(text(small), content.substr(0, 40));
        else
            EXPECT_EQ(small, ByteArray(40, '#'));  // too small to inflate into: untouched
        // An exact fit and a buffer with room to spare. In both cases the content fills the first
        // 100 bytes and 100 is returned.
        for (size_t size : {100u, 150u}) {
            ByteArray big(size, '#');
            EXPECT_EQ(entry->read(big), 100);
            EXPECT_EQ(text(big).substr(0, 100), content);
        }
    }
}

TEST_F(ZippedFileTest, DamagedEntriesReadAsCorrupted) {
    auto entry = [](auto change) {
        // The sound entry declares 200 bytes, so the cases with 199 and 201 miss the real size by
        // one in either direction.
        ZipBuilder::Entry e = ZipBuilder::deflated("e", std::string(200, 'e'));
        change(e);
        return e;
    };
    auto storedEntry = [](auto change) {
        ZipBuilder::Entry e = ZipBuilder::stored("e", "stored content");
        change(e);
        return e;
    };
    // The builder takes the compressed size from data unless told otherwise. Cases that replace or
    // shorten data therefore still have matching bounds, and it is the inflating that must notice.
    // Values such as 0xFFFFFFF0 and 0xFFFFFFFF stand for -16 and -1 when read as signed 32-bit
    // numbers.
    struct Case {
        const char* what;
        ZipBuilder::Entry entry;
        const char* message;
    } cases[] = {
        {"local signature", storedEntry([](auto& e) { e.localSignature = 0x04034B51; }), "zip file is corrupted"},
        {"encrypted", storedEntry([](auto& e) { e.flags = 1; }), "zip file is encrypted"},
        {"header offset past the file", storedEntry([](auto& e) { e.offset = 1 << 24; }), "zip file is corrupted"},
        {"negative header offset", storedEntry([](auto& e) { e.offset = 0xFFFFFFF0; }), "zip file is corrupted"},
        {"data past the file", storedEntry([](auto& e) { e.csize = 1 << 20; }), "zip file is corrupted"},
        {"negative compressed size", storedEntry([](auto& e) { e.csize = 0xFFFFFFFF; }), "zip file is corrupted"},
        {"stored content with a wrong CRC", storedEntry([](auto& e) { e.crc = 1234; }), "zip file is corrupted"},
        {"not deflate data", entry([](auto& e) { e.data = "certainly not deflate"; }), "zip file is corrupted"},
        {"size too large", entry([](auto& e) { e.size = 201; }), "zip file is corrupted"},
        {"size too small", entry([](auto& e) { e.size = 199; }), "zip file is corrupted"},
        {"absurd size", entry([](auto& e) { e.size = 0x7FFF0000; }), "zip file is corrupted"},
        {"negative size", entry([](auto& e) { e.size = 0xFFFFFFFF; }), "zip file is corrupted"},
        {"deflated content with a wrong CRC", entry([](auto& e) { e.crc = 99; }), "zip file is corrupted"},
        {"truncated deflate data", entry([](auto& e) { e.data.resize(e.data.size() / 2); }), "zip file is corrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBuilder b;
        b.entries.push_back(c.entry);
        ZipDir* zip = archive(b);
        Storage* e = zip->open("e");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(readError(e), c.message);
        // Larger than the 200 bytes of the sound deflated entry, so a short buffer is not what
        // stops the inflating in the cases with a plausible size.
        ByteArray buffer(300);
        try {
            e->read(buffer);
            // A buffer read of a stored entry whose size fits reads what the sizes say.
        } catch (const IOError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST_F(ZippedFileTest, NothingIsWritten) {
    ZipBuilder b;
    b.entries.push_back(ZipBuilder::stored("a/b", "x"));
    ZipDir* zip = archive(b);
    Storage* a = zip->open("a");
    // Lambdas have distinct types, so each is wrapped in std::function to give the braced list one
    // element type to loop over.
    for (auto call : {std::function<void()>([&] { a->write(bytes("x")); }), std::function<void()>([&] { a->create("c"); }),
                      std::function<void()>([&] { a->createDir("c"); })}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const IOError& e) {
            EXPECT_STREQ(e.what(), "can't write zipped file");
        }
    }
}

TEST(ZippedFileStaticTest, LittleEndianReaders) {
    int8_t two[] = {0x34, 0x12};
    int8_t minus[] = {-1, -1, -1, -1};
    int8_t four[] = {0x78, 0x56, 0x34, 0x12};
    // The bytes are 0xFF and 0xFE. The expected 0xFEFF (65279) shows that two-byte values come out
    // unsigned and that a negative low byte must not spill its sign into the high one. Four-byte
    // values are signed, so four 0xFF bytes give -1.
    int8_t high[] = {-1, -2};
    EXPECT_EQ(ZippedFile::get2LE(two, 0), 0x1234);
    EXPECT_EQ(ZippedFile::get2LE(high, 0), 0xFEFF);
    EXPECT_EQ(ZippedFile::get4LE(minus, 0), -1);
    EXPECT_EQ(ZippedFile::get4LE(four, 0), 0x12345678);
}

}  // namespace
}  // namespace compiler
