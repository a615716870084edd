// The IDL properties dialog with real widgets on an IDL file of the active
// project: what it shows for the ORB and for Orbix, the enabling that follows
// "Process this IDL file", the symbols list, and the node's settings written
// into the project file and read back from it.
#include "IdlFixture.h"

#include <deque>

#include "ide/ants/TaggedProperty.h"
#include "ide/ants/idl/dialogs/IdlProperties.h"
#include "ide/app/IdlSettings.h"
#include "ide/util/PathForm.h"

using namespace ide::ants;
using namespace idltest;

namespace {

// The tests open the dialog the way a user does, from the node's context menu, and act on it from
// a handler that runs while it is shown. The handler copies what it sees into a local struct and
// ends with OK or Cancel; the checks follow once the dialog has closed. Input, folder and help
// requests go to callbacks that answer or record them. Results are then read from the project's
// tree, from the saved file or through a fresh settings object.
const char* kBank =
    "module Zed {\n"
    "  interface Account { attribute long balance; void deposit(in long n); };\n"
    "  interface Bank : Account { Account open(in string who); };\n"
    "};\n";

using Dialog = TAnt_IDL_properties;
using ide::controls::TSizeableDialog;

// Reads the whole file in binary mode, so line ends arrive unchanged. A file that can't be opened
// gives an empty string, which then fails the searches made in it.
std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts its own callbacks in place of the prompts and the properties hook, which are shared by the
// whole process. They capture this fixture, so TearDown has to remove them before the object goes
// away.
class IdlProperties : public IdlNodes {
protected:
    void SetUp() override {
        IdlNodes::SetUp();
        hill->ProjectList().SetActiveProjectQuietly(project);
        // Each request is recorded as title|prompt and takes the next answer from the front of the
        // queue. An empty queue returns false, as if the user had cancelled.
        ui::SetInputQueryPrompt([this](const std::string& title, const std::string& prompt, std::string& text) {
            asked.push_back(title + "|" + prompt);
            if (answers.empty()) return false;
            text = answers.front();
            answers.pop_front();
            return true;
        });
        // The menu entry reaches the dialog through this hook. The second argument receives help
        // requests, so a click on Help only adds its context number to helped.
        IdlPropertiesHook() = [this](TAnt_IDLFile& f) {
            return ShowIdlProperties(f, [this](int context) { helped.push_back(context); });
        };
    }
    void TearDown() override {
        TSizeableDialog::SetShownHandler(nullptr);
        ui::SetInputQueryPrompt(nullptr);
        ui::SetFolderPrompt(nullptr);
        IdlPropertiesHook() = {};
        // The active project is cleared before the base class tears down, so the list doesn't go
        // on pointing at this test's project.
        hill->ProjectList().SetActiveProjectQuietly(nullptr);
        IdlNodes::TearDown();
    }
    // Runs the node's menu entry with the dialog driven by `drive`.
    void RunFromMenu(TAnt_IDLFile* f, std::function<void(Dialog&)> drive) {
        // The cast is unchecked: while this handler is set, no other kind of sizeable dialog may
        // be shown. The drive function must press a button that closes the dialog, or the modal
        // loop would not end.
        TSizeableDialog::SetShownHandler([drive](TSizeableDialog& d) { drive(static_cast<Dialog&>(d)); });
        TAntMenu menu;
        f->buildContextMenu(menu, true, f);
        const TAntMenuItem* item = menu.Find("IDL &Properties...");
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its
        // own checks.
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->Enabled);
        // Returns only after the dialog has closed, so callers can read what their drive function
        // collected right after this helper.
        item->OnClick();
        TSizeableDialog::SetShownHandler(nullptr);
    }
    std::string NodeSetting(TAnt_IDLFile* f, const std::string& key) {
        std::string v;
        // Asks only for what is stored under the node's own URL. The marker "(none)" keeps a
        // missing setting apart from one stored as an empty string.
        return project->Tree().ReadSettingByName(f->URL(), catIdl, key, v) ? v : "(none)";
    }
    std::deque<std::string> answers;
    std::vector<std::string> asked;
    std::vector<int> helped;
};

