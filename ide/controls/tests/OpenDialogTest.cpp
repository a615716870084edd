// The open dialog with real widgets (offscreen), driven from inside its
// modal loop: what OK does on the "Files" tab (a folder is entered, a file
// that does not exist is created only on Yes, a name is completed with
// ".java", and with ".jpr" only when not adding), the "Packages" tab's OK
// (only with a name, which it hands on as typed), Cancel and the add box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/controls/dialogs/OpenDialog.h"
#include "ui/Application.h"
#include "ui/StdCtrls.h"

namespace ide::controls {
namespace {

namespace fs = std::filesystem;

class OpenDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::InitApplication(); }
    void SetUp() override {
        char tmpl[] = "/tmp/tw_opendlg_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "sub");
        for (const char* f : {"A.java", "Q.jpr", "notes.txt", "sub/B.java"}) std::ofstream(dir / f) << "x\n";
        setup.filter = "Tarnwick Files|*.jpr;*.java|All Files (*.*)|*.*";
        setup.initialDir = dir.string();
    }
    void TearDown() override {
        TSizeableDialog::SetShownHandler(nullptr);
        ui::SetQuestionHandler(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs the dialog; `user` acts inside it once it is shown.
    bool Run(TTWOpenDialogForm& d, const std::function<void(TTWOpenDialogForm&)>& user) {
        TSizeableDialog::SetShownHandler([&](TSizeableDialog& s) { user(static_cast<TTWOpenDialogForm&>(s)); });
        return d.Execute(setup);
    }
    fs::path dir;
    TOpenDialogSetup setup;
};

TEST_F(OpenDialog, OkOnTheFilesTabEntersFoldersAndAsksBeforeANewFile) {
    struct Case {
        const char* typed;
        bool add;
        bool asks;
    } cases[] = {
        {"A", false, false},          // A.java exists
        {"Q", false, false},          // Q.jpr exists and opening takes projects
        {"Q", true, true},            // adding takes no project
        {"notes.txt", false, false},  // exists as named
        {"missing.java", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        setup.enableAddToProject = true;
        setup.addToProject = c.add;
        std::vector<std::string> asked;
        bool answer = false;
        ui::SetQuestionHandler([&](const std::string& caption, const std::string& text) {
            asked.push_back(caption + "|" + text);
            return answer;
        });
        TTWOpenDialogForm d;
        bool stayedOpen = false;
        bool ok = Run(d, [&](TTWOpenDialogForm& f) {
            EXPECT_EQ(f.TabControl1.PageIndex(), TTWOpenDialogForm::tabFiles);
            f.FileView1->SetFileNameText(c.typed);
            f.ok.Click();
            // Refused by No: the dialog is still up; Yes (or no question) ends it.
            stayedOpen = f.Visible();
            if (stayedOpen) {
                answer = true;
                f.ok.Click();
            }
        });
        ASSERT_TRUE(ok);
        EXPECT_EQ(stayedOpen, c.asks);
        EXPECT_EQ(d.Files(), std::vector<std::string>{(dir / c.typed).string()});
        EXPECT_FALSE(d.ClosedByOverride());
        EXPECT_EQ(d.AddToProject(), c.add);
        if (c.asks) {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0], std::string("Open|") + c.typed + "\nThis file does not exist.\n\nCreate the file?");
        } else {
            EXPECT_TRUE(asked.empty());
        }
    }

    // A folder typed: the view goes into it, and a file there is chosen next.
    TTWOpenDialogForm d;
    std::string entered;
    ASSERT_TRUE(Run(d, [&](TTWOpenDialogForm& f) {
        f.FileView1->SetFileNameText("sub");
        f.ok.Click();
        entered = f.FileView1->Directory();
        EXPECT_TRUE(f.Visible());
        EXPECT_EQ(f.FileView1->FileNameText(), "");
        f.FileView1->SetFileNameText("B.java");
        f.ok.Click();
    }));
    EXPECT_EQ(fs::path(entered), dir / "sub");
    EXPECT_EQ(d.Files(), std::vector<std::string>{(dir / "sub/B.java").string()});
}

TEST_F(OpenDialog, SeveralFilesChosenComeBackInTheirOrder) {
    TTWOpenDialogForm d;
    std::vector<std::string> picked = {(dir / "notes.txt").string(), (dir / "A.java").string()};
    ASSERT_TRUE(Run(d, [&](TTWOpenDialogForm& f) {
        f.FileView1->SelectFiles(picked);
        f.ok.Click();
    }));
    EXPECT_EQ(d.Files(), picked);
}

TEST_F(OpenDialog, ThePackagesTabHandsOnTheTypedNameAndRefusesAnEmptyOne) {
    TTWOpenDialogForm d;
    bool refused = false;
    ASSERT_TRUE(Run(d, [&](TTWOpenDialogForm& f) {
        f.SelectTab(TTWOpenDialogForm::tabPackages);
        EXPECT_NE(f.PackageTree->GetProvider(), nullptr);
        // A file name typed before does not count here.
        f.FileView1->SetFileNameText("A.java");
        f.ok.Click();
        refused = f.Visible();
        f.ClassEdit->SetText("java.util.*");
        f.ok.Click();
    }));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(d.ClosedByOverride());
    EXPECT_EQ(d.Files(), std::vector<std::string>{"java.util.*"});
    // The shared tree is let go with the dialog.
    EXPECT_EQ(d.PackageTree->GetProvider(), nullptr);
}

TEST_F(OpenDialog, CancelChoosesNothingAndTheAddBoxFollowsTheSetup) {
    for (bool enabled : {false, true}) {
        setup.enableAddToProject = enabled;
        setup.addToProject = true;
        TTWOpenDialogForm d;
        bool boxEnabled = !enabled, boxChecked = !enabled;
        EXPECT_FALSE(Run(d, [&](TTWOpenDialogForm& f) {
            boxEnabled = f.AddToProjectCheck.Enabled();
            boxChecked = f.AddToProjectCheck.Checked();
            f.FileView1->SetFileNameText("A.java");
            f.cancel.Click();
        }));
        EXPECT_EQ(boxEnabled, enabled);
        EXPECT_EQ(boxChecked, enabled);
        EXPECT_TRUE(d.Files().empty());
    }
}

TEST_F(OpenDialog, TheFilesTabAsAUserSeesIt) {
    setup.enableAddToProject = true;
    TTWOpenDialogForm d;
    std::vector<std::string> filters;
    ASSERT_FALSE(Run(d, [&](TTWOpenDialogForm& f) {
        filters = f.FileView1->FilterNames();
        EXPECT_EQ(f.TabControl1.PageCaption(0), "Files");
        EXPECT_EQ(f.TabControl1.PageCaption(1), "Packages");
        f.FileView1->SelectFiles({(dir / "A.java").string()});
        ui::RunFor(300);  // the folder's listing arrives
        EXPECT_TRUE(f.Grab().SavePng(std::string(TW_CONTROLS_DOCS) + "/open-dialog.png"));
        f.cancel.Click();
    }));
    EXPECT_EQ(filters, (std::vector<std::string>{"Tarnwick Files (*.jpr *.java)", "All Files (*)"}));
}

}  // namespace
}  // namespace ide::controls
