// The desktop files: golden round trip, browser order, placement coming back,
// deferred showing, and the safe replacement keeping the old file on failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "FakeBrowser.h"
#include "TestSupport.h"
#include "ide/app/Desktop.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"
#include "ui/Menus.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeBrowser;
using testing::ReadFile;
using testing::WriteFile;

// The main window's height is the strip's: filled in by the test.
std::string Golden(int height) {
    // The height goes into both Height and ClientHeight, so the expected file also says that the
    // client area is as high as the window's bounds.
    std::string h = std::to_string(height);
    return "[MainWindow]\n"
           "Create=1\n"
           "Visible=1\n"
           "State=0\n"
           "Left=40\n"
           "Top=30\n"
           "Width=1024\n"
           "Height=" + h + "\n"
           "ClientWidth=1024\n"
           "ClientHeight=" + h + "\n"
           "[Browsers]\n"
    "Browser0=projects/A.jpr\n"
    "Browser1=projects/B.jpr\n"
    "Browser2=projects/C.jpr\n"
           "Count=3\n";
}

// Each test gets a fresh directory with bin and projects, a main form, a frame whose browsers come
// from the createBrowser hook, and a desktop form that keeps the main form's placement in the
// section MainWindow. Only the frame creates browsers, so a test reaches the fakes through the
// pointers OpenBrowser returns.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        fs::create_directories(root() / "bin");
        fs::create_directories(root() / "projects");
        options = std::make_unique<TEnvOpts>(
            OptionsLocations{AddTrailingBackslash(ToInternalPath((root() / "bin").string())),
                             AddTrailingBackslash(ToInternalPath((root() / "config").string()))});
        options->Palette = false;
        mainForm = std::make_unique<ui::Form>();
        // The project name is the file name without its extension: projects/A.jpr gives "A". An
        // empty URL leaves the name empty, so HasProject() answers false and the browser stays out
        // of the saved list.
        hooks.createBrowser = [this](const std::string& url) {
            auto b = std::make_unique<FakeBrowser>();
            b->project = url.empty() ? "" : fs::path(url).stem().string();
            b->projectFile = url;
            b->form.SetBounds(100, 100, 400, 300);
            return b;
        };
        frame = std::make_unique<TMainFrame>(*mainForm, *options, false, hooks);
        mainDesktop = std::make_unique<TDesktopForm>(*mainForm, "MainWindow");
    }
    void TearDown() override {
        // The desktop form and the frame were built on *mainForm, so both go before it.
        mainDesktop = nullptr;
        frame = nullptr;
        mainForm = nullptr;
        // This flag is set through a free function and belongs to no fixture member. The last pass
        // of the deferral test leaves it true, and without the reset the next test would start
        // with it.
        SetImmediateDesktop(false);
    }
    fs::path root() const { return dir.path(); }
    std::string Project(const std::string& name) {
        std::string p = (root() / "projects" / (name + ".jpr")).string();
        WriteFile(p, "[Project]\n");
        return p;
    }

    // Declared first and so destroyed last, after everything that was given paths inside it.
    testing::TempDir dir;
    std::unique_ptr<TEnvOpts> options;
    TFrameHooks hooks;
    std::unique_ptr<ui::Form> mainForm;
    std::unique_ptr<TMainFrame> frame;
    std::unique_ptr<TDesktopForm> mainDesktop;
};

