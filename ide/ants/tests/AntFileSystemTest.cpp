/*
 * Drives one file system object with names of plain files, class files and archive entries, and
 * checks which underlying system each reaches and how its name is rewritten on the way. Archive
 * entries can be read but not changed, while disk files can also be renamed and deleted. The steps
 * share one directory tree and depend on their order: A.java is read first, then renamed to
 * C.java, then deleted.
 */
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "ide/ants/AntFileSystem.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"

using namespace ide::ants;
using treefixture::Tree;

TEST(AntFileSystem, RoutesNodeNamesToTheDiskOrToArchiveEntries) {
    Tree t;
    t.Write("src/A.java", "class A {}");
    t.Write("src/B.CLASS", "CAFEBABE");
    t.Write("jar/p/E.txt", "entry");
    treefixture::MakeJar((t / "lib.jar").string(), (t / "jar").string());
    TDirectoryManager dirs;
    dirs.ConnectZipSystem();
    TAntHill hill;
    TAntFileSystem& fs = hill.FileSystem();
    EXPECT_EQ(fs.GetName(), "Moxet");

    std::string java = "file:///" + t.Internal("src\\A.java");
    // ChooseFileSystem rewrites its argument, so a copy is passed and java keeps the URL for the
    // later checks.
    std::string name = java;
    // One of the two calls sees the name already shortened by the other, so a plain path must lead
    // to the same system as the URL.
    EXPECT_EQ(&fs.ChooseFileSystem(name), &fs.ChooseFileSystem(name));
    EXPECT_EQ(name, t.Internal("src\\A.java"));  // the disk gets the plain path
    std::string cls = "file:///" + t.Internal("src\\B.CLASS");
    std::string clsName = cls;
    ide::VirtualFileSystem& clsFs = fs.ChooseFileSystem(clsName);
    EXPECT_EQ(clsName, cls);  // a class file (any case) goes to the archive side, unchanged
    EXPECT_NE(&clsFs, &fs.ChooseFileSystem(name));

    EXPECT_EQ(fs.OpenStream(java, 0)->ReadAll(), "class A {}");
    EXPECT_EQ(fs.OpenStream(cls, 0)->ReadAll(), "CAFEBABE");
    EXPECT_TRUE(fs.IsReadOnly(cls));
    EXPECT_FALSE(fs.IsReadOnly(java));
    EXPECT_EQ(fs.GetWorkFileName(java), t.Internal("src\\A.$$$"));
    // The backup extension is a tilde and the first three letters of the old one, so .java becomes
    // .~jav. A node URL keeps its scheme here, whereas a file URL comes back as a plain path.
    EXPECT_EQ(fs.GetBackupFileName("moxet:java//" + t.Internal("src\\A.java")), "moxet:java//" + t.Internal("src\\A.~jav"));
    EXPECT_EQ(fs.GetBackupFileName(java), t.Internal("src\\A.~jav"));

    // An entry is named by its archive's path in brackets, followed by the path inside it.
    std::string entry = "[" + t.Internal("lib.jar") + "]\\p\\E.txt";
    EXPECT_TRUE(fs.FileExists(entry));
    EXPECT_FALSE(fs.FileExists("[" + t.Internal("lib.jar") + "]\\p\\none.txt"));
    EXPECT_EQ(fs.OpenStream(entry, 0)->ReadAll(), "entry");
    EXPECT_GT(fs.FileAge(entry), 0);
    EXPECT_TRUE(fs.IsReadOnly(entry));
    EXPECT_FALSE(fs.DeleteFile(entry));
    EXPECT_FALSE(fs.Rename(entry, t.Internal("x.txt")));
    // Opening an entry for creation gives an empty stream and writes nothing.
    auto created = fs.OpenStream(entry, 0xFFFF);
    EXPECT_EQ(created->Size(), 0);
    EXPECT_EQ(fs.OpenStream(entry, 0)->ReadAll(), "entry");

    // Node URL to node URL: the files behind them are renamed.
    EXPECT_TRUE(fs.Rename("moxet:java//" + t.Internal("src\\A.java"), "moxet:java//" + t.Internal("src\\C.java")));
    EXPECT_TRUE(fs.FileExists("file:///" + t.Internal("src\\C.java")));
    EXPECT_FALSE(fs.FileExists(java));
    EXPECT_TRUE(fs.DeleteFile("file:///" + t.Internal("src\\C.java")));
    EXPECT_EQ(fs.FileAge("file:///" + t.Internal("src\\C.java")), -1);

    // ftp and http names have no file system: every operation refuses.
    EXPECT_FALSE(fs.FileExists("http://host/x.html"));
    EXPECT_THROW(fs.OpenStream("ftp://host/x.txt", 0), ide::EFOpenError);
}
