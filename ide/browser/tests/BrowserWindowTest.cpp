// The browser window on the sample project: the tree, a source in a content
// tab, navigation history, read-only rules, the message pane, file drops and
// the close query. Real widgets offscreen, screenshots of what a user sees.
#include <fstream>

#include "BrowserFixture.h"
#include "ide/editor/EditReader.h"
#include "ui/FileDrops.h"
#include "ui/Message.h"

namespace browsertest {

namespace {
std::string FirstLine(ide::views::TStockEditor* e) { return e ? e->Editor()->GetLine(1) : std::string(); }
}  // namespace

TEST_F(BrowserTest, OpensTheProjectTreeAndASourceInAContentTab) {
    TBrowseForm& b = Open();
    // Browser, Opened and Directory tabs; the Browser tab of a project reads "Project".
    ASSERT_EQ(b.Intf().Tabs().size(), 3u);
    EXPECT_EQ(b.TabBrowseModes().texts, (std::vector<std::string>{"Project", "Opened", "Directory"}));
    ASSERT_NE(Project(), nullptr);
    EXPECT_EQ(b.GetProjectName(), "sample.jpr");
    auto rows = Rows();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[1], "sample.calc");
    EXPECT_NE(RowOf("Main.java"), -1);
    // Selecting a source row shows it in an editor; the title names the project and the file.
    EXPECT_TRUE(b.Intf().SelectUrl(FileUrl("src/sample/calc/Main.java"), kSelSearchTrees, true));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->getMasterName(), "IDE_Editor");
    EXPECT_EQ(Context().GetCurrent()->URL(), FileUrl("src/sample/calc/Main.java"));
    EXPECT_NE(Editor()->Editor()->GetLine(1).find("package sample.calc"), std::string::npos) << FirstLine(Editor());
    EXPECT_FALSE(Editor()->ReadOnly());
    EXPECT_EQ(b.StatusText(1), "Insert");
    // The seam's view of the node.
    ide::app::TNodeInfo info;
    ASSERT_TRUE(b.CurrentNode(info));
    EXPECT_EQ(info.name, "Main.java");
    EXPECT_TRUE(info.isJava);
    // Selecting with the keyboard moves to the next row and shows that file.
    int row = Context().NavigationTree().SelectedIndex();
    ui::input::PressKey(Context().NavigationTree(), ui::keys::Down);
    ui::ProcessEvents();
    EXPECT_EQ(Context().NavigationTree().SelectedIndex(), row + 1);
    EXPECT_EQ(NodeName(Context().GetCurrent()), "Statistics.java");
    EXPECT_NE(FirstLine(Editor()).find("package sample.calc"), std::string::npos);
    // A node opened from the trees is listed in the Opened tab's work set.
    auto* opened = dynamic_cast<ide::ants::TAnt_Container*>(b.Intf().GetTabOfKind(kTabOpened)->GetView()->GetRoot());
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->HasChild(FileUrl("src/sample/calc/Main.java")));
    Shot("browser-project-editor", b);
}

