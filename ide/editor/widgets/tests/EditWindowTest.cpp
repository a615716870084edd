// The editor window: views of one buffer, captions, the status line, undo
// back to the saved text, read-only files and a host's status bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EditorFixture.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ui/Application.h"

using namespace ide::editor;

namespace {

class EditWindowTest : public edtest::EditorTest {
protected:
    void SetUp() override {
        ui::InitApplication();
        EditorTest::SetUp();
        KbdSelectKeymap(0);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
};

struct HostBar : IEditStatusBar {
    void SetPositionText(const std::string& t) override { position = t; }
    void SetModeText(const std::string& t) override { mode = t; }
    void SetModifiedText(const std::string& t) override { modified = t; }
    void SetMessageText(const std::string& t) override { message = t; }
    int MessageWidth() override { return 200; }
    int TextWidth(const std::string& t) override { return 8 * static_cast<int>(t.size()); }
    std::string position, mode, modified, message;
};

}  // namespace

TEST_F(EditWindowTest, TwoViewsOfOneBufferFollowEachOther) {
    std::string file = Write("Two.java", "class Two {\n}\n");
    std::unique_ptr<TEditWindow> a(OpenEditorWindow(file, 2, 1));
    EXPECT_EQ(a->Editor().CaretY(), 2);
    std::unique_ptr<TEditWindow> b(OpenEditorWindow(file));
    ASSERT_EQ(a->Buffer(), b->Buffer());
    EXPECT_EQ(a->name, "EditWindow_1");
    EXPECT_EQ(b->name, "EditWindow_2");
    EXPECT_EQ(a->View()->Number(), 1);
    EXPECT_EQ(b->View()->Number(), 2);
    EXPECT_EQ(TopEditWindow(), b.get());
    // Typing in one view shows in the other; each keeps its own cursor.
    b->Activate();
    b->Editor().SetFocus();
    ui::ProcessEvents();
    ui::input::TypeChar(b->Editor(), 'x');
    EXPECT_EQ(a->Editor().GetLine(1), "xclass Two {");
    EXPECT_EQ(a->Editor().CaretY(), 2);
    EXPECT_EQ(b->Editor().CaretX(), 2);
    // Closing the second view leaves the first one alone and unnumbered.
    b.reset();
    EXPECT_EQ(a->View()->Number(), 0);
    EXPECT_EQ(EditWindows().size(), 1u);
}

TEST_F(EditWindowTest, UndoToTheSavedTextClearsModified) {
    std::string file = Write("U.java", "abc\n");
    std::unique_ptr<TEditWindow> w(OpenEditorWindow(file));
    w->Activate();
    w->Editor().SetFocus();
    ui::ProcessEvents();
    int32_t fileTime = w->Buffer()->FileTime();
    ui::input::TypeChar(w->Editor(), 'z');
    EXPECT_EQ(w->StatusTexts()[2], "Modified");
    ui::input::PressKey(w->Editor(), 'Z', ui::ssCtrl);
    for (int i = 0; i < 3 && w->Editor().GetLine(1) != "abc"; ++i) ui::input::PressKey(w->Editor(), 'Z', ui::ssCtrl);
    EXPECT_EQ(w->Editor().GetLine(1), "abc");
    EXPECT_EQ(w->StatusTexts()[2], "");
    EXPECT_EQ(w->Buffer()->ChangeTime(), fileTime);
    // Overwrite mode shows in the status.
    ui::input::PressKey(w->Editor(), ui::keys::Insert);
    EXPECT_EQ(w->StatusTexts()[1], "Overwrite");
}

TEST_F(EditWindowTest, ReadOnlyFileAndHostStatusBar) {
    std::string file = Write("R.java", "abc\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    std::unique_ptr<TEditWindow> w(OpenEditorWindow(file));
    HostBar bar;
    w->SetStatusBar(&bar);
    w->Activate();
    w->Editor().SetFocus();
    ui::ProcessEvents();
    ui::input::TypeChar(w->Editor(), 'q');
    EXPECT_EQ(w->Editor().GetLine(1), "abc");
    EXPECT_EQ(bar.mode, "Read only");
    EXPECT_EQ(bar.position, "     1:   1");
    // A long incremental-search text is cut from the front to fit.
    w->Status().SetSearching(true);
    w->Status().SetText(std::string(40, 'a') + "END");
    EXPECT_LT(static_cast<int>(bar.message.size()) * 8, 200 - 8);
    EXPECT_EQ(bar.message.rfind("Searching for: ", 0), 0u);
    EXPECT_EQ(bar.message.substr(bar.message.size() - 3), "END");
    w->SetStatusBar(nullptr);
}