TEST_F(DesktopTest, GoldenIdeDesktopListsProjectsLeastRecentlyActivatedFirstAndRestoresInThatOrder) {
    mainForm->Show();
    mainForm->SetBounds(40, 30, 1024, 80);
    ui::ProcessEvents();
    // The height is read back after the events have run, because the window may not get exactly
    // the 80 it was asked for.
    const std::string kGolden = Golden(mainForm->BoundsRect().Height());
    auto* a = frame->OpenBrowser(Project("A"), false);
    auto* b = frame->OpenBrowser(Project("B"), false);
    auto* c = frame->OpenBrowser(Project("C"), false);
    frame->OpenBrowser("", false);  // a browser without a project is not listed
    // The activation order decides the list: A is activated first and becomes Browser0, C is the
    // latest and becomes Browser2.
    for (auto* x : {a, b, c}) frame->BrowserActivated(x);
    std::string file = (root() / "Tarnwick.DSK").string(), error;
    // The root directory is passed so that project paths are stored relative to it:
    // root/projects/A.jpr becomes projects/A.jpr.
    ASSERT_TRUE(SaveIdeDesktop(file, root().string(), *mainDesktop, *frame, false, error)) << error;
    EXPECT_EQ(ReadFile(file), kGolden);
    EXPECT_FALSE(fs::exists(root() / "Tarnwick.$$$"));

    std::vector<std::string> opened;
    // Moves the form away from 40,30 first, so that the position checks below can pass only if the
    // restore moved it back.
    mainForm->SetBounds(300, 300, 500, 80);
    // The callback only notes the names and opens nothing. The frame keeps its first three
    // browsers in the same order, which is why the second save can give the same text.
    ASSERT_TRUE(RestoreIdeDesktop(file, root().string(), mainDesktop.get(), [&](const std::string& p, std::string&) {
        opened.push_back(fs::path(p).filename().string());
        return true;
    }));
    EXPECT_EQ(opened, (std::vector<std::string>{"A.jpr", "B.jpr", "C.jpr"}));
    EXPECT_EQ(mainForm->BoundsRect().left, 40);
    EXPECT_EQ(mainForm->BoundsRect().top, 30);
    // Saving the restored state again writes the same file.
    ASSERT_TRUE(SaveIdeDesktop(file, root().string(), *mainDesktop, *frame, false, error));
    EXPECT_EQ(ReadFile(file), kGolden);
    // The empty callback would throw if called, so a missing file has to be answered with false
    // before any project is reported.
    EXPECT_FALSE(RestoreIdeDesktop((root() / "none.DSK").string(), root().string(), mainDesktop.get(), {}));
}

TEST_F(DesktopTest, ProjectDesktopBringsTheBrowserBackWhereItWas) {
    std::string project = Project("A");
    // The cast holds because the fixture's hook creates nothing but FakeBrowser objects.
    auto* b = static_cast<FakeBrowser*>(frame->OpenBrowser(project, false));
    TDesktopForm form(b->form, "Browser");
    b->form.SetBounds(120, 140, 640, 480);
    b->form.Show();
    // This value travels through the browser's own WriteDesktop and ReadDesktop, so it shows that
    // the browser's state is saved along with the form's placement.
    b->desktopValue = "2";
    std::string error;
    ASSERT_TRUE(SaveProjectDesktop(*b, form, false, error)) << error;
    EXPECT_TRUE(fs::exists(root() / "projects" / "A.dsk"));

    // Only projectFile ties this second browser to the first: the desktop file is found from the
    // project's path.
    FakeBrowser again;
    again.projectFile = project;
    again.form.SetBounds(10, 10, 200, 200);
    TDesktopForm againForm(again.form, "Browser");
    LoadProjectDesktop(again, againForm);
    // SetBounds takes a width and a height while Rect holds right and bottom: 120 + 640 = 760 and
    // 140 + 480 = 620.
    EXPECT_EQ(again.form.BoundsRect(), (ui::Rect{120, 140, 760, 620}));
    EXPECT_TRUE(again.form.Visible());
    EXPECT_EQ(again.desktopValue, "2");
    EXPECT_TRUE(againForm.PlacementRead());
}

TEST_F(DesktopTest, DeferredShowingWaitsForTheBracketUnlessImmediate) {
    platform::IniFile ini;
    ini.Parse("[W]\nCreate=1\nVisible=1\nState=0\nLeft=50\nTop=60\nWidth=300\nHeight=200\n");
    for (bool ud : {false, true}) {
        SCOPED_TRACE(ud ? "/UD" : "deferred");
        SetImmediateDesktop(ud);
        // New forms in each pass, since forms shown by the first pass would make the visibility
        // checks of the second meaningless.
        ui::Form f1, f2;
        BeginDesktopLoad();
        TDesktopForm d1(f1, "W"), d2(f2, "W");
        d1.LoadDesktop(&ini);
        d2.LoadDesktop(&ini);
        // Inside the bracket a loaded form is visible only in immediate mode. In deferred mode it
        // stays hidden until EndDesktopLoad.
        EXPECT_EQ(f1.Visible(), ud);
        EXPECT_EQ(f2.Visible(), ud);
        EndDesktopLoad();
        EXPECT_TRUE(f1.Visible());
        EXPECT_TRUE(f2.Visible());
        EXPECT_EQ(f2.BoundsRect(), (ui::Rect{50, 60, 350, 260}));
        // Begin and End must balance, or a later load would still count as being inside a bracket.
        EXPECT_EQ(DesktopLoadDepth(), 0);
    }
}

