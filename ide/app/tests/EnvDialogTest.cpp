// The environment options dialog with real widgets (offscreen): which page a
// caller's mask opens on, what OK stores (clamped numbers, weights, encoding,
// IDL), that nothing is stored while a page is wrong, that an editor open
// behind the dialog takes the new font at once, and a failed write of the
// options file that keeps the old file whole.
#include "ide/app/EnvDialog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "TestSupport.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/EnvironmentOptions.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/util/History.h"
#include "ide/util/StringList.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ui/Application.h"
#include "ui/Dialog.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;
using controls::TSizeableDialog;

const fs::path kData = TW_APP_TESTDATA;

// Each test works on its own copy of full.ini, loaded into real options. Run shows the dialog and
// lets a callback play the user. Messages and project events are collected in vectors, so a test
// can check what the dialog reported as well as what it stored.
class EnvDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // The history table is shared by the whole process. Cleared here, its entries can only
        // come from the running test.
        ClearHistoryTable();
        fs::create_directories(dir.path() / "bin");
        fs::create_directories(dir.path() / "config");
        // The dialog writes to the options file, so it gets a copy and the test data stays as it
        // is.
        testing::WriteFile(ini(), testing::ReadFile(kData / "full.ini"));
        options = std::make_unique<TEnvOpts>(
            OptionsLocations{AddTrailingBackslash(ToInternalPath((dir.path() / "bin").string())),
                             AddTrailingBackslash(ToInternalPath((dir.path() / "config").string()))});
        // The hook is static and is replaced before Load, so that a message during loading opens
        // no box that would wait for a user.
        TEnvOpts::ShowMessage = [](const std::string&, const std::string&) {};
        ASSERT_TRUE(options->Load());
        groups = std::make_unique<TEnvironmentOptions>(nullptr, nullptr);
        // The handler captures this fixture, so TearDown has to remove it before the fixture goes
        // away.
        ui::SetMessageHandler([this](const std::string& m) { messages.push_back(m); });
    }
    void TearDown() override {
        TSizeableDialog::SetShownHandler(nullptr);
        ui::SetMessageHandler({});
        TEnvOpts::ShowMessage = nullptr;
    }
    fs::path ini() const { return dir.path() / "config" / "Tarnwick.INI"; }
    // The context carries plain pointers into the fixture, which stays the owner. Tests that need
    // other editor options replace c.editor in their copy.
    TEnvDialogContext Context() {
        TEnvDialogContext c;
        c.options = options.get();
        c.groups = groups.get();
        c.editor = &editorOptions;
        c.encodings = {"UTF8", "Cp1252"};
        c.projectEvent = [this](int code) { events.push_back(code); };
        return c;
    }
    // Runs the dialog; `user` acts in it while it is shown.
    bool Run(uint16_t mask, const std::function<void(TEnvDialog&)>& user, uint8_t* page = nullptr) {
        // Stands in when the caller passes no page: the dialog starts from page 0 and the page it
        // reports back is dropped.
        uint8_t remembered = 0;
        // The handler has to be set before the dialog runs, because ExecuteOnPage returns only
        // once the dialog is closed. The callback must therefore click OK or Cancel itself, or Run
        // would not come back.
        TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) { user(static_cast<TEnvDialog&>(d)); });
        return ExecuteOnPage(Context(), "Environment Options", mask, page ? *page : remembered);
    }
    testing::TempDir dir;
    std::unique_ptr<TEnvOpts> options;
    std::unique_ptr<TEnvironmentOptions> groups;
    editor::TEditorOptions editorOptions;
    std::vector<int> events;
    std::vector<std::string> messages;
};

TEST(EnvPages, MaskAndRememberedPageChooseTheFirstPage) {
    EXPECT_EQ(FirstPageToShow(kEditorPropertiesMask, 0), EditorPage);
    // A remembered page that the mask contains is used as it is.
    EXPECT_EQ(FirstPageToShow(kEnvironmentOptionsMask, EdColorPage), EdColorPage);
    EXPECT_EQ(FirstPageToShow(kDefaultProjectPropertiesMask, 0), PathsPage);
    // With the same mask the remembered page still matters: 0 gives PathsPage, EditorPage gives
    // CompilerPage.
    EXPECT_EQ(FirstPageToShow(kDefaultProjectPropertiesMask, EditorPage), CompilerPage);
}

TEST_F(EnvDialogTest, PagesOfTheMaskAndTheActivePage) {
    int shownPage = -1;
    std::vector<bool> visible;
    EXPECT_FALSE(Run(kEditorPropertiesMask, [&](TEnvDialog& d) {
        shownPage = d.Pages().PageIndex();
        // Asks every page, hidden ones too. The expected list has one entry per page, true at 4,
        // 5, 6 and 9, so a page added to the dialog needs an entry there.
        for (int i = 0; i < kEnvPageCount; ++i) visible.push_back(d.Pages().TabVisible(i));
        d.Grab().SavePng(TW_APP_DOCS "/env-options-editor.png");
        d.cancel.Click();
    }));
    EXPECT_EQ(shownPage, EditorPage);
    EXPECT_EQ(visible, (std::vector<bool>{false, false, false, false, true, true, true, false, false, true, false, false}));
}

