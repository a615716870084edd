// The library and JDK dialog with real widgets (offscreen) over a real
// "Library.INI": the preselected name, pick mode, read-only definitions, the
// name checks (also names that differ only in case, which the file cannot
// keep apart), the installed JDK 17 detected from its java, and OK and
// Cancel against the file.
#include "ide/app/LibraryDlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/util/PathForm.h"
#include "ui/Application.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;
using controls::mrCancel;
using controls::mrOK;
using controls::TSizeableDialog;

// Each test gets a fresh program directory whose "Library.INI" holds one library with a class path
// and one with Features=1. The definitions and the message handler are process-wide, so SetUp
// starts from an empty table and TearDown clears both; otherwise entries of one test would turn up
// in the next.
class LibraryDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ants::FreeLibraryDefinitions();
        ui::SetMessageHandler([this](const std::string& m) { messages.push_back(m); });
        programDir = ToInternalPath(dir.path().string());
        testing::WriteFile(dir.path() / "Library.INI",
                           "[Library_Known]\r\nClassPath=" + (dir.path() / "known.jar").string() +
                               "\r\n[Library_Shipped]\r\nFeatures=1\r\n");
        std::string error;
        ASSERT_TRUE(ants::LoadLibraryDefinitions(programDir, error)) << error;
    }
    void TearDown() override {
        // The handlers set by the tests capture their locals by reference. Those are gone by now,
        // so a handler left in place would use dead variables at the next dialog.
        TSizeableDialog::SetShownHandler(nullptr);
        ui::SetMessageHandler({});
        ants::FreeLibraryDefinitions();
    }
    std::vector<std::string> LibraryNames() {
        std::vector<std::string> n;
        for (auto& l : ants::JavaLibraries()) n.push_back(l->GetName());
        return n;
    }
    testing::TempDir dir;
    std::string programDir;
    std::vector<std::string> messages;
};

TEST_F(LibraryDlgTest, AnUnknownPreselectedJdkBecomesANewEntry) {
    std::string shownName;
    // The handler runs inside ExecuteLibraryDialog, while the form is up, so its clicks decide the
    // result: Cancel1 makes the call return false, OK1 and OK2 true.
    TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
        auto& f = static_cast<TLibraryForm&>(d);
        shownName = f.Selected();
        f.Grab().SavePng(TW_APP_DOCS "/library-jdk.png");
        f.Cancel1.Click();
    });
    std::string name = "JDK 99";
    EXPECT_FALSE(ExecuteLibraryDialog(programDir, lkJdk, name));
    EXPECT_EQ(shownName, "JDK 99");
    EXPECT_TRUE(ants::Jdks().empty());  // Cancel read the file again
}

TEST_F(LibraryDlgTest, PickModeWithAnEmptyListAndAfterNew) {
    ants::FreeLibraryDefinitions();
    // Both start as the opposite of what is expected, so the test fails if the handler does not
    // run.
    bool okEnabledAfterNew = false, okEnabledWithout = true;
    TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
        auto& f = static_cast<TLibraryForm&>(d);
        EXPECT_TRUE(f.OK2.Visible());
        EXPECT_FALSE(f.OK1.Visible());
        f.New2.Click();  // the full layout again, and a new entry
        okEnabledAfterNew = f.OK1.Enabled();
        // An index of -1 stands for no entry. OK1 is enabled right after New2 and must be disabled
        // once nothing is selected.
        f.LibraryListBox.SetItemIndex(-1);
        f.SelectEntry(-1);
        okEnabledWithout = f.OK1.Enabled();
        f.Cancel1.Click();
    });
    std::string name;
    EXPECT_FALSE(ExecuteLibraryDialog(programDir, lkPick, name));
    EXPECT_TRUE(okEnabledAfterNew);
    EXPECT_FALSE(okEnabledWithout);
    // OK with nothing to pick closes with OK and no name.
    std::string error;
    ASSERT_TRUE(ants::LoadLibraryDefinitions(programDir, error));
    // The table was just filled from the file, so it has to be emptied again for the second dialog
    // to have nothing to pick.
    ants::FreeLibraryDefinitions();
    TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) { static_cast<TLibraryForm&>(d).OK2.Click(); });
    EXPECT_TRUE(ExecuteLibraryDialog(programDir, lkPick, name));
    EXPECT_EQ(name, "");
}

