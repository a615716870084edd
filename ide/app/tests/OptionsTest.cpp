// The environment options and "Tarnwick.INI": golden files that load and save
// byte for byte, the file's edge cases, saves that fail, the missing file, the
// IDL settings and the persistent option groups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "TestSupport.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/TaggedProperty.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/EnvironmentOptions.h"
#include "ide/app/IdlSettings.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

const fs::path kData = TW_APP_TESTDATA;

class Options : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        fs::create_directories(config());
        TEnvOpts::ShowMessage = [this](const std::string& caption, const std::string& text) {
            messages.push_back(caption + ": " + text);
        };
    }
    void TearDown() override { TEnvOpts::ShowMessage = nullptr; }
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path config() const { return dir.path() / "config"; }
    fs::path ini() const { return config() / "Tarnwick.INI"; }
    std::unique_ptr<TEnvOpts> Make() {
        return std::make_unique<TEnvOpts>(OptionsLocations{AddTrailingBackslash(ToInternalPath(bin().string())),
                                                           AddTrailingBackslash(ToInternalPath(config().string()))});
    }
    // Loads the golden input, saves, and answers what was written.
    std::string LoadAndSave(const std::string& input) {
        WriteFile(ini(), input);
        auto o = Make();
        EXPECT_TRUE(o->Load());
        o->Save();
        return ReadFile(ini());
    }
    testing::TempDir dir;
    std::vector<std::string> messages;
};

TEST_F(Options, GoldenFilesRoundTripByteForByte) {
    // A file as the IDE writes it, with comments, CRLF line ends, sections of
    // other owners and keys that saving never touches: unchanged after a save.
    for (const char* name : {"full.ini", "foreign-sections.ini"}) {
        std::string golden = ReadFile(kData / name);
        ASSERT_FALSE(golden.empty()) << name;
        EXPECT_EQ(LoadAndSave(golden), golden) << name;
    }
}

TEST_F(Options, FirstSaveOfAnEmptyFileWritesEveryKey) {
    EXPECT_EQ(LoadAndSave(""), ReadFile(kData / "from-empty.expected.ini"));
}

TEST_F(Options, EdgeCasesLoadAndSaveAsSpecified) {
    WriteFile(ini(), ReadFile(kData / "edge.ini"));
    auto o = Make();
    ASSERT_TRUE(o->Load());
    EXPECT_EQ(o->ParseDelay, 5000u);      // -1 is a very large unsigned number
    EXPECT_EQ(o->DropDownDelay, 100);     // -1 as a signed number
    EXPECT_EQ(o->ParamListDelay, 5000);   // 99999
    EXPECT_EQ(o->LogFile, "nul");         // NULL
    EXPECT_EQ(o->CompilerEncoding, "Default");  // saved empty, so it loads back as "default"
    EXPECT_TRUE(o->SpeedBar);             // a non-numeric value gives the default
    EXPECT_FALSE(o->StatusBar);           // 0
    EXPECT_TRUE(o->Palette);              // 7 is true
    EXPECT_EQ(o->InspectorStyle, 1);      // "x" gives the default
    EXPECT_EQ(o->HelpBase, ToInternalPath((dir.path() / "doc").string()));
    // The older layout's paths move to Java_Default_Paths on the next save.
    EXPECT_EQ(o->DefaultPaths->OutPath, ToInternalPath((dir.path() / "old-out").string()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "old-out"));
    EXPECT_EQ(o->ChildEnvironment.Get("CLASSPATH").value_or(""), (dir.path() / "old-out").string() + ":" +
                                                                     (dir.path() / "lib" / "a.jar").string());
    // A heap limit in the file: no key from the physical memory.
    EXPECT_EQ(o->TotalPhysicalMemory, 0u);
    o->Save();
    std::string expected = ReadFile(kData / "edge.expected.ini");
    std::string root = RemoveTrailingBackslash(ToInternalPath(dir.path().string()));
    for (size_t at; (at = expected.find("@ROOT@")) != std::string::npos;) expected.replace(at, 6, root);
    EXPECT_EQ(ReadFile(ini()), expected);
    auto again = Make();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->CompilerEncoding, "default");
}