// The ORB's page: what the user sets there reaches the project file, a copy
// of that file reads the same settings, and the dialog shows them again.
TEST_F(IdlProperties, StoresTheNodesSettingsInTheProjectFileAndReadsThemBack) {
    TAnt_IDLFile* f = Open("src/Bank.idl", kBank);
    ASSERT_TRUE(f);
    const std::string include = "/opt/orb/idl";
    // One answer for each of the three clicks on New below. The second differs from the first only
    // in case.
    answers = {"DEBUG", "debug", "LEVEL=2"};
    // The flags start at the opposite of what is expected and page at -1, so the checks fail if
    // the handler never ran.
    struct Seen {
        std::string caption;
        bool orbVisible = false, orbixVisible = true, processing = false, commentOn = false;
        int page = -1;
        std::vector<std::string> symbols;
        bool deleteEnabled = true;
    } seen;
    RunFromMenu(f, [&](Dialog& d) {
        seen.caption = d.Caption();
        seen.orbVisible = d.Pages.TabVisible(Dialog::pgMeridane);
        seen.orbixVisible = d.Pages.TabVisible(Dialog::pgOrbix);
        seen.page = d.Pages.PageIndex();
        seen.processing = d.ProcessIDL.Checked();
        seen.commentOn = d.GenerateComment.Checked();
        seen.deleteEnabled = d.ButtonDelete.Enabled();
        d.PackageName.SetText("bank.gen");
        // Click toggles the box: StrictIDL goes from off to on, and GenerateComment on the next
        // line from on to off. Both thus differ from what the dialog first showed and must show up
        // in the file.
        d.StrictIDL.Click();
        d.GenerateComment.Click();
        d.IncludeDir.SetText(include);
        d.OtherIDLOptions.SetText("-x");
        d.Idl2PackageIDL.SetText("::Zed");
        d.Idl2PackagePackage.SetText("zed.gen");
        for (int i = 0; i < 3; ++i) d.ButtonNew.Click();
        seen.symbols = d.Symbols.Items();
        d.ButtonHelp.Click();
        // Also writes a picture of the dialog into the documentation folder, so running the test
        // replaces that file.
        d.Grab().SavePng(TW_IDL_DOCS "/idl-properties.png");
        d.ButtonOK.Click();
    });
    EXPECT_EQ(seen.caption, "Meridane IDL Properties");
    EXPECT_TRUE(seen.orbVisible);
    EXPECT_FALSE(seen.orbixVisible);
    EXPECT_EQ(seen.page, Dialog::pgMeridane);
    EXPECT_TRUE(seen.processing);
    EXPECT_TRUE(seen.commentOn);
    EXPECT_FALSE(seen.deleteEnabled);  // nothing selected
    // A name that differs only in case from one listed adds nothing.
    EXPECT_EQ(seen.symbols, (std::vector<std::string>{"DEBUG", "LEVEL=2"}));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Define symbol|Symbol name:");
    EXPECT_EQ(helped, std::vector<int>{Dialog::kHelpMeridane});
    EXPECT_TRUE(f->isModified());

    // The values are in the project's tree as soon as OK has been pressed; Save below is what
    // brings them to disk, so it must come before the file is read.
    EXPECT_EQ(NodeSetting(f, "PackageName"), "bank.gen");
    EXPECT_EQ(NodeSetting(f, "Symbols"), "DEBUG;LEVEL=2");
    project->Save();
    std::string file = ReadText(t / "P.jpr");
    // The include path is searched for without its key and in the backslash form in which it is
    // stored, although it was typed with slashes.
    for (const char* want : {"PackageName=bank.gen", "StrictIDL=true", "GenerateComment=false",
                             "Symbols=DEBUG;LEVEL=2", "OtherIDLOptions=-x", "Idl2PackageIDL=::Zed",
                             "Idl2PackagePackage=zed.gen", "opt\\orb\\idl"})
        EXPECT_NE(file.find(want), std::string::npos) << want << " in\n" << file;

    // Another project over a copy of the file reads the same settings for the node.
    std::filesystem::copy_file(t / "P.jpr", t / "Q.jpr");
    // The copy has its own URL, so the factory gives a separate project that knows the settings
    // only from the copied file.
    auto* copy = dynamic_cast<TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + t.Internal("Q.jpr")));
    ASSERT_TRUE(copy);
    // Holds the copy while the settings object reads from it; the DecUsage below balances this
    // call.
    copy->IncUsage();
    // The node's URL is the same as before and only the project differs, so the values must come
    // from the copy.
    ide::app::TIDLSettings read(f->URL(), copy);
    read.LoadFromIni(nullptr);
    EXPECT_EQ(read.PackageName, "bank.gen");
    EXPECT_TRUE(read.StrictIDL);
    EXPECT_FALSE(read.GenerateComment);
    EXPECT_EQ(read.Symbols, "DEBUG;LEVEL=2");
    // The field holds the path in internal form, so it is converted before it is compared with the
    // typed text.
    EXPECT_EQ(ide::ToNativePath(read.IncludeDir), include);
    copy->DecUsage();

    // The dialog shows them again; Cancel changes nothing.
    struct Again {
        // Again the flags start at the opposite of the expected values.
        std::string package, include;
        bool strict = false, comment = true;
        std::vector<std::string> symbols;
    } again;
    RunFromMenu(f, [&](Dialog& d) {
        again.package = d.PackageName.Text();
        again.include = d.IncludeDir.Text();
        again.strict = d.StrictIDL.Checked();
        again.comment = d.GenerateComment.Checked();
        again.symbols = d.Symbols.Items();
        // This edit must be dropped by Cancel: the stored name is still bank.gen at the end.
        d.PackageName.SetText("changed");
        d.ButtonCancel.Click();
    });
    EXPECT_EQ(again.package, "bank.gen");
    EXPECT_EQ(again.include, include);
    EXPECT_TRUE(again.strict);
    EXPECT_FALSE(again.comment);
    EXPECT_EQ(again.symbols, (std::vector<std::string>{"DEBUG", "LEVEL=2"}));
    EXPECT_EQ(NodeSetting(f, "PackageName"), "bank.gen");
}

