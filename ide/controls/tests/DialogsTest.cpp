// The dialog base and the path dialogs with real widgets (offscreen): the
// minimum size and the grip, Ctrl+Tab on tab controls, the path shortening
// of the folder chooser's status line and the path-list editor's round trip,
// its buttons and its reordering.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/controls/BrowseFolder.h"
#include "ide/controls/EditPath.h"
#include "ide/controls/SizeableDialog.h"
#include "ide/util/PathForm.h"
#include "ui/Application.h"
#include "ui/FileDialogs.h"
#include "ui/Menus.h"

namespace ide::controls {
namespace {

namespace fs = std::filesystem;

class Dialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::InitApplication(); }
    void SetUp() override {
        char tmpl[] = "/tmp/tw_dialogs_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        TSizeableDialog::SetShownHandler(nullptr);
        ui::SetFolderPrompt(nullptr);
        ui::SetOpenDialogShownHandler(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Mkdir(const std::string& name) {
        fs::create_directories(dir / name);
        return (dir / name).string();
    }
    std::string Touch(const std::string& name) {
        std::ofstream(dir / name) << "PK";
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(Dialogs, DesignSizeIsTheMinimumAndTheGripStaysInTheCorner) {
    TSizeableDialog d(300, 200);
    d.Show();
    ui::ProcessEvents();
    d.SetBounds(10, 10, 120, 80);  // smaller than designed
    ui::ProcessEvents();
    EXPECT_GE(d.ClientWidth(), 300);
    EXPECT_GE(d.ClientHeight(), 200);
    d.SetBounds(10, 10, 500, 400);
    ui::ProcessEvents();
    ui::Rect g = d.Grip().BoundsRect();
    EXPECT_EQ(g.left, d.ClientWidth() - 13);
    EXPECT_EQ(g.top, d.ClientHeight() - 13);
    EXPECT_EQ(g.Width(), 13);
    EXPECT_EQ(g.Height(), 13);
}

TEST_F(Dialogs, ModalResultOfButtonsAndOfClosingTheWindow) {
    TSizeableDialog d(200, 100);
    ui::Button ok(&d), cancel(&d);
    ok.modalResult = mrOK;
    cancel.modalResult = mrCancel;
    d.BindModalButton(ok);
    d.BindModalButton(cancel);
    TSizeableDialog::SetShownHandler([&](TSizeableDialog&) { ok.Click(); });
    EXPECT_EQ(d.Execute(), mrOK);
    TSizeableDialog::SetShownHandler([&](TSizeableDialog&) { cancel.Click(); });
    EXPECT_EQ(d.Execute(), mrCancel);
    TSizeableDialog::SetShownHandler([&](TSizeableDialog& shown) { shown.Close(); });
    EXPECT_EQ(d.Execute(), mrCancel);
}

TEST_F(Dialogs, CtrlTabCyclesThroughTheTabsBothWays) {
    ui::Form f;
    ui::TabControl tabs(&f);
    for (const char* c : {"One", "Two", "Three"}) tabs.AddPage(c);
    int changes = 0;
    tabs.OnChange = [&](ui::TabControl&) { ++changes; };
    f.Show();
    ui::ProcessEvents();
    tabs.SetPageIndex(0);
    changes = 0;
    ui::input::PressKey(tabs, ui::keys::Tab, ui::ssCtrl | ui::ssShift);
    EXPECT_EQ(tabs.PageIndex(), 2);  // before the first: the last
    ui::input::PressKey(tabs, ui::keys::Tab, ui::ssCtrl);
    EXPECT_EQ(tabs.PageIndex(), 0);  // after the last: the first
    EXPECT_EQ(changes, 2);
}

TEST(PathShortening, AsTheStatusLineShowsIt) {
    struct Case {
        const char* text;
        char sep;
        size_t limit;
        const char* shown;
    } cases[] = {
        {"C:\\Work\\Projects\\Demo\\src\\lib\\tools", '\\', 20, "C:\\...\\src\\lib\\tools"},
        {"/home/user/projects/demo/src/lib/tools/more", '/', 35, "/.../demo/src/lib/tools/more"},
        {"/home/user/short", '/', 35, "/home/user/short"},  // 35 or less: as it is
        {"averyveryveryveryverylongfolder/averyveryveryverylongname", '/', 35,
         "averyveryveryveryverylongfolder/averyveryveryverylongname"},  // two parts: never
    };
    for (const auto& c : cases) EXPECT_EQ(ShortenPath(c.text, c.sep, "...", c.limit), c.shown) << c.text;
    // Native paths are shortened at "/" (the status line's form).
    EXPECT_EQ(ShortenForStatus("/home/user/projects/demo/src/lib/tools/more"), "/.../demo/src/lib/tools/more");
}

TEST_F(Dialogs, FolderChooserAnswersEmptyWhenCancelled) {
    std::string seenStart = "unset";
    ui::SetFolderPrompt([&](const ui::FolderRequest& r, std::string&) {
        seenStart = r.directory;
        return false;
    });
    EXPECT_EQ(SelectFolder("Select Path", ""), "");
    EXPECT_EQ(seenStart, "");
}

TEST_F(Dialogs, PathEditorRoundTripAbsoluteAndRelative) {
    std::string base = Mkdir("proj");
    Mkdir("proj/src");
    Mkdir("lib");
    TEditPathForm f;
    f.Setup("Browser Source Path", base, "src;../lib;src");
    EXPECT_EQ(f.ListBox1.Count(), 3);  // duplicates kept
    EXPECT_EQ(f.ListBox1.ItemIndex(), 0);
    std::string abs = base + "/src;" + (dir / "lib").string() + ";" + base + "/src";
    EXPECT_EQ(f.GetPath(false), abs);
    EXPECT_EQ(f.GetPath(true), "./src;../lib;./src");
}

TEST_F(Dialogs, PathEditorButtonsAddRemoveAndReorder) {
    std::string base = Mkdir("p");
    std::string a = Mkdir("p/a"), b = Mkdir("p/b");
    std::string jar = Touch("x.jar");
    TEditPathForm f;
    f.Setup("Search Path", base, "a");
    // Add Path: the folder chooser starts at the selected directory.
    std::string start;
    ui::SetFolderPrompt([&](const ui::FolderRequest& r, std::string& path) {
        start = r.directory;
        path = b;
        return true;
    });
    f.BtnAdd.Click();
    EXPECT_EQ(start, a);
    EXPECT_EQ(f.ListBox1.Items(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(f.ListBox1.ItemIndex(), 1);
    // Add Archive: the dialog starts in the selected directory; the archive
    // goes to the end and is selected.
    std::string archiveStart;
    ui::SetOpenDialogShownHandler([&](ui::OpenDialog& d) {
        archiveStart = d.Directory();
        d.SelectFiles({jar});
        d.Accept();
    });
    f.Button1.Click();
    EXPECT_EQ(archiveStart, b);
    ASSERT_EQ(f.ListBox1.Count(), 3);
    EXPECT_EQ(f.ListBox1.Item(2), jar);
    f.btnRemove.Click();  // the archive again
    // A drop below the last entry moves the entry to the end.
    f.ListBox1.SetItemIndex(0);
    f.MoveSelectedTo(f.ListBox1.Count());
    EXPECT_EQ(f.ListBox1.Items(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(f.ListBox1.ItemIndex(), 1);
    // Removing: the same row, or the one before when it was the last.
    f.btnRemove.Click();
    EXPECT_EQ(f.ListBox1.Items(), (std::vector<std::string>{b}));
    EXPECT_EQ(f.ListBox1.ItemIndex(), 0);
    f.btnRemove.Click();
    EXPECT_EQ(f.ListBox1.Count(), 0);
    EXPECT_EQ(f.ListBox1.ItemIndex(), -1);
    EXPECT_FALSE(f.btnRemove.Enabled());
}

TEST_F(Dialogs, PathEditorDropBelowTheListThroughTheListItself) {
    std::string base = Mkdir("q");
    TEditPathForm f;
    f.Setup("Search Path", base, "one;two;three");
    f.Show();
    ui::ProcessEvents();
    f.ListBox1.SetItemIndex(0);
    ui::Rect last = f.ListBox1.ItemRect(2);
    f.ListBox1.DropAt(0, ui::Point{last.left + 5, last.bottom + 20});  // under the last row
    auto items = f.ListBox1.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.back(), base + "/one");
    // The picture of the editor as a user sees it.
    f.Grab().SavePng(TW_CONTROLS_DOCS "/edit-path.png");
}

}  // namespace
}  // namespace ide::controls