TEST_F(Options, DerivedValuesAndVmOptions) {
    WriteFile(ini(), "[Java_Global]\nJavaVM=/opt/jdk/lib/server/libjvm.so\n[JavaVM_Properties]\n"
                     "Djava.class.path=.;..\\lib\\x.jar\nverbose:gc=\nLogFile=relative.log\n"
                     "[Environment]\nLogFile=relative.log\n");
    auto o = Make();
    ASSERT_TRUE(o->Load());
    std::string root = dir.path().string();
    EXPECT_EQ(o->LogFile, ToInternalPath((bin() / "relative.log").string()));
    EXPECT_EQ(o->ClassPath, ".;" + ToInternalPath(root + "/lib/x.jar"));
    EXPECT_EQ(o->NativeLibraryPath, "\\opt\\jdk\\lib;" + ToInternalPath(bin().string()));
    EXPECT_EQ(o->JavaBinDirectory, "..\\java\\bin\\");  // no java beside that VM
    EXPECT_GT(o->TotalPhysicalMemory, 0u);
    auto vm = o->VMOptions();
    auto has = [&](const std::string& s) { return std::find(vm.begin(), vm.end(), s) != vm.end(); };
    EXPECT_TRUE(has("-verbose:gc"));
    EXPECT_TRUE(has("-Djava.class.path=.:" + root + "/lib/x.jar"));
    EXPECT_TRUE(has("-Xmx" + std::to_string(o->TotalPhysicalMemory >> 20) + "m"));
    EXPECT_FALSE(std::any_of(vm.begin(), vm.end(), [](const std::string& s) { return s.starts_with("-Djava.compiler"); }));
    // The children's environment; ours stays as it was.
    EXPECT_EQ(o->ChildEnvironment.Get("JAVA_BIN").value_or(""), root + "/java/bin");
    EXPECT_TRUE(o->ChildEnvironment.Get("PATH").value_or("").starts_with(bin().string() + ":" + bin().string() + ":"));
    EXPECT_EQ(std::getenv("JAVA_BIN"), nullptr);
}