// With Orbix chosen for the project: the Orbix page and caption, its include
// path and protocol stored; unchecking processing disables every option and
// Delete, and the values are still stored; deleting the last of three symbols
// selects the new last one.
TEST_F(IdlProperties, OrbixPageEnablingAndTheSymbolList) {
    TAnt_IDLFile* f = Open("src/Bank.idl", kBank);
    ASSERT_TRUE(f);
    // The choice of ORB is stored under the project's URL, while the symbols on the next line
    // belong to the node. Here the value comes before the key, whereas ReadSettingByName takes the
    // key first.
    project->Tree().WriteSettingByName(project->URL(), catIdl, "false", "UseMeridane");
    project->Tree().WriteSettingByName(f->URL(), catIdl, "A;B;C", "Symbols");
    struct Seen {
        std::string caption;
        bool orbVisible = true, orbixVisible = false, interOp = false;
        int page = -1, help = 0;
        bool deleteWithSelection = false, deleteAfter = false;
        // Starts at -2 because -1 could be mistaken for a list with no selection.
        int selectedAfterDelete = -2;
        std::vector<std::string> disabledStillEnabled;
        bool processEnabled = false;
        std::string browsed, orbInclude, orbIncludeBefore;
    } seen;
    RunFromMenu(f, [&](Dialog& d) {
        seen.caption = d.Caption();
        seen.orbVisible = d.Pages.TabVisible(Dialog::pgMeridane);
        seen.orbixVisible = d.Pages.TabVisible(Dialog::pgOrbix);
        seen.page = d.Pages.PageIndex();
        seen.help = d.HelpContext();
        seen.interOp = d.InterOp.Checked();
        // "..." starts the folder chooser at the edit's text; the folder chosen replaces it.
        d.OrbixIncludeDir.SetText("/x/start");
        // Returning true means a folder was chosen and left in path. The request is recorded to
        // show that the chooser was given the edit's text as its starting folder.
        ui::SetFolderPrompt([&](const ui::FolderRequest& r, std::string& path) {
            seen.browsed = r.title + "|" + r.directory;
            path = "/x/orbix-inc";
            return true;
        });
        d.OrbixButtonBrowse.Click();
        // Returning false stands for a cancelled chooser, which must leave the edit as it was.
        ui::SetFolderPrompt([](const ui::FolderRequest&, std::string&) { return false; });
        seen.orbIncludeBefore = d.IncludeDir.Text();
        d.ButtonBrowse.Click();  // cancelled: the ORB page's edit keeps its text
        seen.orbInclude = d.IncludeDir.Text();
        // Both pages have an include edit but the node stores one IncludeDir. This different path
        // on the hidden page shows which edit wins: the stored value must be that of the visible
        // Orbix page.
        d.IncludeDir.SetText("/x/orb-inc");  // the hidden page's edit
        d.OrbixPackageName.SetText("orb.gen");
        d.OrbixOMGOnly.Click();
        d.OrbixOnly.Click();
        d.Pages.SetPageIndex(Dialog::pgDefines);
        d.Symbols.SetItemIndex(2);  // as a click on the row selects it
        d.Symbols.ClickItem(2);
        seen.deleteWithSelection = d.ButtonDelete.Enabled();
        d.ButtonDelete.Click();
        // Deleting row 2 of A, B, C leaves rows 0 and 1, so the selection moves to 1, which is B,
        // and Delete stays enabled.
        seen.selectedAfterDelete = d.Symbols.ItemIndex();
        seen.deleteAfter = d.ButtonDelete.Enabled();
        d.Pages.SetPageIndex(Dialog::pgOrbix);
        // Unchecks processing, and comes after the edits because it disables the controls they
        // use. Delete must now be disabled even though a symbol is still selected.
        d.ProcessIDL.Click();
        // The states are taken while the dialog is still open. Keeping a name with each lets a
        // failure list exactly the controls that stayed enabled.
        struct Named {
            const char* name;
            bool enabled;
        } controls[] = {{"OrbixIncludeDir", d.OrbixIncludeDir.Enabled()},
                        {"OrbixPackageName", d.OrbixPackageName.Enabled()},
                        {"OrbixOther", d.OrbixOther.Enabled()},
                        {"OrbixButtonBrowse", d.OrbixButtonBrowse.Enabled()},
                        {"OrbixOMGOnly", d.OrbixOMGOnly.Enabled()},
                        {"OrbixClientOnly", d.OrbixClientOnly.Enabled()},
                        {"OrbixSupportEquals", d.OrbixSupportEquals.Enabled()},
                        {"IIOPOnly", d.IIOPOnly.Enabled()},
                        {"InterOp", d.InterOp.Enabled()},
                        {"PackageName", d.PackageName.Enabled()},
                        {"StrictIDL", d.StrictIDL.Enabled()},
                        {"Symbols", d.Symbols.Enabled()},
                        {"New", d.ButtonNew.Enabled()},
                        {"Delete", d.ButtonDelete.Enabled()}};
        for (const Named& c : controls)
            if (c.enabled) seen.disabledStillEnabled.push_back(c.name);
        // The box itself must stay enabled, or the user could not turn processing on again.
        seen.processEnabled = d.ProcessIDL.Enabled();
        d.Grab().SavePng(TW_IDL_DOCS "/idl-properties-orbix.png");
        d.ButtonOK.Click();
    });
    EXPECT_EQ(seen.caption, "Orbix IDL Properties");
    EXPECT_FALSE(seen.orbVisible);
    EXPECT_TRUE(seen.orbixVisible);
    EXPECT_EQ(seen.page, Dialog::pgOrbix);
    EXPECT_EQ(seen.help, Dialog::kHelpOrbix);
    EXPECT_TRUE(seen.interOp);
    EXPECT_TRUE(seen.deleteWithSelection);
    EXPECT_EQ(seen.selectedAfterDelete, 1);
    EXPECT_TRUE(seen.deleteAfter);
    EXPECT_EQ(seen.disabledStillEnabled, std::vector<std::string>{});
    EXPECT_TRUE(seen.processEnabled);
    EXPECT_EQ(seen.browsed, "Select the IDL include directory|/x/start");
    EXPECT_EQ(seen.orbInclude, seen.orbIncludeBefore);

    // A fresh settings object is filled from the project's tree, so these checks see what OK
    // stored and not what the dialog held.
    ide::app::TIDLSettings s(f->URL(), project);
    s.LoadFromIni(nullptr);
    EXPECT_FALSE(s.ProcessIDL);
    EXPECT_EQ(s.IncludeDir, "\\x\\orbix-inc");
    // The protocol is the number 1 in the settings object but the word orbixOnly in the project,
    // as the last check shows.
    EXPECT_EQ(s.OrbixProtocol, 1);
    EXPECT_EQ(s.OrbixPackageName, "orb.gen");
    EXPECT_TRUE(s.OrbixOMGOnly);
    EXPECT_EQ(s.Symbols, "A;B");
    EXPECT_EQ(NodeSetting(f, "OrbixProtocol"), "orbixOnly");
}

}  // namespace
