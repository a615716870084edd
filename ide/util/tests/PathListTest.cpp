/*
 * Exercises path handling on backslash-separated internal paths: conversion to native slashes,
 * semicolon lists, relative and absolute forms, and file lookup along a path string. The early
 * tests are mostly tables of string results, while the absolute-path test needs a real temporary
 * directory. Lookup, help streams and the HTML viewer run against fakes: a FakeServices object is
 * reached through global service pointers and hands out FakeDir objects, whose streams carry their
 * own location as text. Those pointers have to be set before the first lookup and cleared before
 * the fake goes out of scope.
 */
#include "ide/util/PathList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/common/ShellServices.h"
#include "ide/util/PathForm.h"

using namespace ide;
namespace fs = std::filesystem;

TEST(PathForm, ConversionAndExpansion) {
    EXPECT_EQ(ToNativePath("\\home\\u\\A.java"), "/home/u/A.java");
    EXPECT_EQ(ToInternalPath("/home/u/A.java"), "\\home\\u\\A.java");
    // Only the bracketed archive path changes its separators; the entry name behind it already
    // uses slashes.
    EXPECT_EQ(ToNativePath("[\\p\\x.zip]/a/B.class"), "[/p/x.zip]/a/B.class");
    struct Case {
        const char* path;
        const char* base;
        const char* out;
    } cases[] = {
        {"src\\A.java", "\\p", "\\p\\src\\A.java"},
        {"..\\lib\\x.zip", "\\p\\src", "\\p\\lib\\x.zip"},
        {".", "\\p", "\\p"},
        {"\\a\\.\\b\\..\\c\\", "\\x", "\\a\\c\\"},
        {"\\..\\..\\a", "\\x", "\\a"},
        {"a/b", "\\x", "\\x\\a\\b"},
        {"c:\\p\\..\\q", "\\x", "c:\\q"},
        {"\\\\server\\share\\d", "\\x", "\\\\server\\share\\d"},
        {"", "\\x", ""},
    };
    // A relative path is put behind the base and then reduced: "..\lib\x.zip" on "\p\src" drops
    // "src" and gives "\p\lib\x.zip". Rooted, drive and server paths ignore the base, ".." stops
    // at the root, and an empty path stays empty instead of becoming the base.
    for (const auto& c : cases) EXPECT_EQ(ExpandFileName(c.path, c.base), c.out) << c.path;
    EXPECT_EQ(ExpandFileName("x"), CurrentDirectory() + "\\x");
}

TEST(PathList, SplitAndJoin) {
    std::vector<std::string> v;
    // An empty entry between two separators is kept, but the separator at the end adds none, so
    // this text gives three entries.
    SplitPathToList(v, "a;;b;", false);
    EXPECT_EQ(v, (std::vector<std::string>{"a", "", "b"}));
    v.clear();
    SplitPathToList(v, " a;b  ;  c  ", false);  // blanks stay inside entries; the rest loses trailing ones
    EXPECT_EQ(v, (std::vector<std::string>{" a", "b  ", "  c  "}));
    v.clear();
    // Unlike SplitPathToList, this one drops an entry that is already in the list.
    SplitPathToStrings("a;a;b", false, v, false);
    EXPECT_EQ(v, (std::vector<std::string>{"a", "b"}));
    v.clear();
    SplitPathToStrings("A;a", false, v, false);  // file names are case-sensitive here
    EXPECT_EQ(v.size(), 2u);
    v.clear();
    // With the last argument true, entries are expanded against the current directory, but a lone
    // "." is left as it is.
    SplitPathToList(v, ".;x", true);
    EXPECT_EQ(v[0], ".");
    EXPECT_EQ(v[1], CurrentDirectory() + "\\x");

    EXPECT_EQ(JoinPathList({"a", "b"}), "a;b");
    EXPECT_EQ(JoinPathList({""}), "");
    // An empty last entry leaves no separator behind, so this list and {"a"} join to the same
    // text.
    EXPECT_EQ(JoinPathList({"a", ""}), "a");
}

