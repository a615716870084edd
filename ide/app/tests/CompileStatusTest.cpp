// A make's progress and outcome through the driver: Cancel, an output
// directory that cannot be made, the outcome texts, and the end of a build
// whose driver is gone. The build service is a scripted one that asks for
// each source the way the real one does.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "ide/app/CompileDriver.h"
#include "ide/app/CompileStatus.h"
#include "ui/Application.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;

// Compiles each root source into "<out>/<name>.class" after asking for it;
// can hold after a number of files until released.
struct ScriptedService : IBuildService {
    int holdAfter = -1;
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false, released = false;
    int makes = 0;
    bool errorAfterCancel = false;

    void DoStart() override {}
    void DoEnd() override {}
    void SetClassPath(const std::vector<std::string>&) override {}
    void SetSourcePath(const std::vector<std::string>&) override {}
    void SetParameter(const std::string&, const std::string&) override {}
    void Make(const std::vector<std::string>& sources, const std::vector<std::string>&,
              const std::vector<std::string>&, const std::vector<std::string>&, const std::string& out,
              IBuildLog& log, bool) override {
        ++makes;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (int(i) == holdAfter) {
                std::unique_lock<std::mutex> lock(mutex);
                held = true;
                cv.notify_all();
                cv.wait(lock, [&] { return released; });
                if (errorAfterCancel) log.Message({"/src/Late.java", 1, 1, 0, "late error", false});
            }
            if (!AuthorizeCompile(sources[i])) return;
            testing::WriteFile(fs::path(out) / (fs::path(sources[i]).stem().string() + ".class"), "class");
        }
    }
    void WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
};

struct Outcome {
    std::string status;
    bool finished = false, succeeded = true;
    std::vector<TCompilerStatusLine::Shown> shown;
    std::vector<std::thread::id> shownOn;
    TCompileHooks Hooks() {
        TCompileHooks h;
        h.statusText = [this](const std::string& l, const std::string& t) { status = l.empty() ? t : l + "  " + t; };
        h.compilerStatus = [this](const TCompilerStatusLine::Shown& s) {
            shown.push_back(s);
            shownOn.push_back(std::this_thread::get_id());
        };
        h.done = [this](bool success, const TBuildRequest&) {
            finished = true;
            succeeded = success;
        };
        return h;
    }
};

TBuildRequest Request(const fs::path& out, int files) {
    TBuildRequest r;
    r.targetName = "P.jpr";
    r.outDir = out.string();
    for (int i = 0; i < files; ++i) r.rootSources.push_back("/src/C" + std::to_string(i) + ".java");
    return r;
}

class CompileStatusTest : public ::testing::Test {
protected:
    void SetUp() override { testing::EnsureApplication(); }
    testing::TempDir dir;
};

TEST_F(CompileStatusTest, CancelStopsAtTheNextFileAndSaysSo) {
    ScriptedService service;
    service.holdAfter = 2;
    service.errorAfterCancel = true;
    Outcome run;
    TCompileDriver driver(&service, *platform::MainDispatcher(), run.Hooks());
    fs::path out = dir.path() / "out";
    ASSERT_TRUE(driver.Start(Request(out, 5), false));
    service.WaitHeld();
    ASSERT_TRUE(ui::RunUntil([&] { return !run.shown.empty() && run.shown.back().cancelEnabled; }, 5000));
    driver.Cancel();
    service.Release();
    ASSERT_TRUE(ui::RunUntil([&] { return run.finished; }, 10000));
    driver.Join();
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.status, "Compiler:  Aborted by user");
    // Two files were made before Cancel; the third was refused.
    EXPECT_TRUE(fs::exists(out / "C1.class"));
    EXPECT_FALSE(fs::exists(out / "C2.class"));
    // The error reported after Cancel is dropped: the cancel line is the last.
    ASSERT_FALSE(driver.Messages().empty());
    EXPECT_EQ(driver.Messages().back().text, "Compile terminated by user");
    EXPECT_EQ(driver.Messages().size(), 1u);
    // What the status line showed, in order: the files it compiled, then aborting.
    bool sawFile = false, sawAborting = false;
    for (const auto& s : run.shown) {
        if (s.caption == "Compiling:" && s.detail == "[2] /src/C1.java") sawFile = true;
        if (s.aborting && s.detail == "Aborting...") sawAborting = true;
    }
    EXPECT_TRUE(sawFile);
    EXPECT_TRUE(sawAborting);
    for (auto id : run.shownOn) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_FALSE(run.shown.back().cancelEnabled);
    // The next build counts files from 1 again.
    run.finished = false;
    run.shown.clear();
    service.holdAfter = -1;
    ASSERT_TRUE(driver.Start(Request(out, 1), false));
    ASSERT_TRUE(ui::RunUntil([&] { return run.finished; }, 10000));
    driver.Join();
    EXPECT_EQ(run.status, "Compiler:  Successful, with no errors.");
    bool first = false;
    for (const auto& s : run.shown) first |= s.detail == "[1] /src/C0.java";
    EXPECT_TRUE(first);
}