TEST_F(Options, MissingFileStopsWithTheMessageAndWritesNothing) {
    auto o = Make();
    EXPECT_FALSE(o->Load());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Startup Aborted: " + ini().string() + " is missing, cannot run.");
    EXPECT_FALSE(o->Loaded);
    o->SaveIfModified();  // not loaded: nothing is saved
    EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(Options, OldNameAndInstalledFileAreTakenOver) {
    WriteFile(config() / "Quilo.TMP", "[Environment]\nSpeedBar=0\n");
    WriteFile(bin() / "Tarnwick.INI", "[Environment]\nStatusBar=0\n");
    auto o = Make();
    ASSERT_TRUE(o->Load());
    EXPECT_FALSE(o->SpeedBar);  // Quilo.TMP wins over the installed file
    EXPECT_TRUE(fs::exists(config() / "Quilo.TMP"));
    EXPECT_EQ(ReadFile(ini()), "[Environment]\nSpeedBar=0\n");

    fs::remove(ini());
    fs::remove(config() / "Quilo.TMP");
    auto o2 = Make();
    ASSERT_TRUE(o2->Load());  // a user's first start: the installed file
    EXPECT_FALSE(o2->StatusBar);
}

TEST_F(Options, FailedSaveKeepsTheOldFile) {
    std::string golden = ReadFile(kData / "full.ini");
    WriteFile(ini(), golden);
    auto o = Make();
    ASSERT_TRUE(o->Load());
    o->SetSpeedBar(!o->SpeedBar);
    o->Parameters = std::string(4096, 'p');
    // The file-size limit makes the new file fail part-way (also for root).
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(o->Save(), EOptionsSaveError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFile(ini()), golden);
    EXPECT_TRUE(o->Modified);
    int files = 0;
    for (auto& e : fs::directory_iterator(config())) (void)e, ++files;
    EXPECT_EQ(files, 1);  // no temporary file left behind
    o->Save();            // and a later save still works
    EXPECT_NE(ReadFile(ini()), golden);
}

TEST_F(Options, IdeWideIdlSettingsDropDefaultsAndKeepOrbixKeys) {
    WriteFile(ini(), "[IDL_Global]\nStrictIDL=true\nOrbixProtocol=interop\nOrbixPath=x\nOrbixOther=keep me\n");
    auto o = Make();
    ASSERT_TRUE(o->Load());
    TIDLSettings& idl = *o->IDLSettings;
    EXPECT_TRUE(idl.StrictIDL);
    EXPECT_EQ(idl.OrbixProtocol, 2);  // unknown text, lower-case "interop" too
    EXPECT_TRUE(idl.ProcessIDL);
    idl.StrictIDL = false;  // back to its default: the key goes
    o->Save();
    std::string text = ReadFile(ini());
    EXPECT_EQ(text.find("StrictIDL"), std::string::npos);
    EXPECT_NE(text.find("OrbixOther=keep me"), std::string::npos);  // UseMeridane: Orbix keys untouched
    // Without a file of its own, a project-less object asks the IDE-wide one.
    TIDLSettings other({}, nullptr);
    platform::IniFile ini2;
    ini2.Parse("[IDL_Global]\nGenerateTie=true\n");
    TIDLSettings::Global->IniFile = &ini2;
    other.LoadFromIni(nullptr);
    TIDLSettings::Global->IniFile = nullptr;
    EXPECT_TRUE(other.GenerateTie);
    // Orbix keys are written only without the ORB compiler of the maker.
    platform::IniFile ini3;
    TIDLSettings orbix({}, nullptr);
    orbix.UseMeridane = false;
    orbix.OrbixProtocol = 0;
    orbix.SaveToIni(&ini3);
    EXPECT_EQ(ini3.ReadString("IDL_Global", "OrbixProtocol"), "IIOPOnly");
    EXPECT_EQ(ini3.ReadString("IDL_Global", "UseMeridane"), "false");
}

TEST(IdlSettings, ProjectAndNodeLevels) {
    testing::TempDir tmp;
    fs::create_directories(tmp.path() / "prog");
    std::string base = ToInternalPath(tmp.path().string());
    ants::TAntHill hill;
    hill.SetProgramDirectory(base + "\\prog");
    TIDLSettings::ProgramDirectory = base + "\\prog\\";
    auto* project = dynamic_cast<ants::TAnt_Project*>(hill.Factory().GetAnt("file:///" + base + "\\New.jpr"));
    ASSERT_NE(project, nullptr);
    project->IncUsage();
    // A project without IDL settings: the defaults, the include path beside the program.
    TIDLSettings p = TIDLSettings::CreateForProject(project);
    p.LoadFromIni(nullptr);
    EXPECT_TRUE(p.ProcessIDL);
    EXPECT_EQ(p.IncludeDir, base + "\\idl");
    // A node reads UseMeridane from the project, its other settings from itself.
    WriteFile(tmp.path() / "X.idl", "module X {};\n");
    std::string node = "file:///" + base + "\\X.idl";
    project->InsertChild("", node);
    p.UseMeridane = false;
    p.SaveToIni(nullptr);
    project->Tree().WriteSettingByName(node, ants::catIdl, "true", "UseMeridane");
    project->Tree().WriteSettingByName(node, ants::catIdl, "false", "ProcessIDL");
    TIDLSettings n(node, project);
    n.LoadFromIni(nullptr);
    EXPECT_FALSE(n.UseMeridane);
    EXPECT_FALSE(n.ProcessIDL);
    // A default written without AlwaysWrite removes the project's setting.
    p.AlwaysWrite = false;
    p.UseMeridane = true;
    p.SaveToIni(nullptr);
    std::string v;
    EXPECT_FALSE(project->Tree().ReadSettingByName(project->URL(), ants::catIdl, "UseMeridane", v));
    project->DecUsage();
}

TEST(OptionGroups, HighlightValues) {
    struct Case {
        const char* value;
        bool parsed, bold, italic, underline, defFg, defBg;
        int32_t fg;
    };
    const Case cases[] = {
        {"255,0,BX,1,0,3,4", true, true, false, false, true, false, 255},
        {"1,2,iu,0,5,0,0", true, false, true, true, false, true, 1},
        {"zz,2,,x,1,0,0", true, false, false, false, true, true, 7},  // bad items keep their fields
        {"1,2,B,1,1,0", false, true, true, true, true, true, 7},      // six items: ignored
    };
    for (const Case& c : cases) {
        THighlightElement e;
        e.foreground = 7;
        e.bold = e.italic = e.underline = true;
        e.defaultForeground = e.defaultBackground = true;
        EXPECT_EQ(ParseHighlightValue(c.value, e), c.parsed) << c.value;
        EXPECT_EQ(e.bold, c.bold) << c.value;
        EXPECT_EQ(e.italic, c.italic) << c.value;
        EXPECT_EQ(e.underline, c.underline) << c.value;
        EXPECT_EQ(e.defaultForeground, c.defFg) << c.value;
        EXPECT_EQ(e.defaultBackground, c.defBg) << c.value;
        EXPECT_EQ(e.foreground, c.fg) << c.value;
    }
    THighlightElement e;
    ParseHighlightValue("-16777216,255,BU,1,0,3,4", e);
    EXPECT_EQ(FormatHighlightValue(e), "-16777216,255,BU,1,0,3,4");
    EXPECT_EQ(HighlightKey("Reserved word"), "Reserved_word");
}

TEST(OptionGroups, BrowserAndCodeStyleRoundTrip) {
    platform::IniFile ini;
    ini.Parse("[JavaBrowser]\nwgtPublic=4\nShowEvents=1\n[CodeStyle]\nBraceStyle=1\n");
    TEnvironmentOptions o(nullptr, nullptr);
    o.LoadFromIni(&ini);
    EXPECT_EQ(o.Browser.wgtPublic, 4);
    EXPECT_TRUE(o.Browser.ShowEvents);
    EXPECT_EQ(o.CodeStyle.BraceStyle, 1);
    platform::IniFile out;
    o.SaveToIni(&out, true);
    EXPECT_EQ(out.KeyNames("JavaBrowser"),
              (std::vector<std::string>{"PreserveOpenedList", "SepDataMember", "ShowProperties", "ShowEvents",
                                        "GroupAccessor", "wgtPublic", "wgtProtected", "wgtPrivate", "wgtPackLocal",
                                        "wgtProperties", "wgtMethods", "wgtEvents", "wgtMembers", "wgtTypes"}));
    EXPECT_EQ(out.ReadString("JavaBrowser", "wgtPublic"), "4");
    o.SaveToIni(nullptr, true);  // no file: nothing happens
}

}  // namespace
}  // namespace ide::app
