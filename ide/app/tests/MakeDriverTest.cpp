// The main window's make as the build service sees it: the calls and their
// order, the paths without the JDK's sources, the placeholder of an empty
// list, "RESET" when the project changes, the sources passed through, and the
// make targets (node, project, package). The service records what it is sent
// and makes each source it is given after asking for it.
#include <gtest/gtest.h>

#include "FakeBrowser.h"
#include "TestSupport.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/TaggedProperty.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/app/MakeDriver.h"
#include "ide/util/PathForm.h"
#include "ui/Application.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;

struct RecordingService : IBuildService {
    std::vector<std::string> calls;
    std::vector<std::vector<std::string>> classPaths, sourcePaths, made, projectSources, packages;
    bool fail = false;  // each make reports one error
    void DoStart() override { calls.push_back("doStart"); }
    void DoEnd() override { calls.push_back("doEnd"); }
    void SetClassPath(const std::vector<std::string>& p) override {
        calls.push_back("setClassPath");
        classPaths.push_back(p);
    }
    void SetSourcePath(const std::vector<std::string>& p) override {
        calls.push_back("setSourcePath");
        sourcePaths.push_back(p);
    }
    void SetParameter(const std::string& k, const std::string& v) override { calls.push_back(k + "=" + v); }
    void Make(const std::vector<std::string>& s, const std::vector<std::string>& p,
              const std::vector<std::string>& ps, const std::vector<std::string>&, const std::string&, IBuildLog& log,
              bool) override {
        calls.push_back("make");
        if (fail) log.Message({s.empty() ? "" : s.front(), 1, 1, 0, "broken", false});
        made.push_back(s);
        packages.push_back(p);
        projectSources.push_back(ps);
        for (const std::string& f : s)
            if (!AuthorizeCompile(f)) return;
    }
};

struct Host final : IMakeHost {
    IBrowserWindow* browser = nullptr;
    bool ended = false, success = false;
    std::string status;
    IBrowserWindow* CurrentBrowser() override { return browser; }
    void ShowStatusText(const std::string& l, const std::string& t) override { status = l.empty() ? t : l + "  " + t; }
    void SetStatusPage(int) override {}
    void ShowCompilerStatus(const TCompilerStatusLine::Shown&) override {}
    void SetCompiling(bool) override {}
    void ClearMessages() override {}
    std::vector<std::string> messages;
    void AddMessage(const TBuildMessage& m, bool) override { messages.push_back(m.text); }
    void ViewNextError() override {}
    void SaveAll() override {}
    void CompileEnded(bool ok, TCompileKind) override {
        ended = true;
        success = ok;
    }
};

class MakeDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ants::RegisterFileNodes();
        hill = std::make_unique<ants::TAntHill>();
        fs::create_directories(dir.path() / "bin");
        hill->SetProgramDirectory(Internal("bin"));
        driver = std::make_unique<TMakeDriver>(
            host, *platform::MainDispatcher(),
            [this](std::string&) -> std::unique_ptr<IBuildService> {
                auto s = std::make_unique<RecordingService>();
                service = s.get();
                return s;
            },
            "");
        ui::SetMessageHandler([this](const std::string& t) { shown.push_back(t); });
        owned = std::make_unique<testing::FakeBrowser>();
        host.browser = owned.get();
    }
    void TearDown() override {
        ui::SetMessageHandler({});
        driver.reset();
        for (ants::TAnt* p : projects) p->DecUsage();
        for (ants::TAnt* n : held) n->DecUsage();
        hill.reset();
        owned.reset();
    }
    std::string Internal(const std::string& rel) { return ToInternalPath((dir.path() / rel).string()); }
    std::string Write(const std::string& rel, const std::string& text) {
        fs::path p = dir.path() / rel;
        fs::create_directories(p.parent_path());
        testing::WriteFile(p, text);
        return p.string();
    }
    // A project with its sources listed; the class path is given as written.
    ants::TAnt_Project* Project(const std::string& name, const std::vector<std::string>& sources,
                                const std::string& classPath) {
        std::string jpr = ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n#0=" + name + "\r\n";
        jpr += "sys[0].OutPath=" + Internal("out") + "\r\nsys[0].SourcePath=" + Internal("src") + "\r\n";
        if (!classPath.empty()) jpr += "sys[0].ClassPath=" + classPath + "\r\n";
        Write(name, jpr);
        auto* p = dynamic_cast<ants::TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + Internal(name)));
        EXPECT_NE(p, nullptr);
        p->IncUsage();
        projects.push_back(p);
        for (const std::string& f : sources) {
            ants::TAnt* n = hill->Factory().GetFileAnt(Internal(f));
            n->IncUsage();
            held.push_back(n);
            p->AddChildNode(n, false);
        }
        return p;
    }
    void Activate(ants::TAnt_Project* p) {
        hill->ProjectList().SetActiveProjectQuietly(p);
        owned->project = p->DisplayName();
    }
    bool Make(bool project = true) {
        host.ended = false;
        if (!driver->CompileTarget(project, false)) {
            ADD_FAILURE() << ::testing::PrintToString(shown);
            return false;
        }
        EXPECT_TRUE(ui::RunUntil([&] { return host.ended; }, 10000));
        driver->Join();
        return true;
    }
    int Count(const std::string& call) { return int(std::count(service->calls.begin(), service->calls.end(), call)); }

    testing::TempDir dir;
    ants::TDirectoryManager dirs;
    std::unique_ptr<ants::TAntHill> hill;
    std::unique_ptr<testing::FakeBrowser> owned;
    Host host;
    std::unique_ptr<TMakeDriver> driver;
    RecordingService* service = nullptr;
    std::vector<ants::TAnt*> projects, held;
    std::vector<std::string> shown;
};

TEST_F(MakeDriverTest, TheBuildSequenceThePathsAndTheResetOfAnotherProject) {
    Write("src/a/A.java", "package a; public class A {}\n");
    Write("other/B.java", "public class B {}\n");
    auto* p = Project("P.jpr", {"src/a/A.java", "other/B.java"}, "");
    auto* q = Project("Q.jpr", {"src/a/A.java"}, "");
    Activate(p);
    ASSERT_TRUE(Make());
    EXPECT_TRUE(host.success) << host.status;
    EXPECT_EQ(host.status, "Compiler:  Successful, with no errors.");
    std::vector<std::string> expected = {"doStart", "RESET=1", "setClassPath", "setSourcePath", "NotifyUpToDate=0"};
    ASSERT_GE(service->calls.size(), expected.size() + 9);
    EXPECT_EQ(std::vector<std::string>(service->calls.begin(), service->calls.begin() + 5), expected);
    std::vector<std::string> keys;
    for (size_t i = 4; i < 14; ++i) keys.push_back(service->calls[i].substr(0, service->calls[i].find('=')));
    EXPECT_EQ(keys, (std::vector<std::string>{"NotifyUpToDate", "DebugInfo", "NoCheckStable", "NoMakeStable",
                                              "Deprecations", "SyncOutdir", "Obfuscate", "Warnings", "ExcludeClass",
                                              "Encoding"}));
    EXPECT_EQ(service->calls[14], "make");
    EXPECT_EQ(service->calls.back(), "doEnd");
    // Both sources are made; the one outside the source path is also passed through.
    EXPECT_EQ(service->made.back().size(), 2u);
    EXPECT_EQ(service->projectSources.back(), std::vector<std::string>{(dir.path() / "other/B.java").string()});

    // The same project again: no reset. Another one: one reset, then none.
    ASSERT_TRUE(Make());
    EXPECT_EQ(Count("RESET=1"), 1);
    Activate(q);
    ASSERT_TRUE(Make());
    EXPECT_EQ(Count("RESET=1"), 2);
    // All of its files under the source path: nothing passed through.
    EXPECT_TRUE(service->projectSources.back().empty());
    ASSERT_TRUE(Make());
    EXPECT_EQ(Count("RESET=1"), 2);
}

