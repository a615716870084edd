// Browser windows under the real main window strip: the registry opens a
// browser on the sample project through the factory, the browser reports its
// activation and closing to it, and a screenshot shows the whole IDE.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/program/BrowserProgram.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ui/Application.h"
#include "ui/Canvas.h"

namespace {

namespace fs = std::filesystem;
using namespace ide::browser;

// Runs one browser from opening to closing under a real main window. The factory goes into the
// frame's hooks, OpenBrowser makes the window through it, and the same object is then checked as
// the registry's seam and as a TBrowseForm. The inner block bounds the lifetime of the frame,
// strip and options, so the host and the files are cleared only after they have gone.
TEST(BrowserProgram, TheRegistryOpensTheSampleProjectInABrowser) {
    ui::InitApplication();
    ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
    // The process id keeps runs at the same time apart, and the removal clears what an earlier run
    // with the same id left.
    fs::path dir = fs::temp_directory_path() / ("tw-browser-program-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::copy(TW_SAMPLES_DIR, dir / "samples", fs::copy_options::recursive);
    {
        ide::app::TEnvOpts options({ide::AddTrailingBackslash(ide::ToInternalPath((dir / "bin").string())),
                                    ide::AddTrailingBackslash(ide::ToInternalPath((dir / "config").string()))});
        options.Palette = false;
        ui::Form strip;
        strip.SetCaption("Tarnwick");
        strip.SetBounds(0, 0, 1000, 100);
        std::unique_ptr<ide::app::TMainFrame> frame;
        bool compiling = false;
        ide::app::TFrameHooks hooks;
        // The frame is still null here and is made from these hooks afterwards, so the context
        // takes functions that look it up when called, not its present value.
        hooks.createBrowser = MakeBrowserFactory({[&] { return frame.get(); }, [&] { return &options; },
                                                  [&] { return compiling; }});
        frame = std::make_unique<ide::app::TMainFrame>(strip, options, false, hooks);
        frame->LayoutBars();
        strip.SetBounds(0, 0, 1000, frame->HeightNeeded());
        strip.Show();

        std::string url = BrowserUrlOfFile((dir / "samples" / "sample.jpr").string());
        ide::app::IBrowserWindow* seam = frame->OpenBrowser(url, false);
        ASSERT_NE(seam, nullptr);
        auto* b = dynamic_cast<TBrowseForm*>(seam);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(frame->CurrentBrowser(), seam);
        EXPECT_TRUE(seam->HasProject());
        EXPECT_EQ(seam->ProjectName(), "sample.jpr");
        EXPECT_TRUE(b->Visible());
        // The strip's height becomes the browser's top, so the two windows stack without
        // overlapping.
        b->SetBounds(0, strip.BoundsRect().Height(), 1000, 600);
        std::string main = "moxet:java//" + ide::ToInternalPath((dir / "samples/src/sample/calc/Main.java").string());
        ASSERT_TRUE(b->Intf().SelectUrl(main, kSelSearchTrees, true));
        // The commands see the browser's node: a Java file that can be built.
        ide::app::TNodeInfo node;
        ASSERT_TRUE(seam->CurrentNode(node));
        EXPECT_TRUE(node.isJava);
        frame->Commands().UpdateAll();
        EXPECT_TRUE(frame->Commands()["FileClose"].Enabled());
        ui::ProcessEvents();

        // The whole IDE: the strip above the browser.
        ui::Bitmap top = strip.Grab(), bottom = b->Grab();
        // Widths take the larger and heights add: grabs of 1000x120 and 1000x600 give 1000x720,
        // with the browser drawn from y 120.
        ui::Bitmap whole(std::max(top.Width(), bottom.Width()), top.Height() + bottom.Height());
        {
            ui::Canvas c(whole);
            c.Draw(0, 0, top);
            c.Draw(0, top.Height(), bottom);
        }
        fs::create_directories(TW_SHOT_DIR);
        whole.SavePng(std::string(TW_SHOT_DIR) + "/ide-sample.png");

        // Closing through the seam tells the registry.
        EXPECT_TRUE(seam->Close());
        EXPECT_EQ(frame->BrowserCount(), 0);
        EXPECT_EQ(frame->CurrentBrowser(), nullptr);
        // compiling and hooks are declared after the frame and would be destroyed before it; the
        // reset ends the frame while they still exist.
        frame.reset();
    }
    // The host was set from lambdas that refer to locals of the ended block, so it is emptied
    // before anything can call them.
    BrowserHost() = {};
    fs::remove_all(dir);
}

}  // namespace
