#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;
using platform::testfiles::ReadFile;
using platform::testfiles::TempDir;
using platform::testfiles::WriteFile;

namespace {

// Mixed line ends, comments, blank lines, duplicate keys and sections, odd spacing,
// a line that is no key, keys before any section, and no line end at the very end.
const std::string kMessy =
    "; leading comment\r\n"
    "orphan=before any section\n"
    "\r\n"
    "[General]\r\n"
    "Name = Tarnwick IDE \r\n"
    "  Width=800\n"
    "width=999\r\n"
    "# hash comment\r"
    "Quoted=\"  spaced value  \"\r\n"
    "just some text\r\n"
    "Empty=\r\n"
    "\t\r\n"
    "[ Recent Files ]\n"
    "File1=C:\\projects\\a.java\n"
    "File2=/home/u/b.java ; not a comment\n"
    "[general]\r\n"
    "Extra=dup section\r\n"
    "Hex=0x1F\r\n"
    "Flag=yes";
}  // namespace

TEST(IniFile, UntouchedRoundTripIsByteIdentical) {
    TempDir dir("platform-ini");
    const std::string file = dir.path + "/messy.ini";
    WriteFile(file, kMessy);
    IniFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(file, error)) << error;
    EXPECT_EQ(ini.ToString(), kMessy);
    EXPECT_FALSE(ini.IsModified());
    ASSERT_TRUE(ini.Save(error)) << error;
    EXPECT_EQ(ReadFile(file), kMessy);

    for (std::string text : {std::string(), std::string("\n"), std::string("\r\n\r\n"), std::string("[a]"),
                             std::string("x\r"), std::string("[a]\rk=v\r")}) {
        IniFile t;
        t.Parse(text);
        EXPECT_EQ(t.ToString(), text);
    }
}

TEST(IniFile, ReadsValuesWithoutRegardToCase) {
    IniFile ini;
    ini.Parse(kMessy);
    EXPECT_EQ(ini.ReadString("general", "NAME"), "Tarnwick IDE");
    EXPECT_EQ(ini.ReadInteger("General", "width", 0), 800);  // the first duplicate
    EXPECT_EQ(ini.ReadString("General", "Quoted"), "  spaced value  ");
    EXPECT_EQ(ini.ReadString("General", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadString("General", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Recent Files", "File1"), "C:\\projects\\a.java");
    EXPECT_EQ(ini.ReadString("RECENT FILES", "file2"), "/home/u/b.java ; not a comment");
    EXPECT_EQ(ini.ReadString("", "orphan"), "before any section");
    EXPECT_EQ(ini.ReadString("General", "Extra", "first section only"), "first section only");
    EXPECT_EQ(ini.ReadInteger("Nope", "x", -5), -5);
    EXPECT_EQ(ini.ReadInteger("General", "Name", 3), 3);  // not a number

    IniFile nums;
    nums.Parse("[n]\na=0x1F\nb=$10\nc=-12\nd=+7\ne=12abc\nf=yes\ng=off\nh=2\ni=maybe\n");
    EXPECT_EQ(nums.ReadInteger("n", "a"), 31);
    EXPECT_EQ(nums.ReadInteger("n", "b"), 16);
    EXPECT_EQ(nums.ReadInteger("n", "c"), -12);
    EXPECT_EQ(nums.ReadInteger("n", "d"), 7);
    EXPECT_EQ(nums.ReadInteger("n", "e", 99), 99);
    EXPECT_TRUE(nums.ReadBool("n", "f"));
    EXPECT_FALSE(nums.ReadBool("n", "g", true));
    EXPECT_TRUE(nums.ReadBool("n", "h"));
    EXPECT_TRUE(nums.ReadBool("n", "i", true));
    EXPECT_FALSE(nums.ReadBool("n", "i", false));
    EXPECT_TRUE(nums.ReadBool("n", "none", true));
}

TEST(IniFile, NamesKeepTheirSpellingAndOrder) {
    IniFile ini;
    ini.Parse(kMessy);
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"General", "Recent Files"}));
    EXPECT_EQ(ini.KeyNames("GENERAL"), (std::vector<std::string>{"Name", "Width", "Quoted", "Empty"}));
    EXPECT_EQ(ini.KeyNames("Recent Files"), (std::vector<std::string>{"File1", "File2"}));
    EXPECT_TRUE(ini.SectionExists("recent files"));
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_TRUE(ini.KeyExists("General", "EMPTY"));
}

TEST(IniFile, WritesChangeOnlyWhatTheyTouch) {
    IniFile ini;
    ini.Parse(kMessy);
    ini.WriteString("GENERAL", "name", "New Name");
    EXPECT_TRUE(ini.IsModified());
    std::string expected = kMessy;
    expected.replace(expected.find("Name = Tarnwick IDE "), 20, "Name = New Name");
    EXPECT_EQ(ini.ToString(), expected);
    EXPECT_EQ(ini.ReadString("General", "Name"), "New Name");

    // A new key goes after the last key of the first section of the name.
    // It ends with the file's first line end (CRLF in kMessy).
    ini.WriteInteger("General", "Height", 600);
    EXPECT_EQ(ini.NewLineEnd(), "\r\n");
    expected.replace(expected.find("Empty=\r\n") + 8, 0, "Height=600\r\n");
    EXPECT_EQ(ini.ToString(), expected);

    // A new section at the end: the last line gets a line end first.
    ini.WriteBool("New", "On", true);
    expected += "\r\n[New]\r\nOn=1\r\n";
    EXPECT_EQ(ini.ToString(), expected);
    EXPECT_TRUE(ini.ReadBool("new", "on"));

    // Delete every duplicate of a key in the section.
    EXPECT_TRUE(ini.DeleteKey("General", "WIDTH"));
    EXPECT_FALSE(ini.DeleteKey("General", "WIDTH"));
    EXPECT_EQ(ini.ReadInteger("General", "Width", -1), -1);
    EXPECT_EQ(ini.ToString().find("Width=800"), std::string::npos);
    EXPECT_EQ(ini.ToString().find("width=999"), std::string::npos);

    // Erase both [General] sections with all their lines; comments elsewhere stay.
    EXPECT_TRUE(ini.EraseSection("general"));
    EXPECT_FALSE(ini.EraseSection("general"));
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Recent Files", "New"}));
    EXPECT_EQ(ini.ToString(),
              "; leading comment\r\n"
              "orphan=before any section\n"
              "\r\n"
              "[ Recent Files ]\n"
              "File1=C:\\projects\\a.java\n"
              "File2=/home/u/b.java ; not a comment\n"
              "[New]\r\nOn=1\r\n");
}