TEST(PathList, MakePathRelativeTable) {
    struct Case {
        const char* base;
        const char* path;
        const char* out;
    } cases[] = {
        {"c:\\p\\src", "c:\\p\\lib\\x.zip", "..\\lib\\x.zip"},
        {"d:\\q", "c:\\p\\lib\\x.zip", "c:\\p\\lib\\x.zip"},
        {"c:\\p", "[c:\\p\\lib\\x.zip]/a/B.class", "[.\\lib\\x.zip]/a/B.class"},
        {"c:\\y", "c:\\x", "\\x"},
        {"c:\\p", "c:\\p\\src\\A.java", ".\\src\\A.java"},
        {"\\home\\u\\p\\src", "\\home\\u\\p\\lib\\x.zip", "..\\lib\\x.zip"},
        {"\\home\\u\\p\\a\\b", "\\home\\u\\q", "..\\..\\..\\q"},
        {"\\y", "\\x", "\\x"},
        {"\\home\\U", "\\home\\u\\A.java", "..\\u\\A.java"},  // case-sensitive
        {"\\p", "  ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MakePathRelative(c.base, c.path), c.out) << c.base << " " << c.path;
}

TEST(PathList, NormalizeAndAbsoluteNeverChangeTheCurrentDirectory) {
    EXPECT_EQ(NormalizePathEntry("\\\\server\\\\share"), "\\\\server\\share");
    EXPECT_EQ(NormalizePathEntry("\\a\\\\b"), "\\a\\b");
    EXPECT_EQ(NormalizePathEntry("[\\p\\x.zip]/a/B.class"), "[\\p\\x.zip]\\a\\B.class");
    EXPECT_EQ(NormalizePathEntry(""), "");

    fs::path tmp = fs::temp_directory_path() / "tw_pathlist_test";
    // The base has to exist on disk, because MakePathAbsolute throws EInOutError for a missing
    // one, as checked further down.
    fs::create_directories(tmp);
    std::string base = ToInternalPath(tmp.string());
    std::string before = CurrentDirectory();
    EXPECT_EQ(MakePathAbsolute(base, " src\\A.java "), base + "\\src\\A.java");
    // For an archive entry the bracketed part is what gets resolved against the base; the slash
    // behind it becomes a backslash.
    EXPECT_EQ(MakePathAbsolute(base, "[..\\x.zip]/a"), "[" + ToInternalPath(tmp.parent_path().string()) + "\\x.zip]\\a");
    // The current directory belongs to the whole process, so a change left behind here would alter
    // relative paths elsewhere.
    EXPECT_EQ(CurrentDirectory(), before);
    EXPECT_THROW(MakePathAbsolute(base + "\\missing", "a"), EInOutError);
    // The empty entry stays empty; expanding it to the base would quietly add a folder to the
    // list.
    EXPECT_EQ(MakePathStringAbsolute(base, "a;;b"), base + "\\a;;" + base + "\\b");
    EXPECT_EQ(MakePathStringRelative(base, base + "\\a;" + base + "\\b"), ".\\a;.\\b");

    ForceDirectoryPath(base + "\\deep\\er\\");
    EXPECT_TRUE(fs::is_directory(tmp / "deep" / "er"));
    fs::remove_all(tmp);
}

TEST(PathList, SmallHelpers) {
    // Positions count from 1 and matches may overlap: "aa" occurs in "aaa" at 1 and at 2. The
    // result 0 stands for no match, and also for a request for occurrence 0.
    EXPECT_EQ(PosOfNth("aaa", "aa", 2), 2u);
    EXPECT_EQ(PosOfNth("a.b", ".", 2), 2u);
    EXPECT_EQ(PosOfNth("abc", "x", 1), 0u);
    EXPECT_EQ(PosOfNth("abc", "a", 0), 0u);
    std::vector<std::string> lines = {"x", "y", "x", "x", "y"};
    RemoveDuplicateLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "y", "x"}));
    EXPECT_EQ(FindFileOnPathString("A.java", "", false), "");
}