TEST_F(BrowserTest, BackAndForwardRestoreTheSelection) {
    TBrowseForm& b = Open();
    TBrowserBaseContext& c = Context();
    ASSERT_TRUE(c.SelectUrl(FileUrl("src/sample/calc/Main.java"), false, false, false, true, false, true));
    int homeRow = c.NavigationTree().SelectedIndex();
    EXPECT_FALSE(c.CanGoBack());
    // Browse into the package folder "sample.tree", select a class there, then into "sample.util".
    ide::ants::TAnt* treeFolder = nullptr;
    for (auto& [url, n] : Project()->ChildList())
        if (NodeName(n) == "sample.tree") treeFolder = n;
    ASSERT_NE(treeFolder, nullptr);
    c.BrowseInto(treeFolder);
    EXPECT_EQ(c.Position(), 1);
    int visitor = RowOf("Visitor.java");
    ASSERT_GE(visitor, 0);
    ClickRow(visitor);
    EXPECT_EQ(NodeName(c.GetCurrent()), "Visitor.java");
    // Files opened after browsing away from the root are editable unless NonRootReadOnly is set.
    ASSERT_NE(Editor(), nullptr);
    EXPECT_FALSE(Editor()->ReadOnly());
    ide::ants::TAnt* utilFolder = nullptr;
    for (auto& [url, n] : Project()->ChildList())
        if (NodeName(n) == "sample.util") utilFolder = n;
    c.BrowseInto(utilFolder);
    EXPECT_EQ(c.HistoryCount(), 3);
    EXPECT_EQ(c.BackMenu(), (std::vector<std::string>{"sample.tree", "sample.jpr"}));
    EXPECT_TRUE(c.ForwardMenu().empty());
    std::string hint;
    c.GetBackHint(hint);
    EXPECT_EQ(hint, "Back to sample.tree");
    // Back twice: the history keeps three entries and the home entry's selection is back.
    b.GoBack();
    b.GoBack();
    EXPECT_EQ(c.Position(), 0);
    EXPECT_EQ(c.HistoryCount(), 3);
    EXPECT_EQ(c.NavigationTree().SelectedIndex(), homeRow);
    EXPECT_EQ(NodeName(c.GetCurrent()), "Main.java");
    EXPECT_EQ(NodeName(Editor()->GetAnt()), "Main.java");
    // Forward returns to the package with its former selection.
    b.GoForward();
    EXPECT_EQ(c.Position(), 1);
    EXPECT_EQ(NodeName(c.GetCurrent()), "Visitor.java");
    c.GetForwardHint(hint);
    EXPECT_EQ(hint, "Forward to sample.util");
    // Browsing from an earlier entry drops the later ones.
    b.GoHome();
    c.BrowseInto(treeFolder);
    EXPECT_EQ(c.HistoryCount(), 2);
    EXPECT_FALSE(c.CanGoForward());
    // With NonRootReadOnly, a file opened after browsing away from the root is read-only.
    BrowserHost().nonRootReadOnly = true;
    ClickRow(RowOf("Name.java"));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->ReadOnly());
    b.GoHome();
    EXPECT_FALSE(Editor()->ReadOnly());
}

TEST_F(BrowserTest, ViewersAreReadOnlyWhileACompileRuns) {
    TBrowseForm& b = Open();
    compiling = true;
    ASSERT_TRUE(b.Intf().SelectUrl(FileUrl("src/sample/util/Strings.java"), kSelSearchTrees, true));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->ReadOnly());
    std::string before = Editor()->Editor()->GetLine(1);
    Editor()->Editor()->SetFocus();
    ui::input::TypeChar(*Editor()->Editor(), 'X');
    EXPECT_EQ(Editor()->Editor()->GetLine(1), before);
    EXPECT_EQ(b.StatusText(1), "Read only");
    // A double-click on a message does nothing while compiling either.
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(2, "boom", 1, 3, (dir / "src/sample/util/Strings.java").string()));
    int shown = 0;
    MessageLines().ShowPosition = [&](const std::string&, int, int, bool) { ++shown; };
    b.Intf().GetMessageTree()->GetProvider()->SetSelected(1);
    b.Intf().OpenSelectedMessage();
    EXPECT_EQ(shown, 0);
    // The compile ends: the views are refreshed and editable again.
    compiling = false;
    b.Intf().RefreshViews(false);
    EXPECT_FALSE(Editor()->ReadOnly());
    ui::input::TypeChar(*Editor()->Editor(), 'X');
    EXPECT_EQ(Editor()->Editor()->GetLine(1), "X" + before);
    b.Intf().OpenSelectedMessage();
    EXPECT_EQ(shown, 1);
}

