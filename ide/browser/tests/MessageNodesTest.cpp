// The message pane's tree nodes over a line list of their own.
#include <gtest/gtest.h>

#include "ide/browser/MessageNodes.h"

namespace {

using namespace ide::browser;

// Counts only ChildrenChanged calls, so a test can check how many structure notices a root sent.
struct Events : platform::ComObject<ide::ITreeNodeEvents> {
    int changed = 0;
    void NodeChanged() override {}
    void ChildrenChanged() override { ++changed; }
    const void* GetObject() override { return this; }
};

TEST(MessageNodes, CompilerMessagesGroupByFileInOrderOfFirstAppearance) {
    TLineBuffer lines;
    auto root = TMsgTreeNode::CreateRoot(lines);
    EXPECT_EQ(root->GetChildState(), ide::kNoChildren);  // empty: a leaf
    auto events = platform::MakeComObject<Events>();
    root->AddListener(events.Get());
    // Adding the same listener twice must register it once. Otherwise the four lines added below
    // would give eight notices instead of four.
    root->AddListener(events.Get());
    EXPECT_EQ(root->ListenerCount(), 1);
    lines.Add(std::make_unique<TCompilerMsgLine>(2, "x", 1, 10, "B.java"));
    lines.Add(std::make_unique<TCompilerMsgLine>(0, "y", 1, 11, "a.java"));
    lines.Add(std::make_unique<TCompilerMsgLine>(1, "z", 1, 12, "A.JAVA"));  // the same file, case ignored
    lines.Add(std::make_unique<TCompilerMsgLine>(2, "w", 1, 13, "B.java"));
    // Each added line sends one notice, even when it joins a file group that already exists.
    EXPECT_EQ(events->changed, 4);
    auto kids = root->GetChildren();
    ASSERT_EQ(kids->GetCount(), 2);
    EXPECT_EQ(kids->Get(0)->GetText(), "B.java");
    // A group keeps the spelling of its first line, so the later "A.JAVA" does not rename it.
    EXPECT_EQ(kids->Get(1)->GetText(), "a.java");
    EXPECT_EQ(kids->Get(0)->GetChildren()->GetCount(), 2);
    EXPECT_EQ(kids->Get(1)->GetChildren()->GetCount(), 2);
    EXPECT_TRUE(kids->Get(0)->GetExpanded());
    EXPECT_EQ(kids->Get(0)->GetImageIndex(), 6);
    // Images by kind: hint 36, warning 35, others 34.
    EXPECT_EQ(kids->Get(1)->GetChildren()->Get(0)->GetImageIndex(), 36);
    // Lines keep their order inside a group: y (kind 0) is child 0 and z (kind 1) is child 1.
    EXPECT_EQ(kids->Get(1)->GetChildren()->Get(1)->GetImageIndex(), 35);
    EXPECT_EQ(kids->Get(0)->GetChildren()->Get(0)->GetImageIndex(), 34);
    // Opening a message goes to its line.
    std::vector<std::string> shown;
    // The recorder joins all four arguments into one string, so a single comparison checks both
    // calls and their order.
    lines.ShowPosition = [&](const std::string& f, int l, int c, bool open) {
        shown.push_back(f + ":" + std::to_string(l) + ":" + std::to_string(c) + (open ? " open" : ""));
    };
    ide::ComPtr<IMessageSource> src;
    ASSERT_TRUE(platform::SUCCEEDED(kids->Get(0)->GetChildren()->Get(1).As(src)));
    src->ShowSource();
    src->ShowSourceSwitching();
    EXPECT_EQ(shown, (std::vector<std::string>{"B.java:13:1 open", "B.java:13:1"}));
    // One removal is enough, because the repeated AddListener stored nothing.
    root->RemoveListener(events.Get());
    EXPECT_EQ(root->ListenerCount(), 0);
}

TEST(MessageNodes, LineTexts) {
    TCompilerMsgLine noFile(3, "boom", 0, 0, "");
    EXPECT_EQ(noFile.DrawText(), "Fatal Error: (0): boom.");
    EXPECT_EQ(noFile.GetText(), "Fatal Error: boom.");
    TCompilerMsgLine withFile(1, "unused", 2, 7, "  A.java ");
    // Blanks around the file name are trimmed when it is read back.
    EXPECT_EQ(withFile.GetFileName(), "A.java");
    EXPECT_EQ(withFile.GetText(), "Warning: (7) unused.");
}

TEST(MessageNodes, DesignMessagesWithDetailsOpenCollapsed) {
    auto root = TDesignMsgTreeNode::CreateRoot();
    auto events = platform::MakeComObject<Events>();
    root->AddListener(events.Get());
    std::vector<std::string> details = {"one", "two", "three"};
    root->AddMessage("with details", &details);
    root->AddMessage("plain", nullptr);
    // One notice per message: the three details of the first message add none of their own.
    EXPECT_EQ(events->changed, 2);
    auto kids = root->GetChildren();
    ASSERT_EQ(kids->GetCount(), 2);
    auto* first = static_cast<TDesignMsgTreeNode*>(kids->Get(0).Get());
    EXPECT_EQ(first->NodeKind(), kMsgItem);
    // Unlike the file groups of compiler messages, a message with details starts collapsed.
    EXPECT_FALSE(first->GetExpanded());
    ASSERT_EQ(first->GetChildren()->GetCount(), 3);
    EXPECT_EQ(first->GetChildren()->Get(2)->GetText(), "three");
    // The kind depends on the details: null gives kMsgGroup, the three strings above gave
    // kMsgItem.
    EXPECT_EQ(static_cast<TDesignMsgTreeNode*>(kids->Get(1).Get())->NodeKind(), kMsgGroup);
    root->ClearMessages();
    EXPECT_EQ(root->GetChildren()->GetCount(), 0);
    // Clearing sends a single notice for both rows, so the count goes from 2 to 3.
    EXPECT_EQ(events->changed, 3);
    root->RemoveListener(events.Get());
}

}  // namespace
