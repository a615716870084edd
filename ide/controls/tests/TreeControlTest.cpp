// The tree control on real Qt widgets (offscreen platform).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Recorder.h"
#include "SimpleNode.h"
#include "ide/controls/MvcTree.h"
#include "ide/controls/SrchEdit.h"
#include "ui/Application.h"

namespace ide {
namespace {

using testing::SimpleNode;
namespace input = ui::input;

class TreeControl : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        root = SimpleNode::Make("root");
        for (const char* t : {"Alpha", "abc", "Abd"}) SimpleNode::Make(t, 0, root.Get());
        for (int i = 0; i < 3; ++i) SimpleNode::Make("child" + std::to_string(i), 1, root->Children()[0].Get());
        SimpleNode::Make("grandchild", 1, root->Children()[0]->Children()[0].Get());
        provider = TMVCTreeProvider::Create(root.Get());
        provider->SetShowRoot(false);
        for (ui::Color c : {0xC09000u, 0x2060C0u}) {
            ui::Bitmap b(16, 16);
            b.Fill(c);
            images.Add(b);
        }
        provider->SetImages(&images);
        tree = std::make_unique<TMVCTree>();
        tree->SetBounds(0, 0, 300, 200);
        tree->Show();
        tree->SetProvider(provider.Get());
        tree->OnChange = [this](TMVCTree&, int row, ITreeNodeState*) { changes.push_back(row); };
        tree->OnReselect = [this](TMVCTree&, int row, ITreeNodeState*) { reselects.push_back(row); };
        ui::ProcessEvents();
    }
    void TearDown() override {
        tree.reset();
        ui::ProcessEvents();
    }
    int Y(int row) { return (row - tree->TopRow()) * tree->DefaultRowHeight() + tree->DefaultRowHeight() / 2; }
    std::string Text(int row) { return provider->GetStates()->Get(row)->GetNode()->GetText(); }

    ComPtr<SimpleNode> root;
    ComPtr<TMVCTreeProvider> provider;
    ui::ImageList images{16, 16};
    std::unique_ptr<TMVCTree> tree;
    std::vector<int> changes, reselects;
};

TEST_F(TreeControl, GeometryRowHeightIndentAndBox) {
    EXPECT_EQ(tree->DefaultRowHeight(), ui::TextHeight(tree->GetFont(), "Aj") + 3);
    EXPECT_EQ(tree->RowCount(), 3);
    // Column width: the widest row, text + level * 19 + 22, 18 less without an image.
    int widest = 0;
    for (const char* t : {"Alpha", "abc", "Abd"}) widest = std::max(widest, ui::TextWidth(tree->GetFont(), t) + 19 + 22);
    EXPECT_EQ(tree->ColWidth(0), widest);
    root->Children()[1]->SetImageIndex(-1);
    root->Children()[1]->Rename("abc-without-an-image-and-long");
    EXPECT_EQ(tree->ColWidth(0), ui::TextWidth(tree->GetFont(), "abc-without-an-image-and-long") + 19 + 22 - 18);

    // The text starts after the indentation and the image.
    ui::Rect r = tree->GetTextRect(0);
    EXPECT_EQ(r.left, 19 + 16 + 2);
    EXPECT_EQ(r.right, r.left + ui::TextWidth(tree->GetFont(), "Alpha") + 4);

    // Box of a level-1 row centred at x = 9: 5 pixels left of it toggles, 6 does not;
    // 6 pixels right still toggles.
    int xc = 19 - 10;
    input::Click(*tree, xc - 6, Y(0));
    EXPECT_EQ(tree->RowCount(), 3);
    input::Click(*tree, xc - 5, Y(0));
    EXPECT_EQ(tree->RowCount(), 6);
    input::Click(*tree, xc + 6, Y(0));
    EXPECT_EQ(tree->RowCount(), 3);
    // A double click anywhere on a row with children toggles it and fires OnDblClick.
    int dbl = 0;
    tree->OnDblClick = [&](ui::Control&) { ++dbl; };
    input::DoubleClick(*tree, 150, Y(0));
    EXPECT_EQ(tree->RowCount(), 6);
    EXPECT_EQ(dbl, 1);
    // Level-2 rows: the box moves one indentation step right.
    input::Click(*tree, 2 * 19 - 10 - 5, Y(1));
    EXPECT_EQ(tree->RowCount(), 7);
    EXPECT_EQ(Text(2), "grandchild");
}

