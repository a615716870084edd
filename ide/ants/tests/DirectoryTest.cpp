/*
 * Checks the directory objects that TDirectoryManager hands out for folders on disk and for
 * folders inside archives. The fixture writes a small tree, packs its classes folder into lib.jar
 * and connects the zip system, so both kinds are reached through the same interface. Paths are in
 * internal form, with backslashes, and an archive folder is written as "[archive]\inner". Listings
 * are compared sorted, while comparing object pointers shows that one folder is cached as one
 * object. The watching test also installs a main dispatcher and runs its loop, which the change
 * notice needs to arrive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TreeFixture.h"
#include "ide/ants/Directory.h"
#include "ide/ants/ZipDirectory.h"
#include "ide/util/DebugTrace.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"
#include "ide/ants/Url.h"
#include "platform/Dispatcher.h"

using namespace ide::ants;
using ide::IDirectory;
using ide::StringList;
using treefixture::Tree;

namespace {

// Sorts a copy by byte value, so a dot comes before capitals and capitals before small letters:
// .dotfile, A.java, Case.txt, b.txt. Expected lists have to be written in that order.
std::vector<std::string> Sorted(StringList& l) {
    auto v = l.Strings();
    std::sort(v.begin(), v.end());
    return v;
}

// Takes a plain pointer and holds no reference, so the caller has to keep the directory alive
// during the call.
std::vector<std::string> Files(IDirectory* d) {
    StringList l;
    d->GetFileNames(l);
    return Sorted(l);
}

std::vector<std::string> Dirs(IDirectory* d) {
    StringList l;
    d->GetSubdirectoryNames(l);
    return Sorted(l);
}

// For streams that are expected to open. Where an open should be refused, the tests compare the
// result of OpenFile with nullptr instead.
std::string ReadAll(ide::IStream* s) {
    ide::VirtualStream v(s);
    return v.ReadAll();
}

class DirectoryTest : public ::testing::Test {
protected:
    // Case.txt and case.txt, like Sub and sub, are meant as separate entries, so the temporary
    // folder has to lie on a case-sensitive file system. Elsewhere the second write would replace
    // the first.
    void SetUp() override {
        t.Write("src/com/acme/A.java", "class A {}");
        t.Write("src/com/acme/b.txt", "b");
        t.Write("src/com/acme/.dotfile", "d");
        t.Write("src/com/acme/Case.txt", "upper");
        t.Write("src/com/acme/case.txt", "lower");
        t.Mkdir("src/com/acme/.hidden");
        t.Mkdir("src/com/acme/sub");
        t.Mkdir("src/com/acme/Sub");
        t.Write("classes/com/acme/C.class", "CAFE");
        t.Write("classes/com/acme/res/x.properties", "k=v");
        // Packed after the class files are written, since the jar takes what is in the folder at
        // this moment.
        treefixture::MakeJar((t / "lib.jar").string(), (t / "classes").string());
        manager.ConnectZipSystem();
    }
    // Declared ahead of the manager, so the manager and its cached directories are destroyed while
    // the tree still exists.
    Tree t;
    TDirectoryManager manager;
};

}  // namespace

// Follows one folder through the cache, the listings, the lookups by name and a refresh. The
// checks build on each other: the early listing is what makes New.java unseen later.
TEST_F(DirectoryTest, FoldersOnDiskAreCachedOnceAndListedWithTheStoredCase) {
    std::string acme = t.Internal("src/com/acme");
    auto d = manager.GetDirectory(acme);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetPath(), acme + "\\");
    // Written with a final backslash, with doubled backslashes, or as parent + name: one object.
    EXPECT_EQ(manager.GetDirectory(acme + "\\").Get(), d.Get());
    EXPECT_EQ(manager.GetDirectory(t.Internal("src") + "\\\\com\\acme").Get(), d.Get());
    EXPECT_EQ(manager.GetDirectory(t.Internal("src\\com"), "acme").Get(), d.Get());
    EXPECT_FALSE(manager.GetDirectory(t.Internal("src/none")));
    EXPECT_FALSE(manager.GetDirectory(""));

    // Dot files are listed, dot folders are not; names differing in case are two entries.
    EXPECT_EQ(Files(d.Get()), (std::vector<std::string>{".dotfile", "A.java", "Case.txt", "b.txt", "case.txt"}));
    EXPECT_EQ(Dirs(d.Get()), (std::vector<std::string>{"Sub", "sub"}));
    // HasSubdirectory ignores case and a final backslash, whereas SubdirectoryExists wants the
    // stored spelling.
    EXPECT_TRUE(d->HasSubdirectory("SUB\\"));
    EXPECT_TRUE(d->SubdirectoryExists("sub"));
    EXPECT_FALSE(d->SubdirectoryExists("SUB"));

    StringList txt;
    // An extension may be given with or without its dot and in either case: "TXT", ".JAVA" and
    // "java" all match here.
    d->GetFileNamesWithExtension("TXT", txt);
    EXPECT_EQ(Sorted(txt), (std::vector<std::string>{"Case.txt", "b.txt", "case.txt"}));
    StringList exts, stripped;
    exts.Add(".JAVA");
    // The last argument asks for names without their extension, so A.java comes back as A.
    d->GetFileNamesWithExtensions(exts, stripped, true);
    EXPECT_EQ(stripped.Strings(), std::vector<std::string>{"A"});
    EXPECT_TRUE(d->HasFileWithExtension("java"));
    EXPECT_FALSE(d->HasFileWithExtension(".class"));

    // A case difference: not "in the directory", one trace line, yet it opens.
    std::vector<std::string> trace;
    // The sink writes to a local vector, so the former one is put back before the test goes on.
    auto old = ide::SetDebugTraceSink([&](const std::string& l) { trace.push_back(l); });
    ide::ResetDebugTrace();
    EXPECT_FALSE(d->IsFileInDir("a.java"));
    EXPECT_TRUE(d->IsFileInDir("A.java"));
    EXPECT_TRUE(d->IsFileInDir("case.txt"));
    ide::SetDebugTraceSink(old);
    // Three lookups leave one line. case.txt adds none, although Case.txt is listed too, because
    // an exact entry exists.
    EXPECT_EQ(trace, std::vector<std::string>{"TBaseDirectory.IsFileInDir[0]: FFileList.Get(A.java) <> a.java"});
    EXPECT_EQ(ReadAll(d->OpenFile("a.java", true)), "class A {}");
    // With two names that differ in case alone, the exact one wins: "lower" is the text of
    // case.txt and "upper" that of Case.txt.
    EXPECT_EQ(ReadAll(d->OpenFile("case.txt", true)), "lower");
    EXPECT_EQ(d->OpenFile("missing.txt", true), nullptr);
    EXPECT_GT(d->GetFileDate("A.java"), 0);
    // A missing file is told by -1, not by 0 or an exception.
    EXPECT_EQ(d->GetFileDate("missing.txt"), -1);

    // The listing stays until a refresh.
    t.Write("src/com/acme/New.java", "n");
    EXPECT_FALSE(d->IsFileInDir("New.java"));
    d->Refresh(true);
    EXPECT_TRUE(d->IsFileInDir("New.java"));

    auto sub = d->GetSubdirectory("Sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetPath(), acme + "\\Sub\\");
    // Two folders that differ in case are two objects, so the cache must not fold the case of disk
    // paths.
    EXPECT_NE(sub.Get(), d->GetSubdirectory("sub").Get());
}

TEST_F(DirectoryTest, JarFoldersListFromOneEntryTable) {
    std::string jar = t.Internal("lib.jar");
    EXPECT_TRUE(TDirectoryManager::IsArchivePath(jar));
    // No such archive is made by the test; the form of the path is enough for the answer.
    EXPECT_TRUE(TDirectoryManager::IsArchivePath("[\\none.zip]\\x"));
    EXPECT_FALSE(TDirectoryManager::IsArchivePath(t.Internal("src")));

    auto root = manager.GetDirectory(jar);
    ASSERT_TRUE(root);
    // The bare path of the jar is turned into the bracketed form of its root folder.
    EXPECT_EQ(root->GetPath(), "[" + jar + "]\\");
    // META-INF is not in the packed classes folder; making the jar adds it.
    EXPECT_EQ(Dirs(root.Get()), (std::vector<std::string>{"META-INF", "com"}));
    auto acme = manager.GetDirectory("[" + jar + "]\\com\\acme");
    ASSERT_TRUE(acme);
    // Going down step by step ends at the same cached object as asking for the full path.
    EXPECT_EQ(acme.Get(), root->GetSubdirectory("com")->GetSubdirectory("acme").Get());
    EXPECT_EQ(acme->GetPath(), "[" + jar + "]\\com\\acme\\");
    EXPECT_EQ(Files(acme.Get()), std::vector<std::string>{"C.class"});
    EXPECT_EQ(Dirs(acme.Get()), std::vector<std::string>{"res"});
    EXPECT_EQ(ReadAll(acme->OpenFile("C.class", true)), "CAFE");
    EXPECT_EQ(ReadAll(acme->OpenFile("c.CLASS", true)), "CAFE");  // found through the entry table
    EXPECT_EQ(acme->OpenFile("C.class", false), nullptr);           // archives are read-only
    EXPECT_GT(acme->GetFileDate("C.class"), 0);
    EXPECT_EQ(acme->GetFileDate("none.class"), -1);
    EXPECT_TRUE(acme->SubdirectoryExists("res"));
    EXPECT_FALSE(acme->SubdirectoryExists("none"));
    // Another case of an inner folder finds the stored folder.
    auto upper = manager.GetDirectory("[" + jar + "]\\COM\\ACME");
    ASSERT_TRUE(upper);
    // The path shows the stored spelling, not the one asked with. Inside an archive the case is
    // forgiven, unlike on disk.
    EXPECT_EQ(upper->GetPath(), "[" + jar + "]\\com\\acme\\");
    EXPECT_FALSE(manager.GetDirectory("[" + jar + "]\\com\\none"));
    EXPECT_FALSE(manager.GetDirectory("[" + t.Internal("none.jar") + "]\\com"));
}

TEST_F(DirectoryTest, ArchiveWithoutFolderEntriesAndDamagedArchives) {
    // The entries are files alone, so the folders p and p/q have to be derived from the names
    // below them.
    treefixture::MakeZip((t / "flat.zip").string(),
                         {{"p/q/R.class", "R"}, {"p/q/S.java", "S"}, {"p/T.txt", "T"}, {"top.txt", "x"}});
    std::string zip = t.Internal("flat.zip");
    auto p = manager.GetDirectory("[" + zip + "]\\p");
    ASSERT_TRUE(p);  // no entry of its own, but entries below it
    EXPECT_EQ(Files(p.Get()), std::vector<std::string>{"T.txt"});
    EXPECT_EQ(Dirs(p.Get()), std::vector<std::string>{"q"});
    auto q = manager.GetDirectory("[" + zip + "]\\p\\q\\");
    ASSERT_TRUE(q);
    EXPECT_EQ(Files(q.Get()), (std::vector<std::string>{"R.class", "S.java"}));
    // The temporary reference lives to the end of the full expression, so the directory outlasts
    // the listing.
    EXPECT_EQ(Files(manager.GetDirectory(zip).Get()), std::vector<std::string>{"top.txt"});
    auto entries = manager.GetArchiveEntries(zip);
    ASSERT_TRUE(entries);
    // Entry names use backslashes in the table, and a folder is told from a file by its final
    // backslash.
    EXPECT_TRUE(entries->ContainsExact("p\\q\\"));
    EXPECT_TRUE(entries->ContainsExact("p\\q\\R.class"));

    // Not an archive: no directory, nothing cached, asked again next time.
    t.Write("bad.jar", "not a zip");
    // Counted after the good archive is cached, so that a change could come from the two failed
    // requests alone.
    size_t before = manager.CachedCount();
    EXPECT_FALSE(manager.GetDirectory(t.Internal("bad.jar")));
    EXPECT_FALSE(manager.GetDirectory("[" + t.Internal("bad.jar") + "]\\a"));
    EXPECT_EQ(manager.CachedCount(), before);
}

TEST_F(DirectoryTest, ListsFromManyThreadsAtOnce) {
    // Directories and their archive folders used from several threads: no
    // deadlock between the manager's and the directories' locks.
    std::string jar = t.Internal("lib.jar");
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                auto a = manager.GetDirectory("[" + jar + "]\\com\\acme\\res");
                auto b = manager.GetDirectory(t.Internal("src/com/acme"));
                if (a && a->IsFileInDir("x.properties") && b && b->IsFileInDir("A.java")) ++found;
                // Drops the listing while other threads may be reading it, so that relisting and
                // lookups overlap.
                b->Refresh(true);
            }
        });
    for (auto& th : threads) th.join();
    // Four threads with 50 rounds each. A single lookup that misses during a refresh makes the sum
    // fall short.
    EXPECT_EQ(found.load(), 200);
}

TEST_F(DirectoryTest, AWatchedFolderForgetsItsListingAndTellsItsListeners) {
    platform::LoopDispatcher main;
    // Installed before the watch begins. The dispatcher is a local, so it is taken out again at
    // the end, after the manager has disconnected.
    platform::SetMainDispatcher(&main);
    auto d = manager.GetDirectory(t.Internal("src/com/acme"));
    ASSERT_TRUE(d);
    // Puts a listing without Late.java into the cache. Without this step the later check would
    // pass even if the change were missed.
    EXPECT_FALSE(d->IsFileInDir("Late.java"));
    struct Counter {
        std::atomic<int> calls{0};
        void* sender = nullptr;
        static void On(void* self, void* sender) {
            auto* c = static_cast<Counter*>(self);
            // The sender is stored before the atomic count goes up, so whoever sees the count also
            // sees the sender.
            c->sender = sender;
            ++c->calls;
        }
    } counter;
    d->AddChangeListener(&Counter::On, &counter);
    d->AddChangeListener(&Counter::On, &counter);  // once only
    EXPECT_TRUE(ide::IsDirectoryWatched(d->GetPath()));
    t.Write("src/com/acme/Late.java", "late");
    // Waits for at most 200 rounds of 50 ms, ten seconds in all, and stops at the first notice.
    for (int i = 0; i < 200 && counter.calls == 0; ++i) main.RunFor(50);
    // At least one, since a single write may be reported as several changes.
    EXPECT_GE(counter.calls.load(), 1);
    EXPECT_EQ(counter.sender, static_cast<void*>(d.Get()));
    EXPECT_TRUE(d->IsFileInDir("Late.java"));
    // One removal ends the watch although the listener was added twice, which shows that the
    // second adding did not count.
    d->RemoveChangeListener(&Counter::On, &counter);
    EXPECT_FALSE(ide::IsDirectoryWatched(d->GetPath()));
    manager.Disconnect();
    platform::SetMainDispatcher(nullptr);
}

TEST(DirectoryList, ListOperationsAndSortByPath) {
    Tree t;
    t.Mkdir("b");
    t.Mkdir("A");
    t.Mkdir("c");
    TDirectoryManager manager;
    TDirectoryList list;
    list.Add(manager.GetDirectory(t.Internal("c")));
    list.Add(manager.GetDirectory(t.Internal("b")));
    list.Insert(0, manager.GetDirectory(t.Internal("A")));
    // The same folder a second time: the list keeps duplicates, and sorting leaves them side by
    // side.
    list.Add(manager.GetDirectory(t.Internal("b")));
    list.Sort();
    std::vector<std::string> paths;
    // The final backslash has to go first, or no file name would be left behind it to extract.
    for (int i = 0; i < list.GetCount(); ++i) paths.push_back(ExtractFileName(ide::RemoveTrailingBackslash(list.Get(i)->GetPath())));
    EXPECT_EQ(paths, (std::vector<std::string>{"A", "b", "b", "c"}));
    // The manager returns its cached object again, so the pointer is found, at index 3 behind A, b
    // and b.
    EXPECT_EQ(list.IndexOf(manager.GetDirectory(t.Internal("c")).Get()), 3);
    list.Delete(0);
    EXPECT_EQ(list.GetCount(), 3);
    // Three entries are left, so 2 is the last valid index and 3 throws.
    EXPECT_THROW(list.Get(3), ide::EListError);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}