TEST_F(BrowserTest, MessagePaneGroupsByFileAndOpensTheSourceLine) {
    TBrowseForm& b = Open();
    std::string a = (dir / "src/sample/calc/Main.java").string();
    std::string bb = (dir / "src/sample/eval/Scope.java").string();
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(2, "';' expected", 5, 3, a));
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(1, "unused", 2, 7, a));
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(2, "cannot resolve symbol", 9, 4, "  " + bb + " "));
    MessageLines().Add(std::make_unique<TCompilerMsgLine>(3, "out of memory", 0, 0, ""));
    b.Intf().ShowErrorMessages();
    b.Intf().ShowMessagePane(true);
    ide::ComPtr<ide::ITreeProvider> p;
    b.Intf().GetErrorMessages(p);
    ide::ComPtr<ide::ITreeNode> root = p->GetRoot();
    // A, A, B: two file groups in order of first appearance; the message without a file under the root.
    ASSERT_EQ(root->GetChildren()->GetCount(), 3);
    EXPECT_EQ(root->GetChildren()->Get(0)->GetText(), a);
    EXPECT_EQ(root->GetChildren()->Get(0)->GetChildren()->GetCount(), 2);
    EXPECT_EQ(root->GetChildren()->Get(0)->GetChildren()->Get(0)->GetText(), "Error: (3) ';' expected.");
    EXPECT_EQ(root->GetChildren()->Get(1)->GetText(), bb);
    EXPECT_EQ(root->GetChildren()->Get(2)->GetText(), "Fatal Error: out of memory.");
    // Rows: A, its two messages, B, its message, the loose one (the groups open expanded).
    EXPECT_EQ(p->GetStates()->GetCount(), 6);
    // Next message skips the file rows and opens B's line 4 in the editor.
    p->SetSelected(2);
    b.Intf().NextMessage();
    EXPECT_EQ(p->GetSelected(), 4);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(NodeName(Editor()->GetAnt()), "Scope.java");
    EXPECT_EQ(Editor()->Editor()->CaretY(), 4);
    EXPECT_EQ(Editor()->Editor()->CaretX(), 9);
    EXPECT_EQ(Editor()->Buffer()->MessageLine(), 4);
    // A double-click on A's first message goes to line 3 of Main.java.
    p->SetSelected(1);
    b.Intf().OpenSelectedMessage();
    EXPECT_EQ(NodeName(Editor()->GetAnt()), "Main.java");
    EXPECT_EQ(Editor()->Editor()->CaretY(), 3);
    Shot("browser-messages", b);
    // A new build's messages replace the tree.
    MessageLines().Clear();
    EXPECT_EQ(root->GetChildren()->GetCount(), 0);
    EXPECT_EQ(p->GetStates()->GetCount(), 0);
    b.Intf().NextMessage();  // nothing to step to
}