TEST_F(TreeControl, EmptyProviderAndReselect) {
    auto empty = TMVCTreeProvider::Create();
    TMVCTree t;
    t.SetBounds(0, 0, 100, 100);
    t.SetProvider(empty.Get());
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.SelectedIndex(), -1);
    t.Grab();  // paints the empty row as background

    changes.clear();
    input::Click(*tree, 100, Y(1));
    input::Click(*tree, 100, Y(1));
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_EQ(reselects, std::vector<int>{1});
}

TEST_F(TreeControl, HeldKeyFiresOneChangeAfterRelease) {
    tree->SetChangeDelay(300);
    changes.clear();
    input::KeyDown(*tree, ui::keys::Down);
    for (int i = 0; i < 3; ++i) {
        input::KeyDown(*tree, ui::keys::Down, 0, true);  // auto-repeat faster than the delay
        EXPECT_EQ(tree->Row(), std::min(i + 2, 2));
    }
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(provider->GetSelected(), 0);
    input::KeyUp(*tree, ui::keys::Down);
    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(provider->GetSelected(), 2);
    // Without a release the timer applies the pending row.
    input::KeyDown(*tree, ui::keys::Up);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(ui::RunUntil([&] { return changes.size() == 2; }, 2000));
    EXPECT_EQ(changes.back(), 1);
    input::KeyUp(*tree, ui::keys::Up);
    EXPECT_EQ(changes.size(), 2u);
}

// A tree that shows no rows yet (not laid out, or its pane closed) must not
// scroll the shared top row to a selected row that is in view elsewhere.
TEST_F(TreeControl, ATreeWithoutRowsInViewLeavesTheTopRow) {
    TMVCTree folded;
    folded.SetBounds(0, 0, 300, 0);
    folded.Show();
    ui::ProcessEvents();
    folded.SetProvider(provider.Get());
    ASSERT_EQ(folded.VisibleRowCount(), 0);
    tree->SetRow(1);
    EXPECT_EQ(folded.Row(), 1);
    EXPECT_EQ(tree->TopRow(), 0);
    EXPECT_EQ(folded.TopRow(), 0);
    folded.SetProvider(nullptr);
}

TEST_F(TreeControl, TwoTreesOnOneProviderFollowEachOther) {
    for (int i = 0; i < 40; ++i) SimpleNode::Make("more" + std::to_string(i), 0, root.Get());
    provider->Rebuild();
    tree->SetProvider(provider.Get());
    TMVCTree other;
    other.SetBounds(0, 0, 300, 200);  // the trees share the top row
    other.Show();
    ui::ProcessEvents();
    other.SetProvider(provider.Get());
    std::vector<int> otherChanges;
    other.OnChange = [&](TMVCTree&, int row, ITreeNodeState*) { otherChanges.push_back(row); };
    changes.clear();

    tree->SetRow(30);
    EXPECT_EQ(other.Row(), 30);
    EXPECT_LE(other.TopRow(), 30);
    EXPECT_GT(other.TopRow() + other.VisibleRowCount(), 30);
    EXPECT_EQ(changes, std::vector<int>{30});
    EXPECT_EQ(otherChanges, std::vector<int>{30});

    // Scrolling one scrolls the other; expanding in one shows in both.
    other.SetTopRow(5);
    EXPECT_EQ(tree->TopRow(), 5);
    input::Click(other, 9, (0 - other.TopRow()) * other.DefaultRowHeight());  // row 0 is above: nothing
    provider->Expand(0);
    EXPECT_EQ(tree->RowCount(), provider->RowCount());
    EXPECT_EQ(other.RowCount(), provider->RowCount());
    other.SetProvider(nullptr);
}

