/*
 * Tests the library definitions kept in Library.INI and the project paths worked out from them.
 * Loading fills process-wide lists of JDKs and libraries; a project's TJavaPaths then picks from
 * these by name and joins its own folders, the libraries and the JDK into the class, source,
 * browse and doc paths. Definitions must therefore be loaded before a project is opened, and each
 * fixture test frees them afterwards. Saving and JDK detection are tested on the same lists and
 * types.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/JavaSettings.h"
#include "ide/util/PathForm.h"
#include "platform/testing/TempDir.h"

using namespace ide::ants;
namespace fs = std::filesystem;

namespace {

using platform::testfiles::ReadFile;
using platform::testfiles::WriteFile;

// The JDK and library lists are global, so TearDown frees them; otherwise the next test would
// start with this one's entries.
class LibraryTest : public ::testing::Test {
protected:
    platform::testfiles::TempDir tmp{"tw_lib"};
    fs::path dir = tmp.path;
    // "bin" plays the program directory. The "..\" entries of the INI are relative to it and so
    // land in the temporary directory.
    void SetUp() override {
        fs::create_directories(dir / "bin");
    }
    void TearDown() override {
        FreeLibraryDefinitions();
    }
    std::string In(const std::string& rel) { return ide::ToInternalPath(dir.string()) + "\\" + rel; }
    std::string Prog() { return In("bin"); }
};

// The section prefix tells a JDK from a library, and the rest of the heading is its exact name.
// The keys stand as the saver writes them, because the round trip compares the whole text.
const char* const kLibraryIni =
    "[JDK_java version \"1.1.8\"]\n"
    "Classpath=..\\jdk\\lib\\classes.zip\n"
    "Sourcepath=..\\jdk\\src\n"
    "Oldfile=classes.zip\n"
    "Features=8\n"
    "JavaExe=..\\jdk\\bin\\java\n"
    "[Library_Swing 1.1]\n"
    "Classpath=..\\lib\\swing.jar;..\\lib\\swingall.jar\n"
    "Sourcepath=..\\lib\\swingsrc\n"
    "Docpath=..\\lib\\swingdoc\n"
    "Dependpath=..\\dependency\\~Swing 1.1\n"
    "[Library_Tools]\n"
    "Classpath=..\\lib\\tools.jar\n"
    "Oldfile=tools.jar\n"
    "Features=2\n";

TEST_F(LibraryTest, LibraryIniIsSeededAndRoundTrips) {
    // Just the seed "_Library.INI" exists, so loading has to create Library.INI from it.
    WriteFile(dir / "bin" / "_Library.INI", kLibraryIni);
    std::string error;
    ASSERT_TRUE(LoadLibraryDefinitions(Prog(), error)) << error;
    EXPECT_EQ(ReadFile(dir / "bin" / "Library.INI"), kLibraryIni);  // copied from the seed
    ASSERT_EQ(Jdks().size(), 1u);
    ASSERT_EQ(JavaLibraries().size(), 2u);
    TJdk* jdk = FindJdk("java version \"1.1.8\"");
    ASSERT_NE(jdk, nullptr);
    EXPECT_EQ(jdk->JavaExe, In("jdk\\bin\\java"));
    EXPECT_EQ(jdk->Features, lfJdkOlder);
    TJavaLibrary* swing = FindJavaLibrary("Swing 1.1");
    ASSERT_NE(swing, nullptr);
    EXPECT_EQ(swing->ClassEntries, (std::vector<std::string>{In("lib\\swing.jar"), In("lib\\swingall.jar")}));
    EXPECT_EQ(swing->DependPath, In("dependency\\~Swing 1.1"));
    EXPECT_EQ(FindJavaLibrary("swing 1.1"), nullptr);  // names are exact
    // Both names are compared without their version: "Swing 1.0" and "Swing 1.1" each become
    // "Swing ", with the blank kept.
    EXPECT_EQ(FindLibraryIgnoringVersion("Swing 1.0"), swing);
    EXPECT_EQ(StripVersionSuffix("Swing 1.1"), "Swing ");

    // The dependency directory is the user's, not the program's.
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // A copy is needed because setenv may invalidate the pointer from getenv. oldData is later
    // tested just for null, to tell an unset variable from an empty one.
    std::string savedData = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    SaveLibraryDefinitions(Prog());
    if (oldData)
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    // The paths were made absolute on loading, so equal text shows that they are written back in
    // their relative form.
    EXPECT_EQ(ReadFile(dir / "bin" / "Library.INI"), kLibraryIni);
    EXPECT_TRUE(fs::is_directory(dir / "data" / "tarnwick" / "dependency"));
    EXPECT_FALSE(fs::exists(dir / "data" / "tarnwick" / "~dependency"));
    EXPECT_FALSE(fs::exists(dir / "dependency"));
}

TEST_F(LibraryTest, FailedSaveKeepsTheOldIni) {
    WriteFile(dir / "bin" / "Library.INI", kLibraryIni);
    std::string error;
    ASSERT_TRUE(LoadLibraryDefinitions(Prog(), error));
    // Makes the lists differ from the file, so a save that got through would be seen in the text.
    JavaLibraries().pop_back();
    // The dependency directory cannot be rotated: its parent is read-only.
    fs::path data = dir / "data" / "tarnwick";
    WriteFile(data / "~dependency" / "x", "");
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    // Tries a real write, since some accounts, such as root, are not bound by the permission bits.
    bool writable = [&] {
        std::ofstream probe(data / "probe");
        return bool(probe);
    }();
    // Rights are given back before a possible skip, so the temporary directory can still be
    // removed.
    fs::permissions(data, fs::perms::owner_all);
    if (writable) GTEST_SKIP() << "running with rights that ignore directory permissions";
    const char* oldData = std::getenv("XDG_DATA_HOME");
    std::string savedData = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    // Expects and does not assert, so the rights and the variable are restored even if nothing is
    // thrown.
    EXPECT_ANY_THROW(SaveLibraryDefinitions(Prog()));
    fs::permissions(data, fs::perms::owner_all);
    if (oldData)
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ReadFile(dir / "bin" / "Library.INI"), kLibraryIni);
}

TEST_F(LibraryTest, ProjectPathsComeFromSettingsAndLibraries) {
    WriteFile(dir / "bin" / "Library.INI", kLibraryIni);
    std::string error;
    ASSERT_TRUE(LoadLibraryDefinitions(Prog(), error));
    TAntHill hill;
    hill.SetProgramDirectory(Prog());
    std::string trace;
    // The trace hook is static and refers to a local string, so it is cleared at the end of the
    // test.
    TJavaPaths::DebugTrace = [&](const std::string& t) { trace = t; };
    WriteFile(dir / "p" / "P.jpr",
              ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
              "#0=P.jpr\r\n"
              "sys[0].JDK=no such jdk\r\n"
              "sys[0].Libraries=Swing 1.0;Gone;Tools\r\n"
              "sys[0].OutPath=.\\classes\r\n"
              "sys[0].SourcePath=.\\src;..\\shared\r\n");
    auto* p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("moxet:project//" + In("p\\P.jpr")));
    ASSERT_NE(p, nullptr);
    p->IncUsage();
    // "Swing 1.0" is altered to the installed "Swing 1.1", "Gone" is missing, and "Tools" matches
    // as it is.
    EXPECT_EQ(trace, "Libraries altered: 1 - Libraries missing: 1");
    TJavaPaths& paths = p->Paths();
    EXPECT_EQ(paths.Jdk, "java version \"1.1.8\"");  // unknown JDK: the first of the list
    // The output path comes first, then the libraries in the project's order, each followed by its
    // dependency path, and the JDK last. The missing library adds nothing.
    EXPECT_EQ(paths.GetClassPath(), In("p\\classes") + ";" + In("lib\\swing.jar") + ";" + In("lib\\swingall.jar") + ";" +
                                        In("dependency\\~Swing 1.1") + ";" + In("lib\\tools.jar") + ";" +
                                        In("jdk\\lib\\classes.zip"));
    EXPECT_EQ(paths.GetSourcePath(), In("p\\src") + ";" + In("shared") + ";" + In("p\\classes\\Generated Source") + ";" +
                                         In("lib\\swingsrc") + ";" + In("jdk\\src"));
    // The browse path is the source path without the parts from the libraries and the JDK.
    EXPECT_EQ(paths.GetBrowsePath(), In("p\\src") + ";" + In("shared") + ";" + In("p\\classes\\Generated Source"));
    EXPECT_EQ(paths.GetDocPath(), In("lib\\swingdoc"));
    hill.ProjectList().SetActiveProject(p);
    auto s = TJavaSettings::Create(hill);
    EXPECT_EQ(s->GetClassPath(), paths.GetClassPath());
    EXPECT_EQ(s->GetOutPath(), In("p\\classes"));

    // A class path entry no library holds becomes a new library.
    paths.SetSourcePath(In("p\\src") + ";" + In("more"));
    // Two folders were passed in, yet three entries are held, so the list is not simply what the
    // caller set.
    EXPECT_EQ(paths.SourceEntries.size(), 3u);
    EXPECT_TRUE(paths.SetFromClassPath(In("lib\\tools.jar") + ";" + In("x\\own.jar")));
    // The new library is named after its path in angle brackets, while tools.jar is found in the
    // existing "Tools".
    EXPECT_NE(FindJavaLibrary("<" + In("x\\own.jar") + ">"), nullptr);
    EXPECT_NE(paths.GetClassPath().find(In("x\\own.jar")), std::string::npos);
    paths.StoreToProject(*p);
    // The altered name is stored, and "Gone" is kept although no such library is loaded, so the
    // project's reference is not lost. Swing also stays, though the class path just set did not
    // name it.
    EXPECT_EQ(p->GetSetting("Libraries"), "Swing 1.1;Gone;Tools;<" + In("x\\own.jar") + ">");
    hill.ProjectList().SetActiveProject(nullptr);
    p->DecUsage();
    TJavaPaths::DebugTrace = nullptr;
}

// Tries JAVA_HOME first, then the PATH folders in order, and gives "" if neither has a java.
// canonical follows symbolic links to the real program.
std::string FindJava() {
    if (const char* home = std::getenv("JAVA_HOME"); home && fs::exists(fs::path(home) / "bin" / "java"))
        return fs::canonical(fs::path(home) / "bin" / "java").string();
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::stringstream ss(path);
    for (std::string d; std::getline(ss, d, ':');)
        if (!d.empty() && fs::exists(fs::path(d) / "java")) return fs::canonical(fs::path(d) / "java").string();
    return {};
}

TEST_F(LibraryTest, DetectsTheInstalledJdkWithTheStubArchive) {
    std::string java = FindJava();
    if (java.empty()) GTEST_SKIP() << "no java installed";
    WriteFile(dir / "jdkstubs.jar", "PK");  // stands for the compiler's stub archive
    // The archive is a global setting; it is emptied again below so that later detections do not
    // pick it up.
    SetJdkStubArchive(In("jdkstubs.jar"));
    TJdk jdk;
    jdk.JavaExe = ide::ToInternalPath(java);
    jdk.DetectPaths();
    EXPECT_NE(jdk.Name.find("version \""), std::string::npos) << jdk.Name;
    EXPECT_EQ(jdk.Features, lfJdk12);
    EXPECT_EQ(jdk.ClassEntries, std::vector<std::string>{In("jdkstubs.jar")});
    SetJdkStubArchive("");
    // Without a JavaExe there is nothing to ask, and the name stays empty.
    TJdk none;
    none.DetectPaths();
    EXPECT_EQ(none.Name, "");
    TJdk v;
    // Covers both sides of the limit: 1.1.8 is older, 1.2 is the first to count as lfJdk12, and
    // 17.0.9 counts too although its second number is 0. A name without a quoted version sets
    // nothing.
    for (auto [name, features] : {std::pair{"java version \"1.1.8\"", int(lfJdkOlder)},
                                   std::pair{"openjdk version \"17.0.9\" 2023-10-17", int(lfJdk12)},
                                   std::pair{"java version \"1.2\"", int(lfJdk12)}, std::pair{"no quotes", 0}}) {
        v.Name = name;
        // v is used for each case, so the features of the one before must be cleared.
        v.Features = 0;
        v.ParseVersion();
        EXPECT_EQ(v.Features, features) << name;
    }
}

}  // namespace
