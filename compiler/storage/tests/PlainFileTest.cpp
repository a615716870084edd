#include "compiler/storage/plain/PlainFile.h"

#include <algorithm>
#include <functional>

#include "StorageTestSupport.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"

namespace compiler {
namespace {

using testing::bytes;
using testing::text;

class PlainFileTest : public testing::ScratchDir {
protected:
    static std::string error(const std::function<void()>& call) {
        try {
            call();
        } catch (const IOError& e) {
            return e.what();
        }
        return "no error";
    }
    size_t entriesIn(const std::string& name) const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir / name), {}));
    }
};

TEST_F(PlainFileTest, ReadIntoABufferAnswersTheWholeSize) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += static_cast<char>(i);
    writeFile("f", content);
    PlainFile file(path("f"));
    ByteArray small(64, '#');
    EXPECT_EQ(file.read(small), 100);
    EXPECT_EQ(text(small), content.substr(0, 64));
    ByteArray big(200, '#');
    EXPECT_EQ(file.read(big), 100);
    EXPECT_EQ(text(big), content + std::string(100, '#'));
    EXPECT_EQ(text(file.read()), content);
    writeFile("empty", "");
    EXPECT_TRUE(PlainFile(path("empty")).read().empty());
}

TEST_F(PlainFileTest, WritesReplaceTheWholeFile) {
    PlainFile file(path("out"));
    file.write(bytes("first, longer"), 0, 13);
    file.write(bytes("xsecondx"), 1, 6);
    EXPECT_EQ(readFile("out"), "second");
    EXPECT_EQ(entriesIn(""), 1u);  // no temporary file is left behind
}

TEST_F(PlainFileTest, AWriteReplacesTheFileAtomically) {
    writeFile("C.class", "old class");
    std::filesystem::permissions(path("C.class"), std::filesystem::perms(0640));
    // A second name for the old file shows that it was replaced, not truncated.
    std::filesystem::create_hard_link(path("C.class"), path("old-link"));
    PlainFile dirFile(dir.string());
    Storage* created = dirFile.create("C.class");
    ASSERT_NE(created, nullptr);
    // Until the write, the old content stands.
    EXPECT_EQ(readFile("C.class"), "old class");
    created->write(bytes("new class"));
    EXPECT_EQ(readFile("C.class"), "new class");
    EXPECT_EQ(readFile("old-link"), "old class");
    EXPECT_EQ(std::filesystem::status(path("C.class")).permissions(), std::filesystem::perms(0640));

    // A create that is closed without a write keeps the old file.
    Storage* abandoned = dirFile.create("C.class");
    abandoned->close();
    EXPECT_EQ(readFile("C.class"), "new class");
    EXPECT_EQ(entriesIn(""), 2u);
}

TEST_F(PlainFileTest, OpenOutputsCloseAtTheEndOfTheProcess) {
    // A tool that ends without destroying its storages closes what create()
    // opened: no temporary file stays, the old file stands, written ones keep.
    writeFile("Old.class", "old class");
    PlainFile root(dir.string());
    Storage* written = root.create("New.class");
    ASSERT_NE(written, nullptr);
    written->write(bytes("new class"));
    ASSERT_NE(root.create("Old.class"), nullptr);
    ASSERT_NE(root.create("Never.class"), nullptr);
    EXPECT_EQ(entriesIn(""), 4u);
    PlainFile::closeOpenOutputs();
    EXPECT_EQ(entriesIn(""), 2u);
    EXPECT_EQ(readFile("Old.class"), "old class");
    EXPECT_EQ(readFile("New.class"), "new class");
    PlainFile::closeOpenOutputs();
    EXPECT_EQ(entriesIn(""), 2u);
}

TEST_F(PlainFileTest, CreateOpensForWritingOnly) {
    PlainFile root(dir.string());
    Storage* created = root.create("A.class");
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(created->isDirectory());
    EXPECT_EQ(error([&] { created->read(); }), "read from output stream");
    EXPECT_EQ(error([&] { created->list(); }), "not a directory");
    created->write(bytes("abc"));
    EXPECT_EQ(text(created->read()), "abc");

    std::filesystem::create_directory(path("sub"));
    EXPECT_EQ(root.create("sub"), nullptr);
    EXPECT_EQ(root.create("missing/A.class"), nullptr);
    PlainFile file(path("A.class"));
    EXPECT_EQ(file.create("x"), nullptr);
}