TEST_F(EnvDialogTest, OkStoresClampedNumbersAndTheRememberedPage) {
    // The first case goes over both upper limits: 40 is stored as 16 and 5000 as 1024. In the
    // second, 0 is raised to 1 and 70 is in range and kept.
    struct Case {
        const char *indent, *margin;
        int storedIndent, storedMargin;
    } cases[] = {{"40", "5000", 16, 1024}, {"0", "70", 1, 70}};
    for (const auto& c : cases) {
        uint8_t page = 0;
        EXPECT_TRUE(Run(kEnvironmentOptionsMask, [&](TEnvDialog& d) {
            d.eoBlockIndent->SetText(c.indent);
            d.eoRightMargin->SetText(c.margin);
            // The page showing when OK is clicked is the one handed back through `page`.
            d.Pages().SetPageIndex(EdDispPage);
            d.ok.Click();
        }, &page));
        EXPECT_EQ(editorOptions.blockIndent, c.storedIndent);
        EXPECT_EQ(editorOptions.rightMargin, c.storedMargin);
        EXPECT_EQ(page, EdDispPage);
    }
    // The history keeps the text and not the stored value, which was 1. Index 0 is the latest
    // entry, as "40" was typed in the pass before.
    EXPECT_EQ(GetHistoryList(hiBlockIndent).Get(0), "0");  // as typed
    // The editor event, then the browser options' event to the projects.
    EXPECT_EQ(events, (std::vector<int>{15, 16, 15, 16}));
}

TEST_F(EnvDialogTest, AnEmptyNumberKeepsTheDialogOpenAndStoresNothing) {
    std::string before = testing::ReadFile(ini());
    int oldIndent = editorOptions.blockIndent;
    bool oldLog = options->UseExecutionLog;
    int tries = 0;
    EXPECT_FALSE(Run(kEnvironmentOptionsMask | kDefaultProjectPropertiesMask, [&](TEnvDialog& d) {
        // Clicks the choice that is not in force, so that UseExecutionLog would flip if anything
        // were stored before the empty number is found.
        d.Radio(oldLog ? "&Console Window" : "&Execution Log")->Click();
        d.eoUndoLimit->SetText("");
        d.ok.Click();  // refused: the error is shown on the Editor page
        ++tries;
        EXPECT_TRUE(d.Visible());
        EXPECT_EQ(d.Pages().PageIndex(), EditorPage);
        // The refused OK left the dialog open, so Cancel is needed to end it, and it makes Run
        // answer false.
        d.cancel.Click();
    }));
    // The callback ran once: the refusal kept the same dialog and did not show it a second time.
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(options->UseExecutionLog, oldLog);
    EXPECT_EQ(editorOptions.blockIndent, oldIndent);
    EXPECT_EQ(testing::ReadFile(ini()), before);
}

TEST_F(EnvDialogTest, WeightsEncodingAndIdlAsStored) {
    groups->Browser.SepDataMember = false;
    // The name is not among the context's encodings. The dialog shows it as "Default" and OK then
    // stores "default" over it.
    options->CompilerEncoding = "NoSuchEncoding";
    options->IDLSettings->OrbixPath = "/opt/orbix/idl";
    std::string encodingShown;
    EXPECT_TRUE(Run(kDefaultProjectPropertiesMask | kEnvironmentOptionsMask, [&](TEnvDialog& d) {
        encodingShown = d.cEncoding->Text();
        // "Methods" below "Data members".
        auto items = d.ListBox2->Items();
        int methods = static_cast<int>(std::find(items.begin(), items.end(), "Methods") - items.begin());
        int members = static_cast<int>(std::find(items.begin(), items.end(), "Data members") - items.begin());
        d.ListBox2->SetItemIndex(methods);
        // The count includes the row of "Data members" itself. With Methods at 1 and Data members
        // at 3 it makes three moves; with Methods already lower it makes none.
        for (int i = methods; i <= members; ++i) d.MoveInList(*d.ListBox2, 1);
        d.Radio("&Meridane")->Click();
        d.ok.Click();
    }));
    EXPECT_EQ(encodingShown, "Default");
    EXPECT_EQ(options->CompilerEncoding, "default");
    // SepDataMember is false, so both weights are expected to be equal although the list shows the
    // two entries apart.
    EXPECT_EQ(groups->Browser.wgtMethods, groups->Browser.wgtMembers);
    // Choosing the other IDL button clears the Orbix path that was set above.
    EXPECT_EQ(options->IDLSettings->OrbixPath, "");
    // Everything went to the options file in one write.
    std::string written = testing::ReadFile(ini());
    // This weight belongs to the browser options in `groups`, yet it has to appear in the same
    // file as the environment options.
    EXPECT_NE(written.find("wgtMethods="), std::string::npos);
}

