// The GUI-test requests answered by a tree through TestData.Dat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SimpleNode.h"
#include "ide/controls/MvcTree.h"
#include "ide/controls/TestHarness.h"
#include "ui/Application.h"

namespace ide {
namespace {

using testing::SimpleNode;

// The root is hidden, so the tree starts with two rows, A at index 0 and B at index 1. The child
// a1 gets a row only while A is expanded.
class TestHook : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        // The process id keeps test processes that run at the same time from sharing one
        // TestData.Dat.
        dir = std::filesystem::temp_directory_path() / ("tw_testhook_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        root = SimpleNode::Make("root");
        auto a = SimpleNode::Make("A", 3, root.Get());
        SimpleNode::Make("a1", 4, a.Get());
        SimpleNode::Make("B", 5, root.Get());
        provider = TMVCTreeProvider::Create(root.Get());
        provider->SetShowRoot(false);
        tree.SetBounds(0, 0, 200, 200);
        tree.Show();
        tree.SetProvider(provider.Get());
        // Hooked up after SetProvider, so changes holds nothing that attaching the provider may
        // have fired.
        tree.OnChange = [this](TMVCTree&, int row, ITreeNodeState*) { changes.push_back(row); };
        ui::SetMessageHandler([this](const std::string& m) { messages.push_back(m); });
    }
    void TearDown() override {
        // The handler captures this fixture, so it has to go before the fixture is destroyed.
        ui::SetMessageHandler(nullptr);
        std::filesystem::remove_all(dir);
    }
    // Writes the request, runs it, answers the file's [Output].
    platform::IniFile Run(int code, const std::string& extraKey = "", const std::string& extraValue = "") {
        platform::IniFile in((dir / "TestData.Dat").string());
        // Code 0 leaves the key out altogether, which is how a request without a code is made.
        if (code) in.WriteInteger("Input", "WhichTest", code);
        // Only the key is tested for being empty: an empty value is still written, as the search
        // for "" needs.
        if (!extraKey.empty()) in.WriteString("Input", extraKey, extraValue);
        std::string error;
        EXPECT_TRUE(in.Save(error)) << error;
        // The tree is given the directory and puts its answer in the same file, which is read back
        // as soon as the call returns.
        tree.HandleTestRequest(dir.string());
        platform::IniFile out;
        EXPECT_TRUE(out.Load((dir / "TestData.Dat").string(), error)) << error;
        // Removed so that neither the request nor the answer is left for the next call.
        std::filesystem::remove(dir / "TestData.Dat");
        return out;
    }

    // Members are built in declaration order before SetUp runs, so the call there would come too
    // late for the tree member.
    struct AppInit {
        AppInit() { ui::InitApplication(); }
    } appInit_;  // before the first widget member
    std::filesystem::path dir;
    ComPtr<SimpleNode> root;
    ComPtr<TMVCTreeProvider> provider;
    TMVCTree tree;
    std::vector<int> changes;
    std::vector<std::string> messages;
};

TEST_F(TestHook, FindCountDescribe) {
    auto out = Run(kTestFindRow, "ItemText", "B");
    EXPECT_EQ(out.ReadInteger("Output", "Result"), 1);
    EXPECT_EQ(out.ReadInteger("Output", "ItemIndex"), 1);
    out = Run(kTestFindRow, "ItemText", "");
    // The fallback of 9 tells a written 0 from a missing key.
    EXPECT_EQ(out.ReadInteger("Output", "Result", 9), 0);
    EXPECT_EQ(out.ReadInteger("Output", "ItemIndex"), -1);
    out = Run(kTestFindRow, "ItemText", "b");  // exact, case-sensitive
    EXPECT_EQ(out.ReadInteger("Output", "Result", 9), 0);

    out = Run(kTestCountRows);
    EXPECT_EQ(out.ReadInteger("Output", "ItemCount"), 2);
    EXPECT_EQ(out.ReadInteger("Output", "Result"), 1);

    out = Run(kTestDescribeRow, "ItemIndex", "0");
    EXPECT_EQ(out.ReadInteger("Output", "Result"), 1);
    EXPECT_EQ(out.ReadString("Output", "ItemText"), "A");
    EXPECT_EQ(out.ReadString("Output", "ItemExpanded"), "0");
    // Finding B above did not select it: row 0 is still the selected one.
    EXPECT_EQ(out.ReadString("Output", "ItemSelected"), "1");
    EXPECT_EQ(out.ReadInteger("Output", "ItemIndent"), 1);
    EXPECT_EQ(out.ReadString("Output", "ItemChildren"), "1");
    // The image index given to A in SetUp.
    EXPECT_EQ(out.ReadInteger("Output", "ItemGlyph"), 3);
    int h = tree.DefaultRowHeight();
    EXPECT_EQ(out.ReadString("Output", "ItemRect"), "0,0," + std::to_string(tree.ColWidth(0)) + "," + std::to_string(h));

    out = Run(kTestDescribeRow, "ItemIndex", "2");  // past the end: only Result
    EXPECT_EQ(out.ReadInteger("Output", "Result", 9), 0);
    EXPECT_FALSE(out.KeyExists("Output", "ItemText"));
}

TEST_F(TestHook, SelectExpandCollapseAndBadCodes) {
    changes.clear();
    auto out = Run(kTestSelectRow, "ItemIndex", "1");
    EXPECT_EQ(out.ReadInteger("Output", "Result"), 1);
    EXPECT_EQ(changes, std::vector<int>{1});  // through the provider's notification
    EXPECT_EQ(Run(kTestSelectedRow).ReadInteger("Output", "ItemIndex"), 1);

    EXPECT_EQ(Run(kTestExpandRow, "ItemIndex", "0").ReadInteger("Output", "Result"), 1);
    // The third row is a1.
    EXPECT_EQ(tree.RowCount(), 3);
    EXPECT_EQ(Run(kTestExpandRow, "ItemIndex", "0").ReadInteger("Output", "Result"), 1);  // already: no change
    EXPECT_EQ(tree.RowCount(), 3);
    EXPECT_EQ(Run(kTestCollapseRow, "ItemIndex", "0").ReadInteger("Output", "Result"), 1);
    EXPECT_EQ(tree.RowCount(), 2);

    out = Run(1024 + 99);
    EXPECT_EQ(out.ReadInteger("Output", "Result", 9), 0);
    out = Run(0);  // no code at all
    // The number shown is the code less 1024, so 1123 gives 99, while a missing code gives 0 and
    // not a negative number.
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid Test Msg ID: WM_USER+99", "Invalid Test Msg ID: WM_USER+0"}));
}

}  // namespace
}  // namespace ide