TEST_F(TreeControl, TypeAheadSearch) {
    input::TypeChar(*tree, 'a');
    TSearchEdit* popup = tree->SearchPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Edit1().Text(), "a");
    EXPECT_EQ(popup->Label1().Caption(), " Search for:");
    EXPECT_EQ(Text(tree->Row()), "Alpha");  // mask a*, case ignored
    input::TypeChar(popup->Edit1(), 'b');
    EXPECT_EQ(Text(tree->Row()), "abc");  // ab* from row 0
    input::PressKey(popup->Edit1(), ui::keys::Down);
    EXPECT_EQ(Text(tree->Row()), "Abd");
    input::PressKey(popup->Edit1(), ui::keys::Up);
    EXPECT_EQ(Text(tree->Row()), "abc");
    input::PressKey(popup->Edit1(), ui::keys::Up);  // no match above: stays, no wrap
    EXPECT_EQ(Text(tree->Row()), "abc");
    // An unmatched "[" is shown in red and ignored.
    input::TypeChar(popup->Edit1(), '[');
    EXPECT_EQ(popup->Edit1().TextColor(), 0xFF0000u);
    EXPECT_EQ(Text(tree->Row()), "abc");
    input::TypeChar(popup->Edit1(), 27);
    EXPECT_TRUE(popup->Closed());
}

TEST_F(TreeControl, KeyboardCommands) {
    tree->SetRowQuiet(0);
    input::PressKey(*tree, ui::keys::Right);  // collapsed: expands, stays
    EXPECT_EQ(tree->RowCount(), 6);
    EXPECT_EQ(tree->Row(), 0);
    input::PressKey(*tree, ui::keys::Right);  // expanded: to the first child
    EXPECT_EQ(Text(tree->Row()), "child0");
    input::PressKey(*tree, ui::keys::Left);   // a collapsed child: to its parent
    EXPECT_EQ(tree->Row(), 0);
    input::PressKey(*tree, ui::keys::Left);   // expanded: collapses
    EXPECT_EQ(tree->RowCount(), 3);
    input::PressKey(*tree, ui::keys::Left);   // first level: nothing
    EXPECT_EQ(tree->Row(), 0);
    input::TypeChar(*tree, '*');
    EXPECT_EQ(tree->RowCount(), 7);
    input::TypeChar(*tree, '-');
    EXPECT_EQ(tree->RowCount(), 3);
    input::TypeChar(*tree, '+');
    EXPECT_EQ(tree->RowCount(), 7);  // child0 kept its expansion
    input::PressKey(*tree, ui::keys::End);
    EXPECT_EQ(Text(tree->Row()), "Abd");
    input::PressKey(*tree, ui::keys::Home);
    EXPECT_EQ(tree->Row(), 0);

    input::PressKey(*tree, 'C', ui::ssCtrl);
    EXPECT_EQ(ui::clipboard::Text(), "Alpha");
    input::PressKey(*tree, ui::keys::Insert, ui::ssCtrl | ui::ssShift);
    EXPECT_EQ(ui::clipboard::Text(),
              "\tAlpha\r\n\t\tchild0\r\n\t\t\tgrandchild\r\n\t\tchild1\r\n\t\tchild2\r\n\tabc\r\n\tAbd\r\n");

    // The application key pops the menu up under the selected row's text.
    ui::PopupMenu menu;
    menu.AddItem("Open", nullptr);
    tree->popupMenu = &menu;
    input::PressKey(*tree, ui::keys::Apps);
    EXPECT_EQ(menu.popupComponent, tree.get());
    ui::Rect tr = tree->GetTextRect(0);
    ui::Point expect = tree->ClientToScreen({tr.left, tr.bottom});
    EXPECT_EQ(menu.ShownAt().x, expect.x);
    EXPECT_EQ(menu.ShownAt().y, expect.y);
    menu.Hide();
    tree->popupMenu = nullptr;
}

