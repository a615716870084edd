/*
 * Runs a small shell script as the external tool of a file node and checks what becomes of its
 * output: the files move beside the source, the project records them, and the next run or the menu
 * command removes them. The fixture builds a project and a source file on disk, lists the file in
 * the project and collects status messages through a hook. A second test fills the records by hand
 * to see which files a deletion touches.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TreeFixture.h"
#include "ide/ants/AntFile.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "platform/FileTime.h"

using namespace ide::ants;
using treefixture::Tree;
namespace fs = std::filesystem;

namespace {

class AntFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.Mkdir("prog");
        t.Mkdir("out");
        hill.SetProgramDirectory(t.Internal("prog"));
        hill.Hooks().CompileStatusError = [this](const std::string& text, const std::string& file) {
            status.push_back(text);
            statusFiles.push_back(file);
        };
        hill.Hooks().BrowserProject = [this] { return project; };
        t.Write("src/Tool.java", "class Tool {}");
        t.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                         "#0=P.jpr\r\n"
                         "sys[0].OutPath=" + t.Internal("out") + "\r\n"
                         "sys[0].SourcePath=" + t.Internal("src") + "\r\n");
        project = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("moxet:project//" + t.Internal("P.jpr")));
        // The test holds one usage of the project and one of the file; TearDown gives both back.
        project->IncUsage();
        file = new TAnt_File("file:///" + t.Internal("src\\Tool.java"), &hill, nullptr);
        file->IncUsage();
        project->AddChildNode(file, false);  // the project records settings for listed nodes only
        // The tool: writes what it is asked into the temporary directory.
        t.Write("tool.sh",
                "echo \"making $*\"\n"
                "echo \"a warning\" >&2\n"
                "[ \"$1\" = fail ] && exit 1\n"
                "mkdir -p 'Temporary Generated Files/gen'\n"
                "for f in \"$@\"; do echo \"// $f\" > \"Temporary Generated Files/gen/$f\"; done\n");
    }
    void TearDown() override {
        file->DecUsage();
        project->DecUsage();
    }
    // Puts the shell and the script in front, so args become the script's own arguments. It writes
    // one file under gen for each of them, or exits with 1 before writing when the first is
    // "fail".
    std::vector<std::string> Tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"/bin/sh", (t / "tool.sh").string()});
        return args;
    }
    // Lists the keys recorded for the file, such as Stubs.0 and Stubs.1. The index starts at -1
    // and is carried from call to call as the position of the search.
    std::vector<std::string> Records() {
        std::vector<std::string> keys;
        int index = -1;
        std::string value, key;
        while (project->FindNodeSettingByMask(file->URL(), catGenerated, value, key, index, "*")) keys.push_back(key);
        return keys;
    }
    Tree t;
    TDirectoryManager dirs;
    TAntHill hill;
    TAnt_Project* project = nullptr;
    TAnt_File* file = nullptr;
    std::vector<std::string> status, statusFiles;
};

}  // namespace

TEST_F(AntFileTest, ToolOutputIsMovedRecordedAndReplacedOnTheNextRun) {
    std::vector<std::string> lines;
    // Packs each call into one string: "0+making A.java B.java" is stream 0, ok, and the text.
    auto cb = [&](const std::string& l, int stream, bool ok) {
        lines.push_back(std::to_string(stream) + (ok ? "+" : "-") + l);
    };
    ASSERT_TRUE(file->runTool(project, "Stubs", cb, Tool({"A.java", "B.java"}), false)) << (status.empty() ? "" : status[0]);
    EXPECT_EQ(lines, (std::vector<std::string>{"0+making A.java B.java", "0+a warning"}));
    EXPECT_EQ(Records(), (std::vector<std::string>{"Stubs.0", "Stubs.1"}));
    EXPECT_TRUE(fs::exists(t / "src/gen/A.java"));
    // The moved output is write-protected, and the next run still has to be able to delete it.
    EXPECT_TRUE(platform::IsFileReadOnly((t / "src/gen/A.java").string()));
    EXPECT_FALSE(fs::exists(t / "src/Temporary Generated Files"));
    ASSERT_NE(file->getChildren(), nullptr);
    EXPECT_EQ(file->getChildren()->size(), 2u);
    EXPECT_TRUE(file->getChildren()->front()->isGenerated());

    // The next run deletes the earlier output first; records restart at .0.
    ASSERT_TRUE(file->runTool(project, "Stubs", nullptr, Tool({"C.java"}), false));
    EXPECT_FALSE(fs::exists(t / "src/gen/A.java"));
    EXPECT_TRUE(fs::exists(t / "src/gen/C.java"));
    EXPECT_EQ(Records(), std::vector<std::string>{"Stubs.0"});

    lines.clear();
    EXPECT_FALSE(file->runTool(project, "Stubs", cb, Tool({"fail"}), false));
    // The first line was printed before the script failed and still carries "-", so the flag tells
    // how the whole run ended. The error output arrives as stream 1 here, but as stream 0 after a
    // success.
    EXPECT_EQ(lines, (std::vector<std::string>{"0-making fail", "1-a warning"}));
    EXPECT_EQ(status, std::vector<std::string>{"Stubs reported errors"});
    // Named as the system names the file, as the tool's own messages name it.
    EXPECT_EQ(statusFiles, std::vector<std::string>{(t / "src/Tool.java").string()});
    // The failing run also cleared the record of C.java from the run before.
    EXPECT_TRUE(Records().empty());

    status.clear();
    EXPECT_FALSE(file->runTool(project, "Stubs", nullptr, {(t / "no-such-tool").string()}, false));
    ASSERT_EQ(status.size(), 1u);
    // Only the start of the message is compared, since the rest depends on the system.
    EXPECT_EQ(status[0].rfind("Unable to start Stubs: ", 0), 0u);

    TAntMenu menu;
    ASSERT_TRUE(file->runTool(project, "Stubs", nullptr, Tool({"D.java"}), false));
    // The menu is built after the run, when there is generated output to remove.
    file->buildContextMenu(menu, true, nullptr);
    ASSERT_NE(menu.Find("&Remove Generated Files"), nullptr);
    menu.Find("&Remove Generated Files")->OnClick();
    EXPECT_FALSE(fs::exists(t / "src/gen/D.java"));
    EXPECT_TRUE(Records().empty());
}

TEST_F(AntFileTest, RecordsNamingOtherFilesDeleteNothingOutsideTheGeneratedPlace) {
    t.Write("outside/keep.txt", "keep");
    t.Write("src/gen/real.java", "generated");
    // The link itself lies in the generated place, but its target does not.
    fs::create_symlink(t / "outside/keep.txt", t / "src/gen/link.java");
    auto record = [&](const std::string& key, const std::string& path) {
        project->Tree().WriteSettingByName(file->URL(), catGenerated, "file:///" + path, key);
    };
    record("Evil.0", t.Internal("outside\\keep.txt"));
    record("Evil.1", t.Internal("src\\gen\\link.java"));
    // This path begins inside src and leaves it again through "..".
    record("Evil.2", t.Internal("src\\..\\outside\\keep.txt"));
    record("Evil.3", t.Internal("src\\gen\\real.java"));
    // Names the same file as Evil.3 but under another tool, so its record must outlive the
    // deletion of Evil's.
    record("Other.0", t.Internal("src\\gen\\real.java"));
    file->DeleteGenerated(project, "Evil");
    EXPECT_EQ(platform::testfiles::ReadFile(t / "outside/keep.txt"), "keep");
    // symlink_status looks at the link itself and does not follow it to its target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t / "src/gen/link.java")));
    EXPECT_FALSE(fs::exists(t / "src/gen/real.java"));
    EXPECT_EQ(Records(), std::vector<std::string>{"Other.0"});  // the records go in any case
}