namespace {

// A directory held in memory. Its answers come from the path and file names given to the
// constructor and from the subs map; the listing, date and listener methods are stubs that report
// nothing.
class FakeDir : public platform::ComObject<IDirectory> {
public:
    FakeDir(std::string path, std::vector<std::string> files) : path_(std::move(path)), files_(std::move(files)) {}
    std::string GetPath() override { return path_; }
    void GetFileNames(StringList&) override {}
    void GetFileNamesWithExtensions(const StringList&, StringList&, bool) override {}
    void GetFileNamesWithExtension(const std::string&, StringList&) override {}
    void GetSubdirectoryNames(StringList&) override {}
    bool HasSubdirectory(const std::string& n) override { return subs.count(n) != 0; }
    bool SubdirectoryExists(const std::string& n) override { return subs.count(n) != 0; }
    bool HasFileWithExtension(const std::string&) override { return false; }
    int32_t GetFileDate(const std::string&) override { return -1; }
    void* GetObject() override { return this; }
    void AddChangeListener(ChangeHandler, void*) override {}
    void RemoveChangeListener(ChangeHandler, void*) override {}
    void Refresh(bool) override { ++refreshes; }
    platform::ComPtr<IDirectory> GetSubdirectory(const std::string& rel) override;
    bool IsFileInDir(const std::string& f) override { return std::find(files_.begin(), files_.end(), f) != files_.end(); }
    // The text names the folder and file, so a test can tell which directory served a request. The
    // name is not checked against files_, so a stream comes back for an unknown file too; callers
    // have to ask IsFileInDir first.
    IStream* OpenFile(const std::string& f, bool) override {
        auto* m = new MemoryStream();
        std::string text = "contents of " + path_ + "\\" + f;
        m->Write(text.data(), static_cast<long>(text.size()));
        // Writing leaves the position at the end, so without this a reader would get no bytes.
        m->Seek(0, SeekOrigin::Begin);
        return m;
    }
    int refreshes = 0;
    std::map<std::string, platform::ComPtr<IDirectory>> subs;

private:
    std::string path_;
    std::vector<std::string> files_;
};

// The relative name is looked up as one key and is not split at backslashes; an unknown name gives
// null.
platform::ComPtr<IDirectory> FakeDir::GetSubdirectory(const std::string& rel) {
    auto it = subs.find(rel);
    return it == subs.end() ? nullptr : it->second;
}

// One object plays all three services, so a test fills a single place and registers it three
// times.
struct FakeServices : IPathServices, IShellServices, IDirectoryCache {
    std::map<std::string, platform::ComPtr<IDirectory>> dirs;
    std::string unsavedNode;
    platform::ComPtr<IDirectory> GetDirectory(const std::string& path, const std::string&) override {
        // The key must match the spelling used at registration exactly, brackets and separators
        // included, and the second argument plays no part.
        auto it = dirs.find(path);
        return it == dirs.end() ? nullptr : it->second;
    }
    bool FindFileAnt(const std::string& full, std::string& name) override {
        if (full != unsavedNode) return false;
        // Yields the part behind the last backslash, so "\p\a\New.java" gives "New.java".
        name = full.substr(full.find_last_of('\\') + 1);
        return true;
    }
    void ParseUrl(const std::string& url, std::string& f, std::string& a) override {
        size_t hash = url.find('#');
        // Without a "#" the position is npos, so substr returns the whole URL as the file and the
        // anchor becomes empty.
        f = url.substr(0, hash);
        a = hash == std::string::npos ? "" : url.substr(hash + 1);
    }
    std::string ProgramDirectory() override { return "\\opt\\tw\\"; }
    std::string HelpBase() override { return "\\doc"; }
    std::vector<std::string> HelpArchives() override { return {"\\doc\\api.zip", "\\doc\\guide.zip"}; }
    // The prefix is tested with a slash, so an entry written as "java\lang" matches only after its
    // separators have been converted.
    std::string HelpArchiveOf(const std::string& entry) override { return entry.rfind("java/", 0) == 0 ? "api.zip" : ""; }
};

}  // namespace

