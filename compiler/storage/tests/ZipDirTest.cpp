/*
 * Tests an archive seen as a directory: finding and listing entries, time stamps, equality,
 * closing and the refusal of writes. Archives come from Python, from the JDK's jar tool or from
 * ZipBuilder, are written to the scratch directory and then opened by path through ZipDir. An
 * archive that cannot be indexed, or that has been closed, answers with false, null or no list
 * instead of raising. IOError is left for reads of entries and for operations a directory does not
 * support.
 */
#include "compiler/storage/zip/ZipDir.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>

#include "StorageTestSupport.h"
#include "compiler/storage/zip/Inflate.h"
#include "compiler/storage/zip/ZippedFile.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"

namespace compiler {
namespace {

using testing::bytes;
using testing::text;
using testing::ZipBuilder;

// An archive made by Python's zipfile: stored and deflated entries, an
// explicit directory entry, and a comment holding a stray end signature.
const char* mixedArchive = R"(
import zipfile
with zipfile.ZipFile('mixed.zip', 'w') as z:
    z.comment = b'made for a test: PK\x05\x06 is not the end record' + b'.' * 40
    def add(name, data, method):
        info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 13, 45, 30))
        info.compress_type = method
        z.writestr(info, data)
    add('java/lang/', b'', zipfile.ZIP_STORED)
    add('java/lang/Object.class', b'\xca\xfe\xba\xbe' + bytes(range(256)) * 40, zipfile.ZIP_DEFLATED)
    add('java/lang/ref/Ref.class', b'ref', zipfile.ZIP_STORED)
    add('a/a.class', b'', zipfile.ZIP_DEFLATED)
    add('a/B.class', b'B' * 100, zipfile.ZIP_DEFLATED)
    add('README', b'hello', zipfile.ZIP_DEFLATED)
    add('A.class', b'A' * 100, zipfile.ZIP_STORED)
)";

class ZipDirTest : public testing::ScratchDir {
protected:
    // The file is written first because ZipDir gets nothing but its path. Calls with the same name
    // overwrite the earlier file.
    ZipDir* archive(const std::string& name, const std::string& content) {
        writeFile(name, content);
        return make<ZipDir>(path(name));
    }
    // What every unreadable archive answers.
    static void expectUnreadable(ZipDir* zip) {
        EXPECT_FALSE(zip->isDirectory());
        EXPECT_FALSE(zip->list().has_value());
        EXPECT_EQ(zip->open("a"), nullptr);
        EXPECT_EQ(zip->entryCount(), 0);
    }
};

TEST_F(ZipDirTest, APythonArchiveIsSortedByCharacterCodeAndListsItsTopLevelFiles) {
    python(mixedArchive);
    auto zip = make<ZipDir>(path("mixed.zip"));
    ASSERT_TRUE(zip->isDirectory());
    // The order is by character code, not the order of adding: capitals come before small letters,
    // so "a/B.class" (B is 0x42) precedes "a/a.class" (a is 0x61). This puts "a/a.class" at index
    // 3.
    EXPECT_EQ(zip->filenames, (std::vector<std::string>{"A.class", "README", "a/B.class", "a/a.class", "java/lang/",
                                                         "java/lang/Object.class", "java/lang/ref/Ref.class"}));
    // The top-level list leaves out names with a slash, so neither packages nor the explicit
    // "java/lang/" entry show up.
    EXPECT_EQ(zip->list(), (std::vector<std::string>{"A.class", "README"}));
    EXPECT_EQ(zip->index("a/a.class"), 3);
    EXPECT_EQ(zip->index("a/A.class"), -1);
    // No entry has this exact name; it counts as a path because "java/lang/ref/Ref.class" begins
    // with it.
    EXPECT_TRUE(zip->hasPath("java/lang/ref/"));
    EXPECT_FALSE(zip->hasPath("java/util/"));

    EXPECT_EQ(text(zip->open("README")->read()), "hello");
    EXPECT_EQ(zip->open("a/B.class")->read(), ByteArray(100, 'B'));
    // An entry without content reads as an empty array and raises nothing.
    EXPECT_TRUE(zip->open("a/a.class")->read().empty());
    EXPECT_EQ(zip->open("java/lang/Object.class")->read().size(), 4u + 256 * 40);
    EXPECT_NE(zip->open("a"), nullptr);  // an implicit directory
    EXPECT_NE(zip->open("a/B.class"), nullptr);
    // Nothing is named "b" and nothing starts with "b/", so the result is null, unlike "a" above.
    EXPECT_EQ(zip->open("b"), nullptr);
    EXPECT_EQ(zip->openDir("."), zip);
}