TEST_F(DesktopTest, SectionWithoutCreateAndHiddenFormsChangeNothing) {
    ui::Form f;
    f.SetBounds(5, 6, 100, 90);
    TDesktopForm d(f, "Browser");
    platform::IniFile ini;
    // Left and Visible are present but Create is not, and that alone makes the load ignore the
    // whole section: the form keeps 5,6 and stays hidden.
    ini.Parse("[Browser]\nLeft=500\nVisible=1\n");
    d.LoadDesktop(&ini);
    EXPECT_EQ(f.BoundsRect(), (ui::Rect{5, 6, 105, 96}));
    EXPECT_FALSE(f.Visible());
    EXPECT_FALSE(d.PlacementRead());
    platform::IniFile out;
    d.SaveDesktop(&out);  // hidden: no keys at all
    EXPECT_EQ(out.ToString(), "");
}

TEST_F(DesktopTest, FailedWriteKeepsTheOldFileAndBackupKeepsThePrevious) {
    std::string file = (root() / "Tarnwick.DSK").string(), error;
    WriteFile(file, "[MainWindow]\nCreate=1\n");
    // The temporary file cannot be made: a directory holds its name.
    fs::create_directory(root() / "Tarnwick.$$$");
    EXPECT_FALSE(WriteDesktopFile(file, false, [](platform::IniFile& ini) { ini.WriteInteger("Browsers", "Count", 0); },
                                  error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(file), "[MainWindow]\nCreate=1\n");
    // Frees the temporary name, otherwise the second write would fail like the first.
    fs::remove(root() / "Tarnwick.$$$");

    // With the backup flag true the earlier content moves to the .~DS file, while the new file
    // holds only what the callback wrote.
    ASSERT_TRUE(WriteDesktopFile(file, true, [](platform::IniFile& ini) { ini.WriteInteger("Browsers", "Count", 0); },
                                 error)) << error;
    EXPECT_EQ(ReadFile(file), "[Browsers]\nCount=0\n");
    EXPECT_EQ(ReadFile(root() / "Tarnwick.~DS"), "[MainWindow]\nCreate=1\n");
    EXPECT_FALSE(fs::exists(root() / "Tarnwick.$$$"));
}

TEST_F(DesktopTest, SecondBrowserCascadesFromTheCurrentOne) {
    auto* a = frame->OpenBrowser(Project("A"), false);
    // The hook also places new browsers at 100,100, so any offset of B comes from the frame: one
    // scroll bar width to the right and one caption height down, capped at the work area's edges.
    a->Window().SetBounds(100, 100, 400, 300);
    auto* b = frame->OpenBrowser(Project("B"), false);
    ui::Rect r = b->Window().BoundsRect(), work = ui::ScreenWorkArea();
    EXPECT_EQ(r.left, std::min(100 + ui::ScrollBarWidth(), work.right));
    EXPECT_EQ(r.top, std::min(100 + ui::CaptionHeight(), work.bottom));
}

TEST_F(DesktopTest, ADragFiresOnePlacementChangeAtItsEnd) {
    ui::Form f;
    TDesktopForm d(f, "Browser");
    int changes = 0;
    d.OnPlacementChanged = [&](TDesktopForm&) { ++changes; };
    f.Show();
    ui::ProcessEvents();
    // Showing the form can itself leave a placement change pending. It is flushed and the counter
    // cleared, so that only the moves below count.
    d.FlushPlacement();
    changes = 0;
    for (int x : {10, 20, 30}) {
        f.SetBounds(x, 40, 300, 200);
        ui::ProcessEvents();
    }
    EXPECT_EQ(changes, 0);  // still moving
    EXPECT_TRUE(d.InSizeMove());
    EXPECT_TRUE(d.PlacementPending());
    // Ends the move at once instead of waiting for a pause. Three moves then give one
    // notification, not three.
    d.FlushPlacement();  // the window has stood still
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(d.InSizeMove());
}

}  // namespace
}  // namespace ide::app