TEST_F(BrowserTest, DroppingThreeFilesAndAFolderAddsTheThreeFiles) {
    TBrowseForm& b = Open();
    size_t before = Project()->ChildList().size();
    std::vector<fs::path> files = {dir / "notes.txt", dir / "b.txt", dir / "c.txt"};
    for (auto& f : files) std::ofstream(f) << "x\n";
    fs::create_directories(dir / "folder");
    std::string list;
    for (auto& f : files) list += "file://" + f.string() + "\r\n";
    list += "file://" + (dir / "folder").string() + "\r\n";
    ASSERT_TRUE(ui::DeliverUriListDrop(Context().NavigationTree(), list, {20, 20}));
    auto& kids = Project()->ChildList();
    ASSERT_EQ(kids.size(), before + 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(NodeName(kids[i].second), files[i].filename().string()) << i;
    EXPECT_NE(RowOf("notes.txt"), -1);
    // The Directory tab's anchor is neither a project nor a work set: no drop there.
    b.Intf().SelectTabOfKind(kTabDirectory);
    EXPECT_FALSE(ui::DeliverUriListDrop(Context().NavigationTree(), list, {20, 20}));
    // A drop of folders only adds nothing.
    b.Intf().SelectTabOfKind(kTabBrowser);
    EXPECT_FALSE(ui::DeliverUriListDrop(Context().NavigationTree(), "file://" + (dir / "folder").string() + "\r\n",
                                        {20, 20}));
    EXPECT_EQ(Project()->ChildList().size(), before + 3);
}

TEST_F(BrowserTest, CloseAsksToSaveAModifiedBufferAndCancelKeepsTheWindow) {
    TBrowseForm& b = Open();
    ASSERT_TRUE(b.Intf().SelectUrl(FileUrl("src/sample/util/Strings.java"), kSelSearchTrees, true));
    ASSERT_NE(Editor(), nullptr);
    // Nothing modified: the close query agrees without asking.
    EXPECT_TRUE(b.Intf().SaveModifiedFiles());
    EXPECT_TRUE(askedToSave.empty());
    Editor()->Editor()->SetFocus();
    ui::input::TypeChar(*Editor()->Editor(), 'Q');
    ASSERT_TRUE(Editor()->Modified());
    // Cancel keeps the window open and the text unsaved.
    saveAnswer = false;
    EXPECT_FALSE(b.Close());
    EXPECT_EQ(askedToSave, (std::vector<std::string>{"Strings.java"}));
    EXPECT_TRUE(b.Visible());
    EXPECT_EQ(closedCount, 0);
    EXPECT_TRUE(Editor()->Modified());
    // While a compile runs the window stays without asking.
    askedToSave.clear();
    compiling = true;
    EXPECT_FALSE(b.Close());
    EXPECT_TRUE(askedToSave.empty());
    compiling = false;
    // OK saves the ticked file and closes.
    saveAnswer = true;
    EXPECT_TRUE(b.Close());
    EXPECT_FALSE(b.Visible());
    EXPECT_EQ(closedCount, 1);
    std::ifstream in(dir / "src/sample/util/Strings.java");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.substr(0, 1), "Q");
}