TEST_F(PlainFileTest, FailuresOfReadAndWriteNameThePath) {
    PlainFile missing(path("missing"));
    EXPECT_NE(error([&] { missing.read(); }).find(path("missing")), std::string::npos);
    PlainFile directory(dir.string());
    EXPECT_NE(error([&] { directory.read(); }), "no error");
    PlainFile nowhere(path("no/such/dir/file"));
    EXPECT_NE(error([&] { nowhere.write(bytes("x")); }).find(path("no/such/dir/file")), std::string::npos);
    EXPECT_NE(error([&] { directory.write(bytes("x")); }), "no error");
}

TEST_F(PlainFileTest, OpenOpenDirCreateDirAndList) {
    PlainFile root(dir.string());
    EXPECT_EQ(root.open("child"), nullptr);
    Storage* child = root.openDir("child");
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->isDirectory());
    EXPECT_FALSE(child->list().has_value());

    Storage* a = root.createDir("a");
    EXPECT_TRUE(a->isDirectory());
    Storage* b = a->createDir("b");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_EQ(b->getPath(), path("a/b"));
    EXPECT_TRUE(root.createDir("a")->isDirectory());  // existing: no error
    EXPECT_FALSE(root.createDir("x/y")->isDirectory());  // one level only

    writeFile("a/F.java", "class F {}");
    auto names = *a->list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"F.java", "b"}));
    EXPECT_NE(root.open("a/F.java"), nullptr);
    EXPECT_NE(root.open("a"), nullptr);
    EXPECT_FALSE(PlainFile(path("a/F.java")).list().has_value());
    EXPECT_EQ(PlainFile(path("a/F.java")).open("x"), nullptr);
}

TEST_F(PlainFileTest, NamesPathsStampsAndEquality) {
    writeFile("p/Q.java", "x");
    PlainFile q(path("p/Q.java"));
    EXPECT_EQ(q.getName(), "Q.java");
    EXPECT_EQ(q.getPath(), path("p/Q.java"));
    EXPECT_EQ(q.getParent(), path("p"));
    EXPECT_EQ(PlainFile("Q.java").getParent(), "");
    EXPECT_EQ(PlainFile(path("p/./../p/Q.java")).getCanonicalPath(), q.getCanonicalPath());
    EXPECT_EQ(q.toString(), q.getCanonicalPath());
    EXPECT_EQ(q.modDate(), Host::fileTimeStamp(path("p/Q.java")));
    EXPECT_GT(q.modDate(), 0);
    EXPECT_EQ(PlainFile(path("p")).modDate(), -1);
    EXPECT_EQ(PlainFile(path("none")).modDate(), -1);

    PlainFile same(path("p/Q.java"));
    EXPECT_TRUE(q.equals(&same));
    EXPECT_EQ(q.hashCode(), same.hashCode());
    PlainFile m1(path("none")), m2(path("none"));
    EXPECT_TRUE(m1.equals(&m2));
    EXPECT_FALSE(q.equals(&m1));
    EXPECT_TRUE(q.exists());
    EXPECT_FALSE(m1.exists());
}

