// The bundled sample project in a real browser under the strip: make builds
// it through the build service, Run starts java on its main class, and the
// messages of a broken source reach the browser's message pane.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "FakeBrowser.h"
#include "ExecutionLog.h"
#include "TestSupport.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/RunEnv.h"
#include "ide/app/ShellCommands.h"
#include "ide/app/build/CompilerVmService.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/MessageLines.h"
#include "ide/browser/program/BrowserProgram.h"
#include "ide/common/DebuggerServices.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/Keyboard.h"
#include "ui/Canvas.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;

using testing::ExecutionLog;

// The steps build on each other: Run needs the classes the first make wrote, and the second make
// must meet a project that already built, so that only the rewritten source can bring errors.
TEST(SampleProject, MakeAndRunTheSampleFromItsBrowser) {
    testing::EnsureApplication();
    editor::EdSetLibraryDirectory(TWEDIT_DIR);
    editor::EditorsAddRef();
    editor::KbdSelectKeymap(0);
    testing::TempDir dir;
    // Work happens on a copy, because the make writes classes below the samples and a later step
    // overwrites one of the sources.
    fs::copy(TW_SAMPLES_DIR, dir.path() / "samples", fs::copy_options::recursive);
    ExecutionLog log;
    // The log is registered by address, so it is declared outside the block below and outlives the
    // frame, the shell and the browser.
    SetDebuggerServices(&log);
    {
        ants::TDirectoryManager directories;
        auto options = testing::StripOptions(dir.path());
        ui::Form strip;
        strip.SetCaption("Tarnwick");
        // Both pointers start empty because the hooks need them before either object exists: the
        // lambdas capture the variables by reference and read them when called. The frame is built
        // with the hooks, then the shell on the frame.
        std::unique_ptr<TMainFrame> frame;
        std::unique_ptr<TShellCommands> shell;
        TFrameHooks hooks;
        hooks.createBrowser = browser::MakeBrowserFactory(
            {[&] { return frame.get(); }, [&] { return options.get(); }, [&] { return frame->IsCompiling(); }});
        TShellCommands::BindHooks(hooks, [&] { return shell.get(); });
        frame = std::make_unique<TMainFrame>(strip, *options, false, hooks);
        frame->LayoutBars();
        strip.SetBounds(0, 0, 1000, frame->HeightNeeded());
        strip.Show();
        TShellCommandSeams seams;
        seams.makeBuildService = [](std::string&) -> std::unique_ptr<IBuildService> {
            return std::make_unique<CompilerVmService>(TW_JNITWMAKE);
        };
        seams.stubArchive = TW_JDK_STUBS;
        shell = std::make_unique<TShellCommands>(*frame, *platform::MainDispatcher(), seams);
        int cleared = 0;
        // The first function counts the clearings, the second turns each build message into a line
        // of the pane: a warning gets 1, an error 2. The line takes the column before the line
        // number.
        CompileMessageSink() = {[&] { ++cleared; }, [](const TBuildMessage& m) {
                                    browser::MessageLines().Add(std::make_unique<browser::TCompilerMsgLine>(
                                        m.warning ? 1 : 2, m.text, m.column, m.line, m.file));
                                }};

        IBrowserWindow* b = frame->OpenBrowser(browser::BrowserUrlOfFile((dir.path() / "samples/sample.jpr").string()), false);
        ASSERT_NE(b, nullptr);
        // The browser sits directly under the strip, its top at the strip's height.
        b->Window().SetBounds(0, strip.BoundsRect().Height(), 1000, 560);
        auto* form = dynamic_cast<browser::TBrowseForm*>(b);
        ASSERT_NE(form, nullptr);
        fs::path mainSource = dir.path() / "samples/src/sample/calc/Main.java";
        ASSERT_TRUE(form->Intf().SelectUrl("moxet:java//" + ToInternalPath(mainSource.string()),
                                           browser::kSelSearchTrees, true));

        // Make the project: every source compiles into the project's classes.
        ASSERT_TRUE(frame->Commands().Execute("ProjectProjectMake"));
        // The command returns while the make may still be running, so events are pumped until the
        // frame stops compiling, for two minutes at most; the join then comes before the results
        // are read.
        ASSERT_TRUE(ui::RunUntil([&] { return !frame->IsCompiling(); }, 120000));
        shell->JoinCompile();
        EXPECT_EQ(shell->Compiler()->ErrorCount(), 0);
        EXPECT_EQ(frame->StatusTextShown(), "Compiler:  Successful, with no errors.");
        EXPECT_TRUE(fs::exists(dir.path() / "samples/classes/sample/calc/Main.class"));
        EXPECT_EQ(cleared, 1);

        // Run: java on the main class, its output in the execution log.
        ants::TAnt_Project* project = ants::TAntHill::Instance()->ProjectList().ActiveProject();
        ASSERT_NE(project, nullptr);
        // Set before Run starts, since the output is looked for in the execution log afterwards.
        project->SetSetting("UseExecutionLog", "1");
        ASSERT_TRUE(frame->Commands().Execute("RunRun"));
        LoggingRunner* runner = ants::TAntHill::Instance()->RunEnvs().LastRunner();
        ASSERT_NE(runner, nullptr);
        // The exit code and the log are read only after the runner has finished.
        runner->Join();
        EXPECT_EQ(runner->ExitCode(), 0);
        // This text is the sample's own output about its input; the run itself ends with exit code
        // 0.
        EXPECT_TRUE(log.Has("7 of 28 lines failed"));

        // A broken source: its message reaches the browser's message pane.
        fs::path strings = dir.path() / "samples/src/sample/util/Strings.java";
        // The missing initializer after "int x =" is a syntax error on the second line.
        testing::WriteFile(strings, "package sample.util;\npublic class Strings { int x = ; }\n");
        // Newer than its class file by more than the two seconds file dates resolve.
        fs::last_write_time(strings, fs::file_time_type::clock::now() + std::chrono::seconds(4));
        frame->Commands().Execute("ProjectProjectMake");
        ASSERT_TRUE(ui::RunUntil([&] { return !frame->IsCompiling(); }, 120000));
        shell->JoinCompile();
        EXPECT_GE(shell->Compiler()->ErrorCount(), 1);
        ASSERT_GE(browser::MessageLines().Count(), 1);
        EXPECT_EQ(fs::path(browser::MessageLines().GetLine(0)->GetFileName()).filename(), "Strings.java");
        // Pending events are handled first, so the grabbed windows show the new message.
        ui::ProcessEvents();
        ui::Bitmap top = strip.Grab(), bottom = b->Window().Grab();
        // The picture stacks both windows: as wide as the wider one, as high as the two together.
        ui::Bitmap whole(std::max(top.Width(), bottom.Width()), top.Height() + bottom.Height());
        {
            // The canvas lives in its own block so that drawing has ended before the bitmap is
            // saved.
            ui::Canvas c(whole);
            c.Draw(0, 0, top);
            c.Draw(0, top.Height(), bottom);
        }
        EXPECT_TRUE(whole.SavePng(std::string(TW_SCREENSHOT_DIR) + "/ide-sample-make.png"));

        // The sink holds a reference to the local counter, so it is emptied before the counter
        // goes out of scope.
        CompileMessageSink() = {};
        browser::MessageLines().Clear();
        // Closing asks about the changed project: keep the copy's file as it is.
        browser::BrowserHost().chooseFilesToSave = [](const std::vector<std::string>&, std::vector<bool>& ticked) {
            // No file is ticked for saving, and true lets the close go on.
            ticked.assign(ticked.size(), false);
            return true;
        };
        EXPECT_TRUE(b->Close());
        // The shell was built on the frame and therefore goes first.
        shell.reset();
        frame.reset();
        browser::BrowserHost() = {};
    }
    // Cleared while the log still exists, so no pointer to a dead local remains.
    SetDebuggerServices(nullptr);
    editor::EditorsRelease();
}

}  // namespace
}  // namespace ide::app