TEST_F(ZipDirTest, EntryStampsAreTheDosTimesInTwoSecondUnits) {
    python(mixedArchive);
    auto zip = make<ZipDir>(path("mixed.zip"));
    using namespace std::chrono;
    // The expected stamp counts from 1601-01-01 with no time zone shift. The time of day adds
    // 46800 + 2700 + 30 = 49530 seconds, and the total is halved to get two-second units. The
    // entry's 30 seconds are even, so the halving loses nothing.
    int64_t seconds = (sys_days{2020y / May / 17} - sys_days{1601y / January / 1}).count() * 86400LL +
                      13 * 3600 + 45 * 60 + 30;
    EXPECT_EQ(zip->open("README")->modDate(), seconds / 2);
    // "java/lang/ref" has no entry of its own and so no stamp to report.
    EXPECT_EQ(zip->open("java/lang/ref")->modDate(), -1);
    // The archive's own stamp is -1 while it is held open.
    EXPECT_EQ(zip->modDate(), -1);
    zip->close();
    EXPECT_GT(zip->modDate(), 0);
}

TEST_F(ZipDirTest, AJarMadeByTheJdkReadsBackEveryFile) {
    const char* jar = std::getenv("JAR");
    // The JAR environment variable names the tool on machines where the JDK is installed
    // elsewhere.
    std::string tool = jar ? jar : "/usr/lib/jvm/java-17-openjdk-amd64/bin/jar";
    std::map<std::string, std::string> files;
    for (int i = 0; i < 30; ++i) {
        std::string name = "p" + std::to_string(i % 3) + "/q/C" + std::to_string(i) + ".class";
        // Lengths run from 0 for C0 to 29 * 97 = 2813 bytes for C29, so an empty file is covered
        // as well. Taking i modulo 3 spreads the files over three packages of ten.
        std::string content(static_cast<size_t>(i * 97), static_cast<char>('a' + i % 26));
        files[name] = content;
        writeFile("src/" + name, content);
    }
    writeFile("src/Top.txt", "top");
    files["Top.txt"] = "top";
    // With -C the tool stores names relative to src, which makes them match the keys of files.
    std::string command = "'" + tool + "' cf '" + path("t.jar") + "' -C '" + path("src") + "' .";
    ASSERT_EQ(std::system(command.c_str()), 0);

    auto zip = make<ZipDir>(path("t.jar"));
    ASSERT_TRUE(zip->isDirectory());
    for (const auto& [name, content] : files) {
        Storage* entry = zip->open(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(text(entry->read()), content) << name;
        EXPECT_GT(entry->modDate(), 0);
    }
    EXPECT_NE(text(zip->open("META-INF/MANIFEST.MF")->read()).find("Manifest-Version"), std::string::npos);
    auto top = zip->list();
    ASSERT_TRUE(top);
    // The manifest lies under META-INF/ and therefore is not a top-level file.
    EXPECT_EQ(*top, std::vector<std::string>{"Top.txt"});
    auto p1 = zip->openDir("p1/q");
    ASSERT_NE(p1, nullptr);
    EXPECT_TRUE(p1->isDirectory());
    EXPECT_EQ(p1->list()->size(), 11u);  // ten classes and the directory entry itself ("")
}

TEST_F(ZipDirTest, ThousandsOfEntriesAreAllFound) {
    python(R"(
import zipfile
with zipfile.ZipFile('many.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(6000):
        z.writestr('pkg%d/C%d.class' % (i % 40, i), 'content %d' % i)
)");
    // The index has to hold 6000 names in 40 packages, which makes 150 classes in each; pkg7 is
    // checked for that number below.
    auto zip = make<ZipDir>(path("many.zip"));
    ASSERT_EQ(zip->entryCount(), 6000);
    EXPECT_TRUE(std::is_sorted(zip->filenames.begin(), zip->filenames.end()));
    for (int i = 0; i < 6000; ++i) {
        std::string name = "pkg" + std::to_string(i % 40) + "/C" + std::to_string(i) + ".class";
        ASSERT_GE(zip->index(name), 0) << name;
        // Lookup is checked for all names, but content for one in 97, which comes to 62 reads.
        if (i % 97 == 0) {
            EXPECT_EQ(text(zip->open(name)->read()), "content " + std::to_string(i));
        }
    }
    // The list is present but empty, because each name has a package in front.
    EXPECT_TRUE(zip->list()->empty());
    EXPECT_EQ(zip->openDir("pkg7")->list()->size(), 150u);
}

TEST_F(ZipDirTest, AnEndRecordAcrossTwoWindowsAndAnEmptyArchive) {
    ZipBuilder b;
    b.entries.push_back(ZipBuilder::stored("x", "y"));
    b.comment = std::string(1012, 'c');  // the record starts 10 bytes before the last 1024-byte window
    auto zip = archive("across.zip", b.build());
    ASSERT_TRUE(zip->isDirectory());
    EXPECT_EQ(text(zip->open("x")->read()), "y");

    // Without entries the file is nothing but the 22-byte end record.
    auto empty = archive("empty.zip", ZipBuilder().build());
    EXPECT_TRUE(empty->isDirectory());
    EXPECT_EQ(empty->list(), std::vector<std::string>{});
}

TEST_F(ZipDirTest, ArchivesThatCannotBeIndexedReadAsEmpty) {
    ZipBuilder good;
    good.entries.push_back(ZipBuilder::stored("a/B.class", "data"));
    std::string valid = good.build();
    // Works on a copy of good, so one case's damage does not leak into the next. The sound archive
    // has 120 bytes: a local record of 43, a directory of 55 at offset 43 and an end record of 22.
    auto variant = [&](auto change) {
        ZipBuilder b = good;
        change(b);
        return b.build();
    };
    // The directory cases aim at the bounds arithmetic. A size of 0xFFFFFFFF is -1 as a signed
    // 32-bit number, and added to offset 43 in 32 bits it gives 42, which looks like a place
    // inside the file. The count of 9 faces a directory that holds a single record.
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"tiny", "PK\x05\x06"},
        {"no end record", std::string(3000, 'z')},
        {"truncated end record", valid.substr(0, valid.size() - 3)},
        {"directory offset past the file", variant([](ZipBuilder& b) { b.dirOffset = 1 << 30; })},
        {"directory larger than the file", variant([](ZipBuilder& b) { b.dirSize = 0x7FFFFFF0; })},
        {"directory size wraps", variant([](ZipBuilder& b) { b.dirSize = 0xFFFFFFFF; })},
        {"bad central signature", variant([](ZipBuilder& b) { b.centralSignature = 0x02014B51; })},
        {"more entries than records", variant([](ZipBuilder& b) { b.count = 9; })},
        {"comment length past the end", valid.substr(0, valid.size() - 2) + "\x10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectUnreadable(archive("bad.zip", c.content));
    }
    // A missing file and a real directory with an archive's name must answer just like damaged
    // content, without an exception.
    expectUnreadable(make<ZipDir>(path("missing.zip")));
    std::filesystem::create_directory(path("dir.zip"));
    expectUnreadable(make<ZipDir>(path("dir.zip")));
}

TEST_F(ZipDirTest, ReadOnlyDirectoryOperationsRefuse) {
    python(mixedArchive);
    auto zip = make<ZipDir>(path("mixed.zip"));
    ByteArray buffer(4);
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { zip->read(); }, "can't read directory"},
        {[&] { zip->read(buffer); }, "can't read directory"},
        {[&] { zip->write(bytes("x")); }, "can't write directory"},
        {[&] { zip->create("x"); }, "can't write zipped files"},
        {[&] { zip->createDir("x"); }, "can't write zipped files"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only if the call returned normally, so a silent success counts as a failure
            // too.
            ADD_FAILURE() << c.message;
        } catch (const IOError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ZipDirTest, NamesPathsEqualityAndClose) {
    python(mixedArchive);
    auto zip = make<ZipDir>(path("mixed.zip"));
    // A second object for the same file shows that equality goes by the archive and not by the
    // object's address; equal archives must also have equal hash codes.
    auto again = make<ZipDir>(path("mixed.zip"));
    EXPECT_EQ(zip->getName(), "mixed.zip");
    EXPECT_EQ(zip->getPath(), path("mixed.zip"));
    EXPECT_EQ(zip->getParent(), dir.string());
    EXPECT_EQ(zip->toString(), zip->getCanonicalPath());
    EXPECT_TRUE(zip->equals(again));
    EXPECT_EQ(zip->hashCode(), again->hashCode());

    // Fetched before the close on purpose: the pointer can still be used afterwards, but reading
    // through it has to raise an IOError.
    Storage* entry = zip->open("README");
    zip->close();
    EXPECT_FALSE(zip->isDirectory());
    EXPECT_EQ(zip->open("README"), nullptr);
    EXPECT_FALSE(zip->list().has_value());
    EXPECT_THROW(entry->read(), IOError);
}

// The output buffer's size is part of the check. For 5000 bytes of content, buffers of 4999 and
// 5001 must both fail, so a caller learns of a wrong size in the directory from the result alone.
TEST(InflateTest, OnlyAnExactlySizedCompleteStreamSucceeds) {
    std::string plain(5000, 'q');
    std::string raw = ZipBuilder::deflateRaw(plain);
    ByteArray in(raw.begin(), raw.end());
    ByteArray exact(plain.size()), shorter(plain.size() - 1), longer(plain.size() + 1);
    EXPECT_TRUE(inflateFully(exact, in));
    EXPECT_EQ(text(exact), plain);
    EXPECT_FALSE(inflateFully(shorter, in));
    EXPECT_FALSE(inflateFully(longer, in));
    ByteArray truncated(in.begin(), in.begin() + static_cast<long>(in.size() / 2));
    EXPECT_FALSE(inflateFully(exact, truncated));
    ByteArray garbage = bytes("this is not deflate data at all");
    EXPECT_FALSE(inflateFully(exact, garbage));
}

// No content is compared here. The test passes if reading ends normally or with an IOError;
// another exception type would escape readAll and fail it.
TEST_F(ZipDirTest, DamagedArchivesNeverCrash) {
    python(mixedArchive);
    std::string original = readFile("mixed.zip");
    // The fixed seed gives the same sequence of positions and values on each run, so a failing
    // round can be repeated.
    std::mt19937 random(12345);
    auto readAll = [](ZipDir* zip) {
        // Loops over a copy of the names, so it does not depend on the archive's own list staying
        // unchanged while entries are opened.
        for (const std::string& name : std::vector<std::string>(zip->filenames)) {
            try {
                if (Storage* entry = zip->open(name)) {
                    entry->read();
                    // Sixteen bytes are too few for most of the entries, which takes the buffer
                    // read through its short-buffer case. If the full read above raises, this read
                    // and the list are skipped for that entry.
                    ByteArray small(16);
                    entry->read(small);
                    entry->list();
                }
            } catch (const IOError&) {
            }
        }
    };
    // Each round in a zone of its own, so the archives it opens are closed.
    auto inOwnZone = [](auto body) {
        Zone zone;
        Zone* previous = Zone::setCurrent(&zone);
        body();
        // The previous zone must be current again before the local one is destroyed at the closing
        // brace, or the current zone would point at a dead object.
        Zone::setCurrent(previous);
    };
    for (int round = 0; round < 300; ++round) {
        std::string damaged = original;
        int changes = 1 + static_cast<int>(random() % 4);
        // A random byte may equal the one it replaces, so a round can leave the archive partly or
        // wholly undamaged.
        for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = static_cast<char>(random());
        inOwnZone([&] { readAll(archive("fuzz.zip", damaged)); });
    }
    // Truncated at every length.
    ZipBuilder b;
    // One deflated and one stored entry, so the cuts pass through both kinds of data. The archive
    // is kept small because the loop writes and opens a file for each of its lengths.
    b.entries.push_back(ZipBuilder::deflated("d", std::string(300, 'd')));
    b.entries.push_back(ZipBuilder::stored("s", "stored"));
    std::string small = b.build();
    for (size_t n = 0; n < small.size(); ++n) inOwnZone([&] { readAll(archive("cut.zip", small.substr(0, n))); });
}

}  // namespace
}  // namespace compiler
