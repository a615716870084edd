/*
 * These tests act on a project opened from a file in a temporary tree and look at the effects:
 * setting values, files on disk, status lines and event codes. The fixture registers a JDK, and
 * Open writes a project file that names it, with extra lines supplied by the test. Settings can be
 * read by number or by name, and the two ways differ in their defaults. Deployment and the jar
 * tool get entries that try to leave their folder or reach a shell, and the folders are listed
 * afterwards to see what was written.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/JavaLibrary.h"

using namespace ide::ants;
using treefixture::Tree;
namespace fs = std::filesystem;

namespace {

// Every path below the directory, relative to it.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> v;
    // With an error code the iterator does not throw: a missing directory gives an empty list, and
    // an error on the way ends the loop.
    std::error_code ec;
    // Links to directories are listed but not entered, which is the iterator's default. The
    // deployment test relies on this for its "trap" link.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        v.push_back(it->path().lexically_relative(dir).string());
    // Directory iteration has no fixed order, so sorting is what makes two listings comparable.
    std::sort(v.begin(), v.end());
    return v;
}

class ProjectSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.Mkdir("prog");
        hill.SetProgramDirectory(t.Internal("prog"));
        hill.Hooks().CompileStatusLine = [this](const std::string& l) { status.push_back(l); };
        auto jdk = std::make_unique<TJdk>();
        jdk->Name = "JDK 17";
        // This is a real java program because the jar test needs the real jar tool, which is
        // looked for in the same directory.
        jdk->JavaExe = ide::ToInternalPath(treefixture::JdkTool("java"));
        Jdks().push_back(std::move(jdk));
    }
    void TearDown() override {
        if (p) p->DecUsage();
        FreeLibraryDefinitions();
    }
    // The project file lies in w\src\com\acme while the source path is w\src. The two folders
    // between them give the package name com.acme. The extra lines need their own line ends, and
    // TearDown gives back the usage taken here.
    TAnt_Project* Open(const std::string& extra) {
        t.Write("w/src/com/acme/P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                                        "#0=P.jpr\r\n"
                                        "sys[0].JDK=JDK 17\r\n"
                                        "sys[0].OutPath=" + t.Internal("w\\out") + "\r\n"
                                        "sys[0].SourcePath=" + t.Internal("w\\src") + "\r\n" + extra);
        p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("moxet:project//" + t.Internal("w\\src\\com\\acme\\P.jpr")));
        p->IncUsage();
        return p;
    }
    Tree t;
    TDirectoryManager dirs;
    TAntHill hill;
    TAnt_Project* p = nullptr;
    std::vector<std::string> status;
};

}  // namespace

TEST_F(ProjectSettingsTest, ReadDefaultsEditorKeysAndGeneratedSources) {
    // The defaults are set before the project opens, and its file holds neither setting. The reads
    // of 40 and 44 below therefore get 2 and 4 from here.
    hill.Defaults().BraceStyle = 2;
    hill.Defaults().EditorBlockIndent = 4;
    Open("");
    std::string v;
    EXPECT_TRUE(p->ReadSetting(catSys, 40, v));
    EXPECT_EQ(v, "2");
    p->WriteSettingByName(catSys, "BraceStyle", "1");
    EXPECT_TRUE(p->ReadSettingByName(catSys, "BraceStyle", v));
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(p->ReadSetting(catSys, 44, v));
    EXPECT_EQ(v, "4");
    p->WriteSetting(catSys, 43, "true");  // the editor option, never the project file
    EXPECT_TRUE(hill.Defaults().EditorUseTabs);
    // This asks the stored tree directly, since a read through the project could be answered from
    // the editor options.
    EXPECT_FALSE(p->Tree().ReadSettingByName(p->URL(), catSys, "EditorUseTabs", v));
    // The block indent must be a number, so text is refused with an exception.
    EXPECT_THROW(p->WriteSetting(catSys, 44, "wide"), std::invalid_argument);

    EXPECT_TRUE(p->ReadSetting(catSys, 47, v));
    EXPECT_EQ(v, "false");
    EXPECT_FALSE(p->ReadSettingByName(catSys, "GenerateSourceToOutPath", v));  // no read default by name
    std::string tmp = t.Internal("w\\src\\Temporary Generated Files\\com\\X.java");
    // The index points at the backslash before the folder name. The mapping cuts the folder out
    // there and, as long as the sources are not sent to the output path, joins "\com\X.java"
    // straight to w\src.
    size_t at = tmp.find("\\Temporary Generated Files");
    EXPECT_EQ(p->MapGeneratedFilePath(tmp, at), t.Internal("w\\src\\com\\X.java"));
    EXPECT_EQ(p->GetGeneratedSourceRoot(), t.Internal("w\\src") + "\\");
    // Blanks around the name and the value are dropped before the setting is applied. From here on
    // the mapping puts "Generated Source" in place of the temporary folder, and the source root
    // becomes the output path.
    p->setPropertyText(" GenerateSourceToOutDir = true ");
    EXPECT_TRUE(p->GetGenerateToOutDir());
    EXPECT_EQ(p->MapGeneratedFilePath(tmp, at), t.Internal("w\\src\\Generated Source\\com\\X.java"));
    EXPECT_EQ(p->GetGeneratedSourceRoot(), t.Internal("w\\out") + "\\");

    // The project directory below a browse-path entry spells its package.
    EXPECT_EQ(p->GetPackageDir(), "com.acme");

    // Blanks at both ends go, while the blank inside the quotes and the two-byte UTF-8 letter must
    // survive.
    p->SetRunParameters("  caf\xc3\xa9 \"x y\"  ");
    EXPECT_EQ(p->GetSetting("RunParameters"), "caf\xc3\xa9 \"x y\"");
    EXPECT_EQ(p->GetRunParameters(), "caf\xc3\xa9 \"x y\"");

    p->SetClassesDirectory(t.Internal("deploy"));
    // The stored form is relative, but not to the project's directory, from which four steps up
    // would be needed. One step up fits a folder directly below the tree's root, such as the
    // program directory.
    EXPECT_EQ(p->GetSetting("ClassesDirectory"), "..\\deploy");
    EXPECT_EQ(p->GetClassesDirectory(), t.Internal("deploy"));
    EXPECT_EQ(p->GetServletDirectory(), "");  // no default
}

// Two ways out of the target are tried: entries that climb with "..", and links, one in the output
// folder and one in the target. The entries use both kinds of slash, an absolute path, an empty
// item and a trailing "/./".
TEST_F(ProjectSettingsTest, DeploymentStaysInsideItsTargetWhateverTheEntriesSay) {
    t.Write("w/out/com/acme/A.class", "A");
    t.Write("w/out/com/acme/notes.txt", "n");
    t.Write("w/out/esc/E.class", "E");
    t.Write("outside/secret.class", "S");
    // This link has a class file's name but leads outside the output folder, so it must not show
    // up in the deployed listing.
    fs::create_symlink(t / "outside/secret.class", t / "w/out/com/acme/Link.class");
    t.Mkdir("deploy");
    // The target already holds a link to the outside folder under the name of a deployed entry.
    // Copying T.class through it would write to the outside folder.
    fs::create_directory_symlink(t / "outside", t / "deploy/trap");
    t.Write("w/out/trap/T.class", "T");
    t.Write("w/src/pages/a.shtml", "page");
    t.Write("w/src/pages/b.html", "not deployed");
    t.Write("w/up.shtml", "above the source folder");
    Open("sys[0].DeployClasses=com\\acme;..\\..\\outside;" + t.Internal("w\\out\\esc") +
         ";com/../../../outside;trap;;esc/./\r\n"
         "sys[0].DeployHTML=pages;..\r\n");
    p->SetClassesDirectory(t.Internal("deploy"));
    p->SetSHTMLDirectory(t.Internal("html"));
    // Taken before the deployment, so that a file added to or removed from the outside folder
    // shows as a difference.
    auto outsideBefore = Listing(t / "outside");
    p->DeployFiles();
    EXPECT_EQ(Listing(t / "outside"), outsideBefore);
    // notes.txt is missing because it is no class file. "trap" appears as the link itself, with
    // nothing below it.
    EXPECT_EQ(Listing(t / "deploy"), (std::vector<std::string>{"com", "com/acme", "com/acme/A.class", "esc",
                                                               "esc/E.class", "trap"}));
    EXPECT_EQ(platform::testfiles::ReadFile(t / "deploy/com/acme/A.class"), "A");
    // The page lands directly in the target without its "pages" folder. b.html has the wrong
    // extension, and up.shtml could be reached only through the ".." entry.
    EXPECT_EQ(Listing(t / "html"), std::vector<std::string>{"a.shtml"});
    // A second deployment replaces the copies.
    t.Write("w/out/com/acme/A.class", "A2");
    p->DeployFiles();
    EXPECT_EQ(platform::testfiles::ReadFile(t / "deploy/com/acme/A.class"), "A2");
    // A link planted at a copy's place is replaced, not written through.
    fs::remove(t / "deploy/com/acme/A.class");
    fs::create_symlink(t / "outside/secret.class", t / "deploy/com/acme/A.class");
    p->DeployFiles();
    EXPECT_FALSE(fs::is_symlink(t / "deploy/com/acme/A.class"));
    // Writing through the link would have put "A2" into the outside file.
    EXPECT_EQ(platform::testfiles::ReadFile(t / "outside/secret.class"), "S");
}

// The semicolon separates two jar runs. The second carries shell substitutions that would create
// the files pwned and pwned2 if a shell saw the line. As plain words they are just names handed to
// jar.
TEST_F(ProjectSettingsTest, JarToolEntriesAreArgumentsNotShellLines) {
    t.Write("w/out/com/acme/A.class", "A");
    Open("sys[0].jars=cf app.jar com;cf x.jar $(touch pwned) `touch pwned2`\r\n");
    p->RunJarTool();
    // Both the archive and the "com" folder are given as relative names, so the tool must run in
    // the output path.
    EXPECT_TRUE(fs::exists(t / "w/out/app.jar"));
    EXPECT_FALSE(fs::exists(t / "w/out/pwned"));
    EXPECT_FALSE(fs::exists(t / "w/out/pwned2"));
    EXPECT_FALSE(status.empty());  // the failing entry's output reaches the status window

    status.clear();
    Jdks().front()->JavaExe = t.Internal("nojdk\\bin\\java");
    // Marks the project's paths as stale, so that the changed JavaExe is used for the next run.
    p->Paths().Dirty = true;
    p->RunJarTool();
    // One line for each of the two entries: the first failure to start does not stop the second.
    ASSERT_EQ(status.size(), 2u);
    // The jar path is derived from the java path by replacing the last part, and is shown in the
    // host's form. The system's reason follows the colon and is not compared.
    EXPECT_EQ(status[0].rfind("Unable to start " + (t / "nojdk/bin/jar").string() + ": ", 0), 0u) << status[0];
}

TEST_F(ProjectSettingsTest, PathSettersAndTheirSettingsEvents) {
    Open("");
    std::vector<int> codes;
    // The hook captures a local vector and this fixture's TearDown does not clear it, so the test
    // must do so itself before it returns.
    TAnt_Project::OnSettingsEvent = [&](TAnt_Project*, int code) { codes.push_back(code); };
    p->SetOutPath(t.Internal("w\\new\\classes"));
    // Setting the output path creates the folder, including the missing parent "new".
    EXPECT_TRUE(fs::is_directory(t / "w/new/classes"));
    EXPECT_EQ(p->GetOutPath(), t.Internal("w\\new\\classes"));
    // The output path comes first in the class path, ahead of whatever else belongs to it.
    EXPECT_EQ(p->GetClassPath().rfind(t.Internal("w\\new\\classes"), 0), 0u);
    p->SetSourcePath(t.Internal("w\\src") + ";" + t.Internal("w\\more"));
    EXPECT_NE(p->GetSourcePath().find(t.Internal("w\\more")), std::string::npos);
    p->StorePaths();
    p->SetFlag("DebugInfo", true);
    p->SetFlag("MakeStable", true);  // no event of its own
    p->SetText("Encoding", "  UTF8 ");
    p->WriteSetting(catSys, 22, "X");
    EXPECT_EQ(p->GetSetting("Encoding"), "UTF8");
    EXPECT_TRUE(p->GetFlag("DebugInfo"));
    // The codes come in the order of the calls, with nothing in between for MakeStable.
    EXPECT_EQ(codes, (std::vector<int>{3, 2, 4, 8, 14}));
    TAnt_Project::OnSettingsEvent = nullptr;

    t.Write("w/src/Main.html", "<applet>");
    p->InsertChild({}, "file:///" + t.Internal("w\\src\\Main.html"));
    // Being the sole file added does not make a child the default runnable; it has to be set.
    EXPECT_EQ(p->GetDefaultRunnable(), nullptr);
    TAnt* html = p->FindChild("file:///" + t.Internal("w\\src\\Main.html"));
    ASSERT_NE(html, nullptr);
    p->SetDefaultRunnable(html);
    EXPECT_EQ(p->GetDefaultRunnable(), html);
}
