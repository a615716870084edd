// The GUI-test hook end to end: a client of the same user drives a real tree over
// the local socket and reads the answers from TestData.Dat; the hook is off
// until started; other users' processes are refused.
#include "ide/controls/GuiTestHook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "SimpleNode.h"
#include "ide/controls/MvcTree.h"
#include "ide/controls/TestHarness.h"
#include "platform/IniFile.h"
#include "platform/LocalSocket.h"
#include "ui/Application.h"

namespace ide {
namespace {

using testing::SimpleNode;

class GuiTestHookFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainDispatcher(&dispatcher);
        char tmpl[] = "/tmp/tw_guihook_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        root = SimpleNode::Make("root");
        auto a = SimpleNode::Make("A", 3, root.Get());
        SimpleNode::Make("a1", 4, a.Get());
        SimpleNode::Make("B", 5, root.Get());
        provider = TMVCTreeProvider::Create(root.Get());
        provider->SetShowRoot(false);
        tree.name = "projectTree";
        tree.SetBounds(0, 0, 200, 200);
        tree.Show();
        tree.SetProvider(provider.Get());
        tree.OnChange = [this](TMVCTree&, int row, ITreeNodeState*) { changes.push_back(row); };
        ui::SetMessageHandler([this](const std::string& m) { messages.push_back(m); });
    }
    void TearDown() override {
        hook.Stop();
        ui::SetMessageHandler(nullptr);
        platform::SetMainDispatcher(nullptr);
        std::filesystem::remove_all(dir);
    }

    // Runs `client` on a thread of its own (as the outside tool) while the main
    // thread keeps its event loop going.
    void RunClient(const std::function<void()>& client) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            client();
            done = true;
        });
        EXPECT_TRUE(ui::RunUntil([&] { return done.load(); }, 20000));
        t.join();
    }

    struct AppInit {
        AppInit() { ui::InitApplication(); }
    } appInit_;  // before the first widget member
    ui::QtDispatcher dispatcher;
    std::string dir;
    ComPtr<SimpleNode> root;
    ComPtr<TMVCTreeProvider> provider;
    TMVCTree tree;
    GuiTestHook hook;
    std::vector<int> changes;
    std::vector<std::string> messages;
};

// The client side of the outside tool: one request, the lines of its answer.
std::vector<std::string> Request(platform::LocalClient& c, const std::string& line) {
    std::vector<std::string> out;
    std::string error, got;
    if (!c.WriteLine(line, error)) return {"(write failed) " + error};
    while (c.ReadLine(got, 10000, error)) {
        out.push_back(got);
        if (got.rfind("OK", 0) == 0 || got.rfind("ERROR", 0) == 0) return out;
    }
    out.push_back("(no answer) " + error);
    return out;
}

TEST_F(GuiTestHookFixture, OffUntilTheShellStartsIt) {
    EXPECT_FALSE(hook.Running());
    std::string path, error;
    ASSERT_TRUE(DefaultGuiTestSocketPath(path, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path));  // a tree alone opens nothing
    platform::LocalClient c;
    EXPECT_FALSE(c.Connect(path, error));

    // Started, it listens there on a private socket; stopped, the socket is gone.
    ASSERT_TRUE(hook.Start({dir, "", {}}, error)) << error;
    EXPECT_EQ(hook.SocketPath(), path);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    hook.Stop();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GuiTestHookFixture, ClientDrivesATreeThroughTheRequestFile) {
    std::string error;
    ASSERT_TRUE(hook.Start({dir, dir + "/hook", {}}, error)) << error;
    const std::string data = dir + "/TestData.Dat";
    std::vector<std::string> list, sent, badWindow, badMessage, junk;
    long selectResult = -1, countAfterExpand = -1;
    std::string describedText;
    RunClient([&] {
        platform::LocalClient c;
        std::string e;
        if (!c.Connect(hook.SocketPath(), e)) return;
        list = Request(c, "LIST");
        // The tool finds its tree by class and name, as it would find a window.
        std::string handle;
        for (const auto& l : list)
            if (l.find(" TMVCTree projectTree") != std::string::npos) handle = l.substr(7, l.find(' ', 7) - 7);
        auto ask = [&](int code, const char* key, const char* value) {
            platform::IniFile in(data);
            in.WriteInteger("Input", "WhichTest", code);
            if (key) in.WriteString("Input", key, value);
            std::string err;
            in.Save(err);
            sent = Request(c, "SEND " + handle + " 0x4C8");
            platform::IniFile out;
            out.Load(data, err);
            return out;
        };
        selectResult = ask(kTestSelectRow, "ItemIndex", "1").ReadInteger("Output", "Result", -1);
        ask(kTestExpandRow, "ItemIndex", "0");
        countAfterExpand = ask(kTestCountRows, nullptr, nullptr).ReadInteger("Output", "ItemCount", -1);
        describedText = ask(kTestDescribeRow, "ItemIndex", "1").ReadString("Output", "ItemText");
        badWindow = Request(c, "SEND 999999 1224");
        badMessage = Request(c, "SEND " + handle + " 1225");
        junk = Request(c, "DELETE everything");
    });
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.back(), "OK");
    EXPECT_NE(list[0].find("WINDOW " + std::to_string(tree.TestHandle()) + " TMVCTree projectTree"), std::string::npos)
        << list[0];
    EXPECT_EQ(sent, std::vector<std::string>{"OK"});
    EXPECT_EQ(selectResult, 1);
    EXPECT_EQ(changes, std::vector<int>{1});  // OnChange through the provider's notification
    EXPECT_EQ(countAfterExpand, 3);
    EXPECT_EQ(describedText, "a1");
    EXPECT_EQ(tree.RowCount(), 3);
    EXPECT_EQ(badWindow, std::vector<std::string>{"ERROR no window 999999"});
    ASSERT_EQ(badMessage.size(), 1u);
    EXPECT_EQ(badMessage[0].rfind("ERROR", 0), 0u) << badMessage[0];
    ASSERT_EQ(junk.size(), 1u);
    EXPECT_EQ(junk[0].rfind("ERROR unknown request", 0), 0u) << junk[0];
    EXPECT_TRUE(messages.empty());
}