TEST(IniFile, NewFileAndSaveAs) {
    TempDir dir("platform-ini");
    const std::string file = dir.path + "/new.ini";
    IniFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(file, error)) << error;  // missing: empty
    EXPECT_FALSE(ini.Load(file, error, false));
    EXPECT_EQ(error, "cannot read '" + file + "': No such file or directory");
    ini.WriteString("Window", "Left", "10");
    ini.WriteString("Window", "Top", "20");
    ini.WriteString("Other", "K", "v");
    ASSERT_TRUE(ini.Save(error)) << error;
    EXPECT_EQ(ReadFile(file), "[Window]\nLeft=10\nTop=20\n[Other]\nK=v\n");
    EXPECT_FALSE(ini.IsModified());
    EXPECT_TRUE(ini.SaveAs(dir.path + "/copy.ini", error)) << error;
    EXPECT_EQ(ReadFile(dir.path + "/copy.ini"), ReadFile(file));
    EXPECT_EQ(ini.Path(), dir.path + "/copy.ini");

    // Permission bits of the old file survive a save.
    ::chmod(file.c_str(), 0640);
    IniFile again;
    ASSERT_TRUE(again.Load(file, error));
    again.WriteString("Window", "Left", "11");
    ASSERT_TRUE(again.Save(error)) << error;
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary files are left behind.
    int n = 0;
    for (auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++n;
    }
    EXPECT_EQ(n, 2);
}

TEST(IniFile, FailedSaveKeepsTheOldFileAndSaysWhy) {
    // Tests run as root, where permission bits do not stop writes; the saves fail
    // because the target's directory is missing or the target is a directory.
    TempDir dir("platform-ini");
    const std::string file = dir.path + "/settings.ini";
    WriteFile(file, kMessy);
    IniFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(file, error));
    ini.WriteString("General", "Name", "changed");

    // 1. The directory of the target is gone.
    const std::string gone = dir.path + "/gone/settings.ini";
    EXPECT_FALSE(ini.SaveAs(gone, error));
    EXPECT_EQ(error, "cannot save '" + gone + "': cannot create a temporary file in '" + dir.path +
                         "/gone': No such file or directory");
    EXPECT_EQ(ini.Path(), file);  // unchanged by the failed SaveAs
    EXPECT_TRUE(ini.IsModified());

    // 2. The target path is a directory (holding a file that must survive).
    const std::string asDir = dir.path + "/isdir.ini";
    fs::create_directory(asDir);
    WriteFile(asDir + "/keep", "kept");
    EXPECT_FALSE(ini.SaveAs(asDir, error));
    EXPECT_EQ(error, "cannot save '" + asDir + "': it is a directory");
    EXPECT_EQ(ReadFile(asDir + "/keep"), "kept");

    // The old file is intact after both failures.
    EXPECT_EQ(ReadFile(file), kMessy);

    // 3. A directory has taken the file's place since Load.
    fs::remove(file);
    fs::create_directory(file);
    WriteFile(file + "/inside", "old contents");
    EXPECT_FALSE(ini.Save(error));
    EXPECT_EQ(error, "cannot save '" + file + "': it is a directory");
    EXPECT_EQ(ReadFile(file + "/inside"), "old contents");

    // 4. A file system that refuses new files (/proc).
    if (fs::exists("/proc/self")) {
        EXPECT_FALSE(ini.SaveAs("/proc/settings.ini", error));
        EXPECT_NE(error.find("cannot save '/proc/settings.ini': cannot create a temporary file in '/proc'"),
                  std::string::npos)
            << error;
    }

    // 5. A read-only directory, where permission bits count (not as root).
    if (::geteuid() != 0) {
        const std::string ro = dir.path + "/readonly";
        fs::create_directory(ro);
        WriteFile(ro + "/a.ini", "[a]\r\nk=1\r\n");
        ::chmod(ro.c_str(), 0555);
        IniFile r;
        ASSERT_TRUE(r.Load(ro + "/a.ini", error));
        r.WriteString("a", "k", "2");
        EXPECT_FALSE(r.Save(error));
        EXPECT_EQ(error, "cannot save '" + ro + "/a.ini': cannot create a temporary file in '" + ro +
                             "': Permission denied");
        EXPECT_EQ(ReadFile(ro + "/a.ini"), "[a]\r\nk=1\r\n");
        ::chmod(ro.c_str(), 0755);
        fs::remove_all(ro);
    }

    // Nothing but what we made is in the directory: no temporary files left.
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"isdir.ini", "settings.ini"}));

}
