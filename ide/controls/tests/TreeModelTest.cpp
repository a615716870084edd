// The tree model without widgets: node states and the standard provider.
#include <gtest/gtest.h>

#include "Recorder.h"
#include "SimpleNode.h"

namespace ide {
namespace {

using testing::Recorder;
using testing::SimpleNode;

// root
//   A
//     a1
//       x
//     a2
//   B
//     b1
//   C
ComPtr<SimpleNode> MakeTree() {
    auto root = SimpleNode::Make("root");
    auto a = SimpleNode::Make("A", 0, root.Get());
    auto a1 = SimpleNode::Make("a1", 1, a.Get());
    SimpleNode::Make("x", 1, a1.Get());
    SimpleNode::Make("a2", 1, a.Get());
    auto b = SimpleNode::Make("B", 0, root.Get());
    SimpleNode::Make("b1", 1, b.Get());
    SimpleNode::Make("C", 0, root.Get());
    return root;
}

std::vector<std::string> Rows(TMVCTreeProvider& p) {
    std::vector<std::string> out;
    auto rows = p.GetStates();
    for (int i = 0; i < rows->GetCount(); ++i) {
        auto s = rows->Get(i);
        out.push_back(std::to_string(s->GetLevel()) + s->GetNode()->GetText());
    }
    return out;
}

int RowOf(TMVCTreeProvider& p, const std::string& text) {
    auto rows = p.GetStates();
    for (int i = 0; i < rows->GetCount(); ++i)
        if (rows->Get(i)->GetNode()->GetText() == text) return i;
    return -1;
}

using V = std::vector<std::string>;

TEST(TreeNodeState, LoadsChildrenOnceAndRegistersWithItsNode) {
    auto root = MakeTree();
    auto a = root->Children()[0];
    auto leaf = root->Children()[2];
    {
        auto p = TMVCTreeProvider::Create(root.Get());
        auto state = p->GetRootState();
        auto kids = state->GetChildren();
        ASSERT_EQ(kids->GetCount(), 3);
        EXPECT_EQ(kids.Get(), state->GetChildren().Get());  // built once
        EXPECT_EQ(kids->Get(0)->GetLevel(), 2);
        EXPECT_EQ(kids->Get(0)->GetParent().Get(), state.Get());
        EXPECT_EQ(a->ListenerCount(), 1u);

        // A leaf answers an empty list; a node answering null behaves the same.
        auto* leafState = static_cast<TTreeNodeState*>(kids->Get(2).Get());
        EXPECT_EQ(leafState->GetChildren(), nullptr);
        EXPECT_EQ(leafState->ChildrenLoaded(), 1);
        a->nilChildren = true;
        auto* aState = static_cast<TTreeNodeState*>(kids->Get(0).Get());
        EXPECT_EQ(aState->GetChildren(), nullptr);
        EXPECT_EQ(aState->ChildrenLoaded(), 1);
        a->nilChildren = false;

        // A reset builds new states.
        auto* rs = static_cast<TTreeNodeState*>(state.Get());
        rs->ResetChildren();
        EXPECT_EQ(rs->ChildrenLoaded(), 2);
        auto again = state->GetChildren();
        EXPECT_NE(again.Get(), kids.Get());
        // The old child states are orphaned, not left pointing at a parent.
        EXPECT_EQ(kids->Get(0)->GetParent(), nullptr);
    }
    // No provider shows the tree: every node's listener list is empty.
    EXPECT_EQ(root->ListenerCount(), 0u);
    EXPECT_EQ(a->ListenerCount(), 0u);
    EXPECT_EQ(leaf->ListenerCount(), 0u);
}

TEST(TreeProvider, RootShownOrHidden) {
    auto none = TMVCTreeProvider::Create();
    EXPECT_EQ(none->RowCount(), 0);
    none->Rebuild();
    EXPECT_EQ(none->RowCount(), 0);

    auto root = MakeTree();
    auto p = TMVCTreeProvider::Create(root.Get());
    EXPECT_EQ(Rows(*p), V{"1root"});  // a shown root starts as its node says: collapsed
    p->Expand(0);
    EXPECT_EQ(Rows(*p), (V{"1root", "2A", "2B", "2C"}));

    auto rec = platform::MakeComObject<Recorder>();
    p->AddListener(rec.Get());
    p->AddListener(rec.Get());  // once only
    p->SetShowRoot(false);
    EXPECT_EQ(Rows(*p), (V{"1A", "1B", "1C"}));  // hidden root: always expanded, children at level 1
    EXPECT_TRUE(p->GetRootState()->GetExpanded());
    EXPECT_EQ(rec->log, V{"tree"});
    rec->log.clear();
    root->Rename("root2");
    EXPECT_EQ(rec->log, V{"changed -1"});
    p->RemoveListener(rec.Get());
}

TEST(TreeProvider, SelectionAndTopRowNotifications) {
    auto root = MakeTree();
    auto p = TMVCTreeProvider::Create(root.Get());
    auto rec = platform::MakeComObject<Recorder>();
    p->AddListener(rec.Get());
    p->SetSelected(0);  // first time notifies though Selected was 0
    p->SetSelected(0);
    p->SetTopRow(0);    // unchanged: silent
    p->SetTopRow(2);
    p->BeginUpdate();
    p->SetSelected(1);  // stored, not told
    p->EndUpdate();
    p->EndUpdate();     // never below 0
    p->SetSelected(2);
    EXPECT_EQ(rec->log, (V{"sel 0", "top 2", "sel 2"}));
    EXPECT_EQ(p->GetSelected(), 2);
    p->RemoveListener(rec.Get());
}

TEST(TreeProvider, ExpandCollapseAndExpandAll) {
    auto root = MakeTree();
    auto p = TMVCTreeProvider::Create(root.Get());
    p->SetShowRoot(false);
    auto rec = platform::MakeComObject<Recorder>();
    p->AddListener(rec.Get());

    p->Expand(0);
    EXPECT_EQ(Rows(*p), (V{"1A", "2a1", "2a2", "1B", "1C"}));
    EXPECT_EQ(rec->log, (V{"ins 1", "ins 2", "exp 0"}));
    p->Expand(0);  // already expanded: rows are not listed twice
    EXPECT_EQ(p->RowCount(), 5);

    p->Expand(1);
    rec->log.clear();
    p->Collapse(0);  // removes exactly the deeper rows; B stops it
    EXPECT_EQ(Rows(*p), (V{"1A", "1B", "1C"}));
    EXPECT_EQ(rec->log, (V{"del", "col 0"}));

    // Expanding again shows the grandchild expanded as before (states are kept).
    p->Expand(0);
    EXPECT_EQ(Rows(*p), (V{"1A", "2a1", "3x", "2a2", "1B", "1C"}));
    p->Collapse(1);

    // ExpandAll on a collapsed row expands its whole subtree; on an expanded row
    // whose child is expanded it still reaches every row (the next sibling too).
    p->Collapse(0);
    p->ExpandAll(0);
    EXPECT_EQ(Rows(*p), (V{"1A", "2a1", "3x", "2a2", "1B", "1C"}));
    p->Collapse(1);
    p->Rebuild();
    EXPECT_EQ(Rows(*p), (V{"1A", "1B", "1C"}));  // a rebuild starts from the nodes' own expansion

    auto wide = SimpleNode::Make("w");
    auto c1 = SimpleNode::Make("c1", 0, wide.Get());
    SimpleNode::Make("g1", 0, SimpleNode::Make("d1", 0, c1.Get()).Get());
    auto c2 = SimpleNode::Make("c2", 0, wide.Get());
    SimpleNode::Make("d2", 0, c2.Get());
    auto q = TMVCTreeProvider::Create(wide.Get());
    q->Expand(0);
    q->Expand(1);  // w expanded, c1 expanded, c2 collapsed
    q->ExpandAll(0);
    EXPECT_EQ(Rows(*q), (V{"1w", "2c1", "3d1", "4g1", "2c2", "3d2"}));
    p->RemoveListener(rec.Get());
}

TEST(TreeProvider, RefreshKeepsExpansionAndSelection) {
    auto root = MakeTree();
    auto a = root->Children()[0];
    auto p = TMVCTreeProvider::Create(root.Get());
    p->SetShowRoot(false);
    p->Expand(0);
    p->Expand(1);  // a1 open
    p->SetSelected(RowOf(*p, "a2"));
    auto rec = platform::MakeComObject<Recorder>();
    p->AddListener(rec.Get());

    // A's children change: a new first child; a1 keeps its expansion, a2 its selection.
    auto fresh = SimpleNode::Make("a0", 1);
    auto kids = a->Children();
    kids.insert(kids.begin(), fresh);
    a->ReplaceChildren(kids);
    EXPECT_EQ(Rows(*p), (V{"1A", "2a0", "2a1", "3x", "2a2", "1B", "1C"}));
    EXPECT_EQ(p->GetSelected(), RowOf(*p, "a2"));
    EXPECT_EQ(rec->log, V{"subtree 0"});  // row-level notifications are held back

    // The selected node goes: the selection stays at its index and is reported moved.
    rec->log.clear();
    int at = p->GetSelected();
    kids.pop_back();
    a->ReplaceChildren(kids);
    EXPECT_EQ(Rows(*p), (V{"1A", "2a0", "2a1", "3x", "1B", "1C"}));
    EXPECT_EQ(p->GetSelected(), at);
    EXPECT_EQ(rec->log, V{"subtree 0 moved"});

    // The hidden root's children change: rows are rebuilt, expansion kept.
    rec->log.clear();
    p->SetSelected(RowOf(*p, "x"));
    rec->log.clear();
    auto top = root->Children();
    top.pop_back();  // C goes
    root->ReplaceChildren(top);
    EXPECT_EQ(Rows(*p), (V{"1A", "2a0", "2a1", "3x", "1B"}));
    EXPECT_EQ(p->GetSelected(), RowOf(*p, "x"));
    EXPECT_EQ(rec->log, V{"subtree -1"});

    // Selection past the end after a shrink is limited to the last row.
    p->SetSelected(4);
    rec->log.clear();
    root->ReplaceChildren({top[0]});
    EXPECT_EQ(p->GetSelected(), p->RowCount() - 1);
    EXPECT_EQ(rec->log, V{"subtree -1 moved"});
    p->RemoveListener(rec.Get());
}

TEST(TreeProvider, HiddenRowsAreQuiet) {
    auto root = MakeTree();
    auto b1 = root->Children()[1]->Children()[0];
    auto p = TMVCTreeProvider::Create(root.Get());
    p->SetShowRoot(false);
    p->Expand(1);  // B open: b1 gets a state
    p->Collapse(1);
    auto rec = platform::MakeComObject<Recorder>();
    p->AddListener(rec.Get());
    b1->Rename("renamed");  // inside a collapsed parent
    b1->ReplaceChildren({SimpleNode::Make("new")});
    EXPECT_TRUE(rec->log.empty());
    p->RemoveListener(rec.Get());
}

TEST(TreeProvider, PathsAndSavedExpansion) {
    auto root = MakeTree();
    auto p = TMVCTreeProvider::Create(root.Get());
    p->Expand(0);
    p->Expand(1);
    p->SetSelected(RowOf(*p, "a2"));
    EXPECT_EQ(p->GetSelectedPath(), (V{"root", "A", "a2"}));
    auto saved = p->SaveExpansion(p->GetRootState().Get());
    EXPECT_EQ(saved.at("root~~>"), true);
    EXPECT_EQ(saved.at("root~~>A~~>"), true);
    EXPECT_EQ(saved.at("root~~>A~~>a1~~>"), false);
    EXPECT_EQ(saved.count("root~~>A~~>a2~~>"), 0u);  // a leaf is not kept
    EXPECT_FALSE(p->SelectPath({"root", "B", "b1"}));  // B is collapsed
    EXPECT_TRUE(p->SelectPath({"root", "C"}));
    EXPECT_EQ(p->GetSelected(), RowOf(*p, "C"));
    EXPECT_FALSE(p->SelectPath({}));
}

}  // namespace
}  // namespace ide