TEST_F(TreeControl, RowHintOnlyForCutText) {
    root->Children()[2]->Rename("Abd with a text far too long to fit inside the tree control's client area");
    ui::Rect shortRect = tree->GetTextRect(0);
    input::MouseMove(*tree, shortRect.left + 3, Y(0));
    EXPECT_FALSE(ui::CurrentHint().visible);
    ui::Rect longRect = tree->GetTextRect(2);
    input::MouseMove(*tree, longRect.left + 3, Y(2));
    ui::ShownHint h = ui::CurrentHint();
    ASSERT_TRUE(h.visible);
    EXPECT_EQ(h.text, Text(2));
    ui::Point at = tree->ClientToScreen({longRect.left, longRect.top});
    EXPECT_EQ(h.screenRect.left, at.x - 1);
    EXPECT_EQ(h.screenRect.top, at.y - 2);
    input::MouseMove(*tree, shortRect.left + 3, Y(0));  // leaving the text ends it
    EXPECT_FALSE(ui::CurrentHint().visible);
}

TEST_F(TreeControl, DragStartsPastThreshold) {
    tree->autoDrag = true;
    int started = 0;
    tree->OnStartDrag = [&](ui::Control&) { ++started; };
    input::MouseDown(*tree, ui::MouseButton::Left, 100, Y(1));
    input::MouseMove(*tree, 101, Y(1), ui::ssLeft);
    EXPECT_EQ(started, 0);
    input::MouseMove(*tree, 140, Y(1), ui::ssLeft);
    EXPECT_EQ(started, 1);
    input::MouseUp(*tree, ui::MouseButton::Left, 140, Y(1));
}

// A tree of a few hundred nodes, expanded and scrolled, saved for a person to look at.
TEST(TreeScreenshot, ExpandedAndScrolled) {
    ui::InitApplication();
    auto root = SimpleNode::Make("Workspace", 0);
    for (int p = 0; p < 6; ++p) {
        auto pkg = SimpleNode::Make("com.example.package" + std::to_string(p), 0, root.Get());
        for (int c = 0; c < 6; ++c) {
            auto cls = SimpleNode::Make("Class" + std::to_string(p) + std::to_string(c) + ".java", 1, pkg.Get());
            for (int m = 0; m < 8; ++m)
                SimpleNode::Make("method" + std::to_string(m) + "(int, String)", m % 3 == 0 ? -1 : 2, cls.Get());
        }
    }
    ui::ImageList images(16, 16);
    for (ui::Color col : {0xE8B030u, 0x3070D0u, 0x40A040u}) {
        ui::Bitmap b(16, 16);
        b.Fill(col);
        images.Add(b);
    }
    auto provider = TMVCTreeProvider::Create(root.Get());
    provider->SetImages(&images);
    provider->ExpandAll(0);
    ASSERT_GT(provider->RowCount(), 300);
    provider->Collapse(provider->GetStates()->IndexOf(provider->GetRootState()->GetChildren()->Get(3)->GetChildren()->Get(1).Get()));
    TMVCTree tree;
    tree.SetBounds(0, 0, 360, 420);
    tree.Show();
    tree.SetProvider(provider.Get());
    tree.SetTopRow(60);
    tree.SetRowQuiet(66);
    tree.SetFocus();
    ui::ProcessEvents();
    ui::Bitmap shot = tree.Grab();
    std::string path = std::string(TW_SCREENSHOT_DIR) + "/tree_screenshot.png";
    ASSERT_TRUE(shot.SavePng(path)) << path;
    // Something was drawn: the image colours appear.
    bool blue = false;
    for (int y = 0; y < shot.Height() && !blue; ++y)
        for (int x = 0; x < shot.Width() && !blue; ++x) blue = shot.Pixel(x, y) == 0x3070D0u;
    EXPECT_TRUE(blue);
}

}  // namespace
}  // namespace ide