TEST_F(LibraryDlgTest, AReadOnlyDefinitionCanBePickedButNotChanged) {
    bool del = true, edit = true;
    TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
        auto& f = static_cast<TLibraryForm&>(d);
        del = f.Delete1.Enabled();
        edit = f.Edit1.Enabled();
        f.OK1.Click();
    });
    // "Shipped" is the entry with Features=1 in the file of SetUp, the one whose Delete1 and Edit1
    // must be disabled.
    std::string name = "Shipped";
    EXPECT_TRUE(ExecuteLibraryDialog(programDir, lkLibrary, name));
    EXPECT_EQ(name, "Shipped");
    EXPECT_FALSE(del);
    EXPECT_FALSE(edit);
}

TEST_F(LibraryDlgTest, NamesAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        const char* second;
        const char* message;  // empty: accepted
    } cases[] = {{"Known", "Duplicate names are not allowed"},
                 {"KNOWN", "Names that differ only in case are not allowed"},
                 {"", "A name must be specified"},
                 {"Other", ""}};
    // The rejected cases are compared with this text, so they must come before "Other", whose OK
    // changes the file.
    std::string before = testing::ReadFile(dir.path() / "Library.INI");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        messages.clear();
        int okTries = 0;
        TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
            auto& f = static_cast<TLibraryForm&>(d);
            f.New1.Click();
            f.EditName.SetText(c.second);
            f.OK1.Click();
            ++okTries;
            // A rejected OK leaves the form open and it must be cancelled here; an accepted one
            // has already closed it.
            if (f.Visible()) f.Cancel1.Click();
        });
        std::string name;
        bool ok = ExecuteLibraryDialog(programDir, lkLibrary, name);
        if (*c.message) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
            EXPECT_EQ(testing::ReadFile(dir.path() / "Library.INI"), before);
            // Cancel has also dropped the new entry from memory, so the next case starts with the
            // same two names.
            EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Known", "Shipped"}));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(name, "Other");
            // Written and read back.
            std::string error;
            ASSERT_TRUE(ants::LoadLibraryDefinitions(programDir, error));
            EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Known", "Shipped", "Other"}));
        }
    }
}

TEST_F(LibraryDlgTest, ChoosingJavaDetectsTheInstalledJdkAndItsStubArchive) {
    std::error_code ec;
    // Resolves the links behind /usr/bin/java to the real file in its JDK. With the error code a
    // missing file gives an empty path instead of an exception; JAVA_HOME, if set, then wins, and
    // with neither the assertion below stops the test.
    fs::path java = fs::canonical("/usr/bin/java", ec);
    if (const char* home = std::getenv("JAVA_HOME")) java = fs::path(home) / "bin" / "java";
    ASSERT_TRUE(fs::exists(java)) << java;
    ants::SetJdkStubArchive(ToInternalPath(TW_JDK_STUBS));
    std::string detected;
    std::vector<std::string> classPath;
    TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
        auto& f = static_cast<TLibraryForm&>(d);
        f.New1.Click();
        f.ChooseJava(java.string());
        detected = f.Detected.Caption();
        // The entry New1 added is the last one. Its class path must be copied before Cancel1,
        // which discards the entry.
        classPath = ants::Jdks().back()->ClassEntries;
        f.Cancel1.Click();
    });
    std::string name;
    ExecuteLibraryDialog(programDir, lkJdk, name);
    EXPECT_NE(detected.find("17"), std::string::npos) << detected;
    EXPECT_NE(detected.find("no classes.zip or rt.jar"), std::string::npos) << detected;
    // JDK 17 has no rt.jar, so the stub archive set above is the whole class path.
    EXPECT_EQ(classPath, (std::vector<std::string>{ToInternalPath(TW_JDK_STUBS)}));
    // The stub archive is a global setting that the fixture does not reset.
    ants::SetJdkStubArchive("");
}

}  // namespace
}  // namespace ide::app