TEST_F(CompileStatusTest, AnOutputDirectoryThatCannotBeMadeStopsTheBuildWithItsMessage) {
    ScriptedService service;
    Outcome run;
    TCompileDriver driver(&service, *platform::MainDispatcher(), run.Hooks());
    testing::WriteFile(dir.path() / "plain", "a file, not a directory");
    fs::path out = dir.path() / "plain" / "out";
    ASSERT_TRUE(driver.Start(Request(out, 1), false));
    ASSERT_TRUE(ui::RunUntil([&] { return run.finished; }, 10000));
    driver.Join();
    EXPECT_EQ(service.makes, 0);
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].text, "Invalid output path: \"" + out.string() + "\"");
    EXPECT_TRUE(driver.Messages()[0].file.empty());
    EXPECT_EQ(run.status, "Compiler:  Failed, with errors.");
    EXPECT_FALSE(run.succeeded);
}

TEST_F(CompileStatusTest, TheEndOfABuildWhoseDriverIsGoneDoesNotRun) {
    ScriptedService service;
    Outcome run;
    auto driver = std::make_unique<TCompileDriver>(&service, *platform::MainDispatcher(), run.Hooks());
    ASSERT_TRUE(driver->Start(Request(dir.path() / "out", 2), false));
    driver->Join();  // the end is posted, not yet run
    driver.reset();
    ui::RunUntil([] { return false; }, 300);
    EXPECT_FALSE(run.finished);
}

TEST_F(CompileStatusTest, OutcomeTexts) {
    struct Case {
        int kind, errors, warnings;
        bool cancel;
        std::string label, text;
        bool bold;
    } cases[] = {
        {0, 0, 0, false, "Compiler:", "Successful, with no errors.", false},
        {1, 0, 0, false, "Running:", "Compiled successfully.", false},
        {0, 0, 2, false, "Compiler:", "Complete with warnings.", true},
        {1, 0, 1, false, "Running:", "Compiled with warnings.", true},
        {2, 0, 1, false, "Running:", "Compiled with warnings.", true},
        {0, 1, 1, false, "Compiler:", "Failed, with errors.", true},
        {2, 3, 0, false, "Compiler:", "Failed, with errors.", true},
        {1, 0, 0, true, "Compiler:", "Aborted by user", false},
    };
    for (const Case& c : cases) {
        auto line = std::make_shared<TCompilerStatusLine>(*platform::MainDispatcher());
        TCompileStatus status(line, *platform::MainDispatcher(), c.kind);
        line->EnableCancel(true);
        for (int i = 0; i < c.errors; ++i) status.AddError("e", 1, "/p/A.java", 1);
        for (int i = 0; i < c.warnings; ++i) status.AddWarning("w", 1, "/p/A.java", 1);
        if (c.cancel) line->Cancel();
        bool success = status.Succeeded();
        TCompileOutcome o = status.Finish();
        EXPECT_EQ(o.label, c.label) << c.text;
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.bold, c.bold) << c.text;
        EXPECT_EQ(success, c.errors == 0 && !c.cancel) << c.text;
        EXPECT_EQ(status.Kind(), c.errors || c.cancel ? 0 : c.kind) << c.text;
    }
}

TEST_F(CompileStatusTest, NamesInsideAnExistingArchiveTakeTheBracketForm) {
    testing::WriteFile(dir.path() / "lib.jar", "PK");
    std::string inside = (dir.path() / "lib.jar" / "p" / "A.java").string();
    EXPECT_EQ(ArchiveForm(inside), "[" + (dir.path() / "lib.jar").string() + "]/p/A.java");
    std::string missing = (dir.path() / "gone.zip" / "A.java").string();
    EXPECT_EQ(ArchiveForm(missing), missing);
    // Without a build, nothing is authorised.
    EXPECT_FALSE(AuthorizeCompile("/p/A.java"));
}

}  // namespace
}  // namespace ide::app
