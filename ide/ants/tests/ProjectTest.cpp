/*
 * These tests cover reading and writing project files, from the tree reader fed with strings up to
 * projects opened, changed, renamed and saved in a temporary directory. Saved files are compared
 * with expected text or with an earlier save, so a change in line order, escaping or relative
 * paths shows up. Open takes a usage that the test must give back with DecUsage. Tests that reopen
 * a file do this first, so that the second Open reads from disk instead of returning the same
 * object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/util/PathForm.h"
#include "platform/testing/TempDir.h"

using namespace ide::ants;
namespace fs = std::filesystem;

namespace {

using platform::testfiles::ReadFile;
using platform::testfiles::WriteFile;

// The order of the members matters: dir is initialised from tmp, and both are declared before the
// hill, so the directory is still there when the hill is destroyed.
class ProjectTest : public ::testing::Test {
protected:
    platform::testfiles::TempDir tmp{"tw_prj"};
    fs::path dir = tmp.path;
    TAntHill hill;
    std::vector<std::string> errors;
    void SetUp() override {
        fs::create_directories(dir / "prog");
        hill.SetProgramDirectory(In("prog"));
        hill.Hooks().ShowError = [this](const std::string& t) { errors.push_back(t); };
        hill.Hooks().ResolvePackagePath = [this](const std::string& name) {
            return name == "hello.util" ? In("src\\hello\\util\\") + "$$" + name : std::string();
        };
        // Projects without a file of their own take this value, as the test with the missing file
        // shows.
        hill.Defaults().ProjectSettings = {{"CompileOnRun", "0"}};
    }
    // Builds an absolute path in the internal form with backslashes, so the relative part must use
    // backslashes too. An empty part leaves a trailing backslash, which the reader tests use for
    // their base directory.
    std::string In(const std::string& rel) { return ide::ToInternalPath(dir.string()) + "\\" + rel; }
    // Opens by a plain file URL, although the node then carries a moxet:project// URL. The result
    // is null if the factory gives no project, and in that case no usage is taken.
    TAnt_Project* Open(const std::string& rel) {
        auto* p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("file:///" + In(rel)));
        if (p) p->IncUsage();
        return p;
    }
};

TEST_F(ProjectTest, GoldenFileRoundTripsByteForByte) {
    std::string golden = ReadFile(fs::path(TW_ANTS_TESTDATA) / "Hello.jpr");
    WriteFile(dir / "Hello.jpr", golden);
    TAnt_Project* p = Open("Hello.jpr");
    ASSERT_NE(p, nullptr);
    // Loading sets many values but must not mark the project as changed.
    EXPECT_FALSE(p->isModified());
    // Children come back in the order of their parent lines: 10, 1, 2, 3.
    ASSERT_EQ(p->ChildList().size(), 4u);
    EXPECT_EQ(p->ChildList()[0].first, "file:///" + In("b.txt"));
    // The Java source comes back under its own URL scheme, while b.txt keeps the plain file one.
    // Both paths are absolute here.
    EXPECT_EQ(p->ChildList()[1].first, "moxet:java//" + In("src\\hello\\Hello.java"));
    // A line break cannot stand in a one-line setting, so it is kept in the file as "~n" and
    // turned back on reading.
    EXPECT_EQ(p->GetSetting("RunParameters"), "-v\n-x");
    EXPECT_EQ(p->GetSetting("OutPath"), In("classes"));
    std::string v;
    EXPECT_TRUE(p->ReadNodeSetting("moxet:java//" + In("src\\hello\\Hello.java"), "RunParameters", v));
    EXPECT_EQ(v, "a~b");
    p->Save();
    // Nothing was changed, so the save must reproduce node numbers, line order and relative paths
    // exactly.
    EXPECT_EQ(ReadFile(dir / "Hello.jpr"), golden);
    p->DecUsage();
}

TEST_F(ProjectTest, TreeReaderEdgeCases) {
    TTaggedTreeContext ctx;
    // URLs pass through unchanged, so the reader is tested without the hill's own rules for them.
    ctx.CanonicalURL = [](const std::string& u) { return u; };
    TTaggedPropertyTree t(In(""), nullptr, "moxet:project//" + In("p.jpr"));
    std::string header = std::string(kProjectFileHeader) + "\n";
    // Any order, blank lines, comments, LF or CR line ends; a value loses its blanks.
    t.LoadFromString("\n  \n" + header + "sys[1].Parent=0\r;c\r\r#1=x.txt\n#0=p.jpr\nsys[0].Name=  a b  \n"
                     "#7=lost.txt\nSYS[0].OutPath=.\\o\n", ctx);
    ASSERT_NE(t.Root(), nullptr);
    // Node 1 has its parent line ahead of its own "#1" line and still ends up below the root, so
    // the order of the lines does not matter.
    ASSERT_EQ(t.Root()->ChildCount(), 1);  // 7 has no parent line and is gone
    std::string v;
    // The setting was written as "Name" and is found as "name".
    EXPECT_TRUE(t.ReadSettingByNames(t.RootURL, "sys", "name", v));
    EXPECT_EQ(v, "a b");
    EXPECT_TRUE(t.ReadSettingByNames(t.RootURL, "sys", "OutPath", v));  // category case ignored on reading
    // ".\o" is resolved against the base directory given to the tree.
    EXPECT_EQ(v, In("o"));

    struct Bad {
        std::string text;
        const char* message;
    };
    // A well-formed but old version gives a different error from a malformed one: {1.00} is not
    // supported, {2.0} is not valid. A setting for the undeclared node 7 is an error, whereas a
    // declared node without a parent is merely dropped. Cycles are found between two nodes, on a
    // node that is its own parent, and through the root.
    const Bad bad[] = {
        {"", "Tagged file is not of a valid format"},
        {";a comment\n#0=p.jpr\n", "Tagged file is not of a valid format"},
        {";Tarnwick -- PROJECT FILE VERSION {1.00} - x\n", "Tagged file version is not supported by this loader"},
        {";Tarnwick -- PROJECT FILE VERSION {2.0} - x\n", "Tagged file is not of a valid format"},
        {header + "#0=p.jpr\nsys[7].OutPath=x\n", "Tagged file contains setting on unknown node ID"},
        {header + "#0=p.jpr\n#x=a\n", "Tagged file is not of a valid format"},
        {header + "#0=p.jpr\nsys[0]OutPath\n", "Tagged file is not of a valid format"},
        {header + "#0=p.jpr\n#1=a\n#2=b\nsys[1].Parent=2\nsys[2].Parent=1\n",
         "Tagged file contains a parent cycle at node ID 2"},
        {header + "#0=p.jpr\n#1=a\nsys[1].Parent=1\n", "Tagged file contains a parent cycle at node ID 1"},
        {header + "#0=p.jpr\n#1=a\nsys[1].Parent=0\nsys[0].Parent=1\n", "Tagged file contains a parent cycle at node ID 0"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        // A new tree for each text, so that what a failed load leaves behind cannot affect the
        // next case.
        TTaggedPropertyTree bt(In(""), nullptr, "moxet:project//" + In("p.jpr"));
        try {
            bt.LoadFromString(b.text, ctx);
            // This records a failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "no error";
        } catch (const TTaggedFileException& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
    // A doubled tilde stands for one tilde and "~n" for a line break, so "a~~b~nc" becomes a~b, a
    // break, and c.
    EXPECT_EQ(UnescapeSettingValue("a~~b~nc"), "a~b\nc");
    // The way back also turns a carriage return into "~r", so an escaped value stays on one line.
    EXPECT_EQ(EscapeSettingValue("a~b\nc\r"), "a~~b~nc~r");
}

TEST_F(ProjectTest, MalformedFileGivesAClearErrorAndChangesNothing) {
    const std::string text = std::string(kProjectFileHeader) + "\r\n#0=Bad.jpr\r\nsys[3].OutPath=x\r\n";
    WriteFile(dir / "Bad.jpr", text);
    try {
        Open("Bad.jpr");
        ADD_FAILURE();
    } catch (const EProjectFileError& e) {
        // The message is the general one for the user, and Reason carries the reader's own text.
        EXPECT_STREQ(e.what(), "Invalid Project File");
        EXPECT_EQ(e.Reason(), "Tagged file contains setting on unknown node ID");
    }
    EXPECT_EQ(ReadFile(dir / "Bad.jpr"), text);
    // The half-read project must not stay in the cache, where a later lookup could find it as if
    // it had opened.
    EXPECT_EQ(hill.Factory().CacheSize(), 0u);
}

TEST_F(ProjectTest, FailedSaveKeepsTheOldFile) {
    std::string golden = ReadFile(fs::path(TW_ANTS_TESTDATA) / "Hello.jpr");
    WriteFile(dir / "Hello.jpr", golden);
    TAnt_Project* p = Open("Hello.jpr");
    p->SetSetting("OutPath", In("other"));
    // The save writes a new file under this name before it replaces the old one. A directory in
    // its place makes that first step fail, while Hello.jpr is still untouched.
    fs::create_directories(dir / "Hello.jpr.$$$");  // the new file cannot be made
    EXPECT_THROW(p->Save(), EProjectFileError);
    EXPECT_EQ(ReadFile(dir / "Hello.jpr"), golden);
    // The project stays marked as changed after the failure, and the second Save below succeeds
    // once the obstacle is gone.
    EXPECT_TRUE(p->isModified());
    fs::remove_all(dir / "Hello.jpr.$$$");
    p->Save();
    // The absolute path is written relative to the project's directory, so In("other") becomes
    // ".\other".
    EXPECT_NE(ReadFile(dir / "Hello.jpr").find("sys[0].OutPath=.\\other\r\n"), std::string::npos);
    p->DecUsage();
}

TEST_F(ProjectTest, OlderFormatIsImportedAndBackedUpOnSave) {
    std::string old = ReadFile(fs::path(TW_ANTS_TESTDATA) / "Old.jpr");
    WriteFile(dir / "Old.jpr", old);
    TAnt_Project* p = Open("Old.jpr");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->LoadedOldFormat());
    EXPECT_EQ(p->DisplayName(), "Old Hello");
    // The old file's settings must arrive under the current names, with flags as "0" or "1".
    EXPECT_EQ(p->GetSetting("DebugInfo"), "0");
    EXPECT_EQ(p->GetSetting("Deprecations"), "0");
    EXPECT_EQ(p->GetSetting("Encoding"), "default");
    EXPECT_EQ(p->GetSetting("RunParameters"), "-big");
    EXPECT_EQ(p->GetSetting("OutPath"), In("out"));
    EXPECT_EQ(p->GetSetting("SourcePath"), In("src"));
    ASSERT_EQ(p->ChildList().size(), 1u);
    EXPECT_EQ(p->ChildList()[0].first, "moxet:java//" + In("Hello.java"));
    p->Save();
    // The backup takes its name from the old version and holds the original bytes, since the save
    // overwrites Old.jpr in the new format.
    EXPECT_EQ(ReadFile(dir / "Old-v1.0.~jp"), old);
    std::string saved = ReadFile(dir / "Old.jpr");
    // The new file begins with the header, then the root as node 0 and the imported child as node
    // 1 with a relative path.
    EXPECT_TRUE(saved.starts_with(std::string(kProjectFileHeader) + "\r\n#0=Old.jpr\r\n#1=.\\Hello.java\r\n"));
    EXPECT_NE(saved.find("sys[0].OutPath=.\\out\r\n"), std::string::npos);
    // Without this the next Open could return the same object, and the saved file would not be
    // read at all.
    p->DecUsage();
    // The written file reads back the same.
    TAnt_Project* again = Open("Old.jpr");
    EXPECT_FALSE(again->LoadedOldFormat());
    again->Save();
    EXPECT_EQ(ReadFile(dir / "Old.jpr"), saved);
    again->DecUsage();
}

TEST_F(ProjectTest, OlderFormatValuesLoseTheirBlanksAndReadBackAfterTheSave) {
    // Blanks stand before and after the equals sign and at the line ends. The old key "Parameters"
    // becomes RunParameters.
    WriteFile(dir / "Blanks.jpr", ";Tarnwick -- PROJECT FILE VERSION {1.00} - do not alter this line!\r\n"
                                  "[Project]\r\nName = Spaced \r\nParameters= -big \r\n");
    TAnt_Project* p = Open("Blanks.jpr");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DisplayName(), "Spaced");
    EXPECT_EQ(p->GetSetting("RunParameters"), "-big");
    p->Save();
    std::string saved = ReadFile(dir / "Blanks.jpr");
    p->DecUsage();
    TAnt_Project* again = Open("Blanks.jpr");
    EXPECT_EQ(again->GetSetting("RunParameters"), "-big");
    again->Save();
    // Blanks kept by the import would be lost when the new format is read, so the second save
    // would differ from the first.
    EXPECT_EQ(ReadFile(dir / "Blanks.jpr"), saved);
    again->DecUsage();
}

TEST_F(ProjectTest, BareHeaderOpensAsAnEmptyProjectThatOpensAgainAfterItsSave) {
    // A file cut off after its header line: no node lines at all.
    WriteFile(dir / "Bare.jpr", std::string(kProjectFileHeader) + "\r\n");
    TAnt_Project* p = Open("Bare.jpr");
    ASSERT_NE(p, nullptr);
    // Missing node lines are not an error when the header is valid, unlike the empty text in the
    // reader test.
    EXPECT_TRUE(p->ChildList().empty());
    p->Save();
    std::string saved = ReadFile(dir / "Bare.jpr");
    // The save must add the root's line, which the file did not have.
    EXPECT_NE(saved.find("#0=Bare.jpr"), std::string::npos) << saved;
    p->DecUsage();
    TAnt_Project* again = Open("Bare.jpr");
    ASSERT_NE(again, nullptr);
    again->Save();
    EXPECT_EQ(ReadFile(dir / "Bare.jpr"), saved);
    again->DecUsage();
}

TEST_F(ProjectTest, MissingFileGivesAnEmptyProjectWithDefaults) {
    // Set before the project is opened, because the defaults fill a project whose file does not
    // exist.
    hill.Defaults().OutPath = In("defout");
    TAnt_Project* p = Open("New.jpr");
    EXPECT_EQ(p->GetSetting("OutPath"), In("defout"));
    EXPECT_EQ(p->GetSetting("CompileOnRun"), "0");
    EXPECT_EQ(p->Tree().Root()->Name, "New.jpr");
    // Opening alone does not create the file; that is left to a save.
    EXPECT_FALSE(fs::exists(dir / "New.jpr"));
    auto s = TJavaSettings::CreateForProject(hill, p);
    EXPECT_FALSE(s->GetCompileOnRun());
    // A flag counts as set when its whole value is "1", so "11" is false. The settings object
    // reads the project at each call, so the later change to "1" shows without creating it again.
    p->SetSetting("DebugInfo", "11");
    EXPECT_FALSE(s->GetDebugInfo());
    p->SetSetting("DebugInfo", "1");
    EXPECT_TRUE(s->GetDebugInfo());
    EXPECT_EQ(s->GetProject(), p);
    // Removing the default runnable file clears the setting.
    WriteFile(dir / "R.java", "");
    // The child is added by its file URL but is known afterwards by its moxet:java// URL, which
    // the setting and the removal below use.
    p->InsertChild("", "file:///" + In("R.java"));
    p->SetSetting("DefaultRunnablePath", "moxet:java//" + In("R.java"));
    p->RemoveChild("moxet:java//" + In("R.java"));
    EXPECT_EQ(p->GetSetting("DefaultRunnablePath"), "");
    p->DecUsage();
    auto d = TJavaSettings::Create(hill);
    // Without a project the object still answers, here with an empty output path although the
    // defaults name one.
    EXPECT_EQ(d->GetProject(), nullptr);
    EXPECT_FALSE(d->GetCompileOnRun());
    EXPECT_EQ(d->GetOutPath(), "");
}

TEST_F(ProjectTest, RenameMovesTheNodeAndTheCache) {
    std::string golden = ReadFile(fs::path(TW_ANTS_TESTDATA) / "Hello.jpr");
    WriteFile(dir / "Hello.jpr", golden);
    TAnt_Project* p = Open("Hello.jpr");
    // The target folder must exist before the save, so the test makes it first.
    fs::create_directories(dir / "moved");
    p->Rename(In("moved\\Renamed.jpr"));
    EXPECT_EQ(p->URL(), "moxet:project//" + In("moved\\Renamed.jpr"));
    EXPECT_EQ(p->DisplayName(), "Renamed.jpr");
    // The cache must find the same object under the new URL and nothing under the old one. A stale
    // entry would let two URLs lead to one project.
    EXPECT_EQ(hill.Factory().FindAnt("moxet:project//" + In("moved\\Renamed.jpr")), p);
    EXPECT_EQ(hill.Factory().FindAnt("moxet:project//" + In("Hello.jpr")), nullptr);
    p->Save();
    std::string moved = ReadFile(dir / "moved" / "Renamed.jpr");
    // Relative paths are worked out again from the new folder, so b.txt, once beside the project,
    // is now one step up.
    EXPECT_NE(moved.find("#0=Renamed.jpr\r\n#10=..\\b.txt\r\n"), std::string::npos) << moved;
    // Renaming does not move or change the old file on disk.
    EXPECT_EQ(ReadFile(dir / "Hello.jpr"), golden);
    p->DecUsage();
}

}  // namespace

namespace {

TEST_F(ProjectTest, SaveAllSavesModifiedProjects) {
    std::vector<std::pair<std::string, std::string>> status;
    hill.Hooks().ShowStatus = [&](const std::string& l, const std::string& t) { status.emplace_back(l, t); };
    TAnt_Project* p = Open("S.jpr");
    // S.jpr does not exist yet, so this change is what makes the project count as modified.
    p->SetSetting("OutPath", In("o"));
    EXPECT_TRUE(p->isModified());
    TSaveCounter c = hill.Factory().SaveAll();
    EXPECT_EQ(c.Total, 1);
    EXPECT_EQ(c.Modified, 1);
    EXPECT_EQ(c.Saved, 1);
    EXPECT_FALSE(p->isModified());
    EXPECT_TRUE(fs::exists(dir / "S.jpr"));
    ASSERT_FALSE(status.empty());
    // Just the last message is compared, since others may be shown while saving. It repeats the
    // counts returned in the counter.
    EXPECT_EQ(status.back().first, "Save All:");
    EXPECT_EQ(status.back().second, "Total nodes(1)  Files in memory(1)  Files Modified(1)  Files Saved(1)");
    p->DecUsage();
}

}  // namespace