// After the compile a Java source runs the generators its properties ask for:
// JDK 17 ships no rmic, so a source asking for RMI stubs fails the build with
// the reason, where the same source without the choice builds.
TEST_F(MakeDriverTest, ASourceAskingForAToolTheJdkLacksFailsTheBuildAfterTheCompile) {
    // The generators read the source's classes from its structure (the editor kernel).
    editor::EdSetLibraryDirectory(TWEDIT_DIR);
    editor::EditorsAddRef();
    struct Release {
        ~Release() { editor::EditorsRelease(); }
    } release;
    Write("src/a/R.java", "package a; public class R {}\n");
    auto* p = Project("P.jpr", {"src/a/R.java"}, "");
    Activate(p);
    ASSERT_TRUE(Make());
    EXPECT_TRUE(host.success) << host.status;
    ants::TAnt* r = hill->Factory().GetFileAnt(Internal("src/a/R.java"));
    p->WriteNodeSetting(r->URL(), ants::catIdl, "true", ants::LookupSettingKey("GenerateRMI"));
    host.messages.clear();
    ASSERT_TRUE(Make());
    EXPECT_FALSE(host.success) << host.status;
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages.front().find("Cannot find \"rmic\""), std::string::npos) << host.messages.front();
}

// A build before debugging keeps the run map of the sources passed through
// (those outside the source path): every class, nested ones with "$"; only a
// build that succeeded keeps it.
TEST_F(MakeDriverTest, ABuildBeforeDebuggingKeepsTheRunMapOnlyWhenItSucceeds) {
    // The classes of a source come from its structure, which the editor kernel reads.
    editor::EdSetLibraryDirectory(TWEDIT_DIR);
    editor::EditorsAddRef();
    struct Release {
        ~Release() { editor::EditorsRelease(); }
    } release;
    Write("src/a/A.java", "package a; public class A {}\n");
    std::string b = Write("other/B.java", "public class B { static class In { class Deep {} } }\nclass C {}\n");
    auto* p = Project("P.jpr", {"src/a/A.java", "other/B.java"}, "");
    Activate(p);
    auto debugBuild = [&] {
        host.ended = false;
        driver->SetRunTarget(held[0]);
        ASSERT_TRUE(driver->CompileTarget(true, false, TCompileKind::Debug)) << ::testing::PrintToString(shown);
        EXPECT_TRUE(ui::RunUntil([&] { return host.ended; }, 10000));
        driver->Join();
    };
    debugBuild();
    EXPECT_TRUE(host.success);
    EXPECT_EQ(driver->RunMap(), (std::vector<std::string>{"B=" + b, "B$In=" + b, "B$In$Deep=" + b, "C=" + b}));
    // A plain make makes none; a debug build with errors keeps none.
    ASSERT_TRUE(Make());
    EXPECT_TRUE(driver->RunMap().empty());
    service->fail = true;
    debugBuild();
    EXPECT_FALSE(host.success);
    EXPECT_TRUE(driver->RunMap().empty());
    EXPECT_EQ(CollectBuildLists(p, nullptr, TCompileKind::Debug, {(dir.path() / "src").string()}).runMap.size(), 4u);
    EXPECT_TRUE(CollectBuildLists(p, nullptr, TCompileKind::Run, {(dir.path() / "src").string()}).runMap.empty());
}