TEST_F(BrowserTest, TreeMenusKeysAndTabs) {
    TBrowseForm& b = Open();
    TBrowserBaseContext& c = Context();
    std::vector<std::string> actions;
    BrowserHost().executeAction = [&](const std::string& a) { actions.push_back(a); };
    ASSERT_TRUE(c.SelectUrl(FileUrl("src/sample/calc/Main.java"), false, false, false, true, false, true));
    // Shift+F10 on the navigation tree: the node items, Expand All, Collapse All and Hide.
    c.NavigationTree().SetFocus();
    ui::input::PressKey(c.NavigationTree(), ui::keys::F1 + 9, ui::ssShift);
    auto captions = c.ContextMenu().Captions();
    ASSERT_GE(captions.size(), 4u);
    EXPECT_EQ(captions.back(), "&Hide");
    EXPECT_NE(c.ContextMenu().Find("&Expand All"), nullptr);
    EXPECT_NE(c.ContextMenu().Find("&Collapse All"), nullptr);
    c.ContextMenu().Find("&Hide")->onClick();
    EXPECT_EQ(actions, (std::vector<std::string>{"ViewProjectView"}));
    // Delete on the navigation tree runs Remove from Project; Alt+Left never moves the tree.
    actions.clear();
    ui::input::PressKey(c.NavigationTree(), ui::keys::Delete);
    EXPECT_EQ(actions, (std::vector<std::string>{"ProjectRemove"}));
    int row = c.NavigationTree().SelectedIndex();
    ui::input::PressKey(c.NavigationTree(), ui::keys::Left, ui::ssAlt);
    EXPECT_EQ(c.NavigationTree().SelectedIndex(), row);
    // Remove from Project removes the file from its folder; on the project root itself nothing.
    EXPECT_TRUE(c.CanRemoveFromProject());
    c.RemoveFromProject();
    EXPECT_EQ(RowOf("Main.java"), -1);
    ClickRow(0);
    EXPECT_FALSE(c.CanRemoveFromProject());
    // Form commands from the editor's key bindings; 7 and 11-13 do nothing.
    actions.clear();
    for (int cmd : {0, 4, 7, 11, 12, 13, 14, 45}) ui::SendMessage(b, ui::kWmUser + 0x100, cmd);
    EXPECT_EQ(actions, (std::vector<std::string>{"ProjectRemove", "ProjectMake", "ViewToggleCurtain", "RunTraceToSource"}));
    // The browse panel stops at 10 pixels when its splitter is dragged far to the left.
    TSplitter& split = b.SplitBrowseAndView();
    ui::input::MouseDown(split, ui::MouseButton::Left, 2, 100);
    ui::input::MouseMove(split, -600, 100);
    ui::input::MouseUp(split, ui::MouseButton::Left, -600, 100);
    EXPECT_EQ(b.PanelBrowse().BoundsRect().Width(), 10);
    ui::input::MouseDown(split, ui::MouseButton::Left, 2, 100);
    ui::input::MouseMove(split, 202, 100);
    ui::input::MouseUp(split, ui::MouseButton::Left, 202, 100);
    EXPECT_EQ(b.PanelBrowse().BoundsRect().Width(), 210);
    // A narrow browse panel drops the tab captions; widening brings them back.
    b.Intf().browseWidth = 60;
    b.Layout();
    EXPECT_EQ(b.TabBrowseModes().texts, (std::vector<std::string>{"", "", ""}));
    b.Intf().browseWidth = 218;
    b.Layout();
    EXPECT_EQ(b.TabBrowseModes().texts[0], "Project");
    // A double-click on a folder row browses into it; Back returns.
    int folder = RowOf("sample.lang");
    ASSERT_GE(folder, 0);
    ClickRow(folder);
    ui::Rect fr = c.NavigationTree().GetTextRect(folder);
    ui::input::DoubleClick(c.NavigationTree(), fr.left + 3, (fr.top + fr.bottom) / 2);
    ui::ProcessEvents();
    EXPECT_EQ(c.Position(), 1);
    EXPECT_EQ(NodeName(c.GetCurrentRoot()), "sample.lang");
    b.GoBack();
    EXPECT_EQ(c.Position(), 0);
    // The tab popup drops the Directory tab; the project remembers it.
    TMenuModel tabs;
    b.Intf().FillTabPopup(tabs);
    ASSERT_NE(tabs.Find("Drop Directory tab"), nullptr);
    tabs.Find("Drop Directory tab")->onClick();
    EXPECT_EQ(b.Intf().Tabs().size(), 2u);
    EXPECT_EQ(Project()->GetSetting("ShowDirTab"), "0");
    b.Intf().FillTabPopup(tabs);
    EXPECT_NE(tabs.Find("View Directory tab"), nullptr);
    // Design messages: the title line is not repeated; empty lines go, short ones stay.
    b.Intf().AddDesignMessages("Title", "Title\r\n\r\nfirst\tx\n");
    ide::ComPtr<ide::ITreeProvider> d;
    b.Intf().GetDesignMessages(d);
    ide::ComPtr<ide::ITreeNode> msg = d->GetRoot()->GetChildren()->Get(0);
    EXPECT_EQ(msg->GetText(), "Title");
    ASSERT_EQ(msg->GetChildren()->GetCount(), 2);
    EXPECT_EQ(msg->GetChildren()->Get(1)->GetText(), "x");
    EXPECT_TRUE(b.Intf().IsMessagePaneVisible());
    b.Intf().ClearDesignMessages();
    EXPECT_FALSE(b.Intf().IsMessagePaneVisible());
    EXPECT_EQ(d->GetRoot()->GetChildren()->GetCount(), 0);
}