// Background writes: many files across directories, in order, with the old
// file's permissions, read back at once, and nothing half-written or left over.
TEST_F(PlainFileTest, BackgroundWritesLandInOrderAndReadBack) {
    writeFile("p0/Old.class", "old class");
    std::filesystem::permissions(path("p0/Old.class"), std::filesystem::perms(0640));
    std::filesystem::create_hard_link(path("p0/Old.class"), path("old-link"));
    PlainFile root(dir.string());
    std::vector<std::string> failures;
    auto handler = [&failures](const std::string& name) {
        return [&failures, name](bool, const IOError& e) { failures.push_back(name + ": " + e.what()); };
    };
    PlainFile::startBackgroundWrites();
    Storage* old = root.createDir("p0")->create("Old.class");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(readFile("p0/Old.class"), "old class");
    dynamic_cast<PlainFile*>(old)->writeInBackground(handler("Old"));
    old->write(bytes("new class"));
    // Far more files than one batch, and one path written twice: the last write stands.
    auto write = [&](const std::string& pkg, const std::string& name, const std::string& content) {
        auto* file = dynamic_cast<PlainFile*>(root.createDir(pkg)->create(name));
        ASSERT_NE(file, nullptr);
        file->writeInBackground(handler(name));
        file->write(bytes(content));
    };
    for (int i = 0; i < 300; i++) write("p" + std::to_string(i % 3), "C" + std::to_string(i) + ".class", "class " + std::to_string(i));
    write("p1", "C1.class", "again");
    // What the compiler reads back is what it wrote, before the finish.
    EXPECT_EQ(text(PlainFile(path("p0/Old.class")).read()), "new class");
    EXPECT_NE(root.open("p2/C299.class"), nullptr);
    // A file made and closed without a write leaves nothing.
    root.create("Never.class")->close();
    PlainFile::finishBackgroundWrites();
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(readFile("p0/Old.class"), "new class");
    EXPECT_EQ(readFile("old-link"), "old class");
    EXPECT_EQ(std::filesystem::status(path("p0/Old.class")).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(readFile("p1/C1.class"), "again");
    EXPECT_EQ(readFile("p0/C0.class"), "class 0");
    EXPECT_EQ(readFile("p2/C299.class"), "class 299");
    EXPECT_EQ(entriesIn("p0") + entriesIn("p1") + entriesIn("p2"), 301u);
    EXPECT_EQ(entriesIn(""), 4u);

    // After the finish, files are written at once again.
    Storage* now = root.create("Now.class");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(entriesIn(""), 5u);  // its temporary file
    now->write(bytes("now"));
    EXPECT_EQ(readFile("Now.class"), "now");
}

// A background write that fails comes back at the finish, in the order of the
// writes, with what a plain create or write would have answered; the files
// around it are written and no temporary file stays.
TEST_F(PlainFileTest, BackgroundFailuresComeBackInOrder) {
    std::filesystem::create_directories(path("p/Dir.class"));
    writeFile("p/ReadOnly.class", "kept");
    std::filesystem::permissions(path("p/ReadOnly.class"), std::filesystem::perms(0444));
    PlainFile root(dir.string());
    std::vector<std::string> failures;
    PlainFile::startBackgroundWrites();
    Storage* pkg = root.createDir("p");
    for (std::string name : {"A.class", "Dir.class", "B.class", "ReadOnly.class", "none/C.class", "D.class"}) {
        auto* file = dynamic_cast<PlainFile*>(pkg->create(name));
        ASSERT_NE(file, nullptr);
        file->writeInBackground([&failures, name](bool notCreated, const IOError& e) {
            failures.push_back(name + (notCreated ? " not created: " : ": ") + e.what());
        });
        file->write(bytes(name));
    }
    EXPECT_TRUE(failures.empty());
    PlainFile::finishBackgroundWrites();
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "Dir.class not created: " + path("p/Dir.class") + " (Is a directory)",
                            "ReadOnly.class not created: " + path("p/ReadOnly.class") + " (Permission denied)",
                            "none/C.class not created: " + path("p/none/C.class") + " (No such file or directory)",
                        }));
    EXPECT_EQ(readFile("p/A.class"), "A.class");
    EXPECT_EQ(readFile("p/D.class"), "D.class");
    EXPECT_EQ(readFile("p/ReadOnly.class"), "kept");
    EXPECT_EQ(entriesIn("p"), 5u);

    // Failures known so far can be handed back before the finish; a finish
    // that does not report drops the rest.
    failures.clear();
    PlainFile::startBackgroundWrites();
    auto* dirFile = dynamic_cast<PlainFile*>(pkg->create("Dir.class"));
    dirFile->writeInBackground([&failures](bool, const IOError& e) { failures.push_back(e.what()); });
    dirFile->write(bytes("x"));
    EXPECT_EQ(text(PlainFile(path("p/A.class")).read()), "A.class");
    // A read of the path waits for its write.
    EXPECT_THROW(PlainFile(path("p/Dir.class")).read(), IOError);
    PlainFile::reportBackgroundFailures();
    EXPECT_EQ(failures.size(), 1u);
    PlainFile::finishBackgroundWrites(false);
    EXPECT_EQ(failures.size(), 1u);
}

}  // namespace
}  // namespace compiler
