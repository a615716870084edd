// The editor window: views of one buffer, captions, the status line, undo
// back to the saved text, read-only files and a host's status bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EditorFixture.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Module.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ui/AppEvents.h"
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

namespace {
// A module whose node is a Java file, for the browse entry of the local menu.
struct JavaModule : TModule {
    JavaModule() : TModule(nullptr) {}
    bool IsJavaFile() override { return true; }
};
}  // namespace

TEST_F(EditWindowTest, LocalMenuReadOnlyAndFirstPlacement) {
    platform::IniFile ini;
    ini.Parse("[Editor]\nDefaultWidth=500\nDefaultHeight=250\n");
    ui::Action curtain;
    curtain.SetCaption("Curtain");
    bool browserReady = true;
    TEditWindowHooks& h = EditWindowHooks();
    h.optionsFile = &ini;
    h.toggleCurtain = &curtain;
    h.browserReady = [&] { return browserReady; };
    h.captionHeight = 20;
    // Below the main window while the screen has room there, else at the
    // height the main window would leave from the top.
    struct Place {
        int mainTop, expectedTop;
    };
    for (Place p : {Place{10, 10 + 60 + 22}, Place{ui::ScreenHeight() - 100, 60 + 22}}) {
        h.mainWindowFrame = [p] { return ui::Rect{0, p.mainTop, 800, p.mainTop + 60}; };
        TEditWindow placed;
        EXPECT_EQ(placed.BoundsRect().left, 210);
        EXPECT_EQ(placed.BoundsRect().top, p.expectedTop);
        EXPECT_EQ(placed.BoundsRect().Width(), 500);
        EXPECT_EQ(placed.BoundsRect().Height(), 250);
    }
    h.mainWindowFrame = nullptr;
    JavaModule module;
    TEditBuffer buffer(&module, true, "", Write("M.java", "class M { int field; }\n"));
    TEditWindow w;
    w.ShowBuffer(&buffer);
    w.Show();
    TEditControl& e = w.Editor();
    ui::Menu& menu = w.LocalMenu().Items();
    EXPECT_EQ(menu.Captions(), (std::vector<std::string>{"&Browse Symbol at Cursor", "-", "Curtain",
                                                         "&Toggle Breakpoint", "-", "Read &Only", "-",
                                                         "P&roperties"}));
    // Browse and toggle breakpoint need an identifier at the cursor and a
    // browser that is ready.
    struct State {
        int column;
        bool ready, enabled;
    };
    for (State s : {State{16, true, true}, State{10, true, false}, State{16, false, false}}) {
        e.GotoPos(1, s.column, 8);
        browserReady = s.ready;
        menu.Popup();
        EXPECT_EQ(w.browseItem.Enabled(), s.enabled) << s.column << s.ready;
        EXPECT_EQ(w.toggleBreakpointItem.Enabled(), s.enabled) << s.column << s.ready;
    }
    // Read Only sets and clears the state; a caretless editor keeps it.
    EkView* v = e.KernelView();
    menu.ClickItem(5);
    EXPECT_EQ(v->buffer->readOnly, 1);
    EXPECT_EQ(w.StatusTexts()[1], "Read only");
    menu.Popup();
    EXPECT_TRUE(w.readOnlyItem.Checked());
    menu.ClickItem(5);
    EXPECT_EQ(v->buffer->readOnly, 0);
    e.SetCaretlessMode(1);
    menu.ClickItem(5);
    menu.ClickItem(5);
    EXPECT_EQ(v->buffer->readOnly, 1);
    // The local-menu action opens it at the caret.
    e.SetCaretlessMode(0);
    e.EditorAction(31, 0, false);
    EXPECT_TRUE(w.LocalMenu().IsShown());
    EXPECT_EQ(w.LocalMenu().ShownAt().y, e.ClientToScreen({0, (e.CaretY() - e.TopLine() + 1) * e.CellHeight()}).y);
    w.LocalMenu().Hide();
    w.ShowBuffer(nullptr);
    h = {};
}