TEST_F(BrowserTest, TheProjectDesktopBringsBackTheOpenFileAndItsCursor) {
    TBrowseForm& b = Open();
    ASSERT_TRUE(b.Intf().SelectUrl(FileUrl("src/sample/eval/Scope.java"), kSelSearchTrees, true));
    ASSERT_NE(Editor(), nullptr);
    Editor()->Editor()->GotoPos(6, 3, 0);
    platform::IniFile ini;
    b.WriteDesktop(ini);
    std::string text = ini.ToString();
    EXPECT_NE(text.find("[Tab0@" + FileUrl("src/sample/eval/Scope.java") + "]"), std::string::npos) << text;
    browser.reset();
    // A second browser on the project reads it back: the file is selected and open at the cursor.
    TBrowseForm& again = Open();
    again.ReadDesktop(ini);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(NodeName(Editor()->GetAnt()), "Scope.java");
    EXPECT_EQ(Editor()->Editor()->CaretY(), 6);
    EXPECT_EQ(Editor()->Editor()->CaretX(), 3);
    // A cursor beyond the end of the file lands on its last line, a column of 5000 on 1024.
    ini.WriteInteger("Tab0@" + FileUrl("src/sample/eval/Scope.java"), "CursorY", 100000);
    ini.WriteInteger("Tab0@" + FileUrl("src/sample/eval/Scope.java"), "CursorX", 5000);
    again.ReadDesktop(ini);
    EXPECT_EQ(Editor()->Editor()->CaretY(), Editor()->Editor()->LineCount());
}

TEST(BrowserIds, AreSerialAndNeverReused) {
    ui::InitApplication();
    int first, second;
    {
        TBrowseForm a("");
        first = a.Intf().GetId();
    }
    TBrowseForm b("");
    second = b.Intf().GetId();
    EXPECT_EQ(second, first + 1);
    // Without a project: Browser and Opened tabs, a plain title.
    EXPECT_FALSE(b.HasProject());
    EXPECT_NE(b.Intf().GetTabOfKind(kTabOpened), nullptr);
}

}  // namespace browsertest

namespace browsertest {

// The designer pages watch the resizes of the form that holds their pane: an
// ended watch, or one that outlived its form, is not called again. The
// window's activation (by the window system, as a click inside it gives it)
// is told once until another window is activated, though the form's focus
// reports it too.
TEST_F(BrowserTest, ResizeWatchesFollowTheFormAndAnActivationIsToldOnce) {
    TBrowseForm& b = Open();
    TBrowserTab* tab = b.Intf().GetCurrentTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(TBrowseForm::OfPane(tab->ContentPanel()), &b);
    EXPECT_EQ(TBrowseForm::OfPane(&b.ViewClient()), nullptr);
    int calls = 0;
    auto unwatch = b.WatchResize([&] { ++calls; });
    b.SetBounds(40, 40, 900, 600);
    ui::ProcessEvents();
    EXPECT_GE(calls, 1);
    int seen = calls;
    unwatch();
    b.SetBounds(40, 40, 1000, 640);
    ui::ProcessEvents();
    EXPECT_EQ(calls, seen);

    int told = 0, left = 0;
    TBrowseForm::AddinHooks.activation = [&](TBrowseForm&, bool active) { ++(active ? told : left); };
    ui::Form other;
    other.SetBounds(100, 100, 200, 100);
    other.Show();
    other.Activate();
    ASSERT_TRUE(ui::RunUntil([&] { return left == 1; }, 2000));
    EXPECT_EQ(told, 0);
    b.Activate();
    ASSERT_TRUE(ui::RunUntil([&] { return told == 1; }, 2000)) << told;
    b.DoEnter();
    ui::ProcessEvents();
    EXPECT_EQ(told, 1);
    TBrowseForm::AddinHooks = {};

    auto late = b.WatchResize([&] { ++calls; });
    browser.reset();
    late();  // the form has gone: nothing to end
    EXPECT_EQ(TBrowseForm::OfPane(nullptr), nullptr);
}

}  // namespace browsertest