TEST_F(GuiTestHookFixture, PeerOfAnotherUserIsRefused) {
    // Our own process stands in for another user's: the hook serves only the
    // user id it was given.
    std::string error;
    ASSERT_TRUE(hook.Start({dir, dir + "/hook", platform::EffectiveUserId() + 1}, error)) << error;
    std::vector<std::string> answer;
    RunClient([&] {
        platform::LocalClient c;
        std::string e;
        if (c.Connect(hook.SocketPath(), e)) answer = Request(c, "LIST");
    });
    // Dropped unread: the request either finds the connection closed or gets no answer.
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(answer[0].rfind("(no answer)", 0) == 0 || answer[0].rfind("(write failed)", 0) == 0) << answer[0];
    EXPECT_EQ(hook.RefusedPeers(), 1u);
}

TEST_F(GuiTestHookFixture, StartRefusesUnsafeOrUnusableSetups) {
    std::string error;
    ::chmod(dir.c_str(), 0777);  // others could swap the request file
    EXPECT_FALSE(hook.Start({dir, dir + "/hook", {}}, error));
    EXPECT_NE(error.find("writable by other users"), std::string::npos) << error;
    ::chmod(dir.c_str(), 0700);
    EXPECT_FALSE(hook.Start({dir + "/missing", dir + "/hook", {}}, error));

    platform::SetMainDispatcher(nullptr);
    EXPECT_FALSE(hook.Start({dir, dir + "/hook", {}}, error));
    EXPECT_NE(error.find("dispatcher"), std::string::npos) << error;
    EXPECT_FALSE(hook.Running());
}

TEST_F(GuiTestHookFixture, HandlesOfDestroyedTreesAreGone) {
    uint32_t handle;
    {
        TMVCTree other;
        handle = other.TestHandle();
        EXPECT_NE(handle, tree.TestHandle());
        EXPECT_EQ(FindTestTarget(handle), &other);
    }
    EXPECT_EQ(FindTestTarget(handle), nullptr);
    EXPECT_EQ(hook.Answer("SEND " + std::to_string(handle) + " 1224"), "ERROR no window " + std::to_string(handle) + "\n");
    EXPECT_EQ(hook.Answer("SEND 1 -5"), "ERROR usage: SEND <window handle> <message number>\n");
}

TEST_F(GuiTestHookFixture, AnswerThatCannotBeSavedIsAnError) {
    std::string error;
    ASSERT_TRUE(hook.Start({dir, dir + "/hook", {}}, error)) << error;
    std::filesystem::create_directory(dir + "/TestData.Dat");  // the answer has nowhere to go
    std::string reply = hook.Answer("SEND " + std::to_string(tree.TestHandle()) + " 1224");
    EXPECT_EQ(reply.rfind("ERROR cannot save", 0), 0u) << reply;
}

}  // namespace
}  // namespace ide