TEST(PathList, FindFileAndHelpStreamsThroughTheDirectoryCache) {
    FakeServices services;
    auto a = platform::MakeComObject<FakeDir>("\\p\\a", std::vector<std::string>{"X.java"});
    auto b = platform::MakeComObject<FakeDir>("\\p\\b", std::vector<std::string>{});
    auto bsub = platform::MakeComObject<FakeDir>("\\p\\b\\pkg", std::vector<std::string>{"Y.java"});
    b->subs["pkg"] = bsub;
    services.dirs["\\p\\a"] = a;
    services.dirs["\\p\\b"] = b;
    auto guide = platform::MakeComObject<FakeDir>("[\\doc\\guide.zip]\\html", std::vector<std::string>{"i.html"});
    services.dirs["[\\doc\\guide.zip]\\html"] = guide;
    services.unsavedNode = "\\p\\a\\New.java";
    SetPathServices(&services);
    SetShellServices(&services);
    SetDirectoryCache(&services);

    // "\missing" has no directory in the fake and is passed over instead of ending the search. The
    // true flag asks for a refresh, which the counter below confirms happened once for this
    // folder.
    EXPECT_EQ(FindFileOnPathString("X.java", "\\missing;\\p\\a;\\p\\b", true), "\\p\\a\\X.java");
    EXPECT_EQ(a->refreshes, 1);
    // The file name carries a folder, so it is found through the "pkg" subdirectory of the second
    // entry after the first entry yields nothing.
    EXPECT_EQ(FindFileOnPathString("pkg\\Y.java", "\\p\\a;\\p\\b", false), "\\p\\b\\pkg\\Y.java");
    EXPECT_EQ(FindFileOnPathString("New.java", "\\p\\a", false), "\\p\\a\\New.java");  // an unsaved node
    EXPECT_EQ(FindFileOnPathString("Z.java", "\\p\\a;\\p\\b", false), "");

    // Help archives: the document under the archive's folder is read from it.
    auto s = OpenArchiveOrFileStream("\\doc\\guide\\html\\i.html");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ReadAll(), "contents of [\\doc\\guide.zip]\\html\\i.html");
    EXPECT_FALSE(OpenArchiveOrFileStream("\\doc\\guide\\html\\none.html"));

    // The old archive location is replaced by the one among HelpArchives that HelpArchiveOf names
    // for the entry. An entry it does not know, like "other.html" below, keeps its path.
    EXPECT_EQ(NormalizeArchivePath("[\\old\\api.zip]\\java\\lang\\Object.html"), "[\\doc\\api.zip]/java/lang/Object.html");
    EXPECT_EQ(NormalizeArchivePath("[\\doc\\api.zip]/java/X.html"), "[\\doc\\api.zip]/java/X.html");
    EXPECT_EQ(NormalizeArchivePath("[\\a.zip]/other.html"), "[\\a.zip]/other.html");
    EXPECT_EQ(NormalizeArchivePath("plain"), "plain");

    struct Viewer : IHtmlViewer {
        std::string log;
        void SetBusy(bool b) override { log += b ? "[" : "]"; }
        void SetDocumentName(const std::string& n) override { log += "name:" + n + ";"; }
        void LoadFromBuffer(const std::string& bytes) override { log += "load:" + bytes + ";"; }
        void PositionAt(const std::string& a) override { log += "at:" + a + ";"; }
    } viewer;
    LoadHtmlIntoViewer(viewer, "\\doc\\guide\\html\\i.html#top");
    // The anchor can be reached only once the text is loaded, so "at" follows "load". The name is
    // set a second time after that, and the busy state spans the whole sequence.
    EXPECT_EQ(viewer.log,
              "[name:\\doc\\guide\\html\\i.html#top;load:contents of [\\doc\\guide.zip]\\html\\i.html;at:top;"
              "name:\\doc\\guide\\html\\i.html#top;]");
    // The fake is a local object, so the global pointers must let go of it before the test
    // returns.
    SetPathServices(nullptr);
    SetShellServices(nullptr);
    SetDirectoryCache(nullptr);
}
