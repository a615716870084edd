// The find-in-files and simple find dialogs with real widgets (offscreen):
// when OK may be pressed, the default search path cleaned of what cannot be
// searched, what OK hands on, and the search history of Find Next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/controls/dialogs/FileGrep.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/StringList.h"
#include "ui/Application.h"

namespace ide::controls {
namespace {

namespace fs = std::filesystem;

class FileGrepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::InitApplication(); }
    void SetUp() override {
        ClearHistoryTable();
        char tmpl[] = "/tmp/tw_grep_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "src");
        std::ofstream(dir / "lib.jar") << "PK";
    }
    void TearDown() override {
        TSizeableDialog::SetShownHandler(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string In(const std::string& name) { return ToInternalPath((dir / name).string()); }
    fs::path dir;
};

TEST_F(FileGrepTest, OnlyDirectoriesAndArchivesAreSearched) {
    std::string list = In("src") + ";" + In("gone") + ";" + In("lib.jar") + ";" + In("missing.zip") + ";[" +
                       In("in.jar") + "]\\pkg";
    EXPECT_EQ(SearchableEntries(list),
              (std::vector<std::string>{In("src"), In("lib.jar"), "[" + In("in.jar") + "]\\pkg"}));
}

TEST_F(FileGrepTest, OkNeedsATextAndAPath) {
    // Every default entry is missing: an empty path, OK disabled until one is typed.
    TFileGrepWindow w(In("gone") + ";" + In("nothing"), dir.string());
    EXPECT_EQ(w.eSearchPath.Text(), "");
    w.ComboBox1.SetText("needle");
    EXPECT_FALSE(w.cbStart.Enabled());
    w.eSearchPath.SetText((dir / "src").string());
    EXPECT_TRUE(w.cbStart.Enabled());
    w.ComboBox1.SetText("   ");  // blanks only
    EXPECT_FALSE(w.cbStart.Enabled());
    // Only the width may change.
    w.Show();
    ui::ProcessEvents();
    w.SetBounds(0, 0, 700, 400);
    ui::ProcessEvents();
    EXPECT_EQ(w.ClientHeight(), 134);
    EXPECT_EQ(w.ClientWidth(), 700);
}

TEST_F(FileGrepTest, OkHandsOnTheRequestAndKeepsTheHistories) {
    TFileGrepWindow w(In("src") + ";" + In("lib.jar"), dir.string());
    EXPECT_EQ(w.eSearchPath.Text(), (dir / "src").string() + ";" + (dir / "lib.jar").string());
    TFileGrepRequest got;
    int calls = 0;
    w.onStart = [&](const TFileGrepRequest& r) {
        got = r;
        ++calls;
    };
    TSizeableDialog::SetShownHandler([&](TSizeableDialog& d) {
        auto& g = static_cast<TFileGrepWindow&>(d);
        g.ComboBox1.SetText("needle");
        g.CheckBox1.Click();
        g.CheckBox2.Click();
        g.Grab().SavePng(TW_CONTROLS_DOCS "/find-in-files.png");
        g.cbStart.Click();
    });
    EXPECT_EQ(w.Run(), mrOK);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(got.text, "needle");
    EXPECT_TRUE(got.caseSensitive);
    EXPECT_FALSE(got.recurse);
    EXPECT_EQ(got.entries, (std::vector<std::string>{In("src"), In("lib.jar")}));
    EXPECT_EQ(GetHistoryList(hiSearch).Get(0), "needle");
    // The next dialog starts from the histories.
    TFileGrepWindow again("", dir.string());
    EXPECT_EQ(again.ComboBox1.Text(), "needle");
    EXPECT_EQ(again.eSearchPath.Text(), (dir / "src").string() + ";" + (dir / "lib.jar").string());
}

TEST_F(FileGrepTest, FindNextPutsTheTextAtTheTopOnce) {
    AddHistoryItem(hiSearch, "older");
    TSimpleSearchDialog d;
    d.Setup(true);
    EXPECT_EQ(d.GetFindText(), "older");
    EXPECT_TRUE(d.GetCaseSensitive());
    int found = 0;
    d.onFindNext = [&](TSimpleSearchDialog& self) {
        EXPECT_EQ(self.GetFindText(), "word");
        ++found;
    };
    d.SearchText.SetText("word");
    for (int i = 0; i < 3; ++i) d.FindNextButton.Click();
    EXPECT_EQ(found, 3);
    StringList& h = GetHistoryList(hiSearch);
    ASSERT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Get(0), "word");
    EXPECT_EQ(h.Get(1), "older");
    d.Show();
    ui::ProcessEvents();
    EXPECT_TRUE(d.Grab().SavePng(TW_CONTROLS_DOCS "/simple-find.png"));
    d.Hide();
}

}  // namespace
}  // namespace ide::controls