TEST_F(MakeDriverTest, TheJdksSourcesAreNotSentAndAnEmptyListIsThePlaceholder) {
    RecordingService s;
    // The program directory's ../java/src and ../java/src.zip, in other letter
    // case or spelled otherwise, are left out of both lists.
    std::string bin = Internal("bin");
    std::string zip = (dir.path() / "BIN/../Java/SRC.ZIP").string();
    std::string src = (dir.path() / "java/./src/").string();
    std::string lib = (dir.path() / "lib/a.jar").string();
    SetBuildSystemPaths(s, {src}, {zip, lib, src}, bin);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"setClassPath", "setSourcePath"}));
    EXPECT_EQ(s.classPaths[0], std::vector<std::string>{lib});
    EXPECT_EQ(s.sourcePaths[0], std::vector<std::string>{kEmptyPathEntry});
    SetBuildSystemPaths(s, {}, {}, bin);
    EXPECT_EQ(s.classPaths[1], std::vector<std::string>{kEmptyPathEntry});
    EXPECT_EQ(s.sourcePaths[1], std::vector<std::string>{kEmptyPathEntry});
}

TEST_F(MakeDriverTest, TheTargetsOfTheMakeActions) {
    Write("src/a/A.java", "package a; public class A {}\n");
    Write("src/a/B.java", "package a; public class B {}\n");
    auto* p = Project("P.jpr", {"src/a/A.java", "src/a/B.java"}, "");
    Activate(p);
    ants::TAnt* b = hill->Factory().GetFileAnt(Internal("src/a/B.java"));
    b->IncUsage();
    held.push_back(b);
    owned->hasNode = true;
    owned->node.url = b->URL();
    owned->node.isJava = true;
    owned->node.packageName = "a";
    // Make of the current node: that file alone.
    ASSERT_TRUE(Make(false));
    EXPECT_EQ(service->made.back(), std::vector<std::string>{(dir.path() / "src/a/B.java").string()});
    // Make Project: every source of the project.
    ASSERT_TRUE(Make(true));
    EXPECT_EQ(service->made.back().size(), 2u);
    // Without a project, Make Project makes the current file's package.
    hill->ProjectList().SetActiveProjectQuietly(nullptr);
    hill->DefaultPaths().OutPath = Internal("out");
    owned->project.clear();
    size_t makes = service->made.size();
    ASSERT_TRUE(Make(true));
    ASSERT_EQ(service->made.size(), makes + 1) << host.status;
    EXPECT_EQ(service->packages.back(), std::vector<std::string>{"a"});
    // Without a browser there is nothing to make, and nothing is sent.
    host.browser = nullptr;
    shown.clear();
    size_t calls = service->calls.size();
    EXPECT_FALSE(driver->CompileTarget(true, false));
    EXPECT_EQ(shown, std::vector<std::string>{"What do you want to compile?"});
    EXPECT_EQ(service->calls.size(), calls);
}

TEST_F(MakeDriverTest, AMakeThatCannotStartIsAFailureWhoseEndDoesNotOutliveTheDriver) {
    Write("src/a/A.java", "package a; public class A {}\n");
    Activate(Project("P.jpr", {"src/a/A.java"}, ""));
    auto none = std::make_unique<TMakeDriver>(
        host, *platform::MainDispatcher(),
        [](std::string& error) -> std::unique_ptr<IBuildService> {
            error = "the compiler VM did not start";
            return nullptr;
        },
        "");
    // The reason is the build's one message; the end comes queued.
    EXPECT_FALSE(none->CompileTarget(true, false));
    EXPECT_TRUE(none->IsCompiling());
    ASSERT_TRUE(ui::RunUntil([&] { return host.ended; }, 5000));
    EXPECT_FALSE(host.success);
    EXPECT_EQ(host.status, "Compiler:  Failed, with errors.");
    ASSERT_EQ(none->Messages().size(), 1u);
    EXPECT_EQ(none->Messages()[0].text, "The make could not run: the compiler VM did not start");
    // Once more, and the driver goes before its end ran: the end is dropped.
    host.ended = false;
    EXPECT_FALSE(none->CompileTarget(true, false));
    none.reset();
    ui::RunUntil([] { return false; }, 300);
    EXPECT_FALSE(host.ended);
}

}  // namespace
}  // namespace ide::app