TEST_F(EnvDialogTest, AFailedWriteIsShownAndKeepsTheOldFile) {
    std::string before = testing::ReadFile(ini());
    // Makes the new file longer than the 1024 bytes allowed below, so the write is sure to fail.
    options->Parameters = std::string(4096, 'p');
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the code can report.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> boxes;
    // OK still closes the dialog with true when the file cannot be written; the failure shows only
    // in the message.
    EXPECT_TRUE(Run(kEnvironmentOptionsMask, [&](TEnvDialog& d) {
        struct rlimit small = old;
        // Only the soft limit is lowered. It can be raised again afterwards without special
        // rights, which lowering the hard limit would not allow.
        small.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        d.ok.Click();
    }));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(testing::ReadFile(ini()), before);
    // Asserted and not just expected, because back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("The options could not be saved"), std::string::npos);
}

// An editor window open behind the dialog: OK on the Display page redraws it
// in the new font at once.
TEST_F(EnvDialogTest, TheFontReachesAnOpenEditor) {
    editor::EdSetLibraryDirectory(TWEDIT_DIR);
    editor::EditorsAddRef();
    {
        fs::path src = dir.path() / "A.java";
        testing::WriteFile(src, "class A {}\n");
        // The window lives in the inner block, so it is destroyed before EditorsRelease gives up
        // the reference taken above.
        std::unique_ptr<editor::TEditWindow> owned(editor::OpenEditorWindow(src.string(), 1, 1));
        ASSERT_TRUE(owned);
        editor::TEditWindow& window = *owned;
        window.Show();
        ui::ProcessEvents();
        editor::TEditorOptions& eo = *editor::Binding().editorOptions;
        // Three points more than the current size, so the check cannot pass with the font
        // unchanged.
        int size = eo.GetFont().Size() + 3;
        TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
            auto& env = static_cast<TEnvDialog&>(d);
            env.FontSize->SetText(std::to_string(size));
            env.ok.Click();
        });
        uint8_t page = 0;
        TEnvDialogContext c = Context();
        // The bound options replace the fixture's own ones, which is why this test calls
        // ExecuteOnPage itself: Run would pass the fixture's.
        c.editor = &eo;
        EXPECT_TRUE(ExecuteOnPage(c, "Editor Properties", kEditorPropertiesMask, page));
        EXPECT_EQ(window.Editor().GetFont().pointSize, size);
    }
    editor::EditorsRelease();
}

TEST_F(EnvDialogTest, AColourSchemeReachesAnOpenEditorAtOnce) {
    editor::EdSetLibraryDirectory(TWEDIT_DIR);
    editor::EditorsAddRef();
    {
        fs::path src = dir.path() / "B.java";
        testing::WriteFile(src, "class B {}\n");
        std::unique_ptr<editor::TEditWindow> owned(editor::OpenEditorWindow(src.string(), 1, 1));
        ASSERT_TRUE(owned);
        editor::TEditWindow& window = *owned;
        window.SetBounds(0, 0, 500, 300);
        window.Show();
        ui::ProcessEvents();
        editor::TEditorOptions& eo = *editor::Binding().editorOptions;
        // A copy of the whole table. The bound options outlast this window, so the old colours are
        // put back at the end.
        editor::ColourTable saved = *eo.GetColorSet();
        ui::Bitmap before = window.Editor().Grab();
        // A scheme whose plain background differs from the one shown.
        int scheme = -1;
        // Looks through schemes 0 to 3 for one whose entry 0 has another background. With an equal
        // background the two pixels compared later would match even if the redraw worked.
        for (int p = 0; p < 4 && scheme < 0; ++p)
            if (editor::GetColorSpeedSetting(p)[0].background != saved[0].background) scheme = p;
        ASSERT_GE(scheme, 0);
        TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
            auto& env = static_cast<TEnvDialog&>(d);
            env.ColorSpeedSetting->SetItemIndex(scheme);
            // The test raises the change itself and does not count on SetItemIndex to do so. The
            // check is needed because calling an empty function object throws.
            if (env.ColorSpeedSetting->OnChange) env.ColorSpeedSetting->OnChange(*env.ColorSpeedSetting);
            env.ok.Click();
        });
        uint8_t page = 0;
        TEnvDialogContext c = Context();
        c.editor = &eo;
        EXPECT_TRUE(ExecuteOnPage(c, "Editor Properties", kEditorPropertiesMask, page));
        // Lets pending repaints run before the second picture is taken.
        ui::ProcessEvents();
        ui::Bitmap after = window.Editor().Grab();
        // A point right of the text, in the empty part of the first lines.
        int x = before.Width() - 40, y = 30;
        // The mask leaves the top byte out, so only the 24 colour bits are compared.
        EXPECT_NE(before.Pixel(x, y) & 0xFFFFFF, after.Pixel(x, y) & 0xFFFFFF);
        *eo.GetColorSet() = saved;
        // The table was written directly, so the change is announced by hand.
        eo.Changed();
    }
    editor::EditorsRelease();
}

}  // namespace
}  // namespace ide::app
