// The exception dialog's buttons, offscreen, without a VM.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ide/bridge/ExceptionDlg.h"
#include "ui/Application.h"

namespace bridge {
namespace {

struct DialogTest : testing::Test {
    void SetUp() override { ui::InitApplication(); }
    // The shell and the save prompt are global and hold lambdas that refer to locals of the test,
    // so they must be replaced before the next test runs.
    void TearDown() override {
        SetExceptionDialogShell({});
        ui::SetSaveFilePrompt(nullptr);
    }
};

TEST_F(DialogTest, TextButtonsAndSaveWork) {
    int saved = 0;
    bool starting = true;
    // The first callback saves the user's work, the second tells whether the IDE is still
    // starting.
    SetExceptionDialogShell({[&] { ++saved; }, [&] { return starting; }});
    std::string path = ::testing::TempDir() + "twexcept.log";
    ui::SaveFileRequest asked;
    // Stands in for the file dialog: it records the request, supplies the path and returns true
    // for a confirmed choice.
    ui::SetSaveFilePrompt([&](const ui::SaveFileRequest& r, std::string& out) {
        asked = r;
        out = path;
        return true;
    });

    bool closed = false;
    auto* dlg = new TJavaExceptionDlg;
    dlg->OnClose = [&](ui::Form&) { closed = true; };
    dlg->SetText("first\nsecond\r\nthird");  // bare line feeds become proper line breaks
    EXPECT_EQ(dlg->Text(), "first\nsecond\nthird");
    // Saving work is offered only once the text has been copied or saved, and not during start-up.
    EXPECT_FALSE(dlg->saveWorkButton.Enabled());

    dlg->copyButton.Click();
    EXPECT_EQ(ui::clipboard::Text(), "first\nsecond\nthird");
    EXPECT_FALSE(dlg->saveWorkButton.Enabled());  // not while the IDE starts up

    starting = false;
    dlg->saveButton.Click();
    EXPECT_EQ(asked.title, "Save Exception Log");
    EXPECT_EQ(asked.defaultName, "twexcept.log");
    EXPECT_EQ(asked.filter, "Exception Log (*.log)|*.log");
    // Opened as binary so that the \r\n pairs are compared as stored. The file gets a final line
    // break that the shown text lacks.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "first\r\nsecond\r\nthird\r\n");
    std::remove(path.c_str());

    EXPECT_TRUE(dlg->saveWorkButton.Enabled());
    // Saves the work and closes the dialog in one step.
    dlg->saveWorkButton.Click();
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(closed);
    // Closing does not free the dialog, so the test still owns it.
    delete dlg;
}

TEST_F(DialogTest, EscapeCloses) {
    TJavaExceptionDlg dlg;
    bool closed = false;
    dlg.OnClose = [&](ui::Form&) { closed = true; };
    dlg.Show();
    uint16_t key = ui::keys::Escape;
    dlg.KeyDown(key, 0);
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace bridge
